// Scripted failures and the call log of the spreadsheet stand-in (see excel_test_facility.h).
#include "platform/office/excel_test_facility.h"

#include <cctype>
#include <mutex>

namespace vyk::office::testing {
namespace {

struct Script {
    ScriptedFailure failure;
    int seen = 0;
};

struct State {
    std::mutex mutex;
    std::vector<Script> scripts;
    bool logging = false;
    std::vector<std::string> log;
    std::string version = "9.0";
};

State& Facilities() {
    static State* state = new State;  // objects may outlive the statics at exit
    return *state;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void ScriptFailure(const ScriptedFailure& failure) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    s.scripts.push_back({failure, 0});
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

void EnableCallLog(bool on) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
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
    s.log.clear();
    s.logging = false;
    s.version = "9.0";
}

bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure& failure) {
    State& s = Facilities();
    std::lock_guard lock(s.mutex);
    const std::string full = className + "." + member;
    if (s.logging) s.log.push_back(full);
    const std::string uFull = Upper(full), uMember = Upper(member);
    bool fail = false;
    for (Script& script : s.scripts) {
        const std::string want = Upper(script.failure.member);
        if (want != uFull && want != uMember) continue;
        if (++script.seen == script.failure.call && !fail) {
            fail = true;
            failure = script.failure;
        }
    }
    return fail;
}

} // namespace vyk::office::testing
