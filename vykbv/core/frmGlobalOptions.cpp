// The global options dialog: loading GlobalOptions, the application, file-option and formatting
// rules, the file and folder choosers, the log buttons, and saving on OK.
#include "vykbv/core/frmGlobalOptions.h"

#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/file.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/frmFurtherDataOptions.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/output/frmPrint.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Lets the user edit the program-wide defaults stored under GlobalOptions: the activity log,
// copies to favourites, folder runs and optional prompts. Form_Load fills the controls with
// bLoading_ set, clears it, and then runs the application and file rules once. After that, a
// change of application, file option or formatting passes through ApplyApplicationRules or
// OptFile_Click, may open ChooseFile, and ends in UpdateFormatControls. The settings are written
// by SaveGlobalOptions on OK, but deleting the log, handling a newly chosen target file and the
// further options dialog take effect without waiting for it.
constexpr int kHelpContext = 11000;
constexpr int kF1 = 0x70;
constexpr int kExcel = 34;
constexpr int kSprelli = 35;
constexpr int kAccess = 36;
constexpr int kPrinter = 37;

// The extension an application's display text names between "*." and ")", without its dot.
std::string ExtensionOf(const std::string& displayText) {
    // For "Text (*.txt)" the "*." is at 6 and the ")" at 11, so 3 characters from position 8 give
    // "txt". A text without "*." gives an empty extension, and one without ")" gives everything
    // after the dot.
    const std::size_t at = displayText.find("*.");
    if (at == std::string::npos) return std::string();
    const std::size_t close = displayText.find(')', at);
    return displayText.substr(at + 2, close == std::string::npos ? std::string::npos : close - at - 2);
}

// Takes the end of a path as its extension without looking for a dot: "report.xls" gives "xls",
// and a text of three characters or fewer comes back whole.
std::string LastThree(const std::string& s) { return s.size() <= 3 ? s : s.substr(s.size() - 3); }

std::string Flag(bool on) { return on ? "1" : "0"; }

// A check box that shows the answer of a notice: checked unless the notice was switched off ("1").
int Inverted(const std::string& stored) { return stored == "1" ? 0 : 1; }
// The reverse of Inverted: a checked box is stored as "0" and an unchecked one as "1". The two
// must change together, or a box would flip each time the dialog is saved and reopened.
std::string InvertedValue(int box) { return box == 1 ? "0" : "1"; }

} // namespace

