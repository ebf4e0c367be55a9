// Tests of the dialog classes over the form runtime: modal results, commands, data exchange, sheets.
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/module.h"

#include "platform/forms/CommandButton.h"
#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

namespace {

// Runs dialogs and property sheets modally against a scripted host. Each test registers a callback
// under the dialog's class name; DoModal then hands it the form, and the callback plays the
// person's clicks, keys and focus changes. The fixture first registers a resource module and a
// five-item template and makes that module the default, because the dialogs name their template by
// number alone. Outcomes are checked partly inside the callback, while the windows exist, and
// partly after DoModal returns.
constexpr UINT kTemplate = 300;
constexpr int kName = 1001;
constexpr int kFlag = 1002;
constexpr int kApply = 1003;

class CNameDialog : public CDialog {
    DECLARE_DYNAMIC(CNameDialog)
public:
    CNameDialog() : CDialog(kTemplate) {}
    CStringA m_name = "start";
    int m_flag = 1;
    int m_applied = 0;
    // Makes the exchange fail on saving only, so the dialog still opens normally and OK is what
    // gets refused.
    BOOL m_refuse = FALSE;
    BOOL m_initRan = FALSE;

    BOOL OnInitDialog() override {
        m_initRan = TRUE;
        // The base version runs the exchange that loads m_name and m_flag into the controls.
        return CDialog::OnInitDialog();
    }
    void OnApplyClicked() { ++m_applied; }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kName, m_name);
        DDX_Check(pDX, kFlag, m_flag);
        // The two exchanges above have already run by now, so a refused save can still have
        // changed m_name and m_flag.
        if (pDX->m_bSaveAndValidate && m_refuse) pDX->Fail();
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(CNameDialog, CDialog)
BEGIN_MESSAGE_MAP(CNameDialog, CDialog)
    ON_BN_CLICKED(kApply, OnApplyClicked)
END_MESSAGE_MAP()

class DialogTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        m_module = vyk::mfc::RegisterResourceModule("dlgtest");
        // The earlier default is kept so that TearDown can put it back for other tests.
        m_previous = AfxGetResourceHandle();
        AfxSetResourceHandle(m_module);
        vyk::mfc::DialogTemplate t;
        t.caption = "Name";
        t.items = {{kName, vyk::mfc::ControlKind::Edit, "", {10, 10, 100, 30}, 0},
                   {kFlag, vyk::mfc::ControlKind::CheckBox, "Flag", {10, 40, 100, 60}, 0},
                   {kApply, vyk::mfc::ControlKind::PushButton, "Apply", {10, 70, 60, 90}, 0},
                   {IDOK, vyk::mfc::ControlKind::DefPushButton, "OK", {70, 70, 120, 90}, 0},
                   {IDCANCEL, vyk::mfc::ControlKind::PushButton, "Cancel", {130, 70, 180, 90}, 0}};
        vyk::mfc::RegisterDialogTemplate(m_module, kTemplate, t);
    }
    // The template is removed while its module handle is still valid, and the default handle is
    // restored before the module is forgotten.
    void TearDown() override {
        vyk::mfc::UnregisterDialogTemplate(m_module, kTemplate);
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterResourceModule(m_module);
    }
    // host_ must stay declared before runtime_: members are built in declaration order and
    // runtime_ is given host_, and destruction runs the other way round.
    forms::ScriptedHost host_;
    forms::ScopedRuntime runtime_{host_};
    HINSTANCE m_module = nullptr, m_previous = nullptr;
};

