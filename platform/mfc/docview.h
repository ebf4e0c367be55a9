// The framework's document/view architecture: application, document templates, documents, frame
// windows with control bars and status text, views with printing, command routing and the
// update of command states, device-context wrappers, and hosted controls.
//
// Stands in for the framework's single-document programs. Frames and views are windows with a
// window procedure (CWndChild.cpp), so what they and their children paint lands on drawing
// surfaces that can be dumped. Commands travel as in the framework: a frame offers a command to
// its active view (which offers it to its document), then to itself, then to the application;
// command-state updates (CCmdUI) travel the same way. Keys reach CWinApp::ProcessKey, which asks
// PreTranslateMessage (the main frame's accelerator table) before the focused window gets them.
// State: per object, plus the process's application object, accelerator tables, control classes
// and print-dialog answers; user-interface thread only. Differences from Windows: no menus bars
// or toolbar images (bars keep their button ids and styles), no window borders (the client area
// is the window), printing goes to the default printer's spool folder as one SVG and one PNG per
// page, laid out by the page setup kept in the application's profile, the print preview is a
// window over the view that plays the pages back, and the print dialog's answer is queued by the
// caller (unattended: the whole document).
#pragma once

#include "platform/com/dispatch.h"
#include "platform/gdi/metafile.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/module.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

// Command ids of the framework.
#define ID_FILE_NEW 0xE100u
#define ID_FILE_OPEN 0xE101u
#define ID_FILE_PAGE_SETUP 0xE105u
#define ID_FILE_PRINT_SETUP 0xE106u
#define ID_FILE_PRINT 0xE107u
#define ID_FILE_PRINT_DIRECT 0xE108u
#define ID_FILE_PRINT_PREVIEW 0xE109u
#define ID_APP_ABOUT 0xE140u
// The print preview's commands.
#define AFX_ID_PREVIEW_CLOSE 0xE300u
#define AFX_ID_PREVIEW_NUMPAGE 0xE301u
#define AFX_ID_PREVIEW_NEXT 0xE302u
#define AFX_ID_PREVIEW_PREV 0xE303u
#define AFX_ID_PREVIEW_PRINT 0xE304u
#define AFX_ID_PREVIEW_ZOOMIN 0xE305u
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306u
// Papers and orientations of a page setup (the printer's device mode values).
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define ID_CONTEXT_HELP 0xE145u
#define ID_HELP 0xE146u
#define ID_NEXT_PANE 0xE150u
#define ID_PREV_PANE 0xE151u
#define ID_SEPARATOR 0u
#define AFX_IDW_TOOLBAR 0xE800u
#define AFX_IDW_STATUS_BAR 0xE801u
#define AFX_IDW_REBAR 0xE804u
#define AFX_IDW_PANE_FIRST 0xE900u
#define AFX_IDS_APP_TITLE 0xE000u
#define AFX_IDS_IDLEMESSAGE 0xE001u

// Command notification codes: a command, and the question whether it is enabled.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

#define WM_CLOSE 0x0010u
#define WM_SHOWWINDOW 0x0018u
#define WM_HELP 0x0053u
#define WM_KEYUP 0x0101u
#define WM_RBUTTONDOWN 0x0204u
#define WM_SETMESSAGESTRING 0x0362u

#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_EX_CLIENTEDGE 0x00000200u
#define FWS_ADDTOTITLE 0x00008000u

// Control bar, toolbar and rebar styles.
#define CBRS_ALIGN_TOP 0x1000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_TOP CBRS_ALIGN_TOP
#define CBRS_BOTTOM CBRS_ALIGN_BOTTOM
#define CBRS_TOOLTIPS 0x0010u
#define CBRS_FLYBY 0x0020u
#define TBSTYLE_FLAT 0x0800u
#define RBS_BANDBORDERS 0x0400u
#define RBBS_FIXEDBMP 0x0020u
#define RBBS_GRIPPERALWAYS 0x0080u
#define SBPS_NORMAL 0x0000u

// Virtual keys and accelerator flags.
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_INSERT 0x2D
#define VK_F1 0x70
#define VK_F6 0x75
#define FVIRTKEY 0x01u
#define FSHIFT 0x04u
#define FCONTROL 0x08u

