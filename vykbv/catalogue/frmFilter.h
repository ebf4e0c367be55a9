// The object-list filter dialog: the owner and name patterns and the kinds of catalogue object the
// program lists, stored in the UserInfo filter record; in select mode the choice of one kind of
// object for the report properties dialog, and from that dialog without it an owner and name filter
// for forms. Always shown modally; its outcome is g.bDialogCancelled.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmFilter : public forms::Form {
public:
    explicit frmFilter(Globals& g);
    // Where every control sits (frmFilterLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the caller before the load; kept as long as the instance lives.
    std::string sWhoCalled;           // "Main" from the main window, else empty
    std::int16_t iServerIndex = 0;
    bool bSelectObject = false;       // pick one kind of object instead of filtering
    bool bDisableAllChoices = false;  // one folder is refreshed: the kinds are fixed
    bool bDisableOwner = false;       // one owner is refreshed: the owner is the selected node's text
    bool bMenuCalledSoDoNotLImitChoices = false;
    bool bFrmLoading = false;
    // The properties dialog's sFilterType, which select mode sets; may be null.
    std::string* pFilterType = nullptr;
    // The text of the main window's selected node, shown as the fixed owner with bDisableOwner.
    std::string sSelectedNodeText;

    forms::Label lblOwner{*this, "lblOwner"};
    forms::Label lblName{*this, "lblName"};
    forms::TextBox txtOwner{*this, "txtOwner"};
    forms::TextBox txtName{*this, "txtName"};
    forms::ControlArray<forms::CheckBox> chkObject{*this, "chkObject", {0, 1, 2, 3, 4, 5, 6}};
    forms::CheckBox chkSelectAll{*this, "chkSelectAll"};
    forms::ControlArray<forms::OptionButton> ChkType{*this, "ChkType", {0, 1, 2, 3}};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdCancel{*this, "cmdCancel"};
    forms::CommandButton Command1{*this, "Command1"};

    // Enables OK while any kind box (not box 4) is checked; nothing while loading.
    void UpdateOKButton();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void LoadSteps();
    void cmdOK_Click();
    void chkSelectAll_Click();
    Globals& g_;
};

// The stored pattern for a typed one: "%" for an empty text, a number enclosed in double quotes.
std::string StoredFilterPattern(const std::string& typed);

} // namespace vykbv
