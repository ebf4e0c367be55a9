// Tests of start-up: the command line, the run-list file, the stored window handle by brand and the
// cancel server's registration.
#include "vykbv/core/StartUp.h"
#include "vykbv/strings/Strings.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/window.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {
namespace {

using Parts = std::vector<std::string>;

// Checks start-up from the command line to the end-of-start status, using Globals objects as the
// state that each step reads and writes. ParseCommandLine turns CommandLine into flags,
// StartSwitches and RunList; StartSwitchesError and EndOfStartStatus then judge the result.
// SetBrandSettings derives the registry root from AppEXEName, so it has to run before anything is
// read or stored under SettingsRoot. The derived fixtures add what their tests need: MainTest
// registers the servers and supplies a scripted host for Main, and CancelServerRegistrationTest
// plants class entries for the repair to judge. Switch and run lists keep an empty first element,
// so real entries start at index 1.
class StartUpTest : public vyktest::MachineFolderTest {
protected:
    // Binary mode keeps line ends and raw ANSI bytes exactly as given. The temporary stream closes
    // at the end of its statement, so the file is complete before the caller gets the path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (machine_.Path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Googletest builds a new fixture object for each test, so settings made here do not reach the
    // next test.
    Globals g;
};

TEST_F(StartUpTest, CommandLineTable) {
    const std::string vks = Write("run list.vks", "Sales\r\n\r\nStock\r\n");
    const std::string vkf = Write("import.VKF", "x");
    struct Case {
        std::string line;
        bool unattended, scheduled, shortcut, import;
        Parts switches;
        Parts runList;
    };
    const Case cases[] = {
        {"", false, false, false, false, {""}, {""}},
        {"\"" + vks + "\"", true, false, true, false, {""}, {"", "Sales", "Stock"}},
        // The extension is recognised in any case (this file name does not exist: names keep their case).
        {"  " + vks.substr(0, vks.size() - 3) + "VkS  ", true, false, true, false, {""}, {""}},
        {"\"" + vks, true, false, true, false, {""}, {"", "Sales", "Stock"}},
        {vks + "\"", true, false, true, false, {""}, {"", "Sales", "Stock"}},
        {(machine_.Path() / "missing.vks").string(), true, false, true, false, {""}, {""}},
        {vkf, false, false, false, true, {""}, {""}},
        {vkf.substr(0, vkf.size() - 3) + "vkf", false, false, false, false, {""}, {""}}, // no such file
        {"\"SEPMEM /N *??5\"", true, false, false, false, {"", " ", "N *??5"}, {""}},
        {"sepmem /N *??5", false, false, false, false, {""}, {""}},
        // Too short for a switch, yet no interactive start: the start check ends it.
        {"SEPMEM", true, false, false, false, {""}, {""}},
        {"SEPMEM/", true, false, false, false, {""}, {""}},
        {"SCH/n *??5/v S2", true, true, false, false, {"", " ", "n *??5", "v S2"}, {""}},
        {"SCH/n *??5/v S2/m", true, true, false, false, {"", " ", "n *??5", "v S2", "m"}, {""}},
        {"SCHab", true, true, false, false, {""}, {""}},
        {"SCHabc", true, true, false, false, {""}, {""}},
        {"SCHabcd", true, true, false, false, {"", " abcd"}, {""}},
        {"sch/n *??5/v S2", false, false, false, false, {""}, {""}},
        {"SEPMEM " + std::string(100000, 'x'), true, false, false, false, {"", " " + std::string(100000, 'x')}, {""}},
    };
    // A fresh Globals for each line keeps flags and lists of an earlier case from satisfying a
    // later one.
    for (const Case& c : cases) {
        Globals run;
        run.CommandLine = c.line;
        ParseCommandLine(run);
        // The last case is over 100,000 characters long, so only the start of the line goes into
        // failure messages.
        const std::string what = c.line.substr(0, 60);
        EXPECT_EQ(run.bUnattended, c.unattended) << what;
        EXPECT_EQ(run.bScheduledRun, c.scheduled) << what;
        EXPECT_EQ(run.bShortcutRun, c.shortcut) << what;
        EXPECT_EQ(run.bImportAtStart, c.import) << what;
        EXPECT_EQ(run.sImportAtStart, c.import ? vkf : std::string()) << what;
        EXPECT_EQ(run.StartSwitches, c.switches) << what;
        EXPECT_EQ(run.RunList, c.runList) << what;
    }
}

TEST_F(StartUpTest, StartsWhoseSwitchesNameNothingCannotRun) {
    // A favourites file named so that its relative path also reads as a separate-process command.
    Write("SEPMEM x.VKF", "x");
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end; otherwise later tests would run inside this test's folder.
    const auto previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(machine_.Path());
    const std::string vkf = "SEPMEM x.VKF";
    const struct {
        std::string line;
        bool runs;
    } cases[] = {
        {"SEPMEM /N *??5", true},
        {"SEPMEM /Xa report", true},
        {"SCH/n *??5/v S2", true},
        {"", true},                         // interactive
        {"/tmp/list.VKS", true},             // a run list reports its own lines
        {"SEPMEM", false},
        {"SEPMEM/", false},
        {"SEPMEM /N", false},
        {"SEPMEM /N   /v S1", false},
        {"SCH/n", false},
        {"SCH/n *??5", false},               // no variable set
        {"SCH/n *??5/v /m", false},
        {"SCHabcd", false},
        {vkf, false},                        // a favourites file to import needs a person
    };
    // The check reads what parsing left in the same Globals, so ParseCommandLine has to come
    // first.
    for (const auto& c : cases) {
        Globals run;
        run.CommandLine = c.line;
        ParseCommandLine(run);
        const std::string error = StartSwitchesError(run);
        if (c.runs) {
            EXPECT_EQ(error, "") << c.line;
        } else {
            // The message quotes the command line as it was given, not the parts cut from it.
            EXPECT_EQ(error, InsertStrings({c.line}, LoadResString(41121))) << c.line;
        }
    }
    std::filesystem::current_path(previousFolder);
}

TEST_F(StartUpTest, FailedReportsOfAnUnattendedStartGiveItsStatusAndOneLogEntry) {
    g.AppEXEName = "VykBv";
    SetBrandSettings(g);
    // The log goes to the folder named by this registry value. It must be stored before the first
    // status call, or the checks for the file would look in the wrong place.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                                 machine_.Path().string()));
    const auto log = machine_.Path() / LoadResString(6001);
    // Interactive use keeps its status, whatever failed in it.
    g.FailedReports = {"one"};
    EXPECT_EQ(EndOfStartStatus(g, kExitSuccess), kExitSuccess);
    EXPECT_FALSE(std::filesystem::exists(log));

    // Parsing a scheduled command line is what turns this Globals from an interactive start into
    // an unattended one.
    g.CommandLine = "SCH/n *??5/v S1";
    ParseCommandLine(g);
    // The entry left from the interactive part must go, because the next check is an unattended
    // start in which no report failed.
    g.FailedReports.clear();
    EXPECT_EQ(EndOfStartStatus(g, kExitSuccess), kExitSuccess);
    EXPECT_FALSE(std::filesystem::exists(log));
    // A start that ended on its own failure keeps that status.
    g.FailedReports = {InsertStrings({"Sales"}, LoadResString(40007)), "second"};
    // Reports did fail here, yet neither the status nor the log changes, because the status passed
    // in is already a failure.
    EXPECT_EQ(EndOfStartStatus(g, kExitStartFailed), kExitStartFailed);
    EXPECT_FALSE(std::filesystem::exists(log));
    // The entry is written although the log option is off.
    EXPECT_EQ(EndOfStartStatus(g, kExitSuccess), kExitReportFailed);
    std::ifstream in(log, std::ios::binary);
    // The log holds ANSI bytes while the resource strings are UTF-8, so the text is converted
    // before the search.
    const std::string text = vyk::codepage::AnsiToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    // The heading carries the command line and the number of failed reports, here 2; the reports
    // follow as a list numbered from 1.
    EXPECT_NE(text.find(LoadResString(30160) + " " + InsertStrings({"SCH/n *??5/v S1", "2"}, LoadResString(41120))),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1. " + InsertStrings({"Sales"}, LoadResString(40007)) + "\r\n2. second\r\n"),
              std::string::npos)
        << text;
}

TEST_F(StartUpTest, SplitCommandSwitchesDropsEmptyPartsAndPartsPastTheMaximum) {
    // The old entries show that the call replaces the list instead of adding to it.
    Parts parts{"old", "stuff"};
    SplitCommandSwitches(g, parts, 10, "a//b");
    EXPECT_EQ(parts, (Parts{"", "a", "b"}));
    // With a maximum of 2, "three" and "four" are dropped and not joined to the last part. The
    // leading slash makes no entry of its own.
    SplitCommandSwitches(g, parts, 2, "/one/two/three/four");
    EXPECT_EQ(parts, (Parts{"", "one", "two"}));
    // A maximum of 0 still leaves the empty first element, so callers can rely on index 0 being
    // there.
    SplitCommandSwitches(g, parts, 0, "a/b");
    EXPECT_EQ(parts, Parts{""});
    // Without a maximum and a text, the split works on the process's command line; blanks inside a
    // part stay.
    g.CommandLine = "from/the process";
    SplitCommandSwitches(g, parts);
    EXPECT_EQ(parts, (Parts{"", "from", "the process"}));
}

TEST_F(StartUpTest, RunListFilesOfEveryShape) {
    struct Case {
        std::string bytes;
        Parts list;
    };
    const std::string longLine(200000, 'L');
    // CR, LF and the pair each end a line, empty lines make no entry, and a last line without an
    // end, such as "D", still counts. The bytes E0 E1 are not valid UTF-8 and are read as ANSI,
    // whereas D7 90 is valid and stays as it is.
    const Case cases[] = {
        {"", {""}},
        {"\r\n\r\n\n", {""}},
        {"A\nB\rC\r\nD", {"", "A", "B", "C", "D"}},
        {longLine + "\r\n", {"", longLine}},
        {"\xE0\xE1\r\n", {"", "\xD7\x90\xD7\x91"}}, // ANSI Hebrew read as text
        {"\xD7\x90\r\n", {"", "\xD7\x90"}},         // UTF-8 kept
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets its own file. The counter has already moved on when a check below prints
        // it, so a message with 1 belongs to list0.vks.
        const std::string path = Write("list" + std::to_string(i++) + ".vks", c.bytes);
        // All cases share one Globals, so this also shows that each read starts the list anew.
        ReadRunListFile(g, path);
        EXPECT_EQ(g.RunList, c.list) << i;
    }
    // Binary bytes make one line of text; nothing is lost before the line end.
    ReadRunListFile(g, Write("binary.vks", std::string("\x01\x00\x02\xFF\xFE\r\nnext", 11)));
    // Three elements are the empty first one, the binary line and "next". The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(g.RunList.size(), 3u);
    // The length is given explicitly because the zero byte would otherwise end the expected string
    // after one character.
    EXPECT_EQ(g.RunList[1].substr(0, 3), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(g.RunList[2], "next");
    // A file that cannot be found must also clear the list, or the lines of an earlier run list
    // would be run again.
    g.RunList = {"", "stale"};
    ReadRunListFile(g, (machine_.Path() / "nothing.vks").string());
    EXPECT_EQ(g.RunList, Parts{""});
}

TEST_F(StartUpTest, SecondBrandStartWritesUnderTheSecondSettingsRootOnly) {
    g.AppEXEName = "VykBvX";
    SetBrandSettings(g);
    SaveMainWindowHandle(g, 4242);
    // An empty dump of the other brand's branch shows that nothing at all was written there, not
    // just that the handle is absent.
    EXPECT_EQ(vyk::registry::Dump(HKEY_CURRENT_USER, "Software\\Harbek"), std::vector<std::string>{});
    // The path is spelled out instead of being built from SettingsRoot, so a wrong root cannot
    // hide itself.
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, "Software\\Quillon Software\\Quillon Wendle\\Brevona\\UserInfo", "Hwnd"),
              "4242");

