// The render list's solids for pie slices: wedges, ring wedges, cylinders and their bevelled forms,
// with the vertical edges outlined only where they show (the silhouette and the ends of an arc).
#include "plotter/renderlist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using V3 = std::array<double, 3>;
// Turns the measurements of pie slices, ring slices and cylinders into vertices and faces of the
// render list. A builder picks a facet count, fills a local vector with rings of points in a fixed
// index layout, shows one rim to a Silhouette, reads VertexCount() as the base and passes the
// vector to AddVertices. Faces then name their corners relative to that base, and AddFace adds it
// on. The base has to be read before AddVertices, or the faces would point past the new vertices.
// Top and bottom caps are wound in opposite directions. When a later face fails, what was already
// added stays in the list.
const double (*Raw(const std::vector<V3>& v))[3] { return reinterpret_cast<const double(*)[3]>(v.data()); }

constexpr double kTurn = 6.283185307179586;

// The two rim points farthest out on either side of the top centre, as the outline shows them.
class Silhouette {
public:
    // Projects the top centre once. Add measures screen distances from it, so centre and rim
    // points must go through the same path with the same view.
    Silhouette(const LvPath& path, double cx, double cy, double top) {
        std::int32_t x = 0, y = 0;
        path.ProjectPoint(cx, cy, top, &x, &y, nullptr);
        m_cx = x;
        m_cy = y;
    }
    // Finds both extremes in one pass: the farthest point so far sets a direction, points on its
    // side compete for first place and points on the opposite side for second. The index must be
    // the one later given to Is.
    void Add(const LvPath& path, int index, double x, double y, double z) {
        std::int32_t px = 0, py = 0;
        path.ProjectPoint(x, y, z, &px, &py, nullptr);
        const double dx = px - m_cx, dy = py - m_cy, d = dx * dx + dy * dy;
        if (m_first < 0) {
            m_first = index;
            m_firstD = d;
            m_fx = dx;
            m_fy = dy;
            return;
        }
        // The sign of the dot product tells the sides apart. With first at (10, 0), a point at
        // (12, 3) has dot 120 and squared distance 153 > 100, so it takes over; (-9, 2) has dot
        // -90 and goes to second. A point at a right angle to first changes neither.
        const double dot = dx * m_fx + dy * m_fy;
        if (d > m_firstD && dot > 0) {
            m_first = index;
            m_firstD = d;
            m_fx = dx;
            m_fy = dy;
        } else if (dot < 0 && (m_second < 0 || d > m_secondD)) {
            m_second = index;
            m_secondD = d;
        }
    }
    bool Is(int index) const { return index == m_first || index == m_second; }

private:
    double m_cx = 0, m_cy = 0;
    // -1 stands for not found yet, which works because the callers number their rim points from 0
    // or 1.
    int m_first = -1, m_second = -1;
    double m_firstD = 0, m_secondD = 0, m_fx = 0, m_fy = 0;
};

// The rim steps of an arc of sweep at segments a turn, plus one; -1 for a sweep that is not a number
// or is negative, which would overflow the count. A sweep past two turns only draws over itself, so
// the count stops there and memory stays bounded whatever angle comes in.
int ArcPoints(double sweep, int segments) {
    // This has to come before the division and the cast: no segments would divide by zero, and
    // converting a NaN or an infinity to int is undefined.
    if (!std::isfinite(sweep) || sweep < 0 || segments < 1) return -1;
    // A sweep of 1 radian at 24 segments a turn covers 3.82 steps of 0.2618, rounded up to 4, so
    // the result is 5. A sweep of 0 gives 1, which keeps the result usable as a divisor.
    return static_cast<int>(std::ceil(std::min(sweep, 2 * kTurn) / (kTurn / segments))) + 1;
}

// Edge i of a face joins corner i to corner i + 1, and the last edge returns to corner 0. The
// fixed edges come first and the conditional ones follow, so the list need not be ascending.
std::vector<int> Edges(std::initializer_list<int> always, std::initializer_list<std::pair<bool, int>> optional) {
    std::vector<int> e(always);
    for (const auto& [on, edge] : optional)
        if (on) e.push_back(edge);
    return e;
}

// Both ends are included; a from above to gives an empty list.
std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}

} // namespace

// Brush and pen are both marked present, so tools made here never use the white default. The line
// type is taken as the pen style by number, which lets a PS_NULL pen through as no outline.
LvRenderTools RenderToolsOf(const LvBrushObj& brush, const LvPenObj& pen) {
    LvRenderTools t;
    t.hasBrush = true;
    t.brushColor = brush.ForegroundColor();
    t.hasPen = true;
    t.penColor = pen.Color();
    t.penStyle = static_cast<int>(pen.LineType());
    return t;
}

