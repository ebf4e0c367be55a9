// Files replaced whole: the target holds its old bytes until the new ones are complete and in place.
#include "platform/win32/replace_file.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Only this test's files count: other tests of the process may hold descriptors of their own.
    const fs::path target = machine_.Path() / "often.txt";
    auto heldOldFiles = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
            const fs::path link = fs::read_symlink(e.path(), ec);
            if (!ec && link.string().rfind(target.string(), 0) == 0) ++n;
        }
        return n;
    };
    ASSERT_TRUE(vyk::file::WriteFileWhole(target, "first"));
    {
        // The first file, held here, is replaced and not written over: it keeps its bytes, and the
        // name now leads to another file.
        const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_TRUE(vyk::file::WriteFileWhole(target, "second"));
        struct stat old {}, now {};
        EXPECT_EQ(::fstat(held, &old), 0);
        EXPECT_EQ(::stat(target.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, old.st_ino);
        EXPECT_EQ(old.st_nlink, 0u);
        char bytes[16] = {};
        EXPECT_EQ(::pread(held, bytes, sizeof bytes, 0), 5);
        EXPECT_STREQ(bytes, "first");
        ::close(held);
    }
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(vyk::file::WriteFileWhole(target, "run " + std::to_string(i)));
    EXPECT_EQ(Read(target), "run 199");
    struct stat now {};
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    EXPECT_EQ(now.st_nlink, 1u);
    // Letting go of a file frees its blocks, which a busy disk may take its time over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (heldOldFiles() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(heldOldFiles(), 0u);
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
