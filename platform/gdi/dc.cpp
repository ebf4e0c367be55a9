// Device contexts: their settings, the coordinate mapping, drawing, text, clipping and window surfaces.
#include "platform/gdi/gdi_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vyk::gdi::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Scale from logical to device units.
struct Scale {
    // Device pixels for one logical unit across; negative when the extents mirror the axis.
    double x;
    // The same downwards; negative in the metric, English and twips modes, where logical y grows
    // upwards.
    double y;
};

// The fixed modes divide the pixels per inch by the units per inch. At 96 pixels per inch MM_TWIPS
// gives 96 / 1440, so 15 twips make one pixel.
Scale ScaleOf(const DcState& st) {
    const double px = S().logPixels;
    switch (st.mapMode) {
    case MM_TWIPS: return {px / 1440.0, -px / 1440.0};
    case MM_LOMETRIC: return {px / 254.0, -px / 254.0};
    case MM_HIMETRIC: return {px / 2540.0, -px / 2540.0};
    case MM_LOENGLISH: return {px / 100.0, -px / 100.0};
    case MM_HIENGLISH: return {px / 1000.0, -px / 1000.0};
    case MM_ANISOTROPIC:
    case MM_ISOTROPIC: {
        // A window extent of zero counts as a scale of 1, which avoids dividing by it.
        const double sx = st.windowExt.cx == 0 ? 1.0 : static_cast<double>(st.viewportExt.cx) / st.windowExt.cx;
        const double sy = st.windowExt.cy == 0 ? 1.0 : static_cast<double>(st.viewportExt.cy) / st.windowExt.cy;
        if (st.mapMode == MM_ISOTROPIC) {
            // Both axes take the smaller magnitude and keep their own signs, so shapes keep their
            // proportions: 2 and -0.5 become 0.5 and -0.5.
            const double m = std::min(std::abs(sx), std::abs(sy));
            return {std::copysign(m, sx), std::copysign(m, sy)};
        }
        return {sx, sy};
    }
    default: return {1.0, 1.0};
    }
}

// The window origin is taken off before scaling and the viewport origin added after it, so the
// first is in logical units and the second in pixels. With both at zero, 150 twips across at 96
// pixels per inch is pixel 10, and 150 twips down the y axis is pixel -10.
POINT ToDevice(const DcState& st, LONG x, LONG y) {
    const Scale s = ScaleOf(st);
    return POINT{static_cast<LONG>(std::lround((x - st.windowOrg.x) * s.x)) + st.viewportOrg.x,
                 static_cast<LONG>(std::lround((y - st.windowOrg.y) * s.y)) + st.viewportOrg.y};
}

// Undoes ToDevice up to rounding. At 96 pixels per inch 100 twips map to pixel 7, and pixel 7 maps
// back to 105 twips.
POINT ToLogical(const DcState& st, LONG x, LONG y) {
    const Scale s = ScaleOf(st);
    return POINT{static_cast<LONG>(std::lround((x - st.viewportOrg.x) / s.x)) + st.windowOrg.x,
                 static_cast<LONG>(std::lround((y - st.viewportOrg.y) / s.y)) + st.windowOrg.y};
}

