// The drawing path's clipping: saved and restored with the context's state, to device rectangles
// and ellipses, to projected polygons and to a world rectangle of the plot.
#include "plotter/path.h"

#include <algorithm>
#include <vector>

// Cuts the drawing area down to a shape by one of two routes, chosen by m_pathEscapes. With the
// escapes, a shape is drawn between BeginPathEscape and EndPathEscape and ClipToPathEscape then
// takes it as the clip; otherwise the context's own clip calls do the work. ClipWorldRect projects
// its corners and hands them on to ClipRect or ClipPolygon. SaveClip must come before the clips it
// is to undo, and RestoreClip after them.
int LvPath::SaveDC() { return m_dc != nullptr ? ::SaveDC(m_dc) : 0; }

int LvPath::RestoreDC(int saved) { return m_dc != nullptr ? ::RestoreDC(m_dc, saved) : 0; }

namespace {

int ClipToPath(HDC dc, int mode) {
    return Escape(dc, CLIP_TO_PATH, sizeof(mode), reinterpret_cast<const char*>(&mode), nullptr);
}

} // namespace

// A printer that takes path escapes keeps its clip itself; elsewhere the clip goes with the
// context's state.
int LvPath::SaveClip() {
    // The modes given to ClipToPath pair up: 0 saves the printer's clip, 1 in RestoreClip brings
    // it back, and 2 applies a finished path.
    if (m_pathEscapes) return ClipToPath(m_dc, 0) > 0 ? 1 : 0;
    return SaveDC();
}

int LvPath::RestoreClip() {
    if (m_pathEscapes) return ClipToPath(m_dc, 1) > 0 ? 1 : 0;
    // -1 pops the latest saved state, so a SaveDC left open in between would be popped instead.
    return RestoreDC(-1);
}

bool LvPath::BeginPathEscape() { return m_dc != nullptr && Escape(m_dc, BEGIN_PATH, 0, nullptr, nullptr) != 0; }

bool LvPath::EndPathEscape() {
    if (m_dc == nullptr) return false;
    char block[40] = {};
    block[4] = 1;
    block[5] = 1;
    return Escape(m_dc, END_PATH, sizeof(block), block, nullptr) != -1;
}

bool LvPath::ClipToPathEscape() { return m_dc != nullptr && ClipToPath(m_dc, 2) > 0; }

int LvPath::ClipRect(int left, int top, int right, int bottom) {
    if (m_dc == nullptr) return 0;
    if (m_pathEscapes) {
        BeginPathEscape();
        Rectangle(m_dc, left, top, right, bottom);
        EndPathEscape();
        return ClipToPathEscape() ? 1 : 0;
    }
    // An empty intersection still answers 1; only ERROR counts as failure.
    return IntersectClipRect(m_dc, left, top, right, bottom) == ERROR ? 0 : 1;
}

int LvPath::ClipPolygon(const POINT* points, int count) {
    if (m_dc == nullptr || points == nullptr || count < 3) return 0;
    std::vector<POINT> device(points, points + count);
    for (POINT& p : device) p = POINT{TwipsToDevice(p.x), TwipsToDevice(p.y, true)};
    if (m_pathEscapes) {
        BeginPathEscape();
        Polygon(m_dc, device.data(), count);
        EndPathEscape();
        return ClipToPathEscape() ? 1 : 0;
    }
    HRGN region = CreatePolygonRgn(device.data(), count, ALTERNATE);
    if (region == nullptr) return 0;
    const int kind = SelectClipRgn(m_dc, region);
    // SelectClipRgn works with a copy, so the region is deleted here whatever the outcome.
    DeleteObject(region);
    return kind == ERROR ? 0 : 1;
}

int LvPath::ClipEllipse(int left, int top, int right, int bottom) {
    if (m_dc == nullptr) return 0;
    if (m_pathEscapes) {
        BeginPathEscape();
        Ellipse(m_dc, left, top, right, bottom);
        EndPathEscape();
        return ClipToPathEscape() ? 1 : 0;
    }
    HRGN region = CreateEllipticRgn(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                    std::max(top, bottom));
    if (region == nullptr) return 0;
    const int kind = SelectClipRgn(m_dc, region);
    DeleteObject(region);
    return kind == ERROR ? 0 : 1;
}

int LvPath::ClipWorldRect(double x1, double y1, double x2, double y2, bool flag) {
    const POINT corners[4] = {ProjectToPoint(x1, y1, 0), ProjectToPoint(x1, y2, 0), ProjectToPoint(x2, y2, 0),
                              ProjectToPoint(x2, y1, 0)};
    // The first test is the rectangle standing as given, the second the same rectangle after a
    // quarter turn, when its x1 side lies horizontal.
    const bool upright = (corners[0].x == corners[1].x && corners[1].y == corners[2].y && corners[2].x == corners[3].x &&
                          corners[3].y == corners[0].y) ||
                         (corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
                          corners[3].x == corners[0].x);
    if (!upright || m_pathEscapes) return ClipPolygon(corners, 4);
    int left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const POINT& c : corners) {
        left = std::min<int>(left, c.x);
        right = std::max<int>(right, c.x);
        top = std::min<int>(top, c.y);
        bottom = std::max<int>(bottom, c.y);
    }
    left = TwipsToDevice(left);
    right = TwipsToDevice(right);
    top = TwipsToDevice(top, true);
    bottom = TwipsToDevice(bottom, true);
    // For device bounds 100..200 across and 50..80 down, flag gives (101, 50, 200, 81), which
    // keeps columns 101..199 and rows 50..80; without it (100, 51, 201, 80) keeps columns 100..200
    // and rows 51..79.
    if (flag) {
        ++left;
        ++bottom;
    } else {
        ++right;
        ++top;
    }
    return ClipRect(left, top, right, bottom);
}