// The low byte of flags becomes the filled byte, while any nonzero flags switch culling on: 256
// would cull without filling.
bool LvRenderObject::AddFace(LvPath& path, std::int32_t base, const std::vector<int>& numbers, const std::vector<int>* edges,
                             const LvRenderTools& tools, int flags) {
    std::vector<std::int32_t> n;
    n.reserve(numbers.size());
    for (int v : numbers) n.push_back(base + v);
    std::vector<std::int32_t> e;
    // A list that is passed should hold at least one edge, since data() of an empty vector may be
    // null and would then look like no list at all.
    if (edges != nullptr) e.assign(edges->begin(), edges->end());
    return AddPolygon(path, n.data(), static_cast<int>(n.size()), edges != nullptr ? e.data() : nullptr,
                      static_cast<int>(e.size()), tools, static_cast<std::uint8_t>(flags & 0xFF), flags != 0);
}

bool LvRenderObject::AddFace(LvPath& path, std::int32_t base, std::initializer_list<int> numbers, const std::vector<int>* edges,
                             const LvRenderTools& tools, int flags) {
    // Naming the vector type selects the other overload; passing the braced list on as it is would
    // call this one again.
    return AddFace(path, base, std::vector<int>(numbers), edges, tools, flags);
}

// Returns false for a sweep or segment count ArcPoints refuses, or as soon as the vertices or a
// face are not accepted.
bool LvRenderObject::AddWedge(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth, double start,
                              double sweep, const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments) {
    const int N = ArcPoints(sweep, segments);
    if (N < 0) return false;
    // N facets need N + 1 rim points, plus the centre. For 1 radian at 24 segments N is 5 and n is
    // 7: the top centre is 0, the top rim 1 to 6, the bottom rim 7 to 12 and the bottom centre 13.
    const int n = N + 2;
    std::vector<V3> v(static_cast<std::size_t>(2 * n));
    Silhouette sil(path, cx, cy, z + depth);
    v[0][0] = cx, v[0][1] = cy, v[0][2] = z + depth;
    v[2 * n - 1][0] = cx, v[2 * n - 1][1] = cy, v[2 * n - 1][2] = z;
    for (int s = 1; s <= n - 1; ++s) {
        const double a = start + (s - 1) * sweep / N;
        const double x = cx + rx * std::sin(a), y = cy + ry * std::cos(a);
        v[s][0] = x, v[s][1] = y, v[s][2] = z + depth;
        // The bottom is stored backwards, so the vertex under top vertex s is 2n - 1 - s: with n =
        // 7, vertex 12 lies under 1 and 7 under 6. This is why plain ascending ranges give the two
        // caps opposite windings.
        v[2 * n - 1 - s][0] = x, v[2 * n - 1 - s][1] = y, v[2 * n - 1 - s][2] = z;
        sil.Add(path, s, x, y, z + depth);
    }
    const std::int32_t base = VertexCount();
    if (!AddVertices(path, Raw(v), 2 * n)) return false;
    // A flat slice has no walls, but both of its caps are still added below.
    if (depth != 0) {
        if (!AddFace(path, base, {2 * n - 1, 2 * n - 2, 1, 0}, nullptr, side, flags)) return false;
        if (!AddFace(path, base, {n, 2 * n - 1, 0, n - 1}, nullptr, side, flags)) return false;
        for (int s = 2; s <= n - 1; ++s) {
            // Edges 0 and 2 are the bottom and top rim pieces; edge 1 is the vertical at s and
            // edge 3 the one at s - 1. The verticals at the two ends of the arc belong to the
            // slice faces above.
            const std::vector<int> e = Edges({0, 2}, {{sil.Is(s), 1}, {sil.Is(s - 1), 3}});
            if (!AddFace(path, base, {2 * n - 1 - (s - 1), 2 * n - 1 - s, s, s - 1}, &e, side, flags)) return false;
        }
    }
    // Past half a turn the sector is concave at its centre; cutting it in two leaves pieces of
    // about half the sweep each.
    if (N > segments / 2) {
        // Split along the middle radius; the split line is not outlined.
        const int h = n / 2;
        std::vector<int> t1 = Range(0, h), t2{0};
        for (int i = h; i <= n - 1; ++i) t2.push_back(i);
        // The lists leave out only the cut. With n = 7 and h = 3, t1 is 0, 1, 2, 3 and drops edge
        // 3 back to the centre; t2 is 0, 3, 4, 5, 6 and drops edge 0 out from it.
        const std::vector<int> e1 = Range(0, h - 1), e2 = Range(1, n - h);
        if (!AddFace(path, base, t1, &e1, cap, flags) || !AddFace(path, base, t2, &e2, cap, flags)) return false;
        std::vector<int> b1{2 * n - 1}, b2{2 * n - 1};
        for (int i = n; i <= n + h - 1; ++i) b1.push_back(i);
        // b1 and b2 have as many corners as t1 and t2, so the same edge lists fit. Both must
        // contain vertex n + h - 1, or a gap would open at the cut.
        for (int i = n + h - 1; i <= 2 * n - 2; ++i) b2.push_back(i);
        if (!AddFace(path, base, b1, &e1, cap, flags) || !AddFace(path, base, b2, &e2, cap, flags)) return false;
    } else {
        if (!AddFace(path, base, Range(0, n - 1), nullptr, cap, flags)) return false;
        if (!AddFace(path, base, Range(n, 2 * n - 1), nullptr, cap, flags)) return false;
    }
    return true;
}

