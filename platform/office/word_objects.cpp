// The word processor's automation objects ("Word.Application" with Documents and Document, and
// the older single macro object "Word.Basic") over Word documents (word_file.h), and the server's
// registration.
//
// Stands in for the word processor's automation server. It activates in its caller's process; a
// created application is "running" until Quit: its main window (class "OpusApp") is in this
// process's window table, as the program is, and the object is in this process's running object table, so GetObject
// finds it. The macro object runs a hidden application of its own that ends with the object.
// Objects are apartment objects (one thread). Every failure is an automation error with the
// number, source ("Microsoft Word") and text the program gives; a test scripts any member to fail
// through the office test facility ("Documents.Open", "Document.SaveAs", "WordBasic.FileSaveAs").
// Relative file names are taken from the application's current folder, which starts as the
// process's and moves with ChangeFileOpenDirectory.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/office/office_automation.h"
#include "platform/office/word_file.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;
using namespace automation;

// Answers automation calls on Word objects by working on a shared WordState. The application, its
// Documents collection and each document object hold that state by shared pointer, so a change
// made through one is seen by the others. Calls reach the member tables, which read the arguments
// and hand the work to the free functions Open, SaveAs, Close and ChangeFolder; these check first
// and change the state last, so a failed call leaves the list and the names as they were.
// Word.Basic runs the same functions on a state of its own and works on the active document.
constexpr char kSource[] = "Microsoft Word";
// Used both for the class registration and for the running program's entry, which must name the
// same class.
constexpr const char* kApplicationCLSID = "{9E31A6D4-2C85-47B0-A1F9-6D2E8B4C0A15}";
using W = Members<kSource>;

// Marked noreturn so that functions and lambdas may end in a failure without returning a value.
[[noreturn]] void Fail(long number, const std::string& text) { throw VbError(number, text, kSource); }

// An open document, apart from the automation objects that point to it. Several DocumentObj may
// share one, and it outlives its place in the list while one of them still holds it.
struct OpenDocument {
    WordDocument content;
    std::string fullName;  // empty until saved or opened from a file
    std::string name;
    bool saved = true;
};

// What one application knows. The list is in opening order, and the active document is either one
// of the list or null.
struct WordState {
    std::vector<std::shared_ptr<OpenDocument>> documents;
    std::shared_ptr<OpenDocument> active;
    // Starts absolute and stays so, since ChangeFolder stores only resolved paths.
    std::string currentFolder = fs::current_path().string();
    bool visible = false;
    // Set by WordApplication alone; the macro object leaves it null and so has no window or
    // running entry.
    std::unique_ptr<RunningProgram> program;
};
using StatePtr = std::shared_ptr<WordState>;

// Works on the text of the path only: the file need not exist and links are not followed. On a
// POSIX system, with the current folder /home/u, "sub\..\a.doc" gives /home/u/a.doc. Open and
// SaveAs both store names in this form, so SaveAs can compare them as strings.
std::string Resolve(const WordState& s, const std::string& name) {
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    fs::path p(native);
    if (p.is_relative()) p = fs::path(s.currentFolder) / p;
    return p.lexically_normal().string();
}

// Returns a shared pointer, not a reference, so the caller's document stays alive even when the
// command closes it.
std::shared_ptr<OpenDocument> Active(WordState& s) {
    if (!s.active) Fail(4248, "This command is not available because no document is open.");
    return s.active;
}

// The pointer is only compared, never followed. When the active document goes, the last of the
// list takes its place: with A, B and C open and C active, closing C makes B active. Closing a
// document that is not active leaves the active one alone.
void Close(WordState& s, const OpenDocument* d) {
    s.documents.erase(std::remove_if(s.documents.begin(), s.documents.end(), [&](auto& x) { return x.get() == d; }), s.documents.end());
    if (s.active.get() == d) s.active = s.documents.empty() ? nullptr : s.documents.back();
}

std::shared_ptr<OpenDocument> Open(WordState& s, const std::string& fileName) {
    // An empty name would resolve to the current folder itself, so it is refused before that.
    if (fileName.empty()) Fail(5174, "This file could not be found.");
    const std::string path = Resolve(s, fileName);
    auto d = std::make_shared<OpenDocument>();
    // Raises before the document joins the list, so a failed open leaves the list and the active
    // document unchanged.
    d->content = LoadWordFile(path);
    d->fullName = path;
    d->name = fs::path(path).filename().string();
    s.documents.push_back(d);
    s.active = d;
    return d;
}