#define DVASPECT_CONTENT 1u
#define OAT_DOC_OBJECT_SERVER 4

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CWinApp;
class CControlBar;
class CStatusBar;
class CPrintInfo;
struct AFX_CMDHANDLERINFO;
using LPCREATESTRUCT = CREATESTRUCT*;

// What a command-state update asks of a handler, for a command id.
class CCmdUI {
public:
    UINT m_nID = 0;
    CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr;
    // The answer: set once a handler has spoken.
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bTextChanged = FALSE;
    CStringA m_strText;

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetText(LPCSTR lpszText);
};

namespace vyk::mfc {

// One row of a command table: a command (or a range, whose handler receives the id), or the
// update handler of a command.
template <class T>
struct CommandEntry {
    UINT first = 0;
    UINT last = 0;
    void (T::*command)() = nullptr;
    void (T::*commandRange)(UINT) = nullptr;
    void (T::*update)(CCmdUI*) = nullptr;
};
template <class T>
CommandEntry<T> OnCommand(UINT id, void (T::*fn)()) {
    return CommandEntry<T>{id, id, fn, nullptr, nullptr};
}
template <class T>
CommandEntry<T> OnCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    return CommandEntry<T>{first, last, nullptr, fn, nullptr};
}
template <class T>
CommandEntry<T> OnUpdateCommandUI(UINT id, void (T::*fn)(CCmdUI*)) {
    return CommandEntry<T>{id, id, nullptr, nullptr, fn};
}
// Runs the first entry that takes the command (nCode CN_COMMAND) or its update (CN_UPDATE_COMMAND_UI,
// pExtra the CCmdUI); FALSE when none does.
// With pHandlerInfo given, a command is only looked for, not run.
template <class T, std::size_t N>
BOOL RouteCommand(T* self, const CommandEntry<T> (&table)[N], UINT nID, int nCode, void* pExtra,
                  AFX_CMDHANDLERINFO* pHandlerInfo = nullptr) {
    for (const CommandEntry<T>& e : table) {
        if (nID < e.first || nID > e.last) continue;
        if (nCode == CN_COMMAND && pHandlerInfo != nullptr && (e.command != nullptr || e.commandRange != nullptr)) return TRUE;
        if (nCode == CN_COMMAND && e.command != nullptr) return (self->*e.command)(), TRUE;
        if (nCode == CN_COMMAND && e.commandRange != nullptr) return (self->*e.commandRange)(nID), TRUE;
        if (nCode == CN_UPDATE_COMMAND_UI && e.update != nullptr) return (self->*e.update)(static_cast<CCmdUI*>(pExtra)), TRUE;
    }
    return FALSE;
}

// An accelerator table of a module: key, flags (FVIRTKEY, FSHIFT, FCONTROL) and command.
struct Accel {
    BYTE fVirt = FVIRTKEY;
    WORD key = 0;
    WORD cmd = 0;
};
void RegisterAccelerators(HINSTANCE hModule, UINT nID, std::vector<Accel> table);
bool FindAccelerators(HINSTANCE hModule, UINT nID, std::vector<Accel>& out);

// A toolbar resource: button size and command ids (ID_SEPARATOR for a gap).
struct ToolBarResource {
    int width = 16;
    int height = 15;
    std::vector<UINT> buttons;
};
void RegisterToolBar(HINSTANCE hModule, UINT nID, ToolBarResource bar);

