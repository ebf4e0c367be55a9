// The viewer control's page setup dialog: paper, orientation and margins in inches, for every
// later print and print preview (the framework's page setup, kept in the application's profile).
//
// OK checks the values: a margin that is not a number, or margins that leave too little of the
// page, get a message and the dialog stays up. State: per dialog; user-interface thread only.
#pragma once

#include "platform/mfc/CDialog.h"
#include "platform/mfc/docview.h"

class LvPageSetupDlg : public CDialog {
    DECLARE_DYNAMIC(LvPageSetupDlg)

public:
    enum : UINT { kTemplate = 15372 };
    // Controls; each label's id is one below its field's.
    enum : int {
        kIdPaperLabel = 1101, kIdPaper = 1102, kIdPortrait = 1111, kIdLandscape = 1112,
        kIdLeftLabel = 1121, kIdLeft = 1122, kIdRightLabel = 1123, kIdRight = 1124,
        kIdTopLabel = 1125, kIdTop = 1126, kIdBottomLabel = 1127, kIdBottom = 1128
    };
    LvPageSetupDlg();
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The setup OK kept (the one shown until then).
    const vyk::mfc::PageSetup& Setup() const { return m_setup; }

private:
    vyk::mfc::PageSetup m_setup;
};
