/*
 * Draws pie and ring charts, flat or solid, and registers the property tables of their elements.
 * LvPieData::DoDraw sets the pies' geometry, then runs DrawPie over them twice: the first pass
 * sorts, sums, lays out and paints slice bodies, the second writes slice labels and titles over
 * them. An LvPieDrawing lives for one such draw and carries the shared state: references to the
 * pies, one reused label, the rectangles already taken, the render list for solids and the flags
 * that tell DrawSlice which job to do. The second pass relies on the angles, centres and totals
 * the first one left behind. Positions are fractions of the plot, from -0.5 to 0.5 about its
 * centre, and angles are radians clockwise from the top.
 */
#include "plotter/pie.h"

#include "plotter/elementcls.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// The family's full turn, to its own precision.
constexpr double kTurn = 6.28318537;
constexpr double kPi = 3.141592653589793;

// Rows stand in the order in which GetPropertyFields lists the fields, while the second number is
// the property id that SetPropertyEx and GetPropertyInterface compare with. A new row and its
// field belong at the same place in both lists. Row 5, a number, pairs with the fifth field, the
// offset angle.
constexpr tagPROPINITDATA kPieChart2dTable[] = {
    {31647, 1, FT_LOCATION, 4101}, {31639, 2, FT_NUMBER, 5},   {31845, 3, FT_NUMBER, 5},  {31823, 4, FT_BOOLEAN, 11},
    {31824, 5, FT_NUMBER, 5},      {31833, 6, FT_BOOLEAN, 11}, {31834, 7, FT_ENUM, 2},    {31848, 8, FT_BOOLEAN, 11},
    {31832, 9, FT_BOOLEAN, 11},    {31638, 10, FT_BOOLEAN, 11}, {31657, 11, FT_TEXT, 30},
};
// Row order and id part company here: the ninth row has id 10 and the tenth id 9. The ninth field
// is the clockwise flag and the tenth the light source, so the fields follow the rows, not the
// ids.
constexpr tagPROPINITDATA kPieChart3dTable[] = {
    {31647, 1, FT_LOCATION, 4101}, {31639, 2, FT_NUMBER, 5},    {31845, 3, FT_NUMBER, 5},   {31825, 4, FT_PERCENTAGE, 5},
    {31826, 5, FT_ENUM, 2},        {31827, 6, FT_BOOLEAN, 11},  {31828, 7, FT_BOOLEAN, 11}, {31829, 8, FT_BOOLEAN, 11},
    {31823, 10, FT_BOOLEAN, 11},   {31830, 9, FT_BOOLEAN, 11},  {31824, 11, FT_NUMBER, 5},  {31833, 12, FT_BOOLEAN, 11},
    {31834, 13, FT_ENUM, 2},       {31832, 14, FT_BOOLEAN, 11}, {31638, 15, FT_BOOLEAN, 11}, {31657, 16, FT_TEXT, 30},
};
constexpr tagPROPINITDATA kPieSeriesTable[] = {
    {31849, 1, FT_TEXT, 30}, {31638, 2, FT_BOOLEAN, 11}, {31657, 3, FT_TEXT, 30},
    {31850, 4, FT_ENUM, 2},  {31851, 5, FT_NUMBER, 5},   {31852, 6, FT_SUBOBJECT, 9},
};
// The tool tip comes last but has id 5. The fill, line and font objects are therefore rows 5, 6
// and 9 with the ids 6, 7 and 10.
constexpr tagPROPINITDATA kSlice2dTable[] = {
    {31646, 1, FT_NUMBER, 5},     {31688, 2, FT_TEXT, 30},      {31814, 3, FT_PERCENTAGE, 5}, {31638, 4, FT_BOOLEAN, 11},
    {31818, 6, FT_SUBOBJECT, 9},  {31817, 7, FT_SUBOBJECT, 9},  {31820, 8, FT_ENUM, 2},       {31815, 9, FT_NUMBER, 5},
    {31819, 10, FT_SUBOBJECT, 9}, {31657, 5, FT_TEXT, 30},
};
// Ids 1 to 3 mean the same as in the flat table, which lets LvSliceElem::SetPropertyEx serve both
// kinds. From 4 on they differ, so the sub-objects have the ids 8, 9 and 13 here.
constexpr tagPROPINITDATA kSlice3dTable[] = {
    {31646, 1, FT_NUMBER, 5},     {31688, 2, FT_TEXT, 30},     {31814, 3, FT_PERCENTAGE, 5}, {31821, 4, FT_PERCENTAGE, 5},
    {31822, 5, FT_PERCENTAGE, 5}, {31638, 6, FT_BOOLEAN, 11},  {31818, 8, FT_SUBOBJECT, 9},  {31817, 9, FT_SUBOBJECT, 9},
    {31637, 10, FT_COLOR, 3},     {31820, 11, FT_ENUM, 2},     {31815, 12, FT_NUMBER, 5},    {31819, 13, FT_SUBOBJECT, 9},
    {31657, 7, FT_TEXT, 30},
};

// The numbers have to agree with kFirstOnly, kNestPies and kPieMatrix, since the drawing code and
// the checks on solid charts compare the stored value with those.
void AddMultiSeriesValues(LvSFEnum& e) {
    e.AddLegalValue(0, u"FirstOnly");
    e.AddLegalValue(1, u"NestPies");
    e.AddLegalValue(2, u"PieMatrix");
}

// The projection yields twips, which become device units here, with the flag selecting the
// vertical conversion for y. Labels are anchored in device units but paths are drawn in twips, so
// the leader line in LvSlice2dElem::DrawSlice projects its start without this helper.
POINT ToDevice(const LvPath& path, double x, double y, double z) {
    POINT p = path.ProjectToPoint(x, y, z);
    return POINT{path.TwipsToDevice(p.x), path.TwipsToDevice(p.y, true)};
}

// Without a canvas a world unit counts as 96 device units: 0.05 gives 4.8, rounded to 5. With one,
// the distance is converted as a vector and its x part is used for both directions.
int WorldToDevice(const LvGraphicCanvas* canvas, double d) {
    if (canvas == nullptr) return static_cast<int>(std::lround(d * 96.0));
    return static_cast<int>(canvas->Convert(LvWPoint{d, d}, LvSPoint{}).x);
}

// The device size of text laid out by label, its distance from the anchor added.
SIZE MeasureText(LvPath& path, LvLabel& label, const LvFontObj& font, const tagTEXTFORMAT& format, const CStringW& text,
                 int distance) {
    // The shared label is emptied and refilled, so what it held is lost and a caller must set it
    // up again before writing with it.
    label.Reset();
    label.SetContent(&font, &format, text.GetString());
    label.SetAnchor(0, 0);
    label.SetPlacement(kPlaceAfter, kPlaceBelow, 0);
    label.Layout(path, true);
    const RECT& r = label.GetRect();
    // A negative distance adds nothing instead of shrinking the size, and the absolute differences
    // make the result independent of which way the rectangle runs. Text of 40 by 12 with a
    // distance of 5 gives 45 by 17.
    distance = std::max(0, distance);
    return SIZE{std::abs(r.right - r.left) + distance, std::abs(r.bottom - r.top) + distance};
}

