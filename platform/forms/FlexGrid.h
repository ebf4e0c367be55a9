// The flex grid control: rows and columns with fixed rows and columns, cell text, the current
// cell, column widths and row heights (0 hides a row), alignment, cell pictures and bold cells,
// cell geometry that honours scrolling and hidden rows, and the scroll position.
//
// Stands in for the flex grid control. State lives in the control object; not thread-safe.
// Errors: a row or column outside the grid raises 381 (subscript out of range), a bad Rows/Cols
// value 30009 ("Invalid Row value") or 30010 ("Invalid Col value") as the control gives them.
// Deliberate difference: a row's default height and a column's default width are fixed
// (DefaultRowHeight, DefaultColWidth), so geometry is exact.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class FlexGrid : public Control {
public:
    FlexGrid(Form& owner, std::string name, int index = -1);
    const char* TypeName() const override { return "MSFlexGrid"; }
    bool CanTakeFocus() const override { return true; }

    static constexpr double DefaultRowHeight = 240;
    static constexpr double DefaultColWidth = 960;

    int Rows() const { return rows_; }
    void SetRows(int v);
    int Cols() const { return cols_; }
    void SetCols(int v);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int v);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int v);

    // The current cell. Moving it raises LeaveCell (old), EnterCell (new) and RowColChange.
    int Row() const { return row_; }
    void SetRow(int v);
    int Col() const { return col_; }
    void SetCol(int v);
    int RowSel() const { return rowSel_; }
    void SetRowSel(int v);
    int ColSel() const { return colSel_; }
    void SetColSel(int v);

    // Text of the current cell / of any cell.
    std::string Text() const { return TextMatrix(row_, col_); }
    void SetText(const std::string& v) { SetTextMatrix(row_, col_, v); }
    std::string TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const std::string& v);
    // "|<a |<b" style: sets Cols and the first row's captions and column alignments.
    void SetFormatString(const std::string& format);
    const std::string& FormatString() const { return formatString_; }
    void Clear();
    // Adds a row (tab-separated cell texts) at index or at the end; removes one.
    void AddItem(const std::string& item, int index = -1);
    void RemoveItem(int index);

    // Widths and heights in twips; -1 restores the default.
    double ColWidth(int col) const;
    void SetColWidth(int col, double v);
    double RowHeight(int row) const;
    void SetRowHeight(int row, double v);
    int ColAlignment(int col) const;
    void SetColAlignment(int col, int v);

    // Formatting of the current cell.
    int CellAlignment() const;
    void SetCellAlignment(int v);
    Picture CellPicture() const;
    // The picture of any cell, without moving the current cell (for a view of the grid); none
    // outside the grid.
    Picture CellPictureAt(int row, int col) const;
    void SetCellPicture(Picture p);
    int CellPictureAlignment() const;
    void SetCellPictureAlignment(int v);
    bool CellFontBold() const;
    void SetCellFontBold(bool v);
    std::string CellFontName() const;
    void SetCellFontName(const std::string& v);
    double CellFontSize() const;
    void SetCellFontSize(double v);

    // Geometry of the current cell relative to the control, as shown (scrolled; hidden rows
    // take no room). A cell scrolled out of view has its position off the visible area.
    double CellLeft() const;
    double CellTop() const;
    double CellWidth() const;
    double CellHeight() const;
    // Positions of a column's left edge / a row's top edge as shown. A grid shown right to left
    // (its own RightToLeft or its form's) has its first column at the right: ColPos, CellLeft and
    // the mouse position of a click are measured from the control's left edge to the column's
    // left edge as it stands on the screen, so a control moved to Left + CellLeft covers the cell.
    double ColPos(int col) const;
    double RowPos(int row) const;
    // Scrolling: the first non-fixed row and column shown. Setting raises Scroll when changed.
    int TopRow() const { return topRow_; }
    void SetTopRow(int v);
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int v);
    bool RowIsVisible(int row) const;
    bool ColIsVisible(int col) const;
    // Whether the columns run from the right: the grid's RightToLeft or its form's.
    bool ShownRightToLeft() const;
    // Whether the rows are taller than the control (a vertical scroll bar is shown).
    bool VerticalScrollBarShown() const;
    int ScrollBars() const { return scrollBars_; }
    void SetScrollBars(int v) { scrollBars_ = v; }
    int MouseRow() const { return mouseRow_; }
    int MouseCol() const { return mouseCol_; }
    bool AllowUserResizing() const { return allowResize_; }
    void SetAllowUserResizing(bool v) { allowResize_ = v; }

    std::function<void()> OnEnterCell;
    std::function<void()> OnLeaveCell;
    std::function<void()> OnRowColChange;
    std::function<void()> OnSelChange;
    std::function<void()> OnScroll;

    // What a person does: clicks a cell (MouseDown, cell change events, Click, MouseUp; a click
    // on a fixed cell does not move the current cell), double-clicks, types a key (KeyPress to
    // the grid).
    void UserClickCell(int row, int col);
    void UserDblClickCell(int row, int col);

    void Dump(std::ostream& out) const override;

private:
    struct Cell {
        std::string text;
        Picture picture;
        int alignment = flexAlignGeneral;
        int pictureAlignment = 0;
        bool bold = false;
        std::string fontName;
        double fontSize = 0;
    };
    Cell& At(int row, int col);
    const Cell& At(int row, int col) const;
    void CheckRow(int row) const;
    void CheckCol(int col) const;
    void Resize(int rows, int cols);
    void MoveTo(int row, int col, bool raise);

    int rows_ = 2, cols_ = 2, fixedRows_ = 1, fixedCols_ = 1;
    int row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1;
    int topRow_ = 1, leftCol_ = 1;
    int scrollBars_ = 3;
    int mouseRow_ = 0, mouseCol_ = 0;
    bool allowResize_ = false;
    std::string formatString_;
    std::vector<std::vector<Cell>> cells_;
    std::vector<double> colWidth_;
    std::vector<double> rowHeight_;
    std::vector<int> colAlignment_;
};

} // namespace forms
