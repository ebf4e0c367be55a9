// Unattended starts of the real program under faults: a run that fails keeps the last good output,
// a job whose values are gone is refused, nobody is asked where nobody watches, and what a killed
// export or the text driver left in the output folder is cleared.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/replace_file.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/tests/UnattendedRun.h"

namespace vykbv {
namespace {

using testing::AddFavourite;
using testing::CustomersOf;
using testing::PutValue;
using testing::PutVariable;
using testing::ReadFile;

class UnattendedFaultsTest : public testing::UnattendedRunTest {};

// A query whose rows fail to complete part-way (an integer overflow from row 1990 on), and one with
// no rows at all: neither run may leave less than the report of the run before.
TEST_F(UnattendedFaultsTest, AFailedRunLeavesTheLastGoodOutputAsItWas) {
    const std::string failing =
        AddFavourite(g, "Breaks midway",
                     "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID < 1990 OR abs(-9223372036854775808 + CUST_ID * 0) > 0",
                     File("midway.txt"));
    const std::string empty = AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("empty.txt"));
    ASSERT_FALSE(failing.empty() || empty.empty());
    ASSERT_TRUE(PutValue(g, empty, "UseForm", "2"));  // data only: no rows stops the run
    const std::string good = "the report of yesterday's good run\r\n";
    std::ofstream(File("midway.txt"), std::ios::binary) << good;
    std::ofstream(File("empty.txt"), std::ios::binary) << good;

    const std::string list = RunListFile("Breaks midway\r\nLost orders\r\n");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto r = Run(list);
        EXPECT_EQ(r.code, kExitReportFailed) << r.err;
        EXPECT_EQ(ReadFile(File("midway.txt")), good);
        EXPECT_EQ(ReadFile(File("empty.txt")), good);
        // Each stopped where the fault is: completing the rows, and the empty result.
        EXPECT_NE(r.err.find(LoadResString(19004)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("overflow"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(LoadResString(19005)), std::string::npos) << r.err;
    }
    EXPECT_EQ(testing::HistoryCount(g), 0);
    // The same report, once it completes, replaces the output as before.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, failing), "Query",
                                 "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID < 3"));
    const auto r = Run(RunListFile("Breaks midway\r\n"));
    EXPECT_EQ(r.code, kExitSuccess) << r.err;
    EXPECT_NE(ReadFile(File("midway.txt")).find("Customer 0002"), std::string::npos) << ReadFile(File("midway.txt"));
}

TEST_F(UnattendedFaultsTest, AScheduledJobWhoseVariableSetIsGoneIsRefused) {
    const std::string key = AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", File("city.txt"));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Haifa", true));
    ASSERT_TRUE(PutVariable(g, key, 1, "&CITY", "Eilat", false, "S1"));
    ASSERT_TRUE(PutValue(g, key + "\\S1", "Description", "Sched Jb"));
    auto r = Run("SCH/n " + key + "/v S1");
    ASSERT_EQ(r.code, kExitSuccess) << r.err;
    const std::string first = ReadFile(File("city.txt"));
    ASSERT_EQ(CustomersOf(first, "Eilat"), 200);

    // The job's own values go (a copy of the favourites without them, a hand-edited store).
    ASSERT_TRUE(DeleteRegKey(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key) + "\\S1"));
    r = Run("SCH/n " + key + "/v S1");
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    EXPECT_EQ(ReadFile(File("city.txt")), first) << "the favourite's own value (Haifa) did not run in the job's place";
    EXPECT_EQ(testing::HistoryCount(g), 1);
    EXPECT_NE(Log().find(InsertStrings({"Customers of a city", "S1"}, LoadResString(41123))), std::string::npos) << Log();
}

// A local query file that is gone: a person would be asked to find it; a run list fails that report
// with the message and goes on with the next, without a question or a file dialog.
TEST_F(UnattendedFaultsTest, ARunListAsksNobodyForAMissingLocalQuery) {
    const auto gone = machine_.Path() / "moved-away.QRY";
    ASSERT_FALSE(AddFavourite(g, "Moved query", gone.string(), File("moved.txt")).empty());
    ASSERT_FALSE(AddFavourite(g, "Lost orders", "Q.NO_ORDERS", File("after.txt")).empty());
    // A start that waited for an answer would be killed (status 124).
    const auto r = Run(RunListFile("Moved query\r\nLost orders\r\n"));
    EXPECT_EQ(r.code, kExitReportFailed) << r.err;
    const std::string question = InsertStrings({gone.string()}, LoadResString(41075));
    EXPECT_EQ(r.err.find(question.substr(0, question.find('?'))), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(InsertStrings({gone.string(), "Moved query"}, LoadResString(41076))), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(File("moved.txt")));
    EXPECT_TRUE(std::filesystem::exists(File("after.txt")));
    EXPECT_EQ(testing::HistoryCount(g), 1);
}

