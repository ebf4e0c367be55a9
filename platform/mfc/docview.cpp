// The document/view architecture over windows with a window procedure.
#include "platform/mfc/docview.h"

#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/drawing.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Runs a document, view and frame application whose views, bars and frames share one window class.
// A template creates a document and a frame; the frame creates its view while its own window is
// being made. Commands go from the frame to an open preview, the active view, that view's document
// and last the application, until one answers. Printing and preview use the same page painter and
// layout, one writing files, the other recording metafiles to show. Registered resources, queued
// dialog answers and the current application sit in one state object behind D(). Destructors
// unhook objects from their partners.
constexpr const char* kFrameClass = "AfxFrameOrView";

// State shared by the free functions and classes below. Resources are keyed by module and id
// together, so two modules can use the same number for different tables. The two queues hold
// prepared answers to dialogs, taken from the front in the order they were added.
struct DocViewState {
    CWinApp* app = nullptr;
    std::map<std::pair<HINSTANCE, UINT>, std::vector<vyk::mfc::Accel>> accelerators;
    std::map<std::pair<HINSTANCE, UINT>, vyk::mfc::ToolBarResource> toolbars;
    std::deque<vyk::mfc::PrintDialogAnswer> printAnswers;
    vyk::mfc::ShownPrintDialog lastPrintDialog;
    std::vector<vyk::mfc::PrintedJob> jobs;
    // Keyed by class id in lower case, so a lookup has to go through Lower just as the
    // registration does.
    std::map<std::string, std::shared_ptr<vyk::mfc::ControlClass>> controls;
    std::deque<std::string> fileAnswers;
    std::string lastFilter;
    int oleLocks = 0;
    // Borrowed, not owned: the manager passed to AfxEnableControlContainer has to outlive its use.
    // While this is null, COleControlWnd::CreateControl uses a manager of its own.
    COccManager* occManager = nullptr;
    vyk::mfc::PageSetup pageSetup;  // while there is no application to keep it
};

// A function-local static is built on first use, so constructors of global objects in other source
// files can reach it whatever their order. A global application object that calls this from its
// constructor is also destroyed before the state is.
DocViewState& D() {
    static DocViewState s;
    return s;
}

// Frames and views share one window class, registered when first needed (tests reset the table).
void EnsureFrameClass() {
    WNDCLASS wc;
    if (GetClassInfo(nullptr, kFrameClass, &wc)) return;
    wc.style = CS_GLOBALCLASS;
    wc.lpszClassName = kFrameClass;
    AfxRegisterClass(&wc);
}

std::u16string Wide(LPCSTR s) { return vyk::mfc::Utf8ToUtf16(s != nullptr ? s : ""); }

std::string Lower(std::string s) {
    // The cast through unsigned char matters: std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A command's state as the frame's routing answers it; a command nobody handles is disabled.
void UpdateItem(CFrameWnd* pTarget, UINT id, CWnd* pOther, BOOL& enabled, int& check, CStringA* text) {
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_pOther = pOther;
    // First question: does a handler want to set the state itself? A handler that answers without
    // calling Enable has left the enabled state open, so the second question below is still asked.
    const BOOL answered = pTarget->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    // The second question is whether the command would be handled at all. The non-null last
    // argument turns the call into a query that runs nothing. The address of ui serves as a mere
    // marker: the preview and the application test it for null without reading through it, and a
    // new override has to do the same.
    if (answered && ui.m_bEnableChanged) enabled = ui.m_bEnabled;
    else enabled = pTarget->OnCmdMsg(id, CN_COMMAND, nullptr, reinterpret_cast<AFX_CMDHANDLERINFO*>(&ui));
    // The check mark is taken even when nobody answered, so a mark set by an earlier update does
    // not linger.
    check = ui.m_nCheck;
    if (text != nullptr && ui.m_bTextChanged) *text = ui.m_strText;
}

// Builds the path below HKEY_CURRENT_USER: with registry key K, application name A and section
// Page Setup it gives Software\K\A\Page Setup. Renaming the application therefore moves it to a
// fresh, empty set of settings.
std::string ProfileKey(const CWinApp& app, LPCSTR section) {
    return "Software\\" + std::string(app.m_pszRegistryKey.GetString()) + "\\" + app.m_pszAppName.GetString() + "\\" +
           (section != nullptr ? section : "");
}

} // namespace

namespace vyk::mfc {

// Registering the same module and id again replaces the earlier table.
void RegisterAccelerators(HINSTANCE hModule, UINT nID, std::vector<Accel> table) { D().accelerators[{hModule, nID}] = std::move(table); }

// The table is copied into out. When nothing is registered, out keeps what it held, which
// LoadFrame relies on when a frame has no accelerators of its own.
bool FindAccelerators(HINSTANCE hModule, UINT nID, std::vector<Accel>& out) {
    auto it = D().accelerators.find({hModule, nID});
    if (it == D().accelerators.end()) return false;
    out = it->second;
    return true;
}

void RegisterToolBar(HINSTANCE hModule, UINT nID, ToolBarResource bar) { D().toolbars[{hModule, nID}] = std::move(bar); }

void QueuePrintDialogAnswer(PrintDialogAnswer answer) { D().printAnswers.push_back(answer); }
const ShownPrintDialog& LastPrintDialog() { return D().lastPrintDialog; }
const std::vector<PrintedJob>& PrintedJobs() { return D().jobs; }
// Resets the page setup held here as well. A setup stored while an application exists lives in
// that application's profile and stays as it is.
void ResetPrinting() {
    D().printAnswers.clear();
    D().lastPrintDialog = ShownPrintDialog{};
    D().jobs.clear();
    D().pageSetup = PageSetup{};
}

void RegisterControlClass(const std::string& clsid, std::shared_ptr<ControlClass> cls) { D().controls[Lower(clsid)] = std::move(cls); }
void UnregisterControlClass(const std::string& clsid) { D().controls.erase(Lower(clsid)); }

void QueueFileDialogAnswer(std::string path) { D().fileAnswers.push_back(std::move(path)); }
const std::string& LastFileDialogFilter() { return D().lastFilter; }
int OleAppLocks() { return D().oleLocks; }

} // namespace vyk::mfc

// ---- device contexts and command states

void CCmdUI::Enable(BOOL bOn) {
    m_bEnableChanged = TRUE;
    m_bEnabled = bOn;
}

// Leaves no changed mark, unlike Enable and SetText, because UpdateItem copies the check state in
// every case.
void CCmdUI::SetCheck(int nCheck) { m_nCheck = nCheck; }

void CCmdUI::SetText(LPCSTR lpszText) {
    m_bTextChanged = TRUE;
    m_strText = lpszText;
}

BOOL CCmdRouter::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*) { return FALSE; }

// Views and frames are tried by type because the call is made on those classes, not on CWnd. The
// null handler info means a command is carried out, not just queried. A null target or another
// kind of window gives FALSE.
BOOL AfxRouteCmdMsg(CWnd* pTarget, UINT nID, int nCode, void* pExtra) {
    if (auto* view = dynamic_cast<CView*>(pTarget)) return view->OnCmdMsg(nID, nCode, pExtra, nullptr);
    if (auto* frame = dynamic_cast<CFrameWnd*>(pTarget)) return frame->OnCmdMsg(nID, nCode, pExtra, nullptr);
    return FALSE;
}

// ---- documents

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

// Views may outlive their document. Clearing their pointers keeps a view's destructor from calling
// RemoveView on a document that is gone.
CDocument::~CDocument() {
    for (CView* v : m_viewList) v->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR) {
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() { DeleteContents(); }

// A position is an index plus one, with 0 as the end. With two views, position 1 returns the first
// and becomes 2, then position 2 returns the second and becomes 0. Removing a view during the walk
// shifts the later ones, so positions should not be kept across a removal.
CView* CDocument::GetNextView(POSITION& rPosition) const {
    if (rPosition == 0 || rPosition > m_viewList.size()) return nullptr;
    CView* v = m_viewList[rPosition - 1];
    rPosition = rPosition < m_viewList.size() ? rPosition + 1 : 0;
    return v;
}

// Duplicates are not checked: a view added twice is listed twice, and RemoveView then erases both
// entries.
void CDocument::AddView(CView* pView) {
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    std::erase(m_viewList, pView);
    // The view may have been added to another document since, so the link is cut only while it
    // still points here.
    if (pView->m_pDocument == this) pView->m_pDocument = nullptr;
}

BOOL CDocument::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*) { return FALSE; }

IMPLEMENT_DYNAMIC(COleServerItem, CCmdTarget)

COleServerItem::COleServerItem(CDocument* pServerDoc, BOOL bAutoDelete) : m_pDocument(pServerDoc), m_bAutoDelete(bAutoDelete) {}

BOOL COleServerItem::OnGetExtent(UINT, CSize&) { return FALSE; }

