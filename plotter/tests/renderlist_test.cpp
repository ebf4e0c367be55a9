// The render list: normals and culling, lighting and shading, depth order and overlap repair, and
// the geometry dump of a drawn solid compared with the kept dump within a tolerance.
#include "plotter/renderlist.h"

#include "platform/gdi/drawing.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

using vyk::gdi::DrawOp;

// Builds small render lists from hand-made vertices and boxes, then checks the polygons kept,
// their shading and the order they are painted in. Each test makes an LvPath on the fixture's
// device context, sets a projection where depth or facing matters, fills an LvRenderObject and
// reads it back through Polygons() or DumpGeometry(). Drawing tests also read the operations
// recorded for the window surface, so list contents and painted output can be compared. A
// projection is set before vertices are added, and a dump meant to show painting order is taken
// after DrawRenderList.
HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5151)); }

// The plot-area view of a 3-D chart: tilted back, turned, with perspective.
tagOBJPOS ChartView() {
    tagOBJPOS pos;
    pos.angle0 = -70;
    pos.angle2 = 50;
    pos.originX = 3000;
    pos.originY = 2400;
    pos.distance = 20160;
    pos.scaleX = pos.scaleY = pos.scaleZ = 2400;
    pos.flags = 1;
    return pos;
}

// m_dc is initialised from m_surface, so the surface has to stay declared first. The surface's
// destructor releases the context and resets the GDI settings, so nothing drawn in one test
// reaches the next.
class PlotterRenderList : public ::testing::Test {
protected:
    std::vector<DrawOp> Polygons() const { return m_surface.Ops(DrawOp::Kind::Polygon); }
    TestSurface m_surface{Window(), 400, 320};
    HDC m_dc = m_surface.Dc();
};

LvRenderTools Filled(COLORREF colour) {
    LvRenderTools t;
    t.hasBrush = true;
    t.brushColor = colour;
    t.hasPen = true;
    t.penColor = RGB(0, 0, 0);
    return t;
}

TEST_F(PlotterRenderList, NormalsCullingAndShortPolygons) {
    LvPath path(nullptr, m_dc);
    path.SetProjection(ChartView());
    LvRenderObject list;
    const double v[4][3] = {{0, 0, 0}, {0.2, 0, 0}, {0.2, 0.2, 0}, {0, 0.2, 0}};
    ASSERT_TRUE(list.AddVertices(path, v, 4));
    const std::int32_t ccw[4] = {0, 1, 2, 3};
    // The same ring walked backwards gives the opposite normal, so exactly one of the two windings
    // survives culling whichever side the view shows.
    const std::int32_t cw[4] = {3, 2, 1, 0};
    const std::int32_t pair[2] = {0, 2};
    // Index 9 lies past the four vertices added, which makes the whole polygon unusable.
    const std::int32_t bad[3] = {0, 1, 9};
    // AddPolygon returns true for a culled polygon too, so the result tells nothing about whether
    // it was kept; the list's size does.
    ASSERT_TRUE(list.AddPolygon(path, ccw, 4, nullptr, 0, Filled(RGB(255, 0, 0)), 1, true));
    ASSERT_TRUE(list.AddPolygon(path, cw, 4, nullptr, 0, Filled(RGB(0, 255, 0)), 1, true));
    EXPECT_EQ(list.Polygons().size(), 1u) << "one of the two windings faces away and is culled";
    const float nz = list.Polygons()[0].normalZ;
    // A kept facet has its normal towards the viewer, which is negative z here. The light tests
    // use the same convention.
    EXPECT_LE(nz, 0.0f);
    EXPECT_TRUE(list.Polygons()[0].flags & 4u);
    ASSERT_TRUE(list.AddPolygon(path, cw, 4, nullptr, 0, Filled(RGB(0, 255, 0)), 1, false));
    EXPECT_EQ(list.Polygons().size(), 2u) << "without cull it stays";
    // Culling is asked for, yet the pair stays: without a normal there is no facing to judge. The
    // list now holds 1 + 1 + 1 = 3 polygons, and the bad one below leaves it at that.
    ASSERT_TRUE(list.AddPolygon(path, pair, 2, nullptr, 0, Filled(RGB(0, 0, 255)), 0, true));
    EXPECT_FALSE(list.Polygons().back().flags & 4u) << "two vertices have no normal";
    EXPECT_TRUE(list.AddPolygon(path, bad, 3, nullptr, 0, Filled(RGB(0, 0, 255)), 1, false));
    EXPECT_EQ(list.Polygons().size(), 3u) << "a polygon naming no vertex is dropped with success";
    float len = std::sqrt(list.Polygons()[0].normalX * list.Polygons()[0].normalX +
                          list.Polygons()[0].normalY * list.Polygons()[0].normalY + nz * nz);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
}

