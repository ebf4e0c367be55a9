// The renderer under a private X display: a form of every control kind drawn and compared to the
// model after model changes and after a person's input; timers on the window system's loop; a
// message box and a modal form answered by real clicks through the X server (xdotool).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/Menu.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TabStrip.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/TreeView.h"
#include "platform/forms/winproc.h"
#include "platform/qtui/QtHost.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/pictures.h"
#include "platform/qtui/tests/gui_session.h"
#include "platform/qtui/views.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_display.h"

namespace {

using qtui::QtRenderer;

class AllControls : public forms::Form {
public:
    AllControls() : Form("frmAll") {
        SetCaption("All controls");
        Move(300, 300, 9600, 7800);
        Text1.Move(120, 120, 2400, 315);
        Label1.Move(2640, 120, 2000, 255);
        Label1.SetCaption("A label");
        Command1.Move(120, 540, 1215, 375);
        Command1.SetCaption("&Press");
        Command1.OnClick = [this] { ++clicks; };
        Check1.Move(1440, 540, 1500, 300);
        Check1.SetCaption("Check");
        Option1.Move(3000, 540, 1200, 300);
        Option1.SetCaption("One");
        Option2.Move(4300, 540, 1200, 300);
        Option2.SetCaption("Two");
        Frame1.Move(120, 1000, 3000, 900);
        Frame1.SetCaption("Frame");
        InFrame.SetContainer(&Frame1);
        InFrame.Move(120, 300, 2000, 300);
        InFrame.SetCaption("Inside");
        Combo1.Move(3300, 1000, 2000, 315);
        Combo1.SetStyle(2);
        Combo1.AddItem("red");
        Combo1.AddItem("green");
        Combo2.Move(3300, 1400, 2000, 315);
        Combo2.SetText("blue");
        List1.Move(5500, 1000, 2000, 900);
        List1.AddItem("first");
        List1.AddItem("second");
        Tree1.Move(120, 2000, 3000, 2400);
        Tree1.Nodes().Add({}, tvwLast, "root", "Root");
        Tree1.Nodes().Add("root", tvwChild, "leaf", "Leaf");
        Tree1.OnNodeClick = [this](forms::Node& n) { clickedNode = n.Key(); };
        List2.Move(3300, 2000, 3000, 1200);
        List2.SetView(lvwReport);
        List2.ColumnHeaders().Add(-1, "", "Name", 1500);
        List2.ColumnHeaders().Add(-1, "", "Size", 1000);
        List2.ListItems().Add(-1, "a", "alpha").SetSubItems(1, "10");
        Grid1.Move(3300, 3300, 3000, 1100);
        Grid1.SetRows(3);
        Grid1.SetCols(2);
        Grid1.SetTextMatrix(0, 1, "Head");
        Grid1.SetTextMatrix(1, 1, "cell");
        Bar1.Move(120, 4500, 3000, 255);
        Bar1.SetValue(50);
        Tab1.Move(6500, 2000, 2800, 2400);
        Tab1.SetTabCaption(0, "General");
        Tab1.SetTabCaption(1, "More");
        OnTab1.SetContainer(&Tab1);
        OnTab1.SetContainerTab(1);
        OnTab1.Move(200, 600, 1500, 300);
        OnTab1.SetCaption("On tab two");
        Strip1.Move(120, 4900, 4000, 375);
        Strip1.AddTab(-1, "x", "Ex");
        Strip1.AddTab(-1, "y", "Why");
        Status1.Move(0, 6800, 9480, 300);
        Status1.Panels(1).Text = "Ready";
        mnuFile.SetCaption("&File");
        mnuOpen.SetCaption("&Open");
        mnuOpen.OnClick = [this] { ++opened; };
    }
    int clicks = 0;
    int opened = 0;
    std::string clickedNode;
    forms::TextBox Text1{*this, "Text1"};
    forms::Label Label1{*this, "Label1"};
    forms::CommandButton Command1{*this, "Command1"};
    forms::CheckBox Check1{*this, "Check1"};
    forms::OptionButton Option1{*this, "Option1"};
    forms::OptionButton Option2{*this, "Option2"};
    forms::Frame Frame1{*this, "Frame1"};
    forms::CheckBox InFrame{*this, "InFrame"};
    forms::ComboBox Combo1{*this, "Combo1"};
    forms::ComboBox Combo2{*this, "Combo2"};
    forms::ListBox List1{*this, "List1"};
    forms::TreeView Tree1{*this, "Tree1"};
    forms::ListView List2{*this, "List2"};
    forms::FlexGrid Grid1{*this, "Grid1"};
    forms::ProgressBar Bar1{*this, "Bar1"};
    forms::TabbedDialog Tab1{*this, "Tab1"};
    forms::CheckBox OnTab1{*this, "OnTab1"};
    forms::TabStrip Strip1{*this, "Strip1"};
    forms::StatusBar Status1{*this, "Status1"};
    forms::Menu mnuFile{*this, "mnuFile"};
    forms::Menu mnuOpen{*this, "mnuOpen", &mnuFile};
};

// One QApplication per test process, on a display of its own.
class RendererTest : public vyktest::MachineFolderTest {
protected:
    static void SetUpTestSuite() { qtuitest::GuiSession::Start(); }
    static void TearDownTestSuite() { qtuitest::GuiSession::Stop(); }

    void SetUp() override {
        forms::SetRenderer(&renderer);
    }
    void TearDown() override { forms::SetRenderer(nullptr); }

    template <class W>
    W* Widget(const forms::Control& c) {
        QWidget* w = renderer.WidgetOf(c);
        EXPECT_NE(w, nullptr) << c.Name() << " has no widget";
        W* typed = qobject_cast<W*>(w);
        EXPECT_NE(typed, nullptr) << c.Name() << " is drawn as " << (w ? w->metaObject()->className() : "nothing");
        return typed;
    }

    forms::ScriptedHost scripted;
    forms::ScopedRuntime runtime{scripted};
    QtRenderer renderer;
};

TEST_F(RendererTest, EveryControlKindFollowsTheModel) {
    AllControls f;
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "All controls");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Geometry in twips through Screen.TwipsPerPixelX/Y (15 twips a pixel here).
    QLineEdit* text = Widget<QLineEdit>(f.Text1);
    EXPECT_EQ(text->geometry(), QRect(8, 8, 160, 21));
    QCheckBox* inFrame = Widget<QCheckBox>(f.InFrame);
    EXPECT_EQ(inFrame->parentWidget(), renderer.WidgetOf(f.Frame1));
    EXPECT_EQ(inFrame->geometry().topLeft(), QPoint(8, 20));

