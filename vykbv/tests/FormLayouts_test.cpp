// Every window of the program drawn as a person sees it: each form is shown under the Qt renderer
// on a private display with a window manager, and every visible control must lie inside its
// container, clear of its siblings, with its caption fitting at the font's real metrics; the window
// is the form's size. A screenshot of each form (each tab of a tabbed one) goes to
// build/<preset>/gui/forms/ for a person to look at.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Host.h"
#include "platform/forms/Label.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/testing/form_layouts.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_display.h"
#include "platform/win32/menu.h"
#include "vykbv/catalogue/FrmSaveObject.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/catalogue/frmServerFilter.h"
#include "vykbv/catalogue/frmYesNoCancel.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FrmImport.h"
#include "vykbv/core/frmFurtherDataOptions.h"
#include "vykbv/core/frmGlobalOptions.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/favourites/frmProgress.h"
#include "vykbv/favourites/frmSaveAs.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/frmAbout.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/output/FrmChoosePath.h"
#include "vykbv/output/frmExcelSprelliCharting.h"
#include "vykbv/output/frmPrint.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/variables/FrmVariables.h"
#include "vykbv/variables/frmDate.h"
#include "vykbv/variables/frmVarList.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<vyktest::Desktop> g_desktop;

class FormLayouts : public vyktest::MachineFolderTest {
protected:
    static void SetUpTestSuite() { g_desktop = std::make_unique<vyktest::Desktop>("vykbv_gui_tests"); }
    static void TearDownTestSuite() { g_desktop.reset(); }

    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
        g.AppEXEName = "vykbv";
        g.AppPath = (machine_.Path() / "program").string();
        fs::create_directories(g.AppPath);
        SetBrandSettings(g);
        forms::SetRenderer(&renderer);
        main = std::make_unique<FrmSelectQry>(g);
        main->Load();
    }
    void TearDown() override {
        if (main) main->Unload();
        main.reset();
        forms::SetRenderer(nullptr);
    }

    // Shows the form, brings its window up under the window manager and checks every room of it
    // (each tab of a tabbed dialog); the faults found, one a line.
    std::string Check(forms::Form& form) {
        vyktest::FormLayoutCheck check(renderer);
        // Controls that lie under another on purpose and are never seen: the main window's busy
        // box under its tree (it only holds the mouse while the program is busy), the variable
        // prompt's two focus catchers under its grid.
        check.ignore = [](const forms::Form& f, const forms::Control& c) {
            return (f.Name() == "FrmSelectQry" && c.Name() == "Text1") ||
                   (f.Name() == "FrmVariables" && (c.Name() == "TxtTabStopBefore" || c.Name() == "TxtTabStopAfter"));
        };
        return check.Check(form);
    }

    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    qtui::QtRenderer renderer;
    Globals g;
    std::unique_ptr<FrmSelectQry> main;
};

struct FormCase {
    const char* name;
    std::function<std::unique_ptr<forms::Form>(Globals&, FrmSelectQry&, frmTabProp&)> make;
};

std::string g_serverName = "SAMPLE";

