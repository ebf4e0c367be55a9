/*
 * Lays out and draws a chart whose plot area, axes, data sets and legend are child nodes. The
 * chart finds children by scanning its child list, and a data set names its axes by position among
 * those of one alignment. Drawing first works out axis scales from the data extents, then draws
 * frame, axes, data and legend through a shared path that carries the currently selected axes. The
 * plot area works in a cube from -0.5 to 0.5 and holds the view that maps it to the device.
 * Painting to a device context runs the drawing twice if a legend shows: once to collect and
 * measure its entries, then with room reserved for it.
 */
#include "plotter/chart.h"
#include "plotter/legend.h"

#include "plotter/app.h"
#include "plotter/renderlist.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

// Decimal digits and the minus sign are ASCII, so widening char by char gives the correct UTF-16
// text.
CStringW Decimal(int v) {
    std::string d = std::to_string(v);
    return CStringW(std::u16string(d.begin(), d.end()));
}


// The element of a creation, added as a child of chart; null (with message 12028) otherwise.
template <typename T>
T* AdoptChild(LvChartElem& chart, LvElementCls* cls, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    LvElement* elem = cls->CreateElementNoThrow(name, canvas);
    // The class object is needed just for this one creation, so its reference is dropped whether
    // or not an element came back.
    cls->Release();
    // A failed creation and an element of the wrong type both end here as a null child, so they
    // share the failure path below, which releases whatever was created. On success the creation
    // reference is not released here.
    T* child = dynamic_cast<T*>(elem);
    if (child != nullptr && chart.AddChild(child)) return child;
    if (elem != nullptr) elem->Release();
    if (error != nullptr) LvMessageText::LoadStringW(12028, *error);
    return nullptr;
}

} // namespace

// ---- plot area

LvPlotAreaElem::LvPlotAreaElem() = default;

// Stores the layout and resets the z range of the graph box to suit it: flat for 1 and 4, a thin
// slab for 3, the upper half for 5, full depth for 2 and 6. The x and y ranges stay as they were.
// A layout outside 1 to 6 changes nothing and returns false.
bool LvPlotAreaElem::SetLayout(int layout) {
    if (layout < 1 || layout > 6) return false;
    m_layout = layout;
    switch (layout) {
    case 1:
    case 4: graphBox[4] = graphBox[5] = 0.0; break;
    case 3: graphBox[4] = -0.125, graphBox[5] = 0.125; break;
    case 5: graphBox[4] = 0.0, graphBox[5] = 0.5; break;
    default: graphBox[4] = -0.5, graphBox[5] = 0.5; break;
    }
    return true;
}

// Depends on m_layout, so the layout must be set first. Origin, scales and distance are read and
// written back unchanged; the three angles are replaced, and the two low flag bits end up both set
// for layouts 2, 3, 5 and 6 and both clear for 1 and 4.
void LvPlotAreaElem::SetDefaultRotation() {
    tagOBJPOS v;
    GetObjectPosition(&v);
    v.angle0 = v.angle1 = v.angle2 = 0;
    v.flags = static_cast<std::uint16_t>((v.flags | 2u) & ~1u);
    switch (m_layout) {
    case 2:
    case 6:
        v.angle0 = -70;
        v.angle2 = 50;
        v.flags |= 3u;
        break;
    case 3: v.flags |= 3u; break;
    case 5:
        v.angle0 = -70;
        v.flags |= 3u;
        break;
    default: v.flags = static_cast<std::uint16_t>(v.flags & ~3u); break;
    }
    SetObjectPosition(&v);
}

// Accepts null, in which case nothing is copied and the result is still true; SetObjectPosition
// treats null the same way.
bool LvPlotAreaElem::GetObjectPosition(tagOBJPOS* out) const {
    if (out != nullptr) *out = m_position;
    return true;
}

bool LvPlotAreaElem::SetObjectPosition(const tagOBJPOS* in) {
    if (in != nullptr) m_position = *in;
    return true;
}

// Fits the largest view of proportion a to b into the rectangle, centred, with depth c in the same
// units. It expects top to be larger than bottom, since the height is taken as top minus bottom.
void LvPlotAreaElem::FitView(const RECT& r, tagOBJPOS& v, int a, int b, int c) {
    v.originX = (r.left + r.right) / 2;
    v.originY = (r.top + r.bottom) / 2;
    v.distance = 20160;
    const int w = r.right - r.left, h = r.top - r.bottom;
    int d = 0;
    // Cross-multiplied comparison of w/a with h/b, which avoids rounding: the tighter side sets
    // the scale. For a rectangle 8640 wide and 5760 high with a = b = 2 and c = 1, 17280 < 11520
    // is false, so the height rules: scaleY = 5760, scaleX = 2 * 5760 / 2 = 5760, d = 5760 and
    // scaleZ = 2880.
    if (b * w < a * h) {
        v.scaleX = w;
        v.scaleY = b * w / a;
        d = c * w;
    } else {
        v.scaleY = h;
        v.scaleX = a * h / b;
        d = c * (a * h / b);
    }
    v.scaleZ = d / a;
}

// Sets origin, distance and scales from the rectangle and leaves the angles and flags of v alone.
// A null rectangle means the default one; a layout outside 1 to 6 leaves v untouched.
void LvPlotAreaElem::PlaceView(int layout, const RECT* rect, tagOBJPOS& v) {
    // RECT fields carry {x1, y1, x2, y2}: y1 (top) is the lower edge, the larger value.
    const RECT r = rect != nullptr ? *rect : RECT{0, 0, 8640, -5760};
    if (layout < 1 || layout > 6) return;
    // These layouts stretch to fill the rectangle instead of keeping a proportion: the default one
    // gives scaleX 8640, scaleY 5760 and scaleZ equal to scaleX. The others go through FitView,
    // and layout 6 gets half the depth of its width.
    if (layout == 1 || layout == 3) {
        v.originX = (r.left + r.right) / 2;
        v.originY = (r.top + r.bottom) / 2;
        v.distance = 20160;
        v.scaleX = std::abs(r.right - r.left);
        v.scaleY = std::abs(r.top - r.bottom);
        v.scaleZ = v.scaleX;
        return;
    }
    if (layout == 6) FitView(r, v, 2, 2, 1);
    else FitView(r, v, 1, 1, 1);
}

