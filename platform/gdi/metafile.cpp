// Enhanced metafiles over memory contexts: the recording is a bitmap's drawing, playback scales it.
#include "platform/gdi/metafile.h"

#include "platform/gdi/gdi_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using namespace vyk::gdi::detail;

// Records by handing out a memory context with its own bitmap selected, then replays the
// operations collected in that bitmap's drawing onto another context. CreateEnhMetaFileW enters
// the context in the recording table; CloseEnhMetaFile takes it out, copies the drawing and files
// the copy in the closed table under its own address, which is the handle. Playback, queries and
// deletion look handles up in the closed table, so a deleted or unknown handle fails the lookup
// instead of being dereferenced. Both tables are guarded by the GDI state's mutex, since they have
// no lock of their own.
struct HENHMETAFILE__ {
    RECT frame{0, 0, 0, 0};
    std::u16string description;
    vyk::gdi::Drawing drawing{0, 0};
};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Holds what CloseEnhMetaFile needs to undo the setup: the bitmap it must delete and the object to
// select back before it can.
struct Recording {
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    RECT frame{0, 0, 0, 0};
    std::u16string description;
};

struct Metafiles {
    std::map<HDC, Recording> recording;
    std::map<HENHMETAFILE, std::unique_ptr<HENHMETAFILE__>> closed;
};

Metafiles& M() {
    static Metafiles m;
    return m;
}

// The drawing a context paints on (a window's surface or a memory context's own bitmap).
vyk::gdi::Drawing* TargetOf(Dc& dc) {
    if (dc.kind == Dc::Kind::Window) {
        auto it = S().surfaces.find(dc.hwnd);
        return it == S().surfaces.end() ? nullptr : it->second.drawing.get();
    }
    // The stock bitmap a memory context starts with is refused, so playback into a context with no
    // bitmap of its own draws nothing.
    if (dc.kind == Dc::Kind::Memory && dc.state.bitmap != nullptr && !dc.state.bitmap->stock) return dc.state.bitmap->bitmap.get();
    return nullptr;
}

std::u16string Description(LPCWSTR desc) {
    std::u16string out;
    if (desc == nullptr) return out;
    // Two null characters in a row end it; they are kept, as the one between title and name is.
    std::size_t i = 0;
    while (!(desc[i] == 0 && desc[i + 1] == 0)) ++i;
    // The count includes both closing nulls: for "A\0B\0\0" the scan stops at i = 3 and five
    // characters are kept. The text must end in two nulls, as nothing else stops the scan.
    return std::u16string(desc, i + 2);
}

} // namespace

