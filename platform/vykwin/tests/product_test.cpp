// Tests of the query product's automation object, created by ProgID and called late bound.
#include "platform/vykwin/product.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/pump.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/test_facility.h"
#include "platform/vykwin/password.h"
#include "platform/win32/registry.h"

#include "platform/forms/Host.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"

namespace vyk::vykwin {
namespace {

using vyk::com::ByRef;
using vyk::com::Missing;
using vyk::com::Object;
using vyk::com::Variant;

// Reads in binary mode so that the "\r\n" line ends compared in the export test arrive unchanged.
// A file that can't be opened gives an empty string, not an error, so a check for text that must
// be there fails on a missing file.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts newline characters, so a last line without one is not counted: "a\r\nb" gives 1. The
// callers therefore expect the data rows plus one for the heading line.
size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Counts over its own read-only connection to the SAMPLE database and so bypasses the product. It
// sees only what has been committed, which the commit and rollback test relies on. SAMPLE must
// already be in the settings, since the entry is used without a check. A statement that can't be
// prepared or yields no row gives -1, which no real count can equal.
long DirectCount(const std::string& sql) {
    const auto s = SettingsFile::Load().Server("SAMPLE");
    sqlite3* db = nullptr;
    sqlite3_open_v2(s->database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // The statement is finalized before its connection is closed. Both calls accept the null
    // pointer that a failed open or prepare may leave.
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return n;
}

// Returns the unnamed default value of a key under HKEY_CLASSES_ROOT. A missing key, a key without
// a default value and a value too long for the buffer all come back as an empty string. The
// callers assert that a CLSID is not empty before they build the next key from it.
std::string ReadClassesValue(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    char buf[1024] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buf) : std::string();
}

// Gives each test a registered product and a fresh object on it. The tests reach the product
// through late-bound calls by member name, and compare its answers with the database, the registry
// or the files it wrote.
class ProductTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's symbols at load, so a missing one fails here with
        // dlerror's text and not in the middle of a test.
        void* library = dlopen(VYKWIN_SERVER_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        // Must follow the registration, which writes the classes that a ProgID is looked up in. A
        // failed assertion above ends SetUp, and googletest then skips the test body, so no test
        // runs with an empty product_.
        product_ = vyk::com::CreateObject("VykWin.Interfacemu.8");
    }
    // The scripted failures, the call log and the pump hook are set through free functions and do
    // not belong to product_, so they would carry over into the next test. The hook of the cancel
    // test also captures that test's local variables by reference. TearDown runs even when an
    // assertion ended the test early.
    void TearDown() override {
        testing::ResetTestFacilities();
        vyk::com::SetPumpHook(nullptr);
    }

    // Signs on to SAMPLE with no user, no password and the prompt off, which works as long as the
    // server has no account that asks for one. A failed assertion here leaves only this helper;
    // the calling test goes on to its next line.
    void SignOn(const Object& product) {
        std::string server = "SAMPLE";
        bool prompt = false, scheduled = false;
        ASSERT_EQ(::CLng(product.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), Missing(),
                                              ByRef(scheduled))),
                  0)
            << ::CStr(product.Call("GetLastErrorString"));
    }
    // Opens a query and returns its handle, which the tests take as good when it is above 0. Mode
    // 1 goes with the name of a stored query, such as "Q.ADD_NOTE", and mode 0 with SQL text. The
    // parameters are copies, so ByRef has variables to bind to and a value written back does not
    // reach the caller.
    std::int16_t Init(std::int16_t mode, std::string text) {
        return static_cast<std::int16_t>(::CLng(product_.Call("InitializeQuery", ByRef(mode), ByRef(text))));
    }
    // Shortcut for members that take the query handle alone and return a number. The handle is a
    // copy here too, so the caller's own stays as it was.
    long Call(const char* member, std::int16_t handle) { return ::CLng(product_.Call(member, ByRef(handle))); }
    std::string LastError() { return ::CStr(product_.Call("GetLastErrorString")); }

    Object product_;
};