frmGlobalOptions::frmGlobalOptions(Globals& g) : forms::Form("frmGlobalOptions"), g_(g) {
    SetCaption("אפשרויות גלובליות");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetHelpContextID(kHelpContext);
    // Tab 0 is hidden when the form loads, so the frames below go on tabs 1 to 4.
    SSTab1.SetTabs(5);
    SSTab1.SetTabsPerRow(4);

    // Puts a frame directly on a tab page. Controls inside a frame are given the frame as
    // container instead, through the helper below, and so need no tab number of their own.
    const auto onTab = [this](forms::Control& c, int tab) {
        c.SetContainer(&SSTab1);
        c.SetContainerTab(tab);
    };
    const auto in = [](forms::Control& c, forms::Control& container) { c.SetContainer(&container); };

    onTab(fraLog, 1);
    fraLog.SetCaption("מעקב פעילות:");
    in(ChkUseErrortextfile, fraLog);
    ChkUseErrortextfile.SetCaption("הפעלת מעקב פעילות");
    in(lblErrorFileLocation, fraLog);
    lblErrorFileLocation.SetCaption("מיקום יומן הפעילות:");
    in(txtErrorFileLocation, fraLog);
    // Locked against typing: the folder changes through the browse button, so LogPath works with a
    // stored, default or browsed folder.
    txtErrorFileLocation.SetLocked(true);
    in(cmdBrowseForfolder, fraLog);
    // The right-to-left mark after the dots makes them follow the direction of the Hebrew text
    // instead of being treated as trailing left-to-right punctuation.
    cmdBrowseForfolder.SetCaption("&בחירה...\u200F ");
    cmdDeleteErrorFile.OnEach([&](forms::CommandButton& b) { in(b, fraLog); });
    cmdDeleteErrorFile(0).SetCaption("&מחיקת יומן");
    cmdDeleteErrorFile(1).SetCaption("ה&צגת יומן...\u200F ");

    onTab(fraFavCopy, 2);
    fraFavCopy.SetCaption("הגדות ברירת מחדל עבור אובייקטים של Vyk המועתקים למועדפים:");
    // frmOutPut and fraFormat are frames themselves: they are placed inside fraFavCopy here and
    // receive their own controls further down.
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &chkFavCopyNoMessage, &chkFavCopyNoErrorMessages, &chkFavCopyViewFile, &chkFavCopyOverWriteFile,
             &lblOutput, &CmbOutput, &cmdOptions, &frmOutPut, &fraFormat})
        in(*c, fraFavCopy);
    chkFavCopyNoMessage.SetCaption("הנחיה רק במקרה של &סתירה");
    chkFavCopyNoErrorMessages.SetCaption("&מניעת הצגה של כל הודעות השגיאה");
    chkFavCopyViewFile.SetCaption("ה&צגת הדו''ח לאחר הפרסום");
    chkFavCopyOverWriteFile.SetCaption("&דריסת הקובץ אם הוא כבר קים");
    lblOutput.SetCaption("בחירת יישום פלט:");
    CmbOutput.SetStyle(vbComboDropdownList);
    cmdOptions.SetCaption("&אפשרויות...\u200F ");
    frmOutPut.SetCaption("אפשרויות קובץ:");
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &txtTempDir, &chkUseTempDirOnLocalMachine, &lblStartFileName, &lblAppend, &txtStartFileName,
             &cmbAppend, &txtFileLocation})
        in(*c, frmOutPut);
    OptFile.OnEach([&](forms::OptionButton& b) { in(b, frmOutPut); });
    CmdExplorer.OnEach([&](forms::CommandButton& b) { in(b, frmOutPut); });
    OptFile(0).SetCaption("&פרסום לקובץ זמני, במדריך שלהלן:");
    OptFile(1).SetCaption("פרסום&אל:");
    // Both path boxes are locked, so their contents come from the stored settings or the choosers.
    // The temporary folder box also shows a placeholder text at times, which typing would break.
    txtTempDir.SetLocked(true);
    txtFileLocation.SetLocked(true);
    CmdExplorer(0).SetCaption("&בחירה...\u200F ");
    CmdExplorer(1).SetCaption("ב&חירה...\u200F ");
    chkUseTempDirOnLocalMachine.SetCaption("שימוש במדריך הזמני של המכונה המריצה דו''ח זה:");
    // Starts greyed; the file option rules enable it when publishing to a temporary file is
    // selected.
    chkUseTempDirOnLocalMachine.SetEnabled(false);
    lblStartFileName.SetCaption("להתחיל את שם הקובץ עם:");
    lblAppend.SetCaption("לסיים את שם הקובץ עם:");
    cmbAppend.SetStyle(vbComboDropdownList);
    fraFormat.SetCaption("אפשרויות עיצוב:");
    in(lblFormat, fraFormat);
    lblFormat.SetCaption("נא לבחור את סוג העיצוב הרצוי עבור הדו''ח:");
    OptUseForm.OnEach([&](forms::OptionButton& b) { in(b, fraFormat); });
    OptUseForm(1).SetCaption("עיצוב &ברירת מחדל");
    OptUseForm(2).SetCaption("&ללא עיצוב (נתונים בלבד)");
    in(chkColumnHeaders, fraFormat);
    chkColumnHeaders.SetCaption("&הכללת כותרות עמודות");

    onTab(fraFolder, 3);
    fraFolder.SetCaption("בזמן הוספת תיקיה:");
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &chkOnlyError, &chkSurpressAllMessages, &chkFavCopyPromptForVariables, &chkFavCopyNoReportDisplay,
             &chkStopOnError})
        in(*c, fraFolder);
    chkOnlyError.SetCaption("הנחיה רק במקרה של &סתירה");
    chkSurpressAllMessages.SetCaption("&מניעת הצגה של כל הודעות השגיאה");
    chkFavCopyPromptForVariables.SetCaption("הנחיה לערכי &משתנים לפני הרצת דו''חות");
    chkFavCopyNoReportDisplay.SetCaption("&לא להציג אף אחד מהדו''חות המורצים");
    chkStopOnError.SetCaption("להמשיך להריץ את הדו''חות הבאים במקרה של שגיאה");

    onTab(fraPrompts, 4);
    fraPrompts.SetCaption("הפעלת הנחיות בדו-שיח:");
    chkMisc.OnEach([&](forms::CheckBox& b) { in(b, fraPrompts); });
    for (forms::Control* c : std::initializer_list<forms::Control*>{&chkInetWizard, &chkFolderEmailMsg,
                                                                      &chkReportFormatting, &chkChartUniqueCols})
        in(*c, fraPrompts);
    chkMisc(0).SetCaption("&הצגת הדו-שיח 'שמירה בשם'");
    chkMisc(1).SetCaption("הצגת הדו-שיח 'אבטחה עבור &עבודה מתוזמנת'");
    chkInetWizard.SetCaption("הצגת דף המבוא של 'אשף דואר &אינטרנט'");
    chkFolderEmailMsg.SetCaption("הצגת הודעות '&דוא''ל עומד להשלח' עבור תיקיות");
    chkReportFormatting.SetCaption("הצגת הנחיית 'משתנים לעיצוב דו''ח'");
    chkChartUniqueCols.SetCaption("הצגת אזהרת 'עמודות ייחודיות דרושות להקבצה'");

    Cmd(0).SetCaption("&אישור");
    Cmd(0).SetDefault(true);
    Cmd(2).SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());

    CmbOutput.OnClick = [this] { CmbOutput_Click(); };
    // The index is copied into each handler, because the reference b is gone once OnEach has
    // finished.
    OptFile.OnEach([this](forms::OptionButton& b) { b.OnClick = [this, i = b.Index()] { OptFile_Click(i); }; });
    OptUseForm.OnEach(
        [this](forms::OptionButton& b) { b.OnClick = [this, i = b.Index()] { OptUseForm_Click(i); }; });
    chkUseTempDirOnLocalMachine.OnClick = [this] { chkUseTempDirOnLocalMachine_Click(); };
    CmdExplorer.OnEach(
        [this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { CmdExplorer_Click(i); }; });
    cmdBrowseForfolder.OnClick = [this] { cmdBrowseForfolder_Click(); };
    cmdDeleteErrorFile.OnEach(
        [this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { cmdDeleteErrorFile_Click(i); }; });
    cmdOptions.OnClick = [this] { cmdOptions_Click(); };
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    cmdHelp.OnClick = [this] { cmdHelp_Click(); };
    SSTab1.OnTabClick = [this](int previous) { SSTab1_Click(previous); };
}

