// The window of all scheduled jobs (see frmAllSchJobs.h).
#include "vykbv/scheduling/frmAllSchJobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "platform/win32/window.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/favourites/frmProgress.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/scheduling/AtServiceJobs.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Shows the program's scheduled jobs as rows, with buttons to edit, delete or open the properties
// of the selected one. Loading only builds the columns and starts Timer1; its tick checks the
// scheduling service, then fills the list, or opens the properties dialog when that is pending.
// jobs_ and the rows belong together: each row's Tag is an index into jobs_, so both are emptied
// and read again in one go. The text functions turn a job's triggers into the column texts.
constexpr const char* kWeekdayLetters[] = {"א", "ב", "ג", "ד", "ה", "ו", "ש"};
constexpr long kHelpContext = 16000;

// The job number as the insert of messages 12008 and 12009: with the sign's place, a blank when
// it is not negative.
std::string JobNumberInsert(long number) { return (number < 0 ? "" : " ") + std::to_string(number); }

// The text must fit 32 bytes with its terminator; the longest format used here, the date, takes 10
// characters.
std::string NowText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char out[32] = {};
    std::strftime(out, sizeof out, format, &local);
    return out;
}

} // namespace

// Day 0 is Sunday. The double remainder brings any number into 0 to 6, negative ones too: -1 gives
// ((-1 % 7) + 7) % 7 = 6, Saturday.
std::string WeekdayAbbreviation(int day) { return std::string(kWeekdayLetters[((day % 7) + 7) % 7]) + "'"; }


// Bit 0 is Sunday, as in JobSchedule. Mask 42 is 2 + 8 + 32, bits 1, 3 and 5, and gives Monday,
// Wednesday and Friday with colons between them; mask 0 gives an empty text.
std::string DaysOfWeekToText(int mask) {
    std::string out;
    for (int d = 0; d < 7; ++d)
        if ((mask >> d) & 1) out += (out.empty() ? "" : ":") + WeekdayAbbreviation(d);
    return out;
}

// Bit d stands for day d + 1: mask 0x4001 has bits 0 and 14 and gives "1:15". The loop stops at
// bit 30, the 31st.
std::string DaysOfMonthToText(std::uint32_t mask) {
    std::string out;
    for (int d = 0; d < 31; ++d)
        if ((mask >> d) & 1u) out += (out.empty() ? "" : ":") + std::to_string(d + 1);
    return out;
}

namespace {

// Answers 0 for Sunday to 6 for Saturday, the numbering WeekdayAbbreviation takes, or -1 for a
// date that does not exist, such as 31 February or a month of 0.
int WeekdayOf(int year, int month, int day) {
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return -1;
    return static_cast<int>(std::chrono::weekday(std::chrono::sys_days(date)).c_encoding());
}

// The AT masks go to FormatJobDays and not to DaysOfWeekToText, because the AT service counts its
// week from Monday at bit 0, while the task scheduler's mask starts with Sunday.
JobRowText AtRowTexts(const AtJobEntry& at) {
    JobRowText r;
    r.number = " " + std::to_string(at.jobId);
    r.hour = FormatJobTime(at.jobTime);
    if (at.daysOfWeek) r.weekdays = FormatJobDays(0, at.daysOfWeek, at.flags, r.interval);
    if (at.daysOfMonth) r.monthDays = FormatJobDays(at.daysOfMonth, 0, at.flags, r.interval);
    // Both calls above share r.interval, so a separator left at its front is taken off here.
    if (!r.interval.empty() && r.interval[0] == ':') r.interval.erase(0, 1);
    // With neither mask set the job runs once, and gets the same word as a once trigger of the
    // task scheduler.
    if (!at.daysOfWeek && !at.daysOfMonth) r.interval = LoadResString(30163);
    return r;
}

} // namespace