// Wall mode 3 is the thick, shaded frame that DrawBoxFrame and GetFrameExtent test for; 1 is the
// plain one. Layouts without walls of this kind refuse the change.
bool LvPlotAreaElem::SetShadedFrame(bool shaded) {
    if (m_layout != 2 && m_layout != 3 && m_layout != 6) return false;
    m_wallMode.SetValue(shaded ? 3 : 1);
    return true;
}

bool LvPlotAreaElem::SetFrameThickness(std::int16_t t) {
    // Zero switches the shaded mode off and keeps the stored wall size. A nonzero thickness stores
    // the size but does not switch the mode on; that takes SetShadedFrame(true).
    if (t == 0) return SetShadedFrame(false);
    if (m_layout != 2 && m_layout != 3 && m_layout != 6) return false;
    wallSize.SetValue(t);
    return true;
}

bool LvPlotAreaElem::SetShowWalls(bool show) {
    if (m_layout != 2 && m_layout != 3 && m_layout != 6) return false;
    m_showWalls.SetValue(show);
    return true;
}

void LvPlotAreaElem::ApplyView(LvPath& path) const {
    tagOBJPOS v;
    if (!GetObjectPosition(&v)) return;
    path.SetProjection(v);
}

// The graph box is ordered xmin, xmax, ymin, ymax, zmin, zmax, and points exactly on a face count
// as inside.
bool LvPlotAreaElem::IsInsideGraphBox(const LvVec3d& p) const {
    return p.x >= graphBox[0] && p.x <= graphBox[1] && p.y >= graphBox[2] && p.y <= graphBox[3] && p.z >= graphBox[4] &&
           p.z <= graphBox[5];
}

void LvPlotAreaElem::GetPlainFrameBox(double zTop, double zBottom, LvVec3d& lo, LvVec3d& hi) const {
    lo = {-0.5, -0.5, zBottom};
    hi = {0.5, 0.5, zTop};
}

void LvPlotAreaElem::GetThickFrameBox(double zTop, double zBottom, LvVec3d& lo, LvVec3d& hi) const {
    // This path has no canvas or device context; it exists to work out from the stored view which
    // planes of the cube are the back ones.
    LvPath probe(nullptr, nullptr);
    probe.SetProjection(m_position);
    const LvProjection& p = probe.GetProjection();
    // Wall thickness is divided by the view's scale to express it in cube units. The divisor is
    // kept at 1 or more so that a zero scale cannot divide by zero.
    const double tx = wallSize.Value() / std::max(m_position.scaleX, 1), ty = wallSize.Value() / std::max(m_position.scaleY, 1),
                 tz = wallSize.Value() / std::max(m_position.scaleZ, 1);
    // The walls grow outward on the back side alone: with the back plane at x = 0.5 the high end
    // moves to 0.5 + tx and the low end stays at -0.5. The floor adds its thickness below zBottom,
    // and the top gains nothing.
    lo = {p.backPlaneX == 0.5 ? -0.5 : -0.5 - tx, p.backPlaneY == 0.5 ? -0.5 : -0.5 - ty, zBottom - tz};
    hi = {p.backPlaneX == 0.5 ? 0.5 + tx : 0.5, p.backPlaneY == 0.5 ? 0.5 + ty : 0.5, zTop};
}

// Bounds the frame in cube units, thick walls included, then pads each side by 0.025. Layouts 1
// and 4 keep zTop and zBottom at 0, so their box runs from (-0.525, -0.525, -0.025) to (0.525,
// 0.525, 0.025).
void LvPlotAreaElem::GetFrameExtent(LvVec3d& lo, LvVec3d& hi) const {
    double zTop = 0, zBottom = 0;
    if (m_layout == 2 || m_layout == 6) zTop = 0.5, zBottom = -0.5;
    else if (m_layout == 3) zTop = 0.125, zBottom = -0.125;
    else if (m_layout == 5) zTop = 0.5, zBottom = 0.0;
    if ((m_layout == 2 || m_layout == 3 || m_layout == 6) && m_wallMode.Value() == 3) GetThickFrameBox(zTop, zBottom, lo, hi);
    else GetPlainFrameBox(zTop, zBottom, lo, hi);
    lo = {lo.x - 0.025, lo.y - 0.025, lo.z - 0.025};
    hi = {hi.x + 0.025, hi.y + 0.025, hi.z + 0.025};
}

namespace {

// Adds up the slots taken by the data sets that come before this one in child order. With slot
// counts 1, 2 and 1 the third set starts at 3. A set not found in the chart gets the total of all
// sets, and an area outside a chart gets 0.
int SlotOffset(const LvPlotAreaElem& area, const LvDataElem* data, bool horizontal) {
    const LvChartElem* chart = area.GetChartGroup();
    if (chart == nullptr) return 0;
    int sum = 0;
    for (int i = 0; i < chart->GetDataCount(); ++i) {
        const LvDataElem* d = chart->GetData(i);
        if (d == data) break;
        sum += horizontal ? d->Get2dHorizontalSlotCount() : d->Get2dVerticalSlotCount();
    }
    return sum;
}

} // namespace

int LvPlotAreaElem::GetHorizontalSlotOffset(const LvDataElem* data) const { return SlotOffset(*this, data, true); }
int LvPlotAreaElem::GetVerticalSlotOffset(const LvDataElem* data) const { return SlotOffset(*this, data, false); }

