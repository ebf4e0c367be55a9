// Tests of the error report, the error log and the message formatter.
#include "vykbv/core/ErrorReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/com/dispatch.h"
#include "platform/com/events.h"
#include "platform/com/vberror.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/process.h"
#include "platform/win32/sync.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Dispatchable;
using vyk::com::MemberTable;
using vyk::com::Method;

// A product object whose last error has a help id; a dead one fails every call.
class FakeProduct final : public Dispatchable<FakeProduct> {
public:
    // The table is a function-local static, built on the first call and shared by all instances.
    // It ties the names a caller uses to the private methods below, so a renamed entry would no
    // longer be found by that name.
    static const MemberTable<FakeProduct>& Members() {
        static const MemberTable<FakeProduct> table{
            Method<FakeProduct>("GetLastErrorHelpID", &FakeProduct::GetLastErrorHelpID),
            Method<FakeProduct>("ResetLastError", &FakeProduct::ResetLastError),
        };
        return table;
    }
    std::int32_t helpId = 0;
    // Counts successful resets, so a test can tell that the error was cleared once and not
    // repeatedly.
    int resets = 0;
    bool dead = false;

private:
    std::int32_t GetLastErrorHelpID() {
        // The number thrown here is the one that the server fault test puts into its message text.
        if (dead) throw vyk::com::VbError(-2147417851, "Automation error");
        return helpId;
    }
    std::int32_t ResetLastError() {
        // The throw comes before the count, so a dead object records no reset.
        if (dead) throw vyk::com::VbError(-2147417851, "Automation error");
        ++resets;
        return 0;
    }
};

// Servers whose product objects a server fault must drop: any automation object stands in.
struct ConnectedServers {
    explicit ConnectedServers(Globals& g) : g(g) {
        // Servers are kept from index 1, so a size of 3 gives two connected servers, and slot 0
        // stays unconnected and is left out of the checks below.
        g.ServerList.resize(3);
        for (std::size_t i = 1; i < 3; ++i) {
            g.ServerList[i].oProduct = vyk::com::Object(vyk::com::EventSink::Make({}));
            g.ServerList[i].bConnected = true;
        }
    }
    // A server counts as dropped when its object is gone and its connected flag is off; one
    // without the other fails the check.
    bool AllDropped() const {
        for (std::size_t i = 1; i < 3; ++i)
            if (!g.ServerList[i].oProduct.IsNothing() || g.ServerList[i].bConnected) return false;
        return true;
    }
    // This is not the opposite of AllDropped: with one of the two servers dropped, both functions
    // return false, so a partial drop fails either expectation.
    bool NoneDropped() const {
        for (std::size_t i = 1; i < 3; ++i)
            if (g.ServerList[i].oProduct.IsNothing() || !g.ServerList[i].bConnected) return false;
        return true;
    }
    Globals& g;
};

