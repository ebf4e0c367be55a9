// Device contexts: recording in device units, text layout and measurement, regions and clipping,
// inverting drawing, memory bitmaps copied to a window, and the SVG and PNG outputs.
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A made-up number that serves as the key of a surface. The fixture registers a surface under it,
// so no real window is needed.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4242)); }

// Gives each test a 200 by 100 surface. The destructor also runs when an ASSERT leaves a test body
// early, so this cleanup does not depend on the test reaching its last line.
class GdiDc : public ::testing::Test {
protected:
    GdiDc() { vyk::gdi::SetWindowSurface(TestWindow(), 200, 100); }
    ~GdiDc() override {
        vyk::gdi::DestroyWindowSurface(TestWindow());
        vyk::gdi::ResetAll();
    }
};

TEST_F(GdiDc, ShapesAreRecordedInDeviceUnitsOfTheMapping) {
    HDC dc = GetDC(TestWindow());
    ASSERT_NE(dc, nullptr);
    // The mode comes first because, as in Win32, the fixed mapping modes ignore the extent calls
    // that follow.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 100, -100, nullptr);
    // With these settings x becomes x / 10 and y becomes 100 - y / 10, so y grows upwards. Logical
    // (0, 0) lands on device (0, 100) and (1000, 500) on (100, 50).
    SetViewportOrgEx(dc, 0, 100, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Refused while the pen is selected, and the pen must stay usable because the line below is
    // drawn with it. The same call succeeds once the old pen is back in the context.
    EXPECT_EQ(DeleteObject(pen), FALSE) << "a selected pen stays";
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1000, 500);
    POINT p{500, 500};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 50);
    SelectObject(dc, oldPen);
    EXPECT_EQ(DeleteObject(pen), TRUE);
    ReleaseDC(TestWindow(), dc);

    // Read after ReleaseDC on purpose: the recorded operations belong to the window's surface and
    // outlive the context that drew them.
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    ASSERT_NE(d, nullptr);
    // MoveToEx only sets the current point. The one operation comes from LineTo and holds both
    // ends of the line, already in device units.
    ASSERT_EQ(d->Ops().size(), 1u);
    const auto& line = d->Ops()[0];
    EXPECT_EQ(line.points[0].x, 0);
    EXPECT_EQ(line.points[0].y, 100);
    EXPECT_EQ(line.points[1].x, 100);
    EXPECT_EQ(line.points[1].y, 50);
    EXPECT_NE(d->ToSvg().find("<polyline points=\"0,100 100,50\" fill=\"none\" stroke=\"#ff0000\""), std::string::npos) << d->ToSvg();
}

TEST_F(GdiDc, FontsDrawnFromATrueTypeFileSayTheyAreTrueType) {
    // Callers that need glyph outlines ask for another font unless the metrics carry the mark.
    if (vyk::gdi::FontFileFor(LOGFONTW{}).empty()) GTEST_SKIP() << "no font file installed";
    HDC dc = GetDC(TestWindow());
    for (const char16_t* face : {u"Arial", u"Courier New", u"Times New Roman"}) {
        LOGFONTW lf{};
        lf.lfHeight = -16;
        // The added one copies the terminating null along with the name.
        std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face) + 1);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
        // The old font goes back first, since an object still selected into a context is not
        // deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(TestWindow(), dc);
}

TEST_F(GdiDc, DrawTextAlignsMeasuresAndWraps) {
    HDC dc = GetDC(TestWindow());
    // Every cell of this font is 8 by 13 pixels, so the numbers expected below can be worked out
    // by hand.
    SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 8);

    // A width of 40 holds five cells. "aaa bbb" needs seven, so each word gets its own line: three
    // lines of 13 make 39. DT_CALCRECT draws nothing and writes the result back, pulling right in
    // from 40 to 3 * 8 = 24.
    RECT calc{0, 0, 40, 0};
    EXPECT_EQ(DrawTextW(dc, u"aaa bbb cc", -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX), 39);
    EXPECT_EQ(calc.right, 24) << "the widest of the three lines";
    EXPECT_EQ(calc.bottom, 39);

    SetBkMode(dc, TRANSPARENT);
    RECT box{0, 0, 100, 30};
    DrawTextW(dc, u"&Ok", -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    ASSERT_EQ(d->Texts(), std::vector<std::string>{"Ok"}) << "the prefix mark is not drawn";
    // "Ok" is two cells, 16 pixels, so right alignment starts it at 84. The vertical centre is 17
    // / 2, rounded down to 8.
    EXPECT_EQ(d->Ops()[0].points[0].x, 100 - 16);
    EXPECT_EQ(d->Ops()[0].points[0].y, (30 - 13) / 2);

    SIZE size{};
    int fit = -1;
    int dx[4] = {};
    // Four UTF-16 units but three characters, as the middle two units form one pair. The widths
    // are 8 each, giving 24 in all. A room of 16 takes the first letter and the pair, and fit
    // counts units, hence 3.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b'};
    ASSERT_TRUE(GetTextExtentExPointW(dc, pair, 4, 16, &fit, dx, &size));
    EXPECT_EQ(size.cx, 24) << "a surrogate pair is one character";
    EXPECT_EQ(fit, 3);
    // The entries are running widths from the start of the text, one for each unit. At the pair's
    // second unit two cells have been used, which is 16.
    EXPECT_EQ(dx[2], 16);
    ReleaseDC(TestWindow(), dc);
}

