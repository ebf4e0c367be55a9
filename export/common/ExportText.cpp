// Message templates, column letters, command-line paths and the hand-over semaphore.
#include "export/common/ExportText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/win32/file.h"
#include "platform/win32/sync.h"
#include "platform/win32/system.h"

namespace vykexport {

// Helpers for the export components, in two groups. The free functions turn values into text or
// compare them and keep no state between calls. HandOver counts the users of an application
// through a named semaphore: Ensure obtains a handle, and Release gives it back and, when closing,
// tells whether the application may be quit.
std::string InsertStrings(const std::vector<std::string>& inserts, const std::string& templateText) {
    std::vector<DWORD_PTR> args;
    for (const auto& s : inserts) args.push_back(reinterpret_cast<DWORD_PTR>(s.c_str()));
    args.push_back(0);
    LPSTR buffer = nullptr;
    // With the allocate flag the buffer argument is really the address of a pointer, hence the
    // cast; the system allocates the text and LocalFree must release it.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   templateText.c_str(), 0, 0, reinterpret_cast<LPSTR>(&buffer), 0,
                                   reinterpret_cast<va_list*>(args.data()));
    std::string out = n && buffer ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(reinterpret_cast<HANDLE>(buffer));
    return out;
}

std::string ColumnLetters(int index) {
    if (index < 26) return std::string(1, static_cast<char>('A' + index));
    // The first letter starts from 64 because the quotient is at least 1 here: 28 gives 28 / 26 =
    // 1, "A", and 28 % 26 = 2, "C", so "AC".
    return std::string(1, static_cast<char>(64 + index / 26)) + static_cast<char>(65 + index % 26);
}

std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string ErrorNumberText(long number) { return (number < 0 ? "" : " ") + std::to_string(number); }

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which plain char may hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string CheckLocations(const std::string* const values[4], const std::string texts[4]) {
    std::string text;
    if (values[0]->empty()) text = texts[0] + "\r";
    if (values[1]->empty()) text += " " + texts[1] + "\r";
    if (values[2]->empty()) text += " " + texts[2] + "\r";
    if (values[3]->empty()) text += " " + texts[3];
    return text;
}

bool FileExists(const std::string& path) {
    WIN32_FIND_DATAA data{};
    HANDLE h = FindFirstFileA(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

std::int16_t ShortNumber(const std::string& text, const char* source) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    // Trailing blanks are accepted, so "12 " passes while "12a" and blank text raise the error.
    if (text.empty() || end == text.c_str() || *end != '\0' || v < -32768.5 || v > 32767.5)
        throw vyk::com::VbError(13, "Type mismatch", source);
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int16_t>(std::nearbyint(v));
}

bool SameCellValue(const vyk::com::Variant& a, const vyk::com::Variant& b) {
    const bool ea = a.IsEmpty() || (a.IsString() && ::CStr(a).empty());
    const bool eb = b.IsEmpty() || (b.IsString() && ::CStr(b).empty());
    // An empty cell equals only another empty one, so it differs from the number 0.
    if (ea || eb) return ea == eb;
    if (a.IsString() != b.IsString()) return false;
    return a.IsString() ? ::CStr(a) == ::CStr(b) : ::CDbl(a) == ::CDbl(b);
}

void HandOver::Ensure(std::int32_t& handle, bool started) const {
    if (handle != 0) return;
    // When the name already exists, its current count stays and the initial count given here is
    // ignored.
    HANDLE h = CreateSemaphoreA(nullptr, started ? 5000 : 1000, 10000, vyk::sync::ProcessScopedName(name).c_str());
    handle = h ? static_cast<std::int32_t>(vyk::sync::HandleToNumber(h)) : 0;
}

bool HandOver::Release(std::int32_t handle, bool closing) const {
    HANDLE h = vyk::sync::NumberToHandle(static_cast<std::uint32_t>(handle));
    LONG previous = 0;
    // Clears any stale code, so that the test for too many posts below sees only this release's
    // own error.
    SetLastError(0);
    const BOOL released = h ? ReleaseSemaphore(h, 1, &previous) : FALSE;
    if (released || GetLastError() == ERROR_TOO_MANY_POSTS) CloseHandle(h);
    if (!closing) return released != FALSE;
    // previous is the count before this release. A semaphore created with 5000 passes this test;
    // one created with 1000 and released a few times does not.
    if (!released || previous <= 4900) return false;
    // Our handle is closed by now, so the name can be opened only while another handle keeps the
    // semaphore alive.
    HANDLE again = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, vyk::sync::ProcessScopedName(name).c_str());
    if (!again) return true;
    ReleaseSemaphore(again, 1, nullptr);
    CloseHandle(again);
    return false;
}

} // namespace vykexport
