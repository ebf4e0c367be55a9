// Scheduled report jobs end to end: stored through the schedule manager, listed, fired by the
// task scheduler's service program, which runs vykbv unattended, and deleted with their values.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/taskscheduler/task_pages.h"
#include "platform/taskscheduler/tests/FakeCrontab.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/win32/window.h"
#include "vykbv/core/WindowProcModule.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/shell.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/scheduling/AtServiceJobs.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "platform/taskscheduler/task_store.h"
#include "platform/win32/registry.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/scheduling/tests/JobsWindowTesting.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using testing::AddFavourite;
using testing::CustomersOf;
using testing::PutVariable;
using testing::ReadFile;

// Fixture for the tests that need a stored job. Tests save a variable set, put its name into a
// command line, store that line as a task, then either fire it through the service program or open
// the jobs window on it. Times are given in 2030 so that the real clock does not make a job due;
// the service is told which minute to act for. Tests of the window first move the scheduler into
// the program's globals, because the window works with that one.
class ScheduledJobsTest : public vyktest::MachineFolderTest {
protected:
    // The registrations come before the schedule manager is created, and the settings that make up
    // the program's path come before a command line is built. A fatal failure here keeps the
    // test's body from running.
    void SetUp() override {
        ASSERT_TRUE(testing::RegisterProductAndCancelServer());
        ASSERT_TRUE(testing::RegisterServerLibrary(KVTSCHED_LIBRARY));
        // Name and folder together become the quoted program path that BuildJobCommandLine writes
        // into each job, so a fired job starts the vykbv of this build.
        g.AppEXEName = "vykbv";
        g.AppPath = (vyktest::BuildDir() / "bin").string();
        SetBrandSettings(g);
        // The error log of this copy and of the runs it starts stays in the machine folder.
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                                     machine_.Path().string()));
        scheduler = std::make_unique<VBITaskScheduler>(g);
        ASSERT_TRUE(scheduler->IE5Installed());
        // The service runs, as on a machine in use; the jobs window only checks it. Its crontab is
        // the test's own: tests run side by side, and none may touch the user's.
        cron = std::make_unique<vyktest::FakeCrontab>(machine_.Path());
        // The fake crontab has to exist before this start, so that what the service start does to
        // a crontab reaches the fake one.
        ASSERT_TRUE(scheduler->StartScheduler(GetMachineName(g), nullptr, false));
        out = machine_.Path() / "out";
        std::filesystem::create_directories(out);
    }
    // A job of the favourite with its own value of &CITY.
    std::string AddCityJob(const std::string& key, const std::string& city, const JobSchedule& when) {
        // The set's name starts empty, which makes SaveJobVariableSet pick a free one and hand it
        // back. The last field of the value is the favourite the value belongs to, here the job's
        // own. The set must be saved before the command line is built, because the line carries
        // the set's name. Failures are recorded without stopping, so the returned name can be that
        // of a job that was not stored.
        std::string set;
        const std::vector<JobVariableValue> values{{"&CITY", city, "", key}};
        EXPECT_TRUE(SaveJobVariableSet(g, key, set, &values));
        std::string line;
        EXPECT_TRUE(BuildJobCommandLine(g, line, key, set));
        EXPECT_TRUE(AddTaskSchedulerJob(*scheduler, g, line, "report job", "user", when));
        return set;
    }
    // vyksched as cron starts it, for one minute.
    int Fire(const std::string& minute) {
        // The minute is quoted because it holds a space, as in '2030-01-07 08:30'. The limit of
        // 120 seconds ends a hanging run with a nonzero code. The service's output is dropped, so
        // a caller learns only the exit code.
        const std::string command = "timeout 120 '" + std::string(VYKSCHED_PROGRAM) + "' --at '" + minute + "' >/dev/null 2>&1";
        // The result of std::system is a wait status, not an exit code: it is decoded here, and a
        // run that ended by a signal becomes -1, which no caller takes for success.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads, and does not write: the set is a subkey of the favourite's key, and the value is one
    // of its entries. An entry that is not there reads as empty text, which the tests use to check
    // that old values are gone.
    std::string SetValue(const std::string& key, const std::string& set, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\" + set, name);
    }
    // The window lists its jobs on its timer's first tick, once it is up (the tick turns the timer
    // off; a loaded machine may take longer than one short advance to get there).
    static void Open(frmAllSchJobs& window) {
        // The window must be shown before the wait, which ends as soon as Timer1 is off. The wait
        // does not report running out of time; a test notices that by its check of the rows.
        window.Show();
        WaitForFirstTick(window);
    }
    // The runtime is built on the host and so is declared after it: members are destroyed in
    // reverse order, and the host outlives the runtime and the globals.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    // Owned here until a test moves it into g.TaskScheduler. From then on this pointer is null and
    // the test has to go through the globals.
    std::unique_ptr<VBITaskScheduler> scheduler;
    std::unique_ptr<vyktest::FakeCrontab> cron;
    std::filesystem::path out;
};

// The local time in the form of the status bar's time panel, always five characters, such as
// 08:05, which fit the buffer with their end mark.
std::string ClockText() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
    return text;
}

// A job that runs once is trigger type 0. The fields in order are type, year, month, day, hour,
// minute, weekday mask, mask of month days; the two masks stay 0 because the date alone says when
// to run.
JobSchedule Once(int year, int month, int day, int hour, int minute) { return JobSchedule{0, year, month, day, hour, minute, 0, 0}; }

// Two jobs of one favourite share its output file and differ in their variable sets. Each run must
// therefore show its own city and none of the other's, which also proves that the second run
// replaced the first run's file.
TEST_F(ScheduledJobsTest, OnceAndWeeklyJobsRunUnattendedWithTheirOwnValues) {
    const std::string output = (out / "city.txt").string();
    const std::string key = AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", output);
    ASSERT_FALSE(key.empty());
    // The favourite's own value is a third city. A run that ignored its job's set would print
    // neither Eilat nor Haifa, so the counts below would expose it.
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Tel Aviv", true));

    EXPECT_EQ(AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30)), "S1");
    // The weekday mask 2 is bit 1, Monday, with Sunday as bit 0. The first run is due on 7 January
    // at 9:15 and the next seven days later, on the 14th, which is the date fired below.
    JobSchedule weekly{2, 2030, 1, 7, 9, 15, 2, 0}; // Mondays from Monday 7 January 2030
    EXPECT_EQ(AddCityJob(key, "Haifa", weekly), "S2");

    auto jobs = ListProgramJobs(*scheduler, g, key);
    ASSERT_EQ(jobs.size(), 2u);
    // The listing order does not tell which job was added first, so the jobs are put in the order
    // of their sets before they are checked by position.
    std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.setName < b.setName; });
    EXPECT_EQ(jobs[0].schedule.triggerType, 0);
    EXPECT_EQ(jobs[0].schedule.hour, 8);
    EXPECT_EQ(jobs[1].schedule.triggerType, 2);
    EXPECT_EQ(jobs[1].schedule.daysOfTheWeek, 2);
    EXPECT_EQ(jobs[1].account, "user");
    EXPECT_TRUE(ListProgramJobs(*scheduler, g, "*??other").empty());

    // At 8:30 on the 7th only the once job is due; the weekly one shares the day but not the time,
    // so no Haifa customer may appear.
    ASSERT_EQ(Fire("2030-01-07 08:30"), 0);
    std::string report = ReadFile(output);
    EXPECT_EQ(CustomersOf(report, "Eilat"), 200) << report;
    EXPECT_EQ(CustomersOf(report, "Haifa"), 0);

    ASSERT_EQ(Fire("2030-01-14 09:15"), 0);
    report = ReadFile(output);
    EXPECT_EQ(CustomersOf(report, "Haifa"), 200) << report;
    EXPECT_EQ(CustomersOf(report, "Eilat"), 0);
    // One history entry for each of the two unattended runs.
    EXPECT_EQ(testing::HistoryCount(g), 2);

    // The once job went after its run; deleting the weekly one removes its task and its values.
    jobs = ListProgramJobs(*scheduler, g, key);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].setName, "S2");
    EXPECT_TRUE(DeleteScheduledJob(*scheduler, g, jobs[0]));
    EXPECT_TRUE(ListProgramJobs(*scheduler, g, key).empty());
    // The count covers the whole store, so it also shows that no task was left that the listing
    // would have passed over.
    EXPECT_EQ(::CLng(scheduler->Scheduler().Get("Count")), 0);
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S2"));
}

