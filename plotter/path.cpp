/*
 * Collects figures in a point buffer and draws them through GDI. Coordinates come in as twips, or
 * as model coordinates that ProjectPoint turns into twips with the matrix SetProjection left, and
 * are buffered in device units. MoveTo opens a figure, LineTo extends it and CloseFigure joins it
 * to its start; stroking or filling then draws the buffer and empties it, so whoever needs the
 * points twice saves them first. The setters for colour, style and width only mark a pen or brush
 * as stale, and RealizeTools fetches it when drawing starts. Recorded points also grow a bounding
 * box in device units.
 */
#include "plotter/path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Cuts towards zero, 2.9 to 2 and -2.9 to -2, and holds values beyond the range at its ends, since
// casting them would be undefined. The lowest int is written as a difference because 2147483648
// itself does not fit an int.
std::int32_t Trunc32(long double v) {
    if (v >= 2147483647.0L) return 2147483647;
    if (v <= -2147483648.0L) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::trunc(v));
}

std::int32_t DeviceBand(long double v) {
    constexpr long double kBand = 1 << 26;
    // NaN would pass through clamp unchanged, and its cast to an integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, -kBand, kBand)));
}

constexpr int kEffectShadow = 2;
constexpr int kEffectBevel = 3;
constexpr int kNoOutline = PS_NULL;

} // namespace

// The mean of each channel, rounded down: 255 and 0 give 127. The sum is made in int, so 255 + 255
// does not wrap in a byte.
COLORREF MixColor(COLORREF a, COLORREF b) {
    return RGB(static_cast<BYTE>((GetRValue(a) + GetRValue(b)) / 2), static_cast<BYTE>((GetGValue(a) + GetGValue(b)) / 2),
               static_cast<BYTE>((GetBValue(a) + GetBValue(b)) / 2));
}