IMPLEMENT_DYNAMIC(CDocObjectServerItem, COleServerItem)
IMPLEMENT_DYNAMIC(COleServerDoc, CDocument)

COleServerDoc::~COleServerDoc() = default;

// Created on first request and owned by the document from then on. If OnGetEmbeddedItem returns
// null, the next call asks again.
COleServerItem* COleServerDoc::GetEmbeddedItem() {
    if (!m_pEmbeddedItem) m_pEmbeddedItem.reset(OnGetEmbeddedItem());
    return m_pEmbeddedItem.get();
}

CDocObjectServer* COleServerDoc::GetDocObjectServer(IOleDocumentSite*) { return nullptr; }

namespace {
CFrameWnd* FirstViewFrame(CDocument& doc) {
    CDocument::POSITION pos = doc.GetFirstViewPosition();
    CView* view = pos != 0 ? doc.GetNextView(pos) : nullptr;
    return view != nullptr ? view->GetParentFrame() : nullptr;
}
} // namespace

void COleServerDoc::OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    CFrameWnd* frame = FirstViewFrame(*this);
    if (frame == nullptr || lpPosRect == nullptr) return;
    RECT shown = *lpPosRect;
    // When the position and clip rectangles do not meet, the frame shrinks to zero size at the
    // position's corner, instead of keeping its old area and drawing outside the clip.
    if (lpClipRect != nullptr && !IntersectRect(&shown, lpPosRect, lpClipRect)) shown = RECT{lpPosRect->left, lpPosRect->top, lpPosRect->left, lpPosRect->top};
    frame->SetWindowPos(shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top);
    frame->RecalcLayout();
}

void COleServerDoc::OnResizeBorder(LPCRECT lpRectBorder, IOleInPlaceUIWindow* lpUIWindow, BOOL bFrame) {
    if (!bFrame || lpRectBorder == nullptr || lpUIWindow == nullptr) return;
    CFrameWnd* frame = FirstViewFrame(*this);
    if (frame == nullptr) return;
    // A dry run: TRUE makes RepositionBars compute the space left over without moving a bar,
    // because the container has not agreed to give up the border yet.
    const RECT rest = frame->RepositionBars(*lpRectBorder, TRUE);
    // Widths per side, not a rectangle. For a border from 0 to 400 with 26 pixels of bars on top
    // and 20 at the bottom, the rest runs from 26 to 380 and the widths are top 26, bottom 20.
    const RECT widths{0, rest.top - lpRectBorder->top, 0, lpRectBorder->bottom - rest.bottom};
    const bool fits = widths.top + widths.bottom <= lpRectBorder->bottom - lpRectBorder->top;
    // The order is the OLE negotiation: request the space, then set it, and move the bars only
    // after both succeed. A refusal at either step falls through to the request for no space
    // below.
    if (fits && lpUIWindow->RequestBorderSpace(&widths) == S_OK && lpUIWindow->SetBorderSpace(&widths) == S_OK) {
        frame->RepositionBars(*lpRectBorder, FALSE);
        return;
    }
    // All widths zero tells the container that no border space is needed. The bars stay where they
    // were.
    const RECT none{0, 0, 0, 0};
    lpUIWindow->SetBorderSpace(&none);
}

IMPLEMENT_DYNAMIC(CDocObjectServer, CCmdTarget)

CDocObjectServer::CDocObjectServer(COleServerDoc* pOwner, IOleDocumentSite* pDocSite) : m_pOwner(pOwner), m_pDocSite(pDocSite) {}

CDocObjectServer::~CDocObjectServer() = default;

BOOL CDocObjectServer::ActivateDocObject() { return m_pDocSite && m_pDocSite->ActivateMe(nullptr) == S_OK; }

// A plain count, read back through OleAppLocks. Locks and unlocks have to be paired by the
// callers, since nothing here stops it from going below zero.
void AfxOleLockApp() { ++D().oleLocks; }
void AfxOleUnlockApp() { --D().oleLocks; }

// ---- views

IMPLEMENT_DYNAMIC(CView, CWnd)

CView::CView() = default;

// The document is told first, so that its view list does not keep a pointer to this view while the
// window goes down.
CView::~CView() {
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
    DestroyWindow();
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
    return nullptr;
}

BOOL CView::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

int CView::OnCreate(LPCREATESTRUCT) { return 0; }

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_COMMAND: OnCmdMsg(static_cast<UINT>(LOWORD(wParam)), CN_COMMAND, nullptr, nullptr); return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        OnDraw(&dc);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// The view handles nothing itself; a derived view should try its own commands and then call this,
// or the document will not see them.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Keeps the low 16 bits, the part of WM_COMMAND's wParam that carries the command id.
BOOL CView::OnCmdMsg(UINT nID) { return OnCmdMsg(nID & 0xFFFFu, CN_COMMAND, nullptr, nullptr); }

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
    if (bActivate && pActivateView == this) SetFocus();
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    // A preview asks nothing: it shows what the default printer would print.
    if (pInfo->m_bPreview) return TRUE;
    DocViewState& d = D();
    // A selection can be chosen only if the caller left out PD_NOSELECTION. What was offered is
    // recorded before the answer is read, so LastPrintDialog shows it even if the dialog is then
    // cancelled.
    const bool offered = (pInfo->m_pd.Flags & PD_NOSELECTION) == 0;
    d.lastPrintDialog = vyk::mfc::ShownPrintDialog{true, offered, offered && (pInfo->m_pd.Flags & PD_SELECTION) != 0};
    vyk::mfc::PrintDialogAnswer answer;
    if (!d.printAnswers.empty()) {
        // The front answer is used up by one dialog. With the queue empty, a default-constructed
        // PrintDialogAnswer decides.
        answer = d.printAnswers.front();
        d.printAnswers.pop_front();
    }
    if (!answer.ok) return FALSE;
    // A queued answer asking for the selection is ignored when the dialog did not offer one.
    pInfo->m_bSelectionChosen = answer.selection && offered ? TRUE : FALSE;
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

namespace {

// The framework's print steps for one page of a view, shared by printing and its preview.
struct ViewPages {
    CView& view;
    CPrintInfo& info;
    bool begun = false;
    CDC* last = nullptr;
    bool Page(CDC& dc, const CRect& page, UINT number) {
        last = &dc;
        // OnBeginPrinting needs a device context, so it waits for the first page to supply one. It
        // also has to run before the page limit is tested, because a view can set its last page
        // there.
        if (!begun) {
            view.OnBeginPrinting(&dc, &info);
            begun = true;
        }
        // Returning false is how the painter says that there are no more pages. The flag is read
        // before the page is drawn, so a view that clears it during page 3 still completes page 3,
        // and the request for page 4 ends the run.
        if (number > info.GetMaxPage() || !info.m_bContinuePrinting) return false;
        info.m_nCurPage = number;
        info.m_rectDraw = page;
        view.OnPrepareDC(&dc, &info);
        view.OnPrint(&dc, &info);
        return true;
    }
    void End() {
        // OnEndPrinting is paired with OnBeginPrinting: it is skipped if no page was ever asked
        // for, and clearing begun makes a second call do nothing.
        if (begun && last != nullptr) view.OnEndPrinting(last, &info);
        begun = false;
    }
};

int ScreenPerInch() {
    HDC screen = ::GetDC(nullptr);
    const int perInch = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Falls back to 96 so that later scaling has a positive resolution to work with.
    return perInch > 0 ? perInch : 96;
}

} // namespace

void CView::OnFilePrint() {
    CPrintInfo info;
    if (!OnPreparePrinting(&info)) return;
    const std::string title = m_pDocument != nullptr ? m_pDocument->GetTitle().GetString() : "";
    // Lives on this stack frame and is captured by reference below, which works because PrintPages
    // calls both functions before it returns.
    ViewPages pages{*this, info};
    vyk::mfc::PrintPages(title, [&](CDC& dc, const CRect& page, UINT number) { return pages.Page(dc, page, number); },
                         [&] { pages.End(); });
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info)) return;
    CFrameWnd* frame = GetParentFrame();
    if (frame == nullptr) return;
    const std::string title = m_pDocument != nullptr ? m_pDocument->GetTitle().GetString() : "";
    ViewPages pages{*this, info};
    // The page painter is used up inside Show, which records the pages before it returns. The
    // print callback is different: the preview stores it and runs it after closing, so this view
    // has to outlive the preview.
    CPreviewView::Show(frame, title, [&](CDC& dc, const CRect& page, UINT number) { return pages.Page(dc, page, number); },
                       [this] { OnFilePrint(); });
    pages.End();
}

