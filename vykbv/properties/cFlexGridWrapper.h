// The in-cell editor over a grid of the report properties dialog: a text box laid over the cell
// being edited, with the dialog's rules for the variable and global-variable grids.
#pragma once

#include <string>

#include "platform/forms/FlexGrid.h"
#include "platform/forms/TextBox.h"

namespace vykbv {

struct Globals;

class cFlexGridWrapper {
public:
    // Takes over the events of the grid and the editor (the owner sets no handlers of its own on
    // them). Both controls belong to the owning form and must outlive every event they raise; the
    // wrapper never touches them when it is destroyed, so it may outlive them.
    cFlexGridWrapper(const Globals& g, forms::FlexGrid& grid, forms::TextBox& editor, bool formTab);
    cFlexGridWrapper(const cFlexGridWrapper&) = delete;
    cFlexGridWrapper& operator=(const cFlexGridWrapper&) = delete;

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

    // The current tab of the parent form's Tabstrip1; -1 when the form has none.
    int ParentTab() const;
    // The name column of the global-variable grid is being edited (names there must be unique).
    bool EditingGlobalName() const;
    // Click, double click and a typed character share one road.
    void Dispatch(int code);
    // Moves back to the name cell of the edited row and edits its stored name again.
    void ReopenName();
    // The edited cell takes the editor's text and the editor goes away.
    void Commit();

    const Globals& g_;
    int iEditRow = 0; // the grid row whose cell the editor edits
    // A refused name reopened its cell while focus was moving: the rest of that move (the grid
    // taking the focus, leaving the cell, the click that started it) must not commit or move on.
    bool bNameRefused_ = false;
};

} // namespace vykbv
