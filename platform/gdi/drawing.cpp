// The recorded drawing and its SVG form; its PNG form comes from the drawing stack (see raster.h).
#include "platform/gdi/drawing.h"
#include "platform/gdi/raster.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vyk::gdi {

namespace {

// Keeps a picture as an ordered list of operations and turns that list into SVG text, or passes it
// to the raster table for PNG, pixels and PDF. New operations go through Add, which uses their
// bounds to drop invisible ones, cancel repeated inverting ones and discard what a solid fill
// hides. Blit and Scroll shift copies of operations and feed them back through Add, so the same
// rules hold for them. The writers only read the list, and its order is the paint order.
std::string Utf8(std::u16string_view s) { return vyk::codepage::Utf16ToUtf8(s); }

bool IsInverting(int rop) { return rop == R2_NOTXORPEN || rop == R2_XORPEN || rop == R2_NOT; }

// Boxes that do not meet give a zero-sized box, not a negative one: spans 0..10 and 20..30 give
// left 20 and right 10, which is raised to 20. Empty then recognises the result.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Shared edges count as contained, so a fill of exactly the same box as an older operation hides
// it.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// COLORREF holds red in its lowest byte while SVG wants red first, so 0x000080FF becomes #ff8000.
// The buffer fits exactly: the hash sign, six digits and the terminator.
std::string Colour(COLORREF c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

std::string Escape(std::string_view s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged. The cast to
        // unsigned matters where char is signed: those bytes would be negative, compare below 0x20
        // and turn into spaces.
        default:
            // Control characters are not allowed in XML text.
            if (static_cast<unsigned char>(ch) < 0x20) out += ' ';
            else out += ch;
        }
    }
    return out;
}

} // namespace

// The box an operation can touch, already cut to its clip. Add relies on it both to reject
// operations that show nothing and to decide what a fill hides, so a box that is too small would
// lose visible drawing.
RECT DrawOp::Bounds() const {
    if (points.empty()) return RECT{0, 0, 0, 0};
    RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const POINT& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    if (kind == Kind::Text) {
        // The width comes from the recorded metrics, not from points, since a run has only its
        // start point: 10 characters of 8 pixels with 4 pixels of justification reach 84 pixels
        // from the left.
        r.right = r.left + charWidth * static_cast<LONG>(text.size()) + JustifiedExtra(*this);
        r.bottom = r.top + fontHeight;
        if (escapement != 0) return clip;  // a rotated run may reach anywhere its clip allows
    }
    // Without this a level line has no height and Add would drop it: (0,5) to (10,5) with a pen of
    // 1 gives the box 0,5,11,6.
    if (kind == Kind::Line || kind == Kind::Polyline || kind == Kind::Polygon) {
        r.right += penWidth;
        r.bottom += penWidth;
    }
    return Intersect(r, clip);
}

// Recorded operations and their clips stay as they are; only the page size used by the writers and
// by Scroll changes.
void Drawing::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    ++m_revision;
}

// Takes the operation by value because it is moved into the list at the end. An operation with
// empty bounds leaves the list and the revision untouched.
void Drawing::Add(DrawOp op) {
    if (Empty(op.Bounds())) return;
    ++m_revision;
    // Only the unbroken run of inverting operations at the end of the list is searched. An
    // ordinary operation in between has painted over the earlier result, so a match beyond it no
    // longer cancels. The match must be equal in every field, clip included.
    if (IsInverting(op.rop)) {
        // Drawing the same inverting shape again restores what was under it.
        for (auto it = m_ops.rbegin(); it != m_ops.rend() && IsInverting(it->rop); ++it) {
            if (*it == op) {
                // A reverse iterator's base is the element after the one it refers to, so stepping
                // once more before taking base gives the matched element itself.
                m_ops.erase(std::next(it).base());
                return;
            }
        }
    }
    // Only a plain copying fill, or a rectangle with a brush and no pen, counts as hiding what is
    // under it. Other shapes may leave parts of their bounds unpainted, and inverting operations
    // depend on what lies below.
    const bool covers = op.rop == R2_COPYPEN &&
                        ((op.kind == DrawOp::Kind::Fill && op.hasBrush) ||
                         (op.kind == DrawOp::Kind::Rectangle && op.hasBrush && !op.hasPen));
    if (covers) {
        // The bounds are cut to the clip, so only the part really painted can hide anything.
        // Operations that stick out of it are kept whole and painted over by order.
        const RECT area = op.Bounds();
        std::erase_if(m_ops, [&](const DrawOp& old) { return Contains(area, old.Bounds()); });
    }
    m_ops.push_back(std::move(op));
}

