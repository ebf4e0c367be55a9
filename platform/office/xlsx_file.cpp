// Writing the model as an Open XML workbook (libxlsxwriter) and reading workbooks (liborcus, whose
// formula engine libixion computes what it reads). See xlsx_file.h.
#include "platform/office/xlsx_file.h"

#include "platform/office/pivot_parts.h"
#include "platform/office/xml_check.h"
#include "platform/office/zip_package.h"

#include <strings.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include <ixion/cell.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <orcus/spreadsheet/view.hpp>
#include <ixion/named_expressions_iterator.hpp>



namespace vyk::office {
namespace {

namespace fs = std::filesystem;

// Colour index n is entry n - 1, each entry being 0xRRGGBB. Some colours stand twice, such as
// 0x000080 at indexes 11 and 25, so a lookup by colour cannot tell those two apart.
constexpr long kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// An exact match is looked for first, so a palette colour comes back as the lowest index that
// holds it: 0x000080 gives 11, not 25. Any other colour gets the entry with the smallest squared
// distance over red, green and blue. The result lies in 1 to 56, so PaletteColor can turn it back
// into a colour.
int PaletteIndex(long rgb) {
    for (int i = 0; i < 56; ++i)
        if (kPalette[i] == rgb) return i + 1;
    // The nearest palette colour: a file's colour that the palette lacks.
    int best = 1;
    // Minus one means that nothing has been measured yet, as a squared distance cannot be
    // negative.
    long bestD = -1;
    for (int i = 0; i < 56; ++i) {
        const long dr = ((kPalette[i] >> 16) & 255) - ((rgb >> 16) & 255), dg = ((kPalette[i] >> 8) & 255) - ((rgb >> 8) & 255),
                   db = (kPalette[i] & 255) - (rgb & 255);
        // For 0xFE0000 the entry 0xFF0000 differs by 1 in red alone, so d is 1 and index 3 wins.
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lower index when two entries are equally near.
        if (bestD < 0 || d < bestD) bestD = d, best = i + 1;
    }
    return best;
}

// The line style is judged before the weight. No line and a double line ignore the weight, while a
// hair, medium or thick weight wins over dashes and dots, so a dashed line of weight 4 goes out as
// thick. LXW_BORDER_NONE is zero, which lets MakeFormat use the result as a test for whether there
// is a border.
uint8_t BorderStyle(const Border& b) {
    if (b.lineStyle == -4142 || b.lineStyle == 0) return LXW_BORDER_NONE;
    if (b.lineStyle == -4119) return LXW_BORDER_DOUBLE;
    switch (b.weight) {
    case 1: return LXW_BORDER_HAIR;
    case -4138: return LXW_BORDER_MEDIUM;
    case 4: return LXW_BORDER_THICK;
    default: return b.lineStyle == -4115 ? LXW_BORDER_DASHED : (b.lineStyle == -4118 ? LXW_BORDER_DOTTED : LXW_BORDER_THIN);
    }
}

// An unlisted value gives LXW_ALIGN_NONE, which is zero, so MakeFormat then sets no horizontal
// alignment.
uint8_t Alignment(int h) {
    switch (h) {
    case -4131: return LXW_ALIGN_LEFT;
    case -4152: return LXW_ALIGN_RIGHT;
    case -4108: return LXW_ALIGN_CENTER;
    default: return LXW_ALIGN_NONE;
    }
}

// Builds the library's format from a model style, calling a setter just where the style departs
// from the default. The format belongs to the workbook, which frees it when it is closed, so
// callers must neither free it nor use it after the close.
lxw_format* MakeFormat(lxw_workbook* wb, const Style& s) {
    lxw_format* f = workbook_add_format(wb);
    if (s.numberFormat != "General") format_set_num_format(f, s.numberFormat.c_str());
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    // The range check matters because PaletteColor answers -1 outside 1 to 56, and the cast would
    // turn that into a large unsigned number.
    if (s.interiorColorIndex >= 1 && s.interiorColorIndex <= 56) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, static_cast<lxw_color_t>(PaletteColor(s.interiorColorIndex)));
    }
    // The library keeps horizontal and vertical alignment apart though one setter takes both, so
    // the vertical call below does not undo this one.
    if (const uint8_t a = Alignment(s.horizontalAlignment)) format_set_align(f, a);
    if (s.verticalAlignment == -4160) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    else if (s.verticalAlignment == -4108) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (s.wrapText) format_set_text_wrap(f);
    if (!s.fontName.empty()) format_set_font_name(f, s.fontName.c_str());
    if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
    // The font colour is an RGB value, not a palette index like the fill and the borders. A
    // negative value means that none is set.
    if (s.fontColor >= 0) format_set_font_color(f, static_cast<lxw_color_t>(s.fontColor));
    if (s.underline == 2) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    else if (s.underline == -4119) format_set_underline(f, LXW_UNDERLINE_DOUBLE);
    // The order of the sides is left, right, top, bottom, and StyleFromFile fills the array in the
    // same order. Changing one place without the other would swap borders between reading and
    // saving.
    const Border& l = s.borders[0];
    const Border& r = s.borders[1];
    const Border& t = s.borders[2];
    const Border& b = s.borders[3];
    // An index outside the palette gives colour 0 instead of the -1 that PaletteColor would
    // return.
    auto color = [](const Border& x) { return static_cast<lxw_color_t>(x.colorIndex >= 1 && x.colorIndex <= 56 ? PaletteColor(x.colorIndex) : 0); };
    if (BorderStyle(l)) format_set_left(f, BorderStyle(l)), format_set_left_color(f, color(l));
    if (BorderStyle(r)) format_set_right(f, BorderStyle(r)), format_set_right_color(f, color(r));
    if (BorderStyle(t)) format_set_top(f, BorderStyle(t)), format_set_top_color(f, color(t));
    if (BorderStyle(b)) format_set_bottom(f, BorderStyle(b)), format_set_bottom_color(f, color(b));
    return f;
}

// Folds the model's many chart type numbers into the five kinds written here; a number not listed
// becomes a column chart. BuildChart asks again with the same number to decide how to treat the
// axes, so both uses must agree on the kind.
uint8_t ChartKind(int type) {
    switch (type) {
    case 1: case -4098: case 76: case 77: case 78: case 79: return LXW_CHART_AREA;
    case 2: case -4099: case 57: case 58: case 59: case 60: return LXW_CHART_BAR;
    case 4: case -4101: case 65: case 66: case 67: case 63: return LXW_CHART_LINE;
    case 5: case -4102: case 69: case 70: return LXW_CHART_PIE;
    default: return LXW_CHART_COLUMN;
    }
}

// Just the last part of the path is named in the message, with either slash taken as a separator:
// "/data/in/a.xlsx" gives 'a.xlsx'.
std::string CannotAccess(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return "Cannot access '" + (slash == std::string::npos ? path : path.substr(slash + 1)) + "'.";
}

// The series of a chart: category labels from the first area (or column), values from the others.
struct SeriesPlan {
    // Rows and columns in a plan count from 1, as in the model. BuildChart takes one off when it
    // hands them to the library.
    std::string sheet;
    // Minus one means the series has no cell to take its name from; BuildChart tests for a row
    // above zero.
    int nameRow = -1, nameCol = -1;
    Area categories, values;
    // While this is false, categories holds no range that may be used.
    bool hasCategories = false;
};