// Reads the triggers into separate words and lists first, then settles which of them the columns
// show. The later steps override the earlier ones, so their order matters: the once word replaces
// weekly and monthly, the custom word replaces all four schedule columns, and the disabled word
// replaces the interval last.
JobRowText JobRowTexts(const ScheduledJob& job, bool allJobsLayout) {
    if (job.atJob) return AtRowTexts(job.at);
    JobRowText r;
    // Pads the number to four places, so that 7 becomes "   7" and 12 becomes "  12". Compared as
    // text, such numbers keep their numeric order; readers of the column trim the blanks again.
    r.number = "   " + std::to_string(job.index);
    r.number = r.number.substr(r.number.size() - 4);
    const std::string disabled = LoadResString(30168);
    // Without a first trigger there is no schedule to tell, so the method ends here with the
    // disabled word. Which column holds it depends on the layout: the window of all jobs uses the
    // interval, the other layout the weekdays, with the interval added after a failed last run or
    // for a disabled task.
    if (!job.hasFirstTrigger) {
        if (allJobsLayout) {
            r.interval = disabled;
        } else {
            r.weekdays = disabled;
            if (job.exitCode != 0) r.interval = disabled;
        }
        if (!job.enabled) r.interval = disabled;
        return r;
    }
    std::string onceWord, weeklyWord, monthlyWord, dayList, weekdayList;
    bool customMark = false;
    const bool weekdayOfDate = HasWeekdayMark(job.commandLine);
    for (const JobSchedule& t : job.triggers) {
        switch (t.triggerType) {
        case 0:
            onceWord = LoadResString(30163);
            // For a command line with the weekday mark, a once date is shown as its weekday
            // instead of its day of the month. A date that does not exist adds an empty entry.
            if (weekdayOfDate) {
                const int weekday = WeekdayOf(t.year, t.month, t.day);
                weekdayList += ":" + (weekday < 0 ? std::string() : WeekdayAbbreviation(weekday));
            } else {
                dayList += ":" + std::to_string(t.day);
            }
            break;
        case 2:
            weeklyWord = t.weeksInterval == 1 ? LoadResString(30164)
                                              : InsertStrings({std::to_string(t.weeksInterval)}, LoadResString(30166));
            // Assigned and not appended: with several weekly triggers the last one's days and
            // weeks interval are shown.
            r.weekdays = DaysOfWeekToText(t.daysOfTheWeek);
            break;
        case 3:
            monthlyWord = LoadResString(30165);
            dayList += ":" + DaysOfMonthToText(t.days);
            // A month mask other than 4095 leaves out at least one month, which no column can
            // show, so the whole row becomes custom below.
            if (t.months != 4095) customMark = true;
            break;
        default: break;
        }
    }
    // Each entry was added with a colon before it, so the first colon goes. A monthly trigger on
    // days 1 and 15 followed by a once trigger on the 20th gives ":1:15:20" and then "1:15:20".
    if (!dayList.empty()) dayList.erase(0, 1);
    if (!weekdayList.empty()) weekdayList.erase(0, 1);
    if (!weekdayList.empty()) r.weekdays = weekdayList;
    r.interval = weeklyWord;
    if (!monthlyWord.empty()) r.interval += (r.interval.empty() ? "" : ":") + monthlyWord;
    if (!onceWord.empty()) r.interval = onceWord;
    r.monthDays = dayList;
    const JobSchedule& first = job.triggers.empty() ? job.schedule : job.triggers.front();
    // Only the first trigger's time is shown. The minute gets two digits, the hour does not: 9 and
    // 5 give "9:05".
    r.hour = std::to_string(first.hour) + ":" + (first.minute < 10 ? "0" : "") + std::to_string(first.minute);
    // A schedule the columns cannot tell: the last trigger daily or of another kind, once and
    // weekly together, some months only; and, as the manager's failing answers count, a task
    // whose triggers could not all be read.
    const int lastType = job.triggers.empty() ? -1 : job.triggers.back().triggerType;
    if (job.triggers.empty() || job.triggersIncomplete || lastType == 1 || lastType > 3 ||
        (!weeklyWord.empty() && !onceWord.empty()) || customMark) {
        const std::string custom = LoadResString(30167);
        r.interval = r.weekdays = r.monthDays = r.hour = custom;
    }
    // Comes after the custom word, so a disabled task shows as disabled in the interval column
    // even when its other columns say custom.
    if (!job.enabled) r.interval = disabled;
    return r;
}