TEST_F(GdiDc, TextOutSpreadsJustificationOverTheBreakCharacters) {
    HDC dc = GetDC(TestWindow());
    SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));  // 8 pixels a character
    SetBkMode(dc, TRANSPARENT);
    const char16_t* words = u"a b c d";
    // 10 pixels over 3 breaks: 3, 3 and 4, each after its blank.
    ASSERT_TRUE(SetTextJustification(dc, 10, 3));
    SIZE size{};
    int dx[7] = {};
    int fit = 0;
    ASSERT_TRUE(GetTextExtentExPointW(dc, words, 7, 40, &fit, dx, &size));
    EXPECT_EQ(size.cx, 7 * 8 + 10);
    // Odd indexes are the blanks. Each entry already includes the share added after its blank: two
    // cells plus 3, four cells plus 3 + 3, six cells plus the full 10.
    EXPECT_EQ(dx[1], 16 + 3);
    EXPECT_EQ(dx[3], 32 + 6);
    EXPECT_EQ(dx[5], 48 + 10);
    // The running widths are 8, 19, 27, 38 and 46, so four units fit in 40. Without the widening,
    // five cells would fill it exactly.
    EXPECT_EQ(fit, 4) << "the widened blanks count against the room";
    TextOutW(dc, 10, 5, words, 7);
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    // With TA_RIGHT the x given is the end of the run. The justified width is 66, so the text
    // starts at 124.
    TextOutW(dc, 190, 30, words, 7);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // More breaks asked for than the run holds: each of its blanks takes its share only.
    SetTextJustification(dc, 10, 4);
    ASSERT_TRUE(GetTextExtentPoint32W(dc, words, 7, &size));
    // Shares follow the running total rounded down: 10 pixels over 4 breaks reach 2, 5, 7 and 10,
    // which gives 2, 3, 2 and 3. The text has three blanks, so the last share goes unused and the
    // width is 56 + 7 = 63.
    EXPECT_EQ(size.cx, 56 + 2 + 3 + 2);
    TextOutW(dc, 10, 55, words, 7);
    // DrawText lays out whole cells whatever TextOut was told.
    RECT box{0, 70, 200, 85};
    DrawTextW(dc, words, -1, &box, DT_SINGLELINE | DT_NOPREFIX);
    // Zero extra pixels over zero breaks turns the justification off, and the width is back to
    // seven plain cells.
    SetTextJustification(dc, 0, 0);
    ASSERT_TRUE(GetTextExtentPoint32W(dc, words, 7, &size));
    EXPECT_EQ(size.cx, 56);
    TextOutW(dc, 10, 88, words, 7);
    ReleaseDC(TestWindow(), dc);

    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    // Four TextOutW calls and one DrawTextW call, in drawing order, so ops[3] is the DrawText run.
    ASSERT_EQ(d->Ops().size(), 5u);
    const auto& ops = d->Ops();
    EXPECT_EQ(ops[0].Bounds().left, 10);
    EXPECT_EQ(ops[0].Bounds().right, 10 + 66);
    EXPECT_EQ(ops[1].Bounds().right, 190) << "a right-aligned run ends at its point, justified";
    EXPECT_EQ(ops[1].Bounds().left, 190 - 66);
    EXPECT_EQ(ops[2].Bounds().right, 10 + 63);
    EXPECT_EQ(ops[3].Bounds().right - ops[3].Bounds().left, 56);
    EXPECT_EQ(ops[4].Bounds().right, 10 + 56);
    // The shares of the run's three breaks must add up to the whole amount, with no pixel lost to
    // rounding. An index past the last break gets nothing.
    EXPECT_EQ(vyk::gdi::BreakShare(ops[0], 0) + vyk::gdi::BreakShare(ops[0], 1) + vyk::gdi::BreakShare(ops[0], 2), 10);
    EXPECT_EQ(vyk::gdi::BreakShare(ops[0], 3), 0);
    const std::string svg = d->ToSvg();
    // SVG takes one spacing value for a whole run, so it carries the average, 10 / 3, where the
    // pixel layout uses 3, 3 and 4.
    EXPECT_NE(svg.find("word-spacing=\"3.33333\""), std::string::npos) << svg;
    std::size_t spaced = 0;
    for (std::size_t at = svg.find("word-spacing"); at != std::string::npos; at = svg.find("word-spacing", at + 1)) ++spaced;
    EXPECT_EQ(spaced, 3u) << "the three justified runs, not the plain ones";
    const auto png = std::filesystem::path(::testing::TempDir()) / "justified.png";
    ASSERT_TRUE(d->WritePng(png.string()));
}