// Replaces the first %s alone. A message without one comes back as loaded, and if loading fails
// the name is left out as well.
CStringW WithName(UINT id, const CStringW& name) {
    CStringW text;
    if (!LvMessageText::LoadStringW(id, text)) return text;
    std::u16string s(text.GetString());
    const std::size_t at = s.find(u"%s");
    if (at != std::u16string::npos) s.replace(at, 2, name.GetString());
    return CStringW(s.c_str());
}

} // namespace

// ---- charts

LvPieChartElem::LvPieChartElem() { AddMultiSeriesValues(m_arrangement); }

// Ids 2 and 3 are width and height in both chart tables, so one override serves flat and solid
// charts. The caller may identify the property by name or by id; the name passed to SetSize is
// looked up from the resolved id, so it is the table's own in either case.
bool LvPieChartElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid) && (pid == 2 || pid == 3)) {
        CStringW known;
        GetClassInfoW()->GetPropertyName(pid, known);
        return SetSize(context, known, pid, value, pid == 2 ? m_width : m_height);
    }
    return LvChartElem::SetPropertyEx(context, name, id, value);
}

void LvPieChartElem::OnPropertiesComplete(LvPropertyContext* context) { PlaceFromLocation(context); }

void LvPieChart2dElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_location, &m_width, &m_height, &m_clockwise, &m_offsetAngleDeg, &m_sortSlices, &m_arrangement,
                      &m_avoidLabelOverlap, &m_showLegend, &m_visible, &m_toolTip});
}

LvPieChart3dElem::LvPieChart3dElem() {
    m_bevel.AddLegalValue(0, u"None");
    m_bevel.AddLegalValue(1, u"OuterEdge");
    m_bevel.AddLegalValue(2, u"SliceEdges");
}

void LvPieChart3dElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_location, &m_width, &m_height, &m_depthPct, &m_bevel, &m_donutHole, &m_autoStepPieHeights,
                      &m_autoStepSliceHeights, &m_clockwise, &m_lightSource, &m_offsetAngleDeg, &m_sortSlices,
                      &m_arrangement, &m_showLegend, &m_visible, &m_toolTip});
}

// Id 4 is the depth in this table but the clockwise flag in the flat one, so it has to be caught
// here and not in the shared base class.
bool LvPieChart3dElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                     const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid) && pid == 4)
        return SetClippedField(context, pid, value, 6, nullptr, &m_depthPct, FT_PERCENTAGE);
    return LvPieChartElem::SetPropertyEx(context, name, id, value);
}

// Settles options that exclude one another, in an order that matters: a bevel wins first, then a
// donut hole that is still set decides the arrangement. OuterEdge with a hole and NestPies reports
// 234 and 235 and ends with no hole and FirstOnly, so the second block is skipped. Without a
// bevel, a hole forces NestPies, because the hole comes from the ring layout in DoDraw.
void LvPieChart3dElem::OnPropertiesComplete(LvPropertyContext* context) {
    auto report = [&](UINT id) {
        if (context != nullptr) context->ReportMessage(WithName(id, GetName()));
    };
    if (m_bevel.Value() == kOuterEdge || m_bevel.Value() == kSliceEdges) {
        if (m_donutHole.Value()) {
            report(234);
            m_donutHole.SetValue(false);
        }
        if (m_arrangement.Value() == kNestPies) {
            report(235);
            m_arrangement.SetValue(kFirstOnly);
        }
    }
    if (m_donutHole.Value() && m_arrangement.Value() != kNestPies) {
        // Just the loss of PieMatrix is reported; FirstOnly becomes NestPies without a message.
        if (m_arrangement.Value() == kPieMatrix) report(236);
        m_arrangement.SetValue(kNestPies);
    }
    // The debugger's text in the original; the stand-in for a debugger is standard error.
    if (!m_location.HasValue()) {
        std::cerr << "Error: rect center has NULL value!\n";
        // The option changes made above stay in force; it is the placing that is left out.
        return;
    }
    PlaceFromLocation(context);
}

// ---- drawing context

LvPieDrawing::LvPieDrawing(LvPieData& d) : label(&d), data(&d) {
    if (LvPieChartElem* chart = d.GetPieChart()) {
        clockwise = chart->IsClockwise();
        nestPies = chart->GetMultiSeries() == LvPieChartElem::kNestPies;
    }
    std::vector<LvSeriesElem*> visible;
    // The list hands over a reference to each series. Pies keep theirs until the destructor
    // releases it, so they stay alive for the whole drawing; a series of another kind is released
    // at once.
    d.GetVisibleSeriesList(&visible);
    for (LvSeriesElem* s : visible) {
        if (auto* p = dynamic_cast<LvPieElem*>(s)) pies.push_back(p);
        else s->Release();
    }
    is3d = d.Is3d();
    if (auto* d3 = dynamic_cast<LvPie3dData*>(&d)) {
        if (LvPieChart3dElem* c = d3->Get3dChart()) {
            hasBevel = c->GetBevel() != LvPieChart3dElem::kBevelNone;
            sliceEdgeBevel = c->GetBevel() == LvPieChart3dElem::kSliceEdges;
            autoStepSliceHeights = c->IsAutoStepSliceHeights();
        }
    }
}

LvPieDrawing::~LvPieDrawing() {
    for (LvPieElem* p : pies) p->Release();
}

// Rectangles may run either way, so both are put in order first. The comparisons are strict: spans
// that merely touch, such as 0 to 10 and 10 to 20, do not overlap.
bool LvPieDrawing::OverlapsAny(const RECT& r) const {
    const LONG l = std::min(r.left, r.right), rr = std::max(r.left, r.right), t = std::min(r.top, r.bottom),
               b = std::max(r.top, r.bottom);
    for (const RECT& o : placedLabels) {
        const LONG ol = std::min(o.left, o.right), orr = std::max(o.left, o.right), ot = std::min(o.top, o.bottom),
                   ob = std::max(o.top, o.bottom);
        if (l < orr && ol < rr && t < ob && ot < b) return true;
    }
    return false;
}

// A Shell sort into ascending projected depth of the pie centres; its last round, with gap 1, is a
// plain insertion sort that settles the order. The centres must be set and the view applied to the
// path before it runs. Pies of equal depth may change places.
void LvPieDrawing::SortPiesByDepth(const LvPath& path) {
    const int n = static_cast<int>(pies.size());
    auto key = [&](const LvPieElem* p) { return path.ProjectDepth(p->centreX, p->centreY, p->centreZ); };
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i; j >= gap && key(pies[j]) < key(pies[j - gap]); j -= gap) std::swap(pies[j], pies[j - gap]);
}

