// Renders recorded drawings through cairo: a PNG file, so a person can look at what a window drew,
// and PDF pages, which is what a printer is handed.
#include "platform/gdi/raster.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyk::gdi {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void SetColour(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The shape of an operation as a cairo path (pixel centres for strokes, as GDI pens cover pixels).
void ShapePath(cairo_t* cr, const DrawOp& op) {
    const auto& pts = op.points;
    switch (op.kind) {
    case DrawOp::Kind::Line:
    case DrawOp::Kind::Polyline: {
        // Through the pixels' centres, the first pixel whole and the last point left out, as GDI
        // draws a line: the ends move half a pixel back along their segments.
        auto along = [](POINT from, POINT to) {
            const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
            return length > 0 ? std::pair{dx / length / 2, dy / length / 2} : std::pair{0.0, 0.0};
        };
        for (std::size_t i = 0; i < pts.size(); ++i) {
            double x = pts[i].x + 0.5, y = pts[i].y + 0.5;
            if (i == 0 && pts.size() > 1) {
                const auto [hx, hy] = along(pts[0], pts[1]);
                x -= hx, y -= hy;
            } else if (i + 1 == pts.size() && i > 0) {
                const auto [hx, hy] = along(pts[i - 1], pts[i]);
                x -= hx, y -= hy;
            }
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        break;
    }
    case DrawOp::Kind::Polygon: {
        std::size_t at = 0;
        const std::vector<int> counts = op.counts.empty() ? std::vector<int>{static_cast<int>(pts.size())} : op.counts;
        for (int n : counts) {
            for (int i = 0; i < n && at + static_cast<std::size_t>(i) < pts.size(); ++i) {
                const POINT& p = pts[at + static_cast<std::size_t>(i)];
                if (i == 0) cairo_move_to(cr, p.x + 0.5, p.y + 0.5);
                else cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
            }
            cairo_close_path(cr);
            at += static_cast<std::size_t>(n);
        }
        break;
    }
    case DrawOp::Kind::Fill:
        cairo_rectangle(cr, pts[0].x, pts[0].y, pts[1].x - pts[0].x, pts[1].y - pts[0].y);
        break;
    case DrawOp::Kind::Rectangle:
    case DrawOp::Kind::RoundRect:
        // GDI's rectangle excludes its right and bottom edges.
        cairo_rectangle(cr, pts[0].x + 0.5, pts[0].y + 0.5, pts[1].x - pts[0].x - 1, pts[1].y - pts[0].y - 1);
        break;
    case DrawOp::Kind::Ellipse: {
        const double cx = (pts[0].x + pts[1].x) / 2.0;
        const double cy = (pts[0].y + pts[1].y) / 2.0;
        const double rx = std::max(0.5, (pts[1].x - pts[0].x) / 2.0);
        const double ry = std::max(0.5, (pts[1].y - pts[0].y) / 2.0);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        break;
    }
    case DrawOp::Kind::Text:
        break;
    }
}

// The faces text is drawn with: the fixed-pitch face the metrics lay runs out for, and a
// proportional one of the same family for the characters it lacks (Hebrew among them). Opened
// once and kept for the process.
struct TextFaces {
    FT_Library ft = nullptr;
    FT_Face faces[2][2][2] = {};                  // [fallback][bold][italic]
    cairo_font_face_t* cairoFaces[2][2][2] = {};
    std::mutex mutex;
};

TextFaces& Faces() {
    static TextFaces* faces = [] {
        auto* f = new TextFaces;
        if (FT_Init_FreeType(&f->ft) != 0) f->ft = nullptr;
        return f;
    }();
    return *faces;
}

// The face (null when no font file is found) of a kind; call under the faces' mutex.
FT_Face FaceOf(TextFaces& tf, bool fallback, bool bold, bool italic, cairo_font_face_t** cairoFace) {
    FT_Face& face = tf.faces[fallback][bold][italic];
    if (face == nullptr && tf.ft != nullptr) {
        LOGFONTW lf{};
        const std::u16string name = fallback ? u"DejaVu Sans" : u"DejaVu Sans Mono";
        std::copy(name.begin(), name.end(), lf.lfFaceName);
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = italic ? 1 : 0;
        const std::string file = raster::TheHost().fontFileFor(lf);
        if (!file.empty() && FT_New_Face(tf.ft, file.c_str(), 0, &face) == 0)
            tf.cairoFaces[fallback][bold][italic] = cairo_ft_font_face_create_for_ft_face(face, 0);
        else
            face = nullptr;
    }
    *cairoFace = tf.cairoFaces[fallback][bold][italic];
    return face;
}

void DrawText(cairo_t* cr, const DrawOp& op, std::u16string_view text) {
    cairo_save(cr);
    cairo_translate(cr, op.points[0].x, op.points[0].y);
    if (op.escapement != 0) cairo_rotate(cr, -op.escapement * M_PI / 1800.0);
    // Each character in its own cell, as the fixed metrics lay the run out, in the order the
    // characters stand on the page.
    const std::u16string visual = raster::TheHost().visualOrder(text, op.rtl);
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < visual.size(); ++i) {
        char32_t c = visual[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < visual.size()) c = 0x10000 + ((c - 0xD800) << 10) + (visual[++i] - 0xDC00);
        chars.push_back(c);
    }
    const double cell = op.charWidth;
    if (op.opaque) {
        SetColour(cr, op.bkColor);
        cairo_rectangle(cr, 0, 0, cell * static_cast<double>(chars.size()) + JustifiedExtra(op), op.fontHeight);
        cairo_fill(cr);
    }
    TextFaces& tf = Faces();
    std::lock_guard<std::mutex> lock(tf.mutex);
    const bool bold = op.weight >= FW_BOLD, italic = op.italic;
    cairo_font_face_t* primaryCairo = nullptr;
    FT_Face primary = FaceOf(tf, false, bold, italic, &primaryCairo);
    cairo_font_face_t* fallbackCairo = nullptr;
    FT_Face fallback = FaceOf(tf, true, bold, italic, &fallbackCairo);
    if (primary == nullptr) {
        cairo_restore(cr);
        return;
    }
    // The cell height holds the face's ascent and descent; the baseline sits below the ascent.
    const double units = primary->ascender - primary->descender;
    const double size = units > 0 ? op.fontHeight * primary->units_per_EM / units : op.fontHeight;
    const double baseline = units > 0 ? op.fontHeight * primary->ascender / units : op.fontHeight * 0.8;
    SetColour(cr, op.textColor);
    // Justification widens the cells of the break characters.
    int justified = 0, breaks = 0;
    for (std::size_t at = 0; at < chars.size(); ++at) {
        cairo_font_face_t* cface = primaryCairo;
        FT_UInt index = FT_Get_Char_Index(primary, chars[at]);
        if (index == 0 && fallback != nullptr) {
            if (const FT_UInt alt = FT_Get_Char_Index(fallback, chars[at]); alt != 0) {
                cface = fallbackCairo;
                index = alt;
            }
        }
        cairo_set_font_face(cr, cface);
        cairo_set_font_size(cr, size);
        cairo_glyph_t glyph{index, 0, 0};
        cairo_text_extents_t ext;
        cairo_glyph_extents(cr, &glyph, 1, &ext);
        // A glyph wider than its cell is narrowed to it; a narrower one stands in the middle.
        const double advance = ext.x_advance > 0 ? ext.x_advance : cell;
        const double squeeze = advance > cell ? cell / advance : 1.0;
        cairo_save(cr);
        cairo_translate(cr, static_cast<double>(at) * cell + justified + (cell - advance * squeeze) / 2, baseline);
        cairo_scale(cr, squeeze, 1.0);
        cairo_show_glyphs(cr, &glyph, 1);
        cairo_restore(cr);
        if (chars[at] == U' ') justified += BreakShare(op, breaks++);
    }
    cairo_restore(cr);
}

