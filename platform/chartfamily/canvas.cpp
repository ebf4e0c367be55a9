#include "platform/chartfamily/canvas.h"

#include <algorithm>
#include <cmath>

void LvWBox::include(const LvWBox& other) {
    double lo = std::min({x1, x2, other.x1, other.x2});
    double hi = std::max({x1, x2, other.x1, other.x2});
    double bottom = std::min({y1, y2, other.y1, other.y2});
    double top = std::max({y1, y2, other.y1, other.y2});
    Set(lo, bottom, hi, top);
}

LvGraphicCanvas::LvGraphicCanvas(HDC dc, double pixelsPerUnit, double zoom)
    : m_dc(dc), m_pixelsPerUnit(pixelsPerUnit), m_zoom(zoom), m_ppi(dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 96) {
    if (m_ppi <= 0) m_ppi = 96;
}

LvGraphicCanvas::~LvGraphicCanvas() {
    for (auto& [key, pen] : m_pens) pen->Release();
    for (auto& [key, brush] : m_brushes) brush->Release();
}

LvCanvasPen* LvGraphicCanvas::GetPen(const LvPenObj& desc) {
    const int style = static_cast<int>(std::clamp<long>(desc.LineType(), 0, 5));
    return GetPen(desc.Color(), style, static_cast<int>(std::lround(desc.Width() * m_ppi / 72.0)));
}

LvCanvasPen* LvGraphicCanvas::GetPen(COLORREF color, int style, int widthPx) {
    LvCanvasPen*& pen = m_pens[{color, style, widthPx}];
    if (pen == nullptr) pen = new LvCanvasPen(color, style, widthPx);
    pen->AddRef();
    return pen;
}

LvCanvasBrush* LvGraphicCanvas::GetBrush(const LvBrushObj& desc) {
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

LvCanvasBrush::~LvCanvasBrush() {
    if (m_brush != nullptr) DeleteObject(m_brush);
}

LvSPoint LvGraphicCanvas::Convert(const LvWPoint& world, const LvSPoint& origin) const {
    double k = m_pixelsPerUnit * m_zoom;
    return {origin.x + std::lround(world.x * k), origin.y - std::lround(world.y * k)};
}

LvWPoint LvGraphicCanvas::Convert(const LvSPoint& device, const LvSPoint& origin) const {
    double k = m_pixelsPerUnit * m_zoom;
    if (k == 0.0) return {};
    return {static_cast<double>(device.x - origin.x) / k, static_cast<double>(origin.y - device.y) / k};
}

LvWPoint LvGraphicCanvas::WorldPointToInches(const LvWPoint& world, bool flag) const {
    double k = m_pixelsPerUnit * m_zoom / m_ppi;
    return {world.x * k, (flag ? world.y : -world.y) * k};
}

LvWPoint LvGraphicCanvas::InchesToWorldPoint(const LvWPoint& inches, bool flag) const {
    double k = m_pixelsPerUnit * m_zoom / m_ppi;
    if (k == 0.0) return {};
    return {inches.x / k, (flag ? inches.y : -inches.y) / k};
}