void SaveAs(WordState& s, OpenDocument& d, const std::string& fileName) {
    if (fileName.empty()) Fail(5152, "This is not a valid file name.");
    const std::string path = Resolve(s, fileName);
    // The document itself is left out of the search, so saving again under its own name is
    // allowed.
    for (auto& other : s.documents)
        if (other.get() != &d && other->fullName == path)
            Fail(5356, "Word cannot save this file because it is already open elsewhere.\r(" + path + ")");
    // Must come before the new names are taken: when writing fails, the document keeps its old
    // name.
    SaveWordFile(d.content, path);
    d.fullName = path;
    d.name = fs::path(path).filename().string();
    d.saved = true;
}

// A handle on an open document. It keeps both the state and the document alive, so a caller may
// still hold it after the document is closed or the application has quit; D() then tells the two
// cases from an open one.
class DocumentObj final : public ScriptedObject<DocumentObj> {
public:
    DocumentObj(StatePtr s, std::shared_ptr<OpenDocument> d) : ScriptedObject("Document"), s_(std::move(s)), d_(std::move(d)) {}
    static const MemberTable<DocumentObj>& Members();
    // The way into the document for every member. It looks the document up in the list by
    // identity, so after Close or Quit each member fails with 5825, even Name. Activate calls it
    // for this check alone.
    OpenDocument& D() {
        if (std::find(s_->documents.begin(), s_->documents.end(), d_) == s_->documents.end())
            Fail(5825, "Object has been deleted.");
        return *d_;
    }
    StatePtr s_;
    std::shared_ptr<OpenDocument> d_;
};

// Each paragraph ends in a carriage return, the last one too: "a" and "b" give "a\rb\r", and a
// document without paragraphs gives an empty text.
std::string DocumentText(const OpenDocument& d) {
    std::string text;
    for (const WordParagraph& p : d.content.paragraphs) text += p.text + "\r";
    return text;
}

const MemberTable<DocumentObj>& DocumentObj::Members() {
    using D = DocumentObj;
    static const MemberTable<D> t{
        W::Get<D>("Name", [](D& d, CallArgs&) { return Variant(d.D().name); }).Default(),
        W::Get<D>("FullName", [](D& d, CallArgs&) { return Variant(d.D().fullName.empty() ? d.D().name : d.D().fullName); }),
        W::Get<D>("Path", [](D& d, CallArgs&) { return Variant(d.D().fullName.empty() ? std::string() : fs::path(d.D().fullName).parent_path().string()); }),
        W::Get<D>("Saved", [](D& d, CallArgs&) { return Variant(d.D().saved); }),
        W::Get<D>("Text", [](D& d, CallArgs&) { return Variant(DocumentText(d.D())); }),
        W::Fn<D>("SaveAs", [](D& d, CallArgs& a) {
            // Only the file name is read; the other arguments are named so that callers can pass
            // them, but have no effect.
            SaveAs(*d.s_, d.D(), Str(a, 0));
            return Variant();
        }, {"FileName", "FileFormat", "LockComments", "Password", "AddToRecentFiles", "WritePassword", "ReadOnlyRecommended"}),
        W::Fn<D>("Save", [](D& d, CallArgs&) {
            OpenDocument& doc = d.D();
            // A document without a file is saved as its name plus ".doc" in the current folder.
            // One with a file has an absolute name, so a later change of folder does not move it.
            SaveAs(*d.s_, doc, doc.fullName.empty() ? doc.name + ".doc" : doc.fullName);
            return Variant();
        }),
        W::Fn<D>("Close", [](D& d, CallArgs& a) {
            // Saving comes before closing, so when the save fails the document stays open. The
            // reference stays valid after Close because this object holds the document too.
            OpenDocument& doc = d.D();
            // wdSaveChanges (-1) saves first; the default and wdDoNotSaveChanges (0) drop changes,
            // as an unattended caller expects no question.
            if (Lng(a, 0, 0) == -1) SaveAs(*d.s_, doc, doc.fullName.empty() ? doc.name + ".doc" : doc.fullName);
            Close(*d.s_, &doc);
            return Variant();
        }, {"SaveChanges", "OriginalFormat", "RouteDocument"}),
        W::Fn<D>("Activate", [](D& d, CallArgs&) { d.D(); d.s_->active = d.d_; return Variant(); }),
    };
    return t;
}