    // A second Globals takes the other brand while g keeps its own. The checks on g below come
    // after this call, so they would notice brand settings shared between the two.
    Globals first;
    first.AppEXEName = "vykbv";
    SetBrandSettings(first);
    EXPECT_EQ(first.SettingsRoot, "Software\\Harbek\\Vyk for Windows\\Brevona\\");
    EXPECT_EQ(first.ProductExeName, "VykWin.exe");
    EXPECT_EQ(g.ProductExeName, "Wendle.exe");
    EXPECT_EQ(g.ProductWindowClass, "Wendle32 Class");
    EXPECT_EQ(g.OwnHelpFile, "\\Zuv_Bv.hlp");
    EXPECT_EQ(g.ProductHelpFile, "Wendle.hlp");
}

TEST_F(StartUpTest, SaveMainWindowHandleDoesNothingInUnattendedStarts) {
    g.AppEXEName = "VykBv";
    SetBrandSettings(g);
    const std::string userInfo = g.SettingsRoot + "UserInfo";
    // Each pass sets exactly one of the three flags, which shows that any one of them is enough to
    // stop the handle from being stored. A missing value reads as empty text.
    for (int flag = 0; flag < 3; ++flag) {
        g.bRunListStarted = flag == 0;
        g.bUnattended = flag == 1;
        g.bShortcutRun = flag == 2;
        SaveMainWindowHandle(g, 7);
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, userInfo, "Hwnd"), "") << flag;
    }
    // The last pass left this flag set. With all three clear the handle is stored, and -1 is kept
    // as it stands.
    g.bShortcutRun = false;
    SaveMainWindowHandle(g, -1);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, userInfo, "Hwnd"), "-1");
}

