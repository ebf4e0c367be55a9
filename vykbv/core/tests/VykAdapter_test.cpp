// Tests of the product adapter against the query product and the cancel server, both reached by
// ProgID as the program reaches them.
#include "vykbv/core/VykAdapter.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/cancelserver/cancel_window.h"
#include "platform/com/activation.h"
#include "platform/com/events.h"
#include "platform/com/pump.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/core/ErrorReport.h"
#include "platform/win32/codepage.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;
using vyk::com::ByRef;
using vyk::com::Object;

// Signs on to the product, cancels its requests, reads query texts and column headings, and
// deletes objects, each time through the adapter and then checked against the product's own
// answers. Both fixtures register the two server libraries first, because everything later creates
// its objects by ProgID. One fixture keeps two entries for the same SAMPLE server and signs on by
// hand; the other loads the main window and lets a selected favourite lead to the text window.
// Failures, cancels and call logs are scripted through the product's test facility, which both
// TearDown methods reset. Message boxes and modal windows go to a scripted host, whose record the
// tests read.
void RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry(), S_OK);
}

// Log entries begin with the member's name and an open parenthesis. Searching from position 0 with
// the parenthesis included counts only calls of exactly that member, so "Close" does not match
// "CloseAll(". Case matters: the caller must spell the member as the log does.
long CountOf(const std::vector<std::string>& log, const std::string& member) {
    long n = 0;
    for (const auto& call : log) n += call.rfind(member + "(", 0) == 0 ? 1 : 0;
    return n;
}

// Leaves each test with a cancel server and a start-up product object but no signed-on server; a
// test calls Connect when it needs one.
class VykAdapterTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        RegisterLibrary(VYKWIN_SERVER_LIBRARY);
        RegisterLibrary(CANCELSERVER_LIBRARY);
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        // Servers count from 1 and slot 0 stays unused, which is why two servers need three
        // entries. Both name SAMPLE, so a test can hold two separate product objects against one
        // server.
        g.ServerList.resize(3);
        g.ServerList[1].sServer = "SAMPLE";
        g.ServerList[2].sServer = "SAMPLE";
        // The cancel server reports back through this callback, which updates g. It captures the
        // fixture, which is valid for as long as mm lives because mm is a member of it.
        ASSERT_TRUE(mm.Create(g, nullptr, [this](std::int32_t n) { MainCancelServerComplete(g, n); }));
        g.Mm = mm.Object();
        std::string noKey;
        // Fills g.ProductObject, the start-up object that the first sign-on takes over.
        ASSERT_TRUE(CreateProductObject(g, noKey, false));
    }
    void TearDown() override {
        // A hook may refer to local variables of the test that set it, so it must not outlive that
        // test, even one that was left early.
        vyk::com::SetPumpHook(nullptr);
        product_testing::ResetTestFacilities();
    }
    // The error text is emptied first, so what lastError holds afterwards belongs to this attempt
    // alone. With showErrors false a failure is read from lastError; with true it also brings up a
    // message box. The index must be 1 or 2.
    bool Connect(std::int16_t index, bool newObject = false, bool keep = false, bool showErrors = false) {
        lastError.clear();
        return ConnectServer(g, g.ServerList[static_cast<std::size_t>(index)].sServer, index, showErrors, lastError,
                             newObject, keep);
    }

    forms::ScriptedHost host{false};
    // Declared after host because it is built on it; members are destroyed in reverse order, so
    // the runtime goes before its host.
    forms::ScopedRuntime runtime{host};
    Globals g;
    CancelServer mm;
    std::string lastError;
};

