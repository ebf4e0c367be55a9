// Tests of the query product's engine, called directly: servers, queries, export, procedures, errors.
#include "platform/vykwin/engine.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <fstream>
#include <future>
#include <sqlite3.h>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine_internal.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/test_facility.h"

namespace vyk::vykwin {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Reads the server's database beside the product, as a second client would (or writes it, as a
// hand or another program would, when asked to).
class Direct {
public:
    explicit Direct(const std::string& server, bool writable = false) {
        const auto s = SettingsFile::Load().Server(server);
        EXPECT_TRUE(s.has_value());
        EXPECT_EQ(sqlite3_open_v2(s->database.c_str(), &db_, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
    }
    void Exec(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
    }
    // Changes when another connection has committed to the database since the last call.
    long DataVersion() { return Count("PRAGMA data_version"); }
    ~Direct() { sqlite3_close_v2(db_); }
    // First column of every row, as text.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.push_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(st);
        return out;
    }
    long Count(const std::string& sql) { return std::stol(Column(sql).at(0)); }

private:
    sqlite3* db_ = nullptr;
};

class EngineTest : public vyktest::MachineFolderTest {
protected:
    void SignOn() { ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", false, false), 0) << session_.Error().text; }
    std::filesystem::path Out(const std::string& name) { return machine_.Path() / name; }
    Session session_;
};

TEST_F(EngineTest, SampleServerIsMadeOnFirstUseWithItsCatalogue) {
    EXPECT_FALSE(std::filesystem::exists(SettingsFile::Path()));
    EXPECT_EQ(session_.ServerList(), std::vector<std::string>{"SAMPLE"});
    SignOn();
    std::vector<std::pair<std::string, std::string>> list;
    ASSERT_EQ(session_.ObjectList("", "CUSTOMER%", kQueries, list), 0);
    ASSERT_EQ(list.size(), 3u);
    const auto it = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.first == "Q.CUSTOMER_LIST"; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->second, "Every customer with city and credit limit");
    ASSERT_EQ(session_.ObjectList("%", "%", kTables, list), 0);
    std::vector<std::string> tables;
    for (const auto& e : list) tables.push_back(e.first);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "MAIN.CUSTOMERS"), tables.end());
    EXPECT_EQ(std::find(tables.begin(), tables.end(), "MAIN.VYKWIN_OBJECTS"), tables.end());
    Direct db("SAMPLE");
    EXPECT_GE(db.Count("SELECT COUNT(*) FROM ORDERS"), 1000);
}

TEST_F(EngineTest, CatalogueQueryWithVariableExportsWhatTheDatabaseHolds) {
    SignOn();
    const int h = session_.InitializeQuery(1, "Q.CUSTOMERS_IN_CITY");
    ASSERT_GT(h, 0);
    std::vector<std::string> names;
    ASSERT_EQ(session_.GetVariables(h, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"&CITY"});
    ASSERT_EQ(session_.SetVariable(h, "&CITY", "Haifa"), 0);
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.CompleteQuery(h), 0);
    Direct db("SAMPLE");
    const auto expected = db.Column("SELECT NAME FROM CUSTOMERS WHERE CITY = 'Haifa' ORDER BY NAME");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(session_.RowCount(h), static_cast<long>(expected.size()));

    DelimitedOptions o;
    o.file = Out("haifa.txt");
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    const auto lines = Lines(ReadAll(o.file));
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines[0], "\"CUST_ID\",\"NAME\",\"CITY\",\"CREDIT_LIMIT\"");
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(lines[i + 1].find(",\"" + expected[i] + "\",\"Haifa\","), std::string::npos) << lines[i + 1];
    const std::string schema = ReadAll(Out("Schema.ini"));
    EXPECT_NE(schema.find("[haifa.txt]"), std::string::npos);
    EXPECT_NE(schema.find("Format=CSVDelimited"), std::string::npos);
    EXPECT_NE(schema.find("Col1=\"CUST_ID\" Integer"), std::string::npos);

    ASSERT_EQ(session_.ExportHtml(h, Out("haifa.htm"), true), 0);
    const std::string html = ReadAll(Out("haifa.htm"));
    size_t rows = 0;
    for (size_t p = html.find("<tr>"); p != std::string::npos; p = html.find("<tr>", p + 1)) ++rows;
    EXPECT_EQ(rows, expected.size() + 1);
    EXPECT_NE(html.find("<td>" + expected.front() + "</td>"), std::string::npos);
}

// An export that fails part-way (here the database fails on the sixth row) leaves the file it was
// to replace as it was, and no half-written copy beside it.
TEST_F(EngineTest, FailedExportKeepsThePreviousFileWhole) {
    SignOn();
    const int h = session_.InitializeQuery(
        0, "SELECT CASE WHEN CUST_ID > 5 THEN abs(-9223372036854775807 - 1) ELSE CUST_ID END FROM CUSTOMERS ORDER BY CUST_ID");
    ASSERT_GT(h, 0) << session_.Error().text;
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    const auto before = std::distance(std::filesystem::directory_iterator(machine_.Path()), {});
    DelimitedOptions o;
    o.file = Out("kept.txt");
    std::ofstream(o.file, std::ios::binary) << "previous export\r\n";
    EXPECT_NE(session_.ExportDelimited(h, o), 0);
    EXPECT_EQ(ReadAll(o.file), "previous export\r\n");
    EXPECT_NE(session_.ExportHtml(h, o.file, true), 0);
    EXPECT_EQ(ReadAll(o.file), "previous export\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine_.Path()), {}), before + 1);
}

TEST_F(EngineTest, HostVariablesAreBoundByPositionAndType) {
    SignOn();
    const int h = session_.InitializeQuery(0, "SELECT COUNT(*) FROM ORDERS WHERE STATUS = ? AND QUANTITY > ?");
    ASSERT_GT(h, 0);
    std::vector<std::string> names;
    ASSERT_EQ(session_.GetHostVariableNames(h, names), 0);
    EXPECT_EQ(names.size(), 2u);
    ASSERT_EQ(session_.AddHostVariable(h, 452, Value(std::string("OPEN"))), 0);
    ASSERT_EQ(session_.AddHostVariable(h, 496, Value(std::string("15"))), 0);
    EXPECT_NE(session_.AddHostVariable(h, 496, Value(std::int64_t{1})), 0);
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    std::vector<std::vector<Value>> rows;
    long count = 10;
    ASSERT_EQ(session_.FetchNextRows(h, rows, count), 0);
    Direct db("SAMPLE");
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0).at(0)),
              db.Count("SELECT COUNT(*) FROM ORDERS WHERE STATUS = 'OPEN' AND QUANTITY > 15"));
}

