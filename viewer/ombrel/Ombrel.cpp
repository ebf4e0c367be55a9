// Ombrel's application, resources, document, server item, main frame and control wrapper.
#include "viewer/ombrel/Ombrel.h"

#include "platform/lumviewer/control.h"
#include "platform/mfc/module.h"
#include "platform/win32/window.h"

using vyk::com::Arg;
using vyk::com::ByRef;
using vyk::com::Variant;

namespace ombrel {

// Sets up the program around the browser view: its resources, document template, document, frame
// window and the typed wrapper for the viewer control. RegisterResources builds the string,
// accelerator and toolbar tables once, finds them by name on later calls, and makes them current
// each time. Opening a document leads from the document to its view, which has the control load
// the world. The frame keeps its window placement through the application between OnClose and
// PreCreateWindow, and its static ShowStatus is the way for other classes to reach the status bar.
HINSTANCE RegisterResources() {
    HINSTANCE module = vyk::mfc::FindResourceModule("Ombrel");
    if (module == nullptr) {
        module = vyk::mfc::RegisterResourceModule(
            "Ombrel", {{100, u"OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
                       {128, u"\n\nLumivar World\nLumivar Worlds (*.lum)\n.lum\nLumivar.World\nLumivar World"},
                       {200, u"Standard Toolbar"},
                       {201, u"Navigation Toolbar"},
                       {203, u"Downloading scene '%s'..."},
                       {204, u"Done"},
                       {10000, u"Error: Failed to load '%s'"},
                       {57344, u"Ombrel"},
                       {57345, u" "},
                       {57346, u"Ombrel"},
                       {57616, u"Open an existing document\nOpen"},
                       {57653, u"Display program information, version number and copyright\nAbout"},
                       {57680, u"Switch to the next window pane\nNext Pane"},
                       {57681, u"Switch back to the previous window pane\nPrevious Pane"}});
        using vyk::mfc::Accel;
        // The full set of eight keys; the smaller tables below are made from it by leaving
        // commands out.
        const std::vector<Accel> all{{FVIRTKEY | FCONTROL, 'C', 57634}, {FVIRTKEY | FCONTROL, VK_INSERT, 57634},
                                     {FVIRTKEY | FCONTROL, 'O', 57601}, {FVIRTKEY | FCONTROL, 'P', 57607},
                                     {FVIRTKEY, VK_F1, 57670},          {FVIRTKEY | FSHIFT, VK_F1, 57669},
                                     {FVIRTKEY, VK_F6, 57680},          {FVIRTKEY | FSHIFT, VK_F6, 57681}};
        // Copies the set without the entries whose command is listed, and keeps the order of the
        // rest.
        auto without = [&](std::initializer_list<WORD> commands) {
            std::vector<Accel> t;
            for (const Accel& a : all)
                if (std::find(commands.begin(), commands.end(), a.cmd) == commands.end()) t.push_back(a);
            return t;
        };
        vyk::mfc::RegisterAccelerators(module, 128, all);
        vyk::mfc::RegisterAccelerators(module, 5, without({57601}));
        // Leaves out four commands with one key each, so the two copy keys for 57634 and the two
        // F1 entries remain.
        vyk::mfc::RegisterAccelerators(module, 4, without({57601, 57607, 57680, 57681}));
        vyk::mfc::RegisterToolBar(module, 128, {16, 15, {ID_FILE_OPEN}});
        // The frame's OnCreate loads this bar by the same number, and the order here is the order
        // of its buttons.
        vyk::mfc::RegisterToolBar(module, 15315,
                                  {16, 15, {kCmdReload, kCmdCancel, kCmdPrint, ID_SEPARATOR, kCmdSelect, ID_SEPARATOR, kCmdGrab, kCmdPan,
                                            ID_SEPARATOR, kCmdZoomIn, kCmdZoomOut, kCmdRestoreZoom, ID_SEPARATOR, kCmdWormhole, kCmdBack}});
    }
    // Done even when the module was already there, since later string and toolbar loads look in
    // the current handle.
    AfxSetResourceHandle(module);
    return module;
}

} // namespace ombrel

// ---- application

IMPLEMENT_DYNAMIC(LvOmbrel, LvApplication)

BOOL LvOmbrel::InitInstance() {
    // Must come before the base class starts up, because a view may be created there and its
    // OnCreate needs the control's class.
    vyk::lumviewer::RegisterViewerControl();
    const BOOL ok = LvApplication::InitInstance();
    // The main window exists only if the start succeeded and made one, so both are tested.
    if (ok && m_pMainWnd != nullptr) SetForegroundWindow(m_pMainWnd->m_hWnd);
    return ok;
}

BOOL LvOmbrel::InitDocTemplates() {
    // The number 128 ties the template to the document strings, the accelerators and the toolbar
    // registered under it. The application owns the template and deletes it.
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(LvBrowserDoc), RUNTIME_CLASS(LvMainFrame), RUNTIME_CLASS(LvBrowserView)));
    return TRUE;
}