namespace vyk::mfc {

// Sizes are in thousandths of an inch, portrait: 8500 by 11000 is 8.5 by 11 inches. A paper added
// here becomes valid for CheckPageSetup as well.
const std::vector<Paper>& Papers() {
    static const std::vector<Paper> papers{{DMPAPER_LETTER, "Letter", {8500, 11000}},
                                           {DMPAPER_LEGAL, "Legal", {8500, 14000}},
                                           {DMPAPER_A4, "A4", {8268, 11693}},
                                           {DMPAPER_A5, "A5", {5827, 8268}}};
    return papers;
}

namespace {

const Paper* FindPaper(short id) {
    for (const Paper& p : Papers())
        if (p.id == id) return &p;
    return nullptr;
}

// An unknown paper is measured as Letter, so there is a usable size whatever the id; rejecting
// such an id is the job of CheckPageSetup. Landscape swaps the sides, making Letter 11000 by 8500.
SIZE SheetSize(const PageSetup& setup) {
    const Paper* paper = FindPaper(setup.paper);
    SIZE size = paper != nullptr ? paper->size : SIZE{8500, 11000};
    if (setup.orientation == DMORIENT_LANDSCAPE) std::swap(size.cx, size.cy);
    return size;
}

} // namespace

std::string CheckPageSetup(const PageSetup& setup) {
    if (FindPaper(setup.paper) == nullptr) return "The paper size is not one the printer offers.";
    if (setup.orientation != DMORIENT_PORTRAIT && setup.orientation != DMORIENT_LANDSCAPE) return "The orientation must be portrait or landscape.";
    const RECT& m = setup.margins;
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0) return "The margins cannot be negative.";
    const SIZE sheet = SheetSize(setup);
    // 500 thousandths is the half inch in the message. On portrait Letter, left and right margins
    // of 4000 leave exactly 500 and pass; 4000 and 4001 leave 499 and are refused.
    if (sheet.cx - m.left - m.right < 500 || sheet.cy - m.top - m.bottom < 500)
        return "The margins leave less than half an inch of the page to print on.";
    return {};
}

// With an application the setup is read from its profile on each call, value by value with
// defaults for those missing. Without one, the copy in D() is used.
PageSetup CurrentPageSetup() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return D().pageSetup;
    const PageSetup defaults;
    PageSetup setup;
    setup.paper = static_cast<short>(app->GetProfileInt("Page Setup", "Paper", defaults.paper));
    setup.orientation = static_cast<short>(app->GetProfileInt("Page Setup", "Orientation", defaults.orientation));
    setup.margins = RECT{static_cast<LONG>(app->GetProfileInt("Page Setup", "Left", defaults.margins.left)),
                         static_cast<LONG>(app->GetProfileInt("Page Setup", "Top", defaults.margins.top)),
                         static_cast<LONG>(app->GetProfileInt("Page Setup", "Right", defaults.margins.right)),
                         static_cast<LONG>(app->GetProfileInt("Page Setup", "Bottom", defaults.margins.bottom))};
    // A profile changed by hand into something unprintable falls back to the defaults.
    return CheckPageSetup(setup).empty() ? setup : defaults;
}

// Refuses an invalid setup before storing anything. The writes are chained, so the first one that
// fails ends the sequence and the result is false.
bool SetPageSetup(const PageSetup& setup) {
    if (!CheckPageSetup(setup).empty()) return false;
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        D().pageSetup = setup;
        return true;
    }
    return app->WriteProfileInt("Page Setup", "Paper", setup.paper) && app->WriteProfileInt("Page Setup", "Orientation", setup.orientation) &&
           app->WriteProfileInt("Page Setup", "Left", setup.margins.left) && app->WriteProfileInt("Page Setup", "Top", setup.margins.top) &&
           app->WriteProfileInt("Page Setup", "Right", setup.margins.right) && app->WriteProfileInt("Page Setup", "Bottom", setup.margins.bottom);
}

// Gives the largest rectangle with the shape's proportions that fits the page, placed at the
// page's top left corner and not centred. A shape without area returns the whole page.
CRect FitShape(const CRect& shape, const CRect& page) {
    CRect r = page;
    if (shape.Width() <= 0 || shape.Height() <= 0) return r;
    // Compares the proportions by cross-multiplying, in 64 bits so large sizes cannot overflow. A
    // 200 by 100 shape on an 800 by 600 page gives 120000 against 80000, so the width is the limit
    // and the result is 800 by 400.
    if (static_cast<long long>(shape.Width()) * page.Height() >= static_cast<long long>(page.Width()) * shape.Height())
        r.bottom = r.top + MulDiv(page.Width(), shape.Height(), shape.Width());
    else
        r.right = r.left + MulDiv(page.Height(), shape.Width(), shape.Height());
    return r;
}

// Converts the setup to pixels. At 96 per inch a portrait Letter sheet is 816 by 1056, and margins
// of 1000 all round leave a drawing area from (96, 96) to (720, 960).
PageLayout LayOutPage(const PageSetup& setup, int perInch) {
    const SIZE sheet = SheetSize(setup);
    auto px = [perInch](LONG thousandths) { return static_cast<LONG>(MulDiv(thousandths, perInch, 1000)); };
    PageLayout layout;
    layout.sheet = CSize{px(sheet.cx), px(sheet.cy)};
    layout.draw = CRect(px(setup.margins.left), px(setup.margins.top), layout.sheet.cx - px(setup.margins.right),
                        layout.sheet.cy - px(setup.margins.bottom));
    return layout;
}

// Prints by drawing each page on a bitmap and saving it as SVG and PNG in the spool folder of the
// default printer. The painter is asked for page 1, 2, 3 and so on until it returns false, so a
// painter that does not stop by itself would keep this running.
bool PrintPages(const std::string& title, const PagePainter& page, const std::function<void()>& finished) {
    const int printer = forms::DefaultPrinterIndex();
    if (printer < 0) {
        AfxMessageBox("No printers are installed.", MB_ICONEXCLAMATION);
        return false;
    }
    const std::string device = Printers(printer).DeviceName;
    // The sheet the page setup gives, at the device's pixels per inch.
    const PageLayout layout = LayOutPage(CurrentPageSetup(), ScreenPerInch());
    const int width = layout.sheet.cx, height = layout.sheet.cy;
    const std::filesystem::path folder = forms::SpoolFolder(device);
    // A failure is not reported here; it shows when the first page cannot be written.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Takes the first job number whose page 1 does not exist yet, so earlier output is not
    // overwritten. With job1-p1.svg and job2-p1.svg present, this job is 3.
    int job = 1;
    while (std::filesystem::exists(folder / ("job" + std::to_string(job) + "-p1.svg"))) ++job;
    PrintedJob printed;
    printed.title = title;
    bool ok = true;
    CDC dc;
    dc.Attach(::CreateCompatibleDC(nullptr));
    dc.m_bPrinting = TRUE;
    for (UINT number = 1;; ++number) {
        HBITMAP bitmap = ::CreateCompatibleBitmap(dc.m_hDC, width, height);
        // Remembered because a bitmap must be selected out of the device context before it can be
        // deleted.
        HGDIOBJ previous = ::SelectObject(dc.m_hDC, bitmap);
        // The sheet is white where nothing is drawn (a fill keeps it so in the dump).
        const RECT sheet{0, 0, width, height};
        ::FillRect(dc.m_hDC, &sheet, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        // The bitmap is released below whether or not a page was drawn, which is why the loop is
        // left only at its end.
        const bool drawn = page(dc, layout.draw, number);
        if (drawn) {
            const vyk::gdi::Drawing* drawing = vyk::gdi::DrawingOf(dc.m_hDC);
            const std::filesystem::path svg = folder / ("job" + std::to_string(job) + "-p" + std::to_string(number) + ".svg");
            std::filesystem::path png = svg;
            png.replace_extension(".png");
            std::ofstream out(svg);
            out << drawing->ToSvg();
            // Closed before the test, so that an error while flushing the last data is seen too.
            out.close();
            if (!out || !drawing->WritePng(png.string())) {
                AfxMessageBox(("The page could not be written to " + svg.string() + ".").c_str(), MB_ICONEXCLAMATION);
                ok = false;
            } else {
                printed.pages.push_back(svg.string());
            }
        }
        ::SelectObject(dc.m_hDC, previous);
        ::DeleteObject(bitmap);
        if (!drawn || !ok) break;
    }
    // Has to run before the device context is deleted: for OnFilePrint this leads to
    // OnEndPrinting, which receives that context.
    if (finished) finished();
    ::DeleteDC(dc.Detach());
    // Pages saved before a failed one still count as a job, so the record matches what is in the
    // folder.
    if (!printed.pages.empty()) D().jobs.push_back(std::move(printed));
    return ok && !D().jobs.empty() && D().jobs.back().pages.size() > 0;
}

} // namespace vyk::mfc

// ---- print preview