TEST_F(VykAdapterTest, FirstServerTakesTheStartUpObjectLaterOnesGetNewOnes) {
    // Keeps a second handle to the start-up object, since the first Connect empties
    // g.ProductObject and its identity could not be compared afterwards.
    const Object startUp = g.ProductObject;
    ASSERT_TRUE(Connect(1));
    ASSERT_TRUE(Connect(2));
    EXPECT_TRUE(g.ProductObject.IsNothing());
    EXPECT_TRUE(g.bProductObjectHandedOver);
    EXPECT_TRUE(g.ServerList[1].oProduct == startUp);
    EXPECT_FALSE(g.ServerList[2].oProduct.IsNothing());
    EXPECT_FALSE(g.ServerList[2].oProduct == startUp);
    // What the sign-on read is what the product itself reports.
    const Object direct = g.ServerList[2].oProduct;
    // The call takes both arguments by reference and so needs variables. The expected limit is
    // then read from the ResourceLimit property, not from value.
    std::int16_t id = 36;
    std::int32_t value = 0;
    direct.Call("GetResourceLimit", ByRef(id), ByRef(value));
    for (std::size_t i = 1; i <= 2; ++i) {
        const ServerEntry& e = g.ServerList[i];
        EXPECT_TRUE(e.bConnected);
        EXPECT_FALSE(e.bPromptSignOn);
        EXPECT_EQ(e.sLimit36, ::CStr(direct.Get("ResourceLimit")));
        std::string name = "SAMPLE";
        EXPECT_EQ(e.iCatalogID, ::CInt(direct.Call("GetCatalogID", ByRef(name))));
    }
    // The sign-on leaves its cancel window to the caller unless it made a new object.
    EXPECT_TRUE(CancelWindowShowing(g));
    // Takes the leftover window down by hand, so a window found showing after the next Connect
    // could only have come from that sign-on.
    SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
    // Makes the entry look signed off, so Connect performs a sign-on and does not treat the server
    // as already connected.
    g.ServerList[2].bConnected = false;
    ASSERT_TRUE(Connect(2, true));
    EXPECT_FALSE(CancelWindowShowing(g));
    EXPECT_FALSE(g.ServerList[2].oProduct == direct); // a new object replaced the old one
}

// InitializeServer is left to work and only the later limit read raises an error. Connect must
// swallow it: it still returns true, marks the entry connected and leaves no error text for a
// caller to show.
TEST_F(VykAdapterTest, LimitThatCannotBeReadAfterTheSignOnDoesNotFailIt) {
    product_testing::ScriptedFailure refused;
    refused.member = "GetResourceLimit";
    refused.raise = true;
    product_testing::ScriptFailure("*", refused);
    EXPECT_TRUE(Connect(1));
    EXPECT_TRUE(g.ServerList[1].bConnected);
    EXPECT_TRUE(lastError.empty()) << lastError;
}

TEST_F(VykAdapterTest, AlreadyConnectedServerIsReinitialisedUnlessKept) {
    ASSERT_TRUE(Connect(1));
    // Logging starts after the first sign-on, so the InitializeServer count below must stay at 0
    // for both turns.
    product_testing::EnableCallLog(true);
    for (const bool keep : {true, false}) {
        // The log keeps growing across the loop, so each turn compares against its own starting
        // count: the difference is 0 when the connection is kept and 1 when it is not.
        const long before = CountOf(product_testing::CallLog("SAMPLE"), "Reinitializeserver");
        EXPECT_TRUE(Connect(1, false, keep));
        const auto log = product_testing::CallLog("SAMPLE");
        EXPECT_EQ(CountOf(log, "Reinitializeserver") - before, keep ? 0 : 1) << "keep " << keep;
        EXPECT_EQ(CountOf(log, "InitializeServer"), 0);
    }
}

TEST_F(VykAdapterTest, FailedSignOnRestoresTheSavedStateAndStopsTheStack) {
    ServerEntry& e = g.ServerList[1];
    e.bSavedConnected = true; // the sign-on-again command's saved state
    e.bPromptSignOn = true;
    // A stack key makes the sign-on part of a stack run, so its failure has a stack to stop.
    g.StackRun.StackKey = "STACK1";
    // The last value is the error text that Connect must hand back unchanged in lastError.
    product_testing::ScriptFailure("*", {"InitializeServer", 1, 8, -30082, 1, "password expired"});
    EXPECT_FALSE(Connect(1, true));
    // The entry was not connected before the attempt, so this true can only have come from
    // bSavedConnected. The saved state is used up in the process and reads false afterwards.
    EXPECT_TRUE(e.bConnected);
    EXPECT_FALSE(e.bSavedConnected);
    EXPECT_FALSE(e.bPromptSignOn);
    EXPECT_FALSE(e.oProduct.IsNothing()); // the fresh object stays in the entry
    EXPECT_EQ(lastError, "password expired");
    EXPECT_TRUE(g.StackRun.bStopStack);
    EXPECT_FALSE(CancelWindowShowing(g));
}

