// Data sets, series and points: the three levels of a chart's values. Each level makes the level
// below through the class object of the type it holds, keeps counted references to its children
// and gives each a plain back-pointer, cleared when the parent goes. Also the legend entries a draw
// collects and the value-extent accumulator.
#pragma once

#include "plotter/path.h"

#include <vector>

struct tagDPOINT3D {
    double x = 0.0, y = 0.0, z = 0.0;
};

class LvSeriesElem;
class LvPointElem;
class LvPlotAreaElem;
class LvChartElem;

class LvDataElem : public LvNodeElem {
public:
    static constexpr int kSeriesBlock = 10;

    // A series with one reference for the caller (the list holds another), or null with the reason
    // in error when given.
    virtual LvSeriesElem* CreateSeriesElem(const CStringW& name, LvGraphicCanvas* canvas, CStringW* error);
    // With a reference for the caller, or null.
    virtual LvElementCls* GetSeriesClass();
    virtual int GetSeriesType() const = 0;
    // False (both zero) when the data set has no extent.
    virtual int GetValueExtent(tagDPOINT3D* minimum, tagDPOINT3D* maximum);
    virtual int Get2dHorizontalSlotCount() const { return 0; }
    virtual int Get2dVerticalSlotCount() const { return 0; }

    bool IsDataNode() const override { return true; }
    const std::vector<LvSeriesElem*>& GetSeriesList() const { return m_series; }
    int GetVisibleSeriesCount() const;
    // Appends the visible series with a reference each when list is given; answers their count.
    int GetVisibleSeriesList(std::vector<LvSeriesElem*>* list) const;
    int GetXAxisId() const { return m_xAxisId; }
    int GetYAxisId() const { return m_yAxisId; }
    int GetZAxisId() const { return m_zAxisId; }
    void SetAxisIds(int x, int y, int z) {
        m_xAxisId = x;
        m_yAxisId = y;
        m_zAxisId = z;
    }
    LvPlotAreaElem* GetPlotArea() const;
    // The plot area's mapping applied to a copy of the point.
    LvVec3d MapPoint(LvPath& path, const LvVec3d& point) const;

protected:
    ~LvDataElem() override;
    void OnFinalRelease() override;

private:
    std::vector<LvSeriesElem*> m_series;
    int m_xAxisId = 0, m_yAxisId = 0, m_zAxisId = 0;
    LvElementCls* m_seriesClass = nullptr;
};

class LvBarData : public LvDataElem {
public:
    // 1 to 100 stored (answer 1); other values answer 0 and change nothing.
    virtual int SetBarWidthPct(int pct);
    int GetBarWidthPct() const { return m_barWidthPct; }

protected:
    int m_barDepthPct = 75;
    int m_barWidthPct = 75;
    LvSFEnum m_barOption{1};
};

class LvSeriesElem : public LvElement {
public:
    virtual LvPointElem* CreatePointElem(const CStringW& name, LvGraphicCanvas* canvas, CStringW* error);
    virtual LvElementCls* GetPointClass();
    virtual int GetPointType() const = 0;
    virtual int GetSeriesOption() const = 0;
    virtual bool GetLabelText(CStringW& out) const = 0;
    virtual void DetachDataSet() { m_data = nullptr; }

    LvDataElem* GetDataSet() const { return m_data; }
    const std::vector<LvPointElem*>& GetPointList() const { return m_points; }
    int GetVisiblePointCount() const;

protected:
    friend class LvDataElem;
    ~LvSeriesElem() override;
    void OnFinalRelease() override;
    // Empties the point list (releasing each point) and refills it in the order given, each
    // point counted again.
    void ReplacePoints(const std::vector<LvPointElem*>& order);

private:
    LvDataElem* m_data = nullptr;
    std::vector<LvPointElem*> m_points;
    LvElementCls* m_pointClass = nullptr;
};

class LvPointElem : public LvElement {
public:
    virtual int GetHorizontalSlot() const = 0;
    virtual int GetVerticalSlot() const = 0;
    virtual bool GetLabelText(CStringW& out) const = 0;
    virtual void DetachSeries() { m_series = nullptr; }
    LvSeriesElem* GetSeries() const { return m_series; }

private:
    friend class LvSeriesElem;
    LvSeriesElem* m_series = nullptr;
};

struct LvLegendEntry {
    int kind = 0;
    CStringW text;
    LvBrushObj brush;
    LvPenObj pen;
    // The same kind and text in the same colours, as nested pies repeat their slices.
    bool Repeats(int otherKind, const CStringW& otherText, const LvBrushObj& otherBrush, const LvPenObj& otherPen) const {
        return kind == otherKind && text == otherText && brush.ForegroundColor() == otherBrush.ForegroundColor() &&
               pen.Color() == otherPen.Color();
    }
};

class LvLegendData {
public:
    static constexpr int kMaxEntries = 128;
    // The index of the new entry, or -1 when the legend is full.
    int AddLegendEntry(int kind, const LvBrushObj& brush, const LvPenObj& pen, const CStringW& text);
    const std::vector<LvLegendEntry>& Entries() const { return m_entries; }
    // The additions refused when the legend was full that repeat no entry it holds, so that a
    // legend can say how many it leaves out.
    int RefusedEntries() const { return m_refused; }

private:
    std::vector<LvLegendEntry> m_entries;
    int m_refused = 0;
};

// The running extent of the points visited: their two corners ordered per axis.
struct tagVALUEEXTENT {
    tagDPOINT3D minimum;
    tagDPOINT3D maximum;
    int count = 0;
};
int AccumulateValueExtent(const tagDPOINT3D& a, const tagDPOINT3D& b, tagVALUEEXTENT& extent);