// Turns data values into cube coordinates in place, using whichever axes the path has selected at
// that moment, so the chart must have called SelectAxes for the data set first.
void LvPlotAreaElem::MapDataPoint(const LvPath& path, LvVec3d& p) const {
    const LvProjection& proj = path.GetProjection();
    // A coordinate with an axis goes through that axis's mapping; one without sits on the back plane.
    if (m_layout == 4) {
        // Layout 4 ignores the axes and puts the point at the centre of the plot.
        p.x = p.y = 0;
    } else {
        p.x = path.xAxis != nullptr ? path.xAxis->dMap(p.x) : proj.backPlaneX;
        p.y = path.yAxis != nullptr ? path.yAxis->dMap(p.y) : proj.backPlaneY;
    }
    if (m_layout == 2 || m_layout == 6) {
        p.z = path.zAxis != nullptr ? path.zAxis->dMap(p.z) : proj.backPlaneZ;
    } else {
        p.z = 0;
    }
}

// Resets x and y to the full -0.5 to 0.5 range, odd entries being the upper bounds, while z keeps
// what SetLayout chose. In layout 1 the axes present on the path may then change x and y.
void LvPlotAreaElem::UpdateGraphBox(const LvPath& path) {
    const double z0 = graphBox[4], z1 = graphBox[5];
    for (int i = 0; i < 6; ++i) graphBox[i] = i % 2 ? 0.5 : -0.5;
    graphBox[4] = z0;
    graphBox[5] = z1;
    if (m_layout != 1) return;
    if (path.xAxis != nullptr) path.xAxis->GetGraphExtent(&graphBox[0], &graphBox[1]);
    if (path.yAxis != nullptr) path.yAxis->GetGraphExtent(&graphBox[2], &graphBox[3]);
}

// Must be paired with EndGraphClip while the layout stays the same: both test for layouts 1 and 4,
// and a change between them would leave a saved clip without its restore, or the reverse.
void LvPlotAreaElem::BeginGraphClip(LvPath& path) const {
    if (m_layout != 1 && m_layout != 4) return;
    path.SaveClip();
    path.ClipWorldRect(graphBox[0], graphBox[2], graphBox[1], graphBox[3], axesInFront.Value());
}

void LvPlotAreaElem::EndGraphClip(LvPath& path) const {
    if (m_layout == 1 || m_layout == 4) path.RestoreClip();
}

void LvPlotAreaElem::IncludeGraphRect(LvPath& path) const { path.IncludeWorldRect(graphBox[0], graphBox[2], graphBox[1], graphBox[3]); }

void LvPlotAreaElem::DrawFlatFrame(LvPath& path) {
    // A hidden frame still adds its rectangle to the path's extent, so the area is measured at the
    // same place whether or not the frame shows.
    if (!m_showFrame.Value()) {
        path.IncludeWorldRect(graphBox[0], graphBox[2], graphBox[1], graphBox[3]);
        return;
    }
    path.SetBrushObj(frameBrush);
    path.SetPenObj(framePen);
    path.SetEffectOutside(1);
    path.DrawRectangle(graphBox[0], graphBox[2], graphBox[1], graphBox[3]);
}

// Builds the floor slab and the two back walls as one solid. Inner corners are vertices 0 to 3 at
// the bottom and 4 to 7 at the top; the outer corners follow in the same order as 8 to 15. Returns
// false as soon as the list refuses vertices or a polygon, and then nothing is drawn.
bool LvPlotAreaElem::BuildShadedWalls(LvPath& path, LvRenderObject& list, double zTop, double zBottom) {
    const LvRenderTools tools = RenderToolsOf(frameBrush, framePen);
    const std::uint8_t filled = frameBrush.Filled() ? 1 : 0;
    const LvProjection& p = path.GetProjection();
    const double tx = wallSize.Value() / std::max(p.scaleX, 1), ty = wallSize.Value() / std::max(p.scaleY, 1),
                 tz = wallSize.Value() / std::max(p.scaleZ, 1);
    // Only the side where the back plane lies is pushed outward. On the opposite side the outer
    // corner has the same coordinate as the inner one, which closes the solid with a flat edge.
    const double ox1 = p.backPlaneX == 0.5 ? -0.5 : -0.5 - tx, ox2 = p.backPlaneX == 0.5 ? 0.5 + tx : 0.5;
    const double oy1 = p.backPlaneY == 0.5 ? -0.5 : -0.5 - ty, oy2 = p.backPlaneY == 0.5 ? 0.5 + ty : 0.5;
    const double v[16][3] = {
        {-0.5, -0.5, zBottom}, {0.5, -0.5, zBottom}, {0.5, 0.5, zBottom}, {-0.5, 0.5, zBottom},
        {-0.5, -0.5, zTop},    {0.5, -0.5, zTop},    {0.5, 0.5, zTop},    {-0.5, 0.5, zTop},
        {ox1, oy1, zBottom - tz}, {ox2, oy1, zBottom - tz}, {ox2, oy2, zBottom - tz}, {ox1, oy2, zBottom - tz},
        {ox1, oy1, zTop},      {ox2, oy1, zTop},     {ox2, oy2, zTop},    {ox1, oy2, zTop}};
    // The polygons below use local corner numbers 0 to 15; adding the vertex count from before the
    // insertion turns them into list indexes, so the list need not be empty.
    const std::int32_t base = static_cast<std::int32_t>(list.VertexCount());
    if (!list.AddVertices(path, v, 16)) return false;
    using Poly = std::vector<int>;
    std::vector<Poly> polys;
    const bool bx = p.backPlaneX == 0.5, by = p.backPlaneY == 0.5;
    // Inner and outer face of the floor, then an inner and outer pair for each back wall. The
    // vertex order sets the way a face looks, so a new face has to follow the same winding.
    polys.push_back({0, 3, 2, 1});
    polys.push_back({8, 9, 10, 11});
    if (bx) polys.insert(polys.end(), {{1, 2, 6, 5}, {9, 13, 14, 10}});
    else polys.insert(polys.end(), {{0, 4, 7, 3}, {8, 11, 15, 12}});
    if (by) polys.insert(polys.end(), {{3, 7, 6, 2}, {11, 10, 14, 15}});
    else polys.insert(polys.end(), {{4, 0, 1, 5}, {12, 13, 9, 8}});
    // The three six-sided polygons are the L-shaped rims where the thickness shows: two where
    // floor and wall end, one along the top of both walls. With both back planes at 0.5, the first
    // joins 8, 11, 15, 7, 3, 0, all at x = -0.5. Together with the faces this makes nine polygons.
    if (bx && by) polys.insert(polys.end(), {{8, 11, 15, 7, 3, 0}, {13, 9, 8, 0, 1, 5}, {15, 14, 13, 5, 6, 7}});
    else if (bx) polys.insert(polys.end(), {{14, 13, 12, 4, 5, 6}, {12, 8, 11, 3, 0, 4}, {11, 10, 14, 6, 2, 3}});
    else if (by) polys.insert(polys.end(), {{14, 10, 9, 1, 2, 6}, {9, 8, 12, 4, 0, 1}, {12, 15, 14, 6, 7, 4}});
    else polys.insert(polys.end(), {{5, 13, 12, 15, 7, 4}, {10, 9, 13, 5, 1, 2}, {15, 11, 10, 2, 3, 7}});
    for (const Poly& poly : polys) {
        std::vector<std::int32_t> numbers;
        for (int n : poly) numbers.push_back(base + n);
        if (!list.AddPolygon(path, numbers.data(), static_cast<int>(numbers.size()), nullptr, 0, tools, filled, true))
            return false;
    }
    return list.DrawRenderList(path);
}

