// Which property changes from code raise which events, and which do not.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TabStrip.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/TreeView.h"
#include "platform/forms/tests/forms_fixture.h"

namespace {

using formstest::ErrorNumberOf;

// A form whose controls write every event they raise into a log.
class EventForm : public forms::Form {
public:
    // The controls are initialized before this body runs, so handlers can be attached at once.
    // They are attached before the lists, grid, tree and strip are filled, so an event raised by
    // the filling would show up in the log and break the cases that expect none.
    EventForm() : Form("frmEvents") {
        Text1.OnChange = [this] { log.push_back("Text1_Change"); };
        Label1.OnChange = [this] { log.push_back("Label1_Change"); };
        Check1.OnClick = [this] { log.push_back("Check1_Click"); };
        Option1.OnClick = [this] { log.push_back("Option1_Click"); };
        Option2.OnClick = [this] { log.push_back("Option2_Click"); };
        Option3.OnClick = [this] { log.push_back("Option3_Click"); };
        // Moves the option out of the form's own group, which Option1 and Option2 share.
        Option3.SetContainer(&Frame1);
        Combo1.OnClick = [this] { log.push_back("Combo1_Click"); };
        Combo1.OnChange = [this] { log.push_back("Combo1_Change"); };
        List1.OnClick = [this] { log.push_back("List1_Click"); };
        Cmd1.OnClick = [this] { log.push_back("Cmd1_Click"); };
        SSTab1.OnTabClick = [this](int previous) { log.push_back("SSTab1_Click(" + std::to_string(previous) + ")"); };
        Tree1.OnNodeClick = [this](forms::Node&) { log.push_back("Tree1_NodeClick"); };
        Tree1.OnExpand = [this](forms::Node& n) { log.push_back("Tree1_Expand(" + n.Key() + ")"); };
        Tree1.OnCollapse = [this](forms::Node& n) { log.push_back("Tree1_Collapse(" + n.Key() + ")"); };
        Grid1.OnLeaveCell = [this] { log.push_back("Grid1_LeaveCell"); };
        Grid1.OnEnterCell = [this] { log.push_back("Grid1_EnterCell"); };
        Grid1.OnRowColChange = [this] { log.push_back("Grid1_RowColChange"); };
        Strip1.OnClick = [this] { log.push_back("Strip1_Click"); };
        for (const char* item : {"alpha", "beta", "gamma"}) {
            Combo1.AddItem(item);
            List1.AddItem(item);
        }
        // Gives the grid enough rows and columns for the cases that go to row 3 and write to cell
        // (2, 2).
        Grid1.SetRows(5);
        Grid1.SetCols(4);
        // The cases find the nodes by the keys R and C. The child is needed because expanding the
        // root and making C visible both depend on it.
        Tree1.Nodes().Add({}, tvwLast, "R", "root");
        Tree1.Nodes().Add("R", tvwChild, "C", "child");
        Strip1.AddTab(-1, "a", "A");
        Strip1.AddTab(-1, "b", "B");
    }
    // Declared before the controls, so it is destroyed after them and outlives the handlers that
    // write to it.
    std::vector<std::string> log;
    forms::TextBox Text1{*this, "Text1"};
    forms::Label Label1{*this, "Label1"};
    forms::CheckBox Check1{*this, "Check1"};
    forms::OptionButton Option1{*this, "Option1"};
    forms::OptionButton Option2{*this, "Option2"};
    forms::Frame Frame1{*this, "Frame1"};
    forms::OptionButton Option3{*this, "Option3"};
    forms::ComboBox Combo1{*this, "Combo1"};
    forms::ListBox List1{*this, "List1"};
    forms::CommandButton Cmd1{*this, "Cmd1"};
    forms::TabbedDialog SSTab1{*this, "SSTab1"};
    forms::TreeView Tree1{*this, "Tree1"};
    forms::FlexGrid Grid1{*this, "Grid1"};
    forms::TabStrip Strip1{*this, "Strip1"};
};

// One row of the table below: a description shown on failure, the change to make, and the full
// list of events expected in order.
struct EventCase {
    const char* change;
    std::function<void(EventForm&)> act;
    std::vector<std::string> events;
};

class EventSemantics : public formstest::FormsTest {};

// Setting a property from code raises its event when the value really changes, and setting the
// value it already has raises none. The table also holds the exceptions, such as selecting a tree
// node, which stays silent.
TEST_F(EventSemantics, PropertyChangesFromCodeRaiseExactlyTheseEvents) {
    // Cases with two steps log both. Removing the current list item expects a single click, which
    // comes from selecting it first, so the removal adds none. Hiding tab 0 while it is current
    // expects a click that carries 0, the tab that was left.
    const std::vector<EventCase> cases = {
        {"text set to a new value", [](EventForm& f) { f.Text1.SetText("x"); }, {"Text1_Change"}},
        {"text set to the value it has", [](EventForm& f) { f.Text1.SetText(""); }, {}},
        {"text set twice to one value", [](EventForm& f) { f.Text1.SetText("y"); f.Text1.SetText("y"); }, {"Text1_Change"}},
        {"label caption changed", [](EventForm& f) { f.Label1.SetCaption("c"); }, {"Label1_Change"}},
        {"label caption unchanged", [](EventForm& f) { f.Label1.SetCaption(""); }, {}},
        {"check box value changed", [](EventForm& f) { f.Check1.SetValue(vbChecked); }, {"Check1_Click"}},
        {"check box value unchanged", [](EventForm& f) { f.Check1.SetValue(vbUnchecked); }, {}},
        {"check box grey", [](EventForm& f) { f.Check1.SetValue(vbGrayed); }, {"Check1_Click"}},
        {"option button turned on", [](EventForm& f) { f.Option1.SetValue(true); }, {"Option1_Click"}},
        {"option button on twice", [](EventForm& f) { f.Option1.SetValue(true); f.Option1.SetValue(true); }, {"Option1_Click"}},
        {"option button turned off", [](EventForm& f) { f.Option1.SetValue(false); }, {}},
        {"the other option of a group on: no event for the one turned off",
         [](EventForm& f) { f.Option1.SetValue(true); f.Option2.SetValue(true); }, {"Option1_Click", "Option2_Click"}},
        {"combo list index changed", [](EventForm& f) { f.Combo1.SetListIndex(1); }, {"Combo1_Click"}},
        {"combo list index unchanged", [](EventForm& f) { f.Combo1.SetListIndex(-1); }, {}},
        {"editable combo text typed from code", [](EventForm& f) { f.Combo1.SetText("free"); }, {"Combo1_Change"}},
        {"list box index changed", [](EventForm& f) { f.List1.SetListIndex(2); }, {"List1_Click"}},
        {"list box index unchanged", [](EventForm& f) { f.List1.SetListIndex(-1); }, {}},
        {"list box item added", [](EventForm& f) { f.List1.AddItem("delta"); }, {}},
        {"list box current item removed", [](EventForm& f) { f.List1.SetListIndex(0); f.List1.RemoveItem(0); }, {"List1_Click"}},
        {"command button value true", [](EventForm& f) { f.Cmd1.SetValue(true); }, {"Cmd1_Click"}},
        {"command button value false", [](EventForm& f) { f.Cmd1.SetValue(false); }, {}},
        {"command button pressed while disabled", [](EventForm& f) { f.Cmd1.SetEnabled(false); f.Cmd1.SetValue(true); }, {"Cmd1_Click"}},
        {"tabbed dialog tab changed", [](EventForm& f) { f.SSTab1.SetTab(2); }, {"SSTab1_Click(0)"}},
        {"tabbed dialog tab unchanged", [](EventForm& f) { f.SSTab1.SetTab(0); }, {}},
        {"current tab hidden", [](EventForm& f) { f.SSTab1.SetTabVisible(0, false); }, {"SSTab1_Click(0)"}},
        {"tree node selected from code", [](EventForm& f) { f.Tree1.SetSelectedItem(&f.Tree1.Nodes()("C")); }, {}},
        {"tree node expanded from code", [](EventForm& f) { f.Tree1.Nodes()("R").SetExpanded(true); }, {"Tree1_Expand(R)"}},
        {"tree node expanded twice", [](EventForm& f) { f.Tree1.Nodes()("R").SetExpanded(true); f.Tree1.Nodes()("R").SetExpanded(true); },
         {"Tree1_Expand(R)"}},
        {"tree node collapsed while collapsed", [](EventForm& f) { f.Tree1.Nodes()("R").SetExpanded(false); }, {}},
        {"ensure visible expands the parent", [](EventForm& f) { f.Tree1.Nodes()("C").EnsureVisible(); }, {"Tree1_Expand(R)"}},
        {"grid row changed", [](EventForm& f) { f.Grid1.SetRow(3); }, {"Grid1_LeaveCell", "Grid1_EnterCell", "Grid1_RowColChange"}},
        {"grid row unchanged", [](EventForm& f) { f.Grid1.SetRow(1); }, {}},
        {"grid text set", [](EventForm& f) { f.Grid1.SetTextMatrix(2, 2, "t"); }, {}},
        {"tab strip selection changed", [](EventForm& f) { f.Strip1.SetSelectedItem(&f.Strip1.Tabs(2)); }, {"Strip1_Click"}},
        {"tab strip selection unchanged", [](EventForm& f) { f.Strip1.SetSelectedItem(&f.Strip1.Tabs(1)); }, {}},
    };
    for (const auto& c : cases) {
        // A new form for each case keeps values and log entries from leaking into the next one.
        EventForm form;
        c.act(form);
        // Comparing whole vectors catches missing, extra and reordered events alike. The
        // description and the form's dump tell which case failed and in what state.
        EXPECT_EQ(form.log, c.events) << c.change << "\n" << form.Dump();
    }
}

// Turning on an option turns off the others in the same container only. Option1 and Option2 sit on
// the form, Option3 in the frame.
TEST_F(EventSemantics, OptionGroupsArePerContainer) {
    EventForm form;
    form.Option1.SetValue(true);
    form.Option3.SetValue(true); // in the frame: its own group
    // Option3 went on after Option1 and did not turn it off.
    EXPECT_TRUE(form.Option1.Value());
    form.Option2.SetValue(true);
    // Option2 is in Option1's group and replaces it, while Option3 in the frame keeps its value.
    EXPECT_FALSE(form.Option1.Value());
    EXPECT_TRUE(form.Option3.Value());
}

// Clicks by a person toggle the check box and raise its event each time. A control inside a
// disabled container ignores them, even though its own enabled setting was not touched; a value
// set from code, by contrast, clicks even a disabled button, as the table shows.
TEST_F(EventSemantics, PersonClicksRaiseTheirEventsButNotOnDisabledControls) {
    EventForm form;
    form.Show();
    form.Check1.UserClick();
    EXPECT_EQ(form.Check1.Value(), vbChecked);
    form.Check1.UserClick();
    EXPECT_EQ(form.Check1.Value(), vbUnchecked);
    form.Frame1.SetEnabled(false);
    form.Option3.UserClick(); // inside the disabled frame
    EXPECT_FALSE(form.Option3.Value());
    // Two entries for the two check box clicks, and none for the option in the disabled frame.
    EXPECT_EQ(form.log, (std::vector<std::string>{"Check1_Click", "Check1_Click"}));
}

// Each value lies outside its range, mostly by one: the check box takes 0 to 2, the three list
// items have indexes 0 to 2, and the dialog has tabs 0 to 2. Setting a property raises 380,
// removing a missing item 5.
TEST_F(EventSemantics, InvalidValuesRaiseVisualBasicErrorsAndChangeNothing) {
    EventForm form;
    EXPECT_EQ(ErrorNumberOf([&] { form.Check1.SetValue(3); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { form.List1.SetListIndex(3); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { form.SSTab1.SetTab(3); }), 380);
    EXPECT_EQ(ErrorNumberOf([&] { form.List1.RemoveItem(7); }), 5);
    // The refused calls must leave the starting values in place and raise no event, so the check
    // has to come before the change.
    EXPECT_EQ(form.Check1.Value(), vbUnchecked);
    EXPECT_EQ(form.List1.ListIndex(), -1);
    EXPECT_EQ(form.SSTab1.Tab(), 0);
    EXPECT_TRUE(form.log.empty());
}

// The handler runs before the selection moves, and a nonzero cancel keeps the old tab.
TEST_F(EventSemantics, TabStripBeforeClickCanRefuseThePersonsChoice) {
    EventForm form;
    form.Show();
    bool refuse = true;
    // Captures the flag by reference, so changing it below switches the same handler from refusing
    // to allowing.
    form.Strip1.OnBeforeClick = [&](int& cancel) { cancel = refuse ? 1 : 0; };
    form.Strip1.UserClickTab(form.Strip1.Tabs("b"));
    EXPECT_EQ(form.Strip1.SelectedItem()->Key(), "a");
    refuse = false;
    form.Strip1.UserClickTab(form.Strip1.Tabs("b"));
    EXPECT_EQ(form.Strip1.SelectedItem()->Key(), "b");
    // Only the accepted choice raises a click; the refused one leaves no entry.
    EXPECT_EQ(form.log, (std::vector<std::string>{"Strip1_Click"}));
    // Keys are unique within the strip, so a second "a" is refused with error 35602.
    EXPECT_EQ(ErrorNumberOf([&] { form.Strip1.AddTab(-1, "a", "again"); }), 35602);
}

class ControlArrays : public formstest::FormsTest {};

class ArrayForm : public forms::Form {
public:
    ArrayForm() : Form("frmArray") {
        // The handler given here also reaches elements loaded later, as the first test shows. Each
        // one captures its index by value, so a click records which element it came from.
        Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { clicked.push_back(i); }; });
        // Only element 0 gets a caption and a tag, so a test can tell that a loaded element took
        // them from there.
        Cmd(0).SetCaption("Run");
        Cmd(0).SetTag("design");
    }
    std::vector<int> clicked;
    // Two design-time elements with a gap between their indexes, so that count and highest index
    // differ.
    forms::ControlArray<forms::CommandButton> Cmd{*this, "Cmd", {0, 3}};
};

// An element loaded at run time copies the design properties of element 0 and gets the array's
// handler, but starts hidden.
TEST_F(ControlArrays, RunTimeElementsTakeDesignPropertiesAndHandlers) {
    ArrayForm form;
    forms::CommandButton& b = form.Cmd.Load(5);
    EXPECT_EQ(b.Caption(), "Run");
    EXPECT_EQ(b.Tag(), "design");
    EXPECT_FALSE(b.Visible());
    EXPECT_EQ(b.Index(), 5);
    b.SetValue(true);
    form.Cmd(3).SetValue(true);
    // The new element and the design-time one both report through the same handler, in the order
    // they were pressed.
    EXPECT_EQ(form.clicked, (std::vector<int>{5, 3}));
    // The array now holds 0, 3 and 5: the highest index is 5 while the count is 3.
    EXPECT_EQ(form.Cmd.UBound(), 5);
    EXPECT_EQ(form.Cmd.Count(), 3);
    // The form's lookup by name and index must return the very same object, not a copy.
    EXPECT_EQ(form.FindControl("Cmd", 5), &b);
}

// Loading an index already in use raises 360, unloading a design-time element 362, and reaching
// for a missing one 340.
TEST_F(ControlArrays, LoadAndUnloadErrors) {
    ArrayForm form;
    EXPECT_EQ(ErrorNumberOf([&] { form.Cmd.Load(3); }), 360);
    EXPECT_EQ(ErrorNumberOf([&] { form.Cmd.Unload(0); }), 362);
    EXPECT_EQ(ErrorNumberOf([&] { form.Cmd(9); }), 340);
    // An element loaded at run time can be unloaded again, after which neither the array nor the
    // form's lookup finds it.
    form.Cmd.Load(9);
    form.Cmd.Unload(9);
    EXPECT_FALSE(form.Cmd.Exists(9));
    EXPECT_EQ(form.FindControl("Cmd", 9), nullptr);
}

} // namespace