frmAllSchJobs::frmAllSchJobs(Globals& g) : forms::Form("frmAllSchJobs"), g_(g) {
    SetCaption("עבודות מתוזמנות");
    SetRightToLeft(true);
    SetShowInTaskbar(false);
    // The design's client area of 10950 by 6015 twips inside a sizable frame.
    SetWidth(10950 + 120);
    SetHeight(6015 + 405);
    LblServerName.Move(4320, 120, 6372, 252);
    LblServerName.SetAlignment(vbRightJustify);
    LblServerName.SetRightToLeft(true);
    imgLvJobsLarge.Add(-1, "Job", forms::Picture{"Job"});
    imgLvJobsSmall.Add(-1, "Job", forms::Picture{"Job"});
    lvJobs.Move(120, 360, 10695, 4815);
    lvJobs.SetView(lvwReport);
    lvJobs.SetIcons(&imgLvJobsLarge);
    lvJobs.SetSmallIcons(&imgLvJobsSmall);
    sbMain.Move(120, 5160, 10695, 255);
    const std::pair<forms::CommandButton*, const char*> buttons[] = {
        {&cmdClose, "סגירה"}, {&cmdHelp, "עזרה"}, {&cmdEditJob, "עריכה..."}, {&cmdProperties, "מאפיינים..."}, {&cmdDelete, "מחיקה"}};
    // The five buttons stand 1560 twips apart and are 1450 wide, which leaves gaps of 110. The
    // last starts at 3120 + 4 * 1560 = 9360 and ends at 10810, inside the client width of 10950.
    double left = 3120;
    for (const auto& [button, caption] : buttons) {
        button->SetCaption(caption);
        button->Move(left, 5520, 1450, 405);
        left += 1560;
    }
    cmdEditJob.SetDefault(true);
    cmdClose.OnClick = [this] { Unload(); };
    cmdDelete.OnClick = [this] { cmdDelete_Click(); };
    // Lets the form see F1 before the control that has the focus.
    SetKeyPreview(true);
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, kHelpContext); };
    cmdEditJob.OnClick = [this] { cmdEditJob_Click(); };
    cmdProperties.OnClick = [this] { cmdProperties_Click(); };
    lvJobs.OnColumnClick = [this](forms::ColumnHeader& header) { lvJobs_ColumnClick(header); };
    lvJobs.OnClick = [this] {
        if (lvJobs.DropHighlight()) lvJobs.SetDropHighlight(nullptr);
    };
    lvJobs.OnKeyDown = [this](int& KeyCode, int Shift) { lvJobs_KeyDown(KeyCode, Shift); };
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
    // Ticks only while the window is loaded; a second is close enough for a clock of minutes.
    tmrClock.SetInterval(1000);
    tmrClock.OnTimer = [this] { ShowDateAndTime(); };
    // SetStatus and ShowDateAndTime find the panels by these keys, so the keys must exist before
    // the window loads.
    sbMain.Panels(1).Key = "Status";
    sbMain.AddPanel(-1, "Date");
    sbMain.AddPanel(-1, "Time");
}

// Builds what can be shown at once and leaves the slow work to Timer1. The columns must exist
// before RestoreColumnWidths, and their order fixes the subitem numbers that AddJobRows writes.
void frmAllSchJobs::Form_Load() {
    const std::pair<const char*, int> columns[] = {
        {"מזהה", 500},  {"שם הדו''ח", 1440}, {"תדירות", 500}, {"ימים בשבוע", 1440}, {"ימים בחודש", 1440},
        {"שעה", 600},   {"סוג", 700},        {"שרת", 700},    {"שם ב-Vyk", 1440},
    };
    // The job number is left-aligned, every other column centred.
    for (const auto& [title, width] : columns)
        lvJobs.ColumnHeaders().Add(-1, "", title, width, lvJobs.ColumnHeaders().Count() == 0 ? 0 : 2);
    g_.bFrmAllSchJobsVisible = true;
    InitFormAppearance(g_, *this);
    sMachineName = GetMachineName(g_);
    sDomainName = g_.TaskScheduler ? g_.TaskScheduler->DomainName() : std::string();
    LblServerName.SetCaption(InsertStrings({sMachineName, sDomainName}, LoadResString(12000)));
    ShowDateAndTime();
    // Form_Resize uses these two to hold the label at a fixed distance from the right edge, so
    // they are taken after InitFormAppearance and the caption.
    widthAtLoad_ = Width();
    labelLeftAtLoad_ = LblServerName.Left();
    RestoreColumnWidths(g_, "frmAllSchJobs", lvJobs);
    // The service check and the list wait for the window to be up.
    Timer1.SetEnabled(true);
}

