/*
 * Builds and tears down the tree of data sets, series and points, and gathers legend entries and
 * value extents. Creating a child goes from the cached class object through one shared template,
 * which puts the child in its parent's list; the parent then sets the back-pointer. On the final
 * release the parent empties its list, clears those back-pointers and drops its references, so a
 * child still held elsewhere finds null instead of a dead parent.
 */
#include "plotter/data.h"

#include "plotter/app.h"
#include "plotter/chart.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Digits and the minus sign are ASCII, so widening char by char gives valid UTF-16: -7 becomes the
// two units of "-7".
CStringW Decimal(int v) {
    std::string d = std::to_string(v);
    return CStringW(std::u16string(d.begin(), d.end()));
}

// A child made by the class object for list, counted once for the list and once for the caller;
// null with message 1011/1012 (no class object) or 12028 (no element) in error when given.
template <typename Child>
Child* MakeChild(LvElementCls* cls, UINT noClass, int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error,
                 std::vector<Child*>& list) {
    if (cls == nullptr) {
        if (error != nullptr) LvPlotterApp::FormatString2(*error, noClass, Decimal(type), name);
        return nullptr;
    }
    LvElement* elem = cls->CreateElementNoThrow(name, canvas);
    // Gives back the reference CachedClass added for this call; the parent's cache keeps its own.
    cls->Release();
    auto* child = dynamic_cast<Child*>(elem);
    if (child != nullptr) {
        try {
            list.push_back(child);
        } catch (const std::bad_alloc&) {
            child = nullptr;
        }
    }
    if (child == nullptr) {
        // Reached when the element has the wrong type or the list could not grow. Either way no
        // list holds it, so the creation reference is dropped here.
        if (elem != nullptr) elem->Release();
        if (error != nullptr) LvMessageText::LoadStringW(12028, *error);
        return nullptr;
    }
    // The creation reference now belongs to the list, so the caller needs a second one.
    child->AddRef();
    return child;
}

// The cache holds one reference until the owner's destructor, and each caller gets another to
// release. A failed lookup leaves the cache null, so the next call tries again.
LvElementCls* CachedClass(LvElementCls*& cache, int type) {
    if (cache == nullptr) cache = LvPlotterApp::GetLib().GetClassObject(type);
    if (cache != nullptr) cache->AddRef();
    return cache;
}

} // namespace

LvDataElem::~LvDataElem() {
    if (m_seriesClass != nullptr) m_seriesClass->Release();
}

void LvDataElem::OnFinalRelease() {
    std::vector<LvSeriesElem*> series;
    series.swap(m_series);
    // All series are detached before the first is released, so code run by a release cannot reach
    // this data set through a sibling.
    for (LvSeriesElem* s : series) s->DetachDataSet();
    for (LvSeriesElem* s : series) s->Release();
}

LvElementCls* LvDataElem::GetSeriesClass() { return CachedClass(m_seriesClass, GetSeriesType()); }

LvSeriesElem* LvDataElem::CreateSeriesElem(const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    LvSeriesElem* series = MakeChild(GetSeriesClass(), 1011, GetSeriesType(), name, canvas, error, m_series);
    if (series != nullptr) series->m_data = this;
    return series;
}

int LvDataElem::GetValueExtent(tagDPOINT3D* minimum, tagDPOINT3D* maximum) {
    if (minimum != nullptr) *minimum = {};
    if (maximum != nullptr) *maximum = {};
    return 0;
}

int LvDataElem::GetVisibleSeriesCount() const { return GetVisibleSeriesList(nullptr); }

int LvDataElem::GetVisibleSeriesList(std::vector<LvSeriesElem*>* list) const {
    int n = 0;
    for (LvSeriesElem* s : m_series) {
        if (!s->IsVisible()) continue;
        ++n;
        if (list != nullptr) {
            // The caller must release each series it receives; a null list only counts.
            s->AddRef();
            list->push_back(s);
        }
    }
    return n;
}


LvPlotAreaElem* LvDataElem::GetPlotArea() const {
    LvChartElem* chart = GetChartGroup();
    return chart != nullptr ? chart->GetPlotArea() : nullptr;
}

LvVec3d LvDataElem::MapPoint(LvPath& path, const LvVec3d& point) const {
    LvVec3d p = point;
    if (LvPlotAreaElem* area = GetPlotArea()) area->MapDataPoint(path, p);
    return p;
}

int LvBarData::SetBarWidthPct(int pct) {
    if (pct < 1 || pct > 100) return 0;
    m_barWidthPct = pct;
    return 1;
}

LvSeriesElem::~LvSeriesElem() {
    if (m_pointClass != nullptr) m_pointClass->Release();
}

void LvSeriesElem::OnFinalRelease() {
    std::vector<LvPointElem*> points;
    points.swap(m_points);
    for (LvPointElem* p : points) p->DetachSeries();
    for (LvPointElem* p : points) p->Release();
}

LvElementCls* LvSeriesElem::GetPointClass() { return CachedClass(m_pointClass, GetPointType()); }

LvPointElem* LvSeriesElem::CreatePointElem(const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    LvPointElem* point = MakeChild(GetPointClass(), 1012, GetPointType(), name, canvas, error, m_points);
    if (point != nullptr) point->m_series = this;
    return point;
}

int LvSeriesElem::GetVisiblePointCount() const {
    return static_cast<int>(std::count_if(m_points.begin(), m_points.end(), [](const LvPointElem* p) { return p->IsVisible(); }));
}

void LvSeriesElem::ReplacePoints(const std::vector<LvPointElem*>& order) {
    // Counting the new order first keeps alive a point that only the old list holds: its count
    // goes 1, 2, then back to 1.
    for (LvPointElem* p : order) p->AddRef();
    std::vector<LvPointElem*> old;
    old.swap(m_points);
    for (LvPointElem* p : old) p->Release();
    m_points = order;
}

int LvLegendData::AddLegendEntry(int kind, const LvBrushObj& brush, const LvPenObj& pen, const CStringW& text) {
    if (static_cast<int>(m_entries.size()) >= kMaxEntries) {
        // Below the limit repeats are stored like other entries. At 128 entries a repeat is turned
        // away without raising the refused count.
        const bool held = std::any_of(m_entries.begin(), m_entries.end(),
                                      [&](const LvLegendEntry& e) { return e.Repeats(kind, text, brush, pen); });
        if (!held) ++m_refused;
        return -1;
    }
    try {
        LvLegendEntry e;
        e.kind = kind;
        e.text = text;
        e.brush = brush;
        e.pen = pen;
        m_entries.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(m_entries.size()) - 1;
}

// The points may be any two opposite corners: y values 0 and -5 give a low of -5 and a high of 0.
// The count is of boxes, not points.
int AccumulateValueExtent(const tagDPOINT3D& a, const tagDPOINT3D& b, tagVALUEEXTENT& e) {
    const tagDPOINT3D lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const tagDPOINT3D hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    // The first box replaces the initial zeros, which would otherwise stretch a range of 5 to 9
    // down to 0.
    if (e.count == 0) {
        e.minimum = lo;
        e.maximum = hi;
        e.count = 1;
        return 1;
    }
    e.minimum = {std::min(e.minimum.x, lo.x), std::min(e.minimum.y, lo.y), std::min(e.minimum.z, lo.z)};
    e.maximum = {std::max(e.maximum.x, hi.x), std::max(e.maximum.y, hi.y), std::max(e.maximum.z, hi.z)};
    ++e.count;
    return 1;
}