// The print dialog's answer for the next DoPreparePrinting: OK or cancel, and the range chosen.
struct PrintDialogAnswer {
    bool ok = true;
    bool selection = false;
};
void QueuePrintDialogAnswer(PrintDialogAnswer answer);
// What the last print dialog offered (for tests).
struct ShownPrintDialog {
    bool shown = false;
    bool selectionOffered = false;
    bool selectionPreselected = false;
};
const ShownPrintDialog& LastPrintDialog();
// Documents printed through a view: their files in the spool folder, one SVG and one PNG a page.
struct PrintedJob {
    std::string title;
    std::vector<std::string> pages;  // SVG paths; the PNG sits beside each
};
const std::vector<PrintedJob>& PrintedJobs();
// The page setup printing lays pages out with: paper, orientation and margins. It is kept in the
// application's profile (section "Page Setup"), or in the process while there is no application.
struct PageSetup {
    short paper = DMPAPER_LETTER;
    short orientation = DMORIENT_PORTRAIT;
    RECT margins{750, 750, 750, 750};  // left, top, right, bottom in thousandths of an inch
    bool operator==(const PageSetup& o) const {
        return paper == o.paper && orientation == o.orientation && margins.left == o.margins.left &&
               margins.top == o.margins.top && margins.right == o.margins.right && margins.bottom == o.margins.bottom;
    }
};
// The papers offered, in order, with their names and portrait sizes in thousandths of an inch.
struct Paper {
    short id;
    const char* name;
    SIZE size;
};
const std::vector<Paper>& Papers();
// Why pages cannot be laid out with the setup (an unknown paper or orientation, a negative margin,
// margins that leave less than half an inch to draw in); empty when they can.
std::string CheckPageSetup(const PageSetup& setup);
PageSetup CurrentPageSetup();
// Keeps the setup for every later print and preview; false (nothing kept) when CheckPageSetup objects.
bool SetPageSetup(const PageSetup& setup);
// A page as the setup lays it out at perInch device pixels an inch: the sheet, and the drawing
// rectangle inside its margins that a view is given (CPrintInfo::m_rectDraw).
struct PageLayout {
    CSize sheet;
    CRect draw;
};
PageLayout LayOutPage(const PageSetup& setup, int perInch);
// The largest rectangle of shape's proportions at the top left of page: the full width when the
// shape is at least as wide for its height as the page, else the full height.
CRect FitShape(const CRect& shape, const CRect& page);

// Draws page number (from 1) into the drawing rectangle; false when there is no such page.
using PagePainter = std::function<bool(CDC&, const CRect&, UINT)>;
// Prints on the default printer: page draws each page in turn until it answers false (that page
// is not printed); finished runs after the last. Pages are laid out by the current page setup and
// each is written to the spool folder; false (after a message) when none could be.
bool PrintPages(const std::string& title, const PagePainter& page, const std::function<void()>& finished = {});
// Forgets the queued answers, the jobs and the page setup kept in the process.
void ResetPrinting();

// Hosted control classes by class id ("{...}"); see ControlClass below.
struct ControlClass;
void RegisterControlClass(const std::string& clsid, std::shared_ptr<ControlClass> cls);
void UnregisterControlClass(const std::string& clsid);

} // namespace vyk::mfc

// The framework's list of strings, oldest first; a position is an index from 1 (0: none).
class CStringList : public CObject {
public:
    using POSITION = std::size_t;
    explicit CStringList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_items.size()); }
    BOOL IsEmpty() const { return m_items.empty(); }
    POSITION AddTail(const CStringA& s) { m_items.push_back(s); return m_items.size(); }
    CStringA RemoveHead() { CStringA s = m_items.front(); m_items.erase(m_items.begin()); return s; }
    void RemoveAll() { m_items.clear(); }
    POSITION GetHeadPosition() const { return m_items.empty() ? 0 : 1; }
    const CStringA& GetNext(POSITION& rPosition) const {
        const CStringA& s = m_items[rPosition - 1];
        rPosition = rPosition < m_items.size() ? rPosition + 1 : 0;
        return s;
    }
    INT_PTR GetBlockSize() const { return m_nBlockSize; }

private:
    INT_PTR m_nBlockSize;
    std::vector<CStringA> m_items;
};

// The base of command routing for documents and applications (windows route through CWnd's
// one-argument form as well).
class CCmdRouter : public CCmdTarget {
public:
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
};

class CDocument : public CCmdRouter {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
    BOOL IsModified() const { return m_bModified; }
    void SetPathName(LPCSTR lpszPathName) { m_strPathName = lpszPathName; }
    const CStringA& GetPathName() const { return m_strPathName; }
    void SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle; }
    const CStringA& GetTitle() const { return m_strTitle; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Views in the order they were added; the position is an index from 1 (0: the end).
    using POSITION = std::size_t;
    POSITION GetFirstViewPosition() const { return m_viewList.empty() ? 0 : 1; }
    CView* GetNextView(POSITION& rPosition) const;
    void AddView(CView* pView);
    void RemoveView(CView* pView);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    friend class CDocTemplate;
    BOOL m_bModified = FALSE;
    CStringA m_strPathName;
    CStringA m_strTitle;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
};

