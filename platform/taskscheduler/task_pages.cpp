// The work item's pages and the work-item dialog (see task_pages.h).
#include "platform/taskscheduler/task_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/module.h"
#include "platform/mfc/msgbox.h"

namespace vyk::tasksched {
namespace {

using vyk::mfc::ControlKind;
using vyk::mfc::DialogItem;

// Shows a work item in a three-page property sheet and saves what the person changes. The dialog
// templates are registered once, on the first use of PagesModule. All pages share one copy of the
// item, held by the sheet: OnInitDialog fills the controls from it and OnApply writes them back,
// while the task and schedule pages refuse bad input in OnKillActive. The sheet then merges in the
// run results found on disk and stores the copy. ShowWorkItemPages hands the copy to its caller
// only once a save has succeeded.
constexpr UINT kTaskPage = 1, kSchedulePage = 2, kSettingsPage = 3;
// The order matters: the index is both the offset from kPageFirstWeekday and the bit number in
// daysOfTheWeek, so Sunday is bit 0.
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Takes a width and height where CRect wants edges: x 90 with cx 300 gives a right edge of 390.
DialogItem Item(int id, ControlKind kind, std::string text, LONG x, LONG y, LONG cx, LONG cy) {
    return DialogItem{id, kind, std::move(text), CRect(x, y, x + cx, y + cy), 0};
}

HINSTANCE PagesModule() {
    // A static initializer runs once even when threads race to the first call, so the templates
    // are registered a single time.
    static HINSTANCE module = [] {
        using K = ControlKind;
        HINSTANCE m = vyk::mfc::RegisterResourceModule("mstask");
        vyk::mfc::DialogTemplate task;
        task.caption = "Task";
        task.size = CSize{400, 260};
        task.items = {Item(-1, K::Static, "&Run:", 10, 12, 80, 16),      Item(kPageRun, K::Edit, "", 90, 10, 300, 20),
                      Item(-1, K::Static, "&Comments:", 10, 42, 80, 16), Item(kPageComment, K::Edit, "", 90, 40, 300, 20),
                      Item(-1, K::Static, "R&un as:", 10, 72, 80, 16),   Item(kPageAccount, K::Edit, "", 90, 70, 200, 20),
                      Item(kPageEnabled, K::CheckBox, "&Enabled (scheduled task runs at specified time)", 10, 110, 380, 18)};
        vyk::mfc::RegisterDialogTemplate(m, kTaskPage, task);
        vyk::mfc::DialogTemplate schedule;
        schedule.caption = "Schedule";
        schedule.size = CSize{400, 260};
        schedule.items = {Item(kPageOnce, K::RadioButton, "&Once", 10, 10, 90, 18),
                          Item(kPageDaily, K::RadioButton, "&Daily", 100, 10, 90, 18),
                          Item(kPageWeekly, K::RadioButton, "&Weekly", 190, 10, 90, 18),
                          Item(kPageMonthly, K::RadioButton, "&Monthly", 280, 10, 90, 18),
                          Item(-1, K::Static, "Start &time:", 10, 42, 90, 16),
                          Item(kPageStartTime, K::Edit, "", 100, 40, 80, 20),
                          Item(-1, K::Static, "Start da&te:", 200, 42, 90, 16),
                          Item(kPageStartDate, K::Edit, "", 290, 40, 100, 20),
                          Item(-1, K::Static, "E&very (days or weeks):", 10, 72, 150, 16),
                          Item(kPageEvery, K::Edit, "", 160, 70, 50, 20),
                          Item(-1, K::Static, "Days of the mont&h:", 10, 102, 150, 16),
                          Item(kPageMonthDays, K::Edit, "", 160, 100, 230, 20)};
        // Lays the boxes out four to a row: Friday (5) falls in column 1 of row 1, at x 105 and y
        // 162. The seven control ids must be consecutive.
        for (int d = 0; d < 7; ++d)
            schedule.items.push_back(Item(kPageFirstWeekday + d, K::CheckBox, kWeekdays[d], 10 + (d % 4) * 95, 140 + (d / 4) * 22, 90, 18));
        vyk::mfc::RegisterDialogTemplate(m, kSchedulePage, schedule);
        vyk::mfc::DialogTemplate settings;
        settings.caption = "Settings";
        settings.size = CSize{400, 260};
        settings.items = {Item(kPageDeleteWhenDone, K::CheckBox, "&Delete the task if it is not scheduled to run again", 10, 10, 380, 18),
                          Item(kPageOnlyIfLoggedOn, K::CheckBox, "&Only start the task if the user is logged on", 10, 34, 380, 18)};
        vyk::mfc::RegisterDialogTemplate(m, kSettingsPage, settings);
        return m;
    }();
    return module;
}

std::string Text(const CWnd& page, int id) { return page.GetDlgItemText(id).GetString(); }

// Strips blanks only, not tabs. A text of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A whole number of the text, nothing else but blanks around it.
bool WholeNumber(const std::string& text, long& value) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    // Nine digits at most keeps the value within even a 32-bit long, so strtol cannot overflow.
    // Signs were refused above, and value stays untouched on failure.
    if (t.size() > 9) return false;
    value = std::strtol(t.c_str(), nullptr, 10);
    return true;
}

// "1,15,31" as day bits; false for an empty list or a day outside 1-31.
bool MonthDays(const std::string& text, std::uint32_t& days) {
    days = 0;
    size_t start = 0;
    // The <= makes a trailing comma yield one more, empty piece, which WholeNumber refuses; an
    // empty text fails the same way. "1,15" sets bits 0 and 14, giving 0x4001. On failure days may
    // already hold the bits of earlier pieces.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        long d = 0;
        if (!WholeNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), d) || d < 1 || d > 31)
            return false;
        days |= 1u << (d - 1);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return days != 0;
}

