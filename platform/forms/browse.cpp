// The folder browser over the Host.
#include "platform/forms/browse.h"

#include <cstring>
#include <string>

#include "platform/forms/Host.h"
#include "platform/win32/window.h"

// Asks the Host for a folder and hands the answer back as an item list that owns the path text.
// The caller's callback runs first, against a temporary window whose handler stores the starting
// folder in the request. The resulting block is then read by SHGetPathFromIDListA and released by
// ILFree.
struct ITEMIDLIST_OPAQUE {
    std::string path;
};

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* lpbi) {
    if (!lpbi) return nullptr;
    forms::DialogShown shown;
    shown.Kind = forms::DialogKind::Folder;
    shown.Title = lpbi->lpszTitle ? lpbi->lpszTitle : "";
    shown.Flags = static_cast<int>(lpbi->ulFlags);
    if (lpbi->lpfn) {
        // The dialog's window exists while the callback sets it up.
        HWND dialog = vyk::windows::CreateHandle("#32770", shown.Title, lpbi->hwndOwner);
        if (dialog) {
            // The handler holds shown by reference, so the window must be destroyed before this
            // function returns.
            vyk::windows::SetMessageHandler(dialog, [&shown](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                if (msg == BFFM_SETSELECTIONA && lParam) shown.InitDir = reinterpret_cast<const char*>(lParam);
                return 0;
            });
            lpbi->lpfn(dialog, BFFM_INITIALIZED, 0, lpbi->lParam);
            vyk::windows::DestroyHandle(dialog);
        }
    }
    forms::DialogAnswer answer = forms::CurrentHost().Dialog(shown);
    if (answer.Cancelled) return nullptr;
    if (lpbi->pszDisplayName) {
        // Trailing separators go first, so "/srv/docs/" gives "docs"; a lone "/" stays as it is.
        std::string name = answer.FileName;
        while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
        size_t sep = name.find_last_of("/\\");
        if (sep != std::string::npos && sep + 1 < name.size()) name = name.substr(sep + 1);
        std::strncpy(lpbi->pszDisplayName, name.c_str(), MAX_PATH - 1);
        lpbi->pszDisplayName[MAX_PATH - 1] = '\0';
    }
    return new ITEMIDLIST_OPAQUE{answer.FileName};
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
    // The size leaves out the NUL, so a path of exactly MAX_PATH bytes is refused.
    if (!pidl || !pszPath || pidl->path.size() >= MAX_PATH) return FALSE;
    std::memcpy(pszPath, pidl->path.c_str(), pidl->path.size() + 1);
    return TRUE;
}

void ILFree(LPITEMIDLIST pidl) { delete pidl; }