// Maps two opposite corners and sorts them, because a negative scale swaps top and bottom. Callers
// can count on left <= right and top <= bottom.
RECT DeviceRect(const DcState& st, LONG l, LONG t, LONG r, LONG b) {
    const POINT a = ToDevice(st, l, t);
    const POINT c = ToDevice(st, r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// The drawing a context draws on; null when its drawing goes nowhere (the screen, a stock bitmap).
vyk::gdi::Drawing* Target(Dc& dc) {
    if (dc.kind == Dc::Kind::Window) {
        // The surface is looked up by handle on each call, so a context that outlives its window's
        // surface finds nothing instead of keeping an old pointer.
        auto it = S().surfaces.find(dc.hwnd);
        return it == S().surfaces.end() ? nullptr : it->second.drawing.get();
    }
    if (dc.kind == Dc::Kind::Memory && dc.state.bitmap != nullptr && !dc.state.bitmap->stock) return dc.state.bitmap->bitmap.get();
    return nullptr;
}

// The device area in pixels, starting at 0,0: the surface of a window, the bitmap of a memory
// context, else the screen. A window whose surface has gone has an empty area.
RECT Bounds(Dc& dc) {
    State& s = S();
    if (dc.kind == Dc::Kind::Window) {
        auto it = s.surfaces.find(dc.hwnd);
        if (it != s.surfaces.end()) return RECT{0, 0, it->second.width, it->second.height};
        return RECT{0, 0, 0, 0};
    }
    if (dc.kind == Dc::Kind::Memory && dc.state.bitmap != nullptr)
        return RECT{0, 0, dc.state.bitmap->bitmap->Width(), dc.state.bitmap->bitmap->Height()};
    return RECT{0, 0, s.screenWidth, s.screenHeight};
}

// The bounding box of the clip region cut to the device area, in pixels. Where the two do not meet
// the result is all zeros.
RECT ClipBox(Dc& dc) {
    RECT bounds = Bounds(dc);
    if (dc.state.clip) {
        const RECT box = dc.state.clip->Box();
        RECT out;
        if (!IntersectRect(&out, &bounds, &box)) return RECT{0, 0, 0, 0};
        return out;
    }
    return bounds;
}

// Shared by NewOp and FillRect, so a brush paints the same gradient or pattern whether it is
// selected or passed in.
void CopyFill(const Object& brush, vyk::gdi::DrawOp& op) {
    op.gradient = brush.gradient;
    op.gradientTo = brush.gradientTo;
    op.gradientAngle = brush.gradientAngle;
    op.pattern = brush.pattern;
}

// Takes a snapshot of the context's pen, brush, raster operation and clip. Later changes to the
// context do not alter an operation already recorded; callers add the points and override what
// their shape does not use.
vyk::gdi::DrawOp NewOp(Dc& dc, vyk::gdi::DrawOp::Kind kind) {
    vyk::gdi::DrawOp op;
    op.kind = kind;
    const DcState& st = dc.state;
    // An empty slot means the stock object a new context starts with, so a context needs no pen or
    // brush selected before drawing.
    const Object* pen = st.pen != nullptr ? st.pen : Stock(BLACK_PEN);
    const Object* brush = st.brush != nullptr ? st.brush : Stock(WHITE_BRUSH);
    op.hasPen = pen->pen.lopnStyle != PS_NULL;
    op.penColor = pen->pen.lopnColor;
    op.penStyle = static_cast<int>(pen->pen.lopnStyle);
    // The width follows the horizontal scale but does not fall below one pixel: at 96 pixels per
    // inch a 30-twip pen is 2 pixels wide, and a width of 0 becomes 1.
    op.penWidth = std::max(1, static_cast<int>(std::lround(pen->pen.lopnWidth.x * std::abs(ScaleOf(st).x))));
    op.hasBrush = brush->brush.lbStyle != BS_NULL;
    op.brushColor = brush->brush.lbColor;
    CopyFill(*brush, op);
    // Three raster operations are carried through; the others are drawn as R2_COPYPEN.
    op.rop = st.rop2 == R2_NOTXORPEN || st.rop2 == R2_XORPEN || st.rop2 == R2_NOT ? st.rop2 : R2_COPYPEN;
    op.clip = ClipBox(dc);
    return op;
}

// The last step of the drawing calls: the operation goes into the open path or onto the target's
// drawing. Success is reported even when there is no target, so drawing on the screen does nothing
// and does not fail.
BOOL Record(Dc& dc, vyk::gdi::DrawOp op) {
    if (dc.pathOpen) {
        // A printer building a path: the shape's outline joins the path and nothing is painted.
        using Kind = vyk::gdi::DrawOp::Kind;
        Piece piece;
        // Only a single polygon can join the path. An operation with counts, as PolyPolygon makes,
        // falls through to the last branch.
        if (op.kind == Kind::Polygon && op.counts.empty()) {
            piece.kind = Piece::Kind::Polygon;
            piece.points = op.points;
            piece.box = op.Bounds();
        } else if ((op.kind == Kind::Rectangle || op.kind == Kind::Ellipse) && op.points.size() == 2) {
            piece.kind = op.kind == Kind::Rectangle ? Piece::Kind::Rect : Piece::Kind::Ellipse;
            piece.box = RECT{std::min(op.points[0].x, op.points[1].x), std::min(op.points[0].y, op.points[1].y),
                             std::max(op.points[0].x, op.points[1].x), std::max(op.points[0].y, op.points[1].y)};
        } else {
            // Lines, text, fills and rounded rectangles neither join an open path nor paint.
            return TRUE;
        }
        dc.path.pieces.push_back(piece);
        return TRUE;
    }
    if (vyk::gdi::Drawing* target = Target(dc)) target->Add(std::move(op));
    return TRUE;
}

// A null string is an empty run, and a negative count means the string ends at its null character.
std::u16string_view TextOf(LPCWSTR s, int c) {
    if (s == nullptr) return {};
    if (c < 0) return std::u16string_view(s);
    return std::u16string_view(s, static_cast<std::size_t>(c));
}

// Characters in a run: a surrogate pair is one.
LONG Characters(std::u16string_view s) {
    LONG n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A low half is skipped only right after a high half, so an unpaired half still counts as
        // one character.
        if (s[i] >= 0xDC00 && s[i] <= 0xDFFF && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) continue;
        ++n;
    }
    return n;
}

// A text run at the device point (its top left), with the context's font and colours.
vyk::gdi::DrawOp TextOp(Dc& dc, POINT topLeft, std::u16string text) {
    vyk::gdi::DrawOp op = NewOp(dc, vyk::gdi::DrawOp::Kind::Text);
    const DcState& st = dc.state;
    // The selected font, else the system font, else the fixed one if there is no system font.
    const Object* font = st.font != nullptr ? st.font : Stock(SYSTEM_FONT) != nullptr ? Stock(SYSTEM_FONT) : Stock(ANSI_FIXED_FONT);
    const Metrics m = MetricsOf(font);
    const Scale s = ScaleOf(st);
    // Text is painted with its own colours, so the pen, brush and raster operation that NewOp took
    // over are switched off.
    op.hasPen = false;
    op.hasBrush = false;
    op.rop = R2_COPYPEN;
    op.points = {topLeft};
    op.text = std::move(text);
    for (int i = 0; i < LF_FACESIZE && font->font.lfFaceName[i] != 0; ++i)
        op.face += font->font.lfFaceName[i] < 0x80 ? static_cast<char>(font->font.lfFaceName[i]) : '?';
    // Metrics are in logical units. The height follows the vertical scale and the width the
    // horizontal one, without their signs, and both stay at least one pixel.
    op.fontHeight = std::max(1, static_cast<int>(std::lround(m.height * std::abs(s.y))));
    op.charWidth = std::max(1, static_cast<int>(std::lround(m.width * std::abs(s.x))));
    op.weight = font->font.lfWeight;
    op.italic = font->font.lfItalic != 0;
    op.underline = font->font.lfUnderline != 0;
    op.escapement = font->font.lfEscapement;
    op.textColor = st.textColor;
    op.opaque = st.bkMode == OPAQUE;
    op.bkColor = st.bkColor;
    op.rtl = (st.textAlign & TA_RTLREADING) != 0;
    // The extra space is set in logical units and recorded in pixels; the number of breaks needs
    // no conversion.
    if (st.justifyCount > 0) {
        op.justifyExtra = static_cast<int>(std::lround(st.justifyExtra * std::abs(s.x)));
        op.justifyCount = st.justifyCount;
    }
    return op;
}

// In logical units, for callers that measure or lay out before mapping. TextOp scales the same
// metrics to pixels.
Metrics FontMetrics(const DcState& st) {
    const Object* font = st.font != nullptr ? st.font : Stock(SYSTEM_FONT);
    return MetricsOf(font);
}

} // namespace

