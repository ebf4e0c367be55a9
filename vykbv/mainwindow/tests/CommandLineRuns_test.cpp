// Tests of the command-line runs, with vykbv started as a process in the test's machine folder: a
// run list of favourites, a scheduled run with its job's variable set, and the bad inputs of both.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/win32/registry.h"
#include "platform/win32/codepage.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The history key of a moment, as the run code spells it.
std::string StampOf(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    std::string stamp;
    GetDateTimeStamp(12, std::string(), stamp, local);
    return stamp;
}

using testing::AddFavourite;
using testing::CustomersOf;
using testing::PutValue;
using testing::PutVariable;
using testing::ReadFile;

class CommandLineRunsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        ASSERT_TRUE(testing::PrepareProgramRuns(g, machine_.Path(), out));
    }
    struct Result {
        int code = -1;
        std::string err;
    };
    // Starts the program (the build's, unless `program` names a copy) with one argument (quoted
    // for the shell) in the machine folder, and waits for its end; a start that has not ended in two
    // minutes is killed (status 124), which no start that waits for nothing comes near.
    Result Run(const std::string& argument, std::filesystem::path program = {}) {
        if (program.empty()) program = vyktest::BuildDir() / "bin" / "vykbv";
        const auto errPath = machine_.Path() / "stderr.txt";
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 120 '" + program.string() + "' '" +
                                    argument + "' 2>'" + errPath.string() + "'";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadFile(errPath);
        return r;
    }
    // The error log in the machine folder, as UTF-8 (it is written in the ANSI code page).
    std::string Log() { return vyk::codepage::AnsiToUtf8(ReadFile(machine_.Path() / LoadResString(6001))); }
    void LogToMachineFolder() { ASSERT_TRUE(testing::LogToFolder(g, machine_.Path())); }
    // The summary an unattended start writes when `failures` reports failed, from after its command.
    static std::string SummaryTail(int failures) {
        const std::string summary = InsertStrings({"", std::to_string(failures)}, LoadResString(41120));
        return summary.substr(summary.find("\u200F"));
    }
    std::string RunListFile(const std::string& lines) {
        const auto path = machine_.Path() / "reports.VKS";
        std::ofstream(path, std::ios::binary) << lines;
        return path.string();
    }
    std::string File(const std::string& name) { return (out / name).string(); }
    // Ten favourites "Three customers 0" to "9", each running one local query file into a file of its
    // own, and the run-list lines naming them in that order (and their keys, when asked).
    void TenLocalReports(std::string& list, std::vector<std::string>* keys = nullptr) {
        const auto qry = machine_.Path() / "top.QRY";
        std::ofstream(qry, std::ios::binary) << "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID\r\n"
                                                "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
        for (int i = 0; i < 10; ++i) {
            const std::string name = "Three customers " + std::to_string(i);
            const std::string key = AddFavourite(g, name, qry.string(), File("local" + std::to_string(i) + ".txt"));
            ASSERT_FALSE(key.empty());
            if (keys) keys->push_back(key);
            list += name + "\r\n";
        }
    }
    Globals g;
    std::filesystem::path out;
};

TEST_F(CommandLineRunsTest, RunListRunsEveryFavouriteAndReportsTheMissingOne) {
    const std::string city = AddFavourite(g, "Customers in Haifa", "Q.CUSTOMERS_IN_CITY", File("city.txt"));
    ASSERT_FALSE(city.empty());
    ASSERT_TRUE(PutVariable(g, city, 1, "&CITY", "Haifa"));
    ASSERT_FALSE(AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("none.txt")).empty());
    const auto qry = machine_.Path() / "top.QRY";
    std::ofstream(qry, std::ios::binary) << "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID\r\n"
                                            "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    ASSERT_FALSE(AddFavourite(g, "Three customers", qry.string(), File("local.txt")).empty());

    // Display texts match in any letter case; a line that names no favourite is reported and skipped.
    const Result r = Run(RunListFile("customers in HAIFA\r\nNo such report\r\nLost orders\r\nThree customers\r\n"));
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;

    const std::string cityOutput = ReadFile(File("city.txt"));
    EXPECT_EQ(CustomersOf(cityOutput, "Haifa"), 200);
    EXPECT_EQ(CustomersOf(cityOutput, "Eilat"), 0);
    const std::string local = ReadFile(File("local.txt"));
    EXPECT_NE(local.find("Customer 0003"), std::string::npos);
    EXPECT_EQ(local.find("Customer 0004"), std::string::npos);
    EXPECT_EQ(ReadFile(File("none.txt")).find("Customer "), std::string::npos);
    EXPECT_EQ(testing::HistoryCount(g), 3);
    EXPECT_NE(r.err.find(InsertStrings({"NO SUCH REPORT"}, LoadResString(30118))), std::string::npos) << r.err;
}

TEST_F(CommandLineRunsTest, RunListOfManyReportsIsNotHeldBackByTheHistorysClock) {
    // Each history entry once waited for the clock's next free second. Another run list has taken
    // the stamps of the next ten minutes: a start that waited for the clock to pass them could not
    // end before it is killed, one that takes the next free stamps at once ends as soon as its
    // reports have run, its entries after the others and in the order they ran.
    constexpr int kTakenAhead = 600;
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    {
        vyk::registry::WriteGroup group;
        for (int i = 0; i < kTakenAhead; ++i) {
            const std::time_t when = now + i;
            std::tm local{};
            localtime_r(&when, &local);
            std::string stamp;
            GetDateTimeStamp(12, std::string(), stamp, local);
            taken.push_back(stamp);
            SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamp, "ReportName", "Ahead");
        }
        ASSERT_EQ(group.End(), ERROR_SUCCESS);
    }
    std::string list;
    ASSERT_NO_FATAL_FAILURE(TenLocalReports(list));
    const Result r = Run(RunListFile(list));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> stamps = SubKeyNames(g.SettingsRoot + "ReportsRun");
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), taken.size() + 10);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), stamps.begin())) << "an entry came before the taken stamps";
    stamps.erase(stamps.begin(), stamps.begin() + kTakenAhead);
    for (std::size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps[i], "ReportName"),
                  "Three customers " + std::to_string(i))
            << stamps[i];
}

