// The viewer control's page setup dialog: it shows the setup printing uses, keeps what OK
// accepts, and holds back values pages cannot be laid out with.
#include "platform/lumviewer/pagesetup.h"

#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

namespace {

// Runs the page setup dialog through a scripted host, with no person or screen, and compares what
// printing keeps afterwards. Each test registers a script for the form's name, then calls DoModal,
// which runs the script while the dialog is up. Type and Click act on the controls as a user
// would. The current page setup outlives a dialog, so the destructor resets it between tests. The
// host is declared before the runtime because the runtime is built on it.
class PageSetupDialog : public vyktest::MachineFolderTest {
protected:
    PageSetupDialog() { app.m_pszRegistryKey = "Vyk Tests"; }
    ~PageSetupDialog() override { vyk::mfc::ResetPrinting(); }
    static void Type(CDialog& d, int id, const std::string& text) {
        // A failed assertion here leaves Type alone; the calling script goes on with its next
        // step.
        auto* box = dynamic_cast<forms::TextBox*>(d.GetDlgItem(id)->GetControl());
        ASSERT_NE(box, nullptr);
        // As a person selects what the box holds and types over it.
        box->SetSelStart(0);
        box->SetSelLength(static_cast<int>(box->Text().size()));
        if (text.empty()) box->SetText("");  // as with Delete
        else box->UserType(text);
    }
    static void Click(CDialog& d, int id) { d.GetDlgItem(id)->GetControl()->UserClick(); }

    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    CWinApp app{"Viewer"};
};

TEST_F(PageSetupDialog, ShowsTheSetupAndKeepsWhatOKAccepts) {
    // The script has to be registered before DoModal, which does not return until the dialog has
    // ended.
    host.WhenShownModally("LvPageSetupDlg", [](forms::Form& form) {
        CDialog& d = *CDialog::FromForm(form);
        EXPECT_EQ(form.Caption(), "Page Setup");
        EXPECT_EQ(d.GetDlgItemText(LvPageSetupDlg::kIdLeft), "0.75");
        EXPECT_EQ(d.IsDlgButtonChecked(LvPageSetupDlg::kIdPortrait), static_cast<UINT>(BST_CHECKED));
        CWnd* paper = d.GetDlgItem(LvPageSetupDlg::kIdPaper);
        ASSERT_EQ(paper->GetCount(), 4);
        EXPECT_EQ(paper->GetText(paper->GetCurSel()), "Letter (8.5 x 11 in)");
        paper->SetCurSel(2);
        Click(d, LvPageSetupDlg::kIdLandscape);
        // The leading blank here and the inch mark in the next entry are both accepted as part of
        // a number.
        Type(d, LvPageSetupDlg::kIdLeft, " 0.5");
        Type(d, LvPageSetupDlg::kIdTop, "1\"");
        Type(d, LvPageSetupDlg::kIdBottom, "0");
        Click(d, IDOK);
    });
    LvPageSetupDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Margins are thousandths of an inch in the order left, top, right, bottom: 0.5 gives 500, 1"
    // gives 1000, and the untouched right margin stays at 750.
    const vyk::mfc::PageSetup expected{DMPAPER_A4, DMORIENT_LANDSCAPE, {500, 1000, 750, 0}};
    EXPECT_EQ(dialog.Setup(), expected);
    EXPECT_EQ(vyk::mfc::CurrentPageSetup(), expected);
    EXPECT_TRUE(host.MessageBoxes().empty());

    // Shown again it starts from what was kept; Cancel keeps it as it was.
    host.WhenShownModally("LvPageSetupDlg", [](forms::Form& form) {
        CDialog& d = *CDialog::FromForm(form);
        EXPECT_EQ(d.GetDlgItemText(LvPageSetupDlg::kIdTop), "1");
        EXPECT_EQ(d.IsDlgButtonChecked(LvPageSetupDlg::kIdLandscape), static_cast<UINT>(BST_CHECKED));
        Click(d, LvPageSetupDlg::kIdPortrait);
        Click(d, IDCANCEL);
    });
    LvPageSetupDlg again;
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(vyk::mfc::CurrentPageSetup(), expected);
}

TEST_F(PageSetupDialog, ValuesPagesCannotBeLaidOutWithKeepTheDialogUp) {
    // The last case parses well but fails on width: Letter is 8.5 inches wide, and 4 + 4.1 leaves
    // 0.4.
    struct Case {
        std::string left, right;
        std::string message;
    } cases[] = {
        {"abc", "0.75", "Enter each margin in inches, as a number such as 0.75."},
        {"", "0.75", "Enter each margin in inches, as a number such as 0.75."},
        {"0.5x", "0.75", "Enter each margin in inches, as a number such as 0.75."},
        {"-0.25", "0.75", "The margins cannot be negative."},
        {"4", "4.1", "The margins leave less than half an inch of the page to print on."},
    };
    for (const Case& c : cases) {
        host.AnswerMessageBox(IDOK);
        int shown = 0;
        // Capturing by reference works because the script runs inside DoModal, while c and shown
        // are still in scope.
        host.WhenShownModally("LvPageSetupDlg", [&](forms::Form& form) {
            CDialog& d = *CDialog::FromForm(form);
            ++shown;
            Type(d, LvPageSetupDlg::kIdLeft, c.left);
            Type(d, LvPageSetupDlg::kIdRight, c.right);
            Click(d, IDOK);
            // Ending a dialog hides its form, so a visible form means OK was refused. Cancel then
            // lets DoModal return.
            EXPECT_TRUE(form.Visible()) << c.left << " " << c.right;
            Click(d, IDCANCEL);
        });
        // The cases share one host and its list of message boxes grows, so each case counts from
        // where the last one stopped.
        const std::size_t before = host.MessageBoxes().size();
        LvPageSetupDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, 1);
        ASSERT_EQ(host.MessageBoxes().size(), before + 1) << c.left;
        EXPECT_EQ(host.MessageBoxes().back().Prompt, c.message);
        EXPECT_EQ(vyk::mfc::CurrentPageSetup(), vyk::mfc::PageSetup{});
    }
}

} // namespace
