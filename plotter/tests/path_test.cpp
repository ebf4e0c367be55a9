// The drawing path: projection, the point buffer and its limits, effects, rectangles, boxes and the
// bounding box, checked on what the device context recorded.
#include "plotter/chart.h"
#include "plotter/path.h"

#include "platform/gdi/drawing.h"

#include <set>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

using vyk::gdi::DrawOp;

// A made-up handle that serves as the key under which the recorded drawing is found and cleared.
HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150)); }

// Each test draws on a fresh surface of 400 by 300 device units. At 144 units an inch, 1440 / 144
// = 10 twips make one unit, so 4000 by 3000 twips cover it all. Paths take twips, while the
// recorded operations hold device units.
class PlotterPath : public ::testing::Test {
protected:
    TestSurface m_surface{Window(), 400, 300, 144};  // 10 twips a device unit
    // Returns what has been recorded so far, in drawing order. Operations pile up until
    // ClearWindowDrawing, so a test that draws several cases must clear in between or look at the
    // last one.
    std::vector<DrawOp> Ops(DrawOp::Kind kind) const { return m_surface.Ops(kind); }
    // Must stay declared after m_surface, since members are initialised in order of declaration
    // and this one asks the surface for its context.
    HDC m_dc = m_surface.Dc();
};

TEST_F(PlotterPath, FlatProjectionHasOnlyTheScales) {
    LvPath path(nullptr, m_dc);
    tagOBJPOS pos;
    pos.scaleX = 1000;
    pos.scaleY = 800;
    pos.scaleZ = 600;
    pos.originX = 2000;
    pos.originY = 1500;
    path.SetProjection(pos);
    const LvProjection& p = path.GetProjection();
    // With no angles set, the rotation leaves the axes alone and the scales stand on the diagonal.
    const std::int32_t expected[9] = {1000, 0, 0, 0, 800, 0, 0, 0, 600};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.m[i], expected[i]) << "m" << i;
    EXPECT_EQ(p.backPlaneX, -0.5);
    EXPECT_EQ(p.backPlaneY, -0.5);
    EXPECT_EQ(p.backPlaneZ, 0.0);
    // Depth starts at 7 to show that a flat projection really writes 0 and does not just leave the
    // argument alone.
    std::int32_t x = 0, y = 0, depth = 7;
    path.ProjectPoint(0.5, 0.25, 0.5, &x, &y, &depth);
    // x is 2000 + 0.5 * 1000 and y is 1500 - 0.25 * 800.
    EXPECT_EQ(x, 2500);
    EXPECT_EQ(y, 1300) << "device y grows downwards";
    EXPECT_EQ(depth, 0);
}

TEST_F(PlotterPath, PerspectiveAndDepth) {
    LvPath path(nullptr, m_dc);
    tagOBJPOS pos;
    pos.scaleX = pos.scaleY = 1000;
    // A Z scale this large lets small world depths reach both the viewing distance and the 32767
    // limit: 0.25 gives 20000 and 0.5 gives 40000.
    pos.scaleZ = 80000;
    pos.distance = 20000;
    pos.flags = 1;
    path.SetProjection(pos);
    EXPECT_EQ(path.GetProjection().backPlaneZ, -0.5);
    std::int32_t x = 0, y = 0, depth = 0;
    path.ProjectPoint(0.5, 0.5, 0.25, &x, &y, &depth);
    EXPECT_EQ(x, 500) << "Z equal to the distance: k is 0 and nothing is divided";
    EXPECT_EQ(depth, 20000);
    // Each output pointer may be null when the caller does not need that value.
    path.ProjectPoint(0, 0, 0.5, nullptr, nullptr, &depth);
    EXPECT_EQ(depth, 32767) << "40000 is reported as the largest depth";
    path.ProjectPoint(0.5, 0, -0.125, &x, nullptr, &depth);
    EXPECT_EQ(depth, -10000);
    EXPECT_EQ(x, 333) << "500 / (1 + 10000 / 20000)";

    // A distance with a tilted view turns on the full 3-D flag by itself.
    tagOBJPOS tilted;
    // The flags are left unset here, so bit 1 found after SetProjection was put there by the path.
    tilted.angle0 = -70;
    tilted.angle2 = 50;
    tilted.scaleX = tilted.scaleY = tilted.scaleZ = 1000;
    tilted.distance = 20160;
    path.SetProjection(tilted);
    EXPECT_EQ(path.GetProjection().flags & 1, 1);
    // Swapping the two edge vectors turns the normal round, so exactly one of the two orders must
    // face away.
    EXPECT_TRUE(path.IsBackFacing(LvVec3d{1, 0, 0}, LvVec3d{0, 1, 0}) !=
                path.IsBackFacing(LvVec3d{0, 1, 0}, LvVec3d{1, 0, 0}));
}

