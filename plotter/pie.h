// Pie charts: the two- and three-dimensional pie chart elements with their properties and
// validation, the pie data sets that lay one or several pies out (a matrix or nested rings) and
// drive their drawing, and the pies and slices themselves: slice angles, explosion, flat wedges or
// solids through the render list, titles and labels with leader lines and overlap avoidance.
#pragma once

#include "plotter/chart.h"
#include "plotter/label.h"
#include "plotter/renderlist.h"

class LvPieElem;

class LvPieChartElem : public LvChartElem {
public:
    enum { kFirstOnly = 0, kNestPies = 1, kPieMatrix = 2 };
    LvPieChartElem();
    bool IsClockwise() const { return m_clockwise.Value(); }
    double GetOffsetAngleDeg() const { return m_offsetAngleDeg.Value(); }
    bool IsSortSlices() const { return m_sortSlices.Value(); }
    long GetMultiSeries() const { return m_arrangement.Value(); }
    bool IsAvoidLabelOverlap() const { return m_avoidLabelOverlap.Value(); }
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;

protected:
    LvSFBool m_clockwise{true};
    LvSFFloat m_offsetAngleDeg{0.0};
    LvSFBool m_sortSlices{false};
    LvSFEnum m_arrangement{0};
    LvSFBool m_avoidLabelOverlap{false};
};

class LvPieChart2dElem : public LvPieChartElem {
public:
    bool AfterCreate() { return CreatePlotArea(4, false); }
    void GetPropertyFields(LvFieldVector& fields) override;
};

class LvPieChart3dElem : public LvPieChartElem {
public:
    enum { kBevelNone = 0, kOuterEdge = 1, kSliceEdges = 2 };
    LvPieChart3dElem();
    bool AfterCreate() { return CreatePlotArea(5, false); }
    void GetPropertyFields(LvFieldVector& fields) override;
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;
    double GetDepthPct() const { return m_depthPct.Value(); }
    long GetBevel() const { return m_bevel.Value(); }
    bool HasDonutHole() const { return m_donutHole.Value(); }
    bool IsAutoStepPieHeights() const { return m_autoStepPieHeights.Value(); }
    bool IsAutoStepSliceHeights() const { return m_autoStepSliceHeights.Value(); }
    bool HasLightSource() const { return m_lightSource.Value(); }

private:
    LvSFPercentage m_depthPct{0.1};
    LvSFEnum m_bevel{0};
    LvSFBool m_donutHole{false};
    LvSFBool m_autoStepPieHeights{false};
    LvSFBool m_autoStepSliceHeights{false};
    LvSFBool m_lightSource{true};
};

class LvPieData;

// What one draw of a pie data set hands to its pies and slices.
struct LvPieDrawing {
    explicit LvPieDrawing(LvPieData& data);
    virtual ~LvPieDrawing();
    LvLabel label;
    LvPieData* data;
    bool clockwise = true;
    bool slicesPass = false;
    bool labelsPass = false;
    bool nestPies = false;
    bool failed = false;
    // Bodies first, labels and titles after in a pass of their own, so that no pie drawn later
    // covers the labels of one drawn before it.
    bool deferLabels = false;
    std::vector<LvPieElem*> pies;
    // The device rectangles of the labels drawn so far (2-D: of this pie), which titles keep clear of.
    std::vector<RECT> placedLabels;
    // 3-D
    bool is3d = false;
    LvRenderObject render;
    bool hasBevel = false;
    bool sliceEdgeBevel = false;
    bool collectAll = false;
    bool secondPass = false;
    bool autoStepSliceHeights = false;
    bool OverlapsAny(const RECT& r) const;
    void SortPiesByDepth(const LvPath& path);
};

class LvPieData : public LvDataElem {
public:
    int DoDraw(LvPath& path) override;
    LvPieChartElem* GetPieChart() const { return dynamic_cast<LvPieChartElem*>(GetGroup()); }
    bool IsSortSlices() const;
    bool IsNestPies() const;
    // OffsetAngleDeg in radians, with the family's constant for a full turn.
    double GetOffsetAngle() const;
    virtual bool Is3d() const = 0;

protected:
    int m_sizePct = 100;
};

class LvPie2dData : public LvPieData {
public:
    static constexpr int kSeriesType = ELEM_PIE_SERIES_2D;
    int GetSeriesType() const override { return kSeriesType; }
    bool Is3d() const override { return false; }
};

class LvPie3dData : public LvPieData {
public:
    static constexpr int kSeriesType = ELEM_PIE_SERIES_3D;
    int GetSeriesType() const override { return kSeriesType; }
    bool Is3d() const override { return true; }
    LvPieChart3dElem* Get3dChart() const { return dynamic_cast<LvPieChart3dElem*>(GetGroup()); }
};

class LvSliceElem;

class LvPieElem : public LvSeriesElem {
public:
    LvPieElem();
    int GetSeriesOption() const override { return 0; }
    bool GetLabelText(CStringW& out) const override {
        out = m_title.Value();
        return true;
    }
    void GetPropertyFields(LvFieldVector& fields) override;
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override { return id == 6 ? &m_titleFont : nullptr; }
    void OnPropertiesComplete(LvPropertyContext* context) override;