// Main loads the main window, which needs the query product and the cancel server installed.
class MainTest : public StartUpTest {
protected:
    // A failed assertion here ends the set-up and keeps the test body from running. Without the
    // three build macros nothing is registered or linked.
    void SetUp() override {
        StartUpTest::SetUp();
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY) && defined(VYKBVCAN_PROGRAM)
        for (const char* library : {VYKWIN_SERVER_LIBRARY, CANCELSERVER_LIBRARY}) {
            // RTLD_NOW resolves every symbol at once, so a missing one fails here with the text of
            // dlerror and not in a later call. The handle is not closed, which keeps the server's
            // code loaded while the registered classes are in use.
            void* handle = dlopen(library, RTLD_NOW);
            ASSERT_NE(handle, nullptr) << dlerror();
            auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(entry(), S_OK);
        }
        // The program folder holds this copy's cancel server programs, as an installation does.
        for (const char* program : {VYKBVCAN_PROGRAM, ZUVBVCAN_PROGRAM}) {
            const std::filesystem::path target(program);
            // The link keeps the program's own file name in the folder that the tests pass as
            // AppPath.
            std::filesystem::create_symlink(target, machine_.Path() / target.filename());
        }
#endif
    }
    // The host has to be declared before the runtime that refers to it: members are built in this
    // order and destroyed in reverse.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
};