    EXPECT_EQ(Widget<QLabel>(f.Label1)->text(), "A label");
    EXPECT_EQ(Widget<QPushButton>(f.Command1)->text(), "&Press");
    EXPECT_EQ(Widget<QGroupBox>(f.Frame1)->title(), "Frame");
    EXPECT_EQ(Widget<QComboBox>(f.Combo1)->count(), 2);
    EXPECT_EQ(Widget<QListWidget>(f.List1)->item(1)->text(), "second");
    QTreeWidget* tree = Widget<QTreeWidget>(f.Tree1);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Root");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Leaf");
    QTreeWidget* report = Widget<QTreeWidget>(f.List2);
    EXPECT_EQ(report->headerItem()->text(1), "Size");
    EXPECT_EQ(report->topLevelItem(0)->text(1), "10");
    EXPECT_EQ(Widget<QTableWidget>(f.Grid1)->item(1, 1)->text(), "cell");
    EXPECT_EQ(Widget<QProgressBar>(f.Bar1)->value(), 500);
    EXPECT_EQ(Widget<QTabBar>(f.Strip1)->tabText(1), "Why");
    EXPECT_FALSE(Widget<QCheckBox>(f.OnTab1)->isVisible()) << "a control on a tab not on top is hidden";
    QMenuBar* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    EXPECT_EQ(bar->actions()[0]->menu()->layoutDirection(), Qt::LeftToRight);

    // The model changes; the widgets follow.
    f.Text1.SetText("abc");
    f.Check1.SetValue(1);
    f.Option2.SetValue(true);
    f.Combo1.SetListIndex(1);
    f.List1.SetListIndex(0);
    f.Tree1.Nodes().Add("root", tvwChild, "leaf2", "Second leaf");
    f.Tree1.Nodes()("root").SetExpanded(true);
    f.Tree1.Nodes()("leaf").SetText("Renamed");
    f.Tree1.SetSelectedItem(&f.Tree1.Nodes()("leaf2"));
    f.Command1.SetEnabled(false);
    f.Label1.SetVisible(false);
    f.Frame1.SetVisible(false);
    f.Tab1.SetTab(1);
    f.Grid1.SetTextMatrix(2, 0, "new");
    f.Bar1.SetValue(100);
    f.mnuOpen.SetEnabled(false);
    f.SetCaption("Changed");
    f.SetRightToLeft(true);
    renderer.Sync();
    EXPECT_EQ(window->windowTitle(), "Changed");
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    // The menus read as the form does: the first title at the right end, the drop-down (a window
    // of its own) right to left too.
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(bar->actionGeometry(bar->actions()[0]).left(), bar->width() / 2);
    EXPECT_EQ(bar->actions()[0]->menu()->layoutDirection(), Qt::RightToLeft);
    // The status bar's first panel at its right end, the tree's rows hanging from the right.
    QWidget* status = renderer.WidgetOf(f.Status1);
    QLabel* ready = nullptr;
    for (QLabel* panel : status->findChildren<QLabel*>())
        if (panel->text() == "Ready") ready = panel;
    ASSERT_NE(ready, nullptr);
    const QImage panels = status->grab().toImage();
    const QRect left(0, 0, status->width() / 2, status->height()), right(status->width() / 2, 0, status->width() / 2, status->height());
    EXPECT_GT(qtuitest::DarkPixels(panels, right), 10);
    EXPECT_EQ(qtuitest::DarkPixels(panels, left), 0);
    EXPECT_EQ(tree->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(tree->visualItemRect(tree->topLevelItem(0)).right(), tree->viewport()->width() * 3 / 4);
    EXPECT_EQ(text->text(), "abc");
    // Latin text in a right-to-left box stands at its right end; an explicit justification is
    // mirrored as a label's is, and centring stays.
    for (const auto& [alignment, atRight, atLeft] : {std::tuple{0, true, false}, {1, false, true}, {2, false, false}}) {
        f.Text1.SetAlignment(alignment);
        renderer.Sync();
        const QImage box = text->grab().toImage();
        const int w = text->width(), h = text->height();
        SCOPED_TRACE(alignment);
        EXPECT_EQ(qtuitest::DarkPixels(box, QRect(w * 2 / 3, 3, w / 3 - 3, h - 6)) > 10, atRight);
        EXPECT_EQ(qtuitest::DarkPixels(box, QRect(3, 3, w / 3 - 3, h - 6)) > 10, atLeft);
    }
    f.Text1.SetAlignment(0);
    QLineEdit* edit = Widget<QComboBox>(f.Combo2)->lineEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "blue");
    const QImage field = edit->grab().toImage();
    EXPECT_GT(qtuitest::DarkPixels(field, QRect(edit->width() / 2, 0, edit->width() / 2, edit->height())), 10);
    EXPECT_EQ(qtuitest::DarkPixels(field, QRect(0, 0, edit->width() / 2, edit->height())), 0);
    EXPECT_EQ(Widget<QCheckBox>(f.Check1)->checkState(), Qt::Checked);
    EXPECT_TRUE(Widget<QRadioButton>(f.Option2)->isChecked());
    EXPECT_EQ(Widget<QComboBox>(f.Combo1)->currentIndex(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Renamed");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(1));
    EXPECT_FALSE(Widget<QPushButton>(f.Command1)->isEnabled());
    EXPECT_FALSE(Widget<QLabel>(f.Label1)->isVisible());
    EXPECT_FALSE(inFrame->isVisible()) << "a hidden frame hides what it holds";
    EXPECT_TRUE(Widget<QCheckBox>(f.OnTab1)->isVisible());
    EXPECT_EQ(Widget<QTableWidget>(f.Grid1)->item(2, 0)->text(), "new");
    EXPECT_EQ(Widget<QProgressBar>(f.Bar1)->value(), 1000);
    EXPECT_FALSE(bar->actions()[0]->menu()->actions()[0]->isEnabled());

    // Nodes removed from the model leave the tree; the rest stay where they are.
    f.Tree1.Nodes().Remove("leaf");
    renderer.Sync();
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Second leaf");

    // Unloading takes the window away.
    f.Unload();
    renderer.Sync();
    EXPECT_EQ(renderer.WindowOf(f), nullptr);
}

// Two pictures on the same place: the one declared first lies on top until ZOrder moves one;
// each call wins over the calls before it.
class Overlapping : public forms::Form {
public:
    Overlapping() : Form("frmOverlapping") {
        SetCaption("Overlapping");
        Move(0, 0, 3600, 2400);
        First.Move(300, 300, 1500, 900);
        Second.Move(300, 300, 1500, 900);
    }
    forms::PictureBox First{*this, "First"};
    forms::PictureBox Second{*this, "Second"};
};

TEST_F(RendererTest, ZOrderLaysAControlOverOrUnderItsSiblings) {
    Overlapping f;
    f.Show();
    renderer.Sync();
    QWidget* first = renderer.WidgetOf(f.First);
    QWidget* second = renderer.WidgetOf(f.Second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto onTop = [&] {
        renderer.Sync();
        QWidget* parent = first->parentWidget();
        QWidget* top = parent->childAt(first->geometry().center());
        return top == first || first->isAncestorOf(top) ? "First" : top == second || second->isAncestorOf(top) ? "Second" : "neither";
    };
    EXPECT_STREQ(onTop(), "First");
    f.Second.ZOrder(0);
    EXPECT_STREQ(onTop(), "Second");
    f.Second.ZOrder(1);
    EXPECT_STREQ(onTop(), "First");
    f.First.ZOrder(1);
    EXPECT_STREQ(onTop(), "Second") << "the later call to the back lies lower";
    f.First.ZOrder();
    EXPECT_STREQ(onTop(), "First");
    f.Unload();
    renderer.Sync();
}

TEST_F(RendererTest, PersonsInputReachesTheModel) {
    AllControls f;
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();

    QTest::mouseClick(Widget<QPushButton>(f.Command1), Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);

    QLineEdit* text = Widget<QLineEdit>(f.Text1);
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClicks(text, "hi there");
    EXPECT_EQ(f.Text1.Text(), "hi there");
    EXPECT_EQ(text->text(), "hi there");
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(f.Text1.Text(), "hi ther");
    EXPECT_EQ(f.ActiveControl(), &f.Text1);

    QTest::mouseClick(Widget<QCheckBox>(f.Check1), Qt::LeftButton);
    EXPECT_EQ(f.Check1.Value(), 1);
    QTest::mouseClick(Widget<QRadioButton>(f.Option2), Qt::LeftButton);
    EXPECT_TRUE(f.Option2.Value());
    EXPECT_FALSE(f.Option1.Value());

    QListWidget* list = Widget<QListWidget>(f.List1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(f.List1.ListIndex(), 1);
    emit Widget<QComboBox>(f.Combo1)->activated(1);
    EXPECT_EQ(f.Combo1.Text(), "green");

    QTreeWidget* tree = Widget<QTreeWidget>(f.Tree1);
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(f.clickedNode, "root");
    EXPECT_EQ(f.Tree1.SelectedItem(), &f.Tree1.Nodes()("root"));
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(f.Tree1.Nodes()("root").Expanded());
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // Mirrored, the arrows keep to what they point at: Right goes back towards the root (closes
    // it), Left opens it and then steps down to the child.
    f.SetRightToLeft(true);
    renderer.Sync();
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_FALSE(f.Tree1.Nodes()("root").Expanded());
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_TRUE(f.Tree1.Nodes()("root").Expanded());
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_EQ(f.Tree1.SelectedItem(), &f.Tree1.Nodes()("leaf"));
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_EQ(f.Tree1.SelectedItem(), &f.Tree1.Nodes()("root"));
    f.SetRightToLeft(false);
    renderer.Sync();

    auto* tabs = dynamic_cast<qtui::TabRows*>(renderer.WidgetOf(f.Tab1)->findChild<QWidget*>("tabs"));
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(1).center());
    EXPECT_EQ(f.Tab1.Tab(), 1);
    EXPECT_TRUE(Widget<QCheckBox>(f.OnTab1)->isVisible());

    QMenuBar* bar = window->findChild<QMenuBar*>();
    bar->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(f.opened, 1);

    // What the model refuses, the widget does not keep: a disabled button, a locked text box.
    f.Command1.SetEnabled(false);
    f.Text1.SetLocked(true);
    renderer.Sync();
    QTest::mouseClick(Widget<QPushButton>(f.Command1), Qt::LeftButton);
    EXPECT_EQ(f.clicks, 1);
    QTest::keyClicks(text, "xyz");
    EXPECT_EQ(f.Text1.Text(), "hi ther");
    EXPECT_EQ(text->text(), "hi ther");

    // Closing the window is the control menu's close: the form unloads.
    window->close();
    EXPECT_FALSE(f.Loaded());
    renderer.Sync();
    EXPECT_EQ(renderer.WindowOf(f), nullptr);
}

// A box whose key press ends it and whose object is gone before the key is let go, as a modal box's
// is once its Show returns.
class ClosingOnKey : public forms::Form {
public:
    ClosingOnKey() : Form("frmClosingOnKey") {
        SetCaption("Closing on a key");
        Move(300, 300, 3600, 1800);
        Text1.Move(120, 120, 2400, 315);
        Text1.OnKeyDown = [this](int&, int) { Unload(); };
    }
    forms::TextBox Text1{*this, "Text1"};
};

TEST_F(RendererTest, AKeyLetGoAfterItsFormIsGoneReachesNothing) {
    auto f = std::make_unique<ClosingOnKey>();
    f->Show();
    renderer.Sync();
    QPointer<QLineEdit> text = Widget<QLineEdit>(f->Text1);
    ASSERT_TRUE(text);
    QTest::keyPress(text, Qt::Key_Return);
    EXPECT_FALSE(f->Loaded());
    f.reset();
    // The widget outlives its control until the window system's dispatch is over, and the release
    // of the key still comes to it.
    ASSERT_TRUE(text);
    QTest::keyRelease(text, Qt::Key_Return);
    QTest::mouseClick(text, Qt::LeftButton);
    renderer.ProcessPending();
    EXPECT_FALSE(text) << "the window of a form that is gone is deleted";
}

class TickingForm : public forms::Form {
public:
    TickingForm() : Form("frmTick") {
        Timer1.SetInterval(40);
        Timer1.OnTimer = [this] {
            if (++ticks == 3) Hide();
        };
    }
    int ticks = 0;
    forms::Timer Timer1{*this, "Timer1"};
};

TEST_F(RendererTest, TimersFireWhileTheWindowSystemsLoopWaits) {
    forms::MessageLoop::Get().UseRealClock();
    // Taken before the form's timer starts: its first interval counts from then, and showing the
    // form on a loaded machine may take a good part of one.
    const auto start = std::chrono::steady_clock::now();
    TickingForm f;
    f.Show();
    forms::MessageLoop::Get().RunUntil([&] { return !f.Visible(); }, [] { return true; });
    EXPECT_EQ(f.ticks, 3);
    // Three intervals of the real clock passed: the timers were not fired early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(110));
    renderer.Sync();
    EXPECT_FALSE(renderer.WindowOf(f)->isVisible());
}

// Clicks at a widget's centre through the X server, as a person's mouse does.
void ClickThroughX(QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    std::vector<std::string> args = qtuitest::ClickArgs(p.x(), p.y());
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Reaped by the watchdog's loop below; the click arrives while the dialog's loop runs.
    QTimer::singleShot(3000, [pid] { waitpid(pid, nullptr, WNOHANG); });
}

class AskingForm : public forms::Form {
public:
    AskingForm() : Form("frmAsk") {
        SetCaption("Asking");
        Move(0, 0, 4800, 3000);
        Ask.Move(120, 120, 1500, 400);
        Ask.SetCaption("Ask");
        Ask.OnClick = [this] { answer = MsgBox("Go on?", vbYesNo | vbQuestion | vbDefaultButton2, "Question"); };
        Other.Move(120, 700, 1500, 400);
        Other.SetCaption("Other");
        Other.OnClick = [this] { ++others; };
    }
    int answer = 0;
    int others = 0;
    forms::CommandButton Ask{*this, "Ask"};
    forms::CommandButton Other{*this, "Other"};
};

class Dialog : public forms::Form {
public:
    Dialog() : Form("frmDialog") {
        SetCaption("Dialog");
        Move(6000, 3000, 3600, 2400);
        OK.Move(120, 120, 1200, 400);
        OK.SetCaption("OK");
        OK.OnClick = [this] { Unload(); };
    }
    forms::CommandButton OK{*this, "OK"};
};

class InteractiveTest : public RendererTest {
protected:
    qtui::QtHost qtHost{renderer};
    forms::Host* previous = nullptr;
    void SetUp() override {
        RendererTest::SetUp();
        previous = forms::SetHost(&qtHost);
        forms::MessageLoop::Get().UseRealClock();
    }
    void TearDown() override {
        forms::SetHost(previous);
        RendererTest::TearDown();
    }
    // Runs step every 100 ms until it returns true (at most for the bound, a guard against hanging).
    static void Poll(std::function<bool()> step, std::chrono::seconds bound = std::chrono::minutes(2)) {
        auto deadline = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() + bound);
        auto timer = new QTimer();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step, deadline] {
            if (step() || std::chrono::steady_clock::now() > *deadline) timer->deleteLater();
        });
        timer->start(100);
    }
};