// A null window, or one without a surface, still gets a context: it has the screen's size and its
// drawing goes nowhere. The caller gives the context back through ReleaseDC, because DeleteDC
// refuses it.
HDC GetDC(HWND hWnd) {
    State& s = S();
    Lock lock(s.mutex);
    auto* dc = new Dc;
    dc->fromGetDC = true;
    if (hWnd != nullptr && s.surfaces.contains(hWnd)) {
        dc->kind = Dc::Kind::Window;
        dc->hwnd = hWnd;
    }
    s.dcs.insert(dc);
    // Counts contexts from GetDC alone. CreateCompatibleDC and CreateWindowDC do not touch it, and
    // ReleaseDC takes it down again.
    ++s.openDcs;
    return dc;
}

// The window argument is not used. A context made any other way is refused with 0 and stays alive.
int ReleaseDC(HWND, HDC hDC) {
    State& s = S();
    Lock lock(s.mutex);
    Dc* dc = AsDc(hDC);
    if (dc == nullptr || !dc->fromGetDC) return 0;
    s.dcs.erase(dc);
    delete dc;
    --s.openDcs;
    return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
    State& s = S();
    Lock lock(s.mutex);
    // Null is allowed and asks for a context compatible with the screen; an unknown handle is an
    // error.
    if (hdc != nullptr && AsDc(hdc) == nullptr) return nullptr;
    // Tested before the allocation, so a failure here leaves nothing to free.
    if (Fail(vyk::gdi::Failure::CreateCompatibleDC)) return nullptr;
    auto* dc = new Dc;
    dc->kind = Dc::Kind::Memory;
    // A new memory context starts with this placeholder bitmap. SelectObject returns it as the old
    // object, so the usual select and restore sequence works.
    dc->state.bitmap = Stock(-1);
    s.dcs.insert(dc);
    return dc;
}

// Frees the context but not the objects selected into it, which stay with whoever created them.
BOOL DeleteDC(HDC hdc) {
    State& s = S();
    Lock lock(s.mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || dc->fromGetDC) return FALSE;
    s.dcs.erase(dc);
    delete dc;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    State& s = S();
    Lock lock(s.mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return s.logPixels;
    // The area starts at 0, so its right and bottom edges are the width and height. For a window
    // context that is its surface, not the screen.
    case HORZRES: return Bounds(*dc).right;
    case VERTRES: return Bounds(*dc).bottom;
    // The millimetres the device's pixels cover at its pixels per inch.
    case HORZSIZE: return MulDiv(Bounds(*dc).right, 254, s.logPixels * 10);
    // An inch is 25.4 mm, and both factors are multiplied by ten to stay whole: 600 pixels at 96
    // per inch give 600 * 254 / 960 = 158.75, rounded to 159.
    case VERTSIZE: return MulDiv(Bounds(*dc).bottom, 254, s.logPixels * 10);
    case BITSPIXEL: return 24;
    case TECHNOLOGY: return dc->printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case NUMCOLORS: return dc->printer ? 2 : -1;
    default: return 0;
    }
}

// The returned depth is the number RestoreDC takes to come back to this state. The open path and
// the clips saved through Escape are kept outside the state, so they are not part of it.
int SaveDC(HDC hdc) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return FALSE;
    const int n = static_cast<int>(dc->saved.size());
    // Negative numbers count back from the newest save and positive ones from the oldest. With
    // three saved, -1 picks index 2 and 1 picks index 0.
    const int index = nSavedDC < 0 ? n + nSavedDC : nSavedDC - 1;
    if (nSavedDC == 0 || index < 0 || index >= n) return FALSE;
    DcState restored = dc->saved[static_cast<std::size_t>(index)];
    // An object deleted since the save cannot come back.
    for (Object** o : {&restored.pen, &restored.brush, &restored.font, &restored.bitmap})
        if (*o != nullptr && AsObject(*o) == nullptr) *o = nullptr;
    dc->state = restored;
    // The restored level and those saved after it are dropped, so a level can be restored once.
    dc->saved.resize(static_cast<std::size_t>(index));
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    Object* o = AsObject(h);
    if (dc == nullptr || o == nullptr) return nullptr;
    DcState& st = dc->state;
    // Returns the stock object when the slot was empty, so the caller has a handle to select again
    // later.
    auto swap = [](Object*& slot, Object* value, Object* fallback) -> HGDIOBJ {
        Object* old = slot != nullptr ? slot : fallback;
        slot = value;
        return old;
    };
    switch (o->kind) {
    case Object::Kind::Pen: return swap(st.pen, o, Stock(BLACK_PEN));
    case Object::Kind::Brush: return swap(st.brush, o, Stock(WHITE_BRUSH));
    case Object::Kind::Font: return swap(st.font, o, Stock(SYSTEM_FONT));
    case Object::Kind::Bitmap:
        // A bitmap can be selected only into a memory context; a window draws on its surface.
        if (dc->kind != Dc::Kind::Memory) return nullptr;
        if (Fail(vyk::gdi::Failure::SelectBitmap)) return nullptr;
        return swap(st.bitmap, o, Stock(-1));
    case Object::Kind::Region:
        // The region is copied into the state, so the caller may change or delete the object
        // afterwards. The result is the kind of region, not the previous one.
        st.clip = o->region;
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(o->region.Kind()));
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->state.pen != nullptr ? dc->state.pen : Stock(BLACK_PEN);
    case OBJ_BRUSH: return dc->state.brush != nullptr ? dc->state.brush : Stock(WHITE_BRUSH);
    case OBJ_FONT: return dc->state.font != nullptr ? dc->state.font : Stock(SYSTEM_FONT);
    // There is no fallback here: a context that has no bitmap answers null.
    case OBJ_BITMAP: return dc->state.bitmap;
    default: return nullptr;
    }
}

