// Test facilities of the spreadsheet stand-in: scripted automation failures per member and a call
// log.
//
// Off by default. State lives in this process (the stand-in's objects are loaded into their
// caller's process) and is safe across threads (one mutex). A member is named "Class.Member"
// ("Workbooks.Open", "Range.Sort", "Worksheet.Name") or by its member name alone, which matches
// that member of every class; names compare without regard to case. A scripted failure counts
// the calls of its member from 1, from the moment it was scripted.
#pragma once

#include <string>
#include <vector>

namespace vyk::office::testing {

struct ScriptedFailure {
    std::string member;
    int call = 1;          // which call fails (1 = the next one)
    long number = 1004;    // the automation error's number, source and text
    std::string source = "Microsoft Excel";
    std::string description = "Application-defined or object-defined error";
};

void ScriptFailure(const ScriptedFailure& failure);
// The version text that applications started from now on report ("9.0" unless set).
void SetApplicationVersion(const std::string& version);
std::string ApplicationVersion();
void EnableCallLog(bool on);
// "Class.Member" of every call since the log was enabled, oldest first.
std::vector<std::string> CallLog();
void ResetTestFacilities();

// --- used by the automation objects ----------------------------------------------------------
// Logs the call; true (with the failure) when a script makes it fail.
bool BeforeCall(const std::string& className, const std::string& member, ScriptedFailure& failure);

} // namespace vyk::office::testing
