// File calls and path helpers: temporary names, find, move, delete, copy, attributes, handles.
#include "platform/win32/file.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

class FileCalls : public vyktest::MachineFolderTest {
protected:
    // Creates the parent folders too, so a test can name "list/notes.txt" directly. The default
    // text is four bytes long, which the size check in the find test relies on.
    std::string Make(const std::string& name, const std::string& text = "data") {
        auto p = machine_.Path() / name;
        std::filesystem::create_directories(p.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the content is
        // written before the path is handed to the call under test.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // A file that can't be opened reads as an empty string, so comparing with non-empty text also
    // shows that the file exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Dir() const { return machine_.Path().string(); }
};

// Set as the last error before a call; it equals none of the codes expected here, so finding it
// afterwards means the call left the last error alone.
constexpr DWORD kSentinel = 0xDEADBEEF;

TEST_F(FileCalls, TempPathIsTheMachineFoldersTempWithATrailingSeparator) {
    char buf[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buf, buf);
    std::string expected = (machine_.Path() / "temp").string() + "/";
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    char tiny[4] = "abc";
    // The two results count differently: success returns the length without the NUL, a short
    // buffer the size including it. The buffer is one byte larger than the result above would
    // suggest.
    EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), expected.size() + 1) << "the size needed, with the NUL";
}

