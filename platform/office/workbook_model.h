// The in-memory workbook shared by the spreadsheet stand-ins: workbooks, worksheets and chart
// sheets, cells with values, formulas and formats, outline, charts and pivot tables, and the
// spreadsheet operations (sort, subtotals, regions, row insertion) that compute what a
// spreadsheet program computes.
//
// State lives in this process only; the model knows no files (xlsx_file.h reads and writes them)
// and no automation (the Excel objects sit on top). Not safe across threads: one thread at a time
// uses one Book. Rows and columns count from 1, as the spreadsheet's object model does. Errors a
// person could cause (a bad sheet name, an address that does not parse) raise ModelError with the
// number and text the spreadsheet gives; nothing here asserts on its input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vyk::office {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
// A cell holds at most this many characters of text; the workbook file refuses a longer one.
inline constexpr std::size_t kMaxCellCharacters = 32767;

// The bytes of the UTF-8 text that a cell keeps: all of it, or its first `limit` characters,
// never ending inside a character's sequence.
inline std::size_t CellTextBytes(std::string_view text, std::size_t limit = kMaxCellCharacters) {
    if (text.size() <= limit) return text.size();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > limit) return i;
    return text.size();
}

// A refused operation: number (1004 for most), text as the spreadsheet words it.
class ModelError : public std::runtime_error {
public:
    ModelError(long number, const std::string& text) : std::runtime_error(text), number_(number) {}
    long Number() const { return number_; }

private:
    long number_;
};

// A formula's error result (#DIV/0!, #VALUE!, #REF!, #NAME?, #N/A, #NUM!).
struct ErrorValue {
    std::string text;
    bool operator==(const ErrorValue&) const = default;
};
using Value = std::variant<std::monostate, double, std::string, bool, ErrorValue>;

bool IsEmpty(const Value& v);
// The value as the cell shows it in the general format (numbers in up to 15 significant digits).
std::string ValueText(const Value& v);
// The value as a cell with the number format shows it ("#,##0.00" gives "1,767,560.00"): decimals,
// thousands separators, percentages and a negative section; other values as ValueText.
std::string FormattedText(const Value& v, const std::string& numberFormat);
// Equality as a spreadsheet compares cell values for grouping: texts exactly, numbers by value.
bool SameValue(const Value& a, const Value& b);

struct Border {
    int lineStyle = -4142; // xlNone; 1 continuous, -4115 dashed, -4118 dotted, -4119 double
    int weight = 2;        // xlThin
    int colorIndex = -4105;
    bool operator==(const Border&) const = default;
};

// Cell formats. Colours are palette indices, as the object model sets them; -4142 none,
// -4105 automatic.
struct Style {
    std::string numberFormat = "General";
    bool bold = false;
    bool italic = false;
    int interiorColorIndex = -4142;
    int pattern = -4142;
    int patternColorIndex = -4105;
    int horizontalAlignment = 1; // xlGeneral; -4131 left, -4152 right, -4108 centre
    Border borders[4];           // left, right, top, bottom
    // What a workbook of another program may set besides: the font's name and size in points
    // (empty and 0: the book's default font), its colour as 0xRRGGBB (-1 automatic) and underline
    // (-4142 none, 2 single, -4119 double), the vertical alignment (-4107 bottom, -4160 top, -4108
    // centre) and whether the text wraps.
    std::string fontName;
    double fontSize = 0;
    long fontColor = -1;
    int underline = -4142;
    int verticalAlignment = -4107;
    bool wrapText = false;
    // What Sprelli sets beside the above: a background by its colour name (empty for none). Its
    // doubled underline is underline -4119.
    std::string backColorName;
    bool operator==(const Style&) const = default;
};

class TextBuilder;

// A text shared by the cells that hold it: copying a cell shares it, the last holder frees it.
// The count is atomic, as two books on two threads may share one text through a copy.
class SharedText {
public:
    static SharedText* Make(std::string_view text);
    // The builder's block as the text, shrunk to it; the builder is empty afterwards.
    static SharedText* Adopt(TextBuilder& text);
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(this);
    }
    // The characters stand right after the object, in the same allocation.
    std::string_view View() const { return {reinterpret_cast<const char*>(this + 1), size_}; }