TEST_F(EngineTest, QuotesAndSemicolonsInValuesReachTheDatabaseAsData) {
    SignOn();
    const std::string evil = "O'Brien'); DROP TABLE CUSTOMERS; --";
    const int h = session_.InitializeQuery(1, "Q.ADD_NOTE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(session_.QueryVerb(h), "INSERT");
    ASSERT_EQ(session_.SetVariable(h, "CUST", "7; DELETE FROM ORDERS"), 0);
    ASSERT_EQ(session_.SetVariable(h, "TEXT", evil), 0);
    ASSERT_EQ(session_.Execute(h), 0) << session_.Error().text;
    ASSERT_EQ(session_.Commit(), 0);
    Direct db("SAMPLE");
    EXPECT_EQ(db.Column("SELECT TEXT FROM NOTES"), std::vector<std::string>{evil});
    EXPECT_EQ(db.Column("SELECT CUST_ID FROM NOTES"), std::vector<std::string>{"7; DELETE FROM ORDERS"});
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM CUSTOMERS"), 2000);
}

TEST_F(EngineTest, RollbackUndoesAndCommitKeepsAStatement) {
    SignOn();
    for (const bool commit : {false, true}) {
        const int h = session_.InitializeQuery(0, "INSERT INTO NOTES(CUST_ID, TEXT) VALUES(1, '&T')");
        ASSERT_EQ(session_.SetVariable(h, "T", commit ? "kept" : "undone"), 0);
        ASSERT_EQ(session_.Execute(h), 0);
        EXPECT_TRUE(session_.InTransaction());
        {
            Direct other("SAMPLE");
            EXPECT_EQ(other.Count("SELECT COUNT(*) FROM NOTES"), 0) << "uncommitted work is visible";
        }
        ASSERT_EQ(commit ? session_.Commit() : session_.Rollback(), 0);
        EXPECT_FALSE(session_.InTransaction());
        session_.FreeQuery(h);
    }
    Direct db("SAMPLE");
    EXPECT_EQ(db.Column("SELECT TEXT FROM NOTES"), std::vector<std::string>{"kept"});
}

TEST_F(EngineTest, CancelInterruptsARunningStatement) {
    SignOn();
    const int h = session_.InitializeQuery(
        0, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n");
    ASSERT_EQ(session_.Prepare(h), 0);
    // The yield hook stands for the message loop: the cancel press arrives while the statement runs.
    // The statement has no end: only the press ends it.
    int yields = 0;
    session_.SetYieldHook([&] {
        EXPECT_TRUE(session_.Busy());
        if (++yields >= 3) session_.Cancel();
    });
    EXPECT_NE(session_.Open(h, 0), 0);
    EXPECT_GT(yields, 0);
    EXPECT_TRUE(session_.CancelFlag());
    EXPECT_EQ(session_.Error().sqlCode, -952);
    EXPECT_EQ(session_.Error().sqlState, "57014");

    // From another thread too, once the statement runs, and the session works again once the flag
    // is cleared.
    session_.SetYieldHook(nullptr);
    session_.SetCancelFlag(false);
    std::thread presser([&] {
        while (!session_.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        session_.Cancel();
    });
    EXPECT_NE(session_.Open(h, 0), 0);
    presser.join();
    EXPECT_EQ(session_.Error().sqlCode, -952);
    session_.SetCancelFlag(false);
    const int ok = session_.InitializeQuery(0, "SELECT 1");
    EXPECT_EQ(session_.Open(ok, 0), 0);
}

TEST_F(EngineTest, WorkThatTheDatabaseRolledBackIsNotReportedAsCommitted) {
    SignOn();
    const int first = session_.InitializeQuery(0, "INSERT INTO NOTES(TEXT) VALUES('first')");
    ASSERT_EQ(session_.Execute(first), 0);
    const int big = session_.InitializeQuery(
        0, "INSERT INTO NOTES(TEXT) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 'x' FROM n");
    // The insert has no end: only the press ends it.
    int yields = 0;
    session_.SetYieldHook([&] {
        if (++yields >= 3) session_.Cancel();
    });
    EXPECT_NE(session_.Execute(big), 0);
    EXPECT_EQ(session_.Error().sqlCode, -952);
    session_.SetYieldHook(nullptr);
    session_.SetCancelFlag(false);
    EXPECT_NE(session_.Commit(), 0);
    EXPECT_EQ(session_.Error().sqlState, "40001");
    // The next statement runs in a unit of work of its own again.
    const int next = session_.InitializeQuery(0, "INSERT INTO NOTES(TEXT) VALUES('next')");
    ASSERT_EQ(session_.Execute(next), 0);
    EXPECT_TRUE(session_.InTransaction());
    ASSERT_EQ(session_.Rollback(), 0);
    Direct db("SAMPLE");
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM NOTES"), 0);
}

TEST_F(EngineTest, FailuresCarrySqlCodesStatesAndTexts) {
    SignOn();
    struct Case {
        const char* sql;
        int code;
        const char* state;
        const char* mention;
    };
    for (const Case& c : {Case{"SELECT * FROM NO_SUCH_TABLE", -204, "42704", "NO_SUCH_TABLE"},
                          Case{"SELECT NO_SUCH_COLUMN FROM CUSTOMERS", -206, "42703", "NO_SUCH_COLUMN"},
                          Case{"SELEC oops", -104, "42601", "syntax"}}) {
        const int h = session_.InitializeQuery(0, c.sql);
        ASSERT_GT(h, 0);
        EXPECT_NE(session_.Open(h, 0), 0) << c.sql;
        EXPECT_EQ(session_.Error().code, c.code) << c.sql;
        EXPECT_EQ(session_.Error().type, kErrorSql);
        EXPECT_EQ(session_.Error().sqlState, c.state);
        EXPECT_NE(session_.Error().text.find(c.mention), std::string::npos) << session_.Error().text;
        EXPECT_NE(session_.Error().helpId, 0);
    }
    const int dup = session_.InitializeQuery(0, "INSERT INTO CUSTOMERS VALUES(1, 'x', 'y', 1, '2020-01-01')");
    EXPECT_NE(session_.Execute(dup), 0);
    EXPECT_EQ(session_.Error().sqlState, "23505");
    EXPECT_LT(session_.InitializeQuery(1, "Q.NOT_THERE"), 0);
    EXPECT_EQ(session_.Error().code, kCodeNoObject);
    const int unset = session_.InitializeQuery(1, "Q.CUSTOMERS_IN_CITY");
    EXPECT_NE(session_.Open(unset, 0), 0);
    EXPECT_EQ(session_.Error().code, kCodeNoValue);
    EXPECT_NE(session_.Error().text.find("&CITY"), std::string::npos);
}

TEST_F(EngineTest, RowLimitThatCutsTheResultWarns) {
    SignOn();
    const int h = session_.InitializeQuery(1, "Q.CUSTOMER_LIST");
    ASSERT_EQ(session_.Open(h, 25), 0);
    EXPECT_NE(session_.CompleteQuery(h), 0);
    EXPECT_EQ(session_.Error().code, kCodeRowLimitWarning);
    EXPECT_EQ(session_.Error().type, kErrorWarning);
    EXPECT_EQ(session_.RowCount(h), 25);
    DelimitedOptions o;
    o.file = Out("limited.txt");
    o.headings = false;
    ASSERT_EQ(session_.ExportDelimited(h, o), 0);
    EXPECT_EQ(Lines(ReadAll(o.file)).size(), 25u);
    // A limit the result does not reach gives no warning.
    const int all = session_.InitializeQuery(1, "Q.SALES_BY_CATEGORY");
    ASSERT_EQ(session_.Open(all, 1000), 0);
    EXPECT_EQ(session_.CompleteQuery(all), 0);
}

// A completed result is written up to its counted last row, however far the table goes on past
// it, and as often as asked; afterwards it has no further row to fetch.
TEST_F(EngineTest, CompletedResultExportsEndAtItsLastRow) {
    SignOn();
    const int h = session_.InitializeQuery(0, "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 3");
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.CompleteQuery(h), 0) << session_.Error().text;
    ASSERT_EQ(session_.RowCount(h), 3);
    DelimitedOptions o;
    o.headings = false;
    for (const char* name : {"first.txt", "second.txt"}) {
        o.file = Out(name);
        ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
        EXPECT_EQ(Lines(ReadAll(o.file)), (std::vector<std::string>{"1,\"Customer 0001\"", "2,\"Customer 0002\"",
                                                                    "3,\"Customer 0003\""}));
    }
    ASSERT_EQ(session_.ExportReport(h, "", Out("after.htm"), true), 0) << session_.Error().text;
    EXPECT_NE(ReadAll(Out("after.htm")).find("<p>3 rows</p>"), std::string::npos);
    EXPECT_EQ(session_.RowCount(h), 3);
    std::vector<std::vector<Value>> rows;
    long count = 250;
    EXPECT_EQ(session_.FetchNextRows(h, rows, count), -1);
    EXPECT_EQ(count, 0);
}

// A blob's bytes have no place in a text output: each text export names the blob and its size
// in its cell (an empty blob too), and no byte of it reaches the file; a null stays empty.
TEST_F(EngineTest, TextExportsShowABlobAsItsSize) {
    SignOn();
    for (const char* sql : {"CREATE TABLE PICS(ID INTEGER, PIC BLOB)",
                            "INSERT INTO PICS VALUES(1, X'00FF41'), (2, X''), (3, NULL)"}) {
        const int h = session_.InitializeQuery(0, sql);
        ASSERT_EQ(session_.Execute(h), 0) << sql << ": " << session_.Error().text;
        session_.FreeQuery(h);
    }
    const int h = session_.InitializeQuery(0, "SELECT ID, PIC FROM PICS ORDER BY ID");
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    DelimitedOptions o;
    o.headings = false;
    o.file = Out("pics.txt");
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    EXPECT_EQ(Lines(ReadAll(o.file)), (std::vector<std::string>{"1,\"[BLOB, 3 bytes]\"", "2,\"[BLOB, 0 bytes]\"", "3,"}));
    ASSERT_EQ(session_.ExportHtml(h, Out("pics.htm"), false), 0) << session_.Error().text;
    ASSERT_EQ(session_.ExportReport(h, "", Out("pics-report.txt"), false), 0) << session_.Error().text;
    for (const char* name : {"pics.htm", "pics-report.txt"}) {
        const std::string text = ReadAll(Out(name));
        EXPECT_NE(text.find("[BLOB, 3 bytes]"), std::string::npos) << name;
        EXPECT_NE(text.find("[BLOB, 0 bytes]"), std::string::npos) << name;
        EXPECT_EQ(text.find('\0'), std::string::npos) << name;
        EXPECT_EQ(text.find('\xFF'), std::string::npos) << name;
    }
    // The program's own fetch still gets the bytes.
    const int again = session_.InitializeQuery(0, "SELECT ID, PIC FROM PICS ORDER BY ID");
    ASSERT_EQ(session_.Open(again, 0), 0) << session_.Error().text;
    std::vector<std::vector<Value>> rows;
    long count = 10;
    ASSERT_EQ(session_.FetchNextRows(again, rows, count), 0) << session_.Error().text;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], Value(std::string("\x00\xFF\x41", 3)));
}