std::string frmGlobalOptions::Value(const char* name) {
    // Reads one GlobalOptions value without its surrounding blanks. Callers treat an empty result
    // as nothing stored and put in their own default.
    return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", name));
}

bool frmGlobalOptions::IsApplication(int stringId) const {
    // The application is recognised by its display text, not its list position, so the text in the
    // combo must agree with the string resource apart from surrounding blanks.
    return text::Trim(CmbOutput.Text()) == text::Trim(LoadResString(stringId));
}

std::string frmGlobalOptions::ApplicationExtension() const { return ExtensionOf(CmbOutput.Text()); }

std::string frmGlobalOptions::LocationExtension() const { return LastThree(text::Trim(txtFileLocation.Text())); }

// The box's own text is the only record that the placeholder is showing. Code that needs a real
// folder must ask this first and use the Tag or the temporary directory instead.
bool frmGlobalOptions::PlaceholderShown() const { return txtTempDir.Text() == LoadResString(41003); }

std::string frmGlobalOptions::LogPath() const {
    // Built from the folder now in the box, so the show and delete buttons act on a newly browsed
    // folder even before OK has stored it.
    return vyk::path::Join(vyk::path::ToNative(txtErrorFileLocation.Text()), LoadResString(6001));
}

void frmGlobalOptions::Form_Load() {
    // Holds back the choosers and format rules while the controls are only partly filled;
    // otherwise the rules could run on a mixture of stored and initial values.
    bLoading_ = true;
    InitFormAppearance(g_, *this);
    SetTabCaptions(SSTab1);
    SSTab1.SetTabVisible(0, false);
    SetHelpContextID(kHelpContext);

    // Only a stored "1" checks the box, so a setting that was never saved starts unchecked.
    const auto check = [this](forms::CheckBox& box, const char* name) { box.SetValue(Value(name) == "1" ? 1 : 0); };
    check(chkOnlyError, "bDefaultSurpressSuccessMessages");
    check(chkSurpressAllMessages, "bDefaultSurpressErrorMessages");
    check(ChkUseErrortextfile, "bUseErrorTextFile");
    const std::string logFolder = Value("ErrorFileDirectory");
    txtErrorFileLocation.SetText(logFolder.empty() ? DefaultErrorLogFolder() : logFolder);
    check(chkFavCopyNoMessage, "bFavCopySurpressSuccessMessages");
    check(chkFavCopyNoErrorMessages, "bFavCopySurpressErrorMessages");
    check(chkFavCopyViewFile, "bFavCopyViewFileAfterRun");
    check(chkFavCopyOverWriteFile, "bFavCopyOverWriteExistingFile");
    check(chkStopOnError, "bFavCopychkStopOnError");
    check(chkFavCopyPromptForVariables, "bFavCopyOverUpfrontVar");
    check(chkFavCopyNoReportDisplay, "bFavCopyOverShowLastReport");

    BuildOutputAppTable(g_);
    // The stored text lost its surrounding blanks, so it is looked up without them.
    std::string application = Value("bFavCopyApplication");
    FillOutputCombo(g_, application, CmbOutput, "aOutputOptions", false);
    // Selects the stored application by comparing trimmed texts, and the first match wins. With
    // nothing stored, or no match, the selection left by FillOutputCombo stands.
    for (int i = 0; i < CmbOutput.ListCount(); ++i) {
        if (!application.empty() && text::Trim(CmbOutput.List(i)) == text::Trim(application)) {
            CmbOutput.SetListIndex(i);
            break;
        }
    }
    std::string ending = Value("bFavCopyFileEndWith");
    // The ending is stored as a list position, so a missing value means the first entry.
    if (ending.empty()) ending = "0";
    FillOutputCombo(g_, ending, cmbAppend, "bFavCopyFileEndWith", false);
    const std::string start = Value("bFavCopyFileStartWith");
    txtStartFileName.SetText(start.empty() ? LoadResString(6000) : start);
    const std::string tempDir = Value("sFavCopyTempDir");
    txtTempDir.SetText(tempDir.empty() ? GetTempDirectory(g_) : tempDir);
    // Must follow the filling of txtTempDir: the click handler does not check bLoading_, and when
    // the box becomes checked it moves the folder shown there into the Tag before showing the
    // placeholder.
    check(chkUseTempDirOnLocalMachine, "bLocalTempDir");
    txtFileLocation.SetText(Value("sFavCopySavefileLocation"));
    // Anything but "1" selects the temporary file, so a first use needs no file location.
    OptFile(Value("bFavCopyOptfile") == "1" ? 1 : 0).SetValue(true);
    OptUseForm(Value("bFavCopyOptUseForm") == "2" ? 2 : 1).SetValue(true);
    // Unlike the plain check boxes, this one starts checked when nothing is stored; only "0"
    // clears it.
    chkColumnHeaders.SetValue(Value("bFavCopyColumnHeaders") == "0" ? 0 : 1);

    std::string systemText;
    bool systemFlag = false;
    GetOSVersion(g_, systemText, systemFlag);
    // The trailing blank is part of the text compared. On any other system the scheduling prompt
    // box is cleared and greyed.
    if (systemText == "Windows NT ") {
        chkMisc(1).SetValue(Inverted(Value("bShowSchDetailsMsg")));
    } else {
        chkMisc(1).SetValue(0);
        chkMisc(1).SetEnabled(false);
    }
    // These boxes ask whether to show a prompt while the stored value says it is switched off, so
    // a missing value gives a checked box.
    chkMisc(0).SetValue(Inverted(Value("bDontShowSaveAsForm")));
    chkInetWizard.SetValue(Inverted(Value("bShowInet1")));
    chkFolderEmailMsg.SetValue(Inverted(Value("bShowFolderMail")));
    chkReportFormatting.SetValue(Inverted(Value("bChart_NeedtoSetVarValues")));
    chkChartUniqueCols.SetValue(Inverted(Value("bChart_NeedtoSetUniqueColValues")));

    SSTab1.SetTab(1);
    // Cleared before the two calls below, because UpdateFormatControls returns at once while
    // loading and the format controls would keep their initial state.
    bLoading_ = false;
    ApplyApplicationRules();
    // Called directly so that the controls match the selected file option even if setting the
    // option button raised no click.
    OptFile_Click(OptFile(1).Value() ? 1 : 0);
}

