// The folder picker over the shell's folder browser.
#include <cstring>
#include <vector>

#include "platform/forms/browse.h"
#include "platform/win32/codepage.h"
#include "platform/win32/window.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// On the browser's initialisation, select the start folder (its NUL-terminated ANSI text).
int SelectStartFolder(HWND hwnd, UINT message, LPARAM, LPARAM data) {
    // The start folder can only be selected once the browser's window exists, hence the callback.
    // TRUE tells the browser that data points to a path text and not to an item list.
    if (message == BFFM_INITIALIZED) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

} // namespace

std::string BrowseForFolder(long ownerWindow, const std::string& title, const std::string& startFolder) {
    const std::string start = vyk::codepage::Utf8ToAnsi(startFolder);
    // info.lParam carries this buffer's address to the callback, so the buffer must live,
    // unresized, until the browser returns.
    std::vector<char> buffer(start.begin(), start.end());
    buffer.push_back('\0');
    const std::string ansiTitle = vyk::codepage::Utf8ToAnsi(title);
    char displayName[MAX_PATH + 1] = {};
    BROWSEINFOA info;
    std::memset(&info, 0, sizeof info);
    info.hwndOwner = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(ownerWindow));
    info.pszDisplayName = displayName;
    info.lpszTitle = ansiTitle.c_str();
    info.lpfn = &SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(buffer.data());
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    // Null means that no folder was chosen, for instance on Cancel.
    if (chosen == nullptr) return std::string();
    char path[MAX_PATH + 1] = {};
    const bool ok = SHGetPathFromIDListA(chosen, path) != FALSE;
    // The caller owns the returned item list, so it is freed before either return below.
    ILFree(chosen);
    if (!ok) return std::string();
    // The string is built from all MAX_PATH characters, zeros included, and then cut at the first
    // NUL.
    return vyk::codepage::AnsiToUtf8(text::UpToNul(std::string(path, MAX_PATH)));
}

} // namespace vykbv