TEST_F(ProductTest, CatalogueQueryWithVariableAndHostVariableExportsTextAndHtml) {
    SignOn(product_);
    std::int16_t h = Init(1, "Q.CUSTOMERS_ABOVE_CREDIT");
    ASSERT_GT(h, 0) << LastError();
    Variant names = "";
    ASSERT_EQ(::CLng(product_.Call("GetVariables", ByRef(h), ByRef(names))), 0);
    ASSERT_TRUE(names.IsArray());
    // An upper bound of 0 in a zero-based array means exactly one element, so &CITY is the query's
    // only variable. The host variable is not listed here but comes from GetHostVariableNames,
    // without the "&".
    EXPECT_EQ(names.Array().UBound(), 0);
    EXPECT_EQ(names.Array()[0].Text(), "&CITY");
    Variant hostNames = "";
    ASSERT_EQ(::CLng(product_.Call("GetHostVariableNames", ByRef(h), ByRef(hostNames))), 0);
    EXPECT_EQ(hostNames.Array()[0].Text(), "MINCREDIT");
    std::string name = "&CITY", value = "Jerusalem";
    ASSERT_EQ(::CLng(product_.Call("SetVariable", ByRef(h), ByRef(name), ByRef(value))), 0);
    std::int16_t type = 496;
    ASSERT_EQ(::CLng(product_.Call("AddHostVariable", ByRef(h), ByRef(type), Variant("25000"))), 0);
    // With a limit of 0 the result is not cut, which the comparison of GetRowCount with the full
    // direct count depends on. The failing-query test passes 5 to see a cut.
    std::int32_t limit = 0;
    ASSERT_EQ(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), 0) << LastError();
    ASSERT_EQ(Call("CompleteQuery", h), 0) << LastError();
    const long expected =
        DirectCount("SELECT COUNT(*) FROM CUSTOMERS WHERE CITY = 'Jerusalem' AND CREDIT_LIMIT >= 25000");
    // Without this check a product that returns no rows would agree with a sample that has none,
    // and the tests on the exported text would say nothing.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(Call("GetRowCount", h), expected);
    EXPECT_EQ(Call("GetColumnCount", h), 4);

    std::string file = (machine_.Path() / "credit.txt").string();
    bool headings = true, sheet = false;
    std::string delimiter = ",", qualifier = "\"";
    std::int16_t layout = 1;
    ASSERT_EQ(::CLng(product_.Call("ExportEx", ByRef(h), ByRef(file), 0, 0, -1, -1, ByRef(headings), true, 0,
                                           "", ByRef(delimiter), ByRef(qualifier), ByRef(layout), true, true,
                                           ByRef(sheet), ByRef(sheet), static_cast<std::int32_t>(1255), false)),
              0)
        << LastError();
    const std::string text = ReadAll(file);
    // One line for each row plus the heading line, so 3 matching customers would give 4 lines.
    EXPECT_EQ(LineCount(text), static_cast<size_t>(expected) + 1);
    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // the quoted headings in column order and ends that line with CR LF.
    EXPECT_EQ(text.rfind("\"CUST_ID\",\"NAME\",\"CITY\",\"CREDIT_LIMIT\"\r\n", 0), 0u);
    EXPECT_NE(text.find(",\"Jerusalem\","), std::string::npos);
    // The text export also writes a Schema.ini beside the file, with a section named after the
    // file without its folder.
    EXPECT_NE(ReadAll(machine_.Path() / "Schema.ini").find("[credit.txt]"), std::string::npos);

    std::string html = (machine_.Path() / "credit.htm").string();
    std::int16_t format = 1;
    Variant empty1, empty2;
    ASSERT_EQ(::CLng(product_.Call("Export", ByRef(h), 0, 0, -1, -1, ByRef(format), ByRef(empty1),
                                           ByRef(empty2), ByRef(headings), ByRef(html))),
              0)
        << LastError();
    const std::string page = ReadAll(html);
    size_t rows = 0;
    // Counts the opening row tags. As in the text file, the total is the data rows plus one
    // heading row.
    for (size_t p = page.find("<tr>"); p != std::string::npos; p = page.find("<tr>", p + 1)) ++rows;
    EXPECT_EQ(rows, static_cast<size_t>(expected) + 1);
    EXPECT_NE(page.find("<td>Jerusalem</td>"), std::string::npos);
    product_.Call("Close", h);
    product_.Call("FreeQuery", h);
}

TEST_F(ProductTest, StatementIsCommittedOrRolledBackAndItsValuesStayData) {
    SignOn(product_);
    // The quote would end an SQL string literal and the rest would then be read as statements of
    // its own. The two counts after the loop show that the value reached the table whole and that
    // CUSTOMERS kept its rows.
    const std::string evil = "it's; DROP TABLE CUSTOMERS; --";
    // The rollback round has to come first. It must leave NOTES with 0 rows, and the commit round
    // then brings it to exactly 1; in the other order the rollback round would find the committed
    // row.
    for (const bool commit : {false, true}) {
        std::int16_t h = Init(1, "Q.ADD_NOTE");
        ASSERT_GT(h, 0);
        EXPECT_EQ(::CStr(product_.Call("GetQueryVerb", ByRef(h))), "INSERT");
        // Here the variable names are given without the leading "&", while the catalogue query
        // test passes "&CITY". The member takes both forms.
        std::string cust = "CUST", custValue = "42", textName = "TEXT", textValue = evil;
        ASSERT_EQ(::CLng(product_.Call("SetVariable", ByRef(h), ByRef(cust), ByRef(custValue))), 0);
        ASSERT_EQ(::CLng(product_.Call("SetVariable", ByRef(h), ByRef(textName), ByRef(textValue))), 0);
        ASSERT_EQ(Call("Execute", h), 0) << LastError();
        product_.Call(commit ? "commit" : "rollback");
        EXPECT_EQ(DirectCount("SELECT COUNT(*) FROM NOTES"), commit ? 1 : 0);
        product_.Call("FreeQuery", h);
    }
    // A doubled quote stands for one quote inside an SQL literal, so this matches the original
    // text character for character, together with the customer number from the other variable.
    EXPECT_EQ(DirectCount("SELECT COUNT(*) FROM NOTES WHERE TEXT = 'it''s; DROP TABLE CUSTOMERS; --' AND CUST_ID = 42"), 1);
    EXPECT_EQ(DirectCount("SELECT COUNT(*) FROM CUSTOMERS"), 2000);
}