// Each report of a run list, run after run, leaves one whole history entry, under a stamp after the
// last one and naming the same moment, and its favourite's statistics count every run.
TEST_F(CommandLineRunsTest, RunListRunTwiceLeavesWholeHistoryEntriesAndCountsBothRuns) {
    std::string list;
    std::vector<std::string> keys;
    ASSERT_NO_FATAL_FAILURE(TenLocalReports(list, &keys));
    const std::string file = RunListFile(list);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string before = StampOf(std::time(nullptr));
        const Result r = Run(file);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string after = StampOf(std::time(nullptr));
        std::vector<std::string> stamps = SubKeyNames(g.SettingsRoot + "ReportsRun");
        std::sort(stamps.begin(), stamps.end());
        ASSERT_EQ(stamps.size(), 10u * static_cast<unsigned>(run));
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            const RegValueReader entry(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps[i]);
            std::string date = entry.Get("Date");
            date.erase(std::remove_if(date.begin(), date.end(), [](char c) { return c < '0' || c > '9'; }), date.end());
            // The key may run ahead of the clock; the Date tells when the run ended.
            EXPECT_LE(date, stamps[i]);
            if (i >= stamps.size() - 10) {
                EXPECT_GE(date, before) << stamps[i];
                EXPECT_LE(date, after) << stamps[i] << ": a time that never was";
            }
            EXPECT_EQ(entry.Get("ReportName"), "Three customers " + std::to_string(i % 10)) << stamps[i];
            EXPECT_EQ(entry.Get("Location"), File("local" + std::to_string(i % 10) + ".txt")) << stamps[i];
            EXPECT_FALSE(text::Trim(entry.Get("Application")).empty()) << stamps[i];
        }
        for (const std::string& key : keys) {
            const RegValueReader statistics(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key));
            EXPECT_EQ(statistics.Get("TimesRun"), std::to_string(run)) << key;
            const std::string seconds = statistics.Get("RunTime");
            EXPECT_TRUE(!seconds.empty() && std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; }))
                << key << ": " << seconds;
        }
    }
}

// Nobody looks for the windows of a run list: run after run it leaves the machine's window table as
// it found it, without a single write (the table's file and log keep their bytes), and finds the
// foreground where another program left it.
TEST_F(CommandLineRunsTest, RunListLeavesTheWindowTableAsItFoundItRunAfterRun) {
    const auto qry = machine_.Path() / "top.QRY";
    std::ofstream(qry, std::ios::binary) << "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID\r\n"
                                            "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    ASSERT_FALSE(AddFavourite(g, "Three customers", qry.string(), File("local.txt")).empty());
    const std::string list = RunListFile("Three customers\r\n");
    const auto table = machine_.Path() / "windows.sqlite";
    auto ask = [&](const std::string& sql) {
        const std::string command = "sqlite3 '" + table.string() + "' \"" + sql + "\" 2>&1";
        std::string answer;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) answer += buffer;
            pclose(p);
        }
        return answer;
    };
    // Another program's window was brought forward and has gone; this process keeps the table open,
    // so reading it with the tool folds no log into the file.
    HWND other = vyk::windows::CreateHandle("OtherProgram", "Other", nullptr, true);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(SetForegroundWindow(other));
    vyk::windows::DestroyHandle(other);
    const std::string foreground = ask("SELECT value FROM state WHERE CAST(name AS TEXT) = 'foreground'");
    ASSERT_EQ(foreground, std::to_string(vyk::windows::HandleToNumber(other)) + "\n");
    const auto bytes = [&] { return ReadFile(table) + "|" + ReadFile(table.string() + "-wal"); };
    for (int run = 0; run < 2; ++run) {
        std::filesystem::remove(File("local.txt"));
        const std::string before = bytes();
        const Result r = Run(list);
        ASSERT_EQ(r.code, 0) << run << ": " << r.err;
        EXPECT_NE(ReadFile(File("local.txt")).find("Customer 0003"), std::string::npos) << run;
        EXPECT_TRUE(bytes() == before) << run << ": the run wrote to the window table";
        EXPECT_EQ(ask("SELECT COUNT(*) FROM windows"), "0\n") << run;
        EXPECT_EQ(ask("SELECT value FROM state WHERE CAST(name AS TEXT) = 'foreground'"), foreground) << run;
        EXPECT_FALSE(IsWindow(other)) << run;
    }
}

TEST_F(CommandLineRunsTest, RunListAfterAHistoryAheadOfTheClockListsItsRunsAfterIt) {
    // An earlier long run list left 300 entries ahead of the clock; this one's ten come after them,
    // in the order they ran, each with its own second and a Date naming when it ran.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    for (int i = 0; i < 300; ++i) {
        const std::string stamp = StampOf(now + i);
        earlier.push_back(stamp);
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamp, "ReportName", "earlier"));
    }
    std::string list;
    ASSERT_NO_FATAL_FAILURE(TenLocalReports(list));
    const std::string before = StampOf(std::time(nullptr));
    const Result r = Run(RunListFile(list));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string after = StampOf(std::time(nullptr));
    std::vector<std::string> stamps = SubKeyNames(g.SettingsRoot + "ReportsRun");
    std::sort(stamps.begin(), stamps.end());
    ASSERT_EQ(stamps.size(), 310u);
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), stamps.begin()));
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string path = g.SettingsRoot + "ReportsRun\\" + stamps[300 + i];
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path, "ReportName"), "Three customers " + std::to_string(i)) << path;
        std::string digits;
        for (char c : GetRegValue(g, HKEY_CURRENT_USER, path, "Date"))
            if (c >= '0' && c <= '9') digits += c;
        EXPECT_GE(digits, before) << path;
        EXPECT_LE(digits, after) << path << ": a time that never was";
    }
}

