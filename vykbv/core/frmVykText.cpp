// The text window: its load and layout, closing with the question about unsaved changes, and
// saving a note into the favourite or the SQL back into the local query file.
#include "vykbv/core/frmVykText.h"

#include <algorithm>
#include <sstream>

#include "platform/forms/MsgBox.h"
#include "platform/forms/text_util.h"
#include "platform/forms/Screen.h"
#include "platform/win32/file.h"
#include "platform/win32/menu.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/TextFiles.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/core/MainWindowHost.h"
#include "platform/forms/TreeView.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr int kNoteHelpContext = 27000;
constexpr std::size_t kNotePiece = 200;
// Stands in for each CR LF, so a stored piece holds no line break of that form. A piece can end in
// the middle of the mark, so the pieces have to be joined before marks are turned back into
// breaks.
constexpr const char* kLineBreakMark = "%*~@";

// Gives an empty key when there is no main window or nothing is selected in its tree.
std::string SelectedKey(const Globals& g) {
    if (g.MainWindow == nullptr || g.MainWindow->ReportTreeView().SelectedItem() == nullptr) return std::string();
    return g.MainWindow->ReportTreeView().SelectedItem()->Key();
}

// Counts characters rather than bytes, so Hebrew text is not measured too long. The CR that
// getline leaves behind is dropped: "ab\r\nabcd" gives 4, and empty text gives 0.
std::size_t LongestLine(const std::string& s) {
    std::size_t longest = 0;
    std::stringstream in(s);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        longest = std::max(longest, static_cast<std::size_t>(forms::text::Length(line)));
    }
    return longest;
}

} // namespace

