// The copy options dialog, shown before catalogue objects are pasted onto another server's folder:
// how often the copy prompts, overwriting, error messages, the owner of the copies, replacing or
// appending table data and the commit scope between servers. OK stores the choice under ObjectCopy
// and in g.CopySettings; Cancel, and closing the window, stop the paste (g.bDialogCancelled).
#pragma once

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmCopyOptions : public forms::Form {
public:
    // `tree` is the main window's tree, whose selected node is the paste target.
    frmCopyOptions(Globals& g, forms::TreeView& tree);
    // Where every control sits (frmCopyOptionsLayout.cpp).
    static const forms::FormLayout& Layout();

    bool bCopyVykCalledMe = false; // set by the paste; not read here

    forms::Frame frmWhen{*this, "frmWhen"};
    forms::Frame frmGeneral{*this, "frmGeneral"};
    forms::Frame frmOwner{*this, "frmOwner"};
    forms::Frame frmTable{*this, "frmTable"};
    forms::ControlArray<forms::OptionButton> optCopy{*this, "optCopy", {0, 1, 2}};
    forms::CheckBox chkSurpessErrorMessages{*this, "chkSurpessErrorMessages"};
    forms::CheckBox chkOverWrite{*this, "chkOverWrite"};
    forms::ControlArray<forms::OptionButton> OptCopyOwner{*this, "OptCopyOwner", {0, 1}};
    forms::ComboBox cmbOwner{*this, "cmbOwner"};
    forms::ControlArray<forms::OptionButton> optReplaceData{*this, "optReplaceData", {0, 1}};
    forms::Label lblServers{*this, "lblServers"};
    forms::TextBox txtCommit{*this, "txtCommit"};
    forms::VScrollBar VScroll1{*this, "VScroll1"};
    forms::Label lblRows{*this, "lblRows"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {2, 3}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

    // OK: the registry record and g.CopySettings from the controls.
    void SaveCopyOptions();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    Globals& g_;
    forms::TreeView& tree_;
};

// The owner text as the copy stores it: trimmed, and upper-cased unless it begins with a double quote.
std::string CopyOwnerText(const std::string& typed);

} // namespace vykbv
