// The report properties dialog's Scheduling tab: the report's jobs, the controls that describe a
// new job, and adding, deleting and editing jobs with their own variable values.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>

#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/scheduling/AtServiceJobs.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/FrmVariables.h"
#include "vykbv/variables/GatherRunVariables.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

namespace chr = std::chrono;

forms::Node* SelectedNode(const Globals& g) { return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr; }

// The time is local wall-clock time, like the hour and minute shown on the tab. localtime_r fills
// the caller's own structure and so shares no static buffer.
std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// The month must be 1 to 12. The calendar type handles leap years: February 2024 gives 29 and
// February 2023 gives 28.
int DaysInMonth(int year, int month) {
    return static_cast<int>(static_cast<unsigned>(
        chr::year_month_day_last(chr::year(year), chr::month_day_last(chr::month(static_cast<unsigned>(month)))).day()));
}

// Only a single character is padded: 7 becomes "07", while 23 stays as it is.
std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// Only digits pass once the outer spaces are trimmed, so a sign, a decimal point or an empty text
// is refused. Callers test with this before std::stoi, which would throw on text without a number.
bool IsNumericText(const std::string& s) {
    const std::string t = text::Trim(s);
    if (t.empty()) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The hour or minute a spinner step gives, as two digits.
std::string SpinText(const std::string& current, bool up, int last) {
    // With last at 23, a step up turns "09" into "10" and "23" into "00". Text that is not a
    // number also starts again at "00".
    const std::string lastText = TwoDigits(last);
    if (up) {
        if (IsNumericText(current) && std::stoi(current) <= last - 1) return TwoDigits(std::stoi(current) + 1);
        return "00";
    }
    // Downwards the wrap goes the other way: with last at 23, "10" becomes "09", while "00", a
    // number above 23 or unreadable text becomes "23".
    if (!IsNumericText(current)) return lastText;
    const int n = std::stoi(current);
    if (n > last || n == 0) return lastText;
    return TwoDigits(n - 1);
}

// The variable values the last prompt for a job confirmed, as a job's set holds them.
std::vector<JobVariableValue> PromptedJobValues(const Globals& g, const std::string& key) {
    // Row 0 is left out, as are rows without a name. A row that carries its own report key keeps
    // it, so values of a stack's members stay apart; the others take the key passed in.
    std::vector<JobVariableValue> values;
    for (size_t r = 1; r < g.JobPromptRows.size(); ++r) {
        const PromptRowRecord& row = g.JobPromptRows[r];
        if (row.Name.empty()) continue;
        values.push_back(JobVariableValue{row.Name, StoredVariableValue(row.ShownValue), row.Rule,
                                          row.ReportKey.empty() ? key : row.ReportKey});
    }
    return values;
}

// Sets a flag for the life of the guard and puts its earlier value back however the scope ends.
class FlagScope {
public:
    // The guard holds a reference, so the flag must outlive it. Copying is ruled out because a
    // second guard would put the earlier value back a second time, possibly over a newer one.
    FlagScope(bool& flag, bool value) : flag_(flag), before_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

} // namespace

// Call this once for each dialog: the status panel is added only when it is missing, but the job
// columns are added on every call.
void frmTabProp::SetUpScheduleControls() {
    // Each bar serves as a spinner that rests in the middle at 100. Its handler reads the
    // direction from the side the value moved to, and then puts 100 back.
    for (forms::VScrollBar* bar : {&VScrollSch, &VScrollSch1}) {
        bar->SetMin(0);
        bar->SetMax(200);
        bar->SetValue(100);
        bar->SetLargeChange(20);
    }
    optFrequency.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmVariableOptions); });
    // Lists with a check box per entry: each entry is marked on its own.
    for (forms::ListBox* list : {&lstDOW, &lstDOM}) {
        list->SetStyle(1);
        list->SetMultiSelect(1);
    }
    if (sbMain.PanelCount() < 2) sbMain.AddPanel(-1, "Status");
    // The report layout of a job row; the widths are the ones the tab restores before its set-up.
    for (const auto& [title, width] : std::initializer_list<std::pair<const char*, int>>{
             {"מזהה", 600}, {"תדירות", 1200}, {"ימים בשבוע", 1300}, {"ימים בחודש", 1300}, {"שעה", 700}})
        lvJobs.ColumnHeaders().Add(-1, "", title, width);
    // The handlers are attached last, so the values and styles set above do not run them.
    VScrollSch.OnChange = [this] { VScrollSch_Change(); };
    VScrollSch1.OnChange = [this] { VScrollSch1_Change(); };
    optFrequency.OnEach([this](forms::OptionButton& b) { b.OnClick = [this] { optFrequency_Click(); }; });
    // The index is captured by value because the lambda outlives the reference c. Index 0 marks
    // the weekdays and index 1 the days of the month.
    ChkAll.OnEach([this](forms::CheckBox& c) { c.OnClick = [this, i = c.Index()] { ChkAll_Click(i); }; });
    lstDOW.OnClick = [this] { lstDOW_Click(); };
    lstDOW.OnItemCheck = [this](int) { lstDOW_Click(); };
    lstDOM.OnClick = [this] { lstDOM_Click(); };
    lstDOM.OnItemCheck = [this](int) { lstDOM_Click(); };
    lvJobs.OnClick = [this] { lvJobs_Click(); };
    lvJobs.OnColumnClick = [this](forms::ColumnHeader& header) { lvJobs_ColumnClick(header); };
    lvJobs.OnKeyDown = [this](int& k, int s) { lvJobs_KeyDown(k, s); };
    // The key-down handler drops the highlight, and this puts it on whichever row the key has
    // moved the selection to.
    lvJobs.OnKeyUp = [this](int&, int) { UpdateJobButtons(); };
    cmdAdd.OnClick = [this] { cmdAdd_Click(); };
    cmdDelete.OnClick = [this] { cmdDelete_Click(); };
    cmdEditJob.OnClick = [this] { cmdEditJob_Click(); };
    cmdVariables.OnClick = [this] { cmdVariables_Click(); };
    cmdEditVarValues.OnClick = [this] { cmdEditVarValues_Click(); };
}