// Moves copies of the source's operations by the difference between the two origins: copying from
// sx 20 to x 100 adds 80 to each x. The copies keep their source order.
void Drawing::Blit(const Drawing& src, int x, int y, int cx, int cy, int sx, int sy) {
    const RECT target{x, y, x + cx, y + cy};
    const LONG dx = x - sx;
    const LONG dy = y - sy;
    // What lies under the copied block is replaced, as SRCCOPY does.
    DrawOp blank;
    blank.kind = DrawOp::Kind::Fill;
    blank.points = {POINT{target.left, target.top}, POINT{target.right, target.bottom}};
    blank.hasBrush = true;
    blank.brushColor = RGB(255, 255, 255);
    blank.clip = target;
    // This must come before the copies. It also ends any run of inverting operations at the tail,
    // so a copied inverting shape does not cancel one drawn here earlier.
    Add(blank);
    for (DrawOp op : src.m_ops) {
        for (POINT& p : op.points) {
            p.x += dx;
            p.y += dy;
        }
        // The clip has to move with the points and is then cut to the target, which keeps source
        // content from outside the copied block off this drawing. Operations wholly outside end
        // with an empty clip and Add drops them.
        op.clip = Intersect(RECT{op.clip.left + dx, op.clip.top + dy, op.clip.right + dx, op.clip.bottom + dy}, target);
        Add(std::move(op));
    }
}

// Works in three steps: collect shifted copies, blank the landing area, add the copies again. With
// a 100 by 100 area and drawing and dy -20, the target is rows 0 to 80, and rows 80 to 100 keep
// their old content.
void Drawing::Scroll(int dx, int dy, const RECT& area, COLORREF background) {
    ++m_revision;
    const RECT target = Intersect(RECT{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy}, RECT{0, 0, m_width, m_height});
    // The copies are gathered before anything is added, because Add appends to and erases from
    // m_ops, which would invalidate the loop over it, and because the blank fill below may drop
    // the originals.
    std::vector<DrawOp> moved;
    for (DrawOp op : m_ops) {
        if (Empty(Intersect(op.Bounds(), area))) continue;
        // The clip is first limited to the area in its old position, so parts of an operation
        // outside the scrolled area do not travel along.
        const RECT seen = Intersect(op.clip, area);
        for (POINT& p : op.points) {
            p.x += dx;
            p.y += dy;
        }
        op.clip = Intersect(RECT{seen.left + dx, seen.top + dy, seen.right + dx, seen.bottom + dy}, target);
        moved.push_back(std::move(op));
    }
    DrawOp blank;
    blank.kind = DrawOp::Kind::Fill;
    blank.points = {POINT{target.left, target.top}, POINT{target.right, target.bottom}};
    blank.hasBrush = true;
    blank.brushColor = background;
    blank.clip = target;
    Add(blank);
    for (DrawOp& op : moved) Add(std::move(op));
}

std::vector<std::string> Drawing::Texts() const {
    std::vector<std::string> out;
    for (const DrawOp& op : m_ops)
        if (op.kind == DrawOp::Kind::Text) out.push_back(Utf8(op.text));
    return out;
}

