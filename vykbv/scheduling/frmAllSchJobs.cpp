// The window of all scheduled jobs (see frmAllSchJobs.h).
#include "vykbv/scheduling/frmAllSchJobs.h"

#include <algorithm>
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
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr const char* kWeekdayLetters[] = {"א", "ב", "ג", "ד", "ה", "ו", "ש"};
constexpr long kHelpContext = 16000;

// The job number as the insert of messages 12008 and 12009: with the sign's place, a blank when
// it is not negative.
std::string JobNumberInsert(long number) { return (number < 0 ? "" : " ") + std::to_string(number); }

std::string NowText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char out[32] = {};
    std::strftime(out, sizeof out, format, &local);
    return out;
}

} // namespace

std::string WeekdayAbbreviation(int day) { return std::string(kWeekdayLetters[((day % 7) + 7) % 7]) + "'"; }

std::string JobIntervalText(const JobSchedule& s) {
    switch (s.triggerType) {
    case 0: return LoadResString(30163);
    case 1: return "יומי";
    case 2: return LoadResString(30164);
    case 3:
    case 4: return LoadResString(30165);
    default: return LoadResString(30167);
    }
}

std::string JobWeekdaysText(const JobSchedule& s) {
    std::string out;
    for (int d = 0; d < 7; ++d)
        if ((s.daysOfTheWeek >> d) & 1) out += (out.empty() ? "" : ",") + WeekdayAbbreviation(d);
    return out;
}

JobRowText JobRowTexts(const ScheduledJob& job) {
    JobRowText r;
    if (job.atJob) {
        r.number = " " + std::to_string(job.at.jobId);
        r.hour = FormatJobTime(job.at.jobTime);
        if (job.at.daysOfWeek) r.weekdays = FormatJobDays(0, job.at.daysOfWeek, job.at.flags, r.interval);
        if (job.at.daysOfMonth) r.monthDays = FormatJobDays(job.at.daysOfMonth, 0, job.at.flags, r.interval);
        if (!r.interval.empty() && r.interval[0] == ':') r.interval.erase(0, 1);
        if (!job.at.daysOfWeek && !job.at.daysOfMonth) r.interval = LoadResString(30163);
        return r;
    }
    r.number = std::to_string(job.index);
    if (r.number.size() < 4) r.number.insert(0, 4 - r.number.size(), ' ');
    if (r.number.size() > 4) r.number = r.number.substr(r.number.size() - 4);
    r.interval = JobIntervalText(job.schedule);
    r.weekdays = JobWeekdaysText(job.schedule);
    r.monthDays = JobMonthDaysText(job.schedule);
    r.hour = JobHourText(job.schedule);
    return r;
}

std::string JobMonthDaysText(const JobSchedule& s) {
    if (s.triggerType == 0) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", s.day, s.month, s.year);
        return date;
    }
    std::string out;
    for (int d = 0; d < 31; ++d)
        if ((s.days >> d) & 1u) out += (out.empty() ? "" : ",") + std::to_string(d + 1);
    return out;
}

std::string JobHourText(const JobSchedule& s) {
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d:%02d", s.hour, s.minute);
    return hour;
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
    double left = 3120;
    for (const auto& [button, caption] : buttons) {
        button->SetCaption(caption);
        button->Move(left, 5520, 1450, 405);
        left += 1560;
    }
    cmdEditJob.SetDefault(true);
    cmdClose.OnClick = [this] { Unload(); };
    cmdDelete.OnClick = [this] { cmdDelete_Click(); };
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
    sbMain.Panels(1).Key = "Status";
    sbMain.AddPanel(-1, "Date");
    sbMain.AddPanel(-1, "Time");
}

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
    widthAtLoad_ = Width();
    labelLeftAtLoad_ = LblServerName.Left();
    RestoreColumnWidths(g_, "frmAllSchJobs", lvJobs);
    // The service check and the list wait for the window to be up.
    Timer1.SetEnabled(true);
}

void frmAllSchJobs::Form_Unload(int&) {
    Timer1.SetEnabled(false);
    tmrClock.SetEnabled(false);
    SaveColumnWidths(g_, "frmAllSchJobs", lvJobs);
    g_.bFrmAllSchJobsVisible = false;
    // The cancel window was this window's while it was up: the main window gets a fresh cancel
    // server of its own.
    if (g_.MainWindow) MainForm(g_)->RenewCancelServer();
    if (hWndIfLoaded() && IsWindowHooked(hWndIfLoaded())) UnhookAllSchJobsWindow(*this);
}

void frmAllSchJobs::Form_Resize() {
    if (Width() < 600) return;
    lvJobs.SetWidth(Width() - 340);
    sbMain.SetWidth(Width() - 340);
    if (Height() >= 1800) {
        lvJobs.SetHeight(Height() - 1580);
        sbMain.SetTop(lvJobs.Top() + lvJobs.Height());
        for (forms::CommandButton* b : {&cmdClose, &cmdHelp, &cmdEditJob, &cmdProperties, &cmdDelete})
            b->SetTop(sbMain.Top() + 360);
        if (LblServerName.RightToLeft()) LblServerName.SetLeft(Width() - (widthAtLoad_ - labelLeftAtLoad_));
    }
    KeepPlace();
}

void frmAllSchJobs::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    KeepPlace();
}

