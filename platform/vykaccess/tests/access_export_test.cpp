// Tests of the Access stand-ins together: a database made through "Access.Application", a result
// written into it by the Access export object, and the table listed through CurrentDb.TableDefs as
// the target options dialog lists it; the file read back by Debian's sqlite3.
#include <cstdio>

#include "platform/office/access_database.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

// "עיר" (city) in Windows-1255 as the heading of a tab-separated result.
const std::string kOrders = "Region\tAmount\t\xF2\xE9\xF8\r\nWest\t30\tA\r\nEast\t10.5\tB\r\n";

class AccessStandIns : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        Register(ACCESS_SERVER_LIBRARY);
        Register(VYKACCESS_SERVER_LIBRARY);
        // Tests put their databases here and rely on the folder: a new database in a missing
        // folder is refused with 7866.
        fs::create_directory(File("db"));
    }
    // What the export runner does: create by ProgID, set properties by name, run, read the error.
    std::pair<bool, std::string> Export(const fs::path& db, const std::string& table, const fs::path& result, bool overwrite) {
        // A new object for each export, so no property carries over from the one before.
        Ref exporter = vyk::com::CreateObject("VykAccess.TarvAccess");
        exporter.Let("Database", db.string());
        exporter.Let("TableName", table);
        exporter.Let("queryresults", result.string());
        exporter.Let("OverWriteData", overwrite);
        exporter.Let("bViewDatabase", false);
        const bool ok = CBool(exporter.Call("VykAccessExecute"));
        // Execute clears ErrorMessage at its start, so the text belongs to this run and is empty
        // after a success.
        return {ok, CStr(exporter.Get("ErrorMessage"))};
    }
    // The user tables as the target options dialog lists them: no system, no hidden objects.
    std::vector<std::string> UserTables(const fs::path& db) {
        Ref access = Start("Access.application");
        access.Call("OpenCurrentDatabase", db.string());
        std::vector<std::string> names;
        Ref defs = access.Call("CurrentDb").Get("TableDefs");
        vyk::com::ForEachIn(defs, [&](const vyk::com::Variant& item) {
            Ref def(item);
            // As 32 bits the first mask is 0x80000002, the value MSysObjects carries in
            // Attributes; either bit marks a system table. Bit 1 marks a hidden one. A table with
            // Attributes 0 passes both tests.
            if ((CLng(def.Get("Attributes")) & -2147483646L) == 0 && (CLng(def.Get("Attributes")) & 1) == 0)
                names.push_back(CStr(def.Get("Name")));
            return true;
        });
        access.Call("CloseCurrentDatabase");
        access.Call("Quit");
        return names;
    }
    // The statement stands in double quotes and the path in single quotes on a shell command line,
    // so neither may hold its own quote, nor the statement a dollar sign or backquote. Error text
    // is merged into the output, so a failed statement shows up in the comparison.
    std::string Sqlite(const fs::path& db, const std::string& sql) {
        const std::string cmd = "timeout 60 sqlite3 -separator '|' '" + db.string() + "' \"" + sql + "\" 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p) pclose(p);
        return out;
    }
};

