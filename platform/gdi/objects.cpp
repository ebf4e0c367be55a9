// GDI objects: stock objects, pens, brushes, fonts, bitmaps and regions; system colours; rectangles.
#include "platform/gdi/gdi_state.h"
#include "platform/win32/locked.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vyk::gdi::detail {

// Creates, looks up and frees the GDI objects behind the handles, and does the region and
// rectangle arithmetic on them. A handle is the address of an Object; AsObject and AsDc compare it
// with the tables in the shared State before it is used, so an unknown one yields null. Created
// objects live in the objects set until DeleteObject, while stock objects and system brushes are
// made on demand and kept in their own maps. The internal helpers take no lock and expect the
// caller to hold the State's mutex, as the public functions that use them do. Regions are lists of
// pieces, and combining them builds a new list.
State& S() {
    static State s;
    return s;
}

// Spends one armed failure per call, so a count of 2 makes the next two checks return true and the
// third false. Callers check their arguments first, so that a bad call uses none up.
bool Fail(Failure what) {
    State& s = S();
    auto it = s.failures.find(what);
    if (it == s.failures.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

// The pointer is compared but not dereferenced until it is found. Stock objects and system brushes
// need their own searches because they are not in the objects set, which is also why DeleteObject
// refuses them.
Object* AsObject(HGDIOBJ h) {
    State& s = S();
    auto* o = static_cast<Object*>(h);
    if (s.objects.contains(o)) return o;
    for (auto& [index, stock] : s.stock)
        if (stock.get() == o) return o;
    for (auto& [index, brush] : s.sysBrushes)
        if (brush.get() == o) return o;
    return nullptr;
}

Dc* AsDc(HDC h) {
    auto* dc = static_cast<Dc*>(h);
    return S().dcs.contains(dc) ? dc : nullptr;
}

namespace {

LOGFONTW Widen(const LOGFONTA& a) {
    LOGFONTW w{};
    // The two records share the layout of the fields ahead of the face name, so those are copied
    // as one block.
    std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
    // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9, not a
    // sign-extended 0xFFE9.
    for (int i = 0; i < LF_FACESIZE && a.lfFaceName[i] != '\0'; ++i) w.lfFaceName[i] = static_cast<unsigned char>(a.lfFaceName[i]);
    w.lfFaceName[LF_FACESIZE - 1] = 0;
    return w;
}

// Characters outside ASCII become '?'. The loop stops one short of the array's end, so the zeroed
// last byte remains as terminator.
LOGFONTA Narrow(const LOGFONTW& w) {
    LOGFONTA a{};
    std::memcpy(&a, &w, offsetof(LOGFONTW, lfFaceName));
    for (int i = 0; i < LF_FACESIZE - 1 && w.lfFaceName[i] != 0; ++i)
        a.lfFaceName[i] = w.lfFaceName[i] < 0x80 ? static_cast<char>(w.lfFaceName[i]) : '?';
    return a;
}

// Builds a fresh object for the index, or null for an index it doesn't know. Stock caches the
// result, and ResetAll calls this again to get the initial fonts back.
std::unique_ptr<Object> MakeStock(int index) {
    auto o = std::make_unique<Object>();
    o->stock = true;
    switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: {
        static const COLORREF colours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0)};
        o->kind = Object::Kind::Brush;
        // The brush constant itself is the array index, so the colours must stay in the order of
        // the constants' values.
        o->brush = LOGBRUSH{BS_SOLID, colours[index], 0};
        return o;
    }
    case NULL_BRUSH:
        o->kind = Object::Kind::Brush;
        o->brush = LOGBRUSH{BS_NULL, 0, 0};
        return o;
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN:
        o->kind = Object::Kind::Pen;
        o->pen = LOGPEN{index == NULL_PEN ? static_cast<UINT>(PS_NULL) : static_cast<UINT>(PS_SOLID), POINT{0, 0},
                        index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0)};
        return o;
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT: {
        o->kind = Object::Kind::Font;
        LOGFONTA f{};
        f.lfHeight = 13;
        f.lfWidth = 8;
        f.lfWeight = FW_NORMAL;
        f.lfCharSet = ANSI_CHARSET;
        f.lfPitchAndFamily = FIXED_PITCH;
        std::strncpy(f.lfFaceName, "Courier", LF_FACESIZE - 1);
        o->font = Widen(f);
        return o;
    }
    case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: case DEFAULT_GUI_FONT:
        o->kind = Object::Kind::Font;
        o->font = Widen(DefaultFont());
        return o;
    case -1:  // the 1x1 bitmap a memory context starts with
        o->kind = Object::Kind::Bitmap;
        o->bitmap = std::make_shared<vyk::gdi::Drawing>(1, 1);
        return o;
    default:
        return nullptr;
    }
}

