// Every window of the companion deliverables as a person meets it, drawn by the Qt renderer on a
// private display with a window manager: the schedule manager's dialogs, the mail wizard's pages
// and its attachment dialog, the message box that can be told not to come again, the Sprelli and
// Excel add-ins' connection dialogs and Excel's destination dialog, the chart viewer's page setup
// and about box. Each is opened the way its caller opens it, over a window of the calling program,
// and must be laid out inside its window (controls inside their containers, clear of their
// siblings, captions fitting at the real font), its client area the template's size, centred over
// the window it stands over, transient for that window and modal in the window system. A
// screenshot of each goes to build/<preset>/gui/forms/.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addins/common/tests/desktop_fixture.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/DrawnWindow.h"
#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/module.h"
#include "platform/forms/ListView.h"
#include "platform/forms/MessageLoop.h"
#include "platform/qtui/QtHost.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/taskscheduler/at_store.h"
#include "platform/taskscheduler/task_store.h"
#include "platform/testing/form_layouts.h"
#include "platform/testing/x_display.h"
#include "platform/xlcall/xll_host.h"
#include "services/kvtsched/CJobListDlg.h"
#include "services/kvtsched/CSchedulerDialogs.h"
#include "support/kvtrace/MaybeMessageBox.h"
#include "support/kvview/CFileWnd.h"
#include "viewer/ombrel/Ombrel.h"

// Qt's session-bus thread (its accessibility and theme look-ups, answered "disabled" here) may
// still hold its connection data when the process ends; those allocations are Qt's own and made
// inside Qt, so they are not counted as this program's leaks. Leaks from the project's code have the
// project's frames in their stacks and are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6DBus.so\nleak:libQt6Core.so\n"; }

namespace {

using namespace std::chrono_literals;
using namespace vyk::kvtsched;
using vyk::office::Ref;

std::unique_ptr<vyktest::Desktop> g_desktop;

// The window of the program the dialogs are opened from.
class CallerWindow : public forms::Form {
public:
    CallerWindow() : Form("frmCaller") {
        SetCaption("Caller");
        Move(1500, 1200, 10500, 8250);
    }
};

// What xprop says of a window's property, or empty.
std::string WindowProperty(WId window, const char* property) {
    std::string out;
    vyktest::RunBounded({"xprop", "-id", std::to_string(window), property}, &out, 5s);
    return out;
}

class ComponentWindows : public addintest::DesktopRequestTest {
public:
    static void SetUpTestSuite() { g_desktop = std::make_unique<vyktest::Desktop>("component_windows_tests"); }
    static void TearDownTestSuite() { g_desktop.reset(); }

    void SetUp() override {
        DesktopRequestTest::SetUp();
        forms::SetRenderer(&renderer);
        caller.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(caller), 10000));
    }
    void TearDown() override {
        caller.Unload();
        renderer.Sync();
        forms::SetRenderer(nullptr);
        DesktopRequestTest::TearDown();
    }

    static void RegisterLibrary(const char* path) {
        void* library = dlopen(path, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto fn = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(fn, nullptr);
        ASSERT_EQ(fn(), 0);
    }

    // The faults of a dialog that is up: its layout, its size against its template's, where it
    // stands and how the window system holds it. over: the window it must stand over (null: the
    // screen's centre, no owner).
    std::string CheckShown(forms::Form& form, const std::string& shot, forms::Form* over) {
        vyktest::FormLayoutCheck check(renderer);
        check.listColumns = true;
        std::string faults = check.Check(form, shot);
        QWidget* window = renderer.WindowOf(form);
        if (window == nullptr) return faults;
        std::ostringstream out;
        if (CDialog* dialog = CDialog::FromForm(form); dialog != nullptr && !dynamic_cast<CPropertySheet*>(dialog)) {
            const CSize size = dialog->GetWindowSize();
            if (window->width() != size.cx || window->height() != size.cy)
                out << shot << ": the client area is " << window->width() << "x" << window->height() << ", the template "
                    << size.cx << "x" << size.cy << "\n";
        }
        QPoint centre, overCentre;
        const auto centred = [&] {
            // Client areas, not frames: Qt learns a frame's extents from the window manager only some
            // time after the window maps (on a loaded machine, not at all while the test waits), and
            // a window manager may still move the owner by its title bar's height just after it
            // maps; so the centres may differ by up to a title bar in height.
            centre = window->geometry().center();
            overCentre = over != nullptr ? renderer.WindowOf(*over)->geometry().center() : window->screen()->geometry().center();
            return std::abs(centre.x() - overCentre.x()) <= 20 && std::abs(centre.y() - overCentre.y()) <= 32;
        };
        // The window manager frames and places both windows a moment after they map; on a loaded
        // machine that moment can be long.
        if (!QTest::qWaitFor(centred, 5000))
            out << shot << ": the window's centre is at " << centre.x() << "," << centre.y() << ", not over "
                << overCentre.x() << "," << overCentre.y() << "\n";
        // A title bar from the window manager, as the program's own dialogs have: the top of the
        // frame it puts around the window (left, right, top, bottom).
        const std::string extents = WindowProperty(window->winId(), "_NET_FRAME_EXTENTS");
        int left = 0, right = 0, top = 0, bottom = 0;
        const size_t equals = extents.find('=');
        if (equals == std::string::npos ||
            std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4 || top < 15)
            out << shot << ": no title bar from the window manager: " << extents;
        const std::string state = WindowProperty(window->winId(), "_NET_WM_STATE");
        if (state.find("_NET_WM_STATE_MODAL") == std::string::npos) out << shot << ": not modal in the window system: " << state;
        if (over != nullptr) {
            const std::string transient = WindowProperty(window->winId(), "WM_TRANSIENT_FOR");
            char owner[32];
            std::snprintf(owner, sizeof owner, "0x%llx", static_cast<unsigned long long>(renderer.WindowOf(*over)->winId()));
            if (transient.find(owner) == std::string::npos)
                out << shot << ": not transient for its owner (" << owner << "): " << transient;
        }
        return faults + out.str();
    }

    // Closes a dialog as the person's Cancel does.
    static void Cancel(forms::Form& form) {
        if (CDialog* dialog = CDialog::FromForm(form)) dialog->OnCmdMsg(IDCANCEL);
        else form.Hide();
    }

    // Checks the form of this name when it is next shown modally, then closes it.
    void CheckWhenShown(const std::string& formName, std::string& faults, forms::Form* over,
                        const std::string& shot = "") {
        host_.WhenShownModally(formName, [this, &faults, over, shot, formName](forms::Form& form) {
            faults += CheckShown(form, shot.empty() ? formName : shot, over);
            Cancel(form);
        });
    }

    using DesktopRequestTest::host_;
    using DesktopRequestTest::machine_;
    using DesktopRequestTest::Request;
    using StandInTest::Register;
    using StandInTest::Start;
    qtui::QtRenderer renderer;
    CallerWindow caller;
};

