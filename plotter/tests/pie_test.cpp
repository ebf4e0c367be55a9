// Pie charts: slice angles and explosion, bad values, validation of the 3-D options, the layout of
// several pies (matrix and nested rings), property refusals, the slice solids, and a drawn 3-D pie
// compared with its kept dump.
#include "plotter/app.h"
#include "plotter/pie.h"

#include "platform/gdi/drawing.h"
#include "platform/testing/machine_folder.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTurn = 6.28318537;

HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5353)); }

LvFieldVariant Number(double v) {
    LvFieldVariant f;
    f.SetFloat(v);
    return f;
}
LvFieldVariant Int(long v) {
    LvFieldVariant f;
    f.SetInt(v);
    return f;
}
LvFieldVariant Bool(bool v) {
    LvFieldVariant f;
    f.SetBoolean(v);
    return f;
}

class PlotterPie : public ::testing::Test {
protected:
    PlotterPie() : m_canvas(new LvGraphicCanvas(m_surface.Dc(), 96.0)) {}
    ~PlotterPie() override {
        if (m_chart != nullptr) m_chart->Release();
        delete m_canvas;
    }
    // A pie chart of the given type whose series hold these slice values.
    LvPieChartElem* Pies(int type, const std::vector<std::vector<double>>& series) {
        m_chart = static_cast<LvPieChartElem*>(LvPlotterApp::GetLib().CreateChart(type, u"P", m_canvas, nullptr));
        LvDataElem* data = m_chart->CreateDataElem(type == ELEM_PIE_CHART_2D ? ELEM_PIE_DATA_2D : ELEM_PIE_DATA_3D, u"D", m_canvas, nullptr);
        for (const auto& values : series) {
            LvSeriesElem* s = data->CreateSeriesElem(u"S", m_canvas, nullptr);
            for (double v : values) {
                LvPointElem* p = s->CreatePointElem(u"P", m_canvas, nullptr);
                EXPECT_TRUE(p->SetPropertyEx(&m_context, u"Value", -1, Number(v)));
                p->Release();
            }
            s->Release();
        }
        data->Release();
        LvFieldVariant at;
        at.SetPoint(LvWPoint{2.5, -1.875});
        m_chart->SetPropertyEx(&m_context, u"Location", -1, at);
        return m_chart;
    }
    LvPieElem* Pie(int i) { return static_cast<LvPieElem*>(m_chart->GetData(0)->GetSeriesList()[static_cast<std::size_t>(i)]); }
    LvSliceElem* Slice(int pie, int i) {
        return static_cast<LvSliceElem*>(Pie(pie)->GetPointList()[static_cast<std::size_t>(i)]);
    }
    void Draw() {
        m_chart->OnPropertiesComplete(&m_context);
        m_chart->PerformDraw(m_dc);
    }
    TestSurface m_surface{Window(), 480, 360};
    HDC m_dc = m_surface.Dc();
    LvGraphicCanvas* m_canvas;
    LvPieChartElem* m_chart = nullptr;
    LvPropertyContext m_context;
};

