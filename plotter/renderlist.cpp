/*
 * Gathers 3-D faces as numbered vertices and polygons, then paints them from back to front so
 * nearer faces cover farther ones. Vertices go in first, since polygons refer to them by their
 * position in the shared array. Each vertex keeps its world coordinates for drawing and its
 * projected device position and depth for culling, normals and ordering. The polygon list runs
 * front to back: sorting puts the greatest depth first, a repair pass corrects pairs that overlap
 * on screen, and painting walks the list from its end. Lighting is separate state, applied as each
 * polygon is painted.
 */
#include "plotter/renderlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Vertex numbering restarts at 0 here, so numbers obtained earlier no longer apply. The lighting
// settings are kept.
void LvRenderObject::ResetRenderList() {
    m_vertices.clear();
    m_polygons.clear();
    m_vertexNumbers.clear();
    m_edgeNumbers.clear();
}

// Lighting is switched off before any check, so a refused light leaves the faces in their plain
// brush colours and not under the previous light.
bool LvRenderObject::SetLighting(LvPath&, const tagLIGHTSOURCE& light) {
    m_lightingOn = false;
    m_lightX = m_lightY = m_lightZ = m_ambient = m_diffuse = m_specular = 0.0;
    m_exponent = 0;
    double len = std::sqrt(light.directionX * light.directionX + light.directionY * light.directionY +
                           light.directionZ * light.directionZ);
    if (len == 0.0 || !std::isfinite(len)) return false;
    // Written as a positive range test so that NaN fails it too.
    auto unit = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!unit(light.ambient) || !unit(light.diffuse) || !unit(light.specular)) return false;
    if (light.exponent < 1) return false;
    m_lightX = light.directionX / len;
    m_lightY = light.directionY / len;
    m_lightZ = light.directionZ / len;
    m_ambient = light.ambient;
    m_diffuse = light.diffuse;
    m_specular = light.specular;
    double sum = m_ambient + m_diffuse + m_specular;
    // Shares adding up to more than 1 are scaled down to a sum of 1: 0.5, 0.5, 0.5 become a third
    // each. A smaller sum stays as given and simply makes a darker light.
    if (sum > 1.0) {
        m_ambient /= sum;
        m_diffuse /= sum;
        m_specular /= sum;
    }
    m_exponent = light.exponent;
    m_lightingOn = true;
    return true;
}