// Builds the document in two passes: the first collects clip boxes and special fills into the
// defs, the second writes one or more elements per operation that refer to them by id.
std::string Drawing::ToSvg() const {
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                  m_width, m_height, m_width, m_height);
    out += buf;
    // Operations with the same clip box share one clipPath. The id is the map's size before
    // insertion, giving c0, c1 and so on.
    std::map<std::tuple<LONG, LONG, LONG, LONG>, int> clips;
    std::string defs;
    for (const DrawOp& op : m_ops) {
        auto key = std::make_tuple(op.clip.left, op.clip.top, op.clip.right, op.clip.bottom);
        if (clips.contains(key)) continue;
        const int id = static_cast<int>(clips.size());
        clips[key] = id;
        std::snprintf(buf, sizeof buf, "<clipPath id=\"c%d\"><rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/></clipPath>\n",
                      id, op.clip.left, op.clip.top, op.clip.right - op.clip.left, op.clip.bottom - op.clip.top);
        defs += buf;
    }
    // Gradients and patterns, one definition per operation that fills with one.
    std::map<const DrawOp*, std::string> fills;
    for (const DrawOp& op : m_ops) {
        if (!op.hasBrush || (!op.gradient && op.pattern == nullptr)) continue;
        const std::string id = "f" + std::to_string(fills.size());
        fills[&op] = "url(#" + id + ")";
        if (op.gradient) {
            // objectBoundingBox units: the gradient spans the figure's box, as the brush shades it.
            const double a = op.gradientAngle * 3.14159265358979 / 1800.0;
            const double dx = std::cos(a) * 0.5;
            // The sine is negated because SVG's y axis points down while the angle runs
            // counter-clockwise. An angle of 0 runs from (0, 0.5) to (1, 0.5), and 900 runs from
            // the bottom edge to the top.
            const double dy = -std::sin(a) * 0.5;
            std::snprintf(buf, sizeof buf,
                          "<linearGradient id=\"%s\" x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"><stop offset=\"0\" stop-color=\"%s\"/>"
                          "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n",
                          id.c_str(), 0.5 - dx, 0.5 - dy, 0.5 + dx, 0.5 + dy, Colour(op.brushColor).c_str(),
                          Colour(op.gradientTo).c_str());
            defs += buf;
        } else {
            // The picture's own ids are made unique within this document.
            std::string inner = op.pattern->ToSvg();
            for (const char* key : {"id=\"", "url(#"}) {
                const std::string from = key;
                const std::string to = from + id + "-";
                // With id f0, a definition c0 in the pattern becomes f0-c0, and so do the
                // references to it. The search resumes after the inserted text, since the
                // replacement starts with the text sought and would otherwise match again without
                // end.
                for (std::size_t at = inner.find(from); at != std::string::npos; at = inner.find(from, at + to.size()))
                    inner.replace(at, from.size(), to);
            }
            std::snprintf(buf, sizeof buf, "<pattern id=\"%s\" patternUnits=\"userSpaceOnUse\" width=\"%d\" height=\"%d\">\n",
                          id.c_str(), std::max(1, op.pattern->Width()), std::max(1, op.pattern->Height()));
            defs += buf + inner + "</pattern>\n";
        }
    }
    auto fillOf = [&](const DrawOp& op) {
        auto it = fills.find(&op);
        return it != fills.end() ? it->second : Colour(op.brushColor);
    };
    if (!defs.empty()) out += "<defs>\n" + defs + "</defs>\n";
    for (const DrawOp& op : m_ops) {
        std::string attrs;
        std::snprintf(buf, sizeof buf, " clip-path=\"url(#c%d)\"",
                      clips[std::make_tuple(op.clip.left, op.clip.top, op.clip.right, op.clip.bottom)]);
        attrs += buf;
        if (IsInverting(op.rop)) {
            attrs += op.rop == R2_NOTXORPEN ? " data-rop=\"notxor\"" : op.rop == R2_XORPEN ? " data-rop=\"xor\"" : " data-rop=\"not\"";
            attrs += " style=\"mix-blend-mode:difference\"";
        }
        std::string paint;
        paint += " fill=\"" + (op.hasBrush ? fillOf(op) : std::string("none")) + "\"";
        if (op.hasPen) {
            std::snprintf(buf, sizeof buf, " stroke=\"%s\" stroke-width=\"%d\"", Colour(op.penColor).c_str(), std::max(1, op.penWidth));
            paint += buf;
            if (op.penStyle == PS_DASH) paint += " stroke-dasharray=\"6 2\"";
            if (op.penStyle == PS_DOT) paint += " stroke-dasharray=\"1 1\"";
        }
        // Takes the half-open range from..to and does not check it against the list, so callers
        // must keep to within its size.
        auto pointList = [](const std::vector<POINT>& pts, std::size_t from, std::size_t to) {
            std::string s;
            for (std::size_t i = from; i < to; ++i) {
                if (!s.empty()) s += ' ';
                s += std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
            }
            return s;
        };
        switch (op.kind) {
        case DrawOp::Kind::Line:
        case DrawOp::Kind::Polyline:
            out += "<polyline points=\"" + pointList(op.points, 0, op.points.size()) + "\" fill=\"none\"";
            if (op.hasPen) {
                std::snprintf(buf, sizeof buf, " stroke=\"%s\" stroke-width=\"%d\"", Colour(op.penColor).c_str(), std::max(1, op.penWidth));
                out += buf;
            }
            out += attrs + "/>\n";
            break;
        case DrawOp::Kind::Polygon:
            if (op.counts.empty()) {
                out += "<polygon points=\"" + pointList(op.points, 0, op.points.size()) + "\"" + paint + attrs + "/>\n";
            } else {
                // One figure of several outlines: an outline inside another cuts a hole, as the
                // alternate fill of a polygon set does (the counters of glyphs).
                std::string d;
                std::size_t at = 0;
                // The counts split the one point list in order: counts 4 and 3 take points 0 to 3
                // and then 4 to 6. Their sum must not exceed the number of points. Pairs after the
                // first in an M command are drawn as lines.
                for (int n : op.counts) {
                    d += (d.empty() ? "M" : " M") + pointList(op.points, at, at + static_cast<std::size_t>(n)) + " Z";
                    at += static_cast<std::size_t>(n);
                }
                out += "<path d=\"" + d + "\" fill-rule=\"evenodd\"" + paint + attrs + "/>\n";
            }
            break;
        case DrawOp::Kind::Rectangle:
        case DrawOp::Kind::Fill:
        case DrawOp::Kind::RoundRect:
        case DrawOp::Kind::Ellipse: {
            // These kinds need two points, upper left and then lower right, as the sizes below are
            // plain differences.
            const POINT a = op.points[0];
            const POINT b = op.points[1];
            if (op.kind == DrawOp::Kind::Ellipse) {
                std::snprintf(buf, sizeof buf, "<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\"", (a.x + b.x) / 2.0, (a.y + b.y) / 2.0,
                              (b.x - a.x) / 2.0, (b.y - a.y) / 2.0);
            } else {
                std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"", a.x, a.y, b.x - a.x, b.y - a.y);
                out += buf;
                // The rect's start is already in out, so buf must now hold either the corner radii
                // or nothing; otherwise the shared append below would write the rect twice. The
                // corner gives full diameters, hence the halves: 10 becomes a radius of 5.
                if (op.kind == DrawOp::Kind::RoundRect)
                    std::snprintf(buf, sizeof buf, " rx=\"%g\" ry=\"%g\"", op.corner.x / 2.0, op.corner.y / 2.0);
                else
                    buf[0] = '\0';
            }
            out += buf;
            out += (op.kind == DrawOp::Kind::Fill ? std::string(" fill=\"") + fillOf(op) + "\"" : paint) + attrs + "/>\n";
            break;
        }
        case DrawOp::Kind::Text: {
            const POINT p = op.points[0];
            const LONG width = op.charWidth * static_cast<LONG>(op.text.size()) + JustifiedExtra(op);
            if (op.opaque) {
                std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"%s/>\n", p.x, p.y, width,
                              op.fontHeight, Colour(op.bkColor).c_str(), attrs.c_str());
                out += buf;
            }
            // The run fills its box from left to right; a right-to-left run is anchored at its end.
            const LONG x = op.rtl ? p.x + width : p.x;
            std::snprintf(buf, sizeof buf,
                          "<text x=\"%d\" y=\"%d\" font-family=\"%s\" font-size=\"%d\" fill=\"%s\" dominant-baseline=\"text-before-edge\" data-width=\"%ld\"",
                          x, p.y, Escape(op.face).c_str(), op.fontHeight, Colour(op.textColor).c_str(), static_cast<long>(width));
            out += buf;
            if (op.weight >= FW_BOLD) out += " font-weight=\"bold\"";
            if (op.italic) out += " font-style=\"italic\"";
            if (op.rtl) out += " direction=\"rtl\" text-anchor=\"end\"";
            // A non-zero extra means there is at least one space and a positive justifyCount, so
            // the division below cannot be by zero. With 10 extra pixels over 3 spaces the
            // recorded shares are 3, 3 and 4, and the SVG spacing is 3.33333.
            if (const int extra = JustifiedExtra(op); extra != 0) {
                // SVG spreads word spacing evenly; the shares differ by a pixel at most.
                const auto spaces = std::count(op.text.begin(), op.text.end(), u' ');
                std::snprintf(buf, sizeof buf, " word-spacing=\"%g\"", static_cast<double>(extra) / std::min<long>(spaces, op.justifyCount));
                out += buf;
            }
            if (op.escapement != 0) {
                // SVG turns clockwise for positive angles, so the sign is flipped: an escapement
                // of 900 becomes rotate(-90) about the run's start.
                std::snprintf(buf, sizeof buf, " transform=\"rotate(%g %d %d)\"", -op.escapement / 10.0, p.x, p.y);
                out += buf;
            }
            out += attrs + " xml:space=\"preserve\">" + Escape(Utf8(op.text)) + "</text>\n";
            break;
        }
        }
    }
    out += "</svg>\n";
    return out;
}

