// The package identity, the statement table and the statement runner of the public report folders.
#include "vykbv/publicfolders/PublicReports.h"

#include <algorithm>

#include "platform/com/conversions.h"
#include "platform/win32/profile.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

using vyk::com::ByRef;
using vyk::com::Object;
using vyk::com::Variant;

namespace {

// These are values for HostVar::iSqlType, which the runner hands to AddHostVarValue. The catalogue
// ID has a type of its own because it appears in no slot's list of inputs: the runner adds it as
// an extra input.
constexpr std::int16_t kV = 448, kC = 452, kI = 496, kCatalogIdType = 500;

// One row of the fixed table from which BuildStatementTable fills a StatementSlot and a
// CatalogSection. The types are the statement's own inputs, without the catalogue ID. The column
// count is what the server delivers, before a join turns the two key columns into one.
struct SlotShape {
    int slot;
    std::int16_t section;
    std::int16_t catalogSection;   // 0: none
    char catalogPlace;             // 'F' first, 'L' last, 'O' the only input
    bool rows;
    std::int16_t columns;
    bool join;
    std::vector<std::int16_t> types;
};

// Slots 5, 8 and 10 have no row here, so their table entries keep section 0. A new row needs a
// slot from 1 to 30, because the state's vectors hold 31 elements and are indexed by slot
// directly.
const std::vector<SlotShape>& Shapes() {
    static const std::vector<SlotShape> shapes = {
        {1, 123, 150, 'L', true, 5, true, {kV}},
        {2, 124, 151, 'L', true, 5, true, {kV, kV, kV}},
        {3, 125, 152, 'F', false, 0, false, {kV, kV, kV, kI, kV}},
        {4, 126, 153, 'F', false, 0, false, {kV, kV, kC, kC, kC}},
        {6, 127, 154, 'L', false, 0, false, {kV, kV, kV}},
        {7, 128, 155, 'L', false, 0, false, {kV, kV, kV}},
        {9, 129, 156, 'L', false, 0, false, {kV, kV, kI, kV, kV, kV}},
        {11, 130, 157, 'F', false, 0, false, {kC, kC, kC, kC, kC, kV, kV}},
        {12, 131, 158, 'L', true, 1, false, {kV, kV}},
        {13, 132, 159, 'L', true, 5, false, {kV, kV}},
        {14, 133, 160, 'L', false, 0, false, {kV, kV}},
        {15, 134, 161, 'L', false, 0, false, {kV}},
        {16, 135, 0, 'L', true, 2, false, {}},
        {17, 136, 0, 'L', true, 1, false, {}},
        {18, 137, 162, 'L', false, 0, false, {kV, kV}},
        {19, 138, 163, 'L', false, 0, false, {kV, kV}},
        {20, 139, 164, 'L', false, 0, false, {kV, kV, kV, kV, kV}},
        {21, 140, 165, 'L', false, 0, false, {kV, kV, kV, kV}},
        {22, 141, 166, 'L', true, 5, false, {kV, kV}},
        {23, 142, 167, 'L', true, 7, true, {kV}},
        {24, 143, 168, 'L', true, 7, true, {kV, kV, kV}},
        {25, 144, 169, 'O', true, 5, true, {}},
        {26, 145, 170, 'F', false, 0, false, {kV, kV, kV, kC, kC, kC, kC}},
        {27, 146, 171, 'L', false, 0, false, {kV, kV, kV, kV, kV, kI}},
        {28, 147, 172, 'L', false, 0, false, {kV, kV, kI}},
        {29, 148, 0, 'L', true, 2, false, {}},
        {30, 149, 173, 'L', true, 7, true, {kV, kV, kV}},
    };
    return shapes;
}

// Server numbers are 1-based, so element 0 is refused like an index past the end. The pointer goes
// into the ServerList vector and holds only as long as that vector is not resized.
ServerEntry* EntryOf(Globals& g, std::int16_t server) {
    if (server < 1 || static_cast<std::size_t>(server) >= g.ServerList.size()) return nullptr;
    return &g.ServerList[static_cast<std::size_t>(server)];
}

// Runs while another failure is being reported, so an error raised here gives an empty text
// instead of replacing that report.
std::string LastErrorText(const Object& product) {
    try {
        return ::CStr(product.Call("GetLastErrorString"));
    } catch (const vyk::com::VbError&) {
        return std::string();
    }
}

// Reports a failure of the runner: three lines, the product's text last.
bool Report(Globals& g, const Object& product, int first, int second, bool quiet, const std::string& heading = "") {
    std::string message = LoadResString(first) + "\r" + LoadResString(second) + "\r" + LastErrorText(product);
    std::string header = heading;
    bool noBox = quiet;
    ShowErrorMessage(g, Variant(product), message, noBox, false, header, 0, false, false);
    // The constant false lets a caller report and fail in one statement, as in "return
    // Report(...)".
    return false;
}

// For calls whose own failure must not interrupt the path they are on, such as FreeQuery, Close
// and rollback while cleaning up. The -1 put in place of a result is no array, so ClassifySqlState
// takes it as "nothing classified".
template <class... A>
Variant CallQuietly(const Object& product, std::string_view member, A&&... args) {
    try {
        return product.Call(member, std::forward<A>(args)...);
    } catch (const vyk::com::VbError&) {
        return Variant(static_cast<std::int32_t>(-1));
    }
}

// A null, an empty value and one that cannot be converted all become an empty string, so code
// working on fetched rows cannot tell them apart.
std::string Cell(const Variant& v) {
    try {
        return v.IsNull() || v.IsEmpty() ? std::string() : ::CStr(v);
    } catch (const vyk::com::VbError&) {
        return std::string();
    }
}

} // namespace