private:
    explicit SharedText(std::uint32_t size) : size_(size) {}
    std::atomic<std::uint32_t> refs_{1};
    std::uint32_t size_;
};

// A text built in pieces straight into the allocation a SharedText takes over (TextPool::Take),
// so that a long text read in pieces is held once: it grows by realloc, which for a large block
// moves its pages rather than copying them.
class TextBuilder {
public:
    TextBuilder() = default;
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    void Append(std::string_view piece) {
        if (size_ + piece.size() > capacity_) Grow(piece.size());
        if (!piece.empty()) std::memcpy(block_ + kHeader + size_, piece.data(), piece.size());
        size_ += piece.size();
    }
    std::string_view View() const { return block_ ? std::string_view(block_ + kHeader, size_) : std::string_view(); }
    // Empties the text and keeps the block for the next.
    void Clear() { size_ = 0; }

    static constexpr std::size_t kHeader = 8;  // sizeof(SharedText), checked where it is defined

private:
    friend class SharedText;
    friend class TextPool;
    void Grow(std::size_t more);
    char* block_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// Hands out one SharedText per distinct text for as long as it lives: what a large import gives
// the cells, so that a text repeated down a column is held once.
class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    ~TextPool();
    // Borrowed: the pool keeps its own reference until it is destroyed.
    SharedText* Get(std::string_view text);
    // As Get, the builder's block becoming the text rather than being copied; the builder is empty
    // afterwards, its block gone (become the text, or freed when the pool held the text already).
    SharedText* Take(TextBuilder& text);

private:
    std::unordered_map<std::string_view, SharedText*> texts_;
};

// One cell in 12 bytes: a number, a short text (up to kInPlace bytes) or a logical value in place, a
// longer text or an error shared, and a formula (with its last value) in a box of its own, as
// formulas are few. The value is handed out as a Value; what the hot paths need (the kind, the
// number, the text) reads without building one.
class Cell {
public:
    static constexpr size_t kInPlace = 8;  // the longest text held in the cell itself
    Cell() noexcept = default;
    Cell(const Cell& other);
    Cell(Cell&& other) noexcept : style(other.style), kind_(other.kind_), shortSize_(other.shortSize_) {
        std::memcpy(payload_, other.payload_, sizeof payload_);
        other.kind_ = kEmpty;
    }
    Cell& operator=(const Cell& other);
    Cell& operator=(Cell&& other) noexcept;
    ~Cell() { Drop(); }

    // The value, or for a formula its last computed value.
    Value GetValue() const;
    // The index Value would have: 0 empty, 1 number, 2 text, 3 logical, 4 error.
    int ValueKind() const;
    double Number() const;        // 0 unless ValueKind() is 1
    std::string_view Text() const; // the text, or the error's text; empty otherwise
    bool Logical() const;

    // A constant; any formula goes.
    void SetValue(Value v);
    // The formula in A1 notation without its "=", with its computed value.
    void SetFormula(std::string formula, Value value);
    // A new value for the formula (recalculation); a constant cell takes it as a constant.
    void SetComputed(Value value);
    // The formula's text, null for a constant.
    const std::string* Formula() const;
    // Replaces the text of a formula; nothing for a constant.
    void SetFormulaText(std::string formula);
    void Clear();
    // The other cell's value (a formula's last value) as a constant, its text shared; this cell's
    // style stays.
    void SetValueOf(const Cell& other);
    // A text out of a pool, shared rather than copied.
    void SetShared(SharedText* text);

    bool HasContent() const;

    std::uint16_t style = 0;

private:
    enum : std::uint8_t { kEmpty, kNumber, kShortText, kText, kLogical, kError, kFormula };
    struct FormulaBox {
        std::string formula;
        Value value;
    };
    void Drop() noexcept;
    static int KindOf(const Value& v);
    static FormulaBox* NewBox(FormulaBox box);
    // The payload is kept as bytes, so that a cell needs only 4-byte alignment and takes 12 bytes
    // where a double or pointer member would round it up to 16.
    template <class T>
    T Load() const {
        T v;
        std::memcpy(&v, payload_, sizeof v);
        return v;
    }
    template <class T>
    void Store(T v) {
        std::memcpy(payload_, &v, sizeof v);
    }
    SharedText* SharedPtr() const { return Load<SharedText*>(); }
    FormulaBox* Box() const { return Load<FormulaBox*>(); }

