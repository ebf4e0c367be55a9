// The legend's layout within its room and its drawing.
#include "plotter/legend.h"

#include "plotter/data.h"

#include <algorithm>
#include <climits>

namespace {

constexpr char16_t kEllipsis = u'\u2026';

// The longest start of text (whole characters) no wider than width; at least one character.
std::size_t FittingStart(HDC dc, const LOGFONTW& lf, std::u16string_view text, int width) {
    // Binary search that takes wider text to be longer text. lo is a length known to fit, or the
    // one character allowed regardless, and hi the greatest still possible. mid rounds up so the
    // loop ends: with lo 3 and hi 4 it tests 4, and either lo becomes 4 or hi becomes 3. Rounded
    // down it would test 3 for ever.
    std::size_t lo = 1, hi = text.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (LvText::TextWidth(dc, lf, text.substr(0, mid)) <= width) lo = mid;
        else hi = mid - 1;
    }
    // A surrogate pair stays whole.
    if (lo < text.size() && lo > 1 && text[lo - 1] >= 0xD800 && text[lo - 1] <= 0xDBFF) --lo;
    return lo;
}

// The text broken at blanks into lines no wider than width (a word wider than that broken where it
// must), at most `most` of them, the last cut with an ellipsis when more would follow.
std::vector<std::u16string> Wrap(HDC dc, const LOGFONTW& lf, const std::u16string& text, int width, int most) {
    std::vector<std::u16string> lines;
    // A width of 0 stands for an unbounded room here, not for no room. Text that needs no break
    // comes back as it is, blanks included, and an empty name gives one empty line.
    if (width <= 0 || LvText::TextWidth(dc, lf, text) <= width) return {text};
    std::u16string_view rest = text;
    while (!rest.empty() && static_cast<int>(lines.size()) < most) {
        while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t take = 0;
        // Tries the text up to each following blank in turn, so take ends at the last whole word
        // that fits. In "North Sea oil" with room for "North Sea", take becomes 5, then 9, and the
        // test of all 13 characters ends the search.
        for (std::size_t at = rest.find(u' '); ; at = rest.find(u' ', at + 1)) {
            const std::size_t end = at == std::u16string_view::npos ? rest.size() : at;
            if (LvText::TextWidth(dc, lf, rest.substr(0, end)) > width) break;
            take = end;
            if (at == std::u16string_view::npos) break;
        }
        // Not even the first word fits. FittingStart gives at least one character, so rest shrinks
        // on each pass and the loop cannot hang.
        if (take == 0) take = FittingStart(dc, lf, rest, width);
        lines.emplace_back(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
    // Text is left only when `most` lines were used up. The last line gives up its end until the
    // ellipsis fits beside it, at worst leaving the ellipsis alone.
    if (!rest.empty() && !lines.empty()) {
        std::u16string& last = lines.back();
        while (!last.empty() && LvText::TextWidth(dc, lf, last + kEllipsis) > width) last.pop_back();
        last += kEllipsis;
    }
    return lines;
}

std::u16string MoreText(int n) {
    // Digits and plain ASCII letters only, so widening each char on its own gives valid UTF-16.
    const std::string s = "and " + std::to_string(n) + " more";
    return std::u16string(s.begin(), s.end());
}

} // namespace

// Keeps the first of several repeating entries, so rows stay in the order the entries were
// collected. The result holds pointers to the entries, not copies: the legend data must not change
// while rows, or a layout built from them, are in use.
std::vector<const LvLegendEntry*> LvLegendElem::Rows(const LvLegendData& legend) const {
    std::vector<const LvLegendEntry*> rows;
    for (const LvLegendEntry& e : legend.Entries())
        if (std::none_of(rows.begin(), rows.end(), [&](const LvLegendEntry* r) { return r->Repeats(e.kind, e.text, e.brush, e.pen); })) rows.push_back(&e);
    return rows;
}

bool LvLegendElem::Fit(HDC dc, const std::vector<const LvLegendEntry*>& rows, int refused, double points, Layout& out) const {
    // Arrange passes the same layout in for each font size, so cells and the counting row of a
    // failed attempt must go first.
    out = Layout{};
    out.font = font;
    out.font.SetSizePoints(points);
    // The size may come back negative, as font heights do. At least 1 keeps pad and swatch above
    // zero.
    const int h = std::max(1, std::abs(out.font.GetSizeDP(GetCanvas())));
    const LOGFONTW lf = out.font.GetLogFont(GetCanvas());
    out.lineHeight = h;
    out.pad = (h + 1) / 2;
    // The first row's kind sets the swatch width for all rows, so that the texts of a column start
    // at one x.
    out.swatch = !rows.empty() && rows.front()->kind == kLineKind ? 2 * h : h;
    const int pad = out.pad, gap = h / 2;
    // An unbounded side becomes INT_MAX, so the tests below need no special case. The text room
    // leaves three pads: before the swatch, between swatch and text, and after the text. With a
    // room 300 wide and h 12, that is 300 - 18 - 12 = 270 for squares.
    const int width = m_room.cx > 0 ? m_room.cx : INT_MAX, height = m_room.cy > 0 ? m_room.cy : INT_MAX;
    // Too narrow a room for any text leaves every entry to the counting row.
    const int textRoom = m_room.cx > 0 ? std::max(2 * h, m_room.cx - 3 * pad - out.swatch) : 0;
    // Column by column, top to bottom; x and y are the next cell's, right the columns' extent.
    int x = pad, y = pad, columnText = 0, right = pad;
    // Measured with the greatest number the row could show, since the real one is known only after
    // cells have been pushed out.
    const int moreWidth = LvText::TextWidth(dc, lf, MoreText(static_cast<int>(rows.size()) + refused));
    auto columnRight = [&] { return x + out.swatch + pad + columnText; };
    std::size_t shown = 0;
    for (; shown < rows.size(); ++shown) {
        Cell cell{rows[shown], Wrap(dc, lf, std::u16string(rows[shown]->text.GetString()), textRoom, kMostLines), 0, 0};
        int textWidth = 0;
        for (const std::u16string& line : cell.lines) textWidth = std::max(textWidth, LvText::TextWidth(dc, lf, line));
        const int tall = static_cast<int>(cell.lines.size()) * h;
        // Only a column that already holds something is left for a new one. With height 100 and h
        // 12, one-line rows stand at y 6, 24, 42, 60 and 78; the sixth would reach 96 + 12 + 6 =
        // 114 and starts the next column.
        if (y > pad && y + tall + pad > height) {
            x = columnRight() + 2 * pad;
            y = pad;
            columnText = 0;
        }
        // Tested before anything is stored. A wide text widens its whole column, so the wider of
        // it and the column so far counts.
        if (y + tall + pad > height || x + out.swatch + pad + std::max(columnText, textWidth) + pad > width) break;
        cell.x = x;
        cell.y = y;
        columnText = std::max(columnText, textWidth);
        right = std::max(right, columnRight());
        y += tall + gap;
        out.cells.push_back(std::move(cell));
    }
    const bool all = shown == rows.size();
    if (!all || refused > 0) {
        // The counting row takes the next place in the last column, or of a cell it pushes out.
        auto fits = [&] {
            const int moreRight = x + std::max(moreWidth, out.swatch + pad + columnText);
            return y + h + pad <= height && moreRight + pad <= width;
        };
        // Gives back cells from the end, each time trying the place just freed. With no cell left
        // the row is put at the last freed place even if it does not fit there.
        while (!fits() && !out.cells.empty()) {
            const Cell& last = out.cells.back();
            x = last.x;
            y = last.y;
            out.cells.pop_back();
        }
        // Counts rows never placed, rows pushed out and entries refused: 10 rows with 7 cells kept
        // and 2 refused make "and 5 more".
        const int hidden = static_cast<int>(rows.size() - out.cells.size()) + refused;
        out.more = MoreText(hidden);
        out.moreX = x;
        out.moreY = y;
        right = std::max(right, x + LvText::TextWidth(dc, lf, out.more));
        y += h + gap;
    }
    int bottom = 0;
    // Wrapped texts make columns of unequal height, so the lowest cell need not be the last one.
    for (const Cell& c : out.cells) bottom = std::max(bottom, c.y + static_cast<int>(c.lines.size()) * h);
    if (!out.more.empty()) bottom = std::max(bottom, out.moreY + h);
    out.size = SIZE{right + pad, bottom + pad};
    return all && refused == 0;
}

LvLegendElem::Layout LvLegendElem::Arrange(HDC dc, const LvLegendData& legend) const {
    const std::vector<const LvLegendEntry*> rows = Rows(legend);
    Layout layout;
    // A layout without cells or counting row has size 0 by 0, and DoDraw takes it as nothing to
    // draw.
    if (rows.empty()) return layout;
    const int refused = legend.RefusedEntries();
    // The font shrinks a point at a time; at the smallest, what does not fit is counted.
    for (double points = font.SizePoints(); points >= kSmallestPoints; points -= 1)
        if (Fit(dc, rows, refused, points, layout)) return layout;
    // A 9 point font was tried at 9, 8, 7 and 6; one of 8.5 at 8.5, 7.5 and 6.5, and now at 6. A
    // font already below the smallest skips the loop and keeps its own size. This layout is kept
    // whatever Fit returns.
    Fit(dc, rows, refused, std::min(font.SizePoints(), kSmallestPoints), layout);
    return layout;
}

// Runs the same Arrange as DoDraw, so size and drawing agree as long as the room, the font and the
// device resolution stay the same between the two.
SIZE LvLegendElem::Measure(HDC dc, const LvLegendData& legend) const { return Arrange(dc, legend).size; }

void LvLegendElem::Place(const RECT& box) {
    m_box = box;
    m_placed = true;
}

int LvLegendElem::DoDraw(LvPath& path) {
    if (LvNodeElem::DoDraw(path) == 0) return 0;
    const LvLegendData* legend = path.GetLegendData();
    if (!m_placed || legend == nullptr || path.GetDC() == nullptr) return 0;
    const Layout layout = Arrange(path.GetDC(), *legend);
    if (layout.cells.empty() && layout.more.empty()) return 0;
    const SIZE size = layout.size;
    const int h = layout.lineHeight, pad = layout.pad;
    const int left = m_box.left;
    // A box from 100 to 200 and a legend 60 high give 150 - 30 = 120. A legend higher than the box
    // sticks out at both ends.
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
    // The frame and swatches are drawn without the chart's bevel or shadow; the old effect is put
    // back once the texts are written.
    const int oldEffect = path.SetEffect(0);
    if (showFrame) {
        path.SetBrushObj(frameBrush);
        path.SetPenObj(framePen);
        figure(left, top, left + size.cx, top + size.cy);
        path.FillAndStrokePath();
    }
    LvLabel label(this);
    tagTEXTFORMAT format;
    auto write = [&](const std::u16string& text, int x, int y) {
        label.Reset();
        label.SetContent(&layout.font, &format, text.c_str());
        // The anchor is the middle of the line's height, to match the middle placement.
        label.SetAnchor(x, y + h / 2);
        label.SetPlacement(kPlaceAfter, kPlaceMiddle, 0);
        label.Layout(path, false);
    };
    for (const Cell& cell : layout.cells) {
        const LvLegendEntry& e = *cell.entry;
        const int x = left + cell.x, y = top + cell.y;
        path.SetPenObj(e.pen);
        if (e.kind == kLineKind) {
            path.ResetPath();
            path.MoveTo(twipsX(x), twipsY(y + h / 2), 1);
            path.LineTo(twipsX(x + layout.swatch), twipsY(y + h / 2), 1);
            path.StrokePath();
        } else {
            path.SetBrushObj(e.brush);
            // A swatch always shows its edge, even where the slice is drawn without one.
            if (e.pen.LineType() == 5) path.SetPenStyle(PS_SOLID);
            figure(x, y, x + layout.swatch, y + h);
            path.FillAndStrokePath();
        }
        // An entry without a name has one empty line: its swatch is drawn with no text beside it.
        for (std::size_t i = 0; i < cell.lines.size(); ++i)
            if (!cell.lines[i].empty()) write(cell.lines[i], x + layout.swatch + pad, y + static_cast<int>(i) * h);
    }
    if (!layout.more.empty()) write(layout.more, left + layout.moreX, top + layout.moreY);
    path.SetEffect(oldEffect);
    // The whole extent counts even when no frame was drawn, and must be in the path's box before
    // it is saved.
    path.IncludePoint(left, top);
    path.IncludePoint(left + size.cx, top + size.cy);
    SaveBoundingRect(path);
    return 1;
}
