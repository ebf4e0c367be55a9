// The workstation and user information of the network layer (see CNetWksta.h).
#include "vykbv/scheduling/CNetWksta.h"

#include "platform/taskscheduler/netwksta.h"
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

namespace vykbv {
namespace {

// A copy of the buffer's text, made before the buffer is freed; a null pointer gives "".
std::string StringFromPointer(const char16_t* text) { return text && *text ? vyk::codepage::Utf16ToUtf8(text) : std::string(); }

} // namespace

CNetWksta::CNetWksta() {
    // GetVersionExA needs the structure's size filled in before the call and fails without it; the
    // other fields start at zero.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Platform 2 is the NT family. On anything else bWindowsNT stays false, so Refresh returns at
    // once and the fields keep their empty and 0 starting values.
    if (GetVersionExA(&version) && version.dwPlatformId == 2) {
        bWindowsNT = true;
        Refresh();
    }
}

void CNetWksta::Refresh() {
    if (!bWindowsNT) return;
    LPBYTE buffer = nullptr;
    // The level, 102 here, has to match the WKSTA_INFO_102 cast below, since the call returns only
    // untyped bytes. A failure here does not end Refresh: the user record is still asked for.
    if (NetWkstaGetInfo(nullptr, 102, &buffer) == NERR_Success && buffer) {
        const auto* info = reinterpret_cast<const WKSTA_INFO_102*>(buffer);
        platformId_ = static_cast<std::int32_t>(info->wki102_platform_id);
        computerName_ = StringFromPointer(info->wki102_computername);
        domain_ = StringFromPointer(info->wki102_langroup);
        verMajor_ = static_cast<std::int32_t>(info->wki102_ver_major);
        verMinor_ = static_cast<std::int32_t>(info->wki102_ver_minor);
        lanRoot_ = StringFromPointer(info->wki102_lanroot);
        loggedOnUsers_ = static_cast<std::int32_t>(info->wki102_logged_on_users);
    }
    // The buffer belongs to the caller and goes back only after the texts have been copied.
    // Clearing the pointer keeps the second call's null test from seeing the freed address.
    if (buffer) NetApiBufferFree(buffer);
    buffer = nullptr;
    if (NetWkstaUserGetInfo(nullptr, 1, &buffer) != NERR_Success) return;
    if (!buffer) return;
    const auto* user = reinterpret_cast<const WKSTA_USER_INFO_1*>(buffer);
    username_ = StringFromPointer(user->wkui1_username);
    logonDomain_ = StringFromPointer(user->wkui1_logon_domain);
    otherDomains_ = StringFromPointer(user->wkui1_oth_domains);
    logonServer_ = StringFromPointer(user->wkui1_logon_server);
    NetApiBufferFree(buffer);
}

} // namespace vykbv