TEST_F(VykAdapterTest, CancelInTheProductDuringSignOnFailsAndKeepsTheEntry) {
    g.StackRun.StackKey = "STACK1";
    // Raises the cancel inside the product just ahead of its InitializeServer call, without any
    // press of the cancel window's button.
    product_testing::CancelBeforeCall("*", "InitializeServer");
    EXPECT_FALSE(Connect(1, false, false, true));
    const ServerEntry& e = g.ServerList[1];
    EXPECT_FALSE(e.bConnected);
    EXPECT_FALSE(e.oProduct.IsNothing());
    EXPECT_FALSE(::CBool(e.oProduct.Call("GetCancelFlag"))); // cleared for the next request
    EXPECT_TRUE(g.StackRun.bStopStack);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    // Only the start of the prompt is compared with string 19011, so text may follow it. Errors
    // are shown in this attempt, hence exactly one box.
    EXPECT_EQ(host.MessageBoxes()[0].Prompt.rfind(LoadResString(19011), 0), 0u);
    EXPECT_FALSE(CancelWindowShowing(g));
}

TEST_F(VykAdapterTest, SignOnAfterCancelAllDropsEveryObject) {
    ASSERT_TRUE(Connect(1));
    ASSERT_TRUE(Connect(2));
    const Object first = g.ServerList[1].oProduct;
    // Marks the cancel for all servers at once: both objects count as cancelled although neither
    // was named.
    CancelAllRequests(g);
    EXPECT_TRUE(CheckCancelFlag(g, first));
    EXPECT_TRUE(CheckCancelFlag(g, g.ServerList[2].oProduct));
    // Signing on to server 2 also clears server 1. The cancel-all mark is lifted, both old objects
    // are dropped, and only the requested server is connected again.
    ASSERT_TRUE(Connect(2));
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_TRUE(g.ServerList[1].oProduct.IsNothing());
    EXPECT_FALSE(g.ServerList[1].bConnected);
    EXPECT_TRUE(g.ServerList[2].bConnected);
}

TEST_F(VykAdapterTest, CancelButtonStopsALongQueryAndResetsEveryObject) {
    ASSERT_TRUE(Connect(1));
    ASSERT_TRUE(Connect(2));
    const Object product = g.ServerList[1].oProduct;
    // The recursion has no stopping condition, so the count never completes and Open would not
    // return without the cancel.
    std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n";
    std::string verb;
    std::int32_t h = InitQueryForObject(g, product, sql, std::string(), false, verb);
    // A negative handle means the query could not be initialised, and Open would have nothing to
    // run.
    ASSERT_GE(h, 0);
    SetCancelWindow(g, true, "running", 0, true, true, 0, nullptr);
    // The query has no end: only the press ends it, a few turns of the loop into it.
    int presses = 0, pumps = 0;
    vyk::com::SetPumpHook([&] {
        // Turns one and two only raise pumps to 1 and 2; the third presses and sets presses to 1,
        // after which the first test keeps the hook idle. The result of the press is added rather
        // than assumed, so a turn that pressed nothing would be followed by another try.
        if (presses == 0 && ++pumps >= 3) presses += vyk::cancelserver::PressCancelButton();
    });
    // Open is given the handle as a 16-bit integer by reference, so the 32-bit handle is copied
    // into a variable of that size.
    std::int16_t h16 = static_cast<std::int16_t>(h);
    std::int32_t limit = 0;
    // Zero would mean the query opened normally; the cancelled one must return something else.
    EXPECT_NE(::CLng(product.Call("Open", ByRef(h16), ByRef(limit), false)), 0);
    // The hook refers to presses and pumps, and later calls may run the loop again, so it is
    // removed as soon as Open returns.
    vyk::com::SetPumpHook(nullptr);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(g.bCancelAll);
    EXPECT_TRUE(CheckCancelFlag(g, g.ServerList[2].oProduct)); // every object now counts as cancelled
    EXPECT_TRUE(g.StackRun.bStopStack);
    // The next sign-on drops every object; each server then starts afresh.
    EXPECT_TRUE(Connect(1));
    EXPECT_FALSE(g.bCancelAll);
    EXPECT_FALSE(g.ServerList[1].oProduct == product);
    // Server 2 had no query running and was not asked for, yet its connection goes too.
    EXPECT_FALSE(g.ServerList[2].bConnected);
    EXPECT_FALSE(::CBool(g.ServerList[1].oProduct.Call("GetCancelFlag")));
}

