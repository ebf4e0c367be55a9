// Ombrel's view: hosts the viewer control, opens worlds, routes navigation, answers the
// control's events, fills its menus, shows coordinates and prints.
#include "viewer/ombrel/Ombrel.h"

#include "platform/chartfamily/properties.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

#include <cmath>

using vyk::com::Variant;
using namespace ombrel;

// Puts the viewer control inside a view and stands between it and the frame. Commands, menu
// requests, status pane updates and the control's events come in through OnCmdMsg, which sends
// them on to small handlers, and these mostly call the control. OpenWorld sets m_bWorldLoaded,
// which the update handlers, the history menu and printing all consult. The control can report an
// error by event while a call to it is still running, so OpenWorld and OnEvent share
// m_bErrorReported. For printing, the control is drawn into a metafile, which is then played onto
// the page.
IMPLEMENT_DYNCREATE(LvBrowserView, CView)

namespace {

CStringA AppName() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pszAppName : CStringA("Ombrel");
}

// An event's argument i of n (they arrive last first).
const Variant& EventArg(const AFX_EVENT* e, UINT i) {
    // A static empty value gives the function something to return by reference when the argument
    // is absent. Of three arguments, argument 0 is rgvarg[2] and argument 2 is rgvarg[0].
    static const Variant missing;
    if (e->m_pDispParams == nullptr || i >= e->m_pDispParams->cArgs) return missing;
    return static_cast<const Variant&>(e->m_pDispParams->rgvarg[e->m_pDispParams->cArgs - 1 - i]);
}

// "&%1 %2" with its two inserts.
CStringA FillHistoryItem(int number, const CStringA& scene) {
    CStringW format;
    if (!LvMessageText::LoadStringW(212, format)) format = u"&%1 %2";
    std::string text = vyk::mfc::Utf16ToUtf8(std::u16string(format.GetString()));
    // Replaces the first occurrence only, and leaves the text alone when the marker is absent.
    auto replace = [&](const std::string& marker, const std::string& with) {
        const std::size_t at = text.find(marker);
        if (at != std::string::npos) text.replace(at, marker.size(), with);
    };
    // The number goes in before the scene, so a scene name that contains %1 is left as it is.
    // Number 2 and scene Harbor give "&2 Harbor", where the ampersand makes the digit the menu
    // key.
    replace("%1", std::to_string(number));
    replace("%2", scene.GetString());
    return CStringA(text.c_str());
}

} // namespace

LvBrowserView::LvBrowserView() = default;
LvBrowserView::~LvBrowserView() = default;

BOOL LvBrowserView::PreCreateWindow(CREATESTRUCT& cs) {
    // Keeps the view's own painting out of the area the control covers.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

int LvBrowserView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CView::OnCreate(lpCreateStruct) == -1) return -1;
    // Returning -1 makes the creation of the view fail, so a view never lives on without its
    // control.
    if (!m_control.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(), this, kControlId)) return -1;
    // The calls below go through the control's dispatch interface and can throw. A failure here is
    // turned into -1, because the window's creator expects a result and not an exception.
    try {
        m_control.SetOption(21, "NOPOPUPS");
        m_control.SetWheelStep(0);
        m_control.SetCaption(FALSE);
        m_control.SetBorder(0);
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
    return 0;
}

LRESULT LvBrowserView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        CView::WindowProc(message, wParam, lParam);
        // The test lets the edge be added once; later size messages find the style already set.
        if ((GetExStyle() & WS_EX_CLIENTEDGE) == 0) ModifyStyleEx(0, WS_EX_CLIENTEDGE);
        // The message carries the new client width and height, so the control fills the whole
        // view.
        m_control.SetWindowPos(0, 0, LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    case WM_SETFOCUS:
        CView::WindowProc(message, wParam, lParam);
        // The view keeps no focus for itself; after the base class has done its part the keyboard
        // goes to the control.
        m_control.SetFocus();
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: return 0;
    case WM_KEYDOWN:
        // Keys that still reach the view are passed on to the control. Before the control has a
        // window they take the ordinary way.
        if (m_control.GetSafeHwnd() != nullptr) return m_control.SendMessage(WM_KEYDOWN, wParam, lParam);
        return CView::WindowProc(message, wParam, lParam);
    default: return CView::WindowProc(message, wParam, lParam);
    }
}

