#include "plotter/label.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string TrimRight(std::u16string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

int FontHeight(const LOGFONTW& f) { return std::max(1, static_cast<int>(std::abs(f.lfHeight))); }

} // namespace

LvText::Paragraph& LvText::AddParagraph(const tagTEXTFORMAT& format, const LOGFONTW& font) {
    Paragraph p;
    p.format = format;
    if (p.format.lineHeight == 0) p.format.flags |= 1u;
    p.font = font;
    m_paragraphs.push_back(std::move(p));
    return m_paragraphs.back();
}

int LvText::TextWidth(HDC dc, const LOGFONTW& font, std::u16string_view text) {
    if (dc == nullptr || text.empty()) return 0;
    // Measured as the outline text draws: at a large size, scaled back, so rounding does not add up.
    const int h = FontHeight(font);
    const int scale = std::max(1, 8640 / h);
    LOGFONTW big = font;
    big.lfHeight = font.lfHeight * scale;
    HFONT f = CreateFontIndirectW(&big);
    if (f == nullptr) return 0;
    HGDIOBJ old = SelectObject(dc, f);
    double w = 0;
    for (char16_t c : text) {
        ABC abc{};
        if (GetCharABCWidthsW(dc, c, c, &abc)) {
            w += static_cast<double>(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC) / scale;
        } else {
            SIZE s{};
            GetTextExtentPoint32W(dc, &c, 1, &s);
            w += static_cast<double>(s.cx) / scale;
        }
    }
    SelectObject(dc, old);
    DeleteObject(f);
    return static_cast<int>(std::lround(w));
}

SIZE LvText::MeasureText(HDC dc) {
    int blockW = 0, top = 0;
    for (Paragraph& p : m_paragraphs) {
        p.lines.clear();
        const int lineH = (p.format.flags & 1u) || p.format.lineHeight == 0 ? FontHeight(p.font) * 6 / 5 : p.format.lineHeight;
        top += p.format.spaceBefore;
        // Greedy breaking at blanks; a word longer than the wrap width is cut, but every line
        // holds at least one character.
        std::u16string rest = p.text;
        do {
            std::u16string line = rest;
            if (wrapWidth > 0 && TextWidth(dc, p.font, TrimRight(line)) > wrapWidth) {
                std::size_t fit = 1;
                while (fit < rest.size() && TextWidth(dc, p.font, TrimRight(rest.substr(0, fit + 1))) <= wrapWidth) ++fit;
                std::size_t cut = fit;
                if (fit < rest.size() && !IsBlank(rest[fit])) {
                    std::size_t blank = rest.find_last_of(u" \t", fit - 1);
                    if (blank != std::u16string::npos && blank > 0) cut = blank + 1;
                }
                while (cut < rest.size() && IsBlank(rest[cut])) ++cut;
                line = rest.substr(0, cut);
                rest = rest.substr(cut);
            } else {
                rest.clear();
            }
            Line l;
            l.text = TrimRight(line);
            l.width = TextWidth(dc, p.font, l.text);
            l.height = lineH;
            l.y = top;
            l.breaks = static_cast<int>(std::count(l.text.begin(), l.text.end(), u' '));
            top += lineH;
            blockW = std::max(blockW, l.width);
            p.lines.push_back(std::move(l));
        } while (!rest.empty());
        top += p.format.spaceAfter;
    }
    if (wrapWidth > 0) blockW = std::max(blockW, std::min(wrapWidth, blockW));
    for (Paragraph& p : m_paragraphs) {
        const int align = (p.format.flags >> 1) & 7;
        for (std::size_t i = 0; i < p.lines.size(); ++i) {
            Line& l = p.lines[i];
            const int slack = blockW - l.width;
            l.x = align == 1 ? slack : align == 3 ? slack / 2 : 0;
            // The last line of a justified paragraph stays ragged.
            if (align == 2 && i + 1 < p.lines.size() && l.breaks > 0) l.justify = slack;
        }
    }
    width = blockW;
    height = top;
    return SIZE{width, height};
}

