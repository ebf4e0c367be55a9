// Text and markers: glyph outlines read from the font and turned into polygons, the bounds of that
// conversion, the order of Hebrew and Latin on the page, labels laid out and drawn as outlines,
// and the marker shapes.
#include "plotter/label.h"

#include "platform/gdi/drawing.h"

#include <cstring>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

using vyk::gdi::DrawOp;

HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5454)); }

class PlotterText : public ::testing::Test {
protected:
    TestSurface m_surface{Window(), 400, 200};
    std::vector<DrawOp> Ops(DrawOp::Kind kind) const { return m_surface.Ops(kind); }
    HDC m_dc = m_surface.Dc();
};

// A native outline buffer: contours of line records.
struct Outline {
    std::vector<BYTE> bytes;
    static POINTFX Fx(int x, int y) {
        POINTFX p{};
        p.x.value = static_cast<SHORT>(x);
        p.y.value = static_cast<SHORT>(y);
        return p;
    }
    void Contour(WORD type, const std::vector<POINT>& pts, DWORD polygonType = TT_POLYGON_TYPE) {
        const std::size_t at = bytes.size();
        TTPOLYGONHEADER h{0, polygonType, Fx(pts[0].x, pts[0].y)};
        bytes.resize(at + sizeof h);
        WORD head[2] = {type, static_cast<WORD>(pts.size() - 1)};
        const BYTE* hb = reinterpret_cast<const BYTE*>(head);
        bytes.insert(bytes.end(), hb, hb + 4);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            POINTFX p = Fx(pts[i].x, pts[i].y);
            const BYTE* pb = reinterpret_cast<const BYTE*>(&p);
            bytes.insert(bytes.end(), pb, pb + sizeof p);
        }
        h.cb = static_cast<DWORD>(bytes.size() - at);
        std::memcpy(bytes.data() + at, &h, sizeof h);
    }
};

TEST_F(PlotterText, GlyphOutlinesComeFromTheFont) {
    LOGFONTW lf{};
    lf.lfHeight = -40;
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(m_dc, font);
    LvPath path(nullptr, m_dc);
    POINT points[2000];
    INT counts[50];
    struct Case {
        char16_t ch;
        int contours;
    };
    // 'o' and final mem have a counter; 'l' and resh one outline; a space none.
    for (const Case& c : {Case{u'o', 2}, Case{u'l', 1}, Case{u'\u05DD', 2}, Case{u'\u05E8', 1}}) {
        int np = 0, nc = 0;
        ASSERT_EQ(path.GetGlyphPolygons(c.ch, points, 2000, &np, counts, 50, &nc), 1) << int(c.ch);
        EXPECT_EQ(nc, c.contours) << int(c.ch);
        int sum = 0;
        for (int i = 0; i < nc; ++i) sum += counts[i];
        EXPECT_EQ(sum, np);
        for (int i = 0; i < np; ++i) EXPECT_LE(points[i].y, 1) << "y grows downwards from the baseline";
    }
    int np = 0, nc = 0;
    EXPECT_EQ(path.GetGlyphPolygons(u' ', points, 2000, &np, counts, 50, &nc), 0) << "a space has no outline";
    ABC abc{};
    ASSERT_TRUE(GetCharABCWidthsW(m_dc, u' ', u' ', &abc));
    EXPECT_GT(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 0) << "but it advances";
    SelectObject(m_dc, old);
    DeleteObject(font);
}