frmVykText::frmVykText(Globals& g) : forms::Form("frmVykText"), g_(g) {
    SetCaption("תמליל שאילתה");
    SetWidth(6600);
    SetHeight(3570);
    SetRightToLeft(true);
    txtVykText.SetMultiLine(true);
    txtVykText.Font().Name = "Arial";
    txtVykText.Font().Size = 9.75;
    txtVykText.Font().Charset = 177;
    txtVykText.Move(120, 360, 6275, 2295);
    lblQueryOrText.SetCaption("שאילתה:");
    lblQueryOrText.SetRightToLeft(true);
    lblQueryOrText.Move(120, 60, 6375, 255);
    cmdSave.SetCaption("&שמירת השינויים");
    // Enabled means edited and visible means savable; cmdOK_Click asks about unsaved changes only
    // when both hold.
    cmdSave.SetEnabled(false);
    cmdSave.SetVisible(false);
    cmdSave.Move(120, 2740, 1455, 375);
    cmdHelp.SetCaption("&עזרה");
    cmdHelp.SetCancel(true);
    cmdHelp.Move(3540, 2740, 1215, 375);
    cmdOK.SetCaption("&סגירה");
    cmdOK.Move(4860, 2740, 1215, 375);
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdSave.OnClick = [this] { cmdSave_Click(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
    // Filling the box in Form_Load must not count as an edit, or closing an untouched text would
    // raise the question.
    txtVykText.OnChange = [this] {
        if (!bLoading_) cmdSave.SetEnabled(true);
    };
}

void frmVykText::Form_Load() {
    // While this is set, Form_Resize does nothing and the change handler ignores the text being
    // filled in.
    bLoading_ = true;
    InitFormAppearance(g_, *this);
    // These positions must be taken before the width changes below, because Form_Resize uses them
    // to keep each button at its distance from the right edge.
    lCMDSaveleft_ = cmdSave.Left();
    lCMDHelpleft_ = cmdHelp.Left();
    lCMDOKleft_ = cmdOK.Left();
    lFrmWidth_ = Width();
    lBidilblQueryOrText_ = lblQueryOrText.Left();
    txtVykText.SetText(frm_txtToDisplay);
    lblQueryOrText.SetCaption(frm_lblToDisplay);
    SetCaption(frm_TitleToDisplay);
    bLoading_ = false;

    const double lines = txtVykText.LineCount();
    const double f = txtVykText.Font().Size / 8;
    // The line count is read after the text is set. At 8 points, 10 lines need 11 * 205 + 1310 =
    // 3565; at 9.75 points the factor is 1.21875 and two more lines are allowed for, giving about
    // 4558.
    const double needed = f * ((f != 1 ? lines + 3 : lines + 1) * 205) + 1310;
    SetHeight(needed > Screen.Height() ? Screen.Height() - 1500 : needed);
    SetWidth(LongestLine(frm_txtToDisplay) <= 60 ? 8500 : 9180);

    const bool mayChange = g_.MainWindow != nullptr && g_.MainWindow->IsRenameEnabled();
    if (bReportNote) {
        txtVykText.SetLocked(false);
        // A note can be saved only where the main window allows renaming. Otherwise the button
        // stays hidden and closing asks nothing.
        if (mayChange) {
            cmdSave.SetVisible(true);
            txtVykText.SetMaxLength(800);
            if (frm_txtToDisplay.empty()) SetHeight(3930);
        }
        SetHelpContextID(kNoteHelpContext);
        SetBorderStyle(3);
    } else {
        std::string server, errorText, path;
        bool isLocal = false;
        // Only a selection that loads as a local query can offer saving, and a static one stays
        // locked. For other text the box is locked and the Save button keeps its hidden state.
        if (LoadLocalQuery(g_, server, SelectedKey(g_), errorText, path, isLocal, false)) {
            cmdSave.SetEnabled(false);
            cmdSave.SetVisible(!bIamAStaticLocalQuery);
            txtVykText.SetLocked(bIamAStaticLocalQuery);
        } else {
            txtVykText.SetLocked(true);
        }
    }
    // Widen while the text needs its horizontal bar and the window still fits on the screen.
    Form_Resize();
    std::int32_t unused = 0;
    // Each pass adds 300, so the loop ends at the latest when the right edge comes within 400 of
    // the screen's.
    while (Left() + Width() <= Screen.Width() - 400 && HasScrollBar(0, txtVykText.hWnd(), false, unused)) {
        SetWidth(Width() + 300);
        // Called directly so that the text box has its new width before the scroll bar is tested
        // again.
        Form_Resize();
    }
    SetWidth(Width() + 300);
    // Minimize (position 3) leaves the window menu: the window has no minimise button either.
    ::RemoveMenu(GetSystemMenu(hWnd(), FALSE), 3, MF_BYPOSITION);
    Form_Resize();
}

// Keeps the proportions set in the constructor: 6600 - 325 = 6275 for the text width, 3570 - 1275
// = 2295 for its height and 3570 - 830 = 2740 for the button row. A zero lFrmWidth_ means
// Form_Load has not recorded the positions yet.
void frmVykText::Form_Resize() {
    if (bLoading_ || lFrmWidth_ == 0) return;
    if (Width() < 1500) SetWidth(1500);
    if (Height() < 1500) SetHeight(1500);
    txtVykText.SetWidth(Width() - 325);
    txtVykText.SetHeight(Height() - 1275);
    const double top = Height() - 830;
    // With a recorded width of 6600 and left of 4860, the button stays 1740 from the right edge:
    // at width 8500 it moves to 6760.
    cmdOK.Move(Width() - (lFrmWidth_ - lCMDOKleft_), top);
    cmdSave.Move(Width() - (lFrmWidth_ - lCMDSaveleft_), top);
    cmdHelp.Move(Width() - (lFrmWidth_ - lCMDHelpleft_), top);
    // A right-to-left label keeps its width and ends where the text box ends (its first letter
    // stands at the window's edge otherwise, cut); a left-to-right one grows with the window.
    // Both would push it past the edge.
    if (lblQueryOrText.RightToLeft())
        lblQueryOrText.SetLeft(std::min(Width() - (lFrmWidth_ - lBidilblQueryOrText_),
                                        txtVykText.Left() + txtVykText.Width() - lblQueryOrText.Width()));
    else if (Width() > 300) lblQueryOrText.SetWidth(Width() - 225);
}

void frmVykText::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmVykText::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 0x70) ShowHelpTopic(g_, HelpContextID()); // F1
}

// Empties this window's slot so the list keeps no pointer to a closed window.
void frmVykText::Form_Unload(int&) {
    if (iFrmNumber > 0 && static_cast<std::size_t>(iFrmNumber) < g_.ReportNoteWindows.size())
        g_.ReportNoteWindows[static_cast<std::size_t>(iFrmNumber)] = nullptr;
}