// A file asked for in the ANSI code page keeps the code page's bytes while it holds every
// character, and is UTF-8 behind a byte order mark (and says so in Schema.ini) once one is missing;
// a DECIMAL shows its declared scale in every text output, and exact digits stay exact.
TEST_F(EngineTest, AnsiExportsFallBackToUtf8AndDecimalsKeepTheirScale) {
    SignOn();
    // Opens the rows of WORLD_VALUES that `where` picks and exports them in the ANSI code page.
    auto exportRows = [&](const std::string& where, const std::string& file, int& h) {
        h = session_.InitializeQuery(0, "SELECT ID, TEXT_VALUE, AMOUNT, BIG FROM WORLD_VALUES WHERE " + where + " ORDER BY ID");
        EXPECT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
        DelimitedOptions o;
        o.file = Out(file);
        o.codePage = 0;
        EXPECT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
        return ReadAll(o.file);
    };
    struct Case {
        const char* where;
        const char* wantedFirstBytes;  // the file's start
        const char* characterSet;
    } cases[] = {
        {"ID = 1", "\"ID\",\"TEXT_VALUE\",\"AMOUNT\",\"BIG\"\r\n1,\"\xFE\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED\xFD\"", "1255"},
        {"ID IN (1, 3)", "\xEF\xBB\xBF\"ID\",\"TEXT_VALUE\"", "65001"},
    };
    int h = 0;
    for (const Case& c : cases) {
        const std::string bytes = exportRows(c.where, "world.txt", h);
        EXPECT_EQ(bytes.rfind(c.wantedFirstBytes, 0), 0u) << c.where << ": " << bytes;
        EXPECT_NE(ReadAll(Out("Schema.ini")).find(std::string("CharacterSet=") + c.characterSet), std::string::npos);
        EXPECT_NE(bytes.find(",99999999999999999999999999999.99,1234567890123456789012345678\r\n"), std::string::npos);
        session_.FreeQuery(h);
    }
    const std::string all = exportRows("1 = 1", "all.txt", h);
    for (const char* line : {"3,\"Müller é Łódź Æsir\",-463.00,0\r\n", "4,\"مرحبا بالعالم\",0.10,42\r\n",
                             "6,\"Report 📊 done\",1234.50,9999999999999999999999999999\r\n", "7,\"tab\tbetween\",-0.01,\r\n",
                             "8,,,\r\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    ASSERT_EQ(session_.ExportReport(h, "", Out("world.htm"), true), 0) << session_.Error().text;
    const std::string html = ReadAll(Out("world.htm"));
    EXPECT_NE(html.find("<td align=\"right\">-463.00</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td align=\"right\">-99999999999999999999999999999.99</td>"), std::string::npos);
    ASSERT_EQ(session_.ExportReport(h, "", Out("world.txt"), false), 0) << session_.Error().text;
    const std::string report = ReadAll(Out("world.txt"));
    EXPECT_EQ(report.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(report.find(" 0.10 "), std::string::npos) << report;
    EXPECT_NE(report.find("中文報告 日本語"), std::string::npos);
    // A table's own DECIMAL(10,2) that SQLite holds as a whole number keeps its two places too.
    const int credit = session_.InitializeQuery(0, "SELECT CREDIT_LIMIT FROM CUSTOMERS WHERE CUST_ID = 1");
    ASSERT_EQ(session_.Open(credit, 0), 0) << session_.Error().text;
    DelimitedOptions o;
    o.file = Out("credit.txt");
    o.headings = false;
    ASSERT_EQ(session_.ExportDelimited(credit, o), 0) << session_.Error().text;
    EXPECT_EQ(ReadAll(o.file), "38000.00\r\n");
}

// The export starts from the row opening already read only while nothing has moved the cursor or
// written since: a change the session made in between, or rows fetched, are read as the database
// holds them, from the first row.
TEST_F(EngineTest, ExportReadsAgainWhatChangedSinceOpening) {
    SignOn();
    DelimitedOptions o;
    o.headings = false;
    o.file = Out("rows.txt");
    const int h = session_.InitializeQuery(0, "SELECT CUST_ID FROM CUSTOMERS WHERE CUST_ID <= 3 ORDER BY CUST_ID");
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    EXPECT_EQ(Lines(ReadAll(o.file)), (std::vector<std::string>{"1", "2", "3"}));

    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    const int change = session_.InitializeQuery(0, "UPDATE CUSTOMERS SET CUST_ID = 9001 WHERE CUST_ID = 1");
    ASSERT_EQ(session_.Execute(change), 0) << session_.Error().text;
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    EXPECT_EQ(Lines(ReadAll(o.file)), (std::vector<std::string>{"2", "3"}));

    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    std::vector<std::vector<Value>> rows;
    long count = 1;
    ASSERT_EQ(session_.FetchNextRows(h, rows, count), 0);
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    EXPECT_EQ(Lines(ReadAll(o.file)), (std::vector<std::string>{"2", "3"}));

    const int none = session_.InitializeQuery(0, "SELECT CUST_ID FROM CUSTOMERS WHERE CUST_ID = 1");
    ASSERT_EQ(session_.Open(none, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.CompleteQuery(none), 0);
    EXPECT_EQ(session_.RowCount(none), 0);
    ASSERT_EQ(session_.ExportDelimited(none, o), 0) << session_.Error().text;
    EXPECT_TRUE(Lines(ReadAll(o.file)).empty());
    session_.Rollback();
}

// A grouped result that completing read through is written from the rows it kept, byte for byte
// as from the query itself, until the session changes what it sums.
// Every export reads a cursor again from its first row: a statement that writes and returns rows
// would make its change again each time, so it is executed, never opened.
TEST_F(EngineTest, StatementThatChangesDataIsExecutedNotOpened) {
    SignOn();
    ASSERT_EQ(session_.Execute(session_.InitializeQuery(0, "CREATE TABLE ONCE_T(X INTEGER)")), 0) << session_.Error().text;
    const int h = session_.InitializeQuery(0, "INSERT INTO ONCE_T VALUES (1), (2) RETURNING X");
    ASSERT_GT(h, 0) << session_.Error().text;
    EXPECT_EQ(session_.Open(h, 0), -1);
    EXPECT_EQ(session_.Error().text, "The statement changes data; it is executed, not opened.");
    ASSERT_EQ(session_.Execute(h), 0) << session_.Error().text;
    const int count = session_.InitializeQuery(0, "SELECT COUNT(*) FROM ONCE_T");
    ASSERT_EQ(session_.Open(count, 0), 0) << session_.Error().text;
    DelimitedOptions o;
    o.file = Out("once.txt");
    ASSERT_EQ(session_.ExportDelimited(count, o), 0) << session_.Error().text;
    EXPECT_EQ(Lines(ReadAll(o.file)).back(), "2");
    session_.Rollback();
}

TEST_F(EngineTest, CompletedGroupedResultWritesAsTheQueryReads) {
    SignOn();
    const int h = session_.InitializeQuery(1, "Q.SALES_BY_CATEGORY");
    ASSERT_GT(h, 0);
    auto write = [&](bool complete, const std::string& name) {
        EXPECT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
        if (complete) {
            EXPECT_EQ(session_.CompleteQuery(h), 0) << session_.Error().text;
        }
        DelimitedOptions o;
        o.file = Out(name + ".txt");
        EXPECT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
        EXPECT_EQ(session_.ExportReport(h, "", Out(name + ".htm"), true), 0) << session_.Error().text;
        return ReadAll(o.file) + ReadAll(Out(name + ".htm"));
    };
    const std::string read = write(false, "read");
    EXPECT_GE(Lines(ReadAll(Out("read.txt"))).size(), 3u);
    EXPECT_EQ(write(true, "kept"), read);

    const int change = session_.InitializeQuery(0, "UPDATE ORDERS SET QUANTITY = QUANTITY + 1");
    ASSERT_EQ(session_.Execute(change), 0) << session_.Error().text;
    DelimitedOptions o;
    o.file = Out("changed.txt");
    ASSERT_EQ(session_.ExportDelimited(h, o), 0) << session_.Error().text;
    const std::string changed = ReadAll(o.file);
    EXPECT_NE(changed, ReadAll(Out("read.txt")));
    const std::string again = write(false, "again");
    EXPECT_EQ(again.substr(0, changed.size()), changed);
    session_.Rollback();
}

TEST_F(EngineTest, FetchNextRowsDeliversBatchesThenMinusOne) {
    SignOn();
    const int h = session_.InitializeQuery(0, "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 300 ORDER BY CUST_ID");
    ASSERT_EQ(session_.Open(h, 0), 0);
    std::vector<std::vector<Value>> rows;
    long count = 250;
    ASSERT_EQ(session_.FetchNextRows(h, rows, count), 0);
    EXPECT_EQ(count, 250);
    EXPECT_EQ(std::get<std::int64_t>(rows[249][0]), 250);
    count = 250;
    ASSERT_EQ(session_.FetchNextRows(h, rows, count), 0);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(std::get<std::string>(rows[49][1]), "Customer 0300");
    count = 250;
    EXPECT_EQ(session_.FetchNextRows(h, rows, count), -1);
    EXPECT_EQ(count, 0);
}

TEST_F(EngineTest, ColumnTypesFollowTheDrdaNumbersWithNullability) {
    SignOn();
    const int h = session_.InitializeQuery(1, "Q.CUSTOMER_LIST");
    ASSERT_EQ(session_.Prepare(h), 0);
    std::vector<int> types;
    ASSERT_EQ(session_.ColumnTypes(h, types), 0);
    EXPECT_EQ(types, (std::vector<int>{496, 448, 448, 485, 384}));
    std::vector<std::string> headings;
    ASSERT_EQ(session_.ColumnHeadings(h, headings), 0);
    EXPECT_EQ(headings, (std::vector<std::string>{"CUST_ID", "NAME", "CITY", "CREDIT_LIMIT", "JOINED"}));
}

TEST_F(EngineTest, ProcedureExportsToTheOutputVariable) {
    SignOn();
    const int p = session_.InitializeProc("Q.MONTHLY_ORDERS");
    ASSERT_GT(p, 0);
    std::vector<std::string> names;
    ASSERT_EQ(session_.GetProcVariables(p, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"&STATUS", "&VRXQW_PROC_OUTPUT"}));
    ASSERT_EQ(session_.SetProcVariable(p, "&STATUS", "OPEN"), 0);
    EXPECT_NE(session_.SetProcVariable(p, "&NOPE", "x"), 0);
    const std::filesystem::path out = Out("proc out.csv");
    ASSERT_EQ(session_.SetGlobalVariable("VRXQW_PROC_OUTPUT", "\"" + out.string() + "\""), 0);
    ASSERT_EQ(session_.RunProc(p), 0) << session_.Error().text;
    Direct db("SAMPLE");
    EXPECT_EQ(static_cast<long>(Lines(ReadAll(out)).size()),
              db.Count("SELECT COUNT(*) FROM ORDERS WHERE STATUS = 'OPEN' AND QUANTITY >= 1") + 1);
    session_.FreeProc(p);

    session_.Reinitialize();  // drops the globals the first run set
    const int missing = session_.InitializeProc("Q.MONTHLY_ORDERS");
    session_.SetGlobalVariable("VRXQW_PROC_OUTPUT", out.string());
    EXPECT_NE(session_.RunProc(missing), 0);
    EXPECT_NE(session_.Error().text.find("&STATUS"), std::string::npos);
}

TEST_F(EngineTest, ReportFollowsItsForm) {
    SignOn();
    const int h = session_.InitializeQuery(0, "SELECT * FROM CUSTOMERS WHERE CUST_ID <= 12 ORDER BY CUST_ID");
    ASSERT_EQ(session_.Open(h, 0), 0);
    ASSERT_EQ(session_.ExportReport(h, "Q.CUSTOMER_REPORT", Out("report.txt"), false), 0) << session_.Error().text;
    const auto lines = Lines(ReadAll(Out("report.txt")));
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Customer list");
    EXPECT_EQ(lines[2].substr(0, 8), "Number  ");
    EXPECT_NE(lines[2].find("Customer"), std::string::npos);
    EXPECT_EQ(lines[2].find("JOINED"), std::string::npos);
    EXPECT_EQ(lines[4].substr(0, 8), "     1  ");
    EXPECT_EQ(lines.back(), "12 rows");
    EXPECT_NE(session_.ExportReport(h, "Q.NO_SUCH_FORM", Out("r2.txt"), false), 0);
    EXPECT_EQ(session_.Error().code, kCodeNoObject);
}

// Every special in a text cell becomes its entity wherever it stands, plain runs of any length
// around it kept whole.
TEST_F(EngineTest, HtmlEscapesSpecialsAtEveryPlaceInALongText) {
    SignOn();
    auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '"') out += "&quot;";
            else out += c;
        }
        return out;
    };
    std::vector<std::string> texts;
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    for (const char special : std::string("&<>\"")) {
        for (size_t at = 0; at < plain.size(); ++at) {
            std::string t = plain;
            t[at] = special;
            texts.push_back(t);
            texts.push_back(t.substr(0, at + 1));
        }
    }
    texts.push_back("&&<<>>\"\"" + plain + "\xd7\xa9<\xd7\x9c>");
    std::string sql = "SELECT T FROM (";
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string quoted;
        // An ampersand in the statement's text would start a variable.
        for (char c : texts[i]) quoted += c == '&' ? "' || char(38) || '" : std::string(1, c);
        sql += (i ? " UNION ALL SELECT " : "SELECT ") + std::to_string(i) + " AS K, '" + quoted + "' AS T";
    }
    sql += ") ORDER BY K";
    const int h = session_.InitializeQuery(0, sql);
    ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.ExportHtml(h, Out("escaped.htm"), false), 0) << session_.Error().text;
    std::vector<std::string> cells;
    for (const std::string& line : Lines(ReadAll(Out("escaped.htm"))))
        if (line.rfind("<tr><td>", 0) == 0) cells.push_back(line.substr(8, line.size() - 8 - 10));
    ASSERT_EQ(cells.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(cells[i], escaped(texts[i])) << texts[i];
}

