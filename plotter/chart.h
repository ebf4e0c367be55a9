// The chart element, root of a chart: it makes and finds its axes, data sets and plot area, scales
// the axes from the data and draws everything in order; and the plot area, which owns the chart's
// view, its frame, walls and floor, and maps data points into the unit cube.
#pragma once

#include "plotter/axis.h"
#include "plotter/data.h"

class LvRenderObject;
class LvLegendElem;

class LvPlotAreaElem : public LvNodeElem {
public:
    LvPlotAreaElem();

    bool SetLayout(int layout);
    int GetLayout() const { return m_layout; }
    void SetDefaultRotation() override;
    bool GetObjectPosition(tagOBJPOS* out) const override;
    bool SetObjectPosition(const tagOBJPOS* in) override;
    int DoDraw(LvPath& path) override;
    int GetType() const override { return -1; }
    LvPlotAreaElem* GetPlotArea() const override { return const_cast<LvPlotAreaElem*>(this); }

    bool SetShadedFrame(bool shaded);
    bool SetFrameThickness(std::int16_t thickness);
    bool SetShowWalls(bool show);
    bool GetShowWalls() const { return m_showWalls.Value(); }
    void ApplyView(LvPath& path) const;
    bool IsInsideGraphBox(const LvVec3d& p) const;
    // Flat layouts (1 and 4) cut what is drawn between the two to the graph box; others do nothing.
    void BeginGraphClip(LvPath& path) const;
    void EndGraphClip(LvPath& path) const;
    void GetFrameExtent(LvVec3d& lo, LvVec3d& hi) const;
    void GetPlainFrameBox(double zTop, double zBottom, LvVec3d& lo, LvVec3d& hi) const;
    void GetThickFrameBox(double zTop, double zBottom, LvVec3d& lo, LvVec3d& hi) const;
    int GetHorizontalSlotOffset(const LvDataElem* data) const;
    int GetVerticalSlotOffset(const LvDataElem* data) const;
    void MapDataPoint(const LvPath& path, LvVec3d& point) const;
    void UpdateGraphBox(const LvPath& path);
    bool IsFrameDrawn() const { return m_showFrame.Value() && m_wallMode.Value() != 0; }
    bool IsDeepLayout() const { return m_layout == 2 || m_layout == 6; }
    bool AxisScalesValid() const { return m_scalesValid; }
    void SetAxisScalesValid(bool valid) { m_scalesValid = valid; }

    bool GetPropertyInfo(LvPropertyInfoDLP*) override { return false; }
    bool SetPropertyEx(LvPropertyContext*, const CStringW&, std::int32_t, const LvFieldVariant&) override { return false; }
    bool GetProperty(std::int32_t, LvFieldVariant&) override { return false; }

    // The view of a layout inside a twips rectangle {x1, y1 (lower edge), x2, y2}, or the
    // 6 by 4 inch area when rect is null.
    static void PlaceView(int layout, const RECT* rect, tagOBJPOS& view);
    static void FitView(const RECT& rect, tagOBJPOS& view, int a, int b, int c);

    // The plotted region in world units: x, y and z minimum and maximum.
    double graphBox[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
    LvSFFloat wallSize{120.0};
    LvSFBool axesInFront{false};
    LvSFBool lighting{true};
    LvSFBool m_showFrame{true};
    LvSFBool showFloor{true};
    LvBrushObj frameBrush{RGB(224, 224, 224), true};
    LvPenObj framePen{RGB(0, 0, 0), 0, 0};
    LvSFEnum m_wallMode{1};

private:
    void DrawFlatFrame(LvPath& path);
    void DrawBoxFrame(LvPath& path);
    void DrawBarFrame(LvPath& path);
    void IncludeGraphRect(LvPath& path) const;
    bool BuildShadedWalls(LvPath& path, LvRenderObject& list, double zTop, double zBottom);

    int m_layout = 1;
    LvSFBool m_showWalls{true};
    bool m_scalesValid = false;
};

class LvChartElem : public LvGroupElem {
public:
    virtual LvDataElem* CreateDataElem(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error);
    virtual LvAxisElem* CreateAxisElem(int type, const CStringW& name, LvGraphicCanvas* canvas, CStringW* error);
    virtual void PerformDraw(HDC dc);
    virtual bool CreatePlotArea(int layout, bool showFrame);

