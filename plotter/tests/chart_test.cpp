// The chart element, data sets, series and points, the plot area's placement, and the 3-D column
// chart: creation messages, counted children, value extents, and columns painted far to near.
#include "plotter/app.h"
#include "plotter/column.h"
#include "plotter/legend.h"

#include "platform/gdi/drawing.h"

#include <algorithm>
#include <map>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

// The handle is a plain number that no window creation produced. It only ties the drawing
// together: the surface is built with it, and the tests ask WindowDrawing and ClearWindowDrawing
// for the same value, so all of them must go through this function.
HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5252)); }

std::u16string Text(const CStringW& s) { return std::u16string(s.GetString()); }

LvFieldVariant Number(double v) {
    LvFieldVariant f;
    f.SetFloat(v);
    return f;
}

// Each test gets a fresh surface and canvas. Elements are reference counted: whatever a Create
// call returns carries a reference for the caller, separate from the parent's, so the helpers and
// tests release every element they create while the tree stays alive through the chart.
class PlotterChart : public ::testing::Test {
protected:
    PlotterChart() : m_canvas(new LvGraphicCanvas(m_surface.Dc(), 96.0)) {}
    ~PlotterChart() override {
        // The destructor body runs before the members are destroyed, so the canvas goes while the
        // surface whose DC it was given still exists.
        delete m_canvas;
    }
    // The caller owns the one reference on the returned chart and must release it. A failed
    // creation is recorded without stopping the test, so null can come back from here.
    LvChartElem* Chart(int type) {
        CStringW error;
        LvChartElem* c = LvPlotterApp::GetLib().CreateChart(type, u"C", m_canvas, &error);
        EXPECT_NE(c, nullptr) << std::string(Text(error).begin(), Text(error).end());
        return c;
    }
    // A column chart with category, series and value axes and the given values, one row a series.
    LvChartElem* Columns(const std::vector<std::vector<double>>& rows, std::vector<COLORREF> colours = {}) {
        LvChartElem* chart = Chart(ELEM_XYZCOL_CHART_3D);
        LvAxisElem* x = chart->CreateAxisElem(ELEM_AXIS_XLABEL, u"X", m_canvas, nullptr);
        LvAxisElem* y = chart->CreateAxisElem(ELEM_AXIS_YLABEL, u"Y", m_canvas, nullptr);
        LvAxisElem* z = chart->CreateAxisElem(ELEM_AXIS_ZVALUE, u"Z", m_canvas, nullptr);
        x->SetAxisKind(2);
        y->SetAxisKind(2);
        for (LvAxisElem* a : {x, y, z}) {
            a->showLabels.SetValue(false);
            // This drops only the creator's reference. The chart holds its own, so the axis lives
            // on as its child.
            a->Release();
        }
        LvDataElem* data = chart->CreateDataElem(ELEM_XYZCOL_DATA_3D, u"D", m_canvas, nullptr);
        LvPropertyContext context;
        // k runs on over all rows and is not reset for each series, so colours are listed series
        // by series. With two rows of two values, the first point of the second series takes
        // colours[2].
        std::size_t k = 0;
        for (const auto& row : rows) {
            LvSeriesElem* s = data->CreateSeriesElem(u"S", m_canvas, nullptr);
            for (double v : row) {
                LvPointElem* p = s->CreatePointElem(u"P", m_canvas, nullptr);
                EXPECT_TRUE(p->SetPropertyEx(&context, u"Value", -1, Number(v)));
                // Points beyond the end of the colour list keep their default fill, so the list
                // may be short or empty.
                if (k < colours.size()) {
                    LvFieldVariant c;
                    c.SetColor(colours[k]);
                    EXPECT_TRUE(p->SetPropertyEx(&context, u"FillStyle.Color", -1, c));
                }
                ++k;
                p->Release();
            }
            s->Release();
        }
        data->Release();
        LvFieldVariant at;
        // The surface is 480 by 360 and the canvas is given 96: 480 / 96 = 5 and 360 / 96 = 3.75.
        // Half of each is 2.5 and 1.875, the middle of the surface, with y negative going down.
        at.SetPoint(LvWPoint{2.5, -1.875});
        EXPECT_TRUE(chart->SetPropertyEx(&context, u"Location", -1, at));
        EXPECT_TRUE(chart->SetPropertyEx(&context, u"Width", -1, Number(2.5)));
        EXPECT_TRUE(chart->SetPropertyEx(&context, u"Height", -1, Number(1.9)));
        // Called once the children and their properties are all in place, and before any test
        // draws the chart.
        chart->OnPropertiesComplete(&context);
        // One context served every property set above, and a refused value leaves a report in it,
        // so an empty list shows that the whole chart was built as asked.
        EXPECT_TRUE(context.Reports().empty());
        return chart;
    }
    // Members are initialised in declaration order. The surface must stay first, because both the
    // DC below and the canvas made in the constructor are taken from it.
    TestSurface m_surface{Window(), 480, 360};
    HDC m_dc = m_surface.Dc();
    LvGraphicCanvas* m_canvas;
};

