// The charting family's canvas: world and device coordinates, boxes, and the device context a
// chart draws on. World lengths become device pixels through two scale factors (the canvas's
// pixels per world unit and its zoom); device y grows downwards, world y upwards.
#pragma once

#include "platform/chartfamily/graphics.h"
#include "platform/chartfamily/properties.h"
#include "platform/gdi/gdi.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

struct LvSPoint {
    long x = 0;
    long y = 0;
    bool operator==(const LvSPoint&) const = default;
};

// A box in device units; Convert answers it with left <= right and top <= bottom.
struct LvSBox {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    bool operator==(const LvSBox&) const = default;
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
    // Takes ownership of a brush already made (a gradient or a picture).
    LvCanvasBrush(HBRUSH made, COLORREF color);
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

// A device font, shared by reference count like the pens and brushes; made from a font record
// directly or through a canvas. Handle() is null when the record names no font that can be made.
class LvCanvasFont : public LvCanvasTool {
public:
    explicit LvCanvasFont(const LOGFONTW& font);
    HFONT Handle() const { return m_font; }
    const LOGFONTW& GetLogFont() const { return m_logFont; }

private:
    ~LvCanvasFont() override;
    HFONT m_font;
    LOGFONTW m_logFont;
};

// Device points of one figure.
class LvCPointArray {
public:
    void Add(long x, long y) { m_points.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)}); }
    void RemoveAll() { m_points.clear(); }
    int GetSize() const { return static_cast<int>(m_points.size()); }
    const POINT& operator[](int i) const { return m_points[static_cast<std::size_t>(i)]; }
    const POINT* GetData() const { return m_points.data(); }

private:
    std::vector<POINT> m_points;
};

// The device context of one draw (borrowed, not owned).
class LvDrawContext {
public:
    explicit LvDrawContext(HDC dc) : m_dc(dc) {}
    HDC GetSafeHdc() const { return m_dc; }
    // The figure filled with brush (hollow without one) and outlined with pen (none without one);
    // an opaque draw lays color behind a patterned brush. The context's tools and background mode
    // are restored. False with fewer than three points, without a context, or when GDI fails.
    bool Polygon(const LvCPointArray* points, const LvCanvasBrush* brush, const LvCanvasPen* pen, bool transparent,
                 COLORREF color) const;

private:
    HDC m_dc;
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
    // The font of a description at sizeDP device pixels of character height, or of a record, with
    // a reference for the caller; equal records answer the same font while the canvas lives.
    LvCanvasFont* GetCreateFont(const LvFontObj& desc, int sizeDP);
    LvCanvasFont* GetCreateFont(const LOGFONTW& font);
    HDC GetDC() const { return m_dc; }
    double ScaleFactor1() const { return m_pixelsPerUnit; }
    double ScaleFactor2() const { return m_zoom; }
    int PixelsPerInch() const { return m_ppi; }
    // World point to device point and back, relative to the device origin given.
    LvSPoint Convert(const LvWPoint& world, const LvSPoint& origin) const;
    LvWPoint Convert(const LvSPoint& device, const LvSPoint& origin) const;
    LvSBox Convert(const LvWBox& world, const LvSPoint& origin) const;
    LvWBox Convert(const LvSBox& device, const LvSPoint& origin) const;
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
    std::map<std::string, LvCanvasFont*> m_fonts;  // keyed by the bytes of the font record
};
