// Sprelli's addresses, formulas and OpenDocument files over the workbook model (see
// sprelli_document.h).
#include "platform/sprelli/sprelli_document.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include "platform/office/xlsx_file.h"
#include "platform/office/xml_text.h"
#include "platform/office/zip_package.h"
#include "platform/win32/replace_file.h"

namespace vyk::office::sprelli {
namespace {

namespace fs = std::filesystem;

// Quotes the address as the caller gave it. Callers depend on it not returning: ParseAddress
// dereferences its optional right after the check that leads here.
[[noreturn]] void BadAddress(std::string_view text) {
    throw ModelError(kBadAddress, "The range address '" + std::string(text) + "' is not valid.");
}

// Strips blanks only; a tab or line break at either end stays, and ParseCell then rejects the
// text.
std::string Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The cast matters because std::isalnum is undefined for a negative char, which a byte of UTF-8
// text can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A cell's text as a paragraph's content: an OpenDocument reader folds white space, so tabs, line
// breaks and each blank after the first of a run are written as the elements that keep them.
// Appended to `out`, the paragraph given in pieces: `started` says whether the pieces before
// wrote anything (a piece must not end inside a run of blanks).
void AppendParagraphText(std::string_view text, std::string& out, bool& started) {
    // Anything in `out` beyond this mark was written by this piece. Together with `started` it
    // tells whether the paragraph already has content, even when `out` held other XML before the
    // call.
    const size_t mark = out.size();
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ') {
            // Two blanks after a letter become one plain blank and a text:s with a count of 1; the
            // same two blanks at the start of the paragraph become a text:s with a count of 2,
            // since a leading plain blank would be folded away.
            size_t n = 0;
            while (i < text.size() && text[i] == ' ') ++n, ++i;
            // A run's first blank stands as it is, unless the run leads the paragraph.
            if (started || out.size() > mark) out += ' ', --n;
            if (n) out += "<text:s text:c=\"" + std::to_string(n) + "\"/>";
            continue;
        }
        if (c == '\t') out += "<text:tab/>";
        else if (c == '\n') out += "<text:line-break/>";
        // A carriage return is consumed without output, so "\r\n" yields a single line break.
        if (c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // Takes everything up to the next special character in one go. The character at i is none
        // of the four, so the piece is never empty and the loop advances.
        const size_t end = std::min(text.find_first_of(" \t\n\r", i), text.size());
        out += XmlEscape(text.substr(i, end - i));
        i = end;
    }
    // The flag is only ever raised: a piece that wrote nothing, such as a lone carriage return,
    // leaves the answer of the earlier pieces in place.
    started = started || out.size() > mark;
}

// A cell in letters and a row number from 1 ("$" signs allowed); nullopt otherwise.
std::optional<std::pair<int, int>> ParseCell(std::string_view text) {
    // The index moves through the fixed order of optional "$", letters, optional "$", digits.
    // Whatever does not fit that order leaves it short of the end, which the last check rejects.
    size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    // Letters count as base-26 digits from A = 1, so "AB" gives 1 * 26 + 2 = 28. At most three are
    // read.
    long col = 0;
    const size_t l = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && i - l < 3)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
    if (i == l) return std::nullopt;
    if (i < text.size() && text[i] == '$') ++i;
    const size_t d = i;
    // At most eight digits are read, so the value stays below 100,000,000 and cannot overflow; a
    // ninth digit is left over and fails the check below.
    long row = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - d < 8) row = row * 10 + (text[i++] - '0');
    // Rejects a missing row number, trailing characters, row 0 and cells beyond the sheet limits.
    if (i == d || i != text.size() || row < 1 || row > kMaxRows || col > kMaxColumns) return std::nullopt;
    return std::make_pair(static_cast<int>(row), static_cast<int>(col));
}

// One reference of a formula as the scanner found it: an optional sheet, one or two cells.
struct Ref {
    // Empty when the reference names no sheet, which the callbacks treat as the formula's own
    // sheet.
    std::string sheet;
    // Kept as written, "$" signs and letter case included; cell2 is empty for a single cell.
    std::string cell1, cell2;
};

// Reads a cell reference at i ("B3", "$B$3"); the text read, empty when there is none.
std::string CellAt(std::string_view f, size_t& i) {
    // Works on a copy of the position, so `i` moves only when a whole cell was read. Callers use
    // this to probe ahead and fall back without restoring anything.
    size_t j = i;
    if (j < f.size() && f[j] == '$') ++j;
    const size_t l = j;
    while (j < f.size() && std::isalpha(static_cast<unsigned char>(f[j]))) ++j;
    // More than three letters cannot be a column, so a longer word is left to the caller as a
    // name.
    if (j == l || j - l > 3) return {};
    if (j < f.size() && f[j] == '$') ++j;
    const size_t d = j;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
    // The text must end where the digits do: "B3x" is a name, and "LOG10(" is a function, not cell
    // LOG10. Row and column limits are not checked here but in ParseCell.
    if (j == d || (j < f.size() && (IsWordChar(f[j]) || f[j] == '('))) return {};
    std::string cell(f.substr(i, j - i));
    i = j;
    return cell;
}