void LvBrowserView::OnDraw(CDC*) {}

void LvBrowserView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// Tries its cases in a fixed order: menu requests, the status bar's panes, the control's events,
// the command table, and last the base class. The first three put their own meaning on nCode and
// pExtra, so they must be sorted out before the table sees them.
BOOL LvBrowserView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    using V = LvBrowserView;
    using vyk::mfc::OnCommand;
    using vyk::mfc::OnCommandRange;
    using vyk::mfc::OnUpdateCommandUI;
    // The update rules come first: the coordinate panes share ids with navigation commands.
    static const vyk::mfc::CommandEntry<V> kCommands[] = {
        OnUpdateCommandUI<V>(kCmdReload, &V::OnUpdateReload),
        OnUpdateCommandUI<V>(kCmdCancel, &V::OnUpdateCancel),
        OnUpdateCommandUI<V>(kCmdSelect, &V::OnUpdateSelect),
        OnUpdateCommandUI<V>(kCmdGrab, &V::OnUpdateGrab),
        OnUpdateCommandUI<V>(kCmdPan, &V::OnUpdatePan),
        OnUpdateCommandUI<V>(kCmdZoomIn, &V::OnUpdateZoomIn),
        OnUpdateCommandUI<V>(kCmdZoomOut, &V::OnUpdateZoomOut),
        OnUpdateCommandUI<V>(kCmdRestoreZoom, &V::OnUpdateRestoreZoom),
        OnUpdateCommandUI<V>(kCmdWormhole, &V::OnUpdateWormhole),
        OnUpdateCommandUI<V>(kCmdBack, &V::OnUpdateBack),
        OnUpdateCommandUI<V>(kCmdJumpTo, &V::OnUpdateJumpTo),
        OnUpdateCommandUI<V>(kCmdCancel, &V::OnUpdateCoordX),
        OnUpdateCommandUI<V>(kCmdPrint, &V::OnUpdateCoordY),
        OnUpdateCommandUI<V>(kCmdSelect, &V::OnUpdateCoordZoom),
        OnCommand<V>(kCmdReload, &V::OnReload),
        OnCommand<V>(kCmdCancel, &V::OnCancel),
        OnCommand<V>(kCmdPrint, &V::OnPrintCmd),
        OnCommandRange<V>(kCmdSelect, kCmdZoomOut, &V::OnModeCmd),
        OnCommand<V>(kCmdRestoreZoom, &V::OnRestoreZoom),
        OnCommandRange<V>(kCmdWormhole, kCmdWormhole, &V::OnModeCmd),
        OnCommand<V>(kCmdBack, &V::OnBack),
        OnCommand<V>(kCmdJumpTo, &V::OnJumpTo),
        OnCommandRange<V>(kCmdHistoryFirst, kCmdHistoryLast, &V::OnHistoryItem),
        OnCommand<V>(ID_FILE_PAGE_SETUP, &V::OnPageSetup),
        OnCommand<V>(ID_FILE_PRINT, &V::OnFilePrint),
        OnCommand<V>(ID_FILE_PRINT_DIRECT, &V::OnPrintCmd),
        OnCommand<V>(ID_FILE_PRINT_PREVIEW, &V::OnPrintPreview),
    };
    // For this code nID names the menu to fill and pExtra is the menu itself, not a CCmdUI.
    if (nCode == kMenuRequest) return ExtendMenu(nID, static_cast<CMenu*>(pExtra));
    // The status bar's panes share their ids with navigation commands; asked by the bar, they
    // show where the mouse stands (the toolbar's buttons keep the commands' states).
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra != nullptr && (nID == kCmdCancel || nID == kCmdPrint || nID == kCmdSelect) &&
        dynamic_cast<CStatusBar*>(static_cast<CCmdUI*>(pExtra)->m_pOther) != nullptr) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        // The pane's text is set as the last step, so after an exception the pane keeps its old
        // text. No message box is shown, since pane updates come again and again.
        try {
            if (nID == kCmdCancel) OnUpdateCoordX(ui);
            else if (nID == kCmdPrint) OnUpdateCoordY(ui);
            else OnUpdateCoordZoom(ui);
        } catch (CException* e) {
            e->Delete();
        }
        return TRUE;
    }
    if (nCode == CN_EVENT) {
        // Events of a control with another id are left for someone else to handle.
        if (nID != kControlId) return FALSE;
        OnEvent(static_cast<AFX_EVENT*>(pExtra));
        return TRUE;
    }
    try {
        if (vyk::mfc::RouteCommand(this, kCommands, nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    } catch (CException* e) {
        // The message is copied out before the exception is deleted. The command then counts as
        // handled, so it does not go on to the base class after the user has seen the error.
        char text[257] = {};
        e->GetErrorMessage(text, sizeof(text));
        e->Delete();
        ReportError(text);
        return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Adds entries to one of two menus and returns TRUE when the menu is one it knows, even if the
// history had nothing to add.
BOOL LvBrowserView::ExtendMenu(UINT nID, CMenu* pMenu) {
    if (pMenu == nullptr) return FALSE;
    if (nID == kMenuViewpoints) {
        CStringW text;
        if (!LvMessageText::LoadStringW(15061, text)) text = u"&Viewpoints...";
        pMenu->AppendMenu(MF_STRING, kCmdJumpTo, text.GetString());
        return TRUE;
    }
    if (nID != kMenuHistory) return FALSE;
    short count = 0;
    if (m_bWorldLoaded && m_control.CanGoBack(&count)) {
        // The smallest of three limits holds: the steps the control allows, eight entries, and the
        // scenes remembered here. With 12 steps and 10 scenes the menu gets 8 entries; with 3
        // steps it gets 3.
        const int items = std::min<int>({count, 8, static_cast<int>(m_history.GetCount())});
        CStringList::POSITION pos = m_history.GetHeadPosition();
        for (int i = 0; i < items && pos != 0; ++i) {
            // GetNext also moves pos forward, so the loop needs no step of its own for it.
            const CStringA& scene = m_history.GetNext(pos);
            pMenu->AppendMenu(MF_STRING, kCmdHistoryFirst + static_cast<UINT>(i), vyk::mfc::Utf8ToUtf16(FillHistoryItem(i + 1, scene).GetString()).c_str());
        }
    }
    return TRUE;
}

void LvBrowserView::ReportError(const CStringA& text) {
    LvMainFrame::ShowStatus(text);
    LumMessageBox(text.GetString(), AppName().GetString(), MB_ICONEXCLAMATION);
}

// Turns the control's events, told apart by dispatch id, into status texts, error messages and the
// history list. It can run in the middle of a call this view has made to the control.
void LvBrowserView::OnEvent(AFX_EVENT* e) {
    switch (e->m_dispid) {
    case 1:
        // Set before the message box opens; OpenWorld reads it once Open has returned.
        m_bErrorReported = TRUE;
        ReportError(CStr(EventArg(e, 1)).c_str());
        break;
    case 2: {
        CStringA format, text;
        // String 203 has one %s, which takes the event's first argument.
        format.LoadString(203);
        text.Format(format.GetString(), CStr(EventArg(e, 0)).c_str());
        LvMainFrame::ShowStatus(text);
        break;
    }
    case 3: {
        // The new scene goes to the tail and the oldest leave from the head until the list is no
        // longer than the control's own count. With five scenes held and a count of 3, the two
        // oldest go; with a count of 0 the list is emptied.
        m_history.AddTail(CStr(EventArg(e, 0)).c_str());
        short count = 0;
        if (!m_control.CanGoBack(&count)) count = 0;
        while (m_history.GetCount() > count) m_history.RemoveHead();
        LvMainFrame::ShowStatus(204);
        break;
    }
    case 6:
    case 7:
    case 8:
    case 11: LvMainFrame::ShowStatus(CStringA(CStr(EventArg(e, 0)).c_str())); break;
    // These two carry their text in the second argument, unlike the group above.
    case 9:
    case 10: LvMainFrame::ShowStatus(CStringA(CStr(EventArg(e, 1)).c_str())); break;
    default: break;  // 4 (mouse) and 5 are not used here
    }
}

// Loads a world and returns TRUE only if the control neither threw nor reported an error. A null
// or empty path returns FALSE at once and leaves the current state untouched.
BOOL LvBrowserView::OpenWorld(LPCSTR lpszPath) {
    if (lpszPath == nullptr || *lpszPath == '\0') return FALSE;
    // Has to be cleared before Open, or an error from an earlier load would make this one look
    // failed.
    m_bErrorReported = FALSE;
    if (CFrameWnd* frame = GetParentFrame()) SetForegroundWindow(frame->m_hWnd);
    try {
        m_control.SetOption(0, "Default Provider");
        m_control.Open(lpszPath);
        // Open can return normally although loading failed; the error event is then the only sign
        // of it.
        if (!m_bErrorReported) {
            m_bWorldLoaded = TRUE;
            return TRUE;
        }
        m_bWorldLoaded = FALSE;
        // OnEvent has already shown the error, so only the status line is put back to its idle
        // text.
        if (dynamic_cast<LvMainFrame*>(GetParentFrame()) != nullptr) LvMainFrame::ShowStatus(AFX_IDS_IDLEMESSAGE);
        return FALSE;
    } catch (COleDispatchException* e) {
        char text[257] = {};
        if (e->GetErrorMessage(text, sizeof(text))) LumMessageBox(text, AppName().GetString(), MB_ICONEXCLAMATION);
        e->Delete();
    } catch (CException* e) {
        CStringA format, text;
        // Without a text from the control, the message is built from string 10000 and the path.
        format.LoadString(10000);
        text.Format(format.GetString(), lpszPath);
        LumMessageBox(text.GetString(), AppName().GetString(), MB_ICONEXCLAMATION);
        e->Delete();
    }
    // Both handlers end here, and clearing the flag disables the commands that need a world.
    m_bWorldLoaded = FALSE;
    return FALSE;
}

// ---- commands

void LvBrowserView::OnReload() { m_control.Refresh(); }
void LvBrowserView::OnCancel() { m_control.CancelLoad(); }
void LvBrowserView::OnPrintCmd() { m_control.PrintAction(0); }
void LvBrowserView::OnPageSetup() { m_control.PrintAction(4); }
void LvBrowserView::OnPrintPreview() { m_control.PrintPreview(); }
void LvBrowserView::OnRestoreZoom() { m_control.RestoreZoom(); }
void LvBrowserView::OnBack() { m_control.GoBack(1); }
void LvBrowserView::OnJumpTo() { m_control.JumpToViewpoint(); }
// The id itself carries the distance: 30230 goes back 1 step and 30232 goes back 3.
void LvBrowserView::OnHistoryItem(UINT nID) { m_control.GoBack(static_cast<short>(nID - 30229)); }

void LvBrowserView::OnModeCmd(UINT nID) {
    // Indexed by the command's distance from kCmdSelect, so the order must follow the command ids
    // and agree with the mode numbers in the update handlers below. A command added to the range
    // needs an entry here too.
    static const short kModes[] = {0, 5, 6, 2, 3};
    // The wormhole command has a range of its own in the command table and is tested first, so it
    // never indexes the array.
    m_control.SetMode(nID == kCmdWormhole ? 4 : kModes[nID - kCmdSelect]);
}

void LvBrowserView::OnUpdateReload(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bWorldLoaded && !m_control.IsLoading()); }
void LvBrowserView::OnUpdateCancel(CCmdUI* pCmdUI) { pCmdUI->Enable(m_control.IsLoading()); }

void LvBrowserView::UpdateMode(CCmdUI* pCmdUI, short mode) {
    pCmdUI->Enable(m_bWorldLoaded);
    // The control is asked for its mode only when a world is loaded; otherwise the button is shown
    // unchecked.
    pCmdUI->SetCheck(m_bWorldLoaded && m_control.GetMode() == mode ? 1 : 0);
}

void LvBrowserView::OnUpdateSelect(CCmdUI* pCmdUI) { UpdateMode(pCmdUI, 0); }
void LvBrowserView::OnUpdateGrab(CCmdUI* pCmdUI) { UpdateMode(pCmdUI, 5); }
void LvBrowserView::OnUpdatePan(CCmdUI* pCmdUI) { UpdateMode(pCmdUI, 6); }
void LvBrowserView::OnUpdateZoomIn(CCmdUI* pCmdUI) { UpdateMode(pCmdUI, 2); }
void LvBrowserView::OnUpdateZoomOut(CCmdUI* pCmdUI) { UpdateMode(pCmdUI, 3); }
void LvBrowserView::OnUpdateRestoreZoom(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bWorldLoaded); }

void LvBrowserView::OnUpdateWormhole(CCmdUI* pCmdUI) {
    // Needs a loaded world that has wormholes; failing either, the button is both disabled and
    // unchecked.
    const BOOL enabled = m_bWorldLoaded && m_control.HasWormholes();
    pCmdUI->Enable(enabled);
    pCmdUI->SetCheck(enabled && m_control.GetMode() == 4 ? 1 : 0);
}

// Passing null asks only whether going back is possible, without the number of steps.
void LvBrowserView::OnUpdateBack(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bWorldLoaded && m_control.CanGoBack(nullptr)); }
void LvBrowserView::OnUpdateJumpTo(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bWorldLoaded); }