void frmAllSchJobs::Form_Unload(int&) {
    // The timers stop first, so that no tick works on a window that is closing.
    Timer1.SetEnabled(false);
    tmrClock.SetEnabled(false);
    SaveColumnWidths(g_, "frmAllSchJobs", lvJobs);
    g_.bFrmAllSchJobsVisible = false;
    // The cancel window was this window's while it was up: the main window gets a fresh cancel
    // server of its own.
    if (g_.MainWindow) MainForm(g_)->RenewCancelServer();
    // The hook is set only after the service check has passed, so a window closed before that has
    // none to remove.
    if (hWndIfLoaded() && IsWindowHooked(hWndIfLoaded())) UnhookAllSchJobsWindow(*this);
}

void frmAllSchJobs::Form_Resize() {
    // Below this width the controls would get hardly any or negative room, so nothing is moved and
    // the place is not kept. At 600 the list still has 260 twips.
    if (Width() < 600) return;
    lvJobs.SetWidth(Width() - 340);
    sbMain.SetWidth(Width() - 340);
    // The list takes the height that remains, at least 1800 - 1580 = 220 twips; the status bar
    // follows its lower edge and the buttons follow the bar.
    if (Height() >= 1800) {
        lvJobs.SetHeight(Height() - 1580);
        sbMain.SetTop(lvJobs.Top() + lvJobs.Height());
        for (forms::CommandButton* b : {&cmdClose, &cmdHelp, &cmdEditJob, &cmdProperties, &cmdDelete})
            b->SetTop(sbMain.Top() + 360);
        // The distance measured at load stays the same: a window 1000 twips wider than at load
        // moves the label 1000 to the right.
        if (LblServerName.RightToLeft()) LblServerName.SetLeft(Width() - (widthAtLoad_ - labelLeftAtLoad_));
    }
    KeepPlace();
}

void frmAllSchJobs::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    KeepPlace();
}

void frmAllSchJobs::KeepPlace() {
    // Resizing can happen before the load is done, and a place from then must not be stored.
    if (!Loaded()) return;
    g_.AllSchJobsPlace = SignOnWindow{hWnd(), static_cast<long>(Width()), static_cast<long>(Height()),
                                      static_cast<long>(Left()), static_cast<long>(Top())};
}

void frmAllSchJobs::ShowDateAndTime() {
    const std::string date = NowText("%d/%m/%Y"), time = NowText("%H:%M");
    // The timer ticks every second but these texts change once a minute at most, so an unchanged
    // text is not written again.
    if (sbMain.Panels("Date").Text != date) sbMain.Panels("Date").Text = date;
    if (sbMain.Panels("Time").Text != time) sbMain.Panels("Time").Text = time;
}

// Header indexes start at 1 and sort keys at 0, so the third column sorts by key 2. A second click
// on the sorted column turns the order round; another column starts ascending. Sorting moves rows
// away from the order of jobs_, which is why a job is found by its row's Tag and never by the
// row's position.
void frmAllSchJobs::lvJobs_ColumnClick(forms::ColumnHeader& header) {
    const int column = header.Index() - 1;
    if (lvJobs.Sorted() && lvJobs.SortKey() == column) {
        lvJobs.SetSortOrder(lvJobs.SortOrder() == lvwAscending ? lvwDescending : lvwAscending);
    } else {
        lvJobs.SetSortKey(column);
        lvJobs.SetSortOrder(lvwAscending);
    }
    lvJobs.SetSorted(true);
}

void frmAllSchJobs::lvJobs_KeyDown(int& KeyCode, int) {
    lvJobs.SetDropHighlight(nullptr);
    // The key obeys the button's state, so an empty list or one still loading without rows deletes
    // nothing.
    if (KeyCode == vbKeyDelete && cmdDelete.Enabled()) cmdDelete_Click();
}