namespace {

// Sets one field and returns the old value, or bad for an unknown context.
template <typename T, typename U>
T Exchange(HDC hdc, T DcState::*field, U value, T bad) {
    // Looking up the context, reading the old value and writing the new one happen under one lock,
    // so another thread cannot change the field in between.
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return bad;
    T old = dc->state.*field;
    dc->state.*field = static_cast<T>(value);
    return old;
}

template <typename T>
T Read(HDC hdc, T DcState::*field, T bad) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    return dc == nullptr ? bad : dc->state.*field;
}

// Serves both origins and the current position, which are stored as given and mapped only when
// something is drawn. old may be null.
BOOL SetPair(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return FALSE;
    if (old != nullptr) *old = dc->state.*field;
    dc->state.*field = POINT{x, y};
    return TRUE;
}

BOOL SetExtent(HDC hdc, SIZE DcState::*field, int x, int y, LPSIZE old) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    // A zero extent is refused, which keeps ToLogical from dividing by a zero scale.
    if (dc == nullptr || x == 0 || y == 0) return FALSE;
    if (old != nullptr) *old = dc->state.*field;
    // Extents only count in the two scalable modes, as on Windows.
    if (dc->state.mapMode != MM_ANISOTROPIC && dc->state.mapMode != MM_ISOTROPIC) return TRUE;
    dc->state.*field = SIZE{x, y};
    return TRUE;
}

} // namespace

int SetMapMode(HDC hdc, int iMode) {
    // An unknown mode is refused with 0, the same answer as for an unknown context, and the
    // current mode stays.
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
    return Exchange(hdc, &DcState::mapMode, iMode, 0);
}
int GetMapMode(HDC hdc) { return Read(hdc, &DcState::mapMode, 0); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPair(hdc, &DcState::windowOrg, x, y, lppt); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPair(hdc, &DcState::viewportOrg, x, y, lppt); }
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExtent(hdc, &DcState::windowExt, x, y, lpsz); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) { return SetExtent(hdc, &DcState::viewportExt, x, y, lpsz); }
COLORREF SetTextColor(HDC hdc, COLORREF color) { return Exchange(hdc, &DcState::textColor, color, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return Read(hdc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF color) { return Exchange(hdc, &DcState::bkColor, color, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Read(hdc, &DcState::bkColor, CLR_INVALID); }
int SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return Exchange(hdc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) { return Read(hdc, &DcState::bkMode, 0); }
UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &DcState::textAlign, align, GDI_ERROR); }
UINT GetTextAlign(HDC hdc) { return Read(hdc, &DcState::textAlign, GDI_ERROR); }
int SetROP2(HDC hdc, int rop2) {
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    // The code is stored as given and GetROP2 reports it back, although NewOp passes only three of
    // them on to the drawing.
    return Exchange(hdc, &DcState::rop2, rop2, 0);
}
int GetROP2(HDC hdc) { return Read(hdc, &DcState::rop2, 0); }

BOOL SetTextJustification(HDC hdc, int extra, int count) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return FALSE;
    // A count of 0 switches justification off and clears the extra, so a leftover amount cannot
    // affect later text.
    dc->state.justifyExtra = count == 0 ? 0 : extra;
    dc->state.justifyCount = count;
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lppt == nullptr) return FALSE;
    // The points are converted in place, so the caller's logical values are overwritten.
    for (int i = 0; i < c; ++i) lppt[i] = ToDevice(dc->state, lppt[i].x, lppt[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lppt == nullptr) return FALSE;
    for (int i = 0; i < c; ++i) lppt[i] = ToLogical(dc->state, lppt[i].x, lppt[i].y);
    return TRUE;
}

// The position is kept in logical units. If the mapping changes before the next LineTo, the line
// starts at the newly mapped place.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) { return SetPair(hdc, &DcState::pos, x, y, lppt); }

BOOL LineTo(HDC hdc, int x, int y) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return FALSE;
    vyk::gdi::DrawOp op = NewOp(*dc, vyk::gdi::DrawOp::Kind::Line);
    op.hasBrush = false;
    op.points = {ToDevice(dc->state, dc->state.pos.x, dc->state.pos.y), ToDevice(dc->state, x, y)};
    // The position moves before the pen is looked at, so a line with a null pen draws nothing but
    // still advances.
    dc->state.pos = POINT{x, y};
    if (!op.hasPen) return TRUE;
    return Record(*dc, std::move(op));
}

namespace {

// The common part of Polyline, Polygon and PolyPolygon. Points are mapped to pixels here, so the
// recorded shape no longer depends on the mapping; counts, when given, says how many points belong
// to each polygon.
BOOL Shape(HDC hdc, vyk::gdi::DrawOp::Kind kind, const POINT* pts, int n, std::vector<int> counts = {}) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || pts == nullptr || n < 2) return FALSE;
    vyk::gdi::DrawOp op = NewOp(*dc, kind);
    if (kind == vyk::gdi::DrawOp::Kind::Polyline) op.hasBrush = false;
    for (int i = 0; i < n; ++i) op.points.push_back(ToDevice(dc->state, pts[i].x, pts[i].y));
    op.counts = std::move(counts);
    // A shape without pen and brush paints nothing, but while a path is open its outline still
    // matters and must reach Record.
    if (!op.hasPen && !op.hasBrush && !dc->pathOpen) return TRUE;
    return Record(*dc, std::move(op));
}

