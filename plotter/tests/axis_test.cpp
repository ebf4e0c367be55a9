// Axis scaling as a table of value extents, limits, steps and ticks; mapping; tick enumeration.
#include "plotter/app.h"
#include "plotter/axis.h"
#include "plotter/chart.h"

#include <cmath>
#include <vector>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

// Checks axis elements at three levels: the numbers (limits, units, mapping, ticks), the label
// text, and the drawing recorded on a test surface. The numeric tests create an axis by its type
// number, feed it a value extent or set limits directly, and read the results back. An extent has
// to be given before the limits are worked out from it. The drawing tests share a fixture that
// puts one X axis into a chart; they set Limits, call Draw and then count or measure the recorded
// operations. Whoever calls NewAxis must Release the axis, while the fixture's axis belongs to its
// chart.
LvAxisElem* NewAxis(int type) {
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(type);
    EXPECT_NE(cls, nullptr);
    auto* axis = static_cast<LvAxisElem*>(cls->CreateElement(u"axis", nullptr));
    cls->Release();
    return axis;
}

// The vector's address arrives in the user argument. Returning 1 asks for the next tick; 0 would
// end the enumeration.
int Collect(const tagTICKINFO* tick, long user) {
    reinterpret_cast<std::vector<double>*>(user)->push_back(tick->value);
    return 1;
}

// The callback fills the local vector while the enumeration runs, so the values are complete once
// it returns.
std::vector<double> Ticks(const LvAxisElem& axis, bool minor) {
    std::vector<double> values;
    long user = reinterpret_cast<long>(&values);
    minor ? axis.EnumMinorTicks(Collect, user) : axis.EnumMajorTicks(Collect, user);
    return values;
}

// Each row gives a data extent and the limits, units and major ticks expected from it. In the
// linear rows the minor unit is a fifth of the major one; in the logarithmic rows the major unit
// is the factor 10.
TEST(PlotterAxisScaling, AutomaticLimitsAndSteps) {
    struct Case {
        const char* what;
        int type;
        int kind;
        bool log;
        double lo, hi;
        double min, max, major, minor;
        std::vector<double> majors;
    };
    // Neighbouring rows mark where the outcome changes: -7..12 gets steps of 2 and limits -8..12,
    // while -7..13 gets steps of 5 and limits -10..15. Point labels gain half a unit at each end,
    // and a logarithmic extent starting at 0, which has no logarithm, starts at 0.1 instead.
    const Case cases[] = {
        {"3..97", 202, 0, false, 3, 97, 0, 100, 10, 2, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"0..0.37", 202, 0, false, 0, 0.37, 0, 0.4, 0.05, 0.01, {0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4}},
        {"negative -83..-12", 202, 0, false, -83, -12, -90, -10, 10, 2, {-90, -80, -70, -60, -50, -40, -30, -20, -10}},
        {"across zero -7..13", 201, 0, false, -7, 13, -10, 15, 5, 1, {-10, -5, 0, 5, 10, 15}},
        {"across zero -7..12", 201, 0, false, -7, 12, -8, 12, 2, 0.4, {-8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12}},
        {"single -5", 202, 0, false, -5, -5, -5, 0, 1, 0.2, {-5, -4, -3, -2, -1, 0}},
        {"single 0", 202, 0, false, 0, 0, 0, 0, 1, 0.2, {0}},
        {"single 4", 202, 0, false, 4, 4, 0, 4, 0.5, 0.1, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}},
        {"huge 0..3e300", 202, 0, false, 0, 3e300, 0, 3e300, 5e299, 1e299, {0, 5e299, 1e300, 1.5e300, 2e300, 2.5e300, 3e300}},
        {"series labels 0..4", 205, 1, false, 0, 4, 0, 4, 1, 0.2, {0, 1, 2, 3, 4}},
        {"point labels 0..5", 204, 2, false, 0, 5, -0.5, 5.5, 1, 0.2, {-0.5, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5}},
        {"log 3..450", 202, 0, true, 3, 450, 1, 1000, 10, 1, {1, 10, 100, 1000}},
        {"log 0.02..7", 202, 0, true, 0.02, 7, 0.01, 10, 10, 1, {0.01, 0.1, 1, 10}},
        {"log 0..50", 202, 0, true, 0, 50, 0.1, 100, 10, 1, {0.1, 1, 10, 100}},
        {"log 0..0", 202, 0, true, 0, 0, 1, 10, 10, 1, {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LvAxisElem* axis = NewAxis(c.type);
        // A refused kind would make the remaining checks of the row meaningless, so it ends the
        // test.
        ASSERT_TRUE(axis->SetAxisKind(c.kind));
        axis->scaling = c.log ? 1 : 0;
        // The limits are computed from this extent, so it must be set first.
        axis->SetValueExtent(c.lo, c.hi);
        c.log ? axis->SetLogLimits() : axis->SetLinearLimits();
        // The tolerance is relative for large limits and absolute near zero: 3e300 may be off by
        // 3e291, a limit of 0 by 1e-9. The units below use a purely relative one, which works
        // because none of them is 0.
        EXPECT_NEAR(axis->GetMinValue(), c.min, 1e-9 * std::max(1.0, std::fabs(c.min)));
        EXPECT_NEAR(axis->GetMaxValue(), c.max, 1e-9 * std::max(1.0, std::fabs(c.max)));
        EXPECT_NEAR(axis->GetMajorUnit(), c.major, 1e-9 * std::fabs(c.major));
        EXPECT_NEAR(axis->GetMinorUnit(), c.minor, 1e-9 * std::fabs(c.minor));
        std::vector<double> majors = Ticks(*axis, false);
        // Must stop on a mismatch, as the loop below indexes both vectors with the same i.
        ASSERT_EQ(majors.size(), c.majors.size());
        for (std::size_t i = 0; i < majors.size(); ++i)
            EXPECT_NEAR(majors[i], c.majors[i], 1e-9 * std::max(1.0, std::fabs(c.majors[i]))) << i;
        axis->Release();
    }
}

// First the extent alone, then limits and units with automatic scaling partly switched off.
TEST(PlotterAxisScaling, ExtentsGrowAndHostLimitsStay) {
    LvAxisElem* axis = NewAxis(202);
    axis->SetValueExtent(10, 20);
    // This extent lies inside the first one and must not shrink it; the next one widens both ends.
    axis->SetValueExtent(12, 15);
    axis->SetValueExtent(-4, 30);
    EXPECT_EQ(axis->dataMin, -4);
    EXPECT_EQ(axis->dataMax, 30);
    // The limits already follow the data here, before any limit calculation has run.
    EXPECT_EQ(axis->GetMinValue(), -4);
    EXPECT_EQ(axis->GetMaxValue(), 30);

    // Host-set minimum and major unit: the maximum still rounds to the tidy step, the units stay.
    axis->SetValidMinMax(false);
    axis->autoScaleMin.SetValue(false);
    axis->autoScaleMajor.SetValue(false);
    axis->minValue.SetValue(5);
    axis->majorUnit.SetValue(7);
    axis->SetValueExtent(1, 43);
    axis->SetLinearLimits();
    EXPECT_EQ(axis->GetMinValue(), 5);
    // 45 is not a multiple of the host's unit from 5, where ticks fall on 40 and 47, so the host's
    // unit does not decide the maximum.
    EXPECT_EQ(axis->GetMaxValue(), 45);
    EXPECT_EQ(axis->GetMajorUnit(), 7);
    // The minor unit is still automatic and comes out as a fifth of the host's major unit, 7 / 5.
    EXPECT_DOUBLE_EQ(axis->GetMinorUnit(), 1.4);

    // A series-label axis keeps a host major unit and extends to whole units of it.
    LvAxisElem* labels = NewAxis(205);
    labels->autoScaleMajor.SetValue(false);
    labels->majorUnit.SetValue(3);
    labels->SetValueExtent(0, 7);
    labels->SetLinearLimits();
    // Data up to 7 with a unit of 3 needs three whole units, hence 9.
    EXPECT_EQ(labels->GetMaxValue(), 9);
    labels->Release();
    axis->Release();
}

// A value maps to its share of the range minus 0.5, so the axis runs from -0.5 to 0.5. With limits
// 0 and 10, 2.5 becomes 0.25 - 0.5 = -0.25.
TEST(PlotterAxisMapping, ValuesOntoTheAxis) {
    LvAxisElem* axis = NewAxis(201);
    axis->minValue.SetValue(0);
    axis->maxValue.SetValue(10);
    EXPECT_DOUBLE_EQ(axis->dMap(0), -0.5);
    EXPECT_DOUBLE_EQ(axis->dMap(2.5), -0.25);
    // dMap does not clamp, so 15 lands a whole axis length past the middle; dMapAxisComponent with
    // true holds the same value at the end, 0.5.
    EXPECT_DOUBLE_EQ(axis->dMap(15), 1.0);
    EXPECT_DOUBLE_EQ(axis->dMapAxisComponent(15, true), 0.5);
    EXPECT_DOUBLE_EQ(axis->dMapAxisComponent(-3, true), -0.5);
    axis->reversed.SetValue(true);
    EXPECT_DOUBLE_EQ(axis->dMap(0), 0.5) << "a reversed axis maps its minimum to its end";
    double lo = 0, hi = 0;
    // Read while the axis is reversed: the extent still comes back with the lower end first.
    axis->GetGraphExtent(&lo, &hi);
    EXPECT_EQ(lo, -0.5);
    EXPECT_EQ(hi, 0.5);
    axis->reversed.SetValue(false);

    axis->scaling = 1;
    axis->minValue.SetValue(1);
    axis->maxValue.SetValue(1000);
    // 10 is one of the three decades between 1 and 1000, so it sits a third of the way along.
    EXPECT_NEAR(axis->dMap(10), -0.5 + 1.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(axis->dMap(0), -0.5) << "a logarithmic value <= 0 sits at the start";
    EXPECT_DOUBLE_EQ(axis->dMap(-2), -0.5);
    // A scaling that is neither 0 nor 1 maps to the middle of the axis.
    axis->scaling = 5;
    EXPECT_EQ(axis->dMap(500), 0.0);
    axis->scaling = 0;
    axis->minValue.SetValue(3);
    axis->maxValue.SetValue(3);
    EXPECT_DOUBLE_EQ(axis->dMap(3), -0.5) << "a zero range maps everything to the start";
    axis->Release();
}

TEST(PlotterAxisTicks, EnumerationCountsStopsAndBounds) {
    LvAxisElem* axis = NewAxis(202);
    axis->minValue.SetValue(0);
    axis->maxValue.SetValue(10);
    axis->majorUnit.SetValue(3);
    axis->minorUnit.SetValue(1);
    EXPECT_EQ(Ticks(*axis, false), (std::vector<double>{0, 3, 6, 9}));
    // A null callback only counts the ticks.
    EXPECT_EQ(axis->EnumMajorTicks(nullptr, 0), 4);
    // Four minor ticks per major unit, running a full unit past the last major tick.
    EXPECT_EQ(axis->EnumMinorTicks(nullptr, 0), 16);
    // Whole steps from 0 to 12 make 13 different values, so a count of 16 means that 3, 6 and 9
    // occur twice, as the end of one unit and the start of the next.
    EXPECT_EQ(Ticks(*axis, true).back(), 12);

    // Static, so the lambda can use it without a capture and can still convert to a plain function
    // pointer.
    static int calls;
    calls = 0;
    auto stopAtTwo = [](const tagTICKINFO*, long) { return ++calls < 2 ? 1 : 0; };
    // An enumeration ended by its callback returns 0, not the number of ticks visited.
    EXPECT_EQ(axis->EnumMajorTicks(stopAtTwo, 0), 0);
    EXPECT_EQ(calls, 2);

    axis->majorUnit.SetValue(0);
    // A zero unit cannot advance, so only the first tick is reported.
    EXPECT_EQ(axis->EnumMajorTicks(nullptr, 0), 1);
    // Over a range of 10 this unit would mean 1e13 major ticks, which only the kMaxTicks bound
    // cuts short.
    axis->majorUnit.SetValue(1e-12);
    axis->minorUnit.SetValue(1e-15);
    EXPECT_EQ(axis->EnumMajorTicks(nullptr, 0), LvAxisElem::kMaxTicks) << "tiny units are bounded";
    EXPECT_EQ(axis->EnumMinorTicks(nullptr, 0), LvAxisElem::kMaxTicks);

    axis->scaling = 1;
    axis->minValue.SetValue(1);
    axis->maxValue.SetValue(1000);
    EXPECT_EQ(Ticks(*axis, false), (std::vector<double>{1, 10, 100, 1000}));
    std::vector<double> minors = Ticks(*axis, true);
    // Four decades start at 1, 10, 100 and 1000, with nine minor ticks each. The last decade is
    // counted in full although the axis ends at 1000, and index 9 is the first tick of the second
    // decade.
    ASSERT_EQ(minors.size(), 36u);
    EXPECT_EQ(minors[0], 1);
    EXPECT_EQ(minors[8], 9);
    EXPECT_EQ(minors[9], 10);
    // The minimum is deliberately above the maximum. The ticks run from the power of ten below 20
    // to the one above 500.
    axis->minValue.SetValue(500);
    axis->maxValue.SetValue(20);
    EXPECT_EQ(Ticks(*axis, false), (std::vector<double>{10, 100, 1000})) << "limits in either order";
    axis->Release();
}

// A value axis refuses a label kind and stays at 0, and a label axis refuses kind 0. For the X
// label axis the kind also decides the label placement: kind 2 gives 1 and kind 1 gives 0.
TEST(PlotterAxisKinds, LabelAndValueAxes) {
    LvAxisElem* value = NewAxis(201);
    EXPECT_FALSE(value->SetAxisKind(1));
    EXPECT_EQ(value->GetAxisKind(), 0);
    LvAxisElem* x = NewAxis(204);
    EXPECT_TRUE(x->SetAxisKind(2));
    EXPECT_EQ(x->GetLabelPlacement(), 1);
    EXPECT_FALSE(x->SetAxisKind(0));
    EXPECT_TRUE(x->SetAxisKind(1));
    EXPECT_EQ(x->GetLabelPlacement(), 0);
    EXPECT_FALSE(x->ShowsMajorGrid());
    LvAxisElem* y = NewAxis(205);
    EXPECT_TRUE(y->IsReversed());
    EXPECT_EQ(y->GetAlignment(), 1);
    EXPECT_TRUE(y->IsAxisNode());
    for (auto* a : {value, x, y}) a->Release();
}

// Returns the paragraphs joined together, or "(none)" when the axis declines to label the value,
// so a refused label differs from an empty one.
std::u16string TickText(LvAxisElem& axis, double value) {
    LvLabel label(&axis);
    if (!axis.SetTickLabel(label, value)) return u"(none)";
    std::u16string text;
    for (const auto& p : label.Paragraphs()) text += p.text;
    return text;
}

// A new format takes effect in OnPropertiesComplete, so every change is followed by that call
// before a label is read.
TEST(PlotterAxisKinds, ValueLabelsThroughTheNumberFormat) {
    auto* axis = static_cast<LvValueAxisElem*>(NewAxis(ELEM_AXIS_YVALUE));
    LvPropertyContext context;
    axis->OnPropertiesComplete(&context);
    EXPECT_EQ(TickText(*axis, 1000000), u"1000000") << "General by default";
    axis->numberFormat.SetValue(u"");
    axis->OnPropertiesComplete(&context);
    // %lg keeps six significant digits, so the seven-digit 1000000 switches to exponent form,
    // which the General format does not do.
    EXPECT_EQ(TickText(*axis, 1000000), u"1e+06") << "no format: %lg";
    axis->numberFormat.SetValue(u"#,##0.0\" kg\"");
    axis->OnPropertiesComplete(&context);
    EXPECT_EQ(TickText(*axis, 1234.56), u"1,234.6 kg");
    EXPECT_EQ(TickText(*axis, std::nan("")), u"ERR");
    // The same context has served every pass so far, so this covers all three formats, and the
    // single report expected below must come from the next one.
    EXPECT_TRUE(context.Reports().empty());
    axis->numberFormat.SetValue(u"0 kg");
    axis->OnPropertiesComplete(&context);
    ASSERT_EQ(context.Reports().size(), 1u) << "a format that does not parse is reported once per pass";
    EXPECT_EQ(std::u16string(context.Reports()[0].GetString()), u"Bad number format '0 kg': letters must be quoted");
    EXPECT_EQ(TickText(*axis, 2.5), u"2.5") << "and the labels fall back to %lg";
    axis->Release();
}

// An axis drawn along the bottom of a flat plot, its limits and units set as a host sets them.
class PlotterAxisDrawing : public ::testing::Test {
protected:
    PlotterAxisDrawing() : m_canvas(new LvGraphicCanvas(m_surface.Dc(), 96.0)) {
        m_chart = LvPlotterApp::GetLib().CreateChart(ELEM_XYZCOL_CHART_3D, u"C", m_canvas, nullptr);
        LvPlotAreaElem* area = m_chart->GetPlotArea();
        area->SetLayout(1);
        area->SetDefaultRotation();
        LvPropertyContext context;
        LvFieldVariant at;
        at.SetPoint(LvWPoint{2.5, -1.875});
        m_chart->SetPropertyEx(&context, u"Location", -1, at);
        m_chart->OnPropertiesComplete(&context);
        m_chart->UpdatePlotAreaPosition(m_surface.Dc());
        m_axis = new LvXValueAxisElem;
        m_axis->Init(u"X", m_canvas, nullptr);
        m_chart->AddChild(m_axis);
        // The chart's reference keeps the axis alive from here on; m_axis is a borrowed pointer,
        // valid until the chart is released.
        m_axis->Release();
        // With automatic scaling off, the values given to Limits are the ones drawn.
        for (LvSFBool* b : {&m_axis->autoScaleMin, &m_axis->autoScaleMax, &m_axis->autoScaleMajor, &m_axis->autoScaleMinor})
            b->SetValue(false);
        // Minor ticks and grid lines would add to the recorded lines that the tests count.
        m_axis->showMinorTicks.SetValue(false);
        m_axis->showMajorGrid.SetValue(false);
    }
    ~PlotterAxisDrawing() override {
        // The chart goes first, because its elements were created on the canvas; the surface, a
        // member, outlives both.
        m_chart->Release();
        delete m_canvas;
    }
    // Sets everything that decides where ticks fall. The scaling returns to linear unless it is
    // given, so a logarithmic case does not leak into the next call.
    void Limits(double lo, double hi, double major, int scaling = 0) {
        m_axis->scaling = scaling;
        m_axis->minValue.SetValue(lo);
        m_axis->maxValue.SetValue(hi);
        m_axis->majorUnit.SetValue(major);
        m_axis->minorUnit.SetValue(major / 2);
    }
    void Draw() {
        // Drops what earlier draws recorded; otherwise the operations of several draws would be
        // counted together.
        vyk::gdi::ClearWindowDrawing(Window());
        LvPath path(m_canvas, m_surface.Dc());
        m_chart->GetPlotArea()->ApplyView(path);
        m_axis->DoDraw(path);
    }
    // The values of the labels drawn, in order (the axis prints them with "%lg").
    std::vector<double> Labelled() {
        std::vector<double> out;
        for (const vyk::gdi::DrawOp& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Text))
            out.push_back(std::stod(std::string(op.text.begin(), op.text.end())));
        return out;
    }
    // The surface is built on this handle and Draw clears by it, so both must use the same value.
    static HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5454)); }
    // Declared before m_canvas on purpose: members are constructed in this order, and the canvas
    // is built from the surface's device context.
    TestSurface m_surface{Window(), 480, 360};
    LvGraphicCanvas* m_canvas;
    LvChartElem* m_chart = nullptr;
    LvXValueAxisElem* m_axis = nullptr;
};

// Covers the label interval, the gap at the crossing and the hidden first and last labels,
// comparing the numbers actually drawn with the expected ones.
TEST_F(PlotterAxisDrawing, WhichTicksGetLabels) {
    struct Case {
        const char* what;
        double lo, hi, major;
        int scaling;
        int interval, location;
        bool hideFirst, hideLast;
        std::vector<double> labelled;
    };
    // Counting with an interval starts at the second tick: over 0..6 an interval of 3 labels 1 and
    // 4. With location 1 the label at 0 is left out.
    const Case cases[] = {
        {"all", 0, 5, 1, 0, 1, 0, false, false, {0, 1, 2, 3, 4, 5}},
        {"every second from the second", 0, 5, 1, 0, 2, 0, false, false, {1, 3, 5}},
        {"every third", 0, 6, 1, 0, 3, 0, false, false, {1, 4}},
        {"none at the crossing", -2, 2, 1, 0, 1, 1, false, false, {-2, -1, 1, 2}},
        // Log ticks start below the axis (1) and end past it (1000): first and last are those inside.
        {"log, all inside", 3, 450, 10, 1, 1, 0, false, false, {10, 100}},
        {"log, first hidden", 3, 450, 10, 1, 1, 0, true, false, {100}},
        {"log, last hidden", 3, 450, 10, 1, 1, 0, false, true, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Limits(c.lo, c.hi, c.major, c.scaling);
        m_axis->labelInterval = c.interval;
        m_axis->location = c.location;
        m_axis->hideFirstLabel = c.hideFirst;
        m_axis->hideLastLabel = c.hideLast;
        Draw();
        const std::vector<double> labelled = Labelled();
        ASSERT_EQ(labelled.size(), c.labelled.size());
        for (std::size_t i = 0; i < c.labelled.size(); ++i) EXPECT_NEAR(labelled[i], c.labelled[i], 1e-9) << i;
    }
    // A tick that misses 0 by rounding is labelled 0.
    Limits(1e-12, 1, 0.25);
    // The last case above left hideLastLabel set, so the label settings are put back first.
    m_axis->labelInterval = 1;
    m_axis->location = 0;
    m_axis->hideFirstLabel = m_axis->hideLastLabel = false;
    Draw();
    ASSERT_FALSE(Labelled().empty());
    EXPECT_EQ(Labelled()[0], 0.0);
}

// A hundred ticks on the axis: every tick keeps its mark, the labels thin out to every n-th from the
// first, as many as fit without running into each other.
TEST_F(PlotterAxisDrawing, CrowdedLabelsThinOutEvenlyFromTheFirst) {
    Limits(0, 100, 1);
    Draw();
    const std::vector<double> labelled = Labelled();
    // Two labels would give a single distance, which could not show that the spacing is even.
    ASSERT_GE(labelled.size(), 3u);
    ASSERT_LT(labelled.size(), 101u);
    EXPECT_EQ(labelled[0], 0.0);
    const double step = labelled[1] - labelled[0];
    EXPECT_GT(step, 1.0);
    for (std::size_t i = 1; i < labelled.size(); ++i) EXPECT_EQ(labelled[i] - labelled[i - 1], step) << i;
    const auto texts = m_surface.Ops(vyk::gdi::DrawOp::Kind::Text);
    bool tighterCollides = false;
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const RECT a = texts[i - 1].Bounds(), b = texts[i].Bounds();
        // Neighbouring labels may touch but not overlap.
        EXPECT_LE(a.right, b.left) << i;
        // At one tick less apart, some pair of these centred labels would have run together.
        const double centres = (b.left + b.right - a.left - a.right) / 2.0;
        // Scales the measured distance to one tick less. With labels every 5 ticks and 20 pixels
        // apart, every 4 ticks would leave 16 pixels, too few for a label 17 wide.
        tighterCollides = tighterCollides || centres * (step - 1) / step < std::max(a.right - a.left, b.right - b.left);
    }
    EXPECT_TRUE(tighterCollides) << "thinned out further than needed";
    std::size_t marks = 0;
    for (auto kind : {vyk::gdi::DrawOp::Kind::Line, vyk::gdi::DrawOp::Kind::Polyline}) marks += m_surface.Ops(kind).size();
    // A lower bound, because the axis line is not switched off here and may be recorded as well.
    EXPECT_GE(marks, 101u) << "a tick mark at every tick";

    // Spread out over few ticks, every label stays.
    Limits(0, 5, 1);
    Draw();
    EXPECT_EQ(Labelled().size(), 6u);
}