TEST_F(ProductTest, CancelPressedDuringALongQueryInterruptsIt) {
    SignOn(product_);
    std::int16_t h = Init(0, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n");
    bool refused = false, pressed = false;
    int pumps = 0;
    // The pump stands for the caller's message loop, where the cancel server's event arrives, a few
    // turns into the query, which has no end of its own.
    vyk::com::SetPumpHook([&] {
        // The first two pump turns do nothing and the third acts, so the statement is already
        // under way when the cancel comes. Once pressed is set, later turns return at once and the
        // cancel is sent a single time.
        if (pressed || ++pumps < 3) return;
        // This call is made from inside the running Open on the same object. The refusal arrives
        // as a VbError, which has to be caught here so that the hook goes on to Cancel; if it
        // escaped, nothing would stop the query.
        try {
            product_.Call("rollback");
        } catch (const vyk::com::VbError&) {
            refused = true;
        }
        product_.Call("Cancel");
        pressed = true;
    });
    std::int32_t limit = 0;
    // Open can come back only because the hook cancelled the statement, so a broken cancel path
    // shows as a test that hangs here and not as a failed comparison.
    EXPECT_NE(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), 0);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(refused) << "a call other than the cancel path is refused while the statement runs";
    EXPECT_TRUE(::CBool(product_.Call("GetCancelFlag")));
    EXPECT_EQ(::CLng(product_.Call("getlasterrorcode")), -952);
    EXPECT_NE(LastError().find("cancelled"), std::string::npos);
    // The cancel flag outlasts the failed Open and the reads of the error, and is cleared only by
    // this explicit call.
    product_.Call("SetCancelFlag", false);
    EXPECT_FALSE(::CBool(product_.Call("GetCancelFlag")));
}

TEST_F(ProductTest, FailingQueryReportsTextCodeAndState) {
    SignOn(product_);
    std::int16_t h = Init(0, "SELECT * FROM NO_SUCH_TABLE");
    // The handle is valid although the table does not exist: the statement's error surfaces at
    // Open, not when the query is initialized.
    ASSERT_GT(h, 0);
    std::int32_t limit = 0;
    EXPECT_NE(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), 0);
    EXPECT_NE(LastError().find("NO_SUCH_TABLE"), std::string::npos);
    // SQLCODE -204 and SQLSTATE 42704 belong together as the pair for an undefined object. The
    // state is read further down from element 1 of the array that getlastsqlerror returns.
    EXPECT_EQ(::CLng(product_.Call("getlasterrorcode")), -204);
    EXPECT_EQ(::CLng(product_.Call("GetLastErrorType")), kErrorSql);
    EXPECT_NE(::CLng(product_.Call("GetLastErrorHelpID")), 0);
    const Variant sqlError = product_.Call("getlastsqlerror");
    EXPECT_EQ(sqlError.Array()[1].Text(), "42704");
    product_.Call("ResetLastError");
    EXPECT_EQ(LastError(), "");
    // A row limit that cuts the result is the warning the callers let pass.
    std::int16_t list = Init(1, "Q.CUSTOMER_LIST");
    limit = 5;
    ASSERT_EQ(::CLng(product_.Call("Open", ByRef(list), ByRef(limit), false)), 0);
    // With a limit of 5, Open still returns 0 and the cut is reported only by CompleteQuery. The
    // error type is then 4, so a caller can tell this result from a real SQL failure by its type
    // or code.
    EXPECT_NE(Call("CompleteQuery", list), 0);
    EXPECT_EQ(::CLng(product_.Call("getlasterrorcode")), 33436);
    EXPECT_EQ(::CLng(product_.Call("GetLastErrorType")), 4);
}