// The report and HTML layouts byte for byte: alignment, truncation at the width, escaping, the
// ANSI code page of text reports, number formats, nulls, the row count line, a row limit.
TEST_F(EngineTest, ReportLayoutsArePinnedByteForByte) {
    SignOn();
    const char* setup[] = {
        "CREATE TABLE RPT(N INTEGER, NAME VARCHAR(80), AMOUNT DOUBLE, NOTE VARCHAR(200))",
        "INSERT INTO RPT VALUES(1, 'Plain', 2.5, 'a<b> & \"c\"'), (-20, '\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d', 3.0, NULL), "
        "(NULL, 'Long ' || printf('%070d', 7), 0.1, ''), (4000000000, 'x', 1e15, '\xc3\xa9'), "
        "(5, CAST(X'FF41' AS TEXT), -0.0, 'tab\tin'), (6, 'Big', 9e999, '1/3'), (7, 'Third', 1 / 3.0, NULL), "
        "(8, 'Fraction', 123456.789, 'end'), (9, 'Exact', 123456789012345.0, '   ')",
    };
    for (const char* sql : setup) {
        const int h = session_.InitializeQuery(0, sql);
        ASSERT_EQ(session_.Execute(h), 0) << sql << ": " << session_.Error().text;
        session_.FreeQuery(h);
    }
    CatalogueEntry form;
    form.owner = "Q";
    form.name = "PINNED";
    form.type = kForms;
    form.text = "Title=Totals <A&B> \"\xd7\xa9\"\nFooting=End & more\nColumn=NAME|Name|8\nColumn=N||0\n"
                "Column=AMOUNT|Amount \xe2\x82\xaa|12\nColumn=NOTE|Note|0";
    ASSERT_EQ(session_.SaveObject(form, true), 0) << session_.Error().text;

    enum Kind { kText, kHtml, kPlainHtml };
    struct Case {
        const char* sql;
        const char* form;
        Kind kind;
        long rowLimit;
        bool completeFirst;
        const char* expected;  // in tests/data/reports, as the layouts were first written
    };
    const char* all = "SELECT * FROM RPT ORDER BY rowid";
    const Case cases[] = {
        {all, "", kText, 0, false, "all.txt"},
        {all, "", kHtml, 0, true, "all.htm"},
        {all, "Q.PINNED", kText, 0, true, "form.txt"},
        {all, "Q.PINNED", kHtml, 0, false, "form.htm"},
        {all, "", kPlainHtml, 0, false, "plain.htm"},
        {"SELECT * FROM RPT WHERE 0", "", kText, 0, true, "empty.txt"},
        {"SELECT * FROM RPT WHERE 0", "Q.PINNED", kHtml, 0, true, "empty-form.htm"},
        {all, "Q.PINNED", kText, 2, true, "limit-form.txt"},
        {all, "", kHtml, 2, false, "limit.htm"},
        {"SELECT N FROM RPT WHERE N = 1", "", kText, 0, true, "one-row.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + ": " + c.sql + " form " + c.form);
        const int h = session_.InitializeQuery(0, c.sql);
        ASSERT_EQ(session_.Open(h, c.rowLimit), 0) << session_.Error().text;
        if (c.completeFirst) {
            ASSERT_GE(session_.CompleteQuery(h), 0);
        }
        // The plain HTML export titles the page with the file's name.
        const std::filesystem::path out = Out(c.kind == kPlainHtml ? "pinned4.htm" : c.expected);
        const int rc = c.kind == kPlainHtml ? session_.ExportHtml(h, out, true)
                                            : session_.ExportReport(h, c.form, out, c.kind == kHtml);
        ASSERT_EQ(rc, 0) << session_.Error().text;
        const std::string expected = ReadAll(std::filesystem::path(VYKWIN_TEST_DATA) / "reports" / c.expected);
        ASSERT_FALSE(expected.empty()) << c.expected;
        EXPECT_EQ(ReadAll(out), expected);
        session_.FreeQuery(h);
    }

    // Printed pages carry the same lines, cut to the page width and split by the page length.
    std::string printed;
    session_.SetPrinterSink([&](const PrintJob& job) {
        for (const auto& p : job.Pages(66, 80)) printed += p + "\f";
        return true;
    });
    const int h = session_.InitializeQuery(0, all);
    ASSERT_EQ(session_.Open(h, 0), 0);
    PrintOptions o;
    o.form = "Q.PINNED";
    o.printer = "Office";
    o.pageLength = 9;
    o.pageWidth = 30;
    o.pageNumbers = true;
    ASSERT_EQ(session_.PrintReport(h, o), 0) << session_.Error().text;
    EXPECT_EQ(printed, ReadAll(std::filesystem::path(VYKWIN_TEST_DATA) / "reports" / "print.txt"));
}

// A report whose cells outgrow the measuring pass's memory keeps them in a temporary file; its
// text is the same as the one pass over the result makes when a form gives the widths.
TEST_F(EngineTest, LargeReportMeasuredThroughATemporaryFileMatchesTheOnePassReport) {
    SignOn();
    CatalogueEntry form;
    form.owner = "Q";
    form.name = "WIDTHS";
    form.type = kForms;
    form.text = "Column=N|N|6\nColumn=T|T|40";
    ASSERT_EQ(session_.SaveObject(form, true), 0) << session_.Error().text;
    const char* sql = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 250000) "
                      "SELECT i AS N, printf('%040d', i) AS T FROM r";
    std::string reports[2];
    for (int i = 0; i < 2; ++i) {
        const int h = session_.InitializeQuery(0, sql);
        ASSERT_EQ(session_.Open(h, 0), 0) << session_.Error().text;
        const std::filesystem::path out = Out("large" + std::to_string(i) + ".txt");
        ASSERT_EQ(session_.ExportReport(h, i ? "Q.WIDTHS" : "", out, false), 0) << session_.Error().text;
        reports[i] = ReadAll(out);
        session_.FreeQuery(h);
    }
    EXPECT_GT(reports[0].size(), size_t{10} << 20);  // several of the measuring pass's chunks
    EXPECT_TRUE(reports[0] == reports[1]);
    const auto lines = Lines(reports[0]);
    ASSERT_EQ(lines.size(), 250004u);
    EXPECT_EQ(lines[2], "     1  0000000000000000000000000000000000000001");
    EXPECT_EQ(lines[250001], "250000  0000000000000000000000000000000000250000");
    EXPECT_EQ(lines.back(), "250000 rows");
}

