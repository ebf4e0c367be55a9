// The drawing path's marker shapes and its text drawn as filled glyph outlines, with the small
// helpers of the path that the charts share: world boxes, depths, pen and brush descriptions.
#include "plotter/data.h"
#include "plotter/label.h"
#include "plotter/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Draws markers and outline text, and keeps the path's current pen and brush in step with the
// canvas's tools. Markers set colour and style, then send figures through the point buffer or
// circles through DrawEllipse. Outline text puts its characters in page order with VisualOrder,
// has GetGlyphPolygons and ConvertGlyphOutline turn each one into closed polygons, and scales,
// places and fills them. Canvas tools are reference counted: the cache holds one reference to each
// distinct tool and the current tool holds another.
constexpr int kMaxGlyphPoints = 2000;
constexpr int kMaxGlyphContours = 50;

int FixedToInt(const FIXED& f) {
    const std::int32_t v = (static_cast<std::int32_t>(f.value) << 16) | f.fract;
    return (v >> 16) + ((v >> 15) & 1);
}

// The unrounded 16.16 value, so that two coordinates can be averaged before any rounding.
std::int32_t FixedRaw(const FIXED& f) { return (static_cast<std::int32_t>(f.value) << 16) | f.fract; }

bool IsHebrew(char16_t c) { return c >= 0x0590 && c <= 0x05FF; }
bool IsStrongLatin(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c < 0x0590); }

} // namespace

// Characters in the order they stand on the page: runs of Hebrew read right to left, and in a line
// that starts with a Hebrew letter the runs themselves stand right to left. Digits and Latin keep
// their own order inside their run.
std::u16string VisualOrder(std::u16string_view text) {
    bool rtl = false;
    // The first letter settles the line's direction. Digits are passed over here, although they
    // count as left to right when the runs are built, so a line of "12" followed by Hebrew is
    // still a right-to-left line.
    for (char16_t c : text) {
        if (IsHebrew(c)) {
            rtl = true;
            break;
        }
        if (IsStrongLatin(c)) break;
    }
    // Runs of right-to-left (Hebrew) and left-to-right (Latin, digits) characters. A neutral
    // (space, punctuation) takes the direction of the strong characters on both sides when they
    // agree, else the line's own.
    auto strong = [](char16_t c, bool& right) {
        if (IsHebrew(c)) return right = true, true;
        if (IsStrongLatin(c) || (c >= u'0' && c <= u'9')) return right = false, true;
        return false;
    };
    std::vector<std::pair<bool, std::u16string>> runs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool right = false;
        if (!strong(text[i], right)) {
            // Where no strong character is found on a side, that side counts as the line's own
            // direction.
            bool before = rtl, after = rtl, b = false;
            for (std::size_t j = i; j-- > 0;)
                if (strong(text[j], b)) {
                    before = b;
                    break;
                }
            for (std::size_t j = i + 1; j < text.size(); ++j)
                if (strong(text[j], b)) {
                    after = b;
                    break;
                }
            right = before == after ? before : rtl;
        }
        if (runs.empty() || runs.back().first != right) runs.push_back({right, {}});
        runs.back().second += text[i];
    }
    for (auto& [heb, s] : runs)
        if (heb) std::reverse(s.begin(), s.end());
    // In a Hebrew line of letters H1 H2, a blank and 12, the blank joins the Hebrew run because
    // its neighbours disagree. Reversing that run gives blank H2 H1, and reversing the runs gives
    // "12 H2H1", with the number still readable.
    if (rtl) std::reverse(runs.begin(), runs.end());
    std::u16string out;
    for (auto& r : runs) out += r.second;
    return out;
}

void LvPath::IncludeWorldBox(double x1, double y1, double z1, double x2, double y2, double z2) {
    // The three low bits of i choose between the two x, y and z values, giving the eight corners.
    // Under a turned or perspective projection different corners may be the outermost ones, so
    // each is included.
    for (int i = 0; i < 8; ++i) {
        POINT p = ProjectToPoint(i & 1 ? x2 : x1, i & 2 ? y2 : y1, i & 4 ? z2 : z1);
        IncludePoint(TwipsToDevice(p.x), TwipsToDevice(p.y, true));
    }
}