// What an OLE server document serves: its embedded item.
class COleServerItem : public CCmdTarget {
    DECLARE_DYNAMIC(COleServerItem)

public:
    COleServerItem(CDocument* pServerDoc, BOOL bAutoDelete);
    CDocument* GetDocument() const { return m_pDocument; }
    BOOL IsAutoDelete() const { return m_bAutoDelete; }
    // The item's size for an aspect, in HIMETRIC; FALSE when it has none.
    virtual BOOL OnGetExtent(UINT nDrawAspect, CSize& rSize);
    virtual BOOL OnDraw(CDC* pDC, CSize& rSize) = 0;

private:
    CDocument* m_pDocument;
    BOOL m_bAutoDelete;
};

// The server item of a document-object server.
class CDocObjectServerItem : public COleServerItem {
    DECLARE_DYNAMIC(CDocObjectServerItem)

public:
    using COleServerItem::COleServerItem;
};

// What a container lends an object active in place for its tools: space around the container's
// frame or document window, asked for and taken as the four border thicknesses.
struct IOleInPlaceUIWindow : IUnknown {
    static constexpr IID kIid{0x00000115, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    virtual HRESULT GetBorder(RECT* lprectBorder) = 0;
    virtual HRESULT RequestBorderSpace(const RECT* pborderwidths) = 0;
    virtual HRESULT SetBorderSpace(const RECT* pborderwidths) = 0;
};
// A container's site for a document object: asked to activate the object (a null view: the
// object makes its own).
struct IOleDocumentSite : IUnknown {
    static constexpr IID kIid{0xB722BCC7, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};
    virtual HRESULT ActivateMe(IUnknown* pViewToActivate) = 0;
};

class COleServerDoc;

// A server document seen by a document-object container through its site; holds the site
// while it lives.
class CDocObjectServer : public CCmdTarget {
    DECLARE_DYNAMIC(CDocObjectServer)

public:
    CDocObjectServer(COleServerDoc* pOwner, IOleDocumentSite* pDocSite = nullptr);
    ~CDocObjectServer() override;
    COleServerDoc* GetDocument() const { return m_pOwner; }
    IOleDocumentSite* GetDocumentSite() const { return m_pDocSite.get(); }
    // Asks the site to activate the document; FALSE without a site or when the site refuses.
    BOOL ActivateDocObject();

private:
    COleServerDoc* m_pOwner;
    vyk::com::ComPtr<IOleDocumentSite> m_pDocSite;
};

// A document a container can embed. The application's OLE libraries are locked while such a
// document lives (AfxOleLockApp / AfxOleUnlockApp count the locks).
class COleServerDoc : public CDocument {
    DECLARE_DYNAMIC(COleServerDoc)

public:
    ~COleServerDoc() override;
    // The embedded item (made by OnGetEmbeddedItem on first use, kept by the document).
    COleServerItem* GetEmbeddedItem();
    // The document-object server for a container's site, owned by the caller; null when the
    // document is not served as a document object (the base).
    virtual CDocObjectServer* GetDocObjectServer(IOleDocumentSite* pDocSite);
    // Active in place: the container gives the object's position and the part of it that shows;
    // the base puts the frame of the document's first view on the visible part.
    virtual void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect);
    // Active in place: the container's frame (bFrame) or document window offers the border
    // lpRectBorder; the base asks lpUIWindow for the space the frame's visible bars need and,
    // when granted, takes it and lays the bars out in the border; otherwise takes no space. A
    // document window gets no bars.
    virtual void OnResizeBorder(LPCRECT lpRectBorder, IOleInPlaceUIWindow* lpUIWindow, BOOL bFrame);

protected:
    virtual COleServerItem* OnGetEmbeddedItem() = 0;

private:
    std::unique_ptr<COleServerItem> m_pEmbeddedItem;
};
void AfxOleLockApp();
void AfxOleUnlockApp();
namespace vyk::mfc {
int OleAppLocks();
}

// What a view is given to print with.
class CPrintInfo {
public:
    BOOL m_bPreview = FALSE;
    BOOL m_bDirect = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw;  // the page's drawing rectangle (device units)
    // The print dialog: whether it offers and preselects the selection range (PD_NOSELECTION,
    // PD_SELECTION), and what the person chose.
    struct {
        DWORD Flags = 0;
    } m_pd;
    BOOL PrintSelection() const { return m_bSelectionChosen; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }

private:
    friend class CView;
    BOOL m_bSelectionChosen = FALSE;
    UINT m_nMaxPage = 1;
};
#define PD_SELECTION 0x00000001u
#define PD_NOSELECTION 0x00000004u

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    CView();
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    using CWnd::OnCmdMsg;
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    BOOL OnCmdMsg(UINT nID) override;

    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnInitialUpdate() {}
    // Printing: the framework's print loop (ID_FILE_PRINT) and its steps; the print preview
    // (ID_FILE_PRINT_PREVIEW) runs the same steps for each page it shows.
    void OnFilePrint();
    void OnFilePrintPreview();
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrepareDC(CDC*, CPrintInfo* = nullptr) {}
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);