// The schedule manager as the report program calls it.
vyk::com::Object ScheduleManager() {
    ComponentWindows::RegisterLibrary(KVTSCHED_LIBRARY);
    return vyk::com::CreateObject("Kvtsched.Scheduler");
}

// A machine whose jobs live in the AT service only.
void WithoutTaskScheduler() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\vyk\\Task Scheduler", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
}

// A weekly job added through the objects, as the report program adds one.
void AddWeeklyJob(vyk::com::Object& manager, const std::string& command) {
    vyk::com::Object task = vyk::com::Object::FromVariant(manager.Call("Add"));
    task.Let("CommandLine", command);
    ASSERT_FALSE(::CBool(task.Call("Apply")));
    vyk::com::Object trigger = vyk::com::Object::FromVariant(task.Call("Add"));
    for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{
             {"StartHour", 13}, {"StartMinute", 5}, {"TriggerType", 2}, {"DaysOfTheWeek", 1 | 4 | 16}})
        trigger.Let(name, value);
    ASSERT_FALSE(::CBool(trigger.Call("Apply")));
    ASSERT_FALSE(::CBool(task.Call("Apply")));
}

// The schedule manager on a machine whose one job, weekly, lives in the AT service.
vyk::com::Object ManagerWithOneAtJob() {
    WithoutTaskScheduler();
    vyk::com::Object manager = ScheduleManager();
    AddWeeklyJob(manager, "/opt/vyk/vykbv \"SCH/n report/v S1\"");
    return manager;
}

// The widget of the first window of the dialog that draws itself (a window of a registered
// class), or null.
QWidget* DrawnWindowOf(qtui::QtRenderer& renderer, CDialog& dialog) {
    for (forms::Control* c : dialog.GetForm()->Controls())
        if (dynamic_cast<forms::DrawnWindow*>(c) != nullptr) return renderer.WidgetOf(*c);
    return nullptr;
}

// How many pixels of the widget's picture on the screen are dark (its frame and arrows).
int DarkPixelsOnScreen(QWidget* w) {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), w->width(), w->height()).toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
    return dark;
}

constexpr UINT kViewerHostTemplate = 4711;

// An outside program's window that shows a report while it is written: the file viewer window over
// most of it, Close below it.
class ReportViewerHost : public CDialog {
    DECLARE_DYNAMIC(ReportViewerHost)

public:
    explicit ReportViewerHost(std::u16string path) : CDialog(kViewerHostTemplate), path_(std::move(path)) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        viewer = std::make_unique<CFileWnd>(TRUE);
        if (!viewer->Create(u"view", WS_CHILD | WS_VISIBLE, RECT{10, 10, 430, 200}, this, 100)) return FALSE;
        viewer->OpenFile(path_.c_str(), nullptr);
        viewer->SetFileIsComplete(TRUE);
        return TRUE;
    }
    std::unique_ptr<CFileWnd> viewer;

private:
    std::u16string path_;
};
IMPLEMENT_DYNAMIC(ReportViewerHost, CDialog)

// Shows a report of forty numbered lines in the viewer's host, modally, its menu texts and its
// template in the host's own resources; returns when it is closed. The report is written in the
// test's own folder: a shared one would be rewritten by another copy of the program at once.
void ShowReportViewer(const std::filesystem::path& folder) {
    const HINSTANCE module =
        vyk::mfc::RegisterResourceModule("viewerhost", {{33466, u"Copy"}, {33467, u"Clear"}, {33468, u"Select all"}});
    vyk::mfc::DialogTemplate host;
    host.caption = "Report";
    host.size = CSize{440, 250};
    host.items = {vyk::mfc::DialogItem{IDOK, vyk::mfc::ControlKind::DefPushButton, "Close", CRect(340, 215, 430, 239), 0}};
    vyk::mfc::RegisterDialogTemplate(module, kViewerHostTemplate, host);
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    const std::filesystem::path file = folder / "report-viewer.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 1; i <= 40; ++i) {
            const std::string line = "Report line " + std::to_string(i) + ": customer " + std::to_string(1000 + i) + "\r\n";
            for (char c : line) out << c << '\0';
        }
    }
    const std::string path = file.string();
    ReportViewerHost dialog(std::u16string(path.begin(), path.end()));
    dialog.DoModal();
    AfxSetResourceHandle(previous);
    vyk::mfc::UnregisterResourceModule(module);
}