TEST_F(PlotterRenderList, LightingAndShades) {
    LvPath path(nullptr, m_dc);
    LvRenderObject list;
    tagLIGHTSOURCE light{0, 0, -1, 0.3, 0.5, 0.1, 2};
    // A valid light goes in first, so the first rejected one below shows that a failed SetLighting
    // also switches lighting off instead of keeping the old light.
    ASSERT_TRUE(list.SetLighting(path, light));
    EXPECT_TRUE(list.IsLightingOn());

    struct Bad {
        const char* what;
        tagLIGHTSOURCE light;
    };
    for (const Bad& b : {Bad{"zero direction", {0, 0, 0, 0.3, 0.3, 0.3, 1}},
                         Bad{"coefficient above 1", {0, 0, -1, 1.2, 0, 0, 1}},
                         Bad{"negative coefficient", {0, 0, -1, -0.1, 0, 0, 1}},
                         Bad{"exponent 0", {0, 0, -1, 0.3, 0.3, 0.3, 0}}}) {
        EXPECT_FALSE(list.SetLighting(path, b.light)) << b.what;
        EXPECT_FALSE(list.IsLightingOn()) << b.what;
    }

    // Shades of one facet facing the light straight on (normal 0, 0, -1 towards the viewer).
    tagRENDERPOLYGON facing;
    facing.tools = Filled(RGB(100, 150, 200));
    // This polygon is made by hand and not by AddPolygon, so bit 4, which says the normal counts,
    // has to be set along with normalZ.
    facing.flags = 4;
    facing.normalZ = -1.0f;
    struct Shade {
        tagLIGHTSOURCE light;
        COLORREF expected;
    };
    const COLORREF c = RGB(100, 150, 200);
    // A light of 0.5 leaves the colour alone; above it the colour blends to white, below it to
    // black. In the last row the coefficients sum to 1.5, and dividing by that sum gives 0.4, 0.4
    // and 0.2. The total of 0.6 is a fifth of the way from 0.5 to 1, and 0.2 * 127 = 25.4 gives
    // the weight 25.
    const Shade shades[] = {
        {{0, 0, -1, 0.5, 0, 0, 1}, c},                                         // exactly 0.5: unchanged
        {{0, 0, -1, 1.0, 0, 0, 1}, BlendColor(c, RGB(255, 255, 255), 127, 128)},  // full light
        {{0, 0, -1, 0.0, 0, 0, 1}, BlendColor(c, RGB(0, 0, 0), 127, 128)},        // none
        {{0, 0, 1, 0.0, 1.0, 0, 1}, BlendColor(c, RGB(0, 0, 0), 127, 128)},       // turned away: held at 0
        {{0, 0, -1, 0.6, 0.6, 0.3, 1}, BlendColor(c, RGB(255, 255, 255), 25, 128)},  // 0.4 + 0.4 - 0.2
    };
    for (const Shade& s : shades) {
        ASSERT_TRUE(list.SetLighting(path, s.light));
        EXPECT_EQ(list.ShadeColor(facing), s.expected);
    }
    // The normal and the last light are still in force here; just the flag is cleared, so the flag
    // alone decides that no shading is done.
    tagRENDERPOLYGON flat = facing;
    flat.flags = 0;
    EXPECT_EQ(list.ShadeColor(flat), c) << "no normal: the brush colour as it is";
    tagRENDERPOLYGON bare;
    EXPECT_EQ(list.ShadeColor(bare), RGB(255, 255, 255)) << "no brush paints white, unshaded without a normal";
}

