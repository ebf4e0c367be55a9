// Run statistics, the run indicator, completion texts and the run history.
#include "vykbv/execution/RunStatistics.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/forms/Screen.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

ScopedNamedMutex::ScopedNamedMutex(Globals& g, const std::string& name) {
    if (!WaitForNamedMutex(g, handle_, name)) handle_ = nullptr;
}

void ScopedNamedMutex::Release() {
    if (handle_ != nullptr) ReleaseNamedMutex(handle_);
    handle_ = nullptr;
}

namespace {

std::optional<TreeNodeFacts> Selected(const Globals& g) {
    if (g.Tree == nullptr) return std::nullopt;
    return g.Tree->SelectedNode();
}

// A statistics value as a whole number; false when it is none.
bool NumberValue(const std::string& text, long& out) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 2147483647.0) return false;
    out = static_cast<long>(std::nearbyint(value));
    return true;
}

} // namespace

std::string SelectedNodeKey(const Globals& g) {
    const auto node = Selected(g);
    return node ? node->Key : std::string();
}

std::string SelectedNodeText(const Globals& g) {
    const auto node = Selected(g);
    return node ? node->Text : std::string();
}

std::string SelectedNodeImage(const Globals& g) {
    const auto node = Selected(g);
    return node ? node->Image : std::string();
}

namespace {

// The stored average and count; a value that is no number leaves the caller's.
void ReadStoredStatistics(Globals& g, const std::string& path, long& averageSeconds, long& timesRun) {
    NumberValue(GetRegValue(g, HKEY_CURRENT_USER, path, "RunTime"), averageSeconds);
    NumberValue(GetRegValue(g, HKEY_CURRENT_USER, path, "TimesRun"), timesRun);
    if (timesRun > 0 && averageSeconds <= 0) averageSeconds = 1;
}

} // namespace

void ReadRunStatistics(Globals& g, RunContext& run) {
    run.Start = std::chrono::system_clock::now();
    ReadStoredStatistics(g, FavoriteKeyPath(g, SelectedNodeKey(g)), run.AverageSeconds, run.TimesRun);
}

void ShowRunIndicator(Globals& g, frmTabProp& dialog, long averageSeconds) {
    if (g.Mm.IsNothing()) return;
    const bool wasShowing = CancelWindowShowing(g);
    if (!wasShowing && !g.bUnattended) {
        HWND owner = nullptr;
        if (dialog.Visible()) owner = dialog.hWnd();
        else if (g.MainWindow != nullptr) owner = g.MainWindow->Window().hWnd();
        const HWND cancelWindow = CancelWindowHandle(g);
        if (owner != nullptr && cancelWindow != nullptr) SetParentWindow(g, cancelWindow, owner);
    }
    const bool unattendedPlace = !wasShowing && g.bUnattended;
    const auto width = unattendedPlace ? static_cast<std::int32_t>(::Screen.Width()) : 0;
    const auto height = unattendedPlace ? static_cast<std::int32_t>(::Screen.Height()) : 0;
    try {
        g.Mm.Call("ShowCancel", true, SelectedNodeText(g), static_cast<std::int32_t>(averageSeconds), !wasShowing,
                  true, 0, unattendedPlace, width, height, 0, 0, unattendedPlace);
    } catch (const vyk::com::VbError&) {
        // The run does not depend on the indicator.
    }
}

void UpdateRunStatistics(Globals& g, long& seconds, long& timesRun, std::chrono::system_clock::time_point start,
                         bool computeOnly, std::chrono::system_clock::time_point end) {
    if (end == std::chrono::system_clock::time_point{}) end = std::chrono::system_clock::now();
    // Whole seconds between start and end: a run longer than a day keeps its days.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(end - start).count();
    const double runSeconds = static_cast<double>(elapsed < 0 ? 0 : elapsed);
    if (computeOnly) {
        seconds = static_cast<long>(static_cast<double>(seconds) * static_cast<double>(timesRun) + runSeconds);
        timesRun += 1;
        return;
    }
    const std::string path = FavoriteKeyPath(g, SelectedNodeKey(g));
    {
        // The values read when this run started may be stale by now: other copies running the same
        // report write theirs in between, and writing ours over them would lose their runs. Without
        // the lock (it could not be made) the values are still read afresh, narrowing that window.
        const ScopedNamedMutex lock(g, "VykRunStatistics");
        seconds = 0;
        timesRun = 0;
        ReadStoredStatistics(g, path, seconds, timesRun);
        const double total = static_cast<double>(seconds) * static_cast<double>(timesRun) + runSeconds;
        timesRun += 1;
        seconds = static_cast<long>(std::nearbyint(total / static_cast<double>(timesRun)));
        // Both in one transaction, under the lock: a reader never pairs one run's count with
        // another's average.
        vyk::registry::WriteGroup group;
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "TimesRun", std::to_string(timesRun));
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "RunTime", std::to_string(seconds));
    }
    NoteRunCompleted(g);
}

