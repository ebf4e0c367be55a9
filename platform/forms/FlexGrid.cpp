// The flex grid: cells, fixed rows and columns, the current cell, sizes, formatting, geometry
// and scrolling.
#include "platform/forms/FlexGrid.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "platform/forms/Form.h"
#include "platform/forms/errors.h"

namespace forms {

// The row and column counts already have their starting values from the class, so this call only
// allocates the matching storage before anything can index it.
FlexGrid::FlexGrid(Form& owner, std::string name, int index) : Control(owner, std::move(name), index) {
    Resize(rows_, cols_);
    SetWidth(4800);
    SetHeight(2400);
}

// Makes the cell, height, width and alignment vectors match the new counts, keeping what still
// fits and dropping the rest. New rows and columns get -1 as their size, which reads back as the
// default. Raises no events, even when the current cell has to move.
void FlexGrid::Resize(int rows, int cols) {
    cells_.resize(static_cast<size_t>(rows));
    for (auto& r : cells_) r.resize(static_cast<size_t>(cols));
    rowHeight_.resize(static_cast<size_t>(rows), -1);
    colWidth_.resize(static_cast<size_t>(cols), -1);
    colAlignment_.resize(static_cast<size_t>(cols), flexAlignGeneral);
    rows_ = rows;
    cols_ = cols;
    // The indexes are pulled back into the new range: with the current row at 7, shrinking to 5
    // rows leaves it at 4. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires, so an empty grid yields 0 although no row 0 exists.
    row_ = std::clamp(row_, 0, std::max(0, rows_ - 1));
    col_ = std::clamp(col_, 0, std::max(0, cols_ - 1));
    rowSel_ = std::clamp(rowSel_, 0, std::max(0, rows_ - 1));
    colSel_ = std::clamp(colSel_, 0, std::max(0, cols_ - 1));
    // The first scrolling row never lies among the fixed ones. When every row is fixed, it equals
    // the row count and so names no existing row.
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, rows_ - 1));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, cols_ - 1));
}

void FlexGrid::SetRows(int v) {
    // Refusing fewer rows than are fixed keeps fixedRows_ at or below rows_, which the clamping in
    // Resize and the position sums rely on.
    if (v < 0 || v < fixedRows_) RaiseVbError(30009, {}, TypeName());
    Resize(v, cols_);
}

void FlexGrid::SetCols(int v) {
    if (v < 0 || v < fixedCols_) RaiseVbError(30010, {}, TypeName());
    Resize(rows_, v);
}

void FlexGrid::SetFixedRows(int v) {
    if (v < 0 || v > rows_) RaiseVbError(30009, {}, TypeName());
    fixedRows_ = v;
    // The size is unchanged; the call is made to push the first scrolling row past the new fixed
    // rows.
    Resize(rows_, cols_);
    // A current cell caught in the fixed area moves to the first row below it: with 5 rows, the
    // current one 1 and 3 now fixed, it becomes 3. If all rows are fixed there is nowhere to go,
    // and it stays. No cell events are raised.
    if (row_ < fixedRows_ && fixedRows_ < rows_) row_ = rowSel_ = fixedRows_;
}

void FlexGrid::SetFixedCols(int v) {
    if (v < 0 || v > cols_) RaiseVbError(30010, {}, TypeName());
    fixedCols_ = v;
    Resize(rows_, cols_);
    if (col_ < fixedCols_ && fixedCols_ < cols_) col_ = colSel_ = fixedCols_;
}

void FlexGrid::CheckRow(int row) const {
    if (row < 0 || row >= rows_) RaiseVbError(381, {}, TypeName());
}

void FlexGrid::CheckCol(int col) const {
    if (col < 0 || col >= cols_) RaiseVbError(381, {}, TypeName());
}

