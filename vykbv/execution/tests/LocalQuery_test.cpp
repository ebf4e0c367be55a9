// Tests of local query files: the reader's header and SQL rules, and runs of dynamic and static
// local queries on the sample server through the product adapter.
#include "vykbv/execution/LocalQuery.h"

#include <sqlite3.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;
using vyk::com::ByRef;

using testing::ReadWholeFile;

class LocalQueryFileTest : public vyktest::MachineFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = machine_.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(LocalQueryFileTest, StaticHeaderWithItsVariablesInEitherOrder) {
    const std::string path = Write("q.qry",
                                   "\r\n\r\nSELECT NAME\r\n\r\nFROM CUSTOMERS WHERE CITY = ? AND CUST_ID < ?\r\n"
                                   "--%Warning=Do not edit\r\n--%Server=SAMPLE\r\n--%StaticSQL=1\r\n"
                                   "--%CollectionName= COLL \r\n--%PackageName=PKG\r\n--%ConsistencyToken=TOK\r\n"
                                   "--%SectionNumber=3\r\n--%Verb=SELECT\r\n--%NumVars=2\r\n"
                                   "--%Var0Type=452\r\n--%Var0Name=CITY\r\n--%Var1Name=N\r\n--%Var1Type=496\r\n");
    std::string sql, error;
    bool isStatic = false;
    ASSERT_TRUE(ReadLocalQueryFile(g, sql, path, error, 1, isStatic)) << error;
    EXPECT_EQ(sql, "SELECT NAME\r\n\r\nFROM CUSTOMERS WHERE CITY = ? AND CUST_ID < ?");
    EXPECT_TRUE(isStatic);
    const LocalQueryHeaderRecord& h = g.LocalQueryHeader;
    EXPECT_TRUE(h.StaticSQL);
    EXPECT_EQ(h.CollectionName, "COLL");
    EXPECT_EQ(h.PackageName, "PKG");
    EXPECT_EQ(h.ConsistencyToken, "TOK");
    EXPECT_EQ(h.SectionNumber, "3");
    EXPECT_EQ(h.Verb, "SELECT");
    EXPECT_EQ(h.SQLText, sql);
    ASSERT_EQ(h.NumVars, 2);
    ASSERT_EQ(h.Vars.size(), 2u);
    EXPECT_EQ(h.Vars[0].Name, "CITY");
    EXPECT_EQ(h.Vars[0].Type, 452);
    EXPECT_EQ(h.Vars[1].Name, "N");
    EXPECT_EQ(h.Vars[1].Type, 496);
    std::vector<std::string> names;
    GetLocalQueryVarNames(g, names);
    EXPECT_EQ(names, (std::vector<std::string>{"CITY", "N"}));

    std::string server;
    ASSERT_TRUE(ReadLocalQueryFile(g, server, path, error, 0, isStatic));
    EXPECT_EQ(server, "SAMPLE");
}

TEST_F(LocalQueryFileTest, LaterVariableCountReplacesTheVariableList) {
    // Header lines ahead of the marker are read as they come: the last count is the header's, and
    // the list holds what that count announced, not what an earlier one did.
    const std::string path = Write("v.QRY", "--%NumVars=1\r\n--%Var0Name=A\r\n--%Var0Type=4\r\nSELECT 1\r\n"
                                            "--%NumVars=0\r\n--%Warning=x\r\n--%Server=SAMPLE\r\n");
    std::string sql, error;
    bool isStatic = false;
    ASSERT_TRUE(ReadLocalQueryFile(g, sql, path, error, 1, isStatic)) << error;
    EXPECT_EQ(g.LocalQueryHeader.NumVars, 0);
    EXPECT_TRUE(g.LocalQueryHeader.Vars.empty());
    std::vector<std::string> names;
    GetLocalQueryVarNames(g, names);
    EXPECT_TRUE(names.empty());
}

