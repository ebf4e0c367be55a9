// Scripted failures and the call log of the spreadsheet stand-in (see excel_test_facility.h).
#include "platform/office/excel_test_facility.h"

#include "platform/win32/machine.h"
#include "platform/win32/profile.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace vyk::office::testing {
namespace {

// Holds one process-wide set of scripted failures, pending actions, a version text and a call log
// behind a single mutex. Scripts arrive through ScriptFailure, called directly or by LoadScripts
// for lines of an ini file, and each keeps its own count of matching calls. BeforeCall logs the
// call, advances the counts and copies out what is due under the lock, then runs the actions with
// the lock released. ResetTestFacilities puts back the starting values, including the flag that
// lets LoadScripts read the file again.
struct Script {
    ScriptedFailure failure;
    int seen = 0;
};

struct Action {
    std::string member;
    int call = 1;
    // Matching calls so far. The action is due when this reaches call exactly, so it runs once; a
    // call below 1 does not come due.
    int seen = 0;
    std::function<void()> action;
};

struct State {
    std::mutex mutex;
    std::vector<Script> scripts;
    std::vector<Action> actions;
    bool logging = false;
    std::vector<std::string> log;
    std::string version = "9.0";
    bool scriptsLoaded = false;
};

State& Facilities() {
    static State* state = new State;  // objects may outlive the statics at exit
    return *state;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "Class.Member" or "Member" as scripted, against the call's upper-cased full and member names.
bool Matches(const std::string& scripted, const std::string& uFull, const std::string& uMember) {
    const std::string want = Upper(scripted);
    return want == uFull || want == uMember;
}

} // namespace

void ScriptFailure(const ScriptedFailure& failure) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.push_back({failure, 0});
}

void BeforeCallDo(const std::string& member, int call, std::function<void()> action) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.actions.push_back({member, call, 0, std::move(action)});
}

void SetApplicationVersion(const std::string& version) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.version = version;
}

std::string ApplicationVersion() {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    return s.version;
}

void LoadScripts() {
    {
        // The lock ends with this block because ScriptFailure, called further down, takes the same
        // non-recursive mutex.
        State& s = Facilities();
        std::lock_guard lock(s.mutex);
        if (std::exchange(s.scriptsLoaded, true)) return;
    }
    std::string file;
    try {
        file = (vyk::machine::Subfolder("office") / "excel.ini").string();
    } catch (const std::exception&) {
        return;  // no machine folder: nothing scripted
    }
    // A field that is not a whole number takes the default.
    auto number = [](const std::string& text, long fallback) {
        // The whole text must be used up: " 12" gives 12, while "12x", "12 " and an empty field
        // give the fallback.
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        return end != text.c_str() && *end == '\0' ? n : fallback;
    };
    for (int i = 1;; ++i) {
        char buf[2048];
        // A missing key or file yields the empty default, which ends the loop; a value longer than
        // 2047 characters is cut to fit buf.
        GetPrivateProfileStringA("Test", ("TestFailure" + std::to_string(i)).c_str(), "", buf, sizeof buf, file.c_str());
        const std::string line = buf;
        if (line.empty()) break;
        std::vector<std::string> f;
        size_t start = 0;
        // Splits at the first five commas and leaves start behind the fifth.
        // "Range.Sort,2,any,1004,Src,a, b" gives five fields, and the rest, "a, b", becomes the
        // description.
        while (f.size() < 5) {
            const size_t comma = line.find(',', start);
            if (comma == std::string::npos) break;
            f.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        if (f.size() < 5) continue;  // a line that names no description is not a script
        ScriptedFailure failure;
        failure.member = f[0];
        failure.call = static_cast<int>(number(f[1], 1));
        const std::string use = Upper(f[2]);
        // Text other than "let" or "get", a misspelling included, means Any.
        failure.use = use == "LET" ? ScriptedFailure::Use::Let : use == "GET" ? ScriptedFailure::Use::Get : ScriptedFailure::Use::Any;
        failure.number = number(f[3], 1004);
        failure.source = f[4];
        failure.description = line.substr(start);
        ScriptFailure(failure);
    }
}

void EnableCallLog(bool on) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    // Switching the log off or on keeps the entries already recorded; ResetTestFacilities is what
    // clears them.
    s.logging = on;
}

std::vector<std::string> CallLog() {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    return s.log;
}

void ResetTestFacilities() {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.clear();
    s.actions.clear();
    s.log.clear();
    s.logging = false;
    s.version = "9.0";
    s.scriptsLoaded = false;
}

bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure& failure) {
    // Passing Any lets Get and Let scripts count this call too, since kinds are compared only when
    // both sides name one.
    return BeforeCall(className, member, ScriptedFailure::Use::Any, failure);
}

bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure::Use use,
                ScriptedFailure& failure) {
    State& s = Facilities();
    std::vector<std::function<void()>> due;
    bool fail = false;
    {
        std::lock_guard lock(s.mutex);
        const std::string full = className + "." + member;
        if (s.logging) s.log.push_back(full);
        const std::string uFull = Upper(full), uMember = Upper(member);
        // Actions match by name alone, whatever the use. The function is copied, so it can still
        // run if the state is reset before its turn.
        for (Action& a : s.actions)
            if (Matches(a.member, uFull, uMember) && ++a.seen == a.call) due.push_back(a.action);
        for (Script& script : s.scripts) {
            if (!Matches(script.failure.member, uFull, uMember)) continue;
            if (script.failure.use != ScriptedFailure::Use::Any && use != ScriptedFailure::Use::Any &&
                script.failure.use != use)
                continue;
            // Matching scripts go on counting after one has been chosen. If two reach their call
            // number together, the one scripted first fills failure and the other is spent without
            // effect.
            if (++script.seen == script.failure.call && !fail) {
                fail = true;
                failure = script.failure;
            }
        }
    }
    // Outside the lock: an action may call the application again.
    for (auto& action : due) action();
    // Decided before the actions ran, so a script that an action adds cannot change the outcome of
    // this call.
    return fail;
}

} // namespace vyk::office::testing