// Drops the "$" signs and raises the letters, so "$b$3" becomes "B3", the form in which
// OrderCorners and the formula writers handle cells.
std::string Plain(std::string cell) {
    std::string out;
    for (char c : cell)
        if (c != '$') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Shared by the model and the OpenDocument conversion, so both see the same function names: "avg"
// becomes "AVERAGE", while other names are only raised to upper case.
std::string FunctionToModel(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "AVG" ? "AVERAGE" : name;
}

// Scans a Sprelli formula; each reference goes through ref, each function name through fn, each
// argument separator through sep, the rest is copied.
template <class OnRef, class OnFn>
std::string ScanSprelli(std::string_view f, OnRef ref, OnFn fn, const std::string& sep) {
    // The leading "@" marks a Sprelli formula and is not part of the result; each caller puts its
    // own prefix in front, or none.
    if (!f.empty() && f.front() == '@') f.remove_prefix(1);
    std::string out;
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        if (c == '"') {
            // Quoted text is copied with its quotes, so a comma or something like B3 inside it is
            // not converted. An unclosed quote takes the rest of the formula.
            const size_t end = f.find('"', i + 1);
            const size_t stop = end == std::string_view::npos ? f.size() : end + 1;
            out += f.substr(i, stop - i);
            i = stop;
            continue;
        }
        // Commas inside quotes never get here, so each one seen separates arguments; ToOdfFormula
        // turns them into semicolons.
        if (c == ',') {
            out += sep;
            ++i;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '$') {
            // The word may include "$", so "$B$3" is taken whole. Whether it is a function, a
            // sheet, a cell or a plain name depends on what follows it.
            size_t j = i;
            while (j < f.size() && (IsWordChar(f[j]) || f[j] == '$')) ++j;
            const std::string_view word = f.substr(i, j - i);
            // Only the name is consumed; the opening parenthesis is copied on the next turn, and
            // the arguments are then scanned like the rest of the formula.
            if (j < f.size() && f[j] == '(' && word.find('$') == std::string_view::npos) {
                out += fn(std::string(word));
                i = j;
                continue;
            }
            Ref r;
            size_t k = i;
            // A word before a colon is a sheet only if a cell follows it. This is tried before
            // reading the word itself as a cell, so "A1:B3" means cell B3 on a sheet called A1;
            // ranges are written with ".." instead.
            if (j < f.size() && f[j] == ':' && word.find('$') == std::string_view::npos) {
                size_t m = j + 1;
                if (!CellAt(f, m).empty()) r.sheet = std::string(word), k = j + 1;
            }
            // Reads after the sheet prefix if one was accepted, otherwise from the start of the
            // word.
            r.cell1 = CellAt(f, k);
            if (!r.cell1.empty()) {
                if (f.substr(k, 2) == "..") {
                    size_t m = k + 2;
                    // The second corner may repeat the sheet ("A:B3..A:D7").
                    size_t w = m;
                    while (w < f.size() && IsWordChar(f[w])) ++w;
                    // A repeated sheet name is stepped over only when a cell follows it; the
                    // reference keeps the sheet of its first corner.
                    if (w < f.size() && f[w] == ':') {
                        size_t n = w + 1;
                        if (!CellAt(f, n).empty()) m = w + 1;
                    }
                    // Without a valid second corner `k` stays behind the first cell, so the ".."
                    // is copied as ordinary text on the following turns.
                    r.cell2 = CellAt(f, m);
                    if (!r.cell2.empty()) k = m;
                }
                out += ref(r);
                i = k;
                continue;
            }
            // Neither a function nor a cell, for instance a constant or a name: copied unchanged.
            // It holds at least the character that started it, so the scan advances.
            out += word;
            i = j;
            continue;
        }
        // Operators, digits, parentheses and blanks pass through one at a time.
        out += c;
        ++i;
    }
    return out;
}

// The two corners of a reference in the order a spreadsheet writes them (top left first):
// Sprelli writes its detail ranges bottom first ("C6..C2").
void OrderCorners(std::string& a, std::string& b) {
    // If either corner is outside the sheet limits both are left as they were. Otherwise rows and
    // columns are ordered separately, so "D2" and "B7" become "B2" and "D7", which names the same
    // block although neither cell was given. The results carry no "$" signs.
    const auto p = ParseCell(Plain(a)), q = ParseCell(Plain(b));
    if (!p || !q) return;
    const int r1 = std::min(p->first, q->first), r2 = std::max(p->first, q->first);
    const int c1 = std::min(p->second, q->second), c2 = std::max(p->second, q->second);
    a = ColumnName(c1) + std::to_string(r1);
    b = ColumnName(c2) + std::to_string(r2);
}