TEST_F(VykAdapterTest, RenewedCancelServerStillCancelsEverything) {
    ASSERT_TRUE(Connect(1));
    const Object old = mm.Object();
    ASSERT_TRUE(mm.Renew(g, nullptr));
    // g.Mm is a handle of its own and still points at the replaced object after Renew, so it has
    // to be set again before the window is used.
    g.Mm = mm.Object();
    EXPECT_FALSE(mm.Object() == old);
    SetCancelWindow(g, true, "working", 0, true, true, 0, nullptr);
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 1);
    // Renew was given no new callback, so this also shows that the one passed to Create is still
    // attached to the new object.
    EXPECT_TRUE(g.bCancelAll);
    EXPECT_TRUE(CheckCancelFlag(g, g.ServerList[1].oProduct));
    mm.Release();
    EXPECT_TRUE(mm.IsNothing());
}

// The press during an export hand-over: a spreadsheet export is told to stop through the runner
// (an Access one cannot be), and the product's requests are cancelled only outside a hand-over.
TEST_F(VykAdapterTest, CancelDuringAnExportHandOverStopsOnlyTheSpreadsheetExport) {
    // One sign-on serves all the cases; it provides the product object whose cancel flag each case
    // reads.
    ASSERT_TRUE(Connect(1));
    const struct {
        const char* what;
        bool exporting, excel, sprelli;
        int stops;
        bool requestsCancelled;
    } cases[] = {
        {"an Excel export", true, true, false, 1, false},
        {"a Sprelli export", true, false, true, 1, false},
        {"an Access export", true, false, false, 0, false},
        {"no export", false, false, false, 0, true},
    };
    for (const auto& c : cases) {
        int stops = 0;
        // Stands in for the export runner with a single member that counts its calls. The lambda
        // refers to this turn's stops, so the sink has to be replaced before any press made after
        // the turn ends.
        g.oExportRunner = Object(vyk::com::EventSink::Make({{"CancelObject", [&](vyk::com::CallArgs&) { ++stops; }}}));
        g.bExportRunning = c.exporting;
        g.bExcelExportRunning = c.excel;
        g.bSprelliExportRunning = c.sprelli;
        // Lifts the cancel-all mark so that a case's result does not come from the case before it.
        g.bCancelAll = false;
        SetCancelWindow(g, true, "working", 0, true, true, 0, nullptr);
        EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 1) << c.what;
        EXPECT_EQ(stops, c.stops) << c.what;
        EXPECT_EQ(g.bCancelAll, c.requestsCancelled) << c.what;
        EXPECT_EQ(CheckCancelFlag(g, g.ServerList[1].oProduct), c.requestsCancelled) << c.what;
    }
    // A runner that fails the call does not keep the press from ending.
    g.oExportRunner = Object(vyk::com::EventSink::Make({}));
    g.bExcelExportRunning = true;
    g.bExportRunning = true;
    // The sink here has no CancelObject member, so the call to it fails; the press must still be
    // carried through and counted.
    EXPECT_EQ(vyk::cancelserver::PressCancelButton(), 1);
    // Empties the runner and the export flags, so nothing later in g takes an export to be
    // running.
    g.oExportRunner = Object();
    g.bExportRunning = g.bExcelExportRunning = false;
}

TEST_F(VykAdapterTest, QueryRowsAndObjectTexts) {
    ASSERT_TRUE(Connect(1));
    const Object product = g.ServerList[1].oProduct;
    // One query that returns rows and one that does not. Neither may produce a message:
    // callMessage is false in both, so message.empty() must be true.
    struct Case {
        std::string text;
        bool rows;
        bool callMessage;
    } cases[] = {{"Q.CUSTOMERS_IN_CITY", true, false}, {"Q.ADD_NOTE", false, false}};
    for (auto& c : cases) {
        std::int32_t h = -1;
        std::string message;
        EXPECT_EQ(QueryReturnsRows(g, c.text, h, product, false, message), c.rows) << c.text;
        EXPECT_EQ(message.empty(), !c.callMessage) << c.text;
    }
    std::string name = "Q.CUSTOMERS_IN_CITY";
    std::string textOut;
    EXPECT_TRUE(GetObjectText(g, name, product, true, textOut, false));
    std::int16_t kind = 1;
    std::string again = name;
    // Gets the expected text straight from the product, a handle first and then the text behind
    // it, and compares the adapter's answer with that. The name goes by reference, hence the copy.
    std::int32_t h = ::CLng(product.Call("InitializeQuery", ByRef(kind), ByRef(again)));
    EXPECT_EQ(textOut, ::CStr(product.Call("getquerytext", ByRef(h))));
    std::string missing = "Q.NO_SUCH_QUERY";
    // A name the product does not know makes the read return false.
    EXPECT_FALSE(GetObjectText(g, missing, product, true, textOut, false));
}

