// The legend of a chart: the entries its data sets collected during a draw (a swatch of each
// slice's or series' fill and outline, or a line in its pen, beside its text), stacked in a framed
// box that the chart places beside its plot. Within the room the chart gives it, the entries run
// into more columns, then a smaller font; a long name wraps; what still does not fit, and what the
// legend data refused past its last entry, is counted in a last row ("and 7 more"), so no entry
// goes without a word.
#pragma once

#include "plotter/label.h"

#include <string>
#include <vector>

class LvLegendData;
struct LvLegendEntry;

class LvLegendElem : public LvNodeElem {
public:
    static constexpr int kSwatchKind = 0;  // a filled square with its outline
    static constexpr int kLineKind = 1;    // a short line in the entry's pen
    static constexpr double kSmallestPoints = 6.0;
    static constexpr int kMostLines = 3;   // of one entry's text; a longer one ends in "…"

    bool IsLegendNode() const override { return true; }
    // Draws the entries of the path's legend data in the placed box; 0 when hidden, unplaced or
    // with nothing to show.
    int DoDraw(LvPath& path) override;
    // The size in device units the entries take on dc, laid out within the room.
    SIZE Measure(HDC dc, const LvLegendData& legend) const;
    // The most the legend may take, device units; 0 leaves that side unbounded.
    void SetRoom(SIZE room) { m_room = room; }
    // The device box the legend is drawn centred in, left-aligned.
    void Place(const RECT& box);
    bool IsPlaced() const { return m_placed; }

    LvFontObj font{1, 9.0};
    LvBrushObj frameBrush{RGB(255, 255, 255), true};
    LvPenObj framePen{RGB(128, 128, 128), 0, 0};
    bool showFrame = true;

private:
    struct Cell {
        const LvLegendEntry* entry;
        std::vector<std::u16string> lines;
        int x, y;  // from the box's top left
    };
    struct Layout {
        LvFontObj font{1, 9.0};
        int lineHeight = 0, pad = 0, swatch = 0;
        std::vector<Cell> cells;
        std::u16string more;  // the row that counts what is not shown; empty when all is
        int moreX = 0, moreY = 0;
        SIZE size{0, 0};
    };
    // The entries worth a row: one for each text and colour (nested pies repeat their slices).
    std::vector<const LvLegendEntry*> Rows(const LvLegendData& legend) const;
    Layout Arrange(HDC dc, const LvLegendData& legend) const;
    // Lays the rows out in font; false when they do not all fit the room (the layout then holds
    // as many as fit, with room left for the counting row).
    bool Fit(HDC dc, const std::vector<const LvLegendEntry*>& rows, int refused, double points, Layout& out) const;

    SIZE m_room{0, 0};
    RECT m_box{0, 0, 0, 0};
    bool m_placed = false;
};