// The common part of the shapes given by a rectangle. The corners may come in any order, because
// DeviceRect sorts them.
BOOL Box(HDC hdc, vyk::gdi::DrawOp::Kind kind, int l, int t, int r, int b, POINT corner = {0, 0}) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return FALSE;
    vyk::gdi::DrawOp op = NewOp(*dc, kind);
    const RECT d = DeviceRect(dc->state, l, t, r, b);
    op.points = {POINT{d.left, d.top}, POINT{d.right, d.bottom}};
    op.corner = corner;
    if (!op.hasPen && !op.hasBrush && !dc->pathOpen) return TRUE;
    return Record(*dc, std::move(op));
}

} // namespace

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) { return Shape(hdc, vyk::gdi::DrawOp::Kind::Polyline, apt, cpt); }
BOOL Polygon(HDC hdc, const POINT* apt, int cpt) { return Shape(hdc, vyk::gdi::DrawOp::Kind::Polygon, apt, cpt); }

BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    if (asz == nullptr || csz <= 0) return FALSE;
    std::vector<int> counts(asz, asz + csz);
    int total = 0;
    // The counts are added up to learn how many points to read: 3 and 4 mean seven points in apt.
    // A polygon of fewer than two points fails the whole call before anything is drawn.
    for (int n : counts) {
        if (n < 2) return FALSE;
        total += n;
    }
    return Shape(hdc, vyk::gdi::DrawOp::Kind::Polygon, apt, total, counts);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return Box(hdc, vyk::gdi::DrawOp::Kind::Rectangle, left, top, right, bottom);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return Box(hdc, vyk::gdi::DrawOp::Kind::RoundRect, left, top, right, bottom, POINT{width, height});
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return Box(hdc, vyk::gdi::DrawOp::Kind::Ellipse, left, top, right, bottom);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hDC);
    // A system colour's index plus one stands for its brush, as the window classes pass it.
    const auto asIndex = reinterpret_cast<std::uintptr_t>(hbr);
    // Values 1 to 31 are read as a colour index plus one, so 6 asks for the brush of system colour
    // 5. Anything else must be a brush handle.
    Object* brush = asIndex > 0 && asIndex <= 31 ? static_cast<Object*>(GetSysColorBrush(static_cast<int>(asIndex - 1))) : AsObject(hbr);
    if (dc == nullptr || lprc == nullptr || brush == nullptr || brush->kind != Object::Kind::Brush) return 0;
    // A null brush paints nothing, and the call still counts as done.
    if (brush->brush.lbStyle == BS_NULL) return 1;
    vyk::gdi::DrawOp op = NewOp(*dc, vyk::gdi::DrawOp::Kind::Fill);
    const RECT d = DeviceRect(dc->state, lprc->left, lprc->top, lprc->right, lprc->bottom);
    op.points = {POINT{d.left, d.top}, POINT{d.right, d.bottom}};
    // The brush passed in replaces the selected one, and the context's pen and raster operation do
    // not apply to a fill.
    op.hasPen = false;
    op.hasBrush = true;
    op.brushColor = brush->brush.lbColor;
    CopyFill(*brush, op);
    op.rop = R2_COPYPEN;
    Record(*dc, std::move(op));
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hDC);
    Object* brush = AsObject(hbr);
    if (dc == nullptr || lprc == nullptr || brush == nullptr || brush->kind != Object::Kind::Brush) return 0;
    vyk::gdi::DrawOp op = NewOp(*dc, vyk::gdi::DrawOp::Kind::Rectangle);
    const RECT d = DeviceRect(dc->state, lprc->left, lprc->top, lprc->right, lprc->bottom);
    op.points = {POINT{d.left, d.top}, POINT{d.right, d.bottom}};
    // The frame is a pen line in the brush's colour, one pixel wide whatever the mapping. Recorded
    // as a rectangle, it joins a path that is open.
    op.hasPen = true;
    op.penColor = brush->brush.lbColor;
    op.penWidth = 1;
    op.penStyle = PS_SOLID;
    op.hasBrush = false;
    Record(*dc, std::move(op));
    return 1;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    Lock lock(S().mutex);
    Dc* dst = AsDc(hdc);
    Dc* src = AsDc(hdcSrc);
    // Plain copying is the one raster operation supported; others fail without touching the
    // target.
    if (dst == nullptr || src == nullptr || rop != SRCCOPY) return FALSE;
    if (Fail(vyk::gdi::Failure::BitBlt)) return FALSE;
    vyk::gdi::Drawing* from = Target(*src);
    vyk::gdi::Drawing* to = Target(*dst);
    // When either side has no drawing there is nothing to copy, and the call still succeeds.
    if (from == nullptr || to == nullptr) return TRUE;
    const POINT d = ToDevice(dst->state, x, y);
    const POINT s = ToDevice(src->state, x1, y1);
    const vyk::gdi::Drawing copy = *from;  // the source may be the target
    to->Blit(copy, d.x, d.y, cx, cy, s.x, s.y);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lpString == nullptr || c < 0) return FALSE;
    DcState& st = dc->state;
    const std::u16string_view text = TextOf(lpString, c);
    const bool updateCp = (st.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the text starts at the current position and the x and y passed in are
    // ignored.
    const POINT ref = updateCp ? ToDevice(st, st.pos.x, st.pos.y) : ToDevice(st, x, y);
    // Built at the reference point first, because the alignment below needs its size in pixels.
    // The final point replaces this one further down.
    vyk::gdi::DrawOp op = TextOp(*dc, ref, std::u16string(text));
    const LONG width = op.charWidth * Characters(text) + vyk::gdi::JustifiedExtra(op);
    POINT topLeft = ref;
    // TA_CENTER contains the bit of TA_RIGHT, so it serves as the mask for the horizontal choice.
    // TA_BASELINE does the same for the vertical one.
    const UINT h = st.textAlign & TA_CENTER;
    if (h == TA_RIGHT) topLeft.x -= width;
    else if (h == TA_CENTER) topLeft.x -= width / 2;
    const UINT v = st.textAlign & TA_BASELINE;
    // The baseline lies a fifth of the height above the bottom, as GetTextMetricsW reports. With a
    // height of 20 the top is 20 - 4 = 16 pixels above the reference point.
    if (v == TA_BOTTOM) topLeft.y -= op.fontHeight;
    else if (v == TA_BASELINE) topLeft.y -= op.fontHeight - op.fontHeight / 5;
    op.points = {topLeft};
    if (updateCp) {
        // The width is in pixels, so the new position is found in device space and converted back.
        // Only x is taken over, which keeps y free of rounding.
        const POINT next = ToLogical(st, ref.x + width, ref.y);
        st.pos.x = next.x;
    }
    if (text.empty()) return TRUE;
    return Record(*dc, std::move(op));
}