namespace {

constexpr int kPreviewBar = 30;    // the preview's command bar at the top, in pixels
constexpr int kPreviewGap = 16;    // around and between the sheets

struct PreviewButton {
    UINT id;
    const char* text;
    int width;
};
const PreviewButton kPreviewButtons[] = {{AFX_ID_PREVIEW_PRINT, "Print...", 64}, {AFX_ID_PREVIEW_NEXT, "Next Page", 76},
                                         {AFX_ID_PREVIEW_PREV, "Prev Page", 76},  {AFX_ID_PREVIEW_NUMPAGE, "Two Page", 76},
                                         {AFX_ID_PREVIEW_ZOOMIN, "Zoom In", 64},  {AFX_ID_PREVIEW_ZOOMOUT, "Zoom Out", 70},
                                         {AFX_ID_PREVIEW_CLOSE, "Close", 56}};

// Buttons stand in a row from x = 6 with 4 pixels between them. Button 2 starts at 6 + 64 + 4 + 76
// + 4 = 154 and ends at 230. Painting and mouse clicks both use this, so they cannot disagree.
RECT ButtonRect(std::size_t i) {
    int left = 6;
    for (std::size_t k = 0; k < i; ++k) left += kPreviewButtons[k].width + 4;
    return RECT{left, 4, left + kPreviewButtons[i].width, kPreviewBar - 4};
}

void PreviewText(HDC dc, const std::string& text, RECT box, UINT format, COLORREF color) {
    LOGFONTW lf{};
    // A negative height asks for a character height of 12 pixels, not a cell height that includes
    // internal leading.
    lf.lfHeight = -12;
    const std::u16string face = u"DejaVu Sans";
    // Copies no terminator: the structure was zeroed above and the name is shorter than the field,
    // so a zero follows it.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = ::CreateFontIndirectW(&lf);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, color);
    const std::u16string wide = vyk::mfc::Utf8ToUtf16(text);
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, format | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
}

} // namespace

// Records the pages first and creates the window after, so with nothing to print the user's view
// is left untouched. The result is owned by the frame, and the pointer returned stays valid until
// the preview is closed or the frame goes away. Null means there was no frame, no page, or no
// window.
CPreviewView* CPreviewView::Show(CFrameWnd* pFrame, const std::string& title, const vyk::mfc::PagePainter& page,
                                 std::function<void()> print, std::function<void()> closed) {
    if (pFrame == nullptr) return nullptr;
    // A frame holds one preview at a time. Closing the old one brings the view back and runs its
    // closed callback before the new recording starts.
    if (pFrame->m_pPreview) pFrame->m_pPreview->Close();
    std::unique_ptr<CPreviewView> preview(new CPreviewView);
    preview->m_pFrame = pFrame;
    preview->m_print = std::move(print);
    preview->m_closed = std::move(closed);
    const int perInch = ScreenPerInch();
    preview->m_layout = vyk::mfc::LayOutPage(vyk::mfc::CurrentPageSetup(), perInch);
    // Each page is recorded once, at the size printing gives it, by the painter printing uses.
    const CSize sheet = preview->m_layout.sheet;
    // A metafile frame is measured in hundredths of a millimetre, 2540 to the inch. A sheet 816
    // pixels wide at 96 per inch gives 21590, or 215.9 mm.
    const RECT frame{0, 0, MulDiv(sheet.cx, 2540, perInch), MulDiv(sheet.cy, 2540, perInch)};
    std::u16string desc = vyk::mfc::Utf8ToUtf16(title);
    // The description of an enhanced metafile is a list of strings ended by two zeros, so both are
    // put into the text explicitly.
    desc += u'\0';
    desc += u'\0';
    HDC screen = ::GetDC(nullptr);
    // Bounds the recording for a view that sets no last page of its own, since each page is held
    // in memory.
    constexpr UINT kMostPages = 999;
    for (UINT number = 1; number <= kMostPages; ++number) {
        HDC recording = CreateEnhMetaFileW(screen, nullptr, &frame, desc.c_str());
        if (recording == nullptr) break;
        CDC dc;
        dc.Attach(recording);
        dc.m_bPrinting = TRUE;
        const RECT whole{0, 0, sheet.cx, sheet.cy};
        ::FillRect(recording, &whole, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        const bool drawn = page(dc, preview->m_layout.draw, number);
        // Closing the recording is needed even when no page was drawn: it yields the handle
        // through which the empty metafile is deleted below.
        HENHMETAFILE mf = CloseEnhMetaFile(dc.Detach());
        if (!drawn) {
            DeleteEnhMetaFile(mf);
            break;
        }
        preview->m_pages.push_back(mf);
    }
    ::ReleaseDC(nullptr, screen);
    if (preview->m_pages.empty()) {
        AfxMessageBox("There is nothing to print.", MB_ICONEXCLAMATION);
        return nullptr;
    }
    EnsureFrameClass();
    RECT area{};
    pFrame->GetClientRect(&area);
    // The preview takes the place of the active view, so the view's corner is converted through
    // screen coordinates into the frame's. Without a view it covers the whole client area.
    if (CView* view = pFrame->GetActiveView()) {
        POINT corner{0, 0};
        view->ClientToScreen(&corner);
        pFrame->ScreenToClient(&corner);
        RECT inner{};
        view->GetClientRect(&inner);
        area = RECT{corner.x, corner.y, corner.x + inner.right, corner.y + inner.bottom};
    }
    if (!preview->CreateEx(0, kFrameClass, Wide(title.c_str()).c_str(), WS_CHILD | WS_VISIBLE, area, pFrame, AFX_IDW_PANE_FIRST + 1)) return nullptr;
    // Hidden only after the preview window exists; Close shows the view again.
    if (CView* view = pFrame->GetActiveView()) ::ShowWindow(view->m_hWnd, SW_HIDE);
    // From here the frame routes commands to the preview and resizes it along with the view.
    pFrame->m_pPreview = std::move(preview);
    CPreviewView* shown = pFrame->m_pPreview.get();
    shown->SetFocus();
    shown->Invalidate();
    return shown;
}

// Frees the recorded pages, which this object owns. The closed callback is not run here, but in
// Close alone.
CPreviewView::~CPreviewView() {
    for (HENHMETAFILE mf : m_pages) DeleteEnhMetaFile(mf);
    if (m_hWnd != nullptr) DestroyWindow();
}

// Destroys this object, so a caller inside the class must return at once and touch no member
// afterwards. If the frame no longer holds this preview, nothing is closed.
void CPreviewView::Close() {
    CFrameWnd* frame = m_pFrame;
    // Moved to a local because the member dies with the object, while the callback has to run
    // after that.
    std::function<void()> closed = std::move(m_closed);
    if (frame == nullptr || frame->m_pPreview.get() != this) return;
    // Taking ownership away from the frame first makes the frame route commands to the view again
    // while focus is being restored.
    std::unique_ptr<CPreviewView> self = std::move(frame->m_pPreview);
    if (CView* view = frame->GetActiveView()) {
        ::ShowWindow(view->m_hWnd, SW_SHOW);
        view->SetFocus();
    }
    self.reset();
    if (closed) closed();
}

bool CPreviewView::Enabled(UINT nID) const {
    const UINT count = GetPageCount();
    switch (nID) {
    // The last page shown is m_nCurrent + m_nShown - 1. With pages 2 and 3 of 3 on view that is 3,
    // so there is no next page.
    case AFX_ID_PREVIEW_NEXT: return m_nCurrent + m_nShown - 1 < count;
    case AFX_ID_PREVIEW_PREV: return m_nCurrent > 1;
    // Two pages can be shown only when there are two, and only in the unzoomed view.
    case AFX_ID_PREVIEW_NUMPAGE: return count > 1 && m_nZoom == 0;
    case AFX_ID_PREVIEW_ZOOMIN: return m_nZoom < 2;
    case AFX_ID_PREVIEW_ZOOMOUT: return m_nZoom > 0;
    default: return true;
    }
}

void CPreviewView::Command(UINT nID) {
    // This test also keeps the steps below in range: m_nCurrent stays between 1 and the page
    // count, and m_nZoom between 0 and 2. Buttons, keys and routed commands all come through here.
    if (!Enabled(nID)) return;
    switch (nID) {
    case AFX_ID_PREVIEW_NEXT: ++m_nCurrent; break;
    case AFX_ID_PREVIEW_PREV: --m_nCurrent; break;
    case AFX_ID_PREVIEW_NUMPAGE:
        m_nShown = m_nShown == 1 ? 2 : 1;
        // Switching to two pages on the last page steps back so that both places are filled: on
        // page 5 of 5 the view shows 4 and 5.
        if (m_nCurrent + m_nShown - 1 > GetPageCount()) m_nCurrent = GetPageCount() - m_nShown + 1;
        break;
    case AFX_ID_PREVIEW_ZOOMIN:
    case AFX_ID_PREVIEW_ZOOMOUT:
        m_nZoom += nID == AFX_ID_PREVIEW_ZOOMIN ? 1 : -1;
        // A zoomed preview shows one page.
        if (m_nZoom > 0) m_nShown = 1;
        // The old offset belongs to another scale and could lie outside the new range.
        m_scroll = POINT{0, 0};
        break;
    case AFX_ID_PREVIEW_PRINT: {
        // Copied before Close, which destroys this object and m_print with it. Printing starts
        // with the preview already gone.
        std::function<void()> print = m_print;
        Close();
        if (print) print();
        return;
    }
    case AFX_ID_PREVIEW_CLOSE: Close(); return;
    default: return;
    }
    Invalidate();
}

BOOL CPreviewView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Tests a range, so the preview command ids have to stay consecutive from Close to Zoom Out.
    // Other ids return FALSE and move on to the view.
    if (nID < AFX_ID_PREVIEW_CLOSE || nID > AFX_ID_PREVIEW_ZOOMOUT) return FALSE;
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra != nullptr) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        ui->Enable(Enabled(nID));
        if (nID == AFX_ID_PREVIEW_NUMPAGE) ui->SetText(m_nShown == 1 ? "Two Page" : "One Page");
        return TRUE;
    }
    if (nCode != CN_COMMAND) return FALSE;
    // With handler info the caller just asks whether the command has a handler, as UpdateItem
    // does, so nothing is carried out.
    if (pHandlerInfo == nullptr) Command(nID);
    return TRUE;
}

