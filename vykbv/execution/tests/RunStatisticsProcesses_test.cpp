// Tests of the run statistics across processes: copies of vykbv that run the same favourites at
// the same time count every run.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"

namespace vykbv {
namespace {

class RunStatisticsProcessesTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        ASSERT_TRUE(testing::LogToFolder(g, machine_.Path()));
    }
    std::string Value(const std::string& key, const char* name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    Globals g;
};

TEST_F(RunStatisticsProcessesTest, ParallelRunsOfTheSameFavouritesCountEveryRun) {
    constexpr int kRunsEach = 5;
    const auto out = machine_.Path() / "out";
    std::vector<std::string> keys;
    for (const char* name : {"first", "second", "third"}) {
        // Each run writes a file of its own, so that the runs meet only over the statistics.
        keys.push_back(testing::AddFavourite(g, name, "Q.NO_ORDERS", (out / name).string()));
        ASSERT_FALSE(keys.back().empty());
        ASSERT_TRUE(testing::PutValue(g, keys.back(), "bUseFile", "0"));
        ASSERT_TRUE(testing::PutValue(g, keys.back(), "TempDir", out.string()));
        // A count from before these runs is added to, not replaced.
        ASSERT_TRUE(testing::PutValue(g, keys.back(), "TimesRun", "2"));
        ASSERT_TRUE(testing::PutValue(g, keys.back(), "RunTime", "0"));
    }
    std::filesystem::create_directories(out);

    const auto program = vyktest::BuildDir() / "bin" / "vykbv";
    std::vector<int> codes(keys.size() * kRunsEach, -1);
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string command =
            "timeout 240 '" + program.string() + "' 'SEPMEM /N " + keys[i % keys.size()] + "' 2>>'" + (out / "stderr.txt").string() + "'";
        runs.emplace_back([&codes, i, command] {
            const int status = std::system(command.c_str());
            codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
    }
    for (std::thread& run : runs) run.join();

    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], 0) << "run " << i << ": " << testing::ReadFile(out / "stderr.txt");
    for (const std::string& key : keys) {
        EXPECT_EQ(Value(key, "TimesRun"), std::to_string(2 + kRunsEach)) << key;
        // Every run took a moment: the average of 1 second the old runs count with only grows.
        EXPECT_GE(std::stol(Value(key, "RunTime")), 1) << key;
    }
    EXPECT_EQ(testing::HistoryCount(g), static_cast<int>(codes.size()));
}

} // namespace
} // namespace vykbv
