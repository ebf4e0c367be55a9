// The notice window: its load, and what OK and the second button store or do.
#include "vykbv/core/frmYes.h"

#include "platform/win32/window.h"
#include "platform/forms/winproc.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

frmYes::frmYes(Globals& g) : forms::Form("frmYes"), g_(g) {
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetKeyPreview(true);
    // Both boxes get the same message and are read-only; Form_Load decides which one is seen.
    for (forms::TextBox* box : {&TxtMessage1, &TxtMessage}) {
        box->SetMultiLine(true);
        box->SetLocked(true);
    }
    TxtMessage1.SetRightToLeft(true);
    chkNoMoreMessages.SetRightToLeft(true);
    Command1.SetCaption("&עזרה");
    Command1.SetDefault(true);
    cmdOK.SetCaption("&אישור");
    // The label holds the message under both text boxes; only one of the boxes is seen.
    lblMessage.SetVisible(false);
    TxtMessage.SetVisible(false);
    forms::ApplyLayout(*this, Layout());
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    Command1.OnClick = [this] { Command1_Click(); };
}

void frmYes::Form_Load() {
    ApplySystemFont(g_, *this);
    SetCaption(sCaption);
    lblMessage.SetCaption(sMainMessage);
    // For the column notice the second button cancels instead of opening help, so the window's
    // help topic is cleared as well.
    if (bChartCalledMe) {
        SetHelpContextID(0);
        Command1.SetCaption("&ביטול");
    }
    // The label has already taken the message with its CRs; only the text boxes get the spaces.
    // The caller's text in sMainMessage is changed in place.
    for (char& c : sMainMessage)
        if (c == '\r') c = ' ';
    TxtMessage1.SetText(sMainMessage);
    TxtMessage.SetText(sMainMessage);
    chkNoMoreMessages.SetCaption(bScheduleCalledMe || bChartCalledMe || bChartUniqueColsCalledMe ? sChkNoMoreMessages
                                                                                                 : LoadResString(22002));
    // A long message reads in the box that scrolls.
    if (SendMessageA(TxtMessage.hWnd(), EM_GETLINECOUNT, 0, 0) + 1 > 4) TxtMessage1.SetVisible(false);
    // Exactly one box is seen. Three lines give 3 + 1 = 4 and stay in TxtMessage1; from four lines
    // on, TxtMessage takes over.
    TxtMessage.SetVisible(!TxtMessage1.Visible());
    HourglassOff(g_);
}

void frmYes::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

// An unchecked box writes nothing to the registry, so an earlier answer is not withdrawn here. The
// caller's flag, in contrast, receives either state. The unique columns warning does both: it
// stores a checked answer and sets the flag.
void frmYes::cmdOK_Click() {
    const std::string key = g_.SettingsRoot + "GlobalOptions";
    const bool checked = chkNoMoreMessages.Value() == 1;
    if (bScheduleCalledMe) {
        if (checked) SaveRegValueText(g_, HKEY_CURRENT_USER, key, "bShowSchDetailsMsg", "1");
    } else if (bChartCalledMe) {
        if (checked) SaveRegValueText(g_, HKEY_CURRENT_USER, key, "bChart_NeedtoSetVarValues", "1");
    } else {
        if (bChartUniqueColsCalledMe && checked)
            SaveRegValueText(g_, HKEY_CURRENT_USER, key, "bChart_NeedtoSetUniqueColValues", "1");
        if (pNoMoreAnnoyingMessages != nullptr) *pNoMoreAnnoyingMessages = checked;
    }
    Unload();
}

void frmYes::Command1_Click() {
    // Cancel leaves the check box unread and reports through the shared bCancelled flag, which OK
    // does not touch.
    if (bChartCalledMe) {
        g_.bCancelled = true;
        Unload();
        return;
    }
    ShowHelpTopic(g_, lHelpContextID);
}

void frmYes::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 0x70) ShowHelpTopic(g_, HelpContextID()); // F1
}

} // namespace vykbv
