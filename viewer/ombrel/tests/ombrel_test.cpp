// Ombrel in its frame against the viewer control: opening worlds and failing to, navigation
// and its command states, the history menu, keys, coordinates, the metafile and printing.
#include "viewer/ombrel/Ombrel.h"

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/metafile.h"
#include "platform/lumviewer/pagesetup.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the whole viewer through its application and frame, with a scripted host standing in for
// the person. A test writes a small world file, and Start runs the application on it and finds the
// frame and view. Commands and mouse messages then go in as window messages, and the results are
// read from status panes, command states, drawings and printed pages. The fixture owns the one
// application object, so Start has to succeed before anything uses frame or view. The destructor
// closes the frame while the application and host still exist, then resets the print state that
// tests would otherwise share.
class Viewer : public vyktest::MachineFolderTest {
protected:
    Viewer() {
        // Done before InitInstance, which needs the viewer's strings and document template from
        // this resource module.
        ombrel::RegisterResources();
        app.m_pszAppName = "Ombrel";
    }
    ~Viewer() override {
        // The main window is null if no frame was made, so the close is sent conditionally.
        if (app.m_pMainWnd != nullptr) app.m_pMainWnd->SendMessage(WM_CLOSE, 0, 0);
        vyk::mfc::ResetPrinting();
    }
    std::string World(const std::string& name, const std::string& text) const {
        const std::string path = (machine_.Path() / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }
    // Scenes S0..Sn-1, each with a wormhole to the next under the view's centre.
    std::string Chain(int n) const {
        // The viewpoint 0.5, 0.5 is the middle of the wormhole rectangle 0 0 1 1, so a click at
        // the centre of the view hits it in each scene that has one.
        std::string text = "lumivar world\nviewpoint Home 0.5 0.5 1\n";
        for (int i = 0; i < n; ++i) {
            text += "scene S" + std::to_string(i) + "\ntext 0 -1 12 #000000 Scene " + std::to_string(i) + "\n";
            // The last scene gets no wormhole, since its target would not exist: Chain(3) links S0
            // to S1 and S1 to S2.
            if (i + 1 < n) text += "wormhole 0 0 1 1 S" + std::to_string(i + 1) + "\n";
        }
        return World("chain.lum", text);
    }
    // Answers TRUE only when the application started and its frame has a browser view. When
    // InitInstance fails it returns before frame and view are set, so both stay null and Command,
    // State and ClickCentre must not be called.
    bool Start(const std::string& path) {
        app.SetCommandLine({path});
        if (!app.InitInstance()) return false;
        frame = dynamic_cast<LvMainFrame*>(app.m_pMainWnd);
        view = frame != nullptr ? dynamic_cast<LvBrowserView*>(frame->GetActiveView()) : nullptr;
        return view != nullptr;
    }
    // SendMessage returns after the command has been handled, so a test can check the outcome on
    // the next line.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // Asks for a command's state the way the frame's menus and toolbars do: the update request is
    // routed from the frame, and the handler that takes it fills in the enabled flag and check
    // mark, which are returned by value.
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    // Takes the centre from the view but sends the click to the control. The coordinates agree
    // because the control fills the view. Only the button press is sent, which is enough for the
    // modes tested here.
    void ClickCentre() {
        RECT r{};
        view->GetClientRect(&r);
        view->Control().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom / 2));
    }

    // Declaration order matters: the runtime refers to the host and the application works inside
    // the runtime, so they are built in this order and destroyed in reverse.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    LvOmbrel app;
    LvMainFrame* frame = nullptr;
    LvBrowserView* view = nullptr;
};