TEST_F(PlotterPath, PointBufferFigures) {
    LvPath path(nullptr, m_dc);
    EXPECT_EQ(path.LineTo(100, 100, 0), 0) << "no figure to continue";
    EXPECT_EQ(path.GetPointCount(), 0);
    path.MoveTo(100, 100, 0);
    // A second MoveTo with no line in between replaces the lone start point, so no figure of a
    // single point is left behind.
    path.MoveTo(200, 300, 0);
    EXPECT_EQ(path.GetFigureCount(), 1);
    ASSERT_EQ(path.GetPointCount(), 1);
    EXPECT_EQ(path.GetPoints()[0].x, 20);
    EXPECT_EQ(path.GetPoints()[0].y, 30);

    // The ninth figure flushes the first eight as polylines.
    path.ResetPath();
    // At most eight figures are held. The ninth MoveTo draws the eight waiting ones and starts the
    // buffer again with its own point, y 800 twips or 80 units.
    for (int f = 0; f < 9; ++f) {
        path.MoveTo(0, f * 100, 0);
        path.LineTo(500, f * 100, 0);
    }
    EXPECT_EQ(Ops(DrawOp::Kind::Polyline).size(), 8u);
    EXPECT_EQ(path.GetFigureCount(), 1);
    EXPECT_EQ(path.GetPoints()[0].y, 80);
}

TEST_F(PlotterPath, LongPolylineContinuesAcrossTheFlush) {
    LvPath path(nullptr, m_dc);
    path.MoveTo(0, 0, 0);
    // The start and 1099 lines make 1100 points, more than the 1028 the buffer holds. Each step is
    // one device unit in x, so no two neighbours fall on the same point.
    for (int i = 1; i < 1100; ++i) path.LineTo(i * 10, (i % 2) * 10, 0);
    std::vector<DrawOp> lines = Ops(DrawOp::Kind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 1028u);
    ASSERT_GE(path.GetPointCount(), 1);
    // After a flush the last point drawn becomes the first of the new buffer; without it the
    // segment between the two pieces would be missing.
    EXPECT_EQ(path.GetPoints()[0].x, lines[0].points.back().x) << "no gap where the buffer was flushed";
    EXPECT_EQ(path.GetPoints()[0].y, lines[0].points.back().y);
}

TEST_F(PlotterPath, ClosingAFullBufferKeepsEveryPoint) {
    LvPath path(nullptr, m_dc);
    path.MoveTo(0, 0, 0);
    // The start and 1026 lines give 1027 points. The y values stay away from 0, so the figure is
    // open and closing it has to append the start as point 1028.
    for (int i = 1; i < 1027; ++i) path.LineTo(i * 10, 100 + (i % 2) * 10, 0);
    ASSERT_EQ(path.GetPointCount(), 1027) << "one below the limit";
    POINT last = path.GetPoints().back();
    path.CloseFigure();
    const std::vector<POINT>& pts = path.GetPoints();
    ASSERT_EQ(pts.size(), 1028u);
    EXPECT_EQ(pts.back().x, 0);
    EXPECT_EQ(pts.back().y, 0);
    // Index 1026 is the last point added before CloseFigure, so the closing point must come after
    // it and not overwrite it.
    EXPECT_EQ(pts[1026].x, last.x) << "the last point before closing survives";
    EXPECT_EQ(pts[1026].y, last.y);
    EXPECT_TRUE(Ops(DrawOp::Kind::Polyline).empty()) << "closing does not flush";
}