void frmGlobalOptions::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmGlobalOptions::CmbOutput_Click() {
    if (bLoading_) return;
    ApplyApplicationRules();
}

void frmGlobalOptions::ApplyApplicationRules() {
    // Read once before the frame is enabled as a whole; the individual buttons below are then set
    // from it.
    const bool tempFile = OptFile(0).Value();
    if (IsApplication(kPrinter)) {
        EnableFrameControls(frmOutPut, false);
        OptUseForm(2).SetEnabled(false);
        chkColumnHeaders.SetEnabled(false);
        // Default formatting without its rules: the printer has no other.
        bLoading_ = true;
        // The flag around this line keeps a click on the option from running UpdateFormatControls
        // halfway through the rules. Both callers arrive with the flag false, so setting it back
        // to false restores what it was.
        OptUseForm(1).SetValue(true);
        bLoading_ = false;
    } else {
        // The whole frame is enabled first and the controls that do not fit the file option are
        // greyed afterwards. In the opposite order this call would undo them.
        EnableFrameControls(frmOutPut, true);
        OptUseForm(2).SetEnabled(true);
        chkColumnHeaders.SetEnabled(true);
        CmdExplorer(1).SetEnabled(tempFile);
        chkUseTempDirOnLocalMachine.SetEnabled(tempFile);
        txtStartFileName.SetEnabled(tempFile);
        cmbAppend.SetEnabled(tempFile);
        CmdExplorer(0).SetEnabled(!tempFile);
    }
    if (IsApplication(kAccess)) {
        // Access output is offered without formatting only, so the default format is greyed and
        // the data-only option selected. Switching to another application enables the default
        // format again but leaves the selection alone.
        OptUseForm(1).SetEnabled(false);
        OptUseForm(2).SetValue(true);
    } else {
        OptUseForm(1).SetEnabled(true);
    }
    // A fixed file whose extension does not fit the application must be chosen again: with "a.txt"
    // and an application showing "(*.xls)", TXT differs from XLS and the chooser opens. If it is
    // cancelled, ChooseFile selects an application that fits the file, so a click raised by that
    // selection finds equal extensions here and does not open the chooser again.
    if (OptFile(1).Value() && !text::Trim(txtFileLocation.Text()).empty() &&
        text::UCase(LocationExtension()) != text::UCase(ApplicationExtension()))
        ChooseFile();
    UpdateFormatControls();
}

