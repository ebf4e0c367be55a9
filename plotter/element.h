// The chart element model: counted elements that are property targets, nodes of the drawn scene,
// groups of nodes, the element type enumeration and the position record.
//
// Ownership runs downwards and is counted (a group holds each child, every element its class
// object); links upwards are plain pointers that the owner clears when it lets a child go.
#pragma once

#include "platform/chartfamily/canvas.h"
#include "platform/chartfamily/properties.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <vector>

enum LeElementType : int {
    ELEM_BAR_CHART_2D = 1,
    ELEM_COLUMN_CHART_2D = 2,
    ELEM_LINE_CHART_2D = 3,
    ELEM_PIE_CHART_2D = 4,
    ELEM_AREA_CHART_2D = 5,
    ELEM_PYRAMID_CHART_2D = 6,
    ELEM_BAR_CHART_3D = 101,
    ELEM_COLUMN_CHART_3D = 102,
    ELEM_LINE_CHART_3D = 103,
    ELEM_PIE_CHART_3D = 104,
    ELEM_AREA_CHART_3D = 105,
    ELEM_XYZCOL_CHART_3D = 106,
    ELEM_PYRAMID_CHART_3D = 107,
    ELEM_AXIS_XVALUE = 201,
    ELEM_AXIS_YVALUE = 202,
    ELEM_AXIS_ZVALUE = 203,
    ELEM_AXIS_XLABEL = 204,
    ELEM_AXIS_YLABEL = 205,
    ELEM_PIE_DATA_2D = 301,
    ELEM_PIE_DATA_3D = 302,
    ELEM_XYZCOL_DATA_3D = 303,
    ELEM_HBAR_DATA_2D = 304,
    ELEM_HBAR_DATA_3D = 305,
    ELEM_VBAR_DATA_2D = 306,
    ELEM_VBAR_DATA_3D = 307,
    ELEM_LINE_DATA_2D = 308,
    ELEM_LINE_DATA_3D = 309,
    ELEM_AREA_DATA_2D = 310,
    ELEM_AREA_DATA_3D = 311,
    ELEM_PYRAMID_DATA_2D = 312,
    ELEM_PYRAMID_DATA_3D = 313,
    ELEM_PIE_SERIES_2D = 401,
    ELEM_PIE_SERIES_3D = 402,
    ELEM_XYZCOL_SERIES_3D = 403,
    ELEM_HBAR_SERIES_2D = 404,
    ELEM_HBAR_SERIES_3D = 405,
    ELEM_VBAR_SERIES_2D = 406,
    ELEM_VBAR_SERIES_3D = 407,
    ELEM_LINE_SERIES_2D = 408,
    ELEM_LINE_SERIES_3D = 409,
    ELEM_AREA_SERIES_2D = 410,
    ELEM_AREA_SERIES_3D = 411,
    ELEM_PYRAMID_SERIES_2D = 412,
    ELEM_PYRAMID_SERIES_3D = 413,
    ELEM_PIE_SLICE_2D = 501,
    ELEM_PIE_SLICE_3D = 502,
    ELEM_XYZCOL_POINT_3D = 503,
    ELEM_HBAR_POINT_2D = 504,
    ELEM_HBAR_POINT_3D = 505,
    ELEM_VBAR_POINT_2D = 506,
    ELEM_VBAR_POINT_3D = 507,
    ELEM_LINE_POINT_2D = 508,
    ELEM_LINE_POINT_3D = 509,
    ELEM_AREA_POINT_2D = 510,
    ELEM_AREA_POINT_3D = 511,
    ELEM_PYRAMID_POINT_2D = 512,
    ELEM_PYRAMID_POINT_3D = 513,
};

// The name of a type, "!!! Error !!! bad LeElementType arg!!!" for any other value.
const char16_t* szGetLeElementTypeName(int type);

// Position of a node and view of a plot area; lengths in twips, angles in whole degrees.
struct tagOBJPOS {
    std::int16_t angle0 = 0;
    std::int16_t angle1 = 0;
    std::int16_t angle2 = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t distance = 0;  // viewing distance for perspective; 0 none
    std::int32_t scaleX = 0;
    std::int32_t scaleY = 0;
    std::int32_t scaleZ = 0;
    std::uint16_t flags = 0;    // bit 0 full 3-D view; bit 1 passed on to the projection
    bool operator==(const tagOBJPOS&) const = default;
};

class LvAddRefImpl {
public:
    LvAddRefImpl() = default;
    LvAddRefImpl(const LvAddRefImpl&) = delete;
    LvAddRefImpl& operator=(const LvAddRefImpl&) = delete;
    std::uint32_t AddRef() { return ++m_refs; }
    // The last release runs OnFinalRelease, then deletes the object.
    std::uint32_t Release();
    std::uint32_t RefCount() const { return m_refs; }

protected:
    virtual void OnFinalRelease() {}
    virtual ~LvAddRefImpl() = default;

private:
    std::uint32_t m_refs = 1;
};

