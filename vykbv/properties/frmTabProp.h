// The report properties dialog: shows and edits the stored record of the selected tree node, and,
// loaded hidden, carries every run of a report (its controls and public members are the run's
// settings, which the run code reads from this object only).
//
// The whole class is declared here, grouped by area.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
#include "platform/forms/ImageList.h"
#include "platform/forms/Label.h"
#include "platform/forms/Layout.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/Menu.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {

class cFlexGridWrapper;
class FrmVariables;
class VBITaskScheduler;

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
    // Where every control sits (frmTabPropLayout.cpp).
    static const forms::FormLayout& Layout();

    // ---- Report record and run settings: the public properties, in their declared order. Every
    // property keeps its initial value for the life of the object unless a caller sets it.
    std::string SQLQuery;
    int iServerIndex = 0;
    bool bFormLoading = false;
    std::string sCreatedCommandLine;
    bool bVariablesSetUp = false;
    bool bScheduleSetUp = false;
    // The Scheduling tab found the schedule service stopped (not refused to this user): the
    // dialog looks again while it is up.
    bool bScheduleWaitsForService_ = false;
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
    // frmTabPropLoad.cpp), which makes the two in-cell grid editors.
    bool bInPublicFolder = false;       // the node lies in a public report folder
    bool bReadOnlyPublicReport = false; // such a node without the write right and not owned
    // Message 41107 with the selected node's text; the argument is not used.
    std::string BuildReportPropertiesCaption(const std::string& unused);
    // Puts the focus on the first enabled control of the tab; nothing while the dialog is hidden.
    void FocusFirstControlOfTab(int tab);
    std::unique_ptr<cFlexGridWrapper> FlexGrid1Editor; // over MSFlexGrid1 with TxtInput
    std::unique_ptr<cFlexGridWrapper> FlexGrid2Editor; // over MSFlexGrid2 with Textx1

    // ---- Pending changes and run-behaviour options (frmTabPropEdit.cpp): the pending-change table
    // (the save step calls it PendingChanges), 40 fixed rows, one per stored value; a handler fills
    // its row when the value differs from the loaded one and empties the name when it is put back.
    std::vector<ChangedValue> aChangedValues = std::vector<ChangedValue>(40);
    void ChkNoMessages_Click();
    void chkSurpressAllMsg_Click();
    void chkStackShowLast_Click();
    void chkPromptUpFront_Click();
    void chkColumnHeaders_Click();
    void chkStopOnError_Click();
    void chkViewVykObjectText_Click();
    void cmdHelp_Click();

    // ---- Output and procedure-output settings (frmTabPropEdit.cpp).
    void chkTemplate_Click();
    void chkUseTempDirOnLocalMachine_Click();
    void ChkProcHasOutput_Click();
    void ChkProcHasOutput_GotFocus();
    void chkProcOutput_Click(int Index);
    void ChkProcPostProcesssing_Click();
    void chkProcUseTempLocalDir_Click();
    void cmbExtension_Click();
    void cmbExtension_LostFocus();
    void CmbProcEndFileName_Click();
    void cmdProcOutput_Click(int Index);

    // ---- Public-report permissions tab (frmTabPropTabs.cpp).
    // Enables Remove unless nothing or the owner's entry is selected (the list's handlers call it
    // RefreshRemoveButton).
    void UpdateRemoveButton();
    void chkPermissions_Click(int Index);
    void cmbUsers_Click();
    void cmbUsers_KeyUp(int& KeyCode, int Shift);
    void cmdAddRemove_Click(int Index);
    void cmdOwnship_Click();
    void chkCascadeDown_Click();

    // ---- Report mail settings (SetCmdTabStops in frmTabPropLoad.cpp, the rest in frmTabPropEdit.cpp).
    // Runs the mail set-up; bCheckBox when a send box asks for it (only when still needed then).
    void SetUpEmail(bool bCheckBox);
    // The TabStop of Cmd(0), Cmd(2), Cmd(3) and cmdHelp.
    void SetCmdTabStops(bool tabStop);
    void chkSendEmailUI_Click();
    void chkSendEmailJob_Click();
    void cmdEmail_Click();
    void chkAttachreport_GotFocus();
    void cmdEmail_GotFocus();

    // ---- Loading a report into the dialog (frmTabPropLoad.cpp): the load of the selected node's
    // record into the controls. False when the dialog must be neither shown nor run.
    bool frmSetUp(int iWhichTab, int iServerIndex1);
    void EnableSecurityTabOnly();

    // ---- Run command and pre-run checks (frmTabPropRun.cpp): the message flags, Run (Cmd_Click 0,
    // which saves first in the visible dialog), OK (2: save and close) and Cancel (3), RunReport,
    // CheckOutputPaths, CheckButtons, SetViewMenuItems and the window events.
    // While no stack runs the two suppress flags follow the check boxes; during a stack run they
    // are only switched on.
    void SetMessageFlags();
    bool CheckOutputPaths();
    void RunReport();
    void CheckButtons();
    void SetViewMenuItems();
    void Cmd_Click(int Index);

    // ---- Saving report properties (frmTabPropSave.cpp).
    // OK's offer to keep a catalogue object as a favourite; true when the offer was shown.
    bool OfferSaveAs();
    // Writes the settings under the selected node's key; `force` also writes a catalogue object's
    // favourite values (saving it as a favourite). False when the save was refused (with a
    // message) and nothing was written.
    bool SaveReportProperties(bool force);
    // ---- Save as favourite: a new personal favourite under "FAV", or one in the server's public
    // folder, holding the settings just saved under the catalogue object's key.
    void SaveAsFav();
    void SaveAsPublicFav();

    // ---- Tab navigation (frmTabPropTabs.cpp).
    void Tabstrip1_Click(int& PreviousTab);
    void Tabstrip1_GotFocus();
    void Tabstrip1_MouseDown(int Button, int Shift, double X, double Y);
    void Timer1_Timer();
    void tmrScheduleService_Timer();
    // The Scheduling tab's controls that a stopped service leaves disabled.
    std::vector<forms::Control*> ScheduleControls();
    bool bFocusGridPending = false; // the next Timer1 tick puts the focus on a variable grid

    // ---- General and Formatting tabs (the fills in frmTabPropLoad.cpp, the handlers in
    // frmTabPropEdit.cpp).
    // Fills the Formatting tab for the node key; `form` is the report's form name.
    void TabFormattingSetUp(const std::string& key, std::string& form, const std::string& server);
    // The caption of LblObject for a kind word ("Stack", "Table", "Query", else procedure).
    std::string GetObjectLabelCaption(const std::string& kind);
    // The choose button's local query: a file chosen through the main window, its server resolved;
    // nothing changes (false) when no file is chosen or its header or server fails.
    bool ChooseLocalQuery();
    // The choose button's last steps: the other tabs, the output, the variables and the schedule
    // follow the object now in the dialog.
    void ResetForChosenObject(int Index);
    // A new query text: the text view shows it, and the variables and schedule tabs are set up again.
    void ForgetTabsOfTheOldText();
    // Gives the type word's image to the leaves below the table ("TableFolder") or query
    // ("QueryFolder") folders of the catalogue.
    void ChangeDefaultIcon(const std::string& sType, const std::string& sIcon);
    void txtReportName_Change();
    void txtReportName_LostFocus();
    void cmbServer_Click();
    void txtObject_Change();
    void lblType_Change();
    void lblForm_Change();
    void OptUseForm_Click(int Index);
    void cmdAddForm_Click(int Index);
    void mr_EditLocalQuery_Click();
    void mr_ReportNotes_Click();

    // ---- Output tab (the fill in frmTabPropLoad.cpp, the handlers in frmTabPropEdit.cpp).
    // Fills the Output tab for the node key (all twelve output applications when bAllOptions).
    void SetUpOutputOptions(const std::string& key, const std::string& form, bool bAllOptions);
    bool IsOfficeDataTarget();
    // The column-heading box and the Options button after the application or the file choice
    // changed (the load step calls it UpdateOutputButtons).
    void RefreshOutputButtons();
    void WarnTemplateIsTarget();
    // The Output tab's application list was clicked: the printer takes the file options away.
    void CmbOutput_Click();
    void OptFile_Click(int Index);
    void OptFile_GotFocus(int Index);
    void CmdExplorer_Click(int Index);
    void CmdOptions_Click();
    void chkOverWrite_Click();
    void ChkViewFile_Click();
    void cmbAppend_Click();
    void txtFileLocation_Change(int Index);
    void txtStartFileName_Change();
    void txtStartFileName_LostFocus();
    void txtTempDir_Change(int Index);

    // ---- Procedure output tab (the fill in frmTabPropLoad.cpp, the handlers in frmTabPropEdit.cpp).
    void TabProcSetUP(const std::string& key);
    // Enables the temporary-file, the procedure's own file and the specific-file groups.
    void EnableProcOutputGroups(bool& bTempFile, bool& bFixedFile, bool& bSpecificFile);
    // After the choose button `Index` (0 form, 1 procedure, 2 object) brought a new object.
    void ResetTabsForNewObject(int Index);
    void optProcOutput_Click(int Index);
    void lblProcOutput_Change();
    void TxtProcStartFilename_Change();
    void txtVarProcOutput_Change();

    // ---- Security tab (frmTabPropTabs.cpp).
    // Fills the tab; false on any failure (the tab is then switched off).
    bool TabSecuritySetUp();
    // Writes the list's entries as the node's pending permissions; `cascade` for the nodes below.
    void StorePermissions(forms::Node& node, bool cascade);
    void EnableSecurityControls(bool enabled);
    void lvUsers_Click();
    void lvUsers_KeyDown(int& KeyCode, int Shift);
    void lvUsers_KeyUp(int& KeyCode, int Shift);
    void lvUsers_ItemClick(forms::ListItem& Item);
    void lvUsers_ColumnClick(forms::ColumnHeader& ColumnHeader);

    // ---- Miscellaneous tab and mail settings (frmTabPropEdit.cpp).
    void ChkSeperateMemorySpace_Click();
    void txtRowLimit_Change();
    void txtRowLimit_LostFocus();
    void VScroll1_Change();
    // Writes the mail object's texts under the favourite key; always 0.
    int SaveMailValues(const std::string& key);

    // ---- Finding a report's variables (vykbv/variables/QuerySetUp.cpp). Defined.
    bool QuerySetUp(vyk::com::Object& productObject, bool bTabVariables, bool bOnlyGettingColumns, bool& bHasVars,
                    forms::Form* frmParent, const std::string& sKey);
    bool RunProc(vyk::com::Object& productObject, const std::string& procedureName, bool bGetVariables);
    // The grid's global variables, then (with bHasVars) the prompted ones, handed to the query.
    bool SetQueryVariables(const vyk::com::Object& product, const std::string& key, std::int16_t queryHandle,
                           bool bHasVars);

    // ---- The Variables, Global-variables and Scheduling tabs (frmTabPropTabs.cpp).
    // Fills a single report's variable grid; false for a table, a server that cannot be reached or
    // a report without variables.
    bool TabVariablesSetup(vyk::com::Object& oLocalVyk, bool bStackCalledMe, bool bSchJobLookUp);
    bool TabScheduleSetUp(vyk::com::Object& oLocalVyk);

    // ---- The Scheduling tab's job list and schedule controls (frmTabPropSchedule.cpp).
    // Refills the list with the report's jobs; false when the service cannot be started or the
    // jobs read. Disables Add when the AT service runs under another account.
    bool FillScheduleList(const std::string& sComputer);
    void ClearLV();
    void RefreshScheduleList();
    void UpdateJobButtons();
    // list: the day list that changed, or null; Add is enabled for today only or a marked day.
    void UpdateAddJobButton(forms::ListBox* list);
    void lvJobs_Click();
    void lvJobs_ColumnClick(forms::ColumnHeader& ColumnHeader);
    void lvJobs_KeyDown(int& KeyCode, int Shift);
    void lstDOW_Click();
    void lstDOM_Click();
    void ChkAll_Click(int Index);
    void optFrequency_Click();
    void VScrollSch_Change();
    void VScrollSch1_Change();
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdEditJob_Click();
    void cmdVariables_Click();
    void cmdEditVarValues_Click();
    int GetScheduleHours();
    int GetScheduleMinutes();
    // d itself for 1 and 2, else 2 to the power d - 1.
    static std::int32_t DayOfMonthBit(int d);
    // The begin date of a once trigger on day d of the month / weekday w (1 Sunday); a date of
    // today whose chosen time has passed moves to the next occurrence.
    void GetMonthDayBeginDate(int& year, int& month, int& day, int d);
    void GetWeekdayBeginDate(int& year, int& month, int& day, int w);
    // cmdDate, cmdVarList and cmdPropigate follow the current cell: the two dialogs on a value
    // cell, copying to all when another row has the same name (the flag is then that answer).
    void EnableVariableButtons(bool& bEnable);
    void MSFlexGrid1_EnterCell();
    void cmdDate_Click();
    void cmdVarList_Click();
    void CmdResetVariableValues_Click();
    void cmdPropigate_Click();
    void cmdAddVar_Click();
    void cmdRemove_Click();
    // The value column of the global grid takes half the grid, less its margin and scroll bar.
    void SetGlobalVarColWidth();

    // ---- Variable records kept by the dialog. Defined.
    // Removes every variable record of the report key, up to and including the first number
    // whose name value is empty.
    void DeleteVariableValues(const std::string& key);
    // Remembers one value: an entry of the same name takes it, else one is appended.
    void AddStoredVariable(const std::string& name, const std::string& value);

    // ---- The controls, tab by tab.
    forms::TabbedDialog Tabstrip1{*this, "Tabstrip1"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 2, 3}};
    forms::Timer Timer1{*this, "Timer1"};
    // Runs while the Scheduling tab stands disabled for want of the schedule service: each tick
    // looks again, and once the service runs the tab is set up and enabled.
    forms::Timer tmrScheduleService{*this, "tmrScheduleService"};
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
    // The captions of the name and server rows.
    forms::Label lblReportName{*this, "lblReportName"};
    forms::Label lblServer{*this, "lblServer"};
    forms::ImageList Image_checkBox{*this, "Image_checkBox"}; // "check" and "uncheck" of the variable grid
    // Formatting
    forms::Frame frmFormatting{*this, "frmFormatting"};
    forms::ControlArray<forms::OptionButton> OptUseForm{*this, "OptUseForm", {0, 1, 2}};
    forms::ControlArray<forms::CommandButton> cmdAddForm{*this, "cmdAddForm", {0, 2}};
    forms::CheckBox chkColumnHeaders{*this, "chkColumnHeaders"};
    forms::Label lblForm{*this, "lblForm"};
    // Output
    forms::Label LblSelectApplication{*this, "LblSelectApplication"};
    forms::ComboBox CmbOutput{*this, "CmbOutput"};
    forms::CommandButton CmdOptions{*this, "CmdOptions"};
    forms::CheckBox ChkViewFile{*this, "ChkViewFile"};
    forms::CheckBox chkOverWrite{*this, "chkOverWrite"};
    forms::Frame frmOutPut{*this, "frmOutPut"};
    forms::ControlArray<forms::OptionButton> OptFile{*this, "OptFile", {0, 1}};
    forms::ControlArray<forms::TextBox> txtTempDir{*this, "txtTempDir", {0, 1}};
    forms::ControlArray<forms::CommandButton> CmdExplorer{*this, "CmdExplorer", {0, 1, 2, 3}};
    forms::CheckBox chkUseTempDirOnLocalMachine{*this, "chkUseTempDirOnLocalMachine"};
    forms::Label LblStartFileName{*this, "LblStartFileName"};
    forms::TextBox txtStartFileName{*this, "txtStartFileName"};
    forms::Label LblEndFilename{*this, "LblEndFilename"};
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
    forms::Label lblProcStartFilename{*this, "lblProcStartFilename"};
    forms::TextBox TxtProcStartFilename{*this, "TxtProcStartFilename"};
    forms::Label lblProcEndFileName{*this, "lblProcEndFileName"};
    forms::ComboBox CmbProcEndFileName{*this, "CmbProcEndFileName"};
    forms::Label lblExtension{*this, "lblExtension"};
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
    forms::Label lblPublicReports{*this, "lblPublicReports"};
    forms::Label lblUserID{*this, "lblUserID"};
    forms::ComboBox cmbUsers{*this, "cmbUsers"};
    forms::ListView lvUsers{*this, "lvUsers"};
    forms::Label lblPermssions{*this, "lblPermssions"};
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
    void Form_Activate() override;
    void Form_MouseDown(int Button, int Shift, double X, double Y) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(int& Cancel) override;