    bool DrawPie(LvPath& path, LvPieDrawing& drawing);
    bool SortSlicesByValue();
    double GetMaxSeparation() const;
    virtual void LayoutSlices(LvPieDrawing& drawing);
    virtual bool DrawSlices(LvPath& path, LvPieDrawing& drawing);
    bool DrawSliceLabels(LvPath& path, LvPieDrawing& drawing);
    // The title's anchor, `beyond` (world units) further out than the pie's edge.
    void GetTitleAnchor(LvPath& path, double beyond, int* x, int* y, int* hcode, int* vcode) const;
    int GetTitleDistanceDP() const;
    // World room that the title and the labels outside the slices take beside the pie: top,
    // bottom, left, right; above and below only on the flat plot, whose y is the device's.
    void GetTextRoom(LvPath& path, LvLabel& label, bool flat, double room[4]) const;
    // The visible slices in list order.
    std::vector<LvSliceElem*> VisibleSlices() const;

    double centreX = 0, centreY = 0, centreZ = 0;
    double radiusX = 0.5, radiusY = 0.5;
    double startAngle = 0;
    // The sum of the visible slices' values taken as shares of valueScale, the largest of them (1
    // when none is above 0): total × valueScale is the sum, which a double need not hold.
    double total = 0;
    double valueScale = 1;
    double innerRadiusX = 0, innerRadiusY = 0;
    double depth = 0.1;

protected:
    LvSFString m_title;
    LvFontObj m_titleFont{1, 12.0};
    LvSFFloat m_titleDistance{0.0};
    LvSFEnum m_titleLocation{0};
    tagTEXTFORMAT m_titleFormat;
    double m_titleDistanceWorld = 0;
    // The bodies of the visible slices in the slices pass; false (failed set) at the first that fails.
    bool DrawSliceBodies(LvPath& path, LvPieDrawing& drawing);
};

class LvPie2dElem : public LvPieElem {
public:
    static constexpr int kPointType = ELEM_PIE_SLICE_2D;
    int GetPointType() const override { return kPointType; }
};

class LvPie3dElem : public LvPieElem {
public:
    static constexpr int kPointType = ELEM_PIE_SLICE_3D;
    int GetPointType() const override { return kPointType; }
    void LayoutSlices(LvPieDrawing& drawing) override;
    bool DrawSlices(LvPath& path, LvPieDrawing& drawing) override;
};

// LabelType: the listed Internal and External, and 3 (external with a leader line) as well.
class LvSFLabelTypeEnum : public LvSFEnum {
public:
    explicit LvSFLabelTypeEnum(long v) : LvSFEnum(v) {}
    bool IsLegal(long v) const override { return v >= 1 && v <= 3; }
};

class LvSliceElem : public LvPointElem {
public:
    enum { kInternal = 1, kExternal = 2, kExternalLeader = 3 };
    LvSliceElem();
    int GetHorizontalSlot() const override { return m_slot[2]; }
    int GetVerticalSlot() const override { return m_slot[0]; }
    bool GetLabelText(CStringW& out) const override {
        out = m_label.Value();
        return true;
    }
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;
    double GetValue() const { return m_value.Value(); }
    double GetSeparation() const { return std::max(0.0, m_separationPct.Value()); }
    // A negative value gets no share of the pie, and so no label either; a zero one keeps its label.
    bool TakesNoPart() const { return sweep <= 0 && m_value.Value() < 0; }
    const LvBrushObj& FillStyle() const { return m_fillStyle; }
    const LvPenObj& LineStyle() const { return m_lineStyle; }
    virtual bool DrawSlice(LvPath& path, LvPieDrawing& drawing, double total, int count) = 0;
    int GetLabelDistanceDP() const;
    // The device size of the label outside the slice with its distance; 0, 0 for none or one inside.
    SIZE MeasureOuterLabel(LvPath& path, LvLabel& label) const;

    double startAngle = 0, sweep = 0;
    double centreX = 0, centreY = 0, centreZ = 0;
    double radiusX = 0.5, radiusY = 0.5;
    double innerRadiusX = 0, innerRadiusY = 0;

protected:
    // Sets the label's text, font and placement for the labels pass; false for an empty label.
    bool PrepareLabel(LvPath& path, LvPieDrawing& drawing, int ax, int ay, int hcode, int vcode);

    LvSFFloat m_value{0.0};
    LvSFString m_label;
    LvSFPercentage m_separationPct{0.0};
    LvBrushObj m_fillStyle{RGB(255, 255, 255), true};
    LvPenObj m_lineStyle{RGB(0, 0, 0), 0, 0};
    LvSFLabelTypeEnum m_labelType{kExternal};
    LvSFFloat m_labelDistance{0.0};
    LvFontObj m_labelFont{1, 10.0};
    tagTEXTFORMAT m_labelFormat;
    int m_slot[4] = {0, 0, 0, 0};
    double m_labelDistanceWorld = 0;
};

class LvSlice2dElem : public LvSliceElem {
public:
    void GetPropertyFields(LvFieldVector& fields) override;
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override;
    bool DrawSlice(LvPath& path, LvPieDrawing& drawing, double total, int count) override;
    void GetLabelAnchor(LvPath& path, const LvPieDrawing& drawing, int* x, int* y, int* vcode, int* hcode) const;
};

class LvSlice3dElem : public LvSliceElem {
public:
    void GetPropertyFields(LvFieldVector& fields) override;
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override;
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    bool DrawSlice(LvPath& path, LvPieDrawing& drawing, double total, int count) override;
    void GetLabelAnchor(LvPath& path, const LvPieDrawing& drawing, int* x, int* y, int* vcode, int* hcode) const;
    double height = 0;

private:
    LvSFPercentage m_heightPct{0.0};
    LvSFPercentage m_elevationPct{0.0};
    LvSFColor m_shadowColor{RGB(127, 127, 127)};
};

// The class objects of the eight pie types.
LvElementCls* NewPieCls(int type);
