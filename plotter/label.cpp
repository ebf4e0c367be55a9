// The label: content, flat placement and turning, 3-D placement and outline drawing.
#include "plotter/label.h"

#include <algorithm>
#include <cmath>

namespace {

// The text metrics' mark of a TrueType font, whose glyphs have outlines.
constexpr BYTE kPitchTrueType = 0x04;

} // namespace

// The label owns its brush and pen; what GetFillBrush returns is borrowed and ends with the label.
LvLabel::~LvLabel() {
    if (m_brush != nullptr) DeleteObject(m_brush);
    if (m_pen != nullptr) DeleteObject(m_pen);
}

// Clearing bits 0 to 4 makes the label flat, not laid out and not hollow. The text colour and the
// cached brush and pen are kept, so a reused label needs SetColor only when its colour changes.
void LvLabel::Reset() {
    ClearParagraphs();
    m_flags &= static_cast<std::uint16_t>(~0x1Fu);
    m_bkMode = 1;
    m_angle = 0;
    m_hcode = kPlaceAfter;
    m_vcode = kPlaceBelow;
    m_distance = 0;
    m_layout3d[0] = m_layout3d[1] = 0;
    m_extent = tagBlockExtent{};
    wrapWidth = 0;
}

void LvLabel::SetPlacement(int hcode, int vcode, int distance) {
    m_hcode = hcode;
    m_vcode = vcode;
    m_distance = distance;
}

bool LvLabel::SetContent(const LvFontObj* font, const tagTEXTFORMAT* format, const char16_t* text) {
    if (m_owner == nullptr) return false;
    LvFontObj fallback;
    const LvFontObj& f = font != nullptr ? *font : fallback;
    LvGraphicCanvas* canvas = m_owner->GetCanvas();
    // A node not yet on a canvas still gets its text, at the family's default resolution.
    LvCanvasFont* cf = canvas != nullptr ? canvas->GetCreateFont(f, f.GetSizeDP(canvas)) : new LvCanvasFont(f.GetLogFont(nullptr));
    // Text set this way has a transparent background. The reference to the font obtained above is
    // dropped whether or not SetText succeeds.
    const bool ok = SetText(cf, true, format, text);
    cf->Release();
    return ok;
}

