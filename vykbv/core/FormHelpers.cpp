// The hourglass pointer, the output application look-ups, the cancel server, and the helpers that
// give windows their appearance, grids their layout and list views their remembered widths.
#include "vykbv/core/FormHelpers.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/com/activation.h"
#include "platform/forms/Constants.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/Screen.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TreeView.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// The pointer and g.bHourglass change together behind the same guard as in HourglassOff, so the
// flag keeps its value in runs nobody watches. Calls do not nest: one HourglassOff ends any number
// of HourglassOn.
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

void ShowCommandNotAvailable(Globals& g, const std::string& caption) {
    // The box waits for an answer, so the busy pointer is taken away first; it is not put back
    // afterwards.
    HourglassOff(g);
    MsgBox(InsertStrings({text::Trim(CleanCaption(caption))}, "הפקודה \"%1\" אינה זמינה עדיין בגרסה זו."),
           vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
}

std::string GetOutputApplication(Globals& g, const std::string& textIn, bool lookUp) {
    // Only the test for blankness trims: a text that is not blank comes back with its surrounding
    // blanks as they were.
    if (!lookUp) return text::Trim(textIn).empty() ? std::string("NotePad") : textIn;
    BuildOutputAppTable(g);
    const std::string wanted = text::Trim(textIn);
    for (const auto& row : g.OutputAppTable) {
        // The comparison minds upper and lower case, and the first matching row wins. A text found
        // in no row gives the empty text, which callers must expect.
        if (text::Trim(row[0]) == wanted) return row[1];
    }
    return std::string();
}

std::string GetOutputApplicationText(Globals& g, const std::string& typeWord) {
    BuildOutputAppTable(g);
    for (const auto& row : g.OutputAppTable) {
        // The type word is compared exactly, without trimming. The first match ends the search
        // even when its display text is empty; string 31 then stands in for it.
        if (row[1] == typeWord) return row[0].empty() ? LoadResString(31) : row[0];
    }
    return LoadResString(31);
}

std::string CancelServerRegisterCommandLine(const Globals& g) {
    return "\"" + CancelServerProgramPath(g) + "\" /regserver";
}

namespace {

// The object and whether it took a new registration to create it.
vyk::com::Object CreateCancelServer(Globals& g, bool& reRegistered) {
    reRegistered = false;
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        // Not registered (or registered to another copy): register this copy's program once.
    }
    // Set before the second attempt, so the caller learns of the registration whether or not the
    // object can then be created.
    reRegistered = true;
    // The wait matters: the next attempt must not start before the registration has ended. The
    // exit code is not looked at, as the second CreateObject decides.
    RunAndWait(CancelServerRegisterCommandLine(g));
    try {
        return vyk::com::CreateObject("BvCAN.BvCancel");
    } catch (...) {
        return vyk::com::Object();
    }
}

} // namespace

vyk::com::Object CreateCancelServer(Globals& g) {
    bool reRegistered = false;
    return CreateCancelServer(g, reRegistered);
}

vyk::com::Object CreateCancelServer(Globals& g, HWND ownerWindow) {
    std::string systemText;
    bool systemFlag = false;
    // The result is not tested: on a refusal systemFlag keeps the false it was given above, and
    // that is what the server is told.
    GetOSVersion(g, systemText, systemFlag);
    bool reRegistered = false;
    vyk::com::Object server = CreateCancelServer(g, reRegistered);
    if (server.IsNothing()) return server;
    // The calls run in this order, with Initialise last, after all the settings. The closures
    // capture the locals by reference, so they are good only until this function returns.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"SetUnattendedMode",
         [&] {
             // When the condition is false the step does nothing and counts as a success.
             if (g.bUnattended && !g.bShortcutRun) server.Call("SetUnattendedMode", true);
         }},
        {"SetOwnerWindow",
         [&] { server.Call("SetOwnerWindow", static_cast<std::int32_t>(vyk::windows::HandleToNumber(ownerWindow))); }},
        {"SetSystemFlag", [&] { server.Call("SetSystemFlag", systemFlag); }},
        {"SetButtonCaption", [&] { server.Call("SetButtonCaption", LoadResString(41010)); }},
        {"SetTitle", [&] { server.Call("SetTitle", " "); }},
        {"Initialise", [&] { server.Call("Initialise"); }},
    };
    // Each step has its own try, so one refused call does not keep the later ones from running on
    // a server that was already registered. Only VbError is handled here; any other exception
    // leaves the function.
    for (const auto& step : steps) {
        try {
            step.second();
        } catch (const vyk::com::VbError&) {
            // A server that needed registering first is not trusted with a failing set-up; one that
            // was there already works without the call.
            if (reRegistered) return vyk::com::Object();
        }
    }
    return server;
}

