/*
 * Draws a chart of upright boxes, one for each point of each visible series, and holds the
 * property tables and class objects for its chart, data, series and column elements. ForEachColumn
 * is the shared walk: it fills a record for each column and hands it to a callback, which either
 * gathers the value extent or draws the box. DoDraw sets the view and lighting first, picks the
 * direction of the walk from projected depths so that nearer columns cover farther ones, and then
 * adds the legend entries. Series indexes count visible series only, and a callback that answers 0
 * ends the walk.
 */
#include "plotter/column.h"

#include "plotter/elementcls.h"
#include "plotter/renderlist.h"

#include <algorithm>
#include <cmath>

namespace {

// The second number of a row is the property id that SetPropertyEx and GetProperty test. The rows
// stand in the same order as the fields listed in GetPropertyFields, so change both together.
constexpr tagPROPINITDATA kChartTable[] = {
    {31647, 1, FT_LOCATION, 4101}, {31639, 2, FT_NUMBER, 5},   {31845, 3, FT_NUMBER, 5},  {31831, 4, FT_NUMBER, 5},
    {31830, 5, FT_BOOLEAN, 11},    {31832, 6, FT_BOOLEAN, 11}, {31638, 7, FT_BOOLEAN, 11}, {31657, 8, FT_TEXT, 30},
};
constexpr tagPROPINITDATA kSeriesTable[] = {
    {31688, 1, FT_TEXT, 30}, {31816, 2, FT_PERCENTAGE, 5}, {31638, 3, FT_BOOLEAN, 11}, {31657, 4, FT_TEXT, 30}};
// Row order follows GetPropertyFields, not the ids: the tooltip comes last in both places yet
// keeps id 5, while the three sub-objects have ids 6, 7 and 9, which GetPropertyInterface answers
// to.
constexpr tagPROPINITDATA kColumnTable[] = {
    {31646, 1, FT_NUMBER, 5},    {31688, 2, FT_TEXT, 30},     {31816, 3, FT_PERCENTAGE, 5}, {31638, 4, FT_BOOLEAN, 11},
    {31818, 6, FT_SUBOBJECT, 9}, {31817, 7, FT_SUBOBJECT, 9}, {31815, 8, FT_NUMBER, 5},     {31819, 9, FT_SUBOBJECT, 9},
    {31657, 5, FT_TEXT, 30},
};

// Carries DoDraw's state through the untyped callback context. It owns nothing, so its pointers
// need to last only as long as the walk.
struct DrawRecord {
    LvPath* path;
    const LvXYZColData* data;
    std::uint16_t flags;
    tagCOLUMNLAYOUT category;
    tagCOLUMNLAYOUT series;
    LvRenderObject* solids;
};

// The series index counts visible series, as in ForEachColumn, so both must use the same list. The
// answer is borrowed: the series references are dropped before returning, and the caller must not
// release the column. Null means an index out of range or a point of another type.
LvXYZCol3dElem* ColumnAt(const LvXYZColData& data, int seriesIndex, int pointIndex) {
    std::vector<LvSeriesElem*> visible;
    data.GetVisibleSeriesList(&visible);
    LvXYZCol3dElem* c = nullptr;
    if (seriesIndex >= 0 && seriesIndex < static_cast<int>(visible.size())) {
        const auto& points = visible[static_cast<std::size_t>(seriesIndex)]->GetPointList();
        if (pointIndex >= 0 && pointIndex < static_cast<int>(points.size()))
            c = dynamic_cast<LvXYZCol3dElem*>(points[static_cast<std::size_t>(pointIndex)]);
    }
    for (LvSeriesElem* s : visible) s->Release();
    return c;
}

// Turns one column record into a box: its footprint is centred on the point and series indexes,
// its two corners are mapped through the axes, and the result is drawn at once. With width 0.8 and
// no shift or offset, point 2 spans 1.6 to 2.4 on the category axis.
int DrawColumn(const tagCOLUMNINFO* info, void* context) {
    auto* rec = static_cast<DrawRecord*>(context);
    const tagCOLUMNLAYOUT& c = rec->category;
    const tagCOLUMNLAYOUT& f = rec->series;
    const double x0 = info->seriesIndex * c.shift + info->xHigh + c.offset - c.width / 2, x1 = x0 + c.width;
    const double s0 = info->seriesIndex * f.shift + f.offset + info->seriesHigh - f.width / 2, s1 = s0 + f.width;
    LvVec3d a = rec->data->MapPoint(*rec->path, LvVec3d{x0, s0, info->valueLow});
    LvVec3d b = rec->data->MapPoint(*rec->path, LvVec3d{x1, s1, info->valueHigh});
    if (LvPlotAreaElem* area = rec->data->GetPlotArea()) {
        const double* g = area->graphBox;
        // A span that merely touches the edge counts as outside, but one without width is kept on
        // the edge itself. Against limits of -0.5 and 0.5, a span from 0.5 to 0.6 is dropped and a
        // single position at 0.5 stays.
        auto outside = [](double p, double q, double lo, double hi) {
            if (p != q) return std::min(p, q) >= hi || std::max(p, q) <= lo;
            return p < lo || p > hi;
        };
        // A skipped column still answers 1, because 0 would end the walk and lose the columns
        // after it.
        if (outside(a.x, b.x, g[0], g[1]) || outside(a.y, b.y, g[2], g[3])) return 1;
    }
    // Heights are cut to the unit cube rather than dropped, so a column from -0.5 to 0.9 is drawn
    // up to 0.5.
    a.z = std::clamp(a.z, -0.5, 0.5);
    b.z = std::clamp(b.z, -0.5, 0.5);
    // A negative value or a reversed value axis can put the mapped base above the top.
    if (a.z > b.z) std::swap(a.z, b.z);
    if (rec->flags & 1u) {
        LvXYZCol3dElem* col = ColumnAt(*rec->data, info->seriesIndex, info->pointIndex);
        const LvRenderTools tools = col != nullptr ? RenderToolsOf(col->FillStyle(), col->LineStyle())
                                                   : RenderToolsOf(LvBrushObj(RGB(192, 192, 192)), LvPenObj());
        // Each column alone through the render list, so its faces hide each other and are lit.
        rec->solids->ResetRenderList();
        // A reversed axis can map the low corner to the larger x or y, hence the minimum and
        // maximum here; z is already in order.
        rec->solids->AddBox(*rec->path, std::min(a.x, b.x), std::min(a.y, b.y), a.z, std::max(a.x, b.x), std::max(a.y, b.y), b.z,
                            tools, 1);
        rec->solids->DrawRenderList(*rec->path);
    }
    return 1;
}

// Passes on both ends of the column, so the base at 0 counts towards the extent along with the
// value: a lone column of 9 covers 0 to 9.
int Accumulate(const tagCOLUMNINFO* info, void* context) {
    return AccumulateValueExtent(tagDPOINT3D{info->xLow, info->seriesLow, info->valueLow},
                                 tagDPOINT3D{info->xHigh, info->seriesHigh, info->valueHigh},
                                 *static_cast<tagVALUEEXTENT*>(context));
}

} // namespace

void LvXYZColChartElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_location, &m_width, &m_height, &m_depth, &m_lightSource, &m_showLegend, &m_visible, &m_toolTip});
}

bool LvXYZColChartElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid)) {
        // Width and height go through SetSize, which takes a name; it is looked up from the
        // resolved id so that it fits the property whichever way the caller named it.
        if (pid == 2 || pid == 3) {
            CStringW known;
            GetClassInfoW()->GetPropertyName(pid, known);
            return SetSize(context, known, pid, value, pid == 2 ? m_width : m_height);
        }
        if (pid == 4) {
            // Depth is read as a percentage although its row says number.
            LvSFPercentage fraction;
            // The value is read into a local first, so a rejected one leaves the depth as it was.
            if (!SetClippedField(context, pid, value, 6, nullptr, &fraction, FT_PERCENTAGE)) return false;
            m_depth.SetValue(fraction.Value());
            return true;
        }
    }
    return LvChartElem::SetPropertyEx(context, name, id, value);
}

bool LvXYZColChartElem::GetProperty(std::int32_t id, LvFieldVariant& out) {
    // Mirrors SetPropertyEx, so the depth is given back as a percentage too.
    if (id == 4) {
        out.SetPercentage(m_depth.Value());
        return true;
    }
    return LvChartElem::GetProperty(id, out);
}

// Without a location nothing is placed and the world depth keeps its earlier value. Otherwise the
// depth is the world x distance between the location and a point shifted by the depth, so the
// location itself cancels out.
void LvXYZColChartElem::OnPropertiesComplete(LvPropertyContext* context) {
    if (!PlaceFromLocation(context)) return;
    LvPropertyContext local;
    LvPropertyContext& ctx = context != nullptr ? *context : local;
    const LvWPoint at = m_location.Value();
    LvWPoint a, b;
    ctx.TransformToWorld(GetCanvas(), LvWPoint{at.x + m_depth.Value(), at.x + m_depth.Value()}, a, true);
    ctx.TransformToWorld(GetCanvas(), at, b, true);
    m_depthWorld = std::abs(a.x - b.x);
}