struct WindowCase {
    const char* name;
    // Opens the case's windows as their caller does, each checked when it is shown.
    std::function<void(ComponentWindows&, std::string& faults)> open;
};

void OpenSchedulerControl(ComponentWindows& t, std::string& faults) {
    vyk::com::Object manager = ScheduleManager();
    t.CheckWhenShown("CSchedulerControlDialog", faults, &t.caller);
    manager.Call("Control");
}

void OpenJobsList(ComponentWindows& t, std::string& faults, bool atService) {
    if (atService) WithoutTaskScheduler();
    vyk::com::Object manager = ScheduleManager();
    AddWeeklyJob(manager, "/opt/vyk/vykbv \"SCH/n report/v S1\"");
    // A job that has run shows its date and time, the widest of its cells.
    if (!atService) {
        const std::vector<std::string> names = vyk::tasksched::EnumWorkItems();
        ASSERT_EQ(names.size(), 1u);
        vyk::tasksched::WorkItem ran;
        ASSERT_TRUE(vyk::tasksched::LoadWorkItem(names[0], ran));
        ran.lastRun = vyk::tasksched::RunTime(vyk::tasksched::Minute{2026, 12, 28, 23, 57}, 48, 0);
        ran.exitCode = 259;
        ASSERT_TRUE(vyk::tasksched::SaveWorkItem(ran));
    }
    t.CheckWhenShown("CJobListDlg", faults, &t.caller, atService ? "CJobListDlg-AT" : "CJobListDlg-TaskScheduler");
    manager.Call("View");
}

void OpenAtJob(ComponentWindows& t, std::string& faults) {
    vyk::com::Object manager = ManagerWithOneAtJob();
    t.CheckWhenShown("CAtJobDialog", faults, &t.caller);
    manager.Call("Edit", 0);
}

// Whether a button draws its caption as a left-to-right paragraph reads it (the caption held in an
// explicit left-to-right embedding draws the same); the caption is put back.
bool ReadsLeftToRight(qtui::QtRenderer& renderer, forms::CommandButton& button) {
    const std::string caption = button.Caption();
    renderer.Sync();
    const QImage drawn = renderer.WidgetOf(button)->grab().toImage();
    button.SetCaption("\u202A" + caption + "\u202C");
    renderer.Sync();
    const QImage embedded = renderer.WidgetOf(button)->grab().toImage();
    button.SetCaption(caption);
    renderer.Sync();
    return drawn == embedded;
}

