// The data files of runs killed half way: vykbv running the demo's Excel report with SIGKILL at
// random moments, and the next run in the same machine folder, beside a run that is still alive.
#include "vykbv/execution/DataFileClaim.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vykbv/core/Text.h"
#include "vykbv/mainwindow/tests/ProgramProcesses.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;

class RunDataFilesTest : public testing::ProgramProcessesTest {
protected:
    // The data files and Schema.ini sections in the output folder, but those of the living run.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec)) {
            const std::string name = entry.path().filename().string(), upper = text::UCase(name);
            const std::string ext = upper.size() > 4 ? upper.substr(upper.size() - 4) : std::string();
            const bool data = upper.rfind("VYK", 0) == 0 && (ext == ".CSV" || ext == ".TXT");
            if (data && name != kLiving) found.push_back(name);
        }
        const std::string schema = ReadAll(out / "Schema.ini");
        for (std::size_t at = schema.find('['); at != std::string::npos; at = schema.find('[', at + 1)) {
            const std::string section = schema.substr(at + 1, schema.find(']', at) - at - 1);
            if (section != kLiving) found.push_back("Schema.ini [" + section + "]");
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    static constexpr const char* kLiving = "Vyk9999.Csv";
    fs::path out;
};

TEST_F(RunDataFilesTest, WhatAKilledRunLeftIsRemovedByTheNextRunAndALivingRunsFileStays) {
    const fs::path home = NewMachine();
    out = machine_.Path() / "output";
    fs::create_directories(out);
    const fs::path favourites = Write("favourites.vkf", DemoFavourites(out));
    const std::string vykbv = Bin("vykbv").string();
    ASSERT_EQ(Wait(Spawn(home, {vykbv, favourites.string()})), 0) << ReadAll(home / "output.txt");
    const std::string list = Write("excel.VKS", "Sales subtotalled by category in Excel\r\n").string();

    // A run of another process, alive all along: its data file and its section stay.
    std::ofstream(out / kLiving) << "1,2\n";
    std::ofstream(out / "Schema.ini") << "[" << kLiving << "]\nColNameHeader=False\n";
    DataFileClaim living;
    ASSERT_TRUE(living.Claim((out / kLiving).string()));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Spawn(home, {vykbv, list})), 0) << ReadAll(home / "output.txt");
    const int took = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(Leftovers(), std::vector<std::string>{});

    std::mt19937 random(std::random_device{}());
    int left = 0;
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const pid_t pid = Spawn(home, {vykbv, list});
        if (trial % 2 == 0) {
            // Once its data file is there.
            for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                 Leftovers().empty() && std::chrono::steady_clock::now() < limit;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, took)(random)));
        }
        kill(pid, SIGKILL);
        Wait(pid);
        if (!Leftovers().empty()) ++left;
        ASSERT_EQ(Wait(Spawn(home, {vykbv, list})), 0) << ReadAll(home / "output.txt");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_TRUE(fs::exists(out / kLiving));
        EXPECT_NE(ReadAll(out / "Schema.ini").find(std::string("[") + kLiving + "]"), std::string::npos);
    }
    EXPECT_GE(left, 3) << "the kills that fell while a data file was there";
}

} // namespace
} // namespace vykbv