// Gives the place of the i-th visible sheet in client pixels; painting, clicks and scrolling share
// it. In an 800 by 600 window an unzoomed 816 by 1056 sheet has 768 by 538 to fit in. The height
// decides, the scale is about 0.51, and the sheet becomes 416 by 538 at (192, 46).
CRect CPreviewView::SheetRect(UINT i) const {
    RECT client{};
    GetClientRect(&client);
    const CSize sheet = m_layout.sheet;
    // At least 1, so a tiny window cannot produce a zero or negative scale.
    const int areaW = std::max<int>(1, client.right - 2 * kPreviewGap);
    const int areaH = std::max<int>(1, client.bottom - kPreviewBar - 2 * kPreviewGap);
    // Zoom 1 shows one recorded pixel per screen pixel and zoom 2 doubles that. Zoom 0 is replaced
    // below by the scale that fits the window.
    double scale = m_nZoom;
    if (m_nZoom == 0) {
        const int across = static_cast<int>(m_nShown) * sheet.cx + (static_cast<int>(m_nShown) - 1) * kPreviewGap;
        scale = std::min(static_cast<double>(areaW) / std::max<LONG>(1, across), static_cast<double>(areaH) / std::max<LONG>(1, sheet.cy));
    }
    const int w = static_cast<int>(std::lround(sheet.cx * scale)), h = static_cast<int>(std::lround(sheet.cy * scale));
    const int total = static_cast<int>(m_nShown) * w + (static_cast<int>(m_nShown) - 1) * kPreviewGap;
    // Centred while it fits; a larger (zoomed) page starts at the gap and moves with the arrows.
    int left = total <= areaW ? kPreviewGap + (areaW - total) / 2 : kPreviewGap - m_scroll.x;
    int top = h <= areaH ? kPreviewBar + kPreviewGap + (areaH - h) / 2 : kPreviewBar + kPreviewGap - m_scroll.y;
    left += static_cast<int>(i) * (w + kPreviewGap);
    return CRect(left, top, left + w, top + h);
}

void CPreviewView::Paint(CDC& dc) {
    RECT client{};
    GetClientRect(&client);
    HBRUSH workspace = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc.m_hDC, &client, workspace);
    ::DeleteObject(workspace);
    // Keeps zoomed or scrolled sheets out of the command bar. The state is restored before the bar
    // itself is drawn.
    const int saved = ::SaveDC(dc.m_hDC);
    ::IntersectClipRect(dc.m_hDC, 0, kPreviewBar, client.right, client.bottom);
    // The second condition leaves the place empty when fewer pages remain than are shown.
    for (UINT i = 0; i < m_nShown && m_nCurrent + i <= GetPageCount(); ++i) {
        const CRect r = SheetRect(i);
        RECT shadow{r.left + 4, r.top + 4, r.right + 4, r.bottom + 4};
        HBRUSH dark = ::CreateSolidBrush(RGB(64, 64, 64));
        ::FillRect(dc.m_hDC, &shadow, dark);
        ::DeleteObject(dark);
        RECT paper = r;
        ::FillRect(dc.m_hDC, &paper, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        // Page numbers start at 1 and the list at 0, hence the minus one. Playback stretches the
        // recording into the rectangle, so one recording serves all zoom levels.
        PlayEnhMetaFile(dc.m_hDC, m_pages[m_nCurrent + i - 1], &paper);
        HBRUSH edge = ::CreateSolidBrush(RGB(0, 0, 0));
        ::FrameRect(dc.m_hDC, &paper, edge);
        ::DeleteObject(edge);
    }
    ::RestoreDC(dc.m_hDC, saved);
    // The command bar: its buttons (greyed when they cannot be used) and where the pages stand.
    RECT bar{0, 0, client.right, kPreviewBar};
    HBRUSH face = ::CreateSolidBrush(RGB(240, 240, 240));
    ::FillRect(dc.m_hDC, &bar, face);
    ::DeleteObject(face);
    HBRUSH line = ::CreateSolidBrush(RGB(160, 160, 160));
    for (std::size_t i = 0; i < std::size(kPreviewButtons); ++i) {
        const PreviewButton& b = kPreviewButtons[i];
        RECT r = ButtonRect(i);
        ::FrameRect(dc.m_hDC, &r, line);
        const std::string text = b.id == AFX_ID_PREVIEW_NUMPAGE && m_nShown == 2 ? "One Page" : b.text;
        PreviewText(dc.m_hDC, text, r, DT_CENTER, Enabled(b.id) ? RGB(0, 0, 0) : RGB(160, 160, 160));
    }
    ::DeleteObject(line);
    std::string where = "Page " + std::to_string(m_nCurrent);
    if (m_nShown == 2 && m_nCurrent < GetPageCount()) where = "Pages " + std::to_string(m_nCurrent) + "-" + std::to_string(m_nCurrent + 1);
    where += " of " + std::to_string(GetPageCount());
    RECT status{ButtonRect(std::size(kPreviewButtons) - 1).right + 12, 0, client.right - 8, kPreviewBar};
    PreviewText(dc.m_hDC, where, status, DT_LEFT, RGB(0, 0, 0));
}

LRESULT CPreviewView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(dc);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (std::size_t i = 0; i < std::size(kPreviewButtons); ++i) {
            const RECT r = ButtonRect(i);
            if (PtInRect(&r, at)) {
                // May destroy this object, by Close or Print, so nothing but the return can
                // follow.
                Command(kPreviewButtons[i].id);
                return 0;
            }
        }
        // A click on a page zooms in one step, and from the nearest view back out to the whole page.
        const RECT page = SheetRect(0);
        // The check against the bar is needed because a scrolled sheet's rectangle can reach up
        // underneath it.
        if (at.y >= kPreviewBar && PtInRect(&page, at)) {
            if (m_nZoom < 2) Command(AFX_ID_PREVIEW_ZOOMIN);
            else {
                m_nZoom = 0;
                m_scroll = POINT{0, 0};
                Invalidate();
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_ESCAPE: Close(); return 0;
        case 0x22: Command(AFX_ID_PREVIEW_NEXT); return 0;  // Page Down
        case 0x21: Command(AFX_ID_PREVIEW_PREV); return 0;  // Page Up
        case 0x6B:
        case 0xBB: Command(AFX_ID_PREVIEW_ZOOMIN); return 0;
        case 0x6D:
        case 0xBD: Command(AFX_ID_PREVIEW_ZOOMOUT); return 0;
        case 0x25:  // arrows move a zoomed page by a tenth of the window
        case 0x26:
        case 0x27:
        case 0x28: {
            if (m_nZoom == 0) return 0;
            RECT client{};
            GetClientRect(&client);
            const CRect r = SheetRect(0);
            const LONG dx = wParam == 0x25 ? -client.right / 10 : wParam == 0x27 ? client.right / 10 : 0;
            const LONG dy = wParam == 0x26 ? -client.bottom / 10 : wParam == 0x28 ? client.bottom / 10 : 0;
            // The furthest scroll is the part of the sheet that does not fit. At zoom 2 a 1632
            // pixel wide sheet in an 800 pixel window has 768 to show in, so x runs from 0 to 864,
            // in steps of 80.
            const LONG maxX = std::max<LONG>(0, r.Width() - (client.right - 2 * kPreviewGap));
            const LONG maxY = std::max<LONG>(0, r.Height() - (client.bottom - kPreviewBar - 2 * kPreviewGap));
            m_scroll = POINT{std::clamp<LONG>(m_scroll.x + dx, 0, maxX), std::clamp<LONG>(m_scroll.y + dy, 0, maxY)};
            Invalidate();
            return 0;
        }
        default: return 0;
        }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---- control bars

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CReBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

CControlBar::~CControlBar() {
    // Unhooks the bar so the frame does not lay out a dead one. The frame's destructor clears
    // m_pDockSite in turn, so either side can go first.
    if (m_pDockSite != nullptr) m_pDockSite->RemoveControlBar(this);
    DestroyWindow();
}

// The height given here lasts: RepositionBars reads it back from the client rectangle, while the
// width is set by the layout.
BOOL CControlBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, int height) {
    EnsureFrameClass();
    if (!CreateEx(0, kFrameClass, u"", dwStyle | WS_CHILD, RECT{0, 0, 0, height}, pParentWnd, nID)) return FALSE;
    // The style and visibility have to be set before AddControlBar, which lays out the frame at
    // once and reads both.
    m_dwBarStyle = dwStyle & 0xFFFFu;
    m_bVisible = (dwStyle & WS_VISIBLE) != 0;
    // Null when the parent is not a frame. Such a bar is then not in a frame's list and is not
    // laid out as one of its bars.
    m_pDockSite = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (m_pDockSite != nullptr) m_pDockSite->AddControlBar(this);
    return TRUE;
}

