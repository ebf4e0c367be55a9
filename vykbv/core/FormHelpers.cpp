// The hourglass pointer, the output application look-ups and the cancel server's creation.
#include "vykbv/core/FormHelpers.h"

#include "platform/com/activation.h"
#include "platform/forms/Constants.h"
#include "platform/forms/Screen.h"
#include "platform/win32/window.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

void HourglassOn(Globals& g) {
    if (g.bUnattended || g.bScheduledRun) return;
    Screen.SetMousePointer(vbHourglass);
    g.bHourglass = true;
}

void HourglassOff(Globals& g) {
    if (g.bUnattended || g.bScheduledRun) return;
    Screen.SetMousePointer(vbDefault);
    g.bHourglass = false;
}

std::string GetOutputApplication(Globals& g, const std::string& textIn, bool lookUp) {
    if (!lookUp) return text::Trim(textIn).empty() ? std::string("NotePad") : textIn;
    BuildOutputAppTable(g);
    const std::string wanted = text::Trim(textIn);
    for (const auto& row : g.OutputAppTable) {
        if (text::Trim(row[0]) == wanted) return row[1];
    }
    return std::string();
}

std::string GetOutputApplicationText(Globals& g, const std::string& typeWord) {
    BuildOutputAppTable(g);
    for (const auto& row : g.OutputAppTable) {
        if (row[1] == typeWord) return row[0].empty() ? LoadResString(31) : row[0];
    }
    return LoadResString(31);
}

std::string CancelServerRegisterCommandLine(const Globals& g) {
    return "\"" + CancelServerProgramPath(g) + "\" /regserver";
}

vyk::com::Object CreateCancelServer(Globals& g) {
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        // Not registered (or registered to another copy): register this copy's program once.
    }
    RunAndWait(CancelServerRegisterCommandLine(g));
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        return vyk::com::Object();
    }
}

vyk::com::Object CreateCancelServer(Globals& g, HWND ownerWindow) {
    vyk::com::Object server = CreateCancelServer(g);
    if (server.IsNothing()) return server;
    try {
        if (g.bUnattended && !g.bShortcutRun) server.Call("SetUnattendedMode", true);
        server.Call("SetOwnerWindow", static_cast<std::int32_t>(vyk::windows::HandleToNumber(ownerWindow)));
        // Every system this program runs on is of the NT family.
        server.Call("SetSystemFlag", true);
        server.Call("SetButtonCaption", LoadResString(41010));
        server.Call("SetTitle", " ");
        server.Call("Initialise");
    } catch (const vyk::com::VbError&) {
        return vyk::com::Object();
    }
    return server;
}

void SetParentWindow(Globals& g, HWND child, HWND parent) {
    ::SetParent(child, parent);
    g.CancelOwnerWindow = parent;
}

HWND CancelWindowHandle(Globals& g) {
    if (g.Mm.IsNothing()) return nullptr;
    try {
        return vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(g.Mm.Get("WindowHandle"))));
    } catch (const vyk::com::VbError&) {
        return nullptr;
    }
}

bool CancelWindowShowing(Globals& g) {
    if (g.Mm.IsNothing()) return false;
    try {
        bool showing = false;
        g.Mm.Call("IsShowing", vyk::com::ByRef(showing));
        return showing;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

bool IsOwnWindowForeground(Globals& g, HWND window) {
    const HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr) return false;
    return foreground == window || foreground == CancelWindowHandle(g);
}

void SetCancelWindow(Globals& g, bool show, const std::string& textIn, long number, bool flag1, bool flag2,
                     long number2, HWND owner) {
    if (owner != nullptr) g.CancelOwnerWindow = owner;
    const bool foreground = IsOwnWindowForeground(g, g.CancelOwnerWindow);
    if (!g.Mm.IsNothing()) {
        try {
            g.Mm.Call("ShowCancel", show, textIn, static_cast<std::int32_t>(number), flag1, flag2,
                      static_cast<std::int32_t>(number2), false, 0, 0, 0, 0, false);
        } catch (const vyk::com::VbError&) {
        }
    }
    if (foreground && !g.bUnattended && g.CancelOwnerWindow != nullptr) {
        ::ShowWindow(g.CancelOwnerWindow, 5);
        ::SetForegroundWindow(g.CancelOwnerWindow);
    }
}

} // namespace vykbv