TEST_F(CommandLineRunsTest, ScheduledRunTakesTheValuesOfItsJobVariableSet) {
    const std::string key = AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", File("city.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Eilat", false, "S1"));
    ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));

    const Result r = Run("SCH/n " + key + "/v S1");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string output = ReadFile(File("city.txt"));
    EXPECT_EQ(CustomersOf(output, "Eilat"), 200);
    EXPECT_EQ(CustomersOf(output, "Haifa"), 0);
    EXPECT_EQ(testing::HistoryCount(g), 1);
    // A scheduled run is silent: nothing is shown, not even the prompt.
    EXPECT_EQ(r.err.find("[unattended]"), std::string::npos) << r.err;
}

TEST_F(CommandLineRunsTest, BadRunListEntriesAreReportedAndTheRestStillRuns) {
    ASSERT_FALSE(AddFavourite(g, "Elsewhere", "Q.CUSTOMER_LIST", File("elsewhere.txt"), "GONE").empty());
    const std::string typed = AddFavourite(g, "Wrong type", "Q.ORDERS_BY_STATUS", File("typed.txt"));
    ASSERT_TRUE(PutVariable(g, typed, 1, "&STATUS", "SHIPPED"));
    ASSERT_TRUE(PutVariable(g, typed, 2, "&MINQTY", "many"));
    const std::string quoted = AddFavourite(g, "Quoted", "Q.CUSTOMERS_IN_CITY", File("quoted.txt"));
    ASSERT_TRUE(PutVariable(g, quoted, 1, "&CITY", "Haifa' OR '1'='1"));
    const std::string good = AddFavourite(g, "Good", "Q.CUSTOMERS_IN_CITY", File("good.txt"));
    ASSERT_TRUE(PutVariable(g, good, 1, "&CITY", "Eilat"));

    const Result r = Run(RunListFile("Unknown one\r\nElsewhere\r\nWrong type\r\nQuoted\r\nGood\r\n"));
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    // The unlisted server is offered for mapping; nobody chooses, so nothing runs and nothing is rewritten.
    EXPECT_NE(r.err.find(InsertStrings({"GONE"}, LoadResString(1270)).substr(0, 20)), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(File("elsewhere.txt")));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, ReadChildList(g, "FAV")[0]), "Server"), "GONE");
    // A quoted value is a value: it matches no city instead of every customer.
    EXPECT_TRUE(std::filesystem::exists(File("quoted.txt")));
    EXPECT_EQ(ReadFile(File("quoted.txt")).find("Customer "), std::string::npos);
    EXPECT_EQ(CustomersOf(ReadFile(File("good.txt")), "Eilat"), 200);
    // A text where the query compares a number is handed on as a value: that report runs and finds
    // no order, and the run list goes on.
    const std::string typedOutput = ReadFile(File("typed.txt"));
    ASSERT_NE(typedOutput.find("ORDER_ID"), std::string::npos) << typedOutput;
    EXPECT_NE(typedOutput.find("\r\n0 rows"), std::string::npos) << typedOutput;
    EXPECT_NE(r.err.find(InsertStrings({"UNKNOWN ONE"}, LoadResString(30118))), std::string::npos) << r.err;
    EXPECT_EQ(testing::HistoryCount(g), 3);
}

TEST_F(CommandLineRunsTest, ScheduledRunOfAMissingUnmappableOrCallReportShowsNothing) {
    const std::string key = AddFavourite(g, "Elsewhere", "Q.CUSTOMER_LIST", File("elsewhere.txt"), "GONE");
    const std::string options = g.SettingsRoot + "GlobalOptions";
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, options, "bUseErrorTextFile", "1"));
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, options, "ErrorFileDirectory", machine_.Path().string()));
    // A CALL statement cannot be run from here; a scheduled run only logs that too.
    const std::string call = AddFavourite(g, "Call", "CALL SOMETHING()", File("call.txt"));
    // Each job has its variable set, as the Scheduling tab makes it.
    for (const std::string& job : {key, call}) ASSERT_TRUE(PutValue(g, job + "\\S1", "Description", "Sched Jb"));
    // A job may also name its favourite by display text; one that names none is only logged.
    for (const std::string& command : {std::string("SCH/n *??404/v S1"), "SCH/n " + key + "/v S1", "SCH/n " + call + "/v S1",
                                       std::string("SCH/xNo such report/v S1")}) {
        SCOPED_TRACE(command);
        const Result r = Run(command);
        EXPECT_EQ(r.code, kExitReportFailed) << r.err;
        EXPECT_EQ(r.err.find("[unattended]"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(File("elsewhere.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 0);
    // Every failure reaches the error log instead of the screen.
    // The log is written in the ANSI code page.
    const std::string log = vyk::codepage::AnsiToUtf8(ReadFile(machine_.Path() / "Vyk_BvLog.txt"));
    EXPECT_NE(log.find(LoadResString(30119)), std::string::npos) << log;
    EXPECT_NE(log.find("GONE"), std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(41001)), std::string::npos) << log;
    EXPECT_NE(log.find(InsertStrings({"No such report"}, LoadResString(30118))), std::string::npos) << log;
}

TEST_F(CommandLineRunsTest, AFailedUnattendedRunLogsItsReasonWithTheLogOptionOff) {
    // The README's set-up: the error-log option is off; only the log's folder is the test's own.
    LogToMachineFolder();
    const auto qry = machine_.Path() / "broken.QRY";
    std::ofstream(qry, std::ios::binary) << "SELECT * FROM NO_SUCH_TABLE\r\n"
                                            "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::string key = AddFavourite(g, "Broken", qry.string(), File("broken.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));
    for (const std::string& command : {"SCH/n " + key + "/v S1", "SEPMEM /N " + key, RunListFile("Broken\r\n")}) {
        SCOPED_TRACE(command);
        const std::size_t logged = Log().size();
        const Result r = Run(command);
        EXPECT_EQ(r.code, kExitReportFailed) << r.err;
        const std::string entry = Log().substr(logged);
        // Why it failed, not only which report: the engine's own words about the table.
        EXPECT_NE(entry.find("NO_SUCH_TABLE"), std::string::npos) << entry;
        EXPECT_NE(entry.find(InsertStrings({"Broken"}, LoadResString(40007))), std::string::npos) << entry;
    }
}

TEST_F(CommandLineRunsTest, ARunOnItsOwnWithoutADisplaySkipsShowingItsFile) {
    // Without the entry a favourite shows its file after the run, as the properties dialog's box
    // is ticked when nothing is stored; nobody is there to see it, and that fails nothing.
    struct Headless {
        Headless() { setenv("VYK_HEADLESS", "1", 1); }
        ~Headless() { unsetenv("VYK_HEADLESS"); }
    } headless;
    const std::string unset = AddFavourite(g, "Shown by default", "Q.CUSTOMERS_IN_CITY", File("unset.txt"));
    const std::string ticked = AddFavourite(g, "Shown when ticked", "Q.CUSTOMERS_IN_CITY", File("ticked.txt"));
    ASSERT_FALSE(unset.empty() || ticked.empty());
    ASSERT_TRUE(DeleteRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, unset), "bViewFile"));
    ASSERT_TRUE(PutValue(g, ticked, "bViewFile", "1"));
    for (const std::string& key : {unset, ticked}) ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa"));
    const std::string refused = InsertStrings({LoadResString(31)}, LoadResString(30161));
    for (const std::string& command :
         {RunListFile("Shown by default\r\nShown when ticked\r\n"), "SEPMEM /N " + unset, "SEPMEM /N " + ticked}) {
        SCOPED_TRACE(command);
        std::filesystem::remove(File("unset.txt"));
        std::filesystem::remove(File("ticked.txt"));
        const Result r = Run(command);
        EXPECT_EQ(r.code, kExitSuccess) << r.err;
        EXPECT_EQ(r.err.find(refused), std::string::npos) << r.err;
        const bool listed = command.find("SEPMEM") == std::string::npos;
        for (const auto& [key, file] : {std::pair{unset, "unset.txt"}, std::pair{ticked, "ticked.txt"}})
            if (listed || command.find(key) != std::string::npos) {
                EXPECT_EQ(CustomersOf(ReadFile(File(file)), "Haifa"), 200) << file;
            }
    }
}

