// Files replaced whole: the target holds its old bytes until the new ones are complete and in place.
#include "platform/win32/replace_file.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public vyktest::MachineFolderTest {
protected:
    void TearDown() override { vyk::file::SetBeforeReplaceHookForTest({}); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Everything in the folder: a temporary left behind shows here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(machine_.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReplaceFile, OldContentStaysUntilTheNewIsCompleteThenNothingIsLeftBehind) {
    const fs::path target = machine_.Path() / "report.csv";
    std::ofstream(target, std::ios::binary) << "old";
    const auto before = Names();
    std::string seenTarget, seenTemp;
    vyk::file::SetBeforeReplaceHookForTest([&](const fs::path& t, const fs::path& temp) {
        seenTarget = Read(t);
        seenTemp = Read(temp);
        EXPECT_EQ(temp.parent_path(), target.parent_path()) << "a rename within one folder";
    });
    vyk::file::ReplacingFile file(target);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("content"));
    EXPECT_EQ(Read(target), "old");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(seenTarget, "old");
    EXPECT_EQ(seenTemp, "new content");
    EXPECT_EQ(Read(target), "new content");
    EXPECT_EQ(Names(), before);
}

// The old file goes with the rename, as far as anyone looking by name can tell, and this process lets
// go of it soon after: replacing a file many times leaves no descriptor and no old file held.
TEST_F(ReplaceFile, ReplacedFilesAreLetGoOfAfterTheRename) {
    auto openDescriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const fs::path target = machine_.Path() / "often.txt";
    ASSERT_TRUE(vyk::file::WriteFileWhole(target, "first"));
    const std::size_t before = openDescriptors();
    struct stat first {};
    ASSERT_EQ(::stat(target.c_str(), &first), 0);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(vyk::file::WriteFileWhole(target, "run " + std::to_string(i)));
    EXPECT_EQ(Read(target), "run 199");
    struct stat now {};
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, first.st_ino);
    EXPECT_EQ(now.st_nlink, 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(openDescriptors(), before);
}

TEST_F(ReplaceFile, AbandonedWriteKeepsTheOldFileAndRemovesItsTemporary) {
    const fs::path target = machine_.Path() / "keep.txt";
    std::ofstream(target, std::ios::binary) << "old";
    const auto before = Names();
    {
        vyk::file::ReplacingFile file(target);
        ASSERT_TRUE(file.Write("half"));
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), before);
}

TEST_F(ReplaceFile, RefusesWhatAnInPlaceWriteWouldRefuse) {
    const fs::path readOnly = machine_.Path() / "locked.txt";
    std::ofstream(readOnly, std::ios::binary) << "old";
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        fs::path target;
        int error;
    } cases[] = {
        {readOnly, EACCES},
        {machine_.Path() / "no" / "such" / "folder.txt", ENOENT},
        {machine_.Path(), EISDIR},
    };
    for (const auto& c : cases) {
        if (c.error == EACCES && ::geteuid() == 0)
            continue; // root writes anything
        errno = 0;
        EXPECT_FALSE(vyk::file::WriteFileWhole(c.target, "new")) << c.target;
        EXPECT_EQ(errno, c.error) << c.target;
    }
    EXPECT_EQ(Read(readOnly), "old");
}

TEST_F(ReplaceFile, KeepsPermissionsAndWritesThroughALink) {
    const fs::path real = machine_.Path() / "real.txt";
    const fs::path link = machine_.Path() / "link.txt";
    std::ofstream(real, std::ios::binary) << "old";
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    ASSERT_TRUE(vyk::file::WriteFileWhole(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace
