// The file viewer window: a large file shown without reading it whole, painting with page rules,
// scrolling and its ranges, a growing file, selection by mouse and keyboard with auto-scroll,
// copying, the right-to-left layout as an SVG dump, the column width file and read failures.
#include "support/kvview/CFileWnd.h"

#include "platform/forms/Clipboard.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/drawing.h"
#include "platform/kvbytstr/system.h"
#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes each unit low byte first, the order the line files read, and adds no byte order mark:
// u"A" becomes the bytes 41 00. A test that wants a mark has to put it in the text itself.
std::string Bytes(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// The parent: keeps the viewer's notifications.
class HostWnd : public CWnd {
public:
    // The wParam of each WM_COMMAND in order of arrival: the control id in the low word and the
    // notification code in the high word, so tests compare against MAKEWPARAM(id, code).
    std::vector<WPARAM> notifications;
    // Records the command and still hands it to the base class, so the parent otherwise behaves
    // like a plain window.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) notifications.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Opens the protected lookups and drawing helpers to the tests.
class Probe : public CFileWnd {
public:
    Probe() : CFileWnd(TRUE) {}
    using CFileWnd::GetIndexNumCols;
    using CFileWnd::GetIndexShiftCol;
    using CFileWnd::GetIndexWidthCol;
    using CFileWnd::GetLeftCellBorder;
    using CFileWnd::GetRightCellBorder;
    using CFileWnd::IsFirstByte;
};

// Sets up process-wide state (bidi switch, window classes, resource module, profile options) in
// the constructor and undoes it in the destructor, so no test sees what another one left. A test
// that changes more of such state must have it reset here too.
class FileWnd : public vyktest::MachineFolderTest {
protected:
    FileWnd() {
        vyk::kvbytstr::SetBidiSystem(false);
        vyk::mfc::ResetWindowClasses();
        // The context menu test expects the viewer's first item to carry the text registered here,
        // so the module is set as the resource handle before any viewer is created.
        strings_ = vyk::mfc::RegisterResourceModule("host", {{33466, u"Copy"}, {33467, u"Clear"}, {33468, u"Select all"}});
        AfxSetResourceHandle(strings_);
        WNDCLASS wc;
        wc.lpszClassName = "TestHost";
        AfxRegisterClass(&wc);
        parent.CreateEx(0, "TestHost", u"host", 0, RECT{0, 0, 800, 600}, nullptr, 0);
    }
    ~FileWnd() override {
        parent.DestroyWindow();
        AfxSetResourceHandle(nullptr);
        vyk::mfc::UnregisterResourceModule(strings_);
        vyk::kvbytstr::ResetBidiSystem();
        vyk::system::ResetAll();
        vyk::mfc::ResetWindowClasses();
        // The right-to-left test stores BIDI_RTL in the profile. Writing BIDI_LTR back and calling
        // KVGetBiDiOptions(true), the same pair of steps that test uses, keeps its layout from
        // reaching the next test.
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "BiDi", "Options", BIDI_LTR, 0);
        KVGetBiDiOptions(true);
    }
    // Widens the path char by char, which is right for ASCII only; file names in these tests must
    // stay ASCII.
    std::u16string Path(const char* name) const {
        const std::string p = (machine_.Path() / name).string();
        return std::u16string(p.begin(), p.end());
    }
    // Binary mode keeps CR and LF as written. Without append the file is cut to the new text,
    // which is how the failure test shortens a file under an open viewer. The stream closes on
    // return, so the bytes are in the file before the viewer reads again.
    void Write(const char* name, std::u16string_view text, bool append = false) const {
        std::ofstream out(machine_.Path() / name, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << Bytes(text);
    }
    // UpdateWindow paints at once, but only when some part of the window is invalid; a test that
    // needs a full repaint calls Invalidate first.
    static void Paint(CWnd& w) { w.UpdateWindow(); }
    static std::vector<std::string> Texts(CWnd& w) { return vyk::gdi::WindowDrawing(w.m_hWnd)->Texts(); }
    // Runs what is waiting in the message queue. Tests call it before they look at the parent's
    // notifications or at the effect of Escape.
    static void Pump() { forms::MessageLoop::Get().RunPending(); }
    // A viewer of 400 x 190 pixels: 13-pixel text in 16-pixel rows, 8-pixel characters, 11 rows.
    std::unique_ptr<CFileWnd> Viewer(BOOL absorb = TRUE) {
        auto w = std::make_unique<CFileWnd>(absorb);
        // 410 - 10 gives 400 pixels, or 50 columns of 8; 210 - 20 gives 190 pixels, or 11 rows of
        // 16 with 14 pixels left for a cut twelfth row. Many expected values below rest on these
        // numbers. The id 0 asks Create for the first free one.
        EXPECT_TRUE(w->Create(u"view", WS_CHILD, RECT{10, 20, 410, 210}, &parent, 0));
        return w;
    }
    static std::u16string Numbered(int count, const char16_t* prefix = u"line ") {
        std::u16string text;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            text += prefix + std::u16string(n.begin(), n.end()) + u"\r\n";
        }
        return text;
    }

    // The order of these members matters: the runtime takes the host by reference, and the parent
    // window is built after both and destroyed before them.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    HINSTANCE strings_ = nullptr;
    HostWnd parent;
};

TEST_F(FileWnd, HundredMegabyteFileShowsReadingOnlyWhatIsOnScreen) {
    {
        std::u16string chunk;
        // 38 characters and the line end make 40 units, or 80 bytes. 12800 lines are 1,024,000
        // bytes, and 100 such chunks give 1,280,000 lines.
        for (int i = 0; i < 12800; ++i) chunk += u"0123456789 report line of forty units.\r\n";
        std::ofstream out(machine_.Path() / "big.txt", std::ios::binary);
        const std::string bytes = Bytes(chunk);
        for (int i = 0; i < 100; ++i) out << bytes;  // 100 x 1 MB
    }
    auto w = Viewer();
    // The counter covers the whole process and is not reset, so only the difference around opening
    // and painting says what this view has read.
    const std::uint64_t before = vyk::kvview::BytesRead();
    ASSERT_TRUE(w->OpenFile(Path("big.txt").c_str(), nullptr));
    Paint(*w);
    const std::uint64_t shown = vyk::kvview::BytesRead() - before;
    // The limit leaves room for the 2 bytes read on opening, one scan chunk of 64 KB, the same
    // block read again to find its line feeds, and a dozen lines of 80 bytes.
    EXPECT_LT(shown, 200u * 1024) << "a screenful and one scan chunk, not 100 MB";
    const auto texts = Texts(*w);
    ASSERT_EQ(texts.size(), 12u) << "eleven whole rows and the cut one below";
    EXPECT_EQ(texts[0], "0123456789 report line of forty units.");

    // The bottom of the scroll bar reads to the end and tells the host the file is not complete.
    w->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(w->GetTopLine(), 1280000 - 1);
    Pump();
    ASSERT_FALSE(parent.notifications.empty());
    EXPECT_EQ(parent.notifications.back(), MAKEWPARAM(w->GetDlgCtrlID(), 1));
    SCROLLINFO si{};
    w->GetScrollInfo(SB_VERT, &si);
    // The range is the scaled 32767 plus the page of 11 rows less one. A scroll bar stops its
    // thumb at nMax - page + 1, so the thumb can still reach 32767.
    EXPECT_EQ(si.nMax, 32767 + 11 - 1) << "more than 32767 lines: the range is scaled";
}

TEST_F(FileWnd, PageRulesRangesAndScrolling) {
    Write("p.txt", u"first\r\n\f\r\nbefore rule\f\r\nXafter\r\n" + Numbered(30));
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("p.txt").c_str(), nullptr));
    Paint(*w);
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(w->m_hWnd);
    std::vector<LONG> rules;
    for (const auto& op : d->Ops())
        if (op.kind == vyk::gdi::DrawOp::Kind::Line) rules.push_back(op.points[0].y);
    // Each rule lies one pixel below the top of its row: 17 is in row 1, the form-feed line, and
    // 49 in row 3, the line after "before rule".
    EXPECT_EQ(rules, (std::vector<LONG>{16 + 1, 48 + 1})) << "a rule for the form-feed line and one above the line after";
    const auto texts = Texts(*w);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(texts[1], "before rule") << "the form feed is not drawn";
    EXPECT_EQ(texts[2], "after") << "the first column after a rule is not drawn";

    SCROLLINFO si{};
    w->GetScrollInfo(SB_VERT, &si);
    // This gives 77. All 34 lines count although only 12 rows are painted, because the small file
    // fits into the first scan chunk.
    EXPECT_EQ(si.nMax, 2 * 34 - 1 + 11 - 1) << "twice the lines read while the end is unknown";

    // Wheel forward at the top stays; back moves down three lines, pixels moved by ScrollWindow.
    w->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(w->GetTopLine(), 0);
    // The wheel distance is a signed value in the high word; the cast keeps the bits of -120 so
    // that they read back as negative.
    w->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(w->GetTopLine(), 3);
    RECT update{};
    ASSERT_TRUE(w->GetUpdateRect(&update));
    // Three rows of 16 pixels expose the area from 142 down. The twelfth row was cut at 190 and
    // lacks its last 2 pixels; it moves up to 128, so the repaint has to start one row earlier, at
    // 126.
    EXPECT_EQ(update.top, 190 - 48 - 16) << "only the exposed rows and one more are repainted";
    Paint(*w);
    EXPECT_EQ(Texts(*w).front(), "after");

    // The end known: 40000 lines, top line 20000 puts the thumb at 16383.
    Write("n.txt", Numbered(40000));
    w->OpenFile(Path("n.txt").c_str(), nullptr);
    w->SetFileIsComplete(TRUE);
    w->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    w->DoVScroll(20000);
    // 20000 * 32767 / 40000 is 16383.5, and dividing by the last line number 39999 gives about
    // 16383.9; the fraction is dropped, not rounded.
    EXPECT_EQ(w->GetScrollPos(SB_VERT), 16383);
}