TEST_F(CommandLineRunsTest, UnattendedStartsEndWithTheStatusOfTheirReports) {
    LogToMachineFolder();
    const std::string good = AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("good.txt"));
    const std::string broken = AddFavourite(g, "Broken query", "Q.NO_SUCH_QUERY", File("broken.txt"));
    const std::string locked = AddFavourite(g, "Locked", "Q.NO_ORDERS", File("locked.txt"), "LOCKED");
    ASSERT_FALSE(good.empty() || broken.empty() || locked.empty());
    // A server that wants a sign-on nobody gives.
    std::string error;
    ASSERT_TRUE(vyk::vykwin::EnsureSampleServer(&error)) << error;
    auto settings = vyk::vykwin::SettingsFile::Load();
    auto server = settings.Server("SAMPLE");
    ASSERT_TRUE(server.has_value());
    server->name = "LOCKED";
    server->database = server->database.parent_path() / "LOCKED.db";
    server->keptSignOn.clear();
    settings.PutServer(*server);
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(vyk::vykwin::PutServerAccount(*server, "NOBODY", vyk::vykwin::HashPassword("unknown"), &error)) << error;

    for (const std::string& job : {good, broken, locked}) ASSERT_TRUE(PutValue(g, job + "\\S1", "Description", "Sched Jb"));
    auto report = [](const std::string& name) { return InsertStrings({name}, LoadResString(40007)); };
    const struct {
        std::string command;
        int code;
        std::string failure; // the line of the log's summary; empty when all went well
    } rows[] = {
        {"SEPMEM /N " + good, kExitSuccess, ""},
        {"SCH/n " + good + "/v S1", kExitSuccess, ""},
        {"SEPMEM /N *??404", kExitReportFailed,
         InsertStrings({report("*??404"), LoadResString(30119)}, LoadResString(41014))},
        {"SEPMEM /XNo such report", kExitReportFailed, InsertStrings({"No such report"}, LoadResString(30118))},
        {"SEPMEM /N " + broken, kExitReportFailed, report("Broken query")},
        {"SCH/n " + broken + "/v S1", kExitReportFailed, report("Broken query")},
        {"SEPMEM /N " + locked, kExitReportFailed, report("Locked")},
        {"SCH/n " + locked + "/v S1", kExitReportFailed, report("Locked")},
        {RunListFile("Lost orders\r\nBroken query\r\n"), kExitReportFailed, report("Broken query")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const std::size_t logged = Log().size();
        const Result r = Run(row.command);
        EXPECT_EQ(r.code, row.code) << r.err;
        const std::string entry = Log().substr(logged);
        if (row.failure.empty()) {
            EXPECT_EQ(entry.find(SummaryTail(1)), std::string::npos) << entry;
        } else {
            EXPECT_NE(entry.find(SummaryTail(1) + "\r\n1. " + row.failure + "\r\n"), std::string::npos) << entry;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(File("broken.txt")));
    EXPECT_FALSE(std::filesystem::exists(File("locked.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 3); // the good report, twice alone and once in the list
}

TEST_F(CommandLineRunsTest, ARerunOfAReportLeavesTheServerAsItFoundIt) {
    const std::string good = AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("good.txt"));
    ASSERT_FALSE(good.empty());
    const Result first = Run("SEPMEM /N " + good);
    ASSERT_EQ(first.code, kExitSuccess) << first.err;
    const auto server = vyk::vykwin::SettingsFile::Load().Server("SAMPLE");
    ASSERT_TRUE(server.has_value());
    const std::string made = ReadFile(server->database);
    ASSERT_FALSE(made.empty());
    std::filesystem::remove(File("good.txt"));
    const Result again = Run("SEPMEM /N " + good);
    EXPECT_EQ(again.code, kExitSuccess) << again.err;
    EXPECT_TRUE(std::filesystem::exists(File("good.txt")));
    EXPECT_TRUE(ReadFile(server->database) == made) << "the second run changed the server's database";
    EXPECT_FALSE(std::filesystem::exists(server->database.string() + "-wal"));
}

TEST_F(CommandLineRunsTest, StartsWhoseSwitchesCannotBeReadEndAtOnce) {
    LogToMachineFolder();
    // A favourites file whose relative name also reads as a separate-process command.
    std::ofstream(machine_.Path() / "SEPMEM list.VKF", std::ios::binary) << "x";
    for (const std::string command : {"SCH/n", "SCH", "SEPMEM", "SEPMEM /N", "SCH/n *??1", "SEPMEM list.VKF"}) {
        SCOPED_TRACE(command);
        const std::size_t logged = Log().size();
        const Result r = Run(command);
        // It ends on its own: a start that waited (for a person, a lock) would be killed (status 124).
        EXPECT_EQ(r.code, kExitBadCommandLine) << r.err;
        const std::string message = InsertStrings({command.find(' ') == std::string::npos ? command : '"' + command + '"'},
                                                  LoadResString(41121));
        EXPECT_NE(Log().substr(logged).find(message), std::string::npos) << Log().substr(logged);
        // A scheduled start shows nothing; a separate-process one shows its box.
        EXPECT_EQ(r.err.find(message) != std::string::npos, command.rfind("SEPMEM", 0) == 0) << r.err;
    }
    EXPECT_EQ(testing::HistoryCount(g), 0);
}

TEST_F(CommandLineRunsTest, UnreadableLocalQueryFilesFailTheirReportWithALogEntry) {
    LogToMachineFolder();
    const std::string header = "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::string sql = "SELECT CUST_ID FROM CUSTOMERS WHERE CUST_ID <= 2\r\n";
    auto utf16 = [](const std::string& ascii) {
        std::string bytes = "\xFF\xFE";
        for (const char c : ascii) bytes += std::string{c, '\0'};
        return bytes;
    };
    std::string binary;
    for (int i = 0; i < 512; ++i) binary += static_cast<char>((i * 7919) % 256);
    const std::string whole = utf16(sql + header);
    const struct {
        const char* name;
        std::string bytes;
        bool runs;
    } cases[] = {
        {"utf16", whole, true},
        {"empty", "", false},
        {"binary", binary, false},
        {"noheader", sql, false},
        // Cut inside its marker line, before the server line, at an odd byte.
        {"cut", whole.substr(0, utf16(sql + "--%Warn").size() + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = machine_.Path() / (std::string(c.name) + ".QRY");
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string key = AddFavourite(g, c.name, path.string(), File(std::string(c.name) + ".txt"));
        ASSERT_FALSE(key.empty());
        const int before = testing::HistoryCount(g);
        const std::size_t logged = Log().size();
        const Result r = Run("SEPMEM /N " + key);
        const std::string entry = Log().substr(logged);
        const std::string unreadable = InsertStrings({path.string()}, LoadResString(41072));
        if (c.runs) {
            EXPECT_EQ(r.code, kExitSuccess) << r.err << entry;
            EXPECT_EQ(testing::HistoryCount(g), before + 1);
            EXPECT_NE(ReadFile(File(std::string(c.name) + ".txt")).find("CUST_ID"), std::string::npos);
            continue;
        }
        EXPECT_EQ(r.code, kExitReportFailed) << r.err;
        EXPECT_EQ(testing::HistoryCount(g), before);
        EXPECT_NE(entry.find(unreadable), std::string::npos) << entry;
        EXPECT_NE(entry.find("1. " + InsertStrings({c.name}, LoadResString(40007))), std::string::npos) << entry;
        // The run path shows no box for it.
        EXPECT_EQ(r.err.find("[unattended]"), std::string::npos) << r.err;
    }
}

TEST_F(CommandLineRunsTest, LocalQueryFilesKeepTheirHebrewInEveryEncodingAFileComesIn) {
    // A Hebrew literal and column name, in what editors save: the ANSI code page, UTF-8 with and
    // without its mark, UTF-16 with its mark.
    const std::string text = "SELECT 'שלום עולם' AS \"ברכה\", NAME FROM CUSTOMERS WHERE CUST_ID = 1\r\n"
                             "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : vyk::codepage::Utf8ToUtf16(text)) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"ansi", vyk::codepage::Utf8ToAnsi(text)},
        {"utf8", text},
        {"utf8mark", "\xEF\xBB\xBF" + text},
        {"utf16", utf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = machine_.Path() / (std::string(c.name) + ".QRY");
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string key = AddFavourite(g, c.name, path.string(), File(std::string(c.name) + ".txt"));
        ASSERT_FALSE(key.empty());
        const Result r = Run(RunListFile(std::string(c.name) + "\r\n"));
        EXPECT_EQ(r.code, kExitSuccess) << r.err;
        // The text output is in the code page, which has every letter of it.
        const std::string output = vyk::codepage::AnsiToUtf8(ReadFile(File(std::string(c.name) + ".txt")));
        EXPECT_NE(output.find("שלום עולם"), std::string::npos) << output;
        EXPECT_NE(output.find("ברכה"), std::string::npos) << output;
        EXPECT_EQ(output.find("\uFFFD"), std::string::npos) << output;
    }
}

TEST_F(CommandLineRunsTest, DamagedSettingsStoreIsReportedAndLeftAsItWas) {
    // The build's own program: a damaged store cannot say where the log should go, and the log
    // then lies in the machine folder, not beside the program.
    vyk::registry::CloseStore();
    const auto store = vyk::registry::StoreFile();
    for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(store.string() + side);
    const std::string garbage = "this was a settings store before the disk failed\n";
    std::ofstream(store, std::ios::binary | std::ios::trunc) << garbage;

    const std::string message = InsertStrings({store.string()}, LoadResString(41122));
    for (const std::string command : {"SEPMEM /N *??1", "SCH/n *??1/v S1", ""}) {
        SCOPED_TRACE(command);
        const std::size_t logged = Log().size();
        const Result r = Run(command);
        EXPECT_EQ(r.code, kExitSettingsStoreDamaged) << r.err;
        EXPECT_NE(Log().substr(logged).find(message), std::string::npos) << Log().substr(logged);
        EXPECT_EQ(r.err.find(message) != std::string::npos, command.rfind("SCH", 0) != 0) << r.err;
    }
    EXPECT_EQ(ReadFile(store), garbage);
    for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(std::filesystem::exists(store.string() + side));
}

// Starts after the first do not check a settings store whose bytes they find as a check left them;
// one damaged since is still refused, whatever runs before it found.
TEST_F(CommandLineRunsTest, SettingsStoreDamagedAfterSoundRunsIsStillRefused) {
    std::string list;
    TenLocalReports(list);
    const std::string runList = RunListFile(list.substr(0, list.find("\r\n") + 2));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Result r = Run(runList);
        EXPECT_EQ(r.code, kExitSuccess) << r.err;
        EXPECT_NE(ReadFile(File("local0.txt")).find("Customer 0003"), std::string::npos);
    }
    EXPECT_EQ(testing::HistoryCount(g), 2);
    vyk::registry::CloseStore();
    const auto store = vyk::registry::StoreFile();
    ASSERT_FALSE(std::filesystem::exists(store.string() + "-wal")) << "the last connection folds its log";
    std::string bytes = ReadFile(store);
    ASSERT_GT(bytes.size(), 4u * 4096u);
    const std::size_t page = bytes.size() / 4096 / 2 * 4096;
    std::fill(bytes.begin() + page, bytes.begin() + page + 12, '\xEE');
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;

    const Result r = Run(runList);
    EXPECT_EQ(r.code, kExitSettingsStoreDamaged) << r.err;
    EXPECT_NE(r.err.find(InsertStrings({store.string()}, LoadResString(41122))), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(store) == bytes) << "the damaged store was rewritten";
}

TEST_F(CommandLineRunsTest, RunsWithNobodyToAskKeepAFileTheReportMayNotReplace) {
    LogToMachineFolder();
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));
    const std::string key = AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("kept.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutValue(g, key, "OverWrite", "0"));
    ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));
    const std::string refusal = InsertStrings({File("kept.txt")}, LoadResString(30154));
    // The run list's and the separate process's host would answer the question with its default
    // "Yes"; that is nobody's consent.
    for (const std::string& command : {"SCH/n " + key + "/v S1", RunListFile("Lost orders\r\n"), "SEPMEM /N " + key}) {
        SCOPED_TRACE(command);
        std::ofstream(File("kept.txt"), std::ios::binary | std::ios::trunc) << "old";
        const std::size_t logged = Log().size();
        const Result r = Run(command);
        EXPECT_EQ(r.code, kExitReportFailed) << r.err;
        EXPECT_EQ(ReadFile(File("kept.txt")), "old");
        EXPECT_NE(Log().substr(logged).find(refusal), std::string::npos) << Log().substr(logged);
        EXPECT_EQ(r.err.find(InsertStrings({File("kept.txt")}, LoadResString(30153))), std::string::npos) << r.err;
    }
    EXPECT_EQ(testing::HistoryCount(g), 0);

    // Allowed to replace, the same scheduled run writes the file.
    ASSERT_TRUE(PutValue(g, key, "OverWrite", "1"));
    const Result r = Run("SCH/n " + key + "/v S1");
    EXPECT_EQ(r.code, kExitSuccess) << r.err;
    EXPECT_NE(ReadFile(File("kept.txt")), "old");
    EXPECT_EQ(testing::HistoryCount(g), 1);
}

TEST_F(CommandLineRunsTest, TableFavouriteWithARefusedNameSaysWhichRuleItBroke) {
    const std::string key = AddFavourite(g, "Bad table", "PRODUCTS; DROP TABLE ORDERS", File("bad.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutValue(g, key, "IsTable", "True"));
    const Result r = Run(RunListFile("Bad table\r\n"));
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    const std::string why = InsertStrings({"PRODUCTS; DROP TABLE ORDERS", LoadResString(41142)}, LoadResString(41140));
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(File("bad.txt")));
}

// A machine folder where nothing is registered: the query product cannot be created.
class UnregisteredProductTest : public CommandLineRunsTest {
protected:
    void SetUp() override {
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
    }
};

TEST_F(UnregisteredProductTest, AStartWithoutTheQueryProductEndsWithExitCode1) {
    const Result r = Run("SEPMEM /N *??1");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(LoadResString(30158)), std::string::npos) << r.err;
}

// The number of rows a query of the sample server's database gives, read with sqlite3 as a person would.
int SampleRows(const std::string& sql) {
    std::string error;
    if (!vyk::vykwin::EnsureSampleServer(&error)) return -1;
    const auto sample = vyk::vykwin::SettingsFile::Load().Server("SAMPLE");
    if (!sample) return -1;
    const std::string command = "sqlite3 '" + sample->database.string() + "' '" + sql + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoi(buffer) : -1;
}

// The files of the output folder whose names start so, hidden ones included.
std::vector<std::filesystem::path> FilesStarting(const std::filesystem::path& folder, const std::string& start) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0 || name.rfind("." + start, 0) == 0) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Reports that replace their output of a date-time name (a text file and a workbook), run from a
// run list twice: the second run fails for real while it completes its query (a value on the
// server that the query cannot take), and the first run's outputs stay as they were. Once the value
// is mended, a third run replaces them, the workbook made afresh.
TEST_F(CommandLineRunsTest, AFailedRunLeavesTheDateTimeOutputItWouldReplace) {
    // The workbook's export components, registered as the README sets up a machine folder.
    const std::string registration = "'" + (vyktest::BuildDir() / "bin" / "vykwin").string() + "' /regserver >'" +
                                     (machine_.Path() / "regserver.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(registration.c_str()), 0) << ReadFile(machine_.Path() / "regserver.txt");
    const auto qry = machine_.Path() / "daily.QRY";
    std::ofstream(qry, std::ios::binary)
        << "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE abs(CREDIT_LIMIT) >= 0 ORDER BY CUST_ID\r\n"
           "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::pair<const char*, const char*> reports[] = {{"Daily text", "NotePad"}, {"Daily workbook", "Excel"}};
    for (const auto& [description, application] : reports) {
        const std::string key = AddFavourite(g, description, qry.string(), File("unused"));
        ASSERT_FALSE(key.empty());
        // Into the output folder under "<start><yymmdd>", replaced by every run of the day.
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"Application", application}, {"UseForm", "2"},
                                          {"bUseFile", "0"}, {"TempDir", out.string()},
                                          {"TempBegin", description[6] == 't' ? "Text" : "Book"}, {"TempEnd", "1"}})
            ASSERT_TRUE(PutValue(g, key, name, value));
    }
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));
    const std::string list = RunListFile("Daily text\r\nDaily workbook\r\n");
    Result r = Run(list);
    ASSERT_EQ(r.code, kExitSuccess) << r.err;
    const auto text = FilesStarting(out, "Text"), book = FilesStarting(out, "Book");
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(book.size(), 1u);
    ASSERT_EQ(book[0].extension(), ".xls");
    const std::string firstText = ReadFile(text[0]), firstBook = ReadFile(book[0]);
    EXPECT_NE(firstText.find("Customer 2000"), std::string::npos);

    ASSERT_EQ(SampleRows("UPDATE CUSTOMERS SET CREDIT_LIMIT = -9223372036854775808 WHERE CUST_ID = 2000; "
                         "SELECT changes();"), 1);
    const std::size_t logged = Log().size();
    r = Run(list);
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    const std::string log = Log().substr(logged);
    EXPECT_NE(log.find(LoadResString(19004)), std::string::npos) << "the completion failed: " << log << r.err;
    EXPECT_NE(log.find("integer overflow"), std::string::npos) << log;
    EXPECT_EQ(FilesStarting(out, "Text"), text) << "nothing new and nothing left aside";
    EXPECT_EQ(FilesStarting(out, "Book"), book);
    EXPECT_EQ(ReadFile(text[0]), firstText);
    EXPECT_EQ(ReadFile(book[0]), firstBook);

    ASSERT_EQ(SampleRows("UPDATE CUSTOMERS SET CREDIT_LIMIT = 7000 WHERE CUST_ID = 2000; SELECT changes();"), 1);
    ASSERT_EQ(SampleRows("UPDATE CUSTOMERS SET NAME = upper(NAME) WHERE CUST_ID = 2000; SELECT changes();"), 1);
    r = Run(list);
    EXPECT_EQ(r.code, kExitSuccess) << r.err;
    EXPECT_EQ(FilesStarting(out, "Text"), text);
    EXPECT_EQ(FilesStarting(out, "Book"), book);
    EXPECT_NE(ReadFile(text[0]).find("CUSTOMER 2000"), std::string::npos);
    // The workbook as the spreadsheet program reads it: this run's rows on its one sheet.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no spreadsheet program installed";
    const std::string convert = "cd '" + out.string() + "' && HOME='" + machine_.Path().string() +
                                "' timeout 180 soffice --headless --convert-to csv '" + book[0].filename().string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    auto csv = book[0];
    const std::string sheet = ReadFile(csv.replace_extension(".csv"));
    EXPECT_NE(sheet.find("CUSTOMER 2000"), std::string::npos) << sheet.substr(0, 400);
    EXPECT_EQ(sheet.find("Customer 2000"), std::string::npos);
    const std::string sheets = "python3 -c \"import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist(); "
                               "sys.exit(sum(n.startswith('xl/worksheets/sheet') for n in names))\" '" +
                               book[0].string() + "'";
    const int status = std::system(sheets.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << "one sheet: the workbook was made afresh";
}

