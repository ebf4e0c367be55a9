// The Scheduling tab of the report properties dialog end to end: jobs added there with their own
// variable values are listed, fired by the service program, which runs the report unattended,
// and deleted with their values; on the task scheduler and on the AT service.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/taskscheduler/svcctl.h"
#include "platform/taskscheduler/task_pages.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/favourites/frmProgress.h"
#include "platform/forms/Runtime.h"
#include "platform/taskscheduler/tests/FakeCrontab.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/scheduling/AtServiceJobs.h"
#include "vykbv/scheduling/JobVariableSet.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/scheduling/tests/JobsWindowTesting.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/CalculatedDate.h"
#include "vykbv/variables/FrmVariables.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

namespace chr = std::chrono;
using testing::AddFavourite;
using testing::PutValue;
using testing::PutVariable;
using testing::ReadFile;

// The first day of the previous month.
constexpr const char* kFirstOfLastMonth = "7||-||0||0||1||2||0||0||0";

std::string Minute(const chr::sys_days& day, int hour, int minute) {
    const chr::year_month_day d{day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), hour, minute);
    return text;
}

chr::sys_days Today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return chr::sys_days{chr::year(t.tm_year + 1900) / chr::month(static_cast<unsigned>(t.tm_mon + 1)) /
                         chr::day(static_cast<unsigned>(t.tm_mday))};
}

class SchedulingTabTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::RegisterProductAndCancelServer());
        ASSERT_TRUE(testing::RegisterServerLibrary(KVTSCHED_LIBRARY));
        g.AppEXEName = "vykbv";
        g.AppPath = (vyktest::BuildDir() / "bin").string();
        SetBrandSettings(g);
        // The error log of this copy and of the runs it starts stays in the machine folder.
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                                     machine_.Path().string()));
        cron = std::make_unique<vyktest::FakeCrontab>(machine_.Path());
        // The service runs, as it does from the machine's start.
        ASSERT_FALSE(::CBool(vyk::com::CreateObject("Kvtsched.Scheduler").Call("Start")));
        query = (machine_.Path() / "two.QRY").string();
        std::ofstream(query, std::ios::binary)
            << "SELECT &WHEN AS PASSED_VALUE, &CITY AS PASSED_CITY FROM CITIES WHERE ID = 0\r\n"
               "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
        output = (machine_.Path() / "two.txt").string();
        key = AddFavourite(g, "Dated city report", query, output);
        ASSERT_FALSE(key.empty());
        ASSERT_TRUE(PutVariable(g, key, 1, "&WHEN", kCalculatedDateMarker, true));
        ASSERT_TRUE(PutValue(g, key, "VarX1", kFirstOfLastMonth));
        ASSERT_TRUE(PutVariable(g, key, 2, "&CITY", "Acre", true));
    }
    void TearDown() override {
        if (window) window->Unload();
    }
    static void WithoutTaskScheduler() {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\vyk\\Task Scheduler", &k), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // The main window, then the report's properties dialog from its menu and the dialog's
    // Scheduling tab, as a person opens them; body runs while the dialog is up, then it is closed.
    void WithTab(const std::function<void(frmTabProp&)>& body) {
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->mSchJobs.Enabled());
        window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(key));
        bool shown = false;
        host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
            shown = true;
            auto& d = dynamic_cast<frmTabProp&>(form);
            EXPECT_TRUE(d.Tabstrip1.TabEnabled(6));
            d.Tabstrip1.SetTab(6);
            EXPECT_TRUE(d.bScheduleSetUp);
            body(d);
            d.Cmd(3).UserClick();
        });
        window->mrProperties_Click();
        // The window's timer shows the dialog once the menu command has returned.
        for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
        EXPECT_TRUE(shown);
    }
    // The Variables button's prompt, answered with a city.
    void EnterCity(frmTabProp& d, const std::string& city) {
        host.WhenShownModally("FrmVariables", [city](forms::Form& form) {
            auto& prompt = dynamic_cast<FrmVariables&>(form);
            // The value is the grid's last column but for the check box of a four-column grid.
            const int value = prompt.MSFlexGrid1.Cols() == 4 ? 3 : 2;
            for (int r = 1; r < prompt.MSFlexGrid1.Rows(); ++r)
                for (int c = 0; c < value; ++c)
                    if (prompt.MSFlexGrid1.TextMatrix(r, c).find("CITY") != std::string::npos)
                        prompt.MSFlexGrid1.SetTextMatrix(r, value, city);
            prompt.FinishedButton.UserClick();
        });
        d.cmdVariables.UserClick();
        EXPECT_TRUE(d.bScheduleVariable);
    }
    // Add, answering the new tasks' own pages that come up after it: saved as they are, the account
    // notice before the first of them ticked away. The pages' command lines are kept in pagesShown.
    void AddAnsweringPages(frmTabProp& d, int tasks = 1) {
        if (!noticeAnswered) {
            noticeAnswered = true;
            host.WhenShownModally("frmYes", [](forms::Form& form) {
                auto& notice = static_cast<frmYes&>(form);
                notice.chkNoMoreMessages.SetValue(1);
                notice.cmdOK.UserClick();
            });
        }
        for (int i = 0; i < tasks; ++i)
            host.WhenShownModally("CWorkItemSheet", [this](forms::Form& form) {
                auto* sheet = static_cast<CPropertySheet*>(CDialog::FromForm(form));
                pagesShown.push_back(sheet->GetPage(0)->GetDlgItemText(vyk::tasksched::kPageRun).GetString());
                sheet->GetDlgItem(IDOK)->GetControl()->UserClick();
            });
        d.cmdAdd.UserClick();
    }
    int Fire(const std::string& minute) {
        const std::string command =
            "timeout 120 '" + std::string(VYKSCHED_PROGRAM) + "' --at '" + minute + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string SetValue(const std::string& set, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\" + set, name);
    }
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<vyktest::FakeCrontab> cron;
    std::unique_ptr<FrmSelectQry> window;
    std::string query, output, key;
    bool noticeAnswered = false;
    std::vector<std::string> pagesShown;
};