// ---- data sets

bool LvPieData::IsSortSlices() const {
    LvPieChartElem* c = GetPieChart();
    return c != nullptr && c->IsSortSlices();
}

bool LvPieData::IsNestPies() const {
    LvPieChartElem* c = GetPieChart();
    return c != nullptr && c->GetMultiSeries() == LvPieChartElem::kNestPies;
}

// The last factor is 1/360, so degrees become radians: 90 gives about 1.5708. Without a chart
// there is no offset.
double LvPieData::GetOffsetAngle() const {
    LvPieChartElem* c = GetPieChart();
    return c != nullptr ? c->GetOffsetAngleDeg() * 6.28318537 * 0.002777777777777778 : 0.0;
}

// Returns 0 without drawing when the base class does. With no visible pie it still saves the
// bounds and returns 1.
int LvPieData::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    LvPieDrawing drawing(*this);
    LvPlotAreaElem* area = GetPlotArea();
    const int n = static_cast<int>(drawing.pies.size());
    tagOBJPOS view;
    if (area != nullptr) area->GetObjectPosition(&view);
    // Has to precede the measuring and sorting below: GetTextRoom reads the path's projection and
    // SortPiesByDepth projects the centres through it.
    if (area != nullptr) area->ApplyView(path);
    LvPie3dData* d3 = dynamic_cast<LvPie3dData*>(this);
    LvPieChart3dElem* c3 = d3 != nullptr ? d3->Get3dChart() : nullptr;
    if (d3 != nullptr) {
        if (c3 == nullptr || c3->HasLightSource())
            drawing.render.SetLighting(path, tagLIGHTSOURCE{-0.58, -0.58, -0.58, 0.3, 0.5, 0.1, 2});
        // Rings lie inside one another, so their parts are gathered in one render list and drawn
        // together after the last ring, not pie by pie.
        if (drawing.nestPies) drawing.collectAll = true;
    }
    if (n > 0) {
        int columns = 1, rows = 1;
        if (!drawing.nestPies) {
            const double W = std::max(view.scaleX, 1), H = std::max(view.scaleY, 1);
            // Chooses columns so that the cells come out nearly square. A view of 400 by 200 with
            // 3 pies gives the root of 6, about 2.45, so 3 columns and (3 + 3 - 1) / 3 = 1 row;
            // that integer division rounds the rows up. The clamp keeps a very wide view from
            // getting more columns than pies.
            columns = static_cast<int>(std::ceil(std::sqrt(W * n / H)));
            columns = std::clamp(columns, 1, n);
            rows = std::max(1, (columns + n - 1) / columns);
        }
        // The size is a percentage of the cell's width, and 0.005 is a hundredth for the percent
        // times a half for the radius. Size 80 in 2 columns gives 0.2: a pie 0.4 wide in a cell of
        // 0.5.
        const double R = m_sizePct * (1.0 / columns) * 0.005;
        const double Wr = view.scaleX, Hr = view.scaleY;
        double xScale = 1, yScale = 1;
        // One unit spans the whole plot in either direction, so a round pie needs the smaller
        // radius along the longer side. A view of 400 by 200 gives xScale 0.5 and yScale 1.
        if (Hr < Wr) xScale = Wr == 0 ? 1 : Hr / Wr;
        else yScale = Hr == 0 ? 1 : Wr / Hr;
        const double D = (c3 != nullptr ? c3->GetDepthPct() : 0.1) * (1.0 / columns);
        // A counts the ring widths across the radius. A hole doubles them and the rings use the
        // outer half: 2 pies give 4 widths, of which the inner 2 stay empty.
        const int A = c3 != nullptr && c3->HasDonutHole() ? 2 * n : n;
        // What a pie draws stays in its cell of the grid: exploded slices would run into the next
        // pie, and on the flat plot a title above or below the outermost pie past the chart's edge.
        // The pies shrink (all alike) and move away from their titles only as far as that needs.
        double explode = 0, room[4] = {0, 0, 0, 0};
        if (!drawing.nestPies)
            for (LvPieElem* pie : drawing.pies) explode = std::max(explode, pie->GetMaxSeparation());
        for (LvPieElem* pie : drawing.pies) {
            double r[4];
            pie->GetTextRoom(path, drawing.label, d3 == nullptr, r);
            for (int k = 0; k < 4; ++k) room[k] = std::max(room[k], r[k]);
        }
        // room holds the space above, below, left and right, each the largest that one of the pies
        // asks for, which is why the pies in a grid can share one size. What a cell has left
        // between two opposite sides is halved, as it is compared with a radius.
        const double halfH = (1.0 / rows - room[0] - room[1]) / 2, halfW = (1.0 / columns - room[2] - room[3]) / 2;
        double fit = 1;
        // A slice with separation s reaches 1 + s radii from its pie's centre. With halfH 0.4, R
        // 0.4, yScale 1 and explode 0.25 the quotient is 0.4 / 0.5, so the pie shrinks to 0.8 of
        // its size. The 1.0 in the list keeps spare room from enlarging it.
        if (R > 0) fit = std::min({1.0, halfH / (R * yScale * (1 + explode)), halfW / (R * xScale * (1 + explode))});
        // Text that takes up the whole cell makes halfH or halfW zero or negative; the floor keeps
        // a small pie instead of a vanished or inverted one.
        fit = std::max(fit, 0.05);
        // y grows upwards, so more room above pushes the pie down: 0.2 above and 0 below give
        // -0.1.
        const double shiftY = (room[1] - room[0]) / 2, shiftX = (room[2] - room[3]) / 2;
        int c = 0, r = 0;
        for (int i = 0; i < n; ++i) {
            LvPieElem* pie = drawing.pies[static_cast<std::size_t>(i)];
            if (c == columns) {
                c = 0;
                ++r;
            }
            if (!drawing.nestPies) {
                pie->centreX = (c + 0.5) / columns - 0.5 + shiftX;
                // Rows are counted from the top while y grows upwards: 2 rows put the centres at
                // 0.25 and -0.25 before the shift.
                pie->centreY = 0.5 - (r + 0.5) / rows + shiftY;
                pie->radiusX = fit * R * xScale;
                pie->radiusY = fit * R * yScale;
            } else {
                pie->centreX = shiftX;
                pie->centreY = shiftY;
                // Flat nested pies are full discs painted over one another, so the largest must
                // come first: 3 pies get the factors 1, 2/3 and 1/3 in list order.
                const double k = d3 != nullptr ? 1.0 : static_cast<double>(n - i) / n;
                pie->radiusX = fit * k * R * xScale;
                pie->radiusY = fit * k * R * yScale;
            }
            pie->centreZ = 0;
            // fmod keeps the sign of the offset, so the result can lie between minus one turn and
            // zero; LayoutSlices lifts it by a turn.
            pie->startAngle = std::fmod(GetOffsetAngle(), kTurn);
            if (d3 != nullptr) {
                // Stepped heights rise evenly up to twice D: 4 pies get 0.5, 1, 1.5 and 2 times D.
                pie->depth = c3 != nullptr && c3->IsAutoStepPieHeights() ? (2.0 * i + 2) * D / n : D;
                pie->innerRadiusX = pie->innerRadiusY = 0;
                if (drawing.nestPies) {
                    // Rings from the outside in; each one makes room for the exploded slices within it.
                    double offset = 0;
                    // Works from the innermost ring outwards, as each one pushes out the next. k *
                    // R / A + offset is the outer radius of ring j, and its separation times that
                    // is how far its slices move. With 2 pies, no hole, R 0.4 and a separation of
                    // 0.5 on the inner pie, the outer ring gets the offset 0.5 * 0.2 = 0.1. It
                    // then starts just past 0.3, where the moved inner slices end.
                    int k = A - n + 1;
                    for (int j = n - 1; j > i; --j, ++k)
                        offset += drawing.pies[static_cast<std::size_t>(j)]->GetMaxSeparation() * (k * R / A + offset);
                    const double outer = (A - i) * R / A + offset;
                    double inner = (A - i - 1) * R / A + offset;
                    // Leaves a thin gap between neighbouring rings, while the minimum keeps the
                    // inner radius from passing the outer one. A ring that starts at the centre
                    // gets no gap, or a pinhole would show there.
                    if (inner != 0) inner = std::min(inner + 0.00125, outer);
                    pie->radiusX = outer * xScale;
                    pie->radiusY = outer * yScale;
                    pie->innerRadiusX = inner * xScale;
                    pie->innerRadiusY = inner * yScale;
                }
            }
            ++c;
        }
        // Sorting waits until the geometry is set, because the loop above derives cell and stepped
        // height from the list position. Nested rings share one centre, so there is no depth to
        // sort them by.
        if (d3 != nullptr && !drawing.nestPies) drawing.SortPiesByDepth(path);
        // Labels wait for the second pass, so that the body of a later pie cannot cover them. If a
        // pie fails, the second pass still labels those drawn before it.
        drawing.deferLabels = true;
        std::size_t drawn = 0;
        for (LvPieElem* pie : drawing.pies) {
            if (!pie->DrawPie(path, drawing)) break;
            ++drawn;
        }
        // Belongs between the passes: until now the ring parts are merely listed, and labels
        // written earlier would end up beneath them.
        if (drawing.collectAll) drawing.render.DrawRenderList(path);
        drawing.secondPass = true;
        for (std::size_t i = 0; i < drawn; ++i)
            if (!drawing.pies[i]->DrawPie(path, drawing)) break;
    }
    // Comes after the labels and titles, which widen the bounds through IncludeInBounds.
    SaveBoundingRect(path);
    return 1;
}