// The panel is found by the key that SetUpScheduleControls gives it, so that method must have run
// first.
void frmTabProp::SetScheduleStatus(const std::string& text) { sbMain.Panels("Status").Text = text; }

// ---- Set-up and the job list.

bool frmTabProp::TabScheduleSetUp(vyk::com::Object& oLocalVyk) {
    // The steps run in order: fill the day lists, find out whether a job has variables to give,
    // get the service running, and list the jobs. Each false result leaves before the list is
    // filled.
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    if (!ts) return false;
    lvJobs.SetExtendedStyle(0x20, 0x20);
    lvJobs.SetView(lvwReport);
    lstDOM.Clear();
    for (int d = 1; d <= 31; ++d) lstDOM.AddItem(std::to_string(d));
    lstDOW.Clear();
    // The weekday bits of the task scheduler begin with Sunday, the AT service's with Monday.
    const int first = ts->IE5Installed() ? 0 : 1;
    // The order makes a row's index its bit number. In the task scheduler's list Sunday is row 0
    // and Tuesday row 2; in the AT service's list Monday is row 0 and Sunday comes last, asked for
    // as day 7.
    for (int i = 0; i < 7; ++i) lstDOW.AddItem(WeekdayAbbreviation(first + i));
    // With this option set, UpdateAddJobButton enables Add without any marked day.
    optFrequency(2).SetValue(true);
    Refresh();
    DoEvents();

    forms::Node* node = SelectedNode(g_);
    const std::string key = node ? node->Key() : std::string();
    (void)oLocalVyk;
    // Once the variables have been set up, their grid already tells whether there are any, and the
    // gathering below is spared.
    if (bVariablesSetUp) {
        cmdVariables.SetEnabled(MSFlexGrid1.Enabled());
    } else if (node) {
        // Whether a job of the report has values to give: the variables a run of it would ask
        // for, gathered as the run gathers them (a local query file included).
        g_.bCancelled = false;
        if (GatherRunVariables(g_, *this, key, false, true, std::string())) {
            bool any = false;
            // A stack brings an entry for each gathered report, so one entry with variables is
            // enough to enable the button.
            for (const RunReportEntry& entry : g_.RunReportList) any = any || !entry.Vars.empty();
            cmdVariables.SetEnabled(any);
        } else {
            // A cancelled gathering ends the set-up before the service is touched. Any other
            // failure only means that there are no values to give, and the jobs are still listed.
            if (g_.bCancelled) return false;
            cmdVariables.SetEnabled(false);
        }
    }
    if (CancelWindowShowing(g_)) SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);

    DoEvents();
    const std::string computer = GetMachineName(g_);
    // The tab needs the service: a stopped one is started here, and where it cannot start the box
    // says why after its own text. The tab says it is looking meanwhile.
    SetScheduleStatus(LoadResString(12002));
    Refresh();
    // The flag is cleared before the test, so it tells only how this attempt ended.
    bScheduleWaitsForService_ = false;
    bool running = ts->IsSchRunning(computer);
    // With message 30006 no start is tried, and the box below then shows that text alone.
    if (!running && ts->ErrMessage() != LoadResString(30006))
        running = ts->StartScheduler(computer, this, true) && ts->IsSchRunning(computer);
    if (!running) {
        SetScheduleStatus(ts->ErrMessage());
        for (forms::Control* c : std::initializer_list<forms::Control*>{&cmdAdd, &cmdEditJob, &cmdDelete, &cmdVariables,
                                                                        &VScrollSch, &VScrollSch1})
            c->SetEnabled(false);
        // Only the 12007 case marks the tab as waiting for the service and adds the scheduler's
        // own message to the box.
        const int message = ts->ErrMessage() == LoadResString(30006) ? 30006 : 12007;
        bScheduleWaitsForService_ = message == 12007;
        std::string prompt = LoadResString(message);
        if (message == 12007 && !ts->ErrMessage().empty()) prompt += "\r\n\r\n" + ts->ErrMessage();
        MsgBox(prompt, vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, message);
        // The message is cleared only after the status text, the choice of box and the prompt have
        // used it.
        ts->ResetErrMessage();
        return false;
    }
    VScrollSch.SetEnabled(true);
    VScrollSch1.SetEnabled(true);
    SetScheduleStatus(LoadResString(12002));
    DoEvents();
    // The loop that ran in DoEvents gave time for things to change, so the start is asked for once
    // more. Only message 40003 gets a box here; other failures end the set-up quietly.
    if (!ts->StartScheduler(computer, this, true)) {
        if (ts->ErrMessage() != LoadResString(40003)) return false;
        SetScheduleStatus(LoadResString(30006));
        ts->ResetErrMessage();
        MsgBox(LoadResString(40003), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 40003);
        return false;
    }
    // The result is not looked at: the tab counts as set up even when the list stays empty.
    FillScheduleList(computer);
    SetScheduleStatus(LoadResString(12005));
    UpdateJobButtons();
    return true;
}

