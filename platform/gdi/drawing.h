// A recorded drawing: what device contexts drew on a window surface or a memory bitmap, in device
// pixels, in order, and its output as SVG text or a PNG file.
//
// Part of the GDI stand-in (gdi.h). A Drawing is a plain value owned by its surface or bitmap; the
// GDI keeps it under its own lock, and a caller reads it only while nothing draws on it. Later
// operations paint over earlier ones, as on a screen; a fill that covers earlier operations
// drops them, and an inverting rectangle drawn twice in a row cancels out, so a dump shows what a
// person would see, not the history. SVG has no inverting raster operations: they are written with
// a difference blend and their operation named in a data-rop attribute; the PNG renders them exactly.
// A text element's data-width is the width the run takes in the drawing (its box), which a viewer's
// own font need not match.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyk::gdi {

class Drawing;

struct DrawOp {
    enum class Kind { Line, Polyline, Polygon, Rectangle, RoundRect, Ellipse, Fill, Text };
    Kind kind = Kind::Line;
    // Device pixels: two corners for the rectangle kinds, the vertices otherwise.
    std::vector<POINT> points;
    std::vector<int> counts;   // polygons of a PolyPolygon (empty: one figure)
    POINT corner{0, 0};        // RoundRect's corner ellipse
    bool hasPen = false;
    COLORREF penColor = 0;
    int penWidth = 1;
    int penStyle = PS_SOLID;
    bool hasBrush = false;
    COLORREF brushColor = 0;
    // A gradient brush shades the figure's bounds from brushColor to gradientTo along the angle
    // (tenths of a degree, counter-clockwise; 0 runs left to right).
    bool gradient = false;
    COLORREF gradientTo = 0;
    int gradientAngle = 0;
    // A pattern brush repeats this picture from the device origin.
    std::shared_ptr<const Drawing> pattern;
    int rop = R2_COPYPEN;
    RECT clip{0, 0, 0, 0};     // drawing is cut to this box
    // Text: the run starts at points[0] (its top left before rotation), one line.
    std::u16string text;
    std::string face;
    int fontHeight = 0;
    int charWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    int escapement = 0;        // tenths of a degree, counter-clockwise about points[0]
    COLORREF textColor = 0;
    bool opaque = false;
    COLORREF bkColor = RGB(255, 255, 255);
    bool rtl = false;          // right-to-left reading order
    // Justification (SetTextJustification): justifyExtra device pixels spread over the first
    // justifyCount break characters (spaces) of the run; BreakShare says how.
    int justifyExtra = 0;
    int justifyCount = 0;

    bool operator==(const DrawOp&) const = default;
    RECT Bounds() const;
};

// The pixels the k-th break character (from 0) of a justified text run adds after itself: the
// extra spread as evenly as whole pixels allow, nothing past the count. Inline, as the raster
// library draws with it too.
inline int BreakShare(const DrawOp& op, int k) {
    if (op.justifyCount <= 0 || k < 0 || k >= op.justifyCount) return 0;
    const long long extra = op.justifyExtra;
    return static_cast<int>(extra * (k + 1) / op.justifyCount - extra * k / op.justifyCount);
}

// The pixels a text run's justification adds: the shares of its break characters.
inline int JustifiedExtra(const DrawOp& op) {
    int sum = 0, k = 0;
    for (char16_t c : op.text)
        if (c == u' ') sum += BreakShare(op, k++);
    return sum;
}

class Drawing {
public:
    Drawing(int width, int height) : m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Resize(int width, int height);
    const std::vector<DrawOp>& Ops() const { return m_ops; }
    void Add(DrawOp op);
    void Clear() {
        m_ops.clear();
        ++m_revision;
    }
    // Changes whenever what the drawing shows may have changed, so a viewer redraws only then.
    unsigned Revision() const { return m_revision; }

    // Copies what src shows in (sx, sy, cx, cy) to (x, y) of this drawing.
    void Blit(const Drawing& src, int x, int y, int cx, int cy, int sx, int sy);
    // Moves what is shown inside area by (dx, dy), cut to where it lands on the drawing; the part
    // of area uncovered keeps what it showed until drawn again.
    void Scroll(int dx, int dy, const RECT& area, COLORREF background);

    // The texts drawn, in order, as UTF-8 (for tests and dumps).
    std::vector<std::string> Texts() const;
    std::string ToSvg() const;
    // Renders at the drawing's size onto a white page; false when the file cannot be written.
    bool WritePng(const std::string& path) const;
    // Renders at the drawing's size onto a white page as 0xFFRRGGBB pixels, rows from the top;
    // false when the drawing stack cannot be loaded.
    bool ToPixels(std::vector<std::uint32_t>& pixels) const;

private:
    int m_width;
    int m_height;
    std::vector<DrawOp> m_ops;
    unsigned m_revision = 0;
};

// Writes one PDF page per drawing, each measured in twips and of its own size, so a printed
// document keeps its page size and orientation; false when the drawing stack cannot be loaded or
// the file cannot be written. A title that is not empty becomes the document's title, which a
// viewer shows and a print service takes as the job's name.
bool WritePdfPages(const std::vector<Drawing>& pages, const std::string& path, const std::string& title = {});

// The characters of one line in the order they stand on the page (left to right), for a line
// read left to right or, with rightToLeft, right to left: runs of Hebrew (and other
// right-to-left scripts) reversed, numbers kept in their order, brackets mirrored inside
// right-to-left runs. No explicit embedding marks are honoured.
std::u16string VisualOrder(std::u16string_view text, bool rightToLeft);

} // namespace vyk::gdi