void frmAllSchJobs::KeepPlace() {
    if (!Loaded()) return;
    g_.AllSchJobsPlace = SignOnWindow{hWnd(), static_cast<long>(Width()), static_cast<long>(Height()),
                                      static_cast<long>(Left()), static_cast<long>(Top())};
}

void frmAllSchJobs::ShowDateAndTime() {
    const std::string date = NowText("%d/%m/%Y"), time = NowText("%H:%M");
    if (sbMain.Panels("Date").Text != date) sbMain.Panels("Date").Text = date;
    if (sbMain.Panels("Time").Text != time) sbMain.Panels("Time").Text = time;
}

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
    if (KeyCode == vbKeyDelete && cmdDelete.Enabled()) cmdDelete_Click();
}

void frmAllSchJobs::Timer1_Timer() {
    Timer1.SetEnabled(false);
    if (!g_.TaskScheduler || !g_.TaskScheduler->IsSchRunning(GetMachineName(g_)) ||
        !g_.TaskScheduler->StartScheduler(sMachineName, this, true)) {
        ShowSchedulerFailure();
        return;
    }
    if (bOpenPropertiesPending) {
        OpenPropertiesDialog();
        return;
    }
    lvJobs.SetExtendedStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    DoEvents();
    SetStatus(LoadResString(12002));
    DoEvents();
    if (g_.TaskScheduler->StartScheduler(sMachineName, this, true)) FillUpListViewAndDisplayProgressBar();
    EnableJobButtons();
    SetStatus(LoadResString(12005));
    // Only a window that got its list keeps a least size; a failed one can only be closed.
    if (Visible() && !IsWindowHooked(hWnd())) HookAllSchJobsWindow(*this);
}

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

void frmAllSchJobs::RefreshJobList() {
    ClearLV();
    jobs_.clear();
    if (g_.TaskScheduler && g_.TaskScheduler->StartScheduler(sMachineName, this, true))
        FillUpListViewAndDisplayProgressBar();
    EnableJobButtons();
}

void frmAllSchJobs::ClearLV() {
    for (int n = lvJobs.ListItems().Count(); n > 0; --n) lvJobs.ListItems().Remove(1);
}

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
    jobs_ = ListJobs(*g_.TaskScheduler, g_, sReportKey, true);
    const long count = static_cast<long>(jobs_.size());
    if (bar) {
        try {
            bar->SetMin(1);
            bar->SetMax(static_cast<double>(count > 0 ? count + 1 : count + 3));
        } catch (const vyk::com::VbError&) {
            // A range the bar refuses leaves it as it was; the rows still come.
        }
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const ScheduledJob& job = jobs_[i];
        const JobRowText texts = JobRowTexts(job);
        const std::string path = FavoriteKeyPath(g_, job.key);
        auto value = [&](const char* name) { return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, name)); };
        forms::ListItem& item = lvJobs.ListItems().Add(-1, job.commandLine, texts.number);
        item.SetSubItems(1, value("Description"));
        item.SetSubItems(2, texts.interval);
        item.SetSubItems(3, texts.weekdays);
        item.SetSubItems(4, texts.monthDays);
        item.SetSubItems(5, texts.hour);
        item.SetSubItems(6, value("Application"));
        item.SetSubItems(7, value("Server"));
        item.SetSubItems(8, value("Query"));
        item.SetTag(std::to_string(i));
        item.SetIcon("Job");
        item.SetSmallIcon("Job");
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
    if (!any) return;
    if (!lvJobs.SelectedItem()) lvJobs.SetSelectedItem(&lvJobs.ListItems()(1));
    // Shown chosen also while the focus is on a button.
    lvJobs.SetDropHighlight(lvJobs.SelectedItem());
}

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
    g_.TaskScheduler->ShowTaskSchForGivenJob(number, true, this, row->Key());
    RefreshJobList();
    SetStatus(LoadResString(12005));
    HourglassOff(g_);
}

void frmAllSchJobs::cmdProperties_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row) return;
    const size_t i = static_cast<size_t>(std::stoul(row->Tag()));
    if (i >= jobs_.size()) return;
    bOpenPropertiesPending = true;
    FrmSelectQry* main = MainForm(g_);
    forms::Node* node = main ? main->TreeView1.Nodes().Find(jobs_[i].key) : nullptr;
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

bool frmAllSchJobs::OpenPropertiesDialog() {
    FrmSelectQry* main = MainForm(g_);
    forms::Node* node = main ? main->TreeView1.SelectedItem() : nullptr;
    if (!node) return false;
    std::string key = node->Key();
    if (node->Image().rfind("Stack", 0) != 0) {
        if (key.rfind("*", 0) == 0) {
            int index = 0;
            std::string server, path;
            bool prompt = false, ignoreStored = false;
            if (!bServerExists(g_, key, index, server, path, prompt, ignoreStored)) return false;
        } else {
            g_.iCurrentServerIndex = ServerIndexFromKey(key);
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
        dialog.bFrmJobSchCalledMe = true;
        DoEvents();
        if (dialog.Loaded()) dialog.Show(vbModal, this);
        DoEvents();
    }
    g_.bFrmTabPropVisibile = false;
    // Only a dialog that saved its report or added or deleted a job changed what the list shows.
    if (bNeedToRefresh) {
        bNeedToRefresh = false;
        RefreshJobList();
    }
    return true;
}

} // namespace vykbv
