// The replacement window procedures: minimum track sizes, and the main window's tree redraw lock.
#include "vykbv/core/WindowProcModule.h"

#include <cmath>
#include <cstring>
#include <map>

#include "platform/forms/Form.h"
#include "platform/forms/Screen.h"
#include "vykbv/core/MainWindowHost.h"
#include "platform/forms/TreeView.h"

namespace vykbv {
namespace {

// Replaces the window procedures of certain windows through SetWindowLongA and keeps the replaced
// ones in a table keyed by handle. A hook swaps the procedure and records an entry; from then on
// the system calls one of the procedures here, which answers WM_GETMINMAXINFO itself and hands
// other messages to the recorded procedure. The main window's procedure also watches its tree's
// notifications to lock drawing. Unhooking puts the recorded procedure back and drops the entry.
struct Hooked {
    WNDPROC previous = nullptr;
    // Null for windows hooked without a tree, which keeps the redraw lock from applying to them.
    HWND tree = nullptr; // the main window's tree, whose expansions lock its drawing
    WNDPROC procedure = nullptr; // ours, which the window runs while the entry holds
};

// Keyed by window handle. A window destroyed without unhooking leaves its entry, and a later
// window (of another machine folder, or once the handle is given out again) may get its handle:
// an entry counts only while the window still runs the procedure it was given, and is dropped
// when met otherwise.
std::map<HWND, Hooked>& Table() {
    static std::map<HWND, Hooked> table;
    return table;
}

// A lookup here can erase a stale entry, so an iterator already held for that window may be
// invalid afterwards. The end iterator means not hooked, whether the entry was absent or just
// dropped.
std::map<HWND, Hooked>::iterator Live(HWND window) {
    auto& table = Table();
    const auto it = table.find(window);
    if (it == table.end()) return it;
    if (reinterpret_cast<WNDPROC>(GetWindowLongA(window, GWL_WNDPROC)) == it->second.procedure) return it;
    table.erase(it);
    return table.end();
}

WNDPROC Previous(HWND hWnd) {
    const auto it = Table().find(hWnd);
    return it == Table().end() ? nullptr : it->second.previous;
}

void Hook(HWND window, WNDPROC procedure, HWND tree = nullptr) {
    if (window == nullptr || Live(window) != Table().end()) return;
    const LONG_PTR previous = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    // Zero means that the procedure was not replaced, so no entry is recorded and a later hook can
    // try again.
    if (previous == 0) return;
    Table()[window] = Hooked{reinterpret_cast<WNDPROC>(previous), tree, procedure};
}

// A null handle finds no entry, since Hook refuses null windows, and so nothing happens.
void Unhook(HWND window) {
    const auto it = Live(window);
    if (it == Table().end()) return;
    // The window gets its old procedure back before the entry goes, because our procedures need
    // the entry to find where to pass messages on.
    SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
    Table().erase(it);
}

// Rounds to the nearest whole pixel: 8865 twips at 15 twips per pixel give 591, at 12 they give
// 738.75 and so 739.
LONG Pixels(double twips, double twipsPerPixel) { return static_cast<LONG>(std::nearbyint(twips / twipsPerPixel)); }

// Changes the proposed limits and answers as the default procedure does; the previous procedure
// never sees this message.
template <class Change>
LRESULT MinMax(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, Change change) {
    MINMAXINFO info;
    std::memcpy(&info, reinterpret_cast<const void*>(lParam), sizeof info);
    change(info);
    // The change was made on a local copy, so it has to be written back before the default
    // procedure and the system read the structure at lParam.
    std::memcpy(reinterpret_cast<void*>(lParam), &info, sizeof info);
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// CallWindowProcA is needed rather than a direct call, because the value SetWindowLongA returned
// may be a special handle instead of a plain function address.
LRESULT PassOn(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(Previous(hWnd), hWnd, uMsg, wParam, lParam);
}

} // namespace

bool IsWindowHooked(HWND window) { return Live(window) != Table().end(); }

LRESULT MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO)
        return MinMax(hWnd, uMsg, wParam, lParam, [](MINMAXINFO& i) { i.ptMinTrackSize = {290, 200}; });
    if (uMsg == WM_NOTIFY && lParam != 0) {
        NMTREEVIEWA notify;
        std::memcpy(&notify, reinterpret_cast<const void*>(lParam), sizeof notify);
        const auto it = Table().find(hWnd);
        const HWND tree = it == Table().end() ? nullptr : it->second.tree;
        // The action is compared for equality, so a collapse combined with another flag, such as
        // TVE_COLLAPSERESET, takes no lock. The notification is passed on in either case, after
        // the lock is taken, so the previous procedure still handles the expansion.
        if (tree != nullptr && notify.hdr.hwndFrom == tree &&
            notify.hdr.code == static_cast<UINT>(TVN_ITEMEXPANDINGA) &&
            (notify.action == TVE_COLLAPSE || notify.action == TVE_EXPAND))
            LockWindowUpdate(tree);
    }
    return PassOn(hWnd, uMsg, wParam, lParam);
}