// Both checks come before the access because vector indexing does no range check of its own. An
// empty grid therefore raises an error for its current cell too.
FlexGrid::Cell& FlexGrid::At(int row, int col) {
    CheckRow(row);
    CheckCol(col);
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

const FlexGrid::Cell& FlexGrid::At(int row, int col) const {
    CheckRow(row);
    CheckCol(col);
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void FlexGrid::MoveTo(int row, int col, bool raise) {
    // Going to the cell that is already current does nothing: no events, and a selection extended
    // by SetRowSel or SetColSel stays extended.
    if (row == row_ && col == col_) return;
    // Raised before the fields change, so the handler still reads the cell being left; the two
    // events below see the new one.
    if (raise) RaiseEvent(OnLeaveCell);
    // Moving the current cell also collapses the selection onto it.
    row_ = rowSel_ = row;
    col_ = colSel_ = col;
    if (raise) {
        RaiseEvent(OnEnterCell);
        RaiseEvent(OnRowColChange);
    }
}

// Fixed rows are accepted here, unlike in a person's click, so code can make a header cell current
// and format it.
void FlexGrid::SetRow(int v) {
    if (v < 0 || v >= rows_) RaiseVbError(30009, {}, TypeName());
    MoveTo(v, col_, true);
}

void FlexGrid::SetCol(int v) {
    if (v < 0 || v >= cols_) RaiseVbError(30010, {}, TypeName());
    MoveTo(row_, v, true);
}

// Moves only the far end of the selection; the current cell stays, so SelChange is raised and the
// cell events are not.
void FlexGrid::SetRowSel(int v) {
    if (v < 0 || v >= rows_) RaiseVbError(30009, {}, TypeName());
    if (v == rowSel_) return;
    rowSel_ = v;
    RaiseEvent(OnSelChange);
}

void FlexGrid::SetColSel(int v) {
    if (v < 0 || v >= cols_) RaiseVbError(30010, {}, TypeName());
    if (v == colSel_) return;
    colSel_ = v;
    RaiseEvent(OnSelChange);
}

std::string FlexGrid::TextMatrix(int row, int col) const { return At(row, col).text; }
void FlexGrid::SetTextMatrix(int row, int col, const std::string& v) { At(row, col).text = v; }

// Sets column count, alignments and row 0 captions from text such as "<Name|^Qty|>Price", which
// gives three columns aligned left, centre and right. Anything from the first semicolon on is
// stored but not applied.
void FlexGrid::SetFormatString(const std::string& format) {
    formatString_ = format;
    std::string columns = format.substr(0, format.find(';'));
    std::vector<std::string> parts;
    std::stringstream ss(columns);
    std::string part;
    while (std::getline(ss, part, '|')) parts.push_back(part);
    // getline yields no field after a final separator, so "A|B|" would give two columns; the empty
    // third one is added here.
    if (!columns.empty() && columns.back() == '|') parts.emplace_back();
    // Text without columns leaves the grid's size and captions as they were.
    if (parts.empty()) return;
    // Columns cannot drop below the fixed ones, so two captions with three fixed columns still
    // give three. At least one row is needed to hold the captions.
    int cols = std::max(static_cast<int>(parts.size()), fixedCols_);
    Resize(std::max(rows_, 1), cols);
    for (int c = 0; c < static_cast<int>(parts.size()); ++c) {
        std::string caption = parts[static_cast<size_t>(c)];
        int align = flexAlignGeneral;
        // Only the first character counts as an alignment mark. A caption without one sets its
        // column back to general alignment.
        if (!caption.empty() && (caption[0] == '<' || caption[0] == '^' || caption[0] == '>')) {
            align = caption[0] == '<' ? flexAlignLeftCenter : caption[0] == '^' ? flexAlignCenterCenter : flexAlignRightCenter;
            caption.erase(0, 1);
        }
        colAlignment_[static_cast<size_t>(c)] = align;
        cells_[0][static_cast<size_t>(c)].text = caption;
    }
}

// Empties text, pictures and formatting in every cell, headers included. Row and column counts,
// sizes, column alignments and the current cell stay.
void FlexGrid::Clear() {
    for (auto& r : cells_)
        for (auto& c : r) c = Cell{};
}

void FlexGrid::AddItem(const std::string& item, int index) {
    // An index equal to the row count is valid and appends, just as -1 does.
    if (index != -1 && (index < 0 || index > rows_)) RaiseVbError(30009, {}, TypeName());
    size_t at = index == -1 ? static_cast<size_t>(rows_) : static_cast<size_t>(index);
    std::vector<Cell> row(static_cast<size_t>(cols_));
    std::stringstream ss(item);
    std::string cell;
    // The size test comes first so that reading stops once the row is full: extra tab-separated
    // fields are dropped, and missing ones leave empty cells.
    size_t c = 0;
    while (c < row.size() && std::getline(ss, cell, '\t')) row[c++].text = cell;
    // Cells and heights must grow at the same position, or the later rows would take on their
    // neighbours' heights.
    cells_.insert(cells_.begin() + static_cast<long>(at), std::move(row));
    rowHeight_.insert(rowHeight_.begin() + static_cast<long>(at), -1);
    ++rows_;
}

void FlexGrid::RemoveItem(int index) {
    // With only fixed rows left nothing may be removed, so the count cannot fall below fixedRows_.
    if (index < 0 || index >= rows_ || rows_ <= fixedRows_) RaiseVbError(30009, {}, TypeName());
    cells_.erase(cells_.begin() + index);
    rowHeight_.erase(rowHeight_.begin() + index);
    --rows_;
    // The vectors already have this size; the call brings the current cell, selection and scroll
    // position back into range after the last row has gone.
    Resize(rows_, cols_);
}

double FlexGrid::ColWidth(int col) const {
    CheckCol(col);
    double w = colWidth_[static_cast<size_t>(col)];
    // A negative stored width stands for the default, while 0 is a real width and hides the
    // column.
    return w < 0 ? DefaultColWidth : w;
}

void FlexGrid::SetColWidth(int col, double v) {
    CheckCol(col);
    // -1 is let through because it restores the default width.
    if (v < -1) RaiseVbError(380, {}, TypeName());
    colWidth_[static_cast<size_t>(col)] = v;
}

double FlexGrid::RowHeight(int row) const {
    CheckRow(row);
    double h = rowHeight_[static_cast<size_t>(row)];
    return h < 0 ? DefaultRowHeight : h;
}

void FlexGrid::SetRowHeight(int row, double v) {
    CheckRow(row);
    if (v < -1) RaiseVbError(380, {}, TypeName());
    rowHeight_[static_cast<size_t>(row)] = v;
}

int FlexGrid::ColAlignment(int col) const {
    CheckCol(col);
    return colAlignment_[static_cast<size_t>(col)];
}

void FlexGrid::SetColAlignment(int col, int v) {
    CheckCol(col);
    if (v < 0 || v > flexAlignGeneral) RaiseVbError(380, {}, TypeName());
    colAlignment_[static_cast<size_t>(col)] = v;
}

int FlexGrid::CellAlignment() const { return At(row_, col_).alignment; }
void FlexGrid::SetCellAlignment(int v) {
    if (v < 0 || v > flexAlignGeneral) RaiseVbError(380, {}, TypeName());
    At(row_, col_).alignment = v;
}
Picture FlexGrid::CellPicture() const { return At(row_, col_).picture; }
// Unlike the other cell readers, this one answers a position outside the grid with an empty
// picture instead of an error.
Picture FlexGrid::CellPictureAt(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
    return At(row, col).picture;
}
void FlexGrid::SetCellPicture(Picture p) { At(row_, col_).picture = std::move(p); }
int FlexGrid::CellPictureAlignment() const { return At(row_, col_).pictureAlignment; }
void FlexGrid::SetCellPictureAlignment(int v) {
    if (v < 0 || v > flexAlignGeneral) RaiseVbError(380, {}, TypeName());
    At(row_, col_).pictureAlignment = v;
}
bool FlexGrid::CellFontBold() const { return At(row_, col_).bold; }
void FlexGrid::SetCellFontBold(bool v) { At(row_, col_).bold = v; }
std::string FlexGrid::CellFontName() const {
    const Cell& c = At(row_, col_);
    // A cell without a font name of its own follows the grid's font, including later changes to
    // it.
    return c.fontName.empty() ? Font().Name : c.fontName;
}
void FlexGrid::SetCellFontName(const std::string& v) { At(row_, col_).fontName = v; }
double FlexGrid::CellFontSize() const {
    const Cell& c = At(row_, col_);
    return c.fontSize > 0 ? c.fontSize : Font().Size;
}
void FlexGrid::SetCellFontSize(double v) {
    // Zero or less would read back as the grid's own size, so it is refused.
    if (v <= 0) RaiseVbError(380, {}, TypeName());
    At(row_, col_).fontSize = v;
}

bool FlexGrid::ShownRightToLeft() const { return RightToLeft() || Parent().RightToLeft(); }

// Fixed columns are summed from the edge; the others start after them, counted from leftCol_. With
// one fixed column, all widths 1000 and leftCol_ 3, column 4 is at 2000 and column 1 at -1000.
// Right to left the result is mirrored: in a width of 4800, a column 600 wide at 1000 moves to
// 3200.
double FlexGrid::ColPos(int col) const {
    CheckCol(col);
    double x = 0;
    if (col < fixedCols_) {
        for (int c = 0; c < col; ++c) x += ColWidth(c);
    } else {
        for (int c = 0; c < fixedCols_; ++c) x += ColWidth(c);
        if (col >= leftCol_)
            for (int c = leftCol_; c < col; ++c) x += ColWidth(c);
        else
            for (int c = col; c < leftCol_; ++c) x -= ColWidth(c);
    }
    // Right to left the columns are laid from the control's right edge, so a column's left edge
    // is where its far edge would stand counted from the left.
    return ShownRightToLeft() ? Width() - x - ColWidth(col) : x;
}

// Works as ColPos does, without mirroring. With one fixed row, all heights 240 and topRow_ 5, row
// 7 is at 720 and row 3 at -240.
double FlexGrid::RowPos(int row) const {
    CheckRow(row);
    double y = 0;
    if (row < fixedRows_) {
        for (int r = 0; r < row; ++r) y += RowHeight(r);
        return y;
    }
    for (int r = 0; r < fixedRows_; ++r) y += RowHeight(r);
    if (row >= topRow_)
        for (int r = topRow_; r < row; ++r) y += RowHeight(r);
    else
        for (int r = row; r < topRow_; ++r) y -= RowHeight(r);
    return y;
}

double FlexGrid::CellLeft() const { return ColPos(col_); }
double FlexGrid::CellTop() const { return RowPos(row_); }
double FlexGrid::CellWidth() const { return ColWidth(col_); }
double FlexGrid::CellHeight() const { return RowHeight(row_); }

void FlexGrid::SetTopRow(int v) {
    if (v < 0 || v >= rows_) RaiseVbError(30009, {}, TypeName());
    // A request for a fixed row is raised to the first scrolling one, and Scroll is raised only if
    // the result differs from the present position.
    int next = std::max(v, fixedRows_);
    if (next == topRow_) return;
    topRow_ = next;
    RaiseEvent(OnScroll);
}

void FlexGrid::SetLeftCol(int v) {
    if (v < 0 || v >= cols_) RaiseVbError(30010, {}, TypeName());
    int next = std::max(v, fixedCols_);
    if (next == leftCol_) return;
    leftCol_ = next;
    RaiseEvent(OnScroll);
}

bool FlexGrid::RowIsVisible(int row) const {
    CheckRow(row);
    if (RowHeight(row) <= 0) return false;
    double y = RowPos(row);
    return y >= 0 && y + RowHeight(row) <= Height();
}

bool FlexGrid::ColIsVisible(int col) const {
    CheckCol(col);
    if (ColWidth(col) <= 0) return false;
    double x = ColPos(col);
    return x >= 0 && x + ColWidth(col) <= Width();
}

bool FlexGrid::VerticalScrollBarShown() const {
    if (scrollBars_ != 2 && scrollBars_ != 3) return false;
    double total = 0;
    for (int r = 0; r < rows_; ++r) total += RowHeight(r);
    // The sum covers all rows wherever the grid is scrolled, with hidden rows adding 0. Rows that
    // fit exactly need no bar.
    return total > Height();
}

void FlexGrid::UserClickCell(int row, int col) {
    // The capture test stands last because it hands the click to the capturing control; a click
    // that is ignored anyway must not reach that control.
    if (!EffectivelyEnabled() || !EffectivelyVisible() || row < 0 || row >= rows_ || col < 0 || col >= cols_ ||
        DivertedToCapture())
        return;
    FocusByPerson();
    // Stored before the first event so that handlers can already ask which cell the mouse is on.
    mouseRow_ = row;
    mouseCol_ = col;
    double x = ColPos(col) + 1, y = RowPos(row) + 1;
    RaiseEvent(OnMouseDown, vbLeftButton, 0, x, y);
    // A click on a fixed cell raises the mouse events and Click but leaves the current cell alone.
    // Otherwise the move comes between MouseDown and MouseUp, so Click handlers see the new cell.
    if (row >= fixedRows_ && col >= fixedCols_) MoveTo(row, col, true);
    RaiseEvent(OnMouseUp, vbLeftButton, 0, x, y);
    RaiseEvent(OnClick);
}

void FlexGrid::UserDblClickCell(int row, int col) {
    UserClickCell(row, col);
    // Checked again because a handler run by the first click may have disabled or hidden the grid.
    if (EffectivelyEnabled() && EffectivelyVisible()) RaiseEvent(OnDblClick);
}

// Writes a summary line, then one line per row with its cells, marking rows of height 0, pictures
// and bold text.
void FlexGrid::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Rows=" << rows_ << " Cols=" << cols_ << " Fixed=" << fixedRows_ << ',' << fixedCols_ << " Row=" << row_
        << " Col=" << col_ << " TopRow=" << topRow_ << '\n';
    for (int r = 0; r < rows_; ++r) {
        out << "    " << r << (RowHeight(r) == 0 ? " (hidden)" : "") << ':';
        for (int c = 0; c < cols_; ++c) {
            const Cell& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
            out << " |" << cell.text;
            if (cell.picture) out << " [" << cell.picture.Id << ']';
            if (cell.bold) out << " (bold)";
        }
        out << '\n';
    }
}

} // namespace forms