TEST_F(SchedulingTabTest, JobsAddedOnTheTabRunUnattendedWithTheirOwnValues) {
    WithTab([&](frmTabProp& d) {
        EXPECT_EQ(d.lstDOW.List(0), WeekdayAbbreviation(0)) << "the task scheduler's week begins on Sunday";
        EXPECT_EQ(d.lstDOM.ListCount(), 31);
        EXPECT_TRUE(d.cmdVariables.Enabled());
        EXPECT_EQ(d.sbMain.Panels("Status").Text, LoadResString(12005));
        EXPECT_EQ(d.lvJobs.ListItems().Count(), 0);

        // Without values for the job the add is refused.
        d.optFrequency(1).SetValue(true);
        d.ChkAll(0).SetValue(1);
        EXPECT_TRUE(d.cmdAdd.Enabled());
        d.cmdAdd.UserClick();
        ASSERT_FALSE(host.MessageBoxes().empty());
        EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30128));

        // Every day of the week at 09:15, for Eilat; then once on the 5th of the month at 06:40, for Haifa.
        EnterCity(d, "Eilat");
        d.lblHours.SetCaption("09");
        d.lblMinutes.SetCaption("15");
        AddAnsweringPages(d);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        EnterCity(d, "Haifa");
        d.ChkAll(0).SetValue(0);
        d.optFrequency(0).SetValue(true);
        d.lstDOM.SetSelected(4, true);
        d.lblHours.SetCaption("06");
        d.lblMinutes.SetCaption("40");
        AddAnsweringPages(d);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 2);

        auto jobs = ListJobs(*g.TaskScheduler, g, key, false);
        ASSERT_EQ(jobs.size(), 2u);
        std::sort(jobs.begin(), jobs.end(), [](auto& a, auto& b) { return a.setName < b.setName; });
        EXPECT_EQ(jobs[0].schedule.triggerType, 2);
        EXPECT_EQ(jobs[0].schedule.daysOfTheWeek, 127);
        EXPECT_EQ(jobs[1].schedule.triggerType, 0);
        EXPECT_EQ(jobs[1].schedule.day, 5);
        // Each add brought up its new task's own pages, the notice only before the first.
        EXPECT_EQ(pagesShown, (std::vector<std::string>{jobs[0].commandLine, jobs[1].commandLine}));
        EXPECT_EQ(std::count(host.ModalForms().begin(), host.ModalForms().end(), "frmYes"), 1);
        // Each task holds its own trigger only: the second job's trigger did not land on the first.
        for (const ScheduledJob& job : jobs) {
            vyk::com::Object task =
                vyk::com::Object::FromVariant(g.TaskScheduler->Scheduler().Call("Task", static_cast<std::int32_t>(job.index)));
            EXPECT_EQ(::CLng(task.Get("TrigCount")), 1) << job.setName;
        }
        EXPECT_EQ(SetValue("S1", "VarName2"), "&CITY\n\nEilat");
        EXPECT_EQ(SetValue("S2", "VarName2"), "&CITY\n\nHaifa");
        EXPECT_EQ(SetValue("S1", "VarX1"), kFirstOfLastMonth);
        // The rows: the task's place, the interval, the days and the hour.
        std::vector<std::string> rows;
        for (int i = 1; i <= 2; ++i) {
            const forms::ListItem& row = d.lvJobs.ListItems()(i);
            rows.push_back(row.SubItems(1) + "|" + row.SubItems(3) + "|" + row.SubItems(4) + "|" + row.Tag());
        }
        std::sort(rows.begin(), rows.end());
        // A once job shows its date's day; the hour has no leading zero.
        EXPECT_EQ(rows, (std::vector<std::string>{LoadResString(30163) + "|5|6:40|S2", LoadResString(30164) + "||9:15|S1"}));
        {
            frmAllSchJobs all(g);
            all.Show();
            WaitForFirstTick(all);
            EXPECT_EQ(all.lvJobs.ListItems().Count(), 2);
            all.Unload();
        }

        // The weekly job tomorrow, the once job on its date: each run writes its own city and the date
        // its rule gives on the day of the run.
        const std::string date = EvaluateCalculatedDate(*ParseCalculatedDateRule(kFirstOfLastMonth), WorkstationToday());
        ASSERT_EQ(Fire(Minute(Today() + chr::days(1), 9, 15)), 0);
        std::string report = ReadFile(output);
        EXPECT_NE(report.find("Eilat"), std::string::npos) << report;
        EXPECT_NE(report.find(date), std::string::npos) << report;
        const chr::sys_days once{chr::year(jobs[1].schedule.year) / chr::month(static_cast<unsigned>(jobs[1].schedule.month)) /
                                 chr::day(static_cast<unsigned>(jobs[1].schedule.day))};
        ASSERT_EQ(Fire(Minute(once, 6, 40)), 0);
        report = ReadFile(output);
        EXPECT_NE(report.find("Haifa"), std::string::npos) << report;
        EXPECT_EQ(report.find("Eilat"), std::string::npos) << report;

        // Deleting the weekly job on the tab removes its task and its values.
        d.RefreshScheduleList();
        for (int i = 1; i <= d.lvJobs.ListItems().Count(); ++i)
            if (d.lvJobs.ListItems()(i).Tag() == "S1") d.lvJobs.SetSelectedItem(&d.lvJobs.ListItems()(i));
        host.AnswerMessageBox(vbYes);
        d.cmdDelete.UserClick();
        EXPECT_EQ(host.MessageBoxes().back().Prompt.find(LoadResString(12008).substr(0, 10)), 0u);
        EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S1"));
        for (const ScheduledJob& job : ListJobs(*g.TaskScheduler, g, key, false)) EXPECT_NE(job.setName, "S1");
    });
}