void LvPlotAreaElem::DrawBoxFrame(LvPath& path) {
    if (!m_showFrame.Value()) return;
    const LvProjection& p = path.GetProjection();
    // Floor and walls are put on the back planes of the current projection, so they stay behind
    // the data when the view is turned.
    const double bx = p.backPlaneX, by = p.backPlaneY, bz = p.backPlaneZ;
    if (m_wallMode.Value() != 3) {
        path.SetBrushObj(frameBrush);
        path.SetPenObj(framePen);
        if (showFloor.Value()) {
            LvVec3d a{-0.5, -0.5, bz}, b{0.5, -0.5, bz}, c{0.5, 0.5, bz}, d{-0.5, 0.5, bz};
            path.SetEffectOutside(1);
            path.DrawQuad3d(&a, &b, &c, &d);
        }
        if (m_showWalls.Value()) {
            LvVec3d a{bx, -0.5, -0.5}, b{bx, 0.5, -0.5}, c{bx, 0.5, 0.5}, d{bx, -0.5, 0.5};
            path.SetEffectOutside(1);
            path.DrawQuad3d(&a, &b, &c, &d);
            LvVec3d e{-0.5, by, -0.5}, f{0.5, by, -0.5}, g{0.5, by, 0.5}, h{-0.5, by, 0.5};
            path.SetEffectOutside(1);
            path.DrawQuad3d(&e, &f, &g, &h);
        }
        // The whole cube counts towards the extent even when floor or walls are switched off.
        path.IncludeWorldBox(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
        return;
    }
    LvRenderObject list;
    if (lighting.Value()) list.SetLighting(path, tagLIGHTSOURCE{0.29, -0.58, -0.58, 0.3, 0.5, 0.1, 2});
    if (showFloor.Value() && m_showWalls.Value()) {
        BuildShadedWalls(path, list, 0.5, -0.5);
    } else if (showFloor.Value()) {
        const double tz = wallSize.Value() / std::max(p.scaleZ, 1);
        // A floor without walls is a single box hanging below the cube, from -0.5 - tz up to -0.5,
        // so that its upper face is where the data starts.
        list.AddBox(path, -0.5, -0.5, -0.5 - tz, 0.5, 0.5, -0.5, RenderToolsOf(frameBrush, framePen), frameBrush.Filled() ? 1 : 0);
        list.DrawRenderList(path);
        path.IncludeWorldBox(-0.5, -0.5, -0.5 - tz, 0.5, 0.5, 0.5);
    } else {
        path.IncludeWorldBox(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
    }
}

// Draws within the thin slab of layout 3: the wall is the rear face at z = -0.125, and the floor
// is the strip at y = -0.5 that runs forward to z = 0.125.
void LvPlotAreaElem::DrawBarFrame(LvPath& path) {
    if (!m_showFrame.Value()) return;
    path.SetBrushObj(frameBrush);
    path.SetPenObj(framePen);
    if (m_showWalls.Value()) {
        LvVec3d a{-0.5, -0.5, -0.125}, b{0.5, -0.5, -0.125}, c{0.5, 0.5, -0.125}, d{-0.5, 0.5, -0.125};
        path.SetEffectOutside(1);
        path.DrawQuad3d(&a, &b, &c, &d);
    }
    if (showFloor.Value()) {
        LvVec3d a{-0.5, -0.5, -0.125}, b{0.5, -0.5, -0.125}, c{0.5, -0.5, 0.125}, d{-0.5, -0.5, 0.125};
        path.SetEffectOutside(1);
        path.DrawQuad3d(&a, &b, &c, &d);
    }
    path.IncludeWorldBox(-0.5, -0.5, -0.125, 0.5, 0.5, 0.125);
}

int LvPlotAreaElem::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    switch (m_layout) {
    case 1: DrawFlatFrame(path); break;
    case 2:
    case 6: DrawBoxFrame(path); break;
    case 3: DrawBarFrame(path); break;
    case 4:
    // No frame is drawn for these two, but the graph rectangle is still added to the extent before
    // the bounding rectangle is saved.
    case 5: IncludeGraphRect(path); break;
    default: break;
    }
    SaveBoundingRect(path);
    return 1;
}

// ---- chart

LvAxisElem* LvChartElem::CreateAxisElem(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    // Two failures are told apart in the error text: 1014 for a type outside the axis range, 1015
    // for one in range that has no class object. CreateDataElem does the same with 1009 and 1010.
    if (type < 201 || type > 205) {
        if (error != nullptr) LvPlotterApp::FormatString2(*error, 1014, Decimal(type), name);
        return nullptr;
    }
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(type);
    if (cls == nullptr) {
        if (error != nullptr) LvPlotterApp::FormatString2(*error, 1015, Decimal(type), name);
        return nullptr;
    }
    return AdoptChild<LvAxisElem>(*this, cls, name, canvas, error);
}

LvDataElem* LvChartElem::CreateDataElem(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error) {
    if (type < 301 || type > 313) {
        if (error != nullptr) LvPlotterApp::FormatString2(*error, 1009, Decimal(type), name);
        return nullptr;
    }
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(type);
    if (cls == nullptr) {
        if (error != nullptr) LvPlotterApp::FormatString2(*error, 1010, Decimal(type), name);
        return nullptr;
    }
    return AdoptChild<LvDataElem>(*this, cls, name, canvas, error);
}

bool LvChartElem::CreatePlotArea(int layout, bool showFrame) {
    LvPlotAreaElem* area = nullptr;
    try {
        area = new LvPlotAreaElem();
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!AddChild(area)) {
        area->Release();
        return false;
    }
    // An out-of-range layout leaves the area with its initial one, which is why PlaceView below
    // takes GetLayout() and not the argument.
    area->SetLayout(layout);
    area->SetDefaultRotation();
    tagOBJPOS v;
    // Read after SetDefaultRotation so that the angles and flags just chosen survive when the
    // position is written back.
    area->GetObjectPosition(&v);
    LvPlotAreaElem::PlaceView(area->GetLayout(), nullptr, v);
    v.distance = 20160;
    area->SetObjectPosition(&v);
    area->m_showFrame.SetValue(showFrame);
    // Drops the reference from the creation; from here the area lives on as a child of the chart.
    area->Release();
    return true;
}

LvPlotAreaElem* LvChartElem::GetPlotArea() const {
    for (LvNodeElem* c : GetChildren())
        if (auto* a = dynamic_cast<LvPlotAreaElem*>(c)) return a;
    return nullptr;
}

// The index counts data nodes alone, because the test short-circuits and index falls only when a
// data node is met. A negative or too large index gives null. The other indexed getters below work
// the same way.
LvDataElem* LvChartElem::GetData(int index) const {
    for (LvNodeElem* c : GetChildren())
        if (c->IsDataNode() && index-- == 0) return static_cast<LvDataElem*>(c);
    return nullptr;
}

int LvChartElem::GetDataCount() const {
    return static_cast<int>(std::count_if(GetChildren().begin(), GetChildren().end(), [](LvNodeElem* c) { return c->IsDataNode(); }));
}

LvAxisElem* LvChartElem::GetAxis(int index) const {
    for (LvNodeElem* c : GetChildren())
        if (c->IsAxisNode() && index-- == 0) return static_cast<LvAxisElem*>(c);
    return nullptr;
}

int LvChartElem::GetAxisCount() const { return GetAxisList(nullptr); }

LvAxisElem* LvChartElem::GetValueAxis(int index) const {
    for (LvNodeElem* c : GetChildren())
        if (auto* a = dynamic_cast<LvValueAxisElem*>(c); a != nullptr && index-- == 0) return a;
    return nullptr;
}

LvAxisElem* LvChartElem::GetAlignedAxis(int alignment, int index) const {
    for (LvNodeElem* c : GetChildren())
        if (c->IsAxisNode() && static_cast<LvAxisElem*>(c)->GetAlignment() == alignment && index-- == 0)
            return static_cast<LvAxisElem*>(c);
    return nullptr;
}

int LvChartElem::GetAlignedAxisCount(int alignment) const {
    int n = 0;
    for (LvNodeElem* c : GetChildren())
        if (c->IsAxisNode() && static_cast<LvAxisElem*>(c)->GetAlignment() == alignment) ++n;
    return n;
}

// Gives a one-based number among the axes of the same alignment, so the first is 1. An axis that
// is not a child of the chart gets the count of that alignment. The axis must not be null.
int LvChartElem::GetAlignedAxisNum(const LvAxisElem* axis) const {
    int n = 0;
    for (LvNodeElem* c : GetChildren()) {
        if (!c->IsAxisNode() || static_cast<LvAxisElem*>(c)->GetAlignment() != axis->GetAlignment()) continue;
        ++n;
        if (c == axis) return n;
    }
    return n;
}

int LvChartElem::GetAxisList(std::vector<LvAxisElem*>* list) const {
    int n = 0;
    for (LvNodeElem* c : GetChildren()) {
        if (!c->IsAxisNode()) continue;
        ++n;
        if (list != nullptr) {
            // Each listed axis carries an extra reference that the caller has to release, as
            // ScaleAxes and DoDraw do. With a null list the axes are just counted and no reference
            // is taken.
            c->AddRef();
            list->push_back(static_cast<LvAxisElem*>(c));
        }
    }
    return n;
}

// Returns the first data set whose x, y or z axis id resolves to this axis, or null if none does.
LvDataElem* LvChartElem::IsAxisUsed(const LvAxisElem* axis) const {
    for (LvNodeElem* c : GetChildren()) {
        if (!c->IsDataNode()) continue;
        auto* d = static_cast<LvDataElem*>(c);
        if (GetAlignedAxis(0, d->GetXAxisId()) == axis || GetAlignedAxis(1, d->GetYAxisId()) == axis ||
            GetAlignedAxis(2, d->GetZAxisId()) == axis)
            return d;
    }
    return nullptr;
}

void LvChartElem::InitAxes(LvPath& path) const {
    path.xAxis = GetAlignedAxis(0, 0);
    path.yAxis = GetAlignedAxis(1, 0);
    path.zAxis = GetAlignedAxis(2, 0);
}

void LvChartElem::SelectAxis(LvPath& path, int alignment, int index) const {
    LvAxisElem* a = GetAlignedAxis(alignment, index);
    // A data set that names a missing axis keeps whichever axis the path already had, so the
    // result can depend on what was selected before.
    if (a == nullptr) return;
    (alignment == 0 ? path.xAxis : alignment == 1 ? path.yAxis : path.zAxis) = a;
}

// Changes the axes on the path and caches their extents in m_axisMin and m_axisMax. It has to run
// before a data set is drawn or adds its values to the axes.
void LvChartElem::SelectAxes(LvPath& path, const LvDataElem* data) {
    SelectAxis(path, 0, data->GetXAxisId());
    SelectAxis(path, 1, data->GetYAxisId());
    SelectAxis(path, 2, data->GetZAxisId());
    GetAxisExtent(path, &m_axisMin[0], &m_axisMin[1], &m_axisMin[2], &m_axisMax[0], &m_axisMax[1], &m_axisMax[2]);
}

// An axis missing from the path counts as spanning the full -0.5 to 0.5 of the cube.
void LvChartElem::GetAxisExtent(const LvPath& path, double* xmin, double* ymin, double* zmin, double* xmax, double* ymax,
                                double* zmax) const {
    const LvAxisElem* axes[3] = {path.xAxis, path.yAxis, path.zAxis};
    double* mins[3] = {xmin, ymin, zmin};
    double* maxs[3] = {xmax, ymax, zmax};
    for (int i = 0; i < 3; ++i) {
        *mins[i] = axes[i] != nullptr ? axes[i]->GetStartPos() : -0.5;
        *maxs[i] = axes[i] != nullptr ? axes[i]->GetStartPos() + axes[i]->GetLength() : 0.5;
    }
}

// Runs once until InvalidateAxisScales clears the flag on the plot area. It marks which axes are
// used, gathers value ranges from the data sets, then computes limits. It leaves the path on the
// axes of the last set it visited, so the caller must call InitAxes again.
void LvChartElem::ScaleAxes(LvPath& path) {
    LvPlotAreaElem* area = GetPlotArea();
    if (area == nullptr || area->AxisScalesValid()) return;
    std::vector<LvAxisElem*> axes;
    GetAxisList(&axes);
    bool needed = false;
    for (LvAxisElem* a : axes) {
        const bool used = IsAxisUsed(a) != nullptr;
        a->MarkUsed(used);
        if (used && (a->GetAutoScaleMin() || a->GetAutoScaleMax())) {
            // The old range is marked invalid on all automatic axes before the first data set
            // reports, because several sets may share one axis.
            a->SetValidMinMax(false);
            needed = true;
        }
    }
    if (needed) {
        for (LvNodeElem* c : GetChildren()) {
            if (!c->IsDataNode()) continue;
            auto* d = static_cast<LvDataElem*>(c);
            tagDPOINT3D lo, hi;
            if (!d->GetValueExtent(&lo, &hi)) continue;
            SelectAxes(path, d);
            if (path.xAxis != nullptr) path.xAxis->SetValueExtent(lo.x, hi.x);
            if (path.yAxis != nullptr) path.yAxis->SetValueExtent(lo.y, hi.y);
            if (path.zAxis != nullptr) path.zAxis->SetValueExtent(lo.z, hi.z);
        }
    }
    // An axis with fixed ends but automatic steps also gets its limits set here, though it does
    // not by itself cause the data to be read. Scaling kinds other than 0 and 1 are left alone.
    for (LvAxisElem* a : axes) {
        if (!a->IsUsed()) continue;
        if (!(a->GetAutoScaleMin() || a->GetAutoScaleMax() || a->GetAutoScaleMajor() || a->GetAutoScaleMinor())) continue;
        if (a->GetScaling() == 0) a->SetLinearLimits();
        else if (a->GetScaling() == 1) a->SetLogLimits();
    }
    area->SetAxisScalesValid(true);
    for (LvAxisElem* a : axes) a->Release();
}

void LvChartElem::InvalidateAxisScales() {
    if (LvPlotAreaElem* area = GetPlotArea()) area->SetAxisScalesValid(false);
}

bool LvChartElem::UpdatePlotAreaPosition(HDC dc) {
    LvPlotAreaElem* area = GetPlotArea();
    if (area == nullptr) return false;
    LvSPoint a{}, b{};
    if (GetCanvas() != nullptr) {
        a = GetCanvas()->Convert(LvWPoint{m_placement.x1, m_placement.y1}, LvSPoint{});
        b = GetCanvas()->Convert(LvWPoint{m_placement.x2, m_placement.y2}, LvSPoint{});
    }
    // Conversion to device units may flip an axis, so the corners are sorted. Without a canvas
    // both points stay zero and the box is empty.
    const int left = static_cast<int>(std::min(a.x, b.x));
    int right = static_cast<int>(std::max(a.x, b.x));
    const int top = static_cast<int>(std::min(a.y, b.y)), bottom = static_cast<int>(std::max(a.y, b.y));
    // Stored before the legend's share is cut off: LegendRoom and PlaceLegend need the chart's
    // full box.
    m_deviceBox = RECT{left, top, right, bottom};
    // The reserve is taken only if the plot keeps more than half the width. A box 600 wide with a
    // reserve of 150 ends at 450; with a reserve of 300, 600 > 600 fails and the full width stays.
    if (m_legendReserve > 0 && right - left > 2 * m_legendReserve) right -= m_legendReserve;
    const int px = GetDeviceCaps(dc, LOGPIXELSX), py = GetDeviceCaps(dc, LOGPIXELSY);
    // Pixels become 1/1440 inch, so 192 pixels at 96 per inch give 2880. Bottom is passed in the
    // top field because PlaceView expects the larger y there.
    const RECT r{MulDiv(left, 1440, px), MulDiv(bottom, 1440, py), MulDiv(right, 1440, px), MulDiv(top, 1440, py)};
    tagOBJPOS placed, v;
    area->GetObjectPosition(&v);
    placed = v;
    LvPlotAreaElem::PlaceView(area->GetLayout(), &r, placed);
    // Only origin and scales are copied back, so the angles, flags and distance already set on the
    // area are kept.
    v.originX = placed.originX;
    v.originY = placed.originY;
    v.scaleX = placed.scaleX;
    v.scaleY = placed.scaleY;
    v.scaleZ = placed.scaleZ;
    area->SetObjectPosition(&v);
    return true;
}

bool LvChartElem::GetObjectPosition(tagOBJPOS* out) const {
    LvPlotAreaElem* area = GetPlotArea();
    return area != nullptr && area->GetObjectPosition(out);
}

int LvChartElem::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    LvPlotAreaElem* area = GetPlotArea();
    if (area == nullptr) return 0;
    std::vector<LvAxisElem*> axes;
    GetAxisList(&axes);
    InitAxes(path);
    ScaleAxes(path);
    // ScaleAxes may have left the axes of some data set on the path; the plot area must be drawn
    // with the first axis of each alignment.
    InitAxes(path);
    LvLegendData* before = path.GetLegendData();
    // Legend entries and label boxes start empty on each pass, since a paint may draw twice and
    // would otherwise collect them double.
    m_legend = LvLegendData{};
    m_placedLabels.clear();
    path.SetLegendData(&m_legend);
    area->DoDraw(path);
    if (!area->axesInFront.Value())
        for (LvAxisElem* a : axes) a->DoDraw(path);
    for (LvNodeElem* c : GetChildren())
        if (c->IsDataNode()) {
            // Axes are selected anew before each data set, as two sets in one chart may use
            // different ones.
            SelectAxes(path, static_cast<LvDataElem*>(c));
            c->DoDraw(path);
        }
    if (area->axesInFront.Value())
        for (LvAxisElem* a : axes) a->DoDraw(path);
    // The legend comes after the data, when its entries are complete and the bounds of the other
    // children are known to PlaceLegend.
    LvLegendElem* drawn = GetDrawnLegend();
    if (drawn != nullptr) {
        PlaceLegend(*drawn, path.GetDC());
        drawn->DoDraw(path);
    } else {
        for (LvNodeElem* c : GetChildren())
            if (c->IsLegendNode()) {
                c->DoDraw(path);
                break;
            }
    }
    path.SetLegendData(before);
    ComputeBoundingRect(&m_boundingRect);
    LvWBox own;
    // The chart's own legend is not in the child list, so its box has to be added to the bounding
    // rectangle by hand.
    if (drawn == m_ownLegend && drawn != nullptr && drawn->GetBoundingRect(&own) && !own.empty()) m_boundingRect.include(own);
    for (LvAxisElem* a : axes) a->Release();
    return 1;
}