TEST_F(MainTest, StartAsTheSecondBrandWritesUnderTheSecondSettingsRootOnly) {
    g.AppEXEName = "Brevona";
    g.AppPath = machine_.Path().string();
    // The returned window is held to the end of the test, since its loaded state and its handle
    // are read below.
    auto mainWindow = Main(g, MakeFrmSelectQry);
    ASSERT_TRUE(mainWindow->Window().Loaded());
    EXPECT_EQ(g.SettingsRoot, "Software\\Quillon Software\\Quillon Wendle\\Brevona\\");
    EXPECT_EQ(vyk::registry::Dump(HKEY_CURRENT_USER, "Software\\Harbek"), std::vector<std::string>{});
    const std::string stored = GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Hwnd");
    // The handle is stored as decimal text, so the expected value goes through the same number
    // conversion.
    EXPECT_EQ(stored, std::to_string(vyk::windows::HandleToNumber(mainWindow->Window().hWnd())));
    EXPECT_FALSE(g.bHourglass);
}

TEST_F(MainTest, UnattendedStartStoresNoHandleAndEnds) {
    g.AppEXEName = "VykBv";
    g.AppPath = machine_.Path().string();
    g.CommandLine = "\"SEPMEM /N *??5\"";
    auto mainWindow = Main(g, MakeFrmSelectQry);
    EXPECT_EQ(g.StartSwitches, (Parts{"", " ", "N *??5"}));
    // The unattended copy runs its node from its start timer and then ends; a separate-process run
    // shows its errors, here that the favourite no longer exists.
    host.AnswerMessageBox(vbOK);
    forms::MessageLoop::Get().Advance(1000);
    forms::MessageLoop::Get().RunPending();
    EXPECT_FALSE(mainWindow->Window().Loaded());
    // Exactly one box is required before its prompt is read, as the next line indexes into the
    // list.
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find(LoadResString(30119)), std::string::npos);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Hwnd"), "");
}