// A run list never schedules: with the schedule manager registered, its start still loads none of
// the manager's libraries (the loader's own trace of the start says which it loaded).
// Ten jobs of the demo's subtotalled Excel report, each its own favourite and workbook, due in one
// minute: the service starts them side by side and waits for each, so its end is theirs.
TEST_F(ScheduledJobsTest, TenExcelJobsInOneMinuteAllEndWithTheirWorkbooks) {
    // Everything the report creates by name, as the README's set-up registers it.
    const auto vykwin = vyktest::BuildDir() / "bin" / "vykwin";
    // Run as a separate process, with its path in quotes for folders with spaces. The jobs need
    // this registration too, since each runs in a process of its own.
    ASSERT_EQ(std::system(("'" + vykwin.string() + "' /regserver >/dev/null 2>&1").c_str()), 0);
    std::vector<std::filesystem::path> workbooks;
    for (int i = 0; i < 10; ++i) {
        workbooks.push_back(out / ("subtotals" + std::to_string(i) + ".xls"));
        const std::string key = AddFavourite(g, "Subtotals " + std::to_string(i), "Q.REGIONAL_SALES", workbooks.back().string());
        ASSERT_FALSE(key.empty());
        for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
                 {"Application", "Excel"}, {"UseForm", "2"}, {"ChartOptData", "1"}, {"ChartOptCalc", "0"},
                 {"ChartChkChart", "1"}, {"ChartCmbChart", "7"}, {"ChartCmbCol11", "1"}, {"ChartCmbCol12", "2"},
                 {"ChartCmbCol13", "-1"}})
            ASSERT_TRUE(testing::PutValue(g, key, name, value));
        // Declared inside the loop so that the name is empty for each favourite. A name kept from
        // the pass before would ask for a rewrite of that set instead of a new one.
        std::string set, line;
        const std::vector<JobVariableValue> none;
        ASSERT_TRUE(SaveJobVariableSet(g, key, set, &none));
        ASSERT_TRUE(BuildJobCommandLine(g, line, key, set));
        ASSERT_TRUE(AddTaskSchedulerJob(*scheduler, g, line, "report job", "user", Once(2030, 1, 7, 8, 30)));
    }
    // The bound is a guard against jobs that never end, not a measure of their speed.
    const auto fired = machine_.Path() / "fired.txt";
    // Unlike Fire, this keeps the service's output, because the lines about the ended jobs are
    // counted below.
    const std::string command = "timeout 900 '" + std::string(VYKSCHED_PROGRAM) + "' --at '2030-01-07 08:30' >'" +
                                fired.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "vyksched: " << status << "\n" << ReadFile(fired);
    const std::string report = ReadFile(fired);
    std::size_t ended = 0;
    // Counts the jobs that the service reports as ended with code 0, stepping one character past
    // each find. The service's own exit code cannot stand in for this: it is 0 even when a report
    // fails, as the test with the broken report shows.
    for (std::size_t at = report.find(" exit 0\n"); at != std::string::npos; at = report.find(" exit 0\n", at + 1)) ++ended;
    EXPECT_EQ(ended, 10u) << report;
    for (const auto& workbook : workbooks) {
        std::error_code ec;
        EXPECT_GT(std::filesystem::file_size(workbook, ec), 0u) << workbook;
    }
}

// Starts the program with a list file in place of a job and reads the dynamic loader's trace to
// see which libraries came in. The report itself must still be made, so the start is known to have
// gone all the way through.
TEST_F(ScheduledJobsTest, RunListStartLoadsNoScheduleManager) {
    const std::string output = (out / "city.txt").string();
    const std::string key = AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", output);
    ASSERT_FALSE(key.empty());
    // No job and no variable set take part here, so the city comes from the favourite itself.
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Eilat"));
    const auto list = machine_.Path() / "reports.VKS";
    // A run list names its reports by their titles, one to a line. Binary mode keeps the carriage
    // return and line feed exactly as written.
    std::ofstream(list, std::ios::binary) << "Customers of a city\r\n";
    const auto trace = machine_.Path() / "loader.txt";
    // With LD_DEBUG=files the loader writes each library it opens to the error stream, which is
    // why that stream goes to the trace file.
    const std::string command = "LD_DEBUG=files timeout 120 '" + (vyktest::BuildDir() / "bin" / "vykbv").string() +
                                "' '" + list.string() + "' 2>'" + trace.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string loaded = ReadFile(trace);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CustomersOf(ReadFile(output), "Eilat"), 200);
    // The trace is first checked for a library that this start does load. Without this, an empty
    // or unreadable trace would also pass the check that the schedule manager's library is absent.
    // Names are compared without folders, as the loader may give another path.
    ASSERT_NE(loaded.find(std::filesystem::path(VYKWIN_SERVER_LIBRARY).filename().string()), std::string::npos)
        << "the start's trace names no library it loaded";
    EXPECT_EQ(loaded.find(std::filesystem::path(KVTSCHED_LIBRARY).filename().string()), std::string::npos);
}

// A listed job is a snapshot: its place in the store may hold another task by the time it is
// deleted. Deletion has to compare the command line at that place with the listed one, and on a
// difference leave both the task and the variable set alone.
TEST_F(ScheduledJobsTest, DeletingAJobWhoseTaskMovedDeletesNothing) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    auto listed = ListProgramJobs(*scheduler, g, key);
    ASSERT_EQ(listed.size(), 1u);
    ScheduledJob stale = listed[0];
    // Five characters, "/v S1", are replaced by a set that the stored task does not name, while
    // the place stays the same. This is how a row looks whose task has moved away.
    stale.commandLine.replace(stale.commandLine.find("/v S1"), 5, "/v S7");
    EXPECT_FALSE(DeleteScheduledJob(*scheduler, g, stale));
    EXPECT_EQ(::CLng(scheduler->Scheduler().Get("Count")), 1);
    EXPECT_EQ(SetValue(key, "S1", "Description"), "Sched Jb");
}

TEST_F(ScheduledJobsTest, OnceJobWhoseMinuteHasPassedIsRefused) {
    // Two minutes back, so that the minute is wholly past. Subtracting from the time value also
    // carries over midnight: at 00:01 it gives 23:59 of the day before, date included.
    std::time_t now = std::time(nullptr) - 120;
    std::tm t{};
    localtime_r(&now, &t);
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    std::string line;
    // The set S1 is only named here and not saved; building a line does not look it up, and the
    // job is refused before it could run.
    ASSERT_TRUE(BuildJobCommandLine(g, line, key, "S1"));
    EXPECT_FALSE(AddTaskSchedulerJob(*scheduler, g, line, "", "user",
                                     Once(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min)));
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30127));
    EXPECT_EQ(::CLng(scheduler->Scheduler().Get("Count")), 0);
}

