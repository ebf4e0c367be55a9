// Text in the PNG output: characters the fixed-pitch face lacks (Hebrew) are drawn from the
// proportional face, not as the missing-glyph box, and runs stand in their visual order. Also the
// fills of gradient and pattern brushes.
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4343)); }

HFONT Font20() {
    LOGFONTW lf{};
    lf.lfHeight = -20;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"Courier New";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// The ink (dark pixels) of a text drawn alone at 20 pixels, as a bitmap of the window.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark[y * width + x]; }
    int count() const { return static_cast<int>(std::count(dark.begin(), dark.end(), true)); }
};

Ink Render(std::u16string_view text, bool rtl = false) {
    vyk::gdi::SetWindowSurface(TestWindow(), 160, 40);
    HDC dc = GetDC(TestWindow());
    HFONT font = Font20();
    HGDIOBJ old = SelectObject(dc, font);
    if (rtl) SetTextAlign(dc, GetTextAlign(dc) | TA_RTLREADING);
    TextOutW(dc, 4, 4, text.data(), static_cast<int>(text.size()));
    const std::string png = (std::filesystem::temp_directory_path() / ("gdi_text_" + std::to_string(::getpid()) + ".png")).string();
    Ink ink;
    if (vyk::gdi::WindowDrawing(TestWindow())->WritePng(png)) {
        cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
        if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
            ink.width = cairo_image_surface_get_width(img);
            ink.height = cairo_image_surface_get_height(img);
            const unsigned char* data = cairo_image_surface_get_data(img);
            const int stride = cairo_image_surface_get_stride(img);
            for (int y = 0; y < ink.height; ++y)
                for (int x = 0; x < ink.width; ++x)
                    ink.dark.push_back((*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFF) < 128);
        }
        cairo_surface_destroy(img);
        std::filesystem::remove(png);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(TestWindow(), dc);
    vyk::gdi::DestroyWindowSurface(TestWindow());
    vyk::gdi::ResetAll();
    return ink;
}

// Pixels that differ between two renderings, the second shifted right by dx.
int Difference(const Ink& a, const Ink& b, int dx = 0) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x + dx, y);
    return n;
}

// The character cell width of the font the renderings use.
int CellWidth() {
    vyk::gdi::SetWindowSurface(TestWindow(), 10, 10);
    HDC dc = GetDC(TestWindow());
    HFONT font = Font20();
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz{};
    GetTextExtentPoint32W(dc, u"a", 1, &sz);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(TestWindow(), dc);
    vyk::gdi::DestroyWindowSurface(TestWindow());
    vyk::gdi::ResetAll();
    return sz.cx;
}

TEST(GdiTextPng, HebrewLettersAreDrawnAndNotTheMissingGlyphBox) {
    const Ink box = Render(u"\uE000");     // a private-use character no face has
    const Ink alef = Render(u"\u05D0");
    const Ink shin = Render(u"\u05E9");
    const Ink latin = Render(u"A");
    ASSERT_GT(box.count(), 0) << "the missing glyph shows as a box";
    ASSERT_GT(alef.count(), 20);
    EXPECT_GT(Difference(alef, box), 20) << "alef drawn as the box";
    EXPECT_GT(Difference(shin, box), 20) << "shin drawn as the box";
    EXPECT_GT(Difference(alef, shin), 20) << "two Hebrew letters look alike";
    EXPECT_GT(Difference(latin, box), 20);
}

TEST(GdiTextPng, AHebrewRunStandsRightToLeftInItsCells) {
    const int cell = CellWidth();
    ASSERT_GT(cell, 0);
    // Logical alef, bet: alef stands in the second cell, bet in the first.
    const Ink run = Render(u"\u05D0\u05D1");
    const Ink alef = Render(u"\u05D0");
    const Ink bet = Render(u"\u05D1");
    const Ink swapped = Render(u"\u05D1\u05D0", true);  // read right to left: the same picture
    int alefMatch = 0, betMatch = 0, alefWrong = 0;
    for (int y = 0; y < run.height; ++y)
        for (int x = 4 + cell; x < 4 + 2 * cell; ++x) {
            alefMatch += run.at(x, y) == alef.at(x - cell, y);
            alefWrong += run.at(x, y) != bet.at(x - cell, y);
        }
    for (int y = 0; y < run.height; ++y)
        for (int x = 4; x < 4 + cell; ++x) betMatch += run.at(x, y) == bet.at(x, y);
    EXPECT_EQ(alefMatch, run.height * cell) << "alef in the right-hand cell";
    EXPECT_EQ(betMatch, run.height * cell) << "bet in the left-hand cell";
    EXPECT_GT(alefWrong, 0);
    EXPECT_GT(Difference(run, swapped), 0) << "the right-to-left reading reverses the whole line";
}