// A weekly job of the report with a variable set of its own, added outside any window.
void AddWeeklyJob(Globals& g, const std::string& key) {
    std::string set, line;
    ASSERT_TRUE(SaveJobVariableSet(g, key, set, nullptr));
    ASSERT_TRUE(BuildJobCommandLine(g, line, key, set));
    ASSERT_TRUE(AddTaskSchedulerJob(*g.TaskScheduler, g, line, "job", "user", JobSchedule{2, 2030, 1, 7, 9, 15, 2, 0}));
}

TEST_F(SchedulingTabTest, WithTheMainWindowTheJobsWindowFillsThroughTheProgressWindow) {
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    ASSERT_TRUE(g.TaskScheduler);
    AddWeeklyJob(g, key);
    AddWeeklyJob(g, key);
    // The progress window's caption, bar range and values while it is up.
    std::string caption;
    double min = 0, max = 0;
    std::vector<double> values;
    forms::MessageLoop& loop = forms::MessageLoop::Get();
    const int hook = loop.AddPumpHook([&] {
        for (forms::Form* f : loop.Forms()) {
            auto* progress = dynamic_cast<frmProgress*>(f);
            if (!progress || progress->Caption() != LoadResString(30104)) continue;
            caption = progress->Caption();
            min = progress->ProgressBar1.Min();
            max = progress->ProgressBar1.Max();
            if (values.empty() || values.back() != progress->ProgressBar1.Value()) values.push_back(progress->ProgressBar1.Value());
        }
    });
    // Opened from the main window's menu, as a person opens it.
    std::vector<std::string> rows;
    bool enabled = false;
    host.WhenShownModally("frmAllSchJobs", [&](forms::Form& form) {
        auto& all = dynamic_cast<frmAllSchJobs&>(form);
        WaitForFirstTick(all);
        for (int i = 1; i <= all.lvJobs.ListItems().Count(); ++i) {
            const forms::ListItem& row = all.lvJobs.ListItems()(i);
            rows.push_back(std::to_string(row.Text().size()) + "|" + row.SubItems(1) + "|" + row.SubItems(2) + "|" +
                           row.SubItems(3) + "|" + row.SubItems(5));
        }
        enabled = all.cmdProperties.Enabled();
        all.cmdClose.UserClick();
    });
    ASSERT_TRUE(window->mSchJobs.Enabled());
    const vyk::com::Object cancelServer = g.Mm;
    ASSERT_FALSE(cancelServer.IsNothing());
    window->mSchJobs.UserClick();
    loop.RemovePumpHook(hook);
    // The cancel window belonged to the jobs window while it was up: the main window has a new one.
    EXPECT_FALSE(g.Mm.IsNothing());
    EXPECT_FALSE(g.Mm == cancelServer);
    EXPECT_FALSE(g.bFrmAllSchJobsVisible);
    EXPECT_EQ(std::count(host.ModalForms().begin(), host.ModalForms().end(), "frmProgress"), 1);
    EXPECT_EQ(caption, LoadResString(30104));
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 3);
    // Before the listing sets the range the bar may show its design value; then one step a row.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(std::vector<double>(values.end() - 2, values.end()), (std::vector<double>{1, 2}));
    EXPECT_LE(values.size(), 3u);
    const std::string row = "4|Dated city report|" + LoadResString(30164) + "|" + WeekdayAbbreviation(1) + "|9:15";
    EXPECT_EQ(rows, (std::vector<std::string>{row, row}));
    EXPECT_TRUE(enabled);
}