TEST_F(Viewer, OpensAWorldShowsItAndZooms) {
    ASSERT_TRUE(Start(World("world.lum", "lumivar world\nviewpoint Home 0 0 1\nscene Hall\nrect -1 -0.5 2 1 #3060d8\n"
                                          "text -0.9 -0.4 14 #ffffff Hello שלום\n")));
    EXPECT_TRUE(view->IsWorldLoaded());
    Command(ombrel::kCmdReload);  // the frame is the main window now: the scene's status shows
    EXPECT_EQ(frame->GetMessageText(), "Done");
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_FALSE(app.IsSplashing());
    EXPECT_EQ(app.SplashStops(), 1);
    CWnd* control = view->Control().GetControlWindow();
    // Forces the pending paint now, so that the window's drawing holds the scene before its texts
    // are read.
    control->UpdateWindow();
    const auto texts = vyk::gdi::WindowDrawing(control->m_hWnd)->Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Hello שלום"), texts.end());
    // Zoom in at the centre: the mode's check moves, and the view is twice as near.
    EXPECT_EQ(State(ombrel::kCmdSelect).m_nCheck, 1);
    Command(ombrel::kCmdZoomIn);
    EXPECT_EQ(State(ombrel::kCmdZoomIn).m_nCheck, 1);
    EXPECT_EQ(State(ombrel::kCmdSelect).m_nCheck, 0);
    ClickCentre();
    CStringA name;
    // The zoom starts at 0, so the 2.0 expected below can only come from the call. The y it fills
    // in is used again for the coordinate check.
    double x = 1, y = 1, zoom = 0;
    ASSERT_TRUE(view->Control().GetViewpoint(name, x, y, zoom));
    EXPECT_DOUBLE_EQ(zoom, 2.0);
    // After zooming, the position is no longer the named viewpoint Home, so it has no name.
    EXPECT_TRUE(name.IsEmpty());
    // The mouse at the top left: half the view from the centre at 96 pixels an inch, zoom 2,
    // rounded to 0.005 (five times the power of ten below one pixel's 1/192 inch).
    RECT client{};
    view->GetClientRect(&client);
    view->UpdateCoordinates(POINT{0, 0});
    frame->OnUpdateControlBars();
    // The tolerance 0.0025 is half the rounding step of 0.005, the furthest that rounding to the
    // nearest step can move a value.
    EXPECT_NEAR(view->CursorY(), y - client.bottom / 2.0 / 192, 0.0025);
    // A multiple of 0.005 may be stored slightly too small, and fmod would then answer nearly
    // 0.005 instead of 0. Adding 1e-9 lifts it over the multiple, and the 1e-6 tolerance absorbs
    // the addition.
    EXPECT_NEAR(std::fmod(std::abs(view->CursorY()) + 1e-9, 0.005), 0, 1e-6);
    CStringA expected;
    expected.Format("%lg", view->CursorY());
    EXPECT_EQ(frame->StatusBar().GetPaneText(2), expected);
    EXPECT_DOUBLE_EQ(view->Zoom(), 2.0);
}

TEST_F(Viewer, CoordinatePanesFollowTheMouseOverTheView) {
    ASSERT_TRUE(Start(World("world.lum", "lumivar world\nviewpoint Home 1 2 2\nscene Hall\nrect -1 -0.5 2 1 #3060d8\n")));
    RECT client{};
    view->GetClientRect(&client);
    const CStatusBar& bar = frame->StatusBar();
    // Sets the cursor in screen coordinates and sends the move in client coordinates, so both
    // describe the same point, then updates the bars so that the panes show the result.
    auto moveTo = [&](int x, int y) {
        POINT screen{x, y};
        view->ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        view->Control().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        frame->OnUpdateControlBars();
    };
    // At the centre the panes show the viewpoint; 96 pixels to the right at zoom 2 is half an inch.
    moveTo(client.right / 2, client.bottom / 2);
    EXPECT_EQ(bar.GetPaneText(1), "1");
    EXPECT_EQ(bar.GetPaneText(2), "2");
    EXPECT_EQ(bar.GetPaneText(3), "200%");
    // World y grows downwards: 48 pixels up at 192 pixels an inch is 0.25, so y goes from 2 to
    // 1.75.
    moveTo(client.right / 2 + 96, client.bottom / 2 - 48);
    EXPECT_EQ(bar.GetPaneText(1), "1.5");
    EXPECT_EQ(bar.GetPaneText(2), "1.75");
    // Outside the view the panes keep the last position.
    moveTo(client.right + 40, client.bottom / 2);
    EXPECT_EQ(bar.GetPaneText(1), "1.5");
    // The toolbar's buttons of the same ids keep the commands' states.
    EXPECT_FALSE(State(ombrel::kCmdCancel).m_bEnabled);
    EXPECT_EQ(State(ombrel::kCmdSelect).m_nCheck, 1);
}