// Splits the chart's source into single columns and makes one series of each. With A1:C5, series
// labels and category labels both 1, column A supplies the categories A2:A5, and the series are
// B2:B5 named by B1 and C2:C5 named by C1. A chart without a source gets no series.
std::vector<SeriesPlan> PlanSeries(const Book& book, const Chart& chart) {
    std::vector<SeriesPlan> out;
    std::string sheet = chart.sourceSheet;
    std::vector<Area> areas = chart.source;
    if (!chart.pivotSource.empty()) {
        // A pivot source replaces the chart's own areas and sheet. The search does not stop at a
        // match, so the last pivot table of that name decides, and when none matches the chart
        // keeps its own source.
        for (int i = 0; i < book.Count(); ++i)
            for (const PivotTable& p : book.SheetAt(i)->PivotTables())
                if (p.name == chart.pivotSource) {
                    sheet = book.SheetAt(i)->Name();
                    // The pivot's row labels and its columns, without the grand totals.
                    const int lastRow = p.dataBody.row2 - (p.dataBody.Rows() > 1 ? 1 : 0);
                    // The last column is dropped as a total just when there is more than one,
                    // since a body of a single column would otherwise have nothing left to plot.
                    const int lastCol = p.dataBody.col2 - (p.dataBody.Columns() > 1 ? 1 : 0);
                    // The range begins one row below the pivot table's own first row, so that next
                    // row is the one that can supply the series names.
                    areas = {Area{p.row + 1, p.column, lastRow, lastCol}};
                }
    }
    if (areas.empty()) return out;
    // Just the value 1 turns the first row into names; any other setting leaves it among the
    // values.
    const int head = chart.seriesLabels == 1 ? 1 : 0;
    auto column = [](const Area& a, int c) { return Area{a.row1, c, a.row2, c}; };
    std::vector<Area> cols;
    // Columns are taken area by area, left to right: A1:B5 and D1:D5 give A, B and D. The first of
    // them is the one that may become the categories.
    for (const Area& a : areas)
        for (int c = a.col1; c <= a.col2; ++c) cols.push_back(column(a, c));
    size_t first = 0;
    Area cats{};
    bool hasCats = false;
    // A lone column is kept as values even when category labels are asked for, or the chart would
    // have no series.
    if (chart.categoryLabels == 1 && cols.size() > 1) {
        cats = cols[0];
        hasCats = true;
        first = 1;
    }
    for (size_t i = first; i < cols.size(); ++i) {
        SeriesPlan s;
        s.sheet = sheet;
        const Area& v = cols[i];
        // A column of one row keeps that row as its value instead of giving it up as a name.
        if (head && v.Rows() > 1) s.nameRow = v.row1, s.nameCol = v.col1;
        // The values start below the name: a column from row 1 to row 5 with a header gives rows 2
        // to 5. The test has to match the one above, or the name would be plotted as a number or a
        // value would be lost.
        s.values = Area{v.row1 + (head && v.Rows() > 1 ? 1 : 0), v.col1, v.row2, v.col1};
        if (hasCats) s.categories = Area{cats.row1 + (head && cats.Rows() > 1 ? 1 : 0), cats.col1, cats.row2, cats.col1}, s.hasCategories = true;
        out.push_back(s);
    }
    return out;
}

// Makes the library's chart from the plans of PlanSeries and leaves placing it to the caller, who
// puts it on a worksheet or a chart sheet. A null result means the library could not create it,
// and both callers then leave the chart out.
lxw_chart* BuildChart(lxw_workbook* wb, const Book& book, const Chart& chart) {
    lxw_chart* c = workbook_add_chart(wb, ChartKind(chart.type));
    if (!c) return nullptr;
    for (const SeriesPlan& s : PlanSeries(book, chart)) {
        // The series is made without ranges, which are then set from numbers, so no sheet name has
        // to be quoted into a formula here.
        lxw_chart_series* series = chart_add_series(c, nullptr, nullptr);
        if (!series) continue;
        // The model counts rows and columns from 1 and the library from 0, hence the subtraction
        // at each of these calls.
        chart_series_set_values(series, s.sheet.c_str(), static_cast<lxw_row_t>(s.values.row1 - 1),
                                static_cast<lxw_col_t>(s.values.col1 - 1), static_cast<lxw_row_t>(s.values.row2 - 1),
                                static_cast<lxw_col_t>(s.values.col2 - 1));
        if (s.hasCategories)
            chart_series_set_categories(series, s.sheet.c_str(), static_cast<lxw_row_t>(s.categories.row1 - 1),
                                        static_cast<lxw_col_t>(s.categories.col1 - 1),
                                        static_cast<lxw_row_t>(s.categories.row2 - 1),
                                        static_cast<lxw_col_t>(s.categories.col2 - 1));
        if (s.nameRow > 0)
            chart_series_set_name_range(series, s.sheet.c_str(), static_cast<lxw_row_t>(s.nameRow - 1),
                                        static_cast<lxw_col_t>(s.nameCol - 1));
        if (chart.dataLabels) {
            chart_series_set_labels(series);
            // Leader lines belong to data labels, so they are looked at just when labels are on.
            if (chart.leaderLines) chart_series_set_labels_leader_line(series);
        }
    }
    if (chart.hasTitle && !chart.title.empty()) chart_title_set_name(c, chart.title.c_str());
    // A pie chart has no axes to name.
    if (ChartKind(chart.type) != LXW_CHART_PIE) {
        // A horizontal bar chart's x axis is the writer's value axis, its y axis the categories.
        const bool bar = ChartKind(chart.type) == LXW_CHART_BAR;
        lxw_chart_axis* categories = bar ? c->y_axis : c->x_axis;
        lxw_chart_axis* values = bar ? c->x_axis : c->y_axis;
        if (!chart.categoryTitle.empty()) chart_axis_set_name(categories, chart.categoryTitle.c_str());
        if (!chart.valueTitle.empty()) chart_axis_set_name(values, chart.valueTitle.c_str());
    }
    // The library shows a legend unless told otherwise, so just its absence needs a call.
    if (!chart.hasLegend) chart_legend_set_position(c, LXW_CHART_LEGEND_NONE);
    return c;
}

// Writes one worksheet: columns, merged areas, panes, then the rows from top to bottom, and the
// charts last. The order matters, since merging writes cells that the row loop then overwrites,
// and a chart's size depends on the row heights and hidden rows set before it.
void WriteSheet(lxw_workbook* wb, lxw_worksheet* ws, const Book& book, const Sheet& sheet,
                std::map<std::uint16_t, lxw_format*>& formats) {
    // Turns a style number into a library format, made on first use and kept in the map for the
    // whole workbook, so sheets share formats. Style 0 is the default and needs none, which is why
    // a null format is normal below.
    auto format = [&](std::uint16_t style) -> lxw_format* {
        if (style == 0) return nullptr;
        auto it = formats.find(style);
        if (it != formats.end()) return it->second;
        return formats[style] = MakeFormat(wb, book.StyleAt(style));
    };
    // Hidden columns are left to the next loop, which gives their width and their hidden mark in a
    // single call.
    for (const auto& [col, width] : sheet.ColumnWidths())
        if (!sheet.ColumnHidden(col))
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr);
    // The flag is passed on as stored, so an entry that says false goes out as a visible column
    // with its width.
    for (const auto& [col, hidden] : sheet.HiddenColumns()) {
        lxw_row_col_options o{};
        o.hidden = hidden;
        worksheet_set_column_opt(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), sheet.ColumnWidth(col),
                                 nullptr, &o);
    }
    // A merged area first, so that its cells written below keep their own values and formats.
    for (const Area& m : sheet.MergedAreas()) {
        // The style of the top left cell is given to the whole merged area. When that cell does
        // not exist, the area gets no format.
        const Cell* first = sheet.Find(m.row1, m.col1);
        worksheet_merge_range(ws, static_cast<lxw_row_t>(m.row1 - 1), static_cast<lxw_col_t>(m.col1 - 1),
                              static_cast<lxw_row_t>(m.row2 - 1), static_cast<lxw_col_t>(m.col2 - 1), "",
                              first ? format(first->style) : nullptr);
    }
    // The counts serve directly as the zero-based first cell that scrolls: two frozen rows give
    // row 2, the third row. A negative count is held at zero, as the cast to an unsigned type
    // would make it huge.
    if (sheet.frozenRows > 0 || sheet.frozenColumns > 0)
        worksheet_freeze_panes(ws, static_cast<lxw_row_t>(std::max(0, sheet.frozenRows)),
                               static_cast<lxw_col_t>(std::max(0, sheet.frozenColumns)));
    // Totals below their detail, as the subtotal command lays them out.
    worksheet_outline_settings(ws, LXW_TRUE, LXW_TRUE, LXW_TRUE, LXW_FALSE);
    // One buffer serves all texts of the sheet, which saves an allocation for each cell.
    std::string scratch;
    // Rows must go up in order. In constant-memory mode the library sends a row to the file once a
    // later one is begun, and then cannot write into it any more.
    for (int r = 1; r <= sheet.StoredRows(); ++r) {
        const lxw_row_t row = static_cast<lxw_row_t>(r - 1);
        // A row is described just when something differs from the default; a row without a record
        // or with a plain one is passed over.
        if (const RowInfo* info = sheet.FindRow(r); info && (info->outlineLevel || info->hidden || info->collapsed || info->height > 0)) {
            lxw_row_col_options o{};
            o.hidden = info->hidden;
            o.level = info->outlineLevel;
            o.collapsed = info->collapsed;
            // The call sets the height together with the options, so a row that is merely hidden
            // or outlined has to name the default height.
            worksheet_set_row_opt(ws, row, info->height > 0 ? info->height : LXW_DEF_ROW_HEIGHT, nullptr, &o);
        }
        for (int c = 1; c <= sheet.StoredColumns(r); ++c) {
            const Cell* cell = sheet.Find(r, c);
            if (!cell) continue;
            const lxw_col_t col = static_cast<lxw_col_t>(c - 1);
            lxw_format* f = format(cell->style);
            // The formula is tested before the kind of value, because a formula cell also carries
            // its last result and would otherwise be saved as a plain constant.
            if (const std::string* text = cell->Formula()) {
                // The model stores formulas without the leading "=", which the library expects.
                const std::string formula = "=" + *text;
                // The last result goes out beside the formula, so a program that does not compute
                // can show it. A number stays a number; any other kind is stored as its text.
                if (cell->ValueKind() == 1)
                    worksheet_write_formula_num(ws, row, col, formula.c_str(), f, cell->Number());
                else
                    worksheet_write_formula_str(ws, row, col, formula.c_str(), f, ValueText(cell->GetValue()).c_str());
                continue;
            }
            switch (cell->ValueKind()) {
            case 1: worksheet_write_number(ws, row, col, cell->Number(), f); break;
            case 2: {
                // The library wants the text ended by a NUL; a cell holds it without one. It
                // refuses a text longer than a cell holds and leaves the cell empty, so such a
                // text goes out as the part a cell keeps.
                const std::string_view text = cell->Text();
                // CellTextBytes says how many bytes of the text a cell keeps. The copy into the
                // buffer also supplies the closing NUL.
                scratch.assign(text.substr(0, CellTextBytes(text)));
                // A text that still fails stops the save. SaveWorkbookFile then closes the
                // workbook and drops the temporary file, so no workbook with a silently emptied
                // cell replaces the old one.
                if (worksheet_write_string(ws, row, col, scratch.c_str(), f) != LXW_NO_ERROR)
                    throw ModelError(1004, "The text of cell " + ColumnName(c) + std::to_string(r) + " cannot be written.");
                break;
            }
            case 3: worksheet_write_boolean(ws, row, col, cell->Logical(), f); break;
            case 4: {
                // An error is written as a formula that yields it: "#N/A" goes out as the formula
                // "=#N/A" with "#N/A" as its result.
                const std::string error(cell->Text());
                worksheet_write_formula_str(ws, row, col, ("=" + error).c_str(), f, error.c_str());
                break;
            }
            default:
                // An empty cell is written just for its format; without one there is nothing to
                // keep.
                if (f) worksheet_write_blank(ws, row, col, f);
            }
        }
    }
    // A chart keeps its size when the rows under it are hidden (a collapsed outline), as the
    // spreadsheet program keeps a chart that moves with its cells but is not sized with them:
    // its far corner is found over the rows that show.
    lxw_chart_options placing{};
    placing.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
    // Anchors count from 1, and one of zero or below is held at the first row or column. A chart
    // that could not be built is left out.
    for (const Chart& chart : sheet.Charts())
        if (lxw_chart* c = BuildChart(wb, book, chart))
            worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(std::max(0, chart.anchorRow - 1)),
                                       static_cast<lxw_col_t>(std::max(0, chart.anchorColumn - 1)), c, &placing);
}

} // namespace