// The pointers refer to the dialog's own controls and are good only while it exists.
std::vector<forms::Control*> frmTabProp::ScheduleControls() {
    return {&cmdAdd,    &cmdEditJob, &cmdDelete,  &cmdVariables, &cmdEditVarValues, &VScrollSch, &VScrollSch1,
            &frmVariableOptions, &lstDOW, &lstDOM, &ChkAll(0), &ChkAll(1)};
}

// bScheduleSetUp also stays set after a set-up that found no service, which is the state this
// timer works in. Without it there is nothing to retry, and the timer stops itself.
void frmTabProp::tmrScheduleService_Timer() {
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    if (!ts || !bScheduleSetUp) {
        tmrScheduleService.SetEnabled(false);
        return;
    }
    // The start is tried again, as the tab tried it: cron may have come up since. The timer
    // rests meanwhile, so the loop run inside the start does not tick it again.
    tmrScheduleService.SetEnabled(false);
    const std::string computer = GetMachineName(g_);
    const bool running = ts->StartScheduler(computer, this, true) && ts->IsSchRunning(computer);
    // The message is cleared after each try, since the tab's set-up compares ErrMessage to choose
    // its next step and its box.
    ts->ResetErrMessage();
    if (!running) {
        // The loop run inside the start may have unloaded the dialog. Form_Unload has then
        // switched the timer off, and it must stay off.
        if (Loaded()) tmrScheduleService.SetEnabled(true);
        return;
    }
    // Edit and Delete are enabled here whatever the list holds. The UpdateJobButtons call at the
    // end of the new set-up turns them off again when there are no jobs.
    for (forms::Control* c : ScheduleControls()) c->SetEnabled(true);
    bScheduleSetUp = false;
    // On the tab now: it is set up as on a first visit; elsewhere, on the next one.
    if (Tabstrip1.Tab() == 6) {
        int previous = iPreviousTab;
        Tabstrip1_Click(previous);
    }
}

// The rows go first, so a failed start or a missing node leaves an empty list view. Rows and
// scheduleJobs_ are otherwise filled together, which SelectedScheduleJob relies on to get from a
// row back to its job.
bool frmTabProp::FillScheduleList(const std::string& sComputer) {
    ClearLV();
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    if (!ts || !ts->StartScheduler(sComputer, this, false)) return false;
    forms::Node* node = SelectedNode(g_);
    if (!node) return false;
    scheduleJobs_ = ListJobs(*ts, g_, node->Key(), false);
    for (const ScheduledJob& job : scheduleJobs_) {
        const JobRowText texts = JobRowTexts(job);
        forms::ListItem& item = lvJobs.ListItems().Add(-1, "", texts.number);
        // Sub-items 1 to 4 must follow the column order set in SetUpScheduleControls; the number
        // is the row's own text.
        item.SetSubItems(1, texts.interval);
        item.SetSubItems(2, texts.weekdays);
        item.SetSubItems(3, texts.monthDays);
        item.SetSubItems(4, texts.hour);
        item.SetIcon("Job");
        item.SetSmallIcon("Job");
        // Two jobs with one command line: the second row keeps no key.
        try {
            item.SetKey(job.commandLine);
        } catch (const vyk::com::VbError&) {
        }
        // The tag carries the name of the job's variable set. SelectedScheduleJob compares it, and
        // cmdEditVarValues_Click reads it to find the values to edit.
        item.SetTag(job.setName);
    }
    // Under the AT service with another account the jobs are still listed, but none can be added.
    if (ts->IE5Installed() || ts->SameUSerID()) return true;
    cmdAdd.SetEnabled(false);
    return true;
}