// The scroll bar codes in turn, each from where the one before left the view (100 lines of up to
// 64 units, 11 rows and 50 columns shown).
TEST_F(FileWnd, ScrollBarCodesMoveByLinesPagesAndThumb) {
    std::u16string text;
    for (int i = 0; i < 100; ++i) text += std::u16string(static_cast<std::size_t>(i % 2 ? 64 : 3), u'w') + u"\r\n";
    Write("s.txt", text);
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("s.txt").c_str(), nullptr));
    w->SetFileIsComplete(TRUE);
    Paint(*w);
    // The position goes into the high word of wParam and matters for the thumb codes only; line
    // and column are the view expected after the step.
    struct Step {
        UINT message;
        WORD code;
        WORD position;
        LONG line;
        LONG column;
    };
    // A page is one row or column less than what is shown, so one stays visible: 11 rows move by
    // 10, and 50 columns by 49, as from 1 to 50 and from 63 back to 14. Each step starts where the
    // last one ended, so a step put in between shifts the expectations after it.
    const Step steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 1, 0},
        {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
        {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 10, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 20, 0},
        {WM_VSCROLL, SB_PAGEUP, 0, 10, 0},
        {WM_VSCROLL, SB_THUMBTRACK, 70, 10, 0},  // without Shift the thumb only moves itself
        {WM_VSCROLL, SB_THUMBPOSITION, 70, 70, 0},
        {WM_VSCROLL, SB_BOTTOM, 0, 99, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 99, 0},
        {WM_VSCROLL, SB_TOP, 0, 0, 0},
        {WM_VSCROLL, SB_ENDSCROLL, 0, 0, 0},
        {WM_HSCROLL, SB_LINERIGHT, 0, 0, 1},
        {WM_HSCROLL, SB_PAGERIGHT, 0, 0, 50},
        {WM_HSCROLL, SB_RIGHT, 0, 0, 63},
        {WM_HSCROLL, SB_PAGELEFT, 0, 0, 14},
        {WM_HSCROLL, SB_LINELEFT, 0, 0, 13},
        {WM_HSCROLL, SB_THUMBPOSITION, 30, 0, 30},
        {WM_HSCROLL, SB_LEFT, 0, 0, 0},
        {WM_HSCROLL, SB_ENDSCROLL, 0, 0, 0},
    };
    for (const Step& s : steps) {
        w->SendMessage(s.message, MAKEWPARAM(s.code, s.position), 0);
        Paint(*w);
        // Line and column are both checked after every step, so a vertical code that moves the
        // view sideways fails as well.
        EXPECT_EQ(w->GetTopLine(), s.line) << (s.message == WM_VSCROLL ? "vertical " : "horizontal ") << s.code;
        EXPECT_EQ(w->GetLeftColumn(), s.column) << (s.message == WM_VSCROLL ? "vertical " : "horizontal ") << s.code;
    }
    EXPECT_EQ(w->GetScrollPos(SB_VERT), 0);

    // A line button held past the keyboard delay ((2 x 5 + 5) x 50 ms) moves five lines a step.
    w->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(w->GetTopLine(), 1);
    forms::MessageLoop::Get().Advance(760);
    w->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(w->GetTopLine(), 6);
    w->SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
    w->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(w->GetTopLine(), 7) << "a new gesture starts slow";
}