TEST_F(CommandLineRunsTest, AScheduledStatementThatWouldAskIsUndoneAndTheLogSaysWhatToTick) {
    const std::string key = AddFavourite(g, "Add a note", "Q.ADD_NOTE", File("unused.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutVariable(g, key, 1, "&CUST", "7"));
    ASSERT_TRUE(PutVariable(g, key, 2, "&TEXT", "called back"));
    // The job's variable set, as the Scheduling tab makes it.
    ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));
    const int notes = SampleRows("SELECT COUNT(*) FROM NOTES");
    ASSERT_GE(notes, 0);

    const Result r = Run("SCH/n " + key + "/v S1");
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    EXPECT_EQ(SampleRows("SELECT COUNT(*) FROM NOTES"), notes) << "the statement's work was undone";
    const std::string log = Log();
    const std::size_t undone = log.find(LoadResString(40021));
    ASSERT_NE(undone, std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(41232), undone), std::string::npos) << log;
    EXPECT_EQ(log.find(LoadResString(7900)), std::string::npos) << "nothing says it ran: " << log;

    // Ticked as the log says, the next scheduled run commits.
    ASSERT_TRUE(PutValue(g, key, "bChkNoSuccessMessages", "1"));
    const Result again = Run("SCH/n " + key + "/v S1");
    EXPECT_EQ(again.code, kExitSuccess) << again.err;
    EXPECT_EQ(SampleRows("SELECT COUNT(*) FROM NOTES"), notes + 1);
}

