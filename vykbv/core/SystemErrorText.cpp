// The system's text of a Windows error number.
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Text.h"

namespace vykbv {

// Looks up the system message of an error number and returns it as UTF-8, empty when the lookup
// fails; inserts stay unexpanded because no arguments are passed for them.
std::string GetSystemErrorText(DWORD errorNumber) {
    char buffer[260] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | 0xFF,
                                        nullptr, errorNumber, 0, buffer, sizeof buffer, nullptr);
    if (length == 0) return std::string();
    return vyk::codepage::AnsiToUtf8(text::UpToNul(std::string(buffer, length)));
}

} // namespace vykbv