TEST_F(SchedulingTabTest, TheJobsWindowRefreshesAfterThePropertiesDialogOnlyWhenItChangedSomething) {
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    ASSERT_TRUE(g.TaskScheduler);
    AddWeeklyJob(g, key);
    frmAllSchJobs all(g);
    all.Show();
    WaitForFirstTick(all);
    ASSERT_EQ(all.lvJobs.ListItems().Count(), 1);
    // Each opening of the dialog gets a job added behind the window's back, which a refresh shows.
    auto open = [&](const std::function<void(frmTabProp&)>& act) {
        bool shown = false;
        host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
            shown = true;
            auto& d = dynamic_cast<frmTabProp&>(form);
            EXPECT_TRUE(d.bFrmJobSchCalledMe);
            AddWeeklyJob(g, key);
            act(d);
            if (d.Loaded()) d.Cmd(3).UserClick();
        });
        all.lvJobs.SetSelectedItem(&all.lvJobs.ListItems()(1));
        all.cmdProperties.UserClick();
        for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(all.bNeedToRefresh) << "read and cleared once the dialog closed";
    };

    open([&](frmTabProp&) { EXPECT_FALSE(all.bNeedToRefresh); });
    EXPECT_EQ(all.lvJobs.ListItems().Count(), 1) << "closed without a change: the list stays";

    open([&](frmTabProp& d) {
        d.Tabstrip1.SetTab(6);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 3);
        d.lvJobs.SetSelectedItem(&d.lvJobs.ListItems()(1));
        host.AnswerMessageBox(vbYes);
        d.cmdDelete.UserClick();
        EXPECT_TRUE(all.bNeedToRefresh);
    });
    EXPECT_EQ(all.lvJobs.ListItems().Count(), 2);

    open([&](frmTabProp& d) {
        d.Tabstrip1.SetTab(6);
        EnterCity(d, "Eilat");
        d.optFrequency(1).SetValue(true);
        d.ChkAll(0).SetValue(1);
        AddAnsweringPages(d);
        EXPECT_TRUE(all.bNeedToRefresh);
    });
    EXPECT_EQ(all.lvJobs.ListItems().Count(), 4);

    open([&](frmTabProp& d) {
        EXPECT_TRUE(d.SaveReportProperties(false));
        EXPECT_TRUE(all.bNeedToRefresh);
    });
    EXPECT_EQ(all.lvJobs.ListItems().Count(), 5);
    all.Unload();
}

