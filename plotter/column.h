// The 3-D column chart: one row of columns per visible series, one column per point, each a box
// as tall as its value, drawn from the far end of the plot to the near one.
#pragma once

#include "plotter/chart.h"

class LvXYZColChartElem : public LvChartElem {
public:
    bool AfterCreate() { return CreatePlotArea(6, false); }
    void GetPropertyFields(LvFieldVector& fields) override;
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    bool GetProperty(std::int32_t id, LvFieldVariant& out) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;
    double GetDepthWorld() const { return m_depthWorld; }
    bool HasLightSource() const { return m_lightSource.Value(); }

private:
    LvSFFloat m_depth{3.0};
    LvSFBool m_lightSource{true};
    double m_depthWorld = 0;
};

// What the walk hands each column.
struct tagCOLUMNINFO {
    std::int32_t pointIndex = 0;
    std::int32_t pointsDone = 0;
    std::int32_t seriesIndex = 0;
    std::int32_t seriesDone = 0;
    std::uint16_t flags = 0;
    double xLow = 0, seriesLow = 0, valueLow = 0;
    double xHigh = 0, seriesHigh = 0, valueHigh = 0;
};
using LvColumnCallback = int (*)(const tagCOLUMNINFO*, void* context);

// The layout of columns along one axis: width, per-series shift, a spare value, offset, a spare value.
struct tagCOLUMNLAYOUT {
    double width = 0, shift = 0, third = 0, offset = 0, fifth = 0;
};

class LvXYZColData : public LvBarData {
public:
    static constexpr int kSeriesType = ELEM_XYZCOL_SERIES_3D;
    int GetSeriesType() const override { return kSeriesType; }
    int SetBarDepthPct(int pct);
    int GetBarDepthPct() const { return m_barDepthPct; }
    int GetValueExtent(tagDPOINT3D* minimum, tagDPOINT3D* maximum) override;
    int DoDraw(LvPath& path) override;
    // Walks the columns; the callback's last answer (the column count without a callback), 0 when
    // there is nothing to walk or a callback answered 0. A series shorter than the first visible one
    // gives only its own points.
    int ForEachColumn(bool reversePoints, bool reverseSeries, LvColumnCallback callback, void* context) const;
    void GetColumnLayout(tagCOLUMNLAYOUT& category, tagCOLUMNLAYOUT& series) const;
};

class LvXYZColSeries3dElem : public LvSeriesElem {
public:
    LvXYZColSeries3dElem() = default;
    static constexpr int kPointType = ELEM_XYZCOL_POINT_3D;
    int GetPointType() const override { return kPointType; }
    int GetSeriesOption() const override { return 0; }
    bool GetLabelText(CStringW& out) const override {
        out = m_label.Value();
        return true;
    }
    void GetPropertyFields(LvFieldVector& fields) override;
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;

private:
    LvSFString m_label;
    LvSFPercentage m_widthPct{0.75};
};

class LvXYZCol3dElem : public LvPointElem {
public:
    int GetHorizontalSlot() const override { return 0; }
    int GetVerticalSlot() const override { return 0; }
    bool GetLabelText(CStringW& out) const override {
        out = m_label.Value();
        return true;
    }
    double GetValue() const { return m_value.Value(); }
    const LvBrushObj& FillStyle() const { return m_fillStyle; }
    const LvPenObj& LineStyle() const { return m_lineStyle; }
    void GetPropertyFields(LvFieldVector& fields) override;
    bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id, const LvFieldVariant& value) override;
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;

private:
    LvSFFloat m_value{0.0};
    LvSFString m_label;
    LvSFPercentage m_widthPct{0.0};
    LvBrushObj m_fillStyle{RGB(192, 192, 192), true};
    LvPenObj m_lineStyle{RGB(0, 0, 0), 0, 0};
    LvSFFloat m_labelDistance{0.0};
    LvFontObj m_labelFont{1, 10.0};
    double m_labelDistanceWorld = 0;
};

LvElementCls* NewColumnCls(int type);