BOOL LvOmbrel::PreTranslateMessage(MSG* pMsg) {
    // F1 belongs to the viewer control, which has the focus, not to the help accelerator.
    if (pMsg != nullptr && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) return FALSE;
    return LvApplication::PreTranslateMessage(pMsg);
}

BOOL LvOmbrel::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    static const vyk::mfc::CommandEntry<LvOmbrel> kCommands[] = {
        vyk::mfc::OnCommand<LvOmbrel>(ID_FILE_NEW, &LvOmbrel::OnFileNewCmd),
        vyk::mfc::OnCommand<LvOmbrel>(ID_FILE_OPEN, &LvOmbrel::OnFileOpenCmd),
    };
    // The application's own open and new handlers come first; whatever they don't take goes to the
    // base class.
    if (vyk::mfc::RouteCommand(this, kCommands, nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return LvApplication::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- document and server item

IMPLEMENT_DYNCREATE(LvBrowserDoc, COleServerDoc)

LvBrowserDoc::LvBrowserDoc() {
    EnableAutomation();
    // Holds the application open as long as the document lives; the destructor gives the lock
    // back, so the two calls must stay paired.
    AfxOleLockApp();
}

LvBrowserDoc::~LvBrowserDoc() { AfxOleUnlockApp(); }

BOOL LvBrowserDoc::OnNewDocument() { return COleServerDoc::OnNewDocument() ? TRUE : FALSE; }

// The document reads no file itself. It looks for its first LvBrowserView and has that view load
// the path, so opening fails when no such view is attached yet.
BOOL LvBrowserDoc::OnOpenDocument(LPCSTR lpszPathName) {
    // Marked as modified until the load has succeeded; after a failed open the mark stays.
    SetModifiedFlag(TRUE);
    LvBrowserView* view = nullptr;
    POSITION pos = GetFirstViewPosition();
    while (pos != 0 && view == nullptr) view = dynamic_cast<LvBrowserView*>(GetNextView(pos));
    // OpenWorld tells the user about a failed load itself, so nothing is reported here.
    if (view == nullptr || !view->OpenWorld(lpszPathName)) return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

COleServerItem* LvBrowserDoc::OnGetEmbeddedItem() { return new LvBrowserSrvrItem(this); }

CDocObjectServer* LvBrowserDoc::GetDocObjectServer(IOleDocumentSite* pDocSite) { return new CDocObjectServer(this, pDocSite); }

IMPLEMENT_DYNAMIC(LvBrowserSrvrItem, CDocObjectServerItem)

LvBrowserSrvrItem::LvBrowserSrvrItem(LvBrowserDoc* pContainerDoc) : CDocObjectServerItem(pContainerDoc, TRUE) {}

void LvBrowserSrvrItem::Serialize(CArchive& ar) {
    auto* doc = dynamic_cast<COleServerDoc*>(GetDocument());
    // Only the item that stands for the whole document writes the document; for another item
    // nothing is written.
    if (doc != nullptr && doc->GetEmbeddedItem() == this) doc->Serialize(ar);
}

BOOL LvBrowserSrvrItem::OnGetExtent(UINT nDrawAspect, CSize& rSize) {
    if (nDrawAspect != DVASPECT_CONTENT) return CDocObjectServerItem::OnGetExtent(nDrawAspect, rSize);
    // The extent is in hundredths of a millimetre, so this is a square of 30 mm. OnDraw sets the
    // same numbers as its window extent, and the two must change together.
    rSize = CSize{3000, 3000};
    return TRUE;
}

BOOL LvBrowserSrvrItem::OnDraw(CDC* pDC, CSize&) {
    // The extents take effect only in a mode that allows scaling, so the mode is set first. Only
    // the mapping is prepared; nothing is drawn.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    pDC->SetWindowExt(3000, 3000);
    return TRUE;
}

// ---- main frame

IMPLEMENT_DYNCREATE(LvMainFrame, CFrameWnd)

BOOL LvMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // The base class goes first, so that the saved placement overrides the position it chose.
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    auto* app = dynamic_cast<LvApplication*>(AfxGetApp());
    BOOL maximized = FALSE;
    RECT r{};
    if (app != nullptr && app->GetPrevWindowPlacement(maximized, r)) {
        cs.x = r.left;
        cs.y = r.top;
        // The placement is kept as edges while the window wants a size: left 100 and right 900
        // give a width of 800.
        cs.cx = r.right - r.left;
        cs.cy = r.bottom - r.top;
        if (maximized) cs.style |= WS_MAXIMIZE;
    }
    return TRUE;
}

// Builds the bars from the inside out: both toolbars must exist before the rebar can take them in.
// A failed step returns -1, which stops the frame's creation.
int LvMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, barStyle, CRect(), AFX_IDW_TOOLBAR) || !m_wndToolBar.LoadToolBar(128)) return -1;
    if (!m_wndNavBar.CreateEx(this, TBSTYLE_FLAT, barStyle, CRect(), AFX_IDW_TOOLBAR) || !m_wndNavBar.LoadToolBar(15315)) return -1;
    if (!m_wndReBar.Create(this, RBS_BANDBORDERS, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP, AFX_IDW_REBAR) ||
        !m_wndReBar.AddBar(&m_wndToolBar, nullptr, nullptr, RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP) ||
        !m_wndReBar.AddBar(&m_wndNavBar, nullptr, nullptr, RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP))
        return -1;
    // Four empty panes to begin with. The first stays as it is for messages, and the other three
    // get their ids below.
    static const UINT kIndicators[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) || !m_wndStatusBar.SetIndicators(kIndicators, 4))
        return -1;
    // These are ids of navigation commands, used again for the x, y and zoom panes. The view tells
    // the two uses apart by checking whether a status bar is asking, so a change of id here needs
    // one there.
    m_wndStatusBar.SetPaneInfo(1, ombrel::kCmdCancel, 0, 50);
    m_wndStatusBar.SetPaneInfo(2, ombrel::kCmdPrint, 0, 50);
    m_wndStatusBar.SetPaneInfo(3, ombrel::kCmdSelect, 0, 50);
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndNavBar.SetBarStyle(m_wndNavBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndStatusBar.ShowWindow(SW_HIDE);
    return 0;
}

