/*
 * Converts between world units and device pixels, and hands out shared GDI pens, brushes and fonts
 * for drawing. Pens, plain brushes and fonts are looked up in a map keyed by what defines them; a
 * miss creates the tool, whose first reference the canvas keeps, and the caller gets a further
 * one. Tools therefore stay alive until both the canvas and their users have released them. The
 * conversions share one scale, pixels per unit times zoom.
 */
#include "platform/chartfamily/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Takes the extremes of both boxes' corners, so either box may come with its corners swapped and
// the result is ordered. An empty box still counts: growing a default box by (5,5)-(9,9) gives
// (0,0)-(9,9).
void LvWBox::include(const LvWBox& other) {
    double lo = std::min({x1, x2, other.x1, other.x2});
    double hi = std::max({x1, x2, other.x1, other.x2});
    double bottom = std::min({y1, y2, other.y1, other.y2});
    double top = std::max({y1, y2, other.y1, other.y2});
    Set(lo, bottom, hi, top);
}

LvGraphicCanvas::LvGraphicCanvas(HDC dc, double pixelsPerUnit, double zoom)
    : m_dc(dc), m_pixelsPerUnit(pixelsPerUnit), m_zoom(zoom), m_ppi(dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 96) {
    // The inch conversions divide by this, so a context that reports nothing usable falls back to
    // 96.
    if (m_ppi <= 0) m_ppi = 96;
}

LvGraphicCanvas::~LvGraphicCanvas() {
    // Drops only the canvas's own reference; a tool that a caller still holds lives on until that
    // caller releases it.
    for (auto& [key, pen] : m_pens) pen->Release();
    for (auto& [key, brush] : m_brushes) brush->Release();
    for (auto& [key, font] : m_fonts) font->Release();
}

LvCanvasFont* LvGraphicCanvas::GetCreateFont(const LvFontObj& desc, int sizeDP) {
    LOGFONTW lf = desc.GetLogFont(this);
    // Replaces the height worked out from the point size. The negative sign asks GDI for character
    // height rather than cell height.
    lf.lfHeight = -std::abs(sizeDP);
    return GetCreateFont(lf);
}

LvCanvasFont* LvGraphicCanvas::GetCreateFont(const LOGFONTW& font) {
    // Characters after the face name's terminator must not make two keys of one font.
    LOGFONTW clean{};
    std::memcpy(&clean, &font, offsetof(LOGFONTW, lfFaceName));
    // Stops one short of the array, so the zeroed last element always ends the name.
    for (int i = 0; i < LF_FACESIZE - 1 && font.lfFaceName[i] != 0; ++i) clean.lfFaceName[i] = font.lfFaceName[i];
    std::string key(reinterpret_cast<const char*>(&clean), sizeof clean);
    // A reference to the map slot: a miss inserts null here, and the assignment below fills the
    // slot itself.
    LvCanvasFont*& entry = m_fonts[key];
    if (entry == nullptr) entry = new LvCanvasFont(clean);
    entry->AddRef();
    return entry;
}

LvCanvasPen* LvGraphicCanvas::GetPen(const LvPenObj& desc) {
    const int style = static_cast<int>(std::clamp<long>(desc.LineType(), 0, 5));
    // Points to pixels: 1.5 points at 96 pixels per inch give 2.
    return GetPen(desc.Color(), style, static_cast<int>(std::lround(desc.Width() * m_ppi / 72.0)));
}

LvCanvasPen* LvGraphicCanvas::GetPen(COLORREF color, int style, int widthPx) {
    LvCanvasPen*& pen = m_pens[{color, style, widthPx}];
    if (pen == nullptr) pen = new LvCanvasPen(color, style, widthPx);
    pen->AddRef();
    return pen;
}

// A gradient or picture brush leaves with the single reference it was created with, a shared one
// with an added reference; either way the caller releases once.
LvCanvasBrush* LvGraphicCanvas::GetBrush(const LvBrushObj& desc) {
    // Gradient and picture fills are few and each its own: made for the caller, not shared.
    if (desc.Filled() && (desc.GradientFill() || desc.ImageFill()))
        return new LvCanvasBrush(desc.CreateDeviceBrush(), desc.ForegroundColor());
    return GetBrush(desc.ForegroundColor(), desc.Filled());
}

LvCanvasBrush* LvGraphicCanvas::GetBrush(COLORREF color, bool filled) {
    // An unfilled brush paints nothing, whatever its colour.
    LvCanvasBrush*& brush = m_brushes[{filled ? color : 0, filled}];
    if (brush == nullptr) brush = new LvCanvasBrush(color, filled);
    brush->AddRef();
    return brush;
}

unsigned LvCanvasTool::Release() {
    // The count is kept in a local because the member is gone after the delete.
    const unsigned left = --m_refs;
    if (left == 0) delete this;
    return left;
}