TEST_F(ProductTest, ServerFactsResourceLimitsAndObjectLists) {
    Variant list = "";
    ASSERT_EQ(::CLng(product_.Call("Getserverlist", ByRef(list))), 0);
    EXPECT_EQ(list.Array()[0].Text(), "SAMPLE");
    SignOn(product_);
    std::int16_t id = 45;
    // Starts at a value that no check expects, so a call that leaves its output argument untouched
    // does not pass as an answer of 0 or 1.
    std::int32_t value = 7;
    product_.Call("GetResourceLimit", ByRef(id), ByRef(value));
    EXPECT_EQ(value, 0);
    id = 53;
    product_.Call("GetResourceLimit", ByRef(id), ByRef(value));
    EXPECT_EQ(value, 1);
    std::string server = "SAMPLE";
    EXPECT_EQ(::CStr(product_.Call("getServerType", ByRef(server))), "SQL05");
    EXPECT_EQ(::CLng(product_.Call("GetCatalogID", ByRef(server))), 0);
    EXPECT_EQ(::CStr(product_.Call("GetCatalogServerName", ByRef(server))), "SAMPLE");
    Variant objects;
    ASSERT_EQ(::CLng(product_.Call("GetVykObjectList", "Q", "%CITY%", 2048, ByRef(objects), true)), 0);
    ASSERT_EQ(objects.Array().Dims(), 2u);
    // The pattern must match a single object, so the bound is 0. The list has two dimensions, and
    // the object's name is in the first cell.
    EXPECT_EQ(objects.Array().UBound(1), 0);
    EXPECT_EQ(objects.Array().At({0, 0}).Text(), "Q.CUSTOMERS_IN_CITY");
    // Compares only the last 10 characters, the length of "VykWIN.hlp", because the folder before
    // them depends on where the program is installed.
    EXPECT_EQ(::CStr(product_.Call("GetHelpFilePath")).substr(
                  ::CStr(product_.Call("GetHelpFilePath")).size() - 10),
              "VykWIN.hlp");
}

TEST_F(ProductTest, UnnamedLimitsAllowEveryFeatureButAdministeringOthersPublicReports) {
    // Asking for the server list creates the sample server, so its settings exist before the test
    // loads and changes them.
    product_.Call("Getserverlist", Variant(""));
    // Each read starts from 7, which is not an expected limit, so an output that was never written
    // shows up as a mismatch.
    const auto limit = [&](std::int16_t id) {
        std::int32_t value = 7;
        product_.Call("GetResourceLimit", ByRef(id), ByRef(value));
        return value;
    };
    SignOn(product_);
    const std::map<std::int16_t, std::int32_t> unnamed = {{35, 1}, {37, 1}, {45, 0}, {53, 1}, {54, 1}, {55, 0}};
    for (const auto& [id, expected] : unnamed) EXPECT_EQ(limit(id), expected) << "limit " << id;
    // A server's section that grants the administration gives it from the next sign-on.
    SettingsFile settings = SettingsFile::Load();
    // The change goes into the settings file and not into the product. The object picks it up at
    // the second SignOn, hence the save before that call.
    settings.Set("SAMPLE", "Limit55", "1");
    ASSERT_TRUE(settings.Save());
    SignOn(product_);
    EXPECT_EQ(limit(55), 1);
}

TEST_F(ProductTest, RegistrationNamesTheProgramAndItsVersion) {
    // Both names of the product are covered, each with its mu and su class. Every one must lead
    // through its CLSID to the same program file, vykwin.
    for (const char* progId : {"VykWin.Interfacemu.8", "VykWin.Interfacesu.8", "QuillonWendle.Interfacemu.8",
                               "Quillonwendle.Interfacesu.8"}) {
        const std::string clsid = ReadClassesValue(std::string(progId) + "\\CLSID");
        ASSERT_FALSE(clsid.empty()) << progId;
        const std::string program = ReadClassesValue("CLSID\\" + clsid + "\\LocalServer32");
        EXPECT_EQ(std::filesystem::path(program).filename(), "vykwin") << progId;
        EXPECT_NE(ReadAll(program).find(std::string("FileVersion\0" "8.1.0.0", 19)), std::string::npos);
    }
    // The help file follows the ProgID the object was created by: this one gives Wendle.hlp, while
    // the VykWin object in the server facts test gives VykWIN.hlp.
    const Object second = vyk::com::CreateObject("QuillonWendle.Interfacemu.8");
    const std::string help = ::CStr(second.Call("GetHelpFilePath"));
    EXPECT_EQ(help.substr(help.size() - 10), "Wendle.hlp");
}

