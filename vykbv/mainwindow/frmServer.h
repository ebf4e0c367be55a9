// The server chooser: a modal list of the servers the program knows. In mapping mode the user
// picks the server that a stored name, no longer in the list, stands for; in editing mode the
// user views, and may change, the server of the selected report.
#pragma once

#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmServer : public forms::Form {
public:
    // `sServerName` carries the name in and the chosen server out. Mapping mode: empty when none
    // was chosen. Editing mode: unchanged unless another server was chosen and confirmed.
    frmServer(Globals& g, std::string& sServerName);
    // Where every control sits (frmServerLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set before the load.
    bool bEditingServer = false;
    bool bViewOnly = false;

    forms::Label lblServer{*this, "lblServer"};
    forms::ListBox lstServers{*this, "lstServers"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdOK_Click();
    Globals& g_;
    std::string& sServerName_;
};

} // namespace vykbv
