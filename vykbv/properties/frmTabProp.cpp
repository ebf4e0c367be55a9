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

// Builds the dialog in a fixed order and holds the few routines that work on it as a whole. The
// constructor sets the opening states first, then WireEvents attaches the handlers, and
// LayOutControls last gives the controls their places, parents and captions. The handlers capture
// this, so the form must stay at one address while its controls can raise events. Tabs are known
// by number throughout: the number given to a control in LayOutControls is the one
// FocusFirstControlOfTab switches on. The remaining methods build the caption, combine the message
// boxes with the flags of a running stack, and clear or add stored variables.
frmTabProp::frmTabProp(Globals& g) : forms::Form("frmTabProp"), g_(g) {
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetShowInTaskbar(false);
    // The tabs are numbered 0 to 9. LayOutControls, FocusFirstControlOfTab and kVariablesTab in
    // cFlexGridWrapper.cpp all rely on these numbers, so a tab inserted in the middle means
    // renumbering all three.
    Tabstrip1.SetTabs(10);
    // One row of tabs, each as wide as its caption: the controls on them start just below it.
    Tabstrip1.SetTabsPerRow(10);
    Tabstrip1.SetStyle(1);
    // Both timers get an interval but stay disabled, so neither ticks until some code enables it.
    Timer1.SetInterval(20);
    Timer1.SetEnabled(false);
    mr_View.SetVisible(false);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
    tmrScheduleService.SetInterval(2000);
    tmrScheduleService.SetEnabled(false);
    tmrScheduleService.OnTimer = [this] { tmrScheduleService_Timer(); };
    // The index is copied into the handler when it is attached, so one Cmd_Click serves the whole
    // array and learns from its argument which button was pressed. The other control arrays are
    // wired the same way.
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    // Each option group lies in its own frame or on its own tab, so a choice in one leaves the others.
    OptUseForm.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmFormatting); });
    OptFile.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmOutPut); });
    optProcOutput.OnEach([](forms::OptionButton& b) { b.SetContainerTab(3); });
    // In spite of their prefix these are option buttons, not check boxes: choosing one in the
    // frame clears the other.
    chkProcOutput.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmProcVarOutput); });
    // cFlexGridWrapper::HandleCellAction looks up Image_checkBox by name on the form and asks it
    // for exactly these two keys. If the list or either key is missing it returns early, and the
    // check column no longer toggles.
    Image_checkBox.Add(-1, "check", forms::Picture{"check"});
    Image_checkBox.Add(-1, "uncheck", forms::Picture{"uncheck"});
    VScroll1.SetMin(0);
    VScroll1.SetMax(200);
    // The value starts in the middle of the range 0 to 200, which leaves equal room to move up and
    // down. VScroll1_Change is attached later, in WireEvents, so this assignment does not run it.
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
    // The captions mean user and rights, in that order. The user is therefore the item's own text,
    // and the rights belong to the second column.
    lvUsers.ColumnHeaders().Add(-1, "", "משתמש", 1411);
    lvUsers.ColumnHeaders().Add(-1, "", "הרשאות", 4092);
    // Only buttons 0 and 1 start disabled. Number 2 belongs to the Procedure tab and number 3
    // stands with the template file, and both keep their default state here.
    for (int i : {0, 1}) CmdExplorer(i).SetEnabled(false);
    chkUseTempDirOnLocalMachine.SetEnabled(false);
    chkProcUseTempLocalDir.SetEnabled(false);
    // The order matters: the values set above reach no handler wired here, while from this call on
    // a change of text or value can run one. Move an initial value below this line only if its
    // handler may run during construction.
    WireEvents();
    SetUpScheduleControls();
    LayOutControls();
}

