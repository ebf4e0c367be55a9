// A small polygon renderer for solids whose faces hide each other: vertices projected once when
// added, polygons with their own fill and pen, sorted back to front, overlaps repaired, shaded by
// orientation when lighting is on, outlined only along the edges a polygon lists.
#pragma once

#include "plotter/path.h"

#include <string>
#include <utility>
#include <vector>

struct tagRENDERVERTEX {
    double x = 0.0, y = 0.0, z = 0.0;
    std::int32_t devX = 0, devY = 0, depth = 0;
};

// The fill and outline of a polygon; a polygon without a brush is white, a pen of style PS_NULL
// draws no outline.
struct LvRenderTools {
    bool hasBrush = false;
    COLORREF brushColor = RGB(255, 255, 255);
    bool hasPen = false;
    COLORREF penColor = 0;
    int penStyle = PS_SOLID;
};

// The tools of a brush and pen description.
LvRenderTools RenderToolsOf(const LvBrushObj& brush, const LvPenObj& pen);

struct tagRENDERPOLYGON {
    LvRenderTools tools;
    std::uint16_t flags = 0;  // bit 0 filled, bit 1 no edge list, bit 2 normal valid, bit 3 repair mark
    std::int32_t number = 0;
    std::int32_t firstVertex = 0;
    std::int32_t firstEdge = 0;
    std::int16_t vertexTotal = 0;
    std::int16_t edgeTotal = 0;
    float normalX = 0.0f, normalY = 0.0f, normalZ = 0.0f;
};

struct tagLIGHTSOURCE {
    double directionX = 0.0, directionY = 0.0, directionZ = 0.0;
    double ambient = 0.0, diffuse = 0.0, specular = 0.0;
    std::int32_t exponent = 1;
};

class LvRenderObject {
public:
    LvRenderObject() = default;
    virtual ~LvRenderObject() = default;

    void ResetRenderList();
    bool SetLighting(LvPath& path, const tagLIGHTSOURCE& light);
    bool AddVertices(LvPath& path, const double (*xyz)[3], int count);
    bool AddPolygon(LvPath& path, const std::int32_t* numbers, int count, const std::int32_t* edges, int edgeCount,
                    const LvRenderTools& tools, std::uint8_t filled, bool cull);
    bool GetVertex(int number, tagRENDERVERTEX& out) const;
    bool DrawRenderList(LvPath& path);
    bool AddBox(LvPath& path, double x1, double y1, double z1, double x2, double y2, double z2,
                const LvRenderTools& tools, int flags);
    // Solids of pie slices. Angles are radians from +y towards +x; segments is the facet count of a
    // full turn. flags is both the filled byte and the cull switch of every polygon.
    bool AddWedge(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth, double start,
                  double sweep, const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments);
    bool AddRingWedge(LvPath& path, double cx, double cy, double z, double innerRx, double innerRy, double rx,
                      double ry, double depth, double start, double sweep, const LvRenderTools& cap,
                      const LvRenderTools& side, int flags, int segments);
    bool AddWedgeWithBevel(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                           double start, double sweep, bool bevelSliceEdges, const LvRenderTools& cap,
                           const LvRenderTools& side, int flags, int segments);
    bool AddCylinder(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                     const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments);
    bool AddCylinderWithBevel(LvPath& path, double cx, double cy, double z, double rx, double ry, double depth,
                              const LvRenderTools& cap, const LvRenderTools& side, int flags, int segments);
    int VertexCount() const { return static_cast<int>(m_vertices.size()); }

    COLORREF ShadeColor(const tagRENDERPOLYGON& polygon) const;
    bool IsLightingOn() const { return m_lightingOn; }
    const std::vector<tagRENDERPOLYGON>& Polygons() const { return m_polygons; }
    // The polygons in the order they are painted, with their depth range and projected points, as
    // text (one line a polygon).
    std::string DumpGeometry() const;

    void SortByDepth();
    void RepairOverlaps();
    bool IsInFrontOf(const tagRENDERPOLYGON& a, const tagRENDERPOLYGON& b) const;

private:
    // One polygon of relative vertex numbers, with its edge list (null for none).
    bool AddFace(LvPath& path, std::int32_t base, std::initializer_list<int> numbers, const std::vector<int>* edges,
                 const LvRenderTools& tools, int flags);
    bool AddFace(LvPath& path, std::int32_t base, const std::vector<int>& numbers, const std::vector<int>* edges,
                 const LvRenderTools& tools, int flags);

    struct Extent {
        int minX, minY, minDepth, maxX, maxY, maxDepth;
    };
    bool GetPolygonExtent(const tagRENDERPOLYGON& polygon, Extent& out) const;
    // Vertex numbers of polygon, those that name a vertex.
    std::vector<tagRENDERVERTEX> PolygonVertices(const tagRENDERPOLYGON& polygon) const;
    void DrawPolygons(LvPath& path);
    // Q's depth at device point (x, y); false for a degenerate polygon.
    static bool DepthAtPoint(const std::vector<tagRENDERVERTEX>& q, int x, int y, int& depth);
    // Up to 4 vertices of P inside Q on the screen: (P's depth there, Q's depth there).
    static std::vector<std::pair<int, int>> FindEnclosedVertices(const std::vector<tagRENDERVERTEX>& p,
                                                                 const std::vector<tagRENDERVERTEX>& q);

    bool m_lightingOn = false;
    double m_lightX = 0.0, m_lightY = 0.0, m_lightZ = 0.0;
    double m_ambient = 0.0, m_diffuse = 0.0, m_specular = 0.0;
    std::int32_t m_exponent = 1;
    std::vector<tagRENDERVERTEX> m_vertices;
    std::vector<tagRENDERPOLYGON> m_polygons;
    std::vector<std::int32_t> m_vertexNumbers;
    std::vector<std::int16_t> m_edgeNumbers;
};
