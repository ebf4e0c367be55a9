// The about box of the program: product title with version and service level, and the notice
// lines with an up-to-date year.
#pragma once

#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/Layout.h"
#include "platform/forms/PictureBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Replaces every "2000".."2003" in Label1 and Label2 of the form with the year, and sets the fifth
// notice label (LegalNotice) from string 60001 when that is not empty; missing labels are skipped.
void UpdateAboutTexts(forms::Form& form, const std::string& year);

class frmAbout : public forms::Form {
public:
    explicit frmAbout(Globals& g);
    // Where every control sits (frmAboutLayout.cpp).
    static const forms::FormLayout& Layout();

    forms::CommandButton CmdOK{*this, "CmdOK"};
    forms::PictureBox picIcon{*this, "picIcon"};
    forms::Label lblTitle{*this, "lblTitle"};
    forms::Label Label2{*this, "Label2"};
    forms::Label Label1{*this, "Label1"};
    forms::Label Label3_0{*this, "Label3", 0};
    forms::Label Label3_1{*this, "Label3", 1};
    forms::Label LegalNotice{*this, "LegalNotice"};

protected:
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    Globals& g_;
};

} // namespace vykbv