TEST_F(ScheduledJobsTest, JobTheManagerCannotStoreWholeIsReportedAndNotAdded) {
    // The manager keeps 254 characters of a command line; a longer one would run another job.
    const std::string key = "*??" + std::string(260, '7');
    std::string line;
    ASSERT_TRUE(BuildJobCommandLine(g, line, key, "S1"));
    EXPECT_FALSE(AddTaskSchedulerJob(*scheduler, g, line, "", "user", Once(2030, 1, 7, 8, 30)));
    ASSERT_FALSE(host.MessageBoxes().empty());
    // A search limited to position 0 asks whether the prompt begins with the text; it may go on
    // with details after it.
    EXPECT_EQ(host.MessageBoxes().back().Prompt.rfind(LoadResString(30170), 0), 0u);
    // The low byte holds the kind of buttons and the icon. Flags above it, such as the one for a
    // help button, are left out of the comparison.
    EXPECT_EQ(host.MessageBoxes().back().Buttons & 0xFF, vbOKOnly) << "OK alone, and no icon";
    EXPECT_EQ(::CLng(scheduler->Scheduler().Get("Count")), 0);
}

// Covers the life of variable sets in the registry: numbers are handed out from the lowest free
// one, saving under an existing name replaces the whole set, and a deleted number is used again.
TEST_F(ScheduledJobsTest, VariableSetsTakeTheLowestFreeNumberAndRewritesDropOldValues) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    std::string s1, s2, s3;
    // Each entry is name, value, expression and owning favourite. The first value has a line break
    // in it, and the second has an expression and belongs to another favourite, so the optional
    // entries appear for number 2 alone.
    const std::vector<JobVariableValue> three{
        {"&A", "one\nline two", "", key}, {"&B", "2", "TODAY+1", "*??other"}, {"&C", "3", "", key}};
    ASSERT_TRUE(SaveJobVariableSet(g, key, s1, &three));
    // A null list still creates a set, without values. That is why the next call moves on to S3.
    ASSERT_TRUE(SaveJobVariableSet(g, key, s2, nullptr));
    ASSERT_TRUE(SaveJobVariableSet(g, key, s3, nullptr));
    EXPECT_EQ(s1 + s2 + s3, "S1S2S3");
    // Name and value are stored as one text with an empty line between them. The first empty line
    // is the border, and the line break inside the value comes back unchanged.
    EXPECT_EQ(SetValue(key, "S1", "VarName1"), "&A\n\none\nline two");
    EXPECT_EQ(SetValue(key, "S1", "VarX2"), "TODAY+1");
    EXPECT_EQ(SetValue(key, "S1", "VarK2"), "*??other");
    // The owner is stored only when it is another favourite; for the job's own favourite the entry
    // stays empty.
    EXPECT_EQ(SetValue(key, "S1", "VarK1"), "");
    EXPECT_EQ(SetValue(key, "S2", "VarName1"), "");

    const std::vector<JobVariableValue> one{{"&B", "9", "", key}};
    // The name is "S1" by now, so this rewrites that set. Going from three values to one must also
    // remove the numbered entries 2 and 3 with their expression and owner, or a later read would
    // pick up values of the old set.
    ASSERT_TRUE(SaveJobVariableSet(g, key, s1, &one));
    EXPECT_EQ(SetValue(key, "S1", "VarName1"), "&B\n\n9");
    for (const char* gone : {"VarName2", "VarName3", "VarX2", "VarK2"}) EXPECT_EQ(SetValue(key, "S1", gone), "") << gone;
    EXPECT_EQ(SetValue(key, "S1", "Description"), "Sched Jb");

    // S1 and S3 stay, so the lowest free number is 2 and not 4.
    ASSERT_TRUE(DeleteJobVariableSet(g, key, "S2"));
    std::string next;
    ASSERT_TRUE(SaveJobVariableSet(g, key, next, nullptr));
    EXPECT_EQ(next, "S2");
}

// Takes the window through three deletions: one of a row that no longer matches its task, one
// answered No and one answered Yes. After each, the rows, the store and the variable set must
// agree.
TEST_F(ScheduledJobsTest, WindowOfAllJobsListsAndDeletesThem) {
    const std::string a = AddFavourite(g, "Haifa report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    const std::string b = AddFavourite(g, "Monthly report", "Q.CUSTOMERS_IN_CITY", (out / "b.txt").string());
    // The weekday mask 2 | 64 is bits 1 and 6, Monday and Saturday. The monthly job below it sets
    // bits 0 and 14, which are the days 1 and 15, as day d is bit d-1.
    AddCityJob(a, "Haifa", JobSchedule{2, 2030, 1, 7, 6, 5, 2 | 64, 0});
    AddCityJob(b, "Eilat", JobSchedule{3, 2030, 1, 7, 23, 0, 0, (1u << 0) | (1u << 14)});
    // The window takes its scheduler from the globals, so it must be handed over before the window
    // is opened.
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    frmAllSchJobs window(g);
    Open(window);
    auto& rows = window.lvJobs.ListItems();
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(window.LblServerName.Caption(),
              InsertStrings({GetMachineName(g), g.TaskScheduler->DomainName()}, LoadResString(12000)));
    EXPECT_EQ(window.sbMain.Panels("Status").Text, LoadResString(12005));
    EXPECT_TRUE(host.MessageBoxes().empty());
    std::vector<std::string> texts;
    for (int i = 1; i <= 2; ++i) {
        std::string t;
        // The number in the row's own text is left out, because it depends on the order in which
        // the store lists the tasks. For the same reason the joined texts are sorted before they
        // are compared.
        for (int c = 1; c <= 8; ++c) t += rows(i).SubItems(c) + "|";
        texts.push_back(t);
        EXPECT_EQ(rows(i).Text().size(), 4u);
    }
    std::sort(texts.begin(), texts.end());
    // The kind of report, not its output application, beside its server and object.
    EXPECT_EQ(texts[0], "Haifa report|שבועי|ב':ש'||6:05|" + LoadResString(1253) + "|SAMPLE|Q.CUSTOMERS_IN_CITY|");
    EXPECT_EQ(texts[1], "Monthly report|חודשי||1:15|23:00|" + LoadResString(1253) + "|SAMPLE|Q.CUSTOMERS_IN_CITY|");
    EXPECT_TRUE(window.cmdDelete.Enabled());
    {
        // While the recorder is in scope the shell calls are kept for checking. The button and F1
        // must lead to the same help page.
        vyk::shell::Recorder shell;
        window.cmdHelp.UserClick();
        window.UserKey(112); // F1
        ASSERT_EQ(shell.Calls().size(), 2u);
        EXPECT_EQ(shell.Calls()[0].file, HelpPagePath(g, 16000));
        EXPECT_EQ(shell.Calls()[1].file, HelpPagePath(g, 16000));
    }

    // The first job goes behind the window's back, so the second moves up a place: its row is not
    // taken for the task now at its old place, and the list is read again.
    const auto listed = ListProgramJobs(*g.TaskScheduler, g);
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_TRUE(DeleteScheduledJob(*g.TaskScheduler, g, listed[0]));
    window.lvJobs.SetSelectedItem(&rows(2));
    // The prompt shows the number with a single space before it, while the row pads it to four
    // characters; the padding is trimmed to build the expected text.
    const std::string moved = " " + text::Trim(rows(2).Text());
    host.AnswerMessageBox(vbYes);
    window.cmdDelete_Click();
    // The question comes first, then the notice that the job was not found at its place. The Yes
    // must not delete the task that moved up there, so one task is still stored below.
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({moved}, LoadResString(12008)));
    EXPECT_EQ(host.MessageBoxes()[0].Buttons & 0xFF, vbYesNo | vbQuestion);
    EXPECT_EQ(host.MessageBoxes()[1].Prompt, LoadResString(12004));
    EXPECT_EQ(host.MessageBoxes()[1].Context, 12004);
    EXPECT_EQ(window.sbMain.Panels("Status").Text, LoadResString(12005));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(::CLng(g.TaskScheduler->Scheduler().Get("Count")), 1);

    // The refreshed list's row is selected; No keeps it, Yes deletes it with its variable set.
    const std::vector<ScheduledJob> left = ListProgramJobs(*g.TaskScheduler, g);
    ASSERT_EQ(left.size(), 1u);
    const std::string setPath = FavoriteKeyPath(g, left[0].key) + "\\" + left[0].setName;
    ASSERT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, setPath));
    // Clearing the record makes the box counts below start at zero: one after the No, two after
    // the Yes.
    host.ClearRecord();
    host.AnswerMessageBox(vbNo);
    window.cmdDelete_Click();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({" " + text::Trim(rows(1).Text())}, LoadResString(12008)));
    EXPECT_EQ(rows.Count(), 1);
    EXPECT_EQ(::CLng(g.TaskScheduler->Scheduler().Get("Count")), 1);
    EXPECT_TRUE(RegKeyExists(g, HKEY_CURRENT_USER, setPath));
    host.AnswerMessageBox(vbYes);
    window.cmdDelete_Click();
    EXPECT_EQ(host.MessageBoxes().size(), 2u) << "a deletion that works says nothing more";
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_FALSE(window.cmdDelete.Enabled());
    EXPECT_EQ(::CLng(g.TaskScheduler->Scheduler().Get("Count")), 0);
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, setPath));
    EXPECT_EQ(window.sbMain.Panels("Status").Text, LoadResString(12005));
}