// The set-up step registers every component's classes and installs the spreadsheet stand-ins as
// their installers would (their settings keys), but puts nothing into their start-up lists: Excel
// would load its add-in into every export, and Sprelli its script. The add-ins go there when a
// person registers them with vykregsvr, on a fresh machine folder with nothing else made by hand.
TEST_F(ProductTest, AddInsRegisteredOnAFreshFolderEnterTheInstalledSpreadsheetsOnceAndLeaveOnU) {
    constexpr const char* kSprelliPreferences = "Software\\Sprelli\\Sprelli\\100.0\\User Preferences";
    constexpr const char* kExcelOptions = "Software\\Microsoft\\Office\\9.0\\Excel\\Options";
    // Every value of the key as name and text; nullopt when the key is missing.
    const auto values = [](const char* key) -> std::optional<std::map<std::string, std::string>> {
        HKEY h = nullptr;
        // A missing key and a key without values are kept apart. The first means that the
        // spreadsheet is not installed, the second that it is installed with no add-in entered,
        // and the test needs to tell them apart.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
        std::map<std::string, std::string> out;
        for (DWORD i = 0;; ++i) {
            char name[256];
            BYTE data[4096];
            // Set again for every value, because RegEnumValueA replaces both lengths with the
            // actual ones. Carried over, a short name would leave too little room for a longer one
            // after it.
            DWORD nameLen = sizeof name, dataLen = sizeof data, type = 0;
            if (RegEnumValueA(h, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
            // The text is built from the stored byte count and not up to the first NUL, so its
            // size is the value's size in the registry. The check on AddInLoadFlag's 4 bytes needs
            // this.
            out[std::string(name, nameLen)] = std::string(reinterpret_cast<const char*>(data), dataLen);
        }
        RegCloseKey(h);
        return out;
    };
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    const auto bin = vyktest::BuildDir() / "bin";
    // Runs a shell command and returns its exit code, or -1 when the shell did not end normally.
    // The timeout of 300 seconds turns a hung command into a non-zero result. Output is discarded,
    // so a failure shows only the code.
    const auto run = [](const std::string& command) {
        const int status = std::system(("timeout 300 " + command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("'" + (bin / "vykwin").string() + "' /regserver"), 0);
    const std::string clsid = ReadClassesValue("VykWin.SprelliInterface\\CLSID");
    ASSERT_FALSE(clsid.empty()) << "the Sprelli add-in's automation class";
    EXPECT_EQ(std::filesystem::path(ReadClassesValue("CLSID\\" + clsid + "\\InprocServer32")).filename(), "libkvsprelli.so");
    ASSERT_TRUE(values(kSprelliPreferences)) << "the installed Sprelli's preferences";
    ASSERT_TRUE(values(kExcelOptions)) << "the installed Excel's options";
    EXPECT_TRUE(values(kSprelliPreferences)->empty());
    EXPECT_TRUE(values(kExcelOptions)->empty());

    // The person's own step installs both; a second one leaves one entry each.
    const auto lib = vyktest::BuildDir() / "lib";
    const std::string libraries = "'" + (lib / "libkvsprelli.so").string() + "' '" + (lib / "libkvexcel.so").string() + "'";
    const std::string regsvr = "'" + (bin / "vykregsvr").string() + "' ";
    // The second round repeats the same command on the state left by the first. Both rounds have
    // the same expectations, so a registration that appended a second entry would fail in round 2,
    // which the trace names.
    for (int install = 1; install <= 2; ++install) {
        SCOPED_TRACE(install);
        ASSERT_EQ(run(regsvr + libraries), 0);
        const auto excel = values(kExcelOptions);
        ASSERT_TRUE(excel);
        ASSERT_EQ(excel->size(), 1u);
        EXPECT_EQ(excel->begin()->first, "OPEN");
        EXPECT_EQ(count(excel->begin()->second, "kvexcel.xll"), 1u) << excel->begin()->second;
        const auto sprelli = values(kSprelliPreferences);
        ASSERT_TRUE(sprelli && sprelli->count("AddIns"));
        EXPECT_EQ(count(sprelli->at("AddIns"), "kvsprelli.spa"), 1u);
        EXPECT_EQ(sprelli->at("AddInLoadFlag").size(), 4u) << "one flag";
    }
    ASSERT_EQ(run(regsvr + "/u " + libraries), 0);
    // Removal is not the same for the two. Excel's key stays but loses its value, while Sprelli's
    // AddIns value must still exist, since at() throws on a missing one, and only the add-in's
    // name is gone from it.
    EXPECT_TRUE(values(kExcelOptions)->empty());
    EXPECT_EQ(count(values(kSprelliPreferences)->at("AddIns"), "kvsprelli.spa"), 0u);
}

TEST_F(ProductTest, ProcedureRunsWithItsVariablesAndOutputPath) {
    SignOn(product_);
    std::int16_t three = 3;
    std::string name = "Q.MONTHLY_ORDERS";
    // Procedure handles are held in 32 bits, unlike the 16-bit query handles, and are released
    // with FreeProc instead of FreeQuery.
    std::int32_t p = ::CLng(product_.Call("InitializeProc", three, ByRef(name)));
    ASSERT_GT(p, 0) << LastError();
    Variant names = "";
    ASSERT_EQ(::CLng(product_.Call("GetProcVariables", ByRef(p), ByRef(names))), 0);
    EXPECT_EQ(names.Array()[1].Text(), "&VRXQW_PROC_OUTPUT");
    std::string var = "&STATUS", value = "CANCELED";
    ASSERT_EQ(::CLng(product_.Call("SetProcVariable", ByRef(p), ByRef(var), ByRef(value))), 0);
    const std::string out = (machine_.Path() / "orders.csv").string();
    // The output path goes in as a global variable, named without the "&" that GetProcVariables
    // shows, while the status is set on the procedure itself. RunProc has to pick up both: the
    // status decides which orders are written, the path where they go.
    ASSERT_EQ(::CLng(product_.Call("SetGlobalVariable", "VRXQW_PROC_OUTPUT", "\"" + out + "\"")), 0);
    ASSERT_EQ(::CLng(product_.Call("RunProc", ByRef(p))), 0) << LastError();
    EXPECT_EQ(LineCount(ReadAll(out)), static_cast<size_t>(DirectCount("SELECT COUNT(*) FROM ORDERS WHERE STATUS = 'CANCELED'")) + 1);
    product_.Call("FreeProc", p);
}

TEST_F(ProductTest, TestFacilitiesScriptFailuresCancelsAndLogCalls) {
    // Logging and both scripts are set up before the sign-on, so InitializeServer is the first
    // entry of the log and the call counts start from a fresh session.
    testing::EnableCallLog(true);
    // In order: the member, which of its calls fails, the return value, the error code, the error
    // type and the text. The first Open therefore returns -7 and leaves -911 as the last error,
    // and the second runs normally.
    testing::ScriptFailure("SAMPLE", {"Open", 1, -7, -911, kErrorSql, "scripted deadlock"});
    testing::CancelBeforeCall("SAMPLE", "CompleteQuery", 1);
    SignOn(product_);
    std::int16_t h = Init(1, "Q.SALES_BY_CATEGORY");
    std::int32_t limit = 0;
    EXPECT_EQ(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), -7);
    EXPECT_EQ(LastError(), "scripted deadlock");
    EXPECT_EQ(::CLng(product_.Call("getlasterrorcode")), -911);
    ASSERT_EQ(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), 0) << "only the first call fails";
    EXPECT_NE(Call("CompleteQuery", h), 0);
    EXPECT_TRUE(::CBool(product_.Call("GetCancelFlag")));
    const auto log = testing::CallLog("SAMPLE");
    ASSERT_GE(log.size(), 6u);
    // An entry shows the member with its arguments as the product received them: strings in
    // quotes, booleans as words and an omitted argument as <missing>.
    EXPECT_EQ(log[0], "InitializeServer(\"SAMPLE\", \"\", \"\", False, <missing>, False)");
    EXPECT_EQ(log[1], "InitializeQuery(1, \"Q.SALES_BY_CATEGORY\")");
    EXPECT_EQ(log[2].rfind("Open(", 0), 0u);
    std::string server = "SAMPLE", user = "ANNA", password = "pa55word";
    // The result is not checked, since only the log entry matters here. It must hold the
    // placeholder where the password was passed.
    product_.Call("InitializeServer", ByRef(server), ByRef(user), ByRef(password), false, Missing(), false);
    const std::string signOn = testing::CallLog("SAMPLE").back();
    EXPECT_EQ(signOn.find("pa55word"), std::string::npos) << signOn;
    EXPECT_NE(signOn.find("<password>"), std::string::npos) << signOn;
    // Another server's script does not touch this one.
    testing::ResetTestFacilities();
    testing::ScriptFailure("OTHER", {"Prepare", 1, -1, 1, 1, "x"});
    // Prepare succeeds because the script is filed under another server's name. The reset just
    // before also switched logging off, so the log stays empty after this call.
    EXPECT_EQ(Call("Prepare", h), 0);
    EXPECT_TRUE(testing::CallLog().empty());
}

TEST_F(ProductTest, ScriptsInTheServerSettingsApplyFromSignOn) {
    product_.Call("Getserverlist", Variant(""));
    SettingsFile settings = SettingsFile::Load();
    // The same fields as ScriptFailure takes, separated by commas. Only the first five commas
    // separate: the rest is the message, which keeps its own comma. The second Execute returns -5,
    // and the first and third return 0.
    settings.Set("SAMPLE", "TestFailure1", "Execute,2,-5,-911,1,deadlock, retry later");
    settings.Set("SAMPLE", "TestCancelBefore1", "Prepare,1");
    ASSERT_TRUE(settings.Save());
    SignOn(product_);
    std::int16_t h = Init(0, "INSERT INTO NOTES(TEXT) VALUES('x')");
    EXPECT_EQ(Call("Execute", h), 0);
    EXPECT_EQ(Call("Execute", h), -5);
    EXPECT_EQ(LastError(), "deadlock, retry later");
    EXPECT_EQ(Call("Execute", h), 0);
    // The flag has to be clear up to this point, so that its being set after Prepare can come only
    // from the scripted cancel.
    EXPECT_FALSE(::CBool(product_.Call("GetCancelFlag")));
    Call("Prepare", Init(0, "SELECT COUNT(*) FROM ORDERS"));
    EXPECT_TRUE(::CBool(product_.Call("GetCancelFlag")));
}

TEST_F(ProductTest, SignOnPromptGoesThroughTheHostAndKeepsThePasswordOut) {
    product_.Call("Getserverlist", Variant(""));  // makes the sample server
    std::string error;
    // The account is stored with a hash of the password and must exist before the sign-on, so that
    // a wrong password has something to fail against.
    ASSERT_TRUE(PutServerAccount(*SettingsFile::Load().Server("SAMPLE"), "ANNA", HashPassword("s3cret!"), &error));

    forms::ScriptedHost host;
    forms::ScopedRuntime runtime(host);
    // The answers are queued in the order the boxes appear: the user, the password, then the reply
    // to the question about keeping them. This attempt gives a wrong password and says yes.
    host.AnswerInputBox(std::string("anna")).AnswerInputBox(std::string("guess")).AnswerMessageBox(vbYes);
    std::string server = "SAMPLE";
    bool prompt = true, scheduled = false;
    EXPECT_NE(::CLng(product_.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), Missing(), ByRef(scheduled))), 0);
    // The error text must not repeat the password that was typed, even a wrong one.
    EXPECT_EQ(LastError().find("guess"), std::string::npos);
    host.AnswerInputBox(std::string("ANNA")).AnswerInputBox(std::string("s3cret!")).AnswerMessageBox(vbNo);
    EXPECT_EQ(::CLng(product_.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), Missing(), ByRef(scheduled))), 0)
        << LastError();
    // Two attempts with a user box and a password box each make four. The later checks pick boxes
    // by index, so these sizes are asserted first.
    ASSERT_EQ(host.InputBoxes().size(), 4u);
    EXPECT_NE(host.InputBoxes()[0].Prompt.find("SAMPLE"), std::string::npos);
    EXPECT_EQ(host.InputBoxes()[0].Default, "") << "nothing kept names a user yet";
    for (const auto& box : host.InputBoxes()) EXPECT_EQ(box.Default.find("s3cret"), std::string::npos);
    EXPECT_EQ(ReadAll(SettingsFile::Path()).find("s3cret"), std::string::npos);
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_EQ(host.MessageBoxes()[1].Buttons & vbDefaultButton2, vbDefaultButton2) << "keeping is never the default";
    // The first attempt answered yes but failed, and the second succeeded but answered no, so
    // nothing may be kept after the two.
    EXPECT_TRUE(SettingsFile::Load().Server("SAMPLE")->keptSignOn.empty()) << "kept only when asked";

    // The prompt speaks the program's Hebrew and reads right to left: each text's words are Hebrew
    // but the server's and the user's names, and the mark that ends a sentence (":" or "?") has a
    // right-to-left neighbour on both sides (a Hebrew letter or the mark U+200F), so it stays at the
    // sentence's end, whatever direction the line is laid out in.
    const std::string rlm = "\u200F";
    // Works on UTF-8 bytes: 0xD7 is the first of the two bytes of a Hebrew letter, so a letter
    // just before a mark begins two bytes ahead of it.
    const auto hebrew = [](const std::string& t, size_t at) {
        return at + 1 < t.size() && static_cast<unsigned char>(t[at]) == 0xD7;  // U+05C0..U+05FF
    };
    std::vector<std::pair<std::string, std::string>> texts;  // text, what it is
    for (const auto& box : host.InputBoxes()) texts.emplace_back(box.Prompt, "input box");
    texts.emplace_back(host.MessageBoxes()[1].Prompt, "question");
    texts.emplace_back(host.InputBoxes()[0].Title, "title");
    for (const auto& [text, what] : texts) {
        SCOPED_TRACE(what + ": " + text);
        std::string latin;
        // Joins the Latin letters of the whole text and drops everything else, so a user name
        // followed by the server name reads as "annaSAMPLE". One English word would add letters
        // and match none of the allowed forms.
        for (char c : text)
            if (std::isalpha(static_cast<unsigned char>(c))) latin += c;
        EXPECT_TRUE(latin.empty() || latin == "SAMPLE" || latin == "annaSAMPLE" || latin == "ANNASAMPLE")
            << "English words: " << latin;
        bool anyHebrew = false;
        for (size_t i = 0; i < text.size(); ++i) anyHebrew = anyHebrew || hebrew(text, i);
        EXPECT_TRUE(anyHebrew);
        const size_t mark = text.find_last_of(":?");
        // A title is checked for its words only, as it need not end with a sentence mark.
        if (what == "title") continue;
        ASSERT_NE(mark, std::string::npos);
        // Looks back two bytes for a Hebrew letter or three for U+200F, which takes three bytes in
        // UTF-8. The comparisons with mark keep the unsigned subtraction from wrapping when the
        // mark is near the start.
        const bool before = (mark >= 2 && hebrew(text, mark - 2)) || (mark >= 3 && text.compare(mark - 3, 3, rlm) == 0);
        EXPECT_TRUE(before) << "no right-to-left neighbour before the " << text[mark];
        EXPECT_EQ(text.substr(mark + 1), rlm) << "the sentence ends with the mark and U+200F";
    }
    EXPECT_EQ(host.MessageBoxes()[1].Buttons & (vbMsgBoxRight | vbMsgBoxRtlReading), vbMsgBoxRight | vbMsgBoxRtlReading);
}