TEST_F(PlotterPath, OutlinedEdgesAreChecked) {
    LvPath path(nullptr, m_dc);
    path.SetFillColor(RGB(0, 128, 0));
    path.MoveTo(0, 0, 0);
    path.LineTo(1000, 0, 0);
    path.LineTo(1000, 1000, 0);
    path.LineTo(0, 1000, 0);
    path.CloseFigure();
    // The closed square has points 0 to 4, and edge i runs from point i to point i + 1, so 3 is
    // the last valid edge. One bad index refuses the whole call before the fill or the good edge
    // is drawn.
    EXPECT_FALSE(path.FillPolygonEdges({0, 4}, true)) << "edge 4 would read past the last point";
    EXPECT_TRUE(Ops(DrawOp::Kind::Polygon).empty());
    EXPECT_TRUE(Ops(DrawOp::Kind::Line).empty());

    path.MoveTo(0, 0, 0);
    path.LineTo(1000, 0, 0);
    path.LineTo(1000, 1000, 0);
    path.LineTo(0, 1000, 0);
    path.CloseFigure();
    // Edge 0 is the side at y 0 and edge 2 the one at y 1000 twips, or 100 units. The two sides
    // that were not named get no line.
    EXPECT_TRUE(path.FillPolygonEdges({0, 2}, true));
    std::vector<DrawOp> fills = Ops(DrawOp::Kind::Polygon);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FALSE(fills[0].hasPen) << "the fill has no outline of its own";
    EXPECT_EQ(fills[0].brushColor, RGB(0, 128, 0));
    std::vector<DrawOp> lines = Ops(DrawOp::Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points[0].y, 0);
    EXPECT_EQ(lines[0].points[1].x, 100);
    EXPECT_EQ(lines[1].points[0].y, 100);
}

TEST_F(PlotterPath, BevelWidthsAndThinRectangles) {
    struct Case {
        int width;  // device units
        int bevel;
    };
    // The bevel is 45 units, but held to half the width less one, so that the two sides cannot
    // cross: 60 / 2 - 1 = 29, 2 / 2 - 1 = 0, while 200 would allow 99 and keeps 45.
    for (Case c : {Case{60, 29}, Case{2, 0}, Case{200, 45}}) {
        SCOPED_TRACE(c.width);
        // The surface outlives the path, so without this the polygons of the case before would be
        // counted again.
        vyk::gdi::ClearWindowDrawing(Window());
        LvPath path(nullptr, m_dc);
        path.SetEffect(3);
        path.SetFillColor(RGB(200, 100, 0));
        // Set before drawing so that the bounding box is gathered afresh; the state reads 1 once
        // something has been added to it.
        path.SetBoxState(-1);
        path.DrawDeviceRectangle(1000, 1000, 1000 + c.width * 10, 3000);
        std::vector<DrawOp> polys = Ops(DrawOp::Kind::Polygon);
        ASSERT_EQ(polys.size(), 3u) << "light facet, dark facet, face";
        // Each facet is half way between the fill and white or black: the light one is 227, 177,
        // 127 and the dark one 100, 50, 0.
        EXPECT_EQ(polys[0].brushColor, MixColor(RGB(255, 255, 255), RGB(200, 100, 0)));
        EXPECT_EQ(polys[1].brushColor, MixColor(RGB(0, 0, 0), RGB(200, 100, 0)));
        long minX = polys[2].points[0].x, maxX = minX;
        for (const POINT& p : polys[2].points) {
            minX = std::min<long>(minX, p.x);
            maxX = std::max<long>(maxX, p.x);
        }
        // The face is drawn in by the bevel on both sides. For a width of 60 it runs from 129 to
        // 131, two units wide.
        EXPECT_EQ(minX, 100 + c.bevel);
        EXPECT_EQ(maxX, 100 + c.width - c.bevel);
        EXPECT_EQ(path.GetBox(), (LvWBox{100, 100, 100.0 + c.width, 300})) << "device units";
    }

    vyk::gdi::ClearWindowDrawing(Window());
    LvPath path(nullptr, m_dc);
    path.SetPenStyle(PS_NULL);
    // 30 twips are just 3 device units. DrawDeviceRectangle changes the path's pen style itself,
    // so the style set before the call may not be the one found after it.
    path.DrawDeviceRectangle(0, 0, 30, 2000);
    EXPECT_EQ(path.GetPenStyle(), PS_SOLID) << "a thin bar gets an outline and keeps it";
    EXPECT_EQ(Ops(DrawOp::Kind::Polyline).size(), 1u);
    path.DrawDeviceRectangle(0, 0, 2000, 2000);
    EXPECT_EQ(path.GetPenStyle(), PS_NULL) << "a wide plain rectangle is filled without outline";
}