namespace {

// Removes the '&' prefixes ("&&" stays one '&').
std::u16string StripPrefixes(std::u16string_view s) {
    // "&File" becomes "File" and "A && B" becomes "A & B". A single '&' at the very end is
    // dropped.
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') out += u'&';
            if (i + 1 < s.size()) ++i;
            else break;
            // This is the second '&' of a pair, whose one character was added above.
            if (s[i] == u'&') continue;
        }
        out += s[i];
    }
    return out;
}

// The lines DrawText shows: one for DT_SINGLELINE, else split at line ends and, with
// DT_WORDBREAK, wrapped at blanks to the width (a word longer than the width stays whole).
std::vector<std::u16string> Lines(std::u16string_view text, UINT format, LONG width, LONG charWidth) {
    std::vector<std::u16string> out;
    if (format & DT_SINGLELINE) {
        out.emplace_back(text);
        return out;
    }
    // Starting with one paragraph means that empty text still yields one empty line.
    std::vector<std::u16string> paragraphs(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            // A carriage return and the line feed after it make one break; either of them alone
            // makes one too.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            paragraphs.emplace_back();
        } else if (text[i] == u'\n') {
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += text[i];
        }
    }
    // A width of 100 with cells of 8 holds 12 characters. Both lower limits of 1 keep a zero width
    // from dividing by zero or leaving no room.
    const LONG perLine = std::max<LONG>(1, width / std::max<LONG>(1, charWidth));
    for (const std::u16string& p : paragraphs) {
        if (!(format & DT_WORDBREAK) || Characters(p) <= perLine) {
            out.push_back(p);
            continue;
        }
        std::u16string line;
        std::size_t i = 0;
        while (i < p.size()) {
            std::size_t end = p.find(u' ', i);
            if (end == std::u16string::npos) end = p.size();
            const std::u16string word = p.substr(i, end - i);
            const std::u16string candidate = line.empty() ? word : line + u' ' + word;
            // With room for 8, "one two three" gives "one two" and "three". The first word of a
            // line is taken without a test, so the loop moves on even when that word is too long.
            if (!line.empty() && Characters(candidate) > perLine) {
                out.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            i = end + 1;
        }
        // The loop puts out a line only when the next word does not fit, so the last one is added
        // here.
        out.push_back(line);
    }
    return out;
}

} // namespace

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lpchText == nullptr || lprc == nullptr) return 0;
    DcState& st = dc->state;
    std::u16string text(TextOf(lpchText, cchText));
    if (!(format & DT_NOPREFIX)) text = StripPrefixes(text);
    const Metrics m = FontMetrics(st);
    // Layout is done in logical units, with the rectangle's width measured against the unscaled
    // cell width; points are mapped line by line when drawn.
    const std::vector<std::u16string> lines = Lines(text, format, lprc->right - lprc->left, m.width);
    const LONG height = m.height * static_cast<LONG>(lines.size());
    // Only measures: the rectangle keeps its left and top, and nothing is drawn. Lines of 5 and 9
    // characters in cells of 8 by 16, starting at left 10, give right 82 and a height of 32.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const auto& line : lines) widest = std::max(widest, Characters(line) * m.width);
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return height;
    }
    RECT clip = DeviceRect(st, lprc->left, lprc->top, lprc->right, lprc->bottom);
    LONG y = lprc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = lprc->top + (lprc->bottom - lprc->top - m.height) / 2;
        else if (format & DT_BOTTOM) y = lprc->bottom - m.height;
    }
    for (const auto& line : lines) {
        const LONG w = Characters(line) * m.width;
        LONG x = lprc->left;
        // A line wider than the rectangle gets a negative offset and sticks out equally on both
        // sides when centred.
        if (format & DT_CENTER) x = lprc->left + (lprc->right - lprc->left - w) / 2;
        else if (format & DT_RIGHT) x = lprc->right - w;
        vyk::gdi::DrawOp op = TextOp(*dc, ToDevice(st, x, y), line);
        // DrawText lays its lines out by whole cells: justification set for TextOut stays out.
        op.justifyExtra = op.justifyCount = 0;
        if (format & DT_RTLREADING) op.rtl = true;
        // The rectangle narrows the clip of this operation alone. With DT_NOCLIP the context's own
        // clip still holds.
        if (!(format & DT_NOCLIP)) IntersectRect(&op.clip, &op.clip, &clip);
        // An empty line records nothing but still takes up its height.
        if (!line.empty()) Record(*dc, std::move(op));
        y += m.height;
    }
    return height;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lptm == nullptr) return FALSE;
    const Object* font = dc->state.font != nullptr ? dc->state.font : Stock(SYSTEM_FONT);
    const Metrics m = MetricsOf(font);
    TEXTMETRICW tm{};
    tm.tmHeight = m.height;
    // The descent is a fifth, rounded down, and the ascent the rest, so they add up to the height:
    // 16 splits into 3 and 13.
    tm.tmDescent = m.height / 5;
    tm.tmAscent = m.height - tm.tmDescent;
    tm.tmAveCharWidth = m.width;
    tm.tmMaxCharWidth = m.width;
    tm.tmWeight = font != nullptr ? font->font.lfWeight : FW_NORMAL;
    tm.tmDigitizedAspectX = S().logPixels;
    tm.tmDigitizedAspectY = S().logPixels;
    tm.tmFirstChar = u' ';
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = u'?';
    tm.tmBreakChar = u' ';
    tm.tmItalic = font != nullptr ? font->font.lfItalic : 0;
    tm.tmCharSet = font != nullptr ? font->font.lfCharSet : ANSI_CHARSET;
    // The fixed-pitch bit clear means fixed pitch, as Windows reports it; the faces drawn with are
    // TrueType files wherever one is installed, and their glyphs have outlines.
    tm.tmPitchAndFamily = font != nullptr && !vyk::gdi::FontFileFor(font->font).empty() ? TMPF_TRUETYPE : 0;
    *lptm = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    // With no fit pointer the maximum extent of 0 is not looked at, so the whole text is measured.
    return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                           LPSIZE lpSize) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    // A null string is accepted when the count is 0, and then the extent is 0 wide and one line
    // high.
    if (dc == nullptr || lpSize == nullptr || cchString < 0 || (lpszString == nullptr && cchString > 0)) return FALSE;
    const Metrics m = FontMetrics(dc->state);
    const std::u16string_view text = TextOf(lpszString, cchString);
    // Justification widens the break characters as TextOut draws them.
    vyk::gdi::DrawOp justification;
    // Kept in logical units, unlike in TextOp, because the extents returned here are logical too.
    justification.justifyExtra = dc->state.justifyExtra;
    justification.justifyCount = dc->state.justifyCount;
    LONG extent = 0;
    int fit = 0;
    int breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lowHalf = text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        // The second half of a surrogate pair adds no width, so both halves get the same position
        // in lpnDx.
        if (!lowHalf) extent += m.width;
        // BreakShare is asked blank by blank, with a running number, so each blank gets its own
        // part of the extra space.
        if (text[i] == u' ') extent += vyk::gdi::BreakShare(justification, breaks++);
        if (lpnDx != nullptr) lpnDx[i] = extent;
        // The fit counts UTF-16 units. With cells of 8 and a limit of 20, "abcd" reaches 8, 16, 24
        // and 32, so 2 fit.
        if (lpnFit != nullptr && extent <= nMaxExtent) fit = static_cast<int>(i) + 1;
    }
    if (lpnFit != nullptr) *lpnFit = fit;
    *lpSize = SIZE{extent, m.height};
    return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN hrgn) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return ERROR;
    if (hrgn == nullptr) {
        // A null region removes the clip, and drawing is limited by the device area alone.
        dc->state.clip.reset();
        return SIMPLEREGION;
    }
    Object* r = AsObject(hrgn);
    if (r == nullptr || r->kind != Object::Kind::Region) return ERROR;
    // The region is copied, so deleting the handle later does not change the clip. Its coordinates
    // are taken as pixels, without mapping.
    dc->state.clip = r->region;
    return r->region.Kind();
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return ERROR;
    Region cut;
    Piece piece;
    // Unlike the region passed to SelectClipRgn, this rectangle is in logical units and has to be
    // mapped.
    piece.box = DeviceRect(dc->state, left, top, right, bottom);
    cut.pieces.push_back(piece);
    // Without a clip there is nothing to intersect with, so the device area serves as the starting
    // region. A cut from 50 to 200 on a surface 100 wide leaves 50 to 100.
    if (!dc->state.clip) {
        Region all;
        Piece whole;
        whole.box = Bounds(*dc);
        all.pieces.push_back(whole);
        dc->state.clip = all;
    }
    dc->state.clip = dc->state.clip->Intersect(cut);
    return dc->state.clip->Kind();
}

