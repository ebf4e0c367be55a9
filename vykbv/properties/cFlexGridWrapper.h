// The in-cell editor over a grid of the report properties dialog: a text box laid over the cell
// being edited, with the dialog's rules for the variable and global-variable grids.
//
// Declared whole; not built yet, so the dialog does not make its two editors (nothing here is
// defined, and a call fails at link time rather than editing half-way).
#pragma once

#include <string>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/TextBox.h"

namespace vykbv {

class cFlexGridWrapper {
public:
    // The wrapped grid and its editor, borrowed from the owning form, which outlives the wrapper.
    forms::FlexGrid* Msflex = nullptr;
    forms::TextBox* Textx1 = nullptr;
    // The grid lies on the report properties dialog (its own rules apply).
    bool bFormTab = false;

private:
    void Textx1_GotFocus();
    void Textx1_LostFocus();
    void Textx1_KeyDown(int& KeyCode, int Shift);
    void Textx1_KeyPress(int& KeyAscii);
    void Msflex_Click();
    void Msflex_DblClick();
    void Msflex_KeyPress(int& KeyAscii);
    void Msflex_LeaveCell();
    void Msflex_GotFocus();
    void Msflex_Scroll();
    void BeginCellEdit(int code);
    void HandleCellAction(int code);
    bool IsNameUnique(const std::string& text);

    int iEditRow = 0; // the grid row whose cell the editor edits
};

} // namespace vykbv