// The counterpart of PaletteIndex: index 3 gives 0xFF0000. Minus one marks an index outside 1 to
// 56 and is not a colour, so callers must check before casting it.
long PaletteColor(int colorIndex) {
    if (colorIndex < 1 || colorIndex > 56) return -1;
    return kPalette[colorIndex - 1];
}

// Two tests are joined: no write bit for anybody, or no right to write for this process. The first
// matters for a superuser, whom access() lets through whatever the bits say. A file whose status
// cannot be read counts as not read-only.
bool IsReadOnlyFile(const std::string& path) {
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    if (ec) return false;
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (p & anyWrite) == fs::perms::none || access(path.c_str(), W_OK) != 0;
}

// Writes the whole workbook under a temporary name beside the target and renames it at the end, so
// the target holds either its old content or the complete new one. The book's path and saved mark
// change just after the rename has worked, so a failed save leaves both alone. Failures are
// reported by throwing ModelError.
void SaveWorkbookFile(Book& book, const std::string& path) {
    const fs::path target(path);
    // A bare file name has no parent, so it is taken to lie in the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw ModelError(1004, CannotAccess(path));
    // A folder standing at the target's name is refused here with the same message as a read-only
    // file.
    if (fs::exists(target, ec) && (fs::is_directory(target, ec) || IsReadOnlyFile(path)))
        throw ModelError(1004, "Cannot access read-only document '" + target.filename().string() + "'.");
    // The folder itself must be writable, as the temporary file is created in it and the rename
    // changes its entries.
    if (access(folder.c_str(), W_OK) != 0) throw ModelError(1004, CannotAccess(path));

    // The same folder means the same file system, which lets the rename replace the target in one
    // step. The process number keeps two processes that save the same name apart: "a.xlsx" in
    // process 42 becomes ".a.xlsx.42.tmp".
    const fs::path temp = folder / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".tmp");
    // Whatever happens below, nothing is left under the temporary name.
    struct TempGuard {
        fs::path p;
        // Set once the rename has worked; until then each way out of the function removes the
        // file.
        bool keep = false;
        ~TempGuard() {
            // The error is taken in a local code and dropped, since a destructor that runs while
            // an exception is passing must not throw.
            std::error_code e;
            if (!keep) fs::remove(p, e);
        }
    } guard{temp};

    lxw_workbook_options options{};
    // Rows go out to the file as they are written, so a large sheet is not held twice; a merged
    // area writes into the rows below its first, so a book with one keeps its sheets whole.
    // The same holds for a chart over hidden rows: its size is measured over the rows as written.
    bool keepWhole = false;
    // This has to be settled for the whole book beforehand, because the memory mode is chosen when
    // the workbook is created.
    for (int i = 0; i < book.Count(); ++i) {
        const Sheet& sheet = *book.SheetAt(i);
        keepWhole |= !sheet.MergedAreas().empty();
        // The scan of the rows ends at the first hidden row or row with its own height, and is
        // skipped once an earlier sheet has already decided the matter.
        if (!sheet.Charts().empty())
            for (int r = 1; r <= sheet.StoredRows() && !keepWhole; ++r)
                if (const RowInfo* info = sheet.FindRow(r); info && (info->hidden || info->height > 0)) keepWhole = true;
    }
    // In constant-memory mode the library writes texts into the cells as inline strings instead of
    // a shared table. NormalisedPackage turns those back into shared strings when such a file is
    // loaded.
    options.constant_memory = keepWhole ? LXW_FALSE : LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(temp.c_str(), &options);
    if (!wb) throw ModelError(1004, CannotAccess(path));
    // Shared by all sheets of this save. The formats in it belong to wb, so the map must not be
    // used once the workbook is closed.
    std::map<std::uint16_t, lxw_format*> formats;
    std::vector<std::pair<const Sheet*, lxw_worksheet*>> written;
    try {
        for (int i = 0; i < book.Count(); ++i) {
            const Sheet& sheet = *book.SheetAt(i);
            if (sheet.GetKind() == Sheet::Kind::Worksheet) {
                lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.Name().c_str());
                if (!ws) throw ModelError(1004, CannotAccess(path));
                WriteSheet(wb, ws, book, sheet, formats);
                written.emplace_back(&sheet, ws);
                if (book.active.get() == &sheet) worksheet_activate(ws);
            } else {
                lxw_chartsheet* cs = workbook_add_chartsheet(wb, sheet.Name().c_str());
                if (!cs) throw ModelError(1004, CannotAccess(path));
                // A chart sheet shows one chart, so just the first is written.
                if (!sheet.Charts().empty())
                    if (lxw_chart* c = BuildChart(wb, book, sheet.Charts().front())) chartsheet_set_chart(cs, c);
                if (book.active.get() == &sheet) chartsheet_activate(cs);
            }
        }
        // The model holds what a name refers to without the "=", as it does for formulas.
        for (const auto& [name, refersTo] : book.definedNames)
            workbook_define_name(wb, name.c_str(), ("=" + refersTo).c_str());
    } catch (...) {
        // Closing is also what frees the workbook, so it is needed here as well. The file it may
        // leave under the temporary name is removed by the guard.
        workbook_close(wb);
        throw;
    }
    // The package is put together during the close, so a full disk or a similar failure may show
    // just here. The result must be checked before the file takes the target's place.
    if (workbook_close(wb) != LXW_NO_ERROR) throw ModelError(1004, CannotAccess(path));
    // The pivot parts are added to the finished package: after the close that writes it, and
    // before the rename that makes it visible.
    AddPivotParts(book, temp.string());
    fs::rename(temp, target, ec);
    // The guard is still armed at this point, so a failed rename also removes the temporary file.
    if (ec) throw ModelError(1004, CannotAccess(path));
    guard.keep = true;
    // The path is stored absolute and without "." or ".." steps, so it still fits after the
    // working folder changes.
    book.SetPath(fs::absolute(target).lexically_normal().string());
    book.saved = true;
}