TEST_F(AccessStandIns, DatabaseMadeAndWrittenListsItsTable) {
    const fs::path db = File("db/Sales.mdb");
    Ref access = Start("Access.application");
    // The first argument is a window class: a top-level OMain window must exist while the
    // application runs and be gone after Quit.
    ASSERT_NE(FindWindowA("OMain", nullptr), nullptr);
    access.Call("NewCurrentDatabase", db.string());
    access.Call("CloseCurrentDatabase");
    access.Call("Quit");
    EXPECT_EQ(FindWindowA("OMain", nullptr), nullptr);
    EXPECT_TRUE(UserTables(db).empty());

    const auto result = Write("R1.txt", kOrders);
    const auto [ok, error] = Export(db, "Orders", result, false);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(UserTables(db), std::vector<std::string>{"Orders"});
    // 30 comes back as 30.0 because the column holds reals.
    EXPECT_EQ(Sqlite(db, "SELECT * FROM Orders"), "West|30.0|A\nEast|10.5|B\n");
    // The heading's three Windows-1255 bytes F2 E9 F8 must arrive as the UTF-8 pairs D7 A2, D7 99
    // and D7 A8, which shows that the code page was converted.
    EXPECT_EQ(Sqlite(db, "SELECT name FROM pragma_table_info('Orders')"), "Region\nAmount\n\xD7\xA2\xD7\x99\xD7\xA8\n");

    // Appending and overwriting.
    ASSERT_TRUE(Export(db, "Orders", result, false).first);
    // The result has two rows: appending makes 2 + 2 = 4, and overwriting below brings the table
    // back to 2.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM Orders"), "4\n");
    ASSERT_TRUE(Export(db, "Orders", result, true).first);
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM Orders"), "2\n");
}