class ErrorReportTest : public vyktest::MachineFolderTest {
protected:
    ErrorReportTest() {
        g.AppEXEName = "VykBv";
        // The program folder is the test's own machine folder, which is why the help file is later
        // expected beneath it.
        g.AppPath = machine_.Path().string();
        g.AppTitle = LoadResString(1);
        SetBrandSettings(g);
        g.Tree = &tree;
        tree.Add("*??7", "Monthly sales", "Excel", "FAV");
        // The selected node supplies the text "Monthly sales" for the log header when the caller
        // gives no header.
        tree.Select("*??7");
    }
    void Option(const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name, value);
    }
    std::string LogText() {
        // Binary mode keeps the carriage returns, which the tests compare. A log that does not
        // exist reads as empty text, and the tests take that to mean nothing was written.
        std::ifstream in(ErrorLogPath(g), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // The log is held in the ANSI code page, while the expected Hebrew texts are UTF-8 bytes,
        // so it is converted before comparing.
        return vyk::codepage::AnsiToUtf8(s.str());
    }
    // Reports with the usual arguments of a failed product request.
    void Report(std::string message, bool noBox = false, const VARIANT& product = VARIANT(), long help = 0,
                bool ignoreSuppression = false) {
        // ShowErrorMessage takes the message, the box switch and the header as variables it may
        // change, so they cannot be passed as literals. The empty header leaves the choice of
        // header to the report.
        std::string header;
        ShowErrorMessage(g, product, message, noBox, false, header, help, false, ignoreSuppression);
        // What came back is kept, because the report may have put a prefix on the message or
        // switched the box off.
        lastMessage = message;
        lastNoBox = noBox;
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    testing::FakeTree tree;
    Globals g;
    std::string lastMessage;
    bool lastNoBox = false;
};

TEST_F(ErrorReportTest, ScheduledRunShowsNoBoxAndLogsWhenTheOptionIsOn) {
    g.bScheduledRun = true;
    Option("bUseErrorTextFile", "1");
    Report("A\r\nB\r\n\r\nC");
    EXPECT_TRUE(host.MessageBoxes().empty());
    // The report was called with the box allowed, so the true value was set by ShowErrorMessage
    // itself.
    EXPECT_TRUE(lastNoBox);
    const std::string prefix = LoadResString(30160) + " ";
    EXPECT_EQ(lastMessage, prefix + "A\r\nB\r\n\r\nC");

    const std::string log = LogText();
    const std::string header = "\xD7\x93\xD7\x95''\xD7\x97 Monthly sales"; // string 40007 with the node text
    // An entry opens with three blanks and a line end, five characters in all, so the date line
    // starts at position 5.
    ASSERT_EQ(log.substr(0, 5), "   \r\n");
    // The date changes from run to run, so the comparison starts after the line end that closes
    // it.
    const std::size_t afterDate = log.find("\r\n", 5) + 2;
    // The message is split into lines numbered from 1. The empty line between B and C is dropped
    // and takes no number, so C is 3 and not 4. The prefix belongs to the first line.
    EXPECT_EQ(log.substr(afterDate), header + "\r\n1. " + prefix + "A\r\n2. B\r\n3. C\r\n");
}

TEST_F(ErrorReportTest, NothingIsLoggedWithTheOptionOffUnlessForced) {
    // The box is switched off here, so the log is the one place the message could have gone.
    Report("quiet", true);
    EXPECT_EQ(LogText(), "");
    std::string message = "forced";
    std::string header = "own header";
    bool noBox = true;
    ShowErrorMessage(g, VARIANT(), message, noBox, true, header, 0, false, false);
    // A header passed by the caller is used as it stands in place of the one built from the
    // selected node.
    EXPECT_NE(LogText().find("own header\r\n1. forced\r\n"), std::string::npos);
    Option("bUseErrorTextFile", "1");
    header.clear();
    ShowErrorMessage(g, VARIANT(), message, noBox, true, header, 0, true, false); // never with bNoLog
    EXPECT_EQ(LogText().find("2. "), std::string::npos);
    // The search starts one character past the first "forced", so it would find a second entry.
    // The one from the earlier call must still be the only one, although the option is now on and
    // the write is forced.
    EXPECT_EQ(LogText().find("forced", LogText().find("forced") + 1), std::string::npos);
}

TEST_F(ErrorReportTest, BoxStyleTitleAndHelp) {
    // The flags are added to the style 16, which shares no bit with them: 0x180000 + 16 is
    // 0x180010.
    g.MsgBoxRtlFlags = 0x180000;
    Report("plain");
    // The three reports cover the three sources of help in turn: none, the caller's id with this
    // program's help file, and the product's id with the product's help file.
    Report("own help", false, VARIANT(), 30161);
    auto product = vyk::com::MakeObject<FakeProduct>();
    product->helpId = 231288;
    g.ProductHelpPath = "/opt/vyk/VykWIN.hlp";
    Report("product", false, VARIANT(static_cast<vyk::com::IDispatch*>(product.get())), 30161);
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    const auto& boxes = host.MessageBoxes();
    for (const auto& box : boxes) {
        EXPECT_EQ(box.Buttons, 0x180000 + 16);
        EXPECT_EQ(box.Title, LoadResString(1));
    }
    EXPECT_EQ(boxes[0].Context, 0);
    EXPECT_EQ(boxes[0].HelpFile, "");
    EXPECT_EQ(boxes[1].Context, 30161);
    EXPECT_EQ(boxes[1].HelpFile, machine_.Path().string() + "/Vyk_Bv.hlp");
    // The caller also passed 30161, but the help id of the product's last error takes precedence
    // over it.
    EXPECT_EQ(boxes[2].Context, 231288);
    EXPECT_EQ(boxes[2].HelpFile, "/opt/vyk/VykWIN.hlp");
    EXPECT_EQ(g.LastErrorHelpId, "231288");
    // Once its help id has been read, the product's error is reset, and just once.
    EXPECT_EQ(product->resets, 1);
}

TEST_F(ErrorReportTest, DeadProductServerDoesNotRaise) {
    auto product = vyk::com::MakeObject<FakeProduct>();
    product->dead = true;
    // Both methods of the dead object throw. The error must stay inside the report, which still
    // shows its box, without help and without recording a help id.
    EXPECT_NO_THROW(Report("server gone", false, VARIANT(static_cast<vyk::com::IDispatch*>(product.get())), 0));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Context, 0);
    EXPECT_EQ(g.LastErrorHelpId, "");
}