// Changes the flags and lets the frame close or open the gap. Returns whether the bar was visible
// before.
BOOL CControlBar::ShowWindow(int nCmdShow) {
    const BOOL was = m_bVisible;
    m_bVisible = nCmdShow != SW_HIDE;
    if (m_bVisible) m_dwStyle |= WS_VISIBLE;
    else m_dwStyle &= ~WS_VISIBLE;
    if (m_pDockSite != nullptr) m_pDockSite->RecalcLayout();
    return was;
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
    m_dwCtrlStyle = dwCtrlStyle;
    return CreateBar(pParentWnd, dwStyle, nID, 26);
}

// An unknown id leaves the current buttons in place and returns FALSE.
BOOL CToolBar::LoadToolBar(UINT nIDResource) {
    auto it = D().toolbars.find({AfxGetResourceHandle(), nIDResource});
    if (it == D().toolbars.end()) return FALSE;
    m_sizeButton = CSize{it->second.width, it->second.height};
    m_buttons.clear();
    for (UINT id : it->second.buttons) m_buttons.push_back(Button{id});
    return TRUE;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget) {
    for (Button& b : m_buttons) {
        if (b.id == ID_SEPARATOR) continue;
        int check = 0;
        UpdateItem(pTarget, b.id, this, b.enabled, check, nullptr);
        b.checked = check != 0;
    }
}

BOOL CReBar::Create(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
    m_dwCtrlStyle = dwCtrlStyle;
    // Starts with no height; the bands added later determine it in RepositionBars.
    return CreateBar(pParentWnd, dwStyle, nID, 0);
}

BOOL CReBar::AddBar(CWnd* pBar, LPCSTR, void*, DWORD dwStyle) {
    // The child must already have a window, because the layout below moves it immediately.
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return FALSE;
    m_bands.push_back(Band{pBar, dwStyle});
    if (m_pDockSite != nullptr) m_pDockSite->RecalcLayout();
    return TRUE;
}

void CReBar::OnUpdateCmdUI(CFrameWnd*) {}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) { return CreateBar(pParentWnd, dwStyle, nID, 20); }

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    // A null array is accepted if the count is 0, which simply removes the panes.
    if (nIDCount < 0 || (nIDCount > 0 && lpIDArray == nullptr)) return FALSE;
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        Pane pane{lpIDArray[i], SBPS_NORMAL, 50, {}};
        // A pane's id doubles as the id of its text; with no such string the pane starts empty.
        if (pane.id != ID_SEPARATOR && !pane.text.LoadString(pane.id)) pane.text = "";
        m_panes.push_back(pane);
    }
    return TRUE;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size())) return;
    Pane& p = m_panes[static_cast<std::size_t>(nIndex)];
    p.id = nID;
    p.style = nStyle;
    p.width = cxWidth;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size())) return FALSE;
    m_panes[static_cast<std::size_t>(nIndex)].text = lpszNewText;
    return TRUE;
}

CStringA CStatusBar::GetPaneText(int nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size())) return CStringA();
    return m_panes[static_cast<std::size_t>(nIndex)].text;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget) {
    for (Pane& p : m_panes) {
        if (p.id == ID_SEPARATOR) continue;
        UpdateItem(pTarget, p.id, this, p.enabled, p.check, &p.text);
    }
}

// ---- frames

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    // The preview goes while the frame's window and view still exist. Its closed callback is not
    // run on this path.
    m_pPreview.reset();
    // Bars are not owned here and may be destroyed later; without this their destructors would
    // call back into a dead frame.
    for (CControlBar* bar : m_bars) bar->m_pDockSite = nullptr;
    m_bars.clear();
    m_pViewActive = nullptr;
    if (m_hWnd != nullptr) DestroyWindow();
}

// Creating the window sends WM_CREATE, which leads through OnCreate to OnCreateClient and makes
// the view. m_pCreateContext carries the document and view class to that point, since the message
// has no room for them.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    EnsureFrameClass();
    vyk::mfc::FindAccelerators(AfxGetResourceHandle(), nIDResource, m_accel);
    m_pCreateContext = pContext;
    CStringA title;
    title.LoadString(nIDResource);
    // WS_VISIBLE is removed so the frame stays hidden until ActivateFrame, after the document has
    // been loaded.
    const BOOL made = CreateEx(0, kFrameClass, Wide(title.GetString()).c_str(), dwDefaultStyle & ~WS_VISIBLE, RECT{0, 0, 800, 600}, pParentWnd, 0);
    // The context lives on the caller's stack, so the pointer must not outlast the call.
    m_pCreateContext = nullptr;
    if (made && (m_dwStyle & WS_MAXIMIZE) != 0) m_bZoomed = TRUE;
    return made;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // Returning -1 from WM_CREATE cancels the window, which makes LoadFrame fail in turn.
    return OnCreateClient(lpCreateStruct, m_pCreateContext) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr) return TRUE;
    CObject* made = pContext->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(made);
    if (view == nullptr) {
        // The class made an object of another kind. It is deleted through the original pointer,
        // and frame creation fails.
        delete made;
        return FALSE;
    }
    // Owned before anything can fail: the resets below also take the view out of its document, by
    // way of its destructor.
    m_pOwnedView.reset(view);
    if (pContext->m_pCurrentDoc != nullptr) pContext->m_pCurrentDoc->AddView(view);
    EnsureFrameClass();
    RECT client{};
    GetClientRect(&client);
    if (!view->CreateEx(0, kFrameClass, u"", WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST)) {
        m_pOwnedView.reset();
        return FALSE;
    }
    // Set last, so neither commands nor layout reach a view that has no window yet.
    m_pViewActive = view;
    return TRUE;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_SIZE: RecalcLayout(); return 0;
    case WM_COMMAND: OnCmdMsg(static_cast<UINT>(LOWORD(wParam)), CN_COMMAND, nullptr, nullptr); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_SETMESSAGESTRING:
        // The message carries either a string id in wParam or, when that is 0, a text pointer in
        // lParam.
        if (wParam != 0) SetMessageText(static_cast<UINT>(wParam));
        else SetMessageText(reinterpret_cast<LPCSTR>(lParam));
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// The first to answer wins. An open preview comes first, so its commands are not taken by the
// view; the view passes on to its document, and the application is asked last.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (m_pPreview != nullptr && m_pPreview->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID) { return OnCmdMsg(nID & 0xFFFFu, CN_COMMAND, nullptr, nullptr); }

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    CView* old = m_pViewActive;
    m_pViewActive = pViewNew;
    // The new view is already active when it is told, and it receives the old one as the last
    // argument. The old view itself gets no call.
    if (bNotify && pViewNew != nullptr) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() const { return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    // Kept even without a status bar; when there is one, the text goes to pane 0.
    m_strMessage = lpszText != nullptr ? lpszText : "";
    if (auto* bar = dynamic_cast<CStatusBar*>(GetMessageBar())) bar->SetPaneText(0, m_strMessage.GetString());
}

void CFrameWnd::SetMessageText(UINT nID) {
    CStringA text;
    text.LoadString(nID);
    SetMessageText(text.GetString());
}

CWnd* CFrameWnd::GetMessageBar() const { return GetControlBar(AFX_IDW_STATUS_BAR); }

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    for (CControlBar* bar : m_bars)
        if (bar->GetDlgCtrlID() == static_cast<int>(nID)) return bar;
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
    m_bars.push_back(pBar);
    RecalcLayout();
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) { std::erase(m_bars, pBar); }

