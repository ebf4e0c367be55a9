// The export command line and the drivers of the unattended export runner.
#include "export/vyksiexe/MainCode.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/win32/process.h"

namespace vyksiexe {
namespace {

using vyk::com::Object;
using vyk::com::Variant;

// The order is part of the contract: RunDriver uses the value as an index into its class and
// method names and adds it to 101 for the failure text, so Access, value 2, gives text 103.
enum class Target { Excel, Sprelli, Access };
enum class Form { Text, Path, Switch, Headings, Short, Long, Handle, Ignored };

// A null name means the target has no property for that letter, and Apply then sets nothing.
// Access reads accessForm because a letter can change meaning there: C is a range as text for the
// other two but a switch for Access.
struct Key {
    char letter;
    const char* excel;
    const char* sprelli;
    const char* access;
    Form form;
    Form accessForm;
};

// The key letters of each target. Paths keep their letter case (on this system a file name is case
// sensitive, and an upper-cased path would name another file) and reach the export objects with
// this system's separator: the line cannot carry a "/", so its writer gives them with backslashes.
constexpr Key kKeys[] = {
    {'A', "Workbook", "Document", "Database", Form::Path, Form::Path},
    {'B', "WorkSheetName", "WorkSheetName", "TableName", Form::Text, Form::Text},
    {'C', "ImportRange", "ImportRange", "OverWriteData", Form::Text, Form::Switch},
    {'D', "QueryResults", "QueryResults", "queryresults", Form::Path, Form::Path},
    {'E', "sColumnsWithText", nullptr, "sReport", Form::Text, Form::Text},
    {'F', "lSemPhoreHandle", "lSemPhoreHandle", nullptr, Form::Handle, Form::Ignored},
    {'G', "SaveFile", "SaveFile", nullptr, Form::Switch, Form::Ignored},
    {'H', "SaveFileAs", "SaveFileAs", nullptr, Form::Path, Form::Ignored},
    {'I', "IncludeHeadings", "IncludeHeadings", nullptr, Form::Headings, Form::Ignored},
    {'J', "sCharting", "sCharting", nullptr, Form::Text, Form::Ignored},
    {'M', "iColumnCount", "ColumnCount", nullptr, Form::Short, Form::Ignored},
    {'P', "Template", "Template", "Template", Form::Path, Form::Path},
    {'Q', "bReport", "bAReport", nullptr, Form::Switch, Form::Ignored},
    {'R', "iRowCount", "RowCount", nullptr, Form::Long, Form::Ignored},
    {'V', "ViewExcel", "ViewSprelli", "bViewDatabase", Form::Switch, Form::Switch},
    {'X', "bDoNotUseWM_User", "bDoNotUseWM_User", "bDoNotUseWM_User", Form::Switch, Form::Switch},
    {'Y', "bMinimiseExcel", "bMinimiseSprelli", "bKeepSmall", Form::Switch, Form::Switch},
    {'Z', nullptr, "ViewOnly", nullptr, Form::Switch, Form::Switch},
};

// Strips blanks only, so tabs stay; a text of nothing but blanks becomes empty.
std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Works byte by byte; the cast to unsigned char is needed because toupper is undefined for
// negative char values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A whole number text, rounded half to even, within [lo, hi]; false when it is none.
bool Number(const std::string& text, double lo, double hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "12x" fails, while strtod still lets forms such as "1E3"
    // through. On failure out keeps its old value.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    const double r = std::nearbyint(v);
    // The range is tested after rounding and before the cast, which would be undefined for a
    // double that long cannot hold. With the default rounding mode, 32767.4 passes as a Short and
    // 32767.5 rounds to 32768 and is refused.
    if (r < lo || r > hi) return false;
    out = static_cast<long>(r);
    return true;
}

// Sets one property; a value the object refuses is skipped without a message.
void Apply(const Object& object, Target target, const std::string& argument) {
    // The argument must not be empty; RunDriver skips those that are. The letter has to be the
    // very first character: " b sales" starts with a blank, matches no key and is dropped, as is
    // the "+" target argument itself.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[0])));
    for (const Key& k : kKeys) {
        if (k.letter != letter) continue;
        const char* name = target == Target::Excel ? k.excel : target == Target::Sprelli ? k.sprelli : k.access;
        const Form form = target == Target::Access ? k.accessForm : k.form;
        const std::string raw = Trim(std::string_view(argument).substr(1));
        const std::string value = Upper(raw);
        // The returns inside leave only the lambda; the return after it ends the search at the
        // first matching key.
        vyk::com::ResumeNext([&] {
            switch (form) {
            case Form::Ignored: return;
            case Form::Text:
                if (name) object.Let(name, value);
                return;
            case Form::Path:
                if (name) object.Let(name, NativePath(raw));
                return;
            case Form::Switch:
                // Any other word leaves the property as the object had it, rather than counting as
                // false.
                if (name && (value == "TRUE" || value == "FALSE")) object.Let(name, value == "TRUE");
                return;
            case Form::Headings:
                // Takes the single letters only: "IT" sets true, while "ITRUE" is ignored.
                if (name && (value == "T" || value == "F")) object.Let(name, value == "T");
                return;
            case Form::Short: {
                long n = 0;
                // The cast gives the value the 16-bit type of this form; a count such as 40000 is
                // skipped, not wrapped.
                if (name && Number(value, INT16_MIN, INT16_MAX, n)) object.Let(name, static_cast<std::int16_t>(n));
                return;
            }
            case Form::Long: {
                long n = 0;
                if (name && Number(value, INT32_MIN, INT32_MAX, n)) object.Let(name, static_cast<std::int32_t>(n));
                return;
            }
            case Form::Handle:
                if (name) object.Let(name, value);
                return;
            }
        });
        return;
    }
}

// The export objects in progress on this thread, for CancelObject.
thread_local Object tExcelInProgress;
// Each thread has its own pair of slots, so a cancel reaches only an export started on the calling
// thread.
thread_local Object tSprelliInProgress;

std::string RunDriver(Target target, const std::vector<std::string>& args, Brand brand) {
    static const char* const kClass[] = {"Excel.TarvExcel", "Sprelli.TarvSprelli", "Access.TarvAccess"};
    static const char* const kRun[] = {"VykExcelExecute", "VykSprelliExecute", "VykAccessExecute"};
    const int t = static_cast<int>(target);
    Object object;
    try {
        object = vyk::com::CreateObject(std::string(brand.family) + kClass[t]);
    } catch (...) {
        return RunnerText(101 + t);
    }
    // For Access this refers to the Sprelli slot, but both assignments through it are guarded, so
    // an Access run leaves that slot alone.
    Object& held = target == Target::Excel ? tExcelInProgress : tSprelliInProgress;
    // Filled before the run starts, because CancelExport can be called on this same thread while
    // the call below is still under way.
    if (target != Target::Access) held = object;
    // Arguments are applied in line order, including those before the target, so a repeated key is
    // set again by its later value.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty()) Apply(object, target, args[i]);
    std::string result;
    bool raised = false;
    std::string raisedText;
    try {
        if (!::CBool(object.Call(kRun[t]))) result = ::CStr(object.Get("ErrorMessage"));
    } catch (const vyk::com::VbError& e) {
        raised = true;
        raisedText = e.Description();
        // Reading the message may itself fail after a raised run; result then stays empty and the
        // fallback below supplies a text.
        vyk::com::ResumeNext([&] { result = ::CStr(object.Get("ErrorMessage")); });
    } catch (...) {
        raised = true;
    }
    // A run that raised is a failure even when the object left no text of its own.
    if (raised && result.empty()) result = raisedText.empty() ? RunnerText(101 + t) : raisedText;
    // The handlers above catch what the run raises, so this release is reached after a failed run
    // too and a later CancelExport finds nothing to stop.
    if (target != Target::Access) held = Object();
    return result;
}

} // namespace

std::string RunnerText(int number) {
    // The right-to-left mark after the full stop keeps it at the end of the Hebrew sentence when
    // the text is shown in a left-to-right setting.
    const char* rlm = "\u200F";
    switch (number) {
    case 101: return std::string("אירעה שגיאה בנסיון ליצור את האובייקט VykExcel.") + rlm;
    case 102: return std::string("אירעה שגיאה בנסיון ליצור את האובייקט VykSprelli.") + rlm;
    case 103: return std::string("אירעה שגיאה בנסיון ליצור את האובייקט VykAccess.") + rlm;
    default: return std::string();
    }
}

std::string HostArguments() {
    const std::string line = GetCommandLineA() ? std::string(GetCommandLineA()) : std::string();
    auto parts = vyk::cmdline::Split(line);
    std::string out;
    // Part 0 is the program name. The rest are joined with one blank, so the borders between the
    // host's arguments are lost and only "/" divides them later.
    for (std::size_t i = 1; i < parts.size(); ++i) out += (i > 1 ? " " : "") + parts[i];
    return out;
}

std::vector<std::string> SplitArguments(long maximum, const std::string& line) {
    if (maximum < 0) maximum = 0;
    // Sized for the maximum plus the unused position 0, then cut to the arguments found.
    std::vector<std::string> list(static_cast<std::size_t>(maximum) + 1);
    const std::string text = line.empty() ? HostArguments() : line;
    std::size_t count = 0;
    bool in = false;
    for (char c : text) {
        if (c == '/') {
            in = false;
            continue;
        }
        // An argument opens at its first character that is not a slash, so runs of slashes yield
        // no empty entries: "//+1///A x//" gives "+1" and "A x".
        if (!in) {
            // Stops at the first character beyond the maximum: "/a/b/c" with 2 keeps "a" and "b",
            // and "c" is not appended to "b".
            if (count == static_cast<std::size_t>(maximum)) break;
            ++count;
            in = true;
        }
        list[count] += c;
    }
    list.resize(count + 1);
    return list;
}

std::string RunCommandLine(const std::string& line, Brand brand) {
    const auto args = SplitArguments(30, line);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i][0] != '+') continue;
        // Blanks around the digit are allowed, so "+ 0 " selects Access. An unknown target such as
        // "+3" or "+01" is passed over and the search goes on to the next argument.
        const std::string v = Upper(Trim(std::string_view(args[i]).substr(1)));
        if (v == "1") return RunDriver(Target::Excel, args, brand);
        if (v == "2") return RunDriver(Target::Sprelli, args, brand);
        if (v == "0") return RunDriver(Target::Access, args, brand);
    }
    return std::string();
}