TEST_F(ErrorReportTest, StackSuppressionAndStop) {
    FrmSelectQry mainWindow(g);
    g.MainWindow = &mainWindow;
    mainWindow.sStackKey = "*??40";
    // Suppression is a setting of the running stack's own entry, so the main window and the stack
    // run are both given its key.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\*??40", "bSurpressAllMsg", "1");
    g.StackRun.StackKey = "*??40";
    Report("member failed");
    EXPECT_TRUE(lastNoBox);
    // A suppressed error also asks the stack to stop, because bNotStopOnError is still off.
    EXPECT_TRUE(g.StackRun.bStopStack);
    EXPECT_TRUE(host.MessageBoxes().empty());

    // The flag is cleared by hand, so the checks below show what the next report does to it.
    g.StackRun.bStopStack = false;
    g.bScheduledRun = true;
    // With suppression ignored, the box appears in spite of both the stack setting and the
    // scheduled run, and the stack is not told to stop.
    Report("shown anyway", false, VARIANT(), 0, true);
    EXPECT_FALSE(lastNoBox);
    EXPECT_FALSE(g.StackRun.bStopStack);
    EXPECT_EQ(host.MessageBoxes().size(), 1u);

    // With this switch on, even a report without a box lets the stack go on to its next member.
    g.StackRun.bNotStopOnError = true;
    Report("goes on", true);
    EXPECT_FALSE(g.StackRun.bStopStack);
    // The window is a local of this test, while g belongs to the fixture and lives longer, so the
    // pointer must not outlast the window.
    g.MainWindow = nullptr;
}

TEST_F(ErrorReportTest, ServerFaultDropsProductObjectsOnlyWhenLogged) {
    ConnectedServers servers(g);
    // The message holds the fault number, but logging is off, so the product objects must stay.
    Report("call failed -2147417851", true);
    EXPECT_TRUE(servers.NoneDropped());
    Option("bUseErrorTextFile", "1");
    // This number differs from the fault number in its last digit alone, so logging an error is
    // not enough by itself to drop the servers.
    Report("call failed -2147417850", true);
    EXPECT_TRUE(servers.NoneDropped());
    Report("call failed -2147417851", true);
    EXPECT_TRUE(servers.AllDropped());
}

// With no folder set the log is the machine folder's; where the machine folder cannot be reached
// it is written nowhere, never beside the program, which every machine folder shares.
TEST_F(ErrorReportTest, WithNoFolderSetTheLogIsTheMachineFoldersAndNeverGoesBesideTheProgram) {
    const std::filesystem::path program = machine_.Path() / "program";
    std::filesystem::create_directories(program);
    // The fixture uses one folder both as program folder and as machine folder. They are separated
    // here, so the test can tell which of them receives the log.
    g.AppPath = program.string();
    Option("bUseErrorTextFile", "1");
    Report("kept in the machine folder", true);
    EXPECT_EQ(std::filesystem::path(ErrorLogPath(g)), machine_.Path() / LoadResString(6001));
    EXPECT_NE(LogText().find("kept in the machine folder"), std::string::npos) << LogText();

    // The value is copied into a string before the variable is changed, since the pointer from
    // getenv need not stay valid after that.
    const std::string home = std::getenv("VYK_HOME");
    const std::filesystem::path notAFolder = machine_.Path() / "not a folder";
    // A plain file stands at this path, so no folder can be opened or created there.
    std::ofstream(notAFolder) << "x";
    setenv("VYK_HOME", notAFolder.string().c_str(), 1);
    EXPECT_EQ(ErrorLogPath(g), "");
    Report("nowhere to go", true);
    // The machine folder is put back before the last checks, because LogText finds the log through
    // it and must read the file written earlier.
    setenv("VYK_HOME", home.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(program / LoadResString(6001)));
    EXPECT_EQ(LogText().find("nowhere to go"), std::string::npos);
}

TEST_F(ErrorReportTest, LogFolderThatDoesNotExistWritesNothingAndReleasesTheMutex) {
    Option("bUseErrorTextFile", "1");
    // The folder is set but not created, so the log file in it cannot be opened.
    Option("ErrorFileDirectory", (machine_.Path() / "no such folder").string());
    Report("lost", true);
    EXPECT_FALSE(std::filesystem::exists(ErrorLogPath(g)));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "VykError");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The successful wait made this thread the owner, so the mutex is released before its handle
    // is closed.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