// Writes into `target` through the platform's whole-file writer in a child process, which is then
// killed mid-write (holding = false) or kept alive mid-write (holding = true, the caller kills it).
pid_t WriterKilledOrHolding(const std::filesystem::path& target, bool holding) {
    const pid_t pid = fork();
    if (pid == 0) {
        vyk::file::ReplacingFile file(target);
        file.Write(std::string(64 * 1024, 'x'));
        if (!holding) raise(SIGKILL);
        pause();
        _exit(0);
    }
    return pid;
}

std::vector<std::filesystem::path> Temporaries(const std::filesystem::path& folder, const std::string& of) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("." + of + ".", 0) == 0 && name.back() == '~') found.push_back(e.path());
    }
    return found;
}

void MakeOld(const std::filesystem::path& file) {
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(UnattendedFaultsTest, ARunClearsWhatKilledExportsAndTheTextDriverLeftInItsFolder) {
    const pid_t killed = WriterKilledOrHolding(out / "big.txt", false);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    const pid_t holding = WriterKilledOrHolding(out / "other.txt", true);
    std::vector<std::filesystem::path> left, live;
    for (int i = 0; i < 200 && live.empty(); ++i) {
        usleep(10000);
        live = Temporaries(out, "other.txt");
    }
    left = Temporaries(out, "big.txt");
    ASSERT_EQ(left.size(), 1u) << "the killed writer left its temporary";
    ASSERT_EQ(live.size(), 1u);
    MakeOld(left[0]);
    MakeOld(live[0]);  // an old mark alone is no proof: its writer still holds it
    std::ofstream(out / ".notes~") << "a user's own hidden file";

    ASSERT_FALSE(AddFavourite(g, "Big", "Q.NO_ORDERS", File("big.txt")).empty());
    const auto r = Run(RunListFile("Big\r\n"));
    kill(holding, SIGKILL);
    waitpid(holding, &status, 0);
    EXPECT_EQ(r.code, kExitSuccess) << r.err;
    EXPECT_TRUE(Temporaries(out, "big.txt").empty());
    EXPECT_EQ(Temporaries(out, "other.txt"), live) << "a temporary whose writer lives is not touched";
    EXPECT_TRUE(std::filesystem::exists(out / ".notes~"));
    EXPECT_TRUE(std::filesystem::exists(File("big.txt")));
    // The text driver's section went after the export, and with it the file it alone made.
    EXPECT_FALSE(std::filesystem::exists(out / "Schema.ini"));
}

TEST_F(UnattendedFaultsTest, AHugeRunListLineIsQuotedShort) {
    const std::string line(16 * 1024 * 1024, 'Q');
    const auto r = Run(RunListFile(line + "\r\n"));
    EXPECT_EQ(r.code, kExitReportFailed);
    EXPECT_LT(r.err.size(), 64u * 1024) << r.err.substr(0, 500);
    EXPECT_NE(r.err.find(std::string(200, 'Q')), std::string::npos) << r.err.substr(0, 500);
    EXPECT_LT(Log().size(), 64u * 1024);
}

// A machine folder setting that names a file: the start ends saying so, not that the query product
// is missing (its registration lives in the machine folder too).
TEST_F(UnattendedFaultsTest, AMachineFolderThatCannotBeMadeIsNamedAsTheFailure) {
    const auto file = machine_.Path() / "not-a-folder";
    std::ofstream(file) << "a file where the machine folder should be";
    const auto err = machine_.Path() / "stderr.txt";
    const std::string command = "VYK_HOME='" + file.string() + "' timeout 60 '" +
                                (vyktest::BuildDir() / "bin" / "vykbv").string() + "' 'SEPMEM /N *??1' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitStartFailed);
    const std::string shown = ReadFile(err);
    const std::string message = LoadResString(41124);
    EXPECT_NE(shown.find(message.substr(0, message.find('('))), std::string::npos) << shown;
    EXPECT_NE(shown.find("not-a-folder"), std::string::npos) << shown;
    EXPECT_EQ(ReadFile(file), "a file where the machine folder should be");
}

} // namespace
} // namespace vykbv