// A container's side of in-place activation: its document site and its frame's border space.
struct ContainerSite : IOleDocumentSite, IOleInPlaceUIWindow {
    // Starts at 1 for the test's own reference. Release only counts and never deletes, because the
    // site lives on the stack.
    ULONG refs = 1;
    int activations = 0;
    bool grant = true;
    std::vector<RECT> requested, set;
    HRESULT QueryInterface(REFIID, void** ppv) override {
        // COM requires the out pointer to be null when an interface is refused.
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT ActivateMe(IUnknown* view) override {
        ++activations;
        // Succeeds only for a null view, so activation passes only if the server leaves the
        // container to ask for the view itself.
        return view == nullptr ? S_OK : E_FAIL;
    }
    HRESULT GetBorder(RECT* r) override {
        *r = RECT{0, 0, 600, 400};
        return S_OK;
    }
    HRESULT RequestBorderSpace(const RECT* w) override {
        // Recorded before the answer is given, so refused requests count too.
        requested.push_back(*w);
        return grant ? S_OK : E_FAIL;
    }
    HRESULT SetBorderSpace(const RECT* w) override {
        set.push_back(*w);
        return S_OK;
    }
};

bool SameRect(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

TEST_F(Viewer, ServedInPlaceAsADocumentObject) {
    ASSERT_TRUE(Start(Chain(1)));
    auto* doc = dynamic_cast<LvBrowserDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    ContainerSite site;
    {
        // The inner scope destroys the server before the count is checked again: the site's
        // references go from 1 to 2 and back to 1.
        std::unique_ptr<CDocObjectServer> server(doc->GetDocObjectServer(&site));
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->GetDocument(), doc);
        EXPECT_EQ(server->GetDocumentSite(), &site);
        EXPECT_EQ(site.refs, 2u) << "the server holds the site";
        EXPECT_TRUE(server->ActivateDocObject());
        EXPECT_EQ(site.activations, 1);
    }
    EXPECT_EQ(site.refs, 1u);

    // The item's position cut to what shows of it.
    const RECT pos{10, 20, 410, 320}, clip{0, 0, 300, 1000};
    doc->OnSetItemRects(&pos, &clip);
    // A client rectangle starts at 0, 0, so its origin is converted to screen coordinates to
    // compare positions between windows.
    auto placed = [](const CWnd& w) {
        RECT r{};
        w.GetClientRect(&r);
        POINT origin{0, 0};
        w.ClientToScreen(&origin);
        return RECT{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
    };
    RECT r = placed(*frame);
    EXPECT_TRUE(SameRect(r, RECT{10, 20, 300, 320})) << r.left << "," << r.top << "," << r.right << "," << r.bottom;

    // The two toolbars of the rebar want their height at the top (the status bar is hidden).
    const RECT border{0, 0, 600, 400};
    doc->OnResizeBorder(&border, &site, TRUE);
    ASSERT_EQ(site.requested.size(), 1u);
    // Border space is passed as four widths, not as a rectangle's corners: 52 pixels at the top
    // and none on the other sides.
    EXPECT_TRUE(SameRect(site.requested[0], RECT{0, 52, 0, 0}));
    ASSERT_EQ(site.set.size(), 1u);
    EXPECT_TRUE(SameRect(site.set[0], site.requested[0]));
    r = placed(frame->ReBar());
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 52);
    EXPECT_EQ(r.top, placed(*frame).top) << "at the top of the border";
    // Refused, or too little border: the server takes no space; a document window gets no bars.
    site.grant = false;
    doc->OnResizeBorder(&border, &site, TRUE);
    ASSERT_EQ(site.set.size(), 2u);
    EXPECT_TRUE(SameRect(site.set[1], RECT{0, 0, 0, 0}));
    site.grant = true;
    const RECT narrow{0, 0, 600, 40};
    doc->OnResizeBorder(&narrow, &site, TRUE);
    // The two requests are the granted one and the refused one. A border 40 high cannot hold the
    // 52 needed, so the container isn't asked, yet it's still told that no space is taken.
    EXPECT_EQ(site.requested.size(), 2u) << "not asked for more than the border holds";
    EXPECT_TRUE(SameRect(site.set.back(), RECT{0, 0, 0, 0}));
    // FALSE marks the border as a document window's rather than the frame's. The count stays at 3,
    // so the container isn't called at all.
    doc->OnResizeBorder(&border, &site, FALSE);
    EXPECT_EQ(site.set.size(), 3u);
}

TEST_F(Viewer, AFailedOpenShowsOneMessageAndLeavesNoWorld) {
    // Queued before Start, because the message box appears and is answered during InitInstance.
    host.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Start(World("bad.lum", "lumivar world\nscene A\nsphere 1\n")));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find("line 3: unknown statement 'sphere'"), std::string::npos);
    EXPECT_EQ(host.MessageBoxes()[0].Title, "Ombrel");
}