// Accepts 1 to 100; anything else answers 0 and keeps the present share.
int LvXYZColData::SetBarDepthPct(int pct) {
    if (pct < 1 || pct > 100) return 0;
    m_barDepthPct = pct;
    return 1;
}

// Visits the columns series by series. The first visible series sets the number of points: lengths
// of 3 and 5 give 3 columns each, and an empty first series ends the walk with 0. With a callback
// the answer is its last result, or 0 once it stops the walk; without one it is the number of
// columns.
int LvXYZColData::ForEachColumn(bool reversePoints, bool reverseSeries, LvColumnCallback callback, void* context) const {
    std::vector<LvSeriesElem*> visible;
    const int n = GetVisibleSeriesList(&visible);
    // GetVisibleSeriesList hands out counted references, so each return after a non-empty list
    // must go through this.
    auto release = [&] {
        for (LvSeriesElem* s : visible) s->Release();
    };
    if (n == 0) return 0;
    const int m = static_cast<int>(visible[0]->GetPointList().size());
    if (m == 0) {
        release();
        return 0;
    }
    tagCOLUMNINFO info;
    info.flags = 4;
    int answer = 0, columns = 0;
    for (int k = 0; k < n; ++k) {
        const int si = reverseSeries ? n - 1 - k : k;
        const auto& points = visible[static_cast<std::size_t>(si)]->GetPointList();
        // A shorter series gives only the points it has.
        const int count = std::min(m, static_cast<int>(points.size()));
        info.pointsDone = 0;
        for (int j = 0; j < count; ++j) {
            // Reversing changes only the order of visits; the record still carries the true index,
            // so a column keeps its place on the axes.
            const int pi = reversePoints ? count - 1 - j : j;
            const auto* col = dynamic_cast<const LvXYZCol3dElem*>(points[static_cast<std::size_t>(pi)]);
            info.pointIndex = pi;
            info.seriesIndex = si;
            info.xLow = info.xHigh = pi;
            info.seriesLow = info.seriesHigh = si;
            info.valueLow = 0;
            // A point of another type is still visited, as a column of value 0.
            info.valueHigh = col != nullptr ? col->GetValue() : 0.0;
            info.flags = static_cast<std::uint16_t>(info.flags & ~8u);
            ++columns;
            if (callback != nullptr) {
                answer = callback(&info, context);
                if (answer == 0) {
                    release();
                    return 0;
                }
            }
            ++info.pointsDone;
        }
        ++info.seriesDone;
    }
    release();
    return callback != nullptr ? answer : columns;
}

// Either pointer may be null. When the walk answers 0, the outputs that were given are zeroed
// instead of being left unset.
int LvXYZColData::GetValueExtent(tagDPOINT3D* minimum, tagDPOINT3D* maximum) {
    tagVALUEEXTENT e;
    if (ForEachColumn(false, false, Accumulate, &e) == 0) {
        if (minimum != nullptr) *minimum = {};
        if (maximum != nullptr) *maximum = {};
        return 0;
    }
    if (minimum != nullptr) *minimum = e.minimum;
    if (maximum != nullptr) *maximum = e.maximum;
    return e.count;
}

void LvXYZColData::GetColumnLayout(tagCOLUMNLAYOUT& category, tagCOLUMNLAYOUT& series) const {
    // Shares above 100 count as 100, so 150 gives 1.0 and 60 gives 0.6 of a slot.
    const double c = std::min(m_barWidthPct, 100) / 100.0, f = std::min(m_barDepthPct, 100) / 100.0;
    category = tagCOLUMNLAYOUT{c, 0, f, 0, c};
    series = tagCOLUMNLAYOUT{f, 0, c, 0, f};
}

