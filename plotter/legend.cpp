#include "plotter/legend.h"

#include "plotter/data.h"

#include <algorithm>

namespace {

const LvLegendEntry& EntryOf(const void* p) { return *static_cast<const LvLegendEntry*>(p); }

} // namespace

int LvLegendElem::FontHeight() const { return std::max(1, std::abs(font.GetSizeDP(GetCanvas()))); }

std::vector<LvLegendElem::Row> LvLegendElem::Rows(HDC dc, const LvLegendData& legend) const {
    std::vector<Row> rows;
    const LOGFONTW lf = font.GetLogFont(GetCanvas());
    for (const LvLegendEntry& e : legend.Entries()) {
        const bool repeated = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
            const LvLegendEntry& o = EntryOf(r.entry);
            return o.kind == e.kind && o.text == e.text && o.brush.ForegroundColor() == e.brush.ForegroundColor() &&
                   o.pen.Color() == e.pen.Color();
        });
        if (repeated) continue;
        rows.push_back(Row{&e, LvText::TextWidth(dc, lf, std::u16string(e.text.GetString()))});
    }
    return rows;
}

SIZE LvLegendElem::Measure(HDC dc, const LvLegendData& legend) const {
    const std::vector<Row> rows = Rows(dc, legend);
    if (rows.empty()) return SIZE{0, 0};
    const int h = FontHeight(), pad = (h + 1) / 2, row = h * 3 / 2;
    int text = 0;
    for (const Row& r : rows) text = std::max(text, r.textWidth);
    const int swatch = EntryOf(rows.front().entry).kind == kLineKind ? 2 * h : h;
    return SIZE{pad + swatch + pad + text + pad, 2 * pad + static_cast<int>(rows.size()) * row - (row - h)};
}

void LvLegendElem::Place(const RECT& box) {
    m_box = box;
    m_placed = true;
}

int LvLegendElem::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    const LvLegendData* legend = path.GetLegendData();
    if (!m_placed || legend == nullptr || path.GetDC() == nullptr) return 0;
    const std::vector<Row> rows = Rows(path.GetDC(), *legend);
    if (rows.empty()) return 0;
    const SIZE size = Measure(path.GetDC(), *legend);
    const int h = FontHeight(), pad = (h + 1) / 2, row = h * 3 / 2;
    const int left = m_box.left;
    const int top = (m_box.top + m_box.bottom) / 2 - size.cy / 2;
    // The path takes twips; the legend is laid out on the device.
    auto twipsX = [&](int x) { return path.DeviceToTwips(x); };
    auto twipsY = [&](int y) { return path.DeviceToTwips(y, true); };
    auto figure = [&](int x1, int y1, int x2, int y2) {
        path.ResetPath();
        path.MoveTo(twipsX(x1), twipsY(y1), 1);
        path.LineTo(twipsX(x2), twipsY(y1), 1);
        path.LineTo(twipsX(x2), twipsY(y2), 1);
        path.LineTo(twipsX(x1), twipsY(y2), 1);
        path.CloseFigure();
    };
    const int oldEffect = path.SetEffect(0);
    if (showFrame) {
        path.SetBrushObj(frameBrush);
        path.SetPenObj(framePen);
        figure(left, top, left + size.cx, top + size.cy);
        path.FillAndStrokePath();
    }
    const bool lines = EntryOf(rows.front().entry).kind == kLineKind;
    const int swatch = lines ? 2 * h : h;
    LvLabel label(this);
    tagTEXTFORMAT format;
    int y = top + pad;
    for (const Row& r : rows) {
        const LvLegendEntry& e = EntryOf(r.entry);
        path.SetPenObj(e.pen);
        if (e.kind == kLineKind) {
            path.ResetPath();
            path.MoveTo(twipsX(left + pad), twipsY(y + h / 2), 1);
            path.LineTo(twipsX(left + pad + swatch), twipsY(y + h / 2), 1);
            path.StrokePath();
        } else {
            path.SetBrushObj(e.brush);
            // A swatch always shows its edge, even where the slice is drawn without one.
            if (e.pen.LineType() == 5) path.SetPenStyle(PS_SOLID);
            figure(left + pad, y, left + pad + swatch, y + h);
            path.FillAndStrokePath();
        }
        if (!e.text.IsEmpty()) {
            label.Reset();
            label.SetContent(&font, &format, e.text.GetString());
            label.SetAnchor(left + pad + swatch + pad, y + h / 2);
            label.SetPlacement(kPlaceAfter, kPlaceMiddle, 0);
            label.Layout(path, false);
        }
        y += row;
    }
    path.SetEffect(oldEffect);
    path.IncludePoint(left, top);
    path.IncludePoint(left + size.cx, top + size.cy);
    SaveBoundingRect(path);
    return 1;
}
