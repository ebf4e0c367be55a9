// Tests of the run bookkeeping: statistics, completion texts and history entries.
#include "vykbv/execution/RunStatistics.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using Clock = std::chrono::system_clock;

class RunStatisticsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        tree.Add("*R", "Report R", "NotePad");
        tree.Select("*R");
        g.Tree = &tree;
    }
    std::string Value(const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*R"), name); }
    void Put(const char* name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*R"), name, value);
    }
    std::vector<std::string> Stamps() {
        std::vector<std::string> stamps;
        if (!EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", "")) return stamps;
        for (const auto& row : std::vector<RegEnumRow>(g.RegEnumArray))
            if (!row[1].empty()) stamps.push_back(row[1]);
        return stamps;
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
};

TEST_F(RunStatisticsTest, AverageGrowsByTheRunRoundedToEven) {
    // A stored average of 0 after a run counts as 1 second, as the run's start reads it.
    const struct {
        long average, runs, elapsed, newAverage;
    } cases[] = {{10, 3, 14, 11}, {0, 1, 5, 3}, {1, 1, 6, 4}, {0, 0, 90000, 90000}};
    for (const auto& c : cases) {
        Put("RunTime", std::to_string(c.average));
        Put("TimesRun", std::to_string(c.runs));
        RunContext run;
        ReadRunStatistics(g, run);
        const auto end = Clock::now();
        UpdateRunStatistics(g, run.AverageSeconds, run.TimesRun, end - std::chrono::seconds(c.elapsed), false, end);
        EXPECT_EQ(run.AverageSeconds, c.newAverage) << c.average << "/" << c.runs << "+" << c.elapsed;
        EXPECT_EQ(run.TimesRun, c.runs + 1);
        EXPECT_EQ(Value("TimesRun"), std::to_string(c.runs + 1));
        EXPECT_EQ(Value("RunTime"), std::to_string(c.newAverage));
    }
}

TEST_F(RunStatisticsTest, RunsThatEndedMeanwhileStayCounted) {
    Put("TimesRun", "4");
    Put("RunTime", "10");
    RunContext mine;
    ReadRunStatistics(g, mine);
    // Another copy ends two runs of 16 seconds while this one runs.
    Put("TimesRun", "6");
    Put("RunTime", "12");
    const auto end = Clock::now();
    UpdateRunStatistics(g, mine.AverageSeconds, mine.TimesRun, end - std::chrono::seconds(19), false, end);
    EXPECT_EQ(Value("TimesRun"), "7");
    EXPECT_EQ(Value("RunTime"), "13"); // (6 * 12 + 19) / 7
    EXPECT_EQ(mine.TimesRun, 7);
    EXPECT_EQ(g.lRunsCompleted, 1);
}

TEST_F(RunStatisticsTest, AReportRunThatDidNotEndIsListedOnlyInAnUnattendedStart) {
    {
        ReportRunOutcome interactive(g, "Report R");
    }
    EXPECT_TRUE(g.FailedReports.empty());
    g.bScheduledRun = g.bUnattended = true;
    {
        ReportRunOutcome failed(g, "Report R");
    }
    {
        ReportRunOutcome succeeded(g, "Report S");
        long seconds = 0, runs = 0;
        UpdateRunStatistics(g, seconds, runs, Clock::now(), false);
    }
    {
        ReportRunOutcome launched(g, "Form F");
        NoteRunCompleted(g);
    }
    EXPECT_EQ(g.FailedReports, std::vector<std::string>{InsertStrings({"Report R"}, LoadResString(40007))});
}

TEST_F(RunStatisticsTest, StoredStatisticsAreReadAsNumbers) {
    RunContext run;
    Put("TimesRun", "3");
    Put("RunTime", "0");
    ReadRunStatistics(g, run);
    EXPECT_EQ(run.TimesRun, 3);
    EXPECT_EQ(run.AverageSeconds, 1); // a report that ran before expects at least a second
    Put("TimesRun", "abc");
    Put("RunTime", " 42 ");
    RunContext other;
    ReadRunStatistics(g, other);
    EXPECT_EQ(other.TimesRun, 0);
    EXPECT_EQ(other.AverageSeconds, 42);
}

TEST_F(RunStatisticsTest, CompletionTextHasFourOrFiveLines) {
    const auto start = Clock::now() - std::chrono::seconds(90);
    const std::string withLocation = BuildCompletionText(g, start, "R", "/tmp/x.txt", "", "mail");
    EXPECT_EQ(withLocation, InsertStrings({"R"}, LoadResString(30125)) + "\r" +
                                InsertStrings({"1:30"}, LoadResString(40006)) + "\r\rmail\r" +
                                InsertStrings({"/tmp/x.txt"}, LoadResString(40008)));
    const std::string without = BuildCompletionText(g, Clock::now(), "R", "  ", "warned", "");
    EXPECT_EQ(std::count(without.begin(), without.end(), '\r'), 3);
    EXPECT_NE(without.find("\rwarned\r"), std::string::npos);
    EXPECT_EQ(Value("TimesRun"), ""); // the text only computes
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stamp of a moment as the history's keys spell it.
std::string KeyOf(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// A Date value back in the keys' spelling.
std::string KeyOfDate(const std::string& date) {
    if (date.size() != 19) return "not a date: " + date;
    return date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) + date.substr(11, 2) + date.substr(14, 2) +
           date.substr(17, 2);
}

TEST_F(RunStatisticsTest, EntriesOfOneSecondGetStampsOfTheirOwnInOrderWithoutWaiting) {
    // Ten entries back to back once waited for ten clock seconds; they now take the next free
    // seconds at once, ahead of the clock if need be, while each Date tells when its run ended.
    const std::time_t before = std::time(nullptr);
    for (int i = 0; i < 10; ++i) AddRunHistoryEntry(g, "Report R", "App", "loc" + std::to_string(i), "VykPortal");
    const std::time_t after = std::time(nullptr);
    EXPECT_LT(after - before, 5);
    const auto stamps = Stamps();
    ASSERT_EQ(stamps.size(), 10u);
    EXPECT_GE(stamps.back(), KeyOf(before + 9)) << "ten keys of their own";
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        const std::string& stamp = stamps[i];
        EXPECT_EQ(stamp.size(), 14u);
        if (i > 0) {
            EXPECT_LT(stamps[i - 1], stamp);
        }
        const std::string path = g.SettingsRoot + "ReportsRun\\" + stamp;
        const std::string date = KeyOfDate(GetRegValue(g, HKEY_CURRENT_USER, path, "Date"));
        EXPECT_GE(date, KeyOf(before)) << stamp;
        EXPECT_LE(date, KeyOf(after)) << stamp << ": a time that never was";
        EXPECT_LE(date, stamp);
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path, "ReportName"), "Report R");
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path, "Location"), "loc" + std::to_string(i));
    }
}