// ---- pies

LvPieElem::LvPieElem() {
    m_titleLocation.AddLegalValue(0, u"Above");
    m_titleLocation.AddLegalValue(1, u"Below");
    m_titleLocation.AddLegalValue(2, u"Left");
    m_titleLocation.AddLegalValue(3, u"Right");
}

void LvPieElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_title, &m_visible, &m_toolTip, &m_titleLocation, &m_titleDistance, &m_titleFont});
}

void LvPieElem::OnPropertiesComplete(LvPropertyContext* context) {
    LvPropertyContext local;
    // The distance is kept in world units and converted by GetTitleDistanceDP when needed, so this
    // must have run before the pie is measured or drawn. A default context stands in when none is
    // given.
    m_titleDistanceWorld = (context != nullptr ? *context : local).TransformToWorld(GetCanvas(), m_titleDistance.Value());
}

// Keeps list order and returns borrowed pointers. Totals, layout and drawing all use this
// selection, so a hidden slice takes no share and the visible ones fill the whole turn.
std::vector<LvSliceElem*> LvPieElem::VisibleSlices() const {
    std::vector<LvSliceElem*> out;
    for (LvPointElem* p : GetPointList())
        if (auto* s = dynamic_cast<LvSliceElem*>(p); s != nullptr && s->IsVisible()) out.push_back(s);
    return out;
}

// Puts the largest value first, hidden slices included, with a Shell sort on a copy of the list
// that ReplacePoints then takes over.
bool LvPieElem::SortSlicesByValue() {
    const std::vector<LvPointElem*>& points = GetPointList();
    if (points.size() <= 1) return true;
    // The slices up to the first point that is not one take part; the rest keep their places after them.
    std::vector<LvPointElem*> order;
    for (LvPointElem* p : points) {
        if (dynamic_cast<LvSliceElem*>(p) == nullptr) break;
        order.push_back(p);
    }
    // n counts the leading slices and not the points appended next. The sort loops stay below n,
    // which is what makes the static_cast in value() valid.
    const int n = static_cast<int>(order.size());
    for (std::size_t i = order.size(); i < points.size(); ++i) order.push_back(points[i]);
    auto value = [&](int i) { return static_cast<LvSliceElem*>(order[static_cast<std::size_t>(i)])->GetValue(); };
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i; j >= gap && value(j) > value(j - gap); j -= gap) std::swap(order[static_cast<std::size_t>(j)], order[static_cast<std::size_t>(j - gap)]);
    ReplacePoints(order);
    return true;
}

// The result is a fraction of the pie's radius. It starts from 0, so a pie without visible slices
// gives 0 and a negative separation does not count.
double LvPieElem::GetMaxSeparation() const {
    double m = 0;
    for (LvSliceElem* s : VisibleSlices()) m = std::max(m, s->GetSeparation());
    return m;
}

// Shares out the turn using total and valueScale, which DrawPie must have set. For the values 1
// and 3 the scale is 3 and the total 1/3 + 1 = 4/3, so the first slice gets (1/3) / (4/3), a
// quarter turn. A total of 0 gives the visible slices equal parts.
void LvPieElem::LayoutSlices(LvPieDrawing& drawing) {
    double a = startAngle;
    if (a < 0) a += kTurn;
    const std::vector<LvSliceElem*> slices = VisibleSlices();
    const int count = static_cast<int>(slices.size());
    for (LvSliceElem* s : slices) {
        // Negative values take no part (their sweep is 0), and no sweep exceeds a full turn. The
        // share is taken of values scaled by the largest, as the total was summed.
        double sweep = total > 0 ? std::max(0.0, s->GetValue()) / valueScale / total * kTurn : kTurn / count;
        sweep = std::clamp(sweep, 0.0, kTurn);
        if (drawing.clockwise) {
            s->startAngle = a;
            a += sweep;
        } else {
            // Going the other way, the angle is moved back before it is stored. A slice therefore
            // spans startAngle to startAngle + sweep in both directions, and the drawing code need
            // not know which one was chosen.
            a -= sweep;
            s->startAngle = a;
        }
        s->sweep = sweep;
        const double sep = s->GetSeparation(), m = s->startAngle + sweep / 2;
        // The slice's centre moves along its middle direction while its radii stay as they are:
        // separation 0.2 with radius 0.4 shifts it by 0.08.
        s->centreX = centreX + sep * std::sin(m) * radiusX;
        s->centreY = centreY + sep * std::cos(m) * radiusY;
        s->centreZ = centreZ;
        s->radiusX = radiusX;
        s->radiusY = radiusY;
    }
}