void frmTabProp::ClearLV() {
    // Items count from 1 and move up as one is removed, so removing the first as many times as
    // there were rows empties the list.
    for (int n = lvJobs.ListItems().Count(); n > 0; --n) lvJobs.ListItems().Remove(1);
}

void frmTabProp::RefreshScheduleList() {
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    // The start is tested before FillScheduleList, which empties the rows at once, so a service
    // that does not answer leaves the old rows standing.
    if (!ts || !ts->StartScheduler(GetMachineName(g_), this, true)) return;
    FillScheduleList(GetMachineName(g_));
    UpdateJobButtons();
}

void frmTabProp::UpdateJobButtons() {
    if (lvJobs.ListItems().Count() == 0) {
        cmdDelete.SetEnabled(false);
        cmdEditJob.SetEnabled(false);
        cmdEditVarValues.SetEnabled(false);
        return;
    }
    cmdEditJob.SetEnabled(true);
    cmdDelete.SetEnabled(true);
    // A job's values can be edited only when the report has variables, which the state of
    // cmdVariables tells.
    cmdEditVarValues.SetEnabled(cmdVariables.Enabled());
    // The job commands work on the selected row, so the first row is selected when there is none.
    // The highlight then shows which row they will act on.
    if (!lvJobs.SelectedItem()) lvJobs.SetSelectedItem(&lvJobs.ListItems()(1));
    lvJobs.SetDropHighlight(lvJobs.SelectedItem());
}

// Each list's state is remembered in its own flag, so only the list that changed is scanned.
// Clearing the last weekday while the 5th is still marked keeps Add enabled. A null list means
// that only the frequency changed.
void frmTabProp::UpdateAddJobButton(forms::ListBox* list) {
    if (list) {
        bool any = false;
        for (int i = 0; i < list->ListCount(); ++i) any = any || list->Selected(i);
        (list == &lstDOW ? bWeekdayMarked_ : bMonthDayMarked_) = any;
    }
    cmdAdd.SetEnabled(optFrequency(2).Value() || bWeekdayMarked_ || bMonthDayMarked_);
}

void frmTabProp::lvJobs_Click() {
    if (lvJobs.DropHighlight()) lvJobs.SetDropHighlight(nullptr);
    UpdateJobButtons();
}

void frmTabProp::lvJobs_ColumnClick(forms::ColumnHeader& ColumnHeader) {
    // Column indexes count from 1 and sort keys from 0, so the third column has sort key 2. A
    // second click on the same column turns the order round, and another column starts ascending.
    if (ColumnHeader.Index() == lvJobs.SortKey() + 1) {
        lvJobs.SetSortOrder(lvJobs.SortOrder() == lvwAscending ? lvwDescending : lvwAscending);
    } else {
        lvJobs.SetSortKey(ColumnHeader.Index() - 1);
        lvJobs.SetSortOrder(lvwAscending);
    }
    lvJobs.SetSorted(true);
}

void frmTabProp::lvJobs_KeyDown(int& KeyCode, int) {
    lvJobs.SetDropHighlight(nullptr);
    if (KeyCode == vbKeyDelete && cmdDelete.Enabled()) cmdDelete_Click();
}

void frmTabProp::lstDOW_Click() {
    // The flag is also up while ChkAll_Click marks entries, so that the button is worked out once
    // at the end and not for each entry.
    if (!bFormLoading) UpdateAddJobButton(&lstDOW);
}

void frmTabProp::lstDOM_Click() {
    if (!bFormLoading) UpdateAddJobButton(&lstDOM);
}

void frmTabProp::ChkAll_Click(int Index) {
    forms::ListBox& list = Index == 0 ? lstDOW : lstDOM;
    const bool mark = ChkAll(Index).Value() == 1;
    // bFormLoading is borrowed to silence the lists' handlers. It ends as false whatever it was
    // before, so this must not run while the form is really loading.
    bFormLoading = true;
    for (int i = 0; i < list.ListCount(); ++i) list.SetSelected(i, mark);
    // Only the 31 days of the month exceed 11 entries. Entry 0 is turned over and back, so it ends
    // in the same state as the rest.
    if (list.ListCount() > 11) {
        list.SetSelected(0, !mark);
        list.SetSelected(0, mark);
    }
    bFormLoading = false;
    UpdateAddJobButton(&list);
}

void frmTabProp::optFrequency_Click() { UpdateAddJobButton(nullptr); }

void frmTabProp::VScrollSch_Change() {
    const int value = VScrollSch.Value();
    // Putting the bar back to 100 below raises the change event again, and this test ends that
    // second call. A value below 100 is a step up: "08" becomes "09".
    if (value == 100) return;
    lblHours.SetCaption(SpinText(lblHours.Caption().substr(0, 2), value < 100, 23));
    VScrollSch.SetValue(100);
}