frmVykText::~frmVykText() {
    const auto i = static_cast<std::size_t>(iFrmNumber);
    // After an unload the slot may already belong to another window, so it is cleared only if it
    // still points here.
    if (iFrmNumber > 0 && i < g_.ReportNoteWindows.size() && g_.ReportNoteWindows[i] == this)
        g_.ReportNoteWindows[i] = nullptr;
}

// Yes hands over to cmdSave_Click, which closes the window itself or, when the query file cannot
// be written, leaves it open; hence the return without Unload. No drops the changes.
void frmVykText::cmdOK_Click() {
    if (cmdSave.Enabled() && cmdSave.Visible()) {
        if (MsgBox(LoadResString(41084), vbYesNo | vbInformation | g_.MsgBoxRtlFlags, Caption()) == vbYes) {
            cmdSave_Click();
            return;
        }
    }
    Unload();
}

void frmVykText::cmdSave_Click() {
    if (bReportNote) SaveNote();
    else SaveLocalQuery();
}

void frmVykText::SaveNote() {
    // The mark is two characters longer than the break it replaces: 800 characters with ten breaks
    // become 820 and take five values, ReportNote0 to ReportNote4.
    std::string note = text::ReplaceAll(txtVykText.Text(), "\r\n", kLineBreakMark);
    const std::string key = FavoriteKeyPath(g_, sKey);
    int n = 0;
    // The body runs at least once, so an emptied note still overwrites ReportNote0 with empty
    // text.
    do {
        // Pieces are counted in characters, so a piece never ends inside a letter.
        const std::string piece = note.substr(0, forms::text::ByteOffset(note, static_cast<int>(kNotePiece)));
        SaveRegValueText(g_, HKEY_CURRENT_USER, key, "ReportNote" + std::to_string(n++), piece);
        note.erase(0, piece.size());
    } while (!note.empty());
    // Keeps a piece of an older, longer note from directly following the new one: after three
    // pieces, ReportNote3 is deleted.
    DeleteRegValue(g_, HKEY_CURRENT_USER, key, "ReportNote" + std::to_string(n));
    if (g_.MainWindow != nullptr) g_.MainWindow->EnableSaveChangesToPublicFavs(sKey);
    SetHelpContextID(kNoteHelpContext);
    Unload();
}

void frmVykText::SaveLocalQuery() {
    if (bIamAStaticLocalQuery) return;
    const std::string path = GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, SelectedKey(g_)), "LocalQuery");
    // Answering No skips the write but still closes the window.
    if (MsgBox(InsertStrings({path}, LoadResString(41080)), vbYesNo | vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle) ==
        vbYes) {
        cmdSave.SetEnabled(false);
        std::string prefix, folder;
        const std::string temp = GetUniqueTempFileName(g_, "txt", prefix, folder);
        // The rewrite keeps the file's own encoding and its header lines.
        SetLastError(0);
        // The new text is built in the temporary file first, and the query file is overwritten
        // only if that succeeded. The error was set to zero beforehand, so a failure that sets no
        // Windows error adds no system text to the message.
        const bool saved = ReplaceLocalQuerySql(path, temp, text::Trim(txtVykText.Text())) &&
                           CopyFileA(temp.c_str(), path.c_str(), FALSE);
        // Read before RemoveFile, whose own system calls could replace the error.
        const DWORD error = saved ? 0 : GetLastError();
        std::string errorText;
        RemoveFile(temp, errorText);
        if (!saved) {
            // The edited text stays in the window so that nothing typed is lost.
            std::string message = LoadResString(30152) + "\r" + path;
            if (error != 0) message += "\r" + GetSystemErrorText(error);
            ShowErrorMessage(g_, message);
            // Marks the text as unsaved again, so closing asks once more.
            cmdSave.SetEnabled(true);
            return;
        }
        if (sParentName == "frmTabProp" && pSQLChangesSavedToLocalQuery != nullptr)
            *pSQLChangesSavedToLocalQuery = true;
    }
    Unload();
}

} // namespace vykbv