void LvPie3dElem::LayoutSlices(LvPieDrawing& drawing) {
    LvPieElem::LayoutSlices(drawing);
    const std::vector<LvSliceElem*> slices = VisibleSlices();
    const int count = static_cast<int>(slices.size());
    int k = 2;
    for (LvSliceElem* s : slices) {
        s->innerRadiusX = innerRadiusX;
        s->innerRadiusY = innerRadiusY;
        // The cast relies on the visible slices of a solid pie being LvSlice3dElem objects.
        auto* s3 = static_cast<LvSlice3dElem*>(s);
        // Stepped heights climb in list order to twice the pie's depth: 4 slices get 0.5, 1, 1.5
        // and 2 times depth.
        s3->height = drawing.autoStepSliceHeights ? depth * k / count : depth;
        k += 2;
    }
}

// Failure is recorded in the drawing as well as returned, because DrawSlices also returns false
// when labels are merely deferred and DrawPie has to tell the two apart.
bool LvPieElem::DrawSliceBodies(LvPath& path, LvPieDrawing& drawing) {
    drawing.slicesPass = true;
    drawing.labelsPass = false;
    const std::vector<LvSliceElem*> slices = VisibleSlices();
    for (LvSliceElem* s : slices) {
        if (!s->DrawSlice(path, drawing, total, static_cast<int>(slices.size()))) {
            drawing.failed = true;
            return false;
        }
    }
    return true;
}

// True means that the labels may follow at once: in the second pass, or when nothing defers them.
bool LvPieElem::DrawSlices(LvPath& path, LvPieDrawing& drawing) {
    if (drawing.secondPass) return true;
    return DrawSliceBodies(path, drawing) && !drawing.deferLabels;
}

bool LvPie3dElem::DrawSlices(LvPath& path, LvPieDrawing& drawing) {
    if (drawing.secondPass) return true;
    if (drawing.collectAll) {
        // The bodies just add to the shared render list, which DoDraw draws later. The result can
        // be ignored because a failure is left in drawing.failed, and the false below stops
        // DrawPie before the labels.
        DrawSliceBodies(path, drawing);
        return false;
    }
    // Emptied for each pie, or the parts of the pie before it would be drawn a second time.
    drawing.render.ResetRenderList();
    if (!DrawSliceBodies(path, drawing)) return false;
    drawing.render.DrawRenderList(path);
    return !drawing.deferLabels;
}

bool LvPieElem::DrawSliceLabels(LvPath& path, LvPieDrawing& drawing) {
    drawing.slicesPass = false;
    drawing.labelsPass = true;
    // On flat charts a label avoids those of its own pie, so the list starts afresh. Solid charts
    // keep the earlier pies' rectangles, and their titles avoid those too.
    if (!drawing.is3d) drawing.placedLabels.clear();
    const std::vector<LvSliceElem*> slices = VisibleSlices();
    for (LvSliceElem* s : slices)
        if (!s->DrawSlice(path, drawing, total, static_cast<int>(slices.size()))) {
            drawing.failed = true;
            return false;
        }
    return true;
}

bool LvPieElem::DrawPie(LvPath& path, LvPieDrawing& drawing) {
    if (!drawing.secondPass) {
        // Sorting must come before the layout, since slices get their angles in list order. The
        // second pass skips this block and uses the stored result.
        if (drawing.data != nullptr && drawing.data->IsSortSlices()) SortSlicesByValue();
        // Summed as they are, a few values near the largest double overflow to infinity, and every
        // share of it is 0 or not a number: the values are summed scaled by the largest of them.
        const std::vector<LvSliceElem*> slices = VisibleSlices();
        valueScale = 0;
        for (LvSliceElem* s : slices) valueScale = std::max(valueScale, s->GetValue());
        total = 0;
        if (valueScale > 0) {
            for (LvSliceElem* s : slices) total += std::max(0.0, s->GetValue()) / valueScale;
        } else {
            // With no positive value total stays 0, which LayoutSlices takes as the sign for equal
            // parts; the scale must not be left at zero, as it is a divisor.
            valueScale = 1;
        }
        LayoutSlices(drawing);
    }
    // A false here is no error while labels are deferred: the pie then reports success and the
    // second pass writes its text.
    if (!DrawSlices(path, drawing)) return !drawing.failed;
    if (!DrawSliceLabels(path, drawing)) return false;
    if (m_title.Value().IsEmpty()) return true;
    int x = 0, y = 0, h = kPlaceCentre, v = kPlaceMiddle;
    GetTitleAnchor(path, 0, &x, &y, &h, &v);
    LvLabel& label = drawing.label;
    label.Reset();
    label.SetContent(&m_titleFont, &m_titleFormat, m_title.Value().GetString());
    label.SetAnchor(x, y);
    label.SetPlacement(h, v, GetTitleDistanceDP());
    // The title moves away from the pie, in its own direction, until no slice label lies under it.
    for (double beyond = 0.005; beyond < 1; beyond += 0.005) {
        label.Layout(path, true);
        if (!drawing.OverlapsAny(label.GetRect())) break;
        GetTitleAnchor(path, beyond, &x, &y, &h, &v);
        label.SetAnchor(x, y);
    }
    label.Layout(path, false);
    label.IncludeInBounds(path);
    if (LvPieChartElem* chart = drawing.data != nullptr ? drawing.data->GetPieChart() : nullptr)
        chart->PlacedLabels().push_back({this, label.GetRect()});
    return true;
}

void LvPieElem::GetTitleAnchor(LvPath& path, double beyond, int* x, int* y, int* hcode, int* vcode) const {
    const bool is3d = dynamic_cast<const LvPie3dElem*>(this) != nullptr;
    double px = centreX, py = centreY, pz = centreZ;
    // From past the farthest exploded slice, not the pie's own rim.
    const double out = 1 + GetMaxSeparation();
    // These locals hide the members of the same name, and the cases below rely on that to use the
    // enlarged radii.
    const double radiusX = this->radiusX * out + beyond, radiusY = this->radiusY * out + beyond;
    *hcode = kPlaceCentre;
    *vcode = kPlaceMiddle;
    switch (m_titleLocation.Value()) {
    case 0:
        py = centreY + radiusY;
        // Above the solid's far rim at its top: from the rim at its foot, which the top face hides,
        // the title would stand on the pie.
        if (is3d) pz = centreZ + depth;
        *vcode = kPlaceAbove;
        break;
    case 2:
        px = centreX - radiusX;
        if (is3d) pz = centreZ + depth / 2;
        *hcode = kPlaceBefore;
        break;
    case 3:
        px = centreX + radiusX;
        if (is3d) pz = centreZ + depth / 2;
        *hcode = kPlaceAfter;
        break;
    default:
        py = centreY - radiusY;
        *vcode = kPlaceBelow;
        break;
    }
    const POINT p = ToDevice(path, px, py, pz);
    *x = p.x;
    *y = p.y;
}