// Attaches the handlers of most tabs. Assigning an event replaces the handler it had, so wire each
// event in one place. Cmd and the two timers are wired in the constructor, and a control not named
// in either place, such as cmdAdd or Textx1, has to get its handlers elsewhere.
void frmTabProp::WireEvents() {
    // Shortcut for handlers that take no index. The inner lambda copies the member pointer, so it
    // stays valid after WireEvents returns and this helper is gone.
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
    // Choosing an option and merely moving the focus to it are separate events, and both pass on
    // the same index.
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

// The places from the layout table; here each control goes on its tab or into its frame and takes
// its caption.
void frmTabProp::LayOutControls() {
    // Runs before anything is placed by hand, so the explicit Move given to ChkVariables further
    // down has the last word on where those boxes stand.
    forms::ApplyLayout(*this, Layout());
    // A control needs both its container and its tab number. A grid and its in-cell editor must
    // share the same container, because cFlexGridWrapper places the editor by adding the cell's
    // offset to the grid's own Left and Top.
    const auto onTab = [this](forms::Control& c, int tab) {
        c.SetContainer(&Tabstrip1);
        c.SetContainerTab(tab);
    };
    // A control in a frame gets no tab number of its own; it follows the frame. txtTempDir(0), for
    // example, lies in frmOutPut, which onTab puts on tab 2.
    const auto in = [](forms::Control& c, forms::Control& frame) { c.SetContainer(&frame); };
    // The invisible right-to-left mark U+200F after the dots keeps them at the reading end of the
    // Hebrew text; without it the neutral dots could be drawn on the wrong side. Captions that end
    // in dots and this mark use it for the same reason.
    const char* const kChoose = "בחירה...\u200F ";

    // An ampersand in a caption makes the next letter the access key. Two captions in view at once
    // should not claim the same letter, and the buttons shown on every tab count against each of
    // them.
    Cmd(0).SetCaption("&הרצה");
    Cmd(2).SetCaption("&אישור");
    // Default ties Enter to this button, and Cancel below ties Esc to Cmd(3). The grid's cell
    // editor gives both keys meanings of its own in Textx1_KeyDown, so keep the two uses in mind
    // when changing either.
    Cmd(2).SetDefault(true);
    Cmd(3).SetCaption("&ביטול");
    Cmd(3).SetCancel(true);
    cmdHelp.SetCaption("&עזרה");

    // General
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtReportName, &LblObject, &txtObject, &cmdAddForm(2), &lblType, &cmbServer, &chkViewVykObjectText,
             &lblNonSelect, &txtVykText, &lblReportName, &lblServer})
        onTab(*c, 0);
    lblReportName.SetCaption("&שם:");
    cmdAddForm(2).SetCaption(kChoose);
    lblServer.SetCaption("ש&רת:");
    chkViewVykObjectText.SetCaption("הצגת &תמליל האובייקט");
    txtVykText.SetMultiLine(true);

    // Formatting
    onTab(frmFormatting, 1);
    // The OptUseForm buttons are missing from this list because the constructor has already put
    // them in the frame. The same holds for OptFile in frmOutPut and chkProcOutput in
    // frmProcVarOutput.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblForm, &cmdAddForm(0), &chkColumnHeaders})
        in(*c, frmFormatting);
    cmdAddForm(0).SetCaption(kChoose);
    OptUseForm(0).SetCaption("עיצוב Vyk מהטופס:");
    OptUseForm(1).SetCaption("עיצוב ברירת מחדל של Vyk");
    OptUseForm(2).SetCaption("ללא עיצוב (נתונים בלבד)");
    chkColumnHeaders.SetCaption("&הכללת כותרות עמודות");

    // Output
    for (forms::Control* c : std::initializer_list<forms::Control*>{&LblSelectApplication, &CmbOutput, &CmdOptions,
                                                                      &frmOutPut, &chkOverWrite, &ChkViewFile})
        onTab(*c, 2);
    // Two control arrays are split between tabs: txtTempDir(0) and CmdExplorer 0, 1 and 3 belong
    // here, while txtTempDir(1) and CmdExplorer(2) go into the Procedure frame. Their shared
    // handlers can tell the tabs apart only by index.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtTempDir(0), &CmdExplorer(1), &chkUseTempDirOnLocalMachine, &LblStartFileName, &txtStartFileName,
             &LblEndFilename, &cmbAppend, &txtFileLocation(0), &CmdExplorer(0), &chkTemplate, &txtFileLocation(1),
             &CmdExplorer(3)})
        in(*c, frmOutPut);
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
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtTempDir(1), &CmdExplorer(2), &chkProcUseTempLocalDir, &lblProcStartFilename, &TxtProcStartFilename,
             &lblProcEndFileName, &CmbProcEndFileName, &lblExtension, &cmbExtension, &txtVarProcOutput,
             &cmdProcOutput(1)})
        in(*c, frmProcVarOutput);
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
    // All these boxes get the same spot and start hidden, so showing two at once would put one on
    // top of the other.
    ChkVariables.OnEach([](forms::CheckBox& c) {
        c.Move(240, 2520, 1455, 300);
        c.SetVisible(false);
    });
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
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&chkSendEmailUI, &chkSendEmailJob, &chkAttachreport, &cmdEmail})
        in(*c, frmEMail);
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
    lblPublicReports.SetCaption("הקצאת הרשאות עבור דו''חות ציבוריים");
    lblUserID.SetCaption("זיהוי משתמש:");
    // The index stands for the action: 0 adds, 1 removes and 2 adds all. cmdAddRemove_Click
    // receives that same number, so the captions cannot be reordered alone.
    cmdAddRemove(0).SetCaption("הוספה");
    cmdAddRemove(1).SetCaption("סילוק");
    cmdAddRemove(2).SetCaption("הוספת הכל");
    lblPermssions.SetCaption("הרשאות");
    // The index stands for the right: 0 is read, 1 is write and 2 is manage. chkPermissions_Click
    // gets this index, so caption and number must change together.
    chkPermissions(0).SetCaption("קריאה");
    chkPermissions(1).SetCaption("כתיבה");
    chkPermissions(2).SetCaption("ניהול");
    cmdOwnship.SetCaption("תפיסת בעלות...");
    chkCascadeDown.SetCaption("שימוש בהגדרות אלה עבור כל הדו''חות תחת תיקיה זו");

    // Global variables
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&lblGV, &MSFlexGrid2, &Textx1, &cmdAddVar, &cmdRemove})
        onTab(*c, 8);
    cmdAddVar.SetCaption("הוס&פה");
    cmdRemove.SetCaption("&סילוק");

    // Vortiq
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblName, &txtName, &lblSeverity, &txtSeverity})
        onTab(*c, 9);
    lblName.SetCaption("שם:");
    lblSeverity.SetCaption("קוד חומרה:");
}