// Appends in order, so the first new vertex gets the number that was the list's size before the
// call. Callers must read that size beforehand, as AddBox does.
bool LvRenderObject::AddVertices(LvPath& path, const double (*xyz)[3], int count) {
    if (count < 0 || (count > 0 && xyz == nullptr)) return false;
    try {
        // Reserving up front means the loop cannot run out of memory halfway; on failure the list
        // is unchanged.
        m_vertices.reserve(m_vertices.size() + static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        tagRENDERVERTEX v;
        v.x = xyz[i][0];
        v.y = xyz[i][1];
        v.z = xyz[i][2];
        path.ProjectPoint(v.x, v.y, v.z, &v.devX, &v.devY, &v.depth);
        m_vertices.push_back(v);
    }
    return true;
}

bool LvRenderObject::GetVertex(int number, tagRENDERVERTEX& out) const {
    if (number < 0 || number >= static_cast<int>(m_vertices.size())) return false;
    out = m_vertices[static_cast<std::size_t>(number)];
    return true;
}

// Returns false for unusable arguments or lack of memory. A culled face, or one whose first,
// second or last corner number is unknown, is dropped and still returns true, so true does not
// prove that a polygon was added.
bool LvRenderObject::AddPolygon(LvPath&, const std::int32_t* numbers, int count, const std::int32_t* edges,
                                int edgeCount, const LvRenderTools& tools, std::uint8_t filled, bool cull) {
    // The totals are stored as 16-bit signed numbers, hence the 0x7FFF limit here and for the
    // edges.
    if (count < 0 || count > 0x7FFF || (count > 0 && numbers == nullptr)) return false;
    if (edges != nullptr && (edgeCount < 0 || edgeCount > 0x7FFF)) return false;
    tagRENDERPOLYGON polygon;
    // The first, second and last corners span the plane of the face. With fewer than three corners
    // there is no normal: flag 4 stays unset, and the polygon is neither culled nor shaded.
    if (count >= 3) {
        tagRENDERVERTEX p0, p1, pn;
        if (!GetVertex(numbers[0], p0) || !GetVertex(numbers[1], p1) || !GetVertex(numbers[count - 1], pn)) return true;
        double d1x = p1.devX - p0.devX, d1y = p1.devY - p0.devY, d1z = p1.depth - p0.depth;
        double d2x = pn.devX - p0.devX, d2y = pn.devY - p0.devY, d2z = pn.depth - p0.depth;
        double nx = d1y * d2z - d1z * d2y;
        double ny = d1z * d2x - d1x * d2z;
        double nz = -(d1x * d2y - d1y * d2x);
        // The winding on the screen decides. Corners (0,0), (10,0) and last (0,10) give nz = -100
        // and stay; listed the other way round they give +100 and are culled. A face seen edge-on
        // gives 0 and stays.
        if (cull && nz > 0.0) return true;
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Corners in one line or in one point have no direction; a normal along z avoids dividing
        // by zero.
        if (len == 0.0) {
            nx = ny = 0.0;
            nz = 1.0;
        } else {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        polygon.normalX = static_cast<float>(nx);
        polygon.normalY = static_cast<float>(ny);
        polygon.normalZ = static_cast<float>(nz);
        polygon.flags |= 4u;
    }
    // All three lists get their room before any of them grows, so a failure cannot leave corner or
    // edge numbers without their polygon.
    try {
        m_vertexNumbers.reserve(m_vertexNumbers.size() + static_cast<std::size_t>(count));
        if (edges != nullptr) m_edgeNumbers.reserve(m_edgeNumbers.size() + static_cast<std::size_t>(edgeCount));
        m_polygons.reserve(m_polygons.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    polygon.tools = tools;
    if (filled & 1u) polygon.flags |= 1u;
    // Flag 2 means that no edge list was given, which is different from an empty one: painting
    // then goes through the plain fill or stroke.
    if (edges == nullptr) polygon.flags |= 2u;
    // The position at the time of adding. Sorting moves polygons about, so this number still
    // identifies one afterwards when its index does not.
    polygon.number = static_cast<std::int32_t>(m_polygons.size());
    polygon.firstVertex = static_cast<std::int32_t>(m_vertexNumbers.size());
    polygon.firstEdge = static_cast<std::int32_t>(m_edgeNumbers.size());
    polygon.vertexTotal = static_cast<std::int16_t>(count);
    polygon.edgeTotal = static_cast<std::int16_t>(edges != nullptr ? edgeCount : 0);
    m_vertexNumbers.insert(m_vertexNumbers.end(), numbers, numbers + count);
    if (edges != nullptr) {
        for (int i = 0; i < edgeCount; ++i) m_edgeNumbers.push_back(static_cast<std::int16_t>(edges[i] & 0xFFFF));
    }
    m_polygons.push_back(polygon);
    return true;
}

// A shade of 0.5 leaves the base colour alone; above it the colour goes towards white, below it
// towards black. A shade of 0.75 hands BlendColor white with floor(0.25 * 255) = 63 and 128, and
// 0.25 hands it black with the same numbers.
COLORREF LvRenderObject::ShadeColor(const tagRENDERPOLYGON& polygon) const {
    COLORREF base = polygon.tools.hasBrush ? polygon.tools.brushColor : RGB(255, 255, 255);
    if (!m_lightingOn || !(polygon.flags & 4u)) return base;
    double dot = polygon.normalX * m_lightX + polygon.normalY * m_lightY + polygon.normalZ * m_lightZ;
    double s = m_ambient;
    if (m_diffuse != 0.0) s += m_diffuse * dot;
    // The base of the power is the z component of the light direction mirrored about the normal,
    // so the highlight is strongest where the reflection runs along the z axis.
    if (m_specular != 0.0) s += m_specular * std::pow(2.0 * polygon.normalZ * dot - m_lightZ, m_exponent);
    // A face turned away from the light could push the shade outside 0..1 and the blend out of range.
    s = std::clamp(s, 0.0, 1.0);
    if (s > 0.5) return BlendColor(base, RGB(255, 255, 255), static_cast<int>(std::floor((s - 0.5) * 255)), 128);
    if (s < 0.5) return BlendColor(base, RGB(0, 0, 0), static_cast<int>(std::floor((0.5 - s) * 255)), 128);
    return base;
}

// Unknown vertex numbers are left out, so the result can be shorter than vertexTotal. The
// polygon's range within the number list is not tested here; callers check it first.
std::vector<tagRENDERVERTEX> LvRenderObject::PolygonVertices(const tagRENDERPOLYGON& polygon) const {
    std::vector<tagRENDERVERTEX> out;
    for (int i = 0; i < polygon.vertexTotal; ++i) {
        tagRENDERVERTEX v;
        if (GetVertex(m_vertexNumbers[static_cast<std::size_t>(polygon.firstVertex + i)], v)) out.push_back(v);
    }
    return out;
}

// Fails for a polygon without corners or with an unknown first corner, as that corner seeds the
// box. Later unknown corners are skipped.
bool LvRenderObject::GetPolygonExtent(const tagRENDERPOLYGON& polygon, Extent& out) const {
    if (polygon.firstVertex < 0 || polygon.firstVertex + polygon.vertexTotal > static_cast<int>(m_vertexNumbers.size()) ||
        polygon.vertexTotal <= 0)
        return false;
    tagRENDERVERTEX first;
    if (!GetVertex(m_vertexNumbers[static_cast<std::size_t>(polygon.firstVertex)], first)) return false;
    out = {first.devX, first.devY, first.depth, first.devX, first.devY, first.depth};
    // Read in place: the painter's repair asks for extents of every pair of polygons.
    for (int i = 1; i < polygon.vertexTotal; ++i) {
        tagRENDERVERTEX v;
        if (!GetVertex(m_vertexNumbers[static_cast<std::size_t>(polygon.firstVertex + i)], v)) continue;
        out.minX = std::min(out.minX, v.devX);
        out.minY = std::min(out.minY, v.devY);
        out.minDepth = std::min(out.minDepth, v.depth);
        out.maxX = std::max(out.maxX, v.devX);
        out.maxY = std::max(out.maxY, v.devY);
        out.maxDepth = std::max(out.maxDepth, v.depth);
    }
    return true;
}

// A Shell sort into descending maxDepth: depths 3, 9, 5 become 9, 5, 3 and are later painted 3, 5,
// 9. Polygons of equal depth may change places. One without an extent is never swapped and stops
// the pass that meets it.
void LvRenderObject::SortByDepth() {
    const int n = static_cast<int>(m_polygons.size());
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0; j -= gap) {
                Extent a{}, b{};
                if (!GetPolygonExtent(m_polygons[static_cast<std::size_t>(j)], a) ||
                    !GetPolygonExtent(m_polygons[static_cast<std::size_t>(j + gap)], b))
                    break;
                if (!(a.maxDepth < b.maxDepth)) break;
                std::swap(m_polygons[static_cast<std::size_t>(j)], m_polygons[static_cast<std::size_t>(j + gap)]);
            }
        }
    }
}

// True means that a has the smaller depth where the two overlap and so must be painted before b;
// RepairOverlaps then moves b ahead of a in the list. False covers both the opposite order and no
// decision.
bool LvRenderObject::IsInFrontOf(const tagRENDERPOLYGON& a, const tagRENDERPOLYGON& b) const {
    Extent ea{}, eb{};
    if (!GetPolygonExtent(a, ea) || !GetPolygonExtent(b, eb)) return false;
    // Strict comparisons: boxes that merely touch on the screen cannot cover each other, so their
    // order is left alone.
    if (!(ea.minX < eb.maxX && ea.minY < eb.maxY && eb.minX < ea.maxX && eb.minY < ea.maxY)) return false;
    if (ea.maxDepth < eb.minDepth) return true;
    // Ranges that meet at one depth still count as separate, unless a lies flat at that very
    // depth.
    if (ea.maxDepth == eb.minDepth && ea.minDepth < eb.minDepth) return true;
    if (ea.minDepth >= eb.maxDepth) return false;
    // Depth ranges interleave: compare actual depths where one polygon's corner lies inside the
    // other, examined from the last found; failing that, where their edges cross on the screen.
    std::vector<tagRENDERVERTEX> pa = PolygonVertices(a);
    std::vector<tagRENDERVERTEX> pb = PolygonVertices(b);
    std::vector<std::pair<int, int>> samples = FindEnclosedVertices(pa, pb);  // (A's depth, B's depth)
    if (samples.empty()) {
        // With the roles exchanged the pairs come back as (B's depth, A's depth), so they are
        // turned round to keep a's depth first.
        for (const auto& [bd, ad] : FindEnclosedVertices(pb, pa)) samples.emplace_back(ad, bd);
    }
    if (!samples.empty()) {
        for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
            if (it->first < it->second) return true;
            if (it->first > it->second) return false;
        }
        return false;
    }
    // Adds up a's depth minus b's at up to four edge crossings, and a negative sum puts a behind.
    // Depths 15 and 18 at a single crossing give -3, hence true.
    long long sum = 0;
    int crossings = 0;
    for (std::size_t i = 0; i < pa.size() && crossings < 4; ++i) {
        const tagRENDERVERTEX& a0 = pa[i];
        const tagRENDERVERTEX& a1 = pa[(i + 1) % pa.size()];
        for (std::size_t j = 0; j < pb.size() && crossings < 4; ++j) {
            const tagRENDERVERTEX& b0 = pb[j];
            const tagRENDERVERTEX& b1 = pb[(j + 1) % pb.size()];
            auto same = [](const tagRENDERVERTEX& p, const tagRENDERVERTEX& q) {
                return p.devX == q.devX && p.devY == q.devY;
            };
            // Edges that meet in a common device corner are passed over, so neighbouring faces are
            // not judged by the corner they share.
            if (same(a0, b0) || same(a0, b1) || same(a1, b0) || same(a1, b1)) continue;
            double rx = a1.devX - a0.devX, ry = a1.devY - a0.devY;
            double sx = b1.devX - b0.devX, sy = b1.devY - b0.devY;
            double det = rx * sy - ry * sx;
            if (det == 0.0) continue;
            double qx = b0.devX - a0.devX, qy = b0.devY - a0.devY;
            // t and s are the positions along a's and b's edge where the two lines meet; only
            // values within 0..1 lie on both edges.
            double t = (qx * sy - qy * sx) / det;
            double s = (qx * ry - qy * rx) / det;
            if (t < 0.0 || t > 1.0 || s < 0.0 || s > 1.0) continue;
            long long da = static_cast<long long>(std::trunc(a0.depth + t * (a1.depth - a0.depth)));
            long long db = static_cast<long long>(std::trunc(b0.depth + s * (b1.depth - b0.depth)));
            sum += da - db;
            ++crossings;
        }
    }
    return crossings > 0 && sum < 0;
}