// The objects set holds raw pointers and is the owner in effect: the object lives until
// DeleteObject erases and deletes it.
Object* NewObject(Object::Kind kind) {
    auto* o = new Object();
    o->kind = kind;
    S().objects.insert(o);
    return o;
}

// Sorts the corners, so callers may give any two opposite ones.
RECT Normal(int x1, int y1, int x2, int y2) {
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Right and bottom are exclusive, so equal edges are as empty as inverted ones.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Any empty result is returned as all zeros. Cutting {0, 0, 10, 10} with {20, 0, 30, 10} would
// give left 20 and right 10, and becomes {0, 0, 0, 0}.
RECT Cut(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (EmptyRect(r)) return RECT{0, 0, 0, 0};
    return r;
}

} // namespace

Object* Stock(int index) {
    State& s = S();
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) {
        auto ov = s.fontOverrides.find(index);
        // An override that holds no font makes these two indices report a missing font. For other
        // indices such an entry has no effect.
        if (ov != s.fontOverrides.end() && !ov->second) return nullptr;
    }
    auto it = s.stock.find(index);
    if (it == s.stock.end()) {
        auto made = MakeStock(index);
        if (!made) return nullptr;
        it = s.stock.emplace(index, std::move(made)).first;
    }
    auto ov = s.fontOverrides.find(index);
    // The override is written into the cached object on every lookup, so the handle stays the same
    // while its font changes.
    if (ov != s.fontOverrides.end() && ov->second) it->second->font = Widen(*ov->second);
    return it->second.get();
}

Metrics MetricsOf(const Object* font) {
    // This lookup can't give null: the fixed font is always made, and an empty override doesn't
    // hide it.
    if (font == nullptr) font = Stock(ANSI_FIXED_FONT);
    const LONG h = font->font.lfHeight == 0 ? 16 : std::abs(font->font.lfHeight);
    // Without a width, half the height rounded up is used. The default font's height of -11 gives
    // 11 by 6, and a height of 0 gives 16 by 8.
    const LONG w = font->font.lfWidth > 0 ? font->font.lfWidth : (h + 1) / 2;
    return Metrics{static_cast<int>(h), static_cast<int>(std::max<LONG>(1, w))};
}

COLORREF SysColor(int index) {
    State& s = S();
    // A colour set through SetSysColor wins over the built-in table; an index in neither is black.
    if (auto it = s.sysColors.find(index); it != s.sysColors.end()) return it->second;
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(212, 208, 200);
    case COLOR_BACKGROUND: return RGB(58, 110, 165);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(10, 36, 106);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    default: return 0;
    }
}

RECT Region::Box() const {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (const Piece& p : pieces) {
        const RECT r = Cut(p.box, p.limit);
        // Empty pieces are skipped because Cut returns them as zeros, which would stretch the box
        // to the origin.
        if (EmptyRect(r)) continue;
        if (!any) box = r;
        else box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
        any = true;
    }
    return box;
}

