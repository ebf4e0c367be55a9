// Tests of the cancel server's creation with its one registration attempt, the hourglass, the
// operating-system test, grid layouts, remembered column widths, owner folders and the test that a
// stored window belongs to a running copy of the program.
#include "vykbv/core/FormHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/forms/Constants.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Label.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/ListView.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/TreeView.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/strings/Strings.h"

namespace fs = std::filesystem;

namespace vykbv {
namespace {

// The fixture sets up no host or runtime. A test that creates forms or uses the screen declares
// both itself, the host first, because the runtime is built on it and must be destroyed before it.
class FormHelpersTest : public vyktest::MachineFolderTest {
protected:
    // A program that records its arguments in `marker`.
    void Program(const fs::path& path, const fs::path& marker) {
        // The folder may not exist yet, and opening an output stream does not create one.
        fs::create_directories(path.parent_path());
        // The script writes all its arguments as one line. The marker's path is put in single
        // quotes so that a blank in it does not split it.
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
        // A newly written file has no execute permission, so the script could not be started
        // without this.
        fs::permissions(path, fs::perms::owner_all);
    }
    Globals g;
};

TEST_F(FormHelpersTest, RegistrationRunsTheQuotedProgramOfThisCopy) {
    // The blank in the folder name is the point of the test. Without quotes the command line could
    // be cut after "my" and start the decoy of that name, which would then leave decoy.txt behind.
    const fs::path folder = machine_.Path() / "my programs";
    g.AppPath = folder.string();
    g.AppEXEName = "VykBv";
    Program(folder / "VykBvCan.exe", machine_.Path() / "registered.txt");
    // What an unquoted command line would start instead.
    Program(machine_.Path() / "my", machine_.Path() / "decoy.txt");

    EXPECT_EQ(CancelServerRegisterCommandLine(g), "\"" + (folder / "VykBvCan.exe").string() + "\" /regserver");
    // The class stays unregistered because the script only writes its marker. The call therefore
    // ends with an empty object instead of trying for ever.
    const vyk::com::Object server = CreateCancelServer(g); // nothing registers the class here
    EXPECT_TRUE(server.IsNothing());
    // The marker is read straight after the call, so CreateCancelServer must have waited for the
    // registration program to end.
    std::ifstream marker(machine_.Path() / "registered.txt");
    std::string args;
    std::getline(marker, args);
    EXPECT_EQ(args, "/regserver");
    EXPECT_FALSE(fs::exists(machine_.Path() / "decoy.txt"));
}

// Only the text of the command line is built here and nothing is started, so the folder need not
// exist. The program name in AppEXEName selects a different file name for the server.
TEST_F(FormHelpersTest, SecondBrandRegistersItsOwnProgram) {
    g.AppPath = "/opt/vyk";
    g.AppEXEName = "Brevona";
    EXPECT_EQ(CancelServerRegisterCommandLine(g), "\"/opt/vyk/Zuvbvcan.exe\" /regserver");
}

TEST_F(FormHelpersTest, HourglassDrivesTheScreenPointerExceptInUnattendedRuns) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    // The pointer starts as an arrow, so that both changes can be seen. HourglassOff does not
    // bring the arrow back: it sets the default pointer, whatever was shown before HourglassOn.
    Screen.SetMousePointer(vbArrow);
    HourglassOn(g);
    EXPECT_EQ(Screen.MousePointer(), vbHourglass);
    EXPECT_TRUE(g.bHourglass);
    HourglassOff(g);
    EXPECT_EQ(Screen.MousePointer(), vbDefault);
    EXPECT_FALSE(g.bHourglass);