void SetParentWindow(Globals& g, HWND child, HWND parent) {
    ::SetParent(child, parent);
    // SetCancelWindow uses this window whenever it is called with a null owner.
    g.CancelOwnerWindow = parent;
}

HWND CancelWindowHandle(Globals& g) {
    if (g.Mm.IsNothing()) return nullptr;
    try {
        // The handle arrives as a signed number. Going through 32 unsigned bits keeps a negative
        // one from being sign-extended when it is widened: -2 becomes 4294967294.
        return vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(g.Mm.Get("WindowHandle"))));
    } catch (const vyk::com::VbError&) {
        return nullptr;
    }
}

bool CancelWindowShowing(Globals& g) {
    if (g.Mm.IsNothing()) return false;
    try {
        bool showing = false;
        // The server writes its answer into the local through the reference; if it leaves it
        // alone, the answer is false.
        g.Mm.Call("IsShowing", vyk::com::ByRef(showing));
        return showing;
    } catch (const vyk::com::VbError&) {
        return false;
    }
}

bool IsOwnWindowForeground(Globals& g, HWND window) {
    const HWND foreground = ::GetForegroundWindow();
    // Needed because CancelWindowHandle gives null when there is no cancel window: without this
    // test, null would equal null and count as the program's own window.
    if (foreground == nullptr) return false;
    return foreground == window || foreground == CancelWindowHandle(g);
}

void SetCancelWindow(Globals& g, bool show, const std::string& textIn, long number, bool flag1, bool flag2,
                     long number2, HWND owner) {
    // A null owner keeps the one remembered from an earlier call or from SetParentWindow.
    if (owner != nullptr) g.CancelOwnerWindow = owner;
    // Asked before ShowCancel, because showing or hiding a window can itself move the foreground
    // and the answer would then be about the wrong moment.
    const bool foreground = IsOwnWindowForeground(g, g.CancelOwnerWindow);
    if (!g.Mm.IsNothing()) {
        try {
            g.Mm.Call("ShowCancel", show, textIn, static_cast<std::int32_t>(number), flag1, flag2,
                      static_cast<std::int32_t>(number2), false, 0, 0, 0, 0, false);
        } catch (const vyk::com::VbError&) {
        }
    }
    // The owner comes forward only if the program was in front before the call, so a user who has
    // moved to another application is not interrupted.
    if (foreground && !g.bUnattended && g.CancelOwnerWindow != nullptr) {
        ::ShowWindow(g.CancelOwnerWindow, 5);
        ::SetForegroundWindow(g.CancelOwnerWindow);
    }
}

bool GetOSVersion(Globals& g, std::string& systemText, bool& systemFlag) {
    // A non-empty text marks the record as filled; the flag alone could not, since false is a
    // valid value.
    if (!g.OSVersionText.empty()) {
        systemText = g.OSVersionText;
        systemFlag = g.OSVersionFlag;
        return true;
    }
    OSVERSIONINFOA info{};
    // The system reads this size to know which structure it was given and refuses the call without
    // it.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return false;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        systemText = "Windows 32s ";
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        systemText = "Windows 95 ";
        // The flag is only ever raised here: minor version 10 sets it, while 0 leaves the caller's
        // value. The NT case does the same for major version 4.
        if (info.dwMinorVersion != 0) systemFlag = true;
        break;
    case VER_PLATFORM_WIN32_NT:
        systemText = "Windows NT ";
        if (info.dwMajorVersion == 4) systemFlag = true;
        break;
    default:
        break;
    }
    // For a platform not named above, the caller's text is stored as it came; if that is empty,
    // the next call asks the system again.
    g.OSVersionText = systemText;
    g.OSVersionFlag = systemFlag;
    return true;
}

bool IsCompiledBuild() { return true; }

void InitFormAppearance(Globals& g, forms::Form& window) {
    // One try covers all three calls, so a failure also skips those after it.
    try {
        window.SetIcon(forms::Picture{"103"});
        window.SetKeyPreview(true);
        ApplySystemFont(g, window);
    } catch (...) {
        // The appearance is cosmetic: a window that refuses it still works.
    }
}