LvChartElem::~LvChartElem() {
    if (m_ownLegend != nullptr) m_ownLegend->Release();
}

LvNodeElem* LvChartElem::GetLegend(int index) const {
    for (LvNodeElem* c : GetChildren())
        if (c->IsLegendNode() && index-- == 0) return c;
    return nullptr;
}

int LvChartElem::GetLegendCount() const {
    int n = 0;
    for (LvNodeElem* c : GetChildren()) n += c->IsLegendNode() ? 1 : 0;
    return n;
}

LvLegendElem* LvChartElem::GetDrawnLegend() {
    // A legend child takes precedence over the chart's own, whatever m_showLegend says. If that
    // child is not an LvLegendElem the result is null, and DoDraw then draws it without placing
    // it.
    for (LvNodeElem* c : GetChildren())
        if (c->IsLegendNode()) return dynamic_cast<LvLegendElem*>(c);
    if (!m_showLegend.Value()) return nullptr;
    if (m_ownLegend == nullptr) {
        // Created at first need, kept for later passes and released in the destructor; it is not
        // added as a child.
        m_ownLegend = new LvLegendElem;
        m_ownLegend->Init(u"Legend", GetCanvas(), nullptr);
    }
    return m_ownLegend;
}

RECT LvChartElem::GetLabelRoom(HDC dc) const {
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    return RECT{0, 0, width - (width > 2 * m_legendReserve ? m_legendReserve : 0), height};
}

