// The delete confirmation: asks about one catalogue object of a multi-object delete, Yes, No or No to
// all. Yes leaves g.bDialogCancelled false, No true; No to all leaves it false and sets
// g.bStopAllCopying, so a caller tests that flag before taking false for Yes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmYesNoCancel : public forms::Form {
public:
    explicit frmYesNoCancel(Globals& g);
    // Where every control sits (frmYesNoCancelLayout.cpp).
    static const forms::FormLayout& Layout();

    std::string sLabelText;
    std::int32_t lHelpContextID = 0;

    forms::Label lblMessage{*this, "lblMessage"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 1, 2}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    Globals& g_;
};

} // namespace vykbv