void CFrameWnd::RecalcLayout() {
    if (m_hWnd == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    const RECT rest = RepositionBars(client, FALSE);
    // The height is held at 0 when the bars need more room than the window has. The preview gets
    // the same area as the view it covers.
    if (m_pViewActive != nullptr) m_pViewActive->SetWindowPos(rest.left, rest.top, rest.right - rest.left, std::max<LONG>(0, rest.bottom - rest.top));
    if (m_pPreview != nullptr) m_pPreview->SetWindowPos(rest.left, rest.top, rest.right - rest.left, std::max<LONG>(0, rest.bottom - rest.top));
}

// Stacks the visible bars inside the area and returns what is left. In an 800 by 600 area, a 26
// pixel toolbar and a 20 pixel bar aligned to the bottom leave (0, 26) to (800, 580). With bQuery
// set, the same sums are done but nothing moves. The order of m_bars is the stacking order.
RECT CFrameWnd::RepositionBars(const RECT& area, BOOL bQuery) {
    const LONG width = area.right - area.left;
    // A bar inside a rebar can also be in m_bars. Collecting the band children first keeps it from
    // being placed twice, and from appearing by itself when its rebar is hidden.
    std::vector<CWnd*> inBands;
    for (CControlBar* bar : m_bars)
        if (auto* rebar = dynamic_cast<CReBar*>(bar))
            for (const CReBar::Band& band : rebar->Bands()) inBands.push_back(band.child);
    auto height = [](CControlBar* bar) {
        RECT r{};
        bar->GetClientRect(&r);
        return static_cast<int>(r.bottom);
    };
    auto place = [&](CWnd* w, int y, int h) {
        if (!bQuery) w->SetWindowPos(area.left, y, width, h);
    };
    int top = area.top, bottom = area.bottom;
    for (CControlBar* bar : m_bars) {
        if (!bar->IsVisible() || std::find(inBands.begin(), inBands.end(), bar) != inBands.end()) continue;
        if (auto* rebar = dynamic_cast<CReBar*>(bar)) {
            int y = top;
            for (const CReBar::Band& band : rebar->Bands()) {
                auto* child = dynamic_cast<CControlBar*>(band.child);
                // A child that is not a control bar has no known bar height, so it gets 26, the
                // height toolbars are created with.
                const int h = child != nullptr ? height(child) : 26;
                place(band.child, y, h);
                y += h;
            }
            place(bar, top, y - top);
            top = y;
        } else if ((bar->GetBarStyle() & CBRS_ALIGN_BOTTOM) != 0) {
            const int h = height(bar);
            // Bottom bars stack upwards: the first in the list lies lowest.
            bottom -= h;
            place(bar, bottom, h);
        } else {
            const int h = height(bar);
            place(bar, top, h);
            top += h;
        }
    }
    return RECT{area.left, top, area.right, bottom};
}

void CFrameWnd::SaveBarState(LPCSTR lpszProfileName) const {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || lpszProfileName == nullptr) return;
    int index = 0;
    // Sections are numbered by position: with the name Main, the first bar is stored under
    // Main-Bar0, the next under Main-Bar1, and the total under Main-Summary.
    for (CControlBar* bar : m_bars) {
        const std::string section = std::string(lpszProfileName) + "-Bar" + std::to_string(index++);
        app->WriteProfileInt(section.c_str(), "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(section.c_str(), "Visible", bar->IsVisible() ? 1 : 0);
    }
    app->WriteProfileInt((std::string(lpszProfileName) + "-Summary").c_str(), "Bars", index);
}

void CFrameWnd::OnUpdateControlBars() {
    for (CControlBar* bar : m_bars) bar->OnUpdateCmdUI(this);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 means show it as it was last: maximized if that flag is set, otherwise normally.
    if (nCmdShow == -1) nCmdShow = m_bZoomed ? SW_SHOWMAXIMIZED : SW_SHOW;
    ShowWindow(nCmdShow);
    OnUpdateControlBars();
}

BOOL CFrameWnd::ShowWindow(int nCmdShow) {
    const BOOL was = IsWindowVisible();
    const bool show = nCmdShow != SW_HIDE;
    // Hiding and SW_SHOW leave the maximized flag alone, so a maximized frame that is hidden and
    // shown again is still maximized.
    if (nCmdShow == SW_SHOWMAXIMIZED) m_bZoomed = TRUE;
    else if (nCmdShow == SW_SHOWNORMAL) m_bZoomed = FALSE;
    // Handlers are told only on a real change. The message goes out before the style bit changes,
    // so during OnShowWindow the style still holds the old state.
    if (show != (was != FALSE)) {
        SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (show) m_dwStyle |= WS_VISIBLE;
        else m_dwStyle &= ~WS_VISIBLE;
    }
    return was;
}

BOOL CFrameWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const {
    if (lpwndpl == nullptr || m_hWnd == nullptr) return FALSE;
    lpwndpl->showCmd = m_bZoomed ? SW_SHOWMAXIMIZED : (IsWindowVisible() ? SW_SHOWNORMAL : SW_HIDE);
    lpwndpl->rcNormalPosition = m_rcWindow;
    return TRUE;
}

void CFrameWnd::OnShowWindow(BOOL, UINT) {}

// Clears the main window pointer before anything is destroyed, so AfxGetMainWnd does not return a
// closing frame. The preview goes before the view, because its print callback refers to that view.
void CFrameWnd::OnClose() {
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    m_pPreview.reset();
    m_pViewActive = nullptr;
    if (m_pOwnedView) m_pOwnedView.reset();
    DestroyWindow();
}

// ---- templates

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

// The resource holds several fields separated by line breaks, and the index picks one. From A, B
// and C on three lines, index 1 drops the first line and returns B. A field that is absent or
// empty returns FALSE with an empty string.
BOOL CDocTemplate::GetDocString(CStringA& rString, DocStringIndex index) const {
    CStringA all;
    rString = "";
    if (!all.LoadString(m_nIDResource)) return FALSE;
    std::string s = all.GetString();
    for (int i = 0; i < index; ++i) {
        const std::size_t nl = s.find('\n');
        if (nl == std::string::npos) return FALSE;
        s.erase(0, nl + 1);
    }
    rString = s.substr(0, s.find('\n')).c_str();
    return !rString.IsEmpty();
}

// The caller owns the result. Null means there is no class, or it made something other than a
// document.
CDocument* CDocTemplate::CreateNewDocument() {
    CObject* made = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
    auto* doc = dynamic_cast<CDocument*>(made);
    if (doc == nullptr) {
        delete made;
        return nullptr;
    }
    doc->m_pDocTemplate = this;
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc) {
    CObject* made = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(made);
    if (frame == nullptr) {
        delete made;
        return nullptr;
    }
    CCreateContext context{m_pViewClass, pDoc, this};
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // The frame takes its view along, and the view removes itself from the document, which
        // stays with the caller.
        delete frame;
        return nullptr;
    }
    return frame;
}

CSingleDocTemplate::~CSingleDocTemplate() {
    // Frame before document, so that the view it owns can still sign off from a living document.
    m_pFrame.reset();
    m_pOnlyDoc.reset();
}

// Document and frame are created once and used again for later files. Null reports a failure, and
// what this call created is then taken down while an existing frame and document are kept.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName) {
    bool createdDoc = false;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc.reset(CreateNewDocument());
        if (!m_pOnlyDoc) return nullptr;
        createdDoc = true;
    }
    bool createdFrame = false;
    if (!m_pFrame) {
        m_pFrame.reset(CreateNewFrame(m_pOnlyDoc.get()));
        if (!m_pFrame) {
            if (createdDoc) m_pOnlyDoc.reset();
            return nullptr;
        }
        createdFrame = true;
    }
    // Runs after the frame exists, so the view is already attached while the document loads.
    const BOOL opened = lpszPathName == nullptr ? m_pOnlyDoc->OnNewDocument() : m_pOnlyDoc->OnOpenDocument(lpszPathName);
    if (!opened) {
        if (createdFrame) {
            m_pFrame.reset();
            if (createdDoc) m_pOnlyDoc.reset();
        }
        return nullptr;
    }
    CStringA title;
    if (lpszPathName != nullptr) {
        m_pOnlyDoc->SetPathName(lpszPathName);
        // The title is the file name without its folder: docs/a.txt shows as a.txt. A new document
        // takes its name from the template's string.
        title = std::filesystem::path(lpszPathName).filename().string().c_str();
    } else {
        GetDocString(title, docName);
    }
    m_pOnlyDoc->SetTitle(title.GetString());
    CWinApp* app = AfxGetApp();
    // Set before the frame is activated, so code that runs during activation can already find the
    // main window.
    if (app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = m_pFrame.get();
    if (createdFrame) {
        m_pFrame->ActivateFrame();
        if (CView* view = m_pFrame->GetActiveView()) {
            // Runs when the frame is new; opening another file in an existing frame does not
            // repeat it.
            view->OnInitialUpdate();
            m_pFrame->SetActiveView(view);
        }
    }
    return m_pOnlyDoc.get();
}