void frmTabProp::VScrollSch1_Change() {
    const int value = VScrollSch1.Value();
    if (value == 100) return;
    const std::string text = lblMinutes.Caption();
    // The minutes are the last two characters of the caption. They wrap from 59 to 00 on their
    // own, without moving the hour.
    lblMinutes.SetCaption(SpinText(text.size() > 2 ? text.substr(text.size() - 2) : text, value < 100, 59));
    VScrollSch1.SetValue(100);
}

// ---- Adding jobs.

int frmTabProp::GetScheduleHours() { return IsNumericText(lblHours.Caption()) ? std::stoi(lblHours.Caption()) : 0; }

int frmTabProp::GetScheduleMinutes() { return IsNumericText(lblMinutes.Caption()) ? std::stoi(lblMinutes.Caption()) : 0; }

// Day d has bit d - 1: day 3 gives 4 and day 31 gives 1073741824. Days 1 and 2 equal their own bit
// values.
std::int32_t frmTabProp::DayOfMonthBit(int d) { return d <= 2 ? d : static_cast<std::int32_t>(1u << (d - 1)); }

bool frmTabProp::CheckJobVariablesSet() {
    // When the report has variables, the prompt must have confirmed values before a job is added.
    // With cmdVariables disabled there is nothing to ask for.
    if (cmdVariables.Enabled() && !bScheduleVariable) {
        MsgBox(LoadResString(30128), vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 30128);
        return false;
    }
    return true;
}

// A once job on day d of the month: today when it is today and the time is still ahead, else
// the next such day (the month's last day when the month is shorter).
void frmTabProp::GetMonthDayBeginDate(int& year, int& month, int& day, int d) {
    const std::tm now = LocalNow();
    year = now.tm_year + 1900;
    month = now.tm_mon + 1;
    const int hhmm = GetScheduleHours() * 60 + GetScheduleMinutes();
    // The comparison is strict, so the current minute still counts as ahead: at 14:30 a job for
    // 14:30 can begin today, and one for 14:29 cannot.
    const bool passed = hhmm < now.tm_hour * 60 + now.tm_min;
    if (d == now.tm_mday && !passed) {
        day = d;
        return;
    }
    // Today's own day gets here only when its time has passed, and then moves on like an earlier
    // day. From December the date goes on to January of the next year.
    if (d <= now.tm_mday) {
        if (++month > 12) month = 1, ++year;
    }
    // On 10 April, day 31 stays in April and is cut to the 30th.
    day = std::min(d, DaysInMonth(year, month));
}

// A once job on weekday w (1 Sunday .. 7 Saturday): today when it is today and the time is still
// ahead, else the next such weekday.
void frmTabProp::GetWeekdayBeginDate(int& year, int& month, int& day, int w) {
    const std::tm now = LocalNow();
    const int t = now.tm_wday + 1;
    const int hhmm = GetScheduleHours() * 60 + GetScheduleMinutes();
    const bool passed = hhmm < now.tm_hour * 60 + now.tm_min;
    // On a Wednesday (4), Friday (6) is 6 - 4 = 2 days ahead, and Monday (2) is 7 - (4 - 2) = 5.
    // The same weekday is settled by the next line.
    int ahead = w > t ? w - t : 7 - (t - w);
    if (w == t) ahead = passed ? 7 : 0;
    // Adding to a count of days lets the calendar carry month and year over: 30 December plus 5
    // days is 4 January.
    const chr::sys_days today{chr::year(now.tm_year + 1900) / chr::month(static_cast<unsigned>(now.tm_mon + 1)) /
                              chr::day(static_cast<unsigned>(now.tm_mday))};
    const chr::year_month_day date{today + chr::days(ahead)};
    year = static_cast<int>(date.year());
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
}

bool frmTabProp::WriteJobSet(const std::string& key, std::string& setName) {
    // Prompted values are used only when the prompt confirmed them and the caller has raised
    // bSaveJobVariables_. Otherwise the null pointer tells SaveJobVariableSet that no prompted
    // values come with the call. The set name is empty for a new job and filled when an existing
    // set is edited.
    if (bScheduleVariable && bSaveJobVariables_) {
        const std::vector<JobVariableValue> values = PromptedJobValues(g_, key);
        return SaveJobVariableSet(g_, key, setName, &values);
    }
    return SaveJobVariableSet(g_, key, setName, nullptr);
}

