// Tests of the cancel server's creation with its one registration attempt, and the hourglass.
#include "vykbv/core/FormHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/forms/Constants.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/StartUp.h"

namespace fs = std::filesystem;

namespace vykbv {
namespace {

class FormHelpersTest : public vyktest::MachineFolderTest {
protected:
    // A program that records its arguments in `marker`.
    void Program(const fs::path& path, const fs::path& marker) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    Globals g;
};

TEST_F(FormHelpersTest, RegistrationRunsTheQuotedProgramOfThisCopy) {
    const fs::path folder = machine_.Path() / "my programs";
    g.AppPath = folder.string();
    g.AppEXEName = "VykBv";
    Program(folder / "VykBvCan.exe", machine_.Path() / "registered.txt");
    // What an unquoted command line would start instead.
    Program(machine_.Path() / "my", machine_.Path() / "decoy.txt");

    EXPECT_EQ(CancelServerRegisterCommandLine(g), "\"" + (folder / "VykBvCan.exe").string() + "\" /regserver");
    const vyk::com::Object server = CreateCancelServer(g); // nothing registers the class here
    EXPECT_TRUE(server.IsNothing());
    std::ifstream marker(machine_.Path() / "registered.txt");
    std::string args;
    std::getline(marker, args);
    EXPECT_EQ(args, "/regserver");
    EXPECT_FALSE(fs::exists(machine_.Path() / "decoy.txt"));
}

TEST_F(FormHelpersTest, SecondBrandRegistersItsOwnProgram) {
    g.AppPath = "/opt/vyk";
    g.AppEXEName = "Brevona";
    EXPECT_EQ(CancelServerRegisterCommandLine(g), "\"/opt/vyk/Zuvbvcan.exe\" /regserver");
}

TEST_F(FormHelpersTest, HourglassDrivesTheScreenPointerExceptInUnattendedRuns) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Screen.SetMousePointer(vbArrow);
    HourglassOn(g);
    EXPECT_EQ(Screen.MousePointer(), vbHourglass);
    EXPECT_TRUE(g.bHourglass);
    HourglassOff(g);
    EXPECT_EQ(Screen.MousePointer(), vbDefault);
    EXPECT_FALSE(g.bHourglass);

    // Neither call touches the pointer, whatever it shows, while either flag is set.
    for (const bool scheduled : {true, false}) {
        Globals run;
        run.bScheduledRun = scheduled;
        run.bUnattended = !scheduled;
        Screen.SetMousePointer(vbArrow);
        HourglassOn(run);
        EXPECT_EQ(Screen.MousePointer(), vbArrow);
        Screen.SetMousePointer(vbHourglass);
        HourglassOff(run);
        EXPECT_EQ(Screen.MousePointer(), vbHourglass);
        EXPECT_FALSE(run.bHourglass);
    }
}

} // namespace
} // namespace vykbv