    LvChartElem* GetChartGroup() const override { return const_cast<LvChartElem*>(this); }
    LvPlotAreaElem* GetPlotArea() const override;
    LvDataElem* GetData(int index) const;
    int GetDataCount() const;
    LvAxisElem* GetAxis(int index) const;
    int GetAxisCount() const;
    LvAxisElem* GetValueAxis(int index) const;
    LvAxisElem* GetAlignedAxis(int alignment, int index) const;
    int GetAlignedAxisCount(int alignment) const;
    int GetAlignedAxisNum(const LvAxisElem* axis) const;
    // Appends each axis with a reference when list is given; answers the count.
    int GetAxisList(std::vector<LvAxisElem*>* list) const;
    LvDataElem* IsAxisUsed(const LvAxisElem* axis) const;

    void InitAxes(LvPath& path) const;
    void SelectAxis(LvPath& path, int alignment, int index) const;
    void SelectAxes(LvPath& path, const LvDataElem* data);
    void GetAxisExtent(const LvPath& path, double* xmin, double* ymin, double* zmin, double* xmax, double* ymax,
                       double* zmax) const;
    void ScaleAxes(LvPath& path);
    void InvalidateAxisScales();
    bool UpdatePlotAreaPosition(HDC dc);
    void InvalidateSize() { m_sizeValid = false; }
    bool IsSizeValid() const { return m_sizeValid; }
    const LvWBox& GetPlacementBox() const { return m_placement; }
    bool GetObjectPosition(tagOBJPOS* out) const override;
    int DoDraw(LvPath& path) override;
    void ComputeSize(LvPath& path, LvWBox* box, bool flag);
    const LvLegendData& GetLegendData() const { return m_legend; }
    // The first legend child, or the chart's own legend while ShowLegend is set; null otherwise.
    LvLegendElem* GetDrawnLegend();
    int GetLegendCount() const;
    // The index-th child that is a legend, or null.
    LvNodeElem* GetLegend(int index) const;
    // The device boxes of the labels and titles drawn so far in this draw, so that one axis's label
    // keeps off another's where the axes meet and the legend off them all; emptied as each draw begins.
    struct PlacedLabel {
        const void* owner;  // the element that drew it
        RECT box;
    };
    std::vector<PlacedLabel>& PlacedLabels() { return m_placedLabels; }
    // Where axis labels may stand on dc: its picture, less the room kept for the legend at the right.
    RECT GetLabelRoom(HDC dc) const;

    double m_axisMin[3] = {0, 0, 0};
    double m_axisMax[3] = {0, 0, 0};

protected:
    ~LvChartElem() override;
    // Sets the placement box from Location, Width and Height (host units) through the context;
    // false without a location.
    bool PlaceFromLocation(LvPropertyContext* context);
    bool SetSize(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value,
                 LvSFFloat& field);

    LvSFVec2 m_location;
    LvSFFloat m_width{4.0};
    LvSFFloat m_height{3.0};
    LvSFBool m_showLegend{false};
    bool m_sizeValid = false;
    LvWBox m_placement;
    LvLegendData m_legend;

private:
    void PlaceLegend(LvLegendElem& legend, HDC dc);
    // The most the legend may take: less than half the chart's box across, so that the plot can
    // always leave it its room, and the picture's height.
    SIZE LegendRoom(const LvLegendElem& legend, HDC dc) const;

    LvLegendElem* m_ownLegend = nullptr;  // counted; not a child
    int m_legendReserve = 0;              // device units kept free at the right of the chart's box
    RECT m_deviceBox{0, 0, 0, 0};         // the chart's box on the device at the last placement
    std::vector<PlacedLabel> m_placedLabels;
};