// The length is compared first because a string_view has no terminator and strncasecmp could
// otherwise read past its end.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// An apostrophe inside the name is doubled, so that the closing quote can be told from one that
// belongs to the name: Bob's becomes 'Bob''s'.
std::string QuoteSheet(const std::string& sheet) {
    std::string out = "'";
    for (char c : sheet) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Fifteen significant digits give 0.1 back as "0.1" rather than showing the rounding error of its
// binary form.
std::string Number(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Values are red, green and blue from the high byte down, the order CellStyleXml prints as six
// hexadecimal digits. ColorOfName ignores case when it searches the names.
constexpr struct {
    const char* name;
    long rgb;
} kColors[] = {
    {"50% gray", 0x808080}, {"crystal blue", 0xA6CAF0}, {"light yellow", 0xFFFFCC}, {"light mauve", 0xE0C0E0},
    {"red", 0xFF0000},      {"parchment", 0xF5ECD2},    {"white", 0xFFFFFF},        {"black", 0x000000},
    {"blue", 0x0000FF},     {"green", 0x00FF00},        {"yellow", 0xFFFF00},
};

// The data style of a number format Sprelli sets ("#,##0.00;(#,##0.00)"), named `name`; empty
// for the general format.
std::string DataStyleXml(const std::string& format, const std::string& name) {
    // An empty result also tells WriteContentXml to leave the data style reference out of the cell
    // style.
    if (format == "General" || format.empty()) return {};
    // Only the part before the first semicolon is examined; a format without one is taken whole.
    const std::string first = format.substr(0, format.find(';'));
    const size_t dot = first.find('.');
    // Every character after the point counts as a decimal place: in "#,##0.00" the point is at
    // index 5 of 8 characters, so 8 - 5 - 1 = 2.
    const std::string decimals = std::to_string(dot == std::string::npos ? 0 : first.size() - dot - 1);
    const std::string number = "<number:number number:decimal-places=\"" + decimals + "\" number:min-decimal-places=\"" + decimals +
                               "\" number:min-integer-digits=\"1\"" + (first.find("#,##") != std::string::npos ? " number:grouping=\"true\"" : "") + "/>";
    // Only a second part that opens with a parenthesis needs the pair of styles below; other
    // formats get one style for all values.
    if (format.find(";(") == std::string::npos)
        return "<number:number-style style:name=\"" + name + "\">" + number + "</number:number-style>";
    // Negatives in parentheses: the positive form applies from zero up.
    return "<number:number-style style:name=\"" + name + "P0\" style:volatile=\"true\">" + number + "</number:number-style>"
           "<number:number-style style:name=\"" + name + "\"><number:text>(</number:text>" + number + "<number:text>)</number:text>"
           "<style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"" + name + "P0\"/></number:number-style>";
}

// Collects the attributes of three property groups first, so that an element is written only for a
// group that has any.
std::string CellStyleXml(const Style& s, const std::string& name, const std::string& dataStyle) {
    std::string cell, para, text;
    // A colour name ColorOfName does not know leaves the cell without a background instead of
    // failing the save.
    if (!s.backColorName.empty())
        if (auto rgb = ColorOfName(s.backColorName)) {
            // Room for "#", six digits and the terminator, which is what a value of up to 0xFFFFFF
            // needs.
            char buf[16];
            std::snprintf(buf, sizeof buf, "#%06lX", *rgb);
            cell += std::string(" fo:background-color=\"") + buf + "\"";
        }
    // Entry 3 is written as the bottom edge, and only for line style 1.
    if (s.borders[3].lineStyle == 1) cell += " fo:border-bottom=\"0.74pt solid #000000\"";
    // -4131 is written as start and -4152 as end; another value writes no alignment and leaves it
    // to the reader's default.
    if (s.horizontalAlignment == -4131) para = " fo:text-align=\"start\"";
    else if (s.horizontalAlignment == -4152) para = " fo:text-align=\"end\"";
    if (s.bold) text += " fo:font-weight=\"bold\"";
    if (s.italic) text += " fo:font-style=\"italic\"";
    // 2 gives a single underline and -4119 a double one; other values give none.
    if (s.underline == -4119 || s.underline == 2)
        text += std::string(" style:text-underline-style=\"solid\" style:text-underline-type=\"") + (s.underline == 2 ? "single" : "double") +
                "\" style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\"";
    // A size of zero means that none was set, so the default size applies.
    if (s.fontSize > 0) text += " fo:font-size=\"" + Number(s.fontSize) + "pt\"";
    std::string out = "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"" +
                      (dataStyle.empty() ? std::string() : " style:data-style-name=\"" + dataStyle + "\"") + ">";
    if (!cell.empty()) out += "<style:table-cell-properties" + cell + "/>";
    if (!para.empty()) out += "<style:paragraph-properties" + para + "/>";
    if (!text.empty()) out += "<style:text-properties" + text + "/>";
    return out + "</style:style>";
}

// Chosen by the variant's index: 0 is empty and gets no type, 1 a number, 3 a boolean. Text and
// the remaining kinds are typed as strings, whose content is the paragraph the caller writes.
std::string ValueAttributes(const Value& v) {
    switch (v.index()) {
    case 1: return " office:value-type=\"float\" office:value=\"" + Number(std::get<double>(v)) + "\"";
    case 3: return std::string(" office:value-type=\"boolean\" office:boolean-value=\"") + (std::get<bool>(v) ? "true" : "false") + "\"";
    case 0: return {};
    default: return " office:value-type=\"string\"";
    }
}

// "A.C2:A.C5" for OpenDocument's cell-range attributes.
std::string OdfRange(const std::string& sheet, const Area& a) {
    // The sheet name is always quoted and repeated for the second corner, giving 'A'.C2:'A'.C5; a
    // single cell has no colon part.
    const std::string s = QuoteSheet(sheet);
    std::string out = s + "." + ColumnName(a.col1) + std::to_string(a.row1);
    if (a.Rows() > 1 || a.Columns() > 1) out += ":" + s + "." + ColumnName(a.col2) + std::to_string(a.row2);
    return out;
}

// A twip is 1/1440 inch, so 720 twips give "0.5in".
std::string Inches(long twips) { return Number(static_cast<double>(twips) / 1440.0) + "in"; }

// Column widths and row heights as the file gives them, in inches: a fitted column's characters
// of the default font are about a twelfth of an inch wide; an unfitted column and a row keep the
// spreadsheet's default.
constexpr double kDefaultColumnInches = 0.889, kDefaultRowInches = 0.178;
// A width of 10 characters gives 10 * 0.085 + 0.06 = 0.91 inches. The floor of 0.1 keeps a column
// with a tiny width visible.
double ColumnInches(const Sheet& sheet, int col) {
    const auto w = sheet.ColumnWidths().find(col);
    return w == sheet.ColumnWidths().end() ? kDefaultColumnInches : std::max(0.1, w->second * 0.085 + 0.06);
}
// A hidden row takes no space. Heights are in points, 72 to the inch, so 18 points give 0.25; a
// height of zero counts as unset.
double RowInches(const Sheet& sheet, int row) {
    const RowInfo* info = sheet.FindRow(row);
    if (info && info->hidden) return 0;
    return info && info->height > 0 ? info->height / 72.0 : kDefaultRowInches;
}

// A chart's corners in twips on its sheet: a pasted chart's top left at its cell.
void PlaceChart(const Sheet& sheet, const ChartInFile& c, long& left, long& top, long& right, long& bottom) {
    // The stored corners stand unless the chart has an anchor cell; rows and columns count from 1,
    // so a smaller anchor means there is none.
    left = c.left, top = c.top, right = c.right, bottom = c.bottom;
    if (c.anchorRow < 1 || c.anchorColumn < 1) return;
    // Adds up the columns to the left and the rows above the anchor. On a sheet of default sizes,
    // an anchor at row 3, column 2 gives x = 0.889 inches, or 1280 twips, and y = 0.356 inches, or
    // 513 twips.
    double x = 0, y = 0;
    for (int col = 1; col < c.anchorColumn; ++col) x += ColumnInches(sheet, col);
    for (int row = 1; row < c.anchorRow; ++row) y += RowInches(sheet, row);
    left = std::lround(x * 1440), top = std::lround(y * 1440);
    // Only the position changes: width and height still come from the stored corners.
    right = left + (c.right - c.left), bottom = top + (c.bottom - c.top);
}

// Series colours, one a series (or a pie's slice), so that each is told apart.
constexpr const char* kSeriesColours[] = {"#004586", "#FF420E", "#FFD320", "#579D1C", "#7E0021", "#83CAFF",
                                          "#314004", "#AECF00", "#4B1F6F", "#FF950E", "#C5000B", "#0084D1"};

// Compares without regard to case. OpenDocument calls a pie "circle"; a type that is not listed,
// an empty one included, is drawn as bars.
std::string ChartClass(const std::string& type) {
    std::string t;
    for (char c : type) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t == "$AREA") return "chart:area";
    if (t == "$LINE") return "chart:line";
    if (t == "$PIE" || t == "$MULTIPLEPIE") return "chart:circle";
    return "chart:bar";
}

// A range the chart links to, on the book; nullopt when it names nothing there.
std::optional<Address> LinkedRange(const Book& book, const std::string& sheet, const std::string& text) {
    // Text without a sheet name is read on the chart's own sheet. ParseAddress throws for an
    // address it cannot resolve, and this turns that into "no link" so that a stale link does not
    // stop the save.
    if (text.empty()) return std::nullopt;
    try {
        return ParseAddress(book, book.FindSheet(sheet), text);
    } catch (const ModelError&) {
        return std::nullopt;
    }
}

// Builds the whole content.xml of one embedded chart. It refers to the charted cells by address
// and holds no copy of their values.
std::string ChartXml(const Book& book, const ChartInFile& c) {
    // The heading is the series' label when the first charted cell is text.
    Area values = c.source;
    std::string headingLabel;
    // At least two rows are required, so that values remain once the heading is taken off.
    if (auto sheet = book.FindSheet(c.sheet); sheet && values.Rows() > 1 &&
                                              std::holds_alternative<std::string>(sheet->GetValue(values.row1, values.col1))) {
        headingLabel = OdfRange(c.sheet, Area{values.row1, values.col1, values.row1, values.col1});
        // With text in B1, a source of B1:B5 gives B1 as the label and B2:B5 as the values. Only
        // this copy shrinks; c.source stays whole for the plot area.
        ++values.row1;
    }
    std::string categories;
    const auto categoryRange = LinkedRange(book, c.sheet, c.categories);
    if (categoryRange)
        categories = "<chart:categories table:cell-range-address=\"" + OdfRange(categoryRange->sheet->Name(), categoryRange->area) + "\"/>";
    // A block of several columns is one series per column, or per row when the category labels
    // run along a row: each named by its cell of the series-name link.
    const bool byRows = categoryRange && categoryRange->area.Rows() == 1 && categoryRange->area.Columns() > 1 && values.Rows() > 1;
    // For values in C2:F4, category labels in C1:F1 give three series, one a row; labels down a
    // column give four, one a column.
    const int seriesCount = byRows ? values.Rows() : values.Columns();
    const bool pie = ChartClass(c.type) == "chart:circle";
    const auto names = LinkedRange(book, c.sheet, c.seriesNames);
    std::string series;
    for (int i = 0; i < seriesCount; ++i) {
        const Area one = byRows ? Area{values.row1 + i, values.col1, values.row1 + i, values.col2}
                                : Area{values.row1, values.col1 + i, values.row2, values.col1 + i};
        // The heading is the top cell of the first column, so it can only name the series when
        // there is just one.
        std::string label = seriesCount == 1 ? headingLabel : std::string();
        // The name link is used only when it has exactly one cell per series; otherwise names
        // could land on the wrong series. When it fits, it replaces the heading.
        if (names && names->area.Rows() * names->area.Columns() == seriesCount) {
            const Area& n = names->area;
            // The names may run along a row or down a column, whichever way the linked range lies.
            const Area cell = n.Rows() == 1 ? Area{n.row1, n.col1 + i, n.row1, n.col1 + i} : Area{n.row1 + i, n.col1, n.row1 + i, n.col1};
            label = OdfRange(names->sheet->Name(), cell);
        }
        // Colours repeat after the last one: with twelve of them, the thirteenth series uses "s0"
        // again.
        series += "<chart:series chart:style-name=\"s" + std::to_string(i % std::size(kSeriesColours)) +
                  "\" chart:values-cell-range-address=\"" + OdfRange(c.sheet, one) + "\"" +
                  (label.empty() ? std::string() : " chart:label-cell-address=\"" + label + "\"") + ">";
        // A pie's slices are the points of its one series: each gets a colour of its own.
        if (pie)
            for (int p = 0; p < (byRows ? one.Columns() : one.Rows()); ++p)
                series += "<chart:data-point chart:style-name=\"s" + std::to_string(p % std::size(kSeriesColours)) + "\"/>";
        series += "</chart:series>";
    }
    // Defines the names "s0" onwards that the series and data points above refer to; both sides
    // take their count from kSeriesColours.
    std::string seriesStyles;
    for (size_t i = 0; i < std::size(kSeriesColours); ++i)
        seriesStyles += "<style:style style:name=\"s" + std::to_string(i) +
                        "\" style:family=\"chart\"><style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"" +
                        kSeriesColours[i] + "\" svg:stroke-color=\"" + kSeriesColours[i] + "\"/></style:style>";
    // An axis without a title gets no element at all, rather than an empty heading.
    auto axisTitle = [](const std::string& text) {
        return text.empty() ? std::string() : "<chart:title chart:style-name=\"tt\"><text:p>" + XmlEscape(text) + "</text:p></chart:title>";
    };
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                      "xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\" "
                      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
                      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\">"
                      "<office:automatic-styles><style:style style:name=\"pa\" style:family=\"chart\"><style:chart-properties";
    // The "pa" element is still open at this point, so these attributes must be appended before
    // the text that closes it.
    if (c.is3D) out += " chart:three-dimensional=\"true\"";
    // In OpenDocument a "vertical" chart is one whose bars run horizontally.
    if (c.horizontal) out += " chart:vertical=\"true\"";
    // The axes show their labels; the chart's background is Sprelli's parchment.
    out += "/></style:style>"
           "<style:style style:name=\"ax\" style:family=\"chart\"><style:chart-properties chart:display-label=\"true\"/>"
           "<style:text-properties fo:font-size=\"9pt\"/></style:style>"
           "<style:style style:name=\"tt\" style:family=\"chart\"><style:text-properties fo:font-size=\"10pt\" fo:font-weight=\"bold\"/></style:style>"
           "<style:style style:name=\"bg\" style:family=\"chart\"><style:graphic-properties draw:fill=\"solid\" draw:fill-color=\"#F5ECD2\"/></style:style>" +
           seriesStyles +
           "</office:automatic-styles><office:body><office:chart><chart:chart chart:class=\"" + ChartClass(c.type) +
           "\" chart:style-name=\"bg\" svg:width=\"" + Inches(c.right - c.left) + "\" svg:height=\"" + Inches(c.bottom - c.top) + "\">";
    if (!c.title.empty()) out += "<chart:title><text:p>" + XmlEscape(c.title) + "</text:p></chart:title>";
    if (c.legend) out += "<chart:legend chart:legend-position=\"end\"/>";
    // The plot area names the whole source, heading included, while the series name only the value
    // cells.
    out += "<chart:plot-area chart:style-name=\"pa\" table:cell-range-address=\"" + OdfRange(c.sheet, c.source) + "\">"
           "<chart:axis chart:dimension=\"x\" chart:name=\"primary-x\" chart:style-name=\"ax\">" + axisTitle(c.xTitle) + categories +
           "</chart:axis>"
           "<chart:axis chart:dimension=\"y\" chart:name=\"primary-y\" chart:style-name=\"ax\">" + axisTitle(c.yTitle) +
           "<chart:grid chart:class=\"major\"/></chart:axis>" + series +
           "</chart:plot-area></chart:chart></office:chart></office:body></office:document-content>";
    return out;
}

// content.xml, handed to `put` in pieces as it is made, so that the document is never held a
// second time as its XML: a long text goes out a piece at a time.
void WriteContentXml(const Book& book, const std::vector<ChartInFile>& charts, const std::function<void(std::string_view)>& put) {
    // The styles must stand before the tables that use them, so the sheets are walked more than
    // once: first for the styles in use and the column widths, then for the rows. Only the styles
    // are collected in full before anything is handed out.
    std::string styles;
    std::map<std::uint16_t, std::string> cellStyles;
    // Only the styles cells use: the table also keeps every style a cell had on the way.
    std::vector<bool> used(book.Styles().size(), false);
    for (int s = 0; s < book.Count(); ++s) {
        const Sheet& sheet = *book.SheetAt(s);
        for (int r = 1; r <= sheet.StoredRows(); ++r)
            for (int c = 1; c <= sheet.StoredColumns(r); ++c)
                if (const Cell* cell = sheet.Find(r, c)) used[cell->style] = true;
    }
    // Starts at 1 because style 0 is the default: cells with it are written without a style name.
    for (std::uint16_t i = 1; i < book.Styles().size(); ++i) {
        if (!used[i]) continue;
        // The table index is part of the name, so a cell style "ce3" goes with the data style
        // "N3", if its format needs one.
        cellStyles[i] = "ce" + std::to_string(i);
        const std::string data = DataStyleXml(book.StyleAt(i).numberFormat, "N" + std::to_string(i));
        styles += data + CellStyleXml(book.StyleAt(i), cellStyles[i], data.empty() ? std::string() : "N" + std::to_string(i));
    }
    // Every column gets its width, so that a chart placed by the widths stands where it was put.
    int columnStyles = 0;
    // Column styles are numbered on across the sheets: sheets of three and two columns take co1 to
    // co3, then co4 and co5. The table loop below counts again from zero, so both must visit the
    // same sheets in the same order and use the same last column.
    for (int s = 0; s < book.Count(); ++s) {
        const Sheet& sheet = *book.SheetAt(s);
        if (sheet.GetKind() != Sheet::Kind::Worksheet) continue;
        const auto area = sheet.UsedArea();
        for (int c = 1; c <= (area ? area->col2 : 1); ++c)
            styles += "<style:style style:name=\"co" + std::to_string(++columnStyles) +
                      "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"" +
                      Number(ColumnInches(sheet, c)) + "in\"/></style:style>";
    }
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\">"
        "<office:automatic-styles>" + styles + "</office:automatic-styles>"
        "<office:body><office:spreadsheet>");
    std::string tables;
    // A threshold for handing text out, not a hard limit: `tables` may grow past it by a row or a
    // piece before it is drained.
    constexpr size_t kPiece = 256 * 1024;
    // Can be called in the middle of an element, because `put` receives a plain sequence of bytes
    // and the pieces need not be whole XML.
    auto drain = [&] {
        if (!tables.empty()) put(tables);
        tables.clear();
    };
    // Restarts the numbering so that each column finds the style defined for it above.
    columnStyles = 0;
    for (int s = 0; s < book.Count(); ++s) {
        const Sheet& sheet = *book.SheetAt(s);
        if (sheet.GetKind() != Sheet::Kind::Worksheet) continue;
        tables += "<table:table table:name=\"" + XmlEscape(sheet.Name()) + "\">";
        std::string shapes;
        // A chart's number is its position in the whole list, not on its sheet. It must match the
        // "Object N" folders that SaveSprelliFile and Manifest write, or the frame points to
        // nothing.
        for (size_t i = 0; i < charts.size(); ++i) {
            const ChartInFile& c = charts[i];
            if (c.sheet != sheet.Name()) continue;
            long left = 0, top = 0, right = 0, bottom = 0;
            PlaceChart(sheet, c, left, top, right, bottom);
            shapes += "<draw:frame draw:name=\"Chart" + std::to_string(i + 1) + "\" svg:x=\"" + Inches(left) + "\" svg:y=\"" + Inches(top) +
                      "\" svg:width=\"" + Inches(right - left) + "\" svg:height=\"" + Inches(bottom - top) +
                      "\"><draw:object draw:notify-on-update-of-ranges=\"" + OdfRange(c.sheet, c.source) + "\" xlink:href=\"./Object " +
                      std::to_string(i + 1) + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
        }
        // OpenDocument expects the shapes of a table before its columns and rows.
        if (!shapes.empty()) tables += "<table:shapes>" + shapes + "</table:shapes>";
        const auto used = sheet.UsedArea();
        // Columns and rows are written from 1, not from the first used one, because a cell's
        // address follows from its position in the table. An empty sheet still gets one column and
        // one row.
        const int lastCol = used ? used->col2 : 1;
        for (int c = 1; c <= lastCol; ++c) tables += "<table:table-column table:style-name=\"co" + std::to_string(++columnStyles) + "\"/>";
        const int lastRow = used ? used->row2 : 1;
        // Outline levels as nested row groups; a group of hidden rows is closed.
        int open = 0;
        // Levels of 0, 1, 1, 2, 0 open one group before row 2 and a second before row 4, and close
        // both before row 5.
        for (int r = 1; r <= lastRow; ++r) {
            const RowInfo* info = sheet.FindRow(r);
            const int level = info ? info->outlineLevel : 0;
            for (; open > level; --open) tables += "</table:table-row-group>";
            // `info` cannot be null here: a level above zero comes only from a row that has it.
            // The first row of a group decides whether the group is closed.
            for (; open < level; ++open) tables += info->hidden ? "<table:table-row-group table:display=\"false\">" : "<table:table-row-group>";
            tables += info && info->hidden ? "<table:table-row table:visibility=\"collapse\">" : "<table:table-row>";
            for (int c = 1; c <= lastCol; ++c) {
                const Cell* cell = sheet.Find(r, c);
                // An empty cell is still written in full when it has a style, or its background
                // and borders would be lost.
                if (!cell || (!cell->HasContent() && cell->style == 0)) {
                    tables += "<table:table-cell/>";
                    continue;
                }
                std::string attrs;
                if (cell->style) attrs += " table:style-name=\"" + cellStyles[cell->style] + "\"";
                const std::string* formula = cell->Formula();
                // Sprelli formulas start with "@" and are converted, totals first, so that a
                // nested count becomes a function number. Other formulas only get the OpenDocument
                // prefix.
                if (formula)
                    attrs += " table:formula=\"" +
                             XmlEscape(formula->rfind("@", 0) == 0 ? ToOdfFormula(CanonicalTotals(*formula, &sheet)) : "of:=" + *formula) + "\"";
                // A text is written from where the cell holds it, a piece at a time.
                const bool isText = cell->ValueKind() == 2;
                // For text, a placeholder of the same kind is enough for ValueAttributes to write
                // the type, and it avoids copying a long text.
                const Value value = isText ? Value(std::string()) : cell->GetValue();
                const std::string_view text = isText ? cell->Text() : std::string_view();
                attrs += ValueAttributes(value);
                if (isText ? text.empty() : IsEmpty(value)) {
                    tables += "<table:table-cell" + attrs + "/>";
                    continue;
                }
                tables += "<table:table-cell" + attrs + "><text:p>";
                // Carried from piece to piece, so that a blank at the start of a later piece is
                // not mistaken for one that leads the paragraph.
                bool started = false;
                // Numbers, booleans and the like are short and go out whole; `text` is empty for
                // them, so the loop below does not run.
                if (!isText) AppendParagraphText(ValueText(value), tables, started);
                for (size_t at = 0; at < text.size();) {
                    // The piece is stretched over any blanks at its end, as AppendParagraphText
                    // needs a run of blanks in one call to count it.
                    size_t end = std::min(at + kPiece, text.size());
                    while (end < text.size() && text[end] == ' ') ++end;
                    AppendParagraphText(text.substr(at, end - at), tables, started);
                    at = end;
                    if (tables.size() >= kPiece) drain();
                }
                tables += "</text:p></table:table-cell>";
            }
            tables += "</table:table-row>";
            if (tables.size() >= kPiece) drain();
        }
        // A sheet may end inside a group, and its open groups have to be closed before the table
        // is.
        for (; open > 0; --open) tables += "</table:table-row-group>";
        tables += "</table:table>";
    }
    tables += "</office:spreadsheet></office:body></office:document-content>";
    drain();
}

