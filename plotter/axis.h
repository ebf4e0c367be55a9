// Axis elements: automatic linear and logarithmic scaling, mapping of values onto the plot's unit
// cube (-0.5 to 0.5) and enumeration of major and minor ticks; the value and label axes.
#pragma once

#include "platform/chartfamily/numfmt.h"
#include "plotter/label.h"

#include <memory>

struct tagTICKINFO {
    double value = 0.0;
    double next = 0.0;   // the following tick of the same kind
    bool major = false;
    bool minor = false;
};

// Answers 0 to stop the enumeration.
using LvTickCallback = int (*)(const tagTICKINFO*, long);

// The frame of one axis drawing: where the axis starts, where it runs, and across the plot.
struct tagAXISPLANE {
    LvVec3d origin;
    LvVec3d axisVector;
    LvVec3d crossVector;
};

class LvAxisElem : public LvNodeElem {
public:
    // Enumerations stop after this many ticks: tiny host-set units would otherwise run for ever.
    static constexpr long kMaxTicks = 10000;

    int GetLocation() const { return location; }
    double GetOffset() const { return offset; }
    double GetStartPos() const { return startPos; }
    double GetLength() const { return length; }
    int GetMajorTickLength() const { return majorTickLength; }
    int GetMinorTickLength() const { return minorTickLength; }
    int GetScaling() const { return scaling; }
    bool GetAutoScaleMin() const { return autoScaleMin.Value(); }
    bool GetAutoScaleMax() const { return autoScaleMax.Value(); }
    bool GetAutoScaleMajor() const { return autoScaleMajor.Value(); }
    bool GetAutoScaleMinor() const { return autoScaleMinor.Value(); }
    double GetMinValue() const { return minValue.Value(); }
    double GetMaxValue() const { return maxValue.Value(); }
    double GetMajorUnit() const { return majorUnit.Value(); }
    double GetMinorUnit() const { return minorUnit.Value(); }
    int GetAxisKind() const { return axisKind; }
    int GetLabelPlacement() const { return labelPlacement; }
    bool IsReversed() const { return reversed.Value(); }
    bool ShowsMajorGrid() const { return showMajorGrid.Value(); }
    void SetValidMinMax(bool valid) { validMinMax = valid; }
    bool IsUsed() const { return used; }
    void MarkUsed(bool isUsed) { used = isUsed; }
    bool IsAxisNode() const override { return true; }

    void SetValueExtent(double lo, double hi);
    void SetLinearLimits();
    void SetLogLimits();

    double dMap(double value) const;
    double dMapAxisComponent(double value, bool clamp) const;
    void GetGraphExtent(double* lo, double* hi) const;

    // With a callback: the last callback result (1 when there was no tick); without: the tick count.
    virtual long EnumMajorTicks(LvTickCallback callback, long user) const;
    virtual long EnumMinorTicks(LvTickCallback callback, long user) const;
    long EnumMajorLinearTicks(LvTickCallback callback, long user) const;
    long EnumMinorLinearTicks(LvTickCallback callback, long user) const;
    long EnumMajorLogTicks(LvTickCallback callback, long user) const;
    long EnumMinorLogTicks(LvTickCallback callback, long user) const;

    virtual int GetAlignment() const = 0;
    virtual bool SetAxisKind(int kind) = 0;
    // The text of the tick at value into label; false when the tick has no text.
    virtual bool SetTickLabel(LvLabel& label, double value) = 0;
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override { return id == 9 ? &labelFont : nullptr; }
    void OnPropertiesComplete(LvPropertyContext* context) override;

    // Drawing: the axis records itself as the path's axis of its direction, then draws by direction.
    int DoDraw(LvPath& path) override;
    void DrawAxis(LvPath& path, const LvVec3d& origin, const LvVec3d& axisVector, const LvVec3d& crossVector);
    void DrawAxisLine(LvPath& path, const LvVec3d& origin, const LvVec3d& axisVector);
    // Tick marks and labels; the factors turn the cross vector into the tick vectors.
    void DrawScale(LvPath& path, const tagAXISPLANE* plane, double majorFactor, double minorFactor);
    // Grid lines of an extruded plot, across the depth of the floor or wall and across the back.
    void DrawExtrudedGrid(LvPath& path, double depth);
    void DrawXAxis(LvPath& path);
    void DrawYAxis(LvPath& path);
    void DrawZAxis(LvPath& path);
    void DrawGrid(LvPath& path, const LvVec3d& origin, const LvVec3d& gridVector);
    void OrientLabels(LvPath& path, const LvVec3d& origin, const LvVec3d& crossVector, tagBlockExtent& extent, int* hcode,
                      int* vcode, int* angle);
    double GetLabelHeight(const LvPath& path) const;
    int GetLabelDistanceDP() const;