bool Region::Contains(int x, int y) const {
    for (const Piece& p : pieces) {
        const RECT r = Cut(p.box, p.limit);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        switch (p.kind) {
        case Piece::Kind::Rect: return true;
        case Piece::Kind::Ellipse: {
            // The radii come from the uncut box, so a limit hides part of the ellipse without
            // reshaping it. They can't be zero, as a point inside the cut rectangle means the box
            // has an area.
            const double rx = (p.box.right - p.box.left) / 2.0;
            const double ry = (p.box.bottom - p.box.top) / 2.0;
            const double dx = (x + 0.5 - (p.box.left + rx)) / rx;
            const double dy = (y + 0.5 - (p.box.top + ry)) / ry;
            // For a box of 0 to 10 both ways, pixel (0, 5) gives 0.81 + 0.01 and is inside, while
            // (0, 0) gives 0.81 + 0.81 and is outside.
            if (dx * dx + dy * dy <= 1.0) return true;
            break;
        }
        case Piece::Kind::Polygon: {
            // Even-odd crossing test at the pixel's centre (winding mode counts signed crossings).
            int crossings = 0;
            int winding = 0;
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Starting j at the last vertex adds the closing edge, so the points need not repeat
            // the first one.
            for (std::size_t i = 0, j = p.points.size() - 1; i < p.points.size(); j = i++) {
                const POINT a = p.points[j];
                const POINT b = p.points[i];
                // True when the edge's ends lie on opposite sides of the pixel's centre line.
                // Horizontal edges fail this, so the division below never has a zero divisor.
                if ((a.y > py) != (b.y > py)) {
                    const double xc = a.x + (py - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
                    if (px < xc) {
                        ++crossings;
                        winding += b.y > a.y ? 1 : -1;
                    }
                }
            }
            // The modes differ where an outline overlaps itself: two crossings in the same
            // direction count as even, so outside, in alternate mode, but sum to 2, so inside, in
            // winding mode.
            if (p.fillMode == WINDING ? winding != 0 : (crossings % 2) == 1) return true;
            break;
        }
        }
    }
    return false;
}

// Compares bounds, so for an ellipse or polygon a rectangle in the corner of its box counts as
// touching.
bool Region::Touches(const RECT& r) const {
    for (const Piece& p : pieces)
        if (!EmptyRect(Cut(Cut(p.box, p.limit), r))) return true;
    return false;
}

// Judges by the number of non-empty pieces, not by the overall shape: two adjoining rectangles are
// complex even if they form one rectangle together.
int Region::Kind() const {
    int nonEmpty = 0;
    bool rect = true;
    for (const Piece& p : pieces) {
        if (EmptyRect(Cut(p.box, p.limit))) continue;
        ++nonEmpty;
        if (p.kind != Piece::Kind::Rect) rect = false;
    }
    if (nonEmpty == 0) return NULLREGION;
    return nonEmpty == 1 && rect ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
    for (Piece& p : pieces) {
        OffsetRect(&p.box, dx, dy);
        // The limit is in the same coordinates as the box and must move with it, or the visible
        // part would change.
        OffsetRect(&p.limit, dx, dy);
        for (POINT& pt : p.points) {
            pt.x += dx;
            pt.y += dy;
        }
    }
}

// Cuts every piece of one region with every piece of the other, so 2 pieces against 3 give at most
// 6. An outline can't be cut exactly here, so it is kept whole and its limit rectangle is
// narrowed.
Region Region::Intersect(const Region& other) const {
    Region out;
    for (const Piece& a : pieces) {
        for (const Piece& b : other.pieces) {
            // With a rectangle against an outline, the outline is the one to keep and the
            // rectangle goes into its limit.
            if (a.kind == Piece::Kind::Rect && b.kind != Piece::Kind::Rect) {
                Piece p = b;
                p.limit = Cut(b.limit, Cut(a.box, a.limit));
                if (!EmptyRect(Cut(p.box, p.limit))) out.pieces.push_back(p);
                continue;
            }
            Piece p = a;
            // The other piece takes part through its bounds. If both are outlines, the first keeps
            // its shape and the second acts as a rectangle.
            p.limit = Cut(a.limit, Cut(b.box, b.limit));
            if (a.kind == Piece::Kind::Rect) {
                // Two rectangles reduce to a plain box, so the limit can return to its default and
                // further cuts start from a simple piece.
                p.box = Cut(a.box, p.limit);
                p.limit = Piece{}.limit;
            }
            if (!EmptyRect(Cut(p.box, p.limit))) out.pieces.push_back(p);
        }
    }
    return out;
}

} // namespace vyk::gdi::detail

