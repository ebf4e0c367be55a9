// The delete confirmation's buttons.
#include "vykbv/catalogue/frmYesNoCancel.h"

#include "platform/win32/window.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/StartUp.h"

namespace vykbv {

// Builds the question with its captions and layout, and turns each answer's click into two flags
// in the shared Globals before the form unloads. The caller sets sLabelText before Load, because
// Form_Load copies it into the label.
frmYesNoCancel::frmYesNoCancel(Globals& g) : forms::Form("frmYesNoCancel"), g_(g) {
    SetCaption("מחיקת אובייקטים");
    SetRightToLeft(true);
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetControlBox(false);
    Cmd(0).SetCaption("&כן");
    Cmd(1).SetCaption("&לא");
    Cmd(1).SetDefault(true);
    Cmd(2).SetCaption("לא ל&הכל");
    cmdHelp.SetCaption("&עזרה");
    lblMessage.SetWordWrap(true);
    forms::ApplyLayout(*this, Layout());
    Cmd.OnEach([this](forms::CommandButton& b) {
        b.OnClick = [this, i = b.Index()] {
            // Both flags are rewritten on each answer, so a bStopAllCopying still true from an
            // earlier question does not survive a Yes or a No.
            g_.bStopAllCopying = false;
            g_.bDialogCancelled = i == 1;
            if (i == 2) g_.bStopAllCopying = true;
            Unload();
        };
    });
    cmdHelp.OnClick = [this] {
        if (lHelpContextID != 0) ShowHelpTopic(g_, lHelpContextID);
    };
}

void frmYesNoCancel::Form_Load() {
    ApplySystemFont(g_, *this);
    lblMessage.SetCaption(sLabelText);
    g_.bDialogCancelled = false;
}

void frmYesNoCancel::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

} // namespace vykbv
