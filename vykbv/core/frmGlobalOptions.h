// The program-wide options dialog: the activity log switch and folder, the defaults every new
// favourite report and every new folder receives, and the remembered answers of notices that offer
// not to be shown again, all under GlobalOptions; read at load, written in full on OK.
#pragma once

#include <string>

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
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmGlobalOptions : public forms::Form {
public:
    explicit frmGlobalOptions(Globals& g);
    // Where every control sits (frmGlobalOptionsLayout.cpp).
    static const forms::FormLayout& Layout();

    // Writes every value of the dialog from its controls, changed or not.
    void SaveGlobalOptions();
    // The rules of the formatting options and the Options button.
    void UpdateFormatControls();
    // Moves the focus to the first check box of the tab.
    void FocusFirstControlOfTab(int tab);

    forms::TabbedDialog SSTab1{*this, "SSTab1"};
    // Tab 1: the activity log.
    forms::Frame fraLog{*this, "fraLog"};
    forms::CheckBox ChkUseErrortextfile{*this, "ChkUseErrortextfile"};
    forms::Label lblErrorFileLocation{*this, "lblErrorFileLocation"};
    forms::TextBox txtErrorFileLocation{*this, "txtErrorFileLocation"};
    forms::CommandButton cmdBrowseForfolder{*this, "cmdBrowseForfolder"};
    forms::ControlArray<forms::CommandButton> cmdDeleteErrorFile{*this, "cmdDeleteErrorFile", {0, 1}};
    // Tab 2: defaults of favourites copied from the server.
    forms::Frame fraFavCopy{*this, "fraFavCopy"};
    forms::CheckBox chkFavCopyNoMessage{*this, "chkFavCopyNoMessage"};
    forms::CheckBox chkFavCopyNoErrorMessages{*this, "chkFavCopyNoErrorMessages"};
    forms::CheckBox chkFavCopyViewFile{*this, "chkFavCopyViewFile"};
    forms::CheckBox chkFavCopyOverWriteFile{*this, "chkFavCopyOverWriteFile"};
    forms::Label lblOutput{*this, "lblOutput"};
    forms::ComboBox CmbOutput{*this, "CmbOutput"};
    forms::CommandButton cmdOptions{*this, "cmdOptions"};
    forms::Frame frmOutPut{*this, "frmOutPut"};
    forms::ControlArray<forms::OptionButton> OptFile{*this, "OptFile", {0, 1}};
    forms::TextBox txtTempDir{*this, "txtTempDir"};
    forms::ControlArray<forms::CommandButton> CmdExplorer{*this, "CmdExplorer", {0, 1}};
    forms::CheckBox chkUseTempDirOnLocalMachine{*this, "chkUseTempDirOnLocalMachine"};
    forms::Label lblStartFileName{*this, "lblStartFileName"};
    forms::Label lblAppend{*this, "lblAppend"};
    forms::TextBox txtStartFileName{*this, "txtStartFileName"};
    forms::ComboBox cmbAppend{*this, "cmbAppend"};
    forms::TextBox txtFileLocation{*this, "txtFileLocation"};
    forms::Frame fraFormat{*this, "fraFormat"};
    forms::Label lblFormat{*this, "lblFormat"};
    forms::ControlArray<forms::OptionButton> OptUseForm{*this, "OptUseForm", {1, 2}};
    forms::CheckBox chkColumnHeaders{*this, "chkColumnHeaders"};
    // Tab 3: defaults of new folders.
    forms::Frame fraFolder{*this, "fraFolder"};
    forms::CheckBox chkOnlyError{*this, "chkOnlyError"};
    forms::CheckBox chkSurpressAllMessages{*this, "chkSurpressAllMessages"};
    forms::CheckBox chkFavCopyPromptForVariables{*this, "chkFavCopyPromptForVariables"};
    forms::CheckBox chkFavCopyNoReportDisplay{*this, "chkFavCopyNoReportDisplay"};
    forms::CheckBox chkStopOnError{*this, "chkStopOnError"};
    // Tab 4: the notices.
    forms::Frame fraPrompts{*this, "fraPrompts"};
    forms::ControlArray<forms::CheckBox> chkMisc{*this, "chkMisc", {0, 1}};
    forms::CheckBox chkInetWizard{*this, "chkInetWizard"};
    forms::CheckBox chkFolderEmailMsg{*this, "chkFolderEmailMsg"};
    forms::CheckBox chkReportFormatting{*this, "chkReportFormatting"};
    forms::CheckBox chkChartUniqueCols{*this, "chkChartUniqueCols"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 2}};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommonDialog CommonDialog1{*this, "CommonDialog1"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void CmbOutput_Click();
    void ApplyApplicationRules();
    void OptFile_Click(int index);
    void OptUseForm_Click(int index);
    void chkUseTempDirOnLocalMachine_Click();
    void CmdExplorer_Click(int index);
    void ChooseFile();
    void cmdBrowseForfolder_Click();
    void cmdDeleteErrorFile_Click(int index);
    void cmdOptions_Click();
    void Cmd_Click(int index);
    void cmdHelp_Click();
    void SSTab1_Click(int previousTab);

    std::string Value(const char* name);
    std::string ApplicationExtension() const;
    std::string LocationExtension() const;
    std::string LogPath() const;
    bool IsApplication(int stringId) const;
    bool PlaceholderShown() const;

    Globals& g_;
    bool bLoading_ = false;
};

} // namespace vykbv