TEST_F(PlotterPath, DropShadowSitsUnderTheFace) {
    LvPath path(nullptr, m_dc);
    path.SetEffect(2);
    path.SetFillColor(RGB(0, 0, 255));
    path.DrawDeviceRectangle(1000, 1000, 2000, 2000);
    std::vector<DrawOp> polys = Ops(DrawOp::Kind::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0].brushColor, RGB(192, 192, 192));
    // The shadow is the same rectangle moved 45 device units right and 45 up. It is painted first
    // so that the face covers all but its edge.
    EXPECT_EQ(polys[0].points[0].x, polys[1].points[0].x + 45);
    EXPECT_EQ(polys[0].points[0].y, polys[1].points[0].y - 45);
    EXPECT_EQ(polys[1].brushColor, RGB(0, 0, 255));
}

TEST_F(PlotterPath, BoxShowsItsFrontFaces) {
    LvPath path(nullptr, m_dc);
    tagOBJPOS pos;
    // The cube has to be turned about two axes to show three faces; seen straight on it would show
    // one.
    pos.angle0 = -20;
    pos.angle1 = 30;
    pos.scaleX = pos.scaleY = pos.scaleZ = 1000;
    pos.originX = 2000;
    pos.originY = 1500;
    pos.flags = 1;
    path.SetProjection(pos);
    path.SetBoxState(-1);
    path.DrawBox3d(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255));
    std::vector<DrawOp> polys = Ops(DrawOp::Kind::Polygon);
    ASSERT_EQ(polys.size(), 3u) << "three faces of a cube face the viewer";
    // Opposite faces share a colour, so three different colours prove that no two of the visible
    // faces belong to the same axis.
    std::set<COLORREF> colours;
    for (const DrawOp& op : polys) colours.insert(op.brushColor);
    EXPECT_EQ(colours.size(), 3u) << "one face of each axis";
    EXPECT_EQ(path.GetBoxState(), 1);
    // The side is 1000 twips, or 100 units, when seen straight on; the turned cube is wider than
    // that.
    EXPECT_GT(path.GetBox().x2 - path.GetBox().x1, 100);
}