class CancelServerRegistrationTest : public StartUpTest {
protected:
    // Builds the chain that leads from the program's class name through {C1} to the server's path.
    // TypeLib\Version puts one key two levels below {C1}, which a complete removal has to reach.
    void Register(const std::string& program) {
        SaveRegValueText(g, HKEY_CLASSES_ROOT, "BvCAN.BvCancel\\Clsid", "", "{C1}");
        SaveRegValueText(g, HKEY_CLASSES_ROOT, "CLSID\\{C1}\\LocalServer32", "", program);
        SaveRegValueText(g, HKEY_CLASSES_ROOT, "CLSID\\{C1}\\TypeLib\\Version", "", "1.0");
    }
    bool Registered() { return RegKeyExists(g, HKEY_CLASSES_ROOT, "BvCAN.BvCancel"); }
};

TEST_F(CancelServerRegistrationTest, StaleRegistrationsAreRemovedTwoLevelsDeep) {
    g.AppPath = "/opt/vyk/bin";
    g.AppEXEName = "VykBv";
    // The first path has the right program name in a foreign folder; the second has the right
    // folder but the other brand's program. Either difference makes the entry stale.
    for (const std::string stale : {"/other/place/VykBvCan.exe", "/opt/vyk/bin/ZuvBvCan.exe"}) {
        // The repair removes the entry, so each pass has to plant it again.
        Register(stale);
        RepairCancelServerRegistration(g);
        EXPECT_FALSE(Registered()) << stale;
        EXPECT_FALSE(RegKeyExists(g, HKEY_CLASSES_ROOT, "CLSID\\{C1}")) << stale;
    }
    Register("/other/VykBvCan.exe");
    // C lies three levels below {C1}, one deeper than the removal goes. It survives together with
    // its parents, although the class name itself is gone.
    SaveRegValueText(g, HKEY_CLASSES_ROOT, "CLSID\\{C1}\\A\\B\\C", "", "deep");
    RepairCancelServerRegistration(g);
    EXPECT_FALSE(Registered());
    EXPECT_TRUE(RegKeyExists(g, HKEY_CLASSES_ROOT, "CLSID\\{C1}\\A\\B\\C")); // deeper keys are not walked
}

TEST_F(CancelServerRegistrationTest, CurrentRegistrationStays) {
    g.AppPath = "/opt/vyk/bin";
    g.AppEXEName = "vykbv";
    // Folder and file name are compared without regard to case.
    Register("/OPT/vyk/bin/VYKBVCAN.EXE");
    RepairCancelServerRegistration(g);
    EXPECT_TRUE(Registered());
    // Quotes around the path and arguments after it do not make a registration stale.
    Register("\"/opt/vyk/bin/Vykbvcan.exe\" -Embedding");
    RepairCancelServerRegistration(g);
    EXPECT_TRUE(Registered());
    // Only the brand changes here. The same entry now names the other brand's server and is
    // removed.
    g.AppEXEName = "Brevona";
    RepairCancelServerRegistration(g);
    EXPECT_FALSE(Registered());
}

} // namespace
} // namespace vykbv