TEST_F(PlotterPie, SliceAnglesFromValues) {
    struct Case {
        std::vector<double> values;
        bool clockwise;
        std::vector<double> starts, sweeps;
    };
    const double q = kTurn / 4, h = kTurn / 2;
    const Case cases[] = {
        {{1, 1, 2}, true, {0, q, h}, {q, q, h}},
        {{1, 1, 2}, false, {}, {q, q, h}},
        {{0, 0, 0, 0}, true, {0, q, h, 3 * q}, {q, q, q, q}},
        // A negative value takes no part: its slice gets no sweep, the others share the turn.
        {{3, -5, 1}, true, {0, 0.75 * kTurn, 0.75 * kTurn}, {0.75 * kTurn, 0, 0.25 * kTurn}},
        // Values whose signed total is nearly 0 used to give sweeps of many turns.
        {{1e-12, -1e-12 + 1e-20}, true, {0, kTurn}, {kTurn, 0}},
        {{7}, true, {0}, {kTurn}},
        // Values whose sum passes the largest double share the turn as they would if it did not.
        {{1e308, 1e308, 1}, true, {0, h, kTurn}, {h, h, 0}},
        {{8e307, 8e307, 8e307}, true, {0, kTurn / 3, 2 * kTurn / 3}, {kTurn / 3, kTurn / 3, kTurn / 3}},
        {{1e308, 1}, true, {0, kTurn}, {kTurn, 0}},
        {{5e-324, 5e-324}, true, {0, h}, {h, h}},
    };
    for (const Case& c : cases) {
        Pies(ELEM_PIE_CHART_2D, {c.values});
        m_chart->SetPropertyEx(&m_context, u"Clockwise", -1, Bool(c.clockwise));
        Draw();
        double sum = 0;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            LvSliceElem* s = Slice(0, static_cast<int>(i));
            EXPECT_NEAR(s->sweep, c.sweeps[i], 1e-6) << "slice " << i << " of case with " << c.values.size();
            if (c.clockwise) {
                EXPECT_NEAR(s->startAngle, c.starts[i], 1e-6) << "slice " << i;
            }
            sum += s->sweep;
            EXPECT_GE(s->sweep, 0.0);
            EXPECT_LE(s->sweep, kTurn);
        }
        EXPECT_NEAR(sum, kTurn, 1e-6);
        m_chart->Release();
        m_chart = nullptr;
    }
    // Counter-clockwise from 0, the first slice runs from minus its sweep to 0.
    Pies(ELEM_PIE_CHART_2D, {{1, 1, 2}});
    m_chart->SetPropertyEx(&m_context, u"Clockwise", -1, Bool(false));
    Draw();
    EXPECT_NEAR(Slice(0, 0)->startAngle + Slice(0, 0)->sweep, 0.0, 1e-6);
    EXPECT_NEAR(Slice(0, 0)->startAngle, -kTurn / 4, 1e-6);
}

TEST_F(PlotterPie, ExplodedSliceAndSortedSeries) {
    Pies(ELEM_PIE_CHART_2D, {{3, 5, 1}});
    LvFieldVariant sep;
    sep.SetPercentage(0.1);
    EXPECT_TRUE(m_chart->SetPropertyEx(&m_context, u"SortSlices", -1, Bool(true)));
    Draw();
    std::vector<double> order;
    for (int i = 0; i < 3; ++i) order.push_back(Slice(0, i)->GetValue());
    EXPECT_EQ(order, (std::vector<double>{5, 3, 1})) << "the sorted order stays in the series";
    m_chart->Release();
    m_chart = nullptr;

    Pies(ELEM_PIE_CHART_2D, {{1}});
    ASSERT_TRUE(Slice(0, 0)->SetPropertyEx(&m_context, u"SeparationPct", -1, sep));
    Draw();
    LvPieElem* pie = Pie(0);
    // One slice: middle angle pi, so the centre moves down (angles run from +y towards +x).
    EXPECT_NEAR(Slice(0, 0)->centreY, pie->centreY - 0.1 * pie->radiusY, 1e-9);
    sep.SetPercentage(-0.3);
    ASSERT_TRUE(Slice(0, 0)->SetPropertyEx(&m_context, u"SeparationPct", -1, sep));
    Draw();
    EXPECT_NEAR(Slice(0, 0)->centreY, pie->centreY, 1e-12) << "a negative separation counts as none";
}

