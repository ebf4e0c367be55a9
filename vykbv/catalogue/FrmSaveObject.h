// The object copy window: copies one catalogue object (a query, procedure or form of the query
// product, or a table's rows) to a server under an owner and name the user may change; the paste's
// batch prepares it object by object and either shows it or presses Save on the hidden window.
// After a successful copy the object is shown in the main window's tree without reading the catalogue.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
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

class FrmSaveObject : public forms::Form {
public:
    // `tree` is the main window's tree: its selected node is the paste target.
    FrmSaveObject(Globals& g, forms::TreeView& tree);
    // Where every control sits (FrmSaveObjectLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the caller before SetUpForm.
    std::string sCopyKey;           // the source object's node
    std::int16_t iFromServer = 0;
    std::int16_t iTooServer = 0;
    std::string sCopyType;          // "Table", "Query", "Proc" or "Forms"
    bool bIamLoaded = false;
    // Set by Save when the object reached the target; cleared by each set-up, so a batch learns
    // whether the object it handed over was copied.
    bool bCopied = false;

    forms::TextBox txtVykObject{*this, "txtVykObject"};
    forms::ControlArray<forms::TextBox> txtServer{*this, "txtServer", {0, 1}};
    forms::ComboBox cmbOwner{*this, "cmbOwner"};
    forms::TextBox txtName{*this, "txtName"};
    forms::TextBox TxtSpace{*this, "TxtSpace"};
    forms::Frame frameData{*this, "frameData"};
    forms::ControlArray<forms::CheckBox> ChkQuery{*this, "ChkQuery", {1}};
    forms::ControlArray<forms::OptionButton> optReplaceData{*this, "optReplaceData", {0, 1}};
    forms::TextBox txtCommit{*this, "txtCommit"};
    forms::VScrollBar VScroll1{*this, "VScroll1"};
    forms::CommandButton cmdSave{*this, "cmdSave"};
    forms::ControlArray<forms::CommandButton> cmdCancel{*this, "cmdCancel", {0, 1}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::Label lblVykObject{*this, "lblVykObject"};
    forms::Label lblFromServer{*this, "lblFromServer"};
    forms::Label lblTooServer{*this, "lblTooServer"};
    forms::Label LblOwner{*this, "LblOwner"};
    forms::Label lblname{*this, "lblname"};
    forms::Label lblSpace{*this, "lblSpace"};
    forms::Label lblCommit{*this, "lblCommit"};

    // Prepares the window for the object of sCopyKey: source, servers, owner and name proposals,
    // sign-on of both servers, and the saved-object or table-data layout.
    void SetUpForm();
    // Reports a failed copy: rollback on the product object, then the error report (no box while
    // copy errors are suppressed; then a batch in prompt modes 1 and 2 learns it failed silently).
    void NowWhatRoutine(const vyk::com::Object& product, std::string& sErrMessage, bool& bCanceled,
                        std::string& sErrMsgHeader);

    const std::string& ObjectName() const { return sObjectName_; }
    const std::string& CopyOwner() const { return sCopyOwner_; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdSave_Click();
    void cmdCancel_Click(int index);
    void MatchOwner();
    bool CopyTableData(const vyk::com::Object& source, const vyk::com::Object& target, bool replace,
                       const std::string& targetName);
    bool CopySavedObject(const vyk::com::Object& source, const vyk::com::Object& target, bool replace,
                         const std::string& sourceName, const std::string& targetName);
    void ShowCopiedObject();
    void LogCopy(const vyk::com::Object& product, std::string message);

    Globals& g_;
    forms::TreeView& tree_;
    std::string sObjectName_;
    std::string sSourceImage_;
    std::string sCopyOwner_;
    bool bNewOwner_ = false;
    bool bAddObjectNode_ = false;
    bool bCanceled_ = false;
};

} // namespace vykbv