std::string GetConsistencyToken() { return "4711202612170001"; }

// Needs any product object to ask for the path of the settings file: the shared one first, then
// the first one held by a server, and only then a newly created one. An empty result covers no
// object, no path and no entry alike.
std::string GetCollectionID(Globals& g, std::string section, const std::string& token) {
    const std::string key = "VykWin-CollectionID-" + token + "-VykWin";
    Object product;
    bool startUp = false;
    if (!g.ProductObject.IsNothing()) {
        product = g.ProductObject;
        startUp = true;
    } else {
        // With an object taken from a server entry, startUp stays false and the section name is
        // used exactly as the caller gave it.
        for (std::size_t i = 1; i < g.ServerList.size() && product.IsNothing(); ++i)
            if (!g.ServerList[i].oProduct.IsNothing()) product = g.ServerList[i].oProduct;
    }
    if (product.IsNothing()) {
        std::string classKey;
        if (!CreateProductObject(g, classKey, false)) return std::string();
        product = g.ProductObject;
        startUp = true;
    }
    Variant path{std::string()};
    // An error in GetOption leaves the path empty, and the function then returns an empty string.
    // An error in the catalogue lookup leaves the section unchanged, because it is assigned only
    // after both calls have succeeded.
    try {
        product.Call("GetOption", static_cast<std::int16_t>(0), ByRef(path));
        if (startUp) {
            std::string name = section;
            if (::CLng(product.Call("GetCatalogID", ByRef(name))) != 0) {
                // The name went to GetCatalogID by reference and may have come back changed, so it
                // is set again before the second call.
                name = section;
                section = ::CStr(product.Call("GetCatalogServerName", ByRef(name)));
            }
        }
    } catch (const vyk::com::VbError&) {
    }
    const std::string file = Cell(path);
    if (file.empty()) return std::string();
    // Twenty bytes hold 19 characters and the terminating zero. A longer entry is cut off there,
    // and a missing one yields the empty default.
    char buffer[20] = {};
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
    return std::string(buffer, std::min<DWORD>(n, sizeof buffer - 1));
}

void BuildStatementTable(Globals& g) {
    PublicReportsState& p = g.Public;
    if (p.bStatementTableBuilt) return;
    p.bStatementTableBuilt = true;
    for (const SlotShape& s : Shapes()) {
        StatementSlot& slot = p.StatementTable[static_cast<std::size_t>(s.slot)];
        slot.iSection = s.section;
        slot.iNumHostVars = static_cast<std::int16_t>(s.types.size());
        slot.bReturnsRows = s.rows;
        slot.iNumColumns = s.columns;
        slot.bJoinKeyColumns = s.join;
        // One element more than there are inputs keeps the numbering 1-based: three types give
        // four elements, used from 1 to 3.
        slot.HostVars.assign(s.types.size() + 1, HostVar{});
        for (std::size_t i = 0; i < s.types.size(); ++i) slot.HostVars[i + 1].iSqlType = s.types[i];
        CatalogSection& c = p.CatalogSections[static_cast<std::size_t>(s.slot)];
        c.iSection = s.catalogSection;
        c.bCatalogIdFirst = s.catalogSection != 0 && s.catalogPlace == 'F';
        // Anything but 'F' counts as last, so slot 25 with its 'O' gets its single input through
        // the "last" branch of the runner. Without a catalogue section both flags stay false.
        c.bCatalogIdLast = s.catalogSection != 0 && s.catalogPlace != 'F';
    }
}