TEST_F(PlotterChart, CreatesChildrenThroughTheClassObjects) {
    for (int type : {ELEM_PIE_CHART_2D, ELEM_PIE_CHART_3D, ELEM_XYZCOL_CHART_3D}) {
        LvChartElem* chart = Chart(type);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->GetType(), type);
        ASSERT_NE(chart->GetPlotArea(), nullptr) << "the chart class adds its plot area";
        // The expected layout is picked from the raw type value: 4 gives layout 4, 104 gives 5,
        // and the remaining type in the list gives 6.
        EXPECT_EQ(chart->GetPlotArea()->GetLayout(), type == 4 ? 4 : type == 104 ? 5 : 6);
        // The chart already has a plot area child here, so a count of 1 shows that the child's way
        // back to its chart is not a counted reference. Otherwise the single Release below could
        // not free the chart.
        EXPECT_EQ(chart->RefCount(), 1u);
        chart->Release();
    }
    LvChartElem* chart = Chart(ELEM_XYZCOL_CHART_3D);
    // A known text goes in first, so that a call which writes the error can be told from one that
    // leaves it alone.
    CStringW error = u"untouched";
    EXPECT_EQ(chart->CreateAxisElem(206, u"Bad", m_canvas, &error), nullptr);
    EXPECT_EQ(Text(error), u"Error: Unknown axis type '206': cannot create 'Bad'");
    EXPECT_EQ(chart->CreateDataElem(300, u"Bad", m_canvas, &error), nullptr);
    EXPECT_EQ(Text(error), u"Error: Unknown data type '300': cannot create 'Bad'");
    // The refused calls above overwrote the text, so it is set again before the successful one.
    error = u"untouched";
    LvAxisElem* y = chart->CreateAxisElem(ELEM_AXIS_YVALUE, u"Y", m_canvas, &error);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(Text(error), u"untouched") << "success leaves the error text alone";
    EXPECT_EQ(y->RefCount(), 2u) << "the caller's reference and the chart's";
    LvAxisElem* x1 = chart->CreateAxisElem(ELEM_AXIS_XVALUE, u"X1", m_canvas, nullptr);
    LvAxisElem* x2 = chart->CreateAxisElem(ELEM_AXIS_XVALUE, u"X2", m_canvas, nullptr);
    // The index is zero-based, so 1 is the second X axis made, while GetAlignedAxisNum counts from
    // one and answers 2 for the same axis. The Y axis counts only towards the total of 3.
    EXPECT_EQ(chart->GetAlignedAxis(0, 1), x2);
    EXPECT_EQ(chart->GetAlignedAxisNum(x2), 2);
    EXPECT_EQ(chart->GetAlignedAxisCount(0), 2);
    EXPECT_EQ(chart->GetAxisCount(), 3);
    LvPath path(nullptr, nullptr);
    double e[6];
    // The outputs are the three minima followed by the three maxima. With no axis selected they
    // fall back to a cube of side 1 centred on the origin.
    chart->GetAxisExtent(path, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]);
    EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5})) << "no axes selected";
    // Every node finds its chart and the chart's plot area; the chart and the plot area answer themselves.
    EXPECT_EQ(y->GetChartGroup(), chart);
    EXPECT_EQ(y->GetPlotArea(), chart->GetPlotArea());
    EXPECT_EQ(chart->GetChartGroup(), chart);
    EXPECT_EQ(chart->GetPlotArea()->GetPlotArea(), chart->GetPlotArea());
    EXPECT_EQ(chart->GetPlotArea()->GetChartGroup(), chart);
    EXPECT_EQ(chart->GetLegend(0), nullptr) << "no legend child";
    auto* legend = new LvLegendElem();
    ASSERT_TRUE(chart->AddChild(legend));
    EXPECT_EQ(chart->GetLegend(0), legend);
    EXPECT_EQ(chart->GetLegend(1), nullptr);
    EXPECT_EQ(chart->GetLegendCount(), 1);
    // Removing the child gives up the chart's reference only. The one from new still belongs to
    // the test and is released next.
    chart->RemoveChild(legend);
    legend->Release();
    // The test's own reference keeps the axis alive after removal, so it can still be asked for
    // its chart and plot area.
    chart->RemoveChild(y);
    EXPECT_EQ(y->GetChartGroup(), nullptr) << "a detached node has no chart";
    EXPECT_EQ(y->GetPlotArea(), nullptr);
    for (LvAxisElem* a : {y, x1, x2}) a->Release();
    chart->Release();
}