    // Neither call touches the pointer, whatever it shows, while either flag is set.
    for (const bool scheduled : {true, false}) {
        Globals run;
        run.bScheduledRun = scheduled;
        run.bUnattended = !scheduled;
        Screen.SetMousePointer(vbArrow);
        HourglassOn(run);
        EXPECT_EQ(Screen.MousePointer(), vbArrow);
        // Set by hand because HourglassOn did nothing. If HourglassOff ignored the flags, this
        // hourglass would turn into the default pointer.
        Screen.SetMousePointer(vbHourglass);
        HourglassOff(run);
        EXPECT_EQ(Screen.MousePointer(), vbHourglass);
        EXPECT_FALSE(run.bHourglass);
    }
}

TEST_F(FormHelpersTest, OperatingSystemTextAndFlagAreAskedOnceAndKept) {
    struct Case {
        DWORD platform, major, minor;
        bool callerFlag;
        const char* text;
        bool flag;
    };
    // The version numbers decide the flag differently for each platform. On NT, 4.0 sets it and
    // 5.1 does not; on the Windows 95 line, 4.10 sets it and 4.0 does not. The first query can
    // only switch the flag on, so a caller's true survives version 5.1.
    const Case cases[] = {
        {VER_PLATFORM_WIN32_NT, 4, 0, false, "Windows NT ", true},
        {VER_PLATFORM_WIN32_NT, 5, 1, false, "Windows NT ", false},
        {VER_PLATFORM_WIN32_NT, 5, 1, true, "Windows NT ", true}, // the caller's value stays
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, "Windows 95 ", true},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, false, "Windows 95 ", false},
        {VER_PLATFORM_WIN32s, 3, 1, false, "Windows 32s ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::to_string(c.major) + "." + std::to_string(c.minor));
        vyk::system::SetReportedVersion(c.platform, c.major, c.minor, 1, "");
        // A new record for each case, because the answer is kept in it. A shared one would return
        // the first case's answer for all the others.
        Globals fresh;
        std::string textOut;
        bool flag = c.callerFlag;
        ASSERT_TRUE(GetOSVersion(fresh, textOut, flag));
        EXPECT_EQ(textOut, c.text);
        EXPECT_EQ(flag, c.flag);
        // The record answers from now on, whatever the system says.
        vyk::system::SetReportedVersion(VER_PLATFORM_WIN32_NT, 6, 0, 1, "");
        std::string again;
        // Starts as the opposite of the expected value, so the kept answer has to overwrite it.
        // That differs from the first query: with NT 5.1 kept as false, a caller's true now
        // becomes false.
        bool againFlag = !c.flag;
        ASSERT_TRUE(GetOSVersion(fresh, again, againFlag));
        EXPECT_EQ(again, c.text);
        EXPECT_EQ(againFlag, c.flag);
    }
    // The reported version is not part of any Globals, so it would stay in force for later tests
    // if it were not reset.
    vyk::system::ResetReportedVersion();
}

class GridForm : public forms::Form {
public:
    GridForm() : forms::Form("GridForm") {}
    forms::FlexGrid Grid{*this, "Grid"};
};

// SetUpVariableGrid takes the wanted number of columns by reference and may change it. It chooses
// the headings from that number and from the columns the grid already has, and it divides the
// grid's width among the visible columns.
TEST_F(FormHelpersTest, VariableGridLayoutsByRequestedColumns) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    // `requested` is passed in and `afterRequest` is what the same variable must hold afterwards;
    // `gridCols` is the grid's column count before the call.
    struct Case {
        std::int16_t rows, requested, gridCols;
        std::int16_t afterRequest;
        std::string format;
        std::vector<double> widths; // columns 1..n
    };
    const std::string name = LoadResString(10004), value = LoadResString(10005), hide = LoadResString(41047),
                      report = LoadResString(41097);
    // In a format string each bar starts a new column and "<" aligns it to the left. The leading
    // bar leaves column 0 without a heading, and that column gets width 0. In the second row the
    // two columns share the 5000 wide grid as 2 x 2490 = 4980. In the last row 5 columns are
    // requested of a grid with 3, and the request comes back as 4: the hidden column plus three
    // with headings.
    const Case cases[] = {
        {20, 4, 2, 4, "|<" + name + " |<" + value + " |<" + hide, {1850, 1850, 850}},
        {3, 2, 2, 2, "|<" + name + " |<" + value, {2490, 2490}},
        {3, 5, 5, 5, "|<" + report + "|<" + name + " |<" + value + " |<" + hide, {1419, 1419, 1419, 1419}},
        // A scheduled job's grid of four columns: report, variable and value, under their own headings.
        {3, 5, 3, 4, "|<" + report + "|<" + name + " |<" + value, {1990, 1990, 990}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GridForm form;
        form.Grid.SetCols(c.gridCols);
        form.Grid.SetWidth(5000);
        // A copy, because the call writes to it and the table is constant.
        std::int16_t columns = c.requested;
        SetUpVariableGrid(g, c.rows, form.Grid, columns);
        EXPECT_EQ(columns, c.afterRequest);
        EXPECT_EQ(form.Grid.FormatString(), c.format);
        EXPECT_EQ(form.Grid.ColWidth(0), 0);
        // The widths begin with column 1, since column 0 is checked above; entry i therefore
        // belongs to column i + 1.
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(form.Grid.ColWidth(static_cast<int>(i) + 1), c.widths[i]);
    }
    GridForm cut;
    cut.Grid.SetRows(6);
    std::int16_t columns = 2;
    // A row count of -1 leaves a grid of six rows with a single one.
    SetUpVariableGrid(g, -1, cut.Grid, columns);
    EXPECT_EQ(cut.Grid.Rows(), 1);
}

