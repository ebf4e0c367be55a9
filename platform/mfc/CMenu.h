// CMenu, the framework's menu object, as far as windows build and show popup menus.
//
// Stands in for popup menus: string items with ids, enabled or greyed. TrackPopupMenu takes the
// person's pick from a queue that tests and the interactive renderer fill, and posts that item's
// command to the owner window. State: per object, the queue per process; one thread.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"

#include <string>
#include <vector>

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define TPM_CENTERALIGN 0x0004u

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)

public:
    struct Item {
        UINT id;
        std::u16string text;
        UINT flags;
    };

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem);
    // Returns the item's previous state (MF_ENABLED or MF_GRAYED | MF_DISABLED), -1 when absent.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd);
    BOOL IsCreated() const { return m_bCreated; }

private:
    bool m_bCreated = false;
    std::vector<Item> m_items;
};

namespace vyk::mfc {
// What a person does with the next popup menu shown: picks the item of that id, or 0 to dismiss
// it. Without a queued choice the menu is dismissed (as an unattended run would).
void QueuePopupMenuChoice(UINT nID);
// The last popup menu shown: its items and where (for tests).
struct ShownMenu {
    std::vector<CMenu::Item> items;
    int x = 0;
    int y = 0;
    UINT flags = 0;
};
const ShownMenu& LastShownMenu();
} // namespace vyk::mfc