bool LvRenderObject::AddRingWedge(LvPath& path, double cx, double cy, double z, double irx, double iry, double rx, double ry,
                                  double depth, double start, double sweep, const LvRenderTools& cap, const LvRenderTools& side,
                                  int flags, int segments) {
    // With no fill and no side pen to outline with, this counts as success and adds no vertices.
    if (flags == 0 && (!side.hasPen || side.penStyle == PS_NULL)) return true;
    if (irx < 0) irx = 0;
    if (iry < 0) iry = 0;
    // Only a hole with both radii 0 becomes a plain wedge; with a single zero radius the ring
    // layout is kept.
    if (irx == 0 && iry == 0) return AddWedge(path, cx, cy, z, rx, ry, depth, start, sweep, cap, side, flags, segments);
    if (ArcPoints(sweep, segments) < 0) return false;
    const double step = kTurn / segments;
    // A narrow facet is set at each end of the arc, normally a tenth of a step wide. For tiny
    // sweeps it is a tenth of the sweep, so the middle part L cannot turn negative: at 24 segments
    // a sweep of 0.05 gives an inset of 0.005 and L = 0.04.
    const double inset = 2 * 0.1 * step >= sweep ? 0.1 * sweep : 0.1 * step;
    const double L = sweep - 2 * inset;
    const int M = ArcPoints(L, segments) - 1;
    // M + 1 even facets lie between the two narrow ones. A sweep of 1 at 24 segments gives L =
    // 0.948, M = 4 and n = 8 angles, that is 5 even facets and 2 narrow ones.
    const int n = M + 4;
    std::vector<double> angles(static_cast<std::size_t>(n));
    angles[0] = start;
    for (int i = 1; i <= M + 2; ++i) angles[static_cast<std::size_t>(i)] = start + inset + (i - 1) * L / (M + 1);
    angles[static_cast<std::size_t>(n - 1)] = start + sweep;
    // Four rings of n: outer top, inner top backwards, outer bottom, inner bottom backwards. The
    // lambdas ib and it hide the reversal, so every face can be written in terms of the outer
    // index i.
    std::vector<V3> v(static_cast<std::size_t>(4 * n));
    Silhouette sil(path, cx, cy, z + depth);
    for (int i = 0; i < n; ++i) {
        const double a = angles[static_cast<std::size_t>(i)], s = std::sin(a), c = std::cos(a);
        const double ox = cx + rx * s, oy = cy + ry * c, ix = cx + irx * s, iy = cy + iry * c;
        auto set = [&](int k, double x, double y, double zz) { v[k][0] = x, v[k][1] = y, v[k][2] = zz; };
        set(i, ox, oy, z + depth);
        set(2 * n - 1 - i, ix, iy, z + depth);
        set(2 * n + i, ox, oy, z);
        set(4 * n - 1 - i, ix, iy, z);
        sil.Add(path, i, ox, oy, z + depth);
    }
    const std::int32_t base = VertexCount();
    if (!AddVertices(path, Raw(v), 4 * n)) return false;
    auto ib = [&](int i) { return 4 * n - 1 - i; };  // inner bottom under outer i
    auto it = [&](int i) { return 2 * n - 1 - i; };  // inner top
    if (depth != 0) {
        if (!AddFace(path, base, {ib(0), 2 * n, it(0), 0}, nullptr, side, flags)) return false;
        if (!AddFace(path, base, {ib(n - 1), it(n - 1), n - 1, 2 * n + n - 1}, nullptr, side, flags)) return false;
        for (int i = 0; i <= n - 2; ++i) {
            // Edge 1 is the vertical at i and edge 3 the one at i + 1. The verticals at both ends
            // of the arc are outlined even when they are not on the silhouette.
            const std::vector<int> eo = Edges({0, 2}, {{i == 0 || sil.Is(i), 1}, {i + 1 == n - 1 || sil.Is(i + 1), 3}});
            if (!AddFace(path, base, {i + 1, i, 2 * n + i, 2 * n + i + 1}, &eo, side, flags)) return false;
            const std::vector<int> ei = Edges({0, 2}, {{i == 0, 1}, {i + 1 == n - 1, 3}});
            if (!AddFace(path, base, {it(i), it(i + 1), ib(i + 1), ib(i)}, &ei, side, flags)) return false;
        }
    }
    // The cap is a strip of quads, because one polygon could not describe a face with a hole. Only
    // the rims and the two end cuts are outlined, so the joints between quads stay hidden.
    for (int i = 0; i <= n - 2; ++i) {
        const std::vector<int> e = Edges({0, 2}, {{i + 1 == n - 1, 1}, {i == 0, 3}});
        if (!AddFace(path, base, {i, i + 1, it(i + 1), it(i)}, &e, cap, flags)) return false;
    }
    // Without depth the bottom strip would lie exactly on the top one, so it is left out.
    if (depth != 0) {
        for (int j = 0; j <= n - 2; ++j) {
            const std::vector<int> e = Edges({1, 3}, {{j == 0, 0}, {j + 1 == n - 1, 2}});
            if (!AddFace(path, base, {2 * n + j, ib(j), ib(j + 1), 2 * n + j + 1}, &e, cap, flags)) return false;
        }
    }
    return true;
}