TEST_F(PlotterChart, SeriesAndPointsOutliveTheirParentsDetached) {
    LvChartElem* chart = Chart(ELEM_PIE_CHART_2D);
    LvDataElem* data = chart->CreateDataElem(ELEM_PIE_DATA_2D, u"D", m_canvas, nullptr);
    ASSERT_NE(data, nullptr);
    LvSeriesElem* series = data->CreateSeriesElem(u"S", m_canvas, nullptr);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->RefCount(), 2u);
    EXPECT_EQ(series->GetDataSet(), data);
    LvPointElem* point = series->CreatePointElem(u"P", m_canvas, nullptr);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetSeries(), series);
    std::vector<LvSeriesElem*> none;
    // A null list asks for the number alone, here the one visible series.
    EXPECT_EQ(data->GetVisibleSeriesList(nullptr), 1);
    EXPECT_EQ(series->RefCount(), 2u) << "counting touches no reference";
    // The chart still holds the data set after this. It is destroyed with the chart on the next
    // line, so data must not be used from there on.
    data->Release();
    chart->Release();  // the data set goes with the chart
    // The dying parent clears its child's link and gives up its reference, taking the count from 2
    // to 1, so the series is left with null and not a dangling pointer.
    EXPECT_EQ(series->GetDataSet(), nullptr);
    EXPECT_EQ(series->RefCount(), 1u);
    // This is the last reference, so the series is destroyed and in turn clears the link of the
    // point that the test still holds.
    series->Release();
    EXPECT_EQ(point->GetSeries(), nullptr);
    point->Release();
}