TEST_F(ProductTest, PrintReportExPrintsTheFormOnTheNamedPrinter) {
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime(host);
    // The last argument is the zero-based index of the current printer, here Plotter. The report
    // goes to the other one, so the test can tell a printer chosen by name from the current one.
    forms::SetPrinters({{"Office Laser", "laser", "LPT1"}, {"Plotter", "plot", "LPT2"}}, 1);
    SignOn(product_);
    std::int16_t h = Init(0, "SELECT * FROM CUSTOMERS WHERE CUST_ID <= 30 ORDER BY CUST_ID");
    std::int32_t limit = 0;
    ASSERT_EQ(::CLng(product_.Call("Open", ByRef(h), ByRef(limit), false)), 0);
    // A page length of 20 with 30 customers forces a second page, which the checks on the page
    // count and on "Page 2" need.
    std::int16_t named = 1, pageLength = 20, pageWidth = -2, size = 10, script = 177, orientation = 0, copies = 1;
    std::string form = "Q.CUSTOMER_REPORT", printer = "Office Laser", font = "Arial";
    bool useForm = false, dateTime = false, pageNumbers = true, bold = false, italic = false;
    // Captures the arguments by reference, so the second call below differs from the first only in
    // the printer's name.
    auto print = [&] {
        return ::CLng(product_.Call("PrintReportEx", ByRef(h), ByRef(named), ByRef(form), ByRef(printer), ByRef(useForm),
                                    ByRef(pageLength), ByRef(pageWidth), ByRef(dateTime), ByRef(pageNumbers), false, "",
                                    ByRef(font), ByRef(size), ByRef(bold), ByRef(italic), ByRef(script),
                                    static_cast<std::int16_t>(500), static_cast<std::int16_t>(500), 500.0,
                                    static_cast<std::int16_t>(500), ByRef(orientation), ByRef(copies)));
    };
    ASSERT_EQ(print(), 0) << LastError();
    const auto documents = forms::PrintedDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].DeviceName, "Office Laser");
    ASSERT_GE(documents[0].Pages.size(), 2u);
    std::string all;
    for (const auto& p : documents[0].Pages) all += p;
    EXPECT_NE(all.find("Customer list"), std::string::npos);
    // The query's last row must be on paper too, which shows that printing went on past the first
    // page.
    EXPECT_NE(all.find("Customer 0030"), std::string::npos);
    EXPECT_NE(all.find("Page 2"), std::string::npos);
    EXPECT_EQ(Printer.DeviceName(), "Plotter") << "the program's current printer stays";
    printer = "No Such Printer";
    EXPECT_NE(print(), 0);
}

} // namespace
} // namespace vyk::vykwin