TEST_F(Viewer, CommandStatesFollowTheWorld) {
    ASSERT_TRUE(Start(Chain(3)));
    EXPECT_TRUE(State(ombrel::kCmdReload).m_bEnabled);
    EXPECT_FALSE(State(ombrel::kCmdCancel).m_bEnabled);
    EXPECT_TRUE(State(ombrel::kCmdWormhole).m_bEnabled);
    EXPECT_FALSE(State(ombrel::kCmdBack).m_bEnabled);
    Command(ombrel::kCmdWormhole);
    ClickCentre();
    EXPECT_TRUE(State(ombrel::kCmdBack).m_bEnabled);
    // Going through a wormhole leaves the mode on, so further clicks can follow the chain.
    EXPECT_EQ(State(ombrel::kCmdWormhole).m_nCheck, 1);
    Command(ombrel::kCmdBack);
    EXPECT_FALSE(State(ombrel::kCmdBack).m_bEnabled);
}

TEST_F(Viewer, HistoryMenuHoldsTheEightOldestScenes) {
    ASSERT_TRUE(Start(Chain(14)));
    Command(ombrel::kCmdWormhole);
    // Fourteen scenes have thirteen wormholes, so twelve clicks end in S12 with one still ahead.
    for (int i = 0; i < 12; ++i) ClickCentre();
    short count = 0;
    ASSERT_TRUE(view->Control().CanGoBack(&count));
    EXPECT_EQ(count, 12);
    // The 10 given to the view's string list is its allocation block size, not a limit, so twelve
    // entries fit.
    EXPECT_EQ(view->History().GetCount(), 12);
    CMenu menu;
    menu.CreatePopupMenu();
    // The view fills a menu on request: the menu's id comes as the command, kMenuRequest as the
    // code and the menu itself as the extra argument.
    ASSERT_TRUE(view->OnCmdMsg(ombrel::kMenuHistory, ombrel::kMenuRequest, &menu, nullptr));
    ASSERT_EQ(menu.GetMenuItemCount(), 8u);
    EXPECT_EQ(menu.Items()[0].text, u"&1 S1");
    EXPECT_EQ(menu.Items()[7].text, u"&8 S8");
    // Ids run on from kCmdHistoryFirst: the third item is 30230 + 2, and the eighth is
    // kCmdHistoryLast, 30237.
    EXPECT_EQ(menu.Items()[2].id, 30232u);
    Command(30232);  // three scenes back: S12 -> S9
    CStringA name;
    double x, y, z;
    view->Control().GetViewpoint(name, x, y, z);
    EXPECT_EQ(frame->GetMessageText(), "Done");
    ASSERT_TRUE(view->Control().CanGoBack(&count));
    EXPECT_EQ(count, 9);
    CMenu viewpoints;
    viewpoints.CreatePopupMenu();
    ASSERT_TRUE(view->OnCmdMsg(ombrel::kMenuViewpoints, ombrel::kMenuRequest, &viewpoints, nullptr));
    ASSERT_EQ(viewpoints.GetMenuItemCount(), 1u);
    EXPECT_EQ(viewpoints.Items()[0].text, u"&Viewpoints...");
}

TEST_F(Viewer, F1ReachesTheControlAndCtrlOOpensTheFileDialog) {
    ASSERT_TRUE(Start(Chain(2)));
    view->Control().SetFocus();
    app.ProcessKey(VK_F1);
    EXPECT_NE(std::string(frame->GetMessageText().GetString()).find("Viewer keys"), std::string::npos);
    // The key must not also be taken as the application's own help request.
    EXPECT_TRUE(host.HelpRequests().empty());
    app.ProcessKey('O', true);
    EXPECT_EQ(vyk::mfc::LastFileDialogFilter(), "Lumivar Worlds (*.lum)|*.lum|All Files (*.*)|*.*||");
}