// Lists each chart twice, as a folder with the chart media type and as the content.xml inside it.
// Numbering from 1 follows the object names used in the package.
std::string Manifest(size_t charts) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>";
    for (size_t i = 1; i <= charts; ++i)
        out += "<manifest:file-entry manifest:full-path=\"Object " + std::to_string(i) +
               "/\" manifest:version=\"1.2\" manifest:media-type=\"application/vnd.oasis.opendocument.chart\"/>"
               "<manifest:file-entry manifest:full-path=\"Object " + std::to_string(i) + "/content.xml\" manifest:media-type=\"text/xml\"/>";
    return out + "</manifest:manifest>";
}

} // namespace

// Accepts "B3", "A:B3", "A:B3..D7" and "A:B3..A:D7". `current` serves an address without a sheet
// and may be null, in which case the address must name one. Throws ModelError for anything else.
Address ParseAddress(const Book& book, const std::shared_ptr<Sheet>& current, std::string_view text) {
    const std::string t = Trim(text);
    const size_t dots = t.find("..");
    const std::string first = t.substr(0, dots);
    const std::string second = dots == std::string::npos ? std::string() : t.substr(dots + 2);
    std::shared_ptr<Sheet> sheet = current;
    // Reads one corner and, if it names a sheet, makes that the sheet of the whole address.
    auto corner = [&](const std::string& part, bool firstPart) {
        std::string cell = part;
        // Splits at the last colon, since a cell cannot contain one; an earlier colon stays in the
        // sheet name.
        const size_t colon = part.rfind(':');
        if (colon != std::string::npos) {
            auto named = book.FindSheet(Trim(part.substr(0, colon)));
            // The second corner may repeat the sheet but not change it, because a range lies on
            // one sheet.
            if (!named || (!firstPart && named != sheet)) BadAddress(text);
            sheet = named;
            cell = part.substr(colon + 1);
        }
        auto at = ParseCell(Trim(cell));
        if (!at) BadAddress(text);
        return *at;
    };
    // The first corner has to be read first: it sets the sheet that the second is checked against.
    const auto a = corner(first, true);
    const auto b = second.empty() ? a : corner(second, false);
    // "B3.." has the dots but no second corner and is refused, rather than read as the single cell
    // B3.
    if (dots != std::string::npos && second.empty()) BadAddress(text);
    // Catches an address without a sheet when there is no current one, and a sheet that has no
    // cells to address.
    if (!sheet || sheet->GetKind() != Sheet::Kind::Worksheet) BadAddress(text);
    // Corners may come in either order: "C6..C2" gives rows 2 to 6.
    return {sheet, Area{std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first), std::max(a.second, b.second)}};
}