bool LvRenderObject::DepthAtPoint(const std::vector<tagRENDERVERTEX>& q, int x, int y, int& depth) {
    if (q.size() <= 2) return false;
    // The faces are planar: the plane through the first, second and last corners gives the depth.
    const tagRENDERVERTEX& c0 = q.front();
    const tagRENDERVERTEX& c1 = q[1];
    const tagRENDERVERTEX& c3 = q.back();
    double ux = c1.devX - c0.devX, uy = c1.devY - c0.devY, uz = c1.depth - c0.depth;
    double vx = c3.devX - c0.devX, vy = c3.devY - c0.devY, vz = c3.depth - c0.depth;
    double det = ux * vy - uy * vx;
    // The plane is seen edge-on, so one screen point has no single depth.
    if (det == 0.0) return false;
    double px = x - c0.devX, py = y - c0.devY;
    double s = (px * vy - py * vx) / det;
    double t = (ux * py - uy * px) / det;
    depth = static_cast<int>(std::trunc(c0.depth + s * uz + t * vz));
    return true;
}

// Finds corners of p strictly inside q by counting the edges of q that a ray from the corner
// crosses; an odd count is inside. Each pair holds the corner's own depth and the depth of q's
// plane there, four pairs at most.
std::vector<std::pair<int, int>> LvRenderObject::FindEnclosedVertices(const std::vector<tagRENDERVERTEX>& p,
                                                                      const std::vector<tagRENDERVERTEX>& q) {
    std::vector<std::pair<int, int>> found;
    if (p.empty() || q.size() < 3) return found;
    for (const tagRENDERVERTEX& v : p) {
        if (found.size() >= 4) break;
        bool vertical = true, horizontal = true, coincides = false;
        for (const tagRENDERVERTEX& w : q) {
            if (w.devX == v.devX) vertical = false;
            if (w.devY == v.devY) horizontal = false;
            if (w.devX == v.devX && w.devY == v.devY) coincides = true;
        }
        // A ray through a corner of q could count two edges or none. The vertical ray is used only
        // if no corner of q shares the x, otherwise the horizontal one if none shares the y; with
        // neither possible the corner is skipped.
        if (coincides || (!vertical && !horizontal)) continue;
        int crossings = 0;
        for (std::size_t i = 0; i < q.size(); ++i) {
            const tagRENDERVERTEX& e0 = q[i];
            const tagRENDERVERTEX& e1 = q[(i + 1) % q.size()];
            if (vertical) {
                // The strict test on both sides also keeps the divisor passed to MulDiv from being
                // zero.
                if (std::min(e0.devX, e1.devX) < v.devX && v.devX < std::max(e0.devX, e1.devX) &&
                    v.devY < MulDiv(v.devX - e0.devX, e1.devY - e0.devY, e1.devX - e0.devX) + e0.devY)
                    ++crossings;
            } else if (std::min(e0.devY, e1.devY) < v.devY && v.devY < std::max(e0.devY, e1.devY) &&
                       v.devX < MulDiv(v.devY - e0.devY, e1.devX - e0.devX, e1.devY - e0.devY) + e0.devX) {
                ++crossings;
            }
        }
        int depth = 0;
        if (crossings % 2 == 1 && DepthAtPoint(q, v.devX, v.devY, depth)) found.emplace_back(v.depth, depth);
    }
    return found;
}