// A box of a program that speaks Hebrew: the window system's buttons in Hebrew, and a prompt that
// starts with a Latin word still reads right to left, whether the box asks for right-to-left
// reading or the program's language (the application's direction) says so.
TEST_F(InteractiveTest, MessageBoxOfAHebrewProgramHasHebrewButtonsAndReadsRightToLeft) {
    std::unique_ptr<QTranslator> hebrew = qtui::TranslatorFor("he");
    ASSERT_NE(hebrew, nullptr) << "Qt's Hebrew translations are not installed";
    QCoreApplication::installTranslator(hebrew.get());
    struct Case {
        int reading;
        Qt::LayoutDirection application;
    };
    for (const Case& c : {Case{vbMsgBoxRtlReading | vbMsgBoxRight, Qt::LeftToRight}, Case{0, Qt::RightToLeft}}) {
        SCOPED_TRACE(c.reading != 0 ? "the box asks for right-to-left reading" : "the program reads right to left");
        QApplication::setLayoutDirection(c.application);
        AskingForm f;
        f.Ask.OnClick = [&f, &c] { f.answer = MsgBox("Vyk: להמשיך?\nExcel לא נמצא", vbYesNo | c.reading, "שאלה"); };
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        QStringList seen;
        QString prompt;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Poll([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return false;
            for (QAbstractButton* b : box->buttons()) seen << b->text();
            prompt = box->text();
            direction = box->layoutDirection();
            ClickThroughX(box->findChild<QPushButton*>("No"));
            return true;
        });
        QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
        EXPECT_EQ(f.answer, vbNo);
        ASSERT_EQ(seen.size(), 2);
        for (const QString& text : seen) {
            EXPECT_NE(text, "&Yes");
            EXPECT_NE(text, "&No");
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x05D0 && ch.unicode() <= 0x05EA; }))
                << text.toStdString();
        }
        EXPECT_EQ(direction, Qt::RightToLeft);
        // Each line is a right-to-left paragraph, its Latin first word at the right end.
        for (const QString& line : prompt.split('\n')) {
            ASSERT_FALSE(line.isEmpty());
            EXPECT_TRUE(line.isRightToLeft()) << line.toStdString();
        }
        f.Unload();
        renderer.Sync();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::removeTranslator(hebrew.get());
}

// An English box of a component (the mail wizard's) shown in a Hebrew program reads left to
// right, its full stop at the end; the program's own Hebrew box still reads right to left.
TEST_F(InteractiveTest, EnglishMessageBoxInAHebrewProgramReadsLeftToRight) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    struct Case {
        const char* prompt;
        Qt::LayoutDirection expected;
    };
    for (const Case& c : {Case{"Please enter a valid e-mail address.", Qt::LeftToRight}, Case{"הכתובת אינה תקינה.", Qt::RightToLeft}}) {
        SCOPED_TRACE(c.prompt);
        AskingForm f;
        f.Ask.OnClick = [&f, &c] { f.answer = MsgBox(c.prompt, vbOKOnly, "Mail"); };
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool textRtl = false;
        Poll([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return false;
            direction = box->layoutDirection();
            textRtl = box->text().isRightToLeft();
            ClickThroughX(box->buttons().front());
            return true;
        });
        QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
        EXPECT_EQ(f.answer, vbOK);
        EXPECT_EQ(direction, c.expected);
        EXPECT_EQ(textRtl, c.expected == Qt::RightToLeft);
        f.Unload();
        renderer.Sync();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The file dialog of a Hebrew program: Hebrew buttons, right to left, each filter's pattern shown
// once and read as written in a Hebrew filter; Cancel, clicked, leaves the file name as it was.
TEST_F(InteractiveTest, FileDialogOfAHebrewProgramIsInHebrewAndShowsEachPatternOnce) {
    std::unique_ptr<QTranslator> hebrew = qtui::TranslatorFor("he");
    ASSERT_NE(hebrew, nullptr) << "Qt's Hebrew translations are not installed";
    QCoreApplication::installTranslator(hebrew.get());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AskingForm f;
    forms::CommonDialog dialog{f, "dlgFile"};
    dialog.SetFilter("שאילתה (*.qry)|*.qry|Excel (*.xls)|*.xls|הכל|*.*");
    dialog.SetFileName("report.xls");
    f.Ask.OnClick = [&dialog] { dialog.ShowOpen(); };
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    QStringList buttons, filters;
    QList<int> cut;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // The chosen filter as the closed drop-down draws it; the same with its pattern held in a
    // left-to-right isolate, and in a right-to-left one (read backwards, "(qry.*)").
    QImage filterDrawn, filterExpected, filterReversed;
    Poll([&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return false;
        direction = d->layoutDirection();
        filters = d->nameFilters();
        if (auto* types = d->findChild<QComboBox*>("fileTypeCombo")) {
            const QString shown = types->itemText(types->currentIndex());
            filterDrawn = types->grab().toImage();
            types->setItemText(types->currentIndex(), QStringLiteral("שאילתה \u2066(*.qry)\u2069"));
            filterExpected = types->grab().toImage();
            types->setItemText(types->currentIndex(), QStringLiteral("שאילתה \u2067(*.qry)\u2069"));
            filterReversed = types->grab().toImage();
            types->setItemText(types->currentIndex(), shown);
        }
        // The details list shows its size, type and date in full.
        if (auto* details = d->findChild<QTreeView*>("treeView")) {
            const QAbstractItemView* view = details;
            for (int column = 1; column < details->header()->count(); ++column)
                if (view->sizeHintForColumn(column) > details->header()->sectionSize(column)) cut << column;
        }
        auto* box = d->findChild<QDialogButtonBox*>();
        if (box == nullptr) return true;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        d->grab().save(QString::fromStdString((vyktest::BuildDir() / "gui" / "renderer" / "file-dialog-hebrew.png").string()));
        ClickThroughX(box->button(QDialogButtonBox::Cancel));
        return true;
    });
    std::filesystem::create_directories(vyktest::BuildDir() / "gui" / "renderer");
    QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::removeTranslator(hebrew.get());
    EXPECT_EQ(dialog.FileName(), "report.xls");
    EXPECT_EQ(direction, Qt::RightToLeft);
    EXPECT_EQ(filters, (QStringList{"שאילתה (*.qry)", "Excel (*.xls)", "הכל (*.*)"}));
    ASSERT_FALSE(filterDrawn.isNull()) << "the dialog has no filter drop-down";
    ASSERT_NE(filterExpected, filterReversed);
    EXPECT_EQ(filterDrawn, filterExpected) << "the filter's pattern does not read as written";
    EXPECT_TRUE(cut.isEmpty()) << "columns cut: " << cut.size();
    ASSERT_EQ(buttons.size(), 2);
    for (const QString& text : buttons)
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA; }))
            << text.toStdString();
}

