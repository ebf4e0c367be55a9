// The scheduler service control dialog and the AT job dialog (see CSchedulerDialogs.h).
#include "services/kvtsched/CSchedulerDialogs.h"
#include "services/kvtsched/CJobListDlg.h"

#include <cstdio>
#include <ctime>

#include "platform/mfc/module.h"
#include "platform/mfc/msgbox.h"
#include "platform/taskscheduler/netschedule.h"
#include "platform/win32/codepage.h"

namespace vyk::kvtsched {
namespace {

using vyk::mfc::ControlKind;
using vyk::mfc::DialogItem;

// Registers three dialog templates built in code and runs two of the dialogs. The control dialog
// polls the scheduler service on a timer and enables Start and Stop by its state. The AT job
// dialog loads a trigger into its controls, and on Apply or OK goes through ReadTrigger, which
// copies the controls back into the trigger, and then Write, which turns the trigger into an
// AT_INFO. An AT job is changed by replacement: the new job is added and looked up before the old
// one is deleted, and jobId_ then follows the new one.
constexpr size_t kCommandTextLimit = 250;
// Counted in UTF-16 units, unlike the limit above, which is compared with the length of the
// dialog's text before conversion.
constexpr size_t kAtCommandLimit = 519;

// Takes a position and a size and stores edges: 10, 110, 80, 24 becomes the rectangle 10, 110, 90,
// 134.
DialogItem Item(int id, ControlKind kind, std::string text, LONG x, LONG y, LONG cx, LONG cy) {
    return DialogItem{id, kind, std::move(text), CRect(x, y, x + cx, y + cy), 0};
}

// The numbers are the Windows service states. 0, which Refresh uses when there is no state, comes
// out as Undefined.
const char* StateText(long state) {
    switch (state) {
    case 1: return "SERVICE_STOPPED";
    case 2: return "SERVICE_START_PENDING";
    case 3: return "SERVICE_STOP_PENDING";
    case 4: return "SERVICE_RUNNING";
    case 5: return "SERVICE_CONTINUE_PENDING";
    case 6: return "SERVICE_PAUSE_PENDING";
    case 7: return "SERVICE_PAUSED";
    default: return "Undefined";
    }
}

} // namespace

void RegisterSchedulerTemplates(HINSTANCE hModule) {
    using K = ControlKind;
    vyk::mfc::DialogTemplate control;
    control.caption = "Scheduler";
    control.size = CSize{300, 150};
    control.items = {Item(-1, K::Static, "Scheduler:", 10, 10, 90, 16),
                     Item(IDC_BACKEND_TEXT, K::Static, "", 100, 10, 190, 16),
                     Item(-1, K::Static, "State:", 10, 32, 90, 16),
                     Item(IDC_STATE_TEXT, K::Static, "", 100, 32, 190, 16),
                     Item(IDC_FAILURE_TEXT, K::Static, "", 10, 54, 280, 40),
                     Item(IDC_START, K::PushButton, "&Start", 10, 110, 80, 24),
                     Item(IDC_STOP, K::PushButton, "S&top", 100, 110, 80, 24),
                     Item(IDCANCEL, K::DefPushButton, "Close", 210, 110, 80, 24)};
    vyk::mfc::RegisterDialogTemplate(hModule, kControlTemplate, control);

    vyk::mfc::DialogTemplate job;
    job.caption = "AT Job";
    job.size = CSize{420, 330};
    // The weekday boxes' numbers do not follow the order of the week, so the dialog reaches them
    // through kWeekdayBoxes and never by arithmetic. The 31 day buttons are not listed, as
    // OnInitDialog makes them from the placeholder's rectangle.
    job.items = {Item(-1, K::Static, "&Command:", 10, 10, 80, 16),
                 Item(IDC_COMMAND, K::Edit, "", 90, 8, 320, 20),
                 Item(-1, K::Static, "&Time:", 10, 38, 80, 16),
                 Item(IDC_TIME, K::Edit, "", 90, 36, 80, 20),
                 Item(IDC_RUN_TODAY, K::RadioButton, "T&oday", 10, 66, 100, 18),
                 Item(IDC_WEEKLY, K::RadioButton, "&Weekly", 120, 66, 100, 18),
                 Item(IDC_MONTHLY, K::RadioButton, "&Monthly", 230, 66, 100, 18),
                 Item(11401, K::CheckBox, "Monday", 10, 92, 90, 18),
                 Item(11399, K::CheckBox, "Tuesday", 10, 112, 90, 18),
                 Item(11405, K::CheckBox, "Wednesday", 10, 132, 90, 18),
                 Item(11406, K::CheckBox, "Thursday", 10, 152, 90, 18),
                 Item(11402, K::CheckBox, "Friday", 10, 172, 90, 18),
                 Item(11397, K::CheckBox, "Saturday", 10, 192, 90, 18),
                 Item(11400, K::CheckBox, "Sunday", 10, 212, 90, 18),
                 Item(IDC_DAY_PLACEHOLDER, K::Static, "", 120, 92, 30, 22),
                 Item(IDC_APPLY_NOW, K::PushButton, "&Apply now", 10, 290, 90, 24),
                 Item(IDOK, K::DefPushButton, "OK", 230, 290, 80, 24),
                 Item(IDCANCEL, K::PushButton, "Cancel", 320, 290, 80, 24)};
    vyk::mfc::RegisterDialogTemplate(hModule, kAtJobTemplate, job);

    vyk::mfc::DialogTemplate list;
    list.caption = "Scheduled Jobs";
    // Wide enough for the six columns of the task scheduler's jobs, each title and each cell
    // past the command in full.
    list.size = CSize{700, 320};
    list.items = {Item(IDC_JOB_LIST, K::Static, "", 10, 10, 680, 250),
                  Item(IDC_JOB_DELETE, K::PushButton, "&Delete", 10, 280, 90, 24),
                  Item(IDC_JOB_PROPERTIES, K::PushButton, "&Properties...", 110, 280, 100, 24),
                  Item(IDC_JOB_REFRESH, K::PushButton, "&Refresh", 220, 280, 90, 24),
                  Item(IDOK, K::DefPushButton, "Close", 600, 280, 90, 24)};
    vyk::mfc::RegisterDialogTemplate(hModule, kJobListTemplate, list);
}

// ---- The scheduler service control dialog.

IMPLEMENT_DYNAMIC(CSchedulerControlDialog, CDialog)
BEGIN_MESSAGE_MAP(CSchedulerControlDialog, CDialog)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_STOP, OnStop)
END_MESSAGE_MAP()