HDC CreateEnhMetaFileW(HDC hdcRef, LPCWSTR lpFilename, const RECT* lpRect, LPCWSTR lpDesc) {
    Lock lock(S().mutex);
    // A null reference is allowed, but a non-null one must be a live context.
    if (lpFilename != nullptr || (hdcRef != nullptr && AsDc(hdcRef) == nullptr)) return nullptr;
    const int perInch = std::max(1, S().logPixels);
    int width = 0, height = 0;
    RECT frame{0, 0, 0, 0};
    if (lpRect != nullptr) {
        frame = *lpRect;
        // Hundredths of a millimetre become pixels through 2540 per inch: a frame 5080 wide at 96
        // pixels per inch gives 192.
        width = MulDiv(lpRect->right - lpRect->left, perInch, 2540);
        height = MulDiv(lpRect->bottom - lpRect->top, perInch, 2540);
    } else if (hdcRef != nullptr) {
        width = GetDeviceCaps(hdcRef, HORZRES);
        height = GetDeviceCaps(hdcRef, VERTRES);
        frame = RECT{0, 0, MulDiv(width, 2540, perInch), MulDiv(height, 2540, perInch)};
    }
    // An inverted frame rectangle gives a negative size and is refused here. With neither frame
    // nor reference both sizes stay 0, which is accepted.
    if (width < 0 || height < 0) return nullptr;
    HDC dc = CreateCompatibleDC(hdcRef);
    if (dc == nullptr) return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap == nullptr) {
        DeleteDC(dc);
        return nullptr;
    }
    Recording r;
    r.bitmap = bitmap;
    r.previous = SelectObject(dc, bitmap);
    r.frame = frame;
    r.description = Description(lpDesc);
    M().recording[dc] = r;
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    Lock lock(S().mutex);
    auto it = M().recording.find(hdc);
    if (it == M().recording.end()) return nullptr;
    Recording r = it->second;
    M().recording.erase(it);
    auto mf = std::make_unique<HENHMETAFILE__>();
    mf->frame = r.frame;
    mf->description = r.description;
    // The drawing is copied while the bitmap is still selected, because the context and the bitmap
    // are both destroyed below.
    if (const vyk::gdi::Drawing* d = vyk::gdi::DrawingOf(hdc)) mf->drawing = *d;
    // Selecting the previous object back releases the bitmap; DeleteObject refuses one that a
    // context still has selected.
    SelectObject(hdc, r.previous);
    DeleteDC(hdc);
    DeleteObject(r.bitmap);
    HENHMETAFILE handle = mf.get();
    M().closed[handle] = std::move(mf);
    return handle;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lpRect) {
    Lock lock(S().mutex);
    auto it = M().closed.find(hmf);
    Dc* dc = AsDc(hdc);
    if (it == M().closed.end() || dc == nullptr || lpRect == nullptr) return FALSE;
    vyk::gdi::Drawing* target = TargetOf(*dc);
    // A context with nothing to paint on still counts as success; the FALSE results are for bad
    // arguments.
    if (target == nullptr) return TRUE;
    POINT corners[2] = {POINT{lpRect->left, lpRect->top}, POINT{lpRect->right, lpRect->bottom}};
    LPtoDP(hdc, corners, 2);
    const vyk::gdi::Drawing& src = it->second->drawing;
    if (src.Width() <= 0 || src.Height() <= 0) return TRUE;
    // The factors are negative when the target corners are reversed, which mirrors the points.
    // Sizes below use absolute values so they stay positive.
    const double sx = static_cast<double>(corners[1].x - corners[0].x) / src.Width();
    const double sy = static_cast<double>(corners[1].y - corners[0].y) / src.Height();
    auto map = [&](POINT p) {
        return POINT{corners[0].x + static_cast<LONG>(std::lround(p.x * sx)), corners[0].y + static_cast<LONG>(std::lround(p.y * sy))};
    };
    RECT limit{};
    GetClipBox(hdc, &limit);
    POINT lim[2] = {POINT{limit.left, limit.top}, POINT{limit.right, limit.bottom}};
    // The clip box comes back in logical units, while the operations are stored in device units.
    // The corners are sorted afterwards because the mapping may flip an axis.
    LPtoDP(hdc, lim, 2);
    const RECT deviceLimit{std::min(lim[0].x, lim[1].x), std::min(lim[0].y, lim[1].y), std::max(lim[0].x, lim[1].x),
                           std::max(lim[0].y, lim[1].y)};
    // Each operation is taken by value, so the metafile stays unscaled and can be played again.
    for (vyk::gdi::DrawOp op : src.Ops()) {
        for (POINT& p : op.points) p = map(p);
        op.corner = POINT{static_cast<LONG>(std::lround(op.corner.x * std::abs(sx))), static_cast<LONG>(std::lround(op.corner.y * std::abs(sy)))};
        const POINT a = map(POINT{op.clip.left, op.clip.top});
        const POINT b = map(POINT{op.clip.right, op.clip.bottom});
        RECT clip{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        if (!IntersectRect(&op.clip, &clip, &deviceLimit)) continue;
        // The smaller factor scales the pen, with one pixel as the least: at sx = 2 and sy = 0.5 a
        // width of 4 becomes 2 and a width of 1 stays 1.
        op.penWidth = std::max(1, static_cast<int>(std::lround(op.penWidth * std::min(std::abs(sx), std::abs(sy)))));
        op.fontHeight = static_cast<int>(std::lround(op.fontHeight * std::abs(sy)));
        op.charWidth = static_cast<int>(std::lround(op.charWidth * std::abs(sx)));
        target->Add(std::move(op));
    }
    return TRUE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) {
    Lock lock(S().mutex);
    return M().closed.erase(hmf) > 0 ? TRUE : FALSE;
}

UINT GetEnhMetaFileDescriptionW(HENHMETAFILE hemf, UINT cchBuffer, LPWSTR lpDescription) {
    Lock lock(S().mutex);
    auto it = M().closed.find(hemf);
    if (it == M().closed.end()) return 0;
    const std::u16string& d = it->second->description;
    if (lpDescription == nullptr) return static_cast<UINT>(d.size());
    // A short buffer gets the first cchBuffer characters with no terminator added; the result
    // tells how many were written.
    const std::size_t n = std::min<std::size_t>(d.size(), cchBuffer);
    std::copy_n(d.begin(), n, lpDescription);
    return static_cast<UINT>(n);
}

namespace vyk::gdi {

// The pointer refers into the stored metafile, so it must not be used after DeleteEnhMetaFile.
const Drawing* MetafileDrawing(HENHMETAFILE hmf) {
    Lock lock(S().mutex);
    auto it = M().closed.find(hmf);
    return it == M().closed.end() ? nullptr : &it->second->drawing;
}

RECT MetafileFrame(HENHMETAFILE hmf) {
    Lock lock(S().mutex);
    auto it = M().closed.find(hmf);
    return it == M().closed.end() ? RECT{0, 0, 0, 0} : it->second->frame;
}

std::u16string MetafileDescription(HENHMETAFILE hmf) {
    Lock lock(S().mutex);
    auto it = M().closed.find(hmf);
    return it == M().closed.end() ? std::u16string() : it->second->description;
}

} // namespace vyk::gdi