// Page by page (Next after each, the To field filled where it is asked for), with the attachment
// dialog from the attachments page. In a program that reads right to left the wizard, whose
// texts are English, still reads left to right: "< Back" points back, "Next >" on.
void OpenMailWizard(ComponentWindows& t, std::string& faults, Qt::LayoutDirection program) {
    ComponentWindows::RegisterLibrary(KVMAIL_LIBRARY);
    vyk::com::Object message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    QApplication::setLayoutDirection(program);
    struct Restore {
        ~Restore() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    int pages = 0;
    t.host_.WhenShownModally("CMessageWizard", [&](forms::Form& form) {
        for (int id : {0x3023, 0x3024}) {
            auto* button = dynamic_cast<forms::CommandButton*>(CDialog::FromForm(form)->GetDlgItem(id)->GetControl());
            if (button != nullptr && !ReadsLeftToRight(t.renderer, *button))
                faults += "the wizard's " + button->Caption() + " reads right to left\n";
        }
        // The attachment dialog stands over the wizard it is opened from.
        t.CheckWhenShown("CAddAttachmentDlg", faults, &form);
        auto* sheet = dynamic_cast<CPropertySheet*>(CDialog::FromForm(form));
        ASSERT_NE(sheet, nullptr);
        pages = sheet->GetPageCount();
        for (int page = 0; page < pages; ++page) {
            ASSERT_EQ(sheet->GetActiveIndex(), page);
            faults += t.CheckShown(form, std::string(program == Qt::RightToLeft ? "CMessageWizard-rtl-program-page" : "CMessageWizard-page") +
                                              std::to_string(page),
                                  &t.caller);
            CWnd* shown = sheet->GetActivePage();
            if (CWnd* to = shown->GetDlgItem(10230)) static_cast<forms::TextBox*>(to->GetControl())->UserType("anna@vyk.example");
            if (CWnd* add = shown->GetDlgItem(10218)) add->GetControl()->UserClick();
            if (page + 1 < pages) sheet->GetDlgItem(0x3024)->GetControl()->UserClick();
        }
        ComponentWindows::Cancel(form);
    });
    EXPECT_FALSE(::CBool(message.Call("Prompt")));
    EXPECT_EQ(pages, 4);
}

// The caller's resources give the box its button labels and an empty frame; the box lays itself
// out.
void OpenSuppressibleBox(ComponentWindows& t, std::string& faults) {
    const HINSTANCE module = vyk::mfc::RegisterResourceModule(
        "caller", {{32975, u"Cancel"}, {32976, u"Do not show this message again"}, {32978, u"No"}, {32979, u"OK"}, {32982, u"Yes"}});
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(module);
    vyk::mfc::RegisterDialogTemplate(module, IDD_MSGBOX, vyk::mfc::DialogTemplate{});
    t.CheckWhenShown("CMsgBox", faults, &t.caller);
    MaybeMessageBox("Report", "Overwrite", "The file already exists. Do you want to replace it with the report's new output?",
                    MB_YESNO, 0, false);
    AfxSetResourceHandle(previous);
    vyk::mfc::UnregisterResourceModule(module);
}

// Over the window the add-in's script names, which need not be the active one.
void OpenSprelliConnection(ComponentWindows& t, std::string& faults) {
    CallerWindow other;
    other.SetCaption("Other");
    other.Move(9000, 4500, 6000, 4500);
    other.Show();
    t.renderer.Sync();
    ComponentWindows::RegisterLibrary(KVSPRELLI_LIBRARY);
    vyk::com::Object client = vyk::com::CreateObject("VykWin.SprelliInterface");
    client.Let("ApplicationWindowHandle", static_cast<long>(vyk::windows::HandleToNumber(t.caller.hWnd())));
    t.CheckWhenShown("CConnectionDlg", faults, &t.caller);
    EXPECT_FALSE(::CBool(client.Call("Launch")));
    other.Unload();
}

// The Excel add-in's command from Excel's Data menu: its connection dialog over Excel's window,
// which shows the arrow while the dialog is up (Excel's own pointer says it is busy with the
// command), then, once the desktop program has answered, Excel's destination dialog.
void OpenExcelDialogs(ComponentWindows& t, std::string& faults) {
    t.Register(EXCEL_SERVER_LIBRARY);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\9.0\\Excel\\Options", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    void* addin = dlopen(KVEXCEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(addin, nullptr) << dlerror();
    auto install = reinterpret_cast<int (*)()>(dlsym(addin, "InstallKVEXCEL"));
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install(), 1);
    ComponentWindows::Request("SQL", "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID");
    Ref app = t.Start("Excel.Application");
    app.Get("Workbooks").Call("Add");
    app.Let("Visible", true);
    const HWND handle = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(app.Get("Hwnd"))));
    forms::Form* excel = nullptr;
    for (forms::Form* f : forms::MessageLoop::Get().Forms())
        if (f->hWndIfLoaded() == handle) excel = f;
    ASSERT_NE(excel, nullptr) << "Excel's window is no window of this process";
    t.renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.renderer.WindowOf(*excel), 10000));
    t.host_.WhenShownModally("ConnectionDialog", [&](forms::Form& form) {
        faults += t.CheckShown(form, "ConnectionDialog-Excel", excel);
        t.renderer.Sync();
        // The whole screen, for a person to see the dialog standing over Excel's window.
        const std::filesystem::path folder = vyktest::BuildDir() / "gui" / "forms";
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
            QString::fromStdString((folder / "ConnectionDialog-over-Excel.png").string()));
        const Qt::CursorShape shown = t.renderer.WindowOf(*excel)->cursor().shape();
        if (excel->MousePointer() != vbHourglass) faults += "Excel does not show that it is busy with the command\n";
        if (shown != Qt::ArrowCursor) faults += "the pointer over Excel's window is " + std::to_string(shown) + ", not the arrow\n";
    });
    t.host_.WhenShownModally("ExcelDialogBox", [&](forms::Form& form) {
        faults += t.CheckShown(form, "ExcelDialogBox", excel);
        dynamic_cast<forms::CommandButton*>(form.FindControl("Item7"))->SetValue(true);
    });
    auto* spreadsheet = vyk::xlcall::CurrentHost();
    ASSERT_NE(spreadsheet, nullptr);
    int result = -1;
    EXPECT_TRUE(spreadsheet->ChooseMenuCommand(10, "Data", "Retrieve Data with Vyk for Windows...", &result));
    EXPECT_EQ(result, 0) << "cancelled in the destination dialog";
    t.renderer.Sync();
    EXPECT_EQ(t.renderer.WindowOf(*excel)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(excel->MousePointer(), 0) << "Excel's pointer after the command";
    vyk::com::ResumeNext([&] { app.Let("DisplayAlerts", false); });
}

// The chart viewer's dialogs from its frame's commands: the frame is drawn by the viewer itself,
// not a window of its own here, so they stand in the screen's centre.
void OpenViewerDialog(ComponentWindows& t, std::string& faults, UINT command, const char* formName) {
    t.caller.Hide();
    t.renderer.Sync();
    ombrel::RegisterResources();
    LvOmbrel app;
    app.m_pszAppName = "Ombrel";
    app.SetCommandLine({(vyktest::SourceDir() / "viewer" / "ombrel" / "examples" / "museum.lum").string()});
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<LvMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    t.CheckWhenShown(formName, faults, nullptr);
    frame->SendMessage(WM_COMMAND, command, 0);
    frame->SendMessage(WM_CLOSE, 0, 0);
    app.ExitInstance();
}

// The viewer window inside its host: drawn, its rows' text on the screen.
void OpenReportViewer(ComponentWindows& t, std::string& faults) {
    t.host_.WhenShownModally("ReportViewerHost", [&](forms::Form& form) {
        faults += t.CheckShown(form, "ReportViewerHost", &t.caller);
        auto* dialog = dynamic_cast<ReportViewerHost*>(CDialog::FromForm(form));
        QWidget* viewer = dialog != nullptr ? DrawnWindowOf(t.renderer, *dialog) : nullptr;
        if (viewer == nullptr || !viewer->isVisible()) faults += "the file viewer window is not shown\n";
        else if (const int dark = DarkPixelsOnScreen(viewer); dark < 300)
            faults += "the file viewer window shows " + std::to_string(dark) + " dark pixels, not its rows of text\n";
        ComponentWindows::Cancel(form);
    });
    ShowReportViewer(t.machine_.Path());
}