protected:
    friend class CDocument;
    friend class CFrameWnd;
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    CDocument* m_pDocument = nullptr;
};

// The print preview: the pages as printing lays them out (the current page setup), drawn by the
// same painter and shown over the frame's view until closed. Its commands (AFX_ID_PREVIEW_*) come
// through the frame, which offers them to the preview first, and from its keys: Page Down and
// Page Up next and previous page, + and - zoom, arrows move a zoomed page, Escape closes. Print
// closes the preview and runs the print it was given. Zoom 0 fits the page (or two pages) into
// the window, 1 shows it at its printed size, 2 at twice that.
class CPreviewView : public CWnd {
public:
    // Shows the preview in the frame in place of its view (an earlier preview closes first);
    // null, after a message, when there is no page to show.
    static CPreviewView* Show(CFrameWnd* pFrame, const std::string& title, const vyk::mfc::PagePainter& page,
                              std::function<void()> print, std::function<void()> closed = {});
    ~CPreviewView() override;
    UINT GetPageCount() const { return static_cast<UINT>(m_pages.size()); }
    UINT GetCurrentPage() const { return m_nCurrent; }
    UINT GetPagesShown() const { return m_nShown; }
    int GetZoom() const { return m_nZoom; }
    const vyk::mfc::PageLayout& Layout() const { return m_layout; }
    // Page n (from 1) as recorded for the preview, null outside the pages.
    HENHMETAFILE PageMetafile(UINT n) const { return n >= 1 && n <= m_pages.size() ? m_pages[n - 1] : nullptr; }
    // The window rectangle sheet i (0 or 1) of those shown takes at the zoom.
    CRect SheetRect(UINT i) const;
    using CWnd::OnCmdMsg;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Close();

private:
    CPreviewView() = default;
    void Paint(CDC& dc);
    void Command(UINT nID);
    bool Enabled(UINT nID) const;
    CFrameWnd* m_pFrame = nullptr;
    std::vector<HENHMETAFILE> m_pages;
    vyk::mfc::PageLayout m_layout;
    UINT m_nCurrent = 1;
    UINT m_nShown = 1;
    int m_nZoom = 0;
    POINT m_scroll{0, 0};  // how far a zoomed page is moved, in window pixels
    std::function<void()> m_print;
    std::function<void()> m_closed;
};

// Frames' creation context: the view class to make and the document it shows.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

// Bars docked in a frame: toolbars and rebars at the top in creation order, the status bar at
// the bottom.
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)

public:
    ~CControlBar() override;
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }
    // Visibility as the frame lays bars out.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsVisible() const { return m_bVisible; }
    // Asks the frame's command routing for the state of each item.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget) = 0;

protected:
    friend class CFrameWnd;
    BOOL CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, int height);
    DWORD m_dwBarStyle = 0;
    BOOL m_bVisible = TRUE;
    CFrameWnd* m_pDockSite = nullptr;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)

public:
    struct Button {
        UINT id;
        BOOL enabled = TRUE;
        BOOL checked = FALSE;
    };
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID);
    // The toolbar resource of the default resource module; FALSE when it has none.
    BOOL LoadToolBar(UINT nIDResource);
    DWORD GetCtrlStyle() const { return m_dwCtrlStyle; }
    const std::vector<Button>& Buttons() const { return m_buttons; }
    CSize GetButtonSize() const { return m_sizeButton; }
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;

private:
    DWORD m_dwCtrlStyle = 0;
    CSize m_sizeButton;
    std::vector<Button> m_buttons;
};

class CReBar : public CControlBar {
    DECLARE_DYNAMIC(CReBar)

public:
    struct Band {
        CWnd* child;
        DWORD style;
    };
    BOOL Create(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID);
    BOOL AddBar(CWnd* pBar, LPCSTR pszText = nullptr, void* pbmp = nullptr, DWORD dwStyle = RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP);
    const std::vector<Band>& Bands() const { return m_bands; }
    DWORD GetCtrlStyle() const { return m_dwCtrlStyle; }
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;

private:
    DWORD m_dwCtrlStyle = 0;
    std::vector<Band> m_bands;
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)

public:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CStringA text;
        BOOL enabled = TRUE;
        int check = 0;
    };
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText);
    CStringA GetPaneText(int nIndex) const;
    const std::vector<Pane>& Panes() const { return m_panes; }
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;

private:
    std::vector<Pane> m_panes;
};

struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition{0, 0};
    POINT ptMaxPosition{0, 0};
    RECT rcNormalPosition{0, 0, 0, 0};
};

class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Makes the frame window (its accelerators are table nIDResource of the resource module).
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    using CWnd::OnCmdMsg;
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    BOOL OnCmdMsg(UINT nID) override;

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    CDocument* GetActiveDocument() const;
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);
    const CStringA& GetMessageText() const { return m_strMessage; }
    // The bar that shows the message text (AFX_IDW_STATUS_BAR), or null.
    CWnd* GetMessageBar() const;
    CControlBar* GetControlBar(UINT nID) const;
    const std::vector<CControlBar*>& ControlBars() const { return m_bars; }
    void RecalcLayout();
    // Lays the visible bars out inside area (toolbars and rebars from the top, the status bar
    // from the bottom) and answers what remains (its bottom above its top when the bars need
    // more than area holds); with bQuery the bars stay where they are.
    RECT RepositionBars(const RECT& area, BOOL bQuery);
    // Bar visibility in the application's profile under the section named.
    void SaveBarState(LPCSTR lpszProfileName) const;
    // Every bar's command states (what the framework's idle time does).
    void OnUpdateControlBars();
    void ActivateFrame(int nCmdShow = -1);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const { return (m_dwStyle & WS_VISIBLE) != 0; }
    BOOL IsZoomed() const { return m_bZoomed; }
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    const std::vector<vyk::mfc::Accel>& Accelerators() const { return m_accel; }
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    // The print preview shown in place of the view, or null.
    CPreviewView* GetPreview() const { return m_pPreview.get(); }

protected:
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnClose();

    CView* m_pViewActive = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    CStringA m_strMessage;
    std::vector<CControlBar*> m_bars;
    std::vector<vyk::mfc::Accel> m_accel;
    BOOL m_bZoomed = FALSE;
    std::unique_ptr<CView> m_pOwnedView;

private:
    friend class CPreviewView;
    std::unique_ptr<CPreviewView> m_pPreview;
};

class CDocTemplate : public CCmdRouter {
    DECLARE_DYNAMIC(CDocTemplate)

public:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass);
    ~CDocTemplate() override;
    UINT GetResourceId() const { return m_nIDResource; }
    // The template string's parts (windowTitle, docName, fileNewName, filterName, filterExt,
    // regFileTypeId, regFileTypeName), "\n"-separated in string nIDResource.
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    BOOL GetDocString(CStringA& rString, DocStringIndex index) const;
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName) = 0;

protected:
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* pDoc);
    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
};

// One document at a time, in one frame that the template keeps.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)

public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    // Null path: a new document. The frame is made on first use; a document that fails to open
    // leaves the frame and its previous (empty) document.
    CDocument* OpenDocumentFile(LPCSTR lpszPathName) override;
    CDocument* GetDocument() const { return m_pOnlyDoc.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame.get(); }

private:
    std::unique_ptr<CDocument> m_pOnlyDoc;
    std::unique_ptr<CFrameWnd> m_pFrame;
};

class CWinApp : public CCmdRouter {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    CStringA m_pszAppName;
    CStringA m_pszRegistryKey;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // FALSE: the message goes on to its window. The base translates the main frame's accelerators.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // A key pressed by the person: PreTranslateMessage, then the focused window's WM_KEYDOWN.
    void ProcessKey(int vk, bool ctrl = false, bool shift = false);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void AddDocTemplate(CDocTemplate* pTemplate);
    CDocTemplate* GetFirstDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front().get(); }
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    void OnFileNew();
    // The file dialog (the template's filter) names a file, which is opened; the answer is
    // queued with vyk::mfc::QueueFileDialogAnswer (none: cancelled).
    void OnFileOpen();
    void OnHelp();

    void SetRegistryKey(LPCSTR lpszRegistryKey) { m_pszRegistryKey = lpszRegistryKey; }
    // Settings under HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section>.
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const;
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) const;
    CStringA GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = "") const;
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) const;

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
namespace vyk::mfc {
// The file the next file-open dialog answers with (empty: cancel).
void QueueFileDialogAnswer(std::string path);
// The filter the last file dialog showed.
const std::string& LastFileDialogFilter();
} // namespace vyk::mfc