    unsigned char payload_[8] = {};
    std::uint8_t kind_ = kEmpty;
    std::uint8_t shortSize_ = 0;
};

// A rectangle of cells, 1-based and inclusive.
struct Area {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    int Rows() const { return row2 - row1 + 1; }
    int Columns() const { return col2 - col1 + 1; }
    bool Contains(int r, int c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
    bool operator==(const Area&) const = default;
};

// "A", "AB" for column numbers from 1.
std::string ColumnName(int column);
// "A1" or "$A$1" style for one area ("B3" for one cell, "B3:D7" otherwise).
std::string AreaAddress(const Area& area, bool absolute);
// Parses an A1-style address of one or more areas separated by commas ("a1", "$B$3:$D$7", "A:A",
// "3:5"), without a sheet part. nullopt when it does not parse or leaves the sheet's bounds.
std::optional<std::vector<Area>> ParseAddress(std::string_view text);

// A sheet name the spreadsheet accepts: 1 to 31 characters, none of []:*?/\ and not starting
// or ending with an apostrophe. The refusal's text otherwise.
std::optional<std::string> SheetNameProblem(std::string_view name);

struct Chart {
    int type = 51;                 // chart type (xlColumnClustered); galleries map onto these
    int gallery = 3, format = 1;   // what the chart wizard was last given
    std::string sourceSheet;       // the worksheet the source areas lie on
    std::vector<Area> source;      // the source areas, as selected
    int plotBy = 2;                // 1 rows, 2 columns
    int seriesLabels = 1, categoryLabels = 1;
    bool hasTitle = false;
    std::string title, valueTitle, categoryTitle;
    bool hasLegend = true;
    bool dataLabels = false, leaderLines = false;
    int subType = 0;
    // For an embedded chart: the top-left cell it is placed at.
    int anchorRow = 0, anchorColumn = 0;
    // Set when the source is a pivot table (name of the table).
    std::string pivotSource;
};

struct PivotField {
    std::string sourceName;        // the heading of the source column
    std::string name;              // the caption (the data field's "Sum of ..." text)
    int orientation = 0;           // 0 hidden, 1 row, 2 column, 4 data
    int function = -4157;          // xlSum
    std::string numberFormat;
};

struct PivotTable {
    std::string name;
    std::string sourceSheet;
    Area source;                   // heading row included
    int row = 1, column = 1;       // top-left cell of the table
    std::vector<PivotField> fields; // one per source column, in source order
    // Set by ComputePivot: every cell the table writes; none before its first computation, so the
    // first one clears nothing of the sheet.
    Area output{0, 0, -1, -1};
    Area dataBody;                 // the values with the grand totals
};

class Book;

struct RowInfo {
    std::uint8_t outlineLevel = 0; // 0 = not grouped
    bool hidden = false;
    bool collapsed = false;
    float height = 0;              // in points; 0 = the default height (a float keeps a row in 8 bytes)
};

class Sheet {
public:
    enum class Kind { Worksheet, ChartSheet };
    Sheet(Book* book, std::string name, Kind kind) : book_(book), name_(std::move(name)), kind_(kind) {}

    Book* GetBook() const { return book_; }
    void Detach() { book_ = nullptr; }
    const std::string& Name() const { return name_; }
    // Renames; raises 1004 with the spreadsheet's text for a name it refuses or one in use.
    void Rename(const std::string& name);
    Kind GetKind() const { return kind_; }

    // Cell access. Get answers an empty cell outside the stored part.
    const Cell* Find(int row, int col) const;
    Cell& At(int row, int col);
    Value GetValue(int row, int col) const;
    void SetValue(int row, int col, Value v);
    // Sets what a person types: "=..." becomes a formula (R1C1 references are taken as relative
    // to the cell and kept in A1 notation), other text stays text.
    void SetEntry(int row, int col, const std::string& text);
    void SetFormula(int row, int col, const std::string& formulaA1);
    void Clear(int row, int col);