// The folder browser of a Hebrew program: Hebrew buttons, right to left, the details in full; the
// folder it opens in, chosen by a click on its accept button, is the answer.
TEST_F(InteractiveTest, FolderDialogOfAHebrewProgramIsInHebrewAndAnswersTheChosenFolder) {
    std::unique_ptr<QTranslator> hebrew = qtui::TranslatorFor("he");
    ASSERT_NE(hebrew, nullptr) << "Qt's Hebrew translations are not installed";
    QCoreApplication::installTranslator(hebrew.get());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const std::filesystem::path start = vyktest::BuildDir() / "gui";
    std::filesystem::create_directories(start / "renderer");
    AskingForm f;
    forms::DialogAnswer answer;
    f.Ask.OnClick = [&] {
        forms::DialogShown shown;
        shown.Kind = forms::DialogKind::Folder;
        shown.Title = "תיקיית הפלט";
        shown.InitDir = start.string();
        answer = qtHost.Dialog(shown);
    };
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    QString accept;
    QList<int> cut;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool directories = false;
    Poll([&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return false;
        direction = d->layoutDirection();
        directories = d->fileMode() == QFileDialog::Directory;
        if (auto* details = d->findChild<QTreeView*>("treeView")) {
            const QAbstractItemView* view = details;
            for (int column = 1; column < details->header()->count(); ++column)
                if (!details->header()->isSectionHidden(column) && view->sizeHintForColumn(column) > details->header()->sectionSize(column))
                    cut << column;
        }
        auto* box = d->findChild<QDialogButtonBox*>();
        if (box == nullptr) return true;
        QPushButton* choose = box->button(QDialogButtonBox::Open);
        if (choose == nullptr) return true;
        accept = choose->text();
        d->grab().save(QString::fromStdString((start / "renderer" / "folder-dialog-hebrew.png").string()));
        ClickThroughX(choose);
        return true;
    });
    QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::removeTranslator(hebrew.get());
    EXPECT_TRUE(directories);
    EXPECT_EQ(direction, Qt::RightToLeft);
    EXPECT_TRUE(cut.isEmpty()) << "columns cut: " << cut.size();
    EXPECT_TRUE(std::any_of(accept.begin(), accept.end(), [](QChar c) { return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA; }))
        << accept.toStdString();
    EXPECT_FALSE(answer.Cancelled);
    EXPECT_EQ(std::filesystem::path(answer.FileName), start);
}

// The file dialogs' filters: a description that names its patterns is not given them twice.
TEST(NameFilters, ShowEachPatternOnce) {
    EXPECT_EQ(qtui::NameFilters("Excel (*.xls)|*.xls|הכל|*.*"), (QStringList{"Excel (*.xls)", "הכל (*.*)"}));
    EXPECT_EQ(qtui::NameFilters("Text|*.txt;*.csv"), (QStringList{"Text (*.txt *.csv)"}));
}

TEST_F(InteractiveTest, MessageBoxShowsTheModelsButtonsAndIsAnsweredByAClick) {
    if (!vyktest::PrivateDisplay::Available()) GTEST_SKIP();
    AskingForm f;
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    QStringList seen;
    QString title, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool clicked = false;
    Poll([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || clicked) return false;
        for (QAbstractButton* b : box->buttons()) seen << b->text();
        title = box->windowTitle();
        icon = box->icon();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        ClickThroughX(box->findChild<QPushButton*>("Yes"));
        clicked = true;
        return true;
    });
    QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(f.answer, vbYes);
    EXPECT_EQ(seen, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(defaultButton, "&No");
    EXPECT_EQ(title, "Question");
    EXPECT_EQ(icon, QMessageBox::Question);
}

class MenuForm : public forms::Form {
public:
    MenuForm() : Form("frmMenus") {
        SetCaption("Menus");
        Move(600, 600, 4800, 3000);
        mrRight.SetVisible(false);
        mrOpen.OnClick = [this] { ++opened; };
    }
    int opened = 0;
    forms::Menu mrRight{*this, "mrRight"};
    forms::Menu mrOpen{*this, "mrOpen", &mrRight};
    forms::Menu mrMore{*this, "mrMore", &mrRight};
    forms::Menu mrMoreItem{*this, "mrMoreItem", &mrMore};
};

TEST_F(InteractiveTest, RightButtonMenuReadsInItsFormsDirection) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        const Qt::LayoutDirection expected = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        MenuForm f;
        f.SetRightToLeft(rtl);
        // A short item in a wide menu: its text starts at the edge the menu reads from.
        f.mrOpen.SetCaption("&פתח");
        f.mrMore.SetCaption("&More of the items that make this menu wide");
        f.mrMoreItem.SetCaption("&Item");
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        std::optional<Qt::LayoutDirection> popup, sub;
        int leftInk = -1, rightInk = -1;
        Poll([&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return false;
            popup = menu->layoutDirection();
            const QRect item = menu->actionGeometry(menu->actions().at(0));
            const QImage drawn = menu->grab().toImage();
            leftInk = qtuitest::DarkPixels(drawn, QRect(item.left(), item.top(), item.width() / 2, item.height()));
            rightInk = qtuitest::DarkPixels(drawn, QRect(item.center().x(), item.top(), item.width() / 2, item.height()));
            if (QMenu* more = menu->actions().at(1)->menu()) sub = more->layoutDirection();
            // The first item, chosen with the keyboard.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        });
        f.PopupMenu(f.mrRight);
        EXPECT_EQ(f.opened, 1);
        EXPECT_EQ(popup, expected);
        EXPECT_EQ(sub, expected);
        EXPECT_GT(rtl ? rightInk : leftInk, 10);
        EXPECT_EQ(rtl ? leftInk : rightInk, 0);
        f.Unload();
    }
}

TEST_F(InteractiveTest, ModalFormBlocksTheMainWindowUntilClosed) {
    AskingForm main;
    main.Show();
    Dialog dialog;
    bool returned = false;
    main.Ask.OnClick = [&] {
        dialog.Show(vbModal, &main);
        returned = true;
    };
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(main)));
    int step = 0;
    bool othersWhileModal = false;
    Poll([&] {
        QWidget* w = renderer.WindowOf(dialog);
        if (w == nullptr || !w->isVisible()) return false;
        if (step == 0) {
            ClickThroughX(renderer.WidgetOf(main.Other)); // blocked: the dialog is modal
            step = 1;
            return false;
        }
        if (step < 8) { // let the click arrive and be refused
            ++step;
            return false;
        }
        othersWhileModal = main.others > 0;
        ClickThroughX(renderer.WidgetOf(dialog.OK));
        return true;
    });
    QTest::mouseClick(Widget<QPushButton>(main.Ask), Qt::LeftButton);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(dialog.Loaded());
    EXPECT_FALSE(othersWhileModal);
    EXPECT_EQ(main.others, 0);
}

// Counts the paints of a window and everything in it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w != nullptr && w->window() == window_) ++paints;
        return false;
    }

private:
    QWidget* window_;
};

// A dialog of the kinds of control that a loop which syncs sets again and again: a wrapped label,
// a framed picture, a report list whose last column the header stretches, a row's and a cell's
// icons, a locked text of lines.
class NoticeDialog : public Dialog {
public:
    NoticeDialog() {
        Move(3000, 2000, 7200, 4800);
        Notice.Move(120, 700, 3000, 800);
        Notice.SetCaption("Nothing changes here while the dialog waits for a person to close it.");
        Notice.SetWordWrap(true);
        Notice.SetAlignment(1);
        Picture1.Move(3300, 700, 600, 600);
        Picture1.SetBorderStyle(1);
        Picture1.SetPicture(forms::Picture{"Server"});
        List1.Move(120, 1600, 3000, 1200);
        List1.SetView(lvwReport);
        List1.ColumnHeaders().Add(-1, "", "Name", 1000);
        List1.ColumnHeaders().Add(-1, "", "Size", 800);
        List1.ListItems().Add(-1, "a", "alpha").SetSmallIcon("Server");
        Grid1.Move(3300, 1600, 3000, 1000);
        Grid1.SetRows(2);
        Grid1.SetCols(2);
        Grid1.SetRow(1);
        Grid1.SetCol(1);
        Grid1.SetCellPicture(forms::Picture{"Server"});
        Lines.Move(120, 3000, 3000, 900);
        Lines.SetMultiLine(true);
        Lines.SetLocked(true);
        Lines.SetText("first line\r\nsecond line");
    }
    forms::Label Notice{*this, "Notice"};
    forms::PictureBox Picture1{*this, "Picture1"};
    forms::ListView List1{*this, "List1"};
    forms::FlexGrid Grid1{*this, "Grid1"};
    forms::TextBox Lines{*this, "Lines"};
};

// While a modal dialog waits for a person, its loop rests: controls that nothing changes are not
// painted again and again (each paint woke the loop, which set them anew and had them painted
// again, a processor core kept busy for as long as the dialog was up).
TEST_F(InteractiveTest, ModalDialogAtRestPaintsNothingAgain) {
    AskingForm main;
    main.Show();
    NoticeDialog dialog;
    main.Ask.OnClick = [&] { dialog.Show(vbModal, &main); };
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(main)));
    std::unique_ptr<PaintCounter> counter;
    int step = 0, paintsAtRest = -1;
    Poll([&] {
        QWidget* w = renderer.WindowOf(dialog);
        if (w == nullptr || !w->isVisible() || w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) return false;
        if (step == 0) counter = std::make_unique<PaintCounter>(w);
        // Ten turns of the loop (this poll wakes it every 100 ms): shown and drawn, then at rest.
        if (++step == 5) counter->paints = 0;
        if (step < 15) return false;
        paintsAtRest = counter->paints;
        ClickThroughX(renderer.WidgetOf(dialog.OK));
        return true;
    });
    QTest::mouseClick(Widget<QPushButton>(main.Ask), Qt::LeftButton);
    EXPECT_FALSE(dialog.Loaded());
    EXPECT_GE(paintsAtRest, 0) << "the dialog was not shown";
    EXPECT_LE(paintsAtRest, 1);
}