TEST_F(PlotterPie, MatrixAndNestedLayouts) {
    Pies(ELEM_PIE_CHART_2D, {{1}, {1}, {1}, {1}, {1}});
    tagOBJPOS v;
    LvPlotAreaElem* area = m_chart->GetPlotArea();
    area->GetObjectPosition(&v);
    v.scaleX = 6000;
    v.scaleY = 3000;
    area->SetObjectPosition(&v);
    m_chart->GetData(0)->DoDraw(*std::make_unique<LvPath>(m_canvas, m_dc));
    // Four columns, two rows; the fifth pie starts the second row at the left.
    EXPECT_NEAR(Pie(0)->centreX, -0.375, 1e-12);
    EXPECT_NEAR(Pie(3)->centreX, 0.375, 1e-12);
    EXPECT_NEAR(Pie(4)->centreX, -0.375, 1e-12);
    EXPECT_NEAR(Pie(0)->centreY, 0.25, 1e-12);
    EXPECT_NEAR(Pie(4)->centreY, -0.25, 1e-12);
    EXPECT_NEAR(Pie(0)->radiusX, 0.125 * 0.5, 1e-12) << "R = 0.5 / 4, narrowed by the aspect 3000 / 6000";
    EXPECT_NEAR(Pie(0)->radiusY, 0.125, 1e-12);
    m_chart->Release();
    m_chart = nullptr;

    // Three nested rings with a donut hole fill the outer half of the radius.
    Pies(ELEM_PIE_CHART_3D, {{1, 2}, {1, 2}, {1, 2}});
    EXPECT_TRUE(m_chart->SetPropertyEx(&m_context, u"DonutHole", -1, Bool(true)));
    Draw();
    EXPECT_EQ(m_chart->GetMultiSeries(), LvPieChartElem::kNestPies) << "a donut hole nests the pies, silently from FirstOnly";
    const double outer[] = {0.5, 0.41667, 0.33333}, inner[] = {0.41792, 0.33458, 0.25125};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Pie(i)->radiusX, outer[i], 1e-4) << i;
        EXPECT_NEAR(Pie(i)->innerRadiusX, inner[i], 1e-4) << i;
    }
}

TEST_F(PlotterPie, ThreeDimensionalOptionsAreMadeConsistent) {
    struct Case {
        long bevel;
        bool donut;
        long multi;
        std::vector<UINT> messages;
        bool donutAfter;
        long multiAfter;
    };
    const Case cases[] = {
        {1, true, 1, {234, 235}, false, 0},
        {0, true, 0, {}, true, 1},
        {0, true, 2, {236}, true, 1},
        {2, false, 2, {}, false, 2},
    };
    for (const Case& c : cases) {
        auto* chart = static_cast<LvPieChart3dElem*>(Pies(ELEM_PIE_CHART_3D, {{1}}));
        LvPropertyContext context;
        ASSERT_TRUE(chart->SetPropertyEx(&context, u"Bevel", -1, Int(c.bevel)));
        ASSERT_TRUE(chart->SetPropertyEx(&context, u"DonutHole", -1, Bool(c.donut)));
        ASSERT_TRUE(chart->SetPropertyEx(&context, u"MultiSeries", -1, Int(c.multi)));
        chart->OnPropertiesComplete(&context);
        ASSERT_EQ(context.Reports().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            CStringW text;
            ASSERT_TRUE(LvMessageText::LoadStringW(c.messages[i], text));
            std::u16string want(text.GetString());
            want.replace(want.find(u"%s"), 2, u"P");
            EXPECT_EQ(std::u16string(context.Reports()[i].GetString()), want);
        }
        EXPECT_EQ(chart->HasDonutHole(), c.donutAfter);
        EXPECT_EQ(chart->GetMultiSeries(), c.multiAfter);
        m_chart->Release();
        m_chart = nullptr;
    }
}

TEST_F(PlotterPie, RefusedPropertiesNameTheExpectedType) {
    auto* chart = static_cast<LvPieChart3dElem*>(Pies(ELEM_PIE_CHART_3D, {{1}}));
    struct Case {
        LvPropertyTarget* target;
        const char16_t* name;
        LvFieldVariant value;
        int expected;
    };
    LvFieldVariant text;
    text.SetString(u"x");
    const Case cases[] = {
        {chart, u"MultiSeries", Int(3), 3},   {chart, u"MultiSeries", Int(-1), 3}, {chart, u"Width", Number(-2), 4},
        {chart, u"DepthPct", Number(-0.1), 4}, {chart, u"DepthPct", text, 13},     {Pie(0), u"TitleFont", text, 32},
        {Slice(0, 0), u"FillStyle", Int(1), 32}, {Slice(0, 0), u"Value", text, 4}, {Pie(0), u"TitleLocation", Int(4), 3},
    };
    for (const Case& c : cases) {
        LvPropertyContext context;
        EXPECT_FALSE(c.target->SetPropertyEx(&context, c.name, -1, c.value)) << std::string(c.name, c.name + 3);
        ASSERT_EQ(context.Reports().size(), 1u);
        const std::u16string report(context.Reports()[0].GetString());
        const std::string tail = "field type " + std::to_string(c.expected);
        EXPECT_NE(report.find(std::u16string(tail.begin(), tail.end())), std::u16string::npos) << std::string(report.begin(), report.end());
    }
    EXPECT_EQ(chart->GetDepthPct(), 0.1) << "refused values leave the fields alone";
    LvPropertyContext context;
    EXPECT_TRUE(Slice(0, 0)->SetPropertyEx(&context, u"LabelType", -1, Int(3))) << "3 is taken though not listed";
    EXPECT_TRUE(chart->SetPropertyEx(&context, u"OffsetAngleDeg", -1, Number(450)));
    EXPECT_TRUE(context.Reports().empty());
    EXPECT_NEAR(std::fmod(static_cast<LvPieData*>(chart->GetData(0))->GetOffsetAngle(), kTurn), 1.5708, 1e-4);
}