TEST_F(FileWnd, GrowingFileIsPickedUpOnReopen) {
    Write("g.txt", Numbered(3));
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("g.txt").c_str(), nullptr));
    Paint(*w);
    EXPECT_EQ(Texts(*w).size(), 3u);
    Pump();
    ASSERT_FALSE(parent.notifications.empty());
    // The code here is 0, against 1 when SB_BOTTOM reads to the end of the large file.
    EXPECT_EQ(parent.notifications.back(), MAKEWPARAM(w->GetDlgCtrlID(), 0)) << "painting reached what is written so far";
    Write("g.txt", u"line 3\r\nline 4\r\n", true);
    ASSERT_TRUE(w->ReopenFile(Path("g.txt").c_str(), nullptr));
    Paint(*w);
    EXPECT_EQ(Texts(*w).back(), "line 4");
    EXPECT_EQ(w->GetKnownLineCount(), 5);
}

TEST_F(FileWnd, SelectingLinesAndBlocksAndCopying) {
    Write("s.txt", Numbered(40));
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("s.txt").c_str(), nullptr));
    Paint(*w);
    const auto& menu = w->GetContextMenu().Items();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].text, u"Copy");
    EXPECT_NE(menu[0].flags, 0u) << "nothing selected: Copy is greyed";

    // Click on line 5, Shift-click on line 2.
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5 * 16 + 2));
    w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 5 * 16 + 2));
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(4, 2 * 16 + 2));
    w->SendMessage(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(4, 2 * 16 + 2));
    // Mode 1 is a selection of whole lines, 2 a block, 0 none. The first click stays the anchor,
    // and the ends are reported in ascending order although the second click lies above it.
    EXPECT_EQ(w->GetSelectMode(), 1);
    EXPECT_EQ(w->GetFirstSelectedLine(), 2);
    EXPECT_EQ(w->GetLastSelectedLine(), 5);
    EXPECT_EQ(w->GetContextMenu().Items()[0].flags, 0u);
    ASSERT_TRUE(w->CopySelectionToClipboard());
    EXPECT_EQ(Clipboard.GetText(), "line 2\r\nline 3\r\nline 4\r\nline 5\r\n");
    const auto ops = vyk::gdi::WindowDrawing(w->m_hWnd)->Ops();
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const auto& op) { return op.rop == R2_NOTXORPEN; }), 4) << "one inverted row a line";

    // Alt-drag from (column 3, line 1) to (column 7, line 4): a block; copying takes whole lines.
    vyk::system::SetKeyDown(VK_MENU, true);
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3 * 8 + 1, 16 + 1));
    w->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(7 * 8 + 1, 4 * 16 + 1));
    w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(7 * 8 + 1, 4 * 16 + 1));
    vyk::system::SetKeyDown(VK_MENU, false);
    EXPECT_EQ(w->GetSelectMode(), 2);
    EXPECT_EQ(w->GetFirstSelectedCol(), 3);
    EXPECT_EQ(w->GetLastSelectedCol(), 7);
    w->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(Clipboard.GetText(), "line 1\r\nline 2\r\nline 3\r\nline 4\r\n");

    // Escape clears through ID_EDIT_CLEAR, and Copy and Clear are greyed again.
    w->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(w->GetSelectMode(), 0);
    EXPECT_NE(w->GetContextMenu().Items()[0].flags, 0u);
    EXPECT_NE(w->GetContextMenu().Items()[2].flags, 0u);

    // Select All on a file shown only up to its first rows selects every line.
    w->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    EXPECT_EQ(w->GetLastSelectedLine(), 39);

    // With the file closed, Copy fails and the clipboard keeps what it had.
    w->CloseFile();
    Clipboard.SetText("kept");
    EXPECT_FALSE(w->CopySelectionToClipboard());
    EXPECT_EQ(Clipboard.GetText(), "kept");
    // Nothing is checked after this: Select All on a closed file only has to return without
    // failing.
    w->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
}