// The name is a parameter because the window's name decides how its size is treated, and the test
// needs the same list under several names. The three column headers are numbered from 1.
class ListForm : public forms::Form {
public:
    explicit ListForm(std::string name) : forms::Form(std::move(name)) {
        for (int i = 0; i < 3; ++i) List.ColumnHeaders().Add();
    }
    forms::ListView List{*this, "List"};
};

TEST_F(FormHelpersTest, ColumnWidthsRoundTripButThePropertiesDialogKeepsItsSize) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    g.AppEXEName = "VykBv";
    SetBrandSettings(g);
    for (const char* window : {"frmHistory", "frmTabProp"}) {
        SCOPED_TRACE(window);
        ListForm saved(window);
        saved.List.ColumnHeaders()(1).SetWidth(1200);
        // The width is stored as a whole number under the column's number, so 345.4 is kept as
        // "345" in the value "2".
        saved.List.ColumnHeaders()(2).SetWidth(345.4);
        saved.List.ColumnHeaders()(3).SetWidth(2000);
        saved.SetWidth(9000);
        saved.SetHeight(6000);
        SaveColumnWidths(g, window, saved.List);
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Columns\\" + window, "2"), "345");

        // A second form with a different size, so that anything it shows afterwards must come from
        // the store and not from the form that was saved.
        ListForm restored(window);
        restored.SetWidth(4000);
        restored.SetHeight(3000);
        RestoreColumnWidths(g, window, restored.List);
        EXPECT_EQ(restored.List.ColumnHeaders()(1).Width(), 1200);
        EXPECT_EQ(restored.List.ColumnHeaders()(3).Width(), 2000);
        // The column widths are restored for both windows, but frmTabProp keeps the 4000 by 3000
        // set above, while frmHistory takes over the stored 9000 by 6000.
        const bool ownSize = std::string(window) == "frmTabProp";
        EXPECT_EQ(restored.Width(), ownSize ? 4000 : 9000);
        EXPECT_EQ(restored.Height(), ownSize ? 3000 : 6000);
    }
    // Nothing stored (or no number) leaves the widths alone.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Columns\\frmOther", "1", "wide");
    ListForm other("frmOther");
    other.List.ColumnHeaders()(1).SetWidth(777);
    RestoreColumnWidths(g, "frmOther", other.List);
    EXPECT_EQ(other.List.ColumnHeaders()(1).Width(), 777);
    // No size was stored for this window and the test sets none, so this is the width the form
    // started with.
    EXPECT_EQ(other.Width(), 4800);
}

// The tree shows nodes with these two images only. As in any form with such a pair, the list is
// declared before the tree that points to it.
class CatalogForm : public forms::Form {
public:
    CatalogForm() : forms::Form("CatalogForm") {
        for (const char* key : {"Server", "Folder"}) Images.Add(-1, key);
        Tree.SetImageList(&Images);
    }
    forms::ImageList Images{*this, "Images"};
    forms::TreeView Tree{*this, "Tree"};
};