TEST_F(PlotterPie, SliceSolids) {
    LvPath path(nullptr, m_dc);
    tagOBJPOS v;
    v.angle0 = -70;
    v.originX = 3600;
    v.originY = 2700;
    v.distance = 20160;
    v.scaleX = v.scaleY = v.scaleZ = 3000;
    v.flags = 3;
    path.SetProjection(v);
    LvRenderTools t;
    t.hasBrush = t.hasPen = true;
    // A full cylinder has both caps whatever its facet count (the bottom one used to need exactly 40).
    for (int segments : {40, 120}) {
        LvRenderObject list;
        ASSERT_TRUE(list.AddCylinder(path, 0, 0, 0, 0.4, 0.4, 0.1, t, t, 0, segments));
        EXPECT_EQ(list.Polygons().size(), static_cast<std::size_t>(segments + 2)) << segments;
        int caps = 0;
        for (const tagRENDERPOLYGON& p : list.Polygons()) caps += p.vertexTotal == segments;
        EXPECT_EQ(caps, 2) << segments;
    }
    // Wedge caps: split in two for a sweep over half the facets, whole otherwise.
    struct Case {
        double sweep;
        int capPolygons;
    };
    for (const Case& c : {Case{3.0, 4}, Case{1.5, 2}}) {
        LvRenderObject list;
        ASSERT_TRUE(list.AddWedge(path, 0, 0, 0, 0.4, 0.4, 0.1, 0.2, c.sweep, t, t, 0, 40));
        const int N = static_cast<int>(std::ceil(c.sweep / (6.283185307179586 / 40))) + 1;
        EXPECT_EQ(static_cast<int>(list.Polygons().size()), 2 + N + c.capPolygons) << c.sweep;
    }
    // A ring with no inner radius is the wedge itself.
    LvRenderObject ring, wedge;
    ASSERT_TRUE(ring.AddRingWedge(path, 0, 0, 0, 0, 0, 0.4, 0.4, 0.1, 0.2, 1.0, t, t, 1, 40));
    ASSERT_TRUE(wedge.AddWedge(path, 0, 0, 0, 0.4, 0.4, 0.1, 0.2, 1.0, t, t, 1, 40));
    EXPECT_EQ(ring.DumpGeometry(), wedge.DumpGeometry());
}

