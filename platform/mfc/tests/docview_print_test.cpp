// Printing through a view: the page setup's layout and where it is kept, and the print preview
// that shows the pages printing makes, with its page and zoom commands.
#include "platform/mfc/docview.h"

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "platform/gdi/drawing.h"
#include "platform/testing/machine_folder.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// Draws page n as a box of its own colour filling the drawing rectangle.
class PagesView : public CView {
    // Lets the frame make the view by itself from the runtime class in the creation context.
    DECLARE_DYNCREATE(PagesView)
public:
    // Shared by all tests, and the fixture does not set it back, so a test that changes it
    // restores 3 at its end.
    static inline UINT s_pages = 3;
    static inline std::vector<CRect> s_drawn;
    void OnDraw(CDC*) override {}
    // The page count is set before DoPreparePrinting, which takes the job on from there. A count
    // of 0 ends in the "nothing to print" message instead of a job.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
        pInfo->SetMaxPage(s_pages);
        return DoPreparePrinting(pInfo);
    }
    // Noting each rectangle lets a test see both how many pages were drawn and with which layout,
    // without looking into the drawing itself.
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        s_drawn.push_back(pInfo->m_rectDraw);
        HBRUSH brush = ::CreateSolidBrush(Colour(pInfo->m_nCurPage));
        const RECT r = pInfo->m_rectDraw;
        ::FillRect(pDC->m_hDC, &r, brush);
        ::DeleteObject(brush);
    }
    // Page 1 is RGB(40, 0, 215) and page 2 RGB(80, 0, 175). Up to page 6, RGB(240, 0, 15), the
    // parts fit a byte and the colours differ, so a fill identifies its page.
    static COLORREF Colour(UINT page) { return RGB(40 * page, 0, 255 - 40 * page); }
};
IMPLEMENT_DYNCREATE(PagesView, CView)

class Printing : public vyktest::MachineFolderTest {
protected:
    // The frame creates the view while loading, from the class named in the context; the test then
    // fetches it from the frame. The fixed 800 by 600 size makes a Letter sheet at printed size
    // wider than the window, which the scrolling checks depend on.
    Printing() {
        PagesView::s_drawn.clear();
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(PagesView);
        frame.LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context);
        frame.SetWindowPos(0, 0, 800, 600);
        ::ShowWindow(frame.m_hWnd, SW_SHOW);
        view = dynamic_cast<PagesView*>(frame.GetActiveView());
    }
    // The page setup and the printed jobs are reached through free functions, not the fixture, so
    // they are reset here to keep one test's setup out of the next.
    ~Printing() override { vyk::mfc::ResetPrinting(); }
    // Asks for a command's state along the frame's command route, as a menu would before it opens.
    // The CCmdUI is tied to no menu, so the answer is read from its fields.
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        frame.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    void Command(UINT id) { frame.SendMessage(WM_COMMAND, id, 0); }

    // Order matters: the runtime is built on the host, and the frame comes after both, so its
    // window is destroyed while they still exist.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    CFrameWnd frame;
    PagesView* view = nullptr;
};