std::int32_t LvPath::ProjectDepth(double x, double y, double z) const {
    std::int32_t d = 0;
    ProjectPoint(x, y, z, nullptr, nullptr, &d);
    return d;
}

POINT LvPath::ProjectToPoint(double x, double y, double z) const {
    std::int32_t px = 0, py = 0;
    ProjectPoint(x, y, z, &px, &py, nullptr);
    return POINT{px, py};
}

LvVec3d LvPath::ProjectVec3d(const LvVec3d& v) const {
    std::int32_t px = 0, py = 0, d = 0;
    ProjectPoint(v.x, v.y, v.z, &px, &py, &d);
    return LvVec3d{static_cast<double>(px), static_cast<double>(py), static_cast<double>(d)};
}

void LvPath::DrawShadowText(HFONT font, int x, int y, const char16_t* text, int count, int extra, int breaks,
                            COLORREF color, COLORREF shadowColor, bool shadow) {
    if (m_dc == nullptr || text == nullptr || count <= 0) return;
    HGDIOBJ old = font != nullptr ? SelectObject(m_dc, font) : nullptr;
    // Clears what an earlier run left, including the rounding error GDI carries between justified
    // runs. The justification set on the next line stays on the context after the call.
    SetTextJustification(m_dc, 0, 0);
    if (breaks != 0) SetTextJustification(m_dc, extra, breaks);
    const COLORREF oldColor = GetTextColor(m_dc);
    if (shadow) {
        SetTextColor(m_dc, shadowColor);
        TextOutW(m_dc, x + 180, y - 180, text, count);
    }
    SetTextColor(m_dc, color);
    TextOutW(m_dc, x, y, text, count);
    SetTextColor(m_dc, oldColor);
    if (old != nullptr) SelectObject(m_dc, old);
}

void LvPath::SetPenObj(const LvPenObj& pen) {
    SetPenColor(pen.Color());
    // The range runs from PS_SOLID (0) to PS_NULL (5); a line type outside it becomes the nearer
    // end.
    SetPenStyle(static_cast<int>(std::clamp<long>(pen.LineType(), 0, 5)));
    // Points to pixels: 1.5 points at 96 pixels per inch is 2, while 0.25 points rounds to 0.
    SetPenWidth(static_cast<int>(std::lround(pen.Width() * m_ppiX / 72.0)));
}

void LvPath::SetBrushObj(const LvBrushObj& brush) {
    SetFillColor(brush.ForegroundColor());
    SetOutlineOnly(brush.Filled() ? 0 : 1);
}

namespace {

// Keeps the canvas's reference to tool in cache the first time it is seen, else lets it go.
template <typename Tool>
Tool* KeepOnce(std::vector<Tool*>& cache, Tool* tool) {
    // The caller passes in one reference. On a repeat request that one is released, which cannot
    // destroy the tool because the cache still holds its own.
    if (std::find(cache.begin(), cache.end(), tool) == cache.end())
        cache.push_back(tool);
    else
        tool->Release();
    return tool;
}

// Makes tool current with a reference of its own; false when it already was.
template <typename Tool>
bool MakeCurrent(Tool*& current, Tool* tool, Tool** oldOut) {
    // oldOut is not written in this case, so a caller that releases the old tool has to start its
    // variable at null.
    if (tool == current) return false;
    if (oldOut != nullptr) {
        // This reference belongs to the caller; the one the path held is released separately
        // below.
        if (current != nullptr) current->AddRef();
        *oldOut = current;
    }
    if (tool != nullptr) tool->AddRef();
    if (current != nullptr) current->Release();
    current = tool;
    return true;
}

} // namespace

LvCanvasPen* LvPath::GetCanvasPen(const LvPenObj* desc) {
    if (m_canvas == nullptr || desc == nullptr) return nullptr;
    return KeepOnce(m_cachedCanvasPens, m_canvas->GetPen(*desc));
}

LvCanvasBrush* LvPath::GetCanvasBrush(const LvBrushObj* desc) {
    if (m_canvas == nullptr || desc == nullptr) return nullptr;
    return KeepOnce(m_cachedCanvasBrushes, m_canvas->GetBrush(*desc));
}