// Side by side, an exploded slice stays in its own pie's cell, and the labels and titles come
// after every pie's faces, so that no pie covers the texts of another.
TEST_F(PlotterPie, PiesKeepToTheirCellsAndTextsComeLast) {
    Pies(ELEM_PIE_CHART_3D, {{40, 25, 20, 15}, {30, 35, 25, 10}});
    ASSERT_TRUE(m_chart->SetPropertyEx(&m_context, u"MultiSeries", -1, Int(LvPieChartElem::kPieMatrix)));
    LvFieldVariant sep, text;
    sep.SetPercentage(0.15);
    ASSERT_TRUE(Slice(0, 0)->SetPropertyEx(&m_context, u"SeparationPct", -1, sep));
    for (int pie = 0; pie < 2; ++pie) {
        text.SetString(pie == 0 ? u"2025" : u"2026");
        ASSERT_TRUE(Pie(pie)->SetPropertyEx(&m_context, u"Title", -1, text));
        for (int i = 0; i < 4; ++i) {
            text.SetString(std::u16string(1, u"NSEW"[i]));
            ASSERT_TRUE(Slice(pie, i)->SetPropertyEx(&m_context, u"Label", -1, text));
        }
    }
    Draw();
    ASSERT_NEAR(Pie(0)->centreX, -0.25, 1e-9);
    ASSERT_NEAR(Pie(1)->centreX, 0.25, 1e-9);
    for (int pie = 0; pie < 2; ++pie)
        for (int i = 0; i < 4; ++i) {
            const LvSliceElem* s = Slice(pie, i);
            EXPECT_LE(std::fabs(s->centreX - Pie(pie)->centreX) + s->radiusX, 0.25 + 1e-9) << pie << " " << i;
        }
    EXPECT_LT(Pie(0)->radiusX, 0.25) << "the pies made room for the exploded slice";
    std::size_t lastFace = 0, firstText = SIZE_MAX, index = 0;
    for (const vyk::gdi::DrawOp& op : vyk::gdi::WindowDrawing(Window())->Ops()) {
        if (op.kind == vyk::gdi::DrawOp::Kind::Polygon && op.counts.empty()) lastFace = index;
        if (op.kind == vyk::gdi::DrawOp::Kind::Text) firstText = std::min(firstText, index);
        ++index;
    }
    ASSERT_NE(firstText, SIZE_MAX) << "labels are drawn";
    EXPECT_LT(lastFace, firstText);
}

// The title above a pie that fills its plot area's height used to reach past the chart's top,
// the more plainly when the pie had no slices to draw.
TEST_F(PlotterPie, TitleStaysInsideTheChart) {
    for (const std::vector<double>& values : {std::vector<double>{}, std::vector<double>{5}}) {
        Pies(ELEM_PIE_CHART_2D, {values});
        LvFieldVariant title, size;
        title.SetString(u"Title");
        size.SetFloat(14);
        ASSERT_TRUE(Pie(0)->SetPropertyEx(&m_context, u"Title", -1, title));
        ASSERT_TRUE(Pie(0)->GetPropertyInterface(6)->SetPropertyEx(&m_context, u"Size", -1, size));
        Draw();
        // The chart's box runs from 0.375 in (36 pixels) to 3.375 in below the top.
        int top = INT_MAX, bottom = INT_MIN;
        for (const vyk::gdi::DrawOp& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Text))
            top = std::min(top, static_cast<int>(op.Bounds().top));
        for (const vyk::gdi::DrawOp& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Polygon))
            for (const POINT& p : op.points)
                if (op.counts.empty()) bottom = std::max(bottom, static_cast<int>(p.y));
        ASSERT_NE(top, INT_MAX) << values.size();
        EXPECT_GE(top, 36) << values.size() << " slices";
        if (!values.empty()) {
            EXPECT_LE(bottom, 324);
        }
        vyk::gdi::ClearWindowDrawing(Window());
        m_chart->Release();
        m_chart = nullptr;
    }
}

// A 3-D slice is built of 40 facets on the screen and of 120 on a printer; a slice of no
// value keeps its label, one of a negative value (which gets no share) has none.
TEST_F(PlotterPie, PrinterFacetsAndLabelsOfEmptySlices) {
    std::size_t faces[2] = {0, 0};
    for (bool printer : {false, true}) {
        Pies(ELEM_PIE_CHART_3D, {{1}});
        if (printer) vyk::gdi::SetPrinterContext(m_dc, false);
        vyk::gdi::ClearWindowDrawing(Window());
        Draw();
        faces[printer] = m_surface.Ops(vyk::gdi::DrawOp::Kind::Polygon).size();
        m_chart->Release();
        m_chart = nullptr;
    }
    EXPECT_GT(faces[1], 2 * faces[0]) << faces[0] << " " << faces[1];

    Pies(ELEM_PIE_CHART_2D, {{3, 0, -2}});
    LvFieldVariant text;
    for (int i = 0; i < 3; ++i) {
        text.SetString(std::u16string(1, u"ABC"[i]));
        ASSERT_TRUE(Slice(0, i)->SetPropertyEx(&m_context, u"Label", -1, text));
    }
    vyk::gdi::ClearWindowDrawing(Window());
    Draw();
    std::u16string labels;
    for (const vyk::gdi::DrawOp& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Text)) labels += op.text;
    EXPECT_EQ(labels, u"AB");
}