    // The layout is the host's: it sets these directly.
    int axisKind = 0;
    int location = 0;
    double offset = 0.0;
    double startPos = -0.5;
    double length = 1.0;
    int scaling = 0;
    LvSFBool autoScaleMin{true};
    LvSFBool autoScaleMax{true};
    LvSFBool autoScaleMajor{true};
    LvSFBool autoScaleMinor{true};
    LvSFBool reversed{false};
    LvSFInt spare{0};
    LvSFFloat minValue{0.0};
    LvSFFloat maxValue{10.0};
    LvSFFloat majorUnit{2.0};
    LvSFFloat minorUnit{1.0};
    LvSFBool showAxisLine{true};
    LvSFBool showMajorGrid{true};
    LvSFBool showMinorGrid{false};
    LvSFBool showLabels{true};
    LvSFBool showMinorLabels{false};
    LvSFBool showMajorTicks{true};
    LvSFBool showMinorTicks{true};
    int tickStyle = 0;
    int majorTickLength = 120;
    int minorTickLength = 60;
    bool hideFirstLabel = false;
    bool hideLastLabel = false;
    bool staggerLabels = false;
    bool labelsBetweenTicks = false;
    int labelPlacement = 0;
    int labelOrientation = 0;
    LvSFFloat labelGap{0.05555555555555555};
    int labelInterval = 1;
    std::uint8_t axis3dStyle = 0;
    bool validMinMax = false;
    bool used = false;
    double labelDistance = 0.0;
    double dataMin = 0.0;
    double dataMax = 0.0;
    LvPenObj axisLinePen{RGB(0, 0, 0), 0, 0};
    LvPenObj majorTickPen{RGB(0, 0, 0), 0, 0};
    LvPenObj minorTickPen{RGB(0, 0, 0), 0, 0};
    LvPenObj majorGridPen{RGB(160, 160, 160), 0, 0};
    LvPenObj minorGridPen{RGB(208, 208, 208), 0, 0};
    LvFontObj labelFont{1, 9.0};
    tagTEXTFORMAT labelFormat;

private:
    // Ticks of a linear axis: major count n, and k minor ticks per major unit (1 for major ticks).
    long EnumLinear(LvTickCallback callback, long user, bool minor) const;
    long EnumLog(LvTickCallback callback, long user, bool minor) const;
};

class LvValueAxisElem : public LvAxisElem {
public:
    LvValueAxisElem() { axisKind = 0; }
    // Only 0 is a kind of value axis.
    bool SetAxisKind(int kind) override { return kind == 0; }
    bool SetTickLabel(LvLabel& label, double value) override;
    void OnPropertiesComplete(LvPropertyContext* context) override;
    LvSFString numberFormat{CStringW(u"General")};
    // numberFormat as parsed by the last property pass; null (labels use "%lg") when it was empty
    // or did not parse.
    std::unique_ptr<LvNumFmt> parsedFormat;
};

class LvLabelAxisElem : public LvAxisElem {
public:
    LvLabelAxisElem() { axisKind = 1; }
    // 1 labels by series, 2 by points (labels sit midway between their ticks).
    bool SetAxisKind(int kind) override;
    bool SetTickLabel(LvLabel& label, double value) override;
};

class LvXValueAxisElem : public LvValueAxisElem {
public:
    int GetAlignment() const override { return 0; }
};
class LvYValueAxisElem : public LvValueAxisElem {
public:
    int GetAlignment() const override { return 1; }
};
class LvZValueAxisElem : public LvValueAxisElem {
public:
    // Drawn on two edges of the plot, its labels along the axis.
    LvZValueAxisElem() {
        location = 2;
        labelOrientation = 1;
    }
    int GetAlignment() const override { return 2; }
};
class LvXLabelAxisElem : public LvLabelAxisElem {
public:
    LvXLabelAxisElem() { showMajorGrid.SetValue(false); }
    int GetAlignment() const override { return 0; }
};
class LvYLabelAxisElem : public LvLabelAxisElem {
public:
    // The first category is at the top.
    LvYLabelAxisElem() {
        reversed.SetValue(true);
        showMajorGrid.SetValue(false);
    }
    int GetAlignment() const override { return 1; }
};