// A report whose query was deleted on the server: its properties, opened from the window of all
// jobs, still come up (after saying why the query cannot be read) far enough to remove its job.
TEST_F(SchedulingTabTest, PropertiesOfAReportWhoseQueryIsGoneStillRemoveItsJobs) {
    const std::string lost = AddFavourite(g, "Lost report", "Q.NO_SUCH_QUERY", (machine_.Path() / "lost.txt").string());
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    ASSERT_TRUE(g.TaskScheduler);
    AddWeeklyJob(g, lost);
    frmAllSchJobs all(g);
    all.Show();
    WaitForFirstTick(all);
    ASSERT_EQ(all.lvJobs.ListItems().Count(), 1);
    bool shown = false;
    host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
        shown = true;
        auto& d = dynamic_cast<frmTabProp&>(form);
        d.Tabstrip1.SetTab(6);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        d.lvJobs.SetSelectedItem(&d.lvJobs.ListItems()(1));
        host.AnswerMessageBox(vbYes);
        d.cmdDelete.UserClick();
        EXPECT_EQ(d.lvJobs.ListItems().Count(), 0);
        d.Cmd(3).UserClick();
    });
    host.ClearRecord();
    all.lvJobs.SetSelectedItem(&all.lvJobs.ListItems()(1));
    all.cmdProperties.UserClick();
    for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
    ASSERT_TRUE(shown);
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(all.lvJobs.ListItems().Count(), 0);
    EXPECT_TRUE(ListJobs(*g.TaskScheduler, g, lost, false).empty());
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, lost) + "\\S1"));
    all.Unload();
}

TEST_F(SchedulingTabTest, PropertiesOfAStacksJobOpenWithoutAServerCheck) {
    const std::string stack = "*??300";
    testing::AddStack(g, stack, "Nightly", {{"member", "Q.CUSTOMERS_IN_CITY"}}, machine_.Path());
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    ASSERT_TRUE(g.TaskScheduler);
    AddWeeklyJob(g, stack);
    frmAllSchJobs all(g);
    all.Show();
    WaitForFirstTick(all);
    ASSERT_EQ(all.lvJobs.ListItems().Count(), 1);
    // A favourite's server would be looked up and signed on to, which sets the current server.
    g.iCurrentServerIndex = 77;
    std::string image;
    host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
        image = window->TreeView1.SelectedItem() ? window->TreeView1.SelectedItem()->Image() : "";
        dynamic_cast<frmTabProp&>(form).Cmd(3).UserClick();
    });
    all.cmdProperties.UserClick();
    for (int i = 0; i < 50 && image.empty(); ++i) forms::MessageLoop::Get().Advance(20);
    EXPECT_EQ(image.rfind("Stack", 0), 0u) << image;
    EXPECT_EQ(window->TreeView1.SelectedItem()->Key(), stack);
    EXPECT_EQ(g.iCurrentServerIndex, 77);
    EXPECT_TRUE(host.MessageBoxes().empty());
    all.Unload();
}

TEST_F(SchedulingTabTest, OnTheATServiceTheTabAddsListsFiresAndDeletesItsJobs) {
    WithoutTaskScheduler();
    WithTab([&](frmTabProp& d) {
        EXPECT_EQ(d.lstDOW.List(0), WeekdayAbbreviation(1)) << "the AT service's week begins on Monday";
        EnterCity(d, "Eilat");
        d.optFrequency(1).SetValue(true);
        d.lstDOW.SetSelected(0, true); // Monday
        d.lblHours.SetCaption("07");
        d.lblMinutes.SetCaption("05");
        d.cmdAdd.UserClick();
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        const forms::ListItem& row = d.lvJobs.ListItems()(1);
        EXPECT_EQ(row.Text(), " 1");
        EXPECT_EQ(row.SubItems(1), LoadResString(30164));
        EXPECT_EQ(row.SubItems(2), WeekdayAbbreviation(1));
        EXPECT_EQ(row.SubItems(4), "07:05");
        EXPECT_EQ(row.Tag(), "S1");
        const auto jobs = ListJobs(*g.TaskScheduler, g, key, false);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].atJob);
        EXPECT_EQ(jobs[0].at.daysOfWeek, 1u);
        EXPECT_EQ(jobs[0].at.flags, 1u);
        EXPECT_EQ(jobs[0].at.jobTime, 25500000u);

        // The next Monday at 07:05 the service program runs the report with the job's city.
        chr::sys_days monday = Today() + chr::days(1);
        while (chr::weekday(monday) != chr::Monday) monday += chr::days(1);
        ASSERT_EQ(Fire(Minute(monday, 7, 5)), 0);
        EXPECT_NE(ReadFile(output).find("Eilat"), std::string::npos) << ReadFile(output);

        // Edit opens the schedule manager's AT job dialog; the job it writes replaces the old one and
        // keeps its command line, so the job keeps its values.
        host.WhenShownModally("CAtJobDialog", [](forms::Form& form) {
            CDialog* dlg = CDialog::FromForm(form);
            dlg->SetDlgItemText(11403, "18:30");
            dlg->GetDlgItem(IDOK)->GetControl()->UserClick();
        });
        d.cmdEditJob.UserClick();
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        EXPECT_EQ(d.lvJobs.ListItems()(1).SubItems(4), "18:30");
        EXPECT_EQ(d.lvJobs.ListItems()(1).Tag(), "S1");

        // A job number that holds another command line by now is not deleted.
        const auto listed = ListJobs(*g.TaskScheduler, g, key, false);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_FALSE(DeleteNTJobIfUnchanged("", listed[0].at.jobId, listed[0].commandLine + "/m"));
        ASSERT_EQ(ListJobs(*g.TaskScheduler, g, key, false).size(), 1u);

        host.AnswerMessageBox(vbYes);
        d.cmdDelete.UserClick();
        EXPECT_EQ(d.lvJobs.ListItems().Count(), 0);
        EXPECT_TRUE(ListJobs(*g.TaskScheduler, g, key, false).empty());
        EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S1"));
    });
}