TEST_F(PlotterChart, ExtentsLegendAndPercentages) {
    tagVALUEEXTENT e;
    // The two corners may come in any order on each axis. This pair spans x 1 to 3, y 4 to 5 and z
    // 0 to 2; the next spans x 0 to 2, y 6 to 9 and z 1 to 1. Together they give 0, 4, 0 to 3, 9,
    // 2. The minimum y of 4 also shows that the initial state adds no zero of its own.
    AccumulateValueExtent({1, 5, 2}, {3, 4, 0}, e);
    AccumulateValueExtent({0, 9, 1}, {2, 6, 1}, e);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(std::vector<double>({e.minimum.x, e.minimum.y, e.minimum.z}), std::vector<double>({0, 4, 0}));
    EXPECT_EQ(std::vector<double>({e.maximum.x, e.maximum.y, e.maximum.z}), std::vector<double>({3, 9, 2}));

    LvLegendData legend;
    // Equal entries are not merged while there is room: all 128 are alike, and each still gets the
    // next index.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(legend.AddLegendEntry(0, LvBrushObj(), LvPenObj(), u"e"), i);
    EXPECT_EQ(legend.AddLegendEntry(0, LvBrushObj(), LvPenObj(), u"e"), -1) << "the 129th entry";
    // What a full legend refuses is counted, so that it can say how much it leaves out; a repeat of
    // an entry it holds (a nested ring's slice) leaves nothing out.
    EXPECT_EQ(legend.RefusedEntries(), 0);
    EXPECT_EQ(legend.AddLegendEntry(0, LvBrushObj(), LvPenObj(), u"f"), -1);
    // The text matches a held entry but the brush differs, so this is no repeat. It counts as
    // refused along with the "f" above, which makes 2.
    EXPECT_EQ(legend.AddLegendEntry(0, LvBrushObj(RGB(1, 2, 3), true), LvPenObj(), u"e"), -1);
    EXPECT_EQ(legend.RefusedEntries(), 2);

    LvChartElem* chart = Columns({{1}});
    // The cast holds because Columns creates its data set as ELEM_XYZCOL_DATA_3D.
    auto* data = static_cast<LvXYZColData*>(chart->GetData(0));
    struct Case {
        int pct, answer;
    };
    // Width and depth both accept 1 to 100 inclusive, and the cases sit on either side of each
    // limit. The value 1 comes last and is what the width reads back.
    for (const Case& c : {Case{0, 0}, Case{101, 0}, Case{100, 1}, Case{1, 1}}) {
        EXPECT_EQ(data->SetBarWidthPct(c.pct), c.answer) << c.pct;
        EXPECT_EQ(data->SetBarDepthPct(c.pct), c.answer) << c.pct;
    }
    EXPECT_EQ(data->GetBarWidthPct(), 1) << "a refused value changes nothing";
    chart->Release();
}

TEST_F(PlotterChart, PlaceViewByLayout) {
    struct Case {
        int layout;
        std::int32_t originX, originY, scaleX, scaleY, scaleZ;
    };
    // Origin and distance are the same for all four layouts and only the scales differ. Layout 6
    // has half the depth of layout 4, 2880 against 5760, while layouts 1 and 3 are half as large
    // again in x and z, 8640.
    for (const Case& c : {Case{4, 4320, -2880, 5760, 5760, 5760}, Case{6, 4320, -2880, 5760, 5760, 2880},
                          Case{1, 4320, -2880, 8640, 5760, 8640}, Case{3, 4320, -2880, 8640, 5760, 8640}}) {
        tagOBJPOS v;
        LvPlotAreaElem::PlaceView(c.layout, nullptr, v);
        EXPECT_EQ(v.originX, c.originX) << c.layout;
        EXPECT_EQ(v.originY, c.originY) << c.layout;
        EXPECT_EQ(v.scaleX, c.scaleX) << c.layout;
        EXPECT_EQ(v.scaleY, c.scaleY) << c.layout;
        EXPECT_EQ(v.scaleZ, c.scaleZ) << c.layout;
        EXPECT_EQ(v.distance, 20160);
    }
    LvChartElem* chart = Chart(ELEM_XYZCOL_CHART_3D);
    LvPlotAreaElem* area = chart->GetPlotArea();
    EXPECT_TRUE(area->SetFrameThickness(240));
    EXPECT_EQ(area->wallSize.Value(), 240.0);
    EXPECT_TRUE(area->SetShadedFrame(true));
    // Shading is on at this point, so the mode read back next is the one that the zero thickness
    // brought about.
    EXPECT_TRUE(area->SetFrameThickness(0));
    EXPECT_EQ(area->m_wallMode.Value(), 1) << "thickness 0 is a plain frame";
    LvChartElem* pie = Chart(ELEM_PIE_CHART_2D);
    EXPECT_FALSE(pie->GetPlotArea()->SetShadedFrame(true));
    // The coordinates add up to 0.2, so the zero sum expected below cannot come from a mapping
    // that left the point as it was.
    LvVec3d p{0.3, -0.2, 0.1};
    LvPath path(nullptr, nullptr);
    pie->GetPlotArea()->MapDataPoint(path, p);
    EXPECT_EQ(p.x + p.y + p.z, 0.0) << "a flat pie plot maps every point to its centre";
    pie->Release();
    chart->Release();
}