void frmAllSchJobs::Timer1_Timer() {
    // Makes each start a single tick: with an interval of 1 it would otherwise fire again during
    // the message boxes and DoEvents calls below.
    Timer1.SetEnabled(false);
    if (!g_.TaskScheduler || !g_.TaskScheduler->IsSchRunning(GetMachineName(g_)) ||
        !g_.TaskScheduler->StartScheduler(sMachineName, this, true)) {
        ShowSchedulerFailure();
        return;
    }
    // Set by cmdProperties_Click, which starts this timer again. The list is already filled in
    // that case, so only the dialog opens.
    if (bOpenPropertiesPending) {
        OpenPropertiesDialog();
        return;
    }
    lvJobs.SetExtendedStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    DoEvents();
    SetStatus(LoadResString(12002));
    DoEvents();
    // The service is asked again because DoEvents ran since the first check; if it does not start
    // now the list stays empty and the buttons are disabled.
    if (g_.TaskScheduler->StartScheduler(sMachineName, this, true)) FillUpListViewAndDisplayProgressBar();
    EnableJobButtons();
    SetStatus(LoadResString(12005));
    // Only a window that got its list keeps a least size; a failed one can only be closed.
    if (Visible() && !IsWindowHooked(hWnd())) HookAllSchJobsWindow(*this);
}

// Takes the reason from ErrMessage, or a general text when there is none. The help context is set
// for the known messages and stays 0 for other reasons. The text is cleared at the end, so that a
// later failure is not explained by this one.
void frmAllSchJobs::ShowSchedulerFailure() {
    const std::string reason = g_.TaskScheduler ? g_.TaskScheduler->ErrMessage() : std::string();
    std::string prompt = reason;
    long context = 0;
    if (reason.empty()) {
        SetStatus(LoadResString(12006));
        prompt = LoadResString(12007);
        context = 12007;
    } else {
        if (reason == LoadResString(30006)) context = 30006;
        if (reason == LoadResString(40003)) context = 40003;
        // The account notice is too long for the panel; the permission text says enough there.
        SetStatus(context == 40003 ? LoadResString(30006) : reason);
    }
    EnableJobButtons();
    MsgBox(prompt, vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, context);
    if (g_.TaskScheduler) g_.TaskScheduler->ResetErrMessage();
}

void frmAllSchJobs::SetStatus(const std::string& text) { sbMain.Panels("Status").Text = text; }

// Rows and jobs_ are emptied together, since an old Tag would point to another job in a new list.
// When the service does not start, both stay empty and the buttons go grey.
void frmAllSchJobs::RefreshJobList() {
    ClearLV();
    jobs_.clear();
    if (g_.TaskScheduler && g_.TaskScheduler->StartScheduler(sMachineName, this, true))
        FillUpListViewAndDisplayProgressBar();
    EnableJobButtons();
}

void frmAllSchJobs::ClearLV() {
    // Removing a row moves the following ones up, so the first is removed as many times as there
    // were rows.
    for (int n = lvJobs.ListItems().Count(); n > 0; --n) lvJobs.ListItems().Remove(1);
}

// The caller must have checked g_.TaskScheduler, which AddJobRows uses without a test. Without a
// main window there is no progress window, and the rows are added directly.
void frmAllSchJobs::FillUpListViewAndDisplayProgressBar() {
    FrmSelectQry* main = MainForm(g_);
    if (!main) {
        AddJobRows("", nullptr, nullptr);
        return;
    }
    HourglassOn(g_);
    {
        frmProgress progress(g_, *main);
        progress.bFrmAllSchJobscalledMe = true;
        progress.sComputerName = GetMachineName(g_);
        // The progress window calls this while it is shown modally. The lambda holds a reference
        // to progress, so it must not be kept beyond this block.
        progress.cTaskHolder = [this, &progress](const std::string& sReportKey, std::string&) {
            AddJobRows(sReportKey, &progress.ProgressBar1, &progress);
        };
        // Shown straight after its load: pending events could start its one-shot timer before the show.
        progress.Load();
        if (progress.Loaded()) progress.Show(vbModal, this);
    }
    HourglassOff(g_);
    lvJobs.Refresh();
    SetMousePointer(vbDefault);
}