TEST_F(VykAdapterTest, ServerIndexFromKeyForms) {
    const struct {
        const char* key;
        std::int16_t index;
    } cases[] = {{"*??S12+PARENT:7", 12}, {"S7:TABLES", 7}, {"X2", 2}, {"S3", 3}, {"FAV", 0}, {"PORTAL", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ServerIndexFromKey(c.key), c.index) << c.key;
}

TEST_F(VykAdapterTest, ServerListIsSortedWithoutRegardToCase) {
    bool ok = false;
    std::string error;
    const auto names = FetchServerList(g, ok, error);
    ASSERT_TRUE(ok) << error;
    ASSERT_FALSE(names.empty());
    // Compares each name with its left neighbour in upper case; equal names are allowed. An empty
    // list would pass this loop unchecked, which is why it is ruled out above.
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LE(text::UCase(names[i - 1]), text::UCase(names[i]));
}

TEST_F(VykAdapterTest, ProductVersionIsTheProgramsOwn) {
    // The key is an output: the call replaces this filler with the key of the class it created.
    std::string classKey = "x";
    ASSERT_TRUE(CreateProductObject(g, classKey, false));
    EXPECT_EQ(classKey, "VykWin.Interfacemu.8\\CLSID");
    // The product program prints its version when started without a switch.
    const std::string clsid = ReadRegValueOnce(g, HKEY_CLASSES_ROOT, classKey, std::string());
    // Follows the registry the way COM does: the ProgID's CLSID key gives the class id, and that
    // class's LocalServer32 key gives the program to start.
    const std::string program = ReadRegValueOnce(g, HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", "");
    ASSERT_FALSE(program.empty());
    std::string printed;
    // The path is quoted because popen hands the line to a shell, which would split a path at its
    // spaces. If the program cannot be started, printed stays empty and the comparison below
    // fails.
    if (FILE* out = popen(("\"" + program + "\"").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out) != nullptr) printed += buffer;
        pclose(out);
    }
    const std::string version = GetProductVersion(g, classKey);
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(printed.rfind("vykwin " + version + ":", 0), 0u) << printed;
    // An unregistered class gives an empty version, not an error.
    EXPECT_EQ(GetProductVersion(g, "VykWin.NoSuchClass\\CLSID"), "");
}

TEST_F(VykAdapterTest, ColumnHeadingsNameTheirEmptyColumnsAfterTheFreeNumbers) {
    frmTabProp dialog(g);
    vyk::com::Variant names;
    std::int16_t count = -1;
    // The text names "SELECT * FROM" in its comment, which makes it an SQL text for the product.
    const std::string sql = "SELECT ID AS A, NAME AS \"\", ID AS COL1, NAME AS \"\" FROM CITIES -- SELECT * FROM";
    dialog.SQLQuery = sql;
    ASSERT_TRUE(GetQueryColumnNames(g, dialog, names, count, 1, nullptr, "unused", sql));
    ASSERT_TRUE(names.IsArray());
    std::vector<std::string> got;
    // Runs from the array's own lower bound to its upper bound, so the test does not depend on
    // where the array starts.
    for (LONG i = names.Array().LBound(); i <= names.Array().UBound(); ++i) got.push_back(::CStr(names.Array()[i]));
    // The first empty heading would be Col1, but COL1 is taken when case is ignored, so it becomes
    // Col2 and the next one Col3. The number is the next free one, not the column's position: Col3
    // is the fourth column.
    EXPECT_EQ(got, (std::vector<std::string>{"A", "Col2", "COL1", "Col3"}));
    // count is the array's upper bound, which equals the number of names only for an array that
    // starts at 1.
    EXPECT_EQ(count, names.Array().UBound());
    EXPECT_FALSE(g.bHourglass);

    // A query that cannot be prepared is reported and leaves no query open.
    product_testing::EnableCallLog(true);
    const std::string bad = "SELECT * FROM NO_SUCH_TABLE";
    // The dialog holds a good text and only the last argument is bad, so the failure has to come
    // from the argument.
    dialog.SQLQuery = "SELECT * FROM CITIES";
    EXPECT_FALSE(GetQueryColumnNames(g, dialog, names, count, 1, nullptr, "unused", bad));
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt.rfind(LoadResString(19003), 0), 0u) << host.MessageBoxes().back().Prompt;
    const auto log = product_testing::CallLog("SAMPLE");
    // Logging was off for the first call, so both counts cover the failing one alone: every query
    // handle it opened must have been freed.
    EXPECT_EQ(CountOf(log, "InitializeQuery"), CountOf(log, "FreeQuery"));
}