namespace vyk::vykwin {
namespace {

// A machine folder that is a regular file: every member fails with the product's error, the caller
// gets a result instead of an exception, and the object works again once the folder is usable.
TEST_F(ProductTest, MembersFailCleanlyWhenTheMachineFolderIsAFile) {
    // Kept because VYK_HOME is pointed at the file below and has to be set back to this folder by
    // hand before the final sign-on.
    const std::string home = machine_.Path().string();
    const auto file = machine_.Path() / "not-a-folder";
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // VYK_HOME names it.
    std::ofstream(file) << "x";
    setenv("VYK_HOME", file.c_str(), 1);
    std::string server = "SAMPLE";
    bool prompt = false, scheduled = false;
    // Stays 0 if the call throws, so an escaped exception also fails the check for a non-zero
    // result.
    long rc = 0;
    EXPECT_NO_THROW(rc = ::CLng(product_.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), Missing(),
                                              ByRef(scheduled))));
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(LastError().empty());
    // Only the absence of an exception is required here; the return value is not looked at.
    EXPECT_NO_THROW(product_.Call("Getserverlist", Variant("")));
    // The same object must now sign on, so the earlier failure may not have left it in a state
    // that only a new object would clear.
    setenv("VYK_HOME", home.c_str(), 1);
    SignOn(product_);
}

} // namespace
} // namespace vyk::vykwin