void SetTabCaptions(forms::TabbedDialog& tabs) {
    try {
        if (text::UCase(tabs.Name()) == "SSTAB1") {
            // Tab 0 is left alone here, while the other branch starts with it.
            for (int tab = 1; tab <= 4; ++tab) tabs.SetTabCaption(tab, LoadResString(49999 + tab));
        } else {
            for (int tab = 0; tab <= 8; ++tab) tabs.SetTabCaption(tab, LoadResString(50010 + tab));
        }
    } catch (...) {
        // A dialog with fewer tabs keeps the captions set so far.
    }
}

void ApplyRightToLeftFont(Globals& g, forms::Control& control) {
    // Once changed, the control is no longer in Arial, so a second call does nothing.
    if (!g.bRightToLeft || text::UCase(control.Font().Name) != "ARIAL") return;
    control.Font().Name = "Rod";
    control.Font().Size = 10;
}

void SetUpVariableGrid(Globals& g, std::int16_t rowCount, forms::FlexGrid& grid, std::int16_t& columns) {
    ApplyRightToLeftFont(g, grid);
    // A report-name grid of four columns (a scheduled job's) keeps its report name heading: the
    // titles follow what its columns hold, only the widths are those of four columns.
    const bool reportNames = columns == 5;
    // The reduced count goes back to the caller through the reference. reportNames had to be taken
    // before this line, which loses the difference between a request of 5 and one of 4.
    if (columns == 5 && grid.Cols() != 5) columns = 4;
    const double w = grid.Width();
    // The margin taken off every column. With a width of 5000 and four columns, 13 rows give 1990,
    // 1990 and 990; 14 rows give 1850, 1850 and 850.
    const double m = rowCount < 14 ? 10 : 150;
    std::vector<int> titles;
    std::vector<double> widths;
    if (columns == 5) {
        titles = {41097, 10004, 10005, 41047};
        widths.assign(4, 2 * w / 7 - m);
    } else if (columns == 4 && reportNames) {
        titles = {41097, 10004, 10005};
        widths = {2 * w / 5 - m, 2 * w / 5 - m, w / 5 - m};
    } else if (columns == 4) {
        titles = {10004, 10005, 41047};
        widths = {2 * w / 5 - m, 2 * w / 5 - m, w / 5 - m};
    } else {
        titles = {10004, 10005};
        widths = {w / 2 - m, w / 2 - m};
    }
    // In a grid format string a bar starts the next column and "<" aligns it left, so the leading
    // bar leaves column 0 without a title. Three titles starting with the report name give "|<A|<B
    // |<C".
    std::string format = "|<";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) format += (titles[0] == 41097 && i == 1) ? "|<" : " |<";
        format += LoadResString(titles[i]);
    }
    if (rowCount < 0) grid.SetRows(1);
    grid.SetFormatString(format);
    // Column 0 is hidden. The widths are set after the format string because that string sizes the
    // columns by its titles.
    grid.SetColWidth(0, 0);
    for (std::size_t i = 0; i < widths.size(); ++i)
        grid.SetColWidth(static_cast<int>(i) + 1, std::nearbyint(widths[i]));
}

bool IsHelpOrCommandButton(forms::Control* control, forms::Form* window) {
    // The window is consulted only when no control is given; with neither, the answer is false.
    if (control == nullptr && window != nullptr) control = window->ActiveControl();
    if (control == nullptr) return false;
    return control->Name() == "cmdHelp" || control->Name() == "cmd";
}

namespace {

// SettingsRoot ends with a backslash once set, so none is added before "Columns".
std::string ColumnsKey(const Globals& g, const std::string& windowName) {
    return g.SettingsRoot + "Columns\\" + windowName;
}

// A stored number, or nothing when the value is empty or no number.
bool StoredNumber(const std::string& textIn, double& out) {
    const std::string t = text::Trim(textIn);
    if (t.empty()) return false;
    char* end = nullptr;
    // The whole trimmed text must be a number: "1200" is taken, "1200px" is not. `out` may be
    // overwritten even on false, so callers use it only on true.
    out = std::strtod(t.c_str(), &end);
    return end != t.c_str() && *end == '\0';
}

// Rounds to whole twips, with halves going to the even number by default: 1200.5 is stored as
// 1200.
std::string Twips(double v) { return std::to_string(static_cast<long>(std::nearbyint(v))); }

} // namespace