TEST_F(VykAdapterTest, DeletingAnObjectLogsItAndAFailedDeleteSaysSo) {
    // Name and kind are passed by reference. A successful deletion turns the kind into "Query";
    // the failed one further down leaves "query" as it was.
    std::string name = "Q.ADD_NOTE";
    std::string kind = "query";
    ASSERT_TRUE(DeleteServerObject(g, "S1:Q:Q.ADD_NOTE", name, kind, false));
    EXPECT_EQ(kind, "Query");
    // The server is taken from the S1 at the start of the key and becomes the current one; the
    // test made no sign-on of its own.
    EXPECT_EQ(g.iCurrentServerIndex, 1);
    const std::string done = InsertStrings({"Query", "Q.ADD_NOTE", "SAMPLE"}, LoadResString(40012));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, done);
    // The log is ANSI text.
    std::stringstream logText;
    const auto readLog = [&] {
        // Empties the buffer and reads the whole file afresh on every call, because the log grows
        // between the two checks.
        logText.str("");
        logText << std::ifstream(ErrorLogPath(g)).rdbuf();
        return vyk::codepage::AnsiToUtf8(logText.str());
    };
    EXPECT_NE(readLog().find(done), std::string::npos) << "the deletion is logged";

    // The object is gone: its text can no longer be read, and deleting it again fails.
    std::string textOut;
    std::string again = "Q.ADD_NOTE";
    EXPECT_FALSE(GetObjectText(g, again, g.ServerList[1].oProduct, true, textOut, false));
    std::string kind2 = "query";
    EXPECT_FALSE(DeleteServerObject(g, "S1:Q:Q.ADD_NOTE", again, kind2, true));
    EXPECT_EQ(kind2, "query");
    EXPECT_NE(readLog().find(LoadResString(40013)), std::string::npos);
}

TEST_F(VykAdapterTest, AnObjectDeletionSignsOnWithTheProgressWindowOutOfTheWay) {
    // The batch deletion's modal progress window, up when a server that is not yet signed on is reached.
    forms::Form progress("frmProgress");
    progress.Show();
    std::vector<bool> upDuringBox;
    host.AnswerMessageBox([&](const forms::MessageBoxShown&) {
        // Notes at every box whether the progress window is up at that moment; the first entry
        // belongs to the sign-on's failure box.
        upDuringBox.push_back(progress.Visible());
        return vbOK;
    });
    product_testing::ScriptFailure("*", {"InitializeServer", 1, 8, -30082, 1, "password expired"});
    std::string name = "Q.ADD_NOTE", kind = "query";
    EXPECT_FALSE(DeleteServerObject(g, "S1:Q:Q.ADD_NOTE", name, kind, true));
    // The sign-on's failure box stood alone on the screen; the window came back for the batch to end in.
    ASSERT_FALSE(upDuringBox.empty());
    EXPECT_FALSE(upDuringBox.front());
    EXPECT_TRUE(progress.Visible());
    // The failed sign-on also sets the cancel-all mark, so it reaches beyond this one object.
    EXPECT_TRUE(g.bCancelAll);
    EXPECT_FALSE(g.ServerList[1].bConnected);

    // Signed on at the next object, the deletion runs with the window shown again.
    g.bCancelAll = false;
    // The same call now succeeds though the script was not cleared: the scripted failure applied
    // to the first InitializeServer only.
    EXPECT_TRUE(DeleteServerObject(g, "S1:Q:Q.ADD_NOTE", name, kind, true));
    EXPECT_TRUE(g.ServerList[1].bConnected);
    EXPECT_TRUE(progress.Visible());
    progress.Unload();
}

