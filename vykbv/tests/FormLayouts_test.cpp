// Every window of the program drawn as a person sees it: each form is shown under the Qt renderer
// on a private display with a window manager, and every visible control must lie inside its
// container, clear of its siblings, with its caption fitting at the font's real metrics; the window
// is the form's size. A screenshot of each form (each tab of a tabbed one) goes to
// build/<preset>/gui/forms/ for a person to look at.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Host.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/views.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_display.h"
#include "vykbv/catalogue/FrmSaveObject.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/catalogue/frmServerFilter.h"
#include "vykbv/catalogue/frmYesNoCancel.h"
#include "vykbv/core/Brand.h"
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
using namespace std::chrono_literals;

// The display, its window manager and the one application object, for the whole suite.
class Desktop {
public:
    Desktop() {
        static int argc = 1;
        static char name[] = "vykbv_gui_tests";
        static char* argv[] = {name, nullptr};
        qtui::PrepareApplicationEnvironment();
        app_ = std::make_unique<QApplication>(argc, argv);
    }

private:
    vyktest::PrivateDisplay display_;
    vyktest::WindowManager manager_;
    std::unique_ptr<QApplication> app_;
};

std::unique_ptr<Desktop> g_desktop;

// The tolerance of a pixel: twips round to pixels on the way to the screen.
constexpr double kPixel = 15;

struct Box {
    double left, top, right, bottom;
};

Box BoxOf(const forms::Control& c) { return {c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()}; }

bool Overlap(const Box& a, const Box& b) {
    return a.left + kPixel < b.right && b.left + kPixel < a.right && a.top + kPixel < b.bottom && b.top + kPixel < a.bottom;
}

std::string NameOf(const forms::Control& c) {
    return c.Index() >= 0 ? c.Name() + "(" + std::to_string(c.Index()) + ")" : c.Name();
}

// The room a control's caption needs beside its text, in pixels, and whether it has a caption.
int CaptionPadding(QWidget* w) {
    if (qobject_cast<QCheckBox*>(w) != nullptr)
        return w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 2;
    if (qobject_cast<QRadioButton*>(w) != nullptr)
        return w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
               w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 2;
    if (qobject_cast<QPushButton*>(w) != nullptr) return 8;
    if (qobject_cast<QGroupBox*>(w) != nullptr) return 16;
    return 0;
}

QString CaptionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->pixmap().isNull() ? l->text() : QString();
    return {};
}

// What a person cannot read of a control's caption: cut at the side or below.
std::string CaptionFault(QWidget* w) {
    const QString text = CaptionOf(w);
    if (text.trimmed().isEmpty()) return "";
    const QFontMetrics fm(w->font());
    const int room = w->width() - CaptionPadding(w);
    if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->wordWrap()) {
        const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, room), 100000), Qt::TextWordWrap, text);
        if (need.height() > w->height() + 1) return "wraps to " + std::to_string(need.height()) + " px in " + std::to_string(w->height());
        return "";
    }
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    const QSize need = fm.size(Qt::TextShowMnemonic, text);
    if (need.width() > room) return "needs " + std::to_string(need.width()) + " px, has " + std::to_string(room);
    const int height = qobject_cast<QGroupBox*>(w) != nullptr ? fm.height() : fm.height() * lines;
    if (height > w->height() + 1) return "needs " + std::to_string(height) + " px high, has " + std::to_string(w->height());
    return "";
}

// The inside of a control's container in its own twips; a tabbed dialog's tabs take its top, a
// frame's caption the top of its border.
Box InsideOf(const qtui::QtRenderer& renderer, const forms::Form& form, const forms::Control* container) {
    if (container == nullptr) return {0, 0, form.ScaleWidth(), form.ScaleHeight()};
    double top = 0;
    if (QWidget* w = renderer.WidgetOf(*container)) {
        for (QObject* child : w->children())
            if (auto* rows = dynamic_cast<qtui::TabRows*>(child)) top = qtui::QtRenderer::TwipsY(rows->height());
        if (auto* frame = qobject_cast<QGroupBox*>(w); frame != nullptr && !frame->title().isEmpty())
            top = qtui::QtRenderer::TwipsY(frame->fontMetrics().height());
    }
    return {0, top, container->Width(), container->Height()};
}

bool SameRoom(const forms::Control& a, const forms::Control& b) {
    return a.Container() == b.Container() && (a.Container() == nullptr || a.ContainerTab() == b.ContainerTab());
}

