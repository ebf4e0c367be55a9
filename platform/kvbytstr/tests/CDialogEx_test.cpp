// Tests of kvbytstr's dialog bases: help ids, right-to-left mirroring, sheet validation, file dialog, clipboard.
#include "platform/kvbytstr/CDialogEx.h"
#include "platform/kvbytstr/system.h"

#include "platform/forms/Clipboard.h"
#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

namespace {

// Plays the user for the dialog classes: a test queues a callback for a dialog class on the
// scripted host, and DoModal hands it the live form, where it reads controls, clicks buttons or
// ends the dialog. The fixture registers one template under a left-to-right and a right-to-left
// module, so a difference in layout can only come from the module. The default resource module and
// the bidi setting outlive a single test, so teardown puts both back.
constexpr UINT kTemplate = 410;
constexpr int kEdit = 1201;

class CHelpDialog : public CDialogEx {
    DECLARE_DYNAMIC(CHelpDialog)
public:
    CHelpDialog() : CDialogEx(kTemplate) {}
    // The table holds pairs of control id and help id, closed by a pair of zeros; here control
    // 1201 maps to help id 5000. It is static because the returned pointer must outlive the call.
    const DWORD* GetHelpIDs() const override {
        static const DWORD ids[] = {kEdit, 5000, 0, 0};
        return ids;
    }
};
IMPLEMENT_DYNAMIC(CHelpDialog, CDialogEx)

class CCheckedPage : public CPropertyPageExtKV {
public:
    CCheckedPage() : CPropertyPageExtKV(kTemplate) {}
    // Counts each call, so a test can tell how often the sheet asked this page.
    BOOL Validate() override {
        ++m_asked;
        return m_accept;
    }
    int m_asked = 0;
    BOOL m_accept = TRUE;
};

class CExtSheet : public CPropertySheetExtKV {
    DECLARE_DYNAMIC(CExtSheet)
public:
    CExtSheet() : CPropertySheetExtKV(0) {}
};
IMPLEMENT_DYNAMIC(CExtSheet, CPropertySheetExtKV)

class KvbytstrDialogs : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        m_ltr = vyk::mfc::RegisterResourceModule("ltr");
        m_rtl = vyk::mfc::RegisterResourceModule("rtl");
        vyk::mfc::SetModuleRightToLeft(m_rtl, true);
        vyk::mfc::DialogTemplate t;
        t.size = CSize{200, 100};
        t.items = {{kEdit, vyk::mfc::ControlKind::Edit, "", CRect(10, 10, 60, 30), 0},
                   {IDOK, vyk::mfc::ControlKind::DefPushButton, "OK", CRect(120, 60, 190, 80), 0}};
        vyk::mfc::RegisterDialogTemplate(m_ltr, kTemplate, t);
        vyk::mfc::RegisterDialogTemplate(m_rtl, kTemplate, t);
        m_previous = AfxGetResourceHandle();
        AfxSetResourceHandle(m_ltr);
    }
    void TearDown() override {
        // The default goes back first, so that it does not name a module that the lines below
        // unregister.
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterDialogTemplate(m_ltr, kTemplate);
        vyk::mfc::UnregisterDialogTemplate(m_rtl, kTemplate);
        vyk::mfc::UnregisterResourceModule(m_ltr);
        vyk::mfc::UnregisterResourceModule(m_rtl);
        // Undoes the SetBidiSystem override of the clipboard test, which would otherwise carry
        // over into later tests.
        vyk::kvbytstr::ResetBidiSystem();
    }
    // Must stay ahead of runtime_, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    forms::ScriptedHost host_;
    forms::ScopedRuntime runtime_{host_};
    HINSTANCE m_ltr = nullptr, m_rtl = nullptr, m_previous = nullptr;
};

