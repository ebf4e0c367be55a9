// The replace and delete warning: its load by mode, its three buttons and the replace test.
#include "vykbv/output/frmWarning.h"

#include "platform/forms/MessageLoop.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Puts a yes/no question to the user and leaves the answer in the shared Globals, not in the form.
// The caller sets the texts and mode flags on the object, then loads it and shows it modally.
// Form_Load presets a refusal and fits the captions and check box to the mode; a button then
// changes the flags and unloads, except for Command1 outside export mode, which only opens help.
// AskReplaceOutputFile runs that sequence for the replace mode and reads g.bCancelled once the
// window is gone.
frmWarning::frmWarning(Globals& g, ReportDialogView* tabProp) : forms::Form("frmWarning"), g_(g), tabProp_(tabProp) {
    SetCaption("מחיקת קובץ קיים");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    lblMsg.SetCaption("אתם עומדים להחליף קובץ קיים. כל המידע בקובץ זה יאבד. ");
    OKButton.SetCaption("&כן");
    CancelButton.SetCaption("&לא");
    Command1.SetCaption("&עזרה");
    ChkHide.SetCaption("לא להציג תיבת דו-שיח זו שוב עבור דו''ח זה.");
    lblMsg.SetWordWrap(true);
    forms::ApplyLayout(*this, Layout());
    OKButton.OnClick = [this] { OKButton_Click(); };
    CancelButton.OnClick = [this] { CancelButton_Click(); };
    Command1.OnClick = [this] { Command1_Click(); };
}

void frmWarning::Form_Load() {
    // Set before anything is shown, so a window closed without a button reads as cancelled.
    g_.bCancelled = true;
    InitFormAppearance(g_, *this);
    g_.WarningAnswers = {};
    lblMsg.SetCaption(sMessage);
    if (bHideChkBox) {
        ChkHide.SetVisible(false);
        SetHeight(1830);
    }
    SetHelpContextID(lHelpContextID);
    const auto node = g_.Tree ? g_.Tree->SelectedNode() : std::nullopt;
    if (bExportFav) {
        SetCaption(LoadResString(8100));
        ChkHide.SetCaption(LoadResString(8101));
        Command1.SetCaption(LoadResString(41010));
    } else if (bDeletingVykObject) {
        SetCaption(LoadResString(8003));
        ChkHide.SetCaption(sChkMessage);
        bool enabled = false;
        if (node) {
            // With two or more children under the node the box can be ticked. Otherwise it depends
            // on the parent: one child under a "Server" node still enables it, one child elsewhere
            // does not.
            enabled = node->ChildTexts.size() >= 2;
            if (!enabled && !node->ParentKey.empty()) {
                const auto parent = g_.Tree->FindNode(node->ParentKey);
                enabled = parent && parent->Image == "Server";
            }
        }
        ChkHide.SetEnabled(enabled);
    } else {
        ChkHide.SetCaption(sChkMessage);
        // Only a favourite has a record that can keep the answer.
        ChkHide.SetEnabled(node && text::StartsWith(node->Key, "*"));
    }
}

void frmWarning::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmWarning::Form_KeyDown(int& KeyCode, int) {
    // 112 is the F1 key. It opens help in export mode too, where Command1 answers the question
    // instead.
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

void frmWarning::OKButton_Click() {
    g_.bCancelled = false;
    // Cleared on each Yes, so only a ticked box in delete mode leaves it true.
    g_.bNoMessages = false;
    const bool ticked = ChkHide.Value() == 1;
    if (bExportFav) {
        g_.WarningAnswers.bYes = true;
        g_.bOverWriteExistingFavs = ticked;
    } else if (ticked) {
        if (bDeletingVykObject) {
            g_.bNoMessages = true;
        } else {
            if (tabProp_ != nullptr) tabProp_->chkOverWrite.SetValue(1);
            // The selection is read again here; Form_Load enabled the box only for a key starting
            // with "*", so the path is a favourite's.
            if (const auto node = g_.Tree ? g_.Tree->SelectedNode() : std::nullopt)
                SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, node->Key), "OverWrite", "1");
        }
    }
    Unload();
}

void frmWarning::CancelButton_Click() {
    if (bExportFav) {
        // In export mode No is an answer of its own, told from a cancel by bNo with bCancelled
        // false.
        g_.bCancelled = false;
        g_.WarningAnswers.bNo = true;
    } else {
        g_.bCancelled = true;
    }
    Unload();
}

void frmWarning::Command1_Click() {
    if (bExportFav) {
        // bCancelled keeps the true from Form_Load, so the export sees a cancel.
        g_.WarningAnswers.bCancel = true;
        Unload();
        return;
    }
    ShowHelpTopic(g_, lHelpContextID);
}

bool AskReplaceOutputFile(Globals& g, ReportDialogView& dialog, const std::string& outputFile) {
    const std::string question = InsertStrings({outputFile}, LoadResString(30153));
    if (g.bScheduledRun) {
        std::string message = question, header;
        bool noBox = true;
        ShowErrorMessage(g, vyk::com::Variant(), message, noBox, true, header, 30153, false, false);
        g.bCancelled = true;
        return false;
    }
    frmWarning warning(g, &dialog);
    warning.lHelpContextID = 30153;
    warning.sMessage = question;
    warning.sChkMessage = LoadResString(8002);
    warning.Load();
    // A form that did not stay loaded is not shown, and the result then rests on g.bCancelled
    // alone.
    if (warning.Loaded()) warning.Show(vbModal, &dialog.Window);
    return !g.bCancelled;
}

} // namespace vykbv