// A stand-in for the system's print service on PATH: two printers, and an `lp` that keeps each
// job's file and its arguments in `jobs`.
std::filesystem::path PrintServiceStub(const std::filesystem::path& folder, const std::filesystem::path& jobs) {
    const std::filesystem::path bin = folder / "print-service";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(jobs);
    std::ofstream(bin / "lpstat") << "#!/bin/sh\n"
                                     "case \"$1\" in\n"
                                     "  -e) printf 'OfficeLaser\\nDeskJet\\n' ;;\n"
                                     "  -d) echo 'system default destination: DeskJet' ;;\n"
                                     "esac\n";
    std::ofstream(bin / "lp") << "#!/bin/sh\n"
                                 "n=$(ls '" << jobs.string() << "' | grep -c '\\.pdf$')\n"
                                 "for last; do :; done\n"
                                 "printf '%s\\n' \"$@\" > '" << jobs.string() << "'/job$n.args\n"
                                 "cp \"$last\" '" << jobs.string() << "'/job$n.pdf\n";
    for (const char* tool : {"lpstat", "lp"})
        std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return bin;
}

// What poppler's tools read from a PDF: the output of one command line.
std::string Poppler(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(CommandLineRunsTest, APrintedReportIsPaperOfItsSettingsHandedToThePrintService) {
    const auto qry = machine_.Path() / "credit.QRY";
    std::ofstream(qry, std::ios::binary)
        << "SELECT CUST_ID, NAME, CITY, CREDIT_LIMIT FROM CUSTOMERS WHERE CUST_ID <= 90 ORDER BY CUST_ID\r\n"
           "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::string key = AddFavourite(g, "Printed customers", qry.string(), File("unused.txt"));
    ASSERT_FALSE(key.empty());
    const std::pair<const char*, const char*> values[] = {
        {"Application", "Printer"}, {"bUseFile", "0"},       {"Form", "Q.CUSTOMER_REPORT"}, {"UseForm", "0"},
        {"sPrinter", "OfficeLaser"}, {"iCopies", "2"},        {"bPortLand", "1"},           {"bPageLength", "1"},
        {"iPagelength", "40"},       {"bPageWidth", "3"},     {"iPageWidth", "60"},         {"bDateTime", "False"},
        {"bPageNumbers", "True"},    {"bUseFormSettings", "False"}, {"sFont", "Courier New"}, {"iFontSize", "10"},
        {"bBold", "False"},          {"bItalic", "False"},    {"iTop", "1"},                {"iBottom", "0.5"},
        {"iLeft", "1.5"},            {"iRight", "0.5"},       {"sFontScript", "0"}};
    for (const auto& [name, value] : values) ASSERT_TRUE(PutValue(g, key, name, value)) << name;
    const std::filesystem::path jobs = machine_.Path() / "jobs";
    const std::filesystem::path stub = PrintServiceStub(machine_.Path(), jobs);

    const std::string command = "cd '" + machine_.Path().string() + "' && PATH='" + stub.string() + ":" +
                                std::getenv("PATH") + "' timeout 120 '" + (vyktest::BuildDir() / "bin" / "vykbv").string() +
                                "' '" + RunListFile("Printed customers\r\n") + "' 2>'" +
                                (machine_.Path() / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kExitSuccess) << ReadFile(machine_.Path() / "stderr.txt") << Log();

    // The print service got one job, for the chosen printer, and the spool keeps the same pages.
    const std::string args = ReadFile(jobs / "job0.args");
    EXPECT_NE(args.find("-d\nOfficeLaser\n"), std::string::npos) << args;
    EXPECT_FALSE(std::filesystem::exists(jobs / "job1.pdf"));
    const std::filesystem::path spool = machine_.Path() / "spool" / "OfficeLaser";
    std::vector<std::filesystem::path> spooled;
    for (const auto& e : std::filesystem::directory_iterator(spool)) spooled.push_back(e.path());
    ASSERT_EQ(spooled.size(), 1u);
    EXPECT_EQ(ReadFile(spooled[0]), ReadFile(jobs / "job0.pdf"));

    const std::string pdf = (jobs / "job0.pdf").string();
    const std::string info = Poppler("pdfinfo '" + pdf + "'");
    const auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name + ":");
        return at == std::string::npos ? std::string() : info.substr(at + name.size() + 1, info.find('\n', at) - at - name.size() - 1);
    };
    // 90 rows at 40 lines a page with the headings and the page number: three pages, twice over.
    EXPECT_EQ(std::atoi(field("Pages").c_str()), 6) << info;
    // A4 turned: landscape.
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(field("Page size").c_str(), " %lf x %lf", &width, &height), 2) << info;
    EXPECT_NEAR(width, 841.9, 0.5);
    EXPECT_NEAR(height, 595.3, 0.5);
    std::vector<std::string> pages;
    {
        const std::string text = Poppler("pdftotext -layout '" + pdf + "' -");
        std::size_t from = 0;
        for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
            pages.push_back(text.substr(from, ff - from));
    }
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_NE(pages[i].find("Customer"), std::string::npos) << "the column headings on every page:\n" << pages[i];
        EXPECT_NE(pages[i].find("Credit"), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find("Page " + std::to_string(i % 3 + 1)), std::string::npos) << pages[i];
    }
    EXPECT_EQ(pages[0], pages[3]) << "the second copy is the first again";
    EXPECT_NE(pages[0].find("Customer list"), std::string::npos);
    EXPECT_NE(pages[2].find("Customer 0090"), std::string::npos);
    EXPECT_NE(pages[2].find("End of customer list"), std::string::npos);

    // The margins: nothing left of 1.5 inches (108 points) nor above 1 inch (72 points).
    const std::string boxes = Poppler("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
    double minX = 1e9, minY = 1e9;
    for (std::size_t at = 0; (at = boxes.find("<word xMin=\"", at)) != std::string::npos; ++at) {
        minX = std::min(minX, std::atof(boxes.c_str() + at + 12));
        const std::size_t y = boxes.find("yMin=\"", at);
        if (y != std::string::npos) minY = std::min(minY, std::atof(boxes.c_str() + y + 6));
    }
    EXPECT_GE(minX, 107.0) << boxes.substr(0, 400);
    EXPECT_LT(minX, 115.0);
    EXPECT_GE(minY, 71.0);
    EXPECT_LT(minY, 80.0);
    // The first page kept for a person to look at, beside the window tests' screenshots.
    const std::filesystem::path shots = vyktest::BuildDir() / "gui";
    std::filesystem::create_directories(shots);
    Poppler("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + (shots / "printed-report").string() + "'");
}

} // namespace
} // namespace vykbv