TEST_F(SchedulingTabTest, FaultsOfTheTabAreMended) {
    WithTab([&](frmTabProp& d) {
        EnterCity(d, "Eilat");
        std::time_t past = std::time(nullptr) - 120;
        std::tm t{};
        localtime_r(&past, &t);
        char hh[3], mm[3];
        std::snprintf(hh, sizeof hh, "%02d", t.tm_hour);
        std::snprintf(mm, sizeof mm, "%02d", t.tm_min);
        const int today = static_cast<int>(static_cast<unsigned>(chr::year_month_day(Today()).day()));
        // Two minutes ago is still today except just after midnight, when there is nothing to check.
        if (t.tm_mday == today) {
            // Today only at a time that has passed is refused with its message.
            d.optFrequency(2).SetValue(true);
            d.lblHours.SetCaption(hh);
            d.lblMinutes.SetCaption(mm);
            d.cmdAdd.UserClick();
            EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(30127));
            EXPECT_EQ(d.lvJobs.ListItems().Count(), 0);
            // Once on today's weekday or day of the month at a passed time begins at the next one, not
            // today (where it would never run).
            int year = 0, month = 0, day = 0;
            d.GetWeekdayBeginDate(year, month, day, static_cast<int>(chr::weekday(Today()).c_encoding()) + 1);
            const chr::sys_days begin{chr::year(year) / chr::month(static_cast<unsigned>(month)) / chr::day(static_cast<unsigned>(day))};
            EXPECT_EQ((begin - Today()).count(), 7);
            d.GetMonthDayBeginDate(year, month, day, today);
            const chr::sys_days monthly{chr::year(year) / chr::month(static_cast<unsigned>(month)) / chr::day(static_cast<unsigned>(day))};
            EXPECT_GT(monthly, Today());
            // The time still ahead keeps today.
            d.lblHours.SetCaption("23");
            d.lblMinutes.SetCaption("59");
            d.GetWeekdayBeginDate(year, month, day, static_cast<int>(chr::weekday(Today()).c_encoding()) + 1);
            EXPECT_EQ(day, today);
        }

        // A job deleted while Add is disabled is still deleted.
        d.optFrequency(1).SetValue(true);
        d.lstDOW.SetSelected(3, true);
        d.lblHours.SetCaption("23");
        d.lblMinutes.SetCaption("59");
        AddAnsweringPages(d);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        d.cmdAdd.SetEnabled(false);
        host.AnswerMessageBox(vbYes);
        d.cmdDelete.UserClick();
        EXPECT_EQ(d.lvJobs.ListItems().Count(), 0);

        // A cancelled edit of a job's values leaves the program outside a scheduled run.
        d.cmdAdd.SetEnabled(true);
        AddAnsweringPages(d);
        ASSERT_EQ(d.lvJobs.ListItems().Count(), 1);
        host.WhenShownModally("FrmVariables", [](forms::Form& form) { dynamic_cast<FrmVariables&>(form).CancelButton.UserClick(); });
        d.cmdEditVarValues.UserClick();
        EXPECT_FALSE(g.bScheduledRun);
        EXPECT_EQ(SetValue(d.lvJobs.ListItems()(1).Tag(), "VarName2"), "&CITY\n\nEilat");
    });
}