TEST(InsertStrings, MarkersEscapesAndRepeatedInserts) {
    // Used twice with " and " between, this gives 5000 + 5 + 5000 = 10005 characters, which shows
    // that long results are not cut off.
    const std::string longInsert(5000, 'x');
    struct Case {
        std::vector<std::string> inserts;
        std::string templ;
        std::string result;
    };
    // In "100%% %1%n%0 dropped" the doubled percent sign gives one, %n gives a line end, and %0
    // ends the text, so "dropped" is lost. In "%1!s! %3 %" the format after the marker is
    // swallowed, while %3, which has no insert, and the lone percent sign stay as written.
    const Case cases[] = {
        {{}, "no %1 inserts", "no %1 inserts"},
        {{"A"}, "[%1]", "[A]"},
        {{"A", "B"}, "%2-%1-%2", "B-A-B"},
        {{longInsert}, "%1 and %1", longInsert + " and " + longInsert},
        {{"%2", "B"}, "%1", "%2"}, // insert texts are not read as markers
        {{"A"}, "100%% %1%n%0 dropped", "100% A\r\n"},
        {{"A"}, "%1!s! %3 %", "A %3 %"},
        {{"\xD7\x90"}, "\xD7\x93\xD7\x95''\xD7\x97 %1", "\xD7\x93\xD7\x95''\xD7\x97 \xD7\x90"},
    };
    for (const Case& c : cases) EXPECT_EQ(InsertStrings(c.inserts, c.templ), c.result) << c.templ;
}

TEST(GetSystemErrorText, KnownAndUnknownNumbers) {
    const std::string notFound = GetSystemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(notFound.empty());
    // The text must come back as a single line, so that it can be placed inside a message.
    EXPECT_EQ(notFound.find('\n'), std::string::npos);
    EXPECT_EQ(GetSystemErrorText(0x7FFFFFF0), "");
}

class ErrorLogProcessTest : public vyktest::MachineFolderTest {};

TEST_F(ErrorLogProcessTest, TwoCopiesAppendingUnderTheMutexLoseNoEntry) {
    const std::string log = (machine_.Path() / "Vyk_BvLog.txt").string();
    const std::string writer = (vyktest::BuildDir() / "bin" / "vykbv_errorlog_writer").string();
    std::vector<PROCESS_INFORMATION> children;
    // Both writers are started before either is waited for, so that their runs can overlap and
    // compete for the log.
    for (const char* id : {"A", "B"}) {
        // CreateProcessA takes the command line through a pointer to writable characters, so it is
        // kept in a string that is not const.
        std::string line = vyk::cmdline::Build({writer, log, id, "500"});
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        children.push_back(info);
    }
    for (auto& child : children) {
        EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), static_cast<DWORD>(WAIT_OBJECT_0));
        // Starting from 1 makes the check fail if the exit code cannot be read.
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(child.hProcess);
        if (child.hThread != nullptr) CloseHandle(child.hThread);
    }
    std::ifstream in(log, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::set<std::string> seen;
    std::size_t entries = 0;
    // Three blanks and a line end open each entry, so this text is used to find the entries. The
    // search goes on one character later, or it would find the same place again.
    for (std::size_t at = text.find("   \r\n"); at != std::string::npos; at = text.find("   \r\n", at + 1)) {
        const std::size_t end = text.find("   \r\n", at + 1);
        // An entry runs up to the start of the next one, and the last runs to the end of the file.
        const std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        ++entries;
        // date, header, two numbered lines: an entry is never interleaved with another.
        std::istringstream lines(entry);
        std::string blank, date, header, first, second;
        std::getline(lines, blank);
        std::getline(lines, date);
        std::getline(lines, header);
        std::getline(lines, first);
        std::getline(lines, second);
        ASSERT_EQ(header.substr(0, 7), "header ") << entry;
        // The single character after the seven of "header " names the writer, A or B. The first
        // numbered line must carry the same one, or lines of two entries were mixed.
        const std::string id = header.substr(7, 1);
        ASSERT_EQ(first.substr(0, 5), "1. " + id + "-") << entry;
        // getline cuts at the line feed alone, so the carriage return is still at the end of the
        // line.
        ASSERT_EQ(second, "2. second line\r") << entry;
        // Inserting fails for a line already seen, so an entry written twice is noticed.
        EXPECT_TRUE(seen.insert(first).second) << first;
    }
    // Two writers with 500 entries each make 1000. The number of distinct first lines must match,
    // so that a duplicate cannot hide a lost entry.
    EXPECT_EQ(entries, 1000u);
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace vykbv
