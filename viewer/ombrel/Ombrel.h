// Ombrel, the viewer of the charting family's worlds: application, document, server item, main
// frame and the view that hosts the family's viewer control.
//
// One world at a time in one frame. The view creates the control as a child filling it, opens
// worlds for the document, routes the navigation toolbar's commands to the control, answers its
// events with status texts, a scene history and message boxes, fills the viewpoint and history
// menus the control asks for, shows the mouse's world position and the zoom, and prints the
// world as an enhanced metafile. State: the one application object and its frame; the
// user-interface thread only.
#pragma once

#include "platform/lumviewer/framekit.h"
#include "platform/mfc/docview.h"

#include <string>

namespace ombrel {

// Ombrel's resources (strings, template, accelerators, toolbars) as its own resource module,
// the default one from now on; answers its handle.
HINSTANCE RegisterResources();

// Navigation commands and the view's own ids.
inline constexpr UINT kCmdReload = 32779, kCmdCancel = 32780, kCmdPrint = 32781, kCmdSelect = 32782,
                      kCmdGrab = 32783, kCmdPan = 32784, kCmdZoomIn = 32785, kCmdZoomOut = 32786,
                      kCmdRestoreZoom = 32787, kCmdWormhole = 32788, kCmdBack = 32789, kCmdJumpTo = 30220,
                      kMenuViewpoints = 30221, kMenuHistory = 30105, kCmdHistoryFirst = 30230, kCmdHistoryLast = 30237,
                      kMenuRequest = 30255, kControlId = 1000, kMsgFirstShow = 3481;

} // namespace ombrel

class LvOmbrel : public LvApplication {
    DECLARE_DYNAMIC(LvOmbrel)

public:
    BOOL InitInstance() override;
    CStringA GetAppKeyName() override { return "VykOmbrel"; }
    BOOL InitDocTemplates() override;
    int GetOleAppType() override { return OAT_DOC_OBJECT_SERVER; }
    BOOL StartsWithDocument() override { return TRUE; }
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void OnFileNewCmd() { OnFileNew(); }
    void OnFileOpenCmd() { OnFileOpen(); }
};

class LvBrowserDoc : public COleServerDoc {
    DECLARE_DYNCREATE(LvBrowserDoc)

public:
    LvBrowserDoc();
    ~LvBrowserDoc() override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    CDocObjectServer* GetDocObjectServer(IOleDocumentSite* pDocSite) override;
    // In place, the border and item rectangles are the base's (COleServerDoc).

protected:
    COleServerItem* OnGetEmbeddedItem() override;
};

class LvBrowserSrvrItem : public CDocObjectServerItem {
    DECLARE_DYNAMIC(LvBrowserSrvrItem)

public:
    explicit LvBrowserSrvrItem(LvBrowserDoc* pContainerDoc);
    void Serialize(CArchive& ar) override;
    BOOL OnGetExtent(UINT nDrawAspect, CSize& rSize) override;
    BOOL OnDraw(CDC* pDC, CSize& rSize) override;
};

class LvMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(LvMainFrame)

public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CStatusBar& StatusBar() { return m_wndStatusBar; }
    CToolBar& StandardBar() { return m_wndToolBar; }
    CToolBar& NavigationBar() { return m_wndNavBar; }
    CReBar& ReBar() { return m_wndReBar; }
    // The status text routines: a string by id (0: the idle text), or a text.
    static void ShowStatus(UINT nID);
    static void ShowStatus(const CStringA& text);

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnClose() override;

private:
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndNavBar;
    CReBar m_wndReBar;
    BOOL m_bActivated = FALSE;
};

// The dispatch wrapper of the hosted viewer control: one call per method.
class LvVykLumViewer : public COleControlWnd {
public:
    BOOL Create(LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void Refresh();
    void CancelLoad();
    BOOL IsLoading();
    void JumpToViewpoint();
    BOOL GetViewpoint(CStringA& name, double& x, double& y, double& zoom);
    void RestoreZoom();
    BOOL HasWormholes();
    BOOL CanGoBack(short* pCount);
    BOOL GoBack(short count);
    void SetBorder(short width);
    void SetCaption(BOOL show);
    CStringA GetLocation();
    void Open(LPCSTR location);
    short GetMode();
    void SetMode(short mode);
    short SetWheelStep(short step);
    BOOL HasSelection();
    BOOL PrintAction(long action);
    BOOL PrintPreview();
    BOOL SetOption(long id, LPCSTR value);
};

class LvBrowserView : public CView {
    DECLARE_DYNCREATE(LvBrowserView)

public:
    LvBrowserView();
    ~LvBrowserView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    using CView::OnCmdMsg;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void BeginModalState() { EnableWindow(FALSE); }
    void EndModalState() { EnableWindow(TRUE); }

    // Opens the world at the location for the document; TRUE when it is open.
    BOOL OpenWorld(LPCSTR lpszPath);
    BOOL IsWorldLoaded() const { return m_bWorldLoaded; }
    const CStringList& History() const { return m_history; }
    LvVykLumViewer& Control() { return m_control; }
    // The world's picture as an enhanced metafile (null when no world is loaded), owned by the caller.
    HENHMETAFILE BuildMetafile(CDC* pDC = nullptr);
    // The page rectangle the view's shape takes inside the page's drawing rectangle.
    static CRect FitToPage(const CRect& client, const CRect& page);
    // The coordinate panes' values for a mouse position in the client area.
    void UpdateCoordinates(POINT mouse);
    double CursorX() const { return m_dCursorX; }
    double CursorY() const { return m_dCursorY; }
    double Zoom() const { return m_dZoom; }
    // The step the x pane rounds to for a pixel of s world units.
    static double RoundingStep(double s);

    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

private:
    void OnEvent(AFX_EVENT* pEvent);
    BOOL ExtendMenu(UINT nID, CMenu* pMenu);
    void ReportError(const CStringA& text);
    // Commands and their states.
    void OnReload();
    void OnCancel();
    void OnPrintCmd();
    void OnModeCmd(UINT nID);
    void OnRestoreZoom();
    void OnBack();
    void OnJumpTo();
    void OnHistoryItem(UINT nID);
    void OnPageSetup();
    void OnPrintPreview();
    void OnUpdateReload(CCmdUI* pCmdUI);
    void OnUpdateCancel(CCmdUI* pCmdUI);
    void OnUpdateSelect(CCmdUI* pCmdUI);
    void OnUpdateGrab(CCmdUI* pCmdUI);
    void OnUpdatePan(CCmdUI* pCmdUI);
    void OnUpdateZoomIn(CCmdUI* pCmdUI);
    void OnUpdateZoomOut(CCmdUI* pCmdUI);
    void OnUpdateRestoreZoom(CCmdUI* pCmdUI);
    void OnUpdateWormhole(CCmdUI* pCmdUI);
    void OnUpdateBack(CCmdUI* pCmdUI);
    void OnUpdateJumpTo(CCmdUI* pCmdUI);
    void OnUpdateCoordX(CCmdUI* pCmdUI);
    void OnUpdateCoordY(CCmdUI* pCmdUI);
    void OnUpdateCoordZoom(CCmdUI* pCmdUI);
    void UpdateMode(CCmdUI* pCmdUI, short mode);

    LvVykLumViewer m_control;
    BOOL m_bWorldLoaded = FALSE;
    BOOL m_bErrorReported = FALSE;
    CStringList m_history{10};
    double m_dCursorX = 0;
    double m_dCursorY = 0;
    double m_dZoom = 1.0;
};