// With an owner, the identity is written to the CatalogPackage of that owner, not to the entry of
// the catalogue server itself. The runner relies on this when it picks the identity.
bool InitPublicReportPackage(Globals& g, const std::string& serverName, std::int16_t server, std::int16_t owner) {
    ServerEntry* entry = EntryOf(g, owner != 0 ? owner : server);
    if (!entry) return false;
    PublicPackageRef& ref = owner != 0 ? entry->CatalogPackage : entry->ServerPackage;
    ref.sPackageName = "RAABV1";
    ref.sConsistencyToken = GetConsistencyToken();
    if (ref.sConsistencyToken.empty()) return false;
    ref.sCollectionID = GetCollectionID(g, serverName, ref.sConsistencyToken);
    // An empty collection is refused only for a server's own identity. For a catalogue package it
    // is stored as it is and the call goes on.
    if (owner == 0 && ref.sCollectionID.empty()) return false;
    BuildStatementTable(g);
    return true;
}

// An input number outside the slot's range is ignored without a sign. A value stays in the shared
// table after the run, until the next call for that input overwrites it.
void SetHostVar(Globals& g, int slot, int n, const Variant& value) {
    StatementSlot& s = g.Public.StatementTable[static_cast<std::size_t>(slot)];
    if (n >= 1 && static_cast<std::size_t>(n) < s.HostVars.size()) s.HostVars[static_cast<std::size_t>(n)].vValue = value;
}

// Inputs beyond the given values keep what an earlier run left in them, so callers pass all of
// them. The noRows result is dropped here: an empty result shows only as false, with one blank row
// in the caller's rows.
bool RunSlot(Globals& g, int slot, std::int16_t server, std::initializer_list<Variant> values, PublicRows* rows,
             bool noRowIsQuiet) {
    int n = 1;
    for (const Variant& v : values) SetHostVar(g, slot, n++, v);
    PublicRows scratch;
    bool noRows = false;
    return RunPublicReportStatement(g, slot, rows ? *rows : scratch, server, noRows, noRowIsQuiet, false, false);
}

// An index outside the list comes back unchanged and is left for EntryOf to refuse. Server 3 with
// a remote catalogue at index 1 gives 1; with catalogue index 0 it gives 3.
std::int16_t StatementServer(const Globals& g, std::int16_t server) {
    if (server < 1 || static_cast<std::size_t>(server) >= g.ServerList.size()) return server;
    const ServerEntry& e = g.ServerList[static_cast<std::size_t>(server)];
    return e.bRemoteCatalog && e.iCatalogServerIndex > 0 ? e.iCatalogServerIndex : server;
}