// Every slice label but a negative slice's is drawn, inside the picture and clear of the title,
// whatever the values: tiny beside huge, near the largest double, summing past it.
TEST_F(PlotterPie, TitlesAndLabelsNeitherOverlapNorLeaveThePicture) {
    // Boxes of the texts as drawn (the model's fixed pitch), unclipped: a text that runs past the
    // picture's edge is cut there, which the drawn boxes would hide.
    auto textBoxes = [](std::size_t from) {
        std::vector<std::pair<RECT, std::u16string>> out;
        const auto& ops = vyk::gdi::WindowDrawing(Window())->Ops();
        for (std::size_t i = from; i < ops.size(); ++i) {
            const vyk::gdi::DrawOp& op = ops[i];
            if (op.kind != vyk::gdi::DrawOp::Kind::Text || op.text.empty()) continue;
            const RECT r{op.points[0].x, op.points[0].y, op.points[0].x + op.charWidth * static_cast<LONG>(op.text.size()),
                         op.points[0].y + op.fontHeight};
            out.push_back({r, op.text});
        }
        return out;
    };
    struct Case {
        const char* name;
        int type;
        std::vector<double> values;
        long titleLocation; // 0 above, 1 below, 2 left, 3 right
        double separation;  // of the first slice
        std::u16string label;
    };
    std::vector<double> hundred(100, 1.0);
    const Case cases[] = {
        {"flat, below, exploded", ELEM_PIE_CHART_2D, {40, 25, 20, 15}, 1, 0.12, u"North"},
        {"flat, above, exploded", ELEM_PIE_CHART_2D, {40, 25, 20, 15}, 0, 0.25, u"North"},
        {"3-D, below", ELEM_PIE_CHART_3D, {40, 25, 20, 15}, 1, 0.15, u"South"},
        {"3-D, above", ELEM_PIE_CHART_3D, {40, 25, 20, 15}, 0, 0.15, u"South"},
        {"one slice", ELEM_PIE_CHART_2D, {7}, 1, 0, u"Only"},
        {"long Hebrew labels", ELEM_PIE_CHART_2D, {3, 1, 1}, 1, 0.1, u"\u05d3\u05e8\u05d5\u05dd \u05d5\u05e6\u05e4\u05d5\u05df"},
        {"tiny and huge", ELEM_PIE_CHART_3D, {1e-9, 1e12, 5e11}, 1, 0, u"East"},
        {"a hundred slices", ELEM_PIE_CHART_2D, hundred, 1, 0, u"s"},
        {"two near the largest and 1, flat", ELEM_PIE_CHART_2D, {1e308, 1e308, 1}, 0, 0.1, u"North"},
        {"two near the largest and 1, 3-D", ELEM_PIE_CHART_3D, {1e308, 1e308, 1}, 0, 0.1, u"North"},
        {"a sum past the largest, flat", ELEM_PIE_CHART_2D, {8e307, 8e307, 8e307}, 1, 0, u"West"},
        {"a sum past the largest, 3-D", ELEM_PIE_CHART_3D, {8e307, 8e307, 8e307}, 3, 0.2, u"West"},
        {"the largest and the smallest", ELEM_PIE_CHART_2D, {DBL_MAX, 5e-324, 1}, 2, 0, u"Big"},
        {"a negative beside the largest", ELEM_PIE_CHART_3D, {-DBL_MAX, DBL_MAX, 5e307}, 1, 0, u"Loss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The surface keeps what earlier cases drew; this case's texts are the ones after them.
        const std::size_t before = vyk::gdi::WindowDrawing(Window())->Ops().size();
        Pies(c.type, {c.values});
        LvFieldVariant title;
        title.SetString(u"Sales 2025");
        ASSERT_TRUE(Pie(0)->SetPropertyEx(&m_context, u"Title", -1, title));
        ASSERT_TRUE(Pie(0)->SetPropertyEx(&m_context, u"TitleLocation", -1, Int(c.titleLocation)));
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            LvFieldVariant label;
            label.SetString(i == 0 ? c.label : u"Slice" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
            ASSERT_TRUE(Slice(0, static_cast<int>(i))->SetPropertyEx(&m_context, u"Label", -1, label));
        }
        if (c.separation > 0) {
            LvFieldVariant sep;
            sep.SetPercentage(c.separation);
            ASSERT_TRUE(Slice(0, 0)->SetPropertyEx(&m_context, u"SeparationPct", -1, sep));
        }
        Draw();
        const auto boxes = textBoxes(before);
        ASSERT_FALSE(boxes.empty());
        RECT titleBox{};
        bool haveTitle = false;
        for (const auto& [r, text] : boxes) {
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 480 && r.bottom <= 360)
                << std::string(text.begin(), text.end()) << " at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
            if (text == u"Sales 2025") {
                titleBox = r;
                haveTitle = true;
            }
        }
        ASSERT_TRUE(haveTitle);
        const auto drawnLabels = std::count_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.second != u"Sales 2025"; });
        EXPECT_EQ(drawnLabels, std::count_if(c.values.begin(), c.values.end(), [](double v) { return v >= 0; }));
        for (const auto& [r, text] : boxes) {
            if (text == u"Sales 2025") continue;
            const bool overlaps = r.left < titleBox.right && titleBox.left < r.right && r.top < titleBox.bottom && titleBox.top < r.bottom;
            EXPECT_FALSE(overlaps) << "the title covers a label at " << r.left << "," << r.top;
        }
        m_chart->Release();
        m_chart = nullptr;
    }
}

