// Tests of what a run list's query reports leave on disk and in the run history, with vykbv started
// as a process on a run-list file in the test's machine folder, run after run.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;
using testing::AddFavourite;
using testing::ReadFile;

class RunQueryReportRunListTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        ASSERT_TRUE(testing::PrepareProgramRuns(g, machine_.Path(), out));
        // Every failure of a step goes to the log, not only the run's summary.
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));
        query = machine_.Path() / "top.QRY";
        std::ofstream(query, std::ios::binary)
            << "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID\r\n"
               "--%Warning=keep\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    }
    // Runs the build's program on a run list of `lines` in the machine folder; its exit status.
    int RunList(const std::string& lines) {
        const fs::path list = machine_.Path() / "reports.VKS";
        std::ofstream(list, std::ios::binary) << lines;
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 120 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' '" + list.string() +
                                    "' 2>'" + (machine_.Path() / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() { return vyk::codepage::AnsiToUtf8(ReadFile(machine_.Path() / LoadResString(6001))); }
    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return names;
    }
    std::vector<std::string> Stamps() {
        std::vector<std::string> stamps = SubKeyNames(g.SettingsRoot + "ReportsRun");
        std::sort(stamps.begin(), stamps.end());
        return stamps;
    }
    static std::string StampOf(std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        std::string stamp;
        GetDateTimeStamp(12, std::string(), stamp, local);
        return stamp;
    }

    Globals g;
    fs::path out, query;
};

// Each report's output is its file alone, run after run: the same bytes, no other name left in its
// folder or the temporary folder, and one whole history entry per report naming that file.
TEST_F(RunQueryReportRunListTest, TextReportsRunTwiceLeaveTheirFilesAloneAndWholeHistory) {
    std::string list;
    std::set<std::string> files;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Three customers " + std::to_string(i);
        ASSERT_FALSE(AddFavourite(g, name, query.string(), (out / ("r" + std::to_string(i) + ".txt")).string()).empty());
        list += name + "\r\n";
        files.insert("r" + std::to_string(i) + ".txt");
    }
    const std::set<std::string> tempBefore = Names(GetTempDirectory(g));
    std::vector<std::string> first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(RunList(list), 0) << ReadFile(machine_.Path() / "stderr.txt");
        EXPECT_EQ(Names(out), files);
        EXPECT_EQ(Names(GetTempDirectory(g)), tempBefore);
        for (int i = 0; i < 3; ++i) {
            const std::string bytes = ReadFile(out / ("r" + std::to_string(i) + ".txt"));
            EXPECT_NE(bytes.find("Customer 0003"), std::string::npos) << bytes;
            EXPECT_EQ(bytes.find("Customer 0004"), std::string::npos) << bytes;
            if (run == 1) first.push_back(bytes);
            else EXPECT_EQ(bytes, first[static_cast<std::size_t>(i)]);
        }
        const std::vector<std::string> stamps = Stamps();
        ASSERT_EQ(stamps.size(), 3u * static_cast<unsigned>(run));
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            const RegValueReader entry(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + stamps[i]);
            EXPECT_EQ(entry.Get("ReportName"), "Three customers " + std::to_string(i % 3)) << stamps[i];
            EXPECT_EQ(entry.Get("Location"), (out / ("r" + std::to_string(i % 3) + ".txt")).string()) << stamps[i];
        }
    }
}

// A text report into a folder where no temporary name can be made fails before its query completes,
// with the same entry in the error log as when a unique output name was made there, and leaves no
// output and no history entry.
TEST_F(RunQueryReportRunListTest, TextReportIntoAFolderThatTakesNoTemporaryNameFailsAsMakingOneThereWould) {
    // Folder and name within what the file system allows, the name past what a temporary name may be.
    fs::path deep = machine_.Path();
    while (deep.string().size() < MAX_PATH - 4) deep /= std::string(std::min<std::size_t>(100, MAX_PATH - 4 - deep.string().size()), 'd');
    struct Case {
        const char* what;
        fs::path folder;
        bool skipAsRoot;
    } cases[] = {{"a folder whose temporary names pass MAX_PATH", deep, false},
                 {"a folder without write permission", out / "locked", true}};
    fs::create_directories(deep);
    fs::create_directories(out / "locked");
    fs::permissions(out / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits bind nobody running as root.
        if (c.skipAsRoot && ::geteuid() == 0) continue;
        const std::string name = "Nowhere " + std::to_string(n++);
        ASSERT_FALSE(AddFavourite(g, name, query.string(), (c.folder / "r.txt").string()).empty());
        const std::string folder = c.folder.string() + "/";
        // What making a unique name there failed with: the call that made it, and its error's text.
        char buffer[MAX_PATH + 1] = {};
        ASSERT_EQ(GetTempFileNameA(folder.c_str(), "Rep", 0, buffer), 0u);
        const DWORD error = GetLastError();
        const std::string expected = folder + ": " + GetSystemErrorText(error);

        const std::size_t logBefore = Log().size();
        EXPECT_EQ(RunList(name + "\r\n"), kExitReportFailed);
        const std::string logged = Log().substr(logBefore);
        // The unexpected-error entry: its number, then the folder and the system's text.
        const std::size_t number = logged.find(" " + std::to_string(error) + " ");
        EXPECT_NE(number, std::string::npos) << logged;
        EXPECT_NE(logged.find(expected, number), std::string::npos) << logged;
        EXPECT_FALSE(fs::exists(c.folder / "r.txt"));
        EXPECT_TRUE(fs::is_empty(c.folder));
        EXPECT_TRUE(Stamps().empty());
    }
    fs::permissions(out / "locked", fs::perms::owner_all);
}

// A run's entries follow every stamp another process's run list took ahead of the clock, in run
// order, even where one of those was freed since: a freed second is never taken by a later run.
TEST_F(RunQueryReportRunListTest, HistoryEntriesFollowEveryStampTakenAheadOfTheClock) {
    const std::time_t now = std::time(nullptr);
    constexpr int kAhead = 60, kGap = 40;
    for (int i = 0; i < kAhead; ++i) {
        if (i == kGap) continue;
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + StampOf(now + i), "Date", "x"));
    }
    std::string list;
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Three customers " + std::to_string(i);
        ASSERT_FALSE(AddFavourite(g, name, query.string(), (out / ("r" + std::to_string(i) + ".txt")).string()).empty());
        list += name + "\r\n";
    }
    ASSERT_EQ(RunList(list), 0) << ReadFile(machine_.Path() / "stderr.txt");
    ASSERT_LT(std::time(nullptr), now + kGap) << "the run started after the gap's second";
    const std::string path = g.SettingsRoot + "ReportsRun\\";
    EXPECT_FALSE(RegKeyExists(g, HKEY_CURRENT_USER, path + StampOf(now + kGap)));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path + StampOf(now + kAhead), "ReportName"), "Three customers 0");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, path + StampOf(now + kAhead + 1), "ReportName"), "Three customers 1");
    EXPECT_EQ(Stamps().size(), static_cast<std::size_t>(kAhead + 1));
}

} // namespace
} // namespace vykbv