void frmGlobalOptions::UpdateFormatControls() {
    if (bLoading_) return;
    const bool noFormatting = OptUseForm(2).Value();
    const bool access = IsApplication(kAccess);
    // Column headers are a choice only for unformatted output, and not for Access, where
    // unformatted output has them forced on by the next line.
    chkColumnHeaders.SetEnabled(noFormatting && !access);
    if (noFormatting && access) chkColumnHeaders.SetValue(1);
    const bool sameExtension = text::UCase(LocationExtension()) == text::UCase(ApplicationExtension());
    // The options button is re-evaluated for a temporary file, or for a fixed file that is
    // unformatted and has a matching extension. In the remaining cases it keeps the state it had.
    if (OptFile(0).Value() || (OptFile(1).Value() && noFormatting && sameExtension))
        cmdOptions.SetEnabled(IsApplication(kExcel) || IsApplication(kSprelli) || access || IsApplication(kPrinter));
}

void frmGlobalOptions::OptUseForm_Click(int) { UpdateFormatControls(); }

void frmGlobalOptions::OptFile_Click(int index) {
    // Option 1 publishes to a fixed file, so the temporary folder and file name parts are greyed
    // and the file chooser is enabled; the other branch does the reverse.
    if (index == 1) {
        chkUseTempDirOnLocalMachine.SetEnabled(false);
        txtStartFileName.SetEnabled(false);
        cmbAppend.SetEnabled(false);
        CmdExplorer(1).SetEnabled(false);
        CmdExplorer(0).SetEnabled(true);
        // While loading the rules run again at the end, which opens the chooser once.
        if (!bLoading_) {
            if (text::Trim(txtFileLocation.Text()).empty()) {
                ChooseFile();
                // If the chooser was cancelled and there is still no file, the temporary file
                // option is selected again, so the fixed option is not left without a target.
                if (text::Trim(txtFileLocation.Text()).empty()) OptFile(0).SetValue(true);
            } else if (text::UCase(LocationExtension()) != text::UCase(ApplicationExtension())) {
                ChooseFile();
            }
        }
    } else {
        CmdExplorer(0).SetEnabled(false);
        txtStartFileName.SetEnabled(true);
        cmbAppend.SetEnabled(true);
        chkUseTempDirOnLocalMachine.SetEnabled(true);
        // The folder can be browsed only while the box for the running machine's own temporary
        // directory is unchecked, since that box replaces the folder with the placeholder.
        CmdExplorer(1).SetEnabled(chkUseTempDirOnLocalMachine.Value() != 1);
    }
    UpdateFormatControls();
}

