// The drawing path of one chart draw: the projection of a node's world cube onto the device with
// perspective and depth, a buffer of device points in figures flushed as polylines or polygons
// with the current pen and brush, rectangles, quads and boxes with their bevel and shadow effects,
// and the bounding box of what was drawn (always in device units).
#pragma once

#include "platform/chartfamily/canvas.h"
#include "platform/chartfamily/graphics.h"
#include "plotter/element.h"

#include <string>
#include <vector>

class LvAxisElem;
class LvLabel;
class LvLegendData;

struct LvVec3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct LvProjection {
    std::int32_t m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t distance = 0;
    std::int32_t scaleX = 0;
    std::int32_t scaleY = 0;
    std::int32_t scaleZ = 0;
    double backPlaneZ = 0.0;
    double backPlaneX = 0.0;
    double backPlaneY = 0.0;
    std::uint16_t flags = 0;
};

// Characters in the order they stand on the page: Hebrew runs right to left, and the runs of a
// line that begins in Hebrew right to left too; digits and Latin keep their order.
std::u16string VisualOrder(std::u16string_view text);

// Per-channel average, rounded down.
COLORREF MixColor(COLORREF a, COLORREF b);
// Step c of n from a towards b; a when n < 2. c is held to 0..n-1 so channels stay in 0..255.
COLORREF BlendColor(COLORREF a, COLORREF b, int c, int n);

class LvPath {
public:
    static constexpr int kMaxPoints = 1028;
    static constexpr int kMaxFigures = 8;

    LvPath(LvGraphicCanvas* canvas, HDC dc);
    LvPath(const LvPath&) = delete;
    LvPath& operator=(const LvPath&) = delete;
    virtual ~LvPath();

    void SetProjection(const tagOBJPOS& pos);
    const LvProjection& GetProjection() const { return m_projection; }
    // World point to device position (twips, y down) and depth.
    void ProjectPoint(double x, double y, double z, std::int32_t* outX, std::int32_t* outY, std::int32_t* depth) const;
    bool IsBackFacing(const LvVec3d& u, const LvVec3d& v) const;

    int TwipsToDevice(int v, bool yAxis = false) const;
    int DeviceToTwips(int v, bool yAxis = false) const;
    double DeviceToWorldY(int n) const;

    virtual int RealizeTools();
    virtual void ResetPath();
    virtual int MoveTo(int x, int y, int record);
    virtual int MoveTo3d(const LvVec3d& v, int mode);
    virtual int MoveTo3d(double x, double y, double z, int mode);
    virtual int LineTo(int x, int y, int record);
    virtual int LineTo3d(const LvVec3d& v, int mode);
    virtual int LineTo3d(double x, double y, double z, int mode);
    virtual void CloseFigure();
    virtual int StrokePath();
    virtual int FillPath();
    // Outlines only the listed edges (edge i runs from point i to i+1); false for an index out of range.
    virtual bool FillPolygonEdges(const std::vector<int>& edges, bool fill);
    virtual void SavePathState();
    virtual void RestorePathState();
    virtual int FillAndStrokePath();
    virtual void DrawRectangle(double x1, double y1, double x2, double y2);
    virtual void DrawDeviceRectangle(int x1, int y1, int x2, int y2);
    virtual void DrawQuad3d(const LvVec3d* a, const LvVec3d* b, const LvVec3d* c, const LvVec3d* d);
    virtual void DrawBox3d(double x1, double y1, double z1, double x2, double y2, double z2, COLORREF zColor,
                           COLORREF yColor, COLORREF xColor);
    virtual void IncludePoint(int x, int y);
    virtual void IncludeWorldRect(double x1, double y1, double x2, double y2);
    void IncludeWorldBox(double x1, double y1, double z1, double x2, double y2, double z2);
    // The depth of a world point under the projection (larger is nearer the viewer).
    std::int32_t ProjectDepth(double x, double y, double z) const;
    // A world point in twips, y down.
    POINT ProjectToPoint(double x, double y, double z) const;
    // The projection of v: device x and y (twips) and depth.
    LvVec3d ProjectVec3d(const LvVec3d& v) const;
    // A run of text at (x, y), device units, in font (the selected one when null), with breaks
    // blanks spread by extra pixels; with shadow, first a copy in shadowColor 180 units right and up.
    void DrawShadowText(HFONT font, int x, int y, const char16_t* text, int count, int extra, int breaks,
                        COLORREF color, COLORREF shadowColor, bool shadow);