using namespace vyk::gdi::detail;

HGDIOBJ GetStockObject(int i) {
    std::lock_guard lock(S().mutex);
    return Stock(i);
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // A negative style turns into a very large unsigned value here, so the upper bound in
    // CreatePenIndirect rejects it too.
    LOGPEN lp{static_cast<UINT>(iStyle), POINT{cWidth, 0}, color};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
    if (plpen == nullptr || plpen->lopnStyle > 8) return nullptr;
    std::lock_guard lock(S().mutex);
    Object* o = NewObject(Object::Kind::Pen);
    o->pen = *plpen;
    return o;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (plbrush == nullptr) return nullptr;
    std::lock_guard lock(S().mutex);
    Object* o = NewObject(Object::Kind::Brush);
    o->brush = *plbrush;
    return o;
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    std::lock_guard lock(S().mutex);
    Object* bitmap = AsObject(hbm);
    if (bitmap == nullptr || bitmap->kind != Object::Kind::Bitmap || bitmap->bitmap == nullptr) return nullptr;
    Object* o = NewObject(Object::Kind::Brush);
    o->brush = LOGBRUSH{BS_PATTERN, 0, 0};
    // The brush keeps the picture as it is now, whatever is later drawn into the bitmap.
    o->pattern = std::make_shared<const vyk::gdi::Drawing>(*bitmap->bitmap);
    return o;
}

namespace vyk::gdi {

HBRUSH CreateGradientBrush(COLORREF from, COLORREF to, int angleTenths) {
    std::lock_guard lock(S().mutex);
    Object* o = NewObject(Object::Kind::Brush);
    // The record describes a solid brush in the first colour, which is what GetObject reports; the
    // gradient is held in the separate fields.
    o->brush = LOGBRUSH{BS_SOLID, from, 0};
    o->gradient = true;
    o->gradientTo = to;
    o->gradientAngle = angleTenths;
    return o;
}

} // namespace vyk::gdi

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (lplf == nullptr) return nullptr;
    std::lock_guard lock(S().mutex);
    if (Fail(vyk::gdi::Failure::CreateFont)) return nullptr;
    Object* o = NewObject(Object::Kind::Font);
    o->font = *lplf;
    // The caller's face name may fill the whole array, so a terminator is forced before anything
    // reads it as a string.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return o;
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
    if (lplf == nullptr) return nullptr;
    LOGFONTA copy = *lplf;
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    const LOGFONTW w = Widen(copy);
    // Going through the wide version keeps the lock, the armed failure and the object's creation
    // in one place.
    return CreateFontIndirectW(&w);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    std::lock_guard lock(S().mutex);
    // Zero sizes are valid and give an empty bitmap; negative ones are refused.
    if (AsDc(hdc) == nullptr || cx < 0 || cy < 0) return nullptr;
    if (Fail(vyk::gdi::Failure::CreateCompatibleBitmap)) return nullptr;
    Object* o = NewObject(Object::Kind::Bitmap);
    o->bitmap = std::make_shared<vyk::gdi::Drawing>(cx, cy);
    return o;
}

