// Glyph outlines and character widths, read with FreeType from real outline fonts, so text drawn
// as outlines shows the shapes of the font (Hebrew and Latin alike). The faces are opened once per
// file and kept for the process.
#include "platform/gdi/raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Turns characters of a font file into GDI glyph metrics, native outline records or ABC widths.
// Both entry points lock the one shared Library, let FaceFor find or open the face and set its
// size, then load each character unhinted into the face's glyph slot. Outlines go on through
// NativeOutline, which builds the whole byte stream before anything reaches the caller's buffer.
// Face size and glyph slot are shared state that the next call overwrites, so the lock is held
// until the results are copied out.
struct Library {
    std::mutex mutex;
    FT_Library ft = nullptr;
    std::map<std::string, FT_Face> faces;
    Library() {
        // A failed start leaves ft null, which FaceFor turns into a null face for every request.
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
    ~Library() {
        // Faces go before the library: FT_Done_FreeType also destroys the faces still open, so the
        // reverse order would release them twice.
        for (auto& [file, face] : faces) FT_Done_Face(face);
        if (ft != nullptr) FT_Done_FreeType(ft);
    }
};

Library& Lib() {
    static Library lib;
    return lib;
}

// The face of the file at em pixels, or null; call under the library's mutex.
FT_Face FaceFor(Library& lib, const char* file, long em) {
    if (lib.ft == nullptr) return nullptr;
    FT_Face face = nullptr;
    auto it = lib.faces.find(file);
    if (it != lib.faces.end()) {
        face = it->second;
    } else {
        // A file that fails to open is not stored, so the next request for it tries again.
        if (FT_New_Face(lib.ft, file, 0, &face) != 0) return nullptr;
        lib.faces[file] = face;
    }
    // Set on every call, cached face or not, because the face still has the size of whoever used
    // it last.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
    return face;
}

// 26.6 to 16.16.
POINTFX Fx(const FT_Vector& v) {
    // 6 fraction bits become 16 by multiplying by 1024: 1.5 pixels is 96, then 98304 (0x18000),
    // split into value 1 and fract 0x8000. Negatives floor: -0.5 gives value -1 and fract 0x8000.
    const std::int32_t x = static_cast<std::int32_t>(v.x) * 1024, y = static_cast<std::int32_t>(v.y) * 1024;
    POINTFX p;
    p.x.value = static_cast<SHORT>(x >> 16);
    p.x.fract = static_cast<WORD>(x & 0xFFFF);
    p.y.value = static_cast<SHORT>(y >> 16);
    p.y.fract = static_cast<WORD>(y & 0xFFFF);
    return p;
}

void Put(std::vector<BYTE>& out, const void* data, std::size_t n) {
    const BYTE* b = static_cast<const BYTE*>(data);
    out.insert(out.end(), b, b + n);
}

void PutCurve(std::vector<BYTE>& out, WORD type, const std::vector<POINTFX>& pts) {
    // A curve record is its type, its point count, then the points without a gap.
    WORD head[2] = {type, static_cast<WORD>(pts.size())};
    Put(out, head, sizeof head);
    Put(out, pts.data(), pts.size() * sizeof(POINTFX));
}

// The outline in the native record layout: one polygon a contour, lines and quadratic splines whose
// control points between two off-curve points imply the midpoint, as the outline format has it.
std::vector<BYTE> NativeOutline(const FT_Outline& o) {
    std::vector<BYTE> out;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // contours holds the index of each contour's last point, inclusive: with {3, 7} the first
        // contour is points 0 to 3 and the second 4 to 7.
        const int last = o.contours[c];
        const int n = last - first + 1;
        // Indexes wrap round the contour, since the walk begins at start and may run past the last
        // point.
        auto pt = [&](int i) { return o.points[first + ((i % n) + n) % n]; };
        auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[first + ((i % n) + n) % n]); };
        int start = -1;
        for (int i = 0; i < n; ++i)
            if (tag(i) == FT_CURVE_TAG_ON) {
                start = i;
                break;
            }
        FT_Vector startPt;
        if (start >= 0) {
            startPt = pt(start);
        } else {  // only control points: start at the midpoint of the first two
            start = 0;
            startPt = FT_Vector{(pt(0).x + pt(1).x) / 2, (pt(0).y + pt(1).y) / 2};
        }
        // The record's size is unknown until its curves are written, so cb goes out as 0 and is
        // patched through this offset; an offset stays valid when the vector reallocates.
        const std::size_t headerAt = out.size();
        TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, Fx(startPt)};
        Put(out, &h, sizeof h);
        std::vector<POINTFX> run;
        WORD runType = 0;
        auto flush = [&] {
            if (!run.empty()) PutCurve(out, runType, run);
            run.clear();
        };
        const bool startIsOn = tag(start) == FT_CURVE_TAG_ON;
        for (int k = 1; k <= n; ++k) {
            const int i = start + k;
            const bool closing = k == n;
            const FT_Vector p = closing ? startPt : pt(i);
            const int t = closing ? FT_CURVE_TAG_ON : tag(i);
            if (closing && !startIsOn) {
                // the synthetic start closes a spline
                run.push_back(Fx(startPt));
                flush();
                break;
            }
            if (t == FT_CURVE_TAG_ON) {
                // runType outlives a flush, so after a spline only the empty run tells that a new
                // line run may begin.
                if (runType == TT_PRIM_LINE || run.empty()) {
                    runType = TT_PRIM_LINE;
                    run.push_back(Fx(p));
                } else {
                    // An on-curve point ends the spline, so off, off, on becomes one record of
                    // three points.
                    run.push_back(Fx(p));
                    flush();
                }
            } else {
                const WORD want = t == FT_CURVE_TAG_CONIC ? TT_PRIM_QSPLINE : TT_PRIM_CSPLINE;
                if (runType != want) {
                    flush();
                    runType = want;
                }
                run.push_back(Fx(p));
            }
        }
        flush();
        // Counts the header and all its curves: a square of four on-curve points has a 16-byte
        // header and one line record of 4 + 4 * 8 bytes, 52 in all.
        const DWORD cb = static_cast<DWORD>(out.size() - headerAt);
        std::memcpy(out.data() + headerAt, &cb, sizeof cb);
        first = last + 1;
    }
    return out;
}

} // namespace