TEST_F(PlotterRenderList, DepthOrderAndTouchingBoxes) {
    LvPath path(nullptr, m_dc);
    path.SetProjection(ChartView());
    LvRenderObject list;
    // Two columns one behind the other on the screen, then two that only touch.
    ASSERT_TRUE(list.AddBox(path, -0.1, 0.2, -0.5, 0.1, 0.4, 0.2, Filled(RGB(0, 0, 200)), 1));
    ASSERT_TRUE(list.AddBox(path, -0.1, -0.4, -0.5, 0.1, -0.2, 0.4, Filled(RGB(200, 0, 0)), 1));
    ASSERT_TRUE(list.DrawRenderList(path));
    // Painted from the far end: every polygon's greatest depth is not above the next painted one's
    // unless the overlap repair moved it for a reason.
    std::istringstream dump(list.DumpGeometry());
    std::string line;
    std::vector<int> maxDepths;
    while (std::getline(dump, line)) {
        int lo = 0, hi = 0;
        // The polygon number is read but not stored, and sscanf does not count it, so a good line
        // gives 2.
        ASSERT_EQ(std::sscanf(line.c_str(), "polygon %*d depth %d..%d", &lo, &hi), 2) << line;
        maxDepths.push_back(hi);
    }
    ASSERT_EQ(maxDepths.size(), 6u) << "three faces of each box survive culling";
    // Equal neighbouring depths pass, since is_sorted only objects to a decrease.
    EXPECT_TRUE(std::is_sorted(maxDepths.begin(), maxDepths.end())) << list.DumpGeometry();
    EXPECT_EQ(Polygons().size(), 6u);

    LvRenderObject touching;
    LvPath flat(nullptr, m_dc);
    tagOBJPOS front;
    front.scaleX = front.scaleY = front.scaleZ = 1000;
    front.flags = 1;
    flat.SetProjection(front);
    // The quads lie at different depths, z 0.1 and -0.1, but one ends and the other begins at x =
    // 0.2, so they have no common area that would call for an order.
    const double v[8][3] = {{0, 0, 0.1}, {0.2, 0, 0.1}, {0.2, 0.2, 0.1}, {0, 0.2, 0.1},
                            {0.2, 0, -0.1}, {0.4, 0, -0.1}, {0.4, 0.2, -0.1}, {0.2, 0.2, -0.1}};
    ASSERT_TRUE(touching.AddVertices(flat, v, 8));
    const std::int32_t a[4] = {0, 1, 2, 3};
    const std::int32_t b[4] = {4, 5, 6, 7};
    // Neither quad is culled, because the checks below index both.
    touching.AddPolygon(flat, a, 4, nullptr, 0, Filled(RGB(1, 1, 1)), 1, false);
    touching.AddPolygon(flat, b, 4, nullptr, 0, Filled(RGB(2, 2, 2)), 1, false);
    EXPECT_FALSE(touching.IsInFrontOf(touching.Polygons()[0], touching.Polygons()[1]));
    EXPECT_FALSE(touching.IsInFrontOf(touching.Polygons()[1], touching.Polygons()[0]));
    touching.SortByDepth();
    // The numbers are noted after the sort, which may itself reorder the list, so that a later
    // change can come from RepairOverlaps alone.
    std::vector<std::int32_t> before{touching.Polygons()[0].number, touching.Polygons()[1].number};
    touching.RepairOverlaps();
    EXPECT_EQ(touching.Polygons()[0].number, before[0]);
    EXPECT_EQ(touching.Polygons()[1].number, before[1]);
}

// Numbers of a dump line, for comparing within a tolerance.

TEST_F(PlotterRenderList, LitColumnsMatchTheKeptDump) {
    LvPath path(nullptr, m_dc);
    path.SetProjection(ChartView());
    LvRenderObject list;
    ASSERT_TRUE(list.SetLighting(path, tagLIGHTSOURCE{-0.4, 0.3, -1, 0.4, 0.5, 0.1, 4}));
    // A floor and three columns of a small chart.
    ASSERT_TRUE(list.AddBox(path, -0.5, -0.5, -0.52, 0.5, 0.5, -0.5, Filled(RGB(200, 200, 200)), 1));
    // The columns start at z = -0.5, the upper face of the floor, so they share a plane with it
    // without cutting into it. Their heights of 0.4, 0.8 and 0.6 give the depth sort overlapping
    // faces to settle.
    ASSERT_TRUE(list.AddBox(path, -0.4, -0.1, -0.5, -0.2, 0.1, -0.1, Filled(RGB(220, 40, 40)), 1));
    ASSERT_TRUE(list.AddBox(path, -0.1, -0.1, -0.5, 0.1, 0.1, 0.3, Filled(RGB(40, 160, 40)), 1));
    ASSERT_TRUE(list.AddBox(path, 0.2, -0.1, -0.5, 0.4, 0.1, 0.1, Filled(RGB(40, 80, 220)), 1));
    ASSERT_TRUE(list.DrawRenderList(path));
    const std::string dump = list.DumpGeometry();

    // A tolerance of 1.01 lets a whole number differ by one through rounding. With exactHead false
    // the numbers before the colon are compared as well, but not the words.
    ExpectKeptDump(dump, "plotter/tests/data/columns.geom", 1.01, false);
    const int lineNo = static_cast<int>(std::count(dump.begin(), dump.end(), '\n'));

    // What was drawn: one filled polygon per dumped face, shaded, every corner on the page.
    std::vector<DrawOp> drawn = Polygons();
    EXPECT_EQ(static_cast<std::size_t>(lineNo), drawn.size());
    for (const DrawOp& op : drawn) {
        for (const POINT& p : op.points) {
            EXPECT_GE(p.x, 0);
            EXPECT_LT(p.x, 400);
            EXPECT_GE(p.y, 0);
            EXPECT_LT(p.y, 320);
        }
    }
    const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(Window());
    std::string svg = drawing->ToSvg();
    EXPECT_NE(svg.find("<polygon"), std::string::npos);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "plotter_columns.png";
    // This has to be fatal, since file_size throws when the file was not written.
    ASSERT_TRUE(drawing->WritePng(out.string()));
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    // Setting PLOTTER_KEEP_PNG to anything leaves the picture in the temporary folder for viewing.
    if (std::getenv("PLOTTER_KEEP_PNG") == nullptr) std::filesystem::remove(out);
}

} // namespace