// Writes the form ParseAddress reads, "A:B3..D7", with the sheet named once; a single cell is just
// "A:B3".
std::string AddressName(const Sheet& sheet, const Area& area) {
    std::string name = sheet.Name() + ":" + ColumnName(area.col1) + std::to_string(area.row1);
    if (area.Rows() > 1 || area.Columns() > 1) name += ".." + ColumnName(area.col2) + std::to_string(area.row2);
    return name;
}

// With no home sheet, every sheet name in the formula is kept.
std::string ToModelFormula(std::string_view sprelli) { return ModelFormulaOn(sprelli, std::string()); }

// "@AVG(A:B3..D7,2)" becomes "AVERAGE(B3:D7,2)" when `home` is A, and "AVERAGE('A'!B3:D7,2)"
// otherwise. The result has no leading "=".
std::string ModelFormulaOn(std::string_view sprelli, const std::string& home) {
    return ScanSprelli(
        sprelli,
        [&home](Ref r) {
            // A reference to the formula's own sheet is computed as one without a sheet.
            if (!home.empty() && strcasecmp(r.sheet.c_str(), home.c_str()) == 0) r.sheet.clear();
            std::string out = r.sheet.empty() ? "" : QuoteSheet(r.sheet) + "!";
            if (!r.cell2.empty()) OrderCorners(r.cell1, r.cell2);
            out += Plain(r.cell1);
            if (!r.cell2.empty()) out += ":" + Plain(r.cell2);
            return out;
        },
        FunctionToModel, ",");
}

