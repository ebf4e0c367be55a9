// The database program's automation objects ("Access.Application" with CurrentDb, TableDefs and
// Containers) over database files (access_database.h), and the server's registration.
//
// Stands in for the database program's automation server. It activates in its caller's process; a
// created application is "running" until Quit: its main window (class "OMain") is in this
// process's window table, as the program is, and the object in this process's running object table. The application
// holds at most one current database. Objects are apartment objects (one thread). Every failure
// is an automation error with the number, source ("Microsoft Access") and text the program gives;
// a test scripts any member to fail through the office test facility ("Application.NewCurrentDatabase").
// Collections of the database object count from 0, as the program's data access objects do.
#include <strings.h>

#include <filesystem>
#include <memory>

#include "platform/office/access_database.h"
#include "platform/office/office_automation.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;
using namespace automation;

// Offers the database files to automation callers as a tree: the application gives the current
// database, which gives its tables and containers, and these give named items. Each class answers
// through a member table built on first use. The application and the database objects it hands out
// share one AccessState, which is how a database object learns that its database was closed. New
// and Open need that place to be free; Close and Quit empty it. Failures raised here go through
// Fail, which adds the source name.
constexpr char kSource[] = "Microsoft Access";
// Used for the running program and for the class registration at the end, so both must keep the
// same value.
constexpr const char* kApplicationCLSID = "{5B0E7C42-91D3-4A6E-B2F8-0C4D6A1E3B77}";
using M = Members<kSource>;

// Being noreturn, it can end a branch of a member that has to return a Variant.
[[noreturn]] void Fail(long number, const std::string& text) { throw VbError(number, text, kSource); }

// Held through a shared pointer, because a database object may outlive the application that made
// it and still has to look at the current database.
struct AccessState {
    // Empty means no database is open. Database and container objects hold shares too, so the file
    // itself closes when the last of them lets go.
    std::shared_ptr<access::Database> current;
    bool visible = false, userControl = false;
    std::unique_ptr<RunningProgram> program;
};
using StatePtr = std::shared_ptr<AccessState>;

// The containers of a database in the program's order; "Reports" is the fifth.
constexpr const char* kContainers[] = {"Databases", "Forms", "Modules", "Relationships", "Reports", "Scripts", "SysRel", "Tables"};

// Compares names exactly, so callers pass the spelling of kContainers. "Relationships" and
// "SysRel" fall through to an empty list, while "Tables" includes the system tables.
std::vector<std::string> ContainerDocuments(const access::Database& db, const std::string& container) {
    if (container == "Databases") return {"AccessLayout", "MSysDb", "SummaryInfo", "UserDefined"};
    if (container == "Forms") return db.Objects(access::kTypeForm);
    if (container == "Modules") return db.Objects(access::kTypeModule);
    if (container == "Reports") return db.Objects(access::kTypeReport);
    if (container == "Scripts") return db.Objects(access::kTypeMacro);
    if (container == "Tables") {
        std::vector<std::string> names;
        for (const auto& t : db.Tables()) names.push_back(t.name);
        return names;
    }
    return {};
}

// A named item of a collection: Name only (a table's definition adds its attributes).
class NamedObj final : public ScriptedObject<NamedObj> {
public:
    NamedObj(const char* cls, std::string name, long attributes) : ScriptedObject(cls), name_(std::move(name)), attributes_(attributes) {}
    static const MemberTable<NamedObj>& Members() {
        using N = NamedObj;
        static const MemberTable<N> t{
            M::Get<N>("Name", [](N& n, CallArgs&) { return Variant(n.name_); }).Default(),
            M::Get<N>("Attributes", [](N& n, CallArgs&) { return I(n.attributes_); }),
        };
        return t;
    }
    std::string name_;
    long attributes_;
};

Variant Named(const char* cls, std::string name, long attributes = 0) {
    return Variant(static_cast<IDispatch*>(MakeObject<NamedObj>(cls, std::move(name), attributes).get()));
}

// A collection of named items, 0-based, also by name (without regard to case).
class CollectionObj final : public ScriptedObject<CollectionObj> {
public:
    // The items are a snapshot from the moment of the call; a table made later appears when the
    // collection is fetched again.
    CollectionObj(const char* cls, const char* itemCls, std::vector<std::pair<std::string, long>> items)
        : ScriptedObject(cls), itemCls_(itemCls), items_(std::move(items)) {}
    static const MemberTable<CollectionObj>& Members();
    // Builds new item objects on every pass, as Item does, so two reads of one entry give equal
    // values but separate objects.
    std::vector<Variant> Enum() {
        std::vector<Variant> out;
        for (auto& [name, attributes] : items_) out.push_back(Named(itemCls_, name, attributes));
        return out;
    }
    // Kept as a pointer and not copied, so it must outlive the collection; the callers here pass
    // literals.
    const char* itemCls_;
    std::vector<std::pair<std::string, long>> items_;
};