// Inverting operations change each covered pixel from what it is; cairo has no such operator, so
// the shape is rendered as a mask and the pixels are changed by hand.
void Invert(cairo_surface_t* target, const DrawOp& op, int width, int height) {
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    Context mc(cairo_create(mask.get()));
    cairo_rectangle(mc.get(), op.clip.left, op.clip.top, op.clip.right - op.clip.left, op.clip.bottom - op.clip.top);
    cairo_clip(mc.get());
    cairo_set_antialias(mc.get(), CAIRO_ANTIALIAS_NONE);
    ShapePath(mc.get(), op);
    cairo_set_source_rgb(mc.get(), 0, 0, 0);
    if (op.hasBrush && op.kind != DrawOp::Kind::Line && op.kind != DrawOp::Kind::Polyline) cairo_fill_preserve(mc.get());
    if (op.hasPen) cairo_stroke(mc.get());
    cairo_surface_flush(mask.get());
    cairo_surface_flush(target);
    unsigned char* dst = cairo_image_surface_get_data(target);
    const int dstStride = cairo_image_surface_get_stride(target);
    const unsigned char* m = cairo_image_surface_get_data(mask.get());
    const int maskStride = cairo_image_surface_get_stride(mask.get());
    const COLORREF c = op.hasBrush ? op.brushColor : op.penColor;
    const std::uint32_t pen = (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dst + y * dstStride);
        for (int x = 0; x < width; ++x) {
            if (m[y * maskStride + x] < 128) continue;
            const std::uint32_t px = row[x] & 0xFFFFFF;
            std::uint32_t out = px;
            if (op.rop == R2_NOTXORPEN) out = ~(px ^ pen) & 0xFFFFFF;
            else if (op.rop == R2_XORPEN) out = px ^ pen;
            else if (op.rop == R2_NOT) out = ~px & 0xFFFFFF;
            row[x] = 0xFF000000u | out;
        }
    }
    cairo_surface_mark_dirty(target);
}