// The reverse of MonthDays, in ascending order and without repeats, so "15,1,15" comes back as
// "1,15". No bits give an empty text.
std::string MonthDaysText(std::uint32_t days) {
    std::string out;
    for (int d = 1; d <= 31; ++d)
        if ((days >> (d - 1)) & 1u) out += (out.empty() ? "" : ",") + std::to_string(d);
    return out;
}

// Refuses the page with a message, keeping it open.
BOOL Refuse(const char* message) {
    // The FALSE that follows lets a page handler show the message and refuse in one return
    // statement.
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// Edits the command line, comment, account and enabled state. The program and its parameters share
// one edit field, joined on opening and split again on applying.
class CWorkItemTaskPage : public CPropertyPage {
    DECLARE_DYNAMIC(CWorkItemTaskPage)

public:
    explicit CWorkItemTaskPage(WorkItem& item) : CPropertyPage(kTaskPage), m_item(item) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        const std::string run = m_item.parameters.empty() ? m_item.application : m_item.application + " " + m_item.parameters;
        SetDlgItemText(kPageRun, run.c_str());
        SetDlgItemText(kPageComment, m_item.comment.c_str());
        SetDlgItemText(kPageAccount, m_item.account.c_str());
        // The stored flag means disabled while the box says enabled, so the two are opposites here
        // and in OnApply.
        CheckDlgButton(kPageEnabled, (m_item.flags & kTaskFlagDisabled) ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
    }
    BOOL OnKillActive() override {
        // Trims as OnApply does, so a field of blanks counts as empty.
        if (Trimmed(Text(*this, kPageRun)).empty()) return Refuse("Enter the program that the task runs.");
        return TRUE;
    }
    BOOL OnApply() override {
        // A quoted program keeps its quotes; one blank parts it from its parameters.
        const std::string run = Trimmed(Text(*this, kPageRun));
        size_t end = run.find(' ');
        // A quoted program ends at its closing quote, so blanks inside it do not split it: "C:\a
        // b\c.exe" /x gives the program with its quotes and the parameters /x. Without a closing
        // quote the whole text is the program.
        if (!run.empty() && run[0] == '"') {
            const size_t close = run.find('"', 1);
            end = close == std::string::npos ? run.size() : close + 1;
        }
        // When no blank was found, end is npos; this brings it down to the text's length, which
        // the next lines take as "no parameters".
        end = std::min(end, run.size());
        m_item.application = run.substr(0, end);
        // Drops just the one blank that OnInitDialog puts in, so further blanks stay with the
        // parameters and the text reads the same when shown again.
        m_item.parameters = end < run.size() ? run.substr(end + (run[end] == ' ' ? 1 : 0)) : std::string();
        m_item.comment = Text(*this, kPageComment);
        m_item.account = Trimmed(Text(*this, kPageAccount));
        if (IsDlgButtonChecked(kPageEnabled) == BST_CHECKED) m_item.flags &= ~kTaskFlagDisabled;
        else m_item.flags |= kTaskFlagDisabled;
        return CPropertyPage::OnApply();
    }

private:
    // Refers to the sheet's own copy, which must outlive the page.
    WorkItem& m_item;
};
IMPLEMENT_DYNAMIC(CWorkItemTaskPage, CPropertyPage)

class CWorkItemSchedulePage : public CPropertyPage {
    DECLARE_DYNAMIC(CWorkItemSchedulePage)

public:
    explicit CWorkItemSchedulePage(WorkItem& item) : CPropertyPage(kSchedulePage), m_item(item) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        Trigger t;
        if (!m_item.triggers.empty()) {
            // The page shows and edits the first trigger only; later ones in the list are left
            // alone.
            t = m_item.triggers[0];
        } else {
            // An item without triggers gets the current minute as a suggestion. It is not stored
            // until a kind is chosen and the page is applied.
            const Minute now = CurrentMinute();
            t.beginYear = now.year, t.beginMonth = now.month, t.beginDay = now.day;
            t.startHour = now.hour, t.startMinute = now.minute;
        }
        // Kinds the page does not offer stay as they are unless the person chooses one.
        const int radio = t.type == 0 ? kPageOnce : t.type == 1 ? kPageDaily : t.type == 2 ? kPageWeekly : t.type == 3 ? kPageMonthly : 0;
        // For a kind the page does not offer, radio is 0 and no button is checked; Kind then gives
        // -1 and OnApply leaves the trigger alone.
        for (int r : {kPageOnce, kPageDaily, kPageWeekly, kPageMonthly}) CheckDlgButton(r, r == radio ? BST_CHECKED : BST_UNCHECKED);
        char time[16], date[16];
        std::snprintf(time, sizeof time, "%02d:%02d", t.startHour, t.startMinute);
        // The same form that Read expects back from the field.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.beginYear, t.beginMonth, t.beginDay);
        SetDlgItemText(kPageStartTime, time);
        SetDlgItemText(kPageStartDate, date);
        // One field serves both intervals, in days or in weeks depending on the kind. Anything
        // below 1 is shown as 1, which Read accepts.
        const int every = t.type == 1 ? t.daysInterval : t.type == 2 ? t.weeksInterval : 1;
        SetDlgItemText(kPageEvery, std::to_string(every > 0 ? every : 1).c_str());
        SetDlgItemText(kPageMonthDays, MonthDaysText(t.days).c_str());
        for (int d = 0; d < 7; ++d) CheckDlgButton(kPageFirstWeekday + d, (t.daysOfTheWeek >> d) & 1 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    BOOL OnKillActive() override {
        Trigger t;
        // Reads into a trigger that is thrown away: leaving the page checks the values without
        // changing the item.
        if (!Read(t, true)) return FALSE;
        return TRUE;
    }
    BOOL OnApply() override {
        Trigger t;
        if (Kind() < 0) return CPropertyPage::OnApply();
        // Read starts from the stored trigger, so the fields it does not set survive the
        // replacement below.
        if (!Read(t, true)) return FALSE;
        if (m_item.triggers.empty()) m_item.triggers.push_back(t);
        else m_item.triggers[0] = t;
        return CPropertyPage::OnApply();
    }

private:
    // The chosen kind: 0 once, 1 daily, 2 weekly, 3 monthly; -1 none chosen.
    int Kind() const {
        // The position in this array is the number stored as the trigger's type, so the order must
        // match the one OnInitDialog decodes.
        const int radios[] = {kPageOnce, kPageDaily, kPageWeekly, kPageMonthly};
        for (int k = 0; k < 4; ++k)
            if (IsDlgButtonChecked(radios[k]) == BST_CHECKED) return k;
        return -1;
    }
    // The page's trigger over the stored one; false (with a message when tell) for a bad value.
    bool Read(Trigger& t, bool tell) {
        t = m_item.triggers.empty() ? Trigger{} : m_item.triggers[0];
        const int kind = Kind();
        // With no kind chosen nothing is checked, and t stays the stored trigger.
        if (kind < 0) return true;
        auto refuse = [&](const char* text) {
            if (tell) Refuse(text);
            return false;
        };
        int hour = 0, minute = 0;
        if (!ParsePageTime(Text(*this, kPageStartTime), hour, minute)) return refuse("Enter the start time as hh:mm.");
        // ParseMinute is given a date with a time, so midnight is added; only the date part of the
        // result is used.
        const auto date = ParseMinute(Trimmed(Text(*this, kPageStartDate)) + " 00:00");
        if (!date) return refuse("Enter the start date as YYYY-MM-DD.");
        long every = 1;
        // The interval is checked only for the kinds that use it, so a stray value there does not
        // block a one-time or monthly task.
        if ((kind == 1 || kind == 2) && (!WholeNumber(Text(*this, kPageEvery), every) || every < 1 || every > 999))
            return refuse("Enter how many days or weeks apart the task runs (1 to 999).");
        int weekdays = 0;
        // Monday and Wednesday, bits 1 and 3, give 2 + 8 = 10.
        for (int d = 0; d < 7; ++d)
            if (IsDlgButtonChecked(kPageFirstWeekday + d) == BST_CHECKED) weekdays |= 1 << d;
        if (kind == 2 && weekdays == 0) return refuse("Choose the days of the week on which the task runs.");
        std::uint32_t days = 0;
        if (kind == 3 && !MonthDays(Text(*this, kPageMonthDays), days)) return refuse("Enter the days of the month (1 to 31, separated by commas).");
        // Reached only when every check has passed. Fields of the other kinds are cleared below,
        // so a weekly task turned monthly keeps no weekdays or week interval.
        t.type = kind;
        t.startHour = hour, t.startMinute = minute;
        t.beginYear = date->year, t.beginMonth = date->month, t.beginDay = date->day;
        t.daysInterval = kind == 1 ? static_cast<int>(every) : 0;
        t.weeksInterval = kind == 2 ? static_cast<int>(every) : 0;
        t.daysOfTheWeek = kind == 2 ? weekdays : 0;
        t.days = kind == 3 ? days : 0;
        // A monthly trigger keeps the months it already had, since the page has no control for
        // them. With none stored it gets 4095, the twelve low bits, one for each month.
        t.months = kind == 3 ? (t.months ? t.months : 4095) : 0;
        t.whichWeek = 0;
        return true;
    }

    WorkItem& m_item;
};
IMPLEMENT_DYNAMIC(CWorkItemSchedulePage, CPropertyPage)

class CWorkItemSettingsPage : public CPropertyPage {
    DECLARE_DYNAMIC(CWorkItemSettingsPage)

public:
    explicit CWorkItemSettingsPage(WorkItem& item) : CPropertyPage(kSettingsPage), m_item(item) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        CheckDlgButton(kPageDeleteWhenDone, (m_item.flags & kTaskFlagDeleteWhenDone) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kPageOnlyIfLoggedOn, (m_item.flags & kRunOnlyIfLoggedOnFlag) ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    BOOL OnApply() override {
        // Changes just the given bit, so the other flags stay, among them the disabled flag that
        // the task page sets in the same item.
        auto flag = [&](int box, std::uint32_t bit) {
            if (IsDlgButtonChecked(box) == BST_CHECKED) m_item.flags |= bit;
            else m_item.flags &= ~bit;
        };
        flag(kPageDeleteWhenDone, kTaskFlagDeleteWhenDone);
        flag(kPageOnlyIfLoggedOn, kRunOnlyIfLoggedOnFlag);
        return CPropertyPage::OnApply();
    }

private:
    static constexpr std::uint32_t kRunOnlyIfLoggedOnFlag = 0x2000;
    WorkItem& m_item;
};
IMPLEMENT_DYNAMIC(CWorkItemSettingsPage, CPropertyPage)

class CWorkItemSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CWorkItemSheet)

public:
    // The pages are bound to the sheet's copy, not to the caller's item, so cancelling leaves the
    // caller's item as it was. m_copy is declared before the pages and is therefore built first
    // and destroyed last.
    CWorkItemSheet(WorkItem& item, std::string caption)
        : m_copy(item), m_caption(std::move(caption)), m_task(m_copy), m_schedule(m_copy), m_settings(m_copy) {
        AddPage(&m_task);
        AddPage(&m_schedule);
        AddPage(&m_settings);
    }
    // Calling PagesModule here makes sure that the templates are registered before the dialog is
    // built from them.
    INT_PTR DoModal() override { return DoModalWith(PagesModule()); }
    BOOL OnInitDialog() override {
        SetWindowText(m_caption.c_str());
        return CPropertySheet::OnInitDialog();
    }
    BOOL OnCmdMsg(UINT nID) override {
        // Apply saves and keeps the sheet open. TRUE is returned even when a page refuses, so the
        // command does not go on to the base class.
        if (nID == ID_APPLY_NOW) {
            if (DoApply()) Save();
            return TRUE;
        }
        if (nID == IDOK) {
            // Saves only after DoApply has succeeded and closes only after the save has, so a
            // refused value or a failed save leaves the sheet open with the person's edits.
            if (DoApply() && Save()) EndDialog(IDOK);
            return TRUE;
        }
        return CPropertySheet::OnCmdMsg(nID);
    }
    // Stays true after one successful save, even if the sheet is cancelled later.
    bool Saved() const { return m_saved; }
    const WorkItem& Item() const { return m_copy; }

private:
    bool Save() {
        // What the service wrote since the item was read (its last run, its exit code) stays.
        WorkItem onDisk;
        // When the item cannot be loaded, the copy's own run results are kept and saved.
        if (LoadWorkItem(m_copy.name, onDisk)) {
            m_copy.lastRun = onDisk.lastRun;
            m_copy.exitCode = onDisk.exitCode;
        }
        if (!SaveWorkItem(m_copy)) {
            Refuse("The task cannot be saved.");
            return false;
        }
        m_saved = true;
        return true;
    }

    WorkItem m_copy;
    std::string m_caption;
    CWorkItemTaskPage m_task;
    CWorkItemSchedulePage m_schedule;
    CWorkItemSettingsPage m_settings;
    bool m_saved = false;
};
IMPLEMENT_DYNAMIC(CWorkItemSheet, CPropertySheet)

} // namespace