void LvText::AlignBlock(int hcode, int vcode, RECT& box, int distance) const {
    const int w = box.right - box.left, h = box.bottom - box.top;
    int left = 0, top = 0;
    switch (hcode) {
    case kPlaceAfter: left = distance; break;
    case kPlaceBefore: left = -distance - w; break;
    case kPlaceCentre: left = -w / 2; break;
    case kPlaceEndAt: left = -w; break;
    default: break;
    }
    switch (vcode) {
    case kPlaceBelow: top = distance; break;
    case kPlaceAbove: top = -distance - h; break;
    case kPlaceMiddle: top = -h / 2; break;
    case kPlaceTopAt: top = 0; break;
    case kPlaceBottomAt: top = -h; break;
    default: break;
    }
    box = RECT{left, top, left + w, top + h};
}

LvLabel::~LvLabel() {
    if (m_brush != nullptr) DeleteObject(m_brush);
    if (m_pen != nullptr) DeleteObject(m_pen);
}

void LvLabel::Reset() {
    ClearParagraphs();
    m_flags &= static_cast<std::uint16_t>(~0x1Fu);
    m_bkMode = 1;
    m_angle = 0;
    m_hcode = kPlaceAfter;
    m_vcode = kPlaceBelow;
    m_distance = 0;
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
    return SetText(f.GetLogFont(m_owner->GetCanvas()), true, format, text);
}

bool LvLabel::SetText(const LOGFONTW& font, bool transparent, const tagTEXTFORMAT* format, const char16_t* text) {
    m_bkMode = transparent ? 1 : 2;
    if (text == nullptr) return true;
    const tagTEXTFORMAT fmt = format != nullptr ? *format : tagTEXTFORMAT{};
    std::u16string s(text);
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = s.size();
        Paragraph& p = AddParagraph(fmt, font);
        p.text = s.substr(start, end - start);
        p.color = m_color;
        if (end < s.size() && s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return true;
}

void LvLabel::SetAnchor(int ax, int ay) {
    m_flags &= static_cast<std::uint16_t>(~4u);
    x = ax;
    y = ay;
}

void LvLabel::SetAngle(int tenths) {
    m_flags &= static_cast<std::uint16_t>(~4u);
    m_angle = tenths;
}

void LvLabel::SetBlockExtent(LvPath& path, const tagBlockExtent& e, bool flat) {
    std::int32_t x0, y0, d0, x1, y1, d1, x2, y2, d2;
    path.ProjectPoint(e.origin.x, e.origin.y, e.origin.z, &x0, &y0, &d0);
    path.ProjectPoint(e.origin.x + e.baseline.x, e.origin.y + e.baseline.y, e.origin.z + e.baseline.z, &x1, &y1, &d1);
    path.ProjectPoint(e.origin.x + e.up.x, e.origin.y + e.up.y, e.origin.z + e.up.z, &x2, &y2, &d2);
    if (flat || (d0 == d1 && d1 == d2)) {
        // Device y grows downwards, so a positive angle turns the text clockwise as a person sees it.
        const double dx = x1 - x0, dy = y1 - y0;
        SetAngle(dx == 0 && dy == 0 ? 0 : static_cast<int>(std::trunc(std::atan2(dy, dx) * 450.0 / std::atan2(1.0, 1.0) + 0.5)));
        SetAnchor(path.TwipsToDevice(x0), path.TwipsToDevice(y0, true));
        return;
    }
    m_extent = e;
    m_flags |= 4u;
    m_angle = 0;
    x = path.TwipsToDevice(x0);
    y = path.TwipsToDevice(y0, true);
}

int LvLabel::MoveBy(LvPath& path, int along, int across) {
    if (!IsBlock3d()) {
        const double t = m_angle * 0.1 * 0.0175;
        // Along the baseline and across it, on a device whose y grows downwards.
        x += static_cast<int>(std::trunc(along * std::cos(t)));
        y += static_cast<int>(std::trunc(along * std::sin(t)));
        x -= static_cast<int>(std::trunc(across * std::sin(t)));
        y += static_cast<int>(std::trunc(across * std::cos(t)));
        return 1;
    }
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
        const double k = path.DeviceToTwips(amount) / l;
        m_extent.origin.x += k * v.x;
        m_extent.origin.y += k * v.y;
        m_extent.origin.z += k * v.z;
        return true;
    };
    if (!move(along, m_extent.baseline) || !move(across, m_extent.up)) return 0;
    return 1;
}