class LvElementCls;
class LvGroupElem;
class LvPath;

class LvElement : public LvAddRefImpl, public LvPropertyTarget {
public:
    LvElement() = default;
    // Called once, right after construction, by the class object that makes the element.
    void Init(const CStringW& name, LvGraphicCanvas* canvas, LvElementCls* cls);
    const CStringW& GetName() const { return m_name; }
    LvGraphicCanvas* GetCanvas() const { return m_canvas; }
    bool IsVisible() const { return m_visible.Value(); }
    const LvWBox& WorldBox() const { return m_worldBox; }
    // With a reference added for the caller, or null.
    LvElementCls* GetClassObject() const;
    // The class object's element type; -1 without one.
    virtual int GetType() const;
    bool GetPropertyInfo(LvPropertyInfoDLP* list) override;
    LiClassInfo* GetClassInfoW() override;
    void GetPropertyFields(LvFieldVector& fields) override;

    // For a SetPropertyEx override: the id a name or id chooses; false for a dotted sub-object name
    // or an unknown one, which the base setter handles (and reports).
    bool ResolvePropertyId(const CStringW& name, std::int32_t id, std::int32_t& out);
    // A number (or, with percentage, a fraction) through GetClippedDouble into field; a value of
    // another kind is reported with expected.
    bool SetClippedField(LvPropertyContext* context, std::int32_t id, const LvFieldVariant& value, int rangeCode,
                         LvSFFloat* number, LvSFPercentage* fraction, LeFieldType expected);
    // A world length in twips on the canvas, at the path's resolution.
    int WorldDimToTwips(const LvPath& path, double length) const;
    // Device pixels of the canvas and twips, through world units and inches.
    LvSPoint DPtoTWIPS(const LvSPoint& device) const;
    LvSPoint TWIPStoDP(const LvSPoint& twips) const;

protected:
    ~LvElement() override;

    LvGraphicCanvas* m_canvas = nullptr;
    CStringW m_name;
    LvSFString m_toolTip;
    LvSFBool m_visible{true};
    LvWBox m_worldBox;
    LvElementCls* m_class = nullptr;
};

class LvChartElem;
class LvPlotAreaElem;

class LvNodeElem : public LvElement {
public:
    LvGroupElem* GetGroup() const { return m_parent; }
    // The chart the node belongs to (a chart answers itself); null when detached.
    virtual LvChartElem* GetChartGroup() const;
    // The plot area of that chart (a plot area answers itself); null without a chart.
    virtual LvPlotAreaElem* GetPlotArea() const;
    void DetachFromParent() { m_parent = nullptr; }
    virtual bool IsGroupNode() const { return false; }
    virtual bool IsAxisNode() const { return false; }
    virtual bool IsDataNode() const { return false; }
    virtual bool IsLegendNode() const { return false; }
    const tagOBJPOS& GetPosition() const { return m_position; }
    virtual bool GetObjectPosition(tagOBJPOS* out) const;
    virtual bool SetObjectPosition(const tagOBJPOS* in);
    virtual void SetDefaultRotation() {}
    bool GetBoundingRect(LvWBox* out) const;
    virtual void SetBoundingRect(const LvWBox& box) { m_boundingRect = box; }
    // 0 (nothing to draw) for a hidden node; otherwise loads the node's position into the path's
    // projection when it has one, starts a new bounding box and answers 1. Overrides call it first.
    virtual int DoDraw(LvPath& path);
    // Keeps what the path recorded since DoDraw as the node's bounding rect (device units).
    void SaveBoundingRect(LvPath& path);

protected:
    friend class LvGroupElem;
    LvGroupElem* m_parent = nullptr;
    tagOBJPOS m_position;
    LvWBox m_boundingRect;
};

class LvGroupElem : public LvNodeElem {
public:
    // Adds a counted child; a node that sits in another group is taken out of it first.
    bool AddChild(LvNodeElem* node);
    virtual void RemoveChild(LvNodeElem* node);
    virtual void RemoveAllChildren();
    const std::vector<LvNodeElem*>& GetChildren() const { return m_children; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Merges the rects of the visible children; false (box untouched) when there is none.
    bool ComputeBoundingRect(LvWBox* box) const;
    bool IsGroupNode() const override { return true; }
    void SetBoundingRect(const LvWBox& box) override;
    bool GetObjectPosition(tagOBJPOS* out) const override;
    bool SetObjectPosition(const tagOBJPOS* in) override;

protected:
    ~LvGroupElem() override;

private:
    std::vector<LvNodeElem*> m_children;
};
