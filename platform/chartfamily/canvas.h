// The charting family's canvas: world and device coordinates, boxes, and the device context a
// chart draws on. World lengths become device pixels through two scale factors (the canvas's
// pixels per world unit and its zoom); device y grows downwards, world y upwards.
#pragma once

#include "platform/chartfamily/graphics.h"
#include "platform/chartfamily/properties.h"
#include "platform/gdi/gdi.h"

#include <map>
#include <tuple>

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

// A device pen or brush a canvas realised, shared by reference count; the last release deletes
// the GDI object.
class LvCanvasTool {
public:
    LvCanvasTool(const LvCanvasTool&) = delete;
    LvCanvasTool& operator=(const LvCanvasTool&) = delete;
    unsigned AddRef() { return ++m_refs; }
    unsigned Release();
    unsigned RefCount() const { return m_refs; }

protected:
    LvCanvasTool() = default;
    virtual ~LvCanvasTool() = default;

private:
    unsigned m_refs = 1;
};

class LvCanvasPen : public LvCanvasTool {
public:
    // widthPx in device pixels; style a GDI pen style (PS_NULL draws nothing).
    LvCanvasPen(COLORREF color, int style, int widthPx);
    HPEN Handle() const { return m_pen; }
    COLORREF Color() const { return m_color; }
    int Style() const { return m_style; }
    int WidthPx() const { return m_width; }

private:
    ~LvCanvasPen() override;
    HPEN m_pen;
    COLORREF m_color;
    int m_style;
    int m_width;
};

class LvCanvasBrush : public LvCanvasTool {
public:
    LvCanvasBrush(COLORREF color, bool filled);
    // Null for a brush that is not filled: figures stay hollow.
    HBRUSH Handle() const { return m_brush; }
    COLORREF Color() const { return m_color; }
    bool Filled() const { return m_filled; }

private:
    ~LvCanvasBrush() override;
    HBRUSH m_brush;
    COLORREF m_color;
    bool m_filled;
};

class LvGraphicCanvas {
public:
    LvGraphicCanvas(HDC dc, double pixelsPerUnit, double zoom = 1.0);
    LvGraphicCanvas(const LvGraphicCanvas&) = delete;
    LvGraphicCanvas& operator=(const LvGraphicCanvas&) = delete;
    ~LvGraphicCanvas();
    // The tool of a description, with a reference for the caller; equal descriptions answer the
    // same tool for as long as the canvas lives.
    LvCanvasPen* GetPen(const LvPenObj& desc);
    LvCanvasPen* GetPen(COLORREF color, int style, int widthPx);
    LvCanvasBrush* GetBrush(const LvBrushObj& desc);
    LvCanvasBrush* GetBrush(COLORREF color, bool filled);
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
    std::map<std::tuple<COLORREF, int, int>, LvCanvasPen*> m_pens;
    std::map<std::pair<COLORREF, bool>, LvCanvasBrush*> m_brushes;
};