TEST_F(DialogTest, OkExchangesDataAndReturnsIdok) {
    CNameDialog dlg;
    host_.WhenShownModally("CNameDialog", [](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetDlgItemText(kName), "start");  // OnInitDialog filled the controls
        EXPECT_EQ(d->IsDlgButtonChecked(kFlag), 1u);
        EXPECT_EQ(form.Caption(), "Name");
        d->SetDlgItemText(kName, "typed");
        // m_flag starts at 1, so one click leaves the box unticked and OK stores 0.
        d->GetDlgItem(kFlag)->GetControl()->UserClick();  // a person unticks it
        // Two clicks must reach OnApplyClicked through the message map, giving m_applied 2.
        d->GetDlgItem(kApply)->GetControl()->UserClick();
        d->GetDlgItem(kApply)->GetControl()->UserClick();
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.m_initRan);
    EXPECT_EQ(dlg.m_name, "typed");
    EXPECT_EQ(dlg.m_flag, 0);
    EXPECT_EQ(dlg.m_applied, 2);
    EXPECT_EQ(dlg.GetDlgItem(kName), nullptr);  // the window is gone after DoModal
    EXPECT_TRUE(host_.AllUsed());
}

TEST_F(DialogTest, FailedValidationKeepsTheDialogAndEscapeCancels) {
    CNameDialog dlg;
    dlg.m_refuse = TRUE;
    host_.WhenShownModally("CNameDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
        EXPECT_TRUE(form.Visible());  // OnOK refused to end
        // Escape goes to the edit control, not to the Cancel button, so the dialog itself has to
        // turn the key into a cancel.
        d->GetDlgItem(kName)->GetControl()->UserKeyDown(vbKeyEscape);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ClosingTheWindowIsCancel) {
    CNameDialog dlg;
    // No button is clicked here; closing the form alone must give IDCANCEL.
    host_.WhenShownModally("CNameDialog", [](forms::Form& form) { form.UserClose(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_name, "start");  // nothing exchanged back
}

// Owner-drawn buttons: one that leaves its focus messages to the default processing, one that
// takes them and drops them.
constexpr UINT kFacesTemplate = 301;
constexpr int kPlainFace = 1010;
constexpr int kMuteFace = 1011;

class CFaceButton : public CButton {
public:
    UINT m_drawnState = 0;
    // Keeps the state word and draws nothing, so the test can read which flags DrawOwnerItem
    // passed.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override { m_drawnState = lpDrawItemStruct->itemState; }
};

class CMuteFaceButton : public CFaceButton {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Returning before the base call keeps the button's default focus processing from noting
        // the change, while other messages pass through as usual.
        if (message == WM_SETFOCUS || message == WM_KILLFOCUS) return 0;
        return CFaceButton::WindowProc(message, wParam, lParam);
    }
};

class CFacesDialog : public CDialog {
    DECLARE_DYNAMIC(CFacesDialog)
public:
    CFacesDialog() : CDialog(kFacesTemplate) {}
    CFaceButton m_plain;
    CMuteFaceButton m_mute;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // From here on the members stand in for the template's two buttons, so their DrawItem and
        // WindowProc overrides take effect.
        m_plain.SubclassDlgItem(kPlainFace, this);
        m_mute.SubclassDlgItem(kMuteFace, this);
        return TRUE;
    }
};
IMPLEMENT_DYNAMIC(CFacesDialog, CDialog)

// The window system says the button has the focus in every draw here; the face is drawn focused
// only while the button's own focus processing has noted it.
TEST_F(DialogTest, AnOwnerDrawnFaceShowsTheFocusOnlyWhenItsButtonKeepsTheFocusMessages) {
    vyk::mfc::DialogTemplate t;
    t.caption = "Faces";
    t.items = {{kPlainFace, vyk::mfc::ControlKind::PushButton, "1", {10, 10, 40, 30}, 0, BS_OWNERDRAW},
               {kMuteFace, vyk::mfc::ControlKind::PushButton, "2", {50, 10, 80, 30}, 0, BS_OWNERDRAW},
               {IDCANCEL, vyk::mfc::ControlKind::PushButton, "Cancel", {90, 10, 140, 30}, 0}};
    vyk::mfc::RegisterDialogTemplate(m_module, kFacesTemplate, t);
    CFacesDialog dlg;
    // Asks for one draw and reports whether it carried ODS_FOCUS. The size must be positive, since
    // DrawOwnerItem skips empty requests, and m_drawnState is cleared first so that an earlier
    // draw cannot be mistaken for this one.
    auto drawn = [&](CFaceButton& face) {
        forms::DrawItemRequest request;
        request.width = 30;
        request.height = 20;
        request.focus = true;
        face.m_drawnState = 0;
        vyk::mfc::DrawOwnerItem(face, request);
        return (face.m_drawnState & ODS_FOCUS) != 0;
    };
    // Each flag starts at the opposite of its expected value, so the test fails if the callback
    // never runs.
    bool plainBefore = true, plainFocused = false, plainAfter = true, muteFocused = true;
    host_.WhenShownModally("CFacesDialog", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        plainBefore = drawn(dlg.m_plain);
        d->GetDlgItem(kPlainFace)->GetControl()->FocusByPerson();
        plainFocused = drawn(dlg.m_plain);
        // One focus move serves two checks: the plain button loses the focus and the mute one
        // gains it.
        d->GetDlgItem(kMuteFace)->GetControl()->FocusByPerson();
        plainAfter = drawn(dlg.m_plain);
        muteFocused = drawn(dlg.m_mute);
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // TearDown removes only kTemplate, so this second template is unregistered here.
    vyk::mfc::UnregisterDialogTemplate(m_module, kFacesTemplate);
    EXPECT_FALSE(plainBefore) << "a button that never had the focus is drawn focused";
    EXPECT_TRUE(plainFocused) << "the focused button is not drawn focused";
    EXPECT_FALSE(plainAfter) << "the button that lost the focus is still drawn focused";
    EXPECT_FALSE(muteFocused) << "a button that drops its focus messages is drawn focused";
}

TEST_F(DialogTest, MissingTemplateFails) {
    // No template is registered under 999, and DoModal reports that as -1, which is not a button
    // id.
    CDialog dlg(999);
    EXPECT_EQ(dlg.DoModal(), -1);
}

class CCountingPage : public CPropertyPage {
public:
    explicit CCountingPage(BOOL refuse) : CPropertyPage(kTemplate), m_refuse(refuse) {}
    // A refusing page answers FALSE without calling the base, so the sheet may not leave or apply
    // it.
    BOOL OnKillActive() override { return m_refuse ? FALSE : CPropertyPage::OnKillActive(); }
    BOOL OnApply() override {
        ++m_applied;
        return CPropertyPage::OnApply();
    }
    int m_applied = 0;
    BOOL m_refuse;
};

class CTestSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CTestSheet)
};
IMPLEMENT_DYNAMIC(CTestSheet, CPropertySheet)