// Makes a new object on each call. Two objects for one document are different objects but show the
// same content and names.
Variant MakeDocument(const StatePtr& s, std::shared_ptr<OpenDocument> d) {
    return Variant(static_cast<IDispatch*>(MakeObject<DocumentObj>(s, std::move(d)).get()));
}

class DocumentsObj final : public ScriptedObject<DocumentsObj> {
public:
    explicit DocumentsObj(StatePtr s) : ScriptedObject("Documents"), s_(std::move(s)) {}
    static const MemberTable<DocumentsObj>& Members();
    // Collects the documents open at the time of the call; later opens and closes do not change
    // this list.
    std::vector<Variant> Enum() {
        std::vector<Variant> out;
        for (auto& d : s_->documents) out.push_back(MakeDocument(s_, d));
        return out;
    }
    StatePtr s_;
};

const MemberTable<DocumentsObj>& DocumentsObj::Members() {
    using L = DocumentsObj;
    static const MemberTable<L> t{
        W::Get<L>("Count", [](L& l, CallArgs&) { return I(static_cast<long>(l.s_->documents.size())); }),
        W::Fn<L>("Item", [](L& l, CallArgs& a) {
            auto& docs = l.s_->documents;
            // A string is looked up by name or full path, anything else is taken as a position.
            if (a.Count() > 0 && a[0].IsString()) {
                // The match is exact, including upper and lower case, and the first document in
                // opening order wins when two have the same name.
                for (auto& d : docs)
                    if (d->name == a[0].Text() || d->fullName == a[0].Text()) return MakeDocument(l.s_, d);
                Fail(4160, "Bad file name.");
            }
            const long n = Lng(a, 0);
            // Positions count from 1: with two documents open, 1 and 2 are valid and 2 gives
            // docs[1]; 0 and 3 fail.
            if (n < 1 || n > static_cast<long>(docs.size())) Fail(5941, "The requested member of the collection does not exist.");
            return MakeDocument(l.s_, docs[size_t(n - 1)]);
        }).Default(),
        W::Fn<L>("Open", [](L& l, CallArgs& a) { return MakeDocument(l.s_, Open(*l.s_, Str(a, 0))); },
                 {"FileName", "ConfirmConversions", "ReadOnly", "AddToRecentFiles", "PasswordDocument", "PasswordTemplate",
                  "Revert", "WritePasswordDocument", "WritePasswordTemplate", "Format"}),
        vyk::com::NewEnum<L>(&L::Enum),
    };
    return t;
}

// A relative folder is taken from the current one, so moves add up: "sub" and then ".." leads back
// to the start.
void ChangeFolder(WordState& s, const std::string& folder) {
    const std::string path = Resolve(s, folder);
    std::error_code ec;
    // The empty name needs its own test, since it resolves to the current folder, which would pass
    // as a directory.
    if (folder.empty() || !fs::is_directory(path, ec)) Fail(5273, "The document name or path is not valid.\r(" + folder + ")");
    s.currentFolder = path;
}

// Ends the application: its documents close unsaved, its window and running entry go.
void QuitWord(WordState& s) {
    // Document objects still held by callers find their document gone from the list and fail with
    // 5825 from here on.
    s.documents.clear();
    s.active.reset();
    if (s.program) s.program->End();
}

class WordApplication final : public ScriptedObject<WordApplication> {
public:
    WordApplication() : ScriptedObject("Application"), s_(std::make_shared<WordState>()) {
        // The program entry is given this object's own pointer, so it must not outlive the object;
        // the destructor sees to that.
        s_->program = std::make_unique<RunningProgram>(kApplicationCLSID, static_cast<IDispatch*>(this), "OpusApp", "Microsoft Word");
    }
    // Document and collection objects may keep the state alive after the application is gone.
    // Without this reset, the program in that state would go on with a pointer to a destroyed
    // object.
    ~WordApplication() override { s_->program.reset(); }
    static const MemberTable<WordApplication>& Members();
    StatePtr s_;
};