TEST_F(FileWnd, DraggingBelowTheWindowScrollsUntilTheButtonIsReleased) {
    Write("a.txt", Numbered(100));
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("a.txt").c_str(), nullptr));
    Paint(*w);
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    POINT below{5, 190 + 30};
    w->ClientToScreen(&below);
    // The steps that follow are driven by time and bring no mouse coordinates, so the cursor
    // itself is placed below the window, in screen coordinates, besides sending the move.
    SetCursorPos(below.x, below.y);
    w->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 190 + 30));
    forms::MessageLoop::Get().Advance(50);
    EXPECT_EQ(w->GetTopLine(), 2);
    forms::MessageLoop::Get().Advance(100);
    EXPECT_EQ(w->GetTopLine(), 6);
    EXPECT_GT(w->GetLastSelectedLine(), 6) << "the selection follows the cursor";
    w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 190 + 30));
    forms::MessageLoop::Get().Advance(200);
    // If the scrolling still ran after the release, these 200 ms would have moved the view
    // further.
    EXPECT_EQ(w->GetTopLine(), 6);
}

TEST_F(FileWnd, RightToLeftLayoutDrawsCellsFromTheRightEdge) {
    // The option has to be in place before the viewer is created, since the layout is checked
    // right after creation, before a file is open.
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "BiDi", "Options", BIDI_RTL, 0);
    KVGetBiDiOptions(true);
    std::u16string longest(80, u'x');
    const std::u16string hebrew = u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9" u"12345" u"abcdefghij";
    Write("h.txt", hebrew + u"\r\n" + longest + u"\r\n");
    Write("h.cw", u"10 5 20\r\n");
    auto w = Viewer();
    EXPECT_TRUE(w->IsRightToLeft());
    EXPECT_EQ(w->GetExStyle() & (WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR), WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
    ASSERT_TRUE(w->OpenFile(Path("h.txt").c_str(), Path("h.cw").c_str()));
    // The longest line has 80 units, so the right-to-left view starts at its last column, 79.
    EXPECT_EQ(w->GetLeftColumn(), 79);
    Paint(*w);
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(w->m_hWnd);
    std::vector<std::pair<std::string, LONG>> cells;
    for (const auto& op : d->Ops())
        if (op.kind == vyk::gdi::DrawOp::Kind::Text) cells.emplace_back(vyk::codepage::Utf16ToUtf8(op.text), op.points[0].x + op.charWidth * static_cast<LONG>(op.text.size()));
    ASSERT_EQ(cells.size(), 3u) << "the second line has no cells in the column width file";
    EXPECT_EQ(cells[0], (std::pair<std::string, LONG>{"אבגדהוזחטי", 400}));
    EXPECT_EQ(cells[1], (std::pair<std::string, LONG>{"12345", 400 - 80}));
    // The cells before it take 10 and 5 columns, 80 and 40 pixels, so this one starts at 280 and
    // runs left. Its 10 characters fill only the right half of the 20 columns.
    EXPECT_EQ(cells[2], (std::pair<std::string, LONG>{"abcdefghij", 400 - 80 - 40})) << "right-aligned in a cell of 20";
    const std::string svg = d->ToSvg();
    EXPECT_NE(svg.find("direction=\"rtl\""), std::string::npos);
    EXPECT_NE(svg.find(">אבגדהוזחטי</text>"), std::string::npos) << svg;

    // Switching the keyboard to US English turns the layout left to right.
    vyk::system::SetKeyboardLayoutName("00000409");
    w->SendMessage(WM_INPUTLANGCHANGE, 0, 0x0409);
    EXPECT_FALSE(w->IsRightToLeft());
    EXPECT_EQ(w->GetExStyle() & WS_EX_LEFTSCROLLBAR, 0u);
    // The left column goes back from 79 to 0 together with the layout.
    EXPECT_EQ(w->GetLeftColumn(), 0);
}