BOOL DeleteObject(HGDIOBJ ho) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto* o = static_cast<Object*>(ho);
    // Membership is tested before any use of the pointer, so deleting the same handle again
    // returns FALSE while its address is out of the set.
    if (!s.objects.contains(o)) return FALSE;
    for (Dc* dc : s.dcs) {
        const DcState& st = dc->state;
        // Refused while selected, because the context holds the bare pointer and would be left
        // with freed memory. The caller must select something else first.
        if (st.pen == o || st.brush == o || st.font == o || st.bitmap == o) return FALSE;
    }
    s.objects.erase(o);
    delete o;
    return TRUE;
}

namespace {

// A null buffer asks for the record's size. Otherwise as much as fits is copied: a 16-byte record
// with c = 10 writes 10 bytes and returns 10.
int CopyRecord(const void* record, int size, int c, LPVOID pv) {
    if (pv == nullptr) return size;
    if (c <= 0) return 0;
    const int n = std::min(c, size);
    std::memcpy(pv, record, static_cast<std::size_t>(n));
    return n;
}

int GetObjectRecord(HGDIOBJ h, int c, LPVOID pv, bool wide) {
    std::lock_guard lock(S().mutex);
    const Object* o = AsObject(h);
    if (o == nullptr) return 0;
    switch (o->kind) {
    case Object::Kind::Font:
        if (wide) return CopyRecord(&o->font, sizeof(LOGFONTW), c, pv);
        else {
            const LOGFONTA a = Narrow(o->font);
            return CopyRecord(&a, sizeof(LOGFONTA), c, pv);
        }
    case Object::Kind::Pen: return CopyRecord(&o->pen, sizeof(LOGPEN), c, pv);
    case Object::Kind::Brush: return CopyRecord(&o->brush, sizeof(LOGBRUSH), c, pv);
    case Object::Kind::Bitmap: {
        // A bitmap reports its width and height as a SIZE record.
        const SIZE size{o->bitmap->Width(), o->bitmap->Height()};
        return CopyRecord(&size, sizeof(SIZE), c, pv);
    }
    case Object::Kind::Region: return 0;
    }
    return 0;
}

} // namespace

int GetObjectA(HGDIOBJ h, int c, LPVOID pv) { return GetObjectRecord(h, c, pv, false); }
int GetObjectW(HGDIOBJ h, int c, LPVOID pv) { return GetObjectRecord(h, c, pv, true); }

COLORREF GetSysColor(int nIndex) {
    std::lock_guard lock(S().mutex);
    return SysColor(nIndex);
}

HBRUSH GetSysColorBrush(int nIndex) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // The subscript creates an empty slot on first use, which is then filled once, so an index
    // keeps the same handle.
    auto& brush = s.sysBrushes[nIndex];
    if (!brush) {
        brush = std::make_unique<Object>();
        brush->kind = Object::Kind::Brush;
        brush->stock = true;
    }
    // The colour is refreshed on every call, so after SetSysColor the next call also updates
    // handles given out earlier.
    brush->brush = LOGBRUSH{BS_SOLID, SysColor(nIndex), 0};
    return brush.get();
}

namespace {

HRGN NewRegion(Piece piece) {
    std::lock_guard lock(S().mutex);
    Object* o = NewObject(Object::Kind::Region);
    // An empty box still yields a valid handle, to a region with no pieces that reports
    // NULLREGION. A polygon whose points all lie on one horizontal or vertical line ends up this
    // way.
    if (!EmptyRect(piece.box)) o->region.pieces.push_back(std::move(piece));
    return o;
}

Object* AsRegion(HRGN h) {
    Object* o = AsObject(h);
    return o != nullptr && o->kind == Object::Kind::Region ? o : nullptr;
}

} // namespace

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    Piece p;
    p.box = Normal(x1, y1, x2, y2);
    return NewRegion(std::move(p));
}

