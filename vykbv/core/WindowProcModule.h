// Window subclassing of the resizable windows: each cannot be dragged smaller than its minimum
// size (frmVarList also keeps a fixed height), and the main window freezes its report tree's
// drawing while a tree item expands or collapses.
//
// A window is hooked at most once: a hook on a hooked window, or an unhook on one that is not, does
// nothing. The saved procedures are kept per window handle for the window procedures, which the
// system calls without any context of ours.
#pragma once

#include "platform/forms/winproc.h"
#include "vykbv/core/Globals.h"

namespace forms {
class Form;
}

namespace vykbv {

// The main window (g.MainWindow): minimum 290 by 200 pixels and the tree redraw lock.
void HookMainWindow(Globals& g);
void UnhookMainWindow(Globals& g);
// The scheduled jobs window and the object chooser: minimum 322 by 200 pixels.
void HookAllSchJobsWindow(forms::Form& window);
void UnhookAllSchJobsWindow(forms::Form& window);
void HookFrmFormWindow(forms::Form& window);
void UnhookFrmFormWindow(forms::Form& window);
// The variable prompt: minimum width 8865 twips, height 133 pixels.
void HookVariablesWindow(forms::Form& window);
void UnhookVariablesWindow(forms::Form& window);
// The list-variable editor: at least 4395 twips wide, exactly 5385 twips high.
void HookVarListWindow(forms::Form& window);
void UnhookVarListWindow(forms::Form& window);

// Whether the window is hooked now.
bool IsWindowHooked(HWND window);

LRESULT MainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT AllSchJobsWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT FrmFormWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT VariablesWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT VarListWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace vykbv
