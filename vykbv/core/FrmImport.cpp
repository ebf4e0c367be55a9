// The import note's load and activation.
#include "vykbv/core/FrmImport.h"

#include "platform/win32/window.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/SystemMetrics.h"

namespace vykbv {

FrmImport::FrmImport(Globals& g) : forms::Form("FrmImport"), g_(g) {
    SetCaption("יבוא מועדפים");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetControlBox(false);
    // The right-to-left mark keeps the dots at the reading end of the Hebrew text.
    lblImport.SetCaption("יבוא בביצוע...\u200F ");
    forms::ApplyLayout(*this, Layout());
}

void FrmImport::Form_Load() {
    ApplySystemFont(g_, *this);
    // Both texts must be set before the window loads. sTextMsg counts only together with sCaption,
    // and an empty one then blanks the label.
    if (!sCaption.empty()) {
        SetCaption(sCaption);
        lblImport.SetCaption(sTextMsg);
    }
}

void FrmImport::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

} // namespace vykbv
