// Test facilities of the spreadsheet stand-in: scripted automation failures per member and a call
// log.
//
// Off by default. State lives in this process (the stand-in's objects are loaded into their
// caller's process) and is safe across threads (one mutex). A member is named "Class.Member"
// ("Workbooks.Open", "Range.Sort", "Worksheet.Name") or by its member name alone, which matches
// that member of every class; names compare without regard to case. A scripted failure counts
// the calls of its member from 1, from the moment it was scripted. "Application.CreateObject"
// stands for the start of an application: a failure scripted there makes CreateObject fail with
// that error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vyk::office::testing {

struct ScriptedFailure {
    std::string member;
    int call = 1;          // which call fails (1 = the next one)
    long number = 1004;    // the automation error's number, source and text
    std::string source = "Microsoft Excel";
    std::string description = "Application-defined or object-defined error";
    // The kind of call that counts and fails: any, any but a property write, or a property write
    // (a sheet name the program refuses while reading it back works).
    enum class Use { Any, Get, Let } use = Use::Any;
};

void ScriptFailure(const ScriptedFailure& failure);
// Runs `action` just before that call of `member` (counted as a scripted failure counts them)
// does its work: what the program lets happen while it works, such as a cancel press that a
// message pump delivers to the caller.
void BeforeCallDo(const std::string& member, int call, std::function<void()> action);
// The version text that applications started from now on report ("9.0" unless set).
void SetApplicationVersion(const std::string& version);
std::string ApplicationVersion();
// The same failures can stand in the machine folder's "office/excel.ini", section [Test], so that
// a program run in another process meets them too:
//   TestFailure1=Member,call,use,number,source,description
// (use "any", "get" or "let"; numbered from 1, the first missing number ends the list; the
// description keeps any further commas). They are read once per process, when the first
// application starts; their calls count from then.
void LoadScripts();
void EnableCallLog(bool on);
// "Class.Member" of every call since the log was enabled, oldest first.
std::vector<std::string> CallLog();
void ResetTestFacilities();

// --- used by the automation objects ----------------------------------------------------------
// Logs the call and runs the actions due; true (with the failure) when a script makes it fail.
bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure& failure);
bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure::Use use,
                ScriptedFailure& failure);

} // namespace vyk::office::testing
