// Scripted failures, cancel hooks and the call log of the query product stand-in (see test_facility.h).
#include "platform/vykwin/test_facility.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/vykwin/settings.h"

#include "platform/vykwin/sql_text.h"

namespace vyk::vykwin::testing {
namespace {

// Lets a test arrange ahead of time that a certain call on a server fails or meets a cancel, and
// records calls on request. Scripts and log entries share one process-wide state behind one mutex.
// BeforeCall logs a call, counts it against the matching scripts and returns a decision that its
// caller has to carry out. LoadServerScripts feeds lines of the settings file into the same two
// scripting functions that tests use. The lock wait counter stands apart as an atomic, which a
// reset leaves alone.
struct Script {
    std::string server, member;
    int call = 1;
    // Matching calls met since the script was added. The script acts when this reaches call, so it
    // acts once, though it stays in the list.
    int seen = 0;
    bool isFailure = false;
    ScriptedFailure failure;
};

struct State {
    std::mutex mutex;
    std::vector<Script> scripts;
    bool logging = false;
    std::vector<std::pair<std::string, std::string>> log;  // server, call text
    std::set<std::string> loaded;                          // servers whose settings scripts were read
};

std::atomic<long> gLockWaits{0};

State& Facilities() {
    static State* state = new State;  // lives to the end of the process; objects may outlive statics
    return *state;
}

bool ServerMatches(const std::string& scripted, const std::string& server) {
    // The star works only in the first argument, so CallLog passes the name asked for first and
    // the logged name second.
    return scripted == "*" || UpperAscii(scripted) == UpperAscii(server);
}

} // namespace

void ScriptFailure(const std::string& server, const ScriptedFailure& failure) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.push_back({server, failure.member, failure.call, 0, true, failure});
}

void CancelBeforeCall(const std::string& server, const std::string& member, int call) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.push_back({server, member, call, 0, false, {}});
}

void EnableCallLog(bool on) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.logging = on;
}

std::vector<std::string> CallLog(const std::string& server) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> out;
    for (const auto& [srv, call] : s.log)
        if (ServerMatches(server, srv)) out.push_back(call);
    return out;
}

long ServerLockWaits() { return gLockWaits.load(); }

void NoteServerLockWait() { ++gLockWaits; }

void ResetTestFacilities() {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.clear();
    s.log.clear();
    // With the names forgotten, the next LoadServerScripts for a server reads its settings again.
    s.loaded.clear();
    s.logging = false;
}

void LoadServerScripts(const std::string& server) {
    {
        // The lock must end with this block: ScriptFailure and CancelBeforeCall below take the
        // same mutex, which is not recursive, so holding it would deadlock.
        State& s = Facilities();
        std::lock_guard lock(s.mutex);
        if (!s.loaded.insert(UpperAscii(server)).second) return;
    }
    const SettingsFile settings = SettingsFile::Load();
    auto fields = [](const std::string& text, size_t count) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string field;
        // The last field (a text) keeps any further commas.
        while (out.size() + 1 < count && std::getline(in, field, ',')) out.push_back(field);
        std::getline(in, field);
        out.push_back(field);
        return out;
    };
    auto number = [](const std::string& text, long fallback) {
        try {
            return std::stol(text);
        } catch (...) {
            return fallback;
        }
    };
    for (int i = 1;; ++i) {
        const std::string line = settings.Get(server, "TestFailure" + std::to_string(i));
        if (line.empty()) break;
        const auto f = fields(line, 6);
        if (f.size() < 6) continue;
        // The fallbacks repeat the defaults of ScriptedFailure; raise has no field in the line and
        // stays false.
        ScriptFailure(server, {f[0], static_cast<int>(number(f[1], 1)), number(f[2], -1),
                               static_cast<int>(number(f[3], 0)), static_cast<int>(number(f[4], 1)), f[5]});
    }
    for (int i = 1;; ++i) {
        const std::string line = settings.Get(server, "TestCancelBefore" + std::to_string(i));
        if (line.empty()) break;
        const auto f = fields(line, 2);
        CancelBeforeCall(server, f[0], f.size() > 1 ? static_cast<int>(number(f[1], 1)) : 1);
    }
}

CallDecision BeforeCall(const std::string& server, const std::string& member, const std::string& arguments) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    if (s.logging) s.log.emplace_back(server, member + "(" + arguments + ")");
    CallDecision decision;
    // No early exit: each matching script must count the call, and one call can get both a failure
    // and a cancel. Of two failures due on the same call, the one scripted later wins.
    for (Script& script : s.scripts) {
        if (!ServerMatches(script.server, server) || UpperAscii(script.member) != UpperAscii(member)) continue;
        // Counts first, then compares, so 1 means the next matching call, and a call number of 0
        // never acts.
        if (++script.seen != script.call) continue;
        if (script.isFailure) {
            decision.fail = true;
            decision.failure = script.failure;
        } else {
            decision.cancelFirst = true;
        }
    }
    return decision;
}

} // namespace vyk::vykwin::testing