TEST_F(KvbytstrDialogs, RightToLeftResourcesMirrorTheControls) {
    CRect ltrEdit, rtlEdit;
    auto grab = [](CRect& out) {
        return [&out](forms::Form& form) {
            CDialog* d = CDialog::FromForm(form);
            out = d->GetDlgItem(kEdit)->GetWindowRect();
            d->EndDialog(IDOK);
        };
    };
    // Both callbacks wait under one class name and are used in order: the first measures dialog a,
    // the second dialog b.
    host_.WhenShownModally("CHelpDialog", grab(ltrEdit));
    host_.WhenShownModally("CHelpDialog", grab(rtlEdit));
    CHelpDialog a, b;
    EXPECT_EQ(a.DoModal(nullptr), IDOK);
    EXPECT_EQ(a.GetResourceModule(), m_ltr);
    EXPECT_EQ(b.DoModal(m_rtl), IDOK);
    EXPECT_EQ(ltrEdit, CRect(10, 10, 60, 30));
    // The new left edge is 200 - 60 = 140 and the new right edge 200 - 10 = 190; the width of 50
    // and the vertical edges stay.
    EXPECT_EQ(rtlEdit, CRect(140, 10, 190, 30));  // mirrored in the 200-pixel dialog
}

TEST_F(KvbytstrDialogs, HelpOnAControlOpensItsHelpId) {
    CHelpDialog dlg;
    host_.WhenShownModally("CHelpDialog", [](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        HELPINFO info;
        info.iCtrlId = kEdit;
        EXPECT_TRUE(d->OnHelpInfo(&info));
        info.iCtrlId = IDOK;  // no help id and no context: not handled
        EXPECT_FALSE(d->OnHelpInfo(&info));
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(host_.HelpRequests().size(), 1u);
    EXPECT_EQ(host_.HelpRequests()[0].second, 5000);
}

TEST_F(KvbytstrDialogs, SheetAcceptsOnlyWhenEveryPageValidates) {
    CExtSheet sheet;
    CCheckedPage first, second;
    second.m_accept = FALSE;
    sheet.AddPageEx(&first);
    sheet.AddPageEx(&second);
    host_.WhenShownModally("CExtSheet", [&](forms::Form& form) {
        CDialog* d = CDialog::FromForm(form);
        // The second page refuses, so OK leaves the sheet open and the callback can go on to click
        // again.
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
        EXPECT_TRUE(form.Visible());
        EXPECT_EQ(second.m_asked, 1);
        second.m_accept = TRUE;
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.m_asked, 2);
}

TEST_F(KvbytstrDialogs, FileDialogAsksTheHostAndRefusesAnInvalidStartName) {
    host_.AnswerDialog(forms::DialogAnswer::File("/tmp/trace.log"));
    CFileDialogEx open(TRUE, "log", "old.log", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, "Logs (*.log)|*.log|All|*.*||");
    open.m_ofn.lpstrTitle = "Choose";
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "/tmp/trace.log");
    EXPECT_EQ(open.GetFileName(), "trace.log");
    ASSERT_EQ(host_.Dialogs().size(), 1u);
    EXPECT_EQ(host_.Dialogs()[0].Title, "Choose");
    EXPECT_EQ(host_.Dialogs()[0].FileName, "old.log");
    EXPECT_EQ(host_.Dialogs()[0].Filter, "Logs (*.log)|*.log|All|*.*");
    EXPECT_EQ(host_.Dialogs()[0].Kind, forms::DialogKind::Open);

    CFileDialogEx bad(TRUE, "log", "a|b?.log");
    EXPECT_EQ(bad.DoModal(), IDCANCEL);
    EXPECT_EQ(bad.CommDlgExtendedError(), FNERR_INVALIDFILENAME);
    EXPECT_EQ(host_.Dialogs().size(), 1u);  // never shown
}

TEST_F(KvbytstrDialogs, ClipboardBidiAndFont) {
    EXPECT_TRUE(CopyStringToClipboard(nullptr, 1, u"\u05D0bc", 2));
    // The length counts UTF-16 units, so 2 takes the Hebrew letter and b but not c. The literal is
    // split because b is a hex digit and would extend the \x90 escape.
    EXPECT_EQ(Clipboard.GetText(), "\xD7\x90" "b");
    EXPECT_FALSE(CopyStringToClipboard(nullptr, 2, u"x", 1));
    EXPECT_FALSE(CopyStringToClipboard(nullptr, 1, nullptr, 0));
    EXPECT_TRUE(IsBIDIWindows());  // the machine's code page is Hebrew
    vyk::kvbytstr::SetBidiSystem(false);
    EXPECT_FALSE(IsBIDIWindows());
    forms::StdFont font;
    // Changed first, so that equality with a fresh StdFont proves the call overwrote the old
    // contents.
    font.Name = "x";
    GetDefaultGUIFont(&font, 0);
    EXPECT_EQ(font, forms::StdFont{});
}

} // namespace