// --- reading ------------------------------------------------------------------------------------

namespace {

namespace ss = orcus::spreadsheet;

// The formats a file names by number only.
std::string BuiltInFormat(size_t id) {
    // A number not listed becomes "General". StyleFromFile replaces the answer when the file
    // defines a format under the same number.
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "m/d/yyyy";
    case 49: return "@";
    default: return "General";
    }
}

// Packs a colour as 0xRRGGBB, the layout of kPalette, so full red gives 0xFF0000. The parts are
// widened to long before they are shifted.
long Rgb(const ss::color_t& c) { return (long(c.red) << 16) | (long(c.green) << 8) | long(c.blue); }

// Translates a cell format of the reader into a model style, the reverse of MakeFormat. A format
// number the reader does not know gives the default style. Text wrapping is not set here;
// LoadWorkbookFile adds it from PackageExtras.
Style StyleFromFile(const ss::styles& styles, size_t xf) {
    Style s;
    const ss::cell_format_t* cf = styles.get_cell_format(xf);
    if (!cf) return s;
    if (const ss::font_t* font = styles.get_font(cf->font)) {
        s.bold = font->bold;
        s.italic = font->italic;
        // The book's default font (the first) stays implied.
        if (const ss::font_t* base = styles.get_font(0); cf->font != 0 || !base) {
            // Just a name or size that differs from the first font's is stored. When there is no
            // first font to compare with, both are stored.
            if (!base || font->name != base->name) s.fontName = std::string(font->name);
            if (!base || font->size != base->size) s.fontSize = font->size;
        }
        // Black counts as no colour of its own, so the style keeps its default font colour.
        if (Rgb(font->color) != 0) s.fontColor = Rgb(font->color);
        switch (font->underline_style) {
        case ss::underline_t::none: break;
        case ss::underline_t::double_line: case ss::underline_t::double_accounting: s.underline = -4119; break;
        default: s.underline = 2; break;
        }
        // An open document says "double" in the line's type, its style being solid.
        if (s.underline == 2 && font->underline_type == ss::underline_type_t::double_type) s.underline = -4119;
    }
    // Just solid fills are taken over; a patterned one leaves the style without an interior
    // colour.
    if (const ss::fill_t* fill = styles.get_fill(cf->fill); fill && fill->pattern_type == ss::fill_pattern_t::solid) {
        // The model holds a fill as a palette index, so a colour outside the palette turns into
        // its nearest entry and is saved as that one.
        s.interiorColorIndex = PaletteIndex(Rgb(fill->fg_color));
        s.pattern = 1;
    }
    // The cell names its format by number; the table holds only the file's own formats.
    s.numberFormat = BuiltInFormat(cf->number_format);
    // A format of the file wins over the built-in one of the same number. Empty texts are skipped,
    // and of several entries with the same number the last one counts.
    for (size_t i = 0; i < styles.get_number_format_count(); ++i)
        if (const ss::number_format_t* nf = styles.get_number_format(i);
            nf && nf->identifier == cf->number_format && !nf->format_string.empty())
            s.numberFormat = std::string(nf->format_string);
    // Other alignments of the file, such as justified, leave the style's default in place.
    switch (cf->hor_align) {
    case ss::hor_alignment_t::left: s.horizontalAlignment = -4131; break;
    case ss::hor_alignment_t::right: s.horizontalAlignment = -4152; break;
    case ss::hor_alignment_t::center: s.horizontalAlignment = -4108; break;
    default: break;
    }
    switch (cf->ver_align) {
    case ss::ver_alignment_t::top: s.verticalAlignment = -4160; break;
    case ss::ver_alignment_t::middle: s.verticalAlignment = -4108; break;
    default: break;
    }
    if (const ss::border_t* b = styles.get_border(cf->border)) {
        // The same order of sides as the one MakeFormat reads: left, right, top, bottom.
        const ss::border_attrs_t* sides[4] = {&b->left, &b->right, &b->top, &b->bottom};
        for (int i = 0; i < 4; ++i) {
            Border& out = s.borders[i];
            switch (sides[i]->style) {
            // This continues the loop over the sides, so a side without a line keeps the defaults
            // of Border and its colour is not looked at.
            case ss::border_style_t::none: case ss::border_style_t::unknown: continue;
            case ss::border_style_t::hair: out.lineStyle = 1, out.weight = 1; break;
            case ss::border_style_t::medium: out.lineStyle = 1, out.weight = -4138; break;
            case ss::border_style_t::thick: out.lineStyle = 1, out.weight = 4; break;
            case ss::border_style_t::dashed: case ss::border_style_t::medium_dashed: case ss::border_style_t::fine_dashed:
                // Just the line style is set for dashed, dotted and double lines. The weight stays
                // at its default, since BorderStyle lets a hair, medium or thick weight override
                // dashes and dots.
                out.lineStyle = -4115; break;
            case ss::border_style_t::dotted: out.lineStyle = -4118; break;
            case ss::border_style_t::double_border: case ss::border_style_t::double_thin: out.lineStyle = -4119; break;
            default: out.lineStyle = 1; break;
            }
            const ss::color_t& c = sides[i]->border_color;
            // Black leaves the colour index at its default; other colours go to the nearest
            // palette entry.
            if (c.red || c.green || c.blue) out.colorIndex = PaletteIndex(Rgb(c));
        }
    }
    return s;
}

// Counts the entries of a shared-string table.
size_t SharedStringCount(const std::string& sst) {
    // The count tells NormalisedPackage which index the first added string will get, so missing an
    // entry would shift the texts of all added cells. The character after "<si" is checked so that
    // a longer element name starting the same way is not counted.
    size_t n = 0;
    for (size_t at = 0; (at = sst.find("<si", at)) != std::string::npos; at += 3)
        if (at + 3 < sst.size() && (sst[at + 3] == '>' || sst[at + 3] == '/' || sst[at + 3] == ' ')) ++n;
    return n;
}

// A package in the form the reader follows: relationship targets given from the package root
// ("/xl/worksheets/sheet1.xml", as some writers give them) made relative to their part's folder,
// and cells with inline strings turned into shared strings. Other bytes stay as they are.
// The value of attribute `name` in the tag text, empty when it has none.
std::string Attribute(std::string_view tag, std::string_view name) {
    // A match counts just when a space stands before the name and =" right after it, so looking
    // for "r" in a cell's tag passes over letters inside other names and values. The value is
    // returned as it stands in the file, with entities such as &amp; left undecoded.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const size_t eq = at + name.size();
        if (at == 0 || tag[at - 1] != ' ' || tag.substr(eq, 2) != "=\"") continue;
        const size_t end = tag.find('"', eq + 2);
        if (end == std::string_view::npos) return {};
        return std::string(tag.substr(eq + 2, end - eq - 2));
    }
    return {};
}

// What the reader does not give of an Open XML package: the cell formats that wrap their text (by
// format number) and the rows' outline levels and collapsed marks (by sheet, in the workbook's
// order), read from the styles and the sheets' row elements.
struct PackageExtras {
    // The position is the format's place in the cellXfs list, the number under which
    // LoadWorkbookFile looks it up.
    std::vector<bool> wrapped;
    std::vector<std::vector<std::tuple<int, int, bool>>> outlines;  // row, level, collapsed
    // These point into the list of parts given to ReadPackageExtras, so that list must outlive
    // them and stay unchanged.
    std::vector<const std::string*> sheets;  // each sheet's part, null when it has none
};