const WindowCase kWindows[] = {
    {"SchedulerControl", OpenSchedulerControl},
    {"JobsListTaskScheduler", [](ComponentWindows& t, std::string& f) { OpenJobsList(t, f, false); }},
    {"JobsListAtService", [](ComponentWindows& t, std::string& f) { OpenJobsList(t, f, true); }},
    {"AtJob", OpenAtJob},
    {"MailWizard", [](ComponentWindows& t, std::string& f) { OpenMailWizard(t, f, Qt::LeftToRight); }},
    {"MailWizardInAHebrewProgram", [](ComponentWindows& t, std::string& f) { OpenMailWizard(t, f, Qt::RightToLeft); }},
    {"SuppressibleMessageBox", OpenSuppressibleBox},
    {"SprelliConnection", OpenSprelliConnection},
    {"ExcelConnectionAndDestination", OpenExcelDialogs},
    {"ViewerPageSetup", [](ComponentWindows& t, std::string& f) { OpenViewerDialog(t, f, ID_FILE_PAGE_SETUP, "LvPageSetupDlg"); }},
    {"ViewerAbout", [](ComponentWindows& t, std::string& f) { OpenViewerDialog(t, f, ID_APP_ABOUT, "LvAboutBox"); }},
    {"ReportViewer", OpenReportViewer},
};

class EveryWindow : public ComponentWindows, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindow, IsLaidOutOverItsOwnerAndModal) {
    std::string faults;
    GetParam().open(*this, faults);
    EXPECT_TRUE(host_.AllUsed()) << "a window of the case was not shown";
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Components, EveryWindow, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// A person at the desktop: the windows wait for real input through the X server (xdotool).
class PersonAtTheDesktop : public ComponentWindows {
public:
    void SetUp() override {
        ComponentWindows::SetUp();
        previous_ = forms::SetHost(&qtHost_);
    }
    void TearDown() override {
        forms::SetHost(previous_);
        ComponentWindows::TearDown();
    }

    // Steps run one after the other while the program's own loop waits for the person: each is
    // asked again every 100 ms until it says it is done. A step that is not done within two minutes,
    // a guard against hanging, ends the script and is named in Failed().
    void Script(std::vector<std::pair<std::string, std::function<bool()>>> steps) {
        auto state = std::make_shared<std::pair<std::size_t, std::chrono::steady_clock::time_point>>(
            0, std::chrono::steady_clock::now() + 2min);
        timer_ = std::make_unique<QTimer>();
        QTimer* timer = timer_.get();
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, state, steps] {
            if (state->first >= steps.size()) {
                timer->stop();
                return;
            }
            if (steps[state->first].second()) {
                ++state->first;
                state->second = std::chrono::steady_clock::now() + 2min;
            } else if (std::chrono::steady_clock::now() > state->second) {
                failed_ = steps[state->first].first;
                state->first = steps.size();
                // Nobody would answer the window now: it is closed, so the test ends.
                for (forms::Form* f : forms::MessageLoop::Get().ModalForms()) Cancel(*f);
            }
        });
        timer->start(100);
    }
    const std::string& Failed() const { return failed_; }

    // The step that waits for the file viewer's host to be up with its rows drawn.
    std::pair<std::string, std::function<bool()>> ViewerIsUp(ReportViewerHost*& dialog, QWidget*& viewer) {
        return {"the viewer is up", [this, &dialog, &viewer] {
                    dialog = dynamic_cast<ReportViewerHost*>(Shown("ReportViewerHost"));
                    viewer = dialog != nullptr ? DrawnWindowOf(renderer, *dialog) : nullptr;
                    return viewer != nullptr && viewer->isVisible() && DarkPixelsOnScreen(viewer) > 300;
                }};
    }

    // The dialog of this form name that is up, or null.
    static CDialog* Shown(const std::string& formName) {
        for (forms::Form* f : forms::MessageLoop::Get().Forms())
            if (f->Name() == formName && f->Visible()) return CDialog::FromForm(*f);
        return nullptr;
    }
    QWidget* WidgetOf(CDialog& dialog, int id) {
        CWnd* item = dialog.GetDlgItem(id);
        return item != nullptr && item->GetControl() != nullptr ? renderer.WidgetOf(*item->GetControl()) : nullptr;
    }
    // A click at a point of a widget (its centre by default), as a person's mouse makes it.
    static bool Click(QWidget* w, QPoint at = {-1, -1}) {
        if (w == nullptr) return false;
        const QPoint p = w->mapToGlobal(at.x() < 0 ? w->rect().center() : at);
        return vyktest::RunBounded({"xdotool", "mousemove", std::to_string(p.x() + 1), std::to_string(p.y()), "mousemove", "--sync",
                                    std::to_string(p.x()), std::to_string(p.y()), "click", "1"},
                                   nullptr, 10s) == 0;
    }
    static bool Key(const char* key) { return vyktest::RunBounded({"xdotool", "key", key}, nullptr, 10s) == 0; }
    // Whether the widget's left edge is drawn dark on the screen (a sunken frame's shadow).
    static bool DarkLeftEdge(QWidget* w) {
        const QPoint p = w->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), w->width(), w->height()).toImage();
        return qGray(shot.pixel(0, shot.height() / 2)) < 90;
    }

private:
    qtui::QtHost qtHost_{renderer};
    forms::Host* previous_ = nullptr;
    std::string failed_;
    std::unique_ptr<QTimer> timer_;
};

std::string ScreenshotOf(QWidget* window, const std::string& name) {
    const std::filesystem::path folder = vyktest::BuildDir() / "gui" / "forms";
    std::filesystem::create_directories(folder);
    const QRect frame = window->frameGeometry();
    QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage().save(
        QString::fromStdString((folder / (name + ".png")).string()));
    return name;
}

