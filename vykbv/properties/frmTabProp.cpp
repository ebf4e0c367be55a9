// The report properties dialog: its controls' wiring, the caption, the focus rule, the message
// flags and the variable records the dialog keeps.
#include "vykbv/properties/frmTabProp.h"

#include <initializer_list>

#include "vykbv/properties/cFlexGridWrapper.h"

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/variables/VariablesTab.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

frmTabProp::frmTabProp(Globals& g) : forms::Form("frmTabProp"), g_(g) {
    SetWidth(8805);
    SetHeight(6015);
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetShowInTaskbar(false);
    Tabstrip1.SetTabs(10);
    // One row of tabs, each as wide as its caption: the controls on them start just below it.
    Tabstrip1.SetTabsPerRow(10);
    Tabstrip1.SetStyle(1);
    Timer1.SetInterval(20);
    Timer1.SetEnabled(false);
    mr_View.SetVisible(false);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    // Each option group lies in its own frame or on its own tab, so a choice in one leaves the others.
    OptUseForm.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmFormatting); });
    OptFile.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmOutPut); });
    optProcOutput.OnEach([](forms::OptionButton& b) { b.SetContainerTab(3); });
    chkProcOutput.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmProcVarOutput); });
    Image_checkBox.Add(-1, "check", forms::Picture{"check"});
    Image_checkBox.Add(-1, "uncheck", forms::Picture{"uncheck"});
    VScroll1.SetMin(0);
    VScroll1.SetMax(200);
    VScroll1.SetValue(100);
    VScroll1.SetLargeChange(20);
    // The states the window opens with; the load and the handlers change them from there.
    txtVykText.SetVisible(false);
    lblType.SetVisible(false); // the kind word behind LblObject's caption
    cmdPropigate.SetVisible(false);
    lvUsers.SetEnabled(false); // enabled once the Security tab is filled
    // Every entry of the Security tab shows its rights beside the user.
    lvUsers.SetView(lvwReport);
    lvUsers.SetMultiSelect(true); // rights are given to several users at once
    lvUsers.ColumnHeaders().Add(-1, "", "משתמש", 1411);
    lvUsers.ColumnHeaders().Add(-1, "", "הרשאות", 4092);
    for (int i : {0, 1}) CmdExplorer(i).SetEnabled(false);
    chkUseTempDirOnLocalMachine.SetEnabled(false);
    chkProcUseTempLocalDir.SetEnabled(false);
    WireEvents();
    SetUpScheduleControls();
    LayOutControls();
}

