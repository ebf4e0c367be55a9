// The text window: the SQL or procedure text of an object, read-only except for the SQL of a local
// query file that is not static (saved back into the file), and a favourite's report note, kept as
// the values ReportNote0, ReportNote1, ... in pieces of 200 characters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmVykText : public forms::Form {
public:
    explicit frmVykText(Globals& g);
    // A window let go without unloading first still leaves the list of note windows.
    ~frmVykText() override;

    // Set by the opener before the window loads.
    std::string frm_txtToDisplay;
    std::string frm_lblToDisplay;
    std::string frm_TitleToDisplay;
    bool bReportNote = false;
    std::string sKey;        // the note's favourite key
    std::string sParentName; // the window that opened this one
    bool bIamAStaticLocalQuery = false;
    std::int16_t iFrmNumber = 0; // position in g.ReportNoteWindows, 0 when not listed
    // The properties dialog's bSQLChangesSavedToLocalQuery, set when it opened the window and the
    // SQL was saved into the local query file; may be null.
    bool* pSQLChangesSavedToLocalQuery = nullptr;

    forms::TextBox txtVykText{*this, "txtVykText"};
    forms::Label lblQueryOrText{*this, "lblQueryOrText"};
    forms::CommandButton cmdSave{*this, "cmdSave"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void cmdOK_Click();
    void cmdSave_Click();
    void SaveNote();
    void SaveLocalQuery();

    Globals& g_;
    bool bLoading_ = false;
    double lCMDSaveleft_ = 0, lCMDHelpleft_ = 0, lCMDOKleft_ = 0, lFrmWidth_ = 0, lBidilblQueryOrText_ = 0;
};

} // namespace vykbv