// Step c of n from a to b: step 0 is a and step n - 1 is b, with c held to that range. With n 5
// and c 1, a channel going from 0 to 200 gets (0 * 3 + 200 * 1) / 4 = 50. Fewer than two steps
// return a, which also avoids dividing by zero.
COLORREF BlendColor(COLORREF a, COLORREF b, int c, int n) {
    if (n < 2) return a;
    c = std::clamp(c, 0, n - 1);
    auto channel = [&](BYTE x, BYTE y) { return static_cast<BYTE>((x * (n - 1 - c) + y * c) / (n - 1)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

LvPath::LvPath(LvGraphicCanvas* canvas, HDC dc) : m_canvas(canvas), m_dc(dc) {
    if (m_dc != nullptr) {
        m_ppiX = GetDeviceCaps(m_dc, LOGPIXELSX);
        m_ppiY = GetDeviceCaps(m_dc, LOGPIXELSY);
        // The resolution is a divisor in DeviceToTwips, so a device that reports none is taken as
        // 96 per inch.
        if (m_ppiX <= 0) m_ppiX = 96;
        if (m_ppiY <= 0) m_ppiY = 96;
        if (GetDeviceCaps(m_dc, TECHNOLOGY) == DT_RASPRINTER) {
            m_printing = true;
            m_numColors = GetDeviceCaps(m_dc, NUMCOLORS);
            m_pathEscapes = true;
            // The printer counts as able to clip to paths only if it knows all three escapes; one
            // refusal settles it. QUERYESCSUPPORT wants the escape's number passed by address.
            for (int escape : {BEGIN_PATH, END_PATH, CLIP_TO_PATH}) {
                const char* query = reinterpret_cast<const char*>(&escape);
                if (Escape(m_dc, QUERYESCSUPPORT, sizeof(escape), query, nullptr) == 0) m_pathEscapes = false;
            }
        }
        SetROP2(m_dc, R2_COPYPEN);
        SetBkMode(m_dc, m_transparentBk ? TRANSPARENT : OPAQUE);
    }
}

LvPath::~LvPath() { ReleaseTools(); }

// Gives up the path's own references to the current tools and to the cached ones. The pointers are
// cleared and the lists emptied, so a second call releases nothing twice and RealizeTools fetches
// new tools when it is next needed.
void LvPath::ReleaseTools() {
    if (m_canvasPen != nullptr) m_canvasPen->Release();
    if (m_canvasBrush != nullptr) m_canvasBrush->Release();
    m_canvasPen = nullptr;
    m_canvasBrush = nullptr;
    for (LvCanvasPen* pen : m_cachedCanvasPens) pen->Release();
    for (LvCanvasBrush* brush : m_cachedCanvasBrushes) brush->Release();
    m_cachedCanvasPens.clear();
    m_cachedCanvasBrushes.clear();
}

void LvPath::SetProjection(const tagOBJPOS& pos) {
    // atan2(1, 1) is a quarter of pi and the factor is 1/45, so r is pi / 180 and turns degrees
    // into radians.
    const long double r = std::atan2(1.0L, 1.0L) * 0.022222222222222223L;
    long double a0 = pos.angle0 * r, a1 = pos.angle1 * r, a2 = pos.angle2 * r;
    long double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2),
                s2 = std::sin(a2);
    LvProjection& p = m_projection;
    // m[0], m[3] and m[6] carry x, y and z into the screen's X, the next of each three into its Y
    // and the last into depth. With all angles 0 only m[0], m[4] and m[8] are left, holding the
    // three scales. Each product is cut to an integer, so small scales lose precision.
    p.m[0] = Trunc32(c1 * c2 * pos.scaleX);
    p.m[1] = Trunc32((s0 * s1 * c2 + c0 * s2) * pos.scaleX);
    p.m[2] = Trunc32((s0 * s2 - c0 * s1 * c2) * pos.scaleX);
    p.m[3] = Trunc32(-c1 * s2 * pos.scaleY);
    p.m[4] = Trunc32((c0 * c2 - s0 * s1 * s2) * pos.scaleY);
    p.m[5] = Trunc32((c0 * s1 * s2 + s0 * c2) * pos.scaleY);
    p.m[6] = Trunc32(s1 * pos.scaleZ);
    p.m[7] = Trunc32(-s0 * c1 * pos.scaleZ);
    p.m[8] = Trunc32(c0 * c1 * pos.scaleZ);
    p.originX = pos.originX;
    p.originY = pos.originY;
    p.distance = pos.distance;
    p.scaleX = pos.scaleX;
    p.scaleY = pos.scaleY;
    p.scaleZ = pos.scaleZ;
    p.flags = static_cast<std::uint16_t>(pos.flags & 3u);
    // For each axis, picks the side of the unit cube with the smaller depth, the one further from
    // the viewer. With m[2] = -300, x = 0.5 lies at depth -150 and x = -0.5 at 150, so the back
    // plane is 0.5. A coefficient of 0 gives -0.5.
    if (p.flags & 1u) {
        p.backPlaneX = p.m[2] < 0 ? 0.5 : -0.5;
        p.backPlaneY = p.m[5] < 0 ? 0.5 : -0.5;
        p.backPlaneZ = p.m[8] < 0 ? 0.5 : -0.5;
    } else {
        p.backPlaneX = p.backPlaneY = -0.5;
        p.backPlaneZ = 0.0;
        // A view distance only matters where some axis has depth. Setting the bit sends
        // ProjectPoint through its perspective branch, while the back planes keep the flat values
        // just given.
        if (p.distance != 0 && (p.m[6] != 0 || p.m[7] != 0 || p.m[8] != 0 || p.m[5] != 0 || p.m[2] != 0))
            p.flags |= 1u;
    }
}

// Without the first flag bit z is ignored and depth is 0. Any of the three outputs may be null.
// The results are twips, not device units.
void LvPath::ProjectPoint(double x, double y, double z, std::int32_t* outX, std::int32_t* outY,
                          std::int32_t* depth) const {
    const LvProjection& p = m_projection;
    double X = 0.0, Y = 0.0;
    std::int32_t d = 0;
    if (!(p.flags & 1u)) {
        X = p.m[0] * x + p.m[3] * y;
        Y = p.m[1] * x + p.m[4] * y;
    } else {
        X = p.m[0] * x + p.m[3] * y + p.m[6] * z;
        Y = p.m[1] * x + p.m[4] * y + p.m[7] * z;
        double Z = p.m[2] * x + p.m[5] * y + p.m[8] * z;
        if (p.distance != 0 && Z != 0.0) {
            // Perspective: with distance 1000, depth 500 gives k 0.5 and doubles X and Y, while
            // depth -1000 gives k 2 and halves them. A point exactly at the viewing distance gives
            // k 0 and is left undivided.
            double k = 1.0 - Z / p.distance;
            if (k != 0.0) {
                X /= k;
                Y /= k;
            }
        }
        // Held to the range before the cast, as a huge double cannot be cast to an int.
        d = Z < -32767.0 ? -32767 : Z > 32767.0 ? 32767 : static_cast<std::int32_t>(std::trunc(Z));
    }
    // Huge values project far outside any device. They are held to a band that still lies far outside
    // every picture, so that the sums and differences the drawing makes of them stay in range.
    if (outX != nullptr) *outX = DeviceBand(static_cast<long double>(p.originX) + std::trunc(X));
    // Y is subtracted because model y grows upwards and the output's y downwards: origin 5000 and
    // Y 1200 give 3800.
    if (outY != nullptr) *outY = DeviceBand(static_cast<long double>(p.originY) - std::trunc(Y));
    if (depth != nullptr) *depth = d;
}

// The cross product of u and v is the face's normal, and the depth coefficients tell whether it
// points away from the viewer. A face seen exactly edge-on gives 0 and does not count as back
// facing. The view distance plays no part.
bool LvPath::IsBackFacing(const LvVec3d& u, const LvVec3d& v) const {
    double nx = u.y * v.z - u.z * v.y;
    double ny = u.z * v.x - u.x * v.z;
    double nz = u.x * v.y - u.y * v.x;
    const std::int32_t* m = m_projection.m;
    return nx * m[2] + ny * m[5] + nz * m[8] < 0.0;
}

// There are 1440 twips to an inch: at 96 per inch, 15 twips are one pixel. MulDiv multiplies in 64
// bits and rounds to the nearest.
int LvPath::TwipsToDevice(int v, bool yAxis) const { return MulDiv(v, yAxis ? m_ppiY : m_ppiX, 1440); }

// Up to 1440 per inch, converting the result back with TwipsToDevice gives the same pixel: at 96,
// 7 becomes 105 and then 7 again. The legend relies on this when it passes device positions
// through MoveTo.
int LvPath::DeviceToTwips(int v, bool yAxis) const { return MulDiv(v, 1440, yAxis ? m_ppiY : m_ppiX); }

// Converts a length, not a position: the origin is left out and the sign kept. At 96 per inch 20
// units are 300 twips, which with scaleY 3000 is 0.1. A scale of 0 gives 0 rather than a division
// by zero.
double LvPath::DeviceToWorldY(int n) const {
    if (m_projection.scaleY == 0) return 0.0;
    return static_cast<double>(DeviceToTwips(n, true)) / m_projection.scaleY;
}

// Exchanges a tool only when one of its attributes changed or none is held, and releases the old
// one first. Without a device context nothing is fetched and the dirty marks stay for later.
int LvPath::RealizeTools() {
    if (m_dc == nullptr) return 0;
    // Without a canvas (a bare path of a test or a measurement) the path realises its own tools.
    if (m_penDirty || m_canvasPen == nullptr) {
        if (m_canvasPen != nullptr) m_canvasPen->Release();
        m_canvasPen = m_canvas != nullptr ? m_canvas->GetPen(m_penColor, m_penStyle, m_penWidth)
                                          : new LvCanvasPen(m_penColor, m_penStyle, m_penWidth);
        m_penDirty = false;
    }
    if (m_brushDirty || m_canvasBrush == nullptr) {
        if (m_canvasBrush != nullptr) m_canvasBrush->Release();
        // The outline-only state is part of the brush, which is why SetOutlineOnly marks the brush
        // dirty and not the pen.
        m_canvasBrush = m_canvas != nullptr ? m_canvas->GetBrush(m_fillColor, m_outlineOnly != 1)
                                            : new LvCanvasBrush(m_fillColor, m_outlineOnly != 1);
        m_brushDirty = false;
    }
    return 1;
}

void LvPath::ResetPath() {
    m_points.clear();
    m_figureStart.clear();
}

// Strokes the buffered figures to make room. What is flushed this way gets its outline only, no
// fill.
void LvPath::Flush() {
    StrokePath();
    ResetPath();
}

int LvPath::MoveTo(int x, int y, int record) {
    POINT pt{TwipsToDevice(x), TwipsToDevice(y, true)};
    // A figure of a single point has nothing to draw, so a second MoveTo in a row replaces the
    // first.
    if (!m_figureStart.empty() && GetPointCount() - m_figureStart.back() == 1) {
        m_points.pop_back();
        m_figureStart.pop_back();
    }
    if (GetFigureCount() >= kMaxFigures || GetPointCount() >= kMaxPoints) Flush();
    // The start is the index the next point will get, so it must be stored before that point is
    // pushed.
    m_figureStart.push_back(GetPointCount());
    m_points.push_back(pt);
    if (record != 0) IncludePoint(pt.x, pt.y);
    return 1;
}

int LvPath::LineTo(int x, int y, int record) {
    // A line needs a figure opened by MoveTo; without one nothing is added and the caller gets 0.
    if (m_figureStart.empty() || m_points.empty()) return 0;
    POINT pt{TwipsToDevice(x), TwipsToDevice(y, true)};
    m_points.push_back(pt);
    if (record != 0) IncludePoint(pt.x, pt.y);
    // A full buffer is drawn at once, and a new figure begins at the same point so that the line
    // goes on without a gap.
    if (GetPointCount() >= kMaxPoints) {
        Flush();
        m_figureStart.push_back(0);
        m_points.push_back(pt);
    }
    return 1;
}

int LvPath::MoveTo3d(const LvVec3d& v, int mode) { return MoveTo3d(v.x, v.y, v.z, mode); }

int LvPath::LineTo3d(const LvVec3d& v, int mode) { return LineTo3d(v.x, v.y, v.z, mode); }

namespace {
// Decides whether a projected point grows the bounding box. Only the low 16 bits of mode count: 0
// leaves it out, 1 takes it in, and other values take it in only when it lies within the unit
// cube, its faces included.
int RecordFlag(double x, double y, double z, int mode) {
    mode &= 0xFFFF;
    if (mode == 0) return 0;
    if (mode == 1) return 1;
    auto inside = [](double v) { return v >= -0.5 && v <= 0.5; };
    return inside(x) && inside(y) && inside(z) ? 1 : 0;
}
} // namespace

int LvPath::MoveTo3d(double x, double y, double z, int mode) {
    std::int32_t px = 0, py = 0;
    ProjectPoint(x, y, z, &px, &py, nullptr);
    return MoveTo(px, py, RecordFlag(x, y, z, mode));
}

int LvPath::LineTo3d(double x, double y, double z, int mode) {
    std::int32_t px = 0, py = 0;
    ProjectPoint(x, y, z, &px, &py, nullptr);
    return LineTo(px, py, RecordFlag(x, y, z, mode));
}

void LvPath::CloseFigure() {
    if (m_figureStart.empty()) return;
    int start = m_figureStart.back();
    if (GetPointCount() - start < 2) return;
    POINT first = m_points[static_cast<std::size_t>(start)];
    POINT last = m_points.back();
    // Already closed: a second copy of the first point would add a side of no length.
    if (first.x == last.x && first.y == last.y) return;
    // A full buffer is flushed first, keeping the figure whole, rather than losing its last point.
    if (GetPointCount() >= kMaxPoints) {
        // The open figure is lifted out, the figures before it are drawn, and it comes back as the
        // only one, starting at 0. If it fills the buffer by itself, the closing point goes one
        // past the limit, which the vector allows.
        std::vector<POINT> figure(m_points.begin() + start, m_points.end());
        m_points.resize(static_cast<std::size_t>(start));
        m_figureStart.pop_back();
        Flush();
        m_figureStart.push_back(0);
        m_points = std::move(figure);
    }
    m_points.push_back(first);
}

int LvPath::StrokePath() {
    RealizeTools();
    // With nothing to draw the buffer is still emptied, or these figures would turn up in the next
    // drawing.
    if (m_penStyle == kNoOutline || m_dc == nullptr) {
        ResetPath();
        return 1;
    }
    // Leaves the gaps of a dashed pen open instead of painting them in the background colour. The
    // old mode is put back below.
    int oldBk = SetBkMode(m_dc, TRANSPARENT);
    HGDIOBJ oldPen = PenHandle() != nullptr ? SelectObject(m_dc, PenHandle()) : nullptr;
    for (std::size_t f = 0; f < m_figureStart.size(); ++f) {
        std::size_t begin = static_cast<std::size_t>(m_figureStart[f]);
        // A figure ends where the next begins, the last one at the end of the buffer. Separate
        // polylines keep figures from being joined.
        std::size_t end = f + 1 < m_figureStart.size() ? static_cast<std::size_t>(m_figureStart[f + 1]) : m_points.size();
        if (end - begin >= 2) Polyline(m_dc, &m_points[begin], static_cast<int>(end - begin));
    }
    if (oldPen != nullptr) SelectObject(m_dc, oldPen);
    SetBkMode(m_dc, oldBk);
    ResetPath();
    return 1;
}

// Polygon also draws its border in the selected pen, so callers who want the fill alone set the
// style to no outline first. Without a device context it returns 0 and leaves the buffer as it
// was.
int LvPath::FillPath() {
    if (m_dc == nullptr) return 0;
    RealizeTools();
    HGDIOBJ oldPen = SelectObject(m_dc, PenHandle() != nullptr ? PenHandle() : GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(m_dc, BrushHandle() != nullptr ? BrushHandle() : GetStockObject(NULL_BRUSH));
    if (GetFigureCount() == 1 && GetPointCount() >= 2) {
        Polygon(m_dc, m_points.data(), GetPointCount());
    } else if (GetFigureCount() > 1) {
        std::vector<INT> counts;
        for (std::size_t f = 0; f < m_figureStart.size(); ++f) {
            int end = f + 1 < m_figureStart.size() ? m_figureStart[f + 1] : GetPointCount();
            counts.push_back(end - m_figureStart[f]);
        }
        // The figures go out in one call, so the fill mode settles where they overlap, which
        // allows one figure to cut a hole in another.
        PolyPolygon(m_dc, m_points.data(), counts.data(), static_cast<int>(counts.size()));
    }
    SelectObject(m_dc, oldBrush);
    SelectObject(m_dc, oldPen);
    ResetPath();
    return 1;
}

// Fills the one buffered figure but outlines only the listed sides. Side i runs from point i to
// point i + 1, so a rectangle closed to five points has sides 0 to 3. All indices are checked
// before anything is drawn; a bad one empties the buffer and returns false.
bool LvPath::FillPolygonEdges(const std::vector<int>& edges, bool fill) {
    if (GetFigureCount() != 1 || GetPointCount() < 2 || m_dc == nullptr) return false;
    for (int i : edges) {
        if (i < 0 || i >= GetPointCount() - 1) {
            ResetPath();
            return false;
        }
    }
    RealizeTools();
    if (fill) {
        // The null pen keeps Polygon from drawing the whole border, including sides that were not
        // asked for.
        HGDIOBJ oldPen = SelectObject(m_dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(m_dc, BrushHandle() != nullptr ? BrushHandle() : GetStockObject(NULL_BRUSH));
        Polygon(m_dc, m_points.data(), GetPointCount());
        SelectObject(m_dc, oldBrush);
        SelectObject(m_dc, oldPen);
    }
    if (m_penStyle != kNoOutline && PenHandle() != nullptr) {
        HGDIOBJ oldPen = SelectObject(m_dc, PenHandle());
        for (int i : edges) {
            const POINT& a = m_points[static_cast<std::size_t>(i)];
            const POINT& b = m_points[static_cast<std::size_t>(i + 1)];
            MoveToEx(m_dc, a.x, a.y, nullptr);
            ::LineTo(m_dc, b.x, b.y);
        }
        SelectObject(m_dc, oldPen);
    }
    ResetPath();
    return true;
}

// There is one slot only: a second save overwrites the first, so each save must be restored before
// the next.
void LvPath::SavePathState() {
    m_savedPoints = m_points;
    m_savedFigureStart = m_figureStart;
}

void LvPath::RestorePathState() {
    m_points = m_savedPoints;
    m_figureStart = m_savedFigureStart;
}

// Accepts four corners, five points when closed, or six, where the first is skipped. Sides must
// run level and upright in turn, each with some length; the two passes start with a level or an
// upright side. A rotated or flattened rectangle is refused and then drawn without bevel.
bool LvPath::BufferIsRectangle() const {
    const std::vector<POINT>& p = m_points;
    std::size_t first = 0;
    if (p.size() == 6) first = 1;
    else if (p.size() != 4 && p.size() != 5) return false;
    for (int start = 0; start < 2; ++start) {
        bool ok = true;
        for (std::size_t i = 0; i < 4 && ok; ++i) {
            const POINT& a = p[first + i];
            const POINT& b = p[first + (i + 1) % 4];
            bool horizontal = (i + static_cast<std::size_t>(start)) % 2 == 0;
            ok = horizontal ? (a.y == b.y && a.x != b.x) : (a.x == b.x && a.y != b.y);
        }
        if (ok) return true;
    }
    return false;
}

int LvPath::FillAndStrokePath() {
    if (m_effect == kEffectBevel && BufferIsRectangle()) {
        LONG minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
        for (const POINT& q : m_points) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        LONG bx = 45, by = 45;
        // 0 puts the bevel inside the rectangle, which shrinks so that its outer size stays;
        // otherwise 45 units are added around it. Short sides get a narrower bevel: 60 units give
        // 60 / 2 - 1 = 29 on each side and leave 2 in the middle.
        if (m_effectOutside == 0) {
            if (maxX - minX <= 90) bx = std::max<LONG>((maxX - minX) / 2 - 1, 0);
            if (maxY - minY <= 90) by = std::max<LONG>((maxY - minY) / 2 - 1, 0);
            for (POINT& q : m_points) {
                if (q.x == minX) q.x += bx;
                else if (q.x == maxX) q.x -= bx;
                if (q.y == minY) q.y += by;
                else if (q.y == maxY) q.y -= by;
            }
            minX += bx;
            maxX -= bx;
            minY += by;
            maxY -= by;
        }
        COLORREF c = m_fillColor;
        int style = SetPenStyle(kNoOutline);
        // Each facet puts the old tools back into the device context before the next colour is
        // set, because RealizeTools then releases the brush used here.
        auto facet = [&](COLORREF colour, std::initializer_list<POINT> pts) {
            SetFillColor(colour);
            RealizeTools();
            HGDIOBJ oldPen = SelectObject(m_dc, PenHandle());
            HGDIOBJ oldBrush = SelectObject(m_dc, BrushHandle());
            std::vector<POINT> v(pts);
            Polygon(m_dc, v.data(), static_cast<int>(v.size()));
            SelectObject(m_dc, oldBrush);
            SelectObject(m_dc, oldPen);
        };
        if (m_dc != nullptr) {
            // The lighter facet, halfway to white, runs along the minX and maxY sides; the darker
            // one, halfway to black, along the other two. They meet at the corners on slanted
            // edges.
            facet(MixColor(RGB(255, 255, 255), c), {POINT{minX - bx, maxY + by}, POINT{maxX + bx, maxY + by}, POINT{maxX, maxY},
                                                    POINT{minX, maxY}, POINT{minX, minY}, POINT{minX - bx, minY - by}});
            facet(MixColor(RGB(0, 0, 0), c), {POINT{maxX + bx, minY - by}, POINT{minX - bx, minY - by}, POINT{minX, minY},
                                              POINT{maxX, minY}, POINT{maxX, maxY}, POINT{maxX + bx, maxY + by}});
        }
        SetFillColor(c);
        // For an outline the pen style must be back before stroking, or StrokePath would draw
        // nothing. For a fill it comes back afterwards, so that the inner rectangle has no border.
        if (m_outlineOnly == 1) {
            SetPenStyle(style);
            StrokePath();
        } else {
            FillPath();
            SetPenStyle(style);
        }
        // minX and the others now describe the inner rectangle, so the bevel's width is added back
        // to get the outer one.
        IncludePoint(static_cast<int>(minX - bx), static_cast<int>(minY - by));
        IncludePoint(static_cast<int>(maxX + bx), static_cast<int>(maxY + by));
        return 1;
    }
    if (m_effect == kEffectShadow) {
        for (POINT& q : m_points) {
            q.x += 45;
            q.y -= 45;
        }
        // Saved with the points already moved, since drawing the shadow empties the buffer; that
        // is why they are moved back by 45 after the restore.
        SavePathState();
        if (m_outlineOnly == 1) {
            StrokePath();
        } else {
            COLORREF c = SetFillColor(m_shadowColor);
            // The shadow is a plain shape without outline. Fill colour and pen style return before
            // the figure itself is drawn over it.
            int style = SetPenStyle(kNoOutline);
            FillPath();
            SetFillColor(c);
            SetPenStyle(style);
        }
        RestorePathState();
        for (POINT& q : m_points) {
            q.x -= 45;
            q.y += 45;
        }
    }
    if (m_outlineOnly != 1) {
        // FillPath empties the buffer, so the points are put back for the outline, which is drawn
        // last and lies over the fill.
        SavePathState();
        FillPath();
        RestorePathState();
    }
    StrokePath();
    return 1;
}

// The corners are twips, as MoveTo converts them. A rectangle under 45 twips on either side, three
// pixels at 96 per inch, gets a solid outline so that it stays visible; a larger one without an
// effect gets none. The pen style chosen here stays set after the call.
void LvPath::DrawDeviceRectangle(int x1, int y1, int x2, int y2) {
    if (std::abs(x2 - x1) < 45 || std::abs(y2 - y1) < 45) {
        if (m_penStyle == kNoOutline) SetPenStyle(PS_SOLID);
    } else if (m_effect == 0) {
        SetPenStyle(kNoOutline);
    }
    ResetPath();
    MoveTo(x2, y1, 1);
    LineTo(x2, y2, 1);
    LineTo(x1, y2, 1);
    LineTo(x1, y1, 1);
    CloseFigure();
    FillAndStrokePath();
}

void LvPath::DrawRectangle(double x1, double y1, double x2, double y2) {
    // With depth or a turned x axis the sides no longer run along the device axes, so all four
    // corners are projected. Otherwise two opposite corners are enough.
    if ((m_projection.flags & 1u) || m_projection.m[1] != 0) {
        LvVec3d a{x1, y1, 0}, b{x1, y2, 0}, c{x2, y2, 0}, d{x2, y1, 0};
        DrawQuad3d(&a, &b, &c, &d);
        return;
    }
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    ProjectPoint(std::min(x1, x2), std::min(y1, y2), 0, &ax, &ay, nullptr);
    ProjectPoint(std::max(x1, x2), std::max(y1, y2), 0, &bx, &by, nullptr);
    DrawDeviceRectangle(ax, ay, bx, by);
}

void LvPath::DrawQuad3d(const LvVec3d* a, const LvVec3d* b, const LvVec3d* c, const LvVec3d* d) {
    // Drawn without an outline unless an effect is on; the pen style stays that way for the
    // caller.
    if (m_effect == 0) SetPenStyle(kNoOutline);
    ResetPath();
    MoveTo3d(*b, 1);
    LineTo3d(*c, 1);
    LineTo3d(*d, 1);
    LineTo3d(*a, 1);
    CloseFigure();
    FillAndStrokePath();
}

// The sign of the cross product of ab and ac on the screen. (0,0), (10,0) and (0,10) give 100 and
// so true; three points in a line give 0 and false. Projected values reach 2^26, so a product can
// reach 2^54 and needs 64 bits.
bool LvPath::IsOrientedOnScreen(const LvVec3d& a, const LvVec3d& b, const LvVec3d& c) const {
    std::int32_t ax, ay, bx, by, cx, cy;
    ProjectPoint(a.x, a.y, a.z, &ax, &ay, nullptr);
    ProjectPoint(b.x, b.y, b.z, &bx, &by, nullptr);
    ProjectPoint(c.x, c.y, c.z, &cx, &cy, nullptr);
    long long v = static_cast<long long>(cy - ay) * (bx - ax) - static_cast<long long>(cx - ax) * (by - ay);
    return v > 0;
}

void LvPath::DrawFace(const LvVec3d& p0, const LvVec3d& p1, const LvVec3d& p2, const LvVec3d& p3, COLORREF fill) {
    SetFillColor(fill);
    ResetPath();
    MoveTo3d(p0, 1);
    LineTo3d(p1, 1);
    LineTo3d(p2, 1);
    LineTo3d(p3, 1);
    CloseFigure();
    FillAndStrokePath();
}

// Opposite faces are tested with their corners in the same order, so the test is negated for one
// of each pair. Only faces turned to the viewer are drawn, and on a box these never cover each
// other, so no sorting by depth is needed. The order of the arguments matters: unrotated, with
// positive scales, x1 < x2 and y1 < y2, the z1 face is drawn and the z2 face skipped.
void LvPath::DrawBox3d(double x1, double y1, double z1, double x2, double y2, double z2, COLORREF zColor,
                       COLORREF yColor, COLORREF xColor) {
    using V = LvVec3d;
    if (IsOrientedOnScreen(V{x1, y2, z2}, V{x2, y2, z2}, V{x1, y2, z1}))
        DrawFace(V{x1, y2, z2}, V{x1, y2, z1}, V{x2, y2, z1}, V{x2, y2, z2}, yColor);
    if (!IsOrientedOnScreen(V{x1, y1, z2}, V{x2, y1, z2}, V{x1, y1, z1}))
        DrawFace(V{x1, y1, z2}, V{x1, y1, z1}, V{x2, y1, z1}, V{x2, y1, z2}, yColor);
    if (IsOrientedOnScreen(V{x2, y1, z2}, V{x2, y1, z1}, V{x2, y2, z2}))
        DrawFace(V{x2, y1, z2}, V{x2, y1, z1}, V{x2, y2, z1}, V{x2, y2, z2}, xColor);
    if (!IsOrientedOnScreen(V{x1, y1, z2}, V{x1, y1, z1}, V{x1, y2, z2}))
        DrawFace(V{x1, y1, z2}, V{x1, y1, z1}, V{x1, y2, z1}, V{x1, y2, z2}, xColor);
    if (IsOrientedOnScreen(V{x1, y1, z2}, V{x2, y1, z2}, V{x1, y2, z2}))
        DrawFace(V{x1, y1, z2}, V{x1, y2, z2}, V{x2, y2, z2}, V{x2, y1, z2}, zColor);
    if (!IsOrientedOnScreen(V{x1, y1, z1}, V{x2, y1, z1}, V{x1, y2, z1}))
        DrawFace(V{x1, y1, z1}, V{x1, y2, z1}, V{x2, y2, z1}, V{x2, y1, z1}, zColor);
}

// State 0 means no box is kept and -1 that it is still empty. The first point then becomes the box
// itself, since growing it from old values would take in a place nothing was drawn at.
void LvPath::IncludePoint(int x, int y) {
    if (m_boxState == 0) return;
    if (m_boxState == -1) {
        m_box.Set(x, y, x, y);
        m_boxState = 1;
        return;
    }
    m_box.x1 = std::min<double>(m_box.x1, x);
    m_box.y1 = std::min<double>(m_box.y1, y);
    m_box.x2 = std::max<double>(m_box.x2, x);
    m_box.y2 = std::max<double>(m_box.y2, y);
}

void LvPath::IncludeWorldRect(double x1, double y1, double x2, double y2) {
    // Projected twips become device units, so the box keeps one unit throughout.
    const double corners[4][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    // All four corners are needed, because under a rotation any of them can be the outermost. They
    // are taken at z = 0.
    for (const auto& c : corners) {
        std::int32_t px = 0, py = 0;
        ProjectPoint(c[0], c[1], 0, &px, &py, nullptr);
        IncludePoint(TwipsToDevice(px), TwipsToDevice(py, true));
    }
}

// Returns the old value so that callers can put it back. An unchanged colour leaves the pen alone
// and saves fetching it again; the other pen and fill setters work the same way.
COLORREF LvPath::SetPenColor(COLORREF color) {
    COLORREF old = m_penColor;
    if (color != m_penColor) {
        m_penColor = color;
        m_penDirty = true;
    }
    return old;
}

int LvPath::SetPenStyle(int style) {
    int old = m_penStyle;
    if (style != m_penStyle) {
        m_penStyle = style;
        m_penDirty = true;
    }
    return old;
}

int LvPath::SetPenWidth(int width) {
    int old = m_penWidth;
    if (width != m_penWidth) {
        m_penWidth = width;
        m_penDirty = true;
    }
    return old;
}

COLORREF LvPath::SetFillColor(COLORREF color) {
    COLORREF old = m_fillColor;
    if (color != m_fillColor) {
        m_fillColor = color;
        m_brushDirty = true;
    }
    return old;
}

int LvPath::SetOutlineOnly(int v) {
    int old = m_outlineOnly;
    if (v != m_outlineOnly) {
        m_outlineOnly = v;
        m_brushDirty = true;
    }
    return old;
}

// No tool depends on the effect, so nothing becomes dirty; FillAndStrokePath reads it when it
// draws.
int LvPath::SetEffect(int k) {
    int old = m_effect;
    m_effect = k;
    return old;
}

int LvPath::SetEffectOutside(int v) {
    int old = m_effectOutside;
    m_effectOutside = v;
    return old;
}