void frmTabProp::WireEvents() {
    auto click = [this](forms::Control& control, void (frmTabProp::*handler)()) {
        control.OnClick = [this, handler] { (this->*handler)(); };
    };
    cmdHelp.OnClick = [this] { cmdHelp_Click(); };
    Tabstrip1.OnTabClick = [this](int previous) { Tabstrip1_Click(previous); };
    Tabstrip1.OnGotFocus = [this] { Tabstrip1_GotFocus(); };
    Tabstrip1.OnMouseDown = [this](int b, int s, double x, double y) { Tabstrip1_MouseDown(b, s, x, y); };
    mr_EditLocalQuery.OnClick = [this] { mr_EditLocalQuery_Click(); };
    mr_ReportNotes.OnClick = [this] { mr_ReportNotes_Click(); };
    // General and Formatting
    txtReportName.OnChange = [this] { txtReportName_Change(); };
    txtReportName.OnLostFocus = [this] { txtReportName_LostFocus(); };
    click(cmbServer, &frmTabProp::cmbServer_Click);
    txtObject.OnChange = [this] { txtObject_Change(); };
    lblType.OnChange = [this] { lblType_Change(); };
    lblForm.OnChange = [this] { lblForm_Change(); };
    click(chkViewVykObjectText, &frmTabProp::chkViewVykObjectText_Click);
    OptUseForm.OnEach([this](forms::OptionButton& b) { b.OnClick = [this, i = b.Index()] { OptUseForm_Click(i); }; });
    cmdAddForm.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { cmdAddForm_Click(i); }; });
    click(chkColumnHeaders, &frmTabProp::chkColumnHeaders_Click);
    // Output
    click(CmbOutput, &frmTabProp::CmbOutput_Click);
    OptFile.OnEach([this](forms::OptionButton& b) {
        b.OnClick = [this, i = b.Index()] { OptFile_Click(i); };
        b.OnGotFocus = [this, i = b.Index()] { OptFile_GotFocus(i); };
    });
    CmdExplorer.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { CmdExplorer_Click(i); }; });
    click(CmdOptions, &frmTabProp::CmdOptions_Click);
    click(chkOverWrite, &frmTabProp::chkOverWrite_Click);
    click(ChkViewFile, &frmTabProp::ChkViewFile_Click);
    click(cmbAppend, &frmTabProp::cmbAppend_Click);
    txtFileLocation.OnEach([this](forms::TextBox& t) { t.OnChange = [this, i = t.Index()] { txtFileLocation_Change(i); }; });
    txtStartFileName.OnChange = [this] { txtStartFileName_Change(); };
    txtStartFileName.OnLostFocus = [this] { txtStartFileName_LostFocus(); };
    txtTempDir.OnEach([this](forms::TextBox& t) { t.OnChange = [this, i = t.Index()] { txtTempDir_Change(i); }; });
    click(chkTemplate, &frmTabProp::chkTemplate_Click);
    click(chkUseTempDirOnLocalMachine, &frmTabProp::chkUseTempDirOnLocalMachine_Click);
    // Procedure
    click(ChkProcHasOutput, &frmTabProp::ChkProcHasOutput_Click);
    ChkProcHasOutput.OnGotFocus = [this] { ChkProcHasOutput_GotFocus(); };
    optProcOutput.OnEach([this](forms::OptionButton& b) { b.OnClick = [this, i = b.Index()] { optProcOutput_Click(i); }; });
    chkProcOutput.OnEach([this](forms::OptionButton& b) { b.OnClick = [this, i = b.Index()] { chkProcOutput_Click(i); }; });
    click(ChkProcPostProcesssing, &frmTabProp::ChkProcPostProcesssing_Click);
    click(chkProcUseTempLocalDir, &frmTabProp::chkProcUseTempLocalDir_Click);
    click(cmbExtension, &frmTabProp::cmbExtension_Click);
    cmbExtension.OnLostFocus = [this] { cmbExtension_LostFocus(); };
    click(CmbProcEndFileName, &frmTabProp::CmbProcEndFileName_Click);
    cmdProcOutput.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { cmdProcOutput_Click(i); }; });
    lblProcOutput.OnChange = [this] { lblProcOutput_Change(); };
    TxtProcStartFilename.OnChange = [this] { TxtProcStartFilename_Change(); };
    txtVarProcOutput.OnChange = [this] { txtVarProcOutput_Change(); };
    // Variables and global variables
    MSFlexGrid1.OnEnterCell = [this] { MSFlexGrid1_EnterCell(); };
    click(cmdDate, &frmTabProp::cmdDate_Click);
    click(cmdVarList, &frmTabProp::cmdVarList_Click);
    click(CmdResetVariableValues, &frmTabProp::CmdResetVariableValues_Click);
    click(cmdPropigate, &frmTabProp::cmdPropigate_Click);
    click(cmdAddVar, &frmTabProp::cmdAddVar_Click);
    click(cmdRemove, &frmTabProp::cmdRemove_Click);
    // Miscellaneous and mail
    click(ChkSeperateMemorySpace, &frmTabProp::ChkSeperateMemorySpace_Click);
    click(ChkNoMessages, &frmTabProp::ChkNoMessages_Click);
    click(chkSurpressAllMsg, &frmTabProp::chkSurpressAllMsg_Click);
    click(chkStackShowLast, &frmTabProp::chkStackShowLast_Click);
    click(chkStopOnError, &frmTabProp::chkStopOnError_Click);
    click(chkPromptUpFront, &frmTabProp::chkPromptUpFront_Click);
    txtRowLimit.OnChange = [this] { txtRowLimit_Change(); };
    txtRowLimit.OnLostFocus = [this] { txtRowLimit_LostFocus(); };
    VScroll1.OnChange = [this] { VScroll1_Change(); };
    click(chkSendEmailUI, &frmTabProp::chkSendEmailUI_Click);
    click(chkSendEmailJob, &frmTabProp::chkSendEmailJob_Click);
    click(cmdEmail, &frmTabProp::cmdEmail_Click);
    cmdEmail.OnGotFocus = [this] { cmdEmail_GotFocus(); };
    chkAttachreport.OnGotFocus = [this] { chkAttachreport_GotFocus(); };
    // Security
    click(lvUsers, &frmTabProp::lvUsers_Click);
    lvUsers.OnKeyDown = [this](int& k, int s) { lvUsers_KeyDown(k, s); };
    lvUsers.OnKeyUp = [this](int& k, int s) { lvUsers_KeyUp(k, s); };
    lvUsers.OnItemClick = [this](forms::ListItem& item) { lvUsers_ItemClick(item); };
    lvUsers.OnColumnClick = [this](forms::ColumnHeader& header) { lvUsers_ColumnClick(header); };
    click(cmbUsers, &frmTabProp::cmbUsers_Click);
    cmbUsers.OnKeyUp = [this](int& k, int s) { cmbUsers_KeyUp(k, s); };
    cmdAddRemove.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { cmdAddRemove_Click(i); }; });
    chkPermissions.OnEach([this](forms::CheckBox& c) { c.OnClick = [this, i = c.Index()] { chkPermissions_Click(i); }; });
    click(cmdOwnship, &frmTabProp::cmdOwnship_Click);
    click(chkCascadeDown, &frmTabProp::chkCascadeDown_Click);
}