HRGN CreateRectRgnIndirect(const RECT* lprect) {
    if (lprect == nullptr) return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) {
    if (pptl == nullptr || cPoint < 3 || (iMode != ALTERNATE && iMode != WINDING)) return nullptr;
    Piece p;
    p.kind = Piece::Kind::Polygon;
    p.fillMode = iMode;
    p.points.assign(pptl, pptl + cPoint);
    // The bounds start from the first vertex rather than from zeros, which would pull the box to
    // the origin.
    p.box = RECT{pptl[0].x, pptl[0].y, pptl[0].x, pptl[0].y};
    for (const POINT& pt : p.points) {
        p.box.left = std::min(p.box.left, pt.x);
        p.box.top = std::min(p.box.top, pt.y);
        p.box.right = std::max(p.box.right, pt.x);
        p.box.bottom = std::max(p.box.bottom, pt.y);
    }
    return NewRegion(std::move(p));
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    Piece p;
    p.kind = Piece::Kind::Ellipse;
    p.box = Normal(x1, y1, x2, y2);
    return NewRegion(std::move(p));
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    std::lock_guard lock(S().mutex);
    Object* dst = AsRegion(hrgnDst);
    const Object* a = AsRegion(hrgnSrc1);
    // Copy mode ignores the second source, so the first stands in for it and passes the null check
    // below.
    const Object* b = iMode == RGN_COPY ? a : AsRegion(hrgnSrc2);
    if (dst == nullptr || a == nullptr || b == nullptr) return ERROR;
    // The result is built aside, so the destination may also be one of the sources, and an ERROR
    // return leaves it unchanged.
    Region out;
    switch (iMode) {
    case RGN_COPY: out = a->region; break;
    case RGN_OR:
        out = a->region;
        // A union just joins the lists; overlapping pieces stay, as a point needs to be in just
        // one of them.
        out.pieces.insert(out.pieces.end(), b->region.pieces.begin(), b->region.pieces.end());
        break;
    case RGN_AND: out = a->region.Intersect(b->region); break;
    case RGN_DIFF: {
        // Exact for rectangles only: each piece of a loses what each rectangle of b covers.
        out = a->region;
        for (const Piece& cut : b->region.pieces) {
            // These shape checks run while cutting, so an outline minus an empty region still
            // succeeds as a plain copy.
            if (cut.kind != Piece::Kind::Rect) return ERROR;
            const RECT c = Cut(cut.box, cut.limit);
            Region next;
            for (const Piece& p : out.pieces) {
                if (p.kind != Piece::Kind::Rect) return ERROR;
                const RECT r = Cut(p.box, p.limit);
                const RECT overlap = Cut(r, c);
                if (EmptyRect(overlap)) {
                    next.pieces.push_back(p);
                    continue;
                }
                // What is left is at most four strips: full-width above and below, then left and
                // right of the overlap. Taking {3, 3, 6, 6} from {0, 0, 10, 10} leaves areas of
                // 30, 40, 9 and 12, which is 100 less 9, with no overlap between them.
                const RECT parts[] = {{r.left, r.top, r.right, overlap.top}, {r.left, overlap.bottom, r.right, r.bottom},
                                      {r.left, overlap.top, overlap.left, overlap.bottom}, {overlap.right, overlap.top, r.right, overlap.bottom}};
                for (const RECT& part : parts) {
                    if (EmptyRect(part)) continue;
                    Piece piece;
                    piece.box = part;
                    next.pieces.push_back(piece);
                }
            }
            // The next rectangle cuts what this one left, so the pieces can multiply with each
            // pass.
            out = std::move(next);
        }
        break;
    }
    default: return ERROR;
    }
    dst->region = std::move(out);
    return dst->region.Kind();
}

