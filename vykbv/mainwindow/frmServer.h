// The server chooser: a modal list of the servers the program knows, from which the user picks
// the server that a stored name, no longer in the list, stands for.
#pragma once

#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmServer : public forms::Form {
public:
    // `sServerName` carries the unknown name in and the chosen server out (empty: none chosen).
    frmServer(Globals& g, std::string& sServerName);

    forms::Label lblServer{*this, "lblServer"};
    forms::ListBox lstServers{*this, "lstServers"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};

protected:
    void Form_Load() override;

private:
    Globals& g_;
    std::string& sServerName_;
};

} // namespace vykbv