const FormCase kForms[] = {
    {"frmGlobalOptions", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmGlobalOptions>(g); }},
    {"frmFurtherDataOptions",
     [](Globals& g, FrmSelectQry&, frmTabProp&) {
         // Access: the table wording and the overwrite box, the most the window shows.
         return std::make_unique<frmFurtherDataOptions>(g, [] { return LoadResString(36); });
     }},
    {"frmAbout", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmAbout>(g); }},
    {"frmYes", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmYes>(g); }},
    {"frmYesNoCancel", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmYesNoCancel>(g); }},
    {"FrmImport", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<FrmImport>(g); }},
    {"frmServer", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmServer>(g, g_serverName); }},
    {"frmServerFilter", [](Globals& g, FrmSelectQry& m, frmTabProp&) { return std::make_unique<frmServerFilter>(g, m); }},
    {"frmFilter",
     [](Globals& g, FrmSelectQry&, frmTabProp&) {
         auto f = std::make_unique<frmFilter>(g);
         f->sWhoCalled = "Main"; // the main window's filter: every kind of object
         return f;
     }},
    {"frmCopyOptions", [](Globals& g, FrmSelectQry& m, frmTabProp&) { return std::make_unique<frmCopyOptions>(g, m.TreeView1); }},
    {"FrmSaveObject", [](Globals& g, FrmSelectQry& m, frmTabProp&) { return std::make_unique<FrmSaveObject>(g, m.TreeView1); }},
    {"frmForm", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmForm>(g, ObjectChooserContext{}); }},
    {"frmProgress", [](Globals& g, FrmSelectQry& m, frmTabProp&) { return std::make_unique<frmProgress>(g, m); }},
    {"frmHistory", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmHistory>(g); }},
    {"frmPrint", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmPrint>(g); }},
    {"frmWarning",
     [](Globals& g, FrmSelectQry&, frmTabProp&) {
         // As the question whether to replace an output file shows it: every caller names its box.
         auto f = std::make_unique<frmWarning>(g, nullptr);
         f->sMessage = InsertStrings({"/tmp/cities.txt"}, LoadResString(30153));
         f->sChkMessage = LoadResString(8002);
         return f;
     }},
    {"frmExcelSprelliCharting", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmExcelSprelliCharting>(g); }},
    {"frmVykText", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmVykText>(g); }},
    {"frmDate", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmDate>(g); }},
    {"frmVarList", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmVarList>(g); }},
    {"FrmVariables", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<FrmVariables>(g, nullptr); }},
    {"frmAllSchJobs", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmAllSchJobs>(g); }},
    {"FrmChoosePath",
     [](Globals& g, FrmSelectQry&, frmTabProp& p) { return std::make_unique<FrmChoosePath>(g, static_cast<ReportDialogView&>(p)); }},
    {"frmSaveAs", [](Globals& g, FrmSelectQry&, frmTabProp& p) { return std::make_unique<frmSaveAs>(g, p); }},
    {"frmTabProp",
     [](Globals& g, FrmSelectQry&, frmTabProp&) {
         auto f = std::make_unique<frmTabProp>(g);
         // A report's dialog: its load hides the rows that only a stack has.
         for (forms::Control* c : {static_cast<forms::Control*>(&f->chkPromptUpFront),
                                   static_cast<forms::Control*>(&f->chkStackShowLast),
                                   static_cast<forms::Control*>(&f->chkStopOnError)})
             c->SetVisible(false);
         return f;
     }},
};

class EveryForm : public FormLayouts, public ::testing::WithParamInterface<FormCase> {};

TEST_P(EveryForm, IsLaidOutInsideItsWindowWithCaptionsThatFit) {
    frmTabProp properties(g);
    std::unique_ptr<forms::Form> form = GetParam().make(g, *main, properties);
    const std::string faults = Check(*form);
    EXPECT_EQ(faults, "");
    form->Unload();
}

INSTANTIATE_TEST_SUITE_P(Vykbv, EveryForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// The import note is shown, refreshed and given one DoEvents, then the import works without
// idling: what the screen shows at that moment is what a person sees the whole import long.
TEST_F(FormLayouts, ImportNoteIsOnTheScreenWithItsTextBeforeTheImportWorks) {
    FrmImport note(g);
    note.Show(vbModeless, main.get());
    note.Refresh();
    DoEvents();
    QWidget* window = renderer.WindowOf(note);
    ASSERT_NE(window, nullptr);
    QWidget* label = renderer.WidgetOf(note.lblImport);
    ASSERT_NE(label, nullptr);
    const QPoint at = label->mapToGlobal(QPoint(0, 0));
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), label->width(), label->height()).toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 90 ? 1 : 0;
    EXPECT_GT(dark, 30) << "the note's label is not on the screen";
    note.Unload();
}

// A list variable's value cell clicked with the mouse opens its list box on top of the grid: the box,
// not the grid declared before it, is what the screen shows there.
TEST_F(FormLayouts, AListVariablesBoxOpensOnTopOfTheGrid) {
    const std::string key =
        testing::AddFavourite(g, "Customers of a city", "Q.CUSTOMERS_IN_CITY", (machine_.Path() / "city.txt").string());
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(testing::PutVariable(g, key, 1, "&CITY", kListValueMarker, true));
    ASSERT_TRUE(testing::PutValue(g, key, "0VarL1", "Haifa||Eilat||Ashdod"));
    ASSERT_TRUE(testing::PutValue(g, key, "VarL1chkUserAdd", "0"));
    main->Unload();
    main = std::make_unique<FrmSelectQry>(g);
    main->Load();
    forms::Node* node = main->TreeView1.Nodes().Find(key);
    ASSERT_NE(node, nullptr);
    main->TreeView1.SetSelectedItem(node);
    main->MenuSetUP();
    bool opened = false, boxOnTop = false;
    std::string shownThere; // the class of the widget the screen shows at the box's centre
    host.WhenShownModally("FrmVariables", [&](forms::Form& form) {
        auto& prompt = dynamic_cast<FrmVariables&>(form);
        renderer.Sync();
        QWidget* window = renderer.WindowOf(prompt);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
        auto* grid = qobject_cast<QTableWidget*>(renderer.WidgetOf(prompt.MSFlexGrid1));
        ASSERT_NE(grid, nullptr);
        const QPoint cell = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(1, 2)).center());
        ASSERT_EQ(vyktest::RunBounded({"xdotool", "mousemove", "--sync", std::to_string(cell.x()), std::to_string(cell.y()),
                                       "click", "1"},
                                      nullptr, std::chrono::seconds(30)),
                  0);
        forms::ComboBox& box = prompt.cmbVarListFixed(0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!box.Visible() && std::chrono::steady_clock::now() < bound) QTest::qWait(50);
        opened = box.Visible();
        renderer.Sync();
        QCoreApplication::processEvents();
        QWidget* boxWidget = renderer.WidgetOf(box);
        if (opened && boxWidget != nullptr) {
            QWidget* there = QApplication::widgetAt(boxWidget->mapToGlobal(boxWidget->rect().center()));
            boxOnTop = there == boxWidget || boxWidget->isAncestorOf(there);
            shownThere = there != nullptr ? there->metaObject()->className() : "nothing";
            const QRect frame = window->frameGeometry();
            const std::filesystem::path folder = vyktest::BuildDir() / "gui" / "forms";
            std::filesystem::create_directories(folder);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QString::fromStdString((folder / "FrmVariables-list-open.png").string()));
        }
        prompt.CancelButton.UserClick();
    });
    main->ReportRun_Click();
    ASSERT_TRUE(opened) << "the click on the value cell opened no list box";
    EXPECT_TRUE(boxOnTop) << "the screen shows " << shownThere << " where the list box lies";
}

