// The scheduled jobs list (see CJobListDlg.h).
#include "services/kvtsched/CJobListDlg.h"

#include <cstdio>
#include <cstdlib>

#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/mfc/module.h"
#include "platform/taskscheduler/task_store.h"
#include "platform/win32/codepage.h"
#include "platform/win32/locale.h"

namespace vyk::kvtsched {
namespace {

// Shows the jobs of the back end in use, Task Scheduler items or AT service jobs, as rows of a
// report list and lets the user delete or edit the selected one. Each row's tag is an index into
// m_rowNames or m_rowIds, which hold the job's lasting identity. CAScheduler acts by position
// instead, so PositionOf looks the identity up afresh before each action. After the action the
// list is filled again, which also resets the buttons.
constexpr UINT kAtColumns = 34349, kTaskColumns = 34350;
constexpr UINT kAtOther = 34347, kAtPeriodic = 34348, kNeverRun = 40514;
constexpr size_t kPartLimit = 259, kAtCommandShown = 128;

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The run as the user writes dates and times: the short date, a blank and the time.
std::string LastRunText(const std::optional<tasksched::RunTime>& run) {
    // A run whose year, month and day are all zero counts as no run, just like a missing one.
    if (!run || (run->year == 0 && run->month == 0 && run->day == 0)) return KvtString(kNeverRun);
    SYSTEMTIME at{};
    at.wYear = static_cast<WORD>(run->year);
    at.wMonth = static_cast<WORD>(run->month);
    at.wDay = static_cast<WORD>(run->day);
    at.wHour = static_cast<WORD>(run->hour);
    at.wMinute = static_cast<WORD>(run->minute);
    at.wSecond = static_cast<WORD>(run->second);
    at.wMilliseconds = static_cast<WORD>(run->milliseconds);
    WCHAR date[64] = {}, time[64] = {};
    // Flags of 0 with a null format select the user's short date. The buffers start zeroed, so a
    // failed call yields an empty part rather than stray characters.
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &at, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &at, nullptr, time, 64);
    return vyk::codepage::Utf16ToUtf8(date) + " " + vyk::codepage::Utf16ToUtf8(time);
}

} // namespace

IMPLEMENT_DYNAMIC(CJobListDlg, CDialog)

CJobListDlg::CJobListDlg(CAScheduler& manager) : CDialog(kJobListTemplate), m_manager(manager) {}

CJobListDlg::~CJobListDlg() = default;

BOOL CJobListDlg::OnInitDialog() {
    ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    CDialog::OnInitDialog();
    // The list control stands where the template keeps its place.
    CWnd* place = GetDlgItem(IDC_JOB_LIST);
    // The fallback equals the rectangle the template gives IDC_JOB_LIST, 10 + 680 and 10 + 250;
    // change the two together.
    const CRect r = place ? place->GetWindowRect() : CRect(10, 10, 690, 260);
    if (place) place->ShowWindow(SW_HIDE);
    m_pList = std::make_unique<forms::ListView>(*GetForm(), FormName() + ".List");
    // The form's units are 15 to the pixel, so a place 680 pixels wide gives a list 10200 wide.
    m_pList->Move(r.left * 15.0, r.top * 15.0, r.Width() * 15.0, r.Height() * 15.0);
    m_pList->SetView(lvwReport);
    // Keeps the chosen row visible while the focus is on one of the buttons that act on it.
    m_pList->SetHideSelection(false);
    // The buttons follow the selection however it moves, with the mouse or the arrow keys.
    m_pList->OnSelectionChange = [this] { UpdateButtons(); };
    m_pList->OnDblClick = [this] { OnProperties(); };
    SetUpColumns(BackEndKind() == 1 ? kTaskColumns : kAtColumns);
    Fill();
    return TRUE;
}

// The base class runs first because it settles m_bEnding; if the dialog stays open, the list must
// stay too. Afterwards List() is null and Fill does nothing.
void CJobListDlg::OnOK() {
    CDialog::OnOK();
    if (m_bEnding) m_pList.reset();
}

void CJobListDlg::OnCancel() {
    CDialog::OnCancel();
    if (m_bEnding) m_pList.reset();
}

// The string alternates titles and percentages, one to a line. From "Name", "40", "Size", "60" the
// first pass takes Name and 40 and leaves the rest for the next; in a list 10200 wide, Name gets
// 4080. A title with no number after it gets width 0.
void CJobListDlg::SetUpColumns(UINT nColumnsString) {
    m_pList->SetExtendedStyle(0x20, 0x20); // full-row selection
    const double width = m_pList->Width();
    std::string spec = KvtString(nColumnsString);
    while (!spec.empty()) {
        const size_t title = spec.find('\n');
        const std::string name = spec.substr(0, title);
        spec = title == std::string::npos ? std::string() : spec.substr(title + 1);
        // strtol stops at the line break, so the rest of the string need not be cut off first.
        const long percent = std::strtol(spec.c_str(), nullptr, 10);
        const size_t next = spec.find('\n');
        spec = next == std::string::npos ? std::string() : spec.substr(next + 1);
        m_pList->ColumnHeaders().Add(-1, "", name, static_cast<double>(static_cast<long>(width) * percent / 100));
    }
}

void CJobListDlg::Fill() {
    if (!m_pList) return;
    if (BackEndKind() == 1) FillFromTaskScheduler();
    else if (BackEndKind() == 2) FillFromAtService();
    // Refilling drops the old selection, so the buttons are brought into line even when no
    // selection event arrives.
    UpdateButtons();
}