// Works by searching the text of the parts, not by parsing them. Without a workbook part or its
// relationships it returns early with no sheets, though the wrap marks may already be filled.
PackageExtras ReadPackageExtras(const std::vector<PackagePart>& parts) {
    PackageExtras extras;
    auto part = [&](const std::string& name) -> const std::string* {
        for (const PackagePart& p : parts)
            if (p.name == name) return &p.bytes;
        return nullptr;
    };
    // Gives the tag from its "<" up to but without the ">". When the ">" is missing, the view ends
    // with the text.
    auto tagAt = [](const std::string& xml, size_t at) {
        return std::string_view(xml.data() + at, std::min(xml.size(), xml.find('>', at)) - at);
    };
    if (const std::string* styles = part("xl/styles.xml")) {
        // The search is held to the cellXfs element because cellStyleXfs also contains <xf>
        // entries, and counting those would shift all the format numbers. If the closing tag is
        // missing, end is the largest position and the loop runs until no entry is found.
        const size_t start = styles->find("<cellXfs"), end = styles->find("</cellXfs>");
        for (size_t at = styles->find("<xf ", start); start != std::string::npos && at < end; at = styles->find("<xf ", at + 1)) {
            // The format's element runs to its own end: "/>" or "</xf>".
            const size_t close = styles->find('>', at);
            // A format closed by "/>" has no "</xf>" of its own. Looking for one would reach into
            // the following format and take over its wrapping.
            const bool empty = close != std::string::npos && close > 0 && (*styles)[close - 1] == '/';
            const size_t stop = empty ? close : std::min(styles->find("</xf>", at), end);
            const std::string_view element(styles->data() + at, std::min(stop, styles->size()) - at);
            const size_t wrap = element.find("wrapText=\"");
            // One entry is added for each format, true or false, so that positions keep matching
            // format numbers. The closing quote is part of the comparison, so just the whole
            // values 1 and true count.
            extras.wrapped.push_back(wrap != std::string_view::npos &&
                                     (element.substr(wrap + 10, 2) == "1\"" || element.substr(wrap + 10, 5) == "true\""));
        }
    }
    const std::string* workbook = part("xl/workbook.xml");
    const std::string* rels = part("xl/_rels/workbook.xml.rels");
    if (!workbook || !rels) return extras;
    std::map<std::string, std::string> targets;  // relationship id -> part name
    for (size_t at = rels->find("<Relationship "); at != std::string::npos; at = rels->find("<Relationship ", at + 1)) {
        const std::string_view tag = tagAt(*rels, at);
        std::string target = Attribute(tag, "Target");
        // A target from the package root loses its slash, and any other is taken from the folder
        // "xl/": "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both become
        // "xl/worksheets/sheet1.xml", the form in which parts are named.
        target = target.rfind('/', 0) == 0 ? target.substr(1) : "xl/" + target;
        targets[Attribute(tag, "Id")] = target;
    }
    for (size_t at = workbook->find("<sheet "); at != std::string::npos; at = workbook->find("<sheet ", at + 1)) {
        // The entry is added before the part is looked up, so a sheet whose part is not found
        // still takes its place and the later ones keep their numbers.
        auto& rows = extras.outlines.emplace_back();
        const auto target = targets.find(Attribute(tagAt(*workbook, at), "r:id"));
        const std::string* xml = target == targets.end() ? nullptr : part(target->second);
        extras.sheets.push_back(xml);
        if (!xml) continue;
        for (size_t r = xml->find("<row "); r != std::string::npos; r = xml->find("<row ", r + 1)) {
            const std::string_view row = tagAt(*xml, r);
            const std::string level = Attribute(row, "outlineLevel"), collapsed = Attribute(row, "collapsed");
            if (level.empty() && collapsed.empty()) continue;
            // A missing or unreadable row number comes out as 0 and fails the range check below.
            const int n = std::atoi(Attribute(row, "r").c_str());
            // Levels are held between 0 and 7, so "9" becomes 7. A row that has just the collapsed
            // mark gets level 0, as it may be the summary row of a group.
            if (n >= 1 && n <= kMaxRows)
                rows.emplace_back(n, std::clamp(std::atoi(level.c_str()), 0, 7), collapsed == "1" || collapsed == "true");
        }
    }
    return extras;
}

// Works in two passes: relationship targets first, then inline strings. The parts are taken by
// value because the caller's own list must stay as it is, with PackageExtras pointing into it.
std::string NormalisedPackage(const std::string& bytes, std::vector<PackagePart> parts) {
    bool changed = false;
    for (PackagePart& p : parts) {
        if (p.name.size() < 5 || p.name.compare(p.name.size() - 5, 5, ".rels") != 0) continue;
        // "xl/_rels/workbook.xml.rels" speaks for the folder "xl/".
        const std::string base = p.name.substr(0, p.name.rfind("_rels/"));
        size_t at = 0;
        while ((at = p.bytes.find("Target=\"/", at)) != std::string::npos) {
            // Eight characters reach the slash itself, so the replacement below covers the slash
            // and the path but leaves both quotes.
            const size_t start = at + 8;
            const size_t end = p.bytes.find('"', start);
            if (end == std::string::npos) break;
            const fs::path target = fs::path(p.bytes.substr(start + 1, end - start - 1));
            // Seen from "xl/", the target "/xl/worksheets/sheet1.xml" becomes
            // "worksheets/sheet1.xml". The relationships of the package root have an empty base
            // and are taken from ".", which merely drops the slash.
            const std::string rel = target.lexically_relative(base.empty() ? fs::path(".") : fs::path(base)).generic_string();
            if (rel.empty()) break;
            p.bytes.replace(start, end - start, rel);
            changed = true;
            // The text has changed its length, so the search goes on behind the new target and not
            // at the old end.
            at = start + rel.size();
        }
    }
    std::string added;  // new <si> entries
    // The index for the next string moved into the shared table. It is counted at the first sheet
    // with inline strings, which spares packages that have none.
    size_t next = 0;
    bool counted = false;
    // Points into parts, so it would not survive the list growing. The list grows further down
    // just when this is null.
    PackagePart* sst = nullptr;
    for (PackagePart& p : parts)
        if (p.name == "xl/sharedStrings.xml") sst = &p;
    for (PackagePart& p : parts) {
        if (p.name.rfind("xl/worksheets/", 0) != 0 || p.bytes.find("t=\"inlineStr\"") == std::string::npos) continue;
        // Existing entries keep their numbers and new ones follow: with 10 strings in the table,
        // the first one added is number 10.
        if (!counted) next = sst ? SharedStringCount(sst->bytes) : 0, counted = true;
        std::string out;
        size_t at = 0;
        for (;;) {
            const size_t mark = p.bytes.find("t=\"inlineStr\"", at);
            if (mark == std::string::npos) break;
            const size_t cellStart = p.bytes.rfind("<c ", mark);
            const size_t tagEnd = p.bytes.find('>', mark);
            const size_t cellEnd = p.bytes.find("</c>", mark);
            const size_t isStart = p.bytes.find("<is>", mark), isEnd = p.bytes.find("</is>", mark);
            if (cellStart == std::string::npos || tagEnd == std::string::npos || cellEnd == std::string::npos ||
                isStart == std::string::npos || isEnd == std::string::npos || isEnd > cellEnd || cellStart < at) {
                at = mark + 1;
                continue;
            }
            std::string tag = p.bytes.substr(cellStart, tagEnd - cellStart + 1);
            // Just the type is exchanged; the cell's reference, style and other attributes stay in
            // the tag.
            tag.replace(tag.find("t=\"inlineStr\""), 13, "t=\"s\"");
            // With next at 10, <c r="A1" t="inlineStr"><is><t>x</t></is></c> becomes <c r="A1"
            // t="s"><v>10</v></c>, and the table gains <si><t>x</t></si>. The number and the entry
            // must be produced in the same step, as the index is nothing but the entry's position.
            out += p.bytes.substr(at, cellStart - at) + tag + "<v>" + std::to_string(next++) + "</v></c>";
            added += "<si>" + p.bytes.substr(isStart + 4, isEnd - isStart - 4) + "</si>";
            at = cellEnd + 4;
        }
        out += p.bytes.substr(at);
        p.bytes = std::move(out);
        changed = true;
    }
    if (!added.empty()) {
        if (sst) {
            // New entries go in before the closing tag, behind the old ones, which is what their
            // numbers assume.
            const size_t end = sst->bytes.rfind("</sst>");
            if (end != std::string::npos) sst->bytes.insert(end, added);
        } else {
            // A new table needs three things: the part, a relationship from the workbook and its
            // content type, or a reader would not find it. The part is appended before the loop
            // starts, because growing the list would break an iteration under way.
            parts.push_back({"xl/sharedStrings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + added + "</sst>"});
            for (PackagePart& p : parts) {
                if (p.name == "xl/_rels/workbook.xml.rels") {
                    const size_t end = p.bytes.rfind("</Relationships>");
                    if (end != std::string::npos)
                        p.bytes.insert(end, "<Relationship Id=\"rIdVykSharedStrings\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
                } else if (p.name == "[Content_Types].xml") {
                    const size_t end = p.bytes.rfind("</Types>");
                    if (end != std::string::npos)
                        p.bytes.insert(end, "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
                }
            }
        }
    }
    // An untouched package goes to the reader byte for byte as it was read, without being packed
    // again.
    if (!changed) return bytes;
    std::string out = PackageBytes(parts);
    // An empty result means there is no new package to use, so the reader gets the original bytes.
    return out.empty() ? bytes : out;
}

// Whether an XML part ends as XML ends: with the end of its root element (or the root's own
// "/>"). A part cut short, inside a name or a tag, is refused before the reader sees it.
bool EndsAsXmlEnds(std::string_view xml) {
    while (!xml.empty() && (xml.back() == '\0' || std::isspace(static_cast<unsigned char>(xml.back())))) xml.remove_suffix(1);
    // Trailing white space and NULs are gone by now, so whole XML has to end in ">".
    if (xml.empty() || xml.back() != '>') return false;
    size_t at = 0;
    for (;;) {
        // Skips what may stand before the root element: the declaration and other "<?"
        // instructions, comments and the document type. Each has its own end mark, as a comment
        // may contain "<" or ">". If an end mark is missing, the part is refused.
        at = xml.find('<', at);
        if (at == std::string_view::npos || at + 1 >= xml.size()) return false;
        if (xml[at + 1] == '?') {
            at = xml.find("?>", at + 2);
        } else if (xml.compare(at + 1, 3, "!--") == 0) {
            at = xml.find("-->", at + 4);
        } else if (xml[at + 1] == '!') {
            at = xml.find('>', at + 2);
        } else {
            break;
        }
        if (at == std::string_view::npos) return false;
    }
    size_t nameEnd = at + 1;
    while (nameEnd < xml.size() && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) && xml[nameEnd] != '/' && xml[nameEnd] != '>')
        ++nameEnd;
    const std::string_view name = xml.substr(at + 1, nameEnd - at - 1);
    // An empty name means that the first element is a closing tag or nothing at all.
    if (name.empty()) return false;
    const size_t tagEnd = xml.find('>', nameEnd);
    // If the first ">" behind the name is also the last character, the root is a single tag and
    // must close itself: "<a/>" passes, "<a>" does not.
    if (tagEnd == xml.size() - 1) return xml[tagEnd - 1] == '/';
    // Dropping the ">" and any space before it lets "</sst >" pass like "</sst>".
    std::string_view tail = xml.substr(0, xml.size() - 1);
    while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back()))) tail.remove_suffix(1);
    // The size is tested first, so that the subtractions below cannot wrap around on a short text.
    return tail.size() >= name.size() + 2 && tail.substr(tail.size() - name.size()) == name &&
           tail.substr(tail.size() - name.size() - 2, 2) == "</";
}