private:
    // Gives every control its event handlers.
    void WireEvents();
    // Gives every control its place, its tab or frame and its caption.
    void LayOutControls();
    // The Scheduling tab's spinners, lists and their handlers.
    void SetUpScheduleControls();
    void SetScheduleStatus(const std::string& text);
    bool CheckJobVariablesSet();
    // Writes the job's set (the prompted values while they are to be saved); an empty setName
    // takes the next free one.
    bool WriteJobSet(const std::string& key, std::string& setName);
    bool AddTaskSchedulerJobs(VBITaskScheduler& ts, std::string& sCommandLine, const std::string& key);
    // Opened from the window of all jobs: that window reads its list again once this dialog closes.
    void NoteJobListChanged();
    // True when the job or jobs were registered.
    bool AddScheduledJob();
    const ScheduledJob* SelectedScheduleJob() const;
    // The first steps of a prompt for a job's values; false (Variables disabled) when the
    // report's variables cannot be gathered.
    bool PrepareJobPrompt(FrmVariables& prompt, const std::string& setName);
    // Gives sIcon to the leaves below the node, by the folder kind sType (ChangeDefaultIcon).
    void SetIconsUnderNode(forms::Node& node, const std::string& sType, const std::string& sIcon, bool folderMode);
    // Fills the pending row with the value; with a loaded value, empties the row's name instead
    // when the value equals it.
    void RecordChange(int row, const char* name, const std::string& value);
    void RecordIfChanged(int row, const char* name, const std::string& value, const std::string& loaded);
    // No other member of the stack that holds the selected node has this text.
    bool ReportNameUniqueInStack(const std::string& name) const;
    // The first file application (rows 0-6 of the output table) whose extension ends the path, or -1.
    int FirstApplicationFitting(const std::string& path);
    // The chosen application is a file application whose extension ends the path.
    bool ApplicationFitsFile(const std::string& path);
    // CmbOutput shows the first application that fits the path; nothing when none does.
    void SelectApplicationFitting(const std::string& path);
    // Focus arriving on a control of a hidden Variables tab moves on to the Miscellaneous tab.
    void SkipHiddenVariablesTab();
    // The local-temporary-folder boxes of the Output and Procedure tabs.
    void UseLocalTempFolder(forms::CheckBox& box, forms::TextBox& folder, forms::CommandButton& browse, int row,
                            const char* name);
    void RefreshProcFolderButton();
    // Row 32 from what cmbExtension shows: the built-in entries by position, anything else as text.
    void RecordExtension();
    // The next Timer1 tick gives the focus to a variable grid.
    void FocusGridSoon();
    // The global grid's editor, when shown, gives its text to the current cell and hides.
    void CommitGlobalVariableEdit();
    // The rights words of the digits (read, write, manage), with the owner word for the owner.
    std::string RightsText(const std::string& digits, bool owner) const;
    bool IsOwnerEntry(const forms::ListItem& item) const;
    // Adds a user with no rights; with `select` as the only selected entry.
    void AddPermissionEntry(const std::string& user, bool select);
    // Saves with force, then copies the catalogue object's values to a new favourite key (returned).
    std::string KeepAsNewFavourite();
    // Server, Query and Description of a new favourite from the dialog's boxes.
    void WriteNewFavouriteNames(const std::string& newKey);

    Globals& g_;
    // The owner and name of the form a drop links (bDroppedAFormOnATableQuery).
    std::string sDroppedForm_;
    // The handle of the query QuerySetUp prepared, or -1.
    std::int32_t iQueryHandle = -1;
    // The selected report is a procedure (from lblType), set by RunReport.
    bool bProcedure_ = false;
    // The tab that was current before the last change of tab.
    int iPreviousTab = 0;
    // The entries of the Security tab or its owner changed: the save stores the permissions.
    bool bPermissionsChanged = false;
    // The right boxes are being set from an entry: their Click handler does nothing meanwhile.
    bool bShowingPermissions = false;
    // The save walks the variable grid: the grid's cell handler does nothing meanwhile.
    bool bSavingGrid_ = false;
    // The stack grid's row records were copied for the save since the dialog was loaded.
    bool bStackRowsCopied_ = false;
    // A day of the week / of the month was marked when that list last changed.
    bool bWeekdayMarked_ = false;
    bool bMonthDayMarked_ = false;
    // The prompted job values are written into the set Add makes.
    bool bSaveJobVariables_ = false;
    // The jobs of the Scheduling tab's rows, as listed.
    std::vector<ScheduledJob> scheduleJobs_;

public:
    // The dialog as the output targets and the program core see it; declared last, so that every
    // member it refers to is there before it.
    ReportDialogView View{*this,       txtObject,         lblType,       OptUseForm,   chkColumnHeaders,
                          CmbOutput,   ChkViewFile,       chkOverWrite,  OptFile,      txtFileLocation,
                          chkTemplate, iServerIndex,      sCreatedCommandLine,
                          [this](vyk::com::Object& product, bool bTabVariables, bool bOnlyGettingColumns,
                                 bool& bHasVars, forms::Form* frmParent, const std::string& sKey) {
                              return QuerySetUp(product, bTabVariables, bOnlyGettingColumns, bHasVars, frmParent, sKey);
                          },
                          [this](const vyk::com::Object& product, const std::string& key, std::int16_t queryHandle,
                                 bool bHasVars) { return SetQueryVariables(product, key, queryHandle, bHasVars); }};
    operator ReportDialogView&() { return View; }
};

} // namespace vykbv