Surface Render(const Drawing& drawing);

// The source that fills op's figure: its colour, a gradient over the figure's bounds, or its
// picture repeated from the device origin.
void SetFill(cairo_t* cr, const DrawOp& op) {
    if (op.gradient && !op.points.empty()) {
        // The whole figure's box, as SVG's bounding box units take it, not the part left by the clip.
        RECT box{op.points[0].x, op.points[0].y, op.points[0].x, op.points[0].y};
        for (const POINT& p : op.points) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        const double cx = (box.left + box.right) / 2.0;
        const double cy = (box.top + box.bottom) / 2.0;
        const double a = op.gradientAngle * M_PI / 1800.0;
        const double dx = std::cos(a) * (box.right - box.left) / 2.0;
        const double dy = -std::sin(a) * (box.bottom - box.top) / 2.0;
        cairo_pattern_t* g = cairo_pattern_create_linear(cx - dx, cy - dy, cx + dx, cy + dy);
        cairo_pattern_add_color_stop_rgb(g, 0, GetRValue(op.brushColor) / 255.0, GetGValue(op.brushColor) / 255.0,
                                         GetBValue(op.brushColor) / 255.0);
        cairo_pattern_add_color_stop_rgb(g, 1, GetRValue(op.gradientTo) / 255.0, GetGValue(op.gradientTo) / 255.0,
                                         GetBValue(op.gradientTo) / 255.0);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        return;
    }
    if (op.pattern != nullptr) {
        Surface picture = Render(*op.pattern);
        if (picture != nullptr) {
            cairo_pattern_t* p = cairo_pattern_create_for_surface(picture.get());
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr, p);
            cairo_pattern_destroy(p);
            return;
        }
    }
    SetColour(cr, op.brushColor);
}

