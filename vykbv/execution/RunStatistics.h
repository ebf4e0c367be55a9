// The bookkeeping around every report run: the report's run statistics, the cancel window with the
// expected duration, the completion text, and the run history entry written under a named mutex.
#pragma once

#include <chrono>
#include <string>

#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

// Holds a named mutex from construction to destruction, so that every way out of the code that
// took it (an error included) gives it back. Owned() is false when the wait failed.
class ScopedNamedMutex {
public:
    ScopedNamedMutex(Globals& g, const std::string& name);
    ~ScopedNamedMutex() { Release(); }
    ScopedNamedMutex(const ScopedNamedMutex&) = delete;
    ScopedNamedMutex& operator=(const ScopedNamedMutex&) = delete;
    bool Owned() const { return handle_ != nullptr; }
    void Release();

private:
    HANDLE handle_ = nullptr;
};

// The run context that a run keeps from its start to its end.
struct RunContext {
    std::chrono::system_clock::time_point Start;
    long AverageSeconds = 0;
    long TimesRun = 0;
};

// The key, display text and image of the tree's selected node (empty texts without one).
std::string SelectedNodeKey(const Globals& g);
std::string SelectedNodeText(const Globals& g);
std::string SelectedNodeImage(const Globals& g);

// Starts a run: the start time and the selected report's RunTime and TimesRun (a value that is no
// number counts as 0; a report that ran before with an average of 0 expects 1 second).
void ReadRunStatistics(Globals& g, RunContext& run);

// Shows the cancel window with the selected node's text and the expected duration, attached to
// the properties dialog when it is on the screen, else to the main window.
void ShowRunIndicator(Globals& g, frmTabProp& dialog, long averageSeconds);

// Adds one run to the statistics: `seconds` holds the average on entry and the new average on
// return (the elapsed total in compute-only mode), `timesRun` grows by one. `end` is the end time
// (now when it is the epoch). Unless computeOnly, TimesRun and RunTime of the selected node's key
// are read again, added to and written while the named mutex "VykRunStatistics" is held, so that
// runs of the same report in other copies that ended meanwhile stay counted: the caller's values
// then give way to the stored ones (they are used only when the mutex cannot be had). A write-mode
// call is the end of a run that succeeded, and counts as one in g.lRunsCompleted; values it could
// not store are reported by NoteSettingsNotWritten.
void UpdateRunStatistics(Globals& g, long& seconds, long& timesRun, std::chrono::system_clock::time_point start,
                         bool computeOnly, std::chrono::system_clock::time_point end = {});

// The four or five lines of a finished run's completion text, joined by carriage returns.
std::string BuildCompletionText(Globals& g, std::chrono::system_clock::time_point start, const std::string& reportName,
                                const std::string& location, const std::string& warningText,
                                const std::string& mailText);

// One run of a report node in an unattended start, for the program's exit status: when the run
// did not reach its end (a write-mode UpdateRunStatistics, or NoteRunCompleted) while this lives,
// the report is listed in g.FailedReports as it goes, by message 40007 with its name.
class ReportRunOutcome {
public:
    ReportRunOutcome(Globals& g, std::string reportName);
    ~ReportRunOutcome();
    ReportRunOutcome(const ReportRunOutcome&) = delete;
    ReportRunOutcome& operator=(const ReportRunOutcome&) = delete;

private:
    Globals& g_;
    std::string reportName_;
    long completedBefore_;
};

// A run that ended well without statistics to write (a form handed to the table editor).
void NoteRunCompleted(Globals& g);

// Lists a failure of an unattended start that is no run of its own (a favourite not found, a
// switch that names nothing) by the line the error log is to show; nothing in other starts.
void NoteRunFailure(Globals& g, const std::string& line);

// Appends one entry below ReportsRun under a free 14-digit stamp while holding the named mutex. An
// entry that cannot be written (the mutex or the store's write lock could not be had, the store
// refused it) is reported by NoteSettingsNotWritten.
void AddRunHistoryEntry(Globals& g, const std::string& reportName, const std::string& application,
                        const std::string& location, const std::string& mutexName);

// A run whose statistics or history entry could not be stored: message 41126 naming the store and
// the error, logged whatever the log option says, and in an unattended start a failed report.
void NoteSettingsNotWritten(Globals& g, const std::string& reportName, LONG error);

} // namespace vykbv