void CJobListDlg::FillFromTaskScheduler() {
    m_pList->ListItems().Clear();
    m_rowNames.clear();
    for (const std::string& name : tasksched::EnumWorkItems()) {
        tasksched::WorkItem w;
        // An item that cannot be opened is left out; the rows after it stand one place higher.
        if (!tasksched::LoadWorkItem(name, w)) continue;
        // The count before the add is the zero-based row, and it equals the index at which
        // push_back stores the name below. The two stay in step because a skipped item touches
        // neither.
        const int row = m_pList->ListItems().Count();
        forms::ListItem& item = m_pList->ListItems().Add(-1, "", Cut(w.application, kPartLimit) + " " + Cut(w.parameters, kPartLimit));
        item.SetSubItems(1, w.comment);
        item.SetSubItems(2, w.creator);
        item.SetSubItems(3, LastRunText(w.lastRun));
        item.SetSubItems(4, std::to_string(w.exitCode));
        item.SetSubItems(5, std::to_string(w.triggers.size()));
        item.SetTag(std::to_string(row));
        m_rowNames.push_back(name);
    }
}

void CJobListDlg::FillFromAtService() {
    m_pList->ListItems().Clear();
    m_rowIds.clear();
    // The walk is finished before any row is added. A false return is a failure and is recorded,
    // but the jobs read so far are still shown; a true return without a job is the normal end.
    std::vector<AtRecord> jobs;
    for (long i = 0;; ++i) {
        std::optional<AtRecord> job;
        if (!WalkAtJobs(i, job)) {
            m_manager.SetError(40511);
            break;
        }
        if (!job) break;
        jobs.push_back(*job);
    }
    for (const AtRecord& job : jobs) {
        const int row = m_pList->ListItems().Count();
        char time[16];
        // jobTime counts milliseconds from midnight: 34200000 gives hour 9, and the remaining
        // 1800000 gives minute 30.
        std::snprintf(time, sizeof time, "%02u:%02u", job.jobTime / 3600000u, (job.jobTime % 3600000u) / 60000u);
        forms::ListItem& item = m_pList->ListItems().Add(-1, "", Cut(job.command, kAtCommandShown));
        item.SetSubItems(1, time);
        item.SetSubItems(2, KvtString(job.flags == 1 ? kAtPeriodic : kAtOther));
        item.SetTag(std::to_string(row));
        m_rowIds.push_back(job.jobId);
    }
}

void CJobListDlg::UpdateButtons() {
    const bool selected = SelectedRow() >= 0;
    if (CWnd* b = GetDlgItem(IDC_JOB_DELETE)) b->EnableWindow(selected);
    if (CWnd* b = GetDlgItem(IDC_JOB_PROPERTIES)) b->EnableWindow(selected);
}

int CJobListDlg::SelectedRow() const {
    if (!m_pList) return -1;
    // ListItems counts from 1 while the tags count from 0, so the tag is returned and not i.
    for (int i = 1; i <= m_pList->ListItems().Count(); ++i) {
        const forms::ListItem& item = m_pList->ListItems()(i);
        if (item.Selected()) return std::atoi(item.Tag().c_str());
    }
    return -1;
}

// Row and position can differ even when nothing has changed, because items that failed to load
// have a position but no row.
long CJobListDlg::PositionOf(int row) const {
    if (BackEndKind() == 1) {
        if (row < 0 || static_cast<size_t>(row) >= m_rowNames.size()) return -1;
        // Enumerated anew on purpose: the names kept at the last fill tell which job is meant, not
        // where it now stands.
        const auto names = tasksched::EnumWorkItems();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == m_rowNames[static_cast<size_t>(row)]) return static_cast<long>(i);
        return -1;
    }
    if (row < 0 || static_cast<size_t>(row) >= m_rowIds.size()) return -1;
    for (long i = 0;; ++i) {
        std::optional<AtRecord> job;
        // A failed walk and the end of the list both give -1, so the caller treats an unreadable
        // service like a job that is gone.
        if (!WalkAtJobs(i, job) || !job) return -1;
        if (job->jobId == m_rowIds[static_cast<size_t>(row)]) return i;
    }
}

BOOL CJobListDlg::OnCmdMsg(UINT nID) {
    switch (nID) {
    case IDC_JOB_DELETE: OnDelete(); return TRUE;
    case IDC_JOB_PROPERTIES: OnProperties(); return TRUE;
    case IDC_JOB_REFRESH: Fill(); return TRUE;
    default: return CDialog::OnCmdMsg(nID);
    }
}

// The pointer to member lets deletion and editing share one path; only the action and the message
// for a vanished job differ.
void CJobListDlg::OnDelete() { ActOnSelectedJob(&CAScheduler::Delete, BackEndKind() == 1 ? 40516 : 40510); }

void CJobListDlg::OnProperties() { ActOnSelectedJob(&CAScheduler::EditAt, BackEndKind() == 1 ? 40516 : 40521); }

void CJobListDlg::ActOnSelectedJob(bool (CAScheduler::*act)(long), unsigned goneText) {
    const int row = SelectedRow();
    if (row >= 0) {
        // The row's own job: another program may have changed the list since the fill.
        const long position = PositionOf(row);
        if (position < 0) m_manager.SetError(goneText);
        else (m_manager.*act)(position);
    }
    // Runs whether the action worked, failed or was never tried, so the rows show the back end's
    // present state.
    Fill();
}

} // namespace vyk::kvtsched