const MemberTable<CollectionObj>& CollectionObj::Members() {
    using C = CollectionObj;
    static const MemberTable<C> t{
        M::Get<C>("Count", [](C& c, CallArgs&) { return I(static_cast<long>(c.items_.size())); }),
        M::Get<C>("Item", [](C& c, CallArgs& a) {
            // Text is looked up as a name, even if it holds digits; other values are taken as a
            // position.
            if (a.Count() > 0 && a[0].IsString()) {
                for (auto& [name, attributes] : c.items_)
                    if (strcasecmp(name.c_str(), a[0].Text().c_str()) == 0) return Named(c.itemCls_, name, attributes);
                Fail(3265, "Item not found in this collection.");
            }
            const long i = Lng(a, 0, -1);
            // With three items the positions 0 to 2 are good. The default of -1 makes a missing
            // index fail like one out of range.
            if (i < 0 || i >= static_cast<long>(c.items_.size())) Fail(3265, "Item not found in this collection.");
            return Named(c.itemCls_, c.items_[size_t(i)].first, c.items_[size_t(i)].second);
        }).Default(),
        vyk::com::NewEnum<C>(&C::Enum),
    };
    return t;
}

Variant Collection(const char* cls, const char* itemCls, std::vector<std::pair<std::string, long>> items) {
    return Variant(static_cast<IDispatch*>(MakeObject<CollectionObj>(cls, itemCls, std::move(items)).get()));
}

class ContainerObj final : public ScriptedObject<ContainerObj> {
public:
    // Takes a share of the database, which keeps the connection open as long as the container
    // object lives.
    ContainerObj(std::shared_ptr<access::Database> db, std::string name) : ScriptedObject("Container"), db_(std::move(db)), name_(std::move(name)) {}
    static const MemberTable<ContainerObj>& Members() {
        using C = ContainerObj;
        static const MemberTable<C> t{
            M::Get<C>("Name", [](C& c, CallArgs&) { return Variant(c.name_); }).Default(),
            M::Get<C>("Documents", [](C& c, CallArgs& a) {
                std::vector<std::pair<std::string, long>> items;
                for (auto& n : ContainerDocuments(*c.db_, c.name_)) items.emplace_back(n, 0);
                Variant docs = Collection("Documents", "Document", std::move(items));
                // Without an argument the caller gets the collection; with one, it is passed on to
                // Item, so Documents("x") follows the same lookup and raises the same error as
                // Documents.Item("x").
                if (a.Count() == 0 || a.IsMissing(0)) return docs;
                return vyk::com::Object::FromVariant(docs).Get("Item", a[0]);
            }),
        };
        return t;
    }
    std::shared_ptr<access::Database> db_;
    std::string name_;
};

class DatabaseObj final : public ScriptedObject<DatabaseObj> {
public:
    DatabaseObj(StatePtr s, std::shared_ptr<access::Database> db) : ScriptedObject("Database"), s_(std::move(s)), db_(std::move(db)) {}
    static const MemberTable<DatabaseObj>& Members();
    // Members go through this check before they touch the file. It compares objects, not paths:
    // closing a database and opening the same file again makes a new Database, and the old
    // reference stays dead.
    access::Database& Db() {
        // A database object outlives CloseCurrentDatabase only as a dead reference.
        if (s_->current != db_) Fail(3420, "Object invalid or no longer set.");
        return *db_;
    }
    StatePtr s_;
    std::shared_ptr<access::Database> db_;
};

const MemberTable<DatabaseObj>& DatabaseObj::Members() {
    using D = DatabaseObj;
    static const MemberTable<D> t{
        M::Get<D>("Name", [](D& d, CallArgs&) { return Variant(d.Db().Path()); }).Default(),
        M::Get<D>("TableDefs", [](D& d, CallArgs& a) {
            std::vector<std::pair<std::string, long>> items;
            // The attributes travel with the name, so callers can tell system and hidden tables
            // from their own.
            for (auto& table : d.Db().Tables()) items.emplace_back(table.name, table.attributes);
            Variant defs = Collection("TableDefs", "TableDef", std::move(items));
            if (a.Count() == 0 || a.IsMissing(0)) return defs;
            return vyk::com::Object::FromVariant(defs).Get("Item", a[0]);
        }),
        M::Get<D>("Containers", [](D& d, CallArgs& a) {
            // Called just for its check, since the container names do not depend on the file and
            // would otherwise be given for a closed database.
            d.Db();
            if (a.Count() == 0 || a.IsMissing(0)) {
                std::vector<std::pair<std::string, long>> items;
                for (const char* c : kContainers) items.emplace_back(c, 0);
                return Collection("Containers", "Container", std::move(items));
            }
            std::string name;
            if (a[0].IsString()) {
                // Takes the spelling from the list, not the caller's: "reports" becomes "Reports",
                // which ContainerDocuments needs for its exact comparison.
                for (const char* c : kContainers)
                    if (strcasecmp(c, a[0].Text().c_str()) == 0) name = c;
            } else {
                const long i = Lng(a, 0, -1);
                // Position 4 gives "Reports"; a position outside the list leaves the name empty
                // and fails below.
                if (i >= 0 && i < static_cast<long>(std::size(kContainers))) name = kContainers[i];
            }
            if (name.empty()) Fail(3265, "Item not found in this collection.");
            return Variant(static_cast<IDispatch*>(MakeObject<ContainerObj>(d.db_, name).get()));
        }),
    };
    return t;
}