TEST_F(PlotterPath, GraphClipCutsFlatLayoutsToTheGraphBox) {
    const RECT whole{0, 0, 400, 300};
    // Draws a rectangle over the whole surface and returns the clip recorded with it, which is the
    // clip in force at that moment. The rectangle of -1 values means that nothing was painted.
    auto clipOfNextRectangle = [&](LvPath& path) {
        path.DrawDeviceRectangle(0, 0, 4000, 3000);
        std::vector<DrawOp> polys = Ops(DrawOp::Kind::Polygon);
        return polys.empty() ? RECT{-1, -1, -1, -1} : polys.back().clip;
    };
    auto* area = new LvPlotAreaElem;
    tagOBJPOS view;
    view.scaleX = view.scaleY = view.scaleZ = 2000;
    view.originX = 2000;
    view.originY = 1500;
    // Layouts 1 and 4 are clipped to the graph box; layout 6 keeps the whole surface.
    for (int layout : {1, 4, 6}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(area->SetLayout(layout));
        for (bool inFront : {false, true}) {
            area->axesInFront.SetValue(inFront);
            LvPath path(nullptr, m_dc);
            path.SetProjection(view);
            area->BeginGraphClip(path);
            const RECT clipped = clipOfNextRectangle(path);
            area->EndGraphClip(path);
            // The graph box is twips 1000..3000 by 500..2500, device 100..300 by 50..250.
            const RECT want = layout == 6 ? whole : inFront ? RECT{101, 50, 300, 251} : RECT{100, 51, 301, 250};
            // The right and bottom of a clip are exclusive. With the axes in front, columns 100
            // and 300 are left out and rows 50 and 250 kept; otherwise the columns are kept and
            // the rows left out.
            EXPECT_EQ(clipped.left, want.left);
            EXPECT_EQ(clipped.top, want.top);
            EXPECT_EQ(clipped.right, want.right);
            EXPECT_EQ(clipped.bottom, want.bottom);
            const RECT after = clipOfNextRectangle(path);
            EXPECT_EQ(after.right - after.left, 400) << "the clip ends with the graph";
        }
    }
    area->Release();

    LvPath path(nullptr, m_dc);
    view.angle2 = 45;  // a turned plot clips to its projected polygon
    path.SetProjection(view);
    ASSERT_EQ(path.SaveClip(), 1);
    ASSERT_EQ(path.ClipWorldRect(-0.5, -0.5, 0.5, 0.5, false), 1);
    RECT turned = clipOfNextRectangle(path);
    // The half side is 0.5 * 2000 twips, or 100 units. Turned by 45 degrees, a corner lies 100 *
    // 1.414 = 141 units from the centre at 200.
    EXPECT_EQ(turned.left, 200 - 141);
    EXPECT_EQ(turned.right, 200 + 141);
    EXPECT_EQ(path.RestoreClip(), 1);
    ASSERT_EQ(path.SaveClip(), 1) << "the first clip was given back";
    ASSERT_EQ(path.ClipEllipse(300, 200, 100, 100), 1) << "corners in any order";
    // The clip corners are device units and were given right and bottom first, so the result shows
    // that they are put in order.
    turned = clipOfNextRectangle(path);
    EXPECT_EQ(turned.left, 100);
    EXPECT_EQ(turned.bottom, 200);
    path.RestoreClip();
    EXPECT_EQ(clipOfNextRectangle(path).bottom, 300);
    // An empty polygon is refused with 0 and sets no clip.
    EXPECT_EQ(path.ClipPolygon(nullptr, 0), 0);
    LvPath nowhere(nullptr, nullptr);
    EXPECT_EQ(nowhere.ClipRect(0, 0, 1, 1), 0) << "no context, no clip";
}

TEST_F(PlotterPath, ShadowTextAndProjectedVectors) {
    LvPath path(nullptr, m_dc);
    path.DrawShadowText(nullptr, 100, 250, u"Axis", 4, 0, 0, RGB(0, 0, 255), RGB(9, 9, 9), true);
    std::vector<DrawOp> texts = Ops(DrawOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The shadow is drawn before the text, 180 units right and 180 up, so that the text lies on
    // top where they overlap.
    EXPECT_EQ(texts[0].textColor, RGB(9, 9, 9)) << "the shadow first";
    EXPECT_EQ(texts[0].points[0].x, texts[1].points[0].x + 180);
    EXPECT_EQ(texts[0].points[0].y, texts[1].points[0].y - 180);
    EXPECT_EQ(texts[1].textColor, RGB(0, 0, 255));
    EXPECT_EQ(texts[1].text, u"Axis");

    tagOBJPOS pos;
    pos.angle0 = -30;
    pos.scaleX = pos.scaleY = pos.scaleZ = 1000;
    pos.distance = 20160;
    pos.flags = 1;
    path.SetProjection(pos);
    std::int32_t x = 0, y = 0, d = 0;
    path.ProjectPoint(0.2, -0.3, 0.4, &x, &y, &d);
    // The comparison is exact, so ProjectVec3d must go through the same perspective and the same
    // rounding to whole numbers as ProjectPoint.
    const LvVec3d v = path.ProjectVec3d(LvVec3d{0.2, -0.3, 0.4});
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, d);
}