// Another process (a Globals of its own) that writes after a run list took seconds ahead of the
// clock, and after the history window freed one of them, still lists its run after them all; so
// does the first run after entries that an older copy wrote ahead of the clock.
TEST_F(RunStatisticsTest, AnotherProcesssEntryFollowsEveryEarlierOne) {
    const std::time_t now = std::time(nullptr);
    const std::string old = g.SettingsRoot + "ReportsRun\\" + KeyOf(now + 30);
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, old, "Date", "written by an older copy"));
    for (int i = 0; i < 5; ++i) AddRunHistoryEntry(g, "run " + std::to_string(i), "App", "", "VykPortal");
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 6u);
    EXPECT_GT(stamps[1], KeyOf(now + 30)) << "the older copy's entry was passed over";
    DeleteKeyTree(g.SettingsRoot + "ReportsRun\\" + stamps[2]);
    Globals other;
    other.AppEXEName = g.AppEXEName;
    SetBrandSettings(other);
    AddRunHistoryEntry(other, "other process", "App", "", "VykPortal");
    stamps = Stamps();
    ASSERT_EQ(stamps.size(), 6u);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps.back(), "ReportName"),
              "other process");
}

// A child process holds the store's write lock past the wait: the entry and the statistics that
// could not be stored are said in the error log and make the unattended start fail, and the run
// is still counted as ended.
TEST_F(RunStatisticsTest, WritesRefusedByAnotherProcesssLockAreReported) {
    g.bUnattended = true;
    g.AppPath = machine_.Path().string();
    AddRunHistoryEntry(g, "before", "App", "", "VykPortal");
    ASSERT_EQ(Stamps().size(), 1u);
    ASSERT_TRUE(g.FailedReports.empty());

    const auto ready = machine_.Path() / "held.txt";
    const std::string command = "sqlite3 '" + vyk::registry::StoreFile().string() + "' > '" + ready.string() + "'";
    FILE* holder = popen(command.c_str(), "w");
    ASSERT_NE(holder, nullptr);
    std::fputs("BEGIN IMMEDIATE;\n.print held\n", holder);
    std::fflush(holder);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (ReadAll(ready).find("held") == std::string::npos && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(ReadAll(ready).find("held"), std::string::npos) << "the child never took the lock";

    vyk::registry::SetBusyTimeout(100);
    AddRunHistoryEntry(g, "Report R", "App", "loc", "VykPortal");
    long seconds = 0, runs = 0;
    const long completed = g.lRunsCompleted;
    UpdateRunStatistics(g, seconds, runs, Clock::now(), false);
    vyk::registry::SetBusyTimeout(15000);
    std::fputs(".quit\n", holder);
    pclose(holder);

    EXPECT_EQ(g.lRunsCompleted, completed + 1);
    EXPECT_EQ(Stamps().size(), 1u);
    EXPECT_EQ(Value("TimesRun"), "");
    const std::string lost = InsertStrings({vyk::registry::StoreFile().string(), GetSystemErrorText(ERROR_BUSY)},
                                           LoadResString(41126));
    ASSERT_EQ(g.FailedReports.size(), 2u);
    for (const std::string& line : g.FailedReports)
        EXPECT_EQ(line, InsertStrings({"Report R"}, LoadResString(40007)) + ": " + lost);
    // The log is written in the ANSI code page.
    const std::string log = vyk::codepage::AnsiToUtf8(ReadAll(ErrorLogPath(g)));
    EXPECT_NE(log.find(lost), std::string::npos) << log;
    // The lock given back, the next run is stored again.
    AddRunHistoryEntry(g, "after", "App", "", "VykPortal");
    EXPECT_EQ(Stamps().size(), 2u);
    EXPECT_EQ(g.FailedReports.size(), 2u);
}

TEST_F(RunStatisticsTest, AnEntryFollowsTheProcesssLastOneWhenAnEarlierKeyIsFreed) {
    // Five runs take five seconds ahead of the clock; the history window then deletes the second.
    for (int i = 0; i < 5; ++i) AddRunHistoryEntry(g, "run " + std::to_string(i), "App", "", "VykPortal");
    std::vector<std::string> stamps = Stamps();
    ASSERT_EQ(stamps.size(), 5u);
    DeleteKeyTree(g.SettingsRoot + "ReportsRun\\" + stamps[1]);
    // The sixth run is still listed after the fifth, not in the freed second between the first two.
    AddRunHistoryEntry(g, "run 5", "App", "", "VykPortal");
    stamps = Stamps();
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 5u);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps.back(), "ReportName"), "run 5");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps[1], "ReportName"), "run 2");
}

TEST_F(RunStatisticsTest, EntryWithAnEmptyApplicationIsNotOverwritten) {
    AddRunHistoryEntry(g, "first", "", "", "VykPortal");
    AddRunHistoryEntry(g, "second", "", "", "VykPortal");
    EXPECT_EQ(Stamps().size(), 2u);
}

} // namespace
} // namespace vykbv