TEST_F(FileWnd, ColumnWidthFileItemsAreReadSafely) {
    Write("v.txt", u"0123456789abcdefghijklmnopqrstuvwxyz\r\nshort\r\nq\r\nz\r\n");
    Write("v.cw", u"10 5 20\r\n10  5\r\n-5 x 7\r\n99999999999 3 \r\n");
    Probe w;
    ASSERT_TRUE(w.Create(u"view", WS_CHILD, RECT{0, 0, 400, 190}, &parent, 0));
    ASSERT_TRUE(w.OpenFile(Path("v.txt").c_str(), Path("v.cw").c_str()));
    struct Case {
        LONG line;
        std::vector<int> widths;
    };
    const Case cases[] = {{0, {10, 5, 20}}, {1, {10, 0, 5}}, {2, {0, 0, 7}}, {3, {1 << 20, 3}}, {4, {}}};
    for (const Case& c : cases) {
        ASSERT_EQ(w.GetIndexNumCols(c.line), static_cast<int>(c.widths.size())) << c.line;
        int shift = 0;
        for (int k = 0; k < static_cast<int>(c.widths.size()); ++k) {
            EXPECT_EQ(w.GetIndexWidthCol(c.line, k), c.widths[static_cast<std::size_t>(k)]) << c.line << "/" << k;
            EXPECT_EQ(w.GetIndexShiftCol(c.line, k), shift);
            shift += c.widths[static_cast<std::size_t>(k)];
        }
    }
    // Cells never reach outside their line, however wide the file says they are.
    vyk::kvbytstr::SetBidiSystem(true);
    Probe cells;
    ASSERT_TRUE(cells.IsCellByCell());
    ASSERT_TRUE(cells.Create(u"cells", WS_CHILD, RECT{0, 0, 400, 190}, &parent, 0));
    ASSERT_TRUE(cells.OpenFile(Path("v.txt").c_str(), Path("v.cw").c_str()));
    Paint(cells);
    // "z" sits right-aligned in a cell a million characters wide: far off the window.
    EXPECT_EQ(Texts(cells), (std::vector<std::string>{"0123456789", "abcde", "fghijklmnopqrstuvwxy", "short", "q"}));
    EXPECT_EQ(w.GetRightCellBorder(4, 10), -1) << "a line without cells";

    // The high half is unit 1 and the low half unit 2, so position 2 splits the character while
    // position 3 lies between it and "b".
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    EXPECT_TRUE(w.IsFirstByte(pair, 2)) << "column 2 falls between the halves";
    EXPECT_FALSE(w.IsFirstByte(pair, 3));
}