// The tree has four levels: server, kind of object, owner and object. The keys grow with the
// levels, from "S1" through "S1:Q" and "S1:Q: " to "S1:Q: .A", where the blank is the owner's
// name.
TEST_F(FormHelpersTest, OwnerFolderIsFoundFromEachLevelBelowTheServer) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    CatalogForm form;
    forms::NodeCollection& nodes = form.Tree.Nodes();
    forms::Node& server = nodes.Add(nullptr, tvwLast, "S1", "server", "Server");
    forms::Node& kinds = nodes.Add(&server, tvwChild, "S1:Q", "queries", "Folder");
    // Must be added before the owner "OWN": for the kind folder the first child alone decides, so
    // the other order would change the answer for `kinds`.
    forms::Node& blank = nodes.Add(&kinds, tvwChild, "S1:Q: ", " ", "Folder");
    forms::Node& object = nodes.Add(&blank, tvwChild, "S1:Q: .A", "A", "Folder");
    forms::Node& named = nodes.Add(&kinds, tvwChild, "S1:Q:OWN", "OWN", "Folder");
    forms::Node& other = nodes.Add(&named, tvwChild, "S1:Q:OWN.B", "B", "Folder");
    forms::Node& empty = nodes.Add(&server, tvwChild, "S1:P", "procedures", "Folder");
    EXPECT_TRUE(IsBlankOwnerFolder(&kinds)); // its first child is the blank owner
    EXPECT_TRUE(IsBlankOwnerFolder(&blank));
    EXPECT_TRUE(IsBlankOwnerFolder(&object));
    EXPECT_FALSE(IsBlankOwnerFolder(&named));
    // An object takes its answer from the owner above it: B lies below OWN and gives false, while
    // A lies below the blank owner and gives true.
    EXPECT_FALSE(IsBlankOwnerFolder(&other));
    EXPECT_FALSE(IsBlankOwnerFolder(&empty)); // no children: no owner folder
    EXPECT_FALSE(IsBlankOwnerFolder(&server));
    EXPECT_FALSE(IsBlankOwnerFolder(nullptr));
}

class BarForm : public forms::Form {
public:
    BarForm() : forms::Form("frmProgress") {}
    forms::ProgressBar ProgressBar1{*this, "ProgressBar1"};
};

// The last argument chooses the mode: 0 moves the bar on by one, and another number is set as the
// new value. Neither can push the bar past its maximum, which is 3 here.
TEST_F(FormHelpersTest, ProgressBarStepsStopBelowTheMaximum) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    BarForm form;
    form.ProgressBar1.SetMax(3);
    StepProgressBar(form.ProgressBar1, form, 0);
    StepProgressBar(form.ProgressBar1, form, 0);
    EXPECT_EQ(form.ProgressBar1.Value(), 2);
    // The first of these steps takes the bar from 2 to 3 and the second changes nothing.
    StepProgressBar(form.ProgressBar1, form, 0);
    StepProgressBar(form.ProgressBar1, form, 0); // at the maximum: stays
    EXPECT_EQ(form.ProgressBar1.Value(), 3);
    // A given value may also move the bar back, here from 3 to 1.
    StepProgressBar(form.ProgressBar1, form, 1);
    EXPECT_EQ(form.ProgressBar1.Value(), 1);
    StepProgressBar(form.ProgressBar1, form, 3); // not below the maximum: ignored
    EXPECT_EQ(form.ProgressBar1.Value(), 1);
}

