// Popup menus: items, their states, and showing one to the person at a point.
#include "platform/mfc/CMenu.h"

#include <deque>

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
struct MenuState {
    std::deque<UINT> choices;
    vyk::mfc::ShownMenu last;
};
MenuState& M() {
    static MenuState s;
    return s;
}
} // namespace

namespace vyk::mfc {
void QueuePopupMenuChoice(UINT nID) { M().choices.push_back(nID); }
const ShownMenu& LastShownMenu() { return M().last; }
} // namespace vyk::mfc

BOOL CMenu::CreatePopupMenu() {
    if (m_bCreated) return FALSE;
    m_bCreated = true;
    m_items.clear();
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!m_bCreated) return FALSE;
    m_bCreated = false;
    m_items.clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem) {
    if (!m_bCreated) return FALSE;
    m_items.push_back(Item{static_cast<UINT>(nIDNewItem), lpszNewItem != nullptr ? std::u16string(lpszNewItem) : std::u16string(),
                           nFlags & (MF_GRAYED | MF_DISABLED)});
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        const bool match = (nEnable & MF_BYPOSITION) != 0 ? i == nIDEnableItem : item.id == nIDEnableItem;
        if (!match) continue;
        const UINT previous = item.flags;
        item.flags = nEnable & (MF_GRAYED | MF_DISABLED);
        return previous;
    }
    return static_cast<UINT>(-1);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd) {
    if (!m_bCreated || pWnd == nullptr) return FALSE;
    MenuState& s = M();
    s.last = vyk::mfc::ShownMenu{m_items, x, y, nFlags};
    if (s.choices.empty()) return TRUE;
    const UINT choice = s.choices.front();
    s.choices.pop_front();
    for (const Item& item : m_items) {
        // A greyed item cannot be picked.
        if (item.id == choice && item.flags == 0) {
            pWnd->PostMessage(WM_COMMAND, item.id, 0);
            break;
        }
    }
    return TRUE;
}