CSchedulerControlDialog::CSchedulerControlDialog(CAScheduler* manager) : CDialog(kControlTemplate), manager_(manager) {}

BOOL CSchedulerControlDialog::OnInitDialog() {
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    CDialog::OnInitDialog();
    // Refresh is also called directly below, so the texts and buttons are right at once and not
    // only after the first half second.
    SetTimer(kControlTimer, 500, nullptr);
    Refresh();
    return TRUE;
}

void CSchedulerControlDialog::OnCancel() {
    KillTimer(kControlTimer);
    CDialog::OnCancel();
}

void CSchedulerControlDialog::Refresh() {
    const int kind = BackEndKind();
    SetDlgItemText(IDC_BACKEND_TEXT, kind == 1 ? "MS Task" : kind == 2 ? "AT" : "None");
    // The error text is shown before the state is queried, so error 40512 set further down can
    // appear at the next tick at the earliest.
    SetDlgItemText(IDC_FAILURE_TEXT, manager_ ? manager_->LastErrorText().c_str() : "");
    state_ = 0;
    if (manager_) {
        state_ = static_cast<long>(GetSchedulerServiceState());
        if (state_ == 0) manager_->SetError(40512);
    }
    SetDlgItemText(IDC_STATE_TEXT, StateText(state_));
    bool start = false, stop = false;
    if (manager_) {
        // A stopped service can only be started and a running one only stopped. The pending and
        // paused states allow both, and state 0 or a missing manager allows neither.
        if (state_ == 1) start = true;
        else if (state_ == 4) stop = true;
        else if (state_ >= 2 && state_ <= 7) start = stop = true;
    }
    if (CWnd* b = GetDlgItem(IDC_START)) b->EnableWindow(start);
    if (CWnd* b = GetDlgItem(IDC_STOP)) b->EnableWindow(stop);
}

LRESULT CSchedulerControlDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message still goes on to the base class afterwards, which the message map's button
    // handlers depend on for everything else.
    if (message == WM_TIMER) Refresh();
    return CDialog::WindowProc(message, wParam, lParam);
}

// Nothing is redrawn here; the next timer tick picks up the new state. The same holds for OnStop.
void CSchedulerControlDialog::OnStart() {
    if (manager_ && BackEndKind() != 0) StartSchedulerService();
}

void CSchedulerControlDialog::OnStop() {
    if (manager_ && BackEndKind() != 0) StopSchedulerService();
}

// ---- The AT job dialog.

IMPLEMENT_DYNAMIC(CAtJobDialog, CDialog)

CAtJobDialog::CAtJobDialog(CATask& task, CATrigger& trigger, int mode)
    : CDialog(kAtJobTemplate), task_(task), trigger_(trigger), mode_(mode) {
    // Remembers the job being edited, so that Write can delete it once its replacement is in the
    // list.
    if (task_.AtJob()) jobId_ = task_.AtJob()->jobId;
}

