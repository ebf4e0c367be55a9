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
