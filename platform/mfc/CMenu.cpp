// Popup menus: items, their states, and showing one to the person at a point.
#include "platform/mfc/CMenu.h"

#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/codepage.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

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

namespace {
// The menu as the form's pop-up menu, for the person to choose from: each item's choice posted to
// the window as its command; an item without text is a separator.
void ShowOnForm(forms::Form& form, CWnd& wnd, const std::vector<CMenu::Item>& items) {
    static int s_serial = 0;
    const std::string name = "mnuWindowPopup" + std::to_string(++s_serial);
    forms::Menu root(form, name);
    root.SetVisible(false);
    std::vector<std::unique_ptr<forms::Menu>> entries;
    for (const CMenu::Item& item : items) {
        auto entry = std::make_unique<forms::Menu>(form, name + "_" + std::to_string(entries.size()), &root);
        entry->SetCaption(item.text.empty() ? "-" : vyk::codepage::Utf16ToUtf8(item.text));
        entry->SetEnabled(item.flags == 0);
        entry->OnClick = [&wnd, id = item.id] { wnd.PostMessage(WM_COMMAND, id, 0); };
        entries.push_back(std::move(entry));
    }
    form.PopupMenu(root);
    // The items go before the menu that holds them.
    while (!entries.empty()) entries.pop_back();
}
} // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd) {
    if (!m_bCreated || pWnd == nullptr) return FALSE;
    MenuState& s = M();
    s.last = vyk::mfc::ShownMenu{m_items, x, y, nFlags};
    if (s.choices.empty()) {
        // No choice made beforehand: a window shown on a form asks the person.
        if (forms::Form* form = pWnd->FormDrawnOn()) ShowOnForm(*form, *pWnd, m_items);
        return TRUE;
    }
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