TEST_F(PlotterChart, ColumnWalkTakesEachSeriesOwnPoints) {
    // The second series is shorter than the first: it gives its own two points, nothing past them.
    LvChartElem* chart = Columns({{1, 2, 3}, {4, -5}, {6, 7, 8, 9}});
    auto* data = static_cast<LvXYZColData*>(chart->GetData(0));
    // Without a callback the walk only counts. No series is walked past the point count of the
    // first one, 3, so the fourth value of the last series, 9, is left out.
    EXPECT_EQ(data->ForEachColumn(false, false, nullptr, nullptr), 3 + 2 + 3);
    std::vector<std::pair<int, int>> order;
    // The lambda captures nothing, so that it can be passed as a plain function; the vector to
    // fill travels through the context pointer.
    auto record = [](const tagCOLUMNINFO* c, void* ctx) {
        static_cast<std::vector<std::pair<int, int>>*>(ctx)->push_back({c->seriesIndex, c->pointIndex});
        return 1;
    };
    // With both flags set, series and points are each walked from last to first. The short second
    // series starts at its own last point, 1, not at 2.
    data->ForEachColumn(true, true, record, &order);
    const std::vector<std::pair<int, int>> expected{{2, 2}, {2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(order, expected);
    tagDPOINT3D lo, hi;
    // The extent covers the same 8 columns as the walk. z holds the values, so its maximum is 8
    // and not the unvisited 9; x and y hold point and series indices, both at most 2 here.
    EXPECT_EQ(data->GetValueExtent(&lo, &hi), 8);
    EXPECT_EQ(lo.z, -5.0) << "a negative column reaches down from 0";
    EXPECT_EQ(hi.z, 8.0);
    EXPECT_EQ(hi.x, 2.0);
    EXPECT_EQ(hi.y, 2.0);
    // Refused sizes answer false and keep the field (they used to answer true).
    LvPropertyContext context;
    EXPECT_FALSE(chart->SetPropertyEx(&context, u"Width", -1, Number(-1)));
    EXPECT_FALSE(chart->SetPropertyEx(&context, u"Height", -1, Number(-0.5)));
    LvFieldVariant text;
    text.SetString(u"deep");
    EXPECT_FALSE(chart->SetPropertyEx(&context, u"Depth", -1, text));
    // This context is new to the test, so the three reports are exactly the three refusals above.
    EXPECT_EQ(context.Reports().size(), 3u);
    LvFieldVariant depth;
    EXPECT_TRUE(chart->SetPropertyEx(&context, u"Depth", -1, Number(0.4)));
    // Property 4 is the depth just set. The comparison can be exact because the same double is
    // stored and read back without arithmetic.
    ASSERT_TRUE(chart->GetProperty(4, depth));
    double d = 0;
    EXPECT_TRUE(depth.GetPercentage(d));
    EXPECT_EQ(d, 0.4);
    chart->Release();
}

// The painter's order of 3-D columns: a column drawn later must never lie behind one drawn before.
TEST_F(PlotterChart, ColumnsArePaintedFromFarToNear) {
    // The colours are far enough apart to be told from one another after shading. Columns hands
    // them out series by series, so point p of series s gets colours[s * 2 + p].
    const std::vector<COLORREF> colours{RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};
    LvChartElem* chart = Columns({{5, 5}, {5, 5}}, colours);
    chart->PerformDraw(m_dc);
    // The first polygon of each colour (faces are shaded, so match the colour's family).
    std::map<int, std::size_t> first;
    const auto& ops = vyk::gdi::WindowDrawing(Window())->Ops();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind != vyk::gdi::DrawOp::Kind::Polygon || !ops[i].hasBrush) continue;
        const COLORREF c = ops[i].brushColor;
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        // Shading changes brightness, so the test compares channels with each other and not with
        // fixed colours. RGB(100, 100, 0) has red and green above 60 and blue below half of red,
        // so it gives 3, its index in colours. Greys and white, such as RGB(128, 128, 128), match
        // no family and give -1, which keeps them out of the search.
        const int k = r > 60 && g > 60 && b < r / 2 ? 3 : r > 60 && g < r / 2 ? 0 : g > 60 && r < g / 2 ? 1 : b > 60 && r < b / 2 ? 2 : -1;
        // Only the earliest polygon of each family is kept, and its index in the drawing list
        // stands for the moment the column was begun.
        if (k >= 0 && !first.contains(k)) first[k] = i;
    }
    ASSERT_EQ(first.size(), 4u);
    // Depth of each column's centre as the chart's view sees it (the series axis is reversed: the
    // first series stands at the back).
    tagOBJPOS view;
    chart->GetPlotArea()->GetObjectPosition(&view);
    LvPath probe(nullptr, nullptr);
    probe.SetProjection(view);
    std::vector<std::pair<std::int32_t, std::size_t>> byDepth;
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 2; ++p) {
            // Two columns share each side of a plot running from -0.5 to 0.5, so the centres lie a
            // quarter from the middle. Points 0 and 1 stand at x = -0.25 and 0.25, series 0 and 1
            // at y = 0.25 and -0.25.
            const double x = -0.5 + (p + 0.5) / 2, y = 0.5 - (s + 0.5) / 2;
            byDepth.push_back({probe.ProjectDepth(x, y, 0), first[s * 2 + p]});
        }
    // Pairs sort by depth first, and a smaller depth is farther away. Going through them in order,
    // the paint indices must therefore rise.
    std::sort(byDepth.begin(), byDepth.end());
    for (std::size_t i = 1; i < byDepth.size(); ++i)
        EXPECT_LT(byDepth[i - 1].second, byDepth[i].second) << "a nearer column was painted before a farther one";
    chart->Release();
}