// One part that is cut short refuses the whole package. This check looks just at the beginning and
// end of each part, while PackageStructureWellFormed reads a few parts in full.
bool PartsEndAsXml(const std::vector<PackagePart>& parts) {
    for (const PackagePart& p : parts) {
        const std::string& n = p.name;
        // The length is tested before the pointer is moved back, which keeps it inside short
        // names. Case is ignored, so ".XML" counts too.
        const bool xml = (n.size() >= 4 && strcasecmp(n.c_str() + n.size() - 4, ".xml") == 0) ||
                         (n.size() >= 5 && strcasecmp(n.c_str() + n.size() - 5, ".rels") == 0);
        if (xml && !EndsAsXmlEnds(p.bytes)) return false;
    }
    return true;
}

// The parts that say what the package holds, which the reader parses first and in every read:
// whole XML each, so that none makes it read past its end.
bool PackageStructureWellFormed(const std::vector<PackagePart>& parts) {
    for (const PackagePart& p : parts) {
        const std::string& n = p.name;
        // Covers both formats: the content types for Open XML, the manifest for OpenDocument, and
        // the relationship parts at any depth.
        const bool structure = n == "[Content_Types].xml" || n == "META-INF/manifest.xml" ||
                               (n.size() >= 5 && strcasecmp(n.c_str() + n.size() - 5, ".rels") == 0);
        if (structure && !IsWellFormedXml(p.bytes)) return false;
    }
    return true;
}

// The cells an Open XML sheet part holds (0-based row, column): its "<c" elements, placed by their
// references or, without one, after the cell before them in the row.
std::vector<std::pair<int, int>> CellsOfSheetPart(const std::string& xml) {
    // Used by LoadWorkbookFile for sheets whose used range is far larger than their content. For
    // <row r="3"><c r="B3"/><c/></row> it gives (2,1) and (2,2).
    std::vector<std::pair<int, int>> cells;
    // Starting at -1 makes a first row without a number row 0, and a first cell without a
    // reference column 0.
    int row = -1, col = -1;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // The character after the name is checked so that <rowBreaks> is not taken for a row, nor
        // <cols> or <conditionalFormatting> for a cell.
        const bool isRow = xml.compare(at, 4, "<row") == 0 && at + 4 < xml.size() && (xml[at + 4] == ' ' || xml[at + 4] == '>');
        const bool isCell = xml.compare(at, 2, "<c") == 0 && at + 2 < xml.size() && (xml[at + 2] == ' ' || xml[at + 2] == '>' || xml[at + 2] == '/');
        if (!isRow && !isCell) continue;
        const size_t close = xml.find('>', at);
        const std::string_view tag(xml.data() + at, (close == std::string::npos ? xml.size() : close) - at);
        if (isRow) {
            const int r = std::atoi(Attribute(tag, "r").c_str());
            // A row without a usable number follows the one before it.
            row = r >= 1 ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        const std::string ref = Attribute(tag, "r");
        if (!ref.empty()) {
            // A reference sets the row as well as the column, so it wins over the row element
            // around it. One that cannot be read as a single area counts as the next cell.
            if (auto areas = ParseAddress(ref); areas && areas->size() == 1) row = areas->front().row1 - 1, col = areas->front().col1 - 1;
            else ++col;
        } else {
            ++col;
        }
        // Places outside the sheet are dropped, so the caller gets just positions the model can
        // hold.
        if (row >= 0 && row < kMaxRows && col >= 0 && col < kMaxColumns) cells.emplace_back(row, col);
    }
    return cells;
}