int GetClipBox(HDC hdc, LPRECT lprect) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lprect == nullptr) return ERROR;
    const RECT box = ClipBox(*dc);
    // The box is in pixels and the caller expects logical units. The corners are sorted again
    // because the mapping may flip an axis.
    const POINT a = ToLogical(dc->state, box.left, box.top);
    const POINT b = ToLogical(dc->state, box.right, box.bottom);
    *lprect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    // The test uses the pixel box, and the caller's rectangle has been filled in by then even when
    // nothing is visible.
    if (IsRectEmpty(&box)) return NULLREGION;
    return dc->state.clip ? dc->state.clip->Kind() : SIMPLEREGION;
}

BOOL RectVisible(HDC hdc, const RECT* lprect) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr || lprect == nullptr) return FALSE;
    const RECT d = DeviceRect(dc->state, lprect->left, lprect->top, lprect->right, lprect->bottom);
    const RECT bounds = Bounds(*dc);
    RECT seen;
    if (!IntersectRect(&seen, &d, &bounds)) return FALSE;
    // Only the part inside the device area is tested against the clip, so a region that meets the
    // rectangle off the surface does not count.
    if (dc->state.clip && !dc->state.clip->Touches(seen)) return FALSE;
    return TRUE;
}

namespace vyk::gdi {

// The first call creates the drawing and later ones resize that same object, so a pointer from
// WindowDrawing survives a resize. Negative sizes become 0.
void SetWindowSurface(HWND hWnd, int width, int height) {
    State& s = S();
    Lock lock(s.mutex);
    auto& surface = s.surfaces[hWnd];
    surface.width = std::max(0, width);
    surface.height = std::max(0, height);
    if (!surface.drawing) surface.drawing = std::make_shared<Drawing>(surface.width, surface.height);
    else surface.drawing->Resize(surface.width, surface.height);
}

// A pointer obtained from WindowDrawing should not be used past this call. Contexts still open on
// the window find no surface, so they measure 0 by 0 and draw nothing.
void DestroyWindowSurface(HWND hWnd) {
    State& s = S();
    Lock lock(s.mutex);
    s.surfaces.erase(hWnd);
}

const Drawing* WindowDrawing(HWND hWnd) {
    State& s = S();
    Lock lock(s.mutex);
    auto it = s.surfaces.find(hWnd);
    // The surface keeps ownership, and the lock covers the lookup, not the caller's later use of
    // the drawing.
    return it == s.surfaces.end() ? nullptr : it->second.drawing.get();
}

void ClearWindowDrawing(HWND hWnd) {
    State& s = S();
    Lock lock(s.mutex);
    if (auto it = s.surfaces.find(hWnd); it != s.surfaces.end()) it->second.drawing->Clear();
}

void ScrollWindowSurface(HWND hWnd, int dx, int dy, const RECT& area) {
    State& s = S();
    Lock lock(s.mutex);
    // A window without a surface is left alone, as in ClearWindowDrawing.
    if (auto it = s.surfaces.find(hWnd); it != s.surfaces.end()) it->second.drawing->Scroll(dx, dy, area, SysColor(COLOR_WINDOW));
}

// Unlike GetDC this returns null for a window without a surface, and the context is not counted as
// open. It is ended with DeleteDC; ReleaseDC refuses it.
HDC CreateWindowDC(HWND hWnd, const RECT* clip) {
    State& s = S();
    Lock lock(s.mutex);
    if (!s.surfaces.contains(hWnd)) return nullptr;
    auto* dc = new Dc;
    dc->kind = Dc::Kind::Window;
    dc->hwnd = hWnd;
    // The rectangle becomes the initial clip, in pixels. It is part of the state, so SelectClipRgn
    // with null removes it.
    if (clip != nullptr) {
        Region r;
        Piece p;
        p.box = *clip;
        r.pieces.push_back(p);
        dc->state.clip = r;
    }
    s.dcs.insert(dc);
    return dc;
}

const Drawing* DrawingOf(HDC hdc) {
    State& s = S();
    Lock lock(s.mutex);
    Dc* dc = AsDc(hdc);
    // Null stands for an unknown context as well as for one whose drawing goes nowhere.
    return dc == nullptr ? nullptr : Target(*dc);
}

} // namespace vyk::gdi