TEST(GdiTextPng, VisualOrderOfMixedLines) {
    struct Case {
        std::u16string logical;
        bool rtl;
        std::u16string visual;
    } cases[] = {
        {u"abc", false, u"abc"},
        {u"abc", true, u"abc"},
        {u"\u05D0\u05D1\u05D2", false, u"\u05D2\u05D1\u05D0"},
        {u"Hall \u05D0\u05D1 \u05D2", false, u"Hall \u05D2 \u05D1\u05D0"},
        // Numbers keep their order inside a Hebrew run, with their separators.
        {u"\u05D0 12.5", false, u"12.5 \u05D0"},
        {u"\u05D0 12.5", true, u"12.5 \u05D0"},
        // A Latin run inside a right-to-left line keeps its order; the runs stand right to left.
        {u"\u05D0 abc \u05D1", true, u"\u05D1 abc \u05D0"},
        {u"abc \u05D0", true, u"\u05D0 abc"},
        // Brackets mirror inside right-to-left text.
        {u"\u05D0(\u05D1)", true, u"(\u05D1)\u05D0"},
        {u"", true, u""},
        // A character outside the basic plane stays one piece.
        {u"\u05D0 \U0001D400", true, u"\U0001D400 \u05D0"},
    };
    for (const Case& c : cases) {
        const std::u16string got = vyk::gdi::VisualOrder(c.logical, c.rtl);
        EXPECT_EQ(got, c.visual) << "case " << (&c - cases) << (c.rtl ? " right to left" : "");
    }
}

// The pixels (0xRRGGBB) of a drawing's PNG form; empty when it cannot be written or read.
std::vector<std::uint32_t> PngPixels(const vyk::gdi::Drawing& drawing) {
    const std::string png = (std::filesystem::temp_directory_path() / ("gdi_fill_" + std::to_string(::getpid()) + ".png")).string();
    std::vector<std::uint32_t> out;
    if (!drawing.WritePng(png)) return out;
    cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(img);
        const int stride = cairo_image_surface_get_stride(img);
        for (int y = 0; y < cairo_image_surface_get_height(img); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(img); ++x)
                out.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF);
    }
    cairo_surface_destroy(img);
    std::filesystem::remove(png);
    return out;
}

TEST(GdiFillPng, GradientShadesAcrossTheFigureAndAPatternRepeats) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP page = CreateCompatibleBitmap(dc, 40, 40);
    HGDIOBJ oldPage = SelectObject(dc, page);
    HBRUSH gradient = vyk::gdi::CreateGradientBrush(RGB(255, 0, 0), RGB(0, 0, 255), 0);
    const RECT left{0, 0, 20, 20};
    FillRect(dc, &left, gradient);
    // Below, a figure the clip cuts in half still shades across its whole width.
    SaveDC(dc);
    IntersectClipRect(dc, 0, 20, 20, 40);
    const RECT wide{0, 20, 40, 40};
    FillRect(dc, &wide, gradient);
    RestoreDC(dc, -1);
    DeleteObject(gradient);

    // A 2x2 picture: black in its top left pixel only, repeated over the right half.
    HDC pdc = CreateCompatibleDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(pdc, 2, 2);
    HGDIOBJ oldPicture = SelectObject(pdc, picture);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), black = CreateSolidBrush(RGB(0, 0, 0));
    const RECT all{0, 0, 2, 2}, dot{0, 0, 1, 1};
    FillRect(pdc, &all, white);
    FillRect(pdc, &dot, black);
    SelectObject(pdc, oldPicture);
    HBRUSH pattern = CreatePatternBrush(picture);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(CreatePatternBrush(nullptr), nullptr);
    const RECT right{20, 0, 40, 20};
    FillRect(dc, &right, pattern);

    const std::vector<std::uint32_t> px = PngPixels(*vyk::gdi::DrawingOf(dc));
    ASSERT_EQ(px.size(), 1600u);
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * 40 + x)]; };
    EXPECT_GT(at(1, 10) >> 16, 0xE0u) << "red at the left edge";
    EXPECT_GT(at(18, 10) & 0xFF, 0xE0u) << "blue at the right edge";
    EXPECT_EQ(at(1, 2), at(1, 17)) << "a left-to-right gradient is the same down a column";
    EXPECT_NEAR(static_cast<int>(at(19, 30) >> 16), 128, 16) << "half way across the cut figure";
    EXPECT_NEAR(static_cast<int>(at(19, 30) & 0xFF), 128, 16);
    EXPECT_EQ(at(25, 30), 0xFFFFFFu) << "nothing beyond the clip";
    EXPECT_EQ(at(20, 0), 0x000000u);
    EXPECT_EQ(at(21, 0), 0xFFFFFFu);
    EXPECT_EQ(at(22, 2), 0x000000u) << "the picture repeats";
    EXPECT_EQ(at(23, 3), 0xFFFFFFu);

    DeleteObject(pattern);
    DeleteObject(white);
    DeleteObject(black);
    DeleteObject(picture);
    DeleteDC(pdc);
    SelectObject(dc, oldPage);
    DeleteObject(page);
    DeleteDC(dc);
}

} // namespace
