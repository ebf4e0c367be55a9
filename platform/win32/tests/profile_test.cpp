// INI files: reading with defaults, writing, deleting, enumerating sections and keys.
#include "platform/win32/profile.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the private-profile calls against INI files in the folder that machine_ provides, mostly
// through a full path built by File. The tests come at the calls from two sides: some write a
// file's bytes directly and read them back through the calls, others write through the calls and
// compare the bytes that Slurp finds on disk. List turns the NUL-separated buffers of the
// enumerating calls into vectors, so that names and their order can be compared at once. Section
// and key names are written in differing case throughout, because lookups must ignore it.
class ProfileStrings : public vyktest::MachineFolderTest {
protected:
    std::string File(const char* name = "Schema.ini") const { return (machine_.Path() / name).string(); }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Steps from string to string by strlen + 1: for "One" NUL "Two" NUL, p goes from offset 0 to
    // 4 to 8. It ends at the reported length or at an empty string, whichever comes first, so an
    // empty list gives an empty vector.
    static std::vector<std::string> List(const char* buffer, DWORD length) {
        std::vector<std::string> out;
        for (const char* p = buffer; p < buffer + length && *p; p += std::strlen(p) + 1)
            out.emplace_back(p);
        return out;
    }
};

TEST_F(ProfileStrings, ReadsValuesWithoutRegardToCaseAndGivesDefaults) {
    std::ofstream(File()) << "; comment\r\n[data.txt]\r\nFormat = TabDelimited \r\nColNameHeader=\"True\"\r\n"
                             "Count=12abc\r\n\r\n[Other]\r\nFormat=CSVDelimited\r\n";
    char buf[64];
    // The blanks around the equals sign and after the value are not part of it: 3 letters of "Tab"
    // and 9 of "Delimited" make the 12 returned, without the NUL.
    EXPECT_EQ(GetPrivateProfileStringA("DATA.TXT", "format", "x", buf, sizeof buf, File().c_str()), 12u);
    EXPECT_STREQ(buf, "TabDelimited");
    GetPrivateProfileStringA("data.txt", "ColNameHeader", "", buf, sizeof buf, File().c_str());
    EXPECT_STREQ(buf, "True") << "one pair of quotes is removed";
    EXPECT_EQ(GetPrivateProfileStringA("data.txt", "Missing", "dflt  ", buf, sizeof buf, File().c_str()), 4u);
    EXPECT_STREQ(buf, "dflt") << "trailing blanks of the default are dropped";
    // A buffer of 4 holds three characters and the NUL, so the value is cut to "Tab" and the
    // result is the 3 characters copied.
    EXPECT_EQ(GetPrivateProfileStringA("data.txt", "format", "", buf, 4, File().c_str()), 3u);
    EXPECT_STREQ(buf, "Tab");
    // The number ends at the first non-digit, so "12abc" gives 12. The default 5 is for a missing
    // key; a key whose text has no leading digits gives 0 instead.
    EXPECT_EQ(GetPrivateProfileIntA("data.txt", "Count", 5, File().c_str()), 12u);
    EXPECT_EQ(GetPrivateProfileIntA("data.txt", "None", 5, File().c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileIntA("data.txt", "Format", 5, File().c_str()), 0u);

    // Cleared first, so that the code checked below can only come from the call on the missing
    // file.
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileStringA("a", "b", "none", buf, sizeof buf, File("missing.ini").c_str()), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ProfileStrings, NullNamesListSectionsAndKeys) {
    ASSERT_TRUE(WritePrivateProfileStringA("One", "a", "1", File().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Two", "b", "2", File().c_str()));
    // "one" must join the section "One" instead of starting a third one; the key lists below
    // depend on it.
    ASSERT_TRUE(WritePrivateProfileStringA("one", "C", "3", File().c_str()));
    char buf[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, File().c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"One", "Two"}));
    n = GetPrivateProfileSectionNamesA(buf, sizeof buf, File().c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"One", "Two"}));
    n = GetPrivateProfileStringA("ONE", nullptr, "", buf, sizeof buf, File().c_str());
    EXPECT_EQ(List(buf, n), (std::vector<std::string>{"a", "C"}));
    // Too small: cut, with two NULs at the end.
    char small[5];
    // The whole list needs 9 bytes. With 5, the two closing NULs leave room for 3 characters,
    // which is also the result.
    n = GetPrivateProfileStringA(nullptr, nullptr, "", small, sizeof small, File().c_str());
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(small, 5), std::string("One\0\0", 5));
}

TEST_F(ProfileStrings, WritesKeepOtherLinesAndDeleteKeysAndSections) {
    std::ofstream(File()) << "; keep me\r\n[S]\r\nKey=old\r\nOther=x\r\n\r\n[T]\r\nk=v\r\n";
    ASSERT_TRUE(WritePrivateProfileStringA("s", "KEY", "new", File().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("S", "Added", "y", File().c_str()));
    // A replaced key keeps its place and the file's spelling "Key", though it was written as
    // "KEY". The new key goes after the section's last entry and before the blank line that parts
    // it from the next section.
    EXPECT_EQ(Slurp(File()), "; keep me\r\n[S]\r\nKey=new\r\nOther=x\r\nAdded=y\r\n\r\n[T]\r\nk=v\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "Other", nullptr, File().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("T", nullptr, nullptr, File().c_str()));
    // Deleting [T] takes its header and its key; the blank line above it belongs to [S] and stays.
    EXPECT_EQ(Slurp(File()), "; keep me\r\n[S]\r\nKey=new\r\nAdded=y\r\n\r\n");
    // A bare name lives in the machine folder's windows folder.
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "k", "v", "vyk.ini"));
    EXPECT_EQ(Slurp((machine_.Path() / "windows" / "vyk.ini").string()), "[Sec]\r\nk=v\r\n");
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", File().c_str()));
    // A missing folder is not created for the file; the write fails with the path error.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (machine_.Path() / "no" / "x.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileStrings, ConcurrentWritersLoseNoKey) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key(1, 'k');
                // Steps of 100 keep the threads' names apart: thread 3 writes k300 to k324. Had
                // two writers read and rewritten the file at once, one key would be gone from the
                // count of 100.
                key += std::to_string(t * 100 + i);
                EXPECT_TRUE(WritePrivateProfileStringA("S", key.c_str(), "v", File().c_str()));
            }
        });
    for (auto& t : threads)
        t.join();
    // The 100 names with their NULs take 465 bytes, so the list is not cut and the count is exact.
    std::vector<char> buf(8192);
    DWORD n = GetPrivateProfileStringA("S", nullptr, "", buf.data(), static_cast<DWORD>(buf.size()), File().c_str());
    EXPECT_EQ(List(buf.data(), n).size(), 100u);
}

} // namespace