// Processes the window system's events until done() holds (at most for the bound, a guard against hanging).
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::minutes(2)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

class PicturesForm : public forms::Form {
public:
    PicturesForm() : Form("frmPictures") {
        SetCaption("Pictures");
        SetIcon(forms::Picture{"103"});
        Move(0, 0, 7200, 4800);
        for (const char* key : {"StackClosed", "StackOpen", "Server", "Excel", "Waste", "QueryFolder"}) Images.Add(-1, key);
        Tree1.SetImageList(&Images);
        Tree1.Move(120, 120, 3000, 3000);
        Tree1.Nodes().Add({}, tvwLast, "s", "Server", "Server");
        Tree1.Nodes().Add({}, tvwLast, "f", "Folder", "StackClosed").SetExpandedImage("StackOpen");
        Tree1.Nodes().Add("f", tvwChild, "x", "Workbook", "Excel");
        Tree1.Nodes().Add({}, tvwLast, "w", "Bin", "Waste");
        Picture1.Move(3300, 120, 600, 600);
        Picture1.SetBorderStyle(0);
        Grid1.Move(3300, 900, 2000, 1000);
        Grid1.SetRows(2);
        Grid1.SetCols(2);
    }
    forms::ImageList Images{*this, "Images"};
    forms::TreeView Tree1{*this, "Tree1"};
    forms::PictureBox Picture1{*this, "Picture1"};
    forms::FlexGrid Grid1{*this, "Grid1"};
};

TEST_F(RendererTest, AWindowWhoseDrawingIsLockedCatchesUpWhenTheLockIsReleased) {
    AllControls f;
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    ASSERT_NE(window, nullptr);
    QMenuBar* bar = window->findChild<QMenuBar*>();
    ASSERT_EQ(bar->actions().size(), 1);
    // A menu stood in the bar for a moment while the window's drawing was locked: nobody sees it.
    ASSERT_TRUE(LockWindowUpdate(f.hWnd()));
    forms::Menu extra{f, "mnuExtra"};
    extra.SetCaption("Extra");
    f.SetCaption("Locked");
    renderer.Sync();
    EXPECT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(window->windowTitle(), "All controls");
    ASSERT_TRUE(LockWindowUpdate(nullptr));
    renderer.Sync();
    EXPECT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(window->windowTitle(), "Locked");
}

class TenTabs : public forms::Form {
public:
    TenTabs() : Form("frmTabs") {
        SetCaption("Tabs");
        Move(0, 0, 6600, 4200);
        Tabs1.Move(120, 120, 6000, 3300);
        Tabs1.SetTabs(10);
        Tabs1.SetTabsPerRow(4);
        for (int i = 0; i < 10; ++i) Tabs1.SetTabCaption(i, "Tab " + std::to_string(i));
        Name1.SetContainer(&Tabs1);
        Name1.SetContainerTab(0);
        Name1.Move(200, 1500, 1500, 255);
        Name1.SetCaption("&Name && more:");
        OnLast.SetContainer(&Tabs1);
        OnLast.SetContainerTab(9);
        OnLast.Move(200, 1500, 1500, 300);
        OnLast.SetCaption("On the last tab");
    }
    forms::TabbedDialog Tabs1{*this, "Tabs1"};
    forms::Label Name1{*this, "Name1"};
    forms::CheckBox OnLast{*this, "OnLast"};
};

class CaptionsForm : public forms::Form {
public:
    CaptionsForm() : Form("frmCaptions") {
        SetCaption("Captions");
        Move(300, 300, 6000, 3000);
        Frame1.Move(120, 120, 2600, 900);
        Check1.Move(120, 1140, 2600, 300);
        Option1.Move(120, 1560, 2600, 300);
        Command1.Move(3000, 1140, 1500, 375);
        Label1.Move(3000, 1600, 1500, 300);
        Status1.Move(0, 2400, 5880, 300);
    }
    forms::Frame Frame1{*this, "Frame1"};
    forms::Label Label1{*this, "Label1"};
    forms::CheckBox Check1{*this, "Check1"};
    forms::OptionButton Option1{*this, "Option1"};
    forms::CommandButton Command1{*this, "Command1"};
    forms::StatusBar Status1{*this, "Status1"};
};

// What a caption's widget draws, with the window's frame of it.
QImage Drawn(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A caption reads in its control's direction, not the application's: a Hebrew caption's closing
// colon at its left end in a right-to-left window, a wizard's "< Back" arrow pointing back in a
// left-to-right window of a Hebrew program. What is drawn is compared with the same caption held
// in an explicit embedding of the control's direction, which draws it as that direction reads it.
TEST_F(RendererTest, CaptionsReadInTheirControlsDirection) {
    struct Case {
        bool formRtl;
        Qt::LayoutDirection application;
        const char* caption;
    };
    const Case cases[] = {
        {true, Qt::LeftToRight, "תאריך:"},
        {true, Qt::LeftToRight, "< Back"},
        {false, Qt::RightToLeft, "< Back"},
        {false, Qt::RightToLeft, "Next >"},
        {false, Qt::RightToLeft, "תאריך:"},
    };
    const std::filesystem::path shots = vyktest::BuildDir() / "gui" / "renderer";
    std::filesystem::create_directories(shots);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formRtl ? "right-to-left form, " : "left-to-right form, ") +
                     (c.application == Qt::RightToLeft ? "right-to-left program: " : "left-to-right program: ") + c.caption);
        QApplication::setLayoutDirection(c.application);
        CaptionsForm f;
        f.SetRightToLeft(c.formRtl);
        // U+202B / U+202A open a right-to-left / left-to-right embedding, U+202C closes it.
        const std::string embedded = std::string(c.formRtl ? "\u202B" : "\u202A") + c.caption + "\u202C";
        const std::string opposite = std::string(c.formRtl ? "\u202A" : "\u202B") + c.caption + "\u202C";
        auto setAll = [&](const std::string& caption) {
            f.Frame1.SetCaption(caption);
            f.Check1.SetCaption(caption);
            f.Option1.SetCaption(caption);
            f.Command1.SetCaption(caption);
            f.Label1.SetCaption(caption);
            renderer.Sync();
        };
        f.Show();
        setAll(c.caption);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        const std::vector<forms::Control*> controls{&f.Frame1, &f.Check1, &f.Option1, &f.Command1, &f.Label1};
        std::vector<QImage> drawn, expected, reversed;
        for (forms::Control* control : controls) drawn.push_back(Drawn(renderer.WidgetOf(*control)));
        renderer.WindowOf(f)->grab().save(QString::fromStdString((shots / ("captions-" + std::to_string(++n) + ".png")).string()));
        setAll(embedded);
        for (forms::Control* control : controls) expected.push_back(Drawn(renderer.WidgetOf(*control)));
        setAll(opposite);
        for (forms::Control* control : controls) reversed.push_back(Drawn(renderer.WidgetOf(*control)));
        for (size_t i = 0; i < controls.size(); ++i) {
            // The caption reads differently in the two directions, so the comparison can tell them apart.
            ASSERT_NE(expected[i], reversed[i]) << controls[i]->Name();
            EXPECT_EQ(drawn[i], expected[i]) << controls[i]->Name() << " reads its caption in the other direction";
        }
        f.Unload();
        renderer.Sync();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

class MixedTextsForm : public forms::Form {
public:
    MixedTextsForm() : Form("frmMixed") {
        SetCaption("Mixed");
        SetRightToLeft(true);
        Move(300, 300, 7200, 3600);
        Label1.Move(120, 120, 6800, 300);
        Combo1.Move(120, 540, 6800, 315);
        Combo1.SetStyle(2);
        List1.Move(120, 960, 6800, 600);
        // Narrower than a long name: the tree cuts it.
        Tree1.Move(120, 1680, 2400, 1200);
    }
    void ShowText(const std::string& text) {
        Label1.SetCaption(text);
        Combo1.Clear();
        Combo1.AddItem(text);
        Combo1.SetListIndex(0);
        List1.Clear();
        List1.AddItem(text);
        Tree1.Nodes().Clear();
        Tree1.Nodes().Add({}, tvwLast, "n", text);
    }
    forms::Label Label1{*this, "Label1"};
    forms::ComboBox Combo1{*this, "Combo1"};
    forms::ListBox List1{*this, "List1"};
    forms::TreeView Tree1{*this, "Tree1"};
};