const MemberTable<WordApplication>& WordApplication::Members() {
    using A = WordApplication;
    static const MemberTable<A> t{
        W::Get<A>("Name", [](A&, CallArgs&) { return Variant("Microsoft Word"); }).Default(),
        W::Get<A>("Version", [](A&, CallArgs&) { return Variant(testing::ApplicationVersion()); }),
        W::Get<A>("Application", [](A& a, CallArgs&) { return Variant(static_cast<IDispatch*>(&a)); }),
        W::Prop<A>("Visible", [](A& a, CallArgs&) { return Variant(a.s_->visible); }, [](A& a, CallArgs& c) {
            // The flag is kept in the state as well, because reading Visible answers from there
            // and not from the window.
            a.s_->visible = ::CBool(LetValue(c));
            if (a.s_->program) a.s_->program->Show(a.s_->visible);
            return Variant();
        }),
        W::Fn<A>("Quit", [](A& a, CallArgs&) { QuitWord(*a.s_); return Variant(); }, {"SaveChanges", "OriginalFormat", "RouteDocument"}),
        W::Fn<A>("ChangeFileOpenDirectory", [](A& a, CallArgs& c) { ChangeFolder(*a.s_, Str(c, 0)); return Variant(); }, {"Path"}),
        W::Get<A>("Documents", [](A& a, CallArgs& c) {
            Variant docs(static_cast<IDispatch*>(MakeObject<DocumentsObj>(a.s_).get()));
            // Without an index the collection itself is returned. With one, Documents(1) is the
            // same as Documents.Item(1), with the same errors.
            if (c.Count() == 0 || c.IsMissing(0)) return docs;
            return vyk::com::Object::FromVariant(docs).Call("Item", c[0]);
        }),
        W::Get<A>("ActiveDocument", [](A& a, CallArgs&) { return MakeDocument(a.s_, Active(*a.s_)); }),
    };
    return t;
}

// The macro object: commands on the active document of an application of its own.
class WordBasic final : public ScriptedObject<WordBasic> {
public:
    // Creates only the state, without a RunningProgram, so no window and no running entry belong
    // to it.
    WordBasic() : ScriptedObject("WordBasic"), s_(std::make_shared<WordState>()) {}
    static const MemberTable<WordBasic>& Members();
    StatePtr s_;
};

const MemberTable<WordBasic>& WordBasic::Members() {
    using B = WordBasic;
    static const MemberTable<B> t{
        W::Fn<B>("FileOpen", [](B& b, CallArgs& a) { Open(*b.s_, Str(a, 0)); return Variant(); },
                 {"Name", "ConfirmConversions", "ReadOnly", "AddToMru", "PasswordDoc", "PasswordDot", "Revert"}),
        W::Fn<B>("FileSaveAs", [](B& b, CallArgs& a) {
            // Fails with 4248 when nothing is open, before any argument is read.
            auto d = Active(*b.s_);
            // Without a name the document goes back to its own file, or to its name plus ".doc" if
            // it has none.
            SaveAs(*b.s_, *d, a.Count() == 0 || a.IsMissing(0) ? (d->fullName.empty() ? d->name + ".doc" : d->fullName) : Str(a, 0));
            return Variant();
        }, {"Name", "Format", "LockAnnot", "Password", "AddToMru", "WritePassword", "RecommendReadOnly"}),
        W::Fn<B>("FileClose", [](B& b, CallArgs& a) {
            auto d = Active(*b.s_);
            // Here 1 asks for saving, whereas the Close method of a document takes -1; any other
            // value drops the changes. As there, a failed save leaves the document open.
            if (Lng(a, 0, 0) == 1) SaveAs(*b.s_, *d, d->fullName.empty() ? d->name + ".doc" : d->fullName);
            Close(*b.s_, d.get());
            return Variant();
        }, {"Save"}),
    };
    return t;
}

} // namespace

static const vyk::com::ClassEntry kWordClasses[] = {
    vyk::com::Class<WordApplication>(kApplicationCLSID, "Word.Application", "Microsoft Word Application"),
    vyk::com::Class<WordBasic>("{000209FE-0000-0000-C000-000000000046}", "Word.Basic", "Microsoft Word Basic"),
};

} // namespace vyk::office

VYK_COM_SERVER(vyk::office::kWordClasses)
