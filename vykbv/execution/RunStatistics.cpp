// Run statistics, the run indicator, completion texts and the run history.
#include "vykbv/execution/RunStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "platform/forms/Screen.h"
#include "platform/win32/registry.h"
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
    LONG error = ERROR_SUCCESS;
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
        bool saved = SaveRegValueText(g, HKEY_CURRENT_USER, path, "TimesRun", std::to_string(timesRun));
        saved = saved && SaveRegValueText(g, HKEY_CURRENT_USER, path, "RunTime", std::to_string(seconds));
        error = group.End();
        if (error == ERROR_SUCCESS && !saved) error = ERROR_REGISTRY_IO_FAILED;
    }
    NoteRunCompleted(g);
    if (error != ERROR_SUCCESS) NoteSettingsNotWritten(g, SelectedNodeText(g), error);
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

namespace {

// The value under ReportsRun that holds the last stamp any process took (seconds since the epoch),
// so that a run never takes a second freed between earlier runs' stamps.
constexpr const char* kLastStampValue = "LastStamp";

std::int64_t StoredLastStamp(Globals& g) {
    long long stamp = 0;
    const std::string text = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun", kLastStampValue));
    char* end = nullptr;
    if (!text.empty()) stamp = std::strtoll(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && stamp > 0 ? stamp : 0;
}

// The latest moment that a key of the history names (0 when none does).
std::int64_t GreatestStamp(const std::vector<std::string>& keys) {
    std::int64_t greatest = 0;
    for (const std::string& key : keys) {
        if (key.size() != 14 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto field = [&](std::size_t at, std::size_t n) { return std::atoi(key.substr(at, n).c_str()); };
        std::tm local{};
        local.tm_year = field(0, 4) - 1900;
        local.tm_mon = field(4, 2) - 1;
        local.tm_mday = field(6, 2);
        local.tm_hour = field(8, 2);
        local.tm_min = field(10, 2);
        local.tm_sec = field(12, 2);
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        if (when != static_cast<std::time_t>(-1)) greatest = std::max<std::int64_t>(greatest, when);
    }
    return greatest;
}

} // namespace

void NoteSettingsNotWritten(Globals& g, const std::string& reportName, LONG error) {
    std::string file;
    try {
        file = vyk::registry::StoreFile().string();
    } catch (const std::exception&) {
        // Without its place the message still says what was lost.
    }
    std::string text = InsertStrings({file, GetSystemErrorText(static_cast<DWORD>(error))}, LoadResString(41126));
    std::string shown = text, header;
    bool noBox = false;
    // Logged whatever the log option says: nobody else learns that the run went unrecorded.
    ShowErrorMessage(g, vyk::com::Variant(), shown, noBox, true, header, 0, false, false);
    NoteRunFailure(g, InsertStrings({reportName}, LoadResString(40007)) + ": " + text);
}

void AddRunHistoryEntry(Globals& g, const std::string& reportName, const std::string& application,
                        const std::string& location, const std::string& mutexName) {
    LONG error = ERROR_SUCCESS;
    try {
        ScopedNamedMutex lock(g, mutexName);
        if (!lock.Owned()) {
            error = ERROR_WAIT_TIMEOUT;
        } else {
            // The key has one-second resolution and is unique: runs back to back take the next free
            // second, even ahead of the clock, rather than wait for it, and a run never takes a
            // second before one that an earlier run took, in this process (LastRunHistoryStamp) or
            // another (the stored last stamp), so keys stay in run order even where the history
            // window freed one. Date is the moment the entry was written, whatever second its key
            // took; entries of older copies have Date equal to the key.
            const std::time_t now = std::time(nullptr);
            std::int64_t last = std::max<std::int64_t>(g.LastRunHistoryStamp, StoredLastStamp(g));
            // A history without the stored stamp (written by older copies, which also ran ahead of
            // the clock) is listed once; every entry after this one finds the stamp stored.
            if (last == 0) last = GreatestStamp(SubKeyNames(g.SettingsRoot + "ReportsRun"));
            std::time_t when = std::max<std::time_t>(now, static_cast<std::time_t>(last + 1));
            std::tm local{};
            localtime_r(&now, &local);
            std::string stamp;
            const std::string date = GetDateTimeStamp(12, std::string(), stamp, local);
            std::string path;
            for (;; ++when) {
                localtime_r(&when, &local);
                stamp.clear();
                GetDateTimeStamp(12, std::string(), stamp, local);
                path = g.SettingsRoot + "ReportsRun\\" + stamp;
                // A key that exists is taken, whatever its values hold.
                if (!RegKeyExists(g, HKEY_CURRENT_USER, path)) break;
            }
            // The key and its values in one transaction: another process lists the entry whole or
            // not at all, and a run list's entries fill the store's log a fraction as fast.
            vyk::registry::WriteGroup group;
            bool saved = SaveRegValueText(g, HKEY_CURRENT_USER, path, "Date", date);
            saved = saved && SaveRegValueText(g, HKEY_CURRENT_USER, path, "ReportName", reportName);
            saved = saved && SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", application);
            saved = saved && SaveRegValueText(g, HKEY_CURRENT_USER, path, "Location", location);
            saved = saved && SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun", kLastStampValue,
                                              std::to_string(static_cast<long long>(when)));
            error = group.End();
            if (error == ERROR_SUCCESS && !saved) error = ERROR_REGISTRY_IO_FAILED;
            if (error == ERROR_SUCCESS) g.LastRunHistoryStamp = when;
        }
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception&) {
        error = ERROR_REGISTRY_IO_FAILED;
    }
    if (error != ERROR_SUCCESS) NoteSettingsNotWritten(g, reportName, error);
}

} // namespace vykbv