namespace vyk::gdi::raster {

DWORD GlyphOutline(const char* fontFile, long em, UINT uChar, UINT fuFormat, GLYPHMETRICS* lpgm, DWORD cjBuffer,
                   void* pvBuffer) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    FT_Face face = FaceFor(lib, fontFile, em);
    if (face == nullptr) return GDI_ERROR;
    // A character the font does not map loads glyph 0, the missing-glyph shape, and is not an
    // error.
    if (FT_Load_Char(face, uChar, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return GDI_ERROR;
    const FT_GlyphSlot g = face->glyph;
    if (lpgm != nullptr) {
        FT_BBox box;
        FT_Outline_Get_CBox(&g->outline, &box);
        lpgm->gmBlackBoxX = static_cast<UINT>((box.xMax - box.xMin) >> 6);
        lpgm->gmBlackBoxY = static_cast<UINT>((box.yMax - box.yMin) >> 6);
        lpgm->gmptGlyphOrigin = POINT{static_cast<LONG>(box.xMin >> 6), static_cast<LONG>(box.yMax >> 6)};
        // Adding half a pixel (32) rounds to nearest: 611 becomes 643 >> 6 = 10.
        lpgm->gmCellIncX = static_cast<SHORT>((g->advance.x + 32) >> 6);
        lpgm->gmCellIncY = 0;
    }
    if (fuFormat == GGO_METRICS) return 0;
    if (g->format != FT_GLYPH_FORMAT_OUTLINE) return GDI_ERROR;
    const std::vector<BYTE> native = NativeOutline(g->outline);
    // Without a buffer the answer is the size needed, for a second call to supply; a glyph with no
    // contours, such as a space, gives 0.
    if (cjBuffer == 0 || pvBuffer == nullptr) return static_cast<DWORD>(native.size());
    if (cjBuffer < native.size()) return GDI_ERROR;
    std::memcpy(pvBuffer, native.data(), native.size());
    return static_cast<DWORD>(native.size());
}

// lpABC needs wLast - wFirst + 1 entries. A failure part way returns FALSE with the earlier
// entries already written.
BOOL CharWidths(const char* fontFile, long em, UINT wFirst, UINT wLast, ABC* lpABC) {
    Library& lib = Lib();
    std::lock_guard lock(lib.mutex);
    FT_Face face = FaceFor(lib, fontFile, em);
    if (face == nullptr) return FALSE;
    for (UINT c = wFirst; c <= wLast; ++c) {
        if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return FALSE;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        ABC& abc = lpABC[c - wFirst];
        abc.abcA = static_cast<int>(std::lround(m.horiBearingX / 64.0));
        abc.abcB = static_cast<UINT>(std::lround(m.width / 64.0));
        // Taken from the rounded parts so that A + B + C equals the rounded advance: bearing 40,
        // width 480 and advance 600 give 1, 8 and 9 - 1 - 8 = 0.
        abc.abcC = static_cast<int>(std::lround(m.horiAdvance / 64.0)) - abc.abcA - static_cast<int>(abc.abcB);
    }
    return TRUE;
}

} // namespace vyk::gdi::raster
