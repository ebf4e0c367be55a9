// The report properties dialog: shows and edits the stored record of the selected tree node, and,
// loaded hidden, carries every run of a report (its controls and public members are the run's
// settings, which the run code reads from this object only).
//
// The whole class is declared here, grouped by area; members of areas still to come are declared
// but not yet defined (see the note at each group), so calling one fails at link time rather than
// doing something half-way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/Menu.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "vykbv/core/Globals.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {

// One row of the pending-change table: the value name (empty: the row holds no change) and the
// new text.
struct ChangedValue {
    std::string Name;
    std::string Value;
};

class frmTabProp : public forms::Form {
public:
    explicit frmTabProp(Globals& g);
    ~frmTabProp() override;

    // ---- Report record and run settings: the public properties, in their declared order. Every
    // property keeps its initial value for the life of the object unless a caller sets it.
    std::string SQLQuery;
    int iServerIndex = 0;
    bool bFormLoading = false;
    std::string sCreatedCommandLine;
    bool bVariablesSetUp = false;
    bool bScheduleSetUp = false;
    bool bFrmJobSchCalledMe = false;
    bool bProcVariables = false;
    bool bProcVariablesCancel = false;
    bool bNSQuery = false;
    bool bUserSaidOKToOverWrite = false;
    std::string sFilterType;
    bool bScheduleVariable = false;
    std::string sChkProc;
    bool bRunningstack = false;
    bool bSurpressMessages = false;
    bool bDoNotShowFile = false;
    bool bSurpressAllErrorMessages = false;
    bool bDroppedAFormOnATableQuery = false;
    bool bProctabSetUp = false;
    bool bOutputTabSetUp = false;
    std::string sPublicReportOwner;
    vyk::com::Variant oMailClient;
    std::string sApp;
    bool bSQLChangesSavedToLocalQuery = false;

    // ---- Properties dialog frame. Defined: the caption, the focus rule and the load (Form_Load,
    // frmTabPropLoad.cpp). To come: the grid editors.
    bool bInPublicFolder = false;
    bool bReadOnlyPublicReport = false;
    // Message 41107 with the selected node's text; the argument is not used.
    std::string BuildReportPropertiesCaption(const std::string& unused);
    // Puts the focus on the first enabled control of the tab; nothing while the dialog is hidden.
    void FocusFirstControlOfTab(int tab);

    // ---- Pending changes and run-behaviour options: the pending-change table, one fixed row per
    // setting. To come: the change handlers.
    std::vector<ChangedValue> aChangedValues;

    // ---- Output and procedure-output settings (to come).
    void EnableProcOutputControls();
    // ---- Public-report permissions tab (to come).
    void SecurityTabSetUp();
    bool NotAllNodesBroughBack();
    // ---- Report mail settings (to come).
    void SetUpEmail();
    void SetCmdTabStops(bool tabStop);

    // ---- Loading a report into the dialog. Defined (frmTabPropLoad.cpp): the load of the selected
    // node's record into the controls. False when the dialog must be neither shown nor run.
    bool frmSetUp(int iWhichTab, int publicServerIndex);
    void EnableSecurityTabOnly();

    // ---- Run command and pre-run checks (frmTabPropRun.cpp). Defined: the message flags, Run
    // (Cmd_Click 0) and Cancel (3), RunReport, CheckOutputPaths, CheckButtons, SetViewMenuItems.
    // To come: OK (2), which needs the save step.
    // While no stack runs the two suppress flags follow the check boxes; during a stack run they
    // are only switched on.
    void SetMessageFlags();
    bool CheckOutputPaths();
    void RunReport();
    void CheckButtons();
    void SetViewMenuItems();
    void Cmd_Click(int Index);

    // ---- Saving report properties (to come).
    bool OfferSaveAs();
    bool SaveReportProperties(bool force);
    // ---- Save as favourite (to come).
    bool SaveAsFav();
    bool SaveAsPublicFav();
    // ---- Tab navigation (to come).
    bool bFocusGridPending = false;
    // ---- General and Formatting tabs. Defined (frmTabPropLoad.cpp): the object label and the
    // Formatting tab's fill from the record. To come: the rest.
    void ChangeDefaultIcon(const std::string& folderImage, const std::string& typeWord);
    std::string GetObjectLabelCaption();
    void TabFormattingSetUp();
    // ---- Output tab. Defined (frmTabPropLoad.cpp): the fill from the record, the application
    // list's click and the buttons' state as far as a run needs them. To come: the rest.
    bool IsOfficeDataTarget();
    void RefreshOutputButtons();
    // Fills the Output tab from the record (all twelve output applications when bAllOptions).
    void SetUpOutputOptions(bool bAllOptions = false);
    // The Output tab's application list was clicked: the printer takes the file options away.
    void CmbOutput_Click();
    bool WarnTemplateIsTarget();
    // ---- Procedure output tab. Defined (frmTabPropLoad.cpp): the fill from the record. To come:
    // the rest.
    void EnableProcOutputGroups();
    void ResetTabsForNewObject();
    void TabProcSetUP();
    // ---- Security tab (to come).
    void EnableSecurityControls();
    void StorePermissions();
    void TabSecuritySetUp();
    // ---- Miscellaneous tab and mail settings (to come).
    void SaveMailValues();