// Fixes position after position from the front. While some later polygon must be painted after the
// one at j, it is moved to j and the search starts again for the newcomer.
void LvRenderObject::RepairOverlaps() {
    const int n = static_cast<int>(m_polygons.size());
    for (tagRENDERPOLYGON& p : m_polygons) p.flags &= static_cast<std::uint16_t>(~8u);
    int j = 0;
    while (j < n) {
        int found = -1;
        for (int k = j + 1; k < n; ++k) {
            if (IsInFrontOf(m_polygons[static_cast<std::size_t>(j)], m_polygons[static_cast<std::size_t>(k)])) {
                found = k;
                break;
            }
        }
        // Flag 8 marks polygons already pushed back from this position. Meeting one again means a
        // cycle, such as three faces each overlapping the next, and the current polygon then keeps
        // the place. Each move marks one more polygon, so the loop ends.
        if (found >= 0 && !(m_polygons[static_cast<std::size_t>(found)].flags & 8u)) {
            m_polygons[static_cast<std::size_t>(j)].flags |= 8u;
            // Moves the found polygon to j and shifts those between back by one, keeping their
            // order: A, B, C with C found for A becomes C, A, B.
            std::rotate(m_polygons.begin() + j, m_polygons.begin() + found, m_polygons.begin() + found + 1);
            continue;
        }
        ++j;
        // The marks hold for one position only; without clearing them, polygons displaced here
        // could not be moved forward later.
        for (int i = j; i < n; ++i) m_polygons[static_cast<std::size_t>(i)].flags &= static_cast<std::uint16_t>(~8u);
    }
}