TEST_F(SchedulingTabTest, TheTabOpensAtTheTimeNowAndAJobForLaterTodayIsAdded) {
    const auto clock = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
        return std::string(text);
    };
    const std::string before = clock();
    WithTab([&](frmTabProp& d) {
        const std::string after = clock();
        const std::string shown = d.lblHours.Caption() + ":" + d.lblMinutes.Caption();
        EXPECT_TRUE(shown == before || shown == after) << shown << " between " << before << " and " << after;
        if (shown == "23:59") return; // one minute later is tomorrow: nothing is left today
        EXPECT_TRUE(d.optFrequency(2).Value()) << "today only, as the tab opens";
        // What a person reads beside each choice says what it makes.
        EXPECT_EQ(d.optFrequency(0).Caption(), "פעם אחת");
        EXPECT_EQ(d.optFrequency(1).Caption(), "בכל פעם");
        EXPECT_EQ(d.optFrequency(2).Caption(), "היום בלבד");
        EXPECT_TRUE(d.cmdAdd.Enabled());
        EnterCity(d, "Eilat");
        // One step up on the hours' spin bar (or the minutes' in the last hour): later today.
        if (d.lblHours.Caption() != "23") d.VScrollSch.SetValue(99);
        else d.VScrollSch1.SetValue(99);
        const std::size_t boxes = host.MessageBoxes().size();
        AddAnsweringPages(d);
        for (std::size_t i = boxes; i < host.MessageBoxes().size(); ++i)
            EXPECT_NE(host.MessageBoxes()[i].Prompt, LoadResString(30127)) << "the time has not passed";
        EXPECT_EQ(d.lvJobs.ListItems().Count(), 1);
    });
}

// The person presses the cancel window's button while the tab asks the report for its variables:
// the dialog goes back to the tab it came from, says nothing, stores nothing, and asks again on the
// next visit to the tab.
TEST_F(SchedulingTabTest, ASetUpThePersonCancelsGoesBackAndStoresNothing) {
    window = std::make_unique<FrmSelectQry>(g);
    window->Load();
    window->TreeView1.SetSelectedItem(window->TreeView1.Nodes().Find(key));
    bool shown = false;
    std::size_t boxes = 0;
    host.WhenShownModally("frmTabProp", [&](forms::Form& form) {
        shown = true;
        auto& d = dynamic_cast<frmTabProp&>(form);
        d.Tabstrip1.UserClickTab(5);
        ASSERT_EQ(d.Tabstrip1.Tab(), 5);
        boxes = host.MessageBoxes().size();
        vyk::vykwin::testing::CancelBeforeCall("*", "InitializeQuery");
        d.Tabstrip1.UserClickTab(6);
        EXPECT_EQ(d.Tabstrip1.Tab(), 5) << "back on the tab it came from";
        EXPECT_FALSE(d.bScheduleSetUp);
        for (std::size_t i = boxes; i < host.MessageBoxes().size(); ++i)
            ADD_FAILURE() << "the cancel was reported: " << host.MessageBoxes()[i].Prompt;
        vyk::vykwin::testing::ResetTestFacilities();
        // The next visit sets the tab up, its variables with it.
        d.Tabstrip1.UserClickTab(6);
        EXPECT_EQ(d.Tabstrip1.Tab(), 6);
        EXPECT_TRUE(d.bScheduleSetUp);
        EXPECT_TRUE(d.cmdVariables.Enabled()) << "the report's variables were found this time";
        d.Cmd(3).UserClick();
    });
    window->mrProperties_Click();
    for (int i = 0; i < 50 && !shown; ++i) forms::MessageLoop::Get().Advance(20);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ListJobs(*g.TaskScheduler, g, key, false).empty());
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S1")) << "no job values kept";
}