// The cells an OpenDocument table holds (0-based row, column): those with a value, a formula or
// content, and formatted blanks unless repeated over a large block (a styled blank row or column).
std::vector<std::pair<int, int>> CellsOfOdfTable(const std::string& content, size_t tableIndex) {
    // Follows the table's rows and cells through their repeat counts and keeps the current
    // position in row and col. A table index beyond the last table gives an empty list.
    std::vector<std::pair<int, int>> cells;
    // The whole name must match, since "<table:table" is also how rows, cells and columns begin.
    auto tagIs = [&](size_t at, std::string_view name) {
        if (content.compare(at, name.size(), name) != 0 || at + name.size() >= content.size()) return false;
        const char next = content[at + name.size()];
        return next == ' ' || next == '>' || next == '/';
    };
    size_t at = std::string::npos;
    for (size_t seen = 0, from = 0; seen <= tableIndex; ++seen, from = at + 1) {
        at = content.find("<table:table", from);
        while (at != std::string::npos && !tagIs(at, "<table:table")) at = content.find("<table:table", at + 1);
        if (at == std::string::npos) return cells;
    }
    const size_t end = content.find("</table:table>", at);
    long long row = 0, rowRepeat = 1, col = 0;
    // A missing, zero or negative count is taken as one, so a position cannot stand still or move
    // backwards.
    auto repeat = [](std::string_view tag, std::string_view name) {
        const long long n = std::atoll(Attribute(tag, name).c_str());
        return n >= 1 ? n : 1;
    };
    // The scan stops at the table's end tag, so cells of later tables are not counted with this
    // one.
    for (size_t p = content.find('<', at + 1); p != std::string::npos && p < end; p = content.find('<', p + 1)) {
        const size_t close = content.find('>', p);
        if (close == std::string::npos) break;
        const std::string_view tag(content.data() + p, close - p + 1);
        if (tagIs(p, "<table:table-row")) {
            col = 0;
            rowRepeat = repeat(tag, "table:number-rows-repeated");
            // A row closed by "/>" has no end tag, so its rows are counted here. Other rows are
            // counted when their end tag is reached.
            if (tag.size() >= 2 && tag[tag.size() - 2] == '/') row += rowRepeat;
            continue;
        }
        if (content.compare(p, 18, "</table:table-row>") == 0) {
            row += rowRepeat;
            // Files often close a table with a filler row repeated to the bottom of the sheet;
            // nothing behind the last row is wanted.
            if (row >= kMaxRows) break;
            continue;
        }
        // Cells covered by a merge are counted as well, because they take up columns and the cells
        // after them would otherwise slip to the left.
        if (!tagIs(p, "<table:table-cell") && !tagIs(p, "<table:covered-table-cell")) continue;
        const long long colRepeat = repeat(tag, "table:number-columns-repeated");
        const bool selfClosed = tag.size() >= 2 && tag[tag.size() - 2] == '/';
        // A cell that is not closed in its own tag has content and counts as filled even when it
        // names no value type.
        const bool valued = tag.find("office:value-type") != std::string_view::npos || tag.find("table:formula") != std::string_view::npos || !selfClosed;
        // A styled blank repeated over 1000 columns in one row is kept, while the same over 100
        // rows makes 100000 places and is left out.
        const bool styled = tag.find("table:style-name") != std::string_view::npos && rowRepeat * colRepeat <= 4096;
        // A value repeated over more cells than a sheet of the reader's holds is no workbook's.
        if (valued && rowRepeat * colRepeat > (1ll << 26)) throw std::length_error("repeated cells");
        // Each repeat becomes a place of its own: a cell repeated 3 times in a row repeated 2
        // times, at row 4 and column 0, gives (4,0) to (4,2) and (5,0) to (5,2). The bounds cut
        // off what lies outside the sheet.
        if (valued || styled)
            for (long long r = row; r < row + rowRepeat && r < kMaxRows; ++r)
                for (long long c = col; c < col + colRepeat && c < kMaxColumns; ++c) cells.emplace_back(static_cast<int>(r), static_cast<int>(c));
        // The column moves on for cells that were left out too, so those after them keep their
        // places.
        col += colRepeat;
    }
    return cells;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// text instead of an error.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Checks the package, lets the reader build its own document, then copies that sheet by sheet into
// a new Book and recalculates it. Sheet i of the reader is also entry i in PackageExtras and table
// i in OpenDocument content, so the three must stay in step. A refused file throws ModelError, so
// a half-filled book is not returned.
std::unique_ptr<Book> LoadWorkbookFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw ModelError(1004, "'" + path + "' could not be found. Check the spelling of the file name, and verify that "
                                            "the file location is correct.");
    const std::string bytes = Bytes(path);
    const std::string name = fs::path(path).filename().string();
    const std::string notValid = "Excel cannot open the file '" + name +
                                 "' because the file format or file extension is not valid. Verify that the file has "
                                 "not been corrupted and that the file extension matches the format of the file.";
    // Both formats are zip packages: their records are checked before any reader unpacks them,
    // and their XML parts before the document reader parses them.
    if (!PackageSizesSound(bytes)) throw ModelError(1004, notValid);
    // PackageExtras and odfContent point into this list, so it must stay unchanged until the
    // sheets have been copied.
    std::vector<PackagePart> parts;
    if (!ReadPackageBytes(bytes, parts) || !PartsEndAsXml(parts) || !PackageStructureWellFormed(parts))
        throw ModelError(1004, notValid);
    // The format is told from the parts of the package the reader then parses again: a part it
    // cannot parse refuses the file as one that is not valid, not as an error of the program.
    orcus::format_t fmt = orcus::format_t::unknown;
    try {
        fmt = orcus::detect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    } catch (const std::exception&) {
        throw ModelError(1004, notValid);
    }
    // The detector knows further formats; these two are the ones with a reader below.
    if (fmt != orcus::format_t::xlsx && fmt != orcus::format_t::ods) throw ModelError(1004, notValid);
    const PackageExtras extras = fmt == orcus::format_t::xlsx ? ReadPackageExtras(parts) : PackageExtras{};
    const std::string* odfContent = nullptr;
    for (const PackagePart& p : parts)
        if (p.name == "content.xml") odfContent = &p.bytes;
    // The formula engine computes what it can; a file with a function it lacks is read again
    // with the values the file holds, and the model computes what it knows.
    std::unique_ptr<ss::document> docHolder;
    // Declared after the document it refers to, and therefore destroyed before it.
    std::unique_ptr<ss::view> viewHolder;
    for (const bool recalc : {true, false}) {
        // Each attempt gets a new document and view, since a read that failed halfway leaves part
        // of the sheets behind.
        docHolder = std::make_unique<ss::document>(ss::range_size_t{kMaxRows, kMaxColumns});
        viewHolder = std::make_unique<ss::view>(*docHolder);
        ss::import_factory factory{*docHolder, *viewHolder};
        factory.set_recalc_formula_cells(recalc);
        try {
            if (fmt == orcus::format_t::xlsx) {
                orcus::orcus_xlsx filter(&factory);
                // Just Open XML packages are adapted first; an OpenDocument file goes to its
                // reader as it is.
                filter.read_stream(NormalisedPackage(bytes, parts));
            } else {
                orcus::orcus_ods filter(&factory);
                filter.read_stream(bytes);
            }
            break;
        } catch (...) {
            // The first failure leads to the attempt without recalculation; the second one is
            // final.
            if (!recalc) throw ModelError(1004, notValid);
        }
    }
    ss::document& doc = *docHolder;
    auto book = std::make_unique<Book>(name);
    book->SetPath(fs::absolute(path).lexically_normal().string());
    const ixion::model_context& cxt = doc.get_model_context();
    const ixion::formula_name_resolver* resolver = doc.get_formula_name_resolver(ss::formula_ref_context_t::global);
    const ss::styles& styles = doc.get_styles();
    // Maps the reader's format numbers to the book's style numbers, so a format is converted once
    // however many cells in however many sheets use it.
    std::map<size_t, std::uint16_t> styleIds;
    for (size_t i = 0; i < doc.get_sheet_count(); ++i) {
        const ss::sheet_t si = static_cast<ss::sheet_t>(i);
        auto sheet = book->AddSheet(Sheet::Kind::Worksheet, -1, std::string(doc.get_sheet_name(si)));
        // A text repeated down a column is held once.
        TextPool texts;
        if (const ss::sheet_view* sv = viewHolder->get_sheet_view(si)) {
            const ss::frozen_pane_t& frozen = sv->get_frozen_pane();
            sheet->frozenRows = std::max<int>(0, frozen.visible_rows);
            sheet->frozenColumns = std::max<int>(0, frozen.visible_columns);
        }
        const ss::sheet* os = doc.get_sheet(si);
        if (!os) continue;
        const ixion::abs_range_t range = os->get_data_range();
        // A sheet without used cells stays in the book with its name and frozen panes, and nothing
        // more is read for it.
        if (!range.valid()) continue;
        // The cells to visit: every place of the used range while that is within a small multiple
        // of the file's own size, otherwise only the cells the file holds (a sheet with cells at
        // A1 and XFD1048576 is small, its used range not).
        const double box = (double(range.last.row) - range.first.row + 1) * (double(range.last.column) - range.first.column + 1);
        // The source text of this sheet: its own part in Open XML, the one content part for all
        // tables in OpenDocument. Null means that it was not found.
        const std::string* xml = fmt == orcus::format_t::xlsx ? (i < extras.sheets.size() ? extras.sheets[i] : nullptr) : odfContent;
        std::vector<std::pair<int, int>> present;
        // A part of 10000 bytes allows 705536 places to be visited one by one. Cells at A1 and
        // XFD1048576 span about 17 billion, so such a sheet goes by its list of cells. Without a
        // source text the limit is 65536 places, and above it the list stays empty.
        const bool sparse = box > 64.0 * double(xml ? xml->size() : 0) + 65536;
        if (sparse && xml) {
            try {
                present = fmt == orcus::format_t::xlsx ? CellsOfSheetPart(*xml) : CellsOfOdfTable(*xml, i);
            } catch (const std::exception&) {
                throw ModelError(1004, notValid);
            }
        }
        size_t next = 0;
        ixion::row_t denseRow = range.first.row;
        // One column before the first, because advance steps on before it looks.
        ixion::col_t denseCol = range.first.column - 1;
        // The next place to visit; false when none is left.
        auto advance = [&](ixion::row_t& r, ixion::col_t& c) {
            if (sparse) {
                while (next < present.size()) {
                    const auto [pr, pc] = present[next++];
                    // The list comes from the file's text, so places outside the reader's data
                    // range are passed over.
                    if (pr < range.first.row || pr > range.last.row || pc < range.first.column || pc > range.last.column) continue;
                    r = pr, c = pc;
                    return true;
                }
                return false;
            }
            // The dense walk goes along each row and then to the start of the next one.
            if (++denseCol > range.last.column) denseCol = range.first.column, ++denseRow;
            if (denseRow > range.last.row) return false;
            r = denseRow, c = denseCol;
            return true;
        };
        // Here r and c count from 0, as in the reader, while row and col count from 1, as in the
        // model.
        for (ixion::row_t r = 0, c = 0; advance(r, c);) {
                const ixion::abs_address_t pos(si, r, c);
                const int row = r + 1, col = c + 1;
                switch (cxt.get_celltype(pos)) {
                case ixion::celltype_t::numeric: sheet->SetValue(row, col, cxt.get_numeric_value(pos)); break;
                // Texts go through the pool, so equal ones in this sheet share one copy.
                case ixion::celltype_t::string: sheet->At(row, col).SetShared(texts.Get(cxt.get_string_value(pos))); break;
                case ixion::celltype_t::boolean: sheet->SetValue(row, col, cxt.get_boolean_value(pos)); break;
                case ixion::celltype_t::formula: {
                    const ixion::formula_cell* fc = cxt.get_formula_cell(pos);
                    if (!fc) break;
                    Cell& cell = sheet->At(row, col);
                    // The reader holds a formula as tokens, which are printed back to text as seen
                    // from this cell. Without a name resolver the text stays empty and just the
                    // result is kept.
                    std::string text = resolver ? ixion::print_formula_tokens(cxt, pos, *resolver, fc->get_tokens()->get()) : "";
                    // The model stores formulas without "="; WriteSheet puts it back.
                    if (!text.empty() && text[0] == '=') text.erase(0, 1);
                    Value cached;
                    try {
                        // This policy throws when there is no result yet instead of waiting for
                        // one. The handler below then stores #NAME? as the cell's value.
                        const ixion::formula_result res = fc->get_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
                        switch (res.get_type()) {
                        case ixion::formula_result::result_type::value: cached = res.get_value(); break;
                        case ixion::formula_result::result_type::string: cached = std::string(res.get_string()); break;
                        // Whatever error the engine reports, it is stored as #VALUE!.
                        case ixion::formula_result::result_type::error: cached = ErrorValue{"#VALUE!"}; break;
                        default: break;
                        }
                    } catch (...) {
                        cached = ErrorValue{"#NAME?"};
                    }
                    cell.SetFormula(std::move(text), std::move(cached));
                    break;
                }
                default: break;
                }
                // Stands outside the switch so that empty cells get their format too. Number 0 is
                // the default and is skipped.
                const size_t xf = os->get_cell_format(r, c);
                if (xf) {
                    auto it = styleIds.find(xf);
                    if (it == styleIds.end()) {
                        Style style = StyleFromFile(styles, xf);
                        // The wrap marks are looked up by the same format number. For an
                        // OpenDocument file the list is empty, so the mark is false.
                        style.wrapText = xf < extras.wrapped.size() && extras.wrapped[xf];
                        it = styleIds.emplace(xf, book->Intern(style)).first;
                    }
                    // Style 0 is the default, and leaving it out avoids touching cells that hold
                    // nothing.
                    if (it->second) sheet->At(row, col).style = it->second;
                }
            }
        // A merged area starts at a cell the file holds.
        next = 0, denseRow = range.first.row, denseCol = range.first.column - 1;
        for (ixion::row_t r = 0, c = 0; advance(r, c);) {
            // The area is recorded just at its own first cell and when it spans more than that
            // cell, so it is added once. For B2:C3 that happens at row 1, column 1, and gives rows
            // 2 to 3 and columns 2 to 3 in the model.
            const ss::range_t m = os->get_merge_cell_range(r, c);
            if (m.first.row == r && m.first.column == c && (m.last.row > r || m.last.column > c))
                sheet->MergedAreas().push_back(Area{r + 1, c + 1, m.last.row + 1, m.last.column + 1});
        }
        // Row and column settings come in runs of equal rows or columns: a run of default ones is
        // passed over at once.
        for (ixion::row_t r = range.first.row; r <= range.last.row;) {
            // The reader reports for each setting the run of equal rows around r, whose end is the
            // first row after it.
            ss::row_t hiddenStart = 0, hiddenEnd = 0, heightStart = 0, heightEnd = 0;
            const bool hidden = os->is_row_hidden(r, &hiddenStart, &hiddenEnd);
            if (hidden) sheet->Row(r + 1).hidden = true;
            // Heights are kept in twips; the default is left implied.
            const ss::row_height_t h = os->get_row_height(r, &heightStart, &heightEnd);
            // There are 20 twips to a point, so 300 becomes 15.0.
            if (h != ss::get_default_row_height()) sheet->Row(r + 1).height = h / 20.0;
            // A row with a setting is followed by the very next row, since each needs its own
            // record. A default run is left at the nearer of the two ends, because one of the
            // settings may change there. Taking at least r + 1 makes sure the loop goes on.
            r = hidden || h != ss::get_default_row_height() ? r + 1 : std::max<ixion::row_t>(r + 1, std::min(hiddenEnd, heightEnd));
        }
        // Hidden columns may lie beyond the data, as an empty column a person hid.
        for (ixion::col_t c = 0; c <= std::max<ixion::col_t>(range.last.column, 255);) {
            ss::col_t start = 0, end = 0;
            const bool hidden = os->is_col_hidden(c, &start, &end);
            if (hidden) sheet->SetColumnHidden(c + 1, true);
            // Hidden columns are marked one at a time, while a visible run is passed over to its
            // end, moving on by at least one column.
            c = hidden ? c + 1 : std::max<ixion::col_t>(c + 1, end);
        }
        for (ixion::col_t c = 0; c <= range.last.column;) {
            ss::col_t start = 0, end = 0;
            // A width of 1000 twips is 1000 / 107.67 - 0.71, which rounds to 8.58 characters. A
            // result below zero is held at zero.
            const ss::col_width_t w = os->get_col_width(c, &start, &end);
            // The model keeps widths in characters as the object model shows them; the document
            // keeps the file's width (with its cell padding) in twips.
            if (w != ss::get_default_column_width())
                sheet->SetColumnWidth(c + 1, std::max(0.0, std::round((w / 107.67 - 0.71) * 100) / 100));
            c = w != ss::get_default_column_width() ? c + 1 : std::max<ixion::col_t>(c + 1, end);
        }
    }
    if (book->Count() == 0) throw ModelError(1004, notValid);
    // Both counts limit the loop, as the workbook part and the reader may differ in the number of
    // sheets. For OpenDocument the list is empty and nothing happens.
    for (int i = 0; i < book->Count() && i < static_cast<int>(extras.outlines.size()); ++i)
        for (const auto& [row, level, collapsed] : extras.outlines[static_cast<size_t>(i)]) {
            RowInfo& info = book->SheetAt(i)->Row(row);
            info.outlineLevel = static_cast<std::uint8_t>(level);
            info.collapsed = collapsed;
        }
    if (resolver)
        for (auto it = cxt.get_named_expressions_iterator(); it.has(); it.next()) {
            // Names need the resolver to print their expressions, so without one they are not
            // read.
            const auto named = it.get();
            if (!named.name || !named.expression) continue;
            // Printed from the name's own origin, the cell its relative references are counted
            // from.
            std::string text = ixion::print_formula_tokens(cxt, named.expression->origin, *resolver, named.expression->tokens);
            // Stored without "=", which SaveWorkbookFile adds again when it defines the name.
            if (!text.empty() && text[0] == '=') text.erase(0, 1);
            if (!text.empty()) book->definedNames.emplace_back(*named.name, text);
        }
    // Comes after all sheets and names are in place, so that formulas can refer to either.
    for (int i = 0; i < book->Count(); ++i) book->SheetAt(i)->Recalculate();
    book->active = book->SheetAt(0);
    // Set at the end, once the book has been filled, since it now agrees with its file.
    book->saved = true;
    return book;
}

} // namespace vyk::office