// Returns false only for fewer than three segments or when the vertices are refused; the results
// of the faces do not reach the caller.
bool LvRenderObject::AddCylinder(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                                 const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments) {
    if (segments < 3) return false;
    const int n = segments;
    std::vector<V3> v(static_cast<std::size_t>(2 * n));
    Silhouette sil(path, cx, cy, z + depth);
    for (int i = 0; i < n; ++i) {
        // i stops at n - 1, so the full turn does not repeat the first point; the walls close
        // through j = (i + 1) % n instead.
        const double a = kTurn * i / n, x = cx + rx * std::sin(a), y = cy + ry * std::cos(a);
        v[i][0] = x, v[i][1] = y, v[i][2] = z + depth;
        v[2 * n - 1 - i][0] = x, v[2 * n - 1 - i][1] = y, v[2 * n - 1 - i][2] = z;
        sil.Add(path, i, x, y, z + depth);
    }
    const std::int32_t base = VertexCount();
    if (!AddVertices(path, Raw(v), 2 * n)) return false;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const std::vector<int> e = Edges({0, 2}, {{sil.Is(j), 1}, {sil.Is(i), 3}});
        // A refused wall ends the loop, but the caps are still added.
        if (!AddFace(path, base, {2 * n - 1 - i, 2 * n - 1 - j, j, i}, &e, side, flags)) break;
    }
    AddFace(path, base, Range(0, n - 1), nullptr, cap, flags);
    // The bottom ring is the second half of the vertices whatever the segment count.
    AddFace(path, base, Range(n, 2 * n - 1), nullptr, cap, flags);
    return true;
}