// A hosted control's event as it reaches the container's command routing (nCode CN_EVENT).
#define CN_EVENT (-6)
struct AFX_EVENT {
    vyk::com::DISPID m_dispid = 0;
    DISPPARAMS* m_pDispParams = nullptr;
};
// Offers a command, update, event or notification to a frame's or view's routing; FALSE when the
// window routes nothing or nobody took it.
BOOL AfxRouteCmdMsg(CWnd* pTarget, UINT nID, int nCode, void* pExtra);

// The error a control's dispatch call raised, with the control's description.
class COleDispatchException : public CException {
    DECLARE_DYNAMIC(COleDispatchException)

public:
    COleDispatchException(std::string description, long scode);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    using CException::GetErrorMessage;
    std::string m_strDescription;
    long m_scError;
};

// The wrapper window of a hosted control: made by the control class's factory, called through
// the control's dispatch interface. A failed call throws COleDispatchException*.
class COleControlWnd : public CWnd {
    DECLARE_DYNAMIC(COleControlWnd)

public:
    ~COleControlWnd() override;
    BOOL CreateControl(const std::string& clsid, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The control's own window object (null before CreateControl).
    CWnd* GetControlWindow() const { return m_pControl; }
    HWND GetSafeHwnd() const { return m_pControl != nullptr ? m_pControl->m_hWnd : nullptr; }
    IDispatch* GetControlDispatch() const { return m_pDispatch.get(); }
    // The control's IUnknown (for QueryInterface of its other interfaces); null when none.
    IUnknown* GetControlUnknown() const { return m_pDispatch.get(); }
    // One call: the arguments in order (by-reference ones through vyk::com::ByRef).
    vyk::com::Variant InvokeHelper(vyk::com::DISPID dwDispID, WORD wFlags, std::vector<vyk::com::Arg> args = {});
    void SetWindowPos(int x, int y, int cx, int cy);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    CWnd* SetFocus();

private:
    CWnd* m_pControl = nullptr;
    vyk::com::ComPtr<IDispatch> m_pDispatch;
};

// What an embedded object answers: its object and its drawing into a context.
#define OLE_E_BLANK static_cast<HRESULT>(0x80040007L)
struct DVTARGETDEVICE {
    DWORD tdSize = sizeof(DVTARGETDEVICE);
};
struct RECTL {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct IOleObject : IUnknown {
    static constexpr IID kIid{0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
};
struct IViewObject : IUnknown {
    static constexpr IID kIid{0x0000010D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // Draws aspect dwDrawAspect into hdcDraw, fitting lprcBounds; ptd/hdcTargetDev name the device
    // the drawing is meant for (a printer), OLE_E_BLANK when the object cannot draw for it.
    virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                         HDC hdcDraw, const RECTL* lprcBounds, const RECTL* lprcWBounds) = 0;
};

namespace vyk::mfc {
// A control class: makes the control's window (owned by the caller) and answers its dispatch.
struct ControlClass {
    virtual ~ControlClass() = default;
    virtual CWnd* Create(CWnd* pParent, DWORD dwStyle, const RECT& rect, UINT nID, vyk::com::ComPtr<IDispatch>& dispatch) = 0;
};
} // namespace vyk::mfc

// Makes the controls that windows host. The framework's own manager makes them from the
// registered control classes; a program may put one of its own in its place.
class COccManager {
public:
    virtual ~COccManager();
    // The control's window (owned by the caller) with its dispatch; null when it cannot be made.
    virtual CWnd* CreateControl(const std::string& clsid, CWnd* pParent, DWORD dwStyle, const RECT& rect, UINT nID,
                                vyk::com::ComPtr<IDispatch>& dispatch);
};
// Hosted controls are made by pManager from now on (null: the framework's own manager); the
// caller keeps pManager alive while it is in place.
void AfxEnableControlContainer(COccManager* pManager = nullptr);