ReportRunOutcome::ReportRunOutcome(Globals& g, std::string reportName)
    : g_(g), reportName_(std::move(reportName)), completedBefore_(g.lRunsCompleted) {}

ReportRunOutcome::~ReportRunOutcome() {
    if (g_.lRunsCompleted != completedBefore_) return;
    try {
        NoteRunFailure(g_, InsertStrings({reportName_}, LoadResString(40007)));
    } catch (...) {
        // Out of memory while listing it: the exit status is all that is lost.
    }
}

void NoteRunCompleted(Globals& g) { ++g.lRunsCompleted; }

void NoteRunFailure(Globals& g, const std::string& line) {
    if (IsUnattendedStart(g)) g.FailedReports.push_back(line);
}

std::string BuildCompletionText(Globals& g, std::chrono::system_clock::time_point start, const std::string& reportName,
                                const std::string& location, const std::string& warningText,
                                const std::string& mailText) {
    long seconds = 0, runs = 0;
    UpdateRunStatistics(g, seconds, runs, start, true);
    std::string out = InsertStrings({reportName}, LoadResString(30125));
    out += '\r' + InsertStrings({FormatRunSeconds(seconds)}, LoadResString(40006));
    out += '\r' + warningText;
    out += '\r' + mailText;
    if (!text::Trim(location).empty()) out += '\r' + InsertStrings({location}, LoadResString(40008));
    return out;
}

void AddRunHistoryEntry(Globals& g, const std::string& reportName, const std::string& application,
                        const std::string& location, const std::string& mutexName) {
    try {
        ScopedNamedMutex lock(g, mutexName);
        if (!lock.Owned()) return;
        // The key has one-second resolution. Runs back to back take the next free second, even ahead
        // of the clock, rather than wait for it: keys stay unique and in order, and the Date value
        // always names the same moment as its key. A long run list's entries run ahead of the clock,
        // so each looks from the second after this process's last one: one probe apiece rather than
        // one for every entry before it, and a key freed meanwhile never puts a later run before an
        // earlier one.
        std::string stamp, date, path;
        std::time_t when = std::max<std::time_t>(std::time(nullptr), static_cast<std::time_t>(g.LastRunHistoryStamp + 1));
        // The first entry of a process starts from the clock, behind what another process's run list
        // took ahead of it: past a few taken stamps the history's keys are listed once, and only the
        // stamp that listing leaves free is looked up.
        constexpr int kProbesBeforeListing = 4;
        std::vector<std::string> listed;
        bool haveListing = false;
        for (int probes = 0;; ++when) {
            std::tm local{};
            localtime_r(&when, &local);
            stamp.clear();
            date = GetDateTimeStamp(12, std::string(), stamp, local);
            path = g.SettingsRoot + "ReportsRun\\" + stamp;
            if (!haveListing && ++probes > kProbesBeforeListing) {
                listed = SubKeyNames(g.SettingsRoot + "ReportsRun");
                std::sort(listed.begin(), listed.end());
                haveListing = true;
            }
            if (haveListing && std::binary_search(listed.begin(), listed.end(), stamp)) continue;
            // A key that exists is taken, whatever its values hold.
            if (!RegKeyExists(g, HKEY_CURRENT_USER, path)) break;
        }
        g.LastRunHistoryStamp = when;
        // The key and its values in one transaction: another process lists the entry whole or not
        // at all, and a run list's entries fill the store's log a fraction as fast.
        vyk::registry::WriteGroup group;
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Date", date);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "ReportName", reportName);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", application);
        SaveRegValueText(g, HKEY_CURRENT_USER, path, "Location", location);
    } catch (const std::exception&) {
        // A history entry that cannot be written is not a failure of the run.
    }
}

} // namespace vykbv