// Fails without touching the path when no raster table is available.
bool Drawing::WritePng(const std::string& path) const {
    const raster::Table* raster = raster::Get();
    return raster != nullptr && raster->writePng(*this, path.c_str());
}

bool Drawing::ToPixels(std::vector<std::uint32_t>& pixels) const {
    const raster::Table* raster = raster::Get();
    // Filled with opaque white before the table is checked, so the caller gets a buffer of the
    // right size even when this returns false. Each side counts as at least 1, and the casts make
    // the product a size_t rather than an int.
    pixels.assign(static_cast<std::size_t>(std::max(1, m_width)) * static_cast<std::size_t>(std::max(1, m_height)), 0xFFFFFFFFu);
    return raster != nullptr && raster->renderPixels(*this, pixels.data());
}

bool WritePdfPages(const std::vector<Drawing>& pages, const std::string& path, const std::string& title) {
    const raster::Table* table = raster::Get();
    if (table == nullptr || pages.empty()) return false;
    // The table takes an array of pointers, so the pages are not copied. The pointers refer into
    // the caller's vector, which outlives this call.
    std::vector<const Drawing*> list;
    list.reserve(pages.size());
    for (const Drawing& page : pages) list.push_back(&page);
    return table->writePdf(list.data(), list.size(), path.c_str(), title.c_str());
}

} // namespace vyk::gdi