SIZE LvChartElem::LegendRoom(const LvLegendElem& legend, HDC dc) const {
    const int gap = std::max(1, std::abs(legend.font.GetSizeDP(GetCanvas())));
    // A chart not yet placed on the device measures against the picture.
    const int placed = m_deviceBox.right - m_deviceBox.left;
    const int box = placed > 0 ? placed : GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    // This width makes the reserve pass the half-width test in UpdatePlotAreaPosition. With a box
    // of 601 and a gap of 12 the legend may be 600 / 2 - 24 = 276 wide; the reserve is then 276 +
    // 24 = 300, and 601 > 600 holds. In very small boxes the minimum of 1 takes over.
    return SIZE{std::max(1, (box - 1) / 2 - 2 * gap), std::max(1, height - 2 * gap)};
}

// Beside what the other children drew, or at the right edge of the chart's box before anything was.
void LvChartElem::PlaceLegend(LvLegendElem& legend, HDC dc) {
    if (dc == nullptr) return;
    legend.SetRoom(LegendRoom(legend, dc));
    const SIZE size = legend.Measure(dc, m_legend);
    const int gap = std::max(1, std::abs(legend.font.GetSizeDP(GetCanvas())));
    LvWBox drawn;
    bool any = false;
    for (LvNodeElem* c : GetChildren()) {
        LvWBox r;
        // Legends are skipped so that a place from an earlier pass cannot push the new one; hidden
        // children and empty boxes do not count either.
        if (c->IsLegendNode() || !c->IsVisible() || !c->GetBoundingRect(&r) || r.empty()) continue;
        if (!any) drawn = r;
        else drawn.include(r);
        any = true;
    }
    const bool boxed = m_deviceBox.right > m_deviceBox.left && m_deviceBox.bottom > m_deviceBox.top;
    if (!any && !boxed) return;
    int left = any ? static_cast<int>(std::max(drawn.x1, drawn.x2)) + gap : m_deviceBox.right - size.cx;
    int top = any ? static_cast<int>(std::min(drawn.y1, drawn.y2)) : m_deviceBox.top;
    int bottom = any ? static_cast<int>(std::max(drawn.y1, drawn.y2)) : m_deviceBox.bottom;
    // A turned plot reaches past the box its unit sizes fill, so the legend keeps clear of what was
    // drawn rather than keeping inside the box; it is centred on the box's height.
    if (boxed) {
        top = m_deviceBox.top;
        bottom = m_deviceBox.bottom;
    }
    // A plot that reaches the picture's right edge leaves the legend over it rather than out of
    // sight, moved up or down the picture off the labels there where it can be.
    const int right = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    if (left + size.cx > right) {
        left = std::max(0, right - size.cx);
        const int centred = (top + bottom) / 2 - size.cy / 2;
        // True if a legend with its top at y overlaps none of the placed labels. Boxes that merely
        // touch at an edge do not overlap.
        auto clear = [&](int y) {
            const RECT box{left, y, left + size.cx, y + size.cy};
            return std::none_of(m_placedLabels.begin(), m_placedLabels.end(), [&](const PlacedLabel& p) {
                const RECT& r = p.box;
                return r.left < box.right && box.left < r.right && r.top < box.bottom && box.top < r.bottom;
            });
        };
        int y = centred;
        // Searches outward from the centre, trying below before above at each distance, so the
        // nearest free place within the picture wins. From a centre of 250 it tries 250, 251, 249,
        // 252 and so on. If no place is free the legend stays centred.
        for (int d = 0; d <= height; ++d) {
            if (centred + d + size.cy <= height && clear(centred + d)) {
                y = centred + d;
                break;
            }
            if (centred - d >= 0 && clear(centred - d)) {
                y = centred - d;
                break;
            }
        }
        top = y;
        bottom = y + size.cy;
    }
    // Centred on a box off the picture's middle, a tall legend would leave the picture: it moves in.
    const int centredTop = (top + bottom) / 2 - size.cy / 2;
    // Moves the legend by the least amount that brings it inside. With height 600, size 200 and a
    // top at 450 the shift is max(-450, -50) = -50, so the top lands at 400. A legend taller than
    // the picture is aligned to its top edge, as the shift stops at -centredTop.
    const int shift = centredTop < 0 ? -centredTop : centredTop + size.cy > height ? std::max(-centredTop, height - centredTop - size.cy) : 0;
    legend.Place(RECT{left, top + shift, left + size.cx, bottom + shift});
}