// ---- coordinates

double LvBrowserView::RoundingStep(double s) {
    // The step as the panes have always computed it: five times the power of ten below a pixel.
    const double p = std::pow(10.0, std::floor(std::log10(s)));
    return 5 * p;
}

// Turns a mouse position in client pixels into world coordinates and stores them with the zoom for
// the three panes.
void LvBrowserView::UpdateCoordinates(POINT mouse) {
    RECT client{};
    GetClientRect(&client);
    // Outside the view the last position stays, so the panes don't jump when the mouse leaves.
    if (!PtInRect(&client, mouse)) return;
    CStringA name;
    double x = 0, y = 0, zoom = 1.0;
    // Without a viewpoint the view counts as centred on 0, 0 at zoom 1.
    if (!m_control.GetViewpoint(name, x, y, zoom)) x = y = 0, zoom = 1.0;
    // Read from the screen once and kept for the life of the program. The fallback of 72 keeps the
    // divisions below from dividing by zero.
    static int perInchX = 0, perInchY = 0;
    if (perInchX == 0) {
        CClientDC dc(this);
        perInchX = dc.GetDeviceCaps(LOGPIXELSX);
        perInchY = dc.GetDeviceCaps(LOGPIXELSY);
        if (perInchX == 0) perInchX = 72;
        if (perInchY == 0) perInchY = 72;
    }
    // Guards the divisions by zoom and the logarithm in RoundingStep.
    if (zoom <= 0) zoom = 1.0;
    // The viewpoint is the centre of the client area, so the offset is measured from there. In a
    // client 960 wide, with the mouse at 768, 96 pixels to the inch and zoom 2, the offset is 288
    // / 96 / 2 = 1.5.
    x += (mouse.x - client.right / 2.0) / perInchX / zoom;
    y += (mouse.y - client.bottom / 2.0) / perInchY / zoom;
    const double step = RoundingStep(1.0 / perInchX / zoom);
    // Rounds to the nearest multiple of the step: with a step of 0.05, 1.5104 becomes 1.5.
    m_dCursorX = std::round(x / step) * step;
    m_dCursorY = std::round(y / step) * step;
    m_dZoom = zoom;
}