// Monthly on the 1st and the 31st: each click flips its day, a chosen day is drawn sunken, and OK
// makes the job run on those days.
TEST_F(PersonAtTheDesktop, DayButtonsFlipWhenClickedShowTheChosenDaysAndOkWritesThem) {
    vyk::com::Object manager = ManagerWithOneAtJob();
    CDialog* dialog = nullptr;
    auto day = [&](int d) { return WidgetOf(*dialog, IDC_FIRST_DAY + d - 1); };
    auto chosen = [&](int d) { return DarkLeftEdge(day(d)); };
    bool shownChosen = false, shownFlat = false;
    Script({{"the dialog is up", [&] {
                 dialog = Shown("CAtJobDialog");
                 QWidget* window = dialog != nullptr ? renderer.WindowOf(*dialog->GetForm()) : nullptr;
                 return window != nullptr && window->isVisible();
             }},
            {"monthly is chosen", [&] { return Click(WidgetOf(*dialog, IDC_MONTHLY)); }},
            {"the days can be clicked", [&] { return day(1)->isEnabled(); }},
            {"day 1 is clicked", [&] { return Click(day(1)); }},
            {"day 1 is chosen", [&] { return chosen(1); }},
            {"day 2 is clicked twice", [&] { return Click(day(2)) && Click(day(2)); }},
            {"day 31 is clicked", [&] { return Click(day(31)); }},
            {"day 31 is chosen", [&] { return chosen(31); }},
            {"the chosen days are drawn sunken", [&] {
                 shownChosen = DarkLeftEdge(day(1)) && DarkLeftEdge(day(31));
                 shownFlat = !DarkLeftEdge(day(2)) && !DarkLeftEdge(day(3));
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "CAtJobDialog-days-chosen");
                 return true;
             }},
            {"OK is clicked", [&] { return Click(WidgetOf(*dialog, IDOK)); }}});
    EXPECT_FALSE(::CBool(manager.Call("Edit", 0)));
    EXPECT_EQ(Failed(), "");
    EXPECT_TRUE(shownChosen) << "a chosen day is not drawn sunken";
    EXPECT_TRUE(shownFlat) << "a day not chosen is drawn sunken";
    const auto jobs = vyk::tasksched::ReadAtJobs().value_or(std::vector<vyk::tasksched::AtJob>{});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].daysOfMonth, 1u | (1u << 30));
    EXPECT_EQ(jobs[0].daysOfWeek, 0u);
    EXPECT_EQ(jobs[0].flags, 1u);
}

// What a widget shows on the screen.
QImage OnScreen(QWidget* w) {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), w->width(), w->height()).toImage();
}

// A press of a mouse button (xdotool's numbers: 3 the right one, 5 the wheel turned down) at a
// widget's centre, through the X server.
bool ButtonAtCentre(QWidget* w, int button) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    return vyktest::RunBounded({"xdotool", "mousemove", "--sync", std::to_string(p.x()), std::to_string(p.y()), "click",
                                std::to_string(button)},
                               nullptr, 10s) == 0;
}

// The time field's spinner is drawn beside it, and a click on its upper half steps the time a
// minute on, on its lower half a minute back; OK stores the time shown.
TEST_F(PersonAtTheDesktop, TimeSpinnerIsDrawnAndItsHalvesStepTheTime) {
    vyk::com::Object manager = ManagerWithOneAtJob();
    CDialog* dialog = nullptr;
    QWidget* spinner = nullptr;
    int dark = 0;
    std::string afterUp, afterDown;
    auto time = [&] { return static_cast<forms::TextBox*>(dialog->GetDlgItem(IDC_TIME)->GetControl())->Text(); };
    Script({{"the dialog is up", [&] {
                 dialog = Shown("CAtJobDialog");
                 QWidget* window = dialog != nullptr ? renderer.WindowOf(*dialog->GetForm()) : nullptr;
                 spinner = dialog != nullptr ? DrawnWindowOf(renderer, *dialog) : nullptr;
                 return window != nullptr && window->isVisible() && spinner != nullptr && spinner->isVisible();
             }},
            {"the spinner is drawn", [&] { return (dark = DarkPixelsOnScreen(spinner)) > 20; }},
            {"its upper half is clicked twice", [&] {
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "CAtJobDialog-spinner");
                 return Click(spinner, QPoint(spinner->width() / 2, spinner->height() / 4)) &&
                        Click(spinner, QPoint(spinner->width() / 2, spinner->height() / 4));
             }},
            {"the time is two minutes on", [&] { return (afterUp = time()) == "13:07"; }},
            {"its lower half is clicked", [&] { return Click(spinner, QPoint(spinner->width() / 2, spinner->height() * 3 / 4)); }},
            {"the time is a minute back", [&] { return (afterDown = time()) == "13:06"; }},
            {"OK is clicked", [&] { return Click(WidgetOf(*dialog, IDOK)); }}});
    EXPECT_FALSE(::CBool(manager.Call("Edit", 0)));
    EXPECT_EQ(Failed(), "");
    EXPECT_GT(dark, 20) << "the spinner is not drawn";
    EXPECT_EQ(afterUp, "13:07");
    EXPECT_EQ(afterDown, "13:06");
    const auto jobs = vyk::tasksched::ReadAtJobs().value_or(std::vector<vyk::tasksched::AtJob>{});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].jobTime, (13u * 60 + 6) * 60000);
}