void frmGlobalOptions::chkUseTempDirOnLocalMachine_Click() {
    if (chkUseTempDirOnLocalMachine.Value() == 1) {
        // The real folder is kept in the Tag while the placeholder is shown. Without the test, a
        // second pass with the box still checked would overwrite the kept folder with the
        // placeholder text.
        if (!PlaceholderShown()) txtTempDir.SetTag(txtTempDir.Text());
        txtTempDir.SetText(LoadResString(41003));
        CmdExplorer(1).SetEnabled(false);
    } else {
        // Brings back the kept folder, or the temporary directory when none was kept.
        txtTempDir.SetText(txtTempDir.Tag().empty() ? GetTempDirectory(g_) : txtTempDir.Tag());
        CmdExplorer(1).SetEnabled(true);
    }
}

void frmGlobalOptions::CmdExplorer_Click(int index) {
    if (index == 0) {
        ChooseFile();
        return;
    }
    const std::string folder = BrowseForFolder(static_cast<long>(vyk::windows::HandleToNumber(hWnd())),
                                               LoadResString(7071), txtTempDir.Text());
    // An empty result means no folder was chosen, and the box stays as it is. The test also
    // protects back() below, which needs a non-empty string.
    if (folder.empty()) return;
    // The temporary folder is kept with a closing separator: "D:/out" becomes "D:/out/", while
    // "D:/out/" is left unchanged.
    txtTempDir.SetText(vyk::path::IsSeparator(folder.back()) ? folder : folder + "/");
}

void frmGlobalOptions::ChooseFile() {
    std::string filter, title, extension;
    GetExtensionOfApp(g_, filter, title, extension, CmbOutput.Text(), 0);
    const std::string location = text::Trim(txtFileLocation.Text());
    std::string start;
    // Starts at the current file when its extension fits the application. Otherwise it starts with
    // a pattern for the application's files in the temporary folder, so a file of the wrong kind
    // is not offered again.
    if (!location.empty() && text::UCase(LocationExtension()) == text::UCase(ApplicationExtension())) {
        start = location;
    } else {
        // The placeholder is a message rather than a path, so the actual temporary directory
        // stands in for it.
        const std::string folder = PlaceholderShown() ? GetTempDirectory(g_) : txtTempDir.Text();
        start = vyk::path::Join(folder, "*" + extension);
    }
    CommonDialog1.SetFileName(start);
    CommonDialog1.SetFilter(filter);
    CommonDialog1.SetFilterIndex(1);
    CommonDialog1.SetDialogTitle(title);
    CommonDialog1.SetDefaultExt(extension);
    CommonDialog1.SetFlags(8196);
    // Makes Cancel arrive as an error. The catch below depends on this; without it a cancelled
    // dialog would continue to the lines that take over the file name.
    CommonDialog1.SetCancelError(true);
    try {
        CommonDialog1.ShowOpen();
    } catch (const vyk::com::VbError&) {
        // Cancelled: the application that matches the chosen file comes back.
        const std::string ending = text::UCase(LocationExtension());
        // Looks for the first application whose extension equals the end of the current location.
        // An empty location matches none, because empty extensions are skipped, so the combo then
        // keeps its selection.
        for (int i = 0; i < CmbOutput.ListCount(); ++i) {
            const std::string ext = ExtensionOf(CmbOutput.List(i));
            if (!ext.empty() && text::UCase(ext) == ending) {
                // The comparison avoids selecting the same entry again, which could raise a
                // needless click and run the application rules once more.
                if (CmbOutput.ListIndex() != i) CmbOutput.SetListIndex(i);
                break;
            }
        }
        return;
    }
    // Reached only when a file was chosen, so a cancelled dialog leaves the earlier location
    // untouched.
    txtFileLocation.SetText(CommonDialog1.FileName());
    std::string chosen = CommonDialog1.FileName();
    // Runs as soon as the file is chosen, not on OK, so leaving the options with Cancel does not
    // take it back. It works with a local string, and the box keeps the name the dialog returned.
    CreateEmptyTargetFile(g_, extension, chosen);
}