// The text behind the main window's selected node, shown in the text window.
class ObjectTextTest : public vyktest::MachineFolderTest {
protected:
    // Sets only the program's name and folder by hand. The server list and product objects are
    // left to the program's own start-up, so both libraries must be registered before the main
    // window loads.
    void SetUp() override {
        RegisterLibrary(VYKWIN_SERVER_LIBRARY);
        RegisterLibrary(CANCELSERVER_LIBRARY);
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        main = std::make_unique<FrmSelectQry>(g);
        main->Load();
        main->Show();
    }
    void TearDown() override {
        // The window goes first, while g and the forms runtime it uses are still there.
        main->Unload();
        product_testing::ResetTestFacilities();
    }
    // Writes the favourite's values to the registry and then adds and selects a tree node with the
    // same key, which is how the viewer gets from the selected node to the values. The FAV node
    // must already exist, and a test needs a new key for each favourite.
    void Favorite(const std::string& key, const std::vector<std::pair<const char*, std::string>>& values) {
        for (const auto& [name, value] : values) SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value);
        main->TreeView1.Nodes().Add("FAV", tvwChild, key, "Report " + key, "NotePad");
        main->TreeView1.SetSelectedItem(&main->TreeView1.Nodes()(key));
    }
    // Opens the selected node's text and returns what the window showed.
    struct Shown {
        bool opened = false;
        std::string text, label, title;
        bool saveOffered = false, locked = false;
    };
    // The handler has to be in place before the viewer is called, because the modal window returns
    // only once it is closed. If no window opens the handler does not run and opened stays false.
    Shown View(std::string localQuery = std::string()) {
        Shown shown;
        host.WhenShownModally("frmVykText", [&](forms::Form& f) {
            auto& w = dynamic_cast<frmVykText&>(f);
            // The values are in the order of Shown's fields, and are read before the OK click
            // closes the window.
            shown = {true, w.txtVykText.Text(), w.lblQueryOrText.Caption(), w.Caption(), w.cmdSave.Visible(),
                     w.txtVykText.Locked()};
            w.cmdOK.UserClick();
        });
        ViewSelectedObjectText(g, *main, localQuery);
        return shown;
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    // Declared last so that it is destroyed first, ahead of the g and runtime it works with.
    std::unique_ptr<FrmSelectQry> main;
};

TEST_F(ObjectTextTest, TableFavouriteShowsItsSelectWithoutAskingTheProduct) {
    Favorite("*T1", {{"Query", "CITIES"}, {"IsTable", "1"}, {"Server", "SAMPLE"}});
    product_testing::EnableCallLog(true);
    const Shown shown = View();
    ASSERT_TRUE(shown.opened);
    EXPECT_EQ(shown.text, "SELECT * FROM CITIES");
    EXPECT_EQ(shown.title, LoadResString(41015));
    EXPECT_EQ(shown.label, text::Trim(InsertStrings({LoadResString(1251), "CITIES"}, LoadResString(41014))));
    EXPECT_TRUE(shown.locked);
    const auto log = product_testing::CallLog("*");
    // Both counts must be 0. IsTable set to 1 lets the statement be built from the name CITIES
    // alone, with no query handle and no text read.
    EXPECT_EQ(CountOf(log, "InitializeQuery") + CountOf(log, "getquerytext"), 0);
}

TEST_F(ObjectTextTest, QueryFavouriteShowsTheProductsText) {
    Favorite("*Q1", {{"Query", "Q.CUSTOMERS_IN_CITY"}, {"Server", "SAMPLE"}});
    const Shown shown = View();
    ASSERT_TRUE(shown.opened);
    EXPECT_EQ(shown.title, LoadResString(41015));
    // Viewing the text signed on and set the current server index, so the product object is found
    // through it and not through a fixed index.
    const Object product = g.ServerList[static_cast<std::size_t>(g.iCurrentServerIndex)].oProduct;
    std::int16_t kind = 1;
    std::string name = "Q.CUSTOMERS_IN_CITY";
    std::int32_t h = ::CLng(product.Call("InitializeQuery", ByRef(kind), ByRef(name)));
    EXPECT_EQ(shown.text, ::CStr(product.Call("getquerytext", ByRef(h))));
    // Gives back the handle the test opened for its own comparison.
    product.Call("Close", h);
}