TEST_F(PlotterAxisDrawing, StaggeredLabelsAlternateRows) {
    Limits(0, 5, 1);
    m_axis->showAxisLine.SetValue(false);
    m_axis->showMajorTicks.SetValue(false);
    for (bool stagger : {false, true}) {
        m_axis->staggerLabels = stagger;
        Draw();
        // The top of each label, in order.
        std::vector<int> tops;
        for (const vyk::gdi::DrawOp& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Text))
            tops.push_back(static_cast<int>(op.Bounds().top));
        ASSERT_EQ(tops.size(), 6u) << stagger;
        // Only the size of the font matters here, so its sign is dropped.
        const int line = std::abs(m_axis->labelFont.GetSizeDP(m_canvas));
        // Compares the labels in pairs; i + 1 stays in range because exactly six were asserted.
        // Device y grows downwards, so the larger top is the row further from the axis.
        for (std::size_t i = 0; i < tops.size(); i += 2) {
            if (stagger) {
                EXPECT_NEAR(tops[i] - tops[i + 1], line, 2) << "labels 1, 3, 5 one line further out, " << i;
            } else {
                EXPECT_EQ(tops[i], tops[i + 1]) << i;
            }
        }
    }
}

TEST_F(PlotterAxisDrawing, FrameTakesTheEdgeTicksAndGridLines) {
    Limits(0, 4, 1);
    // With axis line and labels off, only tick marks and grid lines are left to count.
    m_axis->showAxisLine.SetValue(false);
    m_axis->showLabels.SetValue(false);
    m_axis->showMajorGrid.SetValue(true);
    LvPlotAreaElem* area = m_chart->GetPlotArea();
    for (bool frame : {false, true}) {
        area->m_showFrame.SetValue(frame);
        Draw();
        std::size_t lines = 0;
        // Lines may be recorded as either kind, so both are added up. Without a frame that is 5
        // ticks times 2; the frame removes both lines at 0 and at 4, leaving 6.
        for (auto kind : {vyk::gdi::DrawOp::Kind::Line, vyk::gdi::DrawOp::Kind::Polyline}) lines += m_surface.Ops(kind).size();
        // Five ticks, each with a tick mark and a grid line; a frame draws the two at each end.
        EXPECT_EQ(lines, frame ? 6u : 10u) << frame;
    }
}

// An extruded plot draws each grid line twice: across the depth of the floor and up the back.
TEST_F(PlotterAxisDrawing, ExtrudedGridRunsAcrossTheDepthAndTheBack) {
    Limits(0, 4, 1);
    m_axis->showAxisLine.SetValue(false);
    m_axis->showLabels.SetValue(false);
    m_axis->showMajorTicks.SetValue(false);
    LvPlotAreaElem* area = m_chart->GetPlotArea();
    // A frame would take over the grid lines at both ends and upset the count.
    area->m_showFrame.SetValue(false);
    ASSERT_TRUE(area->SetLayout(3));
    // The pass without a grid shows that nothing else draws lines, so the 10 in the second pass
    // are the five grid lines in two parts each.
    for (bool grid : {false, true}) {
        m_axis->showMajorGrid.SetValue(grid);
        Draw();
        std::vector<vyk::gdi::DrawOp> lines = m_surface.Ops(vyk::gdi::DrawOp::Kind::Line);
        for (const auto& op : m_surface.Ops(vyk::gdi::DrawOp::Kind::Polyline)) lines.push_back(op);
        EXPECT_EQ(lines.size(), grid ? 10u : 0u) << grid;
    }
}

} // namespace