void LvChartElem::PerformDraw(HDC dc) {
    SaveDC(dc);
    // The measuring pass has to see the full box, so the reserve from an earlier paint is cleared
    // first.
    m_legendReserve = 0;
    if (LvLegendElem* legend = GetDrawnLegend()) {
        // The entries come from the data sets as they draw: a pass on a context that draws nowhere
        // collects them, so that the plot can leave the legend its room.
        if (HDC scratch = CreateCompatibleDC(dc)) {
            // Uses the real device context for its resolution and size, so the trial pass is laid
            // out like the final one.
            UpdatePlotAreaPosition(dc);
            {
                // The inner block ends the path's life before the scratch context it draws on is
                // deleted; the block further down does the same ahead of RestoreDC.
                LvPath path(GetCanvas(), scratch);
                DoDraw(path);
            }
            DeleteDC(scratch);
            legend->SetRoom(LegendRoom(*legend, dc));
            const SIZE size = legend->Measure(dc, m_legend);
            // One gap on either side of the legend is reserved too: a width of 120 with a gap of
            // 12 takes 144. If no scratch context could be made or the legend is empty, the
            // reserve stays 0 and the plot fills the box.
            if (size.cx > 0) m_legendReserve = size.cx + 2 * std::max(1, std::abs(legend->font.GetSizeDP(GetCanvas())));
        }
    }
    // Repeated because the reserve may have changed since the trial pass, and the plot must now
    // shrink to leave that room.
    UpdatePlotAreaPosition(dc);
    {
        LvPath path(GetCanvas(), dc);
        DoDraw(path);
    }
    RestoreDC(dc, -1);
}