// The rows of the window of all jobs as a person sees them: number, report, interval, days of
// the week, days of the month, hour, type, server, object; and whether the row has its job's key.
struct JobRow {
    std::string cells[9];
    // False for the second of two rows with the same command line: the first row has that key
    // already, and a key may stand only once in a list.
    bool keyed = false;
    bool operator==(const JobRow&) const = default;
};

// One line of text for a row, so that rows can be sorted and a failed comparison prints readable
// cells.
std::string Show(const JobRow& r) {
    std::string out;
    for (const std::string& c : r.cells) out += c + "|";
    return out + (r.keyed ? "keyed" : "no key");
}

// Copies the texts out of the list, so the result can still be compared after the window has
// closed. The list counts its rows from 1, and cell 0 is the row's own text, ahead of the columns
// 1 to 8.
std::vector<JobRow> RowsOf(frmAllSchJobs& window) {
    std::vector<JobRow> rows;
    auto& items = window.lvJobs.ListItems();
    for (int i = 1; i <= items.Count(); ++i) {
        JobRow r;
        r.cells[0] = items(i).Text();
        for (int c = 1; c < 9; ++c) r.cells[c] = items(i).SubItems(c);
        r.keyed = !items(i).Key().empty();
        rows.push_back(r);
    }
    return rows;
}

// Type 2 is weekly with a weekday mask, type 3 below is monthly with a mask of month days. Both
// begin on 6 January 2030, a Sunday. The last field is the number of weeks between runs.
JobSchedule Weekly(int days, int hour, int minute, int every = 1) { return JobSchedule{2, 2030, 1, 6, hour, minute, days, 0, every}; }
JobSchedule Monthly(std::uint32_t days, int hour, int minute) { return JobSchedule{3, 2030, 1, 6, hour, minute, 0, days}; }

