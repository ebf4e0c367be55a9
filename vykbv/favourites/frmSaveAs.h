// The offer to keep a catalogue object's settings as a favourite, shown by the report properties
// dialog's OK: as a personal favourite, as a public one where the server offers public folders,
// or not at all, and the choice never to be asked again.
#pragma once

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

class frmSaveAs : public forms::Form {
public:
    // The properties dialog that keeps the favourite; it outlives this window.
    frmSaveAs(Globals& g, frmTabProp& properties);
    // Where every control sits (frmSaveAsLayout.cpp).
    static const forms::FormLayout& Layout();

    forms::Label lblSpeel{*this, "lblSpeel"};
    forms::ControlArray<forms::OptionButton> optSaveAs{*this, "optSaveAs", {0, 1, 2}};
    forms::CheckBox chkDontAskAgain{*this, "chkDontAskAgain"};
    forms::ControlArray<forms::CommandButton> cmdButton{*this, "cmdButton", {0}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdButton_Click(int Index);
    void cmdHelp_Click();

    Globals& g_;
    frmTabProp& properties_;
};

} // namespace vykbv
