// The window menu of a top-level window (see menu.h).
#include "platform/win32/menu.h"

#include <cstdint>
#include <map>

#include "platform/win32/system.h"
#include "platform/win32/window.h"

namespace {

// Keeps an editable list of command ids for each window whose system menu was asked for, with 0 as
// the separator. GetSystemMenu creates the entry from the standard list, the item functions reach
// it through MenuOf, and SystemMenuOffers looks it up by window. A window without an entry counts
// as having the untouched standard menu. The map has no lock, so calls must stay on one thread.
const std::vector<UINT>& StandardItems() {
    static const std::vector<UINT> items = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    return items;
}

// The menus this process asked for, by window handle; a menu's handle is its window's number
// with the top bit set, so it never passes for a window.
std::map<std::uintptr_t, std::vector<UINT>>& Menus() {
    static std::map<std::uintptr_t, std::vector<UINT>> menus;
    return menus;
}

constexpr std::uintptr_t kMenuBit = std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - 1);

// Null for a handle without the top bit, such as a window's, and for a menu since reverted or
// forgotten. The pointer holds until that entry is erased.
std::vector<UINT>* MenuOf(HMENU hMenu) {
    const auto n = reinterpret_cast<std::uintptr_t>(hMenu);
    if ((n & kMenuBit) == 0) return nullptr;
    auto it = Menus().find(n & ~kMenuBit);
    return it == Menus().end() ? nullptr : &it->second;
}

} // namespace

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    try {
        if (!IsWindow(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        const auto n = reinterpret_cast<std::uintptr_t>(hWnd);
        if (bRevert) {
            // Dropping the entry is the reset: the next request copies the standard items afresh,
            // and until then the old menu handle finds nothing.
            Menus().erase(n);
            return nullptr;
        }
        // Does nothing when the entry exists, so asking again keeps earlier removals.
        Menus().try_emplace(n, StandardItems());
        return reinterpret_cast<HMENU>(n | kMenuBit);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    std::vector<UINT>* items = MenuOf(hMenu);
    if (items == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (uFlags & MF_BYPOSITION) {
        if (uPosition >= items->size()) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        // Later items move down one place, so a caller removing several by position should go from
        // the highest.
        items->erase(items->begin() + uPosition);
        return TRUE;
    }
    for (auto it = items->begin(); it != items->end(); ++it) {
        // Id 0 is the separator, which can therefore be removed only by position.
        if (*it == uPosition && uPosition != 0) {
            items->erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
}

int GetMenuItemCount(HMENU hMenu) {
    const std::vector<UINT>* items = MenuOf(hMenu);
    if (items == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(items->size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    const std::vector<UINT>* items = MenuOf(hMenu);
    // The sign is tested before the cast, which would turn a negative position into a huge one.
    if (items == nullptr || nPos < 0 || static_cast<size_t>(nPos) >= items->size()) return static_cast<UINT>(-1);
    return (*items)[static_cast<size_t>(nPos)];
}

namespace vyk::windows {

bool SystemMenuOffers(HWND hWnd, UINT command) {
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(hWnd));
    // With no entry the answer is yes for any command, standard or not.
    if (it == Menus().end()) return true;
    for (UINT item : it->second)
        if (item == command) return true;
    return false;
}

void ForgetSystemMenu(HWND hWnd) { Menus().erase(reinterpret_cast<std::uintptr_t>(hWnd)); }

} // namespace vyk::windows