void frmAllSchJobs::AddJobRows(const std::string& sReportKey, forms::ProgressBar* bar, forms::Form* barWindow) {
    // The last argument asks for all the program's jobs, whatever the key says.
    jobs_ = ListJobs(*g_.TaskScheduler, g_, sReportKey, true);
    const long count = static_cast<long>(jobs_.size());
    if (bar) {
        try {
            bar->SetMin(1);
            // The maximum stays above the minimum of 1 even for an empty list: 5 jobs give 6, none
            // gives 3.
            bar->SetMax(static_cast<double>(count > 0 ? count + 1 : count + 3));
        } catch (const vyk::com::VbError&) {
            // A range the bar refuses leaves it as it was; the rows still come.
        }
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const ScheduledJob& job = jobs_[i];
        const JobRowText texts = JobRowTexts(job, true);
        forms::ListItem& item = lvJobs.ListItems().Add(-1, "", texts.number);
        // Subitem numbers start after the row's text, so subitem 2 is the third column. Subitem 1,
        // the report's name, and those from 6 on are left to FillJobReportColumns.
        item.SetSubItems(2, texts.interval);
        item.SetSubItems(3, texts.weekdays);
        item.SetSubItems(4, texts.monthDays);
        item.SetSubItems(5, texts.hour);
        // The link from the row back to its job: the buttons read this index, and it is good only
        // until jobs_ is filled again.
        item.SetTag(std::to_string(i));
        item.SetIcon("Job");
        item.SetSmallIcon("Job");
        // A second job with the same command line gets no key: the list refuses the duplicate.
        try {
            item.SetKey(job.commandLine);
        } catch (const vyk::com::VbError&) {
        }
        FillJobReportColumns(g_, job.key, item);
        if (bar && barWindow) {
            StepProgressBar(*bar, *barWindow, static_cast<long>(i) + 1);
            DoEvents();
        }
    }
}

void frmAllSchJobs::EnableJobButtons() {
    const bool any = lvJobs.ListItems().Count() > 0;
    cmdDelete.SetEnabled(any);
    cmdEditJob.SetEnabled(any);
    cmdProperties.SetEnabled(any);
    // With no rows there is nothing to select, and asking for row 1 below needs one.
    if (!any) return;
    if (!lvJobs.SelectedItem()) lvJobs.SetSelectedItem(&lvJobs.ListItems()(1));
    // Shown chosen also while the focus is on a button.
    lvJobs.SetDropHighlight(lvJobs.SelectedItem());
}

// The delete works on the entry of jobs_ behind the row, while the number in the messages comes
// from the row's text: "  12" is trimmed, read as 12 and inserted as " 12". The list is read again
// whether or not the delete succeeded, since positions may have moved in both cases.
void frmAllSchJobs::cmdDelete_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row || !g_.TaskScheduler) return;
    const size_t i = static_cast<size_t>(std::stoul(row->Tag()));
    if (i >= jobs_.size()) return;
    lvJobs.SetDropHighlight(row);
    const std::string number = JobNumberInsert(static_cast<long>(::Val(std::string_view(text::Trim(row->Text())))));
    if (MsgBox(InsertStrings({number}, LoadResString(12008)), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle) != vbYes)
        return;
    SetMousePointer(vbHourglass);
    SetStatus(InsertStrings({number}, LoadResString(12009)));
    DoEvents();
    // The list may be out of date: a job whose task moved or went is not deleted, the list is read
    // again instead.
    if (!DeleteScheduledJob(*g_.TaskScheduler, g_, jobs_[i]))
        MsgBox(LoadResString(12004), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 12004);
    RefreshJobList();
    SetStatus(LoadResString(12005));
    SetMousePointer(vbDefault);
    DoEvents();
    EnableJobButtons();
}

void frmAllSchJobs::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode != vbKeyF1) return;
    // A zero key code marks F1 as handled, so the focused control does not act on it too.
    KeyCode = 0;
    ShowHelpTopic(g_, kHelpContext);
}