// What a window shows as pixels, for a viewer on the screen: the white page, a filled box and a
// line where they were drawn; the revision moves with each change and only then.
TEST_F(GdiDc, WindowDrawingRendersToPixelsAndCountsItsChanges) {
    // The pointer is taken once and read again after each draw, so the test relies on the window's
    // drawing being changed in place and not replaced.
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    ASSERT_NE(d, nullptr);
    const unsigned blank = d->Revision();
    HDC dc = GetDC(TestWindow());
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT box{10, 10, 30, 20};
    FillRect(dc, &box, red);
    const unsigned filled = d->Revision();
    EXPECT_NE(filled, blank);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(dc, blue);
    MoveToEx(dc, 50, 60, nullptr);
    LineTo(dc, 150, 60);
    EXPECT_NE(d->Revision(), filled);
    std::vector<std::uint32_t> pixels;
    const unsigned drawn = d->Revision();
    ASSERT_TRUE(d->ToPixels(pixels));
    EXPECT_EQ(d->Revision(), drawn) << "reading the pixels changes nothing";
    ASSERT_EQ(pixels.size(), 200u * 100u);
    // Pixels are stored row by row from the top, 200 to a row: (20, 15) is index 15 * 200 + 20 =
    // 3020.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 200 + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
    // A pixel reads 0xAARRGGBB, whereas RGB() keeps red in its lowest byte, so the red brush comes
    // out as 0xFFFF0000.
    EXPECT_EQ(at(20, 15), 0xFFFF0000u);
    EXPECT_EQ(at(30, 15), 0xFFFFFFFFu) << "the box's right edge is not filled";
    EXPECT_EQ(at(100, 60), 0xFF0000FFu) << std::hex << at(100, 60);
    EXPECT_EQ(at(100, 62), 0xFFFFFFFFu);
    // The line's first pixel is drawn whole, its last point left out.
    EXPECT_EQ(at(50, 60), 0xFF0000FFu) << std::hex << at(50, 60);
    EXPECT_EQ(at(149, 60), 0xFF0000FFu) << std::hex << at(149, 60);
    EXPECT_EQ(at(150, 60), 0xFFFFFFFFu) << std::hex << at(150, 60);
    ReleaseDC(TestWindow(), dc);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(GdiDc, RegionsAndClipping) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 20, 20);
    // CombineRgn writes into a region that must already exist, so an empty one is made for it. It
    // is used for both results below.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), SIMPLEREGION);
    RECT box{};
    GetRgnBox(out, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    // Taking b away from a cuts the corner from (5, 5) to (10, 10) and leaves an L, which one
    // rectangle cannot describe. (1, 8) lies in the L, (7, 7) in the cut corner.
    EXPECT_EQ(CombineRgn(out, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(out, 1, 8));
    EXPECT_FALSE(PtInRegion(out, 7, 7));

    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    // The slanted side runs along x + y = 20, so (2, 2) is inside and (15, 15) outside.
    HRGN poly = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(poly, 2, 2));
    EXPECT_FALSE(PtInRegion(poly, 15, 15));
    // A circle of radius 10 around (10, 10). The point (1, 1) is inside its bounding box but
    // nearly 13 away from the centre.
    HRGN ell = CreateEllipticRgn(0, 0, 20, 20);
    EXPECT_TRUE(PtInRegion(ell, 10, 10));
    EXPECT_FALSE(PtInRegion(ell, 1, 1));

    HDC dc = GetDC(TestWindow());
    IntersectClipRect(dc, 0, 0, 50, 50);
    RECT inside{10, 10, 20, 20};
    RECT outside{60, 10, 70, 20};
    EXPECT_TRUE(RectVisible(dc, &inside));
    EXPECT_FALSE(RectVisible(dc, &outside));
    // A null region removes the clipping, so the rectangle starting at x = 60, beyond the old
    // limit of 50, becomes visible again.
    SelectClipRgn(dc, nullptr);
    EXPECT_TRUE(RectVisible(dc, &outside));
    ReleaseDC(TestWindow(), dc);
    for (HRGN r : {a, b, out, poly, ell}) EXPECT_TRUE(DeleteObject(r));
}

