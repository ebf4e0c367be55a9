// Files replaced whole: the target holds its old bytes until the new ones are complete and in place.
#include "platform/win32/replace_file.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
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