// The only one of the three pane handlers that looks at the mouse. The other two show what it
// stored, so they are current only if this pane is updated before them.
void LvBrowserView::OnUpdateCoordX(CCmdUI* pCmdUI) {
    // The x pane follows the mouse: its position now, when over the view.
    POINT mouse{};
    if (GetCursorPos(&mouse)) {
        ScreenToClient(&mouse);
        UpdateCoordinates(mouse);
    }
    CStringA text;
    text.Format("%lg", m_dCursorX);
    pCmdUI->SetText(text.GetString());
}

void LvBrowserView::OnUpdateCoordY(CCmdUI* pCmdUI) {
    CStringA text;
    text.Format("%lg", m_dCursorY);
    pCmdUI->SetText(text.GetString());
}

void LvBrowserView::OnUpdateCoordZoom(CCmdUI* pCmdUI) {
    CStringA text;
    // The zoom is a factor and is shown as a percentage: 1.5 gives 150%.
    text.Format("%lg%%", m_dZoom * 100);
    pCmdUI->SetText(text.GetString());
}

// ---- printing

BOOL LvBrowserView::OnPreparePrinting(CPrintInfo* pInfo) {
    // The dialog's selection choice is offered only for real printing with something selected; a
    // preview shows the whole view.
    if (pInfo->m_bPreview) pInfo->m_pd.Flags |= PD_NOSELECTION;
    else if (m_control.HasSelection()) pInfo->m_pd.Flags = (pInfo->m_pd.Flags & ~PD_NOSELECTION) | PD_SELECTION;
    else pInfo->m_pd.Flags |= PD_NOSELECTION;
    if (!DoPreparePrinting(pInfo)) return FALSE;
    // The control prints a selection by itself. FALSE then stops the framework from printing the
    // view as well, and does not mean failure.
    if (pInfo->PrintSelection()) {
        m_control.PrintAction(1);
        return FALSE;
    }
    return TRUE;
}

