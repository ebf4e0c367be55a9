// The GDI stand-in's shared state: the object table, regions, surfaces and failure injection.
//
// Internal to platform_gdi. One State per process; every entry point takes its mutex for the whole
// call (recursive, since drawing calls look objects up), so handles are safe across threads.
#pragma once

#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vyk::gdi::detail {

// A region: the union of its pieces, each cut to its limit rectangle.
struct Piece {
    enum class Kind { Rect, Polygon, Ellipse } kind = Kind::Rect;
    RECT box{0, 0, 0, 0};        // the rectangle, or the polygon's or ellipse's bounds
    std::vector<POINT> points;   // polygon vertices
    int fillMode = ALTERNATE;
    RECT limit{-0x40000000, -0x40000000, 0x40000000, 0x40000000};
};
struct Region {
    std::vector<Piece> pieces;
    RECT Box() const;
    bool Contains(int x, int y) const;
    bool Touches(const RECT& r) const;
    int Kind() const;
    void Offset(int dx, int dy);
    // This region cut to r (exact for rectangle pieces).
    Region Intersect(const Region& other) const;
};

struct Object {
    enum class Kind { Pen, Brush, Font, Bitmap, Region } kind;
    bool stock = false;
    LOGPEN pen{};
    LOGBRUSH brush{};
    // Gradient and pattern brushes (the LOGBRUSH holds the first colour, or BS_PATTERN).
    bool gradient = false;
    COLORREF gradientTo = 0;
    int gradientAngle = 0;
    std::shared_ptr<const Drawing> pattern;
    LOGFONTW font{};
    std::shared_ptr<Drawing> bitmap;   // a bitmap's pixels
    Region region;
};

struct DcState {
    Object* pen = nullptr;
    Object* brush = nullptr;
    Object* font = nullptr;
    Object* bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    std::optional<Region> clip;   // device units
    POINT pos{0, 0};              // logical units
    int justifyExtra = 0;
    int justifyCount = 0;
};

struct Dc {
    enum class Kind { Screen, Window, Memory } kind = Kind::Screen;
    HWND hwnd = nullptr;
    bool fromGetDC = false;
    DcState state;
    std::vector<DcState> saved;
    bool printer = false;
    bool pathEscapes = false;
    bool pathOpen = false;              // shapes go into path, not onto the page
    Region path;                        // device units
    std::vector<std::optional<Region>> savedClips;
};

struct State {
    std::recursive_mutex mutex;
    std::set<Object*> objects;
    std::set<Dc*> dcs;
    std::map<int, std::unique_ptr<Object>> stock;
    std::map<int, std::optional<LOGFONTA>> fontOverrides;
    std::map<int, COLORREF> sysColors;
    std::map<int, std::unique_ptr<Object>> sysBrushes;
    std::map<Failure, int> failures;
    struct Surface {
        int width = 0;
        int height = 0;
        std::shared_ptr<Drawing> drawing;
    };
    std::map<HWND, Surface> surfaces;
    int logPixels = 96;
    int openDcs = 0;
    int screenWidth = 1024;
    int screenHeight = 768;
};

State& S();
// True (and one use spent) when a failure of that kind is due.
bool Fail(Failure what);
Object* AsObject(HGDIOBJ h);
Dc* AsDc(HDC h);
// The stock object of that index (made on first use); null when it has none.
Object* Stock(int index);
// Fixed metrics of a font object (null: the stock fixed-pitch font).
struct Metrics {
    int height;
    int width;
};
Metrics MetricsOf(const Object* font);
COLORREF SysColor(int index);

} // namespace vyk::gdi::detail