TEST_F(PlotterPath, CanvasToolsAreSharedAndSelected) {
    LvGraphicCanvas canvas(m_dc, 96.0);
    LvPenObj red(RGB(255, 0, 0), 0, 1), sameRed(RGB(255, 0, 0), 0, 1), blue(RGB(0, 0, 255), 0, 0);
    LvBrushObj green(RGB(0, 128, 0)), hollow(RGB(0, 128, 0), false);
    // Declared outside the block below so that the reference it receives can be checked after the
    // path has gone.
    LvCanvasPen* kept = nullptr;
    {
        LvPath path(&canvas, m_dc);
        LvCanvasPen* a = path.GetCanvasPen(&red);
        ASSERT_NE(a, nullptr);
        // Taken after the path's first request, so it already includes the canvas's and the path's
        // references; what follows is measured against it.
        const unsigned count = a->RefCount();
        EXPECT_EQ(path.GetCanvasPen(&sameRed), a) << "equal descriptions give one tool";
        EXPECT_EQ(a->RefCount(), count) << "the path keeps one reference per distinct tool";
        LvCanvasPen* b = path.GetCanvasPen(&blue);
        EXPECT_NE(b, a);
        EXPECT_EQ(path.GetCanvasPen(nullptr), nullptr);

        path.SelectCanvasPen(a, nullptr);
        // The selection holds a reference of its own, on top of the one the path keeps for having
        // handed the tool out.
        EXPECT_EQ(a->RefCount(), count + 1);
        path.SelectCanvasPen(a, &kept);
        EXPECT_EQ(kept, nullptr) << "selecting the current tool changes nothing";
        path.SelectCanvasPen(b, &kept);
        EXPECT_EQ(kept, a) << "the previous tool is handed out with a reference";
        // The count does not move, because the selection's reference to the old pen passes to the
        // caller, who must release it.
        EXPECT_EQ(a->RefCount(), count + 1);
        EXPECT_EQ(path.GetPenStyle(), PS_SOLID);
        EXPECT_EQ(path.GetCurrentCanvasPen(), b);

        // A selected tool is drawn with as it is; changing a setting realises a new one.
        path.ResetPath();
        path.MoveTo(100, 100, 1);
        path.LineTo(1000, 100, 1);
        path.StrokePath();
        // These settings now describe the same pen as red, whose last argument 1 is PS_DASH, so
        // RealizeTools finds the existing tool and makes no second one.
        path.SetPenColor(RGB(255, 0, 0));
        path.SetPenStyle(PS_DASH);
        path.RealizeTools();
        EXPECT_EQ(path.GetCurrentCanvasPen(), a) << "the realised pen comes from the canvas's cache";

        LvCanvasBrush* g = path.GetCanvasBrush(&green);
        LvCanvasBrush* h = path.GetCanvasBrush(&hollow);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(g->Handle(), nullptr);
        EXPECT_EQ(h->Handle(), nullptr) << "an unfilled brush paints nothing";
        path.SelectCanvasBrush(h, nullptr);
        // A hollow brush still passes its colour on to the path; what it lacks is a handle to
        // paint with.
        EXPECT_EQ(path.GetFillColor(), RGB(0, 128, 0));
        path.ResetPath();
        path.MoveTo(100, 200, 1);
        path.LineTo(1000, 200, 1);
        path.LineTo(1000, 900, 1);
        path.CloseFigure();
        path.FillAndStrokePath();
    }
    EXPECT_EQ(kept->RefCount(), 2u) << "the canvas's reference and the caller's outlive the path";
    kept->Release();
    const auto lines = Ops(DrawOp::Kind::Polyline);
    ASSERT_FALSE(lines.empty());
    // The first line was stroked while the blue pen was selected, before the colour and style were
    // changed.
    EXPECT_EQ(lines.front().penColor, RGB(0, 0, 255));
    EXPECT_TRUE(Ops(DrawOp::Kind::Polygon).empty()) << "the hollow brush fills nothing";

    EXPECT_EQ(LvPath(nullptr, m_dc).GetCanvasBrush(&green), nullptr) << "no canvas, no tools";
}