void LvRenderObject::DrawPolygons(LvPath& path) {
    // The list runs front to back, so painting starts at its end.
    for (auto it = m_polygons.rbegin(); it != m_polygons.rend(); ++it) {
        const tagRENDERPOLYGON& polygon = *it;
        path.SetPenStyle(polygon.tools.hasPen ? polygon.tools.penStyle : PS_NULL);
        path.SetPenColor(polygon.tools.penColor);
        path.SetFillColor(polygon.tools.hasBrush ? polygon.tools.brushColor : RGB(255, 255, 255));
        if (polygon.firstVertex < 0 || polygon.firstVertex + polygon.vertexTotal > static_cast<int>(m_vertexNumbers.size()))
            continue;
        if (m_lightingOn) path.SetFillColor(ShadeColor(polygon));
        std::vector<tagRENDERVERTEX> vertices = PolygonVertices(polygon);
        if (vertices.empty()) continue;
        path.ResetPath();
        // Draws from the world coordinates; the stored device positions serve only culling,
        // normals and ordering.
        path.MoveTo3d(vertices[0].x, vertices[0].y, vertices[0].z, 1);
        for (std::size_t i = 1; i < vertices.size(); ++i) path.LineTo3d(vertices[i].x, vertices[i].y, vertices[i].z, 1);
        path.CloseFigure();
        bool filled = polygon.flags & 1u;
        if ((polygon.flags & 2u) || polygon.firstEdge + polygon.edgeTotal > static_cast<int>(m_edgeNumbers.size())) {
            filled ? path.FillPath() : path.StrokePath();
        } else {
            std::vector<int> edges(m_edgeNumbers.begin() + polygon.firstEdge,
                                   m_edgeNumbers.begin() + polygon.firstEdge + polygon.edgeTotal);
            path.FillPolygonEdges(edges, filled);
        }
    }
}