TEST_F(PlotterChart, ExtremeValuesDrawTheirColumnsInsideThePicture) {
    // Values whose range a double cannot hold once overflowed the projection's integers; tiny,
    // negative and flat data have no range to speak of. Every column still stands in the picture.
    const std::vector<std::vector<std::vector<double>>> cases{
        {{1e308, -1e308}},
        {{1.7e308, 1.5e308}, {-1.7e308, 3}},
        {{1e-300, 2e-300}},
        {{-5, -3}, {-1, -9}},
        {{0, 0}},
        {{42}},
    };
    for (const auto& rows : cases) {
        // The surface keeps what earlier cases drew; this case's columns are the polygons after them.
        const auto& ops = vyk::gdi::WindowDrawing(Window())->Ops();
        // ops refers to the live list, which grows while the chart paints, so the starting point
        // is remembered as an index.
        const std::size_t before = ops.size();
        LvChartElem* chart = Columns(rows);
        chart->PerformDraw(m_dc);
        std::size_t polygons = 0;
        for (std::size_t i = before; i < ops.size(); ++i) {
            const vyk::gdi::DrawOp& op = ops[i];
            if (op.kind != vyk::gdi::DrawOp::Kind::Polygon) continue;
            ++polygons;
            for (const POINT& pt : op.points) {
                // The limits are the size the surface was created with, edges included.
                EXPECT_TRUE(pt.x >= 0 && pt.x <= 480 && pt.y >= 0 && pt.y <= 360)
                    << rows[0][0] << ": a column's corner at " << pt.x << "," << pt.y;
            }
        }
        // A chart that painted nothing would pass the corner checks without making any, so at
        // least one polygon is required.
        EXPECT_GT(polygons, 0u) << rows[0][0];
        chart->Release();
    }
}

