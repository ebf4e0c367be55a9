// The shell's folder browser: SHBrowseForFolderA with its initialisation callback (where the
// caller sets the starting folder with BFFM_SETSELECTIONA), SHGetPathFromIDListA and ILFree.
//
// Stands in for the shell's folder browsing dialog. The person is the process's Host: it sees a
// DialogShown of kind Folder with the title and the starting folder the callback chose, and
// answers a folder or a cancel. No state beyond the call; user-interface thread only. Deliberate
// difference: an item list is an opaque block holding the chosen path; free it with ILFree
// (CoTaskMemFree is the automation layer's and does not know these blocks).
#pragma once

#include "platform/win32/types.h"

struct ITEMIDLIST_OPAQUE;
using LPITEMIDLIST = ITEMIDLIST_OPAQUE*;
using LPCITEMIDLIST = const ITEMIDLIST_OPAQUE*;
using BFFCALLBACK = int (*)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_SETSELECTIONA = 0x0400 + 102; // 1126

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName; // receives the chosen folder's name (MAX_PATH characters)
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// Shows the folder browser; nullptr when the person cancels. The callback, when given, gets
// BFFM_INITIALIZED with the dialog's handle, to which it may send BFFM_SETSELECTIONA (wParam TRUE,
// lParam the path text) to choose the starting folder.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* lpbi);
// Copies the item list's path (at most MAX_PATH characters with the NUL); FALSE for nullptr.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
void ILFree(LPITEMIDLIST pidl);