bool frmTabProp::AddTaskSchedulerJobs(VBITaskScheduler& ts, std::string& sCommandLine, const std::string& key) {
    forms::Node* node = SelectedNode(g_);
    const std::string comment = (node ? node->Text() : std::string()) + " " + LoadResString(30169);
    const std::string account = ts.GetJobUserID();
    const std::tm now = LocalNow();
    // The base is today at the chosen time, and each trigger below starts as a copy of it and
    // changes only what differs.
    JobSchedule base;
    base.year = now.tm_year + 1900;
    base.month = now.tm_mon + 1;
    base.day = now.tm_mday;
    base.hour = GetScheduleHours();
    base.minute = GetScheduleMinutes();
    base.weeksInterval = 0;
    // On NT each new task's own pages come up, for its account and anything the tab does not set.
    const bool nt = ts.IsNT();
    // The task is found by its command line, so this must be given the line exactly as it was
    // registered.
    auto showTask = [&](const std::string& commandLine) {
        std::int16_t index = -1;
        if (nt && ts.FindJobByCommandLine(index, commandLine)) ts.ShowTaskSchForGivenJob(index, false, nullptr, "");
    };
    const bool todayOnly = optFrequency(2).Value();
    const bool repeat = optFrequency(1).Value() && !todayOnly;
    bool anyMonthDay = false;
    // Row i of the weekday list sets bit i, so Sunday and Tuesday give 1 + 4 = 5.
    int weekdays = 0;
    if (!todayOnly) {
        for (int i = 0; i < lstDOM.ListCount(); ++i) anyMonthDay = anyMonthDay || lstDOM.Selected(i);
        for (int i = 0; i < lstDOW.ListCount(); ++i)
            if (lstDOW.Selected(i)) weekdays |= 1 << i;
    }
    if (todayOnly) {
        JobSchedule when = base;
        sCommandLine += "/m";
        if (!AddTaskSchedulerJob(ts, g_, sCommandLine, comment, account, when)) return false;
        showTask(sCommandLine);
        return true;
    }
    // Every time: one task holds the monthly trigger or triggers and the weekly trigger.
    if (repeat) {
        std::vector<JobSchedule> triggers;
        if (anyMonthDay) {
            const bool each = VariantToBool(text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions",
                                                                      "TriggerForEachDOM")));
            JobSchedule monthly = base;
            monthly.triggerType = 3;
            for (int d = 1; d <= 31; ++d) {
                if (!lstDOM.Selected(d - 1)) continue;
                // With the 5th and the 20th marked, the setting makes two triggers with days 16
                // and 524288. Without it, one trigger holds both as 524304. The first way assigns
                // days, so no earlier day carries over into the next trigger.
                if (each) {
                    monthly.days = static_cast<std::uint32_t>(DayOfMonthBit(d));
                    triggers.push_back(monthly);
                } else {
                    monthly.days |= static_cast<std::uint32_t>(DayOfMonthBit(d));
                }
            }
            if (!each) triggers.push_back(monthly);
        }
        if (weekdays) {
            JobSchedule weekly = base;
            weekly.triggerType = 2;
            weekly.daysOfTheWeek = weekdays;
            // The base has an interval of 0 weeks; the weekly trigger needs 1 to run in every
            // week.
            weekly.weeksInterval = 1;
            triggers.push_back(weekly);
        }
        if (!AddTaskSchedulerJob(ts, g_, sCommandLine, comment, account, triggers)) return false;
        showTask(sCommandLine);
        return true;
    }
    // Once: a task with a trigger per marked day of the month, and one per marked weekday (with a
    // set and a command line of its own when both are marked).
    if (anyMonthDay) {
        std::vector<JobSchedule> triggers;
        for (int d = 1; d <= 31; ++d) {
            if (!lstDOM.Selected(d - 1)) continue;
            JobSchedule once = base;
            once.days = static_cast<std::uint32_t>(DayOfMonthBit(d));
            // Each marked day gets its own start date: on the 10th, day 5 begins next month and
            // day 20 in this one.
            GetMonthDayBeginDate(once.year, once.month, once.day, d);
            triggers.push_back(once);
        }
        if (!AddTaskSchedulerJob(ts, g_, sCommandLine, comment, account, triggers)) return false;
    }
    // The line is kept aside because the weekday task may rebuild sCommandLine, and the month-day
    // task can later be found only by the line it was added with.
    const std::string monthLine = anyMonthDay ? sCommandLine : std::string();
    if (weekdays) {
        if (anyMonthDay) {
            // A set of its own lets either task be deleted together with its values without taking
            // the other's.
            std::string setName;
            if (!WriteJobSet(key, setName) || !BuildJobCommandLine(g_, sCommandLine, key, setName)) return false;
        }
        std::vector<JobSchedule> triggers;
        for (int i = 0; i < 7; ++i) {
            if (!lstDOW.Selected(i)) continue;
            JobSchedule once = base;
            // Row 0 is Sunday in this branch's list, and GetWeekdayBeginDate counts Sunday as 1.
            GetWeekdayBeginDate(once.year, once.month, once.day, i + 1);
            triggers.push_back(once);
        }
        // The mark is added only when the line does not carry it yet.
        if (!HasWeekdayMark(sCommandLine)) sCommandLine += "/m";
        if (!AddTaskSchedulerJob(ts, g_, sCommandLine, comment, account, triggers)) return false;
        showTask(sCommandLine);
    }
    // The month-day task's pages wait until the weekday task has been added, so a failure there
    // returns before they come up.
    if (!monthLine.empty()) showTask(monthLine);
    return true;
}