void frmGlobalOptions::cmdBrowseForfolder_Click() {
    const std::string folder = BrowseForFolder(static_cast<long>(vyk::windows::HandleToNumber(hWnd())),
                                               LoadResString(7071), txtErrorFileLocation.Text());
    // No closing separator is added here, unlike for the temporary folder, because LogPath joins
    // folder and file name itself. An empty result keeps the old folder.
    if (!folder.empty()) txtErrorFileLocation.SetText(folder);
}

void frmGlobalOptions::cmdDeleteErrorFile_Click(int index) {
    const std::string path = LogPath();
    if (index == 1) {
        // Button 1 shows the log. A log that does not exist is reported with its full path instead
        // of being opened.
        if (FileExists(path)) {
            ShellOpenFile(g_, path, ".txt", std::string(), false);
        } else {
            MsgBox(InsertStrings({path}, LoadResString(6002)), vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle,
                   ProgramHelpFile(g_), 6002);
        }
        return;
    }
    if (index != 0) return;
    // Any answer but Yes leaves the log in place.
    if (MsgBox(InsertStrings({path, std::string()}, LoadResString(1224)), vbYesNo | vbQuestion | g_.MsgBoxRtlFlags,
               g_.AppTitle, ProgramHelpFile(g_), 6002) != vbYes)
        return;
    std::string errorText;
    if (RemoveFile(path, errorText)) {
        MsgBox(LoadResString(6003), vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle);
    } else {
        // The log is still there: say why rather than claim it was deleted.
        MsgBox(errorText.empty() ? path : path + "\r" + errorText, vbExclamation | g_.MsgBoxRtlFlags, g_.AppTitle);
    }
}

void frmGlobalOptions::cmdOptions_Click() {
    DoEvents();
    if (IsApplication(kPrinter)) {
        try {
            frmPrint print(g_);
            // Set before Load so that the window already sees it while loading.
            print.bGetDefaultSettings = true;
            print.Load();
            DoEvents();
            // Loading may end with the window closed again, so it is shown only if it is still
            // loaded.
            if (print.Loaded()) print.Show(vbModal, this);
            DoEvents();
        } catch (...) {
            // The print settings window reports its own failures; the options stay open.
        }
    } else {
        // The callback reads the combo each time it is called. It may capture this because the
        // dialog is a local object shown modally and ends before this form does.
        frmFurtherDataOptions further(g_, [this] { return CmbOutput.Text(); });
        further.Show(vbModal, this);
    }
    DoEvents();
}

void frmGlobalOptions::Cmd_Click(int index) {
    if (index == 0) {
        // Saved before unloading, because the values are read straight from the controls. Button 2
        // unloads without saving, which drops the edits made here.
        SaveGlobalOptions();
        Unload();
    } else if (index == 2) {
        Unload();
    }
}

void frmGlobalOptions::cmdHelp_Click() {
    ShowHelpTopic(g_, HelpContextID(), std::to_string(vyk::windows::HandleToNumber(hWnd())));
}

void frmGlobalOptions::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == kF1) ShowHelpTopic(g_, HelpContextID());
}

void frmGlobalOptions::SSTab1_Click(int) {
    const int tab = SSTab1.Tab();
    // Each tab has its own help topic, 100 apart: tab 1 gives 11000, the same as kHelpContext, and
    // tab 4 gives 11300. The help button and F1 both read the value set here.
    SetHelpContextID(10900 + 100 * tab);
    // Form_Load selects a tab before the window is shown, and focus cannot be given to a control
    // in a hidden window.
    if (Visible()) FocusFirstControlOfTab(tab);
}