void CancelExport() {
    vyk::com::ResumeNext([] {
        if (!tExcelInProgress.IsNothing()) tExcelInProgress.Call("ExcelStop");
    });
    // Guarded separately, so a failure while stopping Excel does not keep Sprelli from being
    // stopped. Access exports have no slot and are not stopped here.
    vyk::com::ResumeNext([] {
        if (!tSprelliInProgress.IsNothing()) tSprelliInProgress.Call("SprelliStop");
    });
}

void AutoRunCommandLine(Brand brand) {
    thread_local bool ran = false;
    // The flag is set before anything is checked, so a thread gets one attempt even when the line
    // holds nothing to run. Both brands share it, and a runner object created during the run does
    // not start the line again.
    if (std::exchange(ran, true)) return;
    const std::string args = HostArguments();
    const std::string trimmed = Trim(args);
    // COM passes "-Embedding" when it starts a local server, so that line carries no export. A
    // target needs at least two characters, "+" and its digit.
    if (trimmed.empty() || trimmed == "-Embedding" || trimmed.size() < 2) return;
    // Only a line that begins with its target runs at load: a target buried among the host's own
    // switches would start an export, and close a handle, that nobody asked for.
    const auto list = SplitArguments(30, args);
    if (list.size() < 2 || list[1].empty() || list[1][0] != '+') return;
    RunCommandLine(args, brand);
}

} // namespace vyksiexe