bool LvRenderObject::AddCylinderWithBevel(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                                          const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments) {
    // Without depth there is no height to bevel.
    if (depth == 0) return AddCylinder(path, cx, cy, z, rx, ry, depth, cap, side, flags, segments);
    if (segments < 3) return false;
    const int n = segments;
    // The bevel takes a tenth of each radius, and its height is limited to a quarter of the depth
    // so that half the depth stays upright. With rx = 50, a depth of 100 gives hb = 5 and a depth
    // of 12 gives hb = 3.
    const double bx = 0.1 * rx, by = 0.1 * ry, hb = depth <= 4 * bx ? depth / 4 : bx;
    std::vector<V3> v(static_cast<std::size_t>(4 * n));
    Silhouette sil(path, cx, cy, z + depth);
    for (int i = 0; i < n; ++i) {
        const double a = kTurn * i / n, s = std::sin(a), c = std::cos(a);
        auto set = [&](int k, double r1, double r2, double zz) {
            v[k][0] = cx + r1 * s, v[k][1] = cy + r2 * c, v[k][2] = zz;
        };
        set(i, rx - bx, ry - by, z + depth);              // A
        set(n + i, rx, ry, z + depth - hb);               // B
        set(2 * n + (n - 1 - i), rx, ry, z + hb);         // C, reversed
        set(3 * n + (n - 1 - i), rx - bx, ry - by, z);    // D, reversed
        // The silhouette is taken from ring B, where the upright wall starts, as only the wall's
        // verticals ask for it.
        sil.Add(path, i, cx + rx * s, cy + ry * c, z + depth - hb);
    }
    const std::int32_t base = VertexCount();
    if (!AddVertices(path, Raw(v), 4 * n)) return false;
    auto A = [&](int i) { return i % n; };
    auto B = [&](int i) { return n + i % n; };
    // The index wraps before it is reversed, so C(n) equals C(0) and the last facet closes the
    // ring. A, B and D wrap the same way.
    auto C = [&](int i) { return 2 * n + (n - 1 - i % n); };
    auto D = [&](int i) { return 3 * n + (n - 1 - i % n); };
    // Bevel bands are outlined along their two rims only; their slanted edges are not listed.
    const std::vector<int> rims{0, 2};
    for (int i = 0; i < n; ++i) {
        const std::vector<int> e = Edges({0, 2}, {{sil.Is((i + 1) % n), 1}, {sil.Is(i), 3}});
        if (!AddFace(path, base, {C(i), C(i + 1), B(i + 1), B(i)}, &e, side, flags)) break;
        if (!AddFace(path, base, {B(i), B(i + 1), A(i + 1), A(i)}, &rims, side, flags)) break;
        if (!AddFace(path, base, {D(i), D(i + 1), C(i + 1), C(i)}, &rims, side, flags)) break;
    }
    AddFace(path, base, Range(0, n - 1), nullptr, cap, flags);
    // Ring D is stored backwards, so this ascending range winds against the top cap.
    AddFace(path, base, Range(3 * n, 4 * n - 1), nullptr, cap, flags);
    return true;
}