TEST_F(PlotterPath, PrinterClipsThroughPathEscapes) {
    // Each question goes to a new path, made after the context was last changed, so no earlier
    // answer can be carried over.
    EXPECT_FALSE(LvPath(nullptr, m_dc).HasPathEscapes()) << "a screen";
    EXPECT_EQ(LvPath(nullptr, m_dc).NumColors(), -1);
    EXPECT_FALSE(LvPath(nullptr, m_dc).IsFineOutput());
    vyk::gdi::SetPrinterContext(m_dc, false);
    EXPECT_FALSE(LvPath(nullptr, m_dc).HasPathEscapes()) << "a printer without the escapes";
    EXPECT_TRUE(LvPath(nullptr, m_dc).IsFineOutput()) << "a printer wants finer facets";
    vyk::gdi::SetPrinterContext(m_dc, true);
    LvPath path(nullptr, m_dc);
    ASSERT_TRUE(path.HasPathEscapes());
    EXPECT_EQ(path.NumColors(), 2);
    // The line runs from 0,0 to 300,200 in device units and records the clip in force when it is
    // stroked.
    auto line = [&] {
        path.ResetPath();
        path.MoveTo(0, 0, 0);
        path.LineTo(3000, 2000, 0);
        path.StrokePath();
    };
    ASSERT_EQ(path.SaveClip(), 1);
    ASSERT_EQ(path.ClipRect(10, 20, 110, 80), 1);
    line();
    ASSERT_EQ(path.ClipEllipse(50, 0, 200, 60), 1);
    line();
    // Both clips were set after a single SaveClip, so one RestoreClip removes them together and
    // leaves nothing for a second.
    ASSERT_EQ(path.RestoreClip(), 1);
    line();
    EXPECT_EQ(path.RestoreClip(), 0) << "nothing saved";
    const auto lines = Ops(DrawOp::Kind::Polyline);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].clip, (RECT{10, 20, 110, 80}));
    // The nested clip is the overlap of the two boxes: left max(10, 50), top max(20, 0), right
    // min(110, 200), bottom min(80, 60).
    EXPECT_EQ(lines[1].clip, (RECT{50, 20, 110, 60})) << "the clips nest";
    EXPECT_EQ(lines[2].clip, (RECT{0, 0, 400, 300})) << "restored";
    EXPECT_TRUE(Ops(DrawOp::Kind::Rectangle).empty()) << "a path's shapes are not painted";
    EXPECT_TRUE(Ops(DrawOp::Kind::Ellipse).empty());
}

TEST(PlotterColours, MixAndBlend) {
    // Each channel is halved and cut to a whole number: 255 / 2 gives 127.
    EXPECT_EQ(MixColor(RGB(255, 255, 255), RGB(0, 0, 0)), RGB(127, 127, 127));
    // With a single step there is no distance to divide, and the first colour comes back whatever
    // the index.
    EXPECT_EQ(BlendColor(RGB(10, 20, 30), RGB(255, 255, 255), 100, 1), RGB(10, 20, 30));
    // Step 1 of 3 is half way, since the last step, 2, is the far colour: 254 / 2 = 127 and 127 /
    // 2 = 63, cut down.
    EXPECT_EQ(BlendColor(RGB(0, 0, 0), RGB(254, 127, 0), 1, 3), RGB(127, 63, 0));
    EXPECT_EQ(BlendColor(RGB(0, 0, 0), RGB(255, 255, 255), 400, 128), RGB(255, 255, 255)) << "held to the far end";
    // An index below 0 is held to the first colour, as one past the end is held to the last.
    EXPECT_EQ(BlendColor(RGB(9, 9, 9), RGB(255, 255, 255), -50, 128), RGB(9, 9, 9));
}

} // namespace
