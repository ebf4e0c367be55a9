// The hidden servers dialog: a check list of the product's servers, checked for hidden; OK stores the
// changed marks under Servers, adds or removes the servers' nodes in the main window's tree, and asks
// before hiding servers whose public folders hold unsaved changes.
#pragma once

#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class FrmSelectQry;

class frmServerFilter : public forms::Form {
public:
    frmServerFilter(Globals& g, FrmSelectQry& mainWindow);
    // Where every control sits (frmServerFilterLayout.cpp).
    static const forms::FormLayout& Layout();

    forms::Label Label1{*this, "Label1"};
    forms::ListBox lstServers{*this, "lstServers"};
    forms::ControlArray<forms::CommandButton> cmdSelectAll{*this, "cmdSelectAll", {0, 1}};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

    // Asks message 41046 about the listed servers (numbers joined by ","): Yes saves every server's
    // public changes, No saves none; both then clean the listed servers' public copies. False after
    // Cancel.
    bool SavePublicChangesBeforeHiding(const std::string& servers);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdOK_Click();
    Globals& g_;
    FrmSelectQry& main_;
};

} // namespace vykbv