TEST_F(FileWnd, ReadFailureWhilePaintingBlanksTheWindowUntilClosed) {
    Write("f.txt", Numbered(20));
    auto w = Viewer();
    ASSERT_TRUE(w->OpenFile(Path("f.txt").c_str(), nullptr));
    w->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);  // indexes the whole file, reads no line yet
    Write("f.txt", u"li");
    // Reopening succeeds on the shortened file because the index stays and no line is read; the
    // failure comes when painting asks for a line that was counted but is no longer there.
    ASSERT_TRUE(w->ReopenFile(Path("f.txt").c_str(), nullptr));
    // Drops what was recorded so far, so that the empty list below speaks for the failed painting
    // alone.
    vyk::gdi::ClearWindowDrawing(w->m_hWnd);
    w->Invalidate();
    Paint(*w);
    EXPECT_TRUE(w->GetErrorState());
    EXPECT_TRUE(Texts(*w).empty());
    EXPECT_FALSE(w->CopySelectionToClipboard());
    Paint(*w);
    EXPECT_TRUE(Texts(*w).empty()) << "stays blank";
    // Closing ends the error state; the file opened next is painted again.
    w->CloseFile();
    Write("f.txt", Numbered(2));
    ASSERT_TRUE(w->OpenFile(Path("f.txt").c_str(), nullptr));
    Paint(*w);
    EXPECT_EQ(Texts(*w), (std::vector<std::string>{"line 0", "line 1"}));

    // Without absorbing, the failure reaches the caller of the painting.
    auto strict = Viewer(FALSE);
    ASSERT_TRUE(strict->OpenFile(Path("f.txt").c_str(), nullptr));
    strict->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    Write("f.txt", u"");
    ASSERT_TRUE(strict->ReopenFile(Path("f.txt").c_str(), nullptr));
    strict->Invalidate();
    try {
        Paint(*strict);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        // MFC exceptions are thrown as pointers, and whoever catches one without passing it on has
        // to delete it.
        e->Delete();
    }
    // The error state is set even when the exception is passed on to the caller.
    EXPECT_TRUE(strict->GetErrorState());
}

TEST_F(FileWnd, CreateTakesTheFirstFreeIdAndTheClassFactoryAbsorbs) {
    CFileWnd a(TRUE), b(TRUE), c(TRUE);
    ASSERT_TRUE(a.Create(u"a", WS_CHILD, RECT{0, 0, 10, 10}, &parent, 1));
    ASSERT_TRUE(b.Create(u"b", WS_CHILD, RECT{0, 0, 10, 10}, &parent, 2));
    ASSERT_TRUE(c.Create(u"c", WS_CHILD, RECT{0, 0, 10, 10}, &parent, 0));
    // Ids 1 and 2 are taken by the two siblings, so the request with 0 gets 3.
    EXPECT_EQ(c.GetDlgCtrlID(), 3);
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CFileWnd)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CWnd)));

    // The viewers above have already registered the window class. Forgetting it makes the next
    // constructor register again, and only then can the failure armed on the next line take
    // effect.
    vyk::mfc::ResetWindowClasses();
    vyk::mfc::FailNextClassRegistration();
    try {
        CFileWnd failing(TRUE);
        ADD_FAILURE() << "no exception";
    } catch (CUserException* e) {
        e->Delete();
    }
}

} // namespace