// In a program that reads right to left, the mail wizard's own English box (no server named
// when the server page is left) reads left to right, its full stop at the end, and a click on its
// OK keeps the server page up.
TEST_F(PersonAtTheDesktop, MailWizardsEnglishBoxReadsLeftToRightInAProgramThatReadsRightToLeft) {
    ComponentWindows::RegisterLibrary(KVMAIL_LIBRARY);
    vyk::com::Object message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    message.Let("SuppressPromptIntro", true);
    message.Let("SuppressPromptAttachments", true);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    struct Restore {
        ~Restore() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    CPropertySheet* sheet = nullptr;
    QMessageBox* box = nullptr;
    QString text;
    Qt::LayoutDirection direction = Qt::RightToLeft;
    auto field = [&](int id) {
        CWnd* page = sheet->GetActivePage();
        CWnd* item = page != nullptr ? page->GetDlgItem(id) : nullptr;
        return item != nullptr && item->GetControl() != nullptr ? renderer.WidgetOf(*item->GetControl()) : nullptr;
    };
    Script({{"the wizard is up", [&] {
                 sheet = dynamic_cast<CPropertySheet*>(Shown("CMessageWizard"));
                 QWidget* window = sheet != nullptr ? renderer.WindowOf(*sheet->GetForm()) : nullptr;
                 return window != nullptr && window->isVisible() && field(10230) != nullptr && field(10230)->isVisible();
             }},
            {"a recipient is typed", [&] {
                 return Click(field(10230)) &&
                        vyktest::RunBounded({"xdotool", "type", "--delay", "20", "anna@vyk.example"}, nullptr, 30s) == 0;
             }},
            {"Next can be clicked", [&] { return WidgetOf(*sheet, 0x3024)->isEnabled(); }},
            {"Next is clicked", [&] { return Click(WidgetOf(*sheet, 0x3024)); }},
            {"the server page is up", [&] { return sheet->GetActiveIndex() == 1 && field(10227) != nullptr && field(10227)->isVisible(); }},
            {"Back is clicked without a server", [&] { return Click(WidgetOf(*sheet, 0x3023)); }},
            {"the box is up", [&] {
                 box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr || !box->windowHandle()->isExposed())
                     return false;
                 text = box->text();
                 direction = box->layoutDirection();
                 ScreenshotOf(box, "CMessageWizard-no-server-box");
                 return true;
             }},
            {"its OK is clicked", [&] { return Click(box->buttons().front()); }},
            {"the box is gone", [&] { return QApplication::activeModalWidget() != box; }},
            {"the wizard is cancelled", [&] {
                 EXPECT_EQ(sheet->GetActiveIndex(), 1);
                 return Click(WidgetOf(*sheet, IDCANCEL));
             }}});
    EXPECT_FALSE(::CBool(message.Call("Prompt")));
    EXPECT_EQ(Failed(), "");
    EXPECT_EQ(text.toStdString(), "You must specify a server name.");
    EXPECT_FALSE(text.isRightToLeft());
    EXPECT_EQ(direction, Qt::LeftToRight);
}

// The wheel turned over the file viewer window scrolls its rows: the top row is a later line and
// the screen shows it. A click in its scroll bar's track, below the slider, scrolls a page on, and
// the slider follows.
TEST_F(PersonAtTheDesktop, FileViewerWindowScrollsWithTheWheelAndItsScrollBar) {
    ReportViewerHost* dialog = nullptr;
    QWidget* viewer = nullptr;
    QScrollBar* bar = nullptr;
    QImage before, after;
    LONG topLine = 0, afterPage = 0;
    int slider = -1;
    Script({ViewerIsUp(dialog, viewer),
            {"the wheel turns down over it", [&] {
                 before = OnScreen(viewer);
                 return ButtonAtCentre(viewer, 5);
             }},
            {"the rows moved", [&] { return (topLine = dialog->viewer->GetTopLine()) > 0; }},
            {"the screen shows them", [&] {
                 after = OnScreen(viewer);
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "ReportViewerHost-scrolled");
                 return after != before;
             }},
            {"the scroll bar is shown", [&] {
                 for (QScrollBar* b : viewer->findChildren<QScrollBar*>())
                     if (b->orientation() == Qt::Vertical && b->isVisible()) bar = b;
                 return bar != nullptr && bar->value() == topLine;
             }},
            {"its track below the slider is clicked", [&] { return Click(bar, QPoint(bar->width() / 2, bar->height() - bar->width() - 4)); }},
            {"a page on", [&] { return (afterPage = dialog->viewer->GetTopLine()) > topLine + 5; }},
            {"the slider follows", [&] { return (slider = bar->value()) == afterPage; }},
            {"Close is clicked", [&] {
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "ReportViewerHost-paged");
                 return Click(WidgetOf(*dialog, IDOK));
             }}});
    ShowReportViewer(machine_.Path());
    EXPECT_EQ(Failed(), "");
    EXPECT_GT(topLine, 0);
    EXPECT_NE(after, before);
    EXPECT_GT(afterPage, topLine + 5);
    EXPECT_EQ(slider, afterPage);
}