// Fills room in the order above, below, left, right, as fractions of the plot. It runs before the
// slices have been laid out for this drawing, so it reserves the same label space on opposite
// sides. The shared label is overwritten on the way.
void LvPieElem::GetTextRoom(LvPath& path, LvLabel& label, bool flat, double room[4]) const {
    room[0] = room[1] = room[2] = room[3] = 0;
    const LvProjection& p = path.GetProjection();
    // The conversion to world units divides by the scale, so a projection without one asks for no
    // room.
    if (p.scaleX == 0 || p.scaleY == 0) return;
    const auto worldX = [&](int device) { return std::fabs(static_cast<double>(path.DeviceToTwips(device)) / p.scaleX); };
    const auto worldY = [&](int device) { return std::fabs(path.DeviceToWorldY(device)); };
    int labelW = 0, labelH = 0;
    for (LvSliceElem* s : VisibleSlices()) {
        const SIZE size = s->MeasureOuterLabel(path, label);
        labelW = std::max<int>(labelW, size.cx);
        labelH = std::max<int>(labelH, size.cy);
    }
    // A label wider than a quarter of the plot wraps beside the pie (see PrepareLabel): the pie
    // makes room for that much of it, not for the whole line, and keeps half the plot's width.
    room[2] = room[3] = std::min(0.25, worldX(labelW));
    if (flat) room[0] = room[1] = worldY(labelH);
    if (m_title.Value().IsEmpty()) return;
    // The title stands beyond the slice labels, so its size is added to theirs. The limit of a
    // quarter applies to the labels alone.
    const SIZE size = MeasureText(path, label, m_titleFont, m_titleFormat, m_title.Value(), GetTitleDistanceDP());
    const int w = size.cx, h = size.cy;
    switch (m_titleLocation.Value()) {
    case 0:
        if (flat) room[0] += worldY(h);
        break;
    case 2: room[2] += worldX(w); break;
    case 3: room[3] += worldX(w); break;
    default:
        if (flat) room[1] += worldY(h);
        break;
    }
}

int LvPieElem::GetTitleDistanceDP() const { return WorldToDevice(GetCanvas(), m_titleDistanceWorld); }

// ---- slices

LvSliceElem::LvSliceElem() {
    m_labelType.AddLegalValue(kInternal, u"Internal");
    m_labelType.AddLegalValue(kExternal, u"External");
}

bool LvSliceElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid)) {
        if (pid == 1) return SetClippedField(context, pid, value, 2, &m_value, nullptr, FT_NUMBER);
        if (pid == 3) return SetClippedField(context, pid, value, 2, nullptr, &m_separationPct, FT_PERCENTAGE);
    }
    return LvPointElem::SetPropertyEx(context, name, id, value);
}

void LvSliceElem::OnPropertiesComplete(LvPropertyContext* context) {
    LvPropertyContext local;
    m_labelDistanceWorld = (context != nullptr ? *context : local).TransformToWorld(GetCanvas(), m_labelDistance.Value());
}

int LvSliceElem::GetLabelDistanceDP() const { return WorldToDevice(GetCanvas(), m_labelDistanceWorld); }

// An internal label lies on its slice and needs no room outside the pie.
SIZE LvSliceElem::MeasureOuterLabel(LvPath& path, LvLabel& label) const {
    if (m_label.Value().IsEmpty() || m_labelType.Value() == kInternal) return SIZE{0, 0};
    return MeasureText(path, label, m_labelFont, m_labelFormat, m_label.Value(), GetLabelDistanceDP());
}

// Leaves the shared label ready for Layout. Calling it again with the same anchor also undoes a
// shift, which the overlap search in LvSlice2dElem uses to go back to the start.
bool LvSliceElem::PrepareLabel(LvPath& path, LvPieDrawing& drawing, int ax, int ay, int hcode, int vcode) {
    LvLabel& label = drawing.label;
    label.Reset();
    label.SetContent(&m_labelFont, &m_labelFormat, m_label.Value().GetString());
    label.SetAnchor(ax, ay);
    label.SetPlacement(hcode, vcode, GetLabelDistanceDP());
    // A long label beside a small pie wraps to the room before the legend or the picture's edge.
    LvPieChartElem* chart = drawing.data != nullptr ? drawing.data->GetPieChart() : nullptr;
    if (chart != nullptr && path.GetDC() != nullptr)
        label.KeepInside(path, chart->GetLabelRoom(path.GetDC()),
                         RECT{0, 0, GetDeviceCaps(path.GetDC(), HORZRES), GetDeviceCaps(path.GetDC(), VERTRES)});
    return true;
}

void LvSlice2dElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_value, &m_label, &m_separationPct, &m_visible, &m_fillStyle, &m_lineStyle, &m_labelType,
                      &m_labelDistance, &m_labelFont, &m_toolTip});
}

// The ids are those of the sub-object rows in kSlice2dTable; other ids have no object behind them
// and give null.
LvPropertyTarget* LvSlice2dElem::GetPropertyInterface(std::int32_t id) {
    return id == 6 ? static_cast<LvPropertyTarget*>(&m_fillStyle) : id == 7 ? static_cast<LvPropertyTarget*>(&m_lineStyle) : id == 10 ? static_cast<LvPropertyTarget*>(&m_labelFont) : nullptr;
}

// The codes come back as vcode, then hcode, so callers must pass their variables in that order.
void LvSlice2dElem::GetLabelAnchor(LvPath& path, const LvPieDrawing& drawing, int* x, int* y, int* vcode, int* hcode) const {
    const double m = startAngle + sweep / 2;
    if (m_labelType.Value() == kInternal) {
        // An internal label sits at 0.7 of the radius, or midway between the two radii when pies
        // are nested, where the inner part is covered by another pie.
        const double fx = drawing.nestPies ? (radiusX + innerRadiusX) / 2 : 0.7 * radiusX;
        const double fy = drawing.nestPies ? (radiusY + innerRadiusY) / 2 : 0.7 * radiusY;
        const POINT p = ToDevice(path, centreX + fx * std::sin(m), centreY + fy * std::cos(m), centreZ);
        *x = p.x;
        *y = p.y;
        *hcode = kPlaceCentre;
        *vcode = kPlaceMiddle;
        return;
    }
    // The middle of the slice's rim is compared with its centre in device units, where y grows
    // downwards, so a larger y means below. The text thus grows away from the pie.
    const POINT e = ToDevice(path, centreX + radiusX * std::sin(m), centreY + radiusY * std::cos(m), centreZ);
    const POINT c = ToDevice(path, centreX, centreY, centreZ);
    *vcode = e.y > c.y ? kPlaceBelow : e.y < c.y ? kPlaceAbove : kPlaceMiddle;
    *hcode = e.x > c.x ? kPlaceAfter : e.x < c.x ? kPlaceBefore : kPlaceCentre;
    *x = e.x;
    *y = e.y;
}

