// The notice window: a message, OK, a second button (Help, or Cancel for the column notice) and a
// box that offers not to show the notice again, remembered under GlobalOptions for three notices.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmYes : public forms::Form {
public:
    explicit frmYes(Globals& g);
    // Where every control sits (frmYesLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the caller before the window loads.
    std::string sCaption;
    std::string sMainMessage;
    std::string sChkNoMoreMessages;
    bool bScheduleCalledMe = false;        // the scheduled-job security notice
    bool bChartCalledMe = false;           // the column notice, whose second button cancels
    bool bChartUniqueColsCalledMe = false; // the unique grouping columns warning
    std::int32_t lHelpContextID = 0;
    // The report history window's flag against further notices (its bNoMoreAnnoyingMessages), which
    // OK sets from the box for every notice but the scheduled-job and column ones; may be null.
    bool* pNoMoreAnnoyingMessages = nullptr;

    forms::TextBox TxtMessage1{*this, "TxtMessage1"};
    forms::TextBox TxtMessage{*this, "TxtMessage"};
    forms::Label lblMessage{*this, "lblMessage"};
    forms::CommandButton Command1{*this, "Command1"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CheckBox chkNoMoreMessages{*this, "chkNoMoreMessages"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdOK_Click();
    void Command1_Click();

    Globals& g_;
};

} // namespace vykbv