bool LvRenderObject::AddWedgeWithBevel(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                                       double start, double sweep, bool bevelSliceEdges, const LvRenderTools& cap,
                                       const LvRenderTools& side, int flags, int segments) {
    if (depth == 0) return AddWedge(path, cx, cy, z, rx, ry, depth, start, sweep, cap, side, flags, segments);
    if (ArcPoints(sweep, segments) < 0) return false;
    const double bx = 0.07 * rx, by = 0.07 * ry, hb = depth <= 4 * bx ? depth / 4 : bx;
    double a = 0, s2 = sweep, ox = 0, oy = 0;
    const double h = std::sin(sweep / 2);
    // The bevelled slice sides need room. The comparison with 0.93 keeps the moved apex inside the
    // inset rim, whose radius is 0.93 rx, and the last term keeps s2 positive. A full turn fails
    // because h is close to 0.
    const bool radial = bevelSliceEdges && h > 0 && 0.07 / h < 0.93 && sweep - 2 * std::atan(0.07526881720430109) > 0;
    if (radial) {
        a = std::atan(0.07526881720430109);
        s2 = sweep - 2 * a;
        // Moving the apex by bx / h along the middle direction puts it bx away from both slice
        // sides when rx equals ry. For rx = 100 and a sweep of 1, h is 0.479 and ox about 14.6.
        ox = bx / h;
        oy = by / h;
    }
    // N comes from the full sweep even for the shortened inner arc, so all four rings have the
    // same size and index k matches across them.
    const int N = ArcPoints(sweep, segments);
    const int r = N + 2;  // vertices a ring: apex or centre, then N + 1 rim points
    const double m = start + sweep / 2;
    std::vector<V3> v(static_cast<std::size_t>(4 * r));
    Silhouette sil(path, cx, cy, z + depth);
    auto set = [&](int k, double x, double y, double zz) { v[k][0] = x, v[k][1] = y, v[k][2] = zz; };
    set(0, cx + ox * std::sin(m), cy + oy * std::cos(m), z + depth);
    set(r, cx, cy, z + depth - hb);
    set(2 * r, cx, cy, z + hb);
    set(3 * r, cx + ox * std::sin(m), cy + oy * std::cos(m), z);
    for (int k = 1; k <= N + 1; ++k) {
        // Inner and outer arcs are each divided into N steps. Without the radial bevel a is 0 and
        // s2 is sweep, so both angles are equal.
        const double ai = start + a + (k - 1) * s2 / N, ao = start + (k - 1) * sweep / N;
        set(k, cx + (rx - bx) * std::sin(ai), cy + (ry - by) * std::cos(ai), z + depth);
        set(r + k, cx + rx * std::sin(ao), cy + ry * std::cos(ao), z + depth - hb);
        set(2 * r + k, cx + rx * std::sin(ao), cy + ry * std::cos(ao), z + hb);
        set(3 * r + k, cx + (rx - bx) * std::sin(ai), cy + (ry - by) * std::cos(ai), z);
        sil.Add(path, k, cx + rx * std::sin(ao), cy + ry * std::cos(ao), z + depth - hb);
    }
    const std::int32_t base = VertexCount();
    if (!AddVertices(path, Raw(v), 4 * r)) return false;
    auto A = [&](int k) { return k; };
    auto B = [&](int k) { return r + k; };
    auto C = [&](int k) { return 2 * r + k; };
    auto D = [&](int k) { return 3 * r + k; };
    const int last = N + 1;
    if (radial) {
        for (int k : {1, last}) {
            const bool end = k == last;
            auto face = [&](std::vector<int> f) {
                // The two slice sides face opposite ways, so the corner order of the far one is
                // reversed.
                if (end) std::reverse(f.begin(), f.end());
                return AddFace(path, base, f, nullptr, side, flags);
            };
            if (!face({D(0), D(k), C(k), C(0)}) || !face({C(0), C(k), B(k), B(0)}) || !face({B(0), B(k), A(k), A(0)}))
                return false;
        }
    } else {
        // Without the radial bevel all four centre vertices lie on one vertical line, so one
        // six-cornered polygon covers the side and B(0) and C(0) are not needed.
        if (!AddFace(path, base, {D(0), D(1), C(1), B(1), A(1), A(0)}, nullptr, side, flags)) return false;
        if (!AddFace(path, base, {A(0), A(last), B(last), C(last), D(last), D(0)}, nullptr, side, flags)) return false;
    }
    for (int k = 1; k < last; ++k) {
        const std::vector<int> e = Edges({0, 2}, {{sil.Is(k + 1) || k + 1 == last, 1}, {sil.Is(k) || k == 1, 3}});
        if (!AddFace(path, base, {C(k), C(k + 1), B(k + 1), B(k)}, &e, side, flags)) return false;
        const std::vector<int> band = Edges({0, 2}, {{k + 1 == last, 1}, {k == 1, 3}});
        if (!AddFace(path, base, {B(k), B(k + 1), A(k + 1), A(k)}, &band, side, flags)) return false;
        if (!AddFace(path, base, {D(k), D(k + 1), C(k + 1), C(k)}, &band, side, flags)) return false;
    }
    std::vector<int> top = Range(0, last), bottom{D(0)};
    // These rings are all stored in the same direction, unlike the cylinder's, so the bottom cap
    // has to be reversed here.
    for (int k = last; k >= 1; --k) bottom.push_back(D(k));
    if (N > segments / 2) {
        const int K = (N + 2) / 2;
        std::vector<int> t1 = Range(0, K), t2{0};
        for (int k = K; k <= last; ++k) t2.push_back(k);
        std::vector<int> b1{D(0)}, b2{D(0)};
        // With N = 5, last is 6 and K is 3: b1 is D(0), D(6), D(5), D(4) and b2 is D(0), D(4) down
        // to D(1). They share D(4), and f1 and f2 omit the cut to it.
        for (int k = last; k >= last - K + 1; --k) b1.push_back(D(k));
        for (int k = last - K + 1; k >= 1; --k) b2.push_back(D(k));
        const std::vector<int> e1 = Range(0, K - 1), e2 = Range(1, static_cast<int>(t2.size()) - 1);
        const std::vector<int> f1 = Range(0, K - 1), f2 = Range(1, static_cast<int>(b2.size()) - 1);
        if (!AddFace(path, base, t1, &e1, cap, flags) || !AddFace(path, base, t2, &e2, cap, flags)) return false;
        if (!AddFace(path, base, b1, &f1, cap, flags) || !AddFace(path, base, b2, &f2, cap, flags)) return false;
    } else {
        if (!AddFace(path, base, top, nullptr, cap, flags) || !AddFace(path, base, bottom, nullptr, cap, flags)) return false;
    }
    return true;
}