    // The pen and brush of a description: colour, width in points, line type; a brush that is not
    // filled leaves figures hollow.
    void SetPenObj(const LvPenObj& pen);
    void SetBrushObj(const LvBrushObj& brush);
    // The canvas's tool of a description, valid while the path lives (the path keeps one reference
    // to each distinct tool it handed out); null without a canvas or description.
    LvCanvasPen* GetCanvasPen(const LvPenObj* desc);
    LvCanvasBrush* GetCanvasBrush(const LvBrushObj* desc);
    // Makes tool current (null: realise one from the settings on the next draw); the previous one,
    // with a reference for the caller, goes to oldOut when given.
    void SelectCanvasPen(LvCanvasPen* tool, LvCanvasPen** oldOut);
    void SelectCanvasBrush(LvCanvasBrush* tool, LvCanvasBrush** oldOut);
    LvCanvasPen* GetCurrentCanvasPen() const { return m_canvasPen; }
    LvCanvasBrush* GetCurrentCanvasBrush() const { return m_canvasBrush; }
    // An ellipse in the bounding box (twips), filled unless outlineOnly is 1.
    void DrawEllipse(int x1, int y1, int x2, int y2);
    void DrawMarker(int shape, COLORREF color, int size, int x, int y);
    void DrawMarkerShape(int shape, int size, int x, int y);
    // Text as filled glyph outlines at (x, y), device units, the top left of the first character;
    // owner's point mapping (a label in a 3-D plane) applies when it has one. 1 drawn, 0 failed.
    int DrawOutlineText(const LvLabel* owner, HFONT font, int x, int y, const char16_t* text, int count, bool hollow,
                        HBRUSH brush, HPEN pen);
    // The outline of one character of the selected font as closed polygons; 1 on success.
    int GetGlyphPolygons(char16_t ch, POINT* points, int pointCapacity, int* pointCount, INT* counts,
                         int countCapacity, int* contourCount);
    static int ConvertGlyphOutline(const BYTE* buffer, DWORD size, POINT* points, int capacity, int* pointCount,
                                   INT* counts, int countCapacity, int* contourCount);
    // Points 1..n of the quadratic spline p0 p1 p2 (n = min(room, 20)); answers n.
    static int FlattenQuadSpline(POINT* out, int room, const POINT& p0, const POINT& p1, const POINT& p2);

    // Clipping, in the order a caller nests it: SaveClip, one or more clips, RestoreClip. Each
    // answers 0 when the context or the region cannot be had, leaving the clip as it was.
    int SaveDC();
    int RestoreDC(int saved);
    int SaveClip();
    int RestoreClip();
    // A printer that builds clip paths gets them through its escapes: the shapes drawn between
    // the first two become the path the third cuts the clip to.
    bool BeginPathEscape();
    bool EndPathEscape();
    bool ClipToPathEscape();
    bool HasPathEscapes() const { return m_pathEscapes; }
    // Device units.
    int ClipRect(int left, int top, int right, int bottom);
    int ClipEllipse(int left, int top, int right, int bottom);
    // Twips, as the projection gives them.
    int ClipPolygon(const POINT* points, int count);
    // The world rectangle at depth 0. Upright on the device, the rectangle's left and bottom edges
    // move one device unit right and down when flag is set, its right and top edges otherwise (the
    // context leaves a clip's right and bottom edges out); turned, it clips to its polygon.
    int ClipWorldRect(double x1, double y1, double x2, double y2, bool flag);