TEST_F(LocalQueryFileTest, SqlOnTheMarkerLineAndKeysInsideTheSql) {
    const std::string path = Write("m.QRY", "SELECT 1 --%Verb=VALUES --%Warning=x\r\n--%NumVars=0\r\n");
    std::string sql, error;
    bool isStatic = false;
    ASSERT_TRUE(ReadLocalQueryFile(g, sql, path, error, 1, isStatic));
    EXPECT_EQ(sql, "SELECT 1 --%Verb=VALUES ");
    EXPECT_EQ(g.LocalQueryHeader.Verb.substr(0, 6), "VALUES"); // a key in the text counts as the key
    EXPECT_FALSE(isStatic);
}

TEST_F(LocalQueryFileTest, MissingMarkerOrFileGivesItsMessage) {
    const std::string broken = Write("b.qry", "SELECT 1\r\n--%Verb=SELECT\r\n");
    const std::string missing = (machine_.Path() / "none.qry").string();
    const std::string noSql = Write("n.QRY", "--%Warning=x\r\n--%Server=SAMPLE\r\n--%NumVars=0\r\n");
    const std::string blankServer = Write("s.QRY", "SELECT 1\r\n--%Warning=x\r\n--%Server=  \r\n--%NumVars=0\r\n");
    const struct {
        std::string path;
        int mode;
        int message;
    } cases[] = {{broken, 1, 41073}, {broken, 0, 41072}, {missing, 1, 41075},
                 {noSql, 1, 41073},  {blankServer, 0, 41072}};
    for (const auto& c : cases) {
        std::string result = "stale", error;
        bool isStatic = false;
        EXPECT_FALSE(ReadLocalQueryFile(g, result, c.path, error, c.mode, isStatic));
        EXPECT_EQ(error, InsertStrings({c.path}, LoadResString(c.message)));
    }
}

TEST_F(LocalQueryFileTest, Utf16FileIsReadAsText) {
    const std::string text = "SELECT 'ש' AS A\r\n--%Warning=\r\n--%Server=SAMPLE\r\n--%NumVars=0\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : vyk::codepage::Utf8ToUtf16(text)) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    const std::string path = Write("u.qry", bytes);
    EXPECT_TRUE(IsUnicodeFile(path));
    std::string sql, error;
    bool isStatic = false;
    ASSERT_TRUE(ReadLocalQueryFile(g, sql, path, error, 1, isStatic));
    EXPECT_EQ(sql, "SELECT 'ש' AS A");
    std::string server;
    ASSERT_TRUE(ReadLocalQueryFile(g, server, path, error, 0, isStatic));
    EXPECT_EQ(server, "SAMPLE");
}

TEST_F(LocalQueryFileTest, FavouritesFileInAnyLetterCaseAndAMissingOne) {
    g.SettingsRoot = "Software\\Harbek\\Vyk for Windows\\Brevona\\";
    const std::string path = Write("low.qry", "SELECT 1\r\n--%Warning=\r\n--%Server=SAMPLE\r\n--%NumVars=0\r\n");
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*K"), "LocalQuery", path);
    std::string server, error, chosen;
    bool isLocal = false;
    ASSERT_TRUE(LoadLocalQuery(g, server, "*K", error, chosen, isLocal, false));
    EXPECT_TRUE(isLocal);
    EXPECT_EQ(chosen, path);
    EXPECT_EQ(server, "SAMPLE");

    std::string gone = (machine_.Path() / "gone.QRY").string();
    isLocal = false;
    g.bScheduledRun = true;
    EXPECT_FALSE(LoadLocalQuery(g, server, "*K", error, gone, isLocal, true));
    EXPECT_TRUE(isLocal);
    EXPECT_EQ(error.substr(0, 10), InsertStrings({gone, ""}, LoadResString(41076)).substr(0, 10));
    EXPECT_TRUE(host.MessageBoxes().empty()); // a scheduled run never asks

    std::string notLocal = "Q.CUSTOMER_LIST";
    isLocal = false;
    EXPECT_FALSE(LoadLocalQuery(g, server, "*K", error, notLocal, isLocal, false));
    EXPECT_FALSE(isLocal);
}