// In a right-to-left window, a Latin run inside Hebrew text (a file pattern, a path) and a whole
// English sentence read as written, in a caption, a closed drop-down, a list and a tree, and a
// name too long for the tree is cut at its own end. What is drawn is compared with the text whose
// Latin run is held in an explicit left-to-right isolate (U+2066 .. U+2069), and that with the
// same run in a right-to-left one (U+2067: the pattern read backwards, the full stop at the left,
// the ellipsis before the name), or with a number ending the line left out of it, a Hebrew
// sentence's colon taken into it, a closing bracket left out.
TEST_F(RendererTest, LatinRunsInRightToLeftTextReadAsWritten) {
    struct Case {
        const char* before;
        const char* run;
        const char* after;
        // How it reads when drawn wrongly, where not the run in a right-to-left isolate.
        const char* wrong = nullptr;
    };
    const Case cases[] = {
        {"שאילתה ", "(*.qry)", ""},
        {"", "Cron is not running.", ""},
        {"הקובץ ", "/tmp/out/.output/report.rbpr", " נשמר"},
        {"", "Quarterly sales by region, town and month.", ""},
        // The number ending the line belongs to the Latin run before it, not at the line's left.
        {"", "Vyk for Windows Version 8.1 Service Level 2", "", "\u2066Vyk for Windows Version 8.1 Service Level\u2069 2"},
        // A date as the file dialog's details show it: the day that starts it stays at its start.
        {"", "19 Dec 2026 21:22:32", "", "19 \u2066Dec 2026 21:22:32\u2069"},
        // Punctuation after a Latin word is the Hebrew sentence's, but for a bracket the run opened.
        {"", "Vyk", ": להמשיך?", "\u2066Vyk:\u2069 להמשיך?"},
        {"קבצי ", "HTML (*.htm)", " לשמירה", "קבצי \u2066HTML (*.htm\u2069) לשמירה"},
    };
    const std::filesystem::path shots = vyktest::BuildDir() / "gui" / "renderer";
    std::filesystem::create_directories(shots);
    MixedTextsForm f;
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    const std::vector<forms::Control*> controls{&f.Label1, &f.Combo1, &f.List1, &f.Tree1};
    auto drawnWith = [&](const std::string& text) {
        f.ShowText(text);
        renderer.Sync();
        std::vector<QImage> drawn;
        for (forms::Control* control : controls) drawn.push_back(Drawn(renderer.WidgetOf(*control)));
        return drawn;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + c.run + c.after);
        const std::vector<QImage> drawn = drawnWith(std::string(c.before) + c.run + c.after);
        renderer.WindowOf(f)->grab().save(QString::fromStdString((shots / ("mixed-" + std::to_string(++n) + ".png")).string()));
        const std::vector<QImage> expected = drawnWith(std::string(c.before) + "\u2066" + c.run + "\u2069" + c.after);
        const std::vector<QImage> reversed =
            drawnWith(c.wrong ? std::string(c.wrong) : std::string(c.before) + "\u2067" + c.run + "\u2069" + c.after);
        // A control that draws both alike (a drop-down takes its paragraph's direction from the
        // text) says nothing of the case; the others do.
        int telling = 0;
        for (size_t i = 0; i < controls.size(); ++i) {
            if (expected[i] == reversed[i]) continue;
            ++telling;
            EXPECT_EQ(drawn[i], expected[i]) << controls[i]->Name() << " does not read the Latin run as written";
        }
        EXPECT_GE(telling, 2);
    }
    f.Unload();
    renderer.Sync();
}

// A report list whose columns were sized for a narrower font: while the list has room past its
// last column, a column whose caption or cells would be cut grows to show them whole (what is
// drawn: the cell's text in full, no ellipsis); a column whose texts fit keeps the model's width,
// and where the room runs out the rest stay as the model says.
TEST_F(RendererTest, ListColumnsGrowToTheirTextsWhileTheListHasRoom) {
    struct Case {
        double listWidth;
        bool allFit;
    };
    for (const Case& c : {Case{9000, true}, Case{3300, false}}) {
        SCOPED_TRACE("list of " + std::to_string(int(c.listWidth)) + " twips");
        forms::Form f("frmJobs");
        f.SetRightToLeft(true);
        f.Move(300, 300, c.listWidth + 480, 2400);
        forms::ListView list{f, "lvJobs"};
        list.Move(120, 120, c.listWidth, 1800);
        list.SetView(lvwReport);
        list.ColumnHeaders().Add(-1, "", "מזהה", 1200);
        list.ColumnHeaders().Add(-1, "", "שם הדו''ח", 500);
        list.ColumnHeaders().Add(-1, "", "תדירות", 500);
        list.ColumnHeaders().Add(-1, "", "שעה", 1500);
        forms::ListItem& row = list.ListItems().Add(-1, "", "1");
        row.SetSubItems(1, "Quarterly sales report");
        row.SetSubItems(2, "פעם אחת");
        row.SetSubItems(3, "10:00");
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        auto* w = Widget<QTreeWidget>(list);
        ASSERT_NE(w, nullptr);
        renderer.Sync();
        const QFontMetrics metrics(w->font());
        const int nameWidth = metrics.horizontalAdvance(QStringLiteral("Quarterly sales report"));
        const int model = QtRenderer::PxX(500);
        ASSERT_GT(nameWidth, model) << "the case needs a name wider than its column";
        const int shown = w->columnWidth(1);
        if (c.allFit) {
            EXPECT_GT(shown, nameWidth) << "the report's name is cut while the list has room";
            EXPECT_GE(w->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("פעם אחת")));
            EXPECT_EQ(w->columnWidth(0), QtRenderer::PxX(1200)) << "a column whose texts fit keeps its width";
            // Drawn whole: the name's cell shows the same pixels as the name drawn alone.
            const QRect cell = w->visualItemRect(w->topLevelItem(0)).intersected(
                QRect(w->header()->sectionViewportPosition(1), 0, shown, w->viewport()->height()));
            const QImage drawn = w->viewport()->grab(cell).toImage();
            int inked = 0;
            for (int x = 0; x < drawn.width(); ++x)
                for (int y = 0; y < drawn.height(); ++y)
                    if (qGray(drawn.pixel(x, y)) < 100) inked = std::max(inked, x);
            EXPECT_GE(inked, nameWidth * 9 / 10) << "the name's cell is not drawn in full";
        } else {
            // No room past the last column: the columns keep the model's widths.
            EXPECT_EQ(shown, model);
            EXPECT_EQ(w->columnWidth(0), QtRenderer::PxX(1200));
        }
        renderer.WindowOf(f)->grab().save(QString::fromStdString(
            (vyktest::BuildDir() / "gui" / "renderer" / ("columns-" + std::to_string(int(c.listWidth)) + ".png")).string()));
        f.Unload();
        renderer.Sync();
    }
}