LRESULT AllSchJobsWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO)
        return MinMax(hWnd, uMsg, wParam, lParam, [](MINMAXINFO& i) { i.ptMinTrackSize = {322, 200}; });
    return PassOn(hWnd, uMsg, wParam, lParam);
}

LRESULT FrmFormWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO)
        return MinMax(hWnd, uMsg, wParam, lParam, [](MINMAXINFO& i) { i.ptMinTrackSize = {322, 200}; });
    return PassOn(hWnd, uMsg, wParam, lParam);
}

LRESULT VariablesWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO)
        return MinMax(hWnd, uMsg, wParam, lParam, [](MINMAXINFO& i) {
            // Track sizes are in pixels, so the width in twips is converted at the screen's
            // current scale, while 133 is already a pixel count.
            i.ptMinTrackSize = {Pixels(8865, Screen.TwipsPerPixelX()), 133};
        });
    return PassOn(hWnd, uMsg, wParam, lParam);
}

LRESULT VarListWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO)
        return MinMax(hWnd, uMsg, wParam, lParam, [](MINMAXINFO& i) {
            const LONG minWidth = Pixels(4395, Screen.TwipsPerPixelX());
            const LONG height = Pixels(5385, Screen.TwipsPerPixelY());
            // The width is only ever raised: a larger minimum already proposed stays. At 15 twips
            // per pixel the floor is 293 pixels.
            if (i.ptMinTrackSize.x < minWidth) i.ptMinTrackSize.x = minWidth;
            i.ptMinTrackSize.y = height;
            // Equal minimum and maximum heights, 359 pixels at 15 twips per pixel, leave dragging
            // no vertical play; the maximum width is untouched.
            i.ptMaxTrackSize.y = height;
        });
    return PassOn(hWnd, uMsg, wParam, lParam);
}

void HookMainWindow(Globals& g) {
    if (g.MainWindow == nullptr) return;
    Hook(g.MainWindow->Window().hWnd(), MainWindowProc, g.MainWindow->ReportTreeView().hWnd());
}

void UnhookMainWindow(Globals& g) {
    if (g.MainWindow != nullptr) Unhook(g.MainWindow->Window().hWndIfLoaded());
}

void HookAllSchJobsWindow(forms::Form& window) { Hook(window.hWnd(), AllSchJobsWindowProc); }
void UnhookAllSchJobsWindow(forms::Form& window) { Unhook(window.hWndIfLoaded()); }
void HookFrmFormWindow(forms::Form& window) { Hook(window.hWnd(), FrmFormWindowProc); }
void UnhookFrmFormWindow(forms::Form& window) { Unhook(window.hWndIfLoaded()); }
void HookVariablesWindow(forms::Form& window) { Hook(window.hWnd(), VariablesWindowProc); }
void UnhookVariablesWindow(forms::Form& window) { Unhook(window.hWndIfLoaded()); }
void HookVarListWindow(forms::Form& window) { Hook(window.hWnd(), VarListWindowProc); }
void UnhookVarListWindow(forms::Form& window) { Unhook(window.hWndIfLoaded()); }

} // namespace vykbv