void frmGlobalOptions::FocusFirstControlOfTab(int tab) {
    forms::Control* first = nullptr;
    switch (tab) {
    case 1: first = &ChkUseErrortextfile; break;
    case 2: first = &chkFavCopyNoMessage; break;
    case 3: first = &chkOnlyError; break;
    case 4: first = &chkMisc(0); break;
    // The hidden tab 0 and any unknown number have no first control, so the focus is not moved.
    default: return;
    }
    try {
        first->SetFocus();
    } catch (const vyk::com::VbError&) {
        // A disabled first box leaves the focus where it is.
    }
}

// Writes the controls back under the names Form_Load reads, in the same encodings. A setting that
// is added or renamed has to be changed in both methods, or it would be stored and not come back.
void frmGlobalOptions::SaveGlobalOptions() {
    const std::string key = g_.SettingsRoot + "GlobalOptions";
    const auto save = [&](const char* name, const std::string& value) {
        SaveRegValueText(g_, HKEY_CURRENT_USER, key, name, value);
    };
    save("bDefaultSurpressSuccessMessages", Flag(chkOnlyError.Value() == 1));
    save("bDefaultSurpressErrorMessages", Flag(chkSurpressAllMessages.Value() == 1));
    save("bUseErrorTextFile", Flag(ChkUseErrortextfile.Value() == 1));
    save("ErrorFileDirectory", txtErrorFileLocation.Text());
    save("bFavCopySurpressSuccessMessages", Flag(chkFavCopyNoMessage.Value() == 1));
    save("bFavCopySurpressErrorMessages", Flag(chkFavCopyNoErrorMessages.Value() == 1));
    save("bFavCopyViewFileAfterRun", Flag(chkFavCopyViewFile.Value() == 1));
    save("bFavCopyOverWriteExistingFile", Flag(chkFavCopyOverWriteFile.Value() == 1));
    save("bFavCopyOverUpfrontVar", Flag(chkFavCopyPromptForVariables.Value() == 1));
    save("bFavCopyOverShowLastReport", Flag(chkFavCopyNoReportDisplay.Value() == 1));
    save("bFavCopychkStopOnError", Flag(chkStopOnError.Value() == 1));
    // Stored as trimmed display text, which is why Form_Load compares the list entries without
    // their blanks.
    save("bFavCopyApplication", text::Trim(CmbOutput.Text()));
    save("bFavCopyFileEndWith", std::to_string(cmbAppend.ListIndex()));
    save("bFavCopyFileStartWith", text::Trim(txtStartFileName.Text()));
    save("bFavCopyOptfile", OptFile(1).Value() ? "1" : "0");
    // While the placeholder is shown, the real folder is in the Tag and is stored from there;
    // otherwise the message text would come back as a folder at the next load.
    save("sFavCopyTempDir", PlaceholderShown() ? txtTempDir.Tag() : txtTempDir.Text());
    save("bLocalTempDir", Flag(chkUseTempDirOnLocalMachine.Value() == 1));
    save("sFavCopySavefileLocation", txtFileLocation.Text());
    // The stored digits are the option button indexes themselves, 1 for the default format and 2
    // for data only.
    save("bFavCopyOptUseForm", OptUseForm(2).Value() ? "2" : "1");
    save("bFavCopyColumnHeaders", Flag(chkColumnHeaders.Value() == 1));
    // From here on the values are inverted: a checked box stores "0", meaning the prompt is still
    // shown.
    save("bShowSchDetailsMsg", InvertedValue(chkMisc(1).Value()));
    save("bDontShowSaveAsForm", InvertedValue(chkMisc(0).Value()));
    save("bShowInet1", InvertedValue(chkInetWizard.Value()));
    save("bShowFolderMail", InvertedValue(chkFolderEmailMsg.Value()));
    save("bChart_NeedtoSetVarValues", InvertedValue(chkReportFormatting.Value()));
    save("bChart_NeedtoSetUniqueColValues", InvertedValue(chkChartUniqueCols.Value()));
}

} // namespace vykbv