// A status text longer than its panel shows its start, at the bar's reading edge, and is cut at
// its end; the panels stay inside the bar, the last one taking the rest of it. While the bar has
// room, a panel grows to its whole text.
TEST_F(RendererTest, StatusBarPanelsShowTheStartOfTheirText) {
    const std::string longText = "המתזמן אינו מותקן במחשב זה: cron is not installed, and no job can be scheduled until it is";
    struct Case {
        bool rtl;
        std::string second;
        bool fits;
    };
    const Case cases[] = {{true, longText, false}, {false, longText, false}, {true, "מוכן", true}, {false, "Ready", true}};
    std::filesystem::create_directories(vyktest::BuildDir() / "gui" / "renderer");
    for (const Case& c : cases) {
        SCOPED_TRACE((c.rtl ? "right to left: " : "left to right: ") + c.second);
        CaptionsForm f;
        f.SetRightToLeft(c.rtl);
        f.Status1.Panels(1).Text = "1";
        f.Status1.AddPanel(-1, "Status").Text = c.second;
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        QWidget* bar = renderer.WidgetOf(f.Status1);
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(panels.size(), 2);
        for (QLabel* panel : panels) EXPECT_TRUE(bar->rect().contains(panel->geometry())) << panel->text().toStdString();
        QLabel* first = panels[0];
        QLabel* second = panels[1];
        EXPECT_FALSE(first->geometry().intersects(second->geometry()));
        // The first panel at the reading edge, the second after it to the bar's other end.
        if (c.rtl) EXPECT_GT(first->geometry().left(), second->geometry().left());
        else EXPECT_LT(first->geometry().left(), second->geometry().left());
        EXPECT_GE(second->width(), bar->width() - first->width() - 8);
        const QString shown = second->text();
        const QString model = qtui::Q(c.second);
        if (c.fits) {
            EXPECT_EQ(shown, model);
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(model.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GT(shown.size(), 10);
        }
        // The text drawn fits inside the panel's frame.
        EXPECT_LE(second->fontMetrics().horizontalAdvance(shown), second->contentsRect().width()) << shown.toStdString();
        renderer.WindowOf(f)->grab().save(QString::fromStdString(
            (vyktest::BuildDir() / "gui" / "renderer" / (std::string("status-") + (c.rtl ? "rtl" : "ltr") + (c.fits ? "-short" : "-long") + ".png"))
                .string()));
        f.Unload();
        renderer.Sync();
    }
}

// A panel whose text is cut takes the room of a panel beside it that shows nothing (the
// calculated-date dialog's status bar with its one text).
TEST_F(RendererTest, StatusPanelTakesTheRoomOfAnEmptyPanel) {
    for (bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        CaptionsForm f;
        f.SetRightToLeft(rtl);
        f.Status1.Panels(1).Text = "תאריך נוכחי בתחנת העבודה";
        f.Status1.AddPanel().Width = f.Width();
        f.Show();
        renderer.Sync();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
        QWidget* bar = renderer.WidgetOf(f.Status1);
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(panels.size(), 2);
        EXPECT_EQ(panels[0]->text(), qtui::Q(f.Status1.Panels(1).Text));
        EXPECT_LE(panels[0]->fontMetrics().horizontalAdvance(panels[0]->text()), panels[0]->contentsRect().width());
        for (QLabel* panel : panels) EXPECT_TRUE(bar->rect().contains(panel->geometry()));
        if (panels[1]->isVisible()) {
            EXPECT_FALSE(panels[0]->geometry().intersects(panels[1]->geometry()));
        }
        f.Unload();
        renderer.Sync();
    }
}

TEST_F(RendererTest, StatusPanelGrowsToItsTextWhileTheBarHasRoom) {
    for (bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        CaptionsForm f;
        f.SetRightToLeft(rtl);
        f.Status1.Panels(1).Text = "לא ניתן לקרוא את רשימת העבודות";
        f.Status1.AddPanel(-1, "Date").Text = "19/12/2026";
        f.Status1.AddPanel(-1, "Time").Text = "08:57";
        f.Show();
        renderer.Sync();
        QWidget* bar = renderer.WidgetOf(f.Status1);
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(panels.size(), 3);
        for (QLabel* panel : panels) {
            EXPECT_TRUE(bar->rect().contains(panel->geometry())) << panel->text().toStdString();
            EXPECT_EQ(panel->toolTip(), "") << panel->text().toStdString() << " is cut";
        }
        EXPECT_EQ(panels[0]->text(), qtui::Q(f.Status1.Panels(1).Text));
        EXPECT_GT(panels[0]->width(), QtRenderer::PxX(1440));
        EXPECT_EQ(panels[1]->width(), QtRenderer::PxX(1440)) << "a panel whose text fits keeps its width";
        if (rtl) EXPECT_GT(panels[0]->geometry().left(), panels[1]->geometry().left());
        else EXPECT_LT(panels[0]->geometry().left(), panels[1]->geometry().left());
        f.Unload();
        renderer.Sync();
    }
}

TEST_F(RendererTest, TabbedDialogDrawsItsTabsInTheModelsRows) {
    TenTabs f;
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    auto* rows = dynamic_cast<qtui::TabRows*>(renderer.WidgetOf(f.Tabs1)->findChild<QWidget*>("tabs"));
    ASSERT_NE(rows, nullptr);
    const int h = rows->RowHeight();

    // Ten tabs, four to a row: three rows from the top, each tab a quarter of the row.
    EXPECT_EQ(rows->Count(), 10);
    EXPECT_EQ(rows->Rows(), 3);
    EXPECT_EQ(rows->height(), 3 * h + 1);
    EXPECT_EQ(rows->width(), renderer.WidgetOf(f.Tabs1)->width());
    for (int k : {0, 4, 8}) {
        EXPECT_EQ(rows->TabRect(k).top(), k / 4 * h) << k;
        EXPECT_EQ(rows->TabRect(k).left(), 0) << k;
    }
    EXPECT_NEAR(rows->TabRect(1).width(), rows->width() / 4, 1);
    EXPECT_EQ(rows->TabRect(9).right(), rows->TabRect(1).right()) << "the last row is not stretched";
    const QImage drawn = rows->grab().toImage();
    EXPECT_GT(qtuitest::DarkPixels(drawn, rows->TabRect(9).adjusted(4, 4, -4, -4)), 10) << "the last row's caption";
    EXPECT_EQ(qtuitest::DarkPixels(drawn, QRect(rows->TabRect(9).right() + 6, 2 * h + 4, 40, h - 8)), 0) << "nothing past it";
    EXPECT_EQ(Widget<QLabel>(f.Name1)->text(), "Name & more:") << "the access mark is not drawn";

    // A click on a tab of the last row brings it up.
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->TabRect(9).center());
    EXPECT_EQ(f.Tabs1.Tab(), 9);
    EXPECT_TRUE(Widget<QCheckBox>(f.OnLast)->isVisible());

    // A hidden tab gives up its place; a disabled one refuses the click.
    f.Tabs1.SetTabVisible(1, false);
    f.Tabs1.SetTabEnabled(2, false);
    renderer.Sync();
    EXPECT_EQ(rows->Count(), 9);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->TabRect(1).center());
    EXPECT_EQ(f.Tabs1.Tab(), 9);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->TabRect(4).center()); // tab 5
    EXPECT_EQ(f.Tabs1.Tab(), 5);

    // All in one row; right to left, the first tab at the right end.
    f.Tabs1.SetTabsPerRow(10);
    f.SetRightToLeft(true);
    renderer.Sync();
    EXPECT_EQ(rows->Rows(), 1);
    EXPECT_EQ(rows->height(), h + 1);
    EXPECT_EQ(rows->TabRect(0).right(), rows->width() - 1);
    EXPECT_GT(rows->TabRect(0).left(), rows->TabRect(1).left());
    // A left-justified label reads from the right end, whatever its text: Hebrew or Latin.
    f.Tabs1.SetTab(0);
    for (const char* caption : {"&שם:", "&Name:"}) {
        f.Name1.SetCaption(caption);
        renderer.Sync();
        QLabel* name = Widget<QLabel>(f.Name1);
        const QImage label = name->grab().toImage();
        EXPECT_GT(qtuitest::DarkPixels(label, QRect(name->width() / 2, 0, name->width() / 2, name->height())), 10) << caption;
        EXPECT_EQ(qtuitest::DarkPixels(label, QRect(0, 0, name->width() / 2, name->height())), 0) << caption;
    }

    // The property-page style: a tab is as wide as its caption.
    f.Tabs1.SetStyle(1);
    f.Tabs1.SetTabCaption(3, "A much longer caption");
    renderer.Sync();
    EXPECT_GT(rows->TabRect(2).width(), rows->TabRect(0).width() + 40);
    EXPECT_LE(rows->TabRect(8).left(), rows->TabRect(0).left()) << "the row keeps within the control";
    EXPECT_GE(rows->TabRect(8).left(), 0);
}

QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(RendererTest, PicturesAreDrawnFromTheirKeysAndDifferByKey) {
    // Every key the main window's tree uses looks different from every other.
    const char* keys[] = {"StackClosed", "ServerOpen", "PublicServer", "PublicServerOpen", "Server", "Printer",
                          "ReportClosed", "ReportOpen", "Pennet", "Proc", "ProcFolder", "QueryFolder", "Form",
                          "NSQuery", "QueryOpen", "FormsOpen", "TableClose", "VykFormClose", "VykForm", "Browser",
                          "TableOpen", "Access", "Excel", "Sprelli", "Start", "StartOpen", "Waste", "FolderR",
                          "WasteFull", "StackOpen", "NotePad", "Word", "check", "uncheck", "Land", "Port"};
    std::map<QByteArray, std::string> seen;
    for (const char* key : keys) {
        const QImage image = qtui::DrawPicture(key, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        auto [it, fresh] = seen.emplace(pixels, key);
        EXPECT_TRUE(fresh) << key << " looks like " << it->second;
    }
    // An image list's identity names the same picture as its key.
    EXPECT_EQ(qtui::PictureKey("ImageList1:StackClosed"), "stackclosed");

    PicturesForm f;
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->windowIcon().isNull()) << "the form's icon is the window's";
    QTreeWidget* tree = Widget<QTreeWidget>(f.Tree1);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* folder = tree->topLevelItem(1);
    EXPECT_EQ(IconImage(folder->icon(0)), IconImage(qtui::PictureIcon("StackClosed")));
    EXPECT_NE(IconImage(tree->topLevelItem(0)->icon(0)), IconImage(folder->icon(0)));
    f.Tree1.Nodes()("f").SetExpanded(true);
    renderer.Sync();
    EXPECT_EQ(IconImage(folder->icon(0)), IconImage(qtui::PictureIcon("StackOpen"))) << "an expanded node shows its open picture";

    auto* picture = Widget<QLabel>(f.Picture1);
    EXPECT_TRUE(picture->pixmap().isNull());
    f.Picture1.SetPicture(forms::Picture{"Land"});
    renderer.Sync();
    ASSERT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(picture->pixmap().toImage(), qtui::DrawPicture("Land", 32).toImage());
    f.Picture1.SetPicture(forms::Picture{"Port"});
    renderer.Sync();
    EXPECT_EQ(picture->pixmap().toImage(), qtui::DrawPicture("Port", 32).toImage());

    f.Grid1.SetRow(1);
    f.Grid1.SetCol(1);
    f.Grid1.SetCellPicture(forms::Picture{"check"});
    renderer.Sync();
    QTableWidget* grid = Widget<QTableWidget>(f.Grid1);
    EXPECT_EQ(IconImage(grid->item(1, 1)->icon()), IconImage(qtui::PictureIcon("check")));
    f.Grid1.SetCellPicture(forms::Picture{"uncheck"});
    renderer.Sync();
    EXPECT_EQ(IconImage(grid->item(1, 1)->icon()), IconImage(qtui::PictureIcon("uncheck")));
    f.Unload();
}

// A grid whose cells are edited the way the program's dialogs do it: a click on a cell moves a
// text box, declared after the grid, over the cell and gives it the focus; leaving it writes the
// text back into the cell.
class GridEditForm : public forms::Form {
public:
    GridEditForm() : Form("frmGridEdit") {
        SetCaption("Grid editing");
        Move(0, 0, 6000, 3600);
        Grid1.Move(120, 120, 4000, 2000);
        Grid1.SetRows(5);
        Grid1.SetCols(3);
        Grid1.SetTextMatrix(2, 1, "old");
        Grid1.OnClick = [this] { Begin(); };
        Editor.SetVisible(false);
        Editor.OnLostFocus = [this] {
            Grid1.SetTextMatrix(row, col, Editor.Text());
            Editor.SetVisible(false);
        };
        Other.Move(4300, 120, 1200, 375);
        Other.SetCaption("Other");
    }
    void Begin() {
        row = Grid1.Row();
        col = Grid1.Col();
        Editor.SetText(Grid1.Text());
        Editor.SetSelStart(1000);
        Editor.Move(Grid1.Left() + Grid1.CellLeft(), Grid1.Top() + Grid1.CellTop(), Grid1.CellWidth(), Grid1.CellHeight());
        Editor.SetVisible(true);
        Editor.SetFocus();
    }
    int row = 0, col = 0;
    forms::FlexGrid Grid1{*this, "Grid1"};
    forms::TextBox Editor{*this, "Editor"};
    forms::CommandButton Other{*this, "Other"};
};