int OffsetRgn(HRGN hrgn, int x, int y) {
    std::lock_guard lock(S().mutex);
    Object* r = AsRegion(hrgn);
    if (r == nullptr) return ERROR;
    r->region.Offset(x, y);
    return r->region.Kind();
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
    std::lock_guard lock(S().mutex);
    const Object* r = AsRegion(hrgn);
    if (r == nullptr || lprc == nullptr) return ERROR;
    *lprc = r->region.Box();
    return r->region.Kind();
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
    std::lock_guard lock(S().mutex);
    const Object* r = AsRegion(hrgn);
    return r != nullptr && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN hrgn, const RECT* lprect) {
    std::lock_guard lock(S().mutex);
    const Object* r = AsRegion(hrgn);
    if (r == nullptr || lprect == nullptr) return FALSE;
    // The corners are sorted first, since an inverted rectangle would count as empty and touch
    // nothing.
    return r->region.Touches(Normal(lprect->left, lprect->top, lprect->right, lprect->bottom)) ? TRUE : FALSE;
}

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (lprc == nullptr) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* lprc) { return lprc == nullptr || EmptyRect(*lprc) ? TRUE : FALSE; }

// Cut returns a new value before the destination is written, so the destination may be one of the
// sources. Without overlap it is set to zeros and the result is FALSE.
BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (lprcDst == nullptr || lprcSrc1 == nullptr || lprcSrc2 == nullptr) return FALSE;
    *lprcDst = Cut(*lprcSrc1, *lprcSrc2);
    return EmptyRect(*lprcDst) ? FALSE : TRUE;
}

BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (lprcDst == nullptr || lprcSrc1 == nullptr || lprcSrc2 == nullptr) return FALSE;
    // An empty source is left out, so its position can't widen the union. If both are empty, the
    // second is copied and the result is FALSE.
    if (EmptyRect(*lprcSrc1)) *lprcDst = *lprcSrc2;
    else if (EmptyRect(*lprcSrc2)) *lprcDst = *lprcSrc1;
    else
        *lprcDst = RECT{std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                        std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
    return EmptyRect(*lprcDst) ? FALSE : TRUE;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (lprc == nullptr) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL PtInRect(const RECT* lprc, POINT pt) {
    // Left and top belong to the rectangle, right and bottom don't, so adjoining rectangles never
    // share a point.
    return lprc != nullptr && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom ? TRUE : FALSE;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    // Working in double keeps the product from overflowing an int before the division.
    const double exact = static_cast<double>(nNumber) * nNumerator / nDenominator;
    // Halves round away from zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3.
    const double rounded = std::round(exact);
    if (rounded > INT32_MAX || rounded < INT32_MIN) return -1;
    return static_cast<int>(rounded);
}

namespace vyk::gdi {

LOGFONTA DefaultFont() {
    LOGFONTA f{};
    f.lfHeight = -11;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(f.lfFaceName, "MS Shell Dlg", LF_FACESIZE - 1);
    return f;
}

// Takes effect at the next Stock lookup of the index. A font replaces the stock one, while an
// empty optional can make it missing; ResetAll drops both kinds.
void SetStockFont(int index, std::optional<LOGFONTA> font) {
    WithStateLocked(S(), [&](State& s) { s.fontOverrides[index] = font; });
}

void SetLogPixels(int perInch) {
    WithStateLocked(S(), [&](State& s) { s.logPixels = perInch; });
}

void SetSysColor(int index, COLORREF color) {
    WithStateLocked(S(), [&](State& s) { s.sysColors[index] = color; });
}

// Replaces any count still pending rather than adding to it, so 0 disarms the failure.
void FailNext(Failure what, int times) {
    WithStateLocked(S(), [&](State& s) { s.failures[what] = times; });
}

void ResetAll() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.fontOverrides.clear();
    for (auto& [index, stock] : s.stock)
        if (stock->kind == Object::Kind::Font) {
            auto fresh = MakeStock(index);
            // The font is restored inside the existing object because contexts and callers may
            // still hold its address.
            stock->font = fresh->font;
        }
    s.sysColors.clear();
    s.failures.clear();
    s.logPixels = 96;
}

int OpenDeviceContexts() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.openDcs;
}

} // namespace vyk::gdi