// Called once for the body and once for the label, as slicesPass tells. True means carry on, also
// when there was nothing to draw; false would stop the pie.
bool LvSlice2dElem::DrawSlice(LvPath& path, LvPieDrawing& drawing, double, int) {
    const double m = startAngle + sweep / 2;
    if (drawing.slicesPass) {
        // A slice without a share of the pie (a negative or zero value) still names itself in the legend.
        path.AddLegendEntry(0, m_fillStyle, m_lineStyle, m_label.Value());
        if (sweep <= 0) return true;
        path.SetBrushObj(m_fillStyle);
        path.SetPenObj(m_lineStyle);
        // Uses chords of less than 3 degrees: a sweep of 1 radian is 19.1 steps of kPi / 60,
        // rounded up to 20, plus one, so 21 chords. The extra one keeps n above zero for a tiny
        // sweep.
        const int n = static_cast<int>(std::ceil(sweep / (kPi / 60))) + 1;
        path.ResetPath();
        path.MoveTo3d(centreX, centreY, centreZ, 1);
        for (int i = 0; i <= n; ++i) {
            const double a = startAngle + i * sweep / n;
            path.LineTo3d(centreX + radiusX * std::sin(a), centreY + radiusY * std::cos(a), centreZ, 1);
        }
        path.CloseFigure();
        path.FillPath();
        return true;
    }
    if (m_label.Value().IsEmpty() || TakesNoPart()) return true;
    int x = 0, y = 0, v = 0, h = 0;
    GetLabelAnchor(path, drawing, &x, &y, &v, &h);
    PrepareLabel(path, drawing, x, y, h, v);
    LvLabel& label = drawing.label;
    bool leader = m_labelType.Value() == kExternalLeader;
    LvPieChartElem* chart = drawing.data != nullptr ? drawing.data->GetPieChart() : nullptr;
    // Pushes a crowded outer label along the slice's middle direction, 0.005 at a time, until it
    // is clear of the labels placed before it. Slices handled earlier therefore keep the better
    // places.
    if (chart != nullptr && chart->IsAvoidLabelOverlap() && m_labelType.Value() != kInternal) {
        double e = 0;
        bool moved = false;
        const int right = GetDeviceCaps(path.GetDC(), HORZRES), bottom = GetDeviceCaps(path.GetDC(), VERTRES);
        for (;;) {
            label.Layout(path, true);
            const RECT& r = label.GetRect();
            // Moved out of the picture, the label would be lost: it stays where it began.
            const bool out = moved && (std::min(r.left, r.right) < 0 || std::min(r.top, r.bottom) < 0 ||
                                       std::max(r.left, r.right) > right || std::max(r.top, r.bottom) > bottom);
            if (!out && !drawing.OverlapsAny(r)) {
                // A label that has left its slice gets a leader line whatever its type, so that
                // the reader can still match the two.
                if (moved) leader = true;
                break;
            }
            e += 0.005;
            // When the search leaves the picture or has gone a full plot length, the label returns
            // to its first anchor even though it overlaps there, and gains no leader.
            if (e >= 1 || out) {
                PrepareLabel(path, drawing, x, y, h, v);
                break;
            }
            const POINT p = ToDevice(path, centreX + std::sin(m) * (radiusX + e), centreY + std::cos(m) * (radiusY + e), centreZ);
            label.SetAnchor(p.x, p.y);
            moved = true;
        }
    }
    label.Layout(path, false);
    // Must follow the final Layout, since later labels and the title are tested against this
    // rectangle.
    drawing.placedLabels.push_back(label.GetRect());
    if (chart != nullptr) chart->PlacedLabels().push_back({this, label.GetRect()});
    label.IncludeInBounds(path);
    if (leader) {
        path.SetPenObj(m_lineStyle);
        path.ResetPath();
        const POINT edge = path.ProjectToPoint(centreX + std::sin(m) * radiusX, centreY + std::cos(m) * radiusY, centreZ);
        path.MoveTo(edge.x, edge.y, 1);
        const RECT& r = label.GetRect();
        const int ex = path.TwipsToDevice(edge.x), ey = path.TwipsToDevice(edge.y, true);
        const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
        // The line ends at the near side of the label. From x 100 to a label spanning 120 to 160
        // the middle is 140, so it ends at 120; level with the middle, it ends there. The same
        // rule for y usually makes the end point a corner.
        const int lx = ex < midX ? r.left : ex > midX ? r.right : midX;
        const int ly = ey < midY ? r.top : ey > midY ? r.bottom : midY;
        path.LineTo(path.DeviceToTwips(lx), path.DeviceToTwips(ly, true), 1);
        path.StrokePath();
    }
    return true;
}

void LvSlice3dElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_value, &m_label, &m_separationPct, &m_heightPct, &m_elevationPct, &m_visible, &m_fillStyle,
                      &m_lineStyle, &m_shadowColor, &m_labelType, &m_labelDistance, &m_labelFont, &m_toolTip});
}

// The ids differ from those of the flat slice because two percentages and a colour are added to
// this table.
LvPropertyTarget* LvSlice3dElem::GetPropertyInterface(std::int32_t id) {
    return id == 8 ? static_cast<LvPropertyTarget*>(&m_fillStyle) : id == 9 ? static_cast<LvPropertyTarget*>(&m_lineStyle) : id == 13 ? static_cast<LvPropertyTarget*>(&m_labelFont) : nullptr;
}

bool LvSlice3dElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid)) {
        if (pid == 4) return SetClippedField(context, pid, value, 2, nullptr, &m_heightPct, FT_PERCENTAGE);
        if (pid == 5) return SetClippedField(context, pid, value, 2, nullptr, &m_elevationPct, FT_PERCENTAGE);
    }
    return LvSliceElem::SetPropertyEx(context, name, id, value);
}