TEST_F(EngineTest, PrintHandsPagesToThePrinter) {
    SignOn();
    std::vector<std::string> printed;
    std::string printerName;
    PrintJob handed;
    session_.SetPrinterSink([&](const PrintJob& job) {
        handed = job;
        printerName = job.options.printer;
        printed = job.Pages(66, 80);
        return true;
    });
    const int h = session_.InitializeQuery(0, "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CUST_ID <= 100");
    ASSERT_EQ(session_.Open(h, 0), 0);
    PrintOptions o;
    o.printer = "Office";
    o.pageLength = 30;
    o.pageNumbers = true;
    ASSERT_EQ(session_.PrintReport(h, o), 0);
    EXPECT_EQ(printerName, "Office");
    // 100 rows and the row count, the column headings and their rule on every page, and the page
    // number's two lines: 26 rows a page.
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_NE(printed.back().find("Page 4"), std::string::npos);
    EXPECT_EQ(handed.lines.at(0).rfind("CUST_ID  NAME", 0), 0u);
    for (const std::string& page : printed) {
        EXPECT_EQ(page.rfind("CUST_ID  NAME", 0), 0u) << page;
        EXPECT_EQ(page.find("\n-------  -----"), page.find('\n')) << page;
    }
    EXPECT_NE(printed[1].find("Customer 0027"), std::string::npos);
    EXPECT_EQ(printed[0].find("Customer 0027"), std::string::npos);

    // The paper decides where "fit to the page" and "continuous" break, and the width cuts the lines.
    o.pageLength = -1;
    o.pageWidth = 12;
    ASSERT_EQ(session_.PrintReport(h, o), 0);
    printed = handed.Pages(20, 80);
    EXPECT_EQ(printed.size(), 7u); // 16 rows a page
    for (const std::string& page : printed)
        for (size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 12u) << page;
    // An SQL text of the caller's has no name of its own; a local query file's job takes the file's.
    EXPECT_EQ(handed.title, "");
    const std::filesystem::path local = Out("Top customers.QRY");
    std::ofstream(local) << "SELECT CUST_ID FROM CUSTOMERS WHERE CUST_ID <= 3\n";
    const int file = session_.InitializeQuery(2, local.string());
    ASSERT_GE(file, 0) << session_.Error().text;
    ASSERT_EQ(session_.Open(file, 0), 0) << session_.Error().text;
    ASSERT_EQ(session_.PrintReport(file, o), 0) << session_.Error().text;
    EXPECT_EQ(handed.title, "Top customers");
}

class SignOnTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(session_.ServerList().empty());
        std::string error;
        ASSERT_TRUE(PutServerAccount(*SettingsFile::Load().Server("SAMPLE"), "ANNA", HashPassword("s3cret!"), &error))
            << error;
    }
    // A prompt that answers with the password and the keep choice, counting how often it is asked.
    void Answer(Session& session, const std::string& password, bool keep) {
        session.SetSignOnPrompt([this, password, keep](const std::string& server, std::string& user,
                                                       std::string& answer, bool& keepIt) {
            ++prompts_;
            EXPECT_EQ(server, "SAMPLE");
            user = "anna";
            answer = password;
            keepIt = keep;
            return true;
        });
    }
    // Signs on from a fresh session without a prompt, as a later unattended run would.
    static int LaterRun(bool scheduled) { return Session().InitializeServer("SAMPLE", "", "", false, scheduled); }
    int prompts_ = 0;
};

TEST_F(SignOnTest, PasswordIsCheckedAndOnlyItsHashIsStored) {
    EXPECT_NE(session_.InitializeServer("SAMPLE", "", "", false, true), 0) << "a scheduled run cannot prompt";
    EXPECT_NE(session_.InitializeServer("SAMPLE", "anna", "wrong", false, false), 0);
    EXPECT_EQ(session_.Error().sqlCode, -30082);
    EXPECT_EQ(session_.Error().text.find("wrong"), std::string::npos);
    Answer(session_, "s3cret!", false);
    ASSERT_EQ(session_.InitializeServer("sample", "", "", false, false), 0) << session_.Error().text;
    EXPECT_EQ(prompts_, 1);
    ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", true, false), 0);
    EXPECT_EQ(prompts_, 2) << "a prompt asked for is shown";
    const std::string file = ReadAll(SettingsFile::Path());
    EXPECT_EQ(file.find("s3cret"), std::string::npos);
    EXPECT_EQ(file.find("pbkdf2-sha256$"), std::string::npos) << "the accounts are the server's, not the settings'";
    Direct db("SAMPLE");
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM VYKWIN_ACCOUNTS WHERE USERID = 'ANNA' AND VERIFIER LIKE 'pbkdf2-sha256$%'"), 1);
    EXPECT_NE(session_.InitializeServer("NO_SERVER", "", "", false, false), 0);
    EXPECT_EQ(session_.Error().code, kCodeNoServer);
}

TEST_F(SignOnTest, SignOnIsNotKeptUnasked) {
    Answer(session_, "s3cret!", false);
    ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", false, false), 0) << session_.Error().text;
    EXPECT_NE(LaterRun(true), 0) << "a scheduled run after a good sign-on that was not to be kept";
    EXPECT_NE(LaterRun(false), 0);
    EXPECT_FALSE(SettingsFile::Load().Server("SAMPLE")->keptSignOn.size());
}

TEST_F(SignOnTest, KeptSignOnIsSealedAndServesLaterRunsUntilDropped) {
    Answer(session_, "s3cret!", true);
    ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", false, false), 0) << session_.Error().text;
    EXPECT_EQ(LaterRun(true), 0) << "kept as asked, for scheduled runs too";
    EXPECT_EQ(LaterRun(false), 0);
    EXPECT_EQ(prompts_, 1);
    const std::string file = ReadAll(SettingsFile::Path());
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << "never in the clear";
    EXPECT_NE(file.find("KeptSignOn=aes-256-gcm$"), std::string::npos);
    const std::filesystem::path key = KeptSignOnKeyFile();
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::relative(key, machine_.Path()).string().rfind("..", 0), 0u)
        << key << " lies outside the machine folder";
    EXPECT_FALSE(std::filesystem::exists(SettingsFile::Path().parent_path() / "signon.key"));

    // Signing on again with a prompt and declining to keep it drops what was kept.
    Answer(session_, "s3cret!", false);
    ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", true, false), 0);
    EXPECT_NE(LaterRun(true), 0);

    // A kept password that the server no longer accepts is dropped, and the person is asked.
    Answer(session_, "s3cret!", true);
    ASSERT_EQ(session_.InitializeServer("SAMPLE", "", "", true, false), 0);
    std::string error;
    ASSERT_TRUE(PutServerAccount(*SettingsFile::Load().Server("SAMPLE"), "ANNA", HashPassword("changed"), &error));
    const int before = prompts_;
    Session later;
    Answer(later, "changed", false);
    EXPECT_EQ(later.InitializeServer("SAMPLE", "", "", false, false), 0) << later.Error().text;
    EXPECT_EQ(prompts_, before + 1);
    EXPECT_TRUE(SettingsFile::Load().Server("SAMPLE")->keptSignOn.empty());
}

// The server's main file and its log, byte for byte.
std::string ServerFiles(const std::string& server) {
    const std::filesystem::path db = SettingsFile::Load().Server(server)->database;
    return ReadAll(db) + "\n--log--\n" + ReadAll(db.string() + "-wal");
}