BOOL CAtJobDialog::OnInitDialog() {
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    CDialog::OnInitDialog();
    CWnd* placeholder = GetDlgItem(IDC_DAY_PLACEHOLDER);
    // The fallback repeats the template's placeholder, 120 + 30 and 92 + 22; keep the two equal.
    const CRect cell = placeholder ? placeholder->GetWindowRect() : CRect(120, 92, 150, 114);
    if (placeholder) placeholder->ShowWindow(SW_HIDE);
    const LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
    for (int d = 1; d <= 31; ++d) {
        // Seven buttons to a row with 2 pixels between them. With a 30 by 22 cell at 120, 92, day
        // 31 falls in column 2 of row 4 and lands at 184, 188.
        const LONG x = cell.left + ((d - 1) % 7) * (w + 2), y = cell.top + ((d - 1) / 7) * (h + 2);
        // The control has to exist before SubclassDlgItem can bind its CDayButton, and it needs
        // BS_OWNERDRAW for DrawItem to be asked to paint it.
        CreateControl(DialogItem{IDC_FIRST_DAY + d - 1, ControlKind::PushButton, std::to_string(d), CRect(x, y, x + w, y + h), 0,
                                 WS_CHILD | WS_VISIBLE | BS_OWNERDRAW});
        days_[static_cast<size_t>(d - 1)].SubclassDlgItem(static_cast<UINT>(IDC_FIRST_DAY + d - 1), this);
    }
    const tasksched::Trigger& t = trigger_.values;
    SetDlgItemText(IDC_COMMAND, task_.commandLine.c_str());
    int checked = IDC_RUN_TODAY;
    // Types 2 and 3 select weekly and monthly; any other value falls back to the today button,
    // with no day marked.
    if (t.type == 2) {
        checked = IDC_WEEKLY;
        for (size_t bit = 0; bit < kWeekdayBoxes.size(); ++bit)
            CheckDlgButton(kWeekdayBoxes[bit], (t.daysOfTheWeek >> bit) & 1 ? 1 : 0);
    } else if (t.type == 3) {
        checked = IDC_MONTHLY;
        // Bit 0 is day 1, so a mask of 0x4001 presses days 1 and 15.
        for (int d = 1; d <= 31; ++d) DayButton(d).SetPressed((t.days >> (d - 1)) & 1u ? TRUE : FALSE);
    }
    for (int radio : {IDC_RUN_TODAY, IDC_WEEKLY, IDC_MONTHLY}) CheckDlgButton(radio, radio == checked ? 1 : 0);
    EnableDays(checked == IDC_WEEKLY, checked == IDC_MONTHLY);
    int hour = t.startHour, minute = t.startMinute;
    // In mode 1 the field starts with the current time in place of the trigger's stored start.
    if (mode_ == 1) {
        const tasksched::Minute now = Today();
        hour = now.hour;
        minute = now.minute;
    }
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    SetDlgItemText(IDC_TIME, time);
    time_.SubclassDlgItem(IDC_TIME, this);
    // Type and range are set before the spinner is made, because creating it passes both on at
    // once. The maximum of 2359 keeps the spinner from reaching 2400.
    time_.SetType(CEditEx::Time);
    time_.SetRange(0, 2359);
    time_.CreateOwnSpinner();
    return TRUE;
}

// Only enables or greys the controls. Checks and pressed days stay, so switching the type back and
// forth loses no choice.
void CAtJobDialog::EnableDays(bool weekdays, bool monthDays) {
    for (int box : kWeekdayBoxes)
        if (CWnd* w = GetDlgItem(box)) w->EnableWindow(weekdays);
    for (int d = 0; d < 31; ++d)
        if (CWnd* w = GetDlgItem(IDC_FIRST_DAY + d)) w->EnableWindow(monthDays);
}

void CAtJobDialog::OnTypeChosen() {
    EnableDays(IsDlgButtonChecked(IDC_WEEKLY) == 1, IsDlgButtonChecked(IDC_MONTHLY) == 1);
}

BOOL CAtJobDialog::OnCmdMsg(UINT nID) {
    if (nID == static_cast<UINT>(IDC_APPLY_NOW)) {
        OnApplyNow();
        return TRUE;
    }
    if (nID == static_cast<UINT>(IDC_RUN_TODAY) || nID == static_cast<UINT>(IDC_WEEKLY) || nID == static_cast<UINT>(IDC_MONTHLY)) {
        OnTypeChosen();
        return TRUE;
    }
    // A day button flips between flat and pressed.
    if (nID >= static_cast<UINT>(IDC_FIRST_DAY) && nID < static_cast<UINT>(IDC_FIRST_DAY + 31)) {
        days_[nID - IDC_FIRST_DAY].Toggle();
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID);
}