bool frmTabProp::AddScheduledJob() {
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    forms::Node* node = SelectedNode(g_);
    if (!ts || !node) return false;
    const std::string key = node->Key();
    std::string setName, commandLine;
    // The set is written first because the command line is built with its name. If the line cannot
    // be built, no job will use the set, and it is deleted again.
    if (!WriteJobSet(key, setName)) return false;
    if (!BuildJobCommandLine(g_, commandLine, key, setName)) {
        DeleteJobVariableSet(g_, key, setName);
        return false;
    }
    bool added = false;
    if (ts->IE5Installed()) {
        added = AddTaskSchedulerJobs(*ts, commandLine, key);
    } else {
        const std::int32_t time = TimeToMilliseconds(std::to_string(GetScheduleHours()), std::to_string(GetScheduleMinutes()));
        // With option 2 both masks stay 0. Otherwise one AT job holds every marked day in two bit
        // masks, where the task scheduler would get triggers.
        std::int32_t weekdays = 0, monthDays = 0;
        if (!optFrequency(2).Value()) {
            for (int i = 0; i < lstDOW.ListCount(); ++i)
                if (lstDOW.Selected(i)) weekdays += BitValueOfIndex(i + 1);
            for (int i = 0; i < lstDOM.ListCount(); ++i)
                if (lstDOM.Selected(i)) monthDays += BitValueOfIndex(i + 1);
        }
        const std::int32_t flags = optFrequency(1).Value() ? 1 : 0;
        added = NTAddJob(GetMachineName(g_), time, monthDays, weekdays, flags, commandLine);
        // A job the service refused is said so, and its values are not kept.
        if (!added) {
            MsgBox(LoadResString(30170), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
            DeleteJobVariableSet(g_, key, setName);
        }
    }
    ClearLV();
    // The list is read again whether or not the job was added, so it shows the jobs the service
    // holds now.
    FillScheduleList(GetMachineName(g_));
    NoteJobListChanged();
    return added;
}

void frmTabProp::NoteJobListChanged() {
    // The list of all jobs is only flagged here and does its own refresh. The cast covers an owner
    // of another type.
    if (!bFrmJobSchCalledMe) return;
    if (auto* all = dynamic_cast<frmAllSchJobs*>(Owner())) all->bNeedToRefresh = true;
}

void frmTabProp::cmdAdd_Click() {
    const std::tm now = LocalNow();
    const int hours = GetScheduleHours(), minutes = GetScheduleMinutes();
    // Only the option for today needs a time still ahead, since the other choices move on to the
    // next matching date. At 14:30, 14:29 is refused and 14:30 accepted.
    if (optFrequency(2).Value() && (hours < now.tm_hour || (hours == now.tm_hour && minutes < now.tm_min))) {
        MsgBox(LoadResString(30127), vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 30127);
        return;
    }
    if (!CheckJobVariablesSet()) return;
    SetScheduleStatus(LoadResString(12010));
    HourglassOn(g_);
    {
        // WriteJobSet may take the prompted values only during this block, and only for a report
        // with variables. The dialog is disabled meanwhile, because a task's pages may run a
        // message loop in which Add could be pressed again.
        FlagScope saving(bSaveJobVariables_, cmdVariables.Enabled());
        SetEnabled(false);
        AddScheduledJob();
    }
    if (g_.TaskScheduler) g_.TaskScheduler->StartScheduler(GetMachineName(g_), this, true);
    SetScheduleStatus(LoadResString(12005));
    // The last row is taken to be the new job, and is shown and selected.
    const int rows = lvJobs.ListItems().Count();
    if (rows > 0) {
        forms::ListItem& last = lvJobs.ListItems()(rows);
        last.EnsureVisible();
        lvJobs.SetSelectedItem(&last);
        // The dialog is still disabled here, so the focus may be refused. The error is swallowed
        // so that the dialog is enabled again below.
        try {
            lvJobs.SetFocus();
        } catch (const vyk::com::VbError&) {
        }
    }
    HourglassOff(g_);
    UpdateJobButtons();
    SetEnabled(true);
}

// ---- Deleting and editing jobs.

const ScheduledJob* frmTabProp::SelectedScheduleJob() const {
    // The result points into scheduleJobs_ and is good only until FillScheduleList fills that list
    // again.
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row) return nullptr;
    const int position = row->Index() - 1;
    // The rows may have been sorted: the row's number and set find its job.
    for (const ScheduledJob& job : scheduleJobs_)
        if (JobRowTexts(job).number == row->Text() && job.setName == row->Tag()) return &job;
    // When no job matches by number and set, the row's position decides, counted from 0 where the
    // row index counts from 1.
    if (position >= 0 && position < static_cast<int>(scheduleJobs_.size())) return &scheduleJobs_[static_cast<size_t>(position)];
    return nullptr;
}

