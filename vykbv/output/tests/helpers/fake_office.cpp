// Test doubles of two outside components the output tests drive: the unattended export runner
// ("VykSIexe.VykExeRun"), which keeps the command lines handed to it and answers as scripted, and
// a word processor's application object ("Word.APPLICATION") and macro object ("Word.Basic"),
// which "convert" a text file by saving its bytes under the document name they are told. Loaded into the test's own process; the
// test reads and scripts them through the C entries at the end.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"

namespace {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::Variant;

// Stands in for an export runner and a word processor, published as COM classes whose member
// tables map each name to a small function. All objects report to one process-wide state: the
// runner adds its command lines and takes its scripted answer there, and the word objects log
// their calls. The application object shares one WordDoc with the Documents and Document objects
// it hands out, so a folder set on the first and text loaded by the second reach SaveAs on the
// third. A test scripts the state through the C entries before the calls and reads it afterwards.
std::string Str(CallArgs& a, size_t i) { return a.IsMissing(i) ? std::string() : ::CStr(a[i]); }

// Written by the COM objects and by the C entries, so its fields are touched only with the lock
// held.
struct FakeState {
    std::mutex lock;
    std::vector<std::string> commandLines;
    bool runnerResult = true;
    std::string runnerError;
    std::vector<std::string> wordCalls;
    int failSaveAs = 0; // the SaveAs call that fails, counted from 1; 0 none
    // Counts failed attempts too, and starts again at 0 with FakeWordFailSaveAs and FakeReset.
    int saveAsCalls = 0;
    std::string lastText;
};
// A local static is created once, on first use, and then lives until the process ends, so what one
// test leaves is still there for the next unless FakeReset is called.
FakeState& State() {
    static FakeState s;
    return s;
}

// Takes the lock itself, and a std::mutex cannot be locked twice by one thread, so it must not be
// called while the lock is held.
void Log(const std::string& call) {
    std::lock_guard<std::mutex> g(State().lock);
    State().wordCalls.push_back(call);
}

class Runner final : public vyk::com::Dispatchable<Runner> {
public:
    static const vyk::com::MemberTable<Runner>& Members() {
        static const vyk::com::MemberTable<Runner> table{
            vyk::com::Property<Runner>(
                "CommandLine", [](Runner& r, CallArgs&) { return Variant(r.commandLine_); },
                [](Runner& r, CallArgs& a) { return r.commandLine_ = Str(a, a.Count() - 1), Variant(); }),
            Method<Runner>("VykExe", [](Runner& r, CallArgs&) {
                std::lock_guard<std::mutex> g(State().lock);
                // The line is recorded when the run starts, not when the property is set: setting
                // CommandLine twice before one VykExe records only the second.
                State().commandLines.push_back(r.commandLine_);
                // A failure is reported as a False result, with its text left on this runner for
                // ErrorMessage to return; nothing is thrown.
                if (!State().runnerResult) r.error_ = State().runnerError;
                return Variant(State().runnerResult);
            }),
            vyk::com::PropertyGet<Runner>("ErrorMessage", [](Runner& r, CallArgs&) { return Variant(r.error_); }),
            Method<Runner>("CancelObject", [](Runner&, CallArgs&) { return Variant(); }),
        };
        return table;
    }

private:
    std::string commandLine_, error_;
};

// The word processor: a folder to open from, one open document, and its text.
struct WordDoc {
    std::string folder;
    std::string text;
    bool open = false;
};

class Document final : public vyk::com::Dispatchable<Document> {
public:
    // The methods use the shared document without checking it, so a Document must be made with
    // one, as ActiveDocument does.
    explicit Document(std::shared_ptr<WordDoc> d = nullptr) : d_(std::move(d)) {}
    static const vyk::com::MemberTable<Document>& Members() {
        static const vyk::com::MemberTable<Document> table{
            Method<Document>("SaveAs", [](Document& d, CallArgs& a) {
                // Logged before the scripted failure is decided, so a SaveAs that fails shows in
                // the call list as well.
                Log("SaveAs(" + Str(a, 0) + ")");
                int call = 0, fail = 0;
                {
                    // The inner block releases the lock before the file is written or the error
                    // thrown.
                    std::lock_guard<std::mutex> g(State().lock);
                    call = ++State().saveAsCalls;
                    fail = State().failSaveAs;
                }
                // The count starts at 1, so a setting of 0 never matches. With 2, the first SaveAs
                // writes its file, the second throws and the third writes again.
                if (call == fail) throw vyk::com::VbError(5152, "This is not a valid file name.", "Microsoft Word");
                std::filesystem::path target(Str(a, 0));
                // A relative name is placed in the folder given to ChangeFileOpenDirectory:
                // "/tmp/x" and "a.doc" give "/tmp/x/a.doc". An absolute name is used as it is.
                if (target.is_relative()) target = std::filesystem::path(d.d_->folder) / target;
                // The bytes are written unchanged whatever FileFormat asks for. The temporary
                // stream closes at the end of the statement, so the file is complete when the call
                // returns.
                std::ofstream(target, std::ios::binary) << d.d_->text;
                return Variant();
            }).Params({"FileName", "FileFormat"}),
            Method<Document>("Close", [](Document& d, CallArgs&) {
                Log("Close");
                // Only the flag changes; the text stays, but ActiveDocument refuses until the next
                // Open.
                d.d_->open = false;
                return Variant();
            }),
        };
        return table;
    }
    std::shared_ptr<WordDoc> d_;
};

class Documents final : public vyk::com::Dispatchable<Documents> {
public:
    explicit Documents(std::shared_ptr<WordDoc> d = nullptr) : d_(std::move(d)) {}
    static const vyk::com::MemberTable<Documents>& Members() {
        static const vyk::com::MemberTable<Documents> table{
            Method<Documents>("Open", [](Documents& d, CallArgs& a) {
                Log("Open(" + Str(a, 0) + ")");
                // Joining with an absolute name drops the folder, so both a bare file name and a
                // full path work.
                std::ifstream in(std::filesystem::path(d.d_->folder) / Str(a, 0), std::ios::binary);
                // Thrown before the text and the flag are touched, so a failed Open leaves the
                // earlier document as it was.
                if (!in) throw vyk::com::VbError(5174, "The file could not be found.", "Microsoft Word");
                std::stringstream s;
                s << in.rdbuf();
                d.d_->text = s.str();
                d.d_->open = true;
                return Variant();
            }).Params({"FileName", "Format"}),
        };
        return table;
    }
    std::shared_ptr<WordDoc> d_;
};

class Word final : public vyk::com::Dispatchable<Word> {
public:
    static const vyk::com::MemberTable<Word>& Members() {
        static const vyk::com::MemberTable<Word> table{
            vyk::com::Property<Word>(
                "Visible", [](Word& w, CallArgs&) { return Variant(w.visible_); },
                [](Word& w, CallArgs& a) {
                    // In a property assignment the new value is the last argument, so it is taken
                    // from the end of the list.
                    w.visible_ = ::CBool(a[a.Count() - 1]);
                    Log(std::string("Visible=") + (w.visible_ ? "True" : "False"));
                    return Variant();
                }),
            Method<Word>("Quit", [](Word&, CallArgs&) { return Log("Quit"), Variant(); }),
            Method<Word>("ChangeFileOpenDirectory", [](Word& w, CallArgs& a) {
                w.doc_->folder = Str(a, 0);
                Log("ChangeFileOpenDirectory(" + Str(a, 0) + ")");
                return Variant();
            }),
            vyk::com::PropertyGet<Word>("Documents", [](Word& w, CallArgs&) {
                // Each read makes a new wrapper, but they all point to the same WordDoc, so
                // nothing is lost between two reads.
                auto docs = vyk::com::MakeObject<Documents>(w.doc_);
                return Variant(static_cast<IDispatch*>(docs.get()));
            }),
            vyk::com::PropertyGet<Word>("ActiveDocument", [](Word& w, CallArgs&) {
                if (!w.doc_->open) throw vyk::com::VbError(4248, "This command is not available because no document is open.", "Microsoft Word");
                auto doc = vyk::com::MakeObject<Document>(w.doc_);
                return Variant(static_cast<IDispatch*>(doc.get()));
            }),
        };
        return table;
    }

private:
    bool visible_ = true;
    std::shared_ptr<WordDoc> doc_ = std::make_shared<WordDoc>();
};

// The older single-object macro interface: one open file at a time, by full path.
class WordBasic final : public vyk::com::Dispatchable<WordBasic> {
public:
    static const vyk::com::MemberTable<WordBasic>& Members() {
        static const vyk::com::MemberTable<WordBasic> table{
            Method<WordBasic>("Fileopen", [](WordBasic& w, CallArgs& a) {
                Log("Fileopen(" + Str(a, 0) + ")");
                // The path is used as given, because this interface has no folder setting of its
                // own.
                std::ifstream in(Str(a, 0), std::ios::binary);
                if (!in) throw vyk::com::VbError(5174, "The file could not be found.", "WordBasic");
                std::stringstream s;
                s << in.rdbuf();
                w.text_ = s.str();
                return Variant();
            }),
            Method<WordBasic>("FileSaveAs", [](WordBasic& w, CallArgs& a) {
                Log("FileSaveAs(" + Str(a, 0) + ")");
                // This save is neither counted nor scripted: FakeWordFailSaveAs affects only the
                // SaveAs of Document.
                std::ofstream(Str(a, 0), std::ios::binary) << w.text_;
                return Variant();
            }).Params({"Name", "Format"}),
            Method<WordBasic>("fileclose", [](WordBasic&, CallArgs&) { return Log("fileclose"), Variant(); }),
        };
        return table;
    }

private:
    std::string text_;
};

// The program names are what callers use to ask for these objects, so they must match the tested
// code's spelling.
const vyk::com::ClassEntry kFakeClasses[] = {
    vyk::com::Class<Runner>("{7A0F3E51-1C2B-4D3E-8F40-5A6B7C8D9E01}", "VykSIexe.VykExeRun", "Test export runner"),
    vyk::com::Class<Word>("{7A0F3E52-1C2B-4D3E-8F40-5A6B7C8D9E01}", "Word.APPLICATION", "Test word processor"),
    vyk::com::Class<WordBasic>("{7A0F3E53-1C2B-4D3E-8F40-5A6B7C8D9E01}", "Word.Basic", "Test word macro object"),
};

// Each entry ends with a line break, the last one too, and an empty list gives empty text.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

} // namespace