    int StoredRows() const { return static_cast<int>(rowInfo_.size()); }
    // The last column that stores the row (cells below it may still be absent: Find says).
    int StoredColumns(int row) const;
    // What an import announces: the rows it will fill, so that each column is sized once.
    void ReserveRows(int rows);
    // The bounding box of every cell with content or a format; nullopt for an empty sheet.
    std::optional<Area> UsedArea() const;
    Area CurrentRegion(int row, int col) const;
    // The cell that Ctrl+arrow reaches: direction -4121 down, -4162 up, -4159 left, -4161 right.
    std::pair<int, int> End(int row, int col, int direction) const;

    void InsertRows(int row, int count);
    void DeleteRows(int row, int count);
    // Cells of the area's columns move down by its height from its top row (insert), or the
    // cells below move up into it (delete); other columns stay.
    void InsertCellsDown(const Area& area);
    void DeleteCellsUp(const Area& area);
    // Stable sort of the area's rows (heading row excluded when header is true) by up to three
    // keys (absolute column numbers, ascending when the order is 1). Numbers before texts before
    // logical values; texts without regard to case; empty cells last in either order.
    void Sort(const Area& area, const std::vector<std::pair<int, int>>& keys, bool header);
    // The subtotal command over a list with a heading row: groupBy and totals are 1-based offsets
    // in the list; function is a consolidation constant (xlSum -4157, ...). replace drops earlier
    // subtotal rows first. Sets the outline. Returns the list's area afterwards.
    Area Subtotal(const Area& list, int groupBy, int function, const std::vector<int>& totals, bool replace);

    std::uint16_t StyleOf(int row, int col) const;
    // Changes the style of every cell of the area through f (cells are created as needed).
    template <class F>
    void Restyle(const Area& area, F&& f);

    double ColumnWidth(int col) const;
    void SetColumnWidth(int col, double width);
    const std::map<int, double>& ColumnWidths() const { return colWidths_; }
    bool ColumnHidden(int col) const;
    void SetColumnHidden(int col, bool hidden);
    const std::map<int, bool>& HiddenColumns() const { return hiddenColumns_; }
    // Merged areas, as a workbook read from a file has them. Rows inserted or deleted move them;
    // an area whose rows are all deleted goes, one partly deleted shrinks.
    std::vector<Area>& MergedAreas() { return merged_; }
    const std::vector<Area>& MergedAreas() const { return merged_; }
    // Widths that fit the columns' shown texts.
    void AutoFit(int col1, int col2);

    RowInfo& Row(int row);
    const RowInfo* FindRow(int row) const;
    void GroupRows(int row1, int row2);
    // Collapses (hides) or expands the rows of the group that holds row1..row2.
    void ShowDetail(int row1, int row2, bool show);
    // Shows outline levels up to `levels` (1 = the top level only).
    void ShowLevels(int levels);
    int MaxOutlineLevel() const;

    // Every cell that holds a formula gets its value again.
    void Recalculate();
    // The cells that hold a formula, row by row (1-based row, column).
    std::vector<std::pair<int, int>> FormulaCells() const;

    std::vector<Chart>& Charts() { return charts_; }   // embedded; a chart sheet holds one
    const std::vector<Chart>& Charts() const { return charts_; }
    std::vector<PivotTable>& PivotTables() { return pivots_; }
    const std::vector<PivotTable>& PivotTables() const { return pivots_; }

    // The sheet's own selection and active cell (what Selection and ActiveCell are while the
    // sheet is active).
    std::vector<Area> selection{Area{}};
    int activeRow = 1, activeColumn = 1;
    int selectedChart = -1; // the embedded chart that is selected, -1 for cells
    // Rows above and columns left of the frozen panes (0: none), as a file may set them.
    int frozenRows = 0, frozenColumns = 0;

private:
    friend class Book;
    // The row is counted as stored (its RowInfo exists); raises 1004 beyond the sheet.
    void StoreRows(int row);
    int StoredColumnsMax() const;
    // References of the sheet's formulas at or below row move by delta rows (rows inserted or,
    // for a negative delta, deleted; a reference into deleted rows becomes #REF!).
    void ShiftFormulaRows(int row, int delta);

