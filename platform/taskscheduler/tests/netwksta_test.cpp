// NetApi32's workstation functions: their records, their buffers and their refusals.
#include "platform/taskscheduler/netwksta.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"

namespace {

class NetWkstaTest : public vyktest::MachineFolderTest {
protected:
    // The variable belongs to the whole process, so a name set by one test would otherwise carry
    // over into the next.
    void TearDown() override { unsetenv("VYK_COMPUTERNAME"); }
};

TEST_F(NetWkstaTest, RecordsHoldTheComputerAndUserInTheirBuffer) {
    ASSERT_EQ(setenv("VYK_COMPUTERNAME", "desk7", 1), 0);
    LPBYTE buffer = nullptr;
    // The name is set in lower case and asked for in upper case with leading backslashes. It must
    // still count as this computer, and the record below returns it in upper case.
    ASSERT_EQ(NetWkstaGetInfo(u"\\\\DESK7", 102, &buffer), static_cast<NET_API_STATUS>(NERR_Success));
    ASSERT_NE(buffer, nullptr);
    const auto* info = reinterpret_cast<const WKSTA_INFO_102*>(buffer);
    EXPECT_EQ(info->wki102_platform_id, static_cast<DWORD>(PLATFORM_ID_NT));
    EXPECT_EQ(vyk::codepage::Utf16ToUtf8(info->wki102_computername), "DESK7");
    EXPECT_FALSE(vyk::codepage::Utf16ToUtf8(info->wki102_langroup).empty());
    EXPECT_EQ(vyk::codepage::Utf16ToUtf8(info->wki102_lanroot), "");
    // The texts lie inside the one buffer the caller frees.
    EXPECT_GE(reinterpret_cast<LPBYTE>(info->wki102_computername), buffer + sizeof(WKSTA_INFO_102));
    NetApiBufferFree(buffer);

    buffer = nullptr;
    ASSERT_EQ(NetWkstaUserGetInfo(nullptr, 1, &buffer), static_cast<NET_API_STATUS>(NERR_Success));
    const auto* user = reinterpret_cast<const WKSTA_USER_INFO_1*>(buffer);
    EXPECT_FALSE(vyk::codepage::Utf16ToUtf8(user->wkui1_username).empty());
    EXPECT_EQ(vyk::codepage::Utf16ToUtf8(user->wkui1_logon_server), "DESK7");
    NetApiBufferFree(buffer);
}

TEST_F(NetWkstaTest, OtherLevelsAndComputersAreRefusedWithNoBuffer) {
    // The address of the test object is just a value that is not null and is never read through.
    // Finding null afterwards proves that the refused call cleared the pointer itself, so a caller
    // that frees it regardless has no stray address.
    LPBYTE buffer = reinterpret_cast<LPBYTE>(this);
    EXPECT_EQ(NetWkstaGetInfo(nullptr, 100, &buffer), static_cast<NET_API_STATUS>(ERROR_INVALID_LEVEL));
    EXPECT_EQ(buffer, nullptr);
    // Set again because the call before left null here, which would hide a refusal that does not
    // touch the pointer.
    buffer = reinterpret_cast<LPBYTE>(this);
    EXPECT_EQ(NetWkstaGetInfo(u"\\\\ELSEWHERE", 102, &buffer), static_cast<NET_API_STATUS>(ERROR_BAD_NETPATH));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(NetWkstaUserGetInfo(nullptr, 0, &buffer), static_cast<NET_API_STATUS>(ERROR_INVALID_LEVEL));
    // The first parameter is reserved and has to be null; the level is a valid one here, so only
    // that argument can cause the refusal.
    char16_t reserved[] = u"x";
    EXPECT_EQ(NetWkstaUserGetInfo(reserved, 1, &buffer), static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(NetWkstaGetInfo(nullptr, 102, nullptr), static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
}

} // namespace
