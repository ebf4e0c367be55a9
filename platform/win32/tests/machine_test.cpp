#include "platform/win32/machine.h"
#include "platform/testing/machine_folder.h"

#include <cstdlib>

class MachineFolder : public vyktest::MachineFolderTest {};

TEST_F(MachineFolder, FollowsVykHomeAndMakesSubfolders) {
    EXPECT_EQ(vyk::machine::Folder(), machine_.Path());
    auto kernel = vyk::machine::Subfolder("kernel");
    EXPECT_EQ(kernel, machine_.Path() / "kernel");
    EXPECT_TRUE(std::filesystem::is_directory(kernel));
}

TEST_F(MachineFolder, MissingFolderIsCreated) {
    auto nested = machine_.Path() / "a" / "b";
    setenv("VYK_HOME", nested.c_str(), 1);
    EXPECT_EQ(vyk::machine::Folder(), nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}