class LocalQueryRunTest : public testing::SampleServerTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = machine_.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string OnlyOutput() {
        std::string file;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().extension() == ".txt") file = e.path().string();
        return ReadWholeFile(file);
    }
};

TEST_F(LocalQueryRunTest, AMissingFileMayBeReplacedByOneWhoseServerIsKnown) {
    const std::string good = Write("found.QRY", "SELECT 1\r\n--%Warning=\r\n--%Server=SAMPLE\r\n--%NumVars=0\r\n");
    const std::string foreign = Write("foreign.QRY", "SELECT 1\r\n--%Warning=\r\n--%Server=NOSUCH\r\n--%NumVars=0\r\n");
    const std::string broken = Write("broken.QRY", "SELECT 1\r\n");
    const std::string gone = (machine_.Path() / "gone.QRY").string();
    const struct {
        const char* name;
        int answer;         // to 41075
        std::string chosen; // the person's choice; empty: cancelled
        bool ok;
    } rows[] = {
        {"No", vbNo, good, false},
        {"Yes, then cancelled", vbYes, "", false},
        {"Yes, a file without its header", vbYes, broken, false},
        {"Yes, a file of an unknown server", vbYes, foreign, false},
        {"Yes, a file of the sample server", vbYes, good, true},
    };
    for (const auto& row : rows) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*K"), "LocalQuery", gone);
        tree.chosenLocalQuery = row.chosen;
        tree.choices.clear();
        host.AnswerMessageBox(row.answer);
        std::string server, error, path;
        bool isLocal = false;
        EXPECT_EQ(LoadLocalQuery(g, server, "*K", error, path, isLocal, true), row.ok) << row.name;
        EXPECT_EQ(tree.choices, row.answer == vbYes ? std::vector<bool>{true} : std::vector<bool>{}) << row.name;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*K"), "LocalQuery"), row.ok ? good : gone)
            << row.name;
        if (row.ok) {
            EXPECT_EQ(path, good);
            EXPECT_EQ(server, "SAMPLE");
        }
    }
}

TEST_F(LocalQueryRunTest, DynamicLocalQueryRunsItsSqlWithItsVariable) {
    g.sCurrentObject = Write("Cities.QRY", "SELECT ID, NAME FROM CITIES\r\nWHERE ID < &MAXID ORDER BY ID\r\n"
                                           "--%Warning=\r\n--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%Verb=SELECT\r\n"
                                           "--%NumVars=0\r\n");
    g.bQueryHasVariables = true;
    g.PromptedVariables = {{"&MAXID", "3", ""}};
    product_testing::EnableCallLog(true);
    RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    EXPECT_EQ(OnlyOutput(), "\"ID\",\"NAME\"\r\n0,\"Haifa\"\r\n1,\"Tel Aviv\"\r\n2,\"Jerusalem\"\r\n");
    // The header's verb decides without asking the product.
    for (const auto& call : Calls()) EXPECT_NE(call.rfind("GetQueryVerb(", 0), 0u) << call;
}