// Shows the form, its window exposed and active; false when the window never came up.
bool ShowActive(QtRenderer& renderer, forms::Form& f) {
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    if (!QTest::qWaitForWindowExposed(window)) return false;
    window->activateWindow();
    return true;
}

TEST_F(RendererTest, GridCellsAreEditedInTheTextBoxOverTheCell) {
    GridEditForm f;
    ASSERT_TRUE(ShowActive(renderer, f));
    QTableWidget* grid = Widget<QTableWidget>(f.Grid1);
    const QRect cell = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.Grid1.Row(), 2);
    EXPECT_EQ(f.Grid1.Col(), 1);
    ASSERT_TRUE(f.Editor.Visible());
    QLineEdit* editor = Widget<QLineEdit>(f.Editor);
    ASSERT_TRUE(editor->isVisible());
    // The editor lies over the cell, on top of the grid.
    const QPoint cellCentre = grid->parentWidget()->mapFromGlobal(grid->viewport()->mapToGlobal(cell.center()));
    EXPECT_EQ(grid->parentWidget()->childAt(cellCentre), editor);
    EXPECT_LE(std::abs(editor->geometry().top() - cellCentre.y() + cell.height() / 2), 3);
    EXPECT_EQ(editor->text(), "old");
    ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
    QTest::keyClicks(editor, "er");
    EXPECT_EQ(f.Editor.Text(), "older");
    // A click elsewhere ends the edit; the cell holds the new text.
    QTest::mouseClick(Widget<QPushButton>(f.Other), Qt::LeftButton);
    EXPECT_FALSE(f.Editor.Visible());
    EXPECT_EQ(f.Grid1.TextMatrix(2, 1), "older");
    EXPECT_EQ(grid->item(2, 1)->text(), "older");
    EXPECT_FALSE(editor->isVisible());
    f.Unload();
}

// Read right to left the grid's first column stands at its right edge; the editor a click places
// at the grid's Left + CellLeft covers the clicked cell as it is drawn, whichever column it is.
TEST_F(RendererTest, GridCellEditorOfARightToLeftFormCoversTheClickedCell) {
    GridEditForm f;
    f.SetRightToLeft(true);
    // Columns of unequal widths, so that a column counted from the wrong side lands elsewhere.
    f.Grid1.SetColWidth(0, 300);
    f.Grid1.SetColWidth(1, 1200);
    f.Grid1.SetColWidth(2, 2100);
    f.Grid1.SetTextMatrix(3, 2, "wide");
    ASSERT_TRUE(ShowActive(renderer, f));
    QTableWidget* grid = Widget<QTableWidget>(f.Grid1);
    ASSERT_EQ(grid->layoutDirection(), Qt::RightToLeft);
    QLineEdit* editor = Widget<QLineEdit>(f.Editor);
    for (const auto& [row, col, text] : {std::tuple{2, 1, "old"}, std::tuple{3, 2, "wide"}}) {
        SCOPED_TRACE("column " + std::to_string(col));
        const QRect cell = grid->visualRect(grid->model()->index(row, col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(f.Grid1.Col(), col);
        ASSERT_TRUE(f.Editor.Visible());
        renderer.Sync();
        const QRect shown(grid->parentWidget()->mapFromGlobal(grid->viewport()->mapToGlobal(cell.topLeft())), cell.size());
        EXPECT_EQ(grid->parentWidget()->childAt(shown.center()), editor);
        const std::string where = "the editor at x " + std::to_string(editor->geometry().left()) + ".." +
                                  std::to_string(editor->geometry().right()) + ", the cell at " +
                                  std::to_string(shown.left()) + ".." + std::to_string(shown.right());
        EXPECT_LE(std::abs(editor->geometry().left() - shown.left()), 3) << where;
        EXPECT_LE(std::abs(editor->geometry().right() - shown.right()), 3) << where;
        EXPECT_EQ(editor->text(), text);
    }
    f.Unload();
}

// A manual drag in a tree: the press picks the node (MouseDown), a move with the button held starts
// the drag, and letting go over another node drops there.
class DragForm : public forms::Form {
public:
    DragForm() : Form("frmDrag") {
        SetCaption("Drag");
        Move(0, 0, 4800, 4800);
        Tree1.Move(120, 120, 4000, 4000);
        for (const char* key : {"a", "b", "c", "d"}) Tree1.Nodes().Add({}, tvwLast, key, std::string("Node ") + key);
        Tree1.OnMouseDown = [this](int, int, double x, double y) { picked = Tree1.HitTest(x, y); };
        Tree1.OnMouseMove = [this](int button, int, double, double) {
            if (button == vbLeftButton && picked && !Tree1.Dragging()) {
                Tree1.SetDragIcon(picked->CreateDragImage());
                Tree1.Drag(vbBeginDrag);
            }
        };
        Tree1.OnDragOver = [this](forms::Control&, double x, double y, int state) {
            if (state == vbEnter) ++entered;
            over = Tree1.HitTest(x, y);
        };
        Tree1.OnDragDrop = [this](forms::Control& source, double x, double y) {
            dropSource = &source;
            dropped = Tree1.HitTest(x, y);
        };
        Tree1.OnNodeClick = [this](forms::Node&) { ++clicks; };
    }
    forms::Node* picked = nullptr;
    forms::Node* over = nullptr;
    forms::Node* dropped = nullptr;
    forms::Control* dropSource = nullptr;
    int entered = 0;
    int clicks = 0;
    forms::TreeView Tree1{*this, "Tree1"};
};

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

TEST_F(RendererTest, TreeNodesAreDraggedAndDroppedOnEachOther) {
    DragForm f;
    f.Show();
    renderer.Sync();
    QWidget* window = renderer.WindowOf(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTreeWidget* tree = Widget<QTreeWidget>(f.Tree1);
    QWidget* view = tree->viewport();
    const QPoint from = tree->visualItemRect(tree->topLevelItem(0)).center();
    const QPoint to = tree->visualItemRect(tree->topLevelItem(2)).center();
    SendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.picked, &f.Tree1.Nodes()("a")) << "the press reached the model before the drag began";
    ASSERT_TRUE(f.Tree1.Dragging());
    EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the pointer shows the drag's picture";
    SendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.over, &f.Tree1.Nodes()("c"));
    EXPECT_GE(f.entered, 1);
    SendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.dropped, &f.Tree1.Nodes()("c"));
    EXPECT_EQ(f.dropSource, &f.Tree1);
    EXPECT_FALSE(f.Tree1.Dragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.clicks, 0) << "a drop is no click";

    // A press and release without moving stays a click.
    SendMouse(view, QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_FALSE(f.Tree1.Dragging());
    f.Unload();
}

TEST_F(InteractiveTest, HelpButtonAndF1ShowTheTopicInAHelpWindow) {
    const std::filesystem::path page = machine_.Path() / "Vyk_Bv.htm";
    std::ofstream(page) << "<html><body><h1>Contents</h1><a name=\"30114\"></a><p>Saving public favourites</p></body></html>";
    AskingForm f;
    f.Ask.OnClick = [&] {
        f.answer = MsgBox("Save?", vbOKOnly | vbMsgBoxHelpButton, "Question", (machine_.Path() / "Vyk_Bv.hlp").string(), 30114);
        f.others = MsgBox("Missing", vbOKOnly | vbMsgBoxHelpButton, "Other", "/nowhere/Missing.hlp", 77);
    };
    f.Show();
    renderer.Sync();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(renderer.WindowOf(f)));
    QStringList helpTexts;
    // What is done to the window on top, one step a tick: H the box's Help button, F the F1 key,
    // R read and close the help window, O the box's OK.
    const std::string steps = "HRFROHRO";
    size_t step = 0;
    Poll([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (step >= steps.size()) return true;
        if (modal == nullptr || !modal->isVisible()) return false;
        auto* help = modal->findChild<QTextBrowser*>("HelpText");
        auto* box = qobject_cast<QMessageBox*>(modal);
        const char what = steps[step];
        if (what == 'R') {
            if (!help) return false;
            helpTexts << help->toPlainText();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        } else {
            if (!box) return false;
            if (what == 'H') box->findChild<QPushButton*>("Help")->click();
            // The key's help window runs its own loop: pressed from the loop, not from this tick.
            else if (what == 'F') QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_F1); });
            else box->findChild<QPushButton*>("OK")->click();
        }
        return ++step >= steps.size();
    });
    QTest::mouseClick(Widget<QPushButton>(f.Ask), Qt::LeftButton);
    ASSERT_EQ(helpTexts.size(), 3);
    EXPECT_TRUE(helpTexts[0].contains("Saving public favourites")) << helpTexts[0].toStdString();
    EXPECT_EQ(helpTexts[1], helpTexts[0]) << "F1 opens the same topic as the Help button";
    // A help file that is not here: the window names it and the topic.
    EXPECT_TRUE(helpTexts[2].contains("/nowhere/Missing.hlp") && helpTexts[2].contains("77")) << helpTexts[2].toStdString();
    EXPECT_EQ(f.answer, vbOK);
    EXPECT_EQ(f.others, vbOK);
}
} // namespace