// The repair starts from the sorted order, so the sort must come first. The geometry stays in the
// list afterwards, in its new order, until ResetRenderList.
bool LvRenderObject::DrawRenderList(LvPath& path) {
    SortByDepth();
    RepairOverlaps();
    DrawPolygons(path);
    return true;
}

bool LvRenderObject::AddBox(LvPath& path, double x1, double y1, double z1, double x2, double y2, double z2,
                            const LvRenderTools& tools, int flags) {
    // Ordered corners keep the winding of the faces fixed. A box given with one axis reversed
    // would otherwise be mirrored, and culling would drop the wrong faces.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (z1 > z2) std::swap(z1, z2);
    const double v[8][3] = {{x1, y1, z1}, {x2, y1, z1}, {x2, y2, z1}, {x1, y2, z1},
                            {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}};
    const std::int32_t base = static_cast<std::int32_t>(m_vertices.size());
    if (!AddVertices(path, v, 8)) return false;
    // All six faces wind the same way as seen from outside the box, so the single sign test in
    // AddPolygon tells front from back for each.
    const std::int32_t faces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 4, 5, 1}, {5, 4, 7, 6}};
    for (const auto& face : faces) {
        std::int32_t numbers[4] = {base + face[0], base + face[1], base + face[2], base + face[3]};
        // Any nonzero flags cull the faces turned away, but only bit 1 fills them. With flags 0
        // all six faces are kept as outlines.
        if (!AddPolygon(path, numbers, 4, nullptr, 0, tools, static_cast<std::uint8_t>(flags & 0xFF), flags != 0))
            return false;
    }
    return true;
}

// Writes one text line per polygon with its number from the time of adding, so the output shows
// the painting order once the list has been sorted. An unknown extent appears as depth 0..0.
std::string LvRenderObject::DumpGeometry() const {
    std::string out;
    char line[96];
    // Painted from the last polygon to the first.
    for (auto it = m_polygons.rbegin(); it != m_polygons.rend(); ++it) {
        Extent e{};
        bool known = GetPolygonExtent(*it, e);
        std::snprintf(line, sizeof line, "polygon %d depth %d..%d normal %.3f %.3f %.3f:", it->number,
                      known ? e.minDepth : 0, known ? e.maxDepth : 0, it->normalX, it->normalY, it->normalZ);
        out += line;
        for (const tagRENDERVERTEX& v : PolygonVertices(*it)) {
            std::snprintf(line, sizeof line, " (%d,%d,%d)", v.devX, v.devY, v.depth);
            out += line;
        }
        out += '\n';
    }
    return out;
}