// What a window asks of the window manager through the Motif hints (functions, decorations),
// read back from the window; nullopt when it sets none.
struct MotifHints {
    unsigned long flags = 0, functions = 0, decorations = 0;
};
std::optional<MotifHints> MotifHintsOf(QWidget* window) {
    std::string out;
    vyktest::RunBounded({"xprop", "-id", std::to_string(window->winId()), "_MOTIF_WM_HINTS"}, &out, std::chrono::seconds(30));
    const auto eq = out.find(" = ");
    if (eq == std::string::npos) return std::nullopt;
    MotifHints h;
    std::istringstream in(out.substr(eq + 3));
    std::string part;
    std::vector<unsigned long> v;
    while (std::getline(in, part, ',')) v.push_back(std::stoul(part, nullptr, 16));
    if (v.size() < 3) return std::nullopt;
    h.flags = v[0], h.functions = v[1], h.decorations = v[2];
    return h;
}

class SizableWindow : public forms::Form {
public:
    SizableWindow() : Form("frmSizable") {
        SetCaption("Sizable");
        Move(600, 600, 4800, 3000);
    }
};

// A window whose program took Minimize off its window menu asks the window manager for neither
// the minimise function nor its title bar button, and keeps Maximize and Close; a window left
// alone asks for no less than the manager's defaults.
TEST_F(FormLayouts, MinimizeTakenOffTheWindowMenuIsNotAskedOfTheWindowManager) {
    constexpr unsigned long kFunctions = 1, kDecorations = 2, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32,
                            kDecorMinimize = 32;
    SizableWindow without, with;
    ASSERT_TRUE(RemoveMenu(GetSystemMenu(without.hWnd(), FALSE), 3, MF_BYPOSITION));
    without.Show();
    with.Show();
    renderer.Sync();
    for (forms::Form* f : {static_cast<forms::Form*>(&without), static_cast<forms::Form*>(&with)})
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(*f), 60000));
    const std::filesystem::path folder = vyktest::BuildDir() / "gui" / "forms";
    std::filesystem::create_directories(folder);
    const QRect frame = renderer.WindowOf(without)->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QString::fromStdString((folder / "window-without-minimize.png").string()));
    const std::optional<MotifHints> asked = MotifHintsOf(renderer.WindowOf(without));
    ASSERT_TRUE(asked.has_value()) << "the window asks nothing of the window manager";
    EXPECT_TRUE((asked->flags & kFunctions) && !(asked->functions & kFuncMinimize)) << "the minimise function is asked for";
    EXPECT_TRUE((asked->functions & kFuncMaximize) && (asked->functions & kFuncClose)) << "maximise or close is not asked for";
    EXPECT_TRUE((asked->flags & kDecorations) && !(asked->decorations & kDecorMinimize)) << "the minimise button is asked for";
    const std::optional<MotifHints> left = MotifHintsOf(renderer.WindowOf(with));
    EXPECT_FALSE(left.has_value() && (left->flags & kFunctions) && !(left->functions & kFuncMinimize))
        << "a window left alone cannot be minimised";
    without.Unload();
    with.Unload();
}

TEST_F(FormLayouts, MainWindowIsLaidOut) {
    main->Show();
    EXPECT_EQ(Check(*main), "");
}

} // namespace
} // namespace vykbv