// "@SUM(A:C6..C2,1)" becomes "of:=SUM([$'A'.C2:$'A'.C6];1)". OpenDocument puts references in
// brackets and separates arguments with semicolons.
std::string ToOdfFormula(std::string_view sprelli) {
    return "of:=" + ScanSprelli(
                        sprelli,
                        [](Ref r) {
                            // The dot stays even without a sheet, as in "[.B3]"; the "$" keeps the
                            // sheet fixed when the formula is copied.
                            const std::string prefix = r.sheet.empty() ? "." : "$" + QuoteSheet(r.sheet) + ".";
                            if (!r.cell2.empty()) OrderCorners(r.cell1, r.cell2);
                            std::string out = "[" + prefix + Plain(r.cell1);
                            if (!r.cell2.empty()) out += ":" + prefix + Plain(r.cell2);
                            return out + "]";
                        },
                        FunctionToModel, ";");
}

// Gives totals the function number that SUBTOTAL expects in spreadsheets, 9 for a sum and 3 for a
// count of filled cells. The result is still a Sprelli formula, for ToOdfFormula or ModelFormulaOn
// to convert. Other formulas come back unchanged.
std::string CanonicalTotals(std::string_view f, const Sheet* sheet) {
    // The lengths below assume a closing parenthesis at the very end; a formula that goes on after
    // its total is not rewritten.
    if (f.size() < 2 || f.back() != ')') return std::string(f);
    if (StartsWithNoCase(f, "@SUBTOTAL(")) {
        // Cuts off the 10 characters of "@SUBTOTAL(" and the closing parenthesis, 11 in all.
        std::string_view inner = f.substr(10, f.size() - 11);
        // "@SUBTOTAL(@COUNT(C2..C5))" becomes "@SUBTOTAL(3,C2..C5)". The test for ")" also ensures
        // at least 8 characters, so the subtraction cannot wrap around.
        if (StartsWithNoCase(inner, "@COUNT(") && inner.back() == ')')
            return "@SUBTOTAL(3," + std::string(inner.substr(7, inner.size() - 8)) + ")";
        // A leading digit means that the function number is already there, so applying this twice
        // does no harm.
        if (!inner.empty() && std::isdigit(static_cast<unsigned char>(inner.front()))) return std::string(f);
        return "@SUBTOTAL(9," + std::string(inner) + ")";
    }
    if (StartsWithNoCase(f, "@GRANDTOTAL(")) {
        const std::string_view range = f.substr(12, f.size() - 13);
        // A grand total totals what the subtotals in its range total: it counts when they count.
        int function = 9;
        // Without a sheet in a book the subtotals cannot be looked up, and the total is taken as a
        // sum.
        if (sheet && sheet->GetBook()) {
            try {
                // No current sheet is passed, so a range without a sheet gets this sheet's name
                // put in front; ParseAddress would refuse it otherwise.
                const Address a = ParseAddress(*sheet->GetBook(), nullptr, range.find(':') == std::string_view::npos
                                                                                 ? sheet->Name() + ":" + std::string(range)
                                                                                 : std::string(range));
                // Rows beyond the stored ones hold no cells, so a very tall range costs no extra
                // steps.
                const int lastRow = std::min(a.area.row2, a.sheet->StoredRows());
                // Only the first column of the range is searched, and the first counting subtotal
                // settles the matter. A range that cannot be read leaves the sum in place.
                for (int r = a.area.row1; r <= lastRow && function == 9; ++r)
                    if (const Cell* cell = a.sheet->Find(r, a.area.col1); cell && cell->Formula() &&
                                                                      StartsWithNoCase(*cell->Formula(), "@SUBTOTAL(@COUNT("))
                        function = 3;
            } catch (const ModelError&) {
            }
        }
        return "@SUBTOTAL(" + std::to_string(function) + "," + std::string(range) + ")";
    }
    return std::string(f);
}

