// The legend of a chart: the entries its data sets collected during a draw (a swatch of each
// slice's or series' fill and outline, or a line in its pen, beside its text), stacked in a framed
// box that the chart places beside its plot.
#pragma once

#include "plotter/label.h"

class LvLegendData;

class LvLegendElem : public LvNodeElem {
public:
    static constexpr int kSwatchKind = 0;  // a filled square with its outline
    static constexpr int kLineKind = 1;    // a short line in the entry's pen

    bool IsLegendNode() const override { return true; }
    // Draws the entries of the path's legend data in the placed box; 0 when hidden, unplaced or
    // with nothing to show.
    int DoDraw(LvPath& path) override;
    // The size in device units the entries need on dc.
    SIZE Measure(HDC dc, const LvLegendData& legend) const;
    // The device box the legend is drawn centred in, left-aligned.
    void Place(const RECT& box);
    bool IsPlaced() const { return m_placed; }

    LvFontObj font{1, 9.0};
    LvBrushObj frameBrush{RGB(255, 255, 255), true};
    LvPenObj framePen{RGB(128, 128, 128), 0, 0};
    bool showFrame = true;

private:
    struct Row {
        const void* entry;
        int textWidth;
    };
    // The entries worth a row: one for each text and colour (nested pies repeat their slices).
    std::vector<Row> Rows(HDC dc, const LvLegendData& legend) const;
    int FontHeight() const;

    RECT m_box{0, 0, 0, 0};
    bool m_placed = false;
};