// Twips, read from the right: each label right of its field, each browse button left of its box,
// the buttons below the tabs with Run at the right; every control sits on its tab or its frame.
void frmTabProp::LayOutControls() {
    const auto onTab = [this](forms::Control& c, int tab) {
        c.SetContainer(&Tabstrip1);
        c.SetContainerTab(tab);
    };
    const auto in = [](forms::Control& c, forms::Control& frame) { c.SetContainer(&frame); };
    const char* const kChoose = "בחירה...\u200F ";

    Tabstrip1.Move(120, 120, 8445, 4920);
    Cmd(0).Move(7350, 5145, 1215, 375);
    Cmd(2).Move(6015, 5145, 1215, 375);
    Cmd(3).Move(4680, 5145, 1215, 375);
    cmdHelp.Move(3345, 5145, 1215, 375);
    Cmd(0).SetCaption("&הרצה");
    Cmd(2).SetCaption("&אישור");
    Cmd(2).SetDefault(true);
    Cmd(3).SetCaption("&ביטול");
    Cmd(3).SetCancel(true);
    cmdHelp.SetCaption("&עזרה");

    // General
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtReportName, &LblObject, &txtObject, &cmdAddForm(2), &lblType, &cmbServer, &chkViewVykObjectText,
             &lblNonSelect, &txtVykText, &lblReportName, &lblServer})
        onTab(*c, 0);
    lblReportName.Move(6600, 645, 1605, 255);
    lblReportName.SetCaption("&שם:");
    txtReportName.Move(1560, 600, 4920, 315);
    LblObject.Move(6600, 1065, 1605, 255);
    txtObject.Move(1560, 1020, 4920, 315);
    cmdAddForm(2).Move(240, 1005, 1215, 345);
    cmdAddForm(2).SetCaption(kChoose);
    lblType.Move(6600, 1485, 1605, 255);
    cmbServer.Move(1560, 1440, 4920, 315);
    lblServer.Move(6600, 1485, 1605, 255);
    lblServer.SetCaption("ש&רת:");
    chkViewVykObjectText.Move(240, 1920, 7965, 300);
    chkViewVykObjectText.SetCaption("הצגת &תמליל האובייקט");
    lblNonSelect.Move(240, 2340, 7965, 495);
    txtVykText.Move(240, 2940, 7965, 1740);
    txtVykText.SetMultiLine(true);

    // Formatting
    onTab(frmFormatting, 1);
    frmFormatting.Move(240, 600, 7965, 2100);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblForm, &cmdAddForm(0), &chkColumnHeaders})
        in(*c, frmFormatting);
    OptUseForm(0).Move(4320, 360, 3405, 300);
    lblForm.Move(1560, 390, 2640, 255);
    cmdAddForm(0).Move(240, 330, 1215, 345);
    cmdAddForm(0).SetCaption(kChoose);
    OptUseForm(1).Move(240, 780, 7485, 300);
    OptUseForm(2).Move(240, 1140, 7485, 300);
    chkColumnHeaders.Move(240, 1620, 7485, 300);
    OptUseForm(0).SetCaption("עיצוב Vyk מהטופס:");
    OptUseForm(1).SetCaption("עיצוב ברירת מחדל של Vyk");
    OptUseForm(2).SetCaption("ללא עיצוב (נתונים בלבד)");
    chkColumnHeaders.SetCaption("&הכללת כותרות עמודות");

    // Output
    for (forms::Control* c : std::initializer_list<forms::Control*>{&LblSelectApplication, &CmbOutput, &CmdOptions,
                                                                      &frmOutPut, &chkOverWrite, &ChkViewFile})
        onTab(*c, 2);
    LblSelectApplication.Move(6120, 585, 2085, 255);
    CmbOutput.Move(1560, 540, 4440, 315);
    CmdOptions.Move(240, 525, 1215, 345);
    frmOutPut.Move(240, 960, 7965, 3180);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtTempDir(0), &CmdExplorer(1), &chkUseTempDirOnLocalMachine, &LblStartFileName, &txtStartFileName,
             &LblEndFilename, &cmbAppend, &txtFileLocation(0), &CmdExplorer(0), &chkTemplate, &txtFileLocation(1),
             &CmdExplorer(3)})
        in(*c, frmOutPut);
    OptFile(0).Move(240, 270, 7485, 300);
    txtTempDir(0).Move(1560, 585, 6165, 315);
    CmdExplorer(1).Move(240, 570, 1215, 345);
    chkUseTempDirOnLocalMachine.Move(240, 945, 7485, 300);
    LblStartFileName.Move(5520, 1305, 2205, 255);
    txtStartFileName.Move(3720, 1260, 1680, 315);
    LblEndFilename.Move(1800, 1305, 1800, 255);
    cmbAppend.Move(240, 1260, 1440, 315);
    OptFile(1).Move(240, 1665, 7485, 300);
    txtFileLocation(0).Move(1560, 1980, 6165, 315);
    CmdExplorer(0).Move(240, 1965, 1215, 345);
    chkTemplate.Move(240, 2385, 7485, 300);
    txtFileLocation(1).Move(1560, 2700, 6165, 315);
    CmdExplorer(3).Move(240, 2685, 1215, 345);
    chkOverWrite.Move(4320, 4275, 3885, 300);
    ChkViewFile.Move(240, 4275, 3960, 300);
    LblSelectApplication.SetCaption("בחירת יישום פלט:");
    CmdOptions.SetCaption("אפשרויות...\u200F ");
    frmOutPut.SetCaption("אפשרויות קובץ:");
    OptFile(0).SetCaption("פרסום לקובץ זמני, במדריך שלהלן:");
    OptFile(1).SetCaption("פרסום לקובץ ספציפי:");
    for (int i : {0, 1, 3}) CmdExplorer(i).SetCaption(kChoose);
    chkUseTempDirOnLocalMachine.SetCaption("שימוש במדריך הזמני של המכונה המריצה דו''ח זה");
    LblStartFileName.SetCaption("להתחיל את שם הקובץ עם:");
    LblEndFilename.SetCaption("לסיים את שם הקובץ עם:");
    chkTemplate.SetCaption("הכנסת הנתונים לקובץ תבנית זה, ושמירה כנבחר לעיל:");
    chkOverWrite.SetCaption("דריסת הקובץ אם הוא כבר קים");
    ChkViewFile.SetCaption("הצגת הדו''ח לאחר הפרסום");

    // Procedure
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &ChkProcHasOutput, &ChkProcPostProcesssing, &optProcOutput(0), &frmProcVarOutput, &optProcOutput(1),
             &lblProcOutput, &cmdProcOutput(0)})
        onTab(*c, 3);
    ChkProcHasOutput.Move(4200, 540, 4005, 300);
    ChkProcPostProcesssing.Move(240, 540, 3840, 300);
    optProcOutput(0).Move(240, 900, 7965, 300);
    frmProcVarOutput.Move(240, 1230, 7965, 2700);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtTempDir(1), &CmdExplorer(2), &chkProcUseTempLocalDir, &lblProcStartFilename, &TxtProcStartFilename,
             &lblProcEndFileName, &CmbProcEndFileName, &lblExtension, &cmbExtension, &txtVarProcOutput,
             &cmdProcOutput(1)})
        in(*c, frmProcVarOutput);
    chkProcOutput(0).Move(240, 240, 7485, 300);
    txtTempDir(1).Move(1560, 540, 6165, 315);
    CmdExplorer(2).Move(240, 525, 1215, 345);
    chkProcUseTempLocalDir.Move(240, 900, 7485, 300);
    lblProcStartFilename.Move(5520, 1275, 2205, 255);
    TxtProcStartFilename.Move(3720, 1230, 1680, 315);
    lblProcEndFileName.Move(1800, 1275, 1800, 255);
    CmbProcEndFileName.Move(240, 1230, 1440, 315);
    lblExtension.Move(5520, 1635, 2205, 255);
    cmbExtension.Move(3720, 1590, 1680, 315);
    chkProcOutput(1).Move(240, 1950, 7485, 300);
    txtVarProcOutput.Move(1560, 2265, 6165, 315);
    cmdProcOutput(1).Move(240, 2250, 1215, 345);
    optProcOutput(1).Move(240, 3990, 7965, 300);
    lblProcOutput.Move(1560, 4365, 6645, 255);
    cmdProcOutput(0).Move(240, 4320, 1215, 345);
    ChkProcHasOutput.SetCaption("פרוצדורה זו אינה מפיקה פלט");
    ChkProcPostProcesssing.SetCaption("הצגת הפלט אחרי ההרצה");
    optProcOutput(0).SetCaption("הפרוצדורה משתמשת במשתנה ההחלפה VRXQW_PROC_OUTPUT ");
    optProcOutput(1).SetCaption("הפרוצדורה תשים את נתוני הפלט בקובץ הזה:");
    frmProcVarOutput.SetCaption("מיקום פלט:");
    chkProcOutput(0).SetCaption("פרסום לקובץ זמני, במדריך שלהלן");
    chkProcOutput(1).SetCaption("פרסום לקובץ ספציפי:");
    CmdExplorer(2).SetCaption(kChoose);
    cmdProcOutput.OnEach([kChoose](forms::CommandButton& b) { b.SetCaption(kChoose); });
    chkProcUseTempLocalDir.SetCaption("שימוש במדריך הזמני של המכונה המריצה דו''ח זה");
    lblProcStartFilename.SetCaption("להתחיל את שם הקובץ עם:");
    lblProcEndFileName.SetCaption("לסיים את שם הקובץ עם:");
    lblExtension.SetCaption("סיומת:");

    // Variables: the grid at the right, its buttons down its left side.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &LblVariables, &MSFlexGrid1, &TxtInput, &cmdVarList, &cmdDate, &CmdResetVariableValues, &cmdPropigate})
        onTab(*c, 4);
    ChkVariables.OnEach([&](forms::CheckBox& c) { onTab(c, 4); });
    LblVariables.Move(240, 540, 7965, 255);
    MSFlexGrid1.Move(1800, 840, 6405, 3900);
    TxtInput.Move(1800, 840, 1500, 315);
    CmdResetVariableValues.Move(240, 840, 1455, 345);
    cmdVarList.Move(240, 1260, 1455, 345);
    cmdDate.Move(240, 1680, 1455, 345);
    cmdPropigate.Move(240, 2100, 1455, 345);
    ChkVariables.OnEach([](forms::CheckBox& c) { c.Move(240, 2520, 1455, 300); });
    CmdResetVariableValues.SetCaption("&איפוס ערכים");
    cmdVarList.SetCaption("&רשימת ערכים...\u200F ");
    cmdDate.SetCaption("&תאריך...\u200F ");
    cmdPropigate.SetCaption("העתקה ל&כולם");

    // Miscellaneous: the stack's three boxes stand where the row limit would, which a stack hides;
    // for a single report the load hides them and lifts the mail frame to just below the limit.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &ChkSeperateMemorySpace, &ChkNoMessages, &chkSurpressAllMsg, &lblRestrictRows, &txtRowLimit, &VScroll1,
             &chkStackShowLast, &chkStopOnError, &chkPromptUpFront, &frmEMail})
        onTab(*c, 5);
    ChkSeperateMemorySpace.Move(240, 540, 7965, 300);
    ChkNoMessages.Move(240, 870, 7965, 300);
    chkSurpressAllMsg.Move(240, 1200, 7965, 300);
    lblRestrictRows.Move(4680, 1605, 3525, 255);
    txtRowLimit.Move(3480, 1560, 1080, 315);
    VScroll1.Move(3240, 1560, 240, 315);
    chkStackShowLast.Move(240, 1530, 7965, 300);
    chkStopOnError.Move(240, 1860, 7965, 300);
    chkPromptUpFront.Move(240, 2190, 7965, 300);
    frmEMail.Move(240, 2640, 7965, 1500);
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&chkSendEmailUI, &chkSendEmailJob, &chkAttachreport, &cmdEmail})
        in(*c, frmEMail);
    chkSendEmailUI.Move(1560, 270, 6165, 300);
    cmdEmail.Move(240, 255, 1215, 345);
    chkSendEmailJob.Move(1560, 630, 6165, 300);
    chkAttachreport.Move(1560, 990, 6165, 300);
    ChkSeperateMemorySpace.SetCaption("הרצה כתהליך נפרד");
    ChkNoMessages.SetCaption("הנחיה רק במקרה של &סתירה");
    chkSurpressAllMsg.SetCaption("&מניעת הצגה של כל הודעות השגיאה");
    lblRestrictRows.SetCaption("הגבלת מספר השורות המוחזרות:");
    chkStackShowLast.SetCaption("הצגת הדו''ח ה&אחרון בלבד");
    chkStopOnError.SetCaption("להמשיך להריץ את הדו''חות הבאים במקרה של שגיאה");
    chkPromptUpFront.SetCaption("הנחיה לערכי &משתנים לפני הרצת דו''חות");
    frmEMail.SetCaption("דוא''ל:");
    chkSendEmailUI.SetCaption("לשלוח הודעות &דוא''ל בכל פעם שאריץ את הדו''ח");
    chkSendEmailJob.SetCaption("לשלוח הודעות דוא''ל בכל פעם שהמתזמן יריץ דו''ח");
    chkAttachreport.SetCaption("צירוף פלט הדו''ח לדוא''ל");
    cmdEmail.SetCaption("תכונות...");

    // Scheduling: the job list across the top, its buttons under it, then when the job runs.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lvJobs, &cmdAdd, &cmdDelete, &cmdEditJob, &cmdVariables, &cmdEditVarValues, &frmVariableOptions,
             &lstDOW, &lstDOM, &lblHours, &VScrollSch, &lblMinutes, &VScrollSch1, &sbMain})
        onTab(*c, 6);
    ChkAll.OnEach([&](forms::CheckBox& c) { onTab(c, 6); });
    lvJobs.Move(240, 540, 7965, 1500);
    cmdAdd.Move(6705, 2100, 1500, 345);
    cmdDelete.Move(5100, 2100, 1500, 345);
    cmdEditJob.Move(3495, 2100, 1500, 345);
    cmdVariables.Move(1890, 2100, 1500, 345);
    cmdEditVarValues.Move(240, 2100, 1545, 345);
    frmVariableOptions.Move(5640, 2580, 2565, 1320);
    optFrequency.OnEach([](forms::OptionButton& b) { b.Move(120, 270 + b.Index() * 330, 2325, 300); });
    lstDOW.Move(3360, 2580, 2160, 1545);
    ChkAll(0).Move(3360, 4185, 2160, 270);
    lstDOM.Move(1440, 2580, 1800, 1545);
    ChkAll(1).Move(1440, 4185, 1800, 270);
    lblHours.Move(600, 2625, 480, 255);
    VScrollSch.Move(1080, 2580, 240, 345);
    lblMinutes.Move(600, 3045, 480, 255);
    VScrollSch1.Move(1080, 3000, 240, 345);
    sbMain.Move(240, 4500, 7965, 285);
    cmdAdd.SetCaption("הוס&פה");
    cmdDelete.SetCaption("מ&חיקה");
    cmdEditJob.SetCaption("ע&ריכה...\u200F ");
    cmdVariables.SetCaption("מ&שתנים...\u200F ");
    cmdEditVarValues.SetCaption("ערכי מש&תנים...\u200F ");
    frmVariableOptions.SetCaption("תדירות:");
    optFrequency(0).SetCaption("פעם אחת");
    optFrequency(1).SetCaption("בכל פעם");
    optFrequency(2).SetCaption("היום בלבד");
    ChkAll(0).SetCaption("כל הימים בשבוע");
    ChkAll(1).SetCaption("כל הימים בחודש");

    // Security
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &lblPublicReports, &lblUserID, &cmbUsers, &lvUsers, &lblPermssions, &chkCascadeDown, &cmdOwnship})
        onTab(*c, 7);
    cmdAddRemove.OnEach([&](forms::CommandButton& b) { onTab(b, 7); });
    chkPermissions.OnEach([&](forms::CheckBox& b) { onTab(b, 7); });
    lblPublicReports.Move(240, 540, 7965, 255);
    lblUserID.Move(6720, 945, 1485, 255);
    cmbUsers.Move(3600, 900, 3000, 315);
    cmdAddRemove(0).Move(2160, 885, 1335, 345);
    cmdAddRemove(2).Move(720, 885, 1335, 345);
    lvUsers.Move(2160, 1320, 6045, 2760);
    cmdAddRemove(1).Move(720, 1320, 1335, 345);
    lblPermssions.Move(240, 1860, 1815, 255);
    chkPermissions.OnEach([](forms::CheckBox& b) { b.Move(240, 2160 + b.Index() * 330, 1815, 300); });
    cmdOwnship.Move(240, 3240, 1815, 345);
    chkCascadeDown.Move(240, 4200, 7965, 300);
    lblPublicReports.SetCaption("הקצאת הרשאות עבור דו''חות ציבוריים");
    lblUserID.SetCaption("זיהוי משתמש:");
    cmdAddRemove(0).SetCaption("הוספה");
    cmdAddRemove(1).SetCaption("סילוק");
    cmdAddRemove(2).SetCaption("הוספת הכל");
    lblPermssions.SetCaption("הרשאות");
    chkPermissions(0).SetCaption("קריאה");
    chkPermissions(1).SetCaption("כתיבה");
    chkPermissions(2).SetCaption("ניהול");
    cmdOwnship.SetCaption("תפיסת בעלות...");
    chkCascadeDown.SetCaption("שימוש בהגדרות אלה עבור כל הדו''חות תחת תיקיה זו");

    // Global variables
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&lblGV, &MSFlexGrid2, &Textx1, &cmdAddVar, &cmdRemove})
        onTab(*c, 8);
    lblGV.Move(240, 540, 7965, 255);
    MSFlexGrid2.Move(1800, 840, 6405, 3900);
    Textx1.Move(1800, 840, 1500, 315);
    cmdAddVar.Move(240, 840, 1455, 345);
    cmdRemove.Move(240, 1260, 1455, 345);
    cmdAddVar.SetCaption("הוס&פה");
    cmdRemove.SetCaption("&סילוק");

    // Vortiq
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblName, &txtName, &lblSeverity, &txtSeverity})
        onTab(*c, 9);
    lblName.Move(6120, 585, 2085, 255);
    txtName.Move(240, 540, 5760, 315);
    lblSeverity.Move(6120, 1005, 2085, 255);
    txtSeverity.Move(5160, 960, 840, 315);
    lblName.SetCaption("שם:");
    lblSeverity.SetCaption("קוד חומרה:");
}