frmTabProp::~frmTabProp() = default;

// Puts the selected tree node's text into resource string 41107. Without a tree or a selection the
// text stays empty and the caption is still built. The argument has no influence on the result.
std::string frmTabProp::BuildReportPropertiesCaption(const std::string& unused) {
    (void)unused;
    std::string nodeText;
    if (g_.Tree) {
        if (auto node = g_.Tree->SelectedNode()) nodeText = node->Text;
    }
    return InsertStrings({nodeText}, LoadResString(41107));
}

void frmTabProp::FocusFirstControlOfTab(int tab) {
    // A window that is not shown cannot give one of its controls the focus, so a call made before
    // the dialog appears does nothing.
    if (!Visible()) return;
    forms::Control* first = nullptr;
    // Tabs 1, 2, 3 and 9 have no entry and leave the focus where it is. The default branch has to
    // return, because first is still null there and is dereferenced after the switch.
    switch (tab) {
    case 0: first = &txtReportName; break;
    case 4: first = &CmdResetVariableValues; break;
    case 5: first = &ChkSeperateMemorySpace; break;
    case 6: first = &lvJobs; break;
    case 7: first = &cmbUsers; break;
    case 8: first = &MSFlexGrid2; break; // the grid is the tab's first control
    default: return;
    }
    // If the chosen control is disabled the focus does not move; no other control on the tab is
    // tried.
    if (first->Enabled()) first->SetFocus();
}

// Outside a stack the boxes decide alone, so an unticked box clears its flag. Inside one, a flag
// already true stays true with the box unticked, and a false flag becomes true when the box is
// ticked. Nothing here clears a flag during a stack, so one report's tick stays in force for the
// next unless other code resets it.
void frmTabProp::SetMessageFlags() {
    // A stack counts as running when the main window exists and holds a stack key. The window is
    // tested first, so MainForm is not called without one.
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

// Removes the numbered values of one report's variables, counting up from 1 until a name reads
// back empty. With names under 1 and 2 and none under 3, numbers 1 to 3 are cleared and the loop
// ends. Numbering must therefore run without gaps, since values beyond a gap are not reached.
void frmTabProp::DeleteVariableValues(const std::string& key) {
    const std::string path = FavoriteKeyPath(g_, key);
    // The bound keeps the 16-bit counter in range: the last pass uses 32766, the increment gives
    // 32767 and the test ends the loop. With <= the test could never fail, as 32767 is the type's
    // largest value.
    for (std::int16_t n = 1; n < 32767; ++n) {
        const std::string num = std::to_string(n);
        // The name is read before the deletions because it also decides whether to go on; read
        // afterwards, it would already be gone.
        const std::string text = GetRegValue(g_, HKEY_CURRENT_USER, path, "VarName" + num);
        for (const char* name : {"VarName", "VarHide", "VarK", "VarX"})
            DeleteRegValue(g_, HKEY_CURRENT_USER, path, name + num);
        // This call takes the report's key itself, whereas the registry calls around it take the
        // path derived from that key.
        DeleteVarListValues(g_, n, key);
        // The number stands in the middle of this name, so for n = 3 it is VarL3chkUserAdd. That
        // is why it cannot join the list of prefixes above.
        DeleteRegValue(g_, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd");
        // Tested last, so that values left under a number without a name are deleted too before
        // the loop stops.
        if (text.empty()) break;
    }
}

void frmTabProp::AddStoredVariable(const std::string& name, const std::string& value) {
    // The qualifier is needed: inside this class the plain name finds the member, which hides the
    // free function of the same name that also takes the globals.
    vykbv::AddStoredVariable(g_, name, value);
}

} // namespace vykbv