TEST_F(Printing, PageSetupLaysThePagesOutAndIsKeptInTheApplicationsProfile) {
    using vyk::mfc::PageSetup;
    struct Case {
        short paper, orientation;
        RECT margins;
        CSize sheet;
        CRect draw;
    } cases[] = {
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, {750, 750, 750, 750}, {816, 1056}, {72, 72, 744, 984}},
        {DMPAPER_LETTER, DMORIENT_LANDSCAPE, {500, 1000, 250, 0}, {1056, 816}, {48, 96, 1032, 816}},
        {DMPAPER_A4, DMORIENT_LANDSCAPE, {0, 0, 0, 0}, {1123, 794}, {0, 0, 1123, 794}},
    };
    // Margins are left, top, right, bottom in thousandths of an inch, laid out here at 96 pixels
    // an inch. Letter is 8.5 by 11 inches, 816 by 1056 pixels; a margin of 750 is 72 pixels, so
    // the right edge is 816 - 72 = 744 and the bottom 1056 - 72 = 984. Landscape swaps the sheet's
    // sides, not the margins. A4's 297 mm come to 1122.5 and round to 1123.
    for (const Case& c : cases) {
        const vyk::mfc::PageLayout layout = vyk::mfc::LayOutPage(PageSetup{c.paper, c.orientation, c.margins}, 96);
        EXPECT_EQ(layout.sheet.cx, c.sheet.cx) << c.paper << "/" << c.orientation;
        EXPECT_EQ(layout.sheet.cy, c.sheet.cy) << c.paper << "/" << c.orientation;
        EXPECT_EQ(layout.draw, c.draw) << c.paper << "/" << c.orientation;
    }
    // Setups pages cannot be laid out with are refused and change nothing.
    const PageSetup bad[] = {{77, DMORIENT_PORTRAIT, {0, 0, 0, 0}},
                             {DMPAPER_LETTER, 3, {0, 0, 0, 0}},
                             {DMPAPER_LETTER, DMORIENT_PORTRAIT, {-1, 0, 0, 0}},
                             {DMPAPER_LETTER, DMORIENT_LANDSCAPE, {0, 5000, 0, 5501}},
                             {DMPAPER_A5, DMORIENT_PORTRAIT, {3000, 0, 2400, 0}}};
    // The refusals are an unknown paper, an unknown orientation, a negative margin, and margins
    // that leave too little. In landscape Letter is 8500 high, less than 5000 + 5501. A5 is about
    // 5827 wide, so 3000 + 2400 leaves some 427, which is still refused.
    for (const PageSetup& b : bad) {
        EXPECT_FALSE(vyk::mfc::CheckPageSetup(b).empty());
        EXPECT_FALSE(vyk::mfc::SetPageSetup(b));
    }
    EXPECT_EQ(vyk::mfc::CurrentPageSetup(), PageSetup{});
    // 5000 + 2999 leaves 501 of the 8500 height, which is enough.
    EXPECT_TRUE(vyk::mfc::CheckPageSetup(PageSetup{DMPAPER_LETTER, DMORIENT_LANDSCAPE, {0, 5000, 0, 2999}}).empty());

    const PageSetup landscape{DMPAPER_LEGAL, DMORIENT_LANDSCAPE, {500, 250, 500, 1000}};
    {
        // The block ends this application before the next one is made under the same key, so what
        // the second one reads must come from the stored profile.
        CWinApp app("Printing");
        app.m_pszRegistryKey = "Vyk Tests";
        ASSERT_TRUE(vyk::mfc::SetPageSetup(landscape));
        EXPECT_EQ(vyk::mfc::CurrentPageSetup(), landscape);
        EXPECT_EQ(app.GetProfileInt("Page Setup", "Orientation", 0), DMORIENT_LANDSCAPE);
        // A profile edited into something unprintable gives the defaults.
        app.WriteProfileInt("Page Setup", "Left", 13800);
        // Legal is 14000 wide in landscape, and 13800 + 500 goes beyond it. The whole setup falls
        // back to the defaults, not just the bad margin.
        EXPECT_EQ(vyk::mfc::CurrentPageSetup(), PageSetup{});
        app.WriteProfileInt("Page Setup", "Left", 500);
    }
    CWinApp again("Printing");
    again.m_pszRegistryKey = "Vyk Tests";
    EXPECT_EQ(vyk::mfc::CurrentPageSetup(), landscape) << "the next start has it";
}