void LvPath::SelectCanvasPen(LvCanvasPen* tool, LvCanvasPen** oldOut) {
    if (!MakeCurrent(m_canvasPen, tool, oldOut)) return;
    if (tool != nullptr) {
        // The settings follow the tool, so that a later change is measured against it.
        m_penColor = tool->Color();
        m_penStyle = tool->Style();
        m_penWidth = tool->WidthPx();
    }
    // On null the colour, style and width keep their last values, and the dirty flag asks for a
    // new pen made from them.
    m_penDirty = tool == nullptr;
}

void LvPath::SelectCanvasBrush(LvCanvasBrush* tool, LvCanvasBrush** oldOut) {
    if (!MakeCurrent(m_canvasBrush, tool, oldOut)) return;
    if (tool != nullptr) {
        m_fillColor = tool->Color();
        m_outlineOnly = tool->Filled() ? 0 : 1;
    }
    m_brushDirty = tool == nullptr;
}

int LvPath::AddLegendEntry(int kind, const LvBrushObj& brush, const LvPenObj& pen, const CStringW& text) {
    // -1 tells the caller that no legend is attached.
    return m_legend != nullptr ? m_legend->AddLegendEntry(kind, brush, pen, text) : -1;
}

void LvPath::DrawEllipse(int x1, int y1, int x2, int y2) {
    if (m_dc == nullptr) return;
    RealizeTools();
    const int l = TwipsToDevice(std::min(x1, x2)), r = TwipsToDevice(std::max(x1, x2));
    const int t = TwipsToDevice(std::min(y1, y2), true), b = TwipsToDevice(std::max(y1, y2), true);
    // A null-style pen or a missing handle selects the stock NULL_PEN; without it the context's
    // previous pen would draw the outline.
    HGDIOBJ oldPen = SelectObject(m_dc, PenHandle() != nullptr && m_penStyle != PS_NULL ? PenHandle() : GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(m_dc, BrushHandle() != nullptr ? BrushHandle() : GetStockObject(NULL_BRUSH));
    // GDI leaves out the right and bottom edges of the box, so one unit is added to each. A box of
    // 10..20 then reaches 20, matching the bounds included below.
    Ellipse(m_dc, l, t, r + 1, b + 1);
    SelectObject(m_dc, oldBrush);
    SelectObject(m_dc, oldPen);
    IncludePoint(l, t);
    IncludePoint(r, b);
}

void LvPath::DrawMarker(int shape, COLORREF color, int size, int x, int y) {
    SetEffect(0);
    SetPenColor(color);
    // DrawMarkerShape reads this colour back as the base for its shading, so it has to be set
    // first.
    SetFillColor(color);
    DrawMarkerShape(shape, size, x, y);
}

// (x, y) is the centre, and size is in the twips that DrawEllipse expects. An unlisted shape draws
// nothing, but the point buffer has been reset by then. The pen and brush settings a shape makes
// stay in force afterwards.
void LvPath::DrawMarkerShape(int shape, int size, int x, int y) {
    ResetPath();
    const int h = size / 2, t = size / 3;
    auto solid = [&] {
        SetPenStyle(PS_SOLID);
        SetPenWidth(0);
    };
    auto figure = [&](std::initializer_list<POINT> pts) {
        bool first = true;
        for (const POINT& p : pts) {
            if (first) MoveTo(x + p.x, y + p.y, 1);
            else LineTo(x + p.x, y + p.y, 1);
            first = false;
        }
        CloseFigure();
    };
    // The figure is saved around FillPath so that StrokePath outlines the same points that were
    // filled.
    auto fill = [&] {
        SavePathState();
        FillPath();
        RestorePathState();
        StrokePath();
    };
    auto k = [&](int percent) { return static_cast<LONG>(h * percent / 100); };
    // Five outer points at about h from the centre alternate with five inner ones at about 0.38 h;
    // (95, 31) is 99.9 percent out and (22, 31) is 38.
    auto star = [&] {
        figure({{k(95), k(31)}, {k(22), k(31)}, {0, h}, {-k(22), k(31)}, {-k(95), k(31)}, {-k(36), -k(12)},
                {-k(59), -k(81)}, {0, -k(38)}, {k(59), -k(81)}, {k(36), -k(12)}});
    };
    const COLORREF c = GetFillColor();
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Each facet is filled at once, so later ones cover earlier ones and the order of the calls
    // makes the picture. The facet shapes end with c, which leaves the fill colour as it was on
    // entry.
    auto facet = [&](COLORREF colour, std::initializer_list<POINT> pts) {
        SetFillColor(colour);
        figure(pts);
        FillPath();
    };
    switch (shape) {
    case 1: solid(); SetOutlineOnly(1); DrawEllipse(x - h, y - h, x + h, y + h); break;
    case 2: solid(); figure({{-h, -h}, {h, -h}, {h, h}, {-h, h}}); StrokePath(); break;
    case 3: solid(); figure({{0, -h}, {h, 0}, {0, h}, {-h, 0}}); StrokePath(); break;
    case 4: solid(); figure({{0, h}, {h, -h}, {-h, -h}}); StrokePath(); break;
    case 5: solid(); figure({{0, -h}, {h, h}, {-h, h}}); StrokePath(); break;
    case 6: solid(); SetOutlineOnly(0); star(); StrokePath(); break;
    case 7: solid(); SetOutlineOnly(0); DrawEllipse(x - h, y - h, x + h, y + h); break;
    case 8: solid(); SetOutlineOnly(0); figure({{-h, -h}, {h, -h}, {h, h}, {-h, h}}); fill(); break;
    case 9: solid(); SetOutlineOnly(0); figure({{0, -h}, {h, 0}, {0, h}, {-h, 0}}); fill(); break;
    case 10: solid(); SetOutlineOnly(0); figure({{0, h}, {h, -h}, {-h, -h}}); fill(); break;
    case 11: solid(); SetOutlineOnly(0); figure({{0, -h}, {h, h}, {-h, h}}); fill(); break;
    case 12: solid(); SetOutlineOnly(0); star(); fill(); break;
    case 13: solid(); SetOutlineOnly(0); figure({{h, 0}, {-h, -h}, {-h, h}}); fill(); break;
    case 14: {
        solid();
        SetOutlineOnly(0);
        const LONG s = size / 6;
        figure({{h, 0}, {0, -h}, {0, -s}, {-h, -s}, {-h, s}, {0, s}, {0, h}});
        fill();
        break;
    }
    case 15:
    case 16:
    case 17:
    case 18: {
        solid();
        // Shapes 17 and 18 are the diagonal cross of 15 and the upright cross of 16 inside a
        // square.
        if (shape >= 17) {
            figure({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
            StrokePath();
        }
        if (shape == 15 || shape == 17) {
            MoveTo(x - h, y - h, 1);
            LineTo(x + h + 1, y + h + 1, 1);
            MoveTo(x - h, y + h + 1, 1);
            LineTo(x + h + 1, y - h, 1);
        } else {
            MoveTo(x - h, y, 1);
            LineTo(x + h + 1, y, 1);
            MoveTo(x, y - h, 1);
            LineTo(x, y + h + 1, 1);
        }
        StrokePath();
        break;
    }
    case 19: {
        SetOutlineOnly(0);
        SetPenStyle(PS_NULL);
        // A shaded ball made of 2n + 1 circles, each painted over the last, running from black
        // through c towards white. For size 240, n is 6, h 120, step 3 and shrink 8, so the
        // thirteenth circle has radius 24 and its centre has moved 36 in x and y. The radius
        // shrinks faster than the centre moves, which keeps each circle inside the one before.
        // Below size 18 step is 0 and the circles coincide, leaving plain c on top.
        const int n = std::clamp(size / 40, 1, 16);
        const int step = h / (2 * n + 1) / 3;
        const int shrink = MulDiv(5, step, 2);
        int r = h, cx = x, cy = y;
        for (int i = 0; i <= 2 * n; ++i) {
            SetFillColor(i < n ? BlendColor(black, c, i, n) : i == n ? c : BlendColor(c, white, i - n - 1, n));
            DrawEllipse(cx - r, cy - r, cx + r, cy + r);
            r -= shrink;
            cx -= step;
            cy += step;
        }
        SetFillColor(c);
        break;
    }
    case 20:
        SetPenStyle(PS_NULL);
        SetOutlineOnly(0);
        facet(MixColor(white, c), {{-h, -h}, {h, -h}, {h, h}, {-h, h}});
        // Covers the half of the light square along its top and right sides; the inner square then
        // leaves a bevelled rim.
        facet(MixColor(black, c), {{-h, -h}, {h, -h}, {h, h}});
        facet(c, {{-t, -t}, {t, -t}, {t, t}, {-t, t}});
        break;
    case 21:
        SetPenStyle(PS_NULL);
        SetOutlineOnly(0);
        facet(MixColor(white, c), {{0, -h}, {h, 0}, {0, h}, {-h, 0}});
        // Passing through the centre leaves out the quarter between the left and bottom corners,
        // which stays light. The next facet darkens the top right quarter, so the rim has three
        // shades.
        facet(MixColor(RGB(192, 192, 192), c), {{0, h}, {h, 0}, {0, -h}, {-h, 0}, {0, 0}});
        facet(MixColor(black, c), {{0, -h}, {h, 0}, {0, 0}});
        facet(c, {{0, -t}, {t, 0}, {0, t}, {-t, 0}});
        break;
    case 22: {
        SetPenStyle(PS_NULL);
        SetOutlineOnly(0);
        // These place the inner triangle h - t away from all three sides. For size 600, h is 300
        // and t 200, giving g 162, kk 224 and r 185: the inner corners are (0, 76) and (±138,
        // -200), 100 inside each edge. The point (0, -h + r) is equally far from the three sides,
        // so the shading meets there.
        const LONG g = MulDiv(h - t, 1618, 1000), kk = MulDiv(h - t, 2236, 1000), r = MulDiv(h, 618, 1000);
        facet(MixColor(white, c), {{0, h}, {h, -h}, {-h, -h}});
        facet(MixColor(black, c), {{0, h}, {h, -h}, {-h, -h}, {0, -h + r}});
        facet(c, {{0, h - kk}, {h - g, -t}, {-h + g, -t}});
        break;
    }
    default: break;
    }
}

int LvPath::FlattenQuadSpline(POINT* out, int room, const POINT& p0, const POINT& p1, const POINT& p2) {
    // Little room makes the curve coarser, not shorter: at i = n, t is 1 and the formula gives p2.
    // p0 is not written, since the caller already has it. With y values 0, 20, 0 the halfway point
    // is 10.
    const int n = std::min(room, 20);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        out[i - 1].x = static_cast<LONG>(p0.x + t * (2.0 * (p1.x - p0.x) + t * (p0.x + p2.x - 2.0 * p1.x)));
        out[i - 1].y = static_cast<LONG>(p0.y + t * (2.0 * (p1.y - p0.y) + t * (p0.y + p2.y - 2.0 * p1.y)));
    }
    return std::max(n, 0);
}

// Walks the contours of a native glyph outline, each a header followed by line and spline records.
// Malformed data or a full array answers 0, and the two counts are written only on success, though
// points and counts may be partly filled by then.
int LvPath::ConvertGlyphOutline(const BYTE* buffer, DWORD size, POINT* points, int capacity, int* pointCount,
                                INT* counts, int countCapacity, int* contourCount) {
    if (buffer == nullptr || points == nullptr || counts == nullptr) return 0;
    int np = 0, nc = 0;
    DWORD at = 0;
    auto room = [&] { return capacity - np; };
    while (at < size) {
        if (size - at < sizeof(TTPOLYGONHEADER)) return 0;
        TTPOLYGONHEADER h;
        std::memcpy(&h, buffer + at, sizeof h);
        // cb covers the header and its records; comparing it with size - at avoids the wrap that
        // at + cb could have.
        if (h.dwType != TT_POLYGON_TYPE || h.cb < sizeof h || h.cb > size - at) return 0;
        // Past the contour array the glyph fails, as past the point buffer.
        if (nc >= countCapacity) return 0;
        const int contourStart = np;
        POINT prev{FixedToInt(h.pfxStart.x), FixedToInt(h.pfxStart.y)};
        DWORD c = at + sizeof h;
        const DWORD end = at + h.cb;
        while (c < end) {
            if (end - c < 4) return 0;
            WORD type = 0, count = 0;
            std::memcpy(&type, buffer + c, 2);
            std::memcpy(&count, buffer + c + 2, 2);
            const DWORD bytes = 4 + static_cast<DWORD>(count) * sizeof(POINTFX);
            if (bytes > end - c) return 0;
            std::vector<POINTFX> fx(count);
            if (count > 0) std::memcpy(fx.data(), buffer + c + 4, count * sizeof(POINTFX));
            if (type == TT_PRIM_LINE) {
                for (const POINTFX& p : fx) {
                    if (room() < 1) return 0;
                    points[np++] = POINT{FixedToInt(p.x), FixedToInt(p.y)};
                }
            } else if (type == TT_PRIM_QSPLINE) {
                // Every point but the last is a control point, and the curve passes midway between
                // two neighbouring ones. Points B0, B1, C therefore give two splines: prev, B0,
                // middle and middle, B1, C.
                for (WORD i = 0; i + 1 < count; ++i) {
                    POINT p1{FixedToInt(fx[i].x), FixedToInt(fx[i].y)};
                    POINT p2;
                    if (i + 2 < count) {
                        std::int32_t mx = (FixedRaw(fx[i].x) + FixedRaw(fx[i + 1].x)) / 2;
                        std::int32_t my = (FixedRaw(fx[i].y) + FixedRaw(fx[i + 1].y)) / 2;
                        p2 = POINT{(mx >> 16) + ((mx >> 15) & 1), (my >> 16) + ((my >> 15) & 1)};
                    } else {
                        p2 = POINT{FixedToInt(fx[i + 1].x), FixedToInt(fx[i + 1].y)};
                    }
                    if (room() < 1) return 0;
                    np += FlattenQuadSpline(points + np, room(), prev, p1, p2);
                    prev = p2;
                }
            } else {
                return 0;
            }
            // The next record starts where this one ended; after a line record prev has not been
            // moved yet.
            if (np > contourStart) prev = points[np - 1];
            c += bytes;
        }
        // A contour ends with its start point and then its first stored point again, so three line
        // points are counted as five.
        if (room() < 2) return 0;
        const POINT first = np > contourStart ? points[contourStart] : POINT{FixedToInt(h.pfxStart.x), FixedToInt(h.pfxStart.y)};
        points[np++] = POINT{h.pfxStart.x.value, h.pfxStart.y.value};
        points[np++] = first;
        counts[nc++] = np - contourStart;
        at = end;
    }
    // Font outlines have y going up, the device has it going down.
    for (int i = 0; i < np; ++i) points[i].y = -points[i].y;
    *pointCount = np;
    *contourCount = nc;
    return 1;
}

int LvPath::GetGlyphPolygons(char16_t ch, POINT* points, int pointCapacity, int* pointCount, INT* counts,
                             int countCapacity, int* contourCount) {
    *pointCount = 0;
    *contourCount = 0;
    // FIXED lists the fraction before the whole part, so {0, 1} is 1.0.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    // The first call only asks for the size. A character without an outline answers 0 here, and
    // DrawOutlineText still moves on by its width.
    const DWORD size = GetGlyphOutlineW(m_dc, ch, GGO_NATIVE, &gm, 0, nullptr, &identity);
    if (size == 0 || size == GDI_ERROR) return 0;
    std::vector<BYTE> block(size, 0);
    if (GetGlyphOutlineW(m_dc, ch, GGO_NATIVE, &gm, size, block.data(), &identity) == GDI_ERROR) return 0;
    return ConvertGlyphOutline(block.data(), size, points, pointCapacity, pointCount, counts, countCapacity,
                               contourCount);
}

int LvPath::DrawOutlineText(const LvLabel* owner, HFONT font, int x, int y, const char16_t* text, int count,
                            bool hollow, HBRUSH brush, HPEN pen) {
    if (m_dc == nullptr || font == nullptr || text == nullptr) return 0;
    std::unique_ptr<POINT[]> points(new (std::nothrow) POINT[kMaxGlyphPoints]);
    std::unique_ptr<INT[]> counts(new (std::nothrow) INT[kMaxGlyphContours]);
    if (!points || !counts) return 0;
    TEXTMETRICW tm{};
    // Read before the enlarged font is selected, so the fallback width below needs no division by
    // scale.
    GetTextMetricsW(m_dc, &tm);
    LOGFONTW lf{};
    if (GetObjectW(font, sizeof lf, &lf) == 0) return 0;
    const int height = std::abs(static_cast<int>(lf.lfHeight));
    // Glyphs are fetched much larger than drawn, so that rounding to whole units costs little once
    // divided back: a height of 12 gives scale 720 and a font of 8640.
    const int scale = height != 0 ? 8640 / height : 1;
    LOGFONTW big = lf;
    big.lfHeight = lf.lfHeight * scale;
    HFONT temp = CreateFontIndirectW(&big);
    if (temp == nullptr) return 0;
    HGDIOBJ oldFont = SelectObject(m_dc, temp);
    // The ascent of the font at its own size places the baseline below the top of the line.
    const int ascent = height - height / 5;
    // A negative count means text ending in a null; with a given count, an embedded null still
    // cuts the text short.
    std::u16string_view source = count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<std::size_t>(count));
    const std::size_t nul = source.find(u'\0');
    if (nul != std::u16string_view::npos) source = source.substr(0, nul);
    const std::u16string visual = VisualOrder(source);
    // What justification set on the context adds after each blank: the run measured as it is,
    // against the same run with its blanks made non-breaking, which justification leaves alone.
    std::vector<int> shares;
    if (source.find(u' ') != std::u16string_view::npos) {
        const int n = static_cast<int>(source.size());
        std::u16string fixed(source);
        std::replace(fixed.begin(), fixed.end(), u' ', u'\u00A0');
        std::vector<int> dx(source.size()), plain(source.size());
        SIZE size{};
        if (GetTextExtentExPointW(m_dc, source.data(), n, 0, nullptr, dx.data(), &size) &&
            GetTextExtentExPointW(m_dc, fixed.data(), n, 0, nullptr, plain.data(), &size))
            for (std::size_t i = 0; i < source.size(); ++i)
                if (source[i] == u' ') shares.push_back((dx[i] - plain[i]) - (i > 0 ? dx[i - 1] - plain[i - 1] : 0));
    }
    std::size_t blank = 0;
    HGDIOBJ oldBrush = SelectObject(m_dc, hollow ? GetStockObject(NULL_BRUSH) : brush != nullptr ? brush : GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(m_dc, pen != nullptr ? pen : GetStockObject(BLACK_PEN));
    // Kept as a fraction so that rounding does not add up along the line.
    double penX = x;
    for (char16_t ch : visual) {
        int np = 0, nc = 0;
        if (GetGlyphPolygons(ch, points.get(), kMaxGlyphPoints, &np, counts.get(), kMaxGlyphContours, &nc) != 0 && np > 0 &&
            nc > 0) {
            std::vector<POINT> mapped(static_cast<std::size_t>(np));
            for (int i = 0; i < np; ++i) {
                long px = std::lround(penX + static_cast<double>(points[i].x) / scale);
                long py = y + ascent + points[i].y / scale;
                // The mapping comes after scaling and placing, and the bounding box takes the
                // mapped point, where the ink really lands.
                if (owner != nullptr) owner->MapTextPoint(px, py, &px, &py);
                mapped[static_cast<std::size_t>(i)] = POINT{static_cast<LONG>(px), static_cast<LONG>(py)};
                IncludePoint(static_cast<int>(px), static_cast<int>(py));
            }
            // The contours of a character go out in one call, so the inside of an "o" stays open;
            // drawn one by one, the inner contour would be filled too.
            PolyPolygon(m_dc, mapped.data(), counts.get(), nc);
        }
        ABC abc{};
        // The sum is the full advance at the enlarged size. abcB is unsigned while the other two
        // may be negative, hence the cast.
        if (GetCharABCWidthsW(m_dc, ch, ch, &abc)) penX += static_cast<double>(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC) / scale;
        else penX += tm.tmAveCharWidth + 2;
        if (ch == u' ' && blank < shares.size()) penX += shares[blank++];
    }
    SelectObject(m_dc, oldPen);
    SelectObject(m_dc, oldBrush);
    // The enlarged font has to leave the context before it is deleted, as GDI does not delete a
    // selected font.
    SelectObject(m_dc, oldFont);
    DeleteObject(temp);
    return 1;
}