void LvBrowserView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void LvBrowserView::OnEndPrinting(CDC*, CPrintInfo*) {}

CRect LvBrowserView::FitToPage(const CRect& client, const CRect& page) { return vyk::mfc::FitShape(client, page); }

void LvBrowserView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
    if (!m_bWorldLoaded || pInfo == nullptr) return;
    HENHMETAFILE picture = BuildMetafile(pDC);
    if (picture == nullptr) return;
    RECT c{};
    GetClientRect(&c);
    // Takes the scroll bars' width and height off, so the shape fitted to the page is that of the
    // picture area.
    const CRect client(0, 0, c.right - GetSystemMetrics(SM_CXVSCROLL), c.bottom - GetSystemMetrics(SM_CYHSCROLL));
    const CRect target = FitToPage(client, pInfo->m_rectDraw);
    const RECT r = target;
    PlayEnhMetaFile(pDC->m_hDC, picture, &r);
    // BuildMetafile hands the picture over to its caller, so it must be freed here once it has
    // been played.
    DeleteEnhMetaFile(picture);
}

// Records the control's drawing in an enhanced metafile that the caller must delete. The result is
// null without a world or when the recording cannot be started.
HENHMETAFILE LvBrowserView::BuildMetafile(CDC* pDC) {
    if (!m_bWorldLoaded) return nullptr;
    CClientDC client(this);
    RECT rc{};
    GetClientRect(&rc);
    const int mmX = client.GetDeviceCaps(HORZSIZE), mmY = client.GetDeviceCaps(VERTSIZE);
    const int pxX = client.GetDeviceCaps(HORZRES), pxY = client.GetDeviceCaps(VERTRES);
    // The frame is wanted in hundredths of a millimetre. For 800 pixels on a screen 1600 pixels
    // and 320 mm wide, that is 800 * 32000 / 1600 = 16000, or 160 mm.
    RECT frame{0, 0, pxX > 0 ? MulDiv(rc.right, mmX * 100, pxX) : 0, pxY > 0 ? MulDiv(rc.bottom, mmY * 100, pxY) : 0};
    // Description: the title, then the world's name (and its viewpoint).
    CStringA title;
    title.LoadString(AFX_IDS_APP_TITLE);
    std::string name = m_control.GetLocation().GetString();
    // The folders go first and the extension last, so a dot in a folder's name cannot cut the name
    // short. A location ending in \worlds\harbor.lum leaves harbor.
    if (const std::size_t b = name.rfind('\\'); b != std::string::npos) name.erase(0, b + 1);
    if (const std::size_t s = name.rfind('/'); s != std::string::npos) name.erase(0, s + 1);
    if (const std::size_t d = name.rfind('.'); d != std::string::npos) name.erase(d);
    CStringA viewpoint;
    double x = 0, y = 0, zoom = 1;
    if (m_control.GetViewpoint(viewpoint, x, y, zoom) && !viewpoint.IsEmpty()) name += std::string(" - ") + viewpoint.GetString();
    std::u16string desc = vyk::mfc::Utf8ToUtf16(title.GetString());
    // The description is two strings with a null after each and one more null at the end. The
    // nulls are added as single characters, because a literal would end at the first.
    desc += u'\0';
    desc += vyk::mfc::Utf8ToUtf16(name);
    desc += u'\0';
    desc += u'\0';
    HDC recording = CreateEnhMetaFileW(client.m_hDC, nullptr, &frame, desc.c_str());
    if (recording == nullptr) return nullptr;
    CDC meta;
    meta.Attach(recording);
    // Questions about the device are answered by the window's DC while the drawing goes into the
    // recording.
    meta.SetAttribDC(client.m_hDC);
    meta.SetMapMode(MM_TEXT);
    IUnknown* unknown = m_control.GetControlUnknown();
    IOleObject* object = nullptr;
    if (unknown != nullptr && SUCCEEDED(unknown->QueryInterface(IOleObject::kIid, reinterpret_cast<void**>(&object))) && object != nullptr) {
        IViewObject* view = nullptr;
        if (SUCCEEDED(object->QueryInterface(IViewObject::kIid, reinterpret_cast<void**>(&view))) && view != nullptr) {
            const RECTL bounds{0, 0, rc.right, rc.bottom};
            const POINT org = meta.GetWindowOrg();
            const SIZE ext = meta.GetWindowExt();
            // When drawing into a metafile, this rectangle holds the window origin in its first
            // two members and the extents, not the far corner, in the last two.
            const RECTL wbounds{org.x, org.y, ext.cx, ext.cy};
            DVTARGETDEVICE device;
            const bool target = pDC != nullptr && pDC->IsPrinting();
            HRESULT hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, target ? &device : nullptr, target ? pDC->GetAttribDC() : nullptr,
                                    recording, &bounds, &wbounds);
            // A control that answers that it is blank is asked once more, without a target device.
            if (hr == OLE_E_BLANK) view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, recording, &bounds, &wbounds);
            // Each successful QueryInterface added a reference, which is given back here and
            // below.
            view->Release();
        }
        object->Release();
    }
    // Detach takes the handle from the CDC, so its destructor does not delete a DC that closing
    // has already ended. If the control offered no way to draw, the picture is simply empty.
    return CloseEnhMetaFile(meta.Detach());
}
