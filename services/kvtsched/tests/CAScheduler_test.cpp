/*
 * Drives the scheduler component from outside, through its registered automation objects, and
 * checks the results in the stored work items, in the dialogs and in the output of jobs that
 * really run. The fixture registers the component, creates the scheduler and offers AddJob, which
 * stores a task with one trigger. Jobs made with Appender write to out.txt in the test's machine
 * folder, and Out reads that file, so the order and number of runs can be compared as text. Jobs
 * are fired for a chosen minute, either in this process by FireDue or by starting the scheduler
 * program with --at. Dialog tests give the scripted host a handler first and then make the call
 * that opens the dialog. In these objects the methods Apply, Delete, Edit, Start and Stop return
 * False for success and True for failure.
 */
#include "services/kvtsched/CAScheduler.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <algorithm>

#include "platform/com/activation.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/taskscheduler/task_pages.h"
#include "services/kvtsched/CJobListDlg.h"
#include <sys/wait.h>
#include <ctime>
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/taskscheduler/fire.h"
#include "platform/taskscheduler/tests/FakeCrontab.h"
#include "platform/testing/machine_folder.h"

// The component's registration entry point, which SetUp calls directly in this process.
extern "C" HRESULT DllRegisterServer();

namespace vyk::kvtsched {
namespace {

using vyk::com::Object;

class CASchedulerTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        // Registration comes first, because the objects are created by their registered names.
        ASSERT_EQ(DllRegisterServer(), S_OK);
        scheduler = vyk::com::CreateObject("Kvtsched.Scheduler");
        ASSERT_FALSE(scheduler.IsNothing());
    }
    // A task stored as VykBv stores one: properties, Apply, one trigger, Apply again.
    void AddJob(const std::string& commandLine, int type, int hour, int minute, int daysOfWeek = 0) {
        // The ASSERT lines in this helper end only the helper, not the test that called it, so the
        // tests go on to check the count or the results themselves.
        Object task = Object::FromVariant(scheduler.Call("Add"));
        task.Let("CommandLine", commandLine);
        task.Let("Comment", "report job");
        task.Let("SecurityUserID", "user");
        // The task must be stored before a trigger can be added: on a task not yet applied, Add
        // returns Nothing, as a later test shows.
        ASSERT_FALSE(::CBool(task.Call("Apply"))) << ::CStr(scheduler.Get("ErrorMessage"));
        Object trigger = Object::FromVariant(task.Call("Add"));
        ASSERT_FALSE(trigger.IsNothing());
        trigger.Let("StartHour", hour);
        trigger.Let("StartMinute", minute);
        // The start date, 17 December 2026, is a Thursday. The weekday masks and firing dates in
        // the tests are chosen around it.
        trigger.Let("BeginDay", 17);
        trigger.Let("BeginMonth", 12);
        trigger.Let("BeginYear", 2026);
        trigger.Let("WeeksInterval", 1);
        trigger.Let("TriggerType", type);
        if (daysOfWeek) trigger.Let("DaysOfTheWeek", daysOfWeek);
        // The trigger is applied before the task that holds it, and both calls must report
        // success.
        ASSERT_FALSE(::CBool(trigger.Call("Apply")));
        ASSERT_FALSE(::CBool(task.Call("Apply")));
    }
    // The index is narrowed to 32 bits, the size of an automation Long, as long may be wider here.
    Object TaskAt(long i) { return Object::FromVariant(scheduler.Call("Task", static_cast<std::int32_t>(i))); }
    std::string Out() const {
        // Before any job has run there is no file, and the result is an empty string.
        std::ifstream in(machine_.Path() / "out.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Appender(const std::string& tag) const {
        // The path stands in single quotes inside the double quoted shell command, so a folder
        // name with spaces stays in one piece.
        return "/bin/sh -c \"echo " + tag + " >> '" + (machine_.Path() / "out.txt").string() + "'\"";
    }
    Object scheduler;
};

TEST_F(CASchedulerTest, JobsStoredThroughTheObjectsAreListedAndFire) {
    EXPECT_TRUE(::CBool(scheduler.Get("Installed")));
    EXPECT_EQ(::CLng(scheduler.Get("Count")), 0);
    AddJob(Appender("once"), 0, 8, 30);
    // The mask counts from Sunday as bit 0, so Monday is 2 and Thursday 16; together they read
    // back as 18.
    AddJob(Appender("weekly"), 2, 9, 0, 2 | 16); // Monday and Thursday
    ASSERT_EQ(::CLng(scheduler.Get("Count")), 2);

    std::vector<std::string> lines;
    for (long i = 0; i < 2; ++i) {
        Object task = TaskAt(i);
        EXPECT_EQ(::CStr(task.Get("SecurityUserID")), "user");
        EXPECT_EQ(::CStr(task.Get("Comment")), "report job");
        // AddJob sets no flags, so 2 is what a new task starts with. It is the delete-when-done
        // flag: the once job below goes after its run because of it, and the task pages test
        // clears it to 0.
        EXPECT_EQ(::CLng(task.Get("TaskFlags")), 2);
        ASSERT_EQ(::CLng(task.Get("TrigCount")), 1);
        Object trigger = Object::FromVariant(task.Call("Trigger", static_cast<std::int32_t>(0)));
        EXPECT_EQ(::CLng(trigger.Get("BeginYear")), 2026);
        // One line per job in the form command, type, weekday mask, weeks interval, so that a
        // single comparison covers them all.
        lines.push_back(::CStr(task.Get("CommandLine")) + "|" + std::to_string(::CLng(trigger.Get("TriggerType"))) +
                        "|" + std::to_string(::CLng(trigger.Get("DaysOfTheWeek"))) + "|" +
                        std::to_string(::CLng(trigger.Get("WeeksInterval"))));
    }
    // Sorted, so that the test does not depend on the order in which the scheduler lists its jobs.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0], Appender("once") + "|0|0|0"); // a once trigger keeps no weekly fields
    EXPECT_EQ(lines[1], Appender("weekly") + "|2|18|1");

    // The position past the last job gives an empty task.
    EXPECT_EQ(::CStr(TaskAt(2).Get("CommandLine")), "");

    // Only the once job is due. The weekly job also starts on this Thursday, but at 9:00.
    EXPECT_EQ(tasksched::FireDue({2026, 12, 17, 8, 30}).size(), 1u);
    EXPECT_EQ(Out(), "once\n");
    // The once job deleted itself after its run; the weekly one fires next Monday.
    EXPECT_EQ(::CLng(scheduler.Get("Count")), 1);
    // 21 December 2026 is a Monday, the first day after the start that the weekly mask allows at
    // this check.
    EXPECT_EQ(tasksched::FireDue({2026, 12, 21, 9, 0}).size(), 1u);
    EXPECT_EQ(Out(), "once\nweekly\n");
    Object weekly = TaskAt(0);
    EXPECT_EQ(::CLng(weekly.Get("LastDay")), 21);
    // Weekdays are numbered from Sunday as 0, so Monday is 1.
    EXPECT_EQ(::CLng(weekly.Get("LastDayOfWeek")), 1);
    EXPECT_EQ(::CLng(weekly.Get("ExitCode")), 0);

    EXPECT_FALSE(::CBool(scheduler.Call("Delete", static_cast<std::int32_t>(0))));
    EXPECT_EQ(::CLng(scheduler.Get("Count")), 0);
    // Deleting a position that holds no job is not reported as a failure.
    EXPECT_FALSE(::CBool(scheduler.Call("Delete", static_cast<std::int32_t>(5))));
}

TEST_F(CASchedulerTest, CommandLineIsSplitCutAndNamedFromItsFirstWord) {
    // The first word is quoted and contains a space; it must stay whole, with its quotes, and the
    // rest becomes the parameters.
    AddJob("\"/opt/My Reports/vykbv\" \"SCH/n Sales/v S1\"", 0, 8, 30);
    const std::string longLine = "vykbv " + std::string(300, 'x');
    AddJob(longLine, 0, 8, 30);
    const auto names = tasksched::EnumWorkItems();
    ASSERT_EQ(names.size(), 2u);
    tasksched::WorkItem quoted, cut;
    ASSERT_TRUE(tasksched::LoadWorkItem(names[0], quoted));
    ASSERT_TRUE(tasksched::LoadWorkItem(names[1], cut));
    // The enumeration order is left open. Only the first job's application begins with a quote,
    // which tells the two apart.
    if (quoted.application.front() != '"') std::swap(quoted, cut);
    EXPECT_EQ(quoted.application, "\"/opt/My Reports/vykbv\"");
    EXPECT_EQ(quoted.parameters, "\"SCH/n Sales/v S1\"");
    // The name starts inside the quoted path, at "My", and not at the program's file name.
    EXPECT_TRUE(quoted.name.starts_with("My")) << quoted.name;
    // The line has 6 + 300 = 306 characters and is stored cut to 254, counted over the program,
    // the space and the parameters together.
    EXPECT_EQ(cut.application + " " + cut.parameters, longLine.substr(0, 254));
    EXPECT_TRUE(cut.name.starts_with("vykbv")) << cut.name;
}

TEST_F(CASchedulerTest, TwoJobsInOneSecondKeepTheirOwnTriggers) {
    AddJob(Appender("a"), 0, 8, 30);
    AddJob(Appender("b"), 0, 9, 30);
    // Both commands start with the same program and are added one right after the other. If the
    // second work item had taken the first one's place, the count would be 1.
    ASSERT_EQ(::CLng(scheduler.Get("Count")), 2);
    // One job at each time shows that neither trigger was stored with the other's job.
    EXPECT_EQ(tasksched::FireDue({2026, 12, 17, 8, 30}).size(), 1u);
    EXPECT_EQ(tasksched::FireDue({2026, 12, 17, 9, 30}).size(), 1u);
    EXPECT_EQ(Out(), "a\nb\n");
}

TEST_F(CASchedulerTest, TriggerStoresOnlyItsTypesFieldsAndUnknownTypesAsOnce) {
    // Each row gives the type that is set and the fields expected after storing. 34 is 2 + 32,
    // Monday and Friday; 4095 has the twelve month bits set; bit 14 is the 15th day of the month.
    // Type 9 is unknown and must come back as type 0 with the other fields at zero.
    struct Case {
        int type;
        int wantType, wantWeeks, wantDow, wantMonths, wantWhich;
        std::uint32_t wantDays;
    } cases[] = {
        {2, 2, 3, 34, 0, 0, 0},
        {3, 3, 0, 0, 4095, 0, 1u << 14},
        {4, 4, 0, 34, 4095, 5, 0},
        {9, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Object task = Object::FromVariant(scheduler.Call("Add"));
        task.Let("CommandLine", "vykbv x");
        ASSERT_FALSE(::CBool(task.Call("Apply")));
        Object trigger = Object::FromVariant(task.Call("Add"));
        trigger.Let("TriggerType", c.type);
        // Every field is filled whatever the type, so a zero read back later means that storing
        // dropped it.
        trigger.Let("WeeksInterval", 3);
        trigger.Let("DaysOfTheWeek", 34);
        trigger.Let("Days", static_cast<std::int32_t>(1 << 14));
        trigger.Let("Months", 4095);
        trigger.Let("WhichWeek", 5);
        trigger.Let("DaysInterval", 7);
        EXPECT_EQ(::CLng(trigger.Get("DaysInterval")), 7); // reads back what was set
        ASSERT_FALSE(::CBool(trigger.Call("Apply")));
        ASSERT_FALSE(::CBool(task.Call("Apply")));
        // A trigger fetched anew from the task shows what was stored; the object used above would
        // only repeat what was set.
        Object loaded = Object::FromVariant(task.Call("Trigger", static_cast<std::int32_t>(0)));
        EXPECT_EQ(::CLng(loaded.Get("TriggerType")), c.wantType) << c.type;
        EXPECT_EQ(::CLng(loaded.Get("WeeksInterval")), c.wantWeeks) << c.type;
        EXPECT_EQ(::CLng(loaded.Get("DaysOfTheWeek")), c.wantDow) << c.type;
        EXPECT_EQ(::CLng(loaded.Get("Months")), c.wantMonths) << c.type;
        EXPECT_EQ(::CLng(loaded.Get("WhichWeek")), c.wantWhich) << c.type;
        EXPECT_EQ(static_cast<std::uint32_t>(::CLng(loaded.Get("Days"))), c.wantDays) << c.type;
        // DaysInterval belongs to the daily type 1, which no row uses, so the 7 set above must be
        // gone each time.
        EXPECT_EQ(::CLng(loaded.Get("DaysInterval")), 0) << c.type;
        EXPECT_FALSE(::CBool(task.Call("Delete", static_cast<std::int32_t>(0))));
        // The second delete fails because the first removed the task's only trigger.
        EXPECT_TRUE(::CBool(task.Call("Delete", static_cast<std::int32_t>(0))));
    }
}

TEST_F(CASchedulerTest, TriggerWithoutTaskAndTaskWithoutWorkItemFail) {
    Object lone = vyk::com::CreateObject("kvtsched.Trigger");
    // A trigger created on its own has no task to be stored in, so Apply reports failure.
    EXPECT_TRUE(::CBool(lone.Call("Apply")));
    Object fresh = Object::FromVariant(scheduler.Call("Add"));
    EXPECT_TRUE(Object::FromVariant(fresh.Call("Add")).IsNothing());
    EXPECT_EQ(::CLng(fresh.Get("TrigCount")), 0);
    fresh.Let("SecurityPassword", "secret");
    // The password can be set but reads back empty. The work item's file is then read as plain
    // text to see that the password was not written there either.
    EXPECT_EQ(::CStr(fresh.Get("SecurityPassword")), "");
    fresh.Let("CommandLine", "vykbv x");
    ASSERT_FALSE(::CBool(fresh.Call("Apply")));
    const auto names = tasksched::EnumWorkItems();
    ASSERT_EQ(names.size(), 1u);
    std::ifstream file(tasksched::TasksFolder() / names[0]);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str().find("secret"), std::string::npos);
}

TEST_F(CASchedulerTest, StartAndStopDriveTheScheduleService) {
    // Takes the place of the user's crontab, so that starting and stopping the service changes
    // only a file of the test.
    vyktest::FakeCrontab cron(machine_.Path());
    // The states are those of the Windows service manager: 1 is stopped and 4 is running.
    EXPECT_EQ(::CLng(scheduler.Get("CurrentState")), 1);
    EXPECT_TRUE(::CBool(scheduler.Get("Running"))); // True: not running
    EXPECT_FALSE(::CBool(scheduler.Call("Start")));
    EXPECT_EQ(::CLng(scheduler.Get("CurrentState")), 4);
    EXPECT_FALSE(::CBool(scheduler.Get("Running")));
    EXPECT_FALSE(::CBool(scheduler.Call("Start"))); // already running is success
    // The running service is visible as a vyksched entry in the crontab. Stop takes it out again
    // and leaves the text empty.
    EXPECT_NE(cron.Text().find("vyksched"), std::string::npos);
    EXPECT_FALSE(::CBool(scheduler.Call("Stop")));
    EXPECT_EQ(::CLng(scheduler.Get("CurrentState")), 1);
    EXPECT_EQ(cron.Text(), "");
}

TEST_F(CASchedulerTest, UnreadableServiceStateIsZeroWithItsText) {
    vyktest::FakeCrontab cron(machine_.Path(), /*broken=*/true);
    // 0 is none of the service manager's states; here it means that the state could not be read,
    // and ErrorMessage holds the reason.
    EXPECT_EQ(::CLng(scheduler.Get("CurrentState")), 0);
    EXPECT_EQ(::CStr(scheduler.Get("ErrorMessage")), KvtString(40512));
    EXPECT_TRUE(::CBool(scheduler.Call("Start")));
}

TEST_F(CASchedulerTest, JobsListShowsEveryWorkItemAndDeletesTheChosenOne) {
    forms::ScriptedHost host(false);
    forms::ScopedRuntime runtime(host);
    AddJob(Appender("first"), 0, 8, 30);
    AddJob(Appender("second"), 2, 9, 0, 2);
    ASSERT_EQ(tasksched::FireDue({2026, 12, 17, 8, 30}).size(), 1u); // the once job ran and went
    AddJob(Appender("third"), 0, 23, 59);
    // A work item the count passes over is still listed.
    Object hidden = TaskAt(1);
    // Replaces the whole flag value, so the delete-when-done flag that new tasks carry is gone
    // from this job.
    hidden.Let("TaskFlags", static_cast<std::int32_t>(kRunOnlyIfLoggedOn));
    ASSERT_FALSE(::CBool(hidden.Call("Apply")));

    // The handler only collects what it sees; most comparisons follow once View has returned and
    // the dialog is closed.
    std::vector<std::vector<std::string>> rows;
    bool enabledBefore = true, enabledAfter = false;
    int rowsAfterDelete = -1;
    // Must be in place before View is called, because View does not return until the handler has
    // closed the dialog.
    host.WhenShownModally("CJobListDlg", [&](forms::Form& form) {
        auto* d = static_cast<CJobListDlg*>(CDialog::FromForm(form));
        forms::ListView& list = *d->List();
        EXPECT_EQ(list.ColumnHeaders().Count(), 6);
        EXPECT_EQ(list.ColumnHeaders()(1).Text(), "Command");
        for (int i = 1; i <= list.ListItems().Count(); ++i) {
            // The list counts from 1. The item's own text is the first column and SubItems 1 to 5
            // are the other five.
            std::vector<std::string> row{list.ListItems()(i).Text()};
            for (int c = 1; c < 6; ++c) row.push_back(list.ListItems()(i).SubItems(c));
            rows.push_back(row);
        }
        enabledBefore = d->GetDlgItem(IDC_JOB_DELETE)->IsWindowEnabled();
        // The "third" job goes; rows follow the work items' file names, which a second boundary can reorder.
        int third = 1;
        for (int i = 1; i <= list.ListItems().Count(); ++i)
            if (list.ListItems()(i).Text() == Appender("third")) third = i;
        list.UserClickItem(list.ListItems()(third));
        enabledAfter = d->GetDlgItem(IDC_JOB_DELETE)->IsWindowEnabled() && d->GetDlgItem(IDC_JOB_PROPERTIES)->IsWindowEnabled();
        d->GetDlgItem(IDC_JOB_DELETE)->GetControl()->UserClick();
        // Counted while the dialog is still open, to show that the list itself drops the deleted
        // row at once.
        rowsAfterDelete = list.ListItems().Count();
        // Closes the dialog; without this the modal View call would not end.
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    scheduler.Call("View");
    // Stops the test here if the count is wrong, since the rows are indexed below.
    ASSERT_EQ(rows.size(), 2u);
    std::sort(rows.begin(), rows.end());
    const std::string user = std::getenv("USER") ? std::getenv("USER") : "";
    // The command, comment, creator, last run, exit code and trigger count of each work item.
    EXPECT_EQ(rows[0], (std::vector<std::string>{Appender("second"), "report job", user, KvtString(40514), "0", "1"}));
    EXPECT_EQ(rows[1][0], Appender("third"));
    EXPECT_FALSE(enabledBefore) << "no row chosen yet";
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(rowsAfterDelete, 1);
    ASSERT_EQ(tasksched::EnumWorkItems().size(), 1u);
    EXPECT_EQ(::CStr(TaskAt(0).Get("CommandLine")), Appender("second"));
}

TEST_F(CASchedulerTest, TaskPagesChangeTheScheduleAndTheJobFiresAtTheNewTime) {
    forms::ScriptedHost host(false);
    forms::ScopedRuntime runtime(host);
    AddJob(Appender("moved"), 0, 8, 30);
    std::string refusedTime, shownTime;
    bool stayedOpen = false;
    host.WhenShownModally("CWorkItemSheet", [&](forms::Form& form) {
        auto* sheet = static_cast<CPropertySheet*>(CDialog::FromForm(form));
        EXPECT_STREQ(sheet->GetPage(0)->GetDlgItemText(tasksched::kPageRun).GetString(), Appender("moved").c_str());
        // The schedule page is made active before its controls are read and changed.
        ASSERT_TRUE(sheet->SetActivePage(1));
        CPropertyPage* schedule = sheet->GetPage(1);
        shownTime = schedule->GetDlgItemText(tasksched::kPageStartTime).GetString();
        // A time the page cannot take keeps the sheet open and changes nothing.
        schedule->SetDlgItemText(tasksched::kPageStartTime, "25:00");
        sheet->GetDlgItem(IDOK)->GetControl()->UserClick();
        stayedOpen = form.Visible();
        // Read from the stored task while the sheet is still open: the hour must still be 8 after
        // the refused 25:00.
        refusedTime = std::to_string(::CLng(Object::FromVariant(TaskAt(0).Call("Trigger", 0)).Get("StartHour")));
        schedule->SetDlgItemText(tasksched::kPageStartTime, "10:15");
        schedule->GetDlgItem(tasksched::kPageDaily)->GetControl()->UserClick();
        schedule->SetDlgItemText(tasksched::kPageEvery, "2");
        sheet->SetActivePage(2);
        // Without this change the flags would still hold 2 and not the 0 expected below.
        sheet->GetPage(2)->CheckDlgButton(tasksched::kPageDeleteWhenDone, BST_UNCHECKED);
        sheet->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_FALSE(::CBool(scheduler.Call("Edit", static_cast<std::int32_t>(0))));
    EXPECT_EQ(shownTime, "08:30");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusedTime, "8");
    // The single message box is the one for the refused time; the second OK is accepted without
    // any.
    ASSERT_EQ(host.MessageBoxes().size(), 1u);

    Object task = TaskAt(0);
    EXPECT_EQ(::CLng(task.Get("TaskFlags")), 0);
    Object trigger = Object::FromVariant(task.Call("Trigger", 0));
    EXPECT_EQ(::CLng(trigger.Get("TriggerType")), 1);
    EXPECT_EQ(::CLng(trigger.Get("DaysInterval")), 2);
    // Runs the real scheduler program for one given minute, so the changed schedule is also read
    // back by another process. timeout ends a run that hangs, and -1 stands for a shell that did
    // not exit normally.
    auto fire = [](const char* minute) {
        const std::string command = "timeout 120 '" + std::string(VYKSCHED_PROGRAM) + "' --at '" + minute + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(fire("2026-12-17 08:30"), 0);
    EXPECT_EQ(Out(), "") << "the old time no longer fires";
    ASSERT_EQ(fire("2026-12-17 10:15"), 0);
    EXPECT_EQ(Out(), "moved\n");
    // With an interval of two days from the 17th, the 18th is skipped and the 19th fires again.
    ASSERT_EQ(fire("2026-12-18 10:15"), 0);
    EXPECT_EQ(Out(), "moved\n") << "every second day";
    ASSERT_EQ(fire("2026-12-19 10:15"), 0);
    EXPECT_EQ(Out(), "moved\nmoved\n");
}

// Milliseconds since the start of the current minute of local time.
long MillisecondOfMinute() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // For example, 12 seconds and 345000000 nanoseconds give 12345, the same form in which the job
    // below prints its own start.
    return local.tm_sec * 1000L + now.tv_nsec / 1000000;
}

TEST_F(CASchedulerTest, LastRunHoldsTheSecondAndMillisecondTheJobStarted) {
    // The job writes the clock's second and millisecond when it starts.
    const std::string stamp = "/bin/sh -c \"date +%S%3N >> '" + (machine_.Path() / "out.txt").string() + "'\"";
    AddJob(stamp, 2, 8, 30, 16); // Thursdays
    // Both dates are Thursdays. The second round checks that a later run replaces the values of
    // the first.
    for (const char* minute : {"2026-12-17 08:30", "2026-12-24 08:30"}) {
        SCOPED_TRACE(minute);
        // Each round starts without the file, so the stamp read afterwards can only come from this
        // run.
        std::filesystem::remove(machine_.Path() / "out.txt");
        const long before = MillisecondOfMinute();
        const std::string command = "timeout 120 '" + std::string(VYKSCHED_PROGRAM) + "' --at '" + minute + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        const long after = MillisecondOfMinute();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string out = Out();
        // Two digits of seconds, three of milliseconds and the line end make six characters. More
        // would mean that the job had run twice.
        ASSERT_EQ(out.size(), 6u) << out;
        const long jobStarted = std::stol(out);

        Object task = TaskAt(0);
        EXPECT_EQ(::CLng(task.Get("LastYear")), 2026);
        EXPECT_EQ(::CLng(task.Get("LastMonth")), 12);
        // The tenth character of the text is the last digit of the day, 7 for the 17th and 4 for
        // the 24th.
        EXPECT_EQ(::CLng(task.Get("LastDay")), minute[9] == '7' ? 17 : 24);
        EXPECT_EQ(::CLng(task.Get("LastDayOfWeek")), 4);
        EXPECT_EQ(::CLng(task.Get("LastHour")), 8);
        EXPECT_EQ(::CLng(task.Get("LastMinute")), 30);
        // The date, hour and minute follow the --at argument, but the second and millisecond come
        // from the real clock, so they can only be checked against readings taken around the run.
        const long second = ::CLng(task.Get("LastSecond")), ms = ::CLng(task.Get("LastMilliseconds"));
        EXPECT_GE(second, 0);
        EXPECT_LT(ms, 1000);
        // Readings past the turn of a minute count on from the one before.
        auto onward = [before](long v) { return v < before ? v + 60000 : v; };
        // With before at 59900, a run at 50 in the next minute counts as 60050 and still compares
        // as later.
        const long run = onward(second * 1000 + ms);
        // Marked as started just before its program ran.
        EXPECT_LE(before, run);
        // The full order is reading before, recorded run, the job's own stamp, reading after. Each
        // check covers one neighbouring pair.
        EXPECT_LE(run, onward(jobStarted));
        EXPECT_LE(onward(jobStarted), onward(after));
    }
}

TEST_F(CASchedulerTest, CancelledPagesOfANewTaskTakeItsWorkItemAway) {
    forms::ScriptedHost host(false);
    forms::ScopedRuntime runtime(host);
    Object task = Object::FromVariant(scheduler.Call("Add"));
    task.Let("CommandLine", Appender("new"));
    ASSERT_FALSE(::CBool(task.Call("Apply")));
    // Apply has already stored the work item, though the task has no trigger yet, so there is
    // something for the cancelled sheet to take away.
    ASSERT_EQ(tasksched::EnumWorkItems().size(), 1u);
    host.WhenShownModally("CWorkItemSheet",
                          [&](forms::Form& form) { CDialog::FromForm(form)->GetDlgItem(IDCANCEL)->GetControl()->UserClick(); });
    // Cancelling is not a failure: Edit still returns False.
    EXPECT_FALSE(::CBool(task.Call("Edit"))) << "the half-made job was deleted";
    EXPECT_TRUE(tasksched::EnumWorkItems().empty());
}

} // namespace
} // namespace vyk::kvtsched