int LvXYZColData::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    // The view has to be in place before the depths below are projected, as they decide the
    // drawing order.
    if (LvPlotAreaElem* area = GetPlotArea()) area->ApplyView(path);
    path.IncludeWorldBox(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
    LvRenderObject solids;
    auto* chart = dynamic_cast<LvXYZColChartElem*>(GetGroup());
    if (chart == nullptr || chart->HasLightSource())
        solids.SetLighting(path, tagLIGHTSOURCE{-0.58, -0.58, -0.58, 0.3, 0.5, 0.1, 2});
    DrawRecord rec{&path, this, 3, {}, {}, &solids};
    GetColumnLayout(rec.category, rec.series);
    // Larger depths lie nearer the viewer: each direction is walked from its far end. The
    // directions are taken through the axes' mapping, so a reversed axis (the series axis lists its
    // first series at the back) turns its walk round as well.
    auto depth = [&](double x, double y) {
        const LvVec3d w = MapPoint(path, LvVec3d{x, y, 0});
        return path.ProjectDepth(w.x, w.y, w.z);
    };
    // Compares one step along each direction with the origin. If the origin projects to 100, the
    // next point to 80 and the next series to 130, points are walked backwards and series
    // forwards, so the nearest column is drawn last. Equal depths keep the forward order.
    const std::int32_t d0 = depth(0, 0), dx = depth(1, 0), dy = depth(0, 1);
    ForEachColumn(dx < d0, dy < d0, DrawColumn, &rec);
    // One legend entry a series, in the colours of its first column; a series without columns is
    // named all the same, in a column's own colours.
    std::vector<LvSeriesElem*> visible;
    GetVisibleSeriesList(&visible);
    const LvXYZCol3dElem plain;
    for (LvSeriesElem* s : visible) {
        const auto& points = s->GetPointList();
        // Null for an empty series and also when the first point is of another type; both fall
        // back to the plain column's styles.
        const LvXYZCol3dElem* first = points.empty() ? nullptr : dynamic_cast<LvXYZCol3dElem*>(points.front());
        if (first == nullptr) first = &plain;
        CStringW text;
        if (s->GetLabelText(text))
            path.AddLegendEntry(0, first->FillStyle(), first->LineStyle(), text.IsEmpty() ? s->GetName() : text);
        // Gives back the reference from GetVisibleSeriesList, only after the series' styles and
        // name have been used.
        s->Release();
    }
    SaveBoundingRect(path);
    return 1;
}

void LvXYZColSeries3dElem::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_label, &m_widthPct, &m_visible, &m_toolTip}); }

bool LvXYZColSeries3dElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid) && pid == 2)
        return SetClippedField(context, pid, value, 6, nullptr, &m_widthPct, FT_PERCENTAGE);
    return LvSeriesElem::SetPropertyEx(context, name, id, value);
}

void LvXYZCol3dElem::GetPropertyFields(LvFieldVector& fields) {
    fields.SetFields({&m_value, &m_label, &m_widthPct, &m_visible, &m_fillStyle, &m_lineStyle, &m_labelDistance,
                      &m_labelFont, &m_toolTip});
}

bool LvXYZCol3dElem::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) {
    std::int32_t pid = 0;
    if (ResolvePropertyId(name, id, pid)) {
        if (pid == 1) return SetClippedField(context, pid, value, 2, &m_value, nullptr, FT_NUMBER);
        if (pid == 3) return SetClippedField(context, pid, value, 6, nullptr, &m_widthPct, FT_PERCENTAGE);
    }
    return LvPointElem::SetPropertyEx(context, name, id, value);
}

// Ids 6, 7 and 9 are the sub-object rows of the column table. The answer points into this element,
// so it must not outlive it.
LvPropertyTarget* LvXYZCol3dElem::GetPropertyInterface(std::int32_t id) {
    return id == 6 ? static_cast<LvPropertyTarget*>(&m_fillStyle) : id == 7 ? static_cast<LvPropertyTarget*>(&m_lineStyle) : id == 9 ? static_cast<LvPropertyTarget*>(&m_labelFont) : nullptr;
}

// Converts the label distance to world units once the properties are set, using a default context
// when none is given.
void LvXYZCol3dElem::OnPropertiesComplete(LvPropertyContext* context) {
    LvPropertyContext local;
    m_labelDistanceWorld = (context != nullptr ? *context : local).TransformToWorld(GetCanvas(), m_labelDistance.Value());
}

// Answers a newly allocated class object, or null for a type that is not one of the four column
// kinds. The data class has no property table.
LvElementCls* NewColumnCls(int type) {
    switch (type) {
    case ELEM_XYZCOL_CHART_3D: return new LvTableCls<LvXYZColChartElem, LvChartCls>(type, u"Column Chart", kChartTable);
    case ELEM_XYZCOL_DATA_3D: return new LvTableCls<LvXYZColData, LvDataClsOf<LvXYZColData>>(type, u"Column Data", nullptr);
    case ELEM_XYZCOL_SERIES_3D: return new LvTableCls<LvXYZColSeries3dElem, LvSeriesClsOf<LvXYZColSeries3dElem>>(type, u"Column Series Style", kSeriesTable);
    case ELEM_XYZCOL_POINT_3D: return new LvTableCls<LvXYZCol3dElem, LvPointCls>(type, u"Column Style", kColumnTable);
    default: return nullptr;
    }
}