LRESULT LvMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A non-zero wParam means the window is being shown. The message is sent and not posted, so
    // the work for the first showing is done before the base class handles this one.
    if (message == WM_SHOWWINDOW && wParam != 0) SendMessage(ombrel::kMsgFirstShow, 0, 0);
    if (message == ombrel::kMsgFirstShow) {
        // The flag lets this run once; later showings neither stop the splash again nor pull the
        // window to the front.
        if (!m_bActivated) {
            m_bActivated = TRUE;
            if (auto* app = dynamic_cast<LvApplication*>(AfxGetApp())) app->StopSplashing();
            SetForegroundWindow(m_hWnd);
        }
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

// Saves the placement and the bars before the base class runs, since closing may destroy the
// window they are read from.
void LvMainFrame::OnClose() {
    // A frame that is hidden when closed leaves the saved placement as it was.
    if (IsWindowVisible()) {
        WINDOWPLACEMENT wp;
        if (GetWindowPlacement(&wp))
            if (auto* app = dynamic_cast<LvApplication*>(AfxGetApp())) app->SaveWindowPlacement(IsZoomed(), wp.rcNormalPosition);
    }
    SaveBarState("MainFrameBars");
    CFrameWnd::OnClose();
}

void LvMainFrame::ShowStatus(UINT nID) {
    CStringA text;
    // Zero stands for the idle message.
    text.LoadString(nID == 0 ? AFX_IDS_IDLEMESSAGE : nID);
    ShowStatus(text);
}

void LvMainFrame::ShowStatus(const CStringA& text) {
    // The function is static and finds the frame through the application's main window. Before
    // that window exists, or when it is no frame, the text is dropped.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (frame == nullptr || frame->m_hWnd == nullptr) return;
    frame->SetMessageText(text.GetString());
    // Painted at once, because a long call may keep the message loop from painting it.
    if (CWnd* bar = frame->GetMessageBar()) bar->UpdateWindow();
}

// ---- control wrapper

BOOL LvVykLumViewer::Create(LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // The control is made from its class id, which InitInstance has registered by then.
    return CreateControl(vyk::lumviewer::kViewerClsid, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

// This and the wrappers below call the control by dispatch number, so number, argument order and
// argument types must agree with the control. Callers have to expect exceptions from them.
void LvVykLumViewer::Refresh() { InvokeHelper(-550, DISPATCH_METHOD); }
void LvVykLumViewer::CancelLoad() { InvokeHelper(8, DISPATCH_METHOD); }
BOOL LvVykLumViewer::IsLoading() { return CBool(InvokeHelper(9, DISPATCH_METHOD)); }
void LvVykLumViewer::JumpToViewpoint() { InvokeHelper(12, DISPATCH_METHOD); }

BOOL LvVykLumViewer::GetViewpoint(CStringA& name, double& x, double& y, double& zoom) {
    // The name is received in a local string and copied afterwards, while the three numbers are
    // passed by reference to the caller's own variables. UpdateCoordinates sets them afresh when
    // the answer is FALSE.
    std::string n;
    std::vector<Arg> args;
    args.push_back(ByRef(n));
    args.push_back(ByRef(x));
    args.push_back(ByRef(y));
    args.push_back(ByRef(zoom));
    const BOOL ok = CBool(InvokeHelper(13, DISPATCH_METHOD, std::move(args)));
    name = n.c_str();
    return ok;
}

void LvVykLumViewer::RestoreZoom() { InvokeHelper(17, DISPATCH_METHOD); }
BOOL LvVykLumViewer::HasWormholes() { return CBool(InvokeHelper(18, DISPATCH_METHOD)); }

BOOL LvVykLumViewer::CanGoBack(short* pCount) {
    std::int16_t count = 0;
    std::vector<Arg> args;
    // The count is optional: a null pointer sends a missing argument, and the caller gets only the
    // yes or no.
    args.push_back(pCount != nullptr ? ByRef(count) : Arg(vyk::com::Missing()));
    const BOOL ok = CBool(InvokeHelper(19, DISPATCH_METHOD, std::move(args)));
    if (pCount != nullptr) *pCount = count;
    return ok;
}

// The casts here and below fix the width of the number the control receives, whatever size short
// and long have on the platform.
BOOL LvVykLumViewer::GoBack(short count) { return CBool(InvokeHelper(21, DISPATCH_METHOD, {Arg(static_cast<std::int16_t>(count))})); }
void LvVykLumViewer::SetBorder(short width) { InvokeHelper(24, DISPATCH_METHOD, {Arg(static_cast<std::int16_t>(width))}); }
// The comparison makes a true boolean of it, since BOOL is an integer and would be sent as a
// number.
void LvVykLumViewer::SetCaption(BOOL show) { InvokeHelper(26, DISPATCH_METHOD, {Arg(show != FALSE)}); }
CStringA LvVykLumViewer::GetLocation() { return CStringA(CStr(InvokeHelper(29, DISPATCH_METHOD)).c_str()); }
// A null location is sent as an empty string.
void LvVykLumViewer::Open(LPCSTR location) { InvokeHelper(30, DISPATCH_METHOD, {Arg(std::string(location != nullptr ? location : ""))}); }
short LvVykLumViewer::GetMode() { return CInt(InvokeHelper(31, DISPATCH_METHOD)); }
void LvVykLumViewer::SetMode(short mode) { InvokeHelper(32, DISPATCH_METHOD, {Arg(static_cast<std::int16_t>(mode))}); }
short LvVykLumViewer::SetWheelStep(short step) { return CInt(InvokeHelper(34, DISPATCH_METHOD, {Arg(static_cast<std::int16_t>(step))})); }
BOOL LvVykLumViewer::HasSelection() { return CBool(InvokeHelper(35, DISPATCH_METHOD)); }
BOOL LvVykLumViewer::PrintAction(long action) { return CBool(InvokeHelper(37, DISPATCH_METHOD, {Arg(static_cast<std::int32_t>(action))})); }
BOOL LvVykLumViewer::PrintPreview() { return CBool(InvokeHelper(38, DISPATCH_METHOD)); }

BOOL LvVykLumViewer::SetOption(long id, LPCSTR value) {
    // The first of the three arguments is always a Null variant. The value must not be null,
    // because a std::string is built from it.
    return CBool(InvokeHelper(41, DISPATCH_METHOD, {Arg(Variant::Null()), Arg(static_cast<std::int32_t>(id)), Arg(std::string(value))}));
}