int LvLabel::LayoutBlock3d(LvPath& path) {
    tagBlockExtent e = m_extent;
    auto proj = [&](const LvVec3d& v, std::int32_t& px, std::int32_t& py, std::int32_t& pd) {
        path.ProjectPoint(v.x, v.y, v.z, &px, &py, &pd);
    };
    auto add = [](LvVec3d a, const LvVec3d& b, double k) {
        a.x += k * b.x;
        a.y += k * b.y;
        a.z += k * b.z;
        return a;
    };
    std::int32_t x0, y0, d0, x1, y1, d1, x2, y2, d2;
    proj(e.origin, x0, y0, d0);
    proj(add(e.origin, e.baseline, 1), x1, y1, d1);
    proj(add(e.origin, e.up, 1), x2, y2, d2);
    const double l1 = std::trunc(std::sqrt(double(x1 - x0) * (x1 - x0) + double(y1 - y0) * (y1 - y0) + double(d1 - d0) * (d1 - d0)));
    const double l2 = std::trunc(std::sqrt(double(x2 - x0) * (x2 - x0) + double(y2 - y0) * (y2 - y0) + double(d2 - d0) * (d2 - d0)));
    if (l1 == 0 || l2 == 0) return 0;
    const double w = path.DeviceToTwips(width), h = path.DeviceToTwips(height, true), d = path.DeviceToTwips(m_distance);
    const LvVec3d b = add(LvVec3d{}, e.baseline, w / l1), v = add(LvVec3d{}, e.up, h / l2);
    const LvVec3d dB = add(LvVec3d{}, e.baseline, d / l1), dV = add(LvVec3d{}, e.up, d / l2);
    LvVec3d o = e.origin;
    switch (m_hcode) {
    case kPlaceAfter: o = add(o, dB, 1); break;
    case kPlaceBefore: o = add(add(o, dB, -1), b, -1); break;
    case kPlaceCentre: o = add(o, b, -0.5); break;
    case kPlaceEndAt: o = add(o, b, -1); break;
    default: break;
    }
    // o becomes the top left corner of the block.
    switch (m_vcode) {
    case kPlaceBelow: o = add(o, dV, -1); break;
    case kPlaceAbove: o = add(add(o, dV, 1), v, 1); break;
    case kPlaceMiddle: o = add(o, v, 0.5); break;
    case kPlaceTopAt: break;
    case kPlaceBottomAt: o = add(o, v, 1); break;
    default: break;
    }
    const LvVec3d pts[4] = {add(o, v, -1), add(add(o, v, -1), b, 1), o, add(o, b, 1)};
    for (int i = 0; i < 4; ++i) {
        POINT p = path.ProjectToPoint(pts[i].x, pts[i].y, pts[i].z);
        m_corners[i] = POINT{path.TwipsToDevice(p.x), path.TwipsToDevice(p.y, true)};
    }
    return 1;
}

int LvLabel::Layout(LvPath& path, bool measureOnly) {
    MeasureText(path.GetDC());
    m_mapWidth = std::max(1, width);
    m_mapHeight = std::max(1, height);
    if (IsBlock3d()) {
        if (LayoutBlock3d(path) == 0) return 0;
        m_flags |= 1u;
        m_originX = 0;
        m_originY = 0;
    } else {
        RECT box{0, 0, width, height};
        AlignBlock(m_hcode, m_vcode, box, m_distance);
        m_originX = x + box.left;
        m_originY = y + box.top;
        if (m_angle == 0) {
            m_flags &= static_cast<std::uint16_t>(~1u);
            m_rect = RECT{m_originX, m_originY, m_originX + width, m_originY + height};
        } else {
            // Turned about the anchor, clockwise as seen for a positive angle.
            const double t = std::atan2(1.0, 1.0) * m_angle * 0.0022222222222222222, c = std::cos(t), s = std::sin(t);
            auto turn = [&](int px, int py) {
                return POINT{static_cast<LONG>(std::lround(x + px * c - py * s)), static_cast<LONG>(std::lround(y + py * c + px * s))};
            };
            m_corners[0] = turn(box.left, box.bottom);
            m_corners[1] = turn(box.right, box.bottom);
            m_corners[2] = turn(box.left, box.top);
            m_corners[3] = turn(box.right, box.top);
            m_flags |= 1u;
        }
    }
    if (m_flags & 1u) {
        LONG l = m_corners[0].x, r = l, t = m_corners[0].y, b = t;
        for (const POINT& p : m_corners) {
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            t = std::min(t, p.y);
            b = std::max(b, p.y);
        }
        m_rect = RECT{l, t, r, b};
    }
    m_flags |= 8u;
    if (path.GetDC() != nullptr) SetBkMode(path.GetDC(), m_bkMode == 1 ? TRANSPARENT : OPAQUE);
    if (measureOnly) return 1;
    return DrawOutline(path);
}