bool ParsePageTime(const std::string& text, int& hour, int& minute) {
    const std::string t = Trimmed(text);
    const size_t colon = t.find(':');
    // Wants one or two characters before the colon and exactly two after it: "7:05" passes, while
    // "7:5" and "007:05" do not.
    if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() - colon - 1 != 2) return false;
    long h = 0, m = 0;
    // The results go through locals, so hour and minute are untouched when the text is refused.
    if (!WholeNumber(t.substr(0, colon), h) || !WholeNumber(t.substr(colon + 1), m) || h > 23 || m > 59) return false;
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    return true;
}

int ShowWorkItemPages(WorkItem& item, const std::string& caption) {
    CWorkItemSheet sheet(item, caption);
    const INT_PTR result = sheet.DoModal();
    // Gives -1 when the dialog failed with nothing saved, 0 when it closed without a save, and 1
    // after a save. A save made with Apply counts even if the sheet was then cancelled.
    if (result == -1 && !sheet.Saved()) return -1;
    if (!sheet.Saved()) return 0;
    item = sheet.Item();
    return 1;
}

bool EditWorkItem(const std::string& name) {
    WorkItem item;
    if (!LoadWorkItem(name, item)) return false;
    // The result is not passed on: true from this function means that the item was found and
    // loaded, not that it was changed.
    ShowWorkItemPages(item, name);
    return true;
}

} // namespace vyk::tasksched