int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID) {
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (dc == nullptr) return 0;
    // Reads the integer argument, if the input is there and long enough. It is copied by bytes
    // because a char pointer promises no alignment for an int.
    auto intArg = [&](int& out) {
        if (pvIn == nullptr || cjIn < static_cast<int>(sizeof(int))) return false;
        std::memcpy(&out, pvIn, sizeof(int));
        return true;
    };
    // The query is answered on any known context. The path escapes are reported as supported only
    // where SetPrinterContext switched them on.
    if (iEscape == QUERYESCSUPPORT) {
        int asked = 0;
        if (!intArg(asked)) return 0;
        if (asked == QUERYESCSUPPORT) return 1;
        return dc->pathEscapes && (asked == BEGIN_PATH || asked == END_PATH || asked == CLIP_TO_PATH) ? 1 : 0;
    }
    if (!dc->pathEscapes) return 0;
    switch (iEscape) {
    case BEGIN_PATH:
        dc->pathOpen = true;
        // Beginning a path throws away the previous one, finished or not. From here Record
        // collects outlines instead of painting.
        dc->path = Region{};
        return 1;
    case END_PATH:
        // Ending a path that was not begun is an error, -1. Otherwise the collected path stays for
        // CLIP_TO_PATH.
        if (!dc->pathOpen) return -1;
        dc->pathOpen = false;
        return 1;
    case CLIP_TO_PATH: {
        int mode = -1;
        if (!intArg(mode)) return 0;
        if (mode == 0) {
            // Having no clip is saved as well, so restoring can also lift the clip. This stack is
            // separate from the one SaveDC uses.
            dc->savedClips.push_back(dc->state.clip);
            return 1;
        }
        if (mode == 1) {
            if (dc->savedClips.empty()) return 0;
            dc->state.clip = dc->savedClips.back();
            dc->savedClips.pop_back();
            return 1;
        }
        if (mode == 2) {
            // An empty path is refused, and the clip stays as it was.
            if (dc->path.pieces.empty()) return 0;
            // The path narrows an existing clip or becomes the clip itself. It is not used up, so
            // it can be applied again until the next BEGIN_PATH.
            dc->state.clip = dc->state.clip ? dc->state.clip->Intersect(dc->path) : dc->path;
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// Turns an existing context into a printer's, which changes what GetDeviceCaps answers and, with
// pathEscapes, lets Escape build paths. An unknown handle is ignored.
void vyk::gdi::SetPrinterContext(HDC hdc, bool pathEscapes) {
    Lock lock(S().mutex);
    if (Dc* dc = AsDc(hdc)) {
        dc->printer = true;
        dc->pathEscapes = pathEscapes;
    }
}
