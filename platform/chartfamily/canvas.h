// The charting family's canvas: world and device coordinates, boxes, and the device context a
// chart draws on. World lengths become device pixels through two scale factors (the canvas's
// pixels per world unit and its zoom); device y grows downwards, world y upwards.
#pragma once

#include "platform/chartfamily/properties.h"
#include "platform/gdi/gdi.h"

struct LvSPoint {
    long x = 0;
    long y = 0;
    bool operator==(const LvSPoint&) const = default;
};

// A box in world units (or twips, where a caller says so); empty when it spans no area.
struct LvWBox {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    void Set(double ax1, double ay1, double ax2, double ay2) {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
    }
    bool empty() const { return x1 == x2 || y1 == y2; }
    // Grows this box to cover other as well.
    void include(const LvWBox& other);
    bool operator==(const LvWBox&) const = default;
};

class LvGraphicCanvas {
public:
    LvGraphicCanvas(HDC dc, double pixelsPerUnit, double zoom = 1.0);
    HDC GetDC() const { return m_dc; }
    double ScaleFactor1() const { return m_pixelsPerUnit; }
    double ScaleFactor2() const { return m_zoom; }
    int PixelsPerInch() const { return m_ppi; }
    // World point to device point and back, relative to the device origin given.
    LvSPoint Convert(const LvWPoint& world, const LvSPoint& origin) const;
    LvWPoint Convert(const LvSPoint& device, const LvSPoint& origin) const;
    // flag true: y is a length (not flipped).
    LvWPoint WorldPointToInches(const LvWPoint& world, bool flag) const;
    LvWPoint InchesToWorldPoint(const LvWPoint& inches, bool flag) const;

private:
    HDC m_dc;
    double m_pixelsPerUnit;
    double m_zoom;
    int m_ppi;
};