TEST_F(LocalQueryRunTest, StaticLocalQueryRunsItsBoundSectionWithTypedHostVariables) {
    // The package section the file names, bound on the server.
    vyk::com::Object setup = vyk::com::CreateObject("VykWin.Interfacemu.8");
    std::string server = "SAMPLE";
    bool prompt = false, scheduled = true;
    ASSERT_EQ(::CLng(setup.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), vyk::com::Missing(),
                                ByRef(scheduled))),
              0);
    // Binding a package is the server administrator's work, out of reach of the statements users
    // send: the section goes straight into the server's file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(vyk::vykwin::SettingsFile::Load().Server("SAMPLE")->database.string().c_str(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const int bound = sqlite3_exec(db,
                                   "INSERT INTO VYKWIN_PACKAGES VALUES('COLL', 'PKG', 'TOK', 3, "
                                   "'SELECT CUST_ID, CITY FROM CUSTOMERS WHERE CITY = ? AND CUST_ID < ? ORDER BY CUST_ID')",
                                   nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(bound, SQLITE_OK);

    g.sCurrentObject = Write("Static.qry", "SELECT CUST_ID, CITY FROM CUSTOMERS WHERE CITY = ? AND CUST_ID < ?\r\n"
                                           "--%Warning=\r\n--%Server=SAMPLE\r\n--%StaticSQL=1\r\n"
                                           "--%CollectionName=COLL\r\n--%PackageName=PKG\r\n--%ConsistencyToken=TOK\r\n"
                                           "--%SectionNumber=3\r\n--%Verb=SELECT\r\n--%NumVars=2\r\n"
                                           "--%Var0Name=CITY\r\n--%Var0Type=452\r\n--%Var1Name=N\r\n--%Var1Type=496\r\n");
    g.bQueryHasVariables = true;
    g.bStaticQuery = true;
    g.PromptedVariables = {{"CITY", "Haifa", ""}, {"N", "40", ""}};
    product_testing::EnableCallLog(true);
    RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    // Customer i lives in city (7i mod 10): Haifa for i = 10, 20, 30.
    EXPECT_EQ(OnlyOutput(), "\"CUST_ID\",\"CITY\"\r\n10,\"Haifa\"\r\n20,\"Haifa\"\r\n30,\"Haifa\"\r\n");
    const auto calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "InitializeStaticQuery(\"COLL\", \"PKG\", \"TOK\", \"3\")"), calls.end());
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("AddHostVariable(", 0) == 0 && c.find(", 496, \"40\")") != std::string::npos; }),
              calls.end());
    for (const auto& call : calls) EXPECT_NE(call.rfind("InitializeQuery(", 0), 0u) << call;
}

TEST_F(LocalQueryRunTest, VerbTestOfTheAdapter) {
    const struct {
        std::string text;
        bool rows;
        bool callMessage;
    } cases[] = {{"  select * from CITIES", true, false},
                 {"VALUES (1)", true, false},
                 {"WITH X AS (SELECT 1 AS A) SELECT A FROM X", true, false},
                 {"INSERT INTO NOTES(CUST_ID, TEXT) VALUES(1, 'x')", false, false},
                 {"CALL SOMETHING", false, true}};
    for (const auto& c : cases) {
        std::string text = c.text, message;
        std::int32_t handle = -1;
        EXPECT_EQ(QueryReturnsRows(g, text, handle, product, false, message), c.rows) << c.text;
        EXPECT_EQ(message == LoadResString(41001), c.callMessage) << c.text;
    }
    // A failed initialisation, whatever its negative handle, is reported and answers false.
    dialog.bSurpressAllErrorMessages = true;
    product_testing::ScriptFailure("SAMPLE", {"InitializeQuery", 1, -3, 1099, 1, "no"});
    std::string text = "SELECT * FROM CITIES", message;
    std::int32_t handle = -7;
    EXPECT_FALSE(QueryReturnsRows(g, text, handle, product, false, message));
    EXPECT_EQ(handle, -3);
}

TEST_F(LocalQueryRunTest, RefusedHostVariableValueIsReportedWithThePublicFolderMessage) {
    std::string text = "SELECT * FROM CITIES WHERE ID = ?", verb;
    std::int32_t handle = InitQueryForObject(g, product, text, std::string(), false, verb);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(AddHostVarValue(g, product, handle, 496, vyk::com::Variant(3), false));
    // The only marker has its value: a second one is refused.
    EXPECT_FALSE(AddHostVarValue(g, product, handle, 496, vyk::com::Variant(4), false));
    const std::string log = Log();
    EXPECT_NE(log.find(LoadResString(30157)), std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(19012)), std::string::npos);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

} // namespace
} // namespace vykbv