TEST_F(GdiDc, InvertingTwiceRestoresAndThePngShowsTheInversion) {
    HDC dc = GetDC(TestWindow());
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH brush = CreateSolidBrush(RGB(10, 36, 106));
    SelectObject(dc, brush);
    // Without a pen no outline is drawn, and only the brush takes part in the inversion.
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The result is NOT (destination XOR source). Applying it twice with the same colour gives the
    // destination back, which is why a repeated rectangle can cancel the one before.
    SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, 10, 10, 50, 30);
    Rectangle(dc, 10, 10, 50, 30);
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    // What remains is the FillRect of the background.
    EXPECT_EQ(d->Ops().size(), 1u) << "the second inversion cancels the first";
    // A third inversion leaves an odd number, so the SVG and the PNG have one to show.
    Rectangle(dc, 10, 10, 50, 30);
    EXPECT_NE(d->ToSvg().find("data-rop=\"notxor\""), std::string::npos);

    // The process id keeps test runs going on at the same time from writing to the same file.
    const std::string png = (std::filesystem::temp_directory_path() / ("gdi_test_" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(d->WritePng(png));
    cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    // Rows are found by the stride in bytes, which cairo may make longer than the pixels need. The
    // mask drops the top byte, so only the colour is compared.
    auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF; };
    // White XOR 0x0A246A is 0xF5DB95, and its inverse is 0x0A246A again, the brush's RGB(10, 36,
    // 106).
    EXPECT_EQ(pixel(20, 20), 0x0A246Au) << "not-xor of white with the highlight gives the highlight";
    EXPECT_EQ(pixel(100, 50), 0xFFFFFFu);
    cairo_surface_destroy(img);
    std::filesystem::remove(png);
    ReleaseDC(TestWindow(), dc);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST_F(GdiDc, MemoryBitmapCopiedToTheWindowAndFailuresInjected) {
    HDC screen = GetDC(TestWindow());
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 100);
    // A fresh memory context has only a one-pixel bitmap to draw on in Win32, so one as large as
    // the window is selected first.
    HGDIOBJ old = SelectObject(mem, bmp);
    // Adding the flag to the current value keeps the alignment already set.
    SetTextAlign(mem, GetTextAlign(mem) | TA_RTLREADING);
    TextOutW(mem, 5, 5, u"\u05E9\u05DC\u05D5\u05DD", 4);
    ASSERT_TRUE(BitBlt(screen, 0, 0, 200, 100, mem, 0, 0, SRCCOPY));
    const vyk::gdi::Drawing* d = vyk::gdi::WindowDrawing(TestWindow());
    // The copy carries the recorded text over as text, not merely its pixels, so the window's
    // drawing can still list it and mark its direction.
    EXPECT_EQ(d->Texts(), std::vector<std::string>{"שלום"});
    EXPECT_NE(d->ToSvg().find("direction=\"rtl\""), std::string::npos);

    vyk::gdi::FailNext(vyk::gdi::Failure::BitBlt);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 200, 100, mem, 0, 0, SRCCOPY));
    // The failure is used up by one call: the first font creation below returns null and the
    // second, with the same record, succeeds.
    vyk::gdi::FailNext(vyk::gdi::Failure::CreateFont);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -12);
    DeleteObject(font);

    // The bitmap has to leave the context before it can be deleted.
    SelectObject(mem, old);
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_FALSE(DeleteDC(screen)) << "a GetDC context goes back with ReleaseDC";
    EXPECT_EQ(ReleaseDC(TestWindow(), screen), 1);
}

} // namespace