void LvLabel::MapTextPoint(long px, long py, long* ox, long* oy) const {
    if (!(m_flags & 1u)) {
        *ox = px;
        *oy = py;
        return;
    }
    const long u = px - m_originX, v = py - m_originY;
    const POINT& c2 = m_corners[0];
    const POINT& c3 = m_corners[1];
    const POINT& c0 = m_corners[2];
    const POINT& c1 = m_corners[3];
    const double fu = static_cast<double>(u) / m_mapWidth, fv = static_cast<double>(v) / m_mapHeight;
    const double tx = c0.x + (c1.x - c0.x) * fu, ty = c0.y + (c1.y - c0.y) * fu;
    const double bx = c2.x + (c3.x - c2.x) * fu, by = c2.y + (c3.y - c2.y) * fu;
    *ox = std::lround(tx + (bx - tx) * fv);
    *oy = std::lround(ty + (by - ty) * fv);
}

int LvLabel::DrawOutline(LvPath& path) {
    HDC dc = path.GetDC();
    if (dc == nullptr) return 0;
    int result = 1;
    for (const Paragraph& p : m_paragraphs) {
        HFONT font = CreateFontIndirectW(&p.font);
        if (font == nullptr) continue;
        HGDIOBJ old = SelectObject(dc, font);
        for (const Line& l : p.lines) {
            if (l.text.empty()) continue;
            if (shadow) {
                SetFillBrushColor(shadowColor);
                SetOutlinePenColor(shadowColor);
                path.DrawOutlineText(this, font, m_originX + l.x + 2, m_originY + l.y - 2, l.text.c_str(), -1,
                                     (m_flags & 16u) != 0, m_brush, m_pen);
            }
            SetFillBrushColor(p.color);
            SetOutlinePenColor(p.color);
            if (l.justify > 0) {
                // Word by word, the slack spread over the spaces.
                int at = 0, spaces = 0;
                std::size_t start = 0;
                while (start <= l.text.size()) {
                    std::size_t end = l.text.find(u' ', start);
                    if (end == std::u16string::npos) end = l.text.size();
                    const std::u16string word = l.text.substr(start, end - start);
                    const int shift = l.justify * spaces / l.breaks;
                    if (!word.empty() && path.DrawOutlineText(this, font, m_originX + l.x + at + shift, m_originY + l.y,
                                                              word.c_str(), -1, (m_flags & 16u) != 0, m_brush, m_pen) == 0)
                        result = 0;
                    at += TextWidth(dc, p.font, l.text.substr(start, end + 1 - start));
                    ++spaces;
                    start = end + 1;
                }
            } else if (path.DrawOutlineText(this, font, m_originX + l.x, m_originY + l.y, l.text.c_str(), -1,
                                            (m_flags & 16u) != 0, m_brush, m_pen) == 0) {
                result = 0;
            }
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    return result;
}

void LvLabel::IncludeInBounds(LvPath& path) const {
    if (!IsLaidOut() || !path.includeLabels) return;
    path.IncludePoint(m_rect.right, m_rect.top);
    path.IncludePoint(m_rect.left, m_rect.bottom);
}

void LvLabel::SetFillBrushColor(COLORREF c) {
    if (m_brush != nullptr && m_brushColor == c) return;
    if (m_brush != nullptr) DeleteObject(m_brush);
    m_brush = CreateSolidBrush(c);
    m_brushColor = c;
}

void LvLabel::SetOutlinePenColor(COLORREF c) {
    if (m_pen != nullptr && m_penColor == c) return;
    if (m_pen != nullptr) DeleteObject(m_pen);
    m_pen = CreatePen(PS_SOLID, 0, c);
    m_penColor = c;
}