// When the result is false, lockConflict and state keep the values the caller put in, so they must
// be initialised before the call.
bool ClassifySqlState(const Variant& sqlError, bool& lockConflict, std::string& state) {
    try {
        if (!sqlError.IsArray()) return false;
        const vyk::com::SafeArray& a = sqlError.Array();
        if (a.LBound() > 1 || a.UBound() < 1) return false;
        const std::string s = ::CStr(a[1]);
        static const std::pair<const char*, bool> kStates[] = {
            {"02000", false}, {"40001", true}, {"57011", true}, {"57033", true}, {"55039", false}};
        bool matched = false;
        for (const auto& [known, conflict] : kStates) {
            if (s != known) continue;
            state = known;
            lockConflict = conflict;
            matched = true;
        }
        return matched;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

// Connects, prepares the section to get a handle, adds the inputs in order, then either opens,
// fetches and closes or executes. Each return after a handle was obtained frees the query first.
// The noRows argument is only ever set to true, so the caller starts it at false.
bool RunPublicReportStatement(Globals& g, int slot, PublicRows& rows, std::int16_t server, bool& noRows,
                              bool noRowIsQuiet, bool showErrors, bool reinitialize) {
    if (slot < 1 || slot > 30) return false;
    ServerEntry* own = EntryOf(g, server);
    if (!own) return false;
    const std::int16_t runServer = StatementServer(g, server);
    ServerEntry* run = EntryOf(g, runServer);
    if (!run) return false;
    std::string name = run->sServer, errorText;
    if (!ConnectServer(g, name, runServer, showErrors, errorText, !run->bConnected, !reinitialize)) return false;
    const Object product = run->oProduct;
    if (product.IsNothing()) return false;

    const StatementSlot& s = g.Public.StatementTable[static_cast<std::size_t>(slot)];
    const CatalogSection& cat = g.Public.CatalogSections[static_cast<std::size_t>(slot)];
    // The catalogue form replaces the section and adds the catalogue ID as an input. Slot 1 then
    // runs section 150 instead of 123. Slot 25 is named because it has no inputs of its own and
    // would fail the last test; slots 16, 17 and 29 have no catalogue section and keep their own.
    const bool catalogueForm =
        own->bRemoteCatalog && own->iCatalogID != 0 && cat.iSection != 0 && (slot == 25 || s.iNumHostVars > 0);
    // Both identities come from the server's own entry, even when the statement runs on the
    // product object of its catalogue server.
    const PublicPackageRef& ref = runServer == server ? own->ServerPackage : own->CatalogPackage;
    // Copies, because the product takes them by reference and must not be able to alter the stored
    // identity.
    std::string collection = ref.sCollectionID, package = ref.sPackageName, token = ref.sConsistencyToken;
    std::int16_t section = catalogueForm ? cat.iSection : s.iSection;

    // A statement table never built has no sections: the product refuses section 0.
    std::int32_t handle = -1;
    try {
        handle = ::CLng(product.Call("InitializeStaticQuery", ByRef(collection), ByRef(package), ByRef(token),
                                     ByRef(section)));
    } catch (const vyk::com::VbError&) {
        handle = -1;
    }
    const auto freeQuery = [&] { CallQuietly(product, "FreeQuery", handle); };
    // A cancel can arrive after the prepare has succeeded, so a valid handle still has to be freed
    // on this path.
    if (CheckCancelFlag(g, product) || handle < 0) {
        if (handle >= 0) freeQuery();
        return Report(g, product, 41087, 19000, !showErrors);
    }

    const auto addCatalogId = [&] {
        return AddHostVarValue(g, product, handle, kCatalogIdType, Variant(own->iCatalogID), showErrors);
    };
    // Inputs are added in the order of their positions. In catalogue form slot 3 gets the ID and
    // then its five values, while slot 1 gets its one value and then the ID.
    if (catalogueForm && cat.bCatalogIdFirst && !addCatalogId()) {
        freeQuery();
        return false;
    }
    for (int i = 1; i <= s.iNumHostVars; ++i) {
        const HostVar& h = s.HostVars[static_cast<std::size_t>(i)];
        if (!AddHostVarValue(g, product, handle, h.iSqlType, h.vValue, showErrors)) {
            freeQuery();
            return false;
        }
    }
    if (catalogueForm && cat.bCatalogIdLast && !addCatalogId()) {
        freeQuery();
        return false;
    }

    if (s.bReturnsRows) {
        long opened = -1;
        try {
            opened = ::CLng(product.Call("Open", ByRef(handle), static_cast<std::int32_t>(0), false));
        } catch (const vyk::com::VbError&) {
            opened = -1;
        }
        if (opened != 0 || CheckCancelFlag(g, product)) {
            freeQuery();
            return Report(g, product, 110, 19003, !showErrors);
        }
        // Joining turns two key columns into one, so a slot with five columns delivers rows of
        // four.
        const int width = s.iNumColumns - (s.bJoinKeyColumns ? 1 : 0);
        PublicRows fetched;
        for (;;) {
            Variant buffer;
            // Set anew for each batch, because the product gets the count by reference and the
            // code below reads it as the number of rows delivered.
            std::int32_t count = 250;
            long result = -1;
            try {
                result = ::CLng(product.Call("FetchNextRows", ByRef(handle), ByRef(buffer), ByRef(count)));
            } catch (const vyk::com::VbError&) {
                // Must differ from -1, which ends the loop as the normal end of the rows. With -1
                // here, a fetch that raised an error would pass for a complete result.
                result = -2;
            }
            if (result == -1) break;
            if (result != 0 || CheckCancelFlag(g, product)) {
                Report(g, product, 41086, 19016, !showErrors);
                CallQuietly(product, "rollback");
                freeQuery();
                return false;
            }
            // A batch that says it delivered nothing would never end the loop: it is the end.
            if (count <= 0 || !buffer.IsArray()) break;
            const vyk::com::SafeArray& a = buffer.Array();
            // The first dimension holds the rows, the second the columns. The loop stops at the
            // reported count or at the array's bound, whichever comes first.
            for (LONG r = 0; r < count && a.LBound(1) + r <= a.UBound(1); ++r) {
                std::vector<std::string> row;
                std::vector<std::string> raw;
                for (LONG c = a.LBound(2); c <= a.UBound(2); ++c) raw.push_back(Cell(a.At({a.LBound(1) + r, c})));
                // Guarantees the elements read below: without it, a batch with fewer columns would
                // make raw[1] or begin() + 2 run past the end.
                raw.resize(static_cast<std::size_t>(s.iNumColumns));
                if (s.bJoinKeyColumns) {
                    const std::string& id = raw[0];
                    const std::string& parent = raw[1];
                    // Parent "A:" and id "B" give "A:B", a node directly under the root gives just
                    // its id, and the root row stays " ROOT". PF_NodeAuth::ParentChildID builds
                    // its key by the same rule.
                    row.push_back(id == " ROOT" ? id : parent == " ROOT" ? id : parent + id);
                    row.insert(row.end(), raw.begin() + 2, raw.end());
                } else {
                    row = raw;
                }
                row.resize(static_cast<std::size_t>(width));
                fetched.push_back(std::move(row));
            }
        }
        if (fetched.empty()) {
            noRows = true;
            rows.assign(1, std::vector<std::string>(static_cast<std::size_t>(std::max(width, 1))));
            CallQuietly(product, "Close", ByRef(handle));
            freeQuery();
            return false;
        }
        // The caller's rows are replaced only once all batches have arrived, so a failed fetch
        // leaves them as they were. A failed close further down returns false with the new rows
        // already in place.
        rows = std::move(fetched);
        long closed = -1;
        try {
            closed = ::CLng(product.Call("Close", ByRef(handle)));
        } catch (const vyk::com::VbError&) {
            closed = -1;
        }
        if (closed != 0) {
            CallQuietly(product, "rollback");
            freeQuery();
            return false;
        }
        freeQuery();
        return true;
    }

    long executed = -1;
    try {
        executed = ::CLng(product.Call("Execute", ByRef(handle)));
    } catch (const vyk::com::VbError&) {
        executed = -1;
    }
    bool lockConflict = false;
    std::string state;
    // Read straight after Execute and before the query is freed, so that the state belongs to this
    // statement.
    const bool classified = ClassifySqlState(CallQuietly(product, "getlastsqlerror"), lockConflict, state);
    const bool cancelled = CheckCancelFlag(g, product);
    // A known state counts as a failure even when Execute returned 0, which is how "02000" reaches
    // the test further down. For slot 15 the state alone is no failure; the return code or a
    // cancel decides.
    const bool failed = executed != 0 || (classified && slot != 15) || cancelled;
    if (!failed) {
        freeQuery();
        return true;
    }
    freeQuery();
    // In the return for callers without noRowIsQuiet, lockConflict decides whether a box appears,
    // and only slot 15 may carry it that far.
    if (slot != 15) lockConflict = false;
    const std::string heading = slot == 14 ? LoadResString(41087) : std::string();
    if (!noRowIsQuiet) return Report(g, product, 30157, 19014, !lockConflict, heading);
    // Only a clean run that touched no row counts as "no row found". The flag is not cleared in
    // this function, so a caller that tests it has to reset it beforehand.
    if (state == "02000" && executed == 0 && !cancelled) {
        g.Public.bNoRowFound = true;
        return false;
    }
    return Report(g, product, 30157, 19014, !showErrors, heading);
}

} // namespace vykbv