LvCanvasPen::LvCanvasPen(COLORREF color, int style, int widthPx)
    : m_pen(CreatePen(style, widthPx, color)), m_color(color), m_style(style), m_width(widthPx) {}

LvCanvasPen::~LvCanvasPen() {
    if (m_pen != nullptr) DeleteObject(m_pen);
}

LvCanvasBrush::LvCanvasBrush(COLORREF color, bool filled)
    : m_brush(filled ? CreateSolidBrush(color) : nullptr), m_color(color), m_filled(filled) {}

// A null handle, as from a failed creation, makes the brush count as unfilled.
LvCanvasBrush::LvCanvasBrush(HBRUSH made, COLORREF color) : m_brush(made), m_color(color), m_filled(made != nullptr) {}

LvCanvasBrush::~LvCanvasBrush() {
    if (m_brush != nullptr) DeleteObject(m_brush);
}

LvCanvasFont::LvCanvasFont(const LOGFONTW& font) : m_font(CreateFontIndirectW(&font)), m_logFont(font) {}

LvCanvasFont::~LvCanvasFont() {
    if (m_font != nullptr) DeleteObject(m_font);
}

bool LvDrawContext::Polygon(const LvCPointArray* points, const LvCanvasBrush* brush, const LvCanvasPen* pen,
                            bool transparent, COLORREF color) const {
    if (m_dc == nullptr || points == nullptr || points->GetSize() < 3) return false;
    // Without a usable handle a stock null tool is selected; otherwise the figure would be drawn
    // with whatever the context had selected before.
    HGDIOBJ b = brush != nullptr && brush->Handle() != nullptr ? static_cast<HGDIOBJ>(brush->Handle()) : GetStockObject(NULL_BRUSH);
    HGDIOBJ p = pen != nullptr && pen->Handle() != nullptr ? static_cast<HGDIOBJ>(pen->Handle()) : GetStockObject(NULL_PEN);
    HGDIOBJ oldBrush = SelectObject(m_dc, b);
    HGDIOBJ oldPen = SelectObject(m_dc, p);
    const int oldMode = SetBkMode(m_dc, transparent ? TRANSPARENT : OPAQUE);
    const COLORREF oldColor = SetBkColor(m_dc, color);
    const BOOL drawn = ::Polygon(m_dc, points->GetData(), points->GetSize());
    SetBkColor(m_dc, oldColor);
    SetBkMode(m_dc, oldMode);
    // The tools must leave the context before their last release, since GDI does not delete a
    // selected object.
    SelectObject(m_dc, oldPen);
    SelectObject(m_dc, oldBrush);
    return drawn != FALSE;
}

LvSPoint LvGraphicCanvas::Convert(const LvWPoint& world, const LvSPoint& origin) const {
    // With 2 pixels per unit, zoom 1.5 and origin (10,100), world (4,5) becomes device (22,85): y
    // is subtracted because the axes run opposite ways.
    double k = m_pixelsPerUnit * m_zoom;
    return {origin.x + std::lround(world.x * k), origin.y - std::lround(world.y * k)};
}

LvWPoint LvGraphicCanvas::Convert(const LvSPoint& device, const LvSPoint& origin) const {
    double k = m_pixelsPerUnit * m_zoom;
    // A zero scale has no inverse, so the answer is the world origin instead of a division by
    // zero.
    if (k == 0.0) return {};
    return {static_cast<double>(device.x - origin.x) / k, static_cast<double>(origin.y - device.y) / k};
}

LvWPoint LvGraphicCanvas::WorldPointToInches(const LvWPoint& world, bool flag) const {
    // Inches per world unit: at 2 pixels per unit, zoom 1 and 96 pixels per inch, 48 units make
    // one inch.
    double k = m_pixelsPerUnit * m_zoom / m_ppi;
    return {world.x * k, (flag ? world.y : -world.y) * k};
}

LvWPoint LvGraphicCanvas::InchesToWorldPoint(const LvWPoint& inches, bool flag) const {
    double k = m_pixelsPerUnit * m_zoom / m_ppi;
    if (k == 0.0) return {};
    return {inches.x / k, (flag ? inches.y : -inches.y) / k};
}

LvSBox LvGraphicCanvas::Convert(const LvWBox& world, const LvSPoint& origin) const {
    const LvSPoint a = Convert(LvWPoint{world.x1, world.y1}, origin);
    const LvSPoint b = Convert(LvWPoint{world.x2, world.y2}, origin);
    // The y flip swaps the edges, so they are sorted again: world y 0 to 10 at scale 1 and origin
    // 100 gives 100 and 90, hence top 90, bottom 100.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

LvWBox LvGraphicCanvas::Convert(const LvSBox& device, const LvSPoint& origin) const {
    const LvWPoint a = Convert(LvSPoint{device.left, device.bottom}, origin);
    const LvWPoint b = Convert(LvSPoint{device.right, device.top}, origin);
    LvWBox out;
    out.Set(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return out;
}