// Every kind of job the stores hold, as the window of all jobs lists it when a person opens it
// from the main window's menu: task files first, then the AT service's jobs.
TEST_F(ScheduledJobsTest, WindowOfAllJobsListsEveryKindOfJobColumnByColumn) {
    const std::string query = AddFavourite(g, "City report", "Q.CUSTOMERS_IN_CITY", (out / "q.txt").string());
    const std::string proc = AddFavourite(g, "Nightly procedure", "Q.NIGHTLY", (out / "p.txt").string());
    const std::string table = AddFavourite(g, "Customers table", "MAIN.CUSTOMERS", (out / "t.txt").string());
    const std::string failing = AddFavourite(g, "Broken report", "Q.NO_SUCH_QUERY", (out / "f.txt").string());
    const std::string stack = NewFavoriteKey(g);
    testing::AddStack(g, stack, "Morning stack", {}, out);
    ASSERT_TRUE(testing::PutValue(g, proc, "IsProc", "True"));
    ASSERT_TRUE(testing::PutValue(g, table, "IsTable", "True"));
    const std::string gone = "*??424242"; // a favourite deleted since its job was made
    // This favourite needs a real set because its job is run below. The other jobs are only
    // listed, for which the set's name in the command line is enough.
    std::string failingSet;
    ASSERT_TRUE(SaveJobVariableSet(g, failing, failingSet, nullptr));
    ASSERT_EQ(failingSet, "S1");
    // The run's error log goes to the machine folder, where the test reads it.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory", out.string()));
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));

    // The mark goes before the closing quote, so the end of the line changes from /v S2" to /v
    // S2/m". With the mark, a once job shows the weekday of its date instead of the day of the
    // month.
    auto line = [&](const std::string& key, const std::string& set, bool weekdayOfDate = false) {
        std::string l;
        EXPECT_TRUE(BuildJobCommandLine(g, l, key, set));
        if (weekdayOfDate) l.insert(l.size() - 1, "/m");
        return l;
    };
    auto add = [&](const std::string& l, const std::vector<JobSchedule>& triggers) {
        ASSERT_TRUE(AddTaskSchedulerJob(*scheduler, g, l, "job", "user", triggers)) << l;
    };
    // The task file of a command line, changed as another program or a run would leave it.
    auto change = [&](const std::string& l, const std::function<void(vyk::tasksched::WorkItem&)>& edit) {
        for (const std::string& name : vyk::tasksched::EnumWorkItems()) {
            vyk::tasksched::WorkItem w;
            ASSERT_TRUE(vyk::tasksched::LoadWorkItem(name, w));
            if (w.application + " " + w.parameters != l) continue;
            edit(w);
            ASSERT_TRUE(vyk::tasksched::SaveWorkItem(w));
            return;
        }
        ADD_FAILURE() << "no task file for " << l;
    };
    const std::string once = LoadResString(30163), weekly = LoadResString(30164), monthly = LoadResString(30165);
    const std::string custom = LoadResString(30167), disabled = LoadResString(30168);
    const std::string queryType = LoadResString(1253), procType = LoadResString(1257), tableType = LoadResString(1251);
    const std::string folderType = InsertStrings({""}, LoadResString(40017));
    const std::string sun = WeekdayAbbreviation(0), mon = WeekdayAbbreviation(1), tue = WeekdayAbbreviation(2),
                      wed = WeekdayAbbreviation(3), thu = WeekdayAbbreviation(4), fri = WeekdayAbbreviation(5);

    // One job with its expected row. An empty edit leaves the task file as it was stored.
    struct Case {
        const char* what;
        std::string line;
        std::vector<JobSchedule> triggers;
        std::function<void(vyk::tasksched::WorkItem&)> edit;
        JobRow row; // cells 1-8, the number is checked apart
    };
    const std::string duplicate = line(query, "S6");
    // Triggers of one job are folded into one row: types and days are joined by ":", weekly before
    // monthly even where the monthly trigger comes first. Two once dates, the 7th and 9th, give
    // "7:9", or Monday and Wednesday with the mark. The mask 1 | 32 is Sunday and Friday, 4 is
    // Tuesday, 16 is Thursday. What the columns cannot express, such as a daily trigger, single
    // months or once mixed with weekly, reads as custom in all four of them. A disabled job keeps
    // its days and hour; one without triggers has none.
    std::vector<Case> cases = {
        {"month days 1 and 15 plus Monday", line(query, "S1"), {Monthly(1u | 1u << 14, 3, 7), Weekly(2, 3, 7)}, {},
         {{"", "City report", weekly + ":" + monthly, mon, "1:15", "3:07", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"once on Monday and on Wednesday, by weekday", line(query, "S2", true), {Once(2030, 1, 7, 8, 30), Once(2030, 1, 9, 8, 30)}, {},
         {{"", "City report", once, mon + ":" + wed, "", "8:30", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"once on two dates, by day", line(query, "S3"), {Once(2030, 1, 7, 8, 30), Once(2030, 1, 9, 8, 30)}, {},
         {{"", "City report", once, "", "7:9", "8:30", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"every 2 weeks", line(proc, "S1"), {Weekly(1 | 32, 23, 0, 2)}, {},
         {{"", "Nightly procedure", InsertStrings({"2"}, LoadResString(30166)), sun + ":" + fri, "", "23:00", procType, "SAMPLE", "Q.NIGHTLY"}, true}},
        {"disabled", line(table, "S1"), {Weekly(4, 6, 5)}, [](vyk::tasksched::WorkItem& w) { w.flags |= vyk::tasksched::kTaskFlagDisabled; },
         {{"", "Customers table", disabled, tue, "", "6:05", tableType, "SAMPLE", "MAIN.CUSTOMERS"}, true}},
        {"some months only, of a stack", line(stack, "S1"), {Monthly(1u << 27, 5, 0)}, [](vyk::tasksched::WorkItem& w) { w.triggers[0].months = 1 | 2; },
         {{"", "Morning stack", custom, custom, custom, custom, folderType, "", ""}, true}},
        {"daily", line(query, "S4"), {JobSchedule{1, 2030, 1, 6, 12, 0, 0, 0}}, {},
         {{"", "City report", custom, custom, custom, custom, queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"once and weekly", line(query, "S5"), {Weekly(16, 9, 5), Once(2030, 1, 9, 9, 5)}, {},
         {{"", "City report", custom, custom, custom, custom, queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"no trigger left", line(query, "S8"), {Weekly(16, 9, 5)}, [](vyk::tasksched::WorkItem& w) { w.triggers.clear(); },
         {{"", "City report", disabled, "", "", "", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"a command line twice: first", duplicate, {Weekly(16, 9, 5)}, {},
         {{"", "City report", weekly, thu, "", "9:05", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true}},
        {"a command line twice: second", duplicate, {Weekly(16, 9, 5)}, {},
         {{"", "City report", weekly, thu, "", "9:05", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, false}},
        {"a failed once-only run", line(failing, "S1"), {Once(2030, 1, 8, 8, 30)}, {},
         {{"", "Broken report", once, "", "8", "8:30", queryType, "SAMPLE", "Q.NO_SUCH_QUERY"}, true}},
    };
    for (const Case& c : cases) {
        add(c.line, c.triggers);
        if (c.edit) change(c.line, c.edit);
    }
    add(line(gone, "S1"), {Weekly(2, 7, 0)});
    // The failing report's job runs and fails (nothing else is due then); the job stays.
    ASSERT_EQ(Fire("2030-01-08 08:30"), 0);

    FrmSelectQry main(g);
    main.Load();
    ASSERT_TRUE(main.mSchJobs.Enabled());
    std::vector<JobRow> rows;
    // The handler has to be set before the menu click, because the click does not return until the
    // window is closed. The rows are copied out in it for that reason.
    host.WhenShownModally("frmAllSchJobs", [&](forms::Form& form) {
        auto& window = dynamic_cast<frmAllSchJobs&>(form);
        WaitForFirstTick(window);
        rows = RowsOf(window);
        // The row of a shared command line opens its job's pages too.
        ASSERT_GE(rows.size(), 2u);
        window.lvJobs.SetSelectedItem(&window.lvJobs.ListItems()(static_cast<int>(rows.size())));
        window.cmdClose.UserClick();
    });
    main.mSchJobs.UserClick();
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes().front().Prompt;
    // One job more than there are cases was stored; the job of the deleted favourite has no report
    // to show and gets no row.
    ASSERT_EQ(rows.size(), cases.size()) << "the deleted favourite's job is not listed";
    // The manager lists the tasks by their files' names: the rows are compared as a set, the
    // numbers by their form.
    std::vector<std::string> shown, expected;
    for (JobRow r : rows) {
        EXPECT_EQ(r.cells[0].size(), 4u) << r.cells[0];
        // The number is set to the right in four characters, such as "   7" or "  12".
        EXPECT_EQ(r.cells[0], std::string(4 - text::Trim(r.cells[0]).size(), ' ') + text::Trim(r.cells[0]));
        r.cells[0].clear();
        shown.push_back(Show(r));
    }
    for (const Case& c : cases) expected.push_back(Show(c.row));
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);

    const std::string log = ReadFile(out / LoadResString(6001));
    // The failed run is logged under the report's title, with its errors numbered from 1 on the
    // lines after it.
    EXPECT_NE(log.find("Broken report\r\n1. "), std::string::npos) << log;
    EXPECT_NE(log.find("Q.NO_SUCH_QUERY"), std::string::npos) << "the failed run's entry is in the error log:\n" << log;

    // The AT service's jobs, of the same favourites, on a machine without the task scheduler.
    HKEY k = nullptr;
    // With this entry at "0" the program takes the AT service as its store. The length 2 counts
    // the end mark of the text.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\vyk\\Task Scheduler", &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::string computer = GetMachineName(g);
    // The AT service takes the time of day in milliseconds since midnight: 7:05 is 7 x 3,600,000 +
    // 5 x 60,000 = 25,500,000.
    const std::int32_t at705 = TimeToMilliseconds("7", "5");
    const std::string atDuplicate = line(table, "S3");
    // The arguments after the time are month days, weekdays and whether the job repeats. Weekdays
    // start with Monday as bit 0 here, so 1 | 4 is Monday and Wednesday and 16 is Friday, whereas
    // 16 in a task's mask is Thursday. The month days use day d as bit d-1, as tasks do.
    ASSERT_TRUE(NTAddJob(computer, at705, 1 << 14, 1 | 4, 1, line(query, "S1")));
    ASSERT_TRUE(NTAddJob(computer, TimeToMilliseconds("23", "59"), 0, 0, 0, line(proc, "S2")));
    ASSERT_TRUE(NTAddJob(computer, 0, 1 | 2, 0, 0, line(stack, "S2")));
    ASSERT_TRUE(NTAddJob(computer, at705, 0, 16, 1, atDuplicate));
    ASSERT_TRUE(NTAddJob(computer, at705, 0, 16, 1, atDuplicate));
    ASSERT_TRUE(NTAddJob(computer, at705, 0, 16, 1, line(gone, "S2")));
    // A line in the form of a job, but for another program. Like the job of the deleted favourite
    // before it, it must not become a row, so seven jobs give five rows.
    ASSERT_TRUE(NTAddJob(computer, at705, 0, 16, 1, "\"/usr/bin/other\" \"SCH/n " + query + "/v S9\""));
    // A new manager is made after the registry entry was changed, so that it chooses its store by
    // the new state.
    g.TaskScheduler = std::make_shared<VBITaskScheduler>(g);
    ASSERT_TRUE(g.TaskScheduler->AtPath());
    ASSERT_TRUE(g.TaskScheduler->StartScheduler(computer, nullptr, false)) << g.TaskScheduler->ErrMessage();
    frmAllSchJobs window(g);
    Open(window);
    EXPECT_TRUE(host.MessageBoxes().empty());
    rows = RowsOf(window);
    const std::string friAt = WeekdayAbbreviation(5);
    // AT rows differ in form from task rows: days are joined by a comma, hours have two digits and
    // the number is two characters wide. They are compared in order, so the numbers are checked as
    // well.
    const std::vector<JobRow> atExpected = {
        {{" 1", "City report", weekly + ":" + monthly, mon + "," + wed, "15", "07:05", queryType, "SAMPLE", "Q.CUSTOMERS_IN_CITY"}, true},
        {{" 2", "Nightly procedure", once, "", "", "23:59", procType, "SAMPLE", "Q.NIGHTLY"}, true},
        {{" 3", "Morning stack", once, "", "1,2", "00:00", folderType, "", ""}, true},
        {{" 4", "Customers table", weekly, friAt, "", "07:05", tableType, "SAMPLE", "MAIN.CUSTOMERS"}, true},
        {{" 5", "Customers table", weekly, friAt, "", "07:05", tableType, "SAMPLE", "MAIN.CUSTOMERS"}, false},
    };
    ASSERT_EQ(rows.size(), atExpected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Show(rows[i]), Show(atExpected[i]));
    window.Unload();
}

TEST_F(ScheduledJobsTest, WindowOfAllJobsSortsByColumnAndAnswersClicksAndKeys) {
    const std::string a = AddFavourite(g, "Alpha", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    const std::string b = AddFavourite(g, "Beta", "Q.CUSTOMERS_IN_CITY", (out / "b.txt").string());
    // Thirteen jobs: numbers of one and of two digits, whose texts sort as numbers only padded.
    for (int i = 0; i < 13; ++i) AddCityJob(i % 2 ? a : b, "Haifa", Once(2030, 1, 7, 8, i));
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    frmAllSchJobs window(g);
    Open(window);
    auto& rows = window.lvJobs.ListItems();
    ASSERT_EQ(rows.Count(), 13);
    // Reads the numbers in the order now shown, with their padding removed, so that the order can
    // be judged by value and not by text.
    auto numbers = [&] {
        std::vector<long> n;
        for (int i = 1; i <= rows.Count(); ++i) n.push_back(std::stol(text::Trim(rows(i).Text())));
        return n;
    };
    auto& headers = window.lvJobs.ColumnHeaders();
    // The column sorts by text, which works for numbers because of the padding: "   2" comes
    // before "  10", as a space sorts before a digit. The thirteen jobs are numbered 0 to 12.
    window.lvJobs.UserClickColumn(headers(1));
    std::vector<long> sorted = numbers();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << ::testing::PrintToString(sorted);
    EXPECT_EQ(sorted.back(), 12);
    window.lvJobs.UserClickColumn(headers(1));
    sorted = numbers();
    // Sorted when read from the end means descending in the list.
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend())) << ::testing::PrintToString(sorted);
    // Another column starts ascending again.
    window.lvJobs.UserClickColumn(headers(2));
    // Header 2 belongs to the first sub-item, the report's title. Six of the jobs are Alpha and
    // seven are Beta, so the first and the last row tell the direction.
    EXPECT_EQ(rows(1).SubItems(1), "Alpha");
    EXPECT_EQ(rows(13).SubItems(1), "Beta");
    window.lvJobs.UserClickColumn(headers(2));
    EXPECT_EQ(rows(1).SubItems(1), "Beta");

    // The chosen row stands out until the list is clicked or typed in; Delete in the list asks to
    // delete the chosen job. A sorted list still deletes the job its row shows.
    ASSERT_NE(window.lvJobs.DropHighlight(), nullptr);
    EXPECT_EQ(window.lvJobs.DropHighlight(), window.lvJobs.SelectedItem());
    window.lvJobs.UserClickItem(rows(2));
    EXPECT_EQ(window.lvJobs.DropHighlight(), nullptr);
    // The key names the job wherever sorting puts its row, so it can be looked for after the
    // deletion. The place in the list could not serve for that.
    const std::string chosen = rows(2).Key();
    const std::string number = " " + text::Trim(rows(2).Text());
    host.AnswerMessageBox(vbNo);
    window.lvJobs.UserKey(vbKeyDelete);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({number}, LoadResString(12008)));
    // The click above took the highlight away; it is put back to show that typing clears it too,
    // and that a key other than Delete asks nothing.
    window.lvJobs.SetDropHighlight(window.lvJobs.SelectedItem());
    window.lvJobs.UserKey('A');
    EXPECT_EQ(window.lvJobs.DropHighlight(), nullptr);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    host.AnswerMessageBox(vbYes);
    window.lvJobs.UserKey(vbKeyDelete);
    ASSERT_EQ(rows.Count(), 12);
    for (int i = 1; i <= rows.Count(); ++i) EXPECT_NE(rows(i).Key(), chosen);
    EXPECT_EQ(ListProgramJobs(*g.TaskScheduler, g).size(), 12u);

    // With the Delete button disabled the key deletes nothing.
    window.cmdDelete.SetEnabled(false);
    window.lvJobs.UserKey(vbKeyDelete);
    // Still the two questions from before, the one answered No and the one answered Yes.
    EXPECT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_EQ(rows.Count(), 12);
}

TEST_F(ScheduledJobsTest, WindowOfAllJobsFollowsItsSizeKeepsItAndItsClock) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    HWND handle = nullptr;
    {
        frmAllSchJobs window(g);
        // Shown without waiting for the timer, unlike in Open, because the state before the first
        // tick is checked first.
        window.Show();
        // Before its list is there the window is not held to a least size.
        EXPECT_FALSE(IsWindowHooked(window.hWnd()));
        WaitForFirstTick(window);
        ASSERT_EQ(window.lvJobs.ListItems().Count(), 1);
        handle = window.hWnd();
        EXPECT_TRUE(IsWindowHooked(handle));
        EXPECT_EQ(g.AllSchJobsPlace.hWnd, handle);
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Hwnd"), std::to_string(vyk::windows::HandleToNumber(handle)));

        const double widthAtLoad = window.Width();
        struct Layout {
            double listW, listH, barW, barTop, buttonTop, labelLeft;
        };
        auto layout = [&] {
            return Layout{window.lvJobs.Width(),   window.lvJobs.Height(),   window.sbMain.Width(),
                          window.sbMain.Top(),     window.cmdDelete.Top(),   window.LblServerName.Left()};
        };
        const Layout before = layout();
        // Below the least width the whole layout is left alone, so even the much greater height
        // has no effect.
        window.Move(window.Left(), window.Top(), 590, 9000); // too narrow: nothing moves
        Layout now = layout();
        EXPECT_EQ(now.listW, before.listW);
        EXPECT_EQ(now.listH, before.listH);
        EXPECT_EQ(now.buttonTop, before.buttonTop);
        // Wide enough but too low: list and status bar become 8000 - 340 = 7660 wide, while
        // everything placed by height, and the label, stays.
        window.Move(window.Left(), window.Top(), 8000, 1700); // too low: only the widths
        now = layout();
        EXPECT_EQ(now.listW, 8000 - 340);
        EXPECT_EQ(now.barW, 8000 - 340);
        EXPECT_EQ(now.listH, before.listH);
        EXPECT_EQ(now.barTop, before.barTop);
        EXPECT_EQ(now.buttonTop, before.buttonTop);
        EXPECT_EQ(now.labelLeft, before.labelLeft);
        // Large enough in both directions: the list becomes 12660 by 6420, the status bar sits
        // directly under it and the buttons 360 below the bar's top. The buttons move down but
        // keep their left edges.
        window.Move(window.Left(), window.Top(), 13000, 8000);
        now = layout();
        EXPECT_EQ(now.listW, 13000 - 340);
        EXPECT_EQ(now.listH, 8000 - 1580);
        EXPECT_EQ(now.barTop, window.lvJobs.Top() + now.listH);
        EXPECT_EQ(now.buttonTop, now.barTop + 360);
        EXPECT_EQ(window.cmdClose.Top(), now.buttonTop);
        EXPECT_EQ(now.labelLeft, 13000 - (widthAtLoad - 4320)) << "the label keeps its distance from the right edge";
        EXPECT_EQ(window.cmdClose.Left(), 3120);
        EXPECT_EQ(window.cmdDelete.Left(), 9360);

        // A person cannot drag it below 322 by 200 pixels.
        window.UserResize(600, 600);
        EXPECT_EQ(window.Width(), 322 * Screen.TwipsPerPixelX());
        EXPECT_EQ(window.Height(), 200 * Screen.TwipsPerPixelY());
        window.UserResize(12000, 7500);
        window.lvJobs.ColumnHeaders()(2).SetWidth(2500);

        // The date and time panels follow the clock.
        window.sbMain.Panels("Date").Text = "";
        window.sbMain.Panels("Time").Text = "";
        const std::string earlier = ClockText();
        for (int i = 0; i < 100 && window.sbMain.Panels("Time").Text.empty(); ++i) forms::MessageLoop::Get().Advance(50);
        const std::string later = ClockText();
        const std::string shown = window.sbMain.Panels("Time").Text;
        // The minute may change while waiting, so the time read before and the time read after are
        // both accepted.
        EXPECT_TRUE(shown == earlier || shown == later) << shown;
        EXPECT_EQ(window.sbMain.Panels("Date").Text.size(), 10u);
        // Closing must undo what opening set up: the hook on the window is removed and the mark
        // that the window is visible is cleared. The size and the column width are kept for the
        // next opening.
        window.cmdClose.UserClick();
        EXPECT_FALSE(window.Loaded());
        EXPECT_FALSE(IsWindowHooked(handle));
        EXPECT_FALSE(g.bFrmAllSchJobsVisible);
    }
    // The next opening has the person's size and column widths.
    frmAllSchJobs again(g);
    Open(again);
    EXPECT_EQ(again.Width(), 12000);
    EXPECT_EQ(again.Height(), 7500);
    EXPECT_EQ(again.lvJobs.ColumnHeaders()(2).Width(), 2500);
    EXPECT_EQ(again.lvJobs.Width(), 12000 - 340);
    again.Unload();
}

TEST_F(ScheduledJobsTest, WindowOfAllJobsWithTheServiceStoppedStaysEmptyAndSaysWhy) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    ASSERT_TRUE(g.TaskScheduler->StopTheScheduler(GetMachineName(g), nullptr));
    ASSERT_FALSE(g.TaskScheduler->IsSchRunning(GetMachineName(g)));
    // Drops what stopping the service may have shown, so that the one box counted below is the
    // window's own.
    host.ClearRecord();
    frmAllSchJobs window(g);
    Open(window);
    EXPECT_EQ(window.lvJobs.ListItems().Count(), 0);
    EXPECT_FALSE(window.cmdDelete.Enabled());
    EXPECT_FALSE(window.cmdEditJob.Enabled());
    EXPECT_FALSE(window.cmdProperties.Enabled());
    EXPECT_EQ(window.sbMain.Panels("Status").Text, LoadResString(12006));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(12007));
    EXPECT_EQ(host.MessageBoxes()[0].Context, 12007);
    EXPECT_EQ(host.MessageBoxes()[0].Buttons & 0xFF, vbCritical | vbOKOnly);
    EXPECT_FALSE(g.TaskScheduler->IsSchRunning(GetMachineName(g))) << "a stopped service is not started by the window";
    EXPECT_FALSE(IsWindowHooked(window.hWnd())) << "a window without its list keeps no least size";
    // The stored job is still there: a stopped service leaves the list empty, not the store.
    EXPECT_EQ(::CLng(g.TaskScheduler->Scheduler().Get("Count")), 1);
}

// Moves a once job from 8:30 on the 7th to 10:45 on the 8th in its property pages, then fires both
// minutes. Only the new one may write the report.
TEST_F(ScheduledJobsTest, WindowOfAllJobsMovesAJobThroughItsPagesAndItRunsAtItsNewTime) {
    const std::string output = (out / "moved.txt").string();
    const std::string key = AddFavourite(g, "Moved report", "Q.CUSTOMERS_IN_CITY", output);
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    frmAllSchJobs window(g);
    Open(window);
    ASSERT_EQ(window.lvJobs.ListItems().Count(), 1);
    std::string shownRun;
    host.WhenShownModally("CWorkItemSheet", [&](forms::Form& form) {
        auto* sheet = static_cast<CPropertySheet*>(CDialog::FromForm(form));
        EXPECT_FALSE(window.Enabled()) << "the window waits while the pages are up";
        shownRun = sheet->GetPage(0)->GetDlgItemText(vyk::tasksched::kPageRun).GetString();
        // A page's controls are created when the page is first shown, so it is made the active one
        // before its fields are filled.
        ASSERT_TRUE(sheet->SetActivePage(1));
        sheet->GetPage(1)->SetDlgItemText(vyk::tasksched::kPageStartTime, "10:45");
        sheet->GetPage(1)->SetDlgItemText(vyk::tasksched::kPageStartDate, "2030-01-08");
        sheet->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    window.cmdEditJob.UserClick();
    EXPECT_TRUE(window.Enabled());
    EXPECT_EQ(shownRun, ListProgramJobs(*g.TaskScheduler, g, key).at(0).commandLine);
    EXPECT_TRUE(host.MessageBoxes().empty());
    // The list was read again after the pages closed, without a further step by the user.
    EXPECT_EQ(window.lvJobs.ListItems()(1).SubItems(5), "10:45");

    ASSERT_EQ(Fire("2030-01-07 08:30"), 0);
    EXPECT_FALSE(std::filesystem::exists(output)) << "the old time no longer runs the report";
    ASSERT_EQ(Fire("2030-01-08 10:45"), 0);
    EXPECT_EQ(CustomersOf(ReadFile(output), "Eilat"), 200);
}

TEST_F(ScheduledJobsTest, EditingAJobWhosePlaceNowHoldsAnotherLineOpensNothing) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    // Place 0 does hold a job, but not with this command line, so its pages must not open for the
    // wrong job. Place 5 below has no job at all and gives a different message.
    EXPECT_FALSE(scheduler->ShowTaskSchForGivenJob(0, true, nullptr, "vykbv \"SCH/n *other/v S9\""));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(30000));
    EXPECT_FALSE(scheduler->ShowTaskSchForGivenJob(5, true, nullptr, ""));
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30005));
    EXPECT_TRUE(host.ModalForms().empty());
}

// The sheet is cancelled twice and then confirmed once. Each prepared handler serves one showing,
// so the counters and the check at the end prove how often each window came up.
TEST_F(ScheduledJobsTest, AccountNoticeComesOnceAndAnUnsavedEditAsksToGoOn) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    int notices = 0, sheets = 0;
    host.WhenShownModally("frmYes", [&](forms::Form& form) {
        auto& notice = static_cast<frmYes&>(form);
        ++notices;
        EXPECT_EQ(notice.sMainMessage, LoadResString(30001));
        notice.chkNoMoreMessages.SetValue(1);
        notice.cmdOK.UserClick();
    });
    auto cancel = [&](forms::Form& form) {
        ++sheets;
        CDialog::FromForm(form)->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    };
    // Prepared twice, since the Yes to the question about the cancelled edit opens the pages a
    // second time. Cancelling that second time asks nothing more, and the call still returns true.
    host.WhenShownModally("CWorkItemSheet", cancel);
    host.WhenShownModally("CWorkItemSheet", cancel);
    host.AnswerMessageBox(vbYes); // go on and give the account after all
    EXPECT_TRUE(scheduler->ShowTaskSchForGivenJob(0, false, nullptr, ""));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sheets, 2);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(30004));

    // Confirmed with its box ticked, the notice is not shown again; saved pages ask nothing.
    host.WhenShownModally("CWorkItemSheet", [&](forms::Form& form) {
        ++sheets;
        CDialog::FromForm(form)->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_TRUE(scheduler->ShowTaskSchForGivenJob(0, false, nullptr, ""));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    // Every prepared handler and answer was used, so no expected window or question failed to
    // appear.
    EXPECT_TRUE(host.AllUsed());
}

TEST_F(ScheduledJobsTest, PropertiesOfAJobWhoseReportIsGoneOfferItsDeletion) {
    const std::string key = AddFavourite(g, "Report", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    AddCityJob(key, "Eilat", Once(2030, 1, 7, 8, 30));
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    frmAllSchJobs window(g);
    Open(window);
    ASSERT_EQ(window.lvJobs.ListItems().Count(), 1);
    const std::string number = " " + text::Trim(window.lvJobs.ListItems()(1).Text());
    // The answers are used in order: OK for the notice that the report is gone, Yes for the offer
    // to delete its job.
    host.AnswerMessageBox(vbOK).AnswerMessageBox(vbYes);
    // The button only arms Timer1; the report is looked for on the next tick, which is why the
    // test waits for it before checking the boxes.
    window.cmdProperties.UserClick(); // no tree holds the report
    WaitForFirstTick(window);
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(12003));
    EXPECT_EQ(host.MessageBoxes()[1].Prompt, InsertStrings({number}, LoadResString(12008)));
    EXPECT_FALSE(window.bOpenPropertiesPending);
    EXPECT_EQ(window.lvJobs.ListItems().Count(), 0);
    EXPECT_EQ(::CLng(g.TaskScheduler->Scheduler().Get("Count")), 0);
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S1"));
}

TEST_F(ScheduledJobsTest, RemovingAFavouritesJobsLeavesOtherFavouritesJobs) {
    const std::string a = AddFavourite(g, "A", "Q.CUSTOMERS_IN_CITY", (out / "a.txt").string());
    const std::string b = AddFavourite(g, "B", "Q.CUSTOMERS_IN_CITY", (out / "b.txt").string());
    AddCityJob(a, "Haifa", Once(2030, 1, 7, 8, 30));
    AddCityJob(b, "Haifa", Once(2030, 1, 7, 8, 30));
    AddCityJob(a, "Eilat", Once(2030, 1, 8, 8, 30));
    // Without a manager in the globals the call must report failure, not act as if there had been
    // no jobs.
    EXPECT_FALSE(RemoveFavouriteJobs(g, a)); // no schedule manager in the program's globals yet
    g.TaskScheduler = std::shared_ptr<VBITaskScheduler>(std::move(scheduler));
    ASSERT_TRUE(RemoveFavouriteJobs(g, a));
    EXPECT_TRUE(ListProgramJobs(*g.TaskScheduler, g, a).empty());
    ASSERT_EQ(ListProgramJobs(*g.TaskScheduler, g, b).size(), 1u);
    // The favourite had two jobs, so its second set must be gone as well, not just the first one
    // found.
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, a) + "\\S2"));
}

TEST(JobCommandLine, KeyAndSetAreReadOnlyInTheirForms) {
    struct Case {
        const char* line;
        const char* key; // empty: not a job line
        const char* set;
    } cases[] = {
        {"\"/opt/vyk/vykbv\" \"SCH/n *??123/v S4\"", "*??123", "S4"},
        {"\"/opt/vyk/vykbv\" SCH/n *??123/v S12/m", "*??123", "S12"},
        {"\"/opt/vyk/vykbv\" SCH/n *??123", "", ""},
        {"\"/opt/vyk/vykbv\" /v S1", "", ""},
        {"vykbv SCH/v S1 /n *??1", "", ""},
        {"vykbv SCH/n *??1\\..\\..\\Software/v S1", "", ""},
        {"vykbv SCH/n Sales/v S1", "", ""},
        {"vykbv SCH/n *??1/v S1\\x", "", ""},
        {"vykbv SCH/n *??1/v S01", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a line which is not a job's clears both results and does
        // not leave the old texts in them.
        std::string key = "before", set = "before";
        EXPECT_EQ(GetKeyfromString(c.line, key, set), *c.key != 0) << c.line;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(set, c.set) << c.line;
    }
    Globals g;
    g.AppPath = "/opt/vyk";
    g.AppEXEName = "vykbv";
    std::string line = "untouched";
    // A quote in the key would end the quoted switches early, so no line is built and the caller's
    // text is left as it was.
    EXPECT_FALSE(BuildJobCommandLine(g, line, "*??1\"x", "S1"));
    EXPECT_EQ(line, "untouched");
    ASSERT_TRUE(BuildJobCommandLine(g, line, "*??1", "S3"));
    EXPECT_EQ(line, "\"/opt/vyk/vykbv\" \"SCH/n *??1/v S3\"");
}

// Real time: a job one minute ahead, fired by the service program run each few seconds as cron
// would run it each minute.
class ScheduledJobsRealTimeTest : public ScheduledJobsTest {};

// The service is run without a given minute, so it goes by the real clock. This is the one test
// that depends on the actual time, and it can take up to two minutes.
TEST_F(ScheduledJobsRealTimeTest, JobOneMinuteAheadFiresThroughTheServiceProgram) {
    const std::string output = (out / "soon.txt").string();
    const std::string key = AddFavourite(g, "Soon", "Q.CUSTOMERS_IN_CITY", output);
    // The seconds are dropped when the job is made: at 12:00:40 the job is set for 12:01, twenty
    // seconds ahead. It is still later than the current minute, which a once job must be.
    std::time_t at = std::time(nullptr) + 60;
    std::tm t{};
    localtime_r(&at, &t);
    AddCityJob(key, "Eilat", Once(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min));
    // Runs the service every five seconds until the output file has content, which ends the loop
    // with 0; after 120 seconds it gives up with 1.
    const std::string loop = "end=$(( $(date +%s) + 120 )); while [ $(date +%s) -lt $end ]; do '" +
                             std::string(VYKSCHED_PROGRAM) + "' >/dev/null 2>&1; [ -s '" + output +
                             "' ] && exit 0; sleep 5; done; exit 1";
    const int status = std::system(loop.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CustomersOf(ReadFile(output), "Eilat"), 200);
}

// A once job's row names its date's day, or its weekday when its switches carry "/m"; the
// program's own path (a checkout in /work/main, say) is not read for the mark.
TEST(JobRowTextsTest, AOnceJobsDayColumnReadsTheMarkInItsSwitchesOnly) {
    struct Case {
        const char* line;
        const char* monthDays;
        bool weekday;
    };
    const Case cases[] = {
        {"\"/work/main/bin/VykBv\" \"SCH/n *??ab/v S2\"", "5", false},
        {"\"/opt/vyk/VykBv\" \"SCH/n *??ab/v S2\"", "5", false},
        {"\"/work/main/bin/VykBv\" \"SCH/n *??ab/v S2\"/m", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScheduledJob job;
        job.index = 1;
        job.commandLine = c.line;
        job.schedule.triggerType = 0;
        job.schedule.year = 2027;
        job.schedule.month = 1;
        job.schedule.day = 5;
        job.schedule.hour = 6;
        job.schedule.minute = 40;
        // The trigger list gets its copy after the single schedule is filled in, so both describe
        // the same run.
        job.triggers = {job.schedule};
        EXPECT_EQ(HasWeekdayMark(c.line), c.weekday);
        const JobRowText texts = JobRowTexts(job);
        EXPECT_EQ(texts.monthDays, c.monthDays);
        // Tuesday is 2, counted from Sunday as 0.
        EXPECT_EQ(texts.weekdays, c.weekday ? WeekdayAbbreviation(2) : std::string()) << "5 January 2027 is a Tuesday";
        EXPECT_EQ(texts.hour, "6:40");
    }
}

} // namespace
} // namespace vykbv
