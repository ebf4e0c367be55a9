// The schedule manager on the AT service back end, and its service control and AT job dialogs.
#include "services/kvtsched/CSchedulerDialogs.h"
#include "services/kvtsched/CJobListDlg.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ListView.h"

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/taskscheduler/at_store.h"
#include "platform/taskscheduler/tests/FakeCrontab.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "platform/winsock/library.h"

// Drives the schedule manager through its automation object and compares what it reports with what
// lies in the AT job store. Each fixture test registers the component first, then creates the
// manager, adds jobs through AddJob where it needs them, and scripts the dialog that a manager
// call will open. Tests of the AT back end call WithoutTaskScheduler before creating the manager;
// the two control dialog tests leave that setting alone and work on a fake crontab. The handler
// for a dialog must be set before the call that shows it, because that call returns only once the
// dialog is closed. The last test checks the time parser on its own.
extern "C" HRESULT DllRegisterServer();

namespace vyk::kvtsched {
namespace {

using vyk::com::Object;

class ScheduleManagerTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override { ASSERT_EQ(DllRegisterServer(), S_OK); }
    // A machine whose jobs live in the AT service only.
    static void WithoutTaskScheduler() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\vyk\\Task Scheduler", &key), ERROR_SUCCESS);
        // The length 2 counts the character 0 and its terminating null, as a REG_SZ value
        // requires.
        ASSERT_EQ(RegSetValueExA(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static Object Manager() { return vyk::com::CreateObject("Kvtsched.Scheduler"); }
    // Adds a job through the objects as VykBv does; the trigger's values by name.
    static bool AddJob(Object& manager, const std::string& command, const std::vector<std::pair<const char*, int>>& values) {
        Object task = Object::FromVariant(manager.Call("Add"));
        task.Let("CommandLine", command);
        // Apply answers true on failure, so a true result ends the helper with false. The task is
        // applied once before it gets a trigger and again at the end, after the trigger itself has
        // been applied.
        if (::CBool(task.Call("Apply"))) return false;
        Object trigger = Object::FromVariant(task.Call("Add"));
        for (const auto& [name, value] : values) trigger.Let(name, value);
        if (::CBool(trigger.Call("Apply"))) return false;
        return !::CBool(task.Call("Apply"));
    }
    // An unreadable store gives an empty list here, so tests check the size before they look at an
    // entry.
    static std::vector<tasksched::AtJob> Jobs() { return tasksched::ReadAtJobs().value_or(std::vector<tasksched::AtJob>{}); }
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
};

TEST_F(ScheduleManagerTest, WithoutTheTaskSchedulerTheJobsAreTheATServices) {
    WithoutTaskScheduler();
    Object manager = Manager();
    EXPECT_FALSE(::CBool(manager.Get("Installed")));
    EXPECT_EQ(::CStr(manager.Get("ErrorMessage")), KvtString(40513));
    EXPECT_EQ(BackEndKind(), 2);

    // The trigger's day mask has Monday in bit 0, so 5 = 1 + 4 is Monday and Wednesday. It reaches
    // the store and comes back below unchanged.
    ASSERT_TRUE(AddJob(manager, "prog weekly", {{"StartHour", 13}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 5}}));
    const tasksched::Minute today = Today();
    ASSERT_TRUE(AddJob(manager, "prog today", {{"StartHour", 23}, {"StartMinute", 59}, {"TriggerType", 0},
                                               {"BeginYear", today.year}, {"BeginMonth", today.month}, {"BeginDay", today.day}}));
    // A one-time job in another month would run on the wrong date: refused.
    EXPECT_FALSE(AddJob(manager, "prog later", {{"TriggerType", 0}, {"BeginYear", today.year + 1}, {"BeginMonth", 1}, {"BeginDay", 5}}));

    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    // The store keeps milliseconds since midnight: 13:05 is 785 minutes, and 785 * 60000 =
    // 47100000.
    EXPECT_EQ(jobs[0].jobTime, 47100000u);
    EXPECT_EQ(jobs[0].daysOfWeek, 5u); // Monday and Wednesday in the AT order
    // Flag 1 marks a job that repeats; the one-time job below has 0.
    EXPECT_EQ(jobs[0].flags, 1u);
    // A one-time job is kept as a day of the month only, with day 1 in bit 0: the 15th would be 1
    // << 14. Month and year have no place in it.
    EXPECT_EQ(jobs[1].daysOfMonth, 1u << (today.day - 1));
    EXPECT_EQ(jobs[1].flags, 0u);

    EXPECT_EQ(::CLng(manager.Get("Count")), 2);
    Object task = Object::FromVariant(manager.Call("Task", 0));
    EXPECT_EQ(::CStr(task.Get("CommandLine")), "prog weekly");
    EXPECT_EQ(::CLng(task.Get("TrigCount")), 1);
    Object trigger = Object::FromVariant(task.Call("Trigger", 0));
    EXPECT_EQ(::CLng(trigger.Get("TriggerType")), 2);
    EXPECT_EQ(::CLng(trigger.Get("DaysOfTheWeek")), 5);
    EXPECT_EQ(::CLng(trigger.Get("StartHour")), 13);
    // The same index was read just above; a second request on the same task object gives Nothing,
    // so a caller has to keep the trigger it got first.
    EXPECT_TRUE(Object::FromVariant(task.Call("Trigger", 0)).IsNothing()) << "an AT job has one trigger";
    // True again means failure: the single trigger of an AT job cannot be deleted apart from the
    // job.
    EXPECT_TRUE(::CBool(task.Call("Delete", 0)));
    Object second = Object::FromVariant(manager.Call("Task", 1));
    // Index 1 on a fresh task gives an object, but one not filled from the job: its hour is 0
    // although the job starts at 23:59.
    EXPECT_EQ(::CLng(Object::FromVariant(second.Call("Trigger", 1)).Get("StartHour")), 0);

    // Deleting the first job leaves "prog today" as the only one. An index past the end also
    // answers false, so false does not prove that a job was removed.
    EXPECT_FALSE(::CBool(manager.Call("Delete", 0)));
    EXPECT_FALSE(::CBool(manager.Call("Delete", 5))); // past the end: nothing to delete
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].command, "prog today");
}