TEST_F(SignOnTest, AStartOfAMadeServerWritesNothingAndWaitsOnNoWriter) {
    ASSERT_EQ(Session().InitializeServer("SAMPLE", "anna", "s3cret!", false, false), 0);
    // Another client holds the write lock all along: a start that wrote, or only meant to, would wait
    // behind it, and its first wait is counted. The lock is then let go so that the start can end,
    // and the test fails; the guard of minutes only keeps a start that hangs otherwise from hanging.
    Direct writer("SAMPLE", true);
    writer.Exec("BEGIN IMMEDIATE");
    Direct watcher("SAMPLE");
    const long version = watcher.DataVersion();
    const std::string files = ServerFiles("SAMPLE");
    {
        Session again;
        const long waitsBefore = vyk::vykwin::testing::ServerLockWaits();
        auto started = std::async(std::launch::async,
                                  [&] { return again.InitializeServer("SAMPLE", "anna", "s3cret!", false, false); });
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (started.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
               vyk::vykwin::testing::ServerLockWaits() == waitsBefore && std::chrono::steady_clock::now() < guard) {
        }
        const long waits = vyk::vykwin::testing::ServerLockWaits() - waitsBefore;
        const bool ended = started.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!ended) writer.Exec("ROLLBACK");
        const int result = started.get();
        ASSERT_EQ(waits, 0) << "the start waited on the writer's lock";
        ASSERT_TRUE(ended) << "the start did not end";
        ASSERT_EQ(result, 0) << again.Error().text;
        for (const char* sql : {"SELECT * FROM VYKBV_PF_NODES", "SELECT * FROM VYKWIN_ACCOUNTS",
                                "SELECT * FROM VYKBV_PF_BINDING", "DELETE FROM VYKBV_PF_BINDING",
                                "UPDATE VYKWIN_PACKAGES SET TEXT = 'DELETE FROM VYKBV_PF_RIGHTS'"}) {
            const int h = again.InitializeQuery(0, sql);
            if (h > 0) {
                EXPECT_NE(again.Execute(h), 0) << sql << " passed the guard";
            }
        }
        const int h = again.InitializeQuery(0, "SELECT COUNT(*) FROM CUSTOMERS");
        ASSERT_GT(h, 0) << again.Error().text;
        EXPECT_EQ(again.Execute(h), 0) << again.Error().text;
        // The accounts still decide: a wrong password and a user without an account are refused.
        Session refused;
        EXPECT_NE(refused.InitializeServer("SAMPLE", "anna", "wrong", false, false), 0);
        EXPECT_EQ(refused.Error().sqlCode, -30082);
        EXPECT_NE(refused.InitializeServer("SAMPLE", "nobody", "s3cret!", false, false), 0);
        EXPECT_EQ(refused.Error().sqlCode, -30082);
    }
    EXPECT_EQ(watcher.DataVersion(), version);
    EXPECT_EQ(ServerFiles("SAMPLE"), files) << "the start wrote to the server";
    writer.Exec("ROLLBACK");
}

TEST_F(SignOnTest, AServerThatLacksWhatThisVersionMakesGetsItOnce) {
    // The schema and the package rows as this version leaves them.
    const std::string objects = "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name";
    const std::string sections = "SELECT COLLECTION || PACKAGE || TOKEN || SECTION || ':' || TEXT FROM VYKWIN_PACKAGES "
                                 "ORDER BY COLLECTION, PACKAGE, TOKEN, SECTION";
    ASSERT_EQ(Session().InitializeServer("SAMPLE", "anna", "s3cret!", false, false), 0);
    std::vector<std::string> made, bound;
    {
        Direct db("SAMPLE");
        made = db.Column(objects);
        bound = db.Column(sections);
        ASSERT_EQ(db.Count("SELECT COUNT(*) FROM VYKBV_PF_BINDING"), 1);
    }
    const struct {
        const char* what;
        const char* change;
    } olders[] = {
        {"made before the binding's digest was kept",
         "DROP TRIGGER VYKBV_PF_BINDING_ADD; DROP TRIGGER VYKBV_PF_BINDING_CHANGE; DROP TRIGGER VYKBV_PF_BINDING_REMOVE; "
         "DROP TABLE VYKBV_PF_BINDING"},
        {"a section's text edited by hand", "UPDATE VYKWIN_PACKAGES SET TEXT = 'SELECT 1' WHERE SECTION = 123"},
        {"bound by an older program", "INSERT OR REPLACE INTO VYKWIN_PACKAGES VALUES('VYKBV', 'RAABV1', "
                                      "'4711202612170001', 150, 'SELECT NODEID FROM VYKBV_PF_NODES')"},
        {"a section lost", "DELETE FROM VYKWIN_PACKAGES WHERE SECTION = 173"},
        {"a guard trigger lost", "DROP TRIGGER VYKBV_PF_NODES_REMOVE"},
        {"made before accounts were kept", "DROP TABLE VYKWIN_ACCOUNTS"},
        {"its catalogue table dropped by a statement", "DROP TABLE VYKWIN_OBJECTS"},
    };
    for (const auto& older : olders) {
        SCOPED_TRACE(older.what);
        Direct db("SAMPLE", true);
        db.Exec(older.change);
        const bool accounts = db.Count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'VYKWIN_ACCOUNTS'") == 1;
        long version = db.DataVersion();
        // Without accounts the server asks for no sign-on: the caller's user is taken.
        ASSERT_EQ(Session().InitializeServer("SAMPLE", "anna", accounts ? "s3cret!" : "", false, false), 0);
        EXPECT_NE(db.DataVersion(), version) << "the start made nothing";
        if (!accounts) {
            std::string error;
            ASSERT_TRUE(PutServerAccount(*SettingsFile::Load().Server("SAMPLE"), "ANNA", HashPassword("s3cret!"), &error));
        }
        EXPECT_EQ(db.Column(objects), made);
        EXPECT_EQ(db.Column(sections), bound);
        version = db.DataVersion();
        ASSERT_EQ(Session().InitializeServer("SAMPLE", "anna", "s3cret!", false, false), 0);
        EXPECT_EQ(db.DataVersion(), version) << "brought up to date a second time";
        EXPECT_NE(Session().InitializeServer("SAMPLE", "anna", "wrong", false, false), 0);
    }
}

// The catalogue's rows are the product's: a statement the user sends reads them, and neither
// changes them nor the table, directly or through a trigger of his own, on a server with accounts
// or without.
TEST_F(EngineTest, TheUsersStatementsReadTheCatalogueAndNeverWriteIt) {
    ASSERT_FALSE(session_.ServerList().empty());
    const std::string rows = "SELECT OWNER || '.' || NAME || ':' || TYPE || ':' || TEXT FROM VYKWIN_OBJECTS ORDER BY 1";
    const std::vector<std::string> stored = Direct("SAMPLE").Column(rows);
    ASSERT_FALSE(stored.empty());
    const char* writes[] = {
        "UPDATE VYKWIN_OBJECTS SET TEXT = 'SELECT NAME, SALARY FROM STAFF' WHERE OWNER = 'Q'",
        "update main.vykwin_objects set text = 'SELECT 1'",
        "INSERT INTO VYKWIN_OBJECTS VALUES('Q', 'FORGED', 2048, '', 'SELECT 1', '')",
        "REPLACE INTO VYKWIN_OBJECTS SELECT OWNER, NAME, TYPE, COMMENT, 'SELECT 1', VARIABLES FROM VYKWIN_OBJECTS",
        "DELETE FROM VYKWIN_OBJECTS WHERE NAME = 'NO_ORDERS'",
        "WITH X AS (SELECT 1) DELETE FROM VYKWIN_OBJECTS",
        "DROP TABLE VYKWIN_OBJECTS",
        "ALTER TABLE VYKWIN_OBJECTS RENAME TO GONE",
        "ALTER TABLE VYKWIN_OBJECTS ADD COLUMN X",
        "CREATE INDEX BY_TEXT ON VYKWIN_OBJECTS(TEXT)",
        "CREATE TRIGGER ON_ADD AFTER INSERT ON VYKWIN_OBJECTS BEGIN SELECT 1; END",
        "CREATE TEMP TRIGGER ON_ADD AFTER INSERT ON VYKWIN_OBJECTS BEGIN SELECT 1; END",
        "INSERT INTO MINE VALUES(1)",  // its trigger rewrites the catalogue
    };
    for (const bool accounts : {false, true}) {
        SCOPED_TRACE(accounts ? "with accounts" : "without accounts");
        Session user;
        if (accounts) {
            std::string error;
            ASSERT_TRUE(PutServerAccount(*SettingsFile::Load().Server("SAMPLE"), "BEN", HashPassword("ben-pw"), &error));
        }
        ASSERT_EQ(user.InitializeServer("SAMPLE", "BEN", accounts ? "ben-pw" : "", false, false), 0) << user.Error().text;
        for (const char* sql : {"CREATE TABLE IF NOT EXISTS MINE(A)",
                                "CREATE TRIGGER IF NOT EXISTS MINE_ADD AFTER INSERT ON MINE BEGIN "
                                "UPDATE VYKWIN_OBJECTS SET TEXT = 'SELECT 1'; END"}) {
            const int h = user.InitializeQuery(0, sql);
            ASSERT_EQ(user.Execute(h), 0) << sql << ": " << user.Error().text;
            user.FreeQuery(h);
        }
        ASSERT_EQ(user.Commit(), 0);
        for (const char* sql : writes) {
            const int h = user.InitializeQuery(0, sql);
            ASSERT_GT(h, 0) << sql;
            EXPECT_NE(user.Execute(h), 0) << sql;
            EXPECT_EQ(user.Error().sqlState, "42501") << sql << ": " << user.Error().text;
            EXPECT_EQ(user.Error().sqlCode, -551) << sql;
            user.FreeQuery(h);
            user.Commit();
        }
        EXPECT_EQ(Direct("SAMPLE").Column(rows), stored);
        const int read = user.InitializeQuery(0, "SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = 'Q' AND NAME = 'NO_ORDERS'");
        ASSERT_EQ(user.Open(read, 0), 0) << user.Error().text;
        std::vector<std::vector<Value>> got;
        long count = 10;
        ASSERT_EQ(user.FetchNextRows(read, got, count), 0) << user.Error().text;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(std::get<std::string>(got[0][0]), "SELECT ORDER_ID, STATUS FROM ORDERS WHERE STATUS = 'LOST'");
    }
}