TEST(SchedulingTabControls, SpinnersWrapAndRepairTheirTexts) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    frmTabProp d(g);
    struct Case {
        bool hours;
        const char* before;
        int value; // below 100: up
        const char* after;
    } cases[] = {
        {true, "23", 99, "00"}, {true, "00", 101, "23"}, {true, "11", 101, "10"}, {true, "10", 101, "09"},
        {true, "xx", 99, "00"}, {true, "", 101, "23"},  {false, "58", 99, "59"}, {false, "59", 99, "00"},
        {false, "00", 101, "59"}, {false, "75", 101, "59"},
    };
    for (const Case& c : cases) {
        forms::Label& label = c.hours ? d.lblHours : d.lblMinutes;
        forms::VScrollBar& bar = c.hours ? d.VScrollSch : d.VScrollSch1;
        label.SetCaption(c.before);
        bar.SetValue(c.value);
        EXPECT_EQ(label.Caption(), c.after) << c.before << (c.value < 100 ? " up" : " down");
        EXPECT_EQ(bar.Value(), 100);
    }
    // The select-all box of the days of the month marks all 31 and Add follows the marks.
    d.optFrequency(0).SetValue(true);
    d.lstDOM.Clear();
    for (int i = 1; i <= 31; ++i) d.lstDOM.AddItem(std::to_string(i));
    d.ChkAll(1).SetValue(1);
    EXPECT_EQ(d.lstDOM.SelCount(), 31);
    EXPECT_TRUE(d.cmdAdd.Enabled());
    d.ChkAll(1).SetValue(0);
    EXPECT_EQ(d.lstDOM.SelCount(), 0);
    EXPECT_FALSE(d.cmdAdd.Enabled());
    EXPECT_EQ(frmTabProp::DayOfMonthBit(1), 1);
    EXPECT_EQ(frmTabProp::DayOfMonthBit(3), 4);
    EXPECT_EQ(frmTabProp::DayOfMonthBit(31), 1 << 30);
}

TEST_F(SchedulingTabTest, TheTabStartsAStoppedServiceAndSaysWhyOneCannotStart) {
    // A machine where nothing has started the service yet.
    ASSERT_FALSE(::CBool(vyk::com::CreateObject("Kvtsched.Scheduler").Call("Stop")));
    ASSERT_EQ(cron->Text().find("vyksched"), std::string::npos);
    host.ClearRecord();
    WithTab([&](frmTabProp& d) {
        EXPECT_TRUE(d.cmdAdd.Enabled()) << "the tab is usable once it started the service";
        EXPECT_EQ(d.sbMain.Panels("Status").Text, LoadResString(12005));
    });
    EXPECT_NE(cron->Text().find(vyk::tasksched::ScheduleCronLine()), std::string::npos) << cron->Text();
    EXPECT_TRUE(host.MessageBoxes().empty());
    window->Unload();
    window.reset();

    // Without cron on the machine the tab stays for looking only, and its box says what is missing.
    ASSERT_FALSE(::CBool(vyk::com::CreateObject("Kvtsched.Scheduler").Call("Stop")));
    const std::string path = std::getenv("PATH");
    const auto nowhere = machine_.Path() / "no-cron";
    std::filesystem::create_directories(nowhere);
    ::setenv("PATH", nowhere.c_str(), 1);
    host.ClearRecord();
    WithTab([&](frmTabProp& d) {
        EXPECT_FALSE(d.cmdAdd.Enabled());
        EXPECT_NE(d.sbMain.Panels("Status").Text.find("cron is not installed"), std::string::npos)
            << d.sbMain.Panels("Status").Text;
    });
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Context, 12007);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt.rfind(LoadResString(12007), 0), 0u) << host.MessageBoxes()[0].Prompt;
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find("cron is not installed"), std::string::npos);
    EXPECT_EQ(cron->Text().find("vyksched"), std::string::npos);
}

TEST(ATJobs, TimesAndDaysAsTheListShowsThem) {
    EXPECT_EQ(TimeToMilliseconds("7", "5"), 25500000);
    EXPECT_EQ(TimeToMilliseconds("", ""), 0);
    EXPECT_EQ(FormatJobTime(0), "00:00");
    EXPECT_EQ(FormatJobTime(86340000), "23:59");
    EXPECT_EQ(FormatJobTime(86400000 + 60000), "00:01");
    std::string interval;
    EXPECT_EQ(FormatJobDays(0, 1 | 4, 1, interval), WeekdayAbbreviation(1) + "," + WeekdayAbbreviation(3));
    EXPECT_EQ(FormatJobDays(1u << 14, 0, 1, interval), "15");
    EXPECT_EQ(interval, ":" + LoadResString(30164) + ":" + LoadResString(30165));
    FormatJobDays(1u << 14, 0, 0, interval);
    EXPECT_EQ(interval, LoadResString(30163));
    EXPECT_FALSE(NTAddJob("", 0, 0, 256, 0, "x"));
    EXPECT_FALSE(NTAddJob("", 0, 0, 0, 256, "x"));
}

} // namespace
} // namespace vykbv