TEST_F(Printing, ThePreviewShowsThePagesPrintingPrintsAndMovesAmongThem) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(vyk::mfc::SetPageSetup({DMPAPER_LETTER, DMORIENT_LANDSCAPE, {500, 500, 500, 1000}}));
    view->OnFilePrintPreview();
    CPreviewView* preview = frame.GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(vyk::mfc::LastPrintDialog().shown) << "a preview asks nothing";
    EXPECT_EQ(preview->GetPageCount(), 3u);
    EXPECT_EQ(preview->Layout().sheet.cx, 1056);
    EXPECT_EQ(preview->Layout().sheet.cy, 816);
    // All three pages are drawn when the preview opens, before it has painted once.
    ASSERT_EQ(PagesView::s_drawn.size(), 3u);
    // 500 is 48 pixels and 1000 is 96, so on 1056 by 816 the right edge is 1008 and the bottom
    // 720.
    EXPECT_EQ(PagesView::s_drawn[0], CRect(48, 48, 1008, 720));
    EXPECT_FALSE(::IsWindowVisible(view->m_hWnd));
    // The preview's window shows the current page, with the page's own colour, landscape.
    preview->UpdateWindow();
    // Searches the window's recorded drawing for a fill in the page's colour. It sees what was
    // last painted, so UpdateWindow must come before it when the page has changed.
    auto shows = [&](UINT page) {
        for (const auto& op : vyk::gdi::WindowDrawing(preview->m_hWnd)->Ops())
            if (op.kind == vyk::gdi::DrawOp::Kind::Fill && op.hasBrush && op.brushColor == PagesView::Colour(page)) return true;
        return false;
    };
    EXPECT_TRUE(shows(1));
    EXPECT_FALSE(shows(2));
    const CRect sheet = preview->SheetRect(0);
    EXPECT_GT(sheet.Width(), sheet.Height());
    // The sheet is scaled to whole pixels, so its proportions may be off by a little.
    EXPECT_NEAR(static_cast<double>(sheet.Width()) / sheet.Height(), 1056.0 / 816, 0.01);

    EXPECT_FALSE(State(AFX_ID_PREVIEW_PREV).m_bEnabled);
    EXPECT_TRUE(State(AFX_ID_PREVIEW_NEXT).m_bEnabled);
    Command(AFX_ID_PREVIEW_NEXT);
    frame.SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT, 0);
    EXPECT_EQ(preview->GetCurrentPage(), 3u);
    EXPECT_FALSE(State(AFX_ID_PREVIEW_NEXT).m_bEnabled);
    preview->UpdateWindow();
    EXPECT_TRUE(shows(3));
    // Two pages side by side keep the last two; zooming shows one page again at its printed size.
    EXPECT_EQ(State(AFX_ID_PREVIEW_NUMPAGE).m_strText, "Two Page");
    Command(AFX_ID_PREVIEW_NUMPAGE);
    EXPECT_EQ(preview->GetPagesShown(), 2u);
    // Page 3 is the last, so a pair starting there would have an empty half; the first page shown
    // steps back to 2.
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    EXPECT_EQ(State(AFX_ID_PREVIEW_NUMPAGE).m_strText, "One Page");
    EXPECT_LT(preview->SheetRect(0).right, preview->SheetRect(1).left);
    preview->SendMessage(WM_KEYDOWN, 0x21, 0);  // Page Up
    EXPECT_EQ(preview->GetCurrentPage(), 1u);
    Command(AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_EQ(preview->GetZoom(), 1);
    EXPECT_EQ(preview->GetPagesShown(), 1u);
    // Zoom 1 shows the layout's own size, 1056 pixels; zoom 2 doubles it to 2112 and is the last
    // step.
    EXPECT_EQ(preview->SheetRect(0).Width(), 1056);
    EXPECT_FALSE(State(AFX_ID_PREVIEW_NUMPAGE).m_bEnabled);
    preview->SendMessage(WM_KEYDOWN, 0x27, 0);  // right arrow moves the zoomed page
    EXPECT_LT(preview->SheetRect(0).left, 16);
    Command(AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_FALSE(State(AFX_ID_PREVIEW_ZOOMIN).m_bEnabled);
    EXPECT_EQ(preview->SheetRect(0).Width(), 2112);
    preview->SendMessage(WM_KEYDOWN, 0xBD, 0);  // minus
    preview->SendMessage(WM_KEYDOWN, 0xBD, 0);
    EXPECT_EQ(preview->GetZoom(), 0);
    // Back at zoom 0 the sheet lies exactly where it first did, so nothing of the scrolling or of
    // the two-page layout remains.
    EXPECT_EQ(preview->SheetRect(0), sheet);

    // Escape closes it and the view is back; the preview's commands are no one's then.
    preview->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    // From here the test asks the frame, as the preview pointer may no longer be used.
    EXPECT_EQ(frame.GetPreview(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(view->m_hWnd));
    EXPECT_FALSE(frame.OnCmdMsg(AFX_ID_PREVIEW_NEXT, CN_COMMAND, nullptr, nullptr));
}

TEST_F(Printing, PrintFromThePreviewPrintsWhatItShowed) {
    ASSERT_NE(view, nullptr);
    PagesView::s_pages = 2;
    view->OnFilePrintPreview();
    ASSERT_NE(frame.GetPreview(), nullptr);
    std::vector<std::string> shown;
    // The pages are kept as SVG text before printing, because the print command closes the
    // preview.
    for (UINT n = 1; n <= frame.GetPreview()->GetPageCount(); ++n) shown.push_back(vyk::gdi::MetafileDrawing(frame.GetPreview()->PageMetafile(n))->ToSvg());
    ASSERT_EQ(shown.size(), 2u);
    // If the pages looked alike, the comparison below could not notice a swapped or repeated page.
    EXPECT_NE(shown[0], shown[1]);
    Command(AFX_ID_PREVIEW_PRINT);
    EXPECT_EQ(frame.GetPreview(), nullptr);
    EXPECT_TRUE(vyk::mfc::LastPrintDialog().shown) << "printing asks the print dialog";
    ASSERT_EQ(vyk::mfc::PrintedJobs().size(), 1u);
    const auto& pages = vyk::mfc::PrintedJobs()[0].pages;
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::ifstream in(pages[i]);
        // Each printed page is a file, compared whole and in page order with the text kept above.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), shown[i]) << "page " << i + 1;
    }
    PagesView::s_pages = 0;
    // The answer is queued first, since the message box comes up inside the next call.
    host.AnswerMessageBox(IDOK);
    view->OnFilePrintPreview();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, "There is nothing to print.");
    EXPECT_EQ(frame.GetPreview(), nullptr) << "nothing to show";
    PagesView::s_pages = 3;
}

} // namespace