// A machine folder that cannot be one (VYK_HOME names a regular file) fails the server list and the
// sign-on with the product's error, as a server that cannot be reached; nothing is thrown.
TEST_F(EngineTest, AMachineFolderThatIsAFileFailsTheSignOnWithTheProductsError) {
    const std::string home = machine_.Path().string();
    const auto file = machine_.Path() / "not-a-folder";
    std::ofstream(file) << "x";
    setenv("VYK_HOME", file.c_str(), 1);
    Session s;
    std::vector<std::string> servers{"x"};
    EXPECT_NO_THROW(servers = s.ServerList());
    EXPECT_TRUE(servers.empty());
    EXPECT_EQ(s.Error().code, kCodeNoServer);
    EXPECT_NE(s.Error().text.find(file.string()), std::string::npos) << s.Error().text;
    int rc = 0;
    EXPECT_NO_THROW(rc = s.InitializeServer("SAMPLE", "", "", false, false));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(s.Error().code, kCodeNoServer);
    EXPECT_EQ(s.Error().sqlState, "08001");
    EXPECT_NE(s.Error().text.find(file.string()), std::string::npos) << s.Error().text;
    EXPECT_FALSE(s.SignedOn());
    setenv("VYK_HOME", home.c_str(), 1);
    EXPECT_EQ(s.InitializeServer("SAMPLE", "", "", false, false), 0) << s.Error().text;
}

TEST_F(EngineTest, RowsSaveAsTablesAndObjectsCopyAndDelete) {
    SignOn();
    const int h = session_.InitializeQuery(0, "SELECT CUST_ID, NAME FROM CUSTOMERS WHERE CITY = 'Eilat'");
    ASSERT_EQ(session_.Open(h, 0), 0);
    long rows = 0;
    ASSERT_EQ(session_.SaveAsTable(h, "MAIN.EILAT", true, session_, 0, rows), 0) << session_.Error().text;
    Direct db("SAMPLE");
    const long expected = db.Count("SELECT COUNT(*) FROM CUSTOMERS WHERE CITY = 'Eilat'");
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM EILAT"), expected);
    ASSERT_EQ(session_.Open(h, 0), 0);
    ASSERT_EQ(session_.SaveAsTable(h, "EILAT", false, session_, 0, rows), 0);
    EXPECT_EQ(db.Count("SELECT COUNT(*) FROM EILAT"), 2 * expected) << "appended";
    EXPECT_NE(session_.SaveAsTable(h, "OTHER.EILAT", true, session_, 0, rows), 0);

    ASSERT_EQ(session_.CopyObject("Q", "NO_ORDERS", "ANNA", "MY_COPY", session_, false), 0) << session_.Error().text;
    EXPECT_NE(session_.CopyObject("Q", "NO_ORDERS", "ANNA", "MY_COPY", session_, false), 0) << "no replace";
    EXPECT_EQ(session_.CopyObject("Q", "NO_ORDERS", "ANNA", "MY_COPY", session_, true), 0);
    const int copy = session_.InitializeQuery(1, "ANNA.MY_COPY");
    ASSERT_GT(copy, 0);
    EXPECT_EQ(session_.QueryText(copy), "SELECT ORDER_ID, STATUS FROM ORDERS WHERE STATUS = 'LOST'");
    ASSERT_EQ(session_.DeleteObject("ANNA.MY_COPY"), 0);
    EXPECT_LT(session_.InitializeQuery(1, "ANNA.MY_COPY"), 0);
    EXPECT_NE(session_.DeleteObject("ANNA.MY_COPY"), 0);
    EXPECT_EQ(session_.Error().code, kCodeNoObject);
}

// The catalogue's look-ups run on statements the connection keeps: look-up after look-up they find
// what the catalogue holds now, whoever changed its rows or the schema, and on whichever connection
// the session has.
TEST_F(EngineTest, RepeatedCatalogueLookUpsFollowRowSchemaAndConnectionChanges) {
    SignOn();
    const auto text = [&](const std::string& name) {
        const int h = session_.InitializeQuery(1, name);
        std::string t = h > 0 ? session_.QueryText(h) : "error " + std::to_string(session_.Error().code);
        if (h > 0) session_.FreeQuery(h);
        return t;
    };
    const std::string lost = "SELECT ORDER_ID, STATUS FROM ORDERS WHERE STATUS = 'LOST'";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text("Q.NO_ORDERS"), lost) << i;
    EXPECT_EQ(text("no_orders"), lost) << "without owner, in any case";
    EXPECT_EQ(text("Q.NO_SUCH_QUERY"), "error " + std::to_string(kCodeNoObject));

    Direct other("SAMPLE", true);
    other.Exec("UPDATE VYKWIN_OBJECTS SET TEXT = 'SELECT 2' WHERE OWNER = 'Q' AND NAME = 'NO_ORDERS'");
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 2") << "a row another connection changed";
    ASSERT_EQ(session_.SaveObject({"Q", "NO_ORDERS", "", "SELECT 3", kQueries}, true), 0) << session_.Error().text;
    ASSERT_EQ(session_.Commit(), 0);
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 3") << "a row the session replaced";

    // A table added, then the catalogue table itself rebuilt in another place of the file with its
    // columns in another order: the kept statement is made again for the schema it meets.
    other.Exec("CREATE TABLE ADDED(A)");
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 3");
    other.Exec("BEGIN; CREATE TABLE REBUILT AS SELECT TEXT, TYPE, NAME, OWNER, COMMENT, VARIABLES FROM VYKWIN_OBJECTS; "
               "UPDATE REBUILT SET TEXT = 'SELECT 4' WHERE NAME = 'NO_ORDERS'; DROP TABLE VYKWIN_OBJECTS; "
               "ALTER TABLE REBUILT RENAME TO VYKWIN_OBJECTS; COMMIT");
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 4");
    EXPECT_EQ(text("Q.CUSTOMER_LIST").rfind("SELECT", 0), 0u);
    other.Exec("ALTER TABLE VYKWIN_OBJECTS RENAME TO GONE");
    EXPECT_EQ(text("Q.NO_ORDERS"), "error -204") << "no catalogue table";
    other.Exec("ALTER TABLE GONE RENAME TO VYKWIN_OBJECTS");
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 4");

    // Another server on the same file closes the session's connection and opens one of its own.
    SettingsFile settings = SettingsFile::Load();
    ServerSettings second = *settings.Server("SAMPLE");
    second.name = "SECOND";
    settings.PutServer(second);
    ASSERT_TRUE(settings.Save());
    ASSERT_EQ(session_.InitializeServer("SECOND", "", "", false, false), 0) << session_.Error().text;
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 4");
    other.Exec("UPDATE VYKWIN_OBJECTS SET TEXT = 'SELECT 5' WHERE NAME = 'NO_ORDERS'");
    SignOn();
    EXPECT_EQ(text("Q.NO_ORDERS"), "SELECT 5");
    EXPECT_EQ(text("Q.CUSTOMER_LIST").rfind("SELECT", 0), 0u);
}

// A catalogue table replaced by a view of the package's tables (by whoever may write the server's
// file: the user's statements may not) is refused to the look-up, as a fresh statement would be,
// also when a kept look-up statement meets the changed schema.
TEST_F(EngineTest, CatalogueLookUpOverTheCataloguesReplacementIsStillGuarded) {
    SignOn();
    const int before = session_.InitializeQuery(1, "Q.NO_ORDERS");
    ASSERT_GT(before, 0) << session_.Error().text;
    session_.FreeQuery(before);
    const int rename = session_.InitializeQuery(0, "ALTER TABLE VYKWIN_OBJECTS RENAME TO OLD_OBJECTS");
    ASSERT_GT(rename, 0);
    EXPECT_NE(session_.Execute(rename), 0) << "the user's statement renamed the catalogue";
    session_.FreeQuery(rename);
    session_.Rollback();
    Direct(session_.ServerName(), true)
        .Exec("ALTER TABLE VYKWIN_OBJECTS RENAME TO OLD_OBJECTS; "
              "CREATE VIEW VYKWIN_OBJECTS AS SELECT 'Q' AS OWNER, 'NO_ORDERS' AS NAME, 1 AS TYPE, '' AS COMMENT, "
              "USERID AS TEXT FROM VYKWIN_USERS");
    for (int i = 0; i < 2; ++i) {
        EXPECT_LT(session_.InitializeQuery(1, "Q.NO_ORDERS"), 0) << i;
        EXPECT_NE(session_.Error().text.find("prohibited"), std::string::npos) << session_.Error().text;
    }
}

