// Test facilities of the query product stand-in: scripted failures, a cancel hook and a call log.
//
// Off by default: nothing is scripted and nothing is logged until a test asks. State lives in
// this process (the product's objects are loaded into their caller's process), keyed by server
// name without regard to case; "*" stands for every server and "" for an object that has not
// signed on yet. Safe across threads (one mutex). A scripted failure or cancel hook counts the
// calls of its member on objects of its server, from 1, from the moment it was scripted.
#pragma once

#include <string>
#include <vector>

namespace vyk::vykwin::testing {

struct ScriptedFailure {
    std::string member;      // member name as called, compared without regard to case
    int call = 1;            // which call of that member fails (1 = the next one)
    long result = -1;        // what the call returns instead of running
    int code = 0;            // getlasterrorcode afterwards
    int type = 1;            // GetLastErrorType afterwards
    std::string text;        // GetLastErrorString afterwards
    bool raise = false;      // the call fails as an automation error (the server refuses it) instead
};

// The call of `member` numbered `failure.call` on an object of `server` returns `failure.result`
// without running, with the error set from the failure.
void ScriptFailure(const std::string& server, const ScriptedFailure& failure);
// Sets the object's cancel flag just before that call of `member` runs (as a cancel press that
// arrives at that moment); the call then runs and sees the flag.
void CancelBeforeCall(const std::string& server, const std::string& member, int call = 1);
// Starts or stops recording the calls of every object.
void EnableCallLog(bool on);
// The recorded calls on objects of `server` ("*" for all), oldest first, each as
// "Member(arg, arg, ...)" with texts quoted and an omitted argument shown as "<missing>".
std::vector<std::string> CallLog(const std::string& server = "*");
// Forgets every script, hook and log entry, and stops recording.
void ResetTestFacilities();

// How many times this process has waited on another connection's lock of a server's database (each
// turn of the busy wait, and each pause before trying a refused opening again), since it started. A
// test compares it before and after a call that must not wait on a lock it holds.
long ServerLockWaits();

// The same scripts can stand in a server's section of the product's settings file, so that a
// program run in another process meets them too:
//   TestFailure1=Member,call,result,code,type,text    TestCancelBefore1=Member,call
// (numbered from 1; the first missing number ends the list). They are read once per process, the
// first time an object of this process signs on to that server; their calls count from then.
void LoadServerScripts(const std::string& server);

// --- used by the automation server -------------------------------------------------------------
struct CallDecision {
    bool fail = false;
    ScriptedFailure failure;
    bool cancelFirst = false;
};
// Records the call (when logging) and says what the scripts want done with it.
CallDecision BeforeCall(const std::string& server, const std::string& member, const std::string& arguments);
// Counts one wait on a server database's lock (ServerLockWaits).
void NoteServerLockWait();

} // namespace vyk::vykwin::testing