frmTabProp::~frmTabProp() = default;

std::string frmTabProp::BuildReportPropertiesCaption(const std::string& unused) {
    (void)unused;
    std::string nodeText;
    if (g_.Tree) {
        if (auto node = g_.Tree->SelectedNode()) nodeText = node->Text;
    }
    return InsertStrings({nodeText}, LoadResString(41107));
}

void frmTabProp::FocusFirstControlOfTab(int tab) {
    if (!Visible()) return;
    forms::Control* first = nullptr;
    switch (tab) {
    case 0: first = &txtReportName; break;
    case 4: first = &CmdResetVariableValues; break;
    case 5: first = &ChkSeperateMemorySpace; break;
    case 6: first = &lvJobs; break;
    case 7: first = &cmbUsers; break;
    case 8: first = &MSFlexGrid2; break; // the grid is the tab's first control
    default: return;
    }
    if (first->Enabled()) first->SetFocus();
}

void frmTabProp::SetMessageFlags() {
    const bool stackRuns = g_.MainWindow && !MainForm(g_)->sStackKey.empty();
    const bool noMessages = ChkNoMessages.Value() == 1;
    const bool noErrors = chkSurpressAllMsg.Value() == 1;
    if (!stackRuns) {
        bSurpressMessages = noMessages;
        bSurpressAllErrorMessages = noErrors;
        return;
    }
    // The stack's own options may have set them; a member's boxes can only add to that.
    if (!bSurpressMessages && noMessages) bSurpressMessages = true;
    if (!bSurpressAllErrorMessages && noErrors) bSurpressAllErrorMessages = true;
}

void frmTabProp::DeleteVariableValues(const std::string& key) {
    const std::string path = FavoriteKeyPath(g_, key);
    for (std::int16_t n = 1; n < 32767; ++n) {
        const std::string num = std::to_string(n);
        const std::string text = GetRegValue(g_, HKEY_CURRENT_USER, path, "VarName" + num);
        for (const char* name : {"VarName", "VarHide", "VarK", "VarX"})
            DeleteRegValue(g_, HKEY_CURRENT_USER, path, name + num);
        DeleteVarListValues(g_, n, key);
        DeleteRegValue(g_, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd");
        if (text.empty()) break;
    }
}

void frmTabProp::AddStoredVariable(const std::string& name, const std::string& value) {
    vykbv::AddStoredVariable(g_, name, value);
}

} // namespace vykbv