    HDC GetDC() const { return m_dc; }
    // A printer wants finer facets. The GDI stand-in does not tell a metafile's context from a
    // memory one, so a metafile gets the screen's.
    bool IsFineOutput() const { return m_printing; }
    int NumColors() const { return m_numColors; }
    LvLegendData* GetLegendData() const { return m_legend; }
    void SetLegendData(LvLegendData* legend) { m_legend = legend; }
    int AddLegendEntry(int kind, const LvBrushObj& brush, const LvPenObj& pen, const CStringW& text);

    // The axes the current data set maps through (set by the chart for each data set).
    LvAxisElem* xAxis = nullptr;
    LvAxisElem* yAxis = nullptr;
    LvAxisElem* zAxis = nullptr;
    // Labels add their rectangles to the bounding box.
    bool includeLabels = true;

    COLORREF SetPenColor(COLORREF color);
    int SetPenStyle(int style);
    int SetPenWidth(int width);
    COLORREF SetFillColor(COLORREF color);
    int SetOutlineOnly(int v);
    int SetEffect(int k);
    int SetEffectOutside(int v);
    int GetPenStyle() const { return m_penStyle; }
    COLORREF GetFillColor() const { return m_fillColor; }

    int GetBoxState() const { return m_boxState; }
    void SetBoxState(int state) { m_boxState = state; }
    const LvWBox& GetBox() const { return m_box; }
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    int GetFigureCount() const { return static_cast<int>(m_figureStart.size()); }
    const std::vector<POINT>& GetPoints() const { return m_points; }
    int PixelsPerInch() const { return m_ppiX; }
    LvGraphicCanvas* GetCanvas() const { return m_canvas; }

private:
    void Flush();
    void ReleaseTools();
    bool IsOrientedOnScreen(const LvVec3d& a, const LvVec3d& b, const LvVec3d& c) const;
    void DrawFace(const LvVec3d& p0, const LvVec3d& p1, const LvVec3d& p2, const LvVec3d& p3, COLORREF fill);
    // The buffered points as an axis-parallel rectangle: true with its bounds.
    bool BufferIsRectangle() const;

    LvGraphicCanvas* m_canvas;
    HDC m_dc;
    int m_ppiX = 96;
    int m_ppiY = 96;
    bool m_pathEscapes = false;
    bool m_printing = false;
    // NUMCOLORS of a printer, -1 on other devices.
    int m_numColors = -1;
    bool m_transparentBk = true;
    std::vector<POINT> m_points;
    std::vector<int> m_figureStart;
    std::vector<POINT> m_savedPoints;
    std::vector<int> m_savedFigureStart;
    HPEN PenHandle() const { return m_canvasPen != nullptr ? m_canvasPen->Handle() : nullptr; }
    HBRUSH BrushHandle() const { return m_canvasBrush != nullptr ? m_canvasBrush->Handle() : nullptr; }

    LvCanvasPen* m_canvasPen = nullptr;
    LvCanvasBrush* m_canvasBrush = nullptr;
    std::vector<LvCanvasPen*> m_cachedCanvasPens;
    std::vector<LvCanvasBrush*> m_cachedCanvasBrushes;
    COLORREF m_penColor = 0;
    int m_penStyle = PS_SOLID;
    int m_penWidth = 0;
    bool m_penDirty = true;
    int m_outlineOnly = 0;
    COLORREF m_fillColor = RGB(255, 255, 255);
    bool m_brushDirty = true;
    COLORREF m_shadowColor = RGB(192, 192, 192);
    int m_effect = 0;
    int m_effectOutside = 0;
    LvProjection m_projection;
    int m_boxState = 0;
    LvWBox m_box;
    LvLegendData* m_legend = nullptr;
};