// Internal and nested labels lie at the level of the slice's top face. For the rest, the rim's
// middle is taken both at the top and at the foot, as a tilted view decides which of them is the
// outline.
void LvSlice3dElem::GetLabelAnchor(LvPath& path, const LvPieDrawing& drawing, int* x, int* y, int* vcode, int* hcode) const {
    const double top = centreZ + height, m = startAngle + sweep / 2;
    const double ex = centreX + radiusX * std::sin(m), ey = centreY + radiusY * std::cos(m);
    POINT a{};
    if (m_labelType.Value() == kInternal) {
        const double fx = drawing.nestPies ? (radiusX + innerRadiusX) / 2 : 0.7 * radiusX;
        const double fy = drawing.nestPies ? (radiusY + innerRadiusY) / 2 : 0.7 * radiusY;
        a = ToDevice(path, centreX + fx * std::sin(m), centreY + fy * std::cos(m), top);
        *hcode = kPlaceCentre;
        *vcode = kPlaceMiddle;
    } else if (drawing.nestPies) {
        const POINT c = ToDevice(path, centreX, centreY, top);
        a = ToDevice(path, ex, ey, top);
        *vcode = a.y > c.y ? kPlaceAbove : a.y < c.y ? kPlaceBelow : kPlaceMiddle;
        *hcode = a.x > c.x ? kPlaceAfter : a.x < c.x ? kPlaceBefore : kPlaceCentre;
    } else {
        const POINT ct = ToDevice(path, centreX, centreY, top), cb = ToDevice(path, centreX, centreY, centreZ);
        const POINT et = ToDevice(path, ex, ey, top), eb = ToDevice(path, ex, ey, centreZ);
        // Picks the point that stands higher or lower on the screen, where the smaller y is
        // higher. At equal height the midpoint is taken.
        auto pick = [](const POINT& p, const POINT& q, bool higher) {
            if (p.y == q.y) return POINT{(p.x + q.x) / 2, p.y};
            return (p.y < q.y) == higher ? p : q;
        };
        // A rim point above the centre on the screen belongs to the far side, so the label goes
        // above the higher edge. A foot point that is level with or above the foot's centre puts
        // it halfway up the side wall; otherwise it hangs below the lower edge.
        if (et.y < ct.y) {
            a = pick(et, eb, true);
            *vcode = kPlaceAbove;
        } else if (cb.y >= eb.y) {
            a = POINT{(et.x + eb.x) / 2, (et.y + eb.y) / 2};
            *vcode = kPlaceMiddle;
        } else {
            a = pick(et, eb, false);
            *vcode = kPlaceBelow;
        }
        *hcode = a.x > ct.x ? kPlaceAfter : a.x >= cb.x ? kPlaceCentre : kPlaceBefore;
    }
    *x = a.x;
    *y = a.y;
}

// The body pass adds parts to the render list instead of painting. They appear when
// LvPie3dElem::DrawSlices or, for nested rings, DoDraw draws that list.
bool LvSlice3dElem::DrawSlice(LvPath& path, LvPieDrawing& drawing, double, int count) {
    if (drawing.slicesPass) {
        // A slice without a share of the pie (a negative or zero value) still names itself in the legend.
        path.AddLegendEntry(0, m_fillStyle, m_lineStyle, m_label.Value());
        if (sweep <= 0) return true;
        const int segments = path.IsFineOutput() ? 120 : 40;
        const LvRenderTools tools = RenderToolsOf(m_fillStyle, m_lineStyle);
        const int flags = m_fillStyle.Filled() ? 1 : 0;
        LvRenderObject& r = drawing.render;
        // Nesting is tested before the bevel, and ring wedges take no bevel;
        // LvPieChart3dElem::OnPropertiesComplete keeps the two options apart.
        if (drawing.nestPies)
            return r.AddRingWedge(path, centreX, centreY, centreZ, innerRadiusX, innerRadiusY, radiusX, radiusY, height,
                                  startAngle, sweep, tools, tools, flags, segments);
        if (!drawing.hasBevel) {
            // A lone visible slice is the whole pie and becomes a cylinder, which needs no start
            // angle or sweep. count includes visible slices with no share, so one full slice
            // beside an empty one is still built as a wedge.
            if (count == 1) return r.AddCylinder(path, centreX, centreY, centreZ, radiusX, radiusY, height, tools, tools, flags, segments);
            return r.AddWedge(path, centreX, centreY, centreZ, radiusX, radiusY, height, startAngle, sweep, tools, tools, flags, segments);
        }
        if (count == 1)
            return r.AddCylinderWithBevel(path, centreX, centreY, centreZ, radiusX, radiusY, height, tools, tools, flags, segments);
        return r.AddWedgeWithBevel(path, centreX, centreY, centreZ, radiusX, radiusY, height, startAngle, sweep,
                                   drawing.sliceEdgeBevel, tools, tools, flags, segments);
    }
    if (m_label.Value().IsEmpty() || TakesNoPart()) return true;
    int x = 0, y = 0, v = 0, h = 0;
    GetLabelAnchor(path, drawing, &x, &y, &v, &h);
    PrepareLabel(path, drawing, x, y, h, v);
    // Solid charts do not shift crowded slice labels. The rectangle is recorded all the same, so
    // that the title can keep clear of it.
    drawing.label.Layout(path, false);
    drawing.placedLabels.push_back(drawing.label.GetRect());
    if (LvPieChartElem* chart = drawing.data != nullptr ? drawing.data->GetPieChart() : nullptr)
        chart->PlacedLabels().push_back({this, drawing.label.GetRect()});
    drawing.label.IncludeInBounds(path);
    return true;
}

// ---- class objects

LvElementCls* NewPieCls(int type) {
    switch (type) {
    case ELEM_PIE_CHART_2D: return new LvTableCls<LvPieChart2dElem, LvChartCls>(type, u"Pie Chart", kPieChart2dTable);
    case ELEM_PIE_CHART_3D: return new LvTableCls<LvPieChart3dElem, LvChartCls>(type, u"Pie Chart", kPieChart3dTable);
    case ELEM_PIE_DATA_2D: return new LvTableCls<LvPie2dData, LvDataClsOf<LvPie2dData>>(type, u"Pie Data", nullptr);
    case ELEM_PIE_DATA_3D: return new LvTableCls<LvPie3dData, LvDataClsOf<LvPie3dData>>(type, u"Pie Data", nullptr);
    case ELEM_PIE_SERIES_2D: return new LvTableCls<LvPie2dElem, LvSeriesClsOf<LvPie2dElem>>(type, u"Pie Style", kPieSeriesTable);
    case ELEM_PIE_SERIES_3D: return new LvTableCls<LvPie3dElem, LvSeriesClsOf<LvPie3dElem>>(type, u"Pie Style", kPieSeriesTable);
    case ELEM_PIE_SLICE_2D: return new LvTableCls<LvSlice2dElem, LvPointCls>(type, u"Pie Slice Style", kSlice2dTable);
    case ELEM_PIE_SLICE_3D: return new LvTableCls<LvSlice3dElem, LvPointCls>(type, u"Pie Slice Style", kSlice3dTable);
    default: return nullptr;
    }
}