// The files are left in place while the loop runs, so each call has to find a name not yet taken;
// the set would hold fewer than 20 names if one came back twice.
TEST_F(FileCalls, TempFileNamesAreFreshAndCreated) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        char name[MAX_PATH];
        // A number of 0 asks the call to choose one itself and create the file, which reserves the
        // name.
        UINT unique = GetTempFileNameA(Dir().c_str(), "VYKBV", 0, name);
        ASSERT_NE(unique, 0u);
        std::string file = vyk::path::FileName(name);
        EXPECT_EQ(file.substr(0, 3), "VYK") << "three characters of the prefix";
        EXPECT_EQ(file.substr(file.size() - 4), ".TMP");
        EXPECT_TRUE(std::filesystem::exists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);

    char given[MAX_PATH];
    // The given number goes into the name as upper-case hexadecimal without padding: "ab" and 0x1F
    // make ab1F.TMP. A prefix shorter than three characters is used as it is.
    EXPECT_EQ(GetTempFileNameA(Dir().c_str(), "ab", 0x1F, given), 0x1Fu);
    EXPECT_EQ(vyk::path::FileName(given), "ab1F.TMP");
    EXPECT_FALSE(std::filesystem::exists(given)) << "a given number creates nothing";

    SetLastError(kSentinel);
    EXPECT_EQ(GetTempFileNameA((Dir() + "/missing").c_str(), "x", 0, given), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// CanMakeTempFile answers as GetTempFileNameA would, with the same last error, and leaves the
// folder as it was.
TEST_F(FileCalls, CanMakeTempFileAnswersAsGetTempFileNameWouldWithoutMakingAName) {
    std::filesystem::create_directories(machine_.Path() / "empty");
    Make("plain.txt");
    // Each row gives a folder, the answer and the last error afterwards. The sentinel in the first
    // row states that success does not touch the last error.
    struct Case {
        const char* what;
        std::string folder;
        BOOL can;
        DWORD error;
    } cases[] = {
        {"a folder", Dir() + "/empty", TRUE, kSentinel},
        {"a missing folder", Dir() + "/missing", FALSE, ERROR_DIRECTORY},
        {"a file", Dir() + "/plain.txt", FALSE, ERROR_DIRECTORY},
        {"an empty path", "", FALSE, ERROR_PATH_NOT_FOUND},
        {"a folder whose names would pass MAX_PATH", Dir() + "/" + std::string(125, 'd') + "/" + std::string(125, 'd'), FALSE,
         ERROR_FILENAME_EXCED_RANGE},
    };
    // Index 4 is the row with the long path, so rows added before it must move this number and the
    // one below. Two names of 125 characters with their separators take 252, which leaves no room
    // within the 260 of MAX_PATH for a separator, "Rep", a digit and ".TMP". Each name alone is
    // short enough to be created.
    std::filesystem::create_directories(cases[4].folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(kSentinel);
        EXPECT_EQ(vyk::file::CanMakeTempFile(c.folder.c_str(), "Rep"), c.can);
        EXPECT_EQ(GetLastError(), c.error);
        // The folder that works stops here: the real call would create a file in it and break the
        // check below that it is still empty.
        if (c.can) continue;
        char name[MAX_PATH] = {};
        // The sentinel is set again so that the error compared next comes from GetTempFileNameA
        // and not from the call before it.
        SetLastError(kSentinel);
        EXPECT_EQ(GetTempFileNameA(c.folder.c_str(), "Rep", 0, name), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(machine_.Path() / "empty"));
    EXPECT_TRUE(std::filesystem::is_empty(cases[4].folder));
    EXPECT_EQ(vyk::file::CanMakeTempFile(nullptr, "Rep"), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileCalls, FindFirstFileMatchesWildcardsWithoutRegardToCase) {
    Make("list/Report.TXT");
    Make("list/notes.txt");
    Make("list/image.png");
    std::filesystem::create_directories(machine_.Path() / "list" / "Sub");
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((Dir() + "\\list\\*.txt").c_str(), &data); // backslashes are separators
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> found = {data.cFileName};
    // The first match came with FindFirstFileA, so it is stored before the loop. The loop ends on
    // FALSE, and ERROR_NO_MORE_FILES distinguishes the normal end from a failure.
    while (FindNextFileA(h, &data))
        found.emplace_back(data.cFileName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    // The order is alphabetical without regard to case; by byte value "Report.TXT" would come
    // first, as 'R' is lower than 'n'.
    EXPECT_EQ(found, (std::vector<std::string>{"notes.txt", "Report.TXT"}));

    h = FindFirstFileA((Dir() + "/list/*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> all = {data.cFileName};
    bool sawFolder = false;
    while (FindNextFileA(h, &data)) {
        all.emplace_back(data.cFileName);
        if (std::string(data.cFileName) == "Sub")
            sawFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    FindClose(h);
    // The dot entries are listed ahead of the real names, so a caller that walks subfolders has to
    // skip them.
    EXPECT_EQ(all, (std::vector<std::string>{".", "..", "image.png", "notes.txt", "Report.TXT", "Sub"}));
    EXPECT_TRUE(sawFolder);

    // A pattern without wildcards works as a lookup of one file and its size.
    h = FindFirstFileA((Dir() + "/list/notes.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    FindClose(h);

    SetLastError(kSentinel);
    // The two failures differ: here the folder exists but nothing in it matches, while below the
    // folder itself is missing.
    EXPECT_EQ(FindFirstFileA((Dir() + "/list/*.doc").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA((Dir() + "/nowhere/*.doc").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Follows the contents through the moves: "A" goes from a.txt to c.txt and then replaces "B" in
// b.txt.
TEST_F(FileCalls, MoveFailsOverAnExistingTargetAndKeepsBoth) {
    auto a = Make("a.txt", "A");
    auto b = Make("b.txt", "B");
    SetLastError(kSentinel);
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");
    auto c = Dir() + "/c.txt";
    EXPECT_TRUE(MoveFileA(a.c_str(), c.c_str()));
    EXPECT_EQ(Read(c), "A");
    EXPECT_FALSE(std::filesystem::exists(a));
    // Only this flag permits an existing target; the plain move to the same file was refused
    // above.
    EXPECT_TRUE(MoveFileExA(c.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read(b), "A");
    // c.txt was moved away just before, so the target is free and the error can only concern the
    // missing source.
    EXPECT_FALSE(MoveFileA((Dir() + "/gone").c_str(), c.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileCalls, DeleteCopyAndFolders) {
    auto a = Make("copy/a.txt", "bytes\0more");
    auto b = Dir() + "/copy/b.txt";
    // The last argument, TRUE, means fail if the target exists. The first copy therefore succeeds
    // and the identical second one does not.
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(Read(b), Read(a));
    SetLastError(kSentinel);
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    auto folder = Dir() + "/copy";
    // The folder still holds both files, and removal is not recursive; it succeeds further down
    // once they have been deleted.
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(DeleteFileA(folder.c_str())) << "a folder is not a file";
    EXPECT_TRUE(DeleteFileA(a.c_str()));
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last level of a path is created: x does not exist, so y can't be made in it.
    EXPECT_FALSE(CreateDirectoryA((Dir() + "/x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileCalls, AttributesAndReadOnly) {
    auto f = Make("attr.txt");
    EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_NORMAL);
    // Masked to the one bit under test, since a folder may carry other attributes as well.
    EXPECT_EQ(GetFileAttributesA(Dir().c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileA(f.c_str())) << "read-only files are not deleted";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The read-only mark has to be taken off before the file can be deleted, and the lookups below
    // need the file gone.
    ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(f.c_str()));
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileCalls, LongPathNameIsThePathWhenItExists) {
    auto f = Make("Long Name Folder/file.txt");
    char buf[MAX_PATH];
    EXPECT_EQ(GetLongPathNameA(f.c_str(), buf, sizeof buf), f.size());
    EXPECT_EQ(std::string(buf), f);
    // Five bytes can't hold the path, so the result is the size needed with the NUL, one more than
    // the length returned on success.
    EXPECT_EQ(GetLongPathNameA(f.c_str(), buf, 5), f.size() + 1);
    SetLastError(kSentinel);
    EXPECT_EQ(GetLongPathNameA((f + ".missing").c_str(), buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Reading and writing share one file position, which the steps below depend on; keep their order.
TEST_F(FileCalls, HandlesReadWriteAndSeek) {
    auto path = Dir() + "/h.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    // After writing, the position is 11, the end of the file, and a read there would return
    // nothing. Going back to 6 leaves the five bytes of "world".
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    // Zeroed because ReadFile adds no NUL; the five bytes read are followed by zeros, so the
    // buffer can be compared as a string.
    char buf[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 5u);
    EXPECT_STREQ(buf, "world");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 0u) << "end of file is a successful read of nothing";
    EXPECT_TRUE(CloseHandle(h));

    SetLastError(kSentinel);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // CREATE_ALWAYS empties the existing file, 11 bytes down to 0. It succeeds and still sets
    // ERROR_ALREADY_EXISTS, so a caller must judge success by the handle, not by the last error.
    h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    EXPECT_FALSE(ReadFile(h, buf, 1, &read, nullptr)) << "opened for writing only";
    CloseHandle(h);
    EXPECT_EQ(CreateFileA((Dir() + "/none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileCalls, BadArgumentsGiveWin32Codes) {
    SetLastError(kSentinel);
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An empty path counts as a path that can't be found, unlike the null pointer above, which is
    // an invalid parameter.
    EXPECT_FALSE(MoveFileA("", "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // 300 characters in one name exceed MAX_PATH whatever the length of the folder in front.
    const std::string longName = Dir() + "/" + std::string(300, 'n');
    EXPECT_FALSE(CreateDirectoryA(longName.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    WIN32_FIND_DATAA data;
    // This handle did not come from FindFirstFileA, so both find calls must reject it instead of
    // using it as a pointer.
    EXPECT_FALSE(FindNextFileA(reinterpret_cast<HANDLE>(0x12345), &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x12345)));
}

// The rows fix the edge cases: only the last dot starts an extension, a leading dot does not, a
// trailing separator gives an empty name, and a file directly under the root keeps "/" as its
// directory.
TEST(PathText, SplitsAndJoinsWithEitherSeparator) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt"},
        {"/home/u/report.tar.gz", "/home/u", "report.tar.gz", ".gz"},
        {"mixed/dir\\file", "mixed/dir", "file", ""},
        {"folder\\", "folder", "", ""},
        {"/root.txt", "/", "root.txt", ".txt"},
        {"plain", "", "plain", ""},
        {".hidden", "", ".hidden", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyk::path::Directory(c.path), c.directory) << c.path;
        EXPECT_EQ(vyk::path::FileName(c.path), c.name) << c.path;
        EXPECT_EQ(vyk::path::Extension(c.path), c.extension) << c.path;
    }
    // Join leaves exactly one separator between the parts: one ending the first part is kept as
    // written, one starting the second is replaced by "/", and an empty first part adds none.
    EXPECT_EQ(vyk::path::Join("a\\", "b"), "a\\b");
    EXPECT_EQ(vyk::path::Join("a", "\\b"), "a/b");
    EXPECT_EQ(vyk::path::Join("", "b"), "b");
    EXPECT_EQ(vyk::path::ToNative("C:\\x\\y"), "C:/x/y");
    // Every trailing separator goes, not just one, but a path that is only the root stays, as
    // stripping it would leave an empty path.
    EXPECT_EQ(vyk::path::StripTrailingSeparator("a\\b\\\\"), "a\\b");
    EXPECT_EQ(vyk::path::StripTrailingSeparator("/"), "/");
}

} // namespace