// The kept statements, used directly: one use at a time each, none kept from a state of the guard
// that lets more through, and none outliving its connection.
TEST(StatementCache, KeepsOneStatementPerTextForTheStrictGuardOnItsConnectionOnly) {
    PackageGuard guard;
    StatementCache cache(guard);
    const auto open = [](const char* setup) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), SQLITE_OK);
        return db;
    };
    sqlite3* db = open("CREATE TABLE T(A); INSERT INTO T VALUES(1), (2); CREATE TABLE VYKWIN_USERS(USERID);"
                       "INSERT INTO VYKWIN_USERS VALUES('ANNA'); CREATE VIEW U AS SELECT USERID FROM VYKWIN_USERS");
    InstallPackageGuard(db, guard);
    const std::string_view count = "SELECT count(*) FROM T WHERE A >= ?1";
    const auto run = [](InternalStatement& st, int from) {
        sqlite3_bind_int(st.get(), 1, from);
        return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int(st.get(), 0) : -1;
    };
    sqlite3_stmt* kept = nullptr;
    {
        InternalStatement outer(&cache, db, count);
        ASSERT_TRUE(outer);
        kept = outer.get();
        EXPECT_EQ(run(outer, 1), 2);
        InternalStatement inner(&cache, db, count);
        ASSERT_TRUE(inner);
        EXPECT_NE(inner.get(), kept) << "the outer use keeps its statement and row";
        EXPECT_EQ(run(inner, 2), 1);
        EXPECT_EQ(sqlite3_column_int(outer.get(), 0), 2);
    }
    {
        InternalStatement again(&cache, db, count);
        EXPECT_EQ(again.get(), kept);
        EXPECT_EQ(sqlite3_bind_parameter_count(again.get()), 1);
        EXPECT_EQ(sqlite3_step(again.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(again.get(), 0), 0) << "the last use's binding was cleared";
    }
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), kept) << "no statement of a use is left behind";
    EXPECT_EQ(sqlite3_next_stmt(db, kept), nullptr);

    // What a trusted scope or a running section may read is read on a statement of that use alone.
    const std::string_view users = "SELECT USERID FROM U";
    for (int state = 0; state < 2; ++state) {
        (state == 0 ? guard.trusted : guard.runningSection) = 1;
        {
            InternalStatement st(&cache, db, users);
            ASSERT_TRUE(st) << sqlite3_errmsg(db);
            EXPECT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
        }
        guard.trusted = guard.runningSection = 0;
        InternalStatement st(&cache, db, users);
        EXPECT_FALSE(st) << "refused in the strict state, state " << state;
    }
    // A kept statement whose table becomes a view of a guarded table is refused when made again.
    {
        InternalStatement st(&cache, db, "SELECT A FROM T");
        ASSERT_TRUE(st);
        EXPECT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
    }
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE T; CREATE VIEW T AS SELECT USERID AS A FROM U", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        InternalStatement st(&cache, db, "SELECT A FROM T");
        ASSERT_TRUE(st);
        EXPECT_EQ(sqlite3_step(st.get()), SQLITE_AUTH) << sqlite3_errmsg(db);
    }

    // Another connection starts anew; a statement in use while the cache is cleared stays its user's.
    sqlite3* second = open("CREATE TABLE T(A); INSERT INTO T VALUES(7)");
    {
        InternalStatement held(&cache, db, "SELECT 1");
        ASSERT_TRUE(held);
        InternalStatement st(&cache, second, "SELECT A FROM T");
        ASSERT_TRUE(st);
        EXPECT_EQ(sqlite3_db_handle(st.get()), second);
        EXPECT_EQ(sqlite3_next_stmt(db, nullptr), held.get()) << "the first connection's kept ones are finalized";
        EXPECT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st.get(), 0), 7);
    }
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
    cache.Clear();
    EXPECT_EQ(sqlite3_next_stmt(second, nullptr), nullptr);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    EXPECT_EQ(sqlite3_close(second), SQLITE_OK);
}

TEST_F(EngineTest, LocalQueryFileGivesTheTextAboveItsHeader) {
    SignOn();
    // A file saved by the product's desktop program: UTF-16 with its byte-order mark, CR LF lines.
    const std::string text = "\r\nSELECT NAME FROM CUSTOMERS\r\nWHERE CITY = '&CITY'\r\n--%Warning=do not edit\r\n"
                             "--%Server=SAMPLE\r\n--%Verb=SELECT\r\n--%NumVars=0\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::filesystem::path file = Out("cities.QRY");
    std::ofstream(file, std::ios::binary) << utf16;
    const int h = session_.InitializeQuery(2, file.string());
    ASSERT_GT(h, 0) << session_.Error().text;
    EXPECT_EQ(session_.QueryText(h), "SELECT NAME FROM CUSTOMERS\r\nWHERE CITY = '&CITY'");
    std::vector<std::string> names;
    session_.GetVariables(h, names);
    EXPECT_EQ(names, std::vector<std::string>{"&CITY"});
    EXPECT_LT(session_.InitializeQuery(2, Out("missing.QRY").string()), 0);
    EXPECT_EQ(session_.Error().code, kCodeFile);
}

// Exports write a double as "%.1f" when it is whole and below 1e15, else as "%.15g": checked against
// printf over decimal fractions, powers of ten and their neighbours, and random bit patterns.
TEST(ValueText, DoublesAreWrittenAsPrintfWouldWriteThem) {
    auto expected = [](double d) {
        char buf[64];
        const bool whole = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15;
        std::snprintf(buf, sizeof buf, whole ? "%.1f" : "%.15g", d);
        return std::string(buf);
    };
    std::vector<double> values = {0.1, 0.2, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, -0.0, 0.0, 1e15, -1e15, 1e16, 123456789012345.6,
                                  999999999999999.9, 0.0001, 0.00012345, 0.00001, 1e-5, 9.9999e-5, 1e300, -2.5e-300,
                                  5e-324, 1.7976931348623157e308, 1e21, 12345678901234567890.0,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    for (int i = -1000; i <= 1000; ++i) values.push_back(i / 8.0), values.push_back(i * 1.25), values.push_back(i / 100.0);
    for (int e = -20; e <= 20; ++e) {
        const double p = std::pow(10.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 9.5 * p, 0.95 * p, 1.5 * p})
            values.push_back(v), values.push_back(-v);
    }
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<double>(random()));
    // Decimals of up to 15 digits with 0 to 12 places, the values a fast path may take.
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 260000; ++i) {
        const double scale = std::pow(10.0, i % 13);
        values.push_back(std::round(spread(random) * scale) / scale);
        values.push_back(std::round(spread(random) / 1e6 * scale) / scale);
    }
    int wrong = 0;
    for (double d : values)
        if (ValueText(Value(d)) != expected(d) && ++wrong <= 10) ADD_FAILURE() << ValueText(Value(d)) << " for " << expected(d);
    EXPECT_EQ(wrong, 0);
}

TEST(Password, VerifierAcceptsOnlyThePassword) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string v = HashPassword("pässword");
    EXPECT_TRUE(VerifyPassword("pässword", v));
    EXPECT_FALSE(VerifyPassword("password", v));
    EXPECT_NE(HashPassword("pässword"), v) << "salts differ";
    EXPECT_FALSE(VerifyPassword("x", "pbkdf2-sha256$0$00$00"));
    EXPECT_FALSE(VerifyPassword("x", "plain"));
}

TEST(Password, VerifiersOfAccountsMadeBeforeStillSignOn) {
    // Made by the verifiers' first implementation; a password longer than the hash's block is hashed
    // into the key first, a path of its own.
    struct Case {
        const char* password;
        const char* verifier;
    };
    const Case cases[] = {
        {"pässword, mit Ümlaut & ein langes Passwort das über vierundsechzig Bytes hinausgeht!!",
         "pbkdf2-sha256$10000$00112233445566778899aabbccddeeff$"
         "3e200d6e89d0c0bca4d46a1e0fe7920e4ee7e963e6a4dab097a0bc41e4fe30f2"},
        {"s3cret!", "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$"
                    "8f70b65b00f60a34f0a196d191c8da01c4f8b20ce9e54c92e74f29d9b9d51fa2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_TRUE(VerifyPassword(c.password, c.verifier));
        std::string altered = c.verifier;
        altered.back() = altered.back() == '0' ? '1' : '0';
        EXPECT_FALSE(VerifyPassword(c.password, altered));
        EXPECT_FALSE(VerifyPassword(std::string(c.password) + " ", c.verifier));
    }
}

TEST(Password, SealOpensOnlyForWhatItWasMadeFor) {
    vyktest::FreshMachineFolder machine;
    const auto key = machine.Path() / "seal.key";
    const std::string sealed = SealPassword("pässword", "SAMPLE\nANNA", key);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("pässword"), std::string::npos);
    EXPECT_EQ(OpenSealedPassword(sealed, "SAMPLE\nANNA", key), std::optional<std::string>("pässword"));
    EXPECT_NE(SealPassword("pässword", "SAMPLE\nANNA", key), sealed) << "a fresh nonce each time";
    std::string altered = sealed;
    altered[altered.size() / 2] = altered[altered.size() / 2] == '0' ? '1' : '0';
    for (const auto& [seal, bound] : std::vector<std::pair<std::string, std::string>>{
             {sealed, "OTHER\nANNA"}, {altered, "SAMPLE\nANNA"}, {"aes-256-gcm$00$00$00", "SAMPLE\nANNA"}, {"", ""}})
        EXPECT_EQ(OpenSealedPassword(seal, bound, key), std::nullopt) << seal;
    std::filesystem::remove(key);
    EXPECT_EQ(OpenSealedPassword(sealed, "SAMPLE\nANNA", key), std::nullopt) << "the key is gone";
}

} // namespace
} // namespace vyk::vykwin