// Paragraphs are added to those already present, so call Reset first to replace the text. Null
// text sets just the background mode and succeeds; empty text adds no paragraph.
bool LvLabel::SetText(LvCanvasFont* font, bool transparent, const tagTEXTFORMAT* format, const char16_t* text) {
    m_bkMode = transparent ? 1 : 2;
    if (text == nullptr) return true;
    const tagTEXTFORMAT fmt = format != nullptr ? *format : tagTEXTFORMAT{};
    const std::u16string_view s(text);
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = s.size();
        LvParagraph* p = AddParagraph(nullptr, fmt, font);
        if (p == nullptr) return false;
        // The colour is copied here, so SetColor must come before the text; a later call leaves
        // existing paragraphs as they are.
        p->color = m_color;
        if (p->InsertText(0, s.data() + start, static_cast<int>(end - start)) == 0) return false;
        // A CR LF pair counts as one break. For "ab\r\ncd" the first line ends at 2, end moves on
        // to 3 and the next line starts at 4. A break at the very end of the text adds no empty
        // last paragraph.
        if (end < s.size() && s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return true;
}

// Setting an anchor or an angle makes the label flat again, so either call after SetBlockExtent
// cancels the 3-D placement.
void LvLabel::SetAnchor(int ax, int ay) {
    m_flags &= static_cast<std::uint16_t>(~4u);
    x = ax;
    y = ay;
}

void LvLabel::SetAngle(int tenths) {
    m_flags &= static_cast<std::uint16_t>(~4u);
    m_angle = tenths;
}

// Decides between flat and 3-D drawing by projecting the origin and the ends of both direction
// vectors. Equal depths mean the plane faces the viewer, so ordinary text turned to the projected
// baseline is enough; otherwise the world frame is kept for LayoutBlock3d.
void LvLabel::SetBlockExtent(LvPath& path, const tagBlockExtent& e, bool flat) {
    std::int32_t x0, y0, d0, x1, y1, d1, x2, y2, d2;
    path.ProjectPoint(e.origin.x, e.origin.y, e.origin.z, &x0, &y0, &d0);
    path.ProjectPoint(e.origin.x + e.baseline.x, e.origin.y + e.baseline.y, e.origin.z + e.baseline.z, &x1, &y1, &d1);
    path.ProjectPoint(e.origin.x + e.up.x, e.origin.y + e.up.y, e.origin.z + e.up.z, &x2, &y2, &d2);
    if (flat || (d0 == d1 && d1 == d2)) {
        // Device y grows downwards, so a positive angle turns the text clockwise as a person sees it.
        const double dx = x1 - x0, dy = y1 - y0;
        // An eighth of a turn is 450 tenths of a degree, hence the factor: dx = 100 and dy = 100
        // give 450. A baseline that projects onto a single point has no direction and gets angle
        // 0.
        SetAngle(dx == 0 && dy == 0 ? 0 : static_cast<int>(std::trunc(std::atan2(dy, dx) * 450.0 / std::atan2(1.0, 1.0) + 0.5)));
        SetAnchor(path.TwipsToDevice(x0), path.TwipsToDevice(y0, true));
        return;
    }
    m_extent = e;
    m_flags |= 4u;
    m_angle = 0;
    // The anchor is written directly because SetAnchor would clear the 3-D bit just set.
    // MapTextPoint later measures text offsets from this point.
    x = path.TwipsToDevice(x0);
    y = path.TwipsToDevice(y0, true);
}

// Amounts are in device units. A flat label moves its anchor, a 3-D one its world origin. The
// rectangle and corners keep their old values until the next Layout.
int LvLabel::MoveBy(LvPath& path, int along, int across) {
    if (!IsBlock3d()) {
        // Tenths of a degree to radians, with 0.0175 for pi / 180. At angle 0, along = 10 and
        // across = 5 move the anchor 10 right and 5 down.
        const double t = m_angle * 0.1 * 0.0175;
        // Along the baseline and across it, on a device whose y grows downwards.
        x += static_cast<int>(std::trunc(along * std::cos(t)));
        y += static_cast<int>(std::trunc(along * std::sin(t)));
        x -= static_cast<int>(std::trunc(across * std::sin(t)));
        y += static_cast<int>(std::trunc(across * std::cos(t)));
        return 1;
    }
    // Projected length of a world vector in twips, depth included, so a direction pointing away
    // from the viewer still has a length.
    auto length = [&](const LvVec3d& v) {
        std::int32_t ax, ay, ad, bx, by, bd;
        path.ProjectPoint(m_extent.origin.x, m_extent.origin.y, m_extent.origin.z, &ax, &ay, &ad);
        path.ProjectPoint(m_extent.origin.x + v.x, m_extent.origin.y + v.y, m_extent.origin.z + v.z, &bx, &by, &bd);
        return std::trunc(std::sqrt(double(bx - ax) * (bx - ax) + double(by - ay) * (by - ay) + double(bd - ad) * (bd - ad)));
    };
    auto move = [&](int amount, const LvVec3d& v) {
        if (amount == 0) return true;
        const double l = length(v);
        if (l == 0) return false;
        // The share of the vector that covers the amount: 120 twips along a vector that projects
        // to 600 moves the origin by 0.2 of it.
        const double k = path.DeviceToTwips(amount) / l;
        m_extent.origin.x += k * v.x;
        m_extent.origin.y += k * v.y;
        m_extent.origin.z += k * v.z;
        return true;
    };
    if (!move(along, m_extent.baseline) || !move(across, m_extent.up)) return 0;
    return 1;
}

// Needs the sizes from MeasureText, so Layout measures first. It works on a copy of the frame and
// leaves m_extent alone, so repeated layouts don't drift. A direction without projected length
// gives 0, as nothing could be scaled by it.
int LvLabel::LayoutBlock3d(LvPath& path) {
    tagBlockExtent e = m_extent;
    auto add = [](LvVec3d v, const LvVec3d& w, double k) {
        v.x += k * w.x;
        v.y += k * w.y;
        v.z += k * w.z;
        return v;
    };
    std::int32_t x0, y0, d0, x1, y1, d1, x2, y2, d2;
    path.ProjectPoint(e.origin.x, e.origin.y, e.origin.z, &x0, &y0, &d0);
    const LvVec3d ob = add(e.origin, e.baseline, 1), ov = add(e.origin, e.up, 1);
    path.ProjectPoint(ob.x, ob.y, ob.z, &x1, &y1, &d1);
    path.ProjectPoint(ov.x, ov.y, ov.z, &x2, &y2, &d2);
    const double l1 = std::trunc(std::sqrt(double(x1 - x0) * (x1 - x0) + double(y1 - y0) * (y1 - y0) + double(d1 - d0) * (d1 - d0)));
    const double l2 = std::trunc(std::sqrt(double(x2 - x0) * (x2 - x0) + double(y2 - y0) * (y2 - y0) + double(d2 - d0) * (d2 - d0)));
    if (l1 == 0 || l2 == 0) return 0;
    // The projection is in twips; the text block was measured in device units.
    const double w = path.DeviceToTwips(width), h = path.DeviceToTwips(height, true);
    const double d = path.DeviceToTwips(m_distance), leading = path.DeviceToTwips(height - blockHeight, true);
    // Each device size becomes a world vector by dividing its twips by the projected length of the
    // direction. If the baseline projects to 600 twips and the text is 300 wide, b is half the
    // baseline.
    const LvVec3d dB = add(LvVec3d{}, e.baseline, d / l1), dV = add(LvVec3d{}, e.up, d / l2);
    const LvVec3d lead = add(LvVec3d{}, e.up, leading / l2);
    const LvVec3d b = add(LvVec3d{}, e.baseline, w / l1), v = add(LvVec3d{}, e.up, h / l2);
    LvVec3d o = e.origin;
    // Moves o sideways to the left edge of the block: past the gap for text after the anchor, back
    // by gap and width for text before it.
    switch (m_hcode) {
    case kPlaceAfter: o = add(o, dB, 1); break;
    case kPlaceBefore: o = add(add(o, dB, -1), b, -1); break;
    case kPlaceCentre: o = add(o, b, -0.5); break;
    case kPlaceEndAt: o = add(o, b, -1); break;
    default: break;
    }
    // o becomes the top left corner of the block.
    switch (m_vcode) {
    case kPlaceBelow: o = add(add(o, dV, -1), lead, 1); break;
    case kPlaceAbove: o = add(add(o, dV, 1), v, 1); break;
    // With a height of 20 and a blockHeight of 16 the leading is 4, so the top goes (4 + 20) / 2 =
    // 12 above the anchor and the bottom ends 8 below it.
    case kPlaceMiddle: o = add(o, add(lead, v, 1), 0.5); break;
    case kPlaceTopAt: o = add(o, lead, 1); break;
    case kPlaceBottomAt: o = add(o, v, 1); break;
    default: break;
    }
    const LvVec3d pts[4] = {add(o, v, -1), add(add(o, v, -1), b, 1), o, add(o, b, 1)};
    for (int i = 0; i < 4; ++i) {
        const POINT p = path.ProjectToPoint(pts[i].x, pts[i].y, pts[i].z);
        m_corners[i] = POINT{path.TwipsToDevice(p.x), path.TwipsToDevice(p.y, true)};
    }
    // Bit 0 makes MapTextPoint use these corners, so it is set only once they are filled.
    m_flags |= 1u;
    m_layout3d[0] = m_layout3d[1] = 2;
    m_rect = BoundingRect(m_corners, 4);
    return 1;
}

int LvLabel::Layout(LvPath& path, bool measureOnly) {
    LvDrawContext dc(path.GetDC());
    MeasureText(&dc);
    if (IsBlock3d()) {
        if (LayoutBlock3d(path) == 0) return 0;
    } else {
        // Drops the mapping left by an earlier 3-D layout; otherwise MapTextPoint would still bend
        // flat text onto the old corners.
        m_flags &= static_cast<std::uint16_t>(~1u);
        // The rectangle starts at 0, 0 with the measured size, is turned and aligned there, and is
        // shifted to the anchor last.
        m_rect = RECT{0, 0, width, height};
        RotateBlock(x, y, m_angle, &m_rect);
        AlignBlock(m_hcode, m_vcode, m_rect, m_angle, m_distance);
        m_rect.left += x;
        m_rect.right += x;
        m_rect.top += y;
        m_rect.bottom += y;
    }
    m_flags |= 8u;
    if (path.GetDC() != nullptr) SetBkMode(path.GetDC(), m_bkMode == 1 ? TRANSPARENT : OPAQUE);
    if (measureOnly) return 1;
    return IsBlock3d() ? DrawOutline3d(path) : DrawTextRuns(&path);
}

void LvLabel::MapTextPoint(long px, long py, long* ox, long* oy) const {
    if (!(m_flags & 1u)) {
        *ox = px;
        *oy = py;
        return;
    }
    const int u = static_cast<int>(px - x), v = static_cast<int>(py - y);
    // At least 1, because MulDiv answers -1 for a zero divisor and an empty block would be
    // shifted.
    const int w = std::max(1, blockWidth), h = std::max(1, blockHeight);
    const POINT& c2 = m_corners[0];
    const POINT& c3 = m_corners[1];
    const POINT& c0 = m_corners[2];
    const POINT& c1 = m_corners[3];
    // Interpolates along the top and bottom edges, then between them. With a top edge from x 100
    // to 200, a bottom edge from 120 to 180 and a block of 50 by 20, the offset 10, 10 gives 120
    // on top, 132 below and 126 as the result. Offsets outside the block extend the same lines.
    const long tx = c0.x + MulDiv(c1.x - c0.x, u, w), ty = c0.y + MulDiv(c1.y - c0.y, u, w);
    const long bx = c2.x + MulDiv(c3.x - c2.x, u, w), by = c2.y + MulDiv(c3.y - c2.y, u, w);
    // Text y grows downwards, from the top edge towards the bottom one.
    *ox = tx + MulDiv(static_cast<int>(bx - tx), v, h);
    *oy = ty + MulDiv(static_cast<int>(by - ty), v, h);
}

int LvLabel::DrawOutline3d(LvPath& path) {
    HDC dc = path.GetDC();
    if (dc == nullptr) return 0;
    const bool hollow = (m_flags & 16u) != 0;
    int result = 1;
    for (const LvParagraph& p : m_paragraphs) {
        for (const auto& run : p.runs) {
            int breaks = 0;
            const std::u16string_view s = DrawnRunText(*run, false, &breaks);
            if (s.empty() || run->font == nullptr) continue;
            LvCanvasFont* font = run->font;
            // Holds the run's font so that the one Release at the end of the loop fits both this
            // font and a substitute.
            font->AddRef();
            HGDIOBJ old = font->Handle() != nullptr ? SelectObject(dc, font->Handle()) : nullptr;
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            if (!(tm.tmPitchAndFamily & kPitchTrueType)) {
                // Outlines come only from a TrueType font: ask for one of the same description.
                LOGFONTW lf = font->GetLogFont();
                lf.lfOutPrecision = 7;
                lf.lfClipPrecision = 48;
                lf.lfHeight = std::abs(lf.lfHeight);
                if (LvCanvasFont* outline = MakeCanvasFont(m_owner != nullptr ? m_owner->GetCanvas() : nullptr, lf)) {
                    // The handle in old stays the one from before the run, so the context gets
                    // back its first font. If no substitute can be made, the run goes on with its
                    // own font.
                    SelectObject(dc, outline->Handle());
                    font->Release();
                    font = outline;
                }
            }
            // Windows carries the rounding error of justification from one call to the next; a
            // zero call clears it, so runs don't affect each other.
            SetTextJustification(dc, 0, 0);
            if (breaks != 0) SetTextJustification(dc, run->justifyExtra, breaks);
            const int rx = p.x + run->x, ry = p.y + run->y;
            const int n = static_cast<int>(s.size());
            // The shadow goes first so that the glyphs cover it. Its result is ignored; only the
            // text proper decides the return value.
            if (shadow) {
                SetFillBrushColor(shadowColor);
                SetOutlinePenColor(shadowColor);
                path.DrawOutlineText(this, font->Handle(), rx + 180, ry - 180, s.data(), n, hollow, m_brush, m_pen);
            }
            SetFillBrushColor(run->color);
            SetOutlinePenColor(run->color);
            // A failed run is remembered but doesn't stop the others from being drawn.
            if (path.DrawOutlineText(this, font->Handle(), rx, ry, s.data(), n, hollow, m_brush, m_pen) == 0) result = 0;
            // The font must leave the context before its reference is dropped, since GDI can't
            // properly delete a selected font.
            if (old != nullptr) SelectObject(dc, old);
            font->Release();
        }
    }
    SetTextJustification(dc, 0, 0);
    return result;
}

void LvLabel::IncludeInBounds(LvPath& path) const {
    if (!IsLaidOut() || !path.includeLabels) return;
    // Two opposite corners are enough to stretch an upright bounding box over the whole label.
    path.IncludePoint(m_rect.right, m_rect.top);
    path.IncludePoint(m_rect.left, m_rect.bottom);
}

void LvLabel::SetFillBrushColor(COLORREF c) {
    // The handle is tested as well because the remembered colour starts at 0, which is also black;
    // a first request for black must still create the brush.
    if (m_brush != nullptr && m_brushColor == c) return;
    if (m_brush != nullptr) DeleteObject(m_brush);
    m_brush = CreateSolidBrush(c);
    m_brushColor = c;
}

void LvLabel::SetOutlinePenColor(COLORREF c) {
    if (m_pen != nullptr && m_penColor == c) return;
    if (m_pen != nullptr) DeleteObject(m_pen);
    // Width 0 gives a pen one pixel wide whatever the mapping mode.
    m_pen = CreatePen(PS_SOLID, 0, c);
    m_penColor = c;
}

void LvLabel::KeepInside(LvPath& path, const RECT& room, const RECT& picture) {
    if (picture.right <= picture.left || picture.bottom <= picture.top || IsBlock3d() || GetAngle() != 0) return;
    Layout(path, true);
    RECT r = GetRect();
    const int widest = WidestWord(path.GetDC());
    for (const RECT& edge : {room, picture}) {
        // The room is tried before the picture. A label that fits the edge being tested needs no
        // wrapping, and the loop ends.
        if (r.left >= edge.left && r.right <= edge.right) break;
        const int h = GetHCode(), middle = (r.left + r.right) / 2;
        // The side at the anchor stays put and the other gives way; other codes shrink evenly
        // about the middle. With edges 0 and 200 and a label from 120 to 220, the middle is 170
        // and the width 2 * 30 = 60.
        const int width = h == kPlaceAfter    ? edge.right - r.left
                          : h == kPlaceBefore ? r.right - edge.left
                                              : 2 * std::min(middle - edge.left, edge.right - middle);
        if (width < r.right - r.left && width >= widest) {
            // An existing narrower wrap is kept, so this never widens the text. The layout is
            // repeated because the line count, and so the height, may change.
            Rewrap(wrapWidth == 0 ? width : std::min(wrapWidth, width));
            Layout(path, true);
            r = GetRect();
            break;
        }
    }
    auto into = [](long lo, long hi, long from, long to) -> int {
        // The shift that brings a span into the range. A span from 150 to 230 in 0 to 200 moves by
        // -30; one from 50 to 300 is too long and moves by -50, which keeps its start visible and
        // lets the end stick out.
        return lo < from ? from - lo : hi > to ? static_cast<int>(std::max(from - lo, to - hi)) : 0;
    };
    const int dx = into(r.left, r.right, picture.left, picture.right), dy = into(r.top, r.bottom, picture.top, picture.bottom);
    // The angle is 0 here, so along and across are plain x and y. The label isn't laid out again;
    // the caller's next Layout uses the new anchor.
    if (dx != 0 || dy != 0) MoveBy(path, dx, dy);
}
