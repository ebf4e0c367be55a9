// The application base: the program's control manager makes the hosted controls while the
// application lives, and the about command shows the about box.
#include "platform/lumviewer/control.h"
#include "platform/lumviewer/framekit.h"

#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

namespace {

// Counts what it is asked to make and refuses when told to; else makes it as the framework does.
struct CountingManager : COccManager {
    int asked = 0;
    bool refuse = false;
    CWnd* CreateControl(const std::string& clsid, CWnd* pParent, DWORD dwStyle, const RECT& rect, UINT nID,
                        vyk::com::ComPtr<IDispatch>& dispatch) override {
        // Counts refusals too, so the test can tell a refused request from one that never arrived.
        ++asked;
        return refuse ? nullptr : COccManager::CreateControl(clsid, pParent, dwStyle, rect, nID, dispatch);
    }
};

class TestApp : public LvApplication {
public:
    explicit TestApp(COccManager* manager) : m_manager(manager) {}
    // A null manager makes InitInstance leave the framework's own in place.
    COccManager* GetOccManager() override { return m_manager; }
    // The base class answers FALSE, which would make InitInstance fail.
    BOOL InitDocTemplates() override { return TRUE; }

private:
    COccManager* m_manager;
};

class Framekit : public vyktest::MachineFolderTest {
protected:
    // The class id must be registered before MakeControl asks for it.
    Framekit() { vyk::lumviewer::RegisterViewerControl(); }
    // A control made in a plain parent window, as a view would.
    bool MakeControl() {
        WNDCLASS wc{};
        wc.lpszClassName = "FramekitTestParent";
        AfxRegisterClass(&wc);
        CWnd parent;
        if (!parent.CreateEx(0, "FramekitTestParent", u"", WS_CHILD, RECT{0, 0, 100, 100}, nullptr, 1)) return false;
        // Control and parent are locals, so each call makes a new control and drops it on return;
        // only the success is reported.
        COleControlWnd control;
        return control.CreateControl(vyk::lumviewer::kViewerClsid, nullptr, WS_CHILD, RECT{0, 0, 100, 100}, &parent, 1000) != FALSE;
    }
    // Declared before runtime, which is built from it, and so destroyed after it.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
};

TEST_F(Framekit, TheProgramsControlManagerMakesTheControlsWhileTheApplicationLives) {
    // Declared outside the block because the application holds only a pointer to it, and the count
    // is read after the application is gone.
    CountingManager manager;
    {
        TestApp app(&manager);
        app.m_pszAppName = "Test";
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(MakeControl());
        EXPECT_EQ(manager.asked, 1);
        manager.refuse = true;
        EXPECT_FALSE(MakeControl()) << "a manager that refuses leaves the control unmade";
        EXPECT_EQ(manager.asked, 2);
    }
    EXPECT_TRUE(MakeControl()) << "the framework's own manager again once the application is gone";
    // Still 2: the control just made did not come from this manager.
    EXPECT_EQ(manager.asked, 2);
    {
        TestApp plain(nullptr);
        plain.m_pszAppName = "Test";
        ASSERT_TRUE(plain.InitInstance());
        EXPECT_TRUE(MakeControl());
    }
}

TEST_F(Framekit, TheAboutCommandShowsTheAboutBox) {
    TestApp app(nullptr);
    app.m_pszAppName = "Ombrel";
    ASSERT_TRUE(app.InitInstance());
    bool shown = false;
    // Set up before the command, because OnCmdMsg returns only after the modal box has closed.
    host.WhenShownModally("LvAboutBox", [&](forms::Form& form) {
        shown = true;
        CDialog* d = CDialog::FromForm(form);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(form.Caption(), "About Ombrel");
        EXPECT_EQ(d->GetDlgItemText(LvAboutBox::kIdName), "Ombrel");
        // Closes the box through its OK button, so DoModal can return.
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
    });
    EXPECT_TRUE(app.OnCmdMsg(ID_APP_ABOUT, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(shown);
    // The hook hands over ownership, so the pointer frees this second box, which is not shown.
    std::unique_ptr<CDialog> about(app.OnNewAboutDlg());
    EXPECT_NE(dynamic_cast<LvAboutBox*>(about.get()), nullptr);
}

} // namespace