// Turns a formula from a file into Sprelli's form: "=SUM([$'A'.B3:.D7];2)" becomes
// "@SUM(A:B3..D7,2)". Function names are copied as they stand.
std::string FromModelFormula(std::string_view f) {
    if (!f.empty() && f.front() == '=') f.remove_prefix(1);
    std::string out = "@";
    // "[$'S'.B3:.D7]" or "[.B3]" (OpenDocument), "'S'!B3:D7" or "S!B3" (A1 style).
    auto sheetless = [](std::string part) {
        std::string sheet;
        // The last dot separates sheet and cell, so a sheet name may contain dots itself.
        const size_t dot = part.rfind('.');
        if (dot != std::string::npos) {
            sheet = part.substr(0, dot);
            part = part.substr(dot + 1);
        }
        // The "$" must go first, or the opening quote would not be at the front for the next step.
        if (!sheet.empty() && sheet[0] == '$') sheet.erase(0, 1);
        if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
        return std::make_pair(sheet, Plain(part));
    };
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        // Text in quotes is copied untouched, so brackets and semicolons inside it are not taken
        // for syntax.
        if (c == '"') {
            const size_t end = f.find('"', i + 1);
            const size_t stop = end == std::string_view::npos ? f.size() : end + 1;
            out += f.substr(i, stop - i);
            i = stop;
        } else if (c == '[') {
            const size_t end = f.find(']', i);
            // An unclosed bracket ends the conversion, and the rest is kept as it was.
            if (end == std::string_view::npos) return out + std::string(f.substr(i));
            const std::string body(f.substr(i + 1, end - i - 1));
            const size_t colon = body.find(':');
            const auto a = sheetless(body.substr(0, colon));
            out += (a.first.empty() ? "" : a.first + ":") + a.second;
            // Only the cell of the second corner is used; its sheet is taken to be the first
            // one's.
            if (colon != std::string::npos) out += ".." + sheetless(body.substr(colon + 1)).second;
            i = end + 1;
        } else if (c == ';') {
            out += ',';
            ++i;
        } else if (c == '\'' || std::isalpha(static_cast<unsigned char>(c)) || c == '$') {
            std::string sheet;
            size_t j = i;
            if (c == '\'') {
                // The quote and the exclamation mark together end a sheet name. Without them the
                // apostrophe is an ordinary character and scanning goes on behind it.
                const size_t end = f.find("'!", i + 1);
                if (end == std::string_view::npos) {
                    out += c;
                    ++i;
                    continue;
                }
                sheet = std::string(f.substr(i + 1, end - i - 1));
                j = end + 2;
            } else {
                // A bare word is a sheet only when "!" follows directly; otherwise `j` stays at
                // its start and the word itself is tried as a cell.
                size_t w = i;
                while (w < f.size() && IsWordChar(f[w])) ++w;
                if (w < f.size() && f[w] == '!') sheet = std::string(f.substr(i, w - i)), j = w + 1;
            }
            size_t k = j;
            const std::string cell = CellAt(f, k);
            // A function or another name is copied whole, digits and dots included, so that no
            // later part of it is read as a cell. At least one character is taken: a quoted sheet
            // with no cell behind it starts with an apostrophe, which the word loop does not
            // accept, and the scan would otherwise stand still.
            if (cell.empty()) {
                size_t w = i;
                while (w < f.size() && (IsWordChar(f[w]) || f[w] == '$' || f[w] == '.')) ++w;
                out += f.substr(i, std::max<size_t>(w - i, 1));
                i += std::max<size_t>(w - i, 1);
                continue;
            }
            out += (sheet.empty() ? "" : sheet + ":") + Plain(cell);
            // A colon without a cell after it is not consumed here and is copied on the next turn.
            if (k < f.size() && f[k] == ':') {
                size_t m = k + 1;
                const std::string second = CellAt(f, m);
                if (!second.empty()) out += ".." + Plain(second), k = m;
            }
            i = k;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Follows rows being inserted or removed: references to `sheet` at `row` or below move by `delta`.
// With row 4 and delta 1, "@SUM(C2..C5)" becomes "@SUM(C2..C6)". A formula without a sheet prefix
// is taken to stand on `sheet`.
std::string ShiftSprelliRows(std::string_view formula, const std::string& sheet, int row, int delta) {
    auto shift = [&](const std::string& cell) {
        // "$" signs are kept with the letters, so "$C$5" splits into "$C$" and 5. CellAt accepted
        // the cell, so there is at least one digit to convert.
        size_t i = 0;
        std::string letters;
        while (i < cell.size() && !std::isdigit(static_cast<unsigned char>(cell[i]))) letters += cell[i++];
        int r = std::stoi(cell.substr(i));
        if (r >= row) r += delta;
        // A negative delta cannot push a reference above row 1.
        return letters + std::to_string(std::max(r, 1));
    };
    return "@" + ScanSprelli(
                     formula,
                     [&](const Ref& r) {
                         // References to other sheets are copied unchanged, since their rows did
                         // not move.
                         const bool here = r.sheet.empty() || strcasecmp(r.sheet.c_str(), sheet.c_str()) == 0;
                         std::string out = r.sheet.empty() ? "" : r.sheet + ":";
                         out += here ? shift(r.cell1) : r.cell1;
                         if (!r.cell2.empty()) out += ".." + (here ? shift(r.cell2) : r.cell2);
                         return out;
                     },
                     [](std::string name) { return name; }, ",");
}

// Formulas are computed in the order the sheets list them, not by dependency, so one that reads a
// later formula is only right after another pass. Passes repeat until nothing changes; the limit
// of 16 ends the loop for formulas that refer to each other in a circle.
void Recalculate(Book& book) {
    for (int pass = 0; pass < 16; ++pass) {
        bool changed = false;
        for (int s = 0; s < book.Count(); ++s) {
            Sheet& sheet = *book.SheetAt(s);
            for (const auto& [r, c] : sheet.FormulaCells()) {
                const Cell* cell = sheet.Find(r, c);
                // Only formulas in Sprelli's form are computed; others keep the value they have.
                if (!cell || !cell->Formula() || cell->Formula()->rfind("@", 0) != 0) continue;
                // The totals must be rewritten before the conversion, which removes the "@" that
                // CanonicalTotals looks for. Passing the sheet's own name drops references to
                // itself by name.
                const auto v = Evaluate(sheet, ModelFormulaOn(CanonicalTotals(*cell->Formula(), &sheet), sheet.Name()), r, c);
                // No result leaves the old value. Storing only real differences is what lets the
                // passes come to an end.
                if (v && !(*v == cell->GetValue())) {
                    sheet.At(r, c).SetComputed(*v);
                    changed = true;
                }
            }
        }
        if (!changed) return;
    }
}

// Lengths are compared first, so std::equal never reads past the end of a table name. An unknown
// name gives nullopt, and the caller decides what that means.
std::optional<long> ColorOfName(std::string_view name) {
    for (const auto& c : kColors)
        if (name.size() == std::char_traits<char>::length(c.name) && std::equal(name.begin(), name.end(), c.name, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return c.rgb;
    return std::nullopt;
}

// Writes the package in a fixed order: type, manifest, content, then one part per chart. Returns
// normally only after a successful commit; each failure becomes a ModelError that names the path.
void SaveSprelliFile(const Book& book, const std::string& path, const std::vector<ChartInFile>& charts) {
    // With an error code the file system checks answer false instead of throwing their own
    // exception type.
    std::error_code ec;
    const fs::path target(path);
    // A bare file name has no parent path and belongs to the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Names Windows refuses are refused here too, so a document saved here opens there.
    if (path.empty() || target.filename().string().find_first_of("*?\"<>|:") != std::string::npos || fs::is_directory(target, ec) ||
        !fs::is_directory(folder, ec))
        throw ModelError(kCannotSave, "Sprelli cannot save the document as '" + path + "': the folder or name is not valid.");
    // OpenDocument wants this part first and uncompressed, so that the file type can be recognised
    // from the opening bytes.
    PackagePart mimetype{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"};
    mimetype.stored = true;
    // Written as it is made, so that a document of a long text is not held again as its file.
    PackageWriter package(target);
    // Each step runs only if the one before succeeded, so the error asked for below belongs to the
    // first failure.
    bool written = package.Add(mimetype) && package.Add({"META-INF/manifest.xml", Manifest(charts.size())}) && package.Begin("content.xml");
    if (written) {
        // `put` cannot report a failure, so the flag remembers it: the remaining pieces are still
        // generated but no longer written.
        WriteContentXml(book, charts, [&](std::string_view piece) { written = written && package.Write(piece); });
        written = written && package.End();
    }
    // Counts from 1, as Manifest and the frames in content.xml do.
    for (size_t i = 0; written && i < charts.size(); ++i)
        written = package.Add({"Object " + std::to_string(i + 1) + "/content.xml", ChartXml(book, charts[i])});
    if (written && package.Commit()) return;
    // Asked before the error code, so that an oversized document gets its own message.
    if (package.TooLarge()) throw ModelError(kCannotSave, "Sprelli cannot save the document as '" + path + "': it is too large.");
    const int error = package.Error();
    // These codes mean that writing was not permitted and are reported as read-only, separately
    // from the other failures.
    if (error == EACCES || error == EPERM || error == EROFS)
        throw ModelError(kReadOnly, "Sprelli cannot save the document as '" + path + "': the file is read-only.");
    throw ModelError(kCannotSave, "Sprelli cannot save the document as '" + path + "'.");
}

// Opens a file and brings its formulas into Sprelli's form. Callers see only kCannotOpen for a
// failure of the reader, whatever it reported.
std::unique_ptr<Book> LoadSprelliFile(const std::string& path) {
    std::unique_ptr<Book> book;
    try {
        book = LoadWorkbookFile(path);
    } catch (const ModelError&) {
        std::error_code ec;
        // Checked only after the load has failed, to tell a missing file from one that cannot be
        // read.
        if (!fs::is_regular_file(path, ec)) throw ModelError(kCannotOpen, "Sprelli cannot find the file '" + path + "'.");
        throw ModelError(kCannotOpen, "Sprelli cannot open the file '" + path + "': it is not a spreadsheet document or it is damaged.");
    }
    for (int s = 0; s < book->Count(); ++s) {
        Sheet& sheet = *book->SheetAt(s);
        // Relies on each listed cell existing and having a formula, as both are dereferenced
        // without a check.
        for (const auto& [r, c] : sheet.FormulaCells())
            sheet.At(r, c).SetFormulaText(FromModelFormula(*sheet.Find(r, c)->Formula()));
    }
    // Has to follow the conversion, because Recalculate skips formulas that do not start with "@".
    Recalculate(*book);
    // Set last, so that a newly opened book counts as saved whatever the conversion and
    // recalculation did to the flag.
    book->saved = true;
    return book;
}

} // namespace vyk::office::sprelli
