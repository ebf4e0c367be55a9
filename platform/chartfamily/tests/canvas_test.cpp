// The canvas: counted fonts shared by description, world and device boxes, and the draw
// context's polygon with its tools restored afterwards.
#include "platform/chartfamily/canvas.h"

#include "platform/gdi/drawing.h"

#include <gtest/gtest.h>

namespace {

// Drives the canvas and the draw context against a recording window surface, so that results can
// be read back instead of seen. The fixture makes the surface and takes its device context, a test
// builds a canvas on it and asks for fonts, brushes or pens, and polygons drawn through
// LvDrawContext turn up as operations in the window's drawing. What the canvas hands out is
// counted, so the tests pair each request with a Release.
HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x6161)); }

// Googletest builds a new fixture for each test. The surface is set up before GetDC asks for its
// context, and the context is released while the surface still exists.
class ChartFamilyCanvas : public ::testing::Test {
protected:
    ChartFamilyCanvas() {
        vyk::gdi::SetLogPixels(96);
        vyk::gdi::SetWindowSurface(Window(), 200, 100);
        m_dc = GetDC(Window());
    }
    ~ChartFamilyCanvas() override {
        ReleaseDC(Window(), m_dc);
        vyk::gdi::DestroyWindowSurface(Window());
        vyk::gdi::ResetAll();
    }
    HDC m_dc = nullptr;
};

TEST_F(ChartFamilyCanvas, FontsAreCountedAndSharedByDescription) {
    LvCanvasFont* twelve = nullptr;
    {
        LvGraphicCanvas canvas(m_dc, 96.0);
        LvFontObj desc(1, 12.0);
        twelve = canvas.GetCreateFont(desc, desc.GetSizeDP(&canvas));
        ASSERT_NE(twelve, nullptr);
        EXPECT_NE(twelve->Handle(), nullptr);
        EXPECT_EQ(twelve->GetLogFont().lfHeight, -16) << "12 points at 96 pixels an inch, as a character height";
        // 12 points are 12 * 96 / 72 = 16 pixels, so asking for 16 outright must find the font
        // made above.
        LvCanvasFont* again = canvas.GetCreateFont(desc, 16);
        EXPECT_EQ(again, twelve);
        EXPECT_EQ(twelve->RefCount(), 3u) << "the canvas and two callers";
        again->Release();
        // A record with rubbish after its face name's end is the same font.
        LOGFONTW lf = twelve->GetLogFont();
        // This character lies past the terminator, so comparing whole records byte for byte would
        // take it for a new font.
        lf.lfFaceName[LF_FACESIZE - 1] = u'z';
        LvCanvasFont* same = canvas.GetCreateFont(lf);
        EXPECT_EQ(same, twelve);
        same->Release();
        LvCanvasFont* other = canvas.GetCreateFont(desc, 20);
        EXPECT_NE(other, twelve);
        other->Release();
    }
    EXPECT_EQ(twelve->RefCount(), 1u) << "the caller's reference outlives the canvas";
    LOGFONTW lf{};
    // The handle still answers because one reference is left; the Release below gives that up, and
    // twelve must not be used after it.
    GetObjectW(twelve->Handle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -16);
    twelve->Release();
}

TEST_F(ChartFamilyCanvas, BoxesConvertBetweenWorldAndDevice) {
    LvGraphicCanvas canvas(m_dc, 96.0, 2.0);
    LvWBox world;
    world.Set(0.5, 0.25, -0.5, -0.25);
    // One world unit is 96 * 2 = 192 pixels here: x -0.5 gives 100 - 96 = 4, and y 0.25 gives 50 -
    // 48 = 2, above the origin. The corners were set in reverse, so this also checks their
    // ordering.
    const LvSBox device = canvas.Convert(world, LvSPoint{100, 50});
    EXPECT_EQ(device, (LvSBox{4, 2, 196, 98})) << "ordered, device y down";
    const LvWBox back = canvas.Convert(device, LvSPoint{100, 50});
    LvWBox want;
    want.Set(-0.5, -0.25, 0.5, 0.25);
    EXPECT_EQ(back, want);
}

