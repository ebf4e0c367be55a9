// Report notes: joining the stored pieces and opening the text window on them.
#include "vykbv/core/ReportNote.h"

#include <algorithm>

#include "platform/forms/Screen.h"
#include "platform/forms/winproc.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/core/MainWindowHost.h"
#include "platform/forms/TreeView.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Rebuilds the selected favourite's note from numbered registry values and shows it in a text
// window, modal or modeless depending on the caller. Modeless windows are owned by
// g.NoteWindowObjects, while g.ReportNoteWindows holds plain pointers to them, and each window
// keeps its index there in iFrmNumber. The scroll-bar and Shift helpers below share no state with
// this.
void ShowReportNote(Globals& g, forms::Form& callingWindow) {
    if (g.MainWindow == nullptr || g.MainWindow->ReportTreeView().SelectedItem() == nullptr) return;
    const forms::Node& node = *g.MainWindow->ReportTreeView().SelectedItem();
    const std::string key = FavoriteKeyPath(g, node.Key());
    std::string note;
    // Pieces count up from ReportNote0 and the first empty read ends the note, so a gap in the
    // numbers hides whatever follows it.
    for (int n = 0;; ++n) {
        const std::string piece = GetRegValue(g, HKEY_CURRENT_USER, key, "ReportNote" + std::to_string(n));
        if (piece.empty()) break;
        note += piece;
    }
    const bool fromMain = g.MainWindow != nullptr && &callingWindow == &g.MainWindow->Window();
    if (fromMain && g.ReportNoteWindows.size() > 1) {
        for (std::size_t i = 1; i < g.ReportNoteWindows.size(); ++i) {
            // The cast gives null for an empty slot, which is then skipped.
            auto* open = dynamic_cast<frmVykText*>(g.ReportNoteWindows[i]);
            if (open == nullptr || open->sKey != node.Key()) continue;
            try {
                open->SetFocus();
            } catch (...) {
                // A window that cannot take the focus now is left as it is.
            }
            return;
        }
    }
    // Closed note windows are let go here, never while they unload.
    std::erase_if(g.NoteWindowObjects, [](const std::unique_ptr<forms::Form>& w) { return !w->Loaded(); });
    auto window = std::make_unique<frmVykText>(g);
    window->sKey = node.Key();
    window->bReportNote = true;
    // Replaced only after joining, so a line-break mark split across two pieces is still found.
    window->frm_txtToDisplay = text::ReplaceAll(note, "%*~@", "\r\n");
    window->frm_TitleToDisplay = LoadResString(41078);
    window->frm_lblToDisplay = InsertStrings({node.Text()}, LoadResString(41079));
    window->Load();
    if (!fromMain) {
        window->Show(vbModal, &callingWindow);
        return;
    }
    // Element 0 is a null placeholder: the first window gets index 1, and the search above starts
    // there.
    if (g.ReportNoteWindows.empty()) g.ReportNoteWindows.push_back(nullptr);
    g.ReportNoteWindows.push_back(window.get());
    window->iFrmNumber = static_cast<std::int16_t>(g.ReportNoteWindows.size() - 1);
    // Taken before the move, which leaves the window pointer null.
    frmVykText& shown = *window;
    g.NoteWindowObjects.push_back(std::move(window));
    shown.Show();
}

bool HasScrollBar(std::int16_t bar, HWND window, bool wantWidth, std::int32_t& width) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    bool shown = false;
    if (GetScrollInfo(window, bar, &info)) {
        // With nMin 0 and nMax 99, a horizontal bar counts at nPage 20 but not at 99. The clamp
        // keeps a negative nMax from becoming a huge unsigned number.
        shown = info.nPage < static_cast<UINT>(std::max(info.nMax, 0)) && info.nMax != info.nMin;
        // A vertical bar counts only for a range whose maximum is not 100 and whose minimum is not 0.
        if (bar == 1 && (info.nMax == 100 || info.nMin == 0)) shown = false;
    }
    if (wantWidth) width = static_cast<std::int32_t>(GetSystemMetrics(SM_CXHSCROLL) * Screen.TwipsPerPixelX());
    return shown;
}

// The high bit means held down; the low bit is only the toggle state.
bool IsShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

} // namespace vykbv