TEST_F(DialogTest, SheetMakesPagesWhenActivatedAndAppliesTheMadeOnes) {
    CTestSheet sheet;
    // The three pages share one template, yet each makes its own windows, at its own time.
    CCountingPage first(FALSE), second(FALSE), third(FALSE);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    host_.WhenShownModally("CTestSheet", [&](forms::Form& form) {
        EXPECT_TRUE(first.IsCreated());
        EXPECT_FALSE(second.IsCreated());
        // Page indexes start at 0, so 1 is the second page. Activating it is what creates its
        // window.
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_TRUE(second.IsCreated());
        EXPECT_NE(second.GetDlgItem(kName), nullptr);
        CDialog::FromForm(form)->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.m_applied, 1);
    EXPECT_EQ(second.m_applied, 1);
    EXPECT_EQ(third.m_applied, 0);  // never shown, never applied
}

TEST_F(DialogTest, RefusingPageKeepsTheSheetOpen) {
    CTestSheet sheet;
    CCountingPage page(TRUE);
    sheet.AddPage(&page);
    host_.WhenShownModally("CTestSheet", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        // OK asks the page through OnKillActive first; its FALSE stops the sheet before OnApply,
        // so m_applied stays 0.
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(page.m_applied, 0);
        // The page still refuses, so this also shows that Cancel does not need its consent.
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

} // namespace