// Measures by doing a full draw on the given path, so it also replaces the collected legend
// entries and placed labels. The label setting stays on the path afterwards.
void LvChartElem::ComputeSize(LvPath& path, LvWBox* box, bool flag) {
    path.includeLabels = flag;
    DoDraw(path);
    ComputeBoundingRect(box);
}

// Derives the chart's rectangle from its centre and size. A centre of (5, 4) with width 6 and
// height 2 gives the corners (2, 3) and (8, 5), which are then transformed to world units. Without
// a location nothing changes and the result is false.
bool LvChartElem::PlaceFromLocation(LvPropertyContext* context) {
    if (!m_location.HasValue()) return false;
    const LvWPoint c = m_location.Value();
    const double w = m_width.Value() / 2, h = m_height.Value() / 2;
    LvWPoint a{c.x - w, c.y - h}, b{c.x + w, c.y + h}, wa, wb;
    LvPropertyContext local;
    // Without a caller's context a default-constructed one does the transform.
    LvPropertyContext& ctx = context != nullptr ? *context : local;
    ctx.TransformToWorld(GetCanvas(), a, wa, true);
    ctx.TransformToWorld(GetCanvas(), b, wb, true);
    m_placement.Set(wa.x, wa.y, wb.x, wb.y);
    m_worldBox = m_placement;
    InvalidateSize();
    return true;
}

bool LvChartElem::SetSize(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value,
                          LvSFFloat& field) {
    double d = 0;
    // A value that is not a number leaves the field as it was; it is reported only if there is a
    // context to report to.
    if (!value.GetFloat(d)) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, name, id, value, FT_NUMBER);
        return false;
    }
    double accepted = 0;
    // A refused size is not stored, and the caller hears so.
    if (!GetClippedDouble(context, name, id, d, 6, accepted)) return false;
    field.SetValue(accepted);
    return true;
}