// ---- the application

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(LPCSTR lpszAppName) {
    m_pszAppName = lpszAppName != nullptr ? lpszAppName : "";
    // The application constructed last is the one AfxGetApp returns.
    D().app = this;
}

CWinApp::~CWinApp() {
    // The templates go while AfxGetApp still returns this application, so code run by their
    // destruction can reach it. The pointer is cleared afterwards, unless another application has
    // taken the place.
    m_templates.clear();
    if (D().app == this) D().app = nullptr;
}

CWinApp* AfxGetApp() { return D().app; }
CWnd* AfxGetMainWnd() { return D().app != nullptr ? D().app->m_pMainWnd : nullptr; }

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
    auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
    if (pMsg == nullptr || frame == nullptr || pMsg->message != WM_KEYDOWN) return FALSE;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    for (const vyk::mfc::Accel& a : frame->Accelerators()) {
        // The state of Ctrl and Shift must match exactly: an entry for Ctrl+S does not fire on
        // Ctrl+Shift+S. The first match wins, so order matters when entries repeat.
        if (a.key != pMsg->wParam || ((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FSHIFT) != 0) != shift) continue;
        frame->SendMessage(WM_COMMAND, a.cmd, 0);
        return TRUE;
    }
    return FALSE;
}

// Plays one key press as the message loop would: accelerators first, then the focused window. The
// modifier states are set beforehand, because PreTranslateMessage reads them through GetKeyState,
// and are released at the end.
void CWinApp::ProcessKey(int vk, bool ctrl, bool shift) {
    vyk::system::SetKeyDown(VK_CONTROL, ctrl);
    vyk::system::SetKeyDown(VK_SHIFT, shift);
    CWnd* focus = vyk::mfc::GetProcWindowFocus();
    MSG msg{focus != nullptr ? focus->m_hWnd : nullptr, WM_KEYDOWN, static_cast<WPARAM>(vk), 1};
    if (!PreTranslateMessage(&msg) && focus != nullptr) focus->SendMessage(WM_KEYDOWN, msg.wParam, msg.lParam);
    vyk::system::SetKeyDown(VK_CONTROL, false);
    vyk::system::SetKeyDown(VK_SHIFT, false);
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void*, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nID != ID_HELP || nCode != CN_COMMAND) return FALSE;
    // A query with handler info reports that help is available without opening it.
    if (pHandlerInfo == nullptr) OnHelp();
    return TRUE;
}

void CWinApp::OnHelp() {
    if (m_pMainWnd != nullptr) m_pMainWnd->WinHelp(0, HELP_FINDER);
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate != nullptr) m_templates.emplace_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
    CDocTemplate* t = GetFirstDocTemplate();
    return t != nullptr ? t->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::OnFileNew() {
    if (CDocTemplate* t = GetFirstDocTemplate()) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    CStringA name, ext;
    if (CDocTemplate* t = GetFirstDocTemplate()) {
        t->GetDocString(name, CDocTemplate::filterName);
        t->GetDocString(ext, CDocTemplate::filterExt);
    }
    DocViewState& d = D();
    d.lastFilter.clear();
    // Builds pairs of name and pattern split by bars. With the name Notes and the extension .txt
    // the result is Notes|*.txt|All Files (*.*)|*.*||. Without a name just the last pair remains.
    if (!name.IsEmpty()) d.lastFilter = std::string(name.GetString()) + "|*" + ext.GetString() + "|";
    d.lastFilter += "All Files (*.*)|*.*||";
    // No queued answer counts as a cancelled dialog, and so does an empty path below. The filter
    // has been recorded by then in both cases.
    if (d.fileAnswers.empty()) return;
    const std::string path = d.fileAnswers.front();
    d.fileAnswers.pop_front();
    if (!path.empty()) OpenDocumentFile(path.c_str());
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ProfileKey(*this, lpszSection).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return static_cast<UINT>(nDefault);
    DWORD value = 0, type = 0, size = sizeof(value);
    // A value that is missing, too large for four bytes or not a REG_DWORD gives the default. The
    // result is unsigned, so a negative default comes back wrapped, and CurrentPageSetup casts it
    // back.
    const LONG rc = RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) const {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, ProfileKey(*this, lpszSection).c_str(), &key) != ERROR_SUCCESS) return FALSE;
    const DWORD value = static_cast<DWORD>(nValue);
    const LONG rc = RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

CStringA CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ProfileKey(*this, lpszSection).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CStringA(lpszDefault);
    char buffer[1024] = {};
    // One byte is held back from the zeroed buffer, so the text is terminated even if the stored
    // value lacks its zero. A value that does not fit in 1023 bytes gives the default.
    DWORD type = 0, size = sizeof(buffer) - 1;
    const LONG rc = RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? CStringA(buffer) : CStringA(lpszDefault);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) const {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, ProfileKey(*this, lpszSection).c_str(), &key) != ERROR_SUCCESS) return FALSE;
    // A null value is stored as an empty string. The size written below includes the terminating
    // zero, as REG_SZ expects.
    const std::string value = lpszValue != nullptr ? lpszValue : "";
    const LONG rc = RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// ---- hosted controls

IMPLEMENT_DYNAMIC(COleDispatchException, CException)

COleDispatchException::COleDispatchException(std::string description, long scode)
    : CException(TRUE), m_strDescription(std::move(description)), m_scError(scode) {}

BOOL COleDispatchException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    // Cuts the text to leave room for the zero: with a buffer of 5, Failed becomes Fail.
    const std::size_t n = std::min<std::size_t>(m_strDescription.size(), nMaxError - 1);
    std::copy_n(m_strDescription.begin(), n, lpszError);
    lpszError[n] = '\0';
    return m_strDescription.empty() ? FALSE : TRUE;
}

IMPLEMENT_DYNAMIC(COleControlWnd, CWnd)

COleControlWnd::~COleControlWnd() {
    if (m_pControl != nullptr) {
        // The window goes first, while the control is still a complete object that can handle the
        // messages this causes. The wrapper owns the control.
        m_pControl->DestroyWindow();
        delete m_pControl;
    }
}

COccManager::~COccManager() = default;

CWnd* COccManager::CreateControl(const std::string& clsid, CWnd* pParent, DWORD dwStyle, const RECT& rect, UINT nID,
                                 vyk::com::ComPtr<IDispatch>& dispatch) {
    auto it = D().controls.find(Lower(clsid));
    return it != D().controls.end() ? it->second->Create(pParent, dwStyle, rect, nID, dispatch) : nullptr;
}

void AfxEnableControlContainer(COccManager* pManager) { D().occManager = pManager; }

BOOL COleControlWnd::CreateControl(const std::string& clsid, LPCSTR, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // One wrapper hosts one control for its whole life; a second call is refused and does not
    // replace the first.
    if (m_pControl != nullptr) return FALSE;
    static COccManager framework;
    COccManager* manager = D().occManager != nullptr ? D().occManager : &framework;
    vyk::com::ComPtr<IDispatch> dispatch;
    CWnd* control = manager->CreateControl(clsid, pParentWnd, dwStyle, rect, nID, dispatch);
    if (control == nullptr) return FALSE;
    // The members are filled in only after the control exists, so after a failure the wrapper is
    // still empty and can be tried again.
    m_pControl = control;
    m_pDispatch = dispatch;
    m_nID = static_cast<int>(nID);
    m_pParentWnd = pParentWnd;
    return TRUE;
}

// Calls through the control's dispatch interface. A VbError becomes a heap-allocated
// COleDispatchException, thrown by pointer as MFC code expects, so the catcher has to release it.
// Other exceptions pass through unchanged.
vyk::com::Variant COleControlWnd::InvokeHelper(vyk::com::DISPID dwDispID, WORD wFlags, std::vector<vyk::com::Arg> args) {
    try {
        return vyk::com::InvokeArgs(m_pDispatch.get(), dwDispID, wFlags, std::span<vyk::com::Arg>(args));
    } catch (const vyk::com::VbError& e) {
        throw new COleDispatchException(e.Description(), e.Number());
    }
}

void COleControlWnd::SetWindowPos(int x, int y, int cx, int cy) {
    if (m_pControl != nullptr) m_pControl->SetWindowPos(x, y, cx, cy);
}

LRESULT COleControlWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The size, message and focus calls go to the hosted control; before one exists they do
    // nothing and return 0 or null.
    return m_pControl != nullptr ? m_pControl->SendMessage(message, wParam, lParam) : 0;
}

CWnd* COleControlWnd::SetFocus() { return m_pControl != nullptr ? m_pControl->SetFocus() : nullptr; }
