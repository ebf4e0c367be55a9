// The print settings dialog: edits a report's print settings, or the default set under
// GlobalOptions, with the printer list, the print setup and font dialogs, the page length and width
// choices, the margins, copies, orientation and the date and page-number switches.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"
#include "vykbv/output/PrintSettings.h"

namespace vykbv {

struct ReportDialogView;

// The value names of a stored print settings set, in the order the dialog writes them.
const std::vector<std::string>& PrintSettingsFieldNames();

// The shortest decimal text of a number, with "." whatever the locale, as the settings store it.
std::string ShortestDecimal(double value);

class frmPrint : public forms::Form {
public:
    // `tabProp` is the properties dialog that opened it (bFrmTabPropCalledme); may be null.
    explicit frmPrint(Globals& g, ReportDialogView* tabProp = nullptr);
    // Where every control sits (frmPrintLayout.cpp).
    static const forms::FormLayout& Layout();

    // Caller properties, valid for one opening.
    std::string sKey;                 // the favourite OK writes to; empty: the selected node's
    bool bGetDefaultSettings = false; // show and write the default set under GlobalOptions
    bool bFrmTabPropCalledme = false; // opened from the report properties dialog

    // The working record: what the load found, the font and print setup dialogs' choices.
    PrintSettings Settings;

    // Writes the set under GlobalOptions or Favorites\<key> (`key` replaces sKey when not empty).
    // Each value is written on its own; false when any write failed.
    bool SaveReg(const std::string& key);
    // Makes the first installed printer of that device name current; nothing when none matches.
    void SetCurrentPrinter(const std::string& name);
    // The print setup dialog owned by `owner`, and its answer applied to the controls.
    void ShowPrinter(forms::Form& owner);
    void ShowFontDialog();
    // OK (0) saves and unloads; Cancel (2) unloads.
    void Cmd_Click(int Index);

    forms::Frame frmPrinter{*this, "frmPrinter"};
    forms::Label lblPrinter{*this, "lblPrinter"};
    forms::ComboBox CmbOutput{*this, "CmbOutput"};
    forms::CommandButton cmdPrint{*this, "cmdPrint"};
    forms::CheckBox chkUseForm{*this, "chkUseForm"};
    forms::Frame frmFont{*this, "frmFont"};
    forms::TextBox txtFont{*this, "txtFont"};
    forms::CommandButton CmdFont{*this, "CmdFont"};
    forms::Frame frmPageWidth{*this, "frmPageWidth"};
    forms::Frame frmPagelength{*this, "frmPagelength"};
    forms::ControlArray<forms::OptionButton> optPagelength{*this, "optPagelength", {0, 1, 2, 3, 4, 5}};
    forms::Frame frmMargin{*this, "frmMargin"};
    forms::ControlArray<forms::TextBox> txtLines{*this, "txtLines", {0, 1, 2, 3, 4, 5, 6}};
    forms::ControlArray<forms::VScrollBar> VScroll1{*this, "VScroll1", {0, 1, 2, 3, 4, 5, 6}};
    // The labels of the margin boxes and of the copies box, by the box's index.
    forms::ControlArray<forms::Label> lblLines{*this, "lblLines", {2, 3, 4, 5, 6}};
    forms::Frame frmCopies{*this, "frmCopies"};
    forms::Frame frmOrientation{*this, "frmOrientation"};
    forms::PictureBox Picture1{*this, "Picture1"};
    forms::ControlArray<forms::OptionButton> optPortLand{*this, "optPortLand", {0, 1}};
    forms::Frame frmOther{*this, "frmOther"};
    forms::ControlArray<forms::CheckBox> chkDateTime{*this, "chkDateTime", {0, 1}};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 2}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommonDialog CommonDialog1{*this, "CommonDialog1"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void optPortLand_Click(int Index);
    void chkUseForm_Click();
    void VScroll1_Change(int Index);
    void txtLines_GotFocus(int Index);
    void txtLines_LostFocus(int Index);
    void ApplyPrinterChoice(const std::string& what);
    std::string FontText() const;
    std::string TargetKeyPath();

    Globals& g_;
    ReportDialogView* tabProp_;
    bool bLoading_ = false;
    bool bResettingBar_ = false;
};

// The Output tab's Options button for a printer report: the dialog over the report's set, owned by
// the properties dialog.
void ShowReportPrintSettings(Globals& g, ReportDialogView& owner);

} // namespace vykbv