class FormLayouts : public vyktest::MachineFolderTest {
protected:
    static void SetUpTestSuite() { g_desktop = std::make_unique<Desktop>(); }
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
        std::ostringstream faults;
        try {
            if (!form.Visible()) form.Show();
        } catch (const std::exception& e) {
            return form.Name() + " could not be shown: " + e.what() + "\n";
        }
        renderer.Sync();
        QWidget* window = renderer.WindowOf(form);
        if (window == nullptr || !QTest::qWaitForWindowExposed(window, 10000)) return form.Name() + " has no window\n";
        QTest::qWait(150);
        renderer.Sync();
        const QSize expected(qtui::QtRenderer::PxX(form.ScaleWidth()), qtui::QtRenderer::PxY(form.ScaleHeight()));
        if (window->width() != expected.width() || window->height() < expected.height())
            faults << form.Name() << ": the window is " << window->width() << "x" << window->height() << ", the form "
                   << expected.width() << "x" << expected.height() << "\n";

        std::vector<forms::TabbedDialog*> tabbed;
        for (forms::Control* c : form.Controls())
            if (auto* t = dynamic_cast<forms::TabbedDialog*>(c); t != nullptr && t->EffectivelyVisible()) tabbed.push_back(t);
        if (tabbed.empty()) {
            CheckRoom(form, faults, "");
        } else {
            forms::TabbedDialog& tabs = *tabbed.front();
            const int was = tabs.Tab();
            for (int t = 0; t < tabs.Tabs(); ++t) {
                if (!tabs.TabVisible(t)) continue;
                tabs.SetTab(t);
                renderer.Sync();
                QTest::qWait(50);
                CheckRoom(form, faults, "-tab" + std::to_string(t));
            }
            tabs.SetTab(was);
        }
        return faults.str();
    }

    void CheckRoom(forms::Form& form, std::ostringstream& faults, const std::string& suffix) {
        std::vector<forms::Control*> shown;
        for (forms::Control* c : form.Controls()) {
            QWidget* w = renderer.WidgetOf(*c);
            if (w == nullptr || !c->EffectivelyVisible() || !w->isVisible()) continue;
            // Controls that lie under another on purpose and are never seen: the main window's busy
            // box under its tree (it only holds the mouse while the program is busy), the variable
            // prompt's two focus catchers under its grid.
            if ((form.Name() == "FrmSelectQry" && c->Name() == "Text1") ||
                (form.Name() == "FrmVariables" && (c->Name() == "TxtTabStopBefore" || c->Name() == "TxtTabStopAfter")))
                continue;
            shown.push_back(c);
        }
        for (forms::Control* c : shown) {
            const Box inside = InsideOf(renderer, form, c->Container());
            const Box b = BoxOf(*c);
            if (b.left < inside.left - kPixel || b.top < inside.top - kPixel || b.right > inside.right + kPixel ||
                b.bottom > inside.bottom + kPixel)
                faults << form.Name() << suffix << ": " << NameOf(*c) << " (" << b.left << "," << b.top << " "
                       << c->Width() << "x" << c->Height() << ") lies outside its container ("
                       << (c->Container() ? NameOf(*c->Container()) : "the form") << ", " << inside.right << "x"
                       << inside.bottom << ")\n";
            if (const std::string cut = CaptionFault(renderer.WidgetOf(*c)); !cut.empty())
                faults << form.Name() << suffix << ": the caption of " << NameOf(*c) << " " << cut << "\n";
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (SameRoom(*shown[i], *shown[j]) && Overlap(BoxOf(*shown[i]), BoxOf(*shown[j])))
                    faults << form.Name() << suffix << ": " << NameOf(*shown[i]) << " and " << NameOf(*shown[j])
                           << " overlap\n";
        const fs::path folder = vyktest::BuildDir() / "gui" / "forms";
        fs::create_directories(folder);
        QWidget* window = renderer.WindowOf(form);
        const QRect frame = window->frameGeometry();
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                .toImage();
        shot.save(QString::fromStdString((folder / (form.Name() + suffix + ".png")).string()));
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
    {"frmWarning", [](Globals& g, FrmSelectQry&, frmTabProp&) { return std::make_unique<frmWarning>(g, nullptr); }},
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

TEST_F(FormLayouts, MainWindowIsLaidOut) {
    main->Show();
    EXPECT_EQ(Check(*main), "");
}

} // namespace
} // namespace vykbv
