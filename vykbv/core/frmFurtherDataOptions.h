// The further data options dialog: the defaults a new favourite gets for a table or sheet output
// (its name, the stamp appended to it, and for Access whether existing data is overwritten),
// kept under GlobalOptions and written at once on OK.
#pragma once

#include <functional>
#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmFurtherDataOptions : public forms::Form {
public:
    // chosenApplication gives the output application chosen in the global options dialog (the
    // text of its CmbOutput), read at load and on key presses in the name box.
    frmFurtherDataOptions(Globals& g, std::function<std::string()> chosenApplication);
    // Where every control sits (frmFurtherDataOptionsLayout.cpp).
    static const forms::FormLayout& Layout();

    // Writes the four values: the name option, the name, the overwrite flag (Access only) and the
    // stamp position.
    void SaveFurtherDataOptions();

    forms::Label lblFurtherOptions{*this, "lblFurtherOptions"};
    forms::ControlArray<forms::OptionButton> OptSheetTableName{*this, "OptSheetTableName", {0, 1}};
    forms::TextBox txtDefaultDataName{*this, "txtDefaultDataName"};
    forms::Label lblAppendName{*this, "lblAppendName"};
    forms::ComboBox cmbAppend{*this, "cmbAppend"};
    forms::CheckBox ChkAccessOverWriteData{*this, "ChkAccessOverWriteData"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 2}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void OptSheetTableName_Click(int index);
    void txtDefaultDataName_KeyPress(int& KeyAscii);
    void Cmd_Click(int index);
    void cmdHelp_Click();
    bool IsAccess() const;
    bool IsSprelli() const;

    Globals& g_;
    std::function<std::string()> chosenApplication_;
    bool bLoading_ = false;
};

} // namespace vykbv