void SaveColumnWidths(Globals& g, const std::string& windowName, forms::ListView& list) {
    // Widths are stored under the column's position, counted from 1, not its title; inserting or
    // moving a column makes the stored widths apply to different ones.
    const std::string key = ColumnsKey(g, windowName);
    for (int i = 1; i <= list.ColumnHeaders().Count(); ++i)
        SaveRegValueText(g, HKEY_CURRENT_USER, key, std::to_string(i), Twips(list.ColumnHeaders()(i).Width()));
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "lWidth", Twips(list.Parent().Width()));
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "lHeight", Twips(list.Parent().Height()));
}

void RestoreColumnWidths(Globals& g, const std::string& windowName, forms::ListView& list) {
    const std::string key = ColumnsKey(g, windowName);
    // Shared by all the reads below and used only after StoredNumber succeeds, so a missing or
    // unreadable value leaves the present width or size.
    double v = 0;
    for (int i = 1; i <= list.ColumnHeaders().Count(); ++i) {
        if (StoredNumber(GetRegValue(g, HKEY_CURRENT_USER, key, std::to_string(i)), v))
            list.ColumnHeaders()(i).SetWidth(v);
    }
    forms::Form& window = list.Parent();
    // This return comes after the column loop, so the dialog still gets its column widths back.
    if (window.Name() == "frmTabProp") return;
    if (StoredNumber(GetRegValue(g, HKEY_CURRENT_USER, key, "lWidth"), v)) window.SetWidth(v);
    if (StoredNumber(GetRegValue(g, HKEY_CURRENT_USER, key, "lHeight"), v)) window.SetHeight(v);
}

void StepProgressBar(forms::ProgressBar& bar, forms::Form& window, long value) {
    if (value != 0) {
        // A value at or above the maximum is ignored, not clamped: with a maximum of 100, 100
        // leaves the bar where it was, while steps of 0 can take it from 99 to 100.
        if (value < bar.Max()) bar.SetValue(value);
    } else if (bar.Value() < bar.Max()) {
        bar.SetValue(bar.Value() + 1);
    }
    window.Refresh();
}

bool IsBlankOwnerFolder(const forms::Node* node) {
    try {
        if (node == nullptr) return false;
        const auto isServer = [](const forms::Node* n) { return n != nullptr && n->Image() == "Server"; };
        const forms::Node* parent = node->Parent();
        const forms::Node* grand = parent ? parent->Parent() : nullptr;
        const forms::Node* great = grand ? grand->Parent() : nullptr;
        const forms::Node* owner = nullptr;
        // The distance to the server node tells the level: directly below it, the first child is
        // the owner folder to test; two levels below, the node itself is; three below, its parent.
        // Deeper nodes, and a first-level node without children, give false.
        if (isServer(parent)) owner = node->Child();
        else if (isServer(grand)) owner = node;
        else if (isServer(great)) owner = parent;
        return owner != nullptr && owner->Text() == " ";
    } catch (...) {
        return false;
    }
}

bool IsRunningCopyWindow(HWND window) {
    if (window == nullptr || !IsWindow(window)) return false;
    char className[64] = {};
    // The class name is a cheap first filter, but other programs can use the same name, so the
    // program files are compared as well.
    if (GetClassNameA(window, className, sizeof className) == 0 || std::string(className) != "VykForm") return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const auto imageOf = [](HANDLE process, std::string& path) {
        char buffer[4096];
        // Goes in as the buffer's size and comes back as the length of the path without its NUL,
        // which the assign below relies on.
        DWORD size = sizeof buffer;
        if (process == nullptr || !QueryFullProcessImageNameA(process, 0, buffer, &size)) return false;
        path.assign(buffer, size);
        return true;
    };
    std::string theirs;
    std::string ours;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    const bool known = imageOf(process, theirs);
    if (process != nullptr) CloseHandle(process);
    // This process is asked through the same call, so both paths have the same form and can be
    // compared as plain text.
    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    const bool selfKnown = imageOf(self, ours);
    if (self != nullptr) CloseHandle(self);
    // If either path could not be read the answer is false, so two failures never pass for a
    // match.
    return known && selfKnown && theirs == ours;
}

} // namespace vykbv