    // ---- Finding a report's variables (vykbv/variables/QuerySetUp.cpp). Defined.
    bool QuerySetUp(vyk::com::Object& productObject, bool bTabVariables, bool bOnlyGettingColumns, bool& bHasVars,
                    forms::Form* frmParent, const std::string& sKey);
    bool RunProc(vyk::com::Object& productObject, const std::string& procedureName, bool bGetVariables);

    // ---- Variable records kept by the dialog. Defined.
    // Removes every variable record of the report key, up to and including the first number
    // whose name value is empty.
    void DeleteVariableValues(const std::string& key);
    // Appends one remembered value, never replacing an entry of the same name.
    void AddStoredVariable(const std::string& name, const std::string& value);

    // ---- The controls, tab by tab.
    forms::TabbedDialog Tabstrip1{*this, "Tabstrip1"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 2, 3}};
    forms::Timer Timer1{*this, "Timer1"};
    forms::CommonDialog CommonDialog1{*this, "CommonDialog1"};
    forms::Menu mr_View{*this, "mr_View"};
    forms::Menu mr_ReportNotes{*this, "mr_ReportNotes", &mr_View};
    forms::Menu mr_EditLocalQuery{*this, "mr_EditLocalQuery", &mr_View};
    // General
    forms::TextBox txtReportName{*this, "txtReportName"};
    forms::TextBox txtObject{*this, "txtObject"};
    forms::ComboBox cmbServer{*this, "cmbServer"};
    forms::CheckBox chkViewVykObjectText{*this, "chkViewVykObjectText"};
    forms::TextBox txtVykText{*this, "txtVykText"};
    forms::Label lblNonSelect{*this, "lblNonSelect"};
    forms::Label lblType{*this, "lblType"};
    forms::Label LblObject{*this, "LblObject"};
    // Formatting
    forms::Frame frmFormatting{*this, "frmFormatting"};
    forms::ControlArray<forms::OptionButton> OptUseForm{*this, "OptUseForm", {0, 1, 2}};
    forms::ControlArray<forms::CommandButton> cmdAddForm{*this, "cmdAddForm", {0, 2}};
    forms::CheckBox chkColumnHeaders{*this, "chkColumnHeaders"};
    forms::Label lblForm{*this, "lblForm"};
    // Output
    forms::ComboBox CmbOutput{*this, "CmbOutput"};
    forms::CommandButton CmdOptions{*this, "CmdOptions"};
    forms::CheckBox ChkViewFile{*this, "ChkViewFile"};
    forms::CheckBox chkOverWrite{*this, "chkOverWrite"};
    forms::Frame frmOutPut{*this, "frmOutPut"};
    forms::ControlArray<forms::OptionButton> OptFile{*this, "OptFile", {0, 1}};
    forms::ControlArray<forms::TextBox> txtTempDir{*this, "txtTempDir", {0, 1}};
    forms::ControlArray<forms::CommandButton> CmdExplorer{*this, "CmdExplorer", {0, 1, 2, 3}};
    forms::CheckBox chkUseTempDirOnLocalMachine{*this, "chkUseTempDirOnLocalMachine"};
    forms::TextBox txtStartFileName{*this, "txtStartFileName"};
    forms::ComboBox cmbAppend{*this, "cmbAppend"};
    forms::ControlArray<forms::TextBox> txtFileLocation{*this, "txtFileLocation", {0, 1}};
    forms::CheckBox chkTemplate{*this, "chkTemplate"};
    // Procedure
    forms::CheckBox ChkProcHasOutput{*this, "ChkProcHasOutput"};
    forms::ControlArray<forms::OptionButton> optProcOutput{*this, "optProcOutput", {0, 1}};
    forms::Label lblProcOutput{*this, "lblProcOutput"};
    forms::ControlArray<forms::CommandButton> cmdProcOutput{*this, "cmdProcOutput", {0, 1}};
    forms::CheckBox ChkProcPostProcesssing{*this, "ChkProcPostProcesssing"};
    forms::Frame frmProcVarOutput{*this, "frmProcVarOutput"};
    forms::ControlArray<forms::OptionButton> chkProcOutput{*this, "chkProcOutput", {0, 1}};
    forms::CheckBox chkProcUseTempLocalDir{*this, "chkProcUseTempLocalDir"};
    forms::TextBox TxtProcStartFilename{*this, "TxtProcStartFilename"};
    forms::ComboBox CmbProcEndFileName{*this, "CmbProcEndFileName"};
    forms::ComboBox cmbExtension{*this, "cmbExtension"};
    forms::TextBox txtVarProcOutput{*this, "txtVarProcOutput"};
    // Variables
    forms::FlexGrid MSFlexGrid1{*this, "MSFlexGrid1"};
    forms::TextBox TxtInput{*this, "TxtInput"};
    forms::CommandButton cmdVarList{*this, "cmdVarList"};
    forms::CommandButton cmdDate{*this, "cmdDate"};
    forms::CommandButton CmdResetVariableValues{*this, "CmdResetVariableValues"};
    forms::CommandButton cmdPropigate{*this, "cmdPropigate"};
    forms::ControlArray<forms::CheckBox> ChkVariables{*this, "ChkVariables"};
    forms::Label LblVariables{*this, "LblVariables"};
    // Miscellaneous
    forms::CheckBox ChkSeperateMemorySpace{*this, "ChkSeperateMemorySpace"};
    forms::CheckBox ChkNoMessages{*this, "ChkNoMessages"};
    forms::CheckBox chkSurpressAllMsg{*this, "chkSurpressAllMsg"};
    forms::CheckBox chkStackShowLast{*this, "chkStackShowLast"};
    forms::CheckBox chkStopOnError{*this, "chkStopOnError"};
    forms::CheckBox chkPromptUpFront{*this, "chkPromptUpFront"};
    forms::TextBox txtRowLimit{*this, "txtRowLimit"};
    forms::VScrollBar VScroll1{*this, "VScroll1"};
    forms::Label lblRestrictRows{*this, "lblRestrictRows"};
    forms::Frame frmEMail{*this, "frmEMail"};
    forms::CommandButton cmdEmail{*this, "cmdEmail"};
    forms::CheckBox chkSendEmailUI{*this, "chkSendEmailUI"};
    forms::CheckBox chkSendEmailJob{*this, "chkSendEmailJob"};
    forms::CheckBox chkAttachreport{*this, "chkAttachreport"};
    // Scheduling
    forms::ListView lvJobs{*this, "lvJobs"};
    forms::CommandButton cmdAdd{*this, "cmdAdd"};
    forms::CommandButton cmdDelete{*this, "cmdDelete"};
    forms::CommandButton cmdEditJob{*this, "cmdEditJob"};
    forms::CommandButton cmdVariables{*this, "cmdVariables"};
    forms::CommandButton cmdEditVarValues{*this, "cmdEditVarValues"};
    forms::ListBox lstDOW{*this, "lstDOW"};
    forms::ListBox lstDOM{*this, "lstDOM"};
    forms::Frame frmVariableOptions{*this, "frmVariableOptions"};
    forms::ControlArray<forms::OptionButton> optFrequency{*this, "optFrequency", {0, 1, 2}};
    forms::VScrollBar VScrollSch{*this, "VScrollSch"};
    forms::VScrollBar VScrollSch1{*this, "VScrollSch1"};
    forms::Label lblHours{*this, "lblHours"};
    forms::Label lblMinutes{*this, "lblMinutes"};
    forms::ControlArray<forms::CheckBox> ChkAll{*this, "ChkAll", {0, 1}};
    forms::StatusBar sbMain{*this, "sbMain"};
    // Security
    forms::ComboBox cmbUsers{*this, "cmbUsers"};
    forms::ListView lvUsers{*this, "lvUsers"};
    forms::ControlArray<forms::CommandButton> cmdAddRemove{*this, "cmdAddRemove", {0, 1, 2}};
    forms::ControlArray<forms::CheckBox> chkPermissions{*this, "chkPermissions", {0, 1, 2}};
    forms::CheckBox chkCascadeDown{*this, "chkCascadeDown"};
    forms::CommandButton cmdOwnship{*this, "cmdOwnship"};
    // Global variables
    forms::FlexGrid MSFlexGrid2{*this, "MSFlexGrid2"};
    forms::TextBox Textx1{*this, "Textx1"};
    forms::CommandButton cmdAddVar{*this, "cmdAddVar"};
    forms::CommandButton cmdRemove{*this, "cmdRemove"};
    forms::Label lblGV{*this, "lblGV"};
    // Vortiq
    forms::TextBox txtName{*this, "txtName"};
    forms::TextBox txtSeverity{*this, "txtSeverity"};
    forms::Label lblName{*this, "lblName"};
    forms::Label lblSeverity{*this, "lblSeverity"};

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    Globals& g_;
    // The handle of the query QuerySetUp prepared, or -1.
    std::int32_t iQueryHandle = -1;
    // The selected report is a procedure (from lblType), set by RunReport.
    bool bProcedure_ = false;
};

} // namespace vykbv
