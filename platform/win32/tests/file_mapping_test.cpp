// CreateFileMappingA, OpenFileMappingA, MapViewOfFile and UnmapViewOfFile within one process.
#include "platform/win32/file_mapping.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <cstring>

namespace {

class FileMapping : public vyktest::MachineFolderTest {};

TEST_F(FileMapping, SecondCreateOpensTheSameBlockAndSaysSo) {
    // A value other than success, so the check after the create shows that creating a new block
    // resets the last error. Callers depend on this to tell a new block from an existing one.
    SetLastError(12345);
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65, "VykWin32 Client File Map 0000ABCD");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A length of 0 maps the whole block.
    char* first = static_cast<char*>(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], '\0');  // a new block is zeroed
    std::strcpy(first, "Sprelli");

    // Asks for 200 bytes under a name that already has a 65-byte block: the call succeeds, the
    // requested size is ignored, and only the last error tells that nothing new was made.
    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200, "VykWin32 Client File Map 0000ABCD");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    const char* second = static_cast<const char*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "Sprelli");
    EXPECT_EQ(vyk::mapping::ViewSize(second), 65u);  // the existing block's size

    // A view keeps the block alive after every handle is closed.
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    // Both creating handles are closed here, yet the name still opens because two views remain.
    // Once this handle and both views are gone, the same call must fail.
    HANDLE c = OpenFileMappingA(FILE_MAP_READ, FALSE, "VykWin32 Client File Map 0000ABCD");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(CloseHandle(c));
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "VykWin32 Client File Map 0000ABCD"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileMapping, BadArgumentsFailWithTheirErrors) {
    struct Case {
        HANDLE file;
        DWORD high, low;
        DWORD error;
    };
    // In order: no file handle at all, a size of zero, and a high half of 1, which asks for 4 GB
    // plus 10 bytes.
    const Case cases[] = {
        {nullptr, 0, 10, ERROR_INVALID_PARAMETER},
        {INVALID_HANDLE_VALUE, 0, 0, ERROR_INVALID_PARAMETER},
        {INVALID_HANDLE_VALUE, 1, 10, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMappingA(c.file, nullptr, PAGE_READWRITE, c.high, c.low, "Bad"), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, ""), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A null name is allowed for creating and gives an unnamed block, while opening by an empty
    // name just failed.
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr);
    ASSERT_NE(m, nullptr);
    SetLastError(0);
    // One byte more than the 16-byte block holds. A view that is too long is refused with access
    // denied, whereas an offset beyond the block is an invalid parameter.
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 17), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 4096, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The address of a local variable was not returned by MapViewOfFile, so unmapping must reject
    // it and leave it alone.
    int local = 0;
    SetLastError(0);
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(m));
}

} // namespace