// Gives up the application's share and makes existing database objects fail their check. With
// nothing open it does nothing, which Quit relies on.
void CloseCurrent(AccessState& s) { s.current.reset(); }

class AccessApplication final : public ScriptedObject<AccessApplication> {
public:
    AccessApplication() : ScriptedObject("Application"), s_(std::make_shared<AccessState>()) {
        // The running program is given this object as a plain pointer.
        s_->program = std::make_unique<RunningProgram>(kApplicationCLSID, static_cast<IDispatch*>(this), "OMain", "Microsoft Access");
    }
    // Ends the running program here, not with the state: a database object may keep the state
    // alive longer, and the program would then point at an application that is gone.
    ~AccessApplication() override { s_->program.reset(); }
    static const MemberTable<AccessApplication>& Members();
    StatePtr s_;
};

// Comes before any work on a file, so a refused NewCurrentDatabase does not leave a new file
// behind.
void RefuseSecond(const AccessState& s) {
    if (s.current) Fail(7867, "You already have the database open.");
}

const MemberTable<AccessApplication>& AccessApplication::Members() {
    using A = AccessApplication;
    static const MemberTable<A> t{
        M::Get<A>("Name", [](A&, CallArgs&) { return Variant("Microsoft Access"); }).Default(),
        M::Get<A>("Application", [](A& a, CallArgs&) { return Variant(static_cast<IDispatch*>(&a)); }),
        M::Prop<A>("Visible", [](A& a, CallArgs&) { return Variant(a.s_->visible); }, [](A& a, CallArgs& c) {
            a.s_->visible = ::CBool(LetValue(c));
            if (a.s_->program) a.s_->program->Show(a.s_->visible);
            return Variant();
        }),
        M::Prop<A>("UserControl", [](A& a, CallArgs&) { return Variant(a.s_->userControl); },
                   [](A& a, CallArgs& c) { a.s_->userControl = ::CBool(LetValue(c)); return Variant(); }),
        M::Fn<A>("NewCurrentDatabase", [](A& a, CallArgs& c) {
            RefuseSecond(*a.s_);
            const std::string path = Str(c, 0);
            access::CreateDatabase(path);
            // Creating leaves just the file, which is then opened like any other. If opening
            // throws, the assignment is not reached and no database is current.
            a.s_->current = std::make_shared<access::Database>(path);
            return Variant();
        }, {"filepath"}),
        M::Fn<A>("OpenCurrentDatabase", [](A& a, CallArgs& c) {
            RefuseSecond(*a.s_);
            a.s_->current = std::make_shared<access::Database>(Str(c, 0));
            return Variant();
        }, {"filepath", "Exclusive", "bstrPassword"}),
        M::Fn<A>("CloseCurrentDatabase", [](A& a, CallArgs&) {
            if (!a.s_->current) Fail(2467, "The expression you entered refers to an object that is closed or doesn't exist.");
            CloseCurrent(*a.s_);
            return Variant();
        }),
        M::Fn<A>("CurrentDb", [](A& a, CallArgs&) {
            // With no database open the answer is Nothing and not an error, unlike
            // CloseCurrentDatabase, which raises 2467.
            if (!a.s_->current) return Variant::Nothing();
            // Each call makes a new object over the same database, so all of them go dead together
            // when it is closed.
            return Variant(static_cast<IDispatch*>(MakeObject<DatabaseObj>(a.s_, a.s_->current).get()));
        }),
        M::Fn<A>("Quit", [](A& a, CallArgs&) {
            // Closes the database without asking whether one is open, then ends the running
            // program. The application object itself lives on while a caller holds it.
            CloseCurrent(*a.s_);
            if (a.s_->program) a.s_->program->End();
            return Variant();
        }, {"Option"}),
    };
    return t;
}

} // namespace

// Ties the class id to the name "Access.Application", under which callers create the object.
static const vyk::com::ClassEntry kAccessClasses[] = {
    vyk::com::Class<AccessApplication>(kApplicationCLSID, "Access.Application", "Microsoft Access Application"),
};

} // namespace vyk::office

// Stands outside the namespaces, so the table is named in full.
VYK_COM_SERVER(vyk::office::kAccessClasses)