// Paints the drawing's operations through cr. Inverting operations change pixels, so they are
// drawn only where `pixels` is the image surface behind cr; a page of vectors leaves them out.
void Paint(cairo_t* cr, const Drawing& drawing, cairo_surface_t* pixels) {
    for (const DrawOp& op : drawing.Ops()) {
        if (op.rop == R2_NOTXORPEN || op.rop == R2_XORPEN || op.rop == R2_NOT) {
            if (pixels != nullptr) Invert(pixels, op, drawing.Width(), drawing.Height());
            continue;
        }
        cairo_save(cr);
        cairo_rectangle(cr, op.clip.left, op.clip.top, op.clip.right - op.clip.left, op.clip.bottom - op.clip.top);
        cairo_clip(cr);
        if (op.kind == DrawOp::Kind::Text) {
            DrawText(cr, op, op.text);
        } else {
            ShapePath(cr, op);
            const bool closed = op.kind != DrawOp::Kind::Line && op.kind != DrawOp::Kind::Polyline;
            if (closed && op.hasBrush) {
                SetFill(cr, op);
                cairo_fill_preserve(cr);
            }
            if (op.hasPen && op.kind != DrawOp::Kind::Fill) {
                SetColour(cr, op.penColor);
                cairo_set_line_width(cr, std::max(1, op.penWidth));
                if (op.penStyle == PS_DASH) {
                    const double dash[] = {6, 2};
                    cairo_set_dash(cr, dash, 2, 0);
                } else if (op.penStyle == PS_DOT) {
                    const double dot[] = {1, 1};
                    cairo_set_dash(cr, dot, 2, 0);
                }
                cairo_stroke(cr);
            }
            cairo_new_path(cr);
        }
        cairo_restore(cr);
    }
}

// The drawing on a white page of its size; null when no surface can be made.
Surface Render(const Drawing& drawing) {
    const int width = std::max(1, drawing.Width());
    const int height = std::max(1, drawing.Height());
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    Paint(cr.get(), drawing, surface.get());
    cairo_surface_flush(surface.get());
    return surface;
}

} // namespace

bool raster::WritePdf(const Drawing* const* pages, std::size_t count, const char* path, const char* title) {
    if (count == 0) return false;
    constexpr double kPointsPerTwip = 1.0 / 20.0;
    Surface surface(cairo_pdf_surface_create(path, std::max(1, pages[0]->Width()) * kPointsPerTwip,
                                             std::max(1, pages[0]->Height()) * kPointsPerTwip));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    if (title != nullptr && *title != '\0') cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title);
    {
        Context cr(cairo_create(surface.get()));
        for (std::size_t i = 0; i < count; ++i) {
            // Each page takes its own size, so a document may mix orientations.
            cairo_pdf_surface_set_size(surface.get(), std::max(1, pages[i]->Width()) * kPointsPerTwip,
                                       std::max(1, pages[i]->Height()) * kPointsPerTwip);
            cairo_save(cr.get());
            cairo_scale(cr.get(), kPointsPerTwip, kPointsPerTwip);
            Paint(cr.get(), *pages[i], nullptr);
            cairo_restore(cr.get());
            cairo_show_page(cr.get());
        }
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    }
    cairo_surface_finish(surface.get());
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS;
}

bool raster::RenderPixels(const Drawing& drawing, std::uint32_t* pixels) {
    Surface surface = Render(drawing);
    if (surface == nullptr) return false;
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // An RGB24 pixel leaves its top byte undefined; the viewer's pixels are opaque.
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = row[x] | 0xFF000000u;
    }
    return true;
}

bool raster::WritePng(const Drawing& drawing, const char* path) {
    Surface surface = Render(drawing);
    if (surface == nullptr) return false;
    return cairo_surface_write_to_png(surface.get(), path) == CAIRO_STATUS_SUCCESS;
}

} // namespace vyk::gdi