VYK_COM_SERVER(kFakeClasses)

// Test entries: the command lines handed to the runner (one a line), the runner's next answers,
// the word processor's calls (one a line), and which SaveAs fails.
extern "C" __attribute__((visibility("default"))) const char* FakeRunnerCommandLines() {
    // Static, so that the returned pointer stays valid after the call. The next call overwrites
    // the text, so a caller that wants to compare two states must copy the first.
    static std::string copy;
    std::lock_guard<std::mutex> g(State().lock);
    copy = Joined(State().commandLines);
    return copy.c_str();
}
// Holds for all runs that follow until it is changed or reset. A result other than 0 means
// success, and a null error counts as empty text.
extern "C" __attribute__((visibility("default"))) void FakeRunnerAnswer(int result, const char* error) {
    std::lock_guard<std::mutex> g(State().lock);
    State().runnerResult = result != 0;
    State().runnerError = error ? error : "";
}
extern "C" __attribute__((visibility("default"))) const char* FakeWordCalls() {
    static std::string copy;
    std::lock_guard<std::mutex> g(State().lock);
    copy = Joined(State().wordCalls);
    return copy.c_str();
}
extern "C" __attribute__((visibility("default"))) void FakeWordFailSaveAs(int call) {
    std::lock_guard<std::mutex> g(State().lock);
    State().failSaveAs = call;
    // Starting the count again makes `call` relative to this moment, whatever was saved before.
    State().saveAsCalls = 0;
}
// Restores the starting answers: a runner that succeeds without a message, and no failing SaveAs.
// Objects that already exist keep their own command line, text and open document.
extern "C" __attribute__((visibility("default"))) void FakeReset() {
    std::lock_guard<std::mutex> g(State().lock);
    State().commandLines.clear();
    State().runnerResult = true;
    State().runnerError.clear();
    State().wordCalls.clear();
    State().failSaveAs = 0;
    State().saveAsCalls = 0;
}