TEST_F(PlotterChart, LegendStandsBesideThePlotWithOneRowEachSeries) {
    LvChartElem* chart = Columns({{3, 5}, {4, 2}, {1, 1}}, {RGB(200, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200),
                                                          RGB(0, 0, 200), RGB(0, 160, 0), RGB(0, 160, 0)});
    LvPropertyContext context;
    const char16_t* names[] = {u"North", u"South", u"\u05de\u05e8\u05db\u05d6"};
    auto* data = chart->GetData(0);
    for (std::size_t i = 0; i < 3; ++i) {
        LvFieldVariant label;
        label.SetString(names[i]);
        ASSERT_TRUE(data->GetSeriesList()[i]->SetPropertyEx(&context, u"Label", -1, label));
    }
    LvFieldVariant hidden;
    hidden.SetBoolean(false);
    // Hiding the middle series leaves the first and third, so entry 1 of the legend must carry the
    // third name and not the second.
    ASSERT_TRUE(data->GetSeriesList()[1]->SetPropertyEx(&context, u"Visible", -1, hidden));
    chart->PerformDraw(m_dc);
    // The plot's own polygon count serves as the dividing mark later: with the legend on, polygons
    // before this index belong to the plot and those from it onwards to the legend.
    const std::size_t without = m_surface.Ops(vyk::gdi::DrawOp::Kind::Polygon).size();
    EXPECT_EQ(chart->GetDrawnLegend(), nullptr) << "no legend unless asked for";

    LvFieldVariant show;
    show.SetBoolean(true);
    ASSERT_TRUE(chart->SetPropertyEx(&context, u"ShowLegend", -1, show));
    // Clearing the record makes the new drawing start at index 0, which the dividing mark relies
    // on.
    vyk::gdi::ClearWindowDrawing(Window());
    chart->PerformDraw(m_dc);
    ASSERT_NE(chart->GetDrawnLegend(), nullptr);
    EXPECT_EQ(chart->GetLegendCount(), 0) << "the chart's own legend is not a child";
    ASSERT_EQ(chart->GetLegendData().Entries().size(), 2u) << "one entry each visible series";
    EXPECT_EQ(Text(chart->GetLegendData().Entries()[1].text), names[2]);

    // After the plot: the legend's frame, then each swatch (in the first column's colour of its
    // series) followed by its text drawn as glyph outlines; all right of everything the plot drew.
    const std::vector<vyk::gdi::DrawOp> polys = m_surface.Ops(vyk::gdi::DrawOp::Kind::Polygon);
    ASSERT_GT(polys.size(), without);
    const vyk::gdi::DrawOp& frame = polys[without];
    EXPECT_EQ(frame.brushColor, RGB(255, 255, 255));
    EXPECT_EQ(frame.penColor, RGB(128, 128, 128));
    std::vector<vyk::gdi::DrawOp> swatches;
    for (std::size_t i = without + 1; i < polys.size(); ++i) {
        EXPECT_GT(polys[i].Bounds().left, frame.Bounds().left);
        EXPECT_LE(polys[i].Bounds().right, frame.Bounds().right);
        // Label glyphs are filled in black, so any other fill inside the frame is a swatch. This
        // would stop working if a series here were black.
        if (polys[i].brushColor != RGB(0, 0, 0)) swatches.push_back(polys[i]);
    }
    ASSERT_EQ(swatches.size(), 2u);
    EXPECT_EQ(swatches[0].brushColor, RGB(200, 0, 0));
    EXPECT_EQ(swatches[1].brushColor, RGB(0, 160, 0));
    EXPECT_TRUE(swatches[1].hasPen) << "a swatch shows its edge";
    // Device y grows downwards, so a top beyond the first swatch's bottom means that the second
    // row lies below without overlap.
    EXPECT_GT(swatches[1].Bounds().top, swatches[0].Bounds().bottom);
    LONG plotRight = 0;
    for (std::size_t i = 0; i < without; ++i) plotRight = std::max(plotRight, polys[i].Bounds().right);
    EXPECT_GT(frame.Bounds().left, plotRight);
    EXPECT_LE(frame.Bounds().right, 480) << "the plot leaves the legend its room on the surface";
    LvWBox box;
    ASSERT_TRUE(chart->GetBoundingRect(&box));
    // One unit of slack is allowed between the chart's bounds and the frame's whole-pixel edge.
    EXPECT_GE(box.x2, frame.Bounds().right - 1) << "the chart's bounds take the legend in";

    LvFieldVariant off;
    off.SetBoolean(false);
    ASSERT_TRUE(chart->SetPropertyEx(&context, u"ShowLegend", -1, off));
    vyk::gdi::ClearWindowDrawing(Window());
    chart->PerformDraw(m_dc);
    // Getting the same count as before the legend was shown proves that switching it off leaves
    // none of its polygons behind.
    EXPECT_EQ(m_surface.Ops(vyk::gdi::DrawOp::Kind::Polygon).size(), without);
    chart->Release();
}

} // namespace