void frmAllSchJobs::cmdEditJob_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row || !g_.TaskScheduler) return;
    // The row's text is the job's number after its leading blanks; its key the job's command line.
    // An AT job's number may not fit the task index, which the AT path does not use: it finds the
    // job by its command line.
    const auto number = static_cast<std::int16_t>(static_cast<std::int64_t>(::Val(std::string_view(text::Trim(row->Text())))));
    // A row that shares its command line with another has no key; its job still has the line.
    const size_t i = static_cast<size_t>(std::stoul(row->Tag()));
    const std::string line = i < jobs_.size() ? jobs_[i].commandLine : row->Key();
    // The true leaves out the account notice and the question about an unsaved edit. The answer is
    // not needed: the list is read again in any case, as the user may have changed the schedule.
    g_.TaskScheduler->ShowTaskSchForGivenJob(number, true, this, line);
    RefreshJobList();
    SetStatus(LoadResString(12005));
    HourglassOff(g_);
}

// Finds the job's favourite in the main window's tree and selects it there, because
// OpenPropertiesDialog works from the tree's selection and not from the row.
void frmAllSchJobs::cmdProperties_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row) return;
    const size_t i = static_cast<size_t>(std::stoul(row->Tag()));
    if (i >= jobs_.size()) return;
    bOpenPropertiesPending = true;
    FrmSelectQry* main = MainForm(g_);
    forms::Node* node = main ? main->TreeView1.Nodes().Find(jobs_[i].key) : nullptr;
    // Also taken when there is no main window. After the message the user is offered the deletion
    // of the job, with its usual question.
    if (!node) {
        MsgBox(LoadResString(12003), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        cmdDelete_Click();
        bOpenPropertiesPending = false;
        return;
    }
    main->TreeView1.SetSelectedItem(node);
    main->TreeView1.SetDropHighlight(node);
    // The dialog opens from the timer, after the service check: a stopped scheduler blocks it too.
    Timer1.SetEnabled(true);
}

// Answers false without a dialog when no tree node is selected or the node's server cannot be
// found or connected. Otherwise it shows the dialog modally and answers true after it closes,
// whatever was done in it.
bool frmAllSchJobs::OpenPropertiesDialog() {
    FrmSelectQry* main = MainForm(g_);
    forms::Node* node = main ? main->TreeView1.SelectedItem() : nullptr;
    if (!node) return false;
    std::string key = node->Key();
    // A node whose image name starts with "Stack" is a folder and belongs to no server, so the
    // connection is skipped.
    if (node->Image().rfind("Stack", 0) != 0) {
        if (key.rfind("*", 0) == 0) {
            int index = 0;
            std::string server, path;
            bool prompt = false, ignoreStored = false;
            if (!bServerExists(g_, key, index, server, path, prompt, ignoreStored)) return false;
        } else {
            g_.iCurrentServerIndex = ServerIndexFromKey(key);
            // An index of 0 or below, or past the end of ServerList, gives an empty name instead
            // of reading outside the list.
            g_.sCurrentServerName = g_.iCurrentServerIndex > 0 && g_.iCurrentServerIndex < static_cast<int>(g_.ServerList.size())
                                        ? g_.ServerList[static_cast<size_t>(g_.iCurrentServerIndex)].sServer
                                        : std::string();
        }
        if (!EnsureServerConnected(g_, static_cast<std::int16_t>(g_.iCurrentServerIndex), false)) {
            HourglassOff(g_);
            return false;
        }
        SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    }
    g_.sCurrentServer = g_.sCurrentServerName;
    HourglassOff(g_);
    {
        frmTabProp dialog(g_);
        dialog.Load();
        DoEvents();
        g_.bFrmTabPropVisibile = true;
        // Set between the load and the modal show, since Show returns only when the dialog has
        // closed.
        dialog.bFrmJobSchCalledMe = true;
        DoEvents();
        if (dialog.Loaded()) dialog.Show(vbModal, this);
        DoEvents();
    }
    g_.bFrmTabPropVisibile = false;
    // Only a dialog that saved its report or added or deleted a job changed what the list shows.
    if (bNeedToRefresh) {
        // Cleared before the list is read, so a request made while reading is kept for the next
        // time.
        bNeedToRefresh = false;
        RefreshJobList();
    }
    return true;
}

} // namespace vykbv