void CAtJobDialog::ReadTrigger() {
    tasksched::Trigger& t = trigger_.values;
    // The time arrives as hhmm, so 945 splits into hour 9 and minute 45. If the text does not read
    // as a time, the trigger keeps its former start.
    if (const auto hhmm = time_.GetInteger()) {
        t.startHour = static_cast<int>(*hhmm / 100);
        t.startMinute = static_cast<int>(*hhmm % 100);
    }
    if (IsDlgButtonChecked(IDC_RUN_TODAY) == 1) {
        t.type = 1;
    } else if (IsDlgButtonChecked(IDC_WEEKLY) == 1) {
        t.type = 2;
        // The mask is rebuilt from zero, since the loop only ever sets bits and days unchecked by
        // the user would otherwise remain.
        t.daysOfTheWeek = 0;
        for (size_t bit = 0; bit < kWeekdayBoxes.size(); ++bit)
            if (IsDlgButtonChecked(kWeekdayBoxes[bit]) == 1) t.daysOfTheWeek |= 1 << bit;
    } else {
        t.type = 3;
        t.days = 0;
        for (int d = 1; d <= 31; ++d)
            if (DayPressed(d)) t.days |= 1u << (d - 1);
    }
}

// Takes the command from the control but the time and days from the trigger, so ReadTrigger has to
// run first.
bool CAtJobDialog::Write() {
    const std::string commandText = GetDlgItemText(IDC_COMMAND).GetString();
    const tasksched::Trigger& t = trigger_.values;
    std::u16string command = vyk::codepage::Utf8ToUtf16(commandText);
    if (command.size() > kAtCommandLimit) command.resize(kAtCommandLimit);
    AT_INFO info{};
    // Milliseconds from midnight: 9:30 gives 1800000 + 32400000 = 34200000.
    info.JobTime = static_cast<DWORD_PTR>(t.startMinute * 60000 + t.startHour * 3600000);
    switch (t.type) {
    case 1: info.Flags = JOB_ADD_CURRENT_DATE, info.DaysOfMonth = t.days; break;
    // JOB_RUN_PERIODICALLY repeats the job on every matching day instead of running it once.
    // Weekly fills only the weekday mask and monthly only the day mask; the other stays zero from
    // the initialiser.
    case 2: info.DaysOfWeek = static_cast<BYTE>(t.daysOfTheWeek), info.Flags = JOB_RUN_PERIODICALLY; break;
    case 3: info.DaysOfMonth = t.days, info.Flags = JOB_RUN_PERIODICALLY; break;
    default: info.Flags = JOB_ADD_CURRENT_DATE; break;
    }
    // AT_INFO merely points at the text, so command must stay alive and unchanged until JobAdd has
    // returned.
    info.Command = command.data();
    DWORD newId = 0;
    LPBYTE check = nullptr;
    // The old job goes only once the new one is in the service's list.
    const bool added = AtService().JobAdd(nullptr, reinterpret_cast<LPBYTE>(&info), &newId) == NERR_Success &&
                       AtService().JobGetInfo(nullptr, newId, &check) == NERR_Success;
    // The record is fetched only to prove that the job is there; its contents are not read, and
    // the buffer is the caller's to free.
    AtService().BufferFree(check);
    // On failure the old job and jobId_ are left as they were, so the user can correct the entry
    // and try again.
    if (!added) {
        task_.SetError(40518);
        AfxMessageBox(KvtString(40518).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Equal lower and upper numbers delete exactly one job. A jobId_ of 0 means there is no
    // earlier job to remove.
    if (jobId_ != 0) AtService().JobDel(nullptr, jobId_, jobId_);
    // Makes a second Apply replace the job just written instead of adding another beside it.
    jobId_ = newId;
    return true;
}

// Leaves the dialog open whatever Write returns, as Write reports its own failure. A later Cancel
// does not bring the replaced job back.
void CAtJobDialog::OnApplyNow() {
    if (GetDlgItemText(IDC_COMMAND).GetLength() > static_cast<int>(kCommandTextLimit)) {
        AfxMessageBox(KvtString(40538).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ReadTrigger();
    Write();
}

void CAtJobDialog::OnOK() {
    // The length is checked before anything is added or deleted, so a refused OK changes nothing.
    if (GetDlgItemText(IDC_COMMAND).GetLength() > static_cast<int>(kCommandTextLimit)) {
        AfxMessageBox(KvtString(40538).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ReadTrigger();
    // A failed write keeps the dialog open with the user's entries, though the trigger already
    // holds the new values by then.
    if (!Write()) return;
    EndDialog(IDOK);
}

} // namespace vyk::kvtsched