// Each kind of value arrives as its kind: numbers as reals, logical values as -1 and 0, empty fields
// and the fields a short row lacks as nulls, and a text longer than the import takes over
// whole, as text.
TEST_F(AccessStandIns, ValuesKeepTheirKindsAndALongTextArrivesWhole) {
    const fs::path db = File("db/Kinds.mdb");
    std::string longText;
    // The words are numbered, so a piece lost, repeated or moved changes the text and not just its
    // length.
    for (int n = 0; longText.size() < 300000; ++n) longText += "word" + std::to_string(n) + " ";
    // Row A ends in an empty Note, B has an empty Amount, and C has one field only. The heading
    // line holds no tab, so commas separate the fields.
    const auto result = Write("R3.txt", "Name,Amount,Flag,Note\r\nA,1.5,TRUE,\r\nB,,FALSE," + longText + "\r\nC\r\n");
    const auto [ok, error] = Export(db, "Kinds", result, false);
    ASSERT_TRUE(ok) << error;
    // sqlite3 prints a null as nothing, so typeof tells a null from an empty text. In C's line the
    // Amount, the Flag and the length of the Note are all blank.
    EXPECT_EQ(Sqlite(db, "SELECT Name, typeof(Amount), Amount, Flag, typeof(Note), length(Note) FROM Kinds ORDER BY Name"),
              "A|real|1.5|-1|null|\nB|null||0|text|" + std::to_string(longText.size()) + "\nC|null|||null|\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
    EXPECT_TRUE(Sqlite(db, "SELECT Note FROM Kinds WHERE Name = 'B'") == longText + "\n");
}

TEST_F(AccessStandIns, ContainersHoldTheReportsAtTheirPlace) {
    const fs::path db = File("db/Reports.mdb");
    access::CreateDatabase(db.string());
    access::Database(db.string()).AddObject("Monthly", access::kTypeReport);
    Ref app = Start("Access.application");
    app.Call("OpenCurrentDatabase", db.string());
    Ref current = app.Call("CurrentDb");
    // Callers find the reports by position, so index 4 must be Reports, and the places after it
    // must exist under other names.
    EXPECT_EQ(CStr(current.Get("Containers", 4).Get("Name")), "Reports");
    for (long i : {5, 6}) EXPECT_NE(CStr(current.Get("Containers", i).Get("Name")), "Reports");
    Ref docs = current.Get("Containers", 4).Get("Documents");
    ASSERT_EQ(CLng(docs.Get("Count")), 1);
    EXPECT_EQ(CStr(docs.Get("Item", 0).Get("Name")), "Monthly");
    // The catalogue itself is a system table.
    EXPECT_EQ(CLng(current.Get("TableDefs", "MSysObjects").Get("Attributes")), -2147483646L);
    app.Call("CloseCurrentDatabase");
    // The reference taken before the close is still held, but using it must raise 3420, while
    // asking for CurrentDb afresh gives Nothing.
    EXPECT_EQ(RaisedBy([&] { current.Get("TableDefs"); }).Number(), 3420);
    EXPECT_TRUE(Ref(app.Call("CurrentDb")).IsNothing());
}

TEST_F(AccessStandIns, RefusedDatabasesRaiseAccessErrorsAndLeaveFilesAsTheyWere) {
    Write("db/text.mdb", "not a database");
    const fs::path other = File("db/other.mdb");
    // Sqlite returns error text too, so an empty answer means the table was made.
    ASSERT_EQ(Sqlite(other, "CREATE TABLE t (x)"), "");  // a SQLite file of another program
    const fs::path made = File("db/made.mdb");
    access::CreateDatabase(made.string());
    const std::string madeBytes = Read(made);

    Ref app = Start("Access.application");
    struct Case {
        const char* member;
        fs::path path;
        long number;
    };
    // One application object takes all seven refusals in turn, so each must leave it fit for the
    // next call. A refused open that left a database open would show as 7867 in the
    // NewCurrentDatabase cases. The path below text.mdb uses a file as a folder.
    for (const Case& c : {Case{"OpenCurrentDatabase", File("db/text.mdb"), 3343}, Case{"OpenCurrentDatabase", other, 3343},
                          Case{"OpenCurrentDatabase", File("db/missing.mdb"), 7866},
                          Case{"NewCurrentDatabase", made, 7865},
                          Case{"NewCurrentDatabase", File("db/no folder/x.mdb"), 7866},
                          Case{"NewCurrentDatabase", File("db/text.mdb/x.mdb"), 7866},
                          Case{"NewCurrentDatabase", File("db/what?.mdb"), 2436}}) {
        SCOPED_TRACE(c.path.string());
        const auto e = RaisedBy([&] { app.Call(c.member, c.path.string()); });
        EXPECT_EQ(e.Number(), c.number);
        EXPECT_EQ(e.Source(), "Microsoft Access");
    }
    EXPECT_EQ(Read(made), madeBytes);
    EXPECT_EQ(Read(File("db/text.mdb")), "not a database");
    // Only the three files set up above may remain: a refused NewCurrentDatabase must not leave a
    // partly made one.
    EXPECT_TRUE(Leftovers(File("db"), {"text.mdb", "other.mdb", "made.mdb"}).empty());

    app.Call("OpenCurrentDatabase", made.string());
    // The path itself is usable; the refusal comes from the database already open.
    EXPECT_EQ(RaisedBy([&] { app.Call("NewCurrentDatabase", File("db/second.mdb").string()); }).Number(), 7867);
}

TEST_F(AccessStandIns, FailedExportsSayWhyAndKeepTheTable) {
    const fs::path db = File("db/Keep.mdb");
    const auto result = Write("R2.txt", kOrders);
    ASSERT_TRUE(Export(db, "Orders", result, false).first);  // a missing database is made
    const auto before = Sqlite(db, "SELECT * FROM Orders");
    struct Case {
        std::string table;
        fs::path result;
        std::string error;
    };
    // Every case asks for overwriting, so a table emptied before the refusal would show in the
    // comparison below. The two bad names pass Execute's own checks and are refused by the
    // database code; the missing file is refused before the database is opened.
    for (const Case& c : {Case{"Bad.Name", result, "isn't a valid name"}, Case{"MSysObjects", result, "isn't a valid name"},
                          Case{"Orders", File("none.txt"), "was not found"}}) {
        SCOPED_TRACE(c.table);
        const auto [ok, error] = Export(db, c.table, c.result, true);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(Sqlite(db, "SELECT * FROM Orders"), before);
    // There is no folder db/text.mdb in this test, so making the database fails, and the caller
    // must get false and a reason instead of an exception.
    const auto [ok, error] = Export(File("db/text.mdb/x.mdb"), "Orders", result, false);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace vyk::office