TEST_F(Viewer, PrintsTheWorldAsAMetafileKeepingItsShape) {
    ASSERT_TRUE(Start(World("world.lum", "lumivar world\nviewpoint Home 0 0 1\nscene Hall\nellipse -1 -0.5 2 1 #d83030\n")));
    frame->SetWindowPos(0, 0, 840, 446);
    HENHMETAFILE mf = view->BuildMetafile();
    ASSERT_NE(mf, nullptr);
    // The length is given because the text contains nulls, where a plain literal would end: 6 + 1
    // for the program, 12 for the picture's name and 2 closing nulls make 21.
    EXPECT_EQ(vyk::gdi::MetafileDescription(mf), std::u16string(u"Ombrel\0world - Home\0\0", 21));
    // BuildMetafile hands ownership to its caller.
    DeleteEnhMetaFile(mf);
    // Here the width is the limit: 816 / 800 = 1.02, and 400 * 1.02 = 408.
    EXPECT_EQ(LvBrowserView::FitToPage(CRect(0, 0, 800, 400), CRect(0, 0, 816, 1056)), CRect(0, 0, 816, 408));
    // Here the height is the limit: 1056 / 400 = 2.64, and 100 * 2.64 = 264.
    EXPECT_EQ(LvBrowserView::FitToPage(CRect(0, 0, 100, 400), CRect(0, 0, 816, 1056)), CRect(0, 0, 264, 1056));
    Command(ID_FILE_PRINT);
    ASSERT_EQ(vyk::mfc::PrintedJobs().size(), 1u);
    const std::string page = vyk::mfc::PrintedJobs()[0].pages.at(0);
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(page).replace_extension(".png")));
    std::ifstream in(page);
    const std::string svg((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(svg.find("#d83030"), std::string::npos);
    EXPECT_FALSE(vyk::mfc::LastPrintDialog().selectionOffered);
}

TEST_F(Viewer, ASelectionIsPrintedByTheControl) {
    ASSERT_TRUE(Start(World("world.lum", "lumivar world\nviewpoint Home 0 0 1\nscene Hall\nrect -0.2 -0.2 0.4 0.4 #30a030\n")));
    // The rectangle is centred on the viewpoint and the control starts in select mode, so this
    // click selects it.
    ClickCentre();
    vyk::mfc::QueuePrintDialogAnswer({true, true});
    Command(ID_FILE_PRINT);
    EXPECT_TRUE(vyk::mfc::LastPrintDialog().selectionPreselected);
    ASSERT_EQ(vyk::mfc::PrintedJobs().size(), 1u);
    EXPECT_EQ(vyk::mfc::PrintedJobs()[0].title, "world");  // the control's job, not the view's
}

TEST_F(Viewer, PageSetupAndPreviewLayThePagesOutAsPrintingDoes) {
    ASSERT_TRUE(Start(World("world.lum", "lumivar world\nviewpoint Home 0 0 1\nscene Hall\nellipse -1 -0.5 2 1 #d83030\n")));
    frame->SetWindowPos(0, 0, 600, 500);
    // Page setup through the File menu's command: landscape, other margins.
    host.WhenShownModally("LvPageSetupDlg", [](forms::Form& form) {
        // Runs while the dialog is open, so it has to be registered before the command. Clicking
        // OK ends the dialog and lets the command return.
        CDialog& d = *CDialog::FromForm(form);
        d.GetDlgItem(LvPageSetupDlg::kIdLandscape)->GetControl()->UserClick();
        d.SetDlgItemText(LvPageSetupDlg::kIdLeft, "0.5");
        d.SetDlgItemText(LvPageSetupDlg::kIdTop, "1.5");
        d.GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    Command(ID_FILE_PAGE_SETUP);
    const vyk::mfc::PageSetup setup = vyk::mfc::CurrentPageSetup();
    EXPECT_EQ(setup.orientation, DMORIENT_LANDSCAPE);
    // Margins are typed in inches and kept in thousandths: 0.5 becomes 500 and 1.5 becomes 1500.
    EXPECT_EQ(setup.margins.left, 500);
    EXPECT_EQ(setup.margins.top, 1500);
    EXPECT_EQ(app.GetProfileInt("Page Setup", "Top", 0), 1500) << "kept in the viewer's profile";

    Command(ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = frame->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetPageCount(), 1u);
    EXPECT_FALSE(State(AFX_ID_PREVIEW_NEXT).m_bEnabled);
    EXPECT_FALSE(State(AFX_ID_PREVIEW_NUMPAGE).m_bEnabled);
    // At 96 pixels an inch, the 11 inch side lies across in landscape: 1056. In portrait, as at
    // the end of this test, 8.5 inches give 816.
    EXPECT_EQ(preview->Layout().sheet.cx, 1056);
    // The page holds the view's picture inside the margins, in the view's shape.
    const vyk::gdi::Drawing* page = vyk::gdi::MetafileDrawing(preview->PageMetafile(1));
    ASSERT_NE(page, nullptr);
    RECT client{};
    view->Control().GetControlWindow()->GetClientRect(&client);
    const CRect draw = preview->Layout().draw;
    const CRect box = vyk::mfc::FitShape(CRect(0, 0, client.right, client.bottom), draw);
    // The picture starts at the corner of the margins: 0.5 * 96 = 48 and 1.5 * 96 = 144.
    EXPECT_EQ(box.left, 48);
    EXPECT_EQ(box.top, 144);
    bool ellipse = false;
    for (const auto& op : page->Ops()) {
        if (op.kind != vyk::gdi::DrawOp::Kind::Ellipse || op.brushColor != RGB(0xd8, 0x30, 0x30)) continue;
        ellipse = true;
        const RECT b = op.Bounds();
        EXPECT_GE(b.left, box.left);
        EXPECT_LE(b.right, box.right);
        // The ellipse is centred on the viewpoint, so it belongs in the middle of the box. Two
        // pixels are allowed for rounding.
        EXPECT_NEAR((b.left + b.right) / 2.0, (box.left + box.right) / 2.0, 2);
        EXPECT_NEAR((b.top + b.bottom) / 2.0, (box.top + box.bottom) / 2.0, 2);
    }
    // Without this flag the test would pass on a page with no ellipse, since the loop would check
    // nothing.
    EXPECT_TRUE(ellipse);
    // What the preview shows is what the preview's Print puts on the printer.
    const std::string shown = page->ToSvg();
    // The page's SVG text was copied beforehand because this command also closes the preview it
    // came from.
    Command(AFX_ID_PREVIEW_PRINT);
    EXPECT_EQ(frame->GetPreview(), nullptr);
    ASSERT_EQ(vyk::mfc::PrintedJobs().size(), 1u);
    std::ifstream in(vyk::mfc::PrintedJobs()[0].pages.at(0));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), shown);
    // The frame's own print (Ctrl+P) lays its page out the same way.
    Command(ID_FILE_PRINT);
    ASSERT_EQ(vyk::mfc::PrintedJobs().size(), 2u);
    EXPECT_EQ(vyk::mfc::PrintedJobs()[1].title, "world.lum");  // the view's job, the document's title
    std::ifstream framed(vyk::mfc::PrintedJobs()[1].pages.at(0));
    const std::string svg((std::istreambuf_iterator<char>(framed)), {});
    EXPECT_NE(svg.find("width=\"1056\""), std::string::npos);

    // A page setup made while the preview is up shows in it at once.
    Command(ID_FILE_PRINT_PREVIEW);
    ASSERT_NE(frame->GetPreview(), nullptr);
    host.WhenShownModally("LvPageSetupDlg", [](forms::Form& form) {
        CDialog& d = *CDialog::FromForm(form);
        d.GetDlgItem(LvPageSetupDlg::kIdPortrait)->GetControl()->UserClick();
        d.GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    Command(ID_FILE_PAGE_SETUP);
    // The preview is fetched from the frame again, which also shows that page setup didn't close
    // it.
    ASSERT_NE(frame->GetPreview(), nullptr);
    EXPECT_EQ(frame->GetPreview()->Layout().sheet.cx, 816);
    // Escape from the preview gives the keys back to the view's control.
    app.ProcessKey(VK_ESCAPE);
    EXPECT_EQ(frame->GetPreview(), nullptr);
    app.ProcessKey(VK_F1);
    EXPECT_NE(std::string(frame->GetMessageText().GetString()).find("Viewer keys"), std::string::npos);
}

TEST_F(Viewer, AMaximizedFrameReopensMaximizedAndTheItemIsThreeThousandSquare) {
    ASSERT_TRUE(Start(Chain(1)));
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    // Closing the frame saves its placement, which is then read back through the application.
    frame->SendMessage(WM_CLOSE, 0, 0);
    BOOL maximized = FALSE;
    RECT r{};
    ASSERT_TRUE(app.GetPrevWindowPlacement(maximized, r));
    EXPECT_TRUE(maximized);
    LvBrowserDoc doc;
    // Declared after the document it points to, so it is destroyed first.
    LvBrowserSrvrItem item(&doc);
    CSize size;
    EXPECT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, size));
    // OLE extents are in hundredths of a millimetre, so 3000 is 30 mm.
    EXPECT_EQ(size.cx, 3000);
    EXPECT_EQ(size.cy, 3000);
    EXPECT_FALSE(doc.OnOpenDocument("x.lum"));  // no view: fails without a message
    EXPECT_TRUE(host.MessageBoxes().empty());
}

} // namespace
