// The value list editor: the values the prompt offers for the variable in a grid's current row, in
// the user's order, and whether the user may also type one (an open list); stored under the
// report, or in the row's record of the stack variable grid.
#pragma once

#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// A list value must not hold "||" nor begin or end with "|": joined to the others it would split
// into other values when the list is read back.
bool IsStorableListValue(const std::string& value);

class frmVarList : public forms::Form {
public:
    explicit frmVarList(Globals& g);
    // Where every control sits (frmVarListLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the opener before the load: the grid whose current row is the variable, and the
    // hide pictures ("check", "uncheck") of its hide column, when it has one.
    void setMSflex(forms::FlexGrid& grid, const forms::ImageList* hidePictures = nullptr);
    bool bPlaceDataInArray = false; // the list lives in g.PromptRowInfo of the grid's row

    forms::TextBox txtAddText{*this, "txtAddText"};
    forms::CommandButton cmdAdd{*this, "cmdAdd"};
    forms::ListBox lstVarValues{*this, "lstVarValues"};
    forms::CommandButton cmdRemove{*this, "cmdRemove"};
    forms::ControlArray<forms::CommandButton> cmdMove{*this, "cmdMove", {0, 1}};
    forms::CheckBox chkUserAdd{*this, "chkUserAdd"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::Timer Timer1{*this, "Timer1"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Resize() override;

private:
    void txtAddText_Change();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdMove_Click(int Index);
    void cmdOK_Click();
    // The selected entry from the top (removed, and the next one selected, with `remove`); false
    // when none is selected. `index` is the selected entry's place afterwards.
    bool FindSelectedValue(bool remove, int& index);
    void SetListButtons(bool enabled);
    std::string NodeKey() const;

    Globals& g_;
    forms::FlexGrid* grid_ = nullptr;
    const forms::ImageList* hidePictures_ = nullptr;
};

} // namespace vykbv