// The polygons of a drawn 3-D pie (a lit slice solid per value, painted far to near) against the
// kept dump, looked at as a picture once; PLOTTER_KEEP_PNG keeps this run's picture.
TEST_F(PlotterPie, DrawnPieMatchesTheKeptDump) {
    Pies(ELEM_PIE_CHART_3D, {{40, 25, 20, 15}});
    const COLORREF colours[] = {RGB(216, 48, 48), RGB(48, 160, 48), RGB(48, 96, 216), RGB(224, 160, 32)};
    for (int i = 0; i < 4; ++i) {
        LvFieldVariant c;
        c.SetColor(colours[i]);
        ASSERT_TRUE(Slice(0, i)->SetPropertyEx(&m_context, u"FillStyle.Color", -1, c));
    }
    LvFieldVariant sep;
    sep.SetPercentage(0.15);
    ASSERT_TRUE(Slice(0, 0)->SetPropertyEx(&m_context, u"SeparationPct", -1, sep));
    m_chart->SetPropertyEx(&m_context, u"Width", -1, Number(3.6));
    m_chart->SetPropertyEx(&m_context, u"Height", -1, Number(2.7));
    Draw();
    std::string dump;
    char line[64];
    for (const vyk::gdi::DrawOp& op : vyk::gdi::WindowDrawing(Window())->Ops()) {
        if (op.kind != vyk::gdi::DrawOp::Kind::Polygon) continue;
        std::snprintf(line, sizeof line, "polygon %06X:", static_cast<unsigned>(op.brushColor));
        dump += line;
        for (const POINT& p : op.points) {
            std::snprintf(line, sizeof line, " %d,%d", static_cast<int>(p.x), static_cast<int>(p.y));
            dump += line;
        }
        dump += "\n";
    }
    // Each face keeps its lit shade and its corners.
    ExpectKeptDump(dump, "plotter/tests/data/pie3d.geom", 1.01, true);
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "plotter_pie3d.png";
    ASSERT_TRUE(vyk::gdi::WindowDrawing(Window())->WritePng(out.string()));
    if (std::getenv("PLOTTER_KEEP_PNG") == nullptr) std::filesystem::remove(out);
}

} // namespace