void frmTabProp::cmdDelete_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    const ScheduledJob* selected = SelectedScheduleJob();
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    if (!row || !selected || !ts) return;
    // A copy is needed: the message loops below may refill scheduleJobs_, which would leave the
    // pointer dangling.
    const ScheduledJob job = *selected;
    row->SetGhosted(true);
    const std::string number = " " + std::to_string(static_cast<std::int32_t>(::Val(std::string_view(row->Text()))));
    if (MsgBox(InsertStrings({number}, LoadResString(12008)), vbQuestion | vbYesNo | g_.MsgBoxRtlFlags, g_.AppTitle) != vbYes)
        return;
    // Add may be disabled (the AT service under another account): the deletion goes on.
    try {
        if (Visible() && cmdAdd.Enabled()) cmdAdd.SetFocus();
    } catch (const vyk::com::VbError&) {
    }
    SetMousePointer(vbHourglass);
    SetScheduleStatus(InsertStrings({number}, LoadResString(12009)));
    DoEvents();
    // The job is deleted only while its place (or number) still holds its command line; then its
    // variable set goes with it.
    if (!DeleteScheduledJob(*ts, g_, job))
        MsgBox(LoadResString(12004), (job.atJob ? vbInformation : 0) | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 12004);
    // The list is read again even after a failed deletion, as the jobs may have changed since the
    // rows were filled.
    ClearLV();
    FillScheduleList(GetMachineName(g_));
    NoteJobListChanged();
    UpdateJobButtons();
    SetScheduleStatus(LoadResString(12005));
    SetMousePointer(vbDefault);
    DoEvents();
}

void frmTabProp::cmdEditJob_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    VBITaskScheduler* ts = g_.TaskScheduler.get();
    if (row && ts) {
        // The row's text is the job's number (a task's place, or an AT job's number), its key the
        // job's command line, which finds an AT job again among the tasks. An AT job's number
        // may not fit the task's place, which the AT path does not use.
        const auto number = static_cast<std::int16_t>(
            static_cast<std::int32_t>(std::clamp(::Val(std::string_view(text::Trim(row->Text()))), -2147483648.0, 2147483647.0)));
        const ScheduledJob* job = SelectedScheduleJob();
        // A row that got no key, because another row has the same command line, takes the line
        // from its job.
        ts->ShowTaskSchForGivenJob(number, true, this, row->Key().empty() && job ? job->commandLine : row->Key());
    }
    // The task's pages may have changed its times or removed it, so the rows are read again.
    RefreshScheduleList();
    SetScheduleStatus(LoadResString(12005));
    HourglassOff(g_);
}

bool frmTabProp::PrepareJobPrompt(FrmVariables& prompt, const std::string& setName) {
    // An earlier confirmation must not count for this prompt, so the flag falls before anything
    // else and has to be earned again.
    bScheduleVariable = false;
    prompt.bDidScheduleCallMe = true;
    // The gathered list is emptied so that the prompt holds only what this call gathers for the
    // selected report.
    g_.RunReportList.clear();
    g_.bRunReportListStarted = false;
    prompt.bDidStackCallMe = true;
    prompt.sSchJobVariableRef_ID = setName;
    forms::Node* node = SelectedNode(g_);
    if (!node || !GatherRunVariables(g_, *this, node->Key(), false, true, setName)) {
        // With the button off, CheckJobVariablesSet no longer asks for values either.
        cmdVariables.SetEnabled(false);
        return false;
    }
    if (CancelWindowShowing(g_)) SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    return true;
}

void frmTabProp::cmdVariables_Click() {
    FrmVariables prompt(g_, this);
    // The empty set name stands for a new job. Preparation comes before Load so that the prompt
    // opens on the gathered variables; the confirmed values wait in JobPromptRows until a job is
    // added.
    if (!PrepareJobPrompt(prompt, std::string())) return;
    prompt.Load();
    DoEvents();
    prompt.Show(vbModal, this);
    DoEvents();
}

void frmTabProp::cmdEditVarValues_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    forms::Node* node = SelectedNode(g_);
    if (!row || !node) return;
    const std::string setName = text::Trim(row->Tag());
    FrmVariables prompt(g_, this);
    if (!PrepareJobPrompt(prompt, setName)) return;
    // The cancel flag is raised beforehand, so a prompt that ends without clearing it leaves the
    // stored set as it was.
    bProcVariablesCancel = true;
    {
        // A scheduled run's quiet rules hold while the prompt is shown, and never longer.
        FlagScope scheduled(g_.bScheduledRun, true);
        prompt.sSchJobVariableRef_ID = setName;
        prompt.Load();
        DoEvents();
        prompt.Show(vbModal, this);
        DoEvents();
    }
    if (bProcVariablesCancel || !bScheduleVariable) return;
    std::string name = setName;
    // WriteJobSet takes the prompted values only while this flag is up. It is given the existing
    // set's name, so the edited values go to the set the job already uses.
    FlagScope saving(bSaveJobVariables_, true);
    WriteJobSet(node->Key(), name);
}

} // namespace vykbv