TEST_F(ChartFamilyCanvas, DrawContextPolygonRestoresItsTools) {
    LvGraphicCanvas canvas(m_dc, 96.0);
    LvCanvasBrush* brush = canvas.GetBrush(RGB(200, 0, 0), true);
    LvCanvasPen* pen = canvas.GetPen(RGB(0, 0, 90), PS_SOLID, 1);
    LvDrawContext dc(m_dc);
    LvCPointArray triangle;
    triangle.Add(10, 10);
    triangle.Add(60, 10);
    EXPECT_FALSE(dc.Polygon(&triangle, brush, pen, true, 0)) << "two points make no figure";
    triangle.Add(30, 40);
    const HGDIOBJ brushBefore = GetCurrentObject(m_dc, OBJ_BRUSH);
    const int modeBefore = GetBkMode(m_dc);
    ASSERT_TRUE(dc.Polygon(&triangle, brush, pen, false, RGB(1, 2, 3)));
    EXPECT_TRUE(dc.Polygon(&triangle, nullptr, pen, true, 0)) << "hollow";
    EXPECT_FALSE(LvDrawContext(nullptr).Polygon(&triangle, brush, pen, true, 0));
    EXPECT_EQ(GetCurrentObject(m_dc, OBJ_BRUSH), brushBefore);
    EXPECT_EQ(GetBkMode(m_dc), modeBefore);
    brush->Release();
    pen->Release();
    std::vector<vyk::gdi::DrawOp> polygons;
    // Of the four Polygon calls, the one with two points and the one on a null context fail and
    // record nothing, so two remain.
    for (const vyk::gdi::DrawOp& op : vyk::gdi::WindowDrawing(Window())->Ops())
        if (op.kind == vyk::gdi::DrawOp::Kind::Polygon) polygons.push_back(op);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(polygons[0].hasBrush);
    EXPECT_EQ(polygons[0].brushColor, RGB(200, 0, 0));
    EXPECT_EQ(polygons[0].penColor, RGB(0, 0, 90));
    EXPECT_EQ(polygons[0].points.size(), 3u);
    EXPECT_FALSE(polygons[1].hasBrush);
    EXPECT_EQ(polygons[1].penColor, RGB(0, 0, 90));
}

} // namespace

// Both brushes start from the same red, so a lookup by colour alone would return one brush for
// both.
TEST_F(ChartFamilyCanvas, GradientBrushesReachTheDrawingThroughTheCanvas) {
    LvGraphicCanvas canvas(m_dc, 96.0);
    LvBrushObj gradient(RGB(255, 0, 0));
    gradient.SetGradientFill(RGB(0, 0, 255), 900);
    LvBrushObj solid(RGB(255, 0, 0));
    LvCanvasBrush* shaded = canvas.GetBrush(gradient);
    LvCanvasBrush* plain = canvas.GetBrush(solid);
    ASSERT_NE(shaded, nullptr);
    EXPECT_NE(shaded, plain) << "a gradient is not the solid brush of its first colour";
    LvDrawContext dc(m_dc);
    LvCPointArray triangle;
    triangle.Add(10, 10);
    triangle.Add(60, 10);
    triangle.Add(30, 40);
    ASSERT_TRUE(dc.Polygon(&triangle, shaded, nullptr, true, 0));
    ASSERT_TRUE(dc.Polygon(&triangle, plain, nullptr, true, 0));
    shaded->Release();
    plain->Release();
    std::vector<vyk::gdi::DrawOp> polygons;
    for (const vyk::gdi::DrawOp& op : vyk::gdi::WindowDrawing(Window())->Ops())
        if (op.kind == vyk::gdi::DrawOp::Kind::Polygon) polygons.push_back(op);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(polygons[0].gradient);
    EXPECT_EQ(polygons[0].gradientTo, RGB(0, 0, 255));
    EXPECT_FALSE(polygons[1].gradient);
}