    Book* book_;
    std::string name_;
    Kind kind_;
    // Cells by column, each column as long as its last stored row: a sheet of many rows and few
    // columns is a few allocations rather than one per row.
    std::vector<std::vector<Cell>> columns_;
    int reserveRows_ = 0;
    std::vector<RowInfo> rowInfo_;
    std::map<int, double> colWidths_;
    std::map<int, bool> hiddenColumns_;
    std::vector<Area> merged_;
    std::vector<Chart> charts_;
    std::vector<PivotTable> pivots_;
};

// One workbook: its sheets in tab order, the shared style table and its file identity.
class Book {
public:
    explicit Book(std::string name) : name_(std::move(name)) { styles_.emplace_back(); }
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& FullName() const { return fullName_.empty() ? name_ : fullName_; }
    // After a save or an open: the file's path and its name.
    void SetPath(const std::string& fullPath);
    bool readOnly = false;
    bool saved = true;
    // Names a workbook read from a file defines, each with what it stands for ("Notes!$A$2"),
    // kept as they were read and written back.
    std::vector<std::pair<std::string, std::string>> definedNames;

    int Count() const { return static_cast<int>(sheets_.size()); }
    const std::shared_ptr<Sheet>& SheetAt(int index) const { return sheets_.at(static_cast<size_t>(index)); }
    std::shared_ptr<Sheet> FindSheet(std::string_view name) const; // without regard to case
    int IndexOf(const Sheet* sheet) const;                         // -1 when not here
    // Adds a sheet before `before` (-1: at the end) under the next free default name
    // ("Sheet4", "Chart1").
    std::shared_ptr<Sheet> AddSheet(Sheet::Kind kind, int before = -1, std::string name = {});
    void RemoveSheet(const Sheet* sheet);
    int WorksheetCount() const;

    std::shared_ptr<Sheet> active;

    // Styles are shared by the cells of the book's sheets, by index.
    const Style& StyleAt(std::uint16_t index) const { return styles_.at(index); }
    std::uint16_t Intern(const Style& style);
    const std::vector<Style>& Styles() const { return styles_; }

    // Recomputes every pivot table's cells from its source.
    void ComputePivot(Sheet& sheet, PivotTable& table);

private:
    std::string name_, fullName_;
    std::vector<std::shared_ptr<Sheet>> sheets_;
    std::vector<Style> styles_;
};

template <class F>
void Sheet::Restyle(const Area& area, F&& f) {
    if (!book_) return;
    for (int r = area.row1; r <= area.row2; ++r)
        for (int c = area.col1; c <= area.col2; ++c) {
            Cell& cell = At(r, c);
            Style s = book_->StyleAt(cell.style);
            f(s);
            cell.style = book_->Intern(s);
        }
}

// Formula support (formula.cpp).
// Rewrites R1C1 references (R[-3]C, RC[2], R1C1) as A1 references relative to (row, col);
// a formula already in A1 notation comes back as it is.
std::string R1C1ToA1(std::string_view formula, int row, int col);
// The formula with its references to rows at or below `row` moved by delta; references into the
// rows a negative delta deletes become #REF!. References to other sheets are left alone.
std::string ShiftRowReferences(std::string_view formula, int row, int delta);
// Computes a formula (A1 notation, without "=") on the sheet. Functions it does not know give
// nullopt, so a cached value read from a file can stand.
std::optional<Value> Evaluate(const Sheet& sheet, std::string_view formula, int row, int col, int depth = 0);
// What SUBTOTAL function fn (1 average .. 11 population variance) gives for the numbers among
// values that were not empty (nonEmpty counts them all, for 3, the count of all values).
Value Aggregate(int fn, const std::vector<double>& numbers, size_t nonEmpty);
// The SUBTOTAL function number of a consolidation constant (xlSum -4157 gives 9), 0 if none.
int SubtotalNumber(int consolidationFunction);

} // namespace vyk::office