// Whether a stored handle is a running copy's window: a form window of a process of this program.
TEST_F(FormHelpersTest, OnlyAFormWindowOfThisProgramCountsAsARunningCopy) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    GridForm own;
    // The form is loaded but not shown, so a running copy counts even while its window is hidden.
    own.Load();
    EXPECT_TRUE(IsRunningCopyWindow(own.hWnd()));

    // This window belongs to the test's own process, so the process alone is not enough: the
    // window class has to fit as well.
    HWND product = vyk::windows::CreateHandle("VykWin32 Class", "VykWin");
    EXPECT_FALSE(IsRunningCopyWindow(product)) << "a window of another class";
    vyk::windows::DestroyHandle(product);
    // The handle's value is still held here after the window is destroyed, just as a stored handle
    // can outlive the copy that stored it. Such a number has to be refused quietly.
    EXPECT_FALSE(IsRunningCopyWindow(product)) << "a window that is gone";
    EXPECT_FALSE(IsRunningCopyWindow(vyk::windows::NumberToHandle(999999)));

    // A form window of another program (another process, another program file).
    const fs::path ready = machine_.Path() / "ready";
    // Both paths are quoted because they may contain blanks. The child opens a window of class
    // VykForm, so the class fits and only the program behind it can tell it apart from a running
    // copy.
    std::string line = vyk::cmdline::Quote((vyktest::BuildDir() / "bin" / "win32_test_child").string()) +
                       " window VykForm Other " + vyk::cmdline::Quote(ready.string());
    STARTUPINFOA si{};
    // CreateProcess reads the structure's size from this field, so it must be set before the call.
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line is passed as line.data() because the function takes a buffer it may write
    // to, not a constant text.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // The child needs time to create its window, and the file tells that it is ready. The wait is
    // limited to 2000 rounds of 5 milliseconds, about ten seconds, so a child that fails cannot
    // hang the test.
    for (int i = 0; i < 2000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    HWND theirs = FindWindowA("VykForm", "Other");
    // An expectation and not an assertion: an assertion would leave the test here and the child
    // would keep running.
    EXPECT_NE(theirs, nullptr);
    EXPECT_FALSE(IsRunningCopyWindow(theirs));
    TerminateProcess(pi.hProcess, 1);
    // Termination is only requested by the call above, so the test waits up to five seconds for
    // the process to be gone. Both handles from CreateProcess have to be closed separately.
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// The controls are chosen for their names, which the helpers go by. `cmdOther` carries the name
// "cmdHelpx", which begins like the help button's name without being equal to it. The tab counts
// leave room for the highest tab that the test reads, 4 and 8.
class AppearanceForm : public forms::Form {
public:
    AppearanceForm() : forms::Form("AppearanceForm") {
        SSTab1.SetTabs(5);
        Tabstrip1.SetTabs(9);
    }
    forms::Label Label1{*this, "Label1"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommandButton cmd{*this, "cmd"};
    forms::CommandButton cmdOther{*this, "cmdHelpx"};
    forms::TabbedDialog SSTab1{*this, "SSTab1"};
    forms::TabbedDialog Tabstrip1{*this, "Tabstrip1"};
};

TEST_F(FormHelpersTest, StandardAppearanceTabCaptionsAndRightToLeftFonts) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    g.SystemFontName = "Tahoma";
    g.SystemFontCharset = 177;
    AppearanceForm form;
    // The font set in g reaches the form and the controls on it: the name is checked on the label
    // and the character set on the form.
    InitFormAppearance(g, form);
    EXPECT_TRUE(form.KeyPreview());
    EXPECT_EQ(form.Icon().Id, "103");
    EXPECT_EQ(form.Label1.Font().Name, "Tahoma");
    EXPECT_EQ(form.Font().Charset, 177);

    // The two tab controls are numbered differently. On SSTab1 the captions begin at tab 1, so tab
    // n gets text 50000 + n - 1 and tab 4 gets 50003. On Tabstrip1 they begin at tab 0, so tab 8
    // gets 50010 + 8 = 50018.
    SetTabCaptions(form.SSTab1);
    EXPECT_EQ(form.SSTab1.TabCaption(1), LoadResString(50000));
    EXPECT_EQ(form.SSTab1.TabCaption(4), LoadResString(50003));
    EXPECT_EQ(form.SSTab1.TabCaption(0), "Tab 0") << "tab 0 keeps its own caption";
    SetTabCaptions(form.Tabstrip1);
    EXPECT_EQ(form.Tabstrip1.TabCaption(0), LoadResString(50010));
    EXPECT_EQ(form.Tabstrip1.TabCaption(8), LoadResString(50018));
    // Another name for the same control, not a copy: SSTab1 itself is cut down to two tabs.
    forms::TabbedDialog& few = form.SSTab1;
    few.SetTabs(2); // fewer tabs than captions: the rest is passed over quietly
    SetTabCaptions(few);

    // A font other than the one InitFormAppearance gave, so that an unchanged label can be told
    // from one that was set again.
    form.Label1.Font().Name = "arial";
    ApplyRightToLeftFont(g, form.Label1);
    EXPECT_EQ(form.Label1.Font().Name, "arial") << "left to right: unchanged";
    // The flag is read at each call, so the same label now gets the right-to-left font and its
    // size.
    g.bRightToLeft = true;
    ApplyRightToLeftFont(g, form.Label1);
    EXPECT_EQ(form.Label1.Font().Name, "Rod");
    EXPECT_EQ(form.Label1.Font().Size, 10);

    EXPECT_TRUE(IsHelpOrCommandButton(&form.cmdHelp, nullptr));
    EXPECT_TRUE(IsHelpOrCommandButton(&form.cmd, nullptr));
    // The whole name has to match; a name that only begins with "cmdHelp" does not count.
    EXPECT_FALSE(IsHelpOrCommandButton(&form.cmdOther, nullptr));
    // With no control given, the form's active control is tested instead, so the form is shown and
    // the focus is moved to cmdHelp first. With neither a control nor a form the answer is false.
    form.Show();
    form.cmdHelp.SetFocus();
    EXPECT_TRUE(IsHelpOrCommandButton(nullptr, &form)) << "the window's active control";
    EXPECT_FALSE(IsHelpOrCommandButton(nullptr, nullptr));
}

} // namespace
} // namespace vykbv