TEST_F(ScheduleManagerTest, ControlDialogShowsTheServiceAndStartsAndStopsIt) {
    vyktest::FakeCrontab cron(machine_.Path());
    // With the clock set by hand, the dialog's timed refresh happens only in the Advance calls,
    // and the state can be read at known moments.
    forms::MessageLoop::Get().UseManualClock(0);
    Object manager = Manager();
    std::vector<std::string> seen;
    host.WhenShownModally("CSchedulerControlDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        // Joins back end, service state and the two buttons into one line, with a dash for a
        // disabled button, so that each moment is compared as a whole.
        auto state = [&] {
            return std::string(d->GetDlgItemText(IDC_BACKEND_TEXT).GetString()) + " " +
                   d->GetDlgItemText(IDC_STATE_TEXT).GetString() + " " +
                   (d->GetDlgItem(IDC_START)->IsWindowEnabled() ? "start" : "-") + " " +
                   (d->GetDlgItem(IDC_STOP)->IsWindowEnabled() ? "stop" : "-");
        };
        seen.push_back(state());
        d->GetDlgItem(IDC_START)->GetControl()->UserClick();
        forms::MessageLoop::Get().Advance(500);
        seen.push_back(state());
        d->GetDlgItem(IDC_STOP)->GetControl()->UserClick();
        forms::MessageLoop::Get().Advance(500);
        seen.push_back(state());
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    manager.Call("Control");
    forms::MessageLoop::Get().UseRealClock();
    EXPECT_EQ(seen, (std::vector<std::string>{"MS Task SERVICE_STOPPED start -", "MS Task SERVICE_RUNNING - stop",
                                              "MS Task SERVICE_STOPPED start -"}));
    // Starting and then stopping leaves no entry behind in the crontab.
    EXPECT_EQ(cron.Text(), "");
}

TEST_F(ScheduleManagerTest, ControlDialogWithAnUnreadableStateDisablesBoth) {
    vyktest::FakeCrontab cron(machine_.Path(), /*broken=*/true);
    forms::MessageLoop::Get().UseManualClock(0);
    Object manager = Manager();
    std::string state, failure;
    // Both start as true, so the checks for false below can pass only if the handler ran and found
    // the buttons disabled.
    bool start = true, stop = true;
    host.WhenShownModally("CSchedulerControlDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        forms::MessageLoop::Get().Advance(500);
        state = d->GetDlgItemText(IDC_STATE_TEXT).GetString();
        failure = d->GetDlgItemText(IDC_FAILURE_TEXT).GetString();
        start = d->GetDlgItem(IDC_START)->IsWindowEnabled();
        stop = d->GetDlgItem(IDC_STOP)->IsWindowEnabled();
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    manager.Call("Control");
    forms::MessageLoop::Get().UseRealClock();
    EXPECT_EQ(state, "Undefined");
    EXPECT_EQ(failure, KvtString(40512));
    EXPECT_FALSE(start);
    EXPECT_FALSE(stop);
}

TEST_F(ScheduleManagerTest, ATJobDialogShowsTheJobAndReplacesItOnlyAfterTheNewOneIsThere) {
    WithoutTaskScheduler();
    Object manager = Manager();
    // 1, 4 and 16 are bits 0, 2 and 4, which the dialog shows as ticks in the first, third and
    // fifth weekday boxes.
    ASSERT_TRUE(AddJob(manager, "prog job", {{"StartHour", 7}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 1 | 4 | 16}}));
    const std::uint32_t old = Jobs().at(0).id;

    // Monday, Wednesday and Friday shown; the job becomes monthly on the 1st and the 31st. Apply
    // now and then OK leave one job, with what OK saw.
    std::vector<int> ticked;
    host.WhenShownModally("CAtJobDialog", [&](forms::Form& form) {
        auto* d = static_cast<CAtJobDialog*>(CDialog::FromForm(form));
        for (int box : kWeekdayBoxes) ticked.push_back(static_cast<int>(d->IsDlgButtonChecked(box)));
        EXPECT_STREQ(d->GetDlgItemText(IDC_TIME).GetString(), "07:05");
        d->GetDlgItem(IDC_MONTHLY)->GetControl()->UserClick();
        d->GetDlgItem(IDC_FIRST_DAY)->GetControl()->UserClick();
        // Button ids count from 0 and days from 1, so offset 30 is the 31st, and DayPressed takes
        // the day itself.
        d->GetDlgItem(IDC_FIRST_DAY + 30)->GetControl()->UserClick();
        EXPECT_TRUE(d->DayPressed(1) && d->DayPressed(31) && !d->DayPressed(2));
        // Applying stores the monthly job but leaves the dialog up. OK then has to replace that
        // new job and not the one first loaded, or two jobs would remain.
        d->GetDlgItem(IDC_APPLY_NOW)->GetControl()->UserClick();
        d->SetDlgItemText(IDC_TIME, "930");
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_FALSE(::CBool(manager.Call("Edit", 0)));
    EXPECT_EQ(ticked, (std::vector<int>{1, 0, 1, 0, 1, 0, 0}));
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // A replaced job is a new entry with its own id, so an id taken before an edit no longer finds
    // the job.
    EXPECT_NE(jobs[0].id, old);
    EXPECT_EQ(jobs[0].command, "prog job");
    // The 1st is bit 0 and the 31st is bit 30. The time 930 is 570 minutes, stored as 34200000
    // milliseconds.
    EXPECT_EQ(jobs[0].daysOfMonth, 1u | (1u << 30));
    EXPECT_EQ(jobs[0].jobTime, (9 * 60 + 30) * 60000u);

    // An add the service refuses keeps the old job and says so.
    host.ClearRecord();
    host.WhenShownModally("CAtJobDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        d->SetDlgItemText(IDC_COMMAND, "");
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
        // A refused add keeps the dialog open after OK, so the handler has to cancel it or the
        // Edit call would not return.
        EXPECT_TRUE(form.Visible());
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    manager.Call("Edit", 0);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    ASSERT_EQ(Jobs().size(), 1u);
    // The same id shows that the old entry was never removed, not removed and added again.
    EXPECT_EQ(Jobs()[0].id, jobs[0].id);
}

// The day buttons of a weekly job are disabled: each shows its number in grey at its face's top
// left; a monthly job's days, enabled, show theirs in the middle.
TEST_F(ScheduleManagerTest, ATJobDialogDrawsDisabledDaysAtTheTopLeftEnabledOnesCentredAndNoDayFocused) {
    WithoutTaskScheduler();
    Object manager = Manager();
    ASSERT_TRUE(AddJob(manager, "prog job", {{"StartHour", 7}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 1}}));
    struct Seen {
        forms::DrawnShape text;
        bool found = false;
    };
    // Has the button draw itself on a 40 by 30 face and picks the text out of the recorded shapes.
    // The disabled state is taken from the control, so the same call serves before and after the
    // switch to monthly.
    auto draw = [](CWnd& day) {
        forms::DrawItemRequest request;
        request.width = 40;
        request.height = 30;
        request.disabled = !day.GetControl()->Enabled();
        vyk::mfc::DrawOwnerItem(day, request);
        Seen seen;
        for (const forms::DrawnShape& shape : request.shapes)
            if (shape.kind == forms::DrawnShape::Kind::Text) seen = {shape, true};
        return seen;
    };
    Seen weekly, monthly, focused;
    host.WhenShownModally("CAtJobDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        // Offset 19 is the button of day 20.
        weekly = draw(*d->GetDlgItem(IDC_FIRST_DAY + 19));
        d->GetDlgItem(IDC_MONTHLY)->GetControl()->UserClick();
        monthly = draw(*d->GetDlgItem(IDC_FIRST_DAY + 19));
        // A day clicked has the window's focus, but the day takes its focus messages without
        // passing them on, so it never draws itself focused (thin and underlined).
        d->GetDlgItem(IDC_FIRST_DAY + 19)->GetControl()->FocusByPerson();
        forms::DrawItemRequest request;
        request.width = 40;
        request.height = 30;
        // The request asks for a focused drawing outright, so a plain result comes from the
        // button's own record of its focus.
        request.focus = true;
        vyk::mfc::DrawOwnerItem(*d->GetDlgItem(IDC_FIRST_DAY + 19), request);
        for (const forms::DrawnShape& shape : request.shapes)
            if (shape.kind == forms::DrawnShape::Kind::Text) focused = {shape, true};
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    manager.Call("Edit", 0);
    // Without a text shape the comparisons below would read a shape that was never drawn.
    ASSERT_TRUE(weekly.found && monthly.found);
    EXPECT_EQ(weekly.text.text, "20");
    EXPECT_EQ(weekly.text.left, 0);
    EXPECT_EQ(weekly.text.top, 0);
    EXPECT_EQ(weekly.text.colour, GetSysColor(COLOR_GRAYTEXT));
    EXPECT_GT(monthly.text.left, 5);
    EXPECT_GT(monthly.text.top, 3);
    ASSERT_TRUE(focused.found);
    EXPECT_FALSE(focused.text.underline);
    EXPECT_NE(focused.text.weight, 300);
}

TEST_F(ScheduleManagerTest, JobsListOnTheATServiceShowsTimeAndKindAndDeletesTheChosenJob) {
    WithoutTaskScheduler();
    Object manager = Manager();
    ASSERT_TRUE(AddJob(manager, "prog weekly", {{"StartHour", 13}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 5}}));
    const tasksched::Minute today = Today();
    // 00:00 of the current day is accepted although that minute has normally gone by.
    ASSERT_TRUE(AddJob(manager, "prog midnight", {{"StartHour", 0}, {"StartMinute", 0}, {"TriggerType", 0},
                                                  {"BeginYear", today.year}, {"BeginMonth", today.month}, {"BeginDay", today.day}}));
    std::vector<std::string> rows;
    host.WhenShownModally("CJobListDlg", [&](forms::Form& form) {
        auto* d = static_cast<CJobListDlg*>(CDialog::FromForm(form));
        forms::ListView& list = *d->List();
        EXPECT_EQ(list.ColumnHeaders().Count(), 3);
        // Rows count from 1, so the loop includes Count. Text is the first column, and SubItems 1
        // and 2 are the second and third.
        for (int i = 1; i <= list.ListItems().Count(); ++i)
            rows.push_back(list.ListItems()(i).Text() + "|" + list.ListItems()(i).SubItems(1) + "|" + list.ListItems()(i).SubItems(2));
        // Delete works on the chosen row, so the row is clicked first. The list is then filled
        // again from the store, which drops the choice and disables the button.
        list.UserClickItem(list.ListItems()(1));
        d->GetDlgItem(IDC_JOB_DELETE)->GetControl()->UserClick();
        EXPECT_EQ(list.ListItems().Count(), 1);
        EXPECT_FALSE(d->GetDlgItem(IDC_JOB_DELETE)->IsWindowEnabled()) << "no row chosen after the refill";
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    manager.Call("View");
    EXPECT_EQ(rows, (std::vector<std::string>{"prog weekly|13:05|" + KvtString(34348), "prog midnight|00:00|" + KvtString(34347)}));
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].command, "prog midnight");
}

TEST_F(ScheduleManagerTest, ATServiceIsReachedByItsLibrarysNameAndFailsWithoutIt) {
    WithoutTaskScheduler();
    Object manager = Manager();
    ASSERT_TRUE(AddJob(manager, "prog weekly", {{"StartHour", 13}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 5}}));
    const std::filesystem::path empty = machine_.Path() / "no-libraries";
    std::filesystem::create_directories(empty);
    // The only library folder is now an empty one. The AT service was in use a moment ago, yet
    // binding fails at once, so an earlier success is not relied on.
    vyk::modules::SetLibraryFolders({empty});
    EXPECT_FALSE(BindAtService());
    // A count of -1 sets a service that cannot be reached apart from one with no jobs, which would
    // give 0.
    EXPECT_EQ(::CLng(manager.Get("Count")), -1);
    EXPECT_EQ(::CStr(manager.Get("ErrorMessage")), KvtString(40511));
    EXPECT_FALSE(AddJob(manager, "prog other", {{"StartHour", 1}, {"TriggerType", 2}, {"DaysOfTheWeek", 1}}));
    // True is the failure answer; the job is still there when the count is read at the end.
    EXPECT_TRUE(::CBool(manager.Call("Delete", 0)));
    // An empty list brings back the usual folders, and the same manager object works again without
    // being created anew.
    vyk::modules::SetLibraryFolders({});
    EXPECT_TRUE(BindAtService());
    EXPECT_EQ(::CLng(manager.Get("Count")), 1);
    EXPECT_EQ(Jobs().size(), 1u);
}

TEST(TimeField, HoursAndMinutesInTheirForms) {
    // The separator is passed in here, not read from the profile. " 07:05 " gives 7 * 100 + 5 =
    // 705, and 24:00 is the last time accepted, as 24:01 is refused. No time is negative, so -1
    // can stand for a failed parse.
    const std::pair<const char*, int> cases[] = {{"9:30", 930}, {"930", 930}, {"11:4", 1104}, {"24:00", 2400},
                                                 {" 07:05 ", 705}, {"24:01", -1}, {"25:00", -1}, {"11:60", -1},
                                                 {"9: 30", -1}, {"114:5", -1}, {"1:2:3", -1}, {"11", -1}, {"", -1}};
    for (const auto& [text, hhmm] : cases) EXPECT_EQ(ParseTimeText(text, ":").value_or(-1), hhmm) << text;
}

} // namespace
} // namespace vyk::kvtsched