// The right button over the file viewer window opens its menu, in the host's texts; Select all,
// clicked there, selects every line, and the selection is drawn inverted.
TEST_F(PersonAtTheDesktop, FileViewerWindowsMenuSelectsAllLines) {
    ReportViewerHost* dialog = nullptr;
    QWidget* viewer = nullptr;
    QMenu* menu = nullptr;
    QStringList items;
    QImage before;
    bool inverted = false;
    Script({ViewerIsUp(dialog, viewer),
            {"the right button is clicked on it", [&] {
                 before = OnScreen(viewer);
                 return ButtonAtCentre(viewer, 3);
             }},
            {"its menu is up", [&] {
                 menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 if (menu == nullptr || !menu->isVisible()) return false;
                 for (QAction* a : menu->actions()) items << a->text();
                 return true;
             }},
            {"Select all is clicked", [&] {
                 for (QAction* a : menu->actions())
                     if (a->text() == "Select all") return Click(menu, menu->actionGeometry(a).center());
                 return false;
             }},
            {"every line is selected", [&] {
                 return dialog->viewer->GetFirstSelectedLine() == 0 && dialog->viewer->GetLastSelectedLine() == 39;
             }},
            {"the selection is drawn", [&] {
                 const QImage now = OnScreen(viewer);
                 // The first row, inverted: dark behind light letters.
                 inverted = qGray(now.pixel(4, 4)) < 90 && qGray(before.pixel(4, 4)) > 200;
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "ReportViewerHost-all-selected");
                 return inverted;
             }},
            {"Close is clicked", [&] { return Click(WidgetOf(*dialog, IDOK)); }}});
    ShowReportViewer(machine_.Path());
    EXPECT_EQ(Failed(), "");
    EXPECT_EQ(items, (QStringList{"Copy", "Select all", "Clear"}));
    EXPECT_TRUE(inverted);
}

void SetUserFormat(const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Control Panel\\International", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The last run in the user's own date and time formats; the arrow keys choose a job, and the
// buttons that act on the chosen job follow; Delete deletes the job the keys chose.
TEST_F(PersonAtTheDesktop, JobsListShowsTheUsersDateFormatAndTheArrowKeysChooseTheJob) {
    SetUserFormat("sShortDate", "yyyy-MM-dd");
    SetUserFormat("sTimeFormat", "HH:mm:ss");
    vyk::com::Object manager = ScheduleManager();
    AddWeeklyJob(manager, "/opt/vyk/vykbv \"SCH/n first/v S1\"");
    AddWeeklyJob(manager, "/opt/vyk/vykbv \"SCH/n second/v S1\"");
    const std::vector<std::string> names = vyk::tasksched::EnumWorkItems();
    ASSERT_EQ(names.size(), 2u);
    vyk::tasksched::WorkItem ran;
    ASSERT_TRUE(vyk::tasksched::LoadWorkItem(names[0], ran));
    ran.lastRun = vyk::tasksched::RunTime(vyk::tasksched::Minute{2026, 3, 5, 13, 7}, 42, 250);
    ASSERT_TRUE(vyk::tasksched::SaveWorkItem(ran));

    CDialog* dialog = nullptr;
    QTreeWidget* list = nullptr;
    std::string lastRun;
    bool disabledAtFirst = false, enabledAfterDown = false;
    int rowAfterDown = -1, rowAfterSecondDown = -1;
    forms::ListView* jobs = nullptr;
    auto selectedRow = [&] {
        forms::ListView& l = *jobs;
        for (int i = 1; i <= l.ListItems().Count(); ++i)
            if (l.ListItems()(i).Selected()) return i - 1;
        return -1;
    };
    auto enabled = [&](int id) { return WidgetOf(*dialog, id)->isEnabled(); };
    Script({{"the list is up", [&] {
                 dialog = Shown("CJobListDlg");
                 if (dialog == nullptr) return false;
                 for (forms::Control* c : dialog->GetForm()->Controls())
                     if (auto* l = dynamic_cast<forms::ListView*>(c)) jobs = l;
                 list = jobs != nullptr ? qobject_cast<QTreeWidget*>(renderer.WidgetOf(*jobs)) : nullptr;
                 return list != nullptr && list->isVisible() && list->topLevelItemCount() == 2;
             }},
            {"the last run is read", [&] {
                 lastRun = list->topLevelItem(0)->text(3).toStdString();
                 disabledAtFirst = !enabled(IDC_JOB_DELETE) && !enabled(IDC_JOB_PROPERTIES);
                 return true;
             }},
            {"the list has the keys", [&] { return Click(list->viewport(), QPoint(list->viewport()->width() / 2, list->viewport()->height() - 5)); }},
            {"Down is pressed", [&] { return Key("Down"); }},
            {"a job is chosen", [&] { return selectedRow() >= 0; }},
            {"the buttons follow", [&] {
                 rowAfterDown = selectedRow();
                 enabledAfterDown = enabled(IDC_JOB_DELETE) && enabled(IDC_JOB_PROPERTIES);
                 return enabledAfterDown;
             }},
            {"Down is pressed again", [&] { return Key("Down"); }},
            {"the next job is chosen", [&] { return (rowAfterSecondDown = selectedRow()) == 1; }},
            {"Delete is clicked", [&] {
                 ScreenshotOf(renderer.WindowOf(*dialog->GetForm()), "CJobListDlg-chosen-by-keys");
                 return Click(WidgetOf(*dialog, IDC_JOB_DELETE));
             }},
            {"the job is gone", [&] { return list->topLevelItemCount() == 1; }},
            {"Close is clicked", [&] { return Click(WidgetOf(*dialog, IDOK)); }}});
    manager.Call("View");
    EXPECT_EQ(Failed(), "");
    EXPECT_EQ(lastRun, "2026-03-05 13:07:42");
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_EQ(rowAfterDown, 0);
    EXPECT_TRUE(enabledAfterDown);
    EXPECT_EQ(rowAfterSecondDown, 1);
    const std::vector<std::string> left = vyk::tasksched::EnumWorkItems();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], names[0]);
}

} // namespace
