// A fresh, private machine folder for one test: $VYK_HOME points at it while the object lives, and
// $XDG_CONFIG_HOME at a fresh folder beside it, and the session bus at a socket that is not there.
//
// Platform state that lives in the machine folder (registry store, kernel-object directory,
// window table) is looked up from $VYK_HOME at each use, so a test that makes one of these
// never sees another test's state. The folder and everything in it is removed at the end.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace vyktest {

class FreshMachineFolder {
public:
    FreshMachineFolder();
    ~FreshMachineFolder();
    FreshMachineFolder(const FreshMachineFolder&) = delete;
    FreshMachineFolder& operator=(const FreshMachineFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Fixture base: every test of a derived suite runs in its own machine folder.
class MachineFolderTest : public ::testing::Test {
protected:
    FreshMachineFolder machine_;
};

// The source tree (for fixtures under tests/data) and the build tree (for helper programs).
std::filesystem::path SourceDir();
std::filesystem::path BuildDir();

} // namespace vyktest