TEST_F(PlotterText, OutlineConversionChecksItsInput) {
    POINT points[64];
    INT counts[50];
    int np = 0, nc = 0;
    Outline square;
    square.Contour(TT_PRIM_LINE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_EQ(LvPath::ConvertGlyphOutline(square.bytes.data(), static_cast<DWORD>(square.bytes.size()), points, 64, &np, counts, 50, &nc), 1);
    EXPECT_EQ(nc, 1);
    EXPECT_EQ(np, 3 + 2) << "three line points, then the start and the first point again";
    EXPECT_EQ(points[1].y, -10) << "y is negated";
    // A spline segment flattens into 20 points, fewer when the buffer is nearly full.
    Outline curve;
    curve.Contour(TT_PRIM_QSPLINE, {{0, 0}, {10, 20}, {20, 0}});
    ASSERT_EQ(LvPath::ConvertGlyphOutline(curve.bytes.data(), static_cast<DWORD>(curve.bytes.size()), points, 64, &np, counts, 50, &nc), 1);
    EXPECT_EQ(np, 20 + 2);
    EXPECT_EQ(LvPath::FlattenQuadSpline(points, 5, POINT{0, 0}, POINT{10, 20}, POINT{20, 0}), 5);
    EXPECT_EQ(points[4].x, 20);
    struct Bad {
        const char* why;
        Outline outline;
    };
    Outline wrongType, cubic, many;
    wrongType.Contour(TT_PRIM_LINE, {{0, 0}, {1, 1}, {2, 0}}, 25);
    cubic.Contour(TT_PRIM_CSPLINE, {{0, 0}, {1, 1}, {2, 0}});
    // 51 contours: one more than the contour array holds (it used to write past it).
    for (int i = 0; i < 51; ++i) many.Contour(TT_PRIM_LINE, {{i, 0}, {i + 1, 0}});
    for (const Bad& b : {Bad{"polygon type", wrongType}, Bad{"curve type", cubic}, Bad{"contours", many}})
        EXPECT_EQ(LvPath::ConvertGlyphOutline(b.outline.bytes.data(), static_cast<DWORD>(b.outline.bytes.size()), points, 64, &np,
                                              counts, 50, &nc),
                  0)
            << b.why;
    Outline fifty;
    for (int i = 0; i < 50; ++i) fifty.Contour(TT_PRIM_LINE, {{i, 0}});
    POINT room[200];
    EXPECT_EQ(LvPath::ConvertGlyphOutline(fifty.bytes.data(), static_cast<DWORD>(fifty.bytes.size()), room, 200, &np, counts, 50, &nc), 1);
    EXPECT_EQ(nc, 50);
    EXPECT_EQ(LvPath::ConvertGlyphOutline(square.bytes.data(), static_cast<DWORD>(square.bytes.size()), points, 4, &np, counts, 50, &nc), 0)
        << "out of point room";
}

TEST_F(PlotterText, HebrewRunsStandRightToLeft) {
    struct Case {
        std::u16string logical, visual;
    };
    const Case cases[] = {
        {u"North", u"North"},
        {u"\u05D3\u05E8\u05D5\u05DD", u"\u05DD\u05D5\u05E8\u05D3"},
        {u"\u05D0\u05D1 12", u"12 \u05D1\u05D0"},
        {u"Sales \u05D0\u05D1 2026", u"Sales \u05D1\u05D0 2026"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisualOrder(c.logical), c.visual) << std::string(c.logical.begin(), c.logical.end());
}

TEST_F(PlotterText, LabelsLayOutAndDrawAsOutlines) {
    LvLabel label(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -20;
    EXPECT_TRUE(label.SetText(lf, true, nullptr, u"AB\r\nCD\rE\nF"));
    EXPECT_EQ(label.Paragraphs().size(), 4u) << "CR LF, CR and LF each end a paragraph";
    LvPath path(nullptr, m_dc);
    label.SetAnchor(200, 100);
    label.SetPlacement(kPlaceCentre, kPlaceMiddle, 0);
    ASSERT_EQ(label.Layout(path, true), 1);
    const RECT r = label.GetRect();
    EXPECT_NEAR((r.left + r.right) / 2.0, 200, 1.0) << "centred on the anchor";
    EXPECT_NEAR((r.top + r.bottom) / 2.0, 100, 1.0);
    EXPECT_TRUE(Ops(DrawOp::Kind::Polygon).empty()) << "measuring draws nothing";

    label.Reset();
    EXPECT_TRUE(label.Paragraphs().empty());
    EXPECT_EQ(label.GetHCode(), kPlaceAfter);
    EXPECT_EQ(label.GetVCode(), kPlaceBelow);
    EXPECT_TRUE(label.IsTransparent());
    label.SetText(lf, true, nullptr, u"\u05E9\u05DC\u05D5\u05DD Hi");
    label.SetAnchor(10, 10);
    ASSERT_EQ(label.Layout(path, false), 1);
    const std::vector<DrawOp> glyphs = Ops(DrawOp::Kind::Polygon);
    EXPECT_EQ(glyphs.size(), 6u) << "four Hebrew letters and two Latin ones, each a filled outline";
    for (const DrawOp& g : glyphs) {
        const RECT b = g.Bounds();
        EXPECT_GE(b.left, label.GetRect().left - 2);
        EXPECT_LE(b.right, label.GetRect().right + 2);
    }
    // Turned a quarter: the block stands upright, taller than wide.
    label.Reset();
    label.SetText(lf, true, nullptr, u"Turned text");
    label.SetAnchor(200, 100);
    label.SetAngle(900);
    label.Layout(path, true);
    EXPECT_GT(label.GetRect().bottom - label.GetRect().top, label.GetRect().right - label.GetRect().left);
    // A flat baseline pointing down the device: a quarter turn clockwise as seen, the text
    // running from the anchor downwards, and moving along it moves down.
    {
        tagOBJPOS pos;
        pos.scaleX = pos.scaleY = pos.scaleZ = 1000;
        pos.originX = 2000;
        pos.originY = 1000;
        path.SetProjection(pos);
        tagBlockExtent down;
        down.baseline = LvVec3d{0, -0.5, 0};
        down.up = LvVec3d{0.5, 0, 0};
        label.SetBlockExtent(path, down, false);
        EXPECT_FALSE(label.IsBlock3d()) << "equal depths lay the label flat";
        EXPECT_EQ(label.GetAngle(), 900);
        label.SetPlacement(kPlaceAfter, kPlaceTopAt, 0);
        label.Layout(path, true);
        const RECT r = label.GetRect();
        EXPECT_LE(label.GetRect().left, label.x);
        EXPECT_GE(r.top, label.y - 1) << "the text runs down from the anchor";
        const int y0 = label.y;
        label.MoveBy(path, 10, 0);
        EXPECT_EQ(label.y, y0 + 9) << "the turn is taken as 0.0175 a degree, a little past a quarter";
        label.SetAnchor(200, 100);
    }
    // Moving along the baseline at angle 0 moves left by 10.
    label.SetAngle(0);
    label.MoveBy(path, -10, 0);
    EXPECT_EQ(label.x, 190);
    // Word wrap: no line wider than the wrap width unless a word is.
    label.Reset();
    label.wrapWidth = 80;
    label.SetText(lf, true, nullptr, u"one two three four five");
    label.Layout(path, true);
    ASSERT_GE(label.Paragraphs()[0].lines.size(), 2u);
    for (const auto& l : label.Paragraphs()[0].lines) EXPECT_LE(l.width, 80);
}

TEST_F(PlotterText, MarkerShapes) {
    LvPath path(nullptr, m_dc);
    struct Case {
        int shape;
        std::size_t ellipses, polygons, polylines;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {23, 0, 0, 0}, {1, 1, 0, 0}, {19, 3, 0, 0}, {6, 0, 0, 1}, {12, 0, 1, 1}, {20, 0, 3, 0}, {15, 0, 0, 2},
    };
    for (const Case& c : cases) {
        vyk::gdi::ClearWindowDrawing(Window());
        path.DrawMarker(c.shape, RGB(200, 0, 0), c.shape == 19 ? 0 : 300, 1500, 1500);
        EXPECT_EQ(Ops(DrawOp::Kind::Ellipse).size(), c.ellipses) << c.shape;
        EXPECT_EQ(Ops(DrawOp::Kind::Polygon).size(), c.polygons) << c.shape;
        EXPECT_EQ(Ops(DrawOp::Kind::Polyline).size() + Ops(DrawOp::Kind::Line).size(), c.polylines) << c.shape;
    }
}

} // namespace