TEST_F(ObjectTextTest, LocalQueryFilesShowTheirSqlAndAStaticOneOffersNoSave) {
    const auto write = [&](const std::string& name, const std::string& content) {
        const std::string path = (machine_.Path() / name).string();
        // Binary mode keeps the CR LF pairs exactly as written.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string dynamicPath = write("d.QRY", "SELECT NAME FROM CITIES\r\n--%Warning=\r\n--%Server=SAMPLE\r\n"
                                                   "--%StaticSQL=0\r\n--%Verb=SELECT\r\n--%NumVars=0\r\n");
    Favorite("*L1", {{"LocalQuery", dynamicPath}, {"Server", "SAMPLE"}});
    Shown shown = View();
    ASSERT_TRUE(shown.opened);
    // The statement is 23 characters long; only that much is compared, so whatever follows it in
    // the window does not matter.
    EXPECT_EQ(text::Trim(shown.text.substr(0, 23)), "SELECT NAME FROM CITIES");
    EXPECT_EQ(shown.title, LoadResString(41015));
    EXPECT_TRUE(shown.saveOffered);
    EXPECT_FALSE(shown.locked);

    const std::string staticPath =
        write("s.QRY", "SELECT NAME FROM CITIES\r\n--%Warning=\r\n--%Server=SAMPLE\r\n--%StaticSQL=1\r\n"
                       "--%CollectionName=C\r\n--%PackageName=P\r\n--%ConsistencyToken=T\r\n--%SectionNumber=1\r\n"
                       "--%Verb=SELECT\r\n--%NumVars=0\r\n");
    Favorite("*L2", {{"LocalQuery", staticPath}, {"Server", "SAMPLE"}});
    shown = View();
    ASSERT_TRUE(shown.opened);
    // StaticSQL=1 changes three things against the first file: the title names the server, the
    // save button is hidden and the text is locked.
    EXPECT_EQ(shown.title, InsertStrings({"SAMPLE"}, LoadResString(41089)));
    EXPECT_FALSE(shown.saveOffered);
    EXPECT_TRUE(shown.locked);

    // A file that has gone opens no window.
    Favorite("*L3", {{"LocalQuery", (machine_.Path() / "gone.QRY").string()}, {"Server", "SAMPLE"}});
    shown = View();
    EXPECT_FALSE(shown.opened);
}


TEST_F(ObjectTextTest, SavedLocalQueryKeepsItsHeaderAndAFailedSaveKeepsTheWindowAndTheText) {
    const std::string path = (machine_.Path() / "e.QRY").string();
    const std::string header = "--%Warning=\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%Verb=SELECT\r\n--%NumVars=0\r\n";
    std::ofstream(path, std::ios::binary) << "SELECT NAME FROM CITIES\r\n" << header;
    Favorite("*L1", {{"LocalQuery", path}, {"Server", "SAMPLE"}});
    const auto readFile = [&] {
        // Reads the raw bytes, so line ends are compared as they stand in the file.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    host.AnswerMessageBox(vbYes); // 41080: replace the file's SQL
    bool closed = false;
    host.WhenShownModally("frmVykText", [&](forms::Form& f) {
        auto& w = dynamic_cast<frmVykText&>(f);
        w.txtVykText.SetText("SELECT ID FROM CITIES");
        w.cmdSave.UserClick();
        // Nobody clicks OK here: a successful save closes the window by itself, which also ends
        // the modal call.
        closed = !w.Visible();
    });
    std::string none;
    ViewSelectedObjectText(g, *main, none);
    EXPECT_TRUE(closed);
    const std::string saved = readFile();
    EXPECT_EQ(saved.rfind("SELECT ID FROM CITIES", 0), 0u) << saved;
    // The header is compared without its final CR LF, so the saved file may end with or without
    // that line break.
    EXPECT_NE(saved.find(header.substr(0, header.size() - 2)), std::string::npos) << saved;

    // The file goes away while the window is open: the save says so and nothing typed is lost.
    host.ClearRecord();
    // Queued in the order the boxes appear: yes to replacing the SQL, OK to the failure message
    // that names the path, no to saving on the way out.
    host.AnswerMessageBox(vbYes).AnswerMessageBox(vbOK).AnswerMessageBox(vbNo);
    std::string kept;
    bool stayedOpen = false;
    host.WhenShownModally("frmVykText", [&](forms::Form& f) {
        auto& w = dynamic_cast<frmVykText&>(f);
        w.txtVykText.SetText("SELECT NAME, ID FROM CITIES");
        // Removed only once the window is open, so the text was still loaded and the save alone
        // meets the missing file.
        std::filesystem::remove(path);
        w.cmdSave.UserClick();
        stayedOpen = w.Visible();
        kept = w.txtVykText.Text();
        w.cmdOK.UserClick(); // 41084: leave without saving
    });
    ViewSelectedObjectText(g, *main, none);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, "SELECT NAME, ID FROM CITIES");
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    EXPECT_NE(host.MessageBoxes()[1].Prompt.find(path), std::string::npos);
    EXPECT_TRUE(host.AllUsed());
}

} // namespace
} // namespace vykbv
