// Tests of the query report run against the query product stand-in and its sample server: the
// run settings taken from the dialog, every output kind read back and compared with the data, the
// statement path, the end state of each failing product call, and runs in several processes.
#include "vykbv/execution/RunQueryReport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/codepage.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "vykbv/core/CancelServer.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/ReportMail.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;
using vyk::com::ByRef;
using vyk::com::Object;
using Rows = std::vector<std::vector<std::string>>;

// This fixture needs no sample server: the tests set dialog controls and globals and call the
// settings functions directly, so nothing is opened or run.
class RunSettingsTest : public vyktest::MachineFolderTest {
protected:
    // The declaration order matters. The runtime is built on the host and the dialog on the
    // globals, and members are built top to bottom and destroyed in reverse, so neither outlives
    // what it refers to.
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    frmTabProp dialog{g};
};

// Zero stands for no limit. Blanks around a number are accepted, so " 7 " gives 7, but text, a
// negative number, a fraction or a number too large for the type gives 0 as a whole. "1.5" is
// therefore not cut to 1, nor is the twenty-digit number clipped to the largest value.
TEST_F(RunSettingsTest, RowLimitIsTheNumberInTheBoxOrNone) {
    const std::pair<const char*, long> cases[] = {
        {"", 0}, {"abc", 0}, {"25", 25}, {" 7 ", 7}, {"-3", 0}, {"1.5", 0}, {"99999999999999999999", 0}};
    for (const auto& [text, limit] : cases) {
        dialog.txtRowLimit.SetText(text);
        EXPECT_EQ(RunRowLimit(dialog), limit) << '"' << text << '"';
    }
}

// Three settings compete for the flag: the box, the stack's option and the scheduled run. Each
// step below sets the others so that a wrong choice between them would change the result.
TEST_F(RunSettingsTest, ViewFlagFollowsTheKindOfRun) {
    dialog.ChkViewFile.SetValue(1);
    EXPECT_TRUE(RunViewFlag(g, dialog));
    dialog.ChkViewFile.SetValue(0);
    EXPECT_FALSE(RunViewFlag(g, dialog));

    dialog.bRunningstack = true; // a stack member follows the stack's option, not the box
    dialog.bDoNotShowFile = false;
    EXPECT_TRUE(RunViewFlag(g, dialog));
    dialog.bDoNotShowFile = true;
    // The box is ticked against the stack's option, so the false result can only come from the
    // option.
    dialog.ChkViewFile.SetValue(1);
    EXPECT_FALSE(RunViewFlag(g, dialog));

    // With the stack off and the box still ticked from the step above, the flag would be true. The
    // scheduled run alone turns it off.
    dialog.bRunningstack = false;
    g.bScheduledRun = true;
    EXPECT_FALSE(RunViewFlag(g, dialog));
}

TEST(TableSelectStatement, QuotesValidNamesAndRefusesOthers) {
    const std::pair<const char*, const char*> good[] = {
        {"CUSTOMERS", "SELECT * FROM \"CUSTOMERS\""},
        {"main.Orders", "SELECT * FROM \"MAIN\".\"ORDERS\""},
        {" Q.T_1 ", "SELECT * FROM \"Q\".\"T_1\""},
        {"\"My Table\"", "SELECT * FROM \"My Table\""},
        {"\"a\"\"b\".X", "SELECT * FROM \"a\"\"b\".\"X\""},
        {"LOC.OWN.TAB", "SELECT * FROM \"LOC\".\"OWN\".\"TAB\""},
    };
    for (const auto& [name, statement] : good) {
        std::string out;
        EXPECT_TRUE(TableSelectStatement(name, out)) << name;
        EXPECT_EQ(out, statement) << name;
    }
    // Each refusal names the table and the rule it broke.
    const std::pair<const char*, int> bad[] = {
        {"", 41141},        {"ORDERS; DROP TABLE ORDERS", 41142}, {"ORDERS WHERE 1=1", 41142}, {"A..B", 41141},
        {"A.", 41141},      {".A", 41141},      {"1ABC", 41142},   {"\"open", 41143},  {"\"\"", 41141},
        {"A.B.C.D", 41144}, {"ORDERS--", 41142}, {"X\"Y", 41142},  {"\"A\"B", 41143},
    };
    // The output starts with a marker text to show that a refusal leaves the caller's string
    // alone. The expected reason is text 41140 filled with the name exactly as given and the text
    // of the broken rule.
    for (const auto& [name, rule] : bad) {
        std::string out = "unchanged", why;
        EXPECT_FALSE(TableSelectStatement(name, out, &why)) << name;
        EXPECT_EQ(out, "unchanged");
        EXPECT_EQ(why, InsertStrings({name, LoadResString(rule)}, LoadResString(41140))) << name;
    }
}

using testing::CountCalls;
std::string ReadFile(const std::filesystem::path& path) { return testing::ReadWholeFile(path); }

// Comma-separated lines with double-quote qualifiers ("" inside stands for one).
Rows ParseDelimited(const std::string& text, char delimiter = ',') {
    // The text is read one character at a time, with `quoted` telling whether delimiters and line
    // ends are data. For example, the line "a ""b"", c",d gives the two fields a "b", c and d.
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, otherwise its first half
            // would end the field. The extra step of i skips the second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == delimiter) {
            row.push_back(field), field.clear();
        } else if (c == '\r') {
        } else if (c == '\n') {
            // A carriage return outside quotes is dropped by the branch above, so lines ending in
            // CR LF and in LF alone give the same rows. Inside quotes both characters stay in the
            // field.
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
        } else {
            field += c, any = true;
        }
    }
    // A last line without a line end still counts as a row. After a final line end both the field
    // and the row are empty, so "a,b" and "a,b" with a line end each give one row.
    if (!field.empty() || !row.empty()) row.push_back(field), rows.push_back(row);
    return rows;
}

// The cells of an HTML table, row by row (headings included), entities decoded.
Rows ParseHtmlTable(const std::string& html) {
    // This is a plain text search, not an HTML parser. It relies on row tags written exactly as
    // <tr>, without attributes, and on a closing tag for each row and cell.
    Rows rows;
    for (std::size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) {
        const std::size_t end = html.find("</tr>", at);
        const std::string tr = html.substr(at, end - at);
        std::vector<std::string> row;
        // Searching for "<t" finds both heading and data cells. Closing tags are passed over
        // because a slash follows their bracket.
        for (std::size_t c = tr.find("<t"); c != std::string::npos; c = tr.find("<t", c + 1)) {
            // The slice starts with the row's own tag, which also matches "<t" and is no cell.
            if (tr.compare(c, 3, "<tr") == 0) continue;
            // The cell starts after the bracket that closes its tag, so attributes on a cell do no
            // harm.
            const std::size_t open = tr.find('>', c) + 1;
            std::string cell = tr.substr(open, tr.find("</t", open) - open);
            // The ampersand entity comes last on purpose. Decoded first, the text &amp;lt; would
            // turn into &lt; and then into a bracket, though the data held the four characters
            // &lt; themselves.
            for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"},
                                             {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
                // The search goes on behind the character just put in, so a decoded ampersand is
                // not taken as the start of another entity.
                for (std::size_t p = cell.find(entity); p != std::string::npos; p = cell.find(entity, p + 1))
                    cell.replace(p, entity.size(), ch);
            }
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

bool SameValue(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char* ea = nullptr;
    char* eb = nullptr;
    const double da = std::strtod(a.c_str(), &ea), db = std::strtod(b.c_str(), &eb);
    // The end pointers must stand at the end of the text, so "12a" is no number. An empty text
    // would pass that test and read as 0, hence the separate checks: an empty cell does not match
    // "0".
    return !a.empty() && !b.empty() && *ea == '\0' && *eb == '\0' && std::fabs(da - db) < 1e-6;
}

// The size checks are assertions because the loops index both tables by the expected sizes. A
// failed assertion leaves this function only, and the calling test goes on with its next line.
void ExpectSameRows(const Rows& actual, const Rows& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_TRUE(SameValue(actual[r][c], expected[r][c]))
                << "row " << r << " column " << c << ": " << actual[r][c] << " <> " << expected[r][c];
    }
}

// The tests set up the dialog and globals, call Run(), and then judge it by its traces: history
// and statistics in the registry, the error log, the files in the output folder and the product's
// call log. Expected data comes from the product itself through a second session, so the sample
// data can change without most tests being touched.
class RunQueryReportTest : public testing::SampleServerTest {
protected:
    // The rows of a statement as the product gives them to a session of its own, headings first.
    Rows Expected(const std::string& sql) {
        // A product object of its own keeps this query apart from the handles and the open work of
        // the session under test. Its calls still go to the server SAMPLE, so a test that counts
        // calls has to take the call log before it calls Expected().
        Object other = vyk::com::CreateObject("VykWin.Interfacemu.8");
        std::string server = "SAMPLE";
        bool prompt = false, scheduled = true;
        EXPECT_EQ(::CLng(other.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), vyk::com::Missing(),
                                    ByRef(scheduled))),
                  0);
        std::int16_t mode = 0;
        // The statement is copied because the parameter is const and the product takes the text by
        // reference.
        std::string text = sql;
        auto h = static_cast<std::int16_t>(::CLng(other.Call("InitializeQuery", ByRef(mode), ByRef(text))));
        // A limit of 0 fetches all rows.
        std::int32_t limit = 0;
        EXPECT_EQ(::CLng(other.Call("Open", ByRef(h), ByRef(limit), false)), 0);
        Rows rows;
        vyk::com::Variant headings;
        other.Call("GetColumnHeadings", ByRef(h), ByRef(headings));
        // The first row takes the headings. Its length later sets how many columns are read from
        // each fetched block, so it must be filled before the loop.
        rows.emplace_back();
        // The bounds are asked from the array, so it does not matter whether the headings are
        // counted from 0 or from 1.
        for (LONG i = headings.Array().LBound(); i <= headings.Array().UBound(); ++i)
            rows.back().push_back(::CStr(headings.Array()[i]));
        for (;;) {
            vyk::com::Variant block;
            // The count goes in as the largest block wanted, and the loop below takes it as the
            // number of rows received. It is declared inside the loop so that each request asks
            // for 100 again. Any result other than 0 ends the reading.
            std::int32_t count = 100;
            if (::CLng(other.Call("FetchNextRows", ByRef(h), ByRef(block), ByRef(count))) != 0) break;
            const auto& a = block.Array();
            for (LONG r = 0; r < count; ++r) {
                rows.emplace_back();
                for (LONG c = 0; c < static_cast<LONG>(rows.front().size()); ++c) {
                    const vyk::com::Variant& v = a.At({r, c});
                    // A null becomes an empty text, which is also how an empty field comes back
                    // from the two parsers above.
                    rows.back().push_back(v.IsNull() ? std::string() : ::CStr(v));
                }
            }
        }
        other.Call("Close", h);
        other.Call("rollback");
        return rows;
    }

    struct HistoryEntry {
        std::string Date, ReportName, Application, Location;
    };
    // The entries are read from the registry, one subkey of ReportsRun for each recorded run. When
    // the subkeys cannot be listed the result is empty, which is what the tests of failed runs
    // look for.
    std::vector<HistoryEntry> History() {
        std::vector<HistoryEntry> entries;
        const std::string root = g.SettingsRoot + "ReportsRun";
        if (!EnumUserRegSubKeys(g, root, "")) return entries;
        // The list is copied because it lives in the shared globals, which are handed to every
        // registry read in the loop.
        const auto keys = g.RegEnumArray;
        for (const auto& row : keys) {
            // The second column holds the name of the subkey. With an empty name the path would
            // point at the root key instead of an entry.
            if (row[1].empty()) continue;
            const std::string path = root + "\\" + row[1];
            entries.push_back({GetRegValue(g, HKEY_CURRENT_USER, path, "Date"),
                               GetRegValue(g, HKEY_CURRENT_USER, path, "ReportName"),
                               GetRegValue(g, HKEY_CURRENT_USER, path, "Application"),
                               GetRegValue(g, HKEY_CURRENT_USER, path, "Location")});
        }
        return entries;
    }
    // A report that has not been counted yet gives an empty text rather than "0", so the tests of
    // failed runs compare with "".
    std::string Statistic(const char* name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, testing::kRunReportKey), name);
    }
    // Schema.ini is left out because it belongs to the text driver and may stay in the folder,
    // while the tests count data files.
    std::vector<std::filesystem::path> OutputFiles() {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().filename() != "Schema.ini") files.push_back(e.path());
        return files;
    }
    // The output kind is read from the dialog at the moment of the call, so the test has to set
    // CmbOutput first. Nothing is returned: success or failure shows only in what the run leaves
    // behind.
    void Run(bool dataOnly = true, bool namedForm = false) {
        RunQueryReport(g, dialog, product, dataOnly, namedForm, dialog.CmbOutput.Text());
    }
};

TEST_F(RunQueryReportTest, TableReportToDelimitedTextHoldsTheTablesRows) {
    dialog.SQLQuery = "SELECT * FROM MAIN.PRODUCTS";
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path file = history[0].Location;
    EXPECT_EQ(file.parent_path(), out);
    EXPECT_EQ(file.extension(), ".txt");
    EXPECT_EQ(file.filename().string().substr(0, 3), "Rep");
    // The report names the table with its owner and the check names it without, and both lead to
    // the same rows. The headings are part of the comparison.
    ExpectSameRows(ParseDelimited(ReadFile(file)), Expected("SELECT * FROM PRODUCTS"));
    EXPECT_EQ(history[0].ReportName, "Sample report");
    EXPECT_EQ(history[0].Application, LoadResString(31));
    // Only the length is checked, as the value depends on the clock.
    EXPECT_EQ(history[0].Date.size(), 19u);
    // The text driver's section was written by the export and is gone once the file is the output.
    const std::string schema = ReadFile(out / "Schema.ini");
    EXPECT_EQ(schema.find("[" + file.filename().string() + "]"), std::string::npos) << schema;
    EXPECT_EQ(OutputFiles().size(), 1u);
    EXPECT_EQ(Statistic("TimesRun"), "1");
    EXPECT_EQ(Statistic("RunTime"), "0");
    EXPECT_NE(Log().find(InsertStrings({"Sample report"}, LoadResString(30125))), std::string::npos);
    EXPECT_NE(Log().find(InsertStrings({file.string()}, LoadResString(40008))), std::string::npos);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(RunQueryReportTest, CatalogueQueryWithoutHeadingsToADateTimeName) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.chkColumnHeaders.SetValue(0);
    dialog.cmbAppend.SetListIndex(5); // YYYYMMDD
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path file = history[0].Location;
    std::string stamp;
    // The name is worked out again after the run. A stamp made of the day alone gives the same
    // name both times, as long as midnight does not fall in between.
    EXPECT_EQ(file.filename().string(), GetDateTimeStamp(5, "Rep", stamp) + ".txt");
    Rows expected = Expected(
        "SELECT P.CATEGORY, SUM(O.QUANTITY) AS UNITS, ROUND(SUM(O.QUANTITY * P.PRICE), 2) AS VALUE FROM ORDERS O "
        "JOIN PRODUCTS P ON P.PROD_ID = O.PROD_ID WHERE O.STATUS <> 'CANCELED' GROUP BY P.CATEGORY ORDER BY "
        "P.CATEGORY");
    // The headings box is off, so the heading row has to go from the expected data before the
    // comparison.
    expected.erase(expected.begin());
    ExpectSameRows(ParseDelimited(ReadFile(file)), expected);

    // A second run finds the file; nobody was asked in a scheduled run, so it stops and says so.
    g.bScheduledRun = true;
    Run();
    EXPECT_EQ(History().size(), 1u);
    EXPECT_NE(Log().find(InsertStrings({file.string()}, LoadResString(30154))), std::string::npos);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(RunQueryReportTest, ExistingFileQuestionDecidesInAnInteractiveRun) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.cmbAppend.SetListIndex(1);
    std::string stamp;
    const std::filesystem::path file = out / (GetDateTimeStamp(1, "Rep", stamp) + ".txt");
    // The old content shows later whether the run touched the file. The temporary stream is closed
    // at the end of this statement, so the text is on disk before the run starts.
    std::ofstream(file) << "old";
    // The answer has to be set before the run, because the box opens and is answered inside it.
    host.AnswerMessageBox(vbNo);
    Run();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({file.string()}, LoadResString(30153)));
    // After No the old text is still there and no history is written, so declining ends the run
    // instead of choosing another name.
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_TRUE(History().empty());
    host.AnswerMessageBox(vbYes);
    Run();
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(ParseDelimited(ReadFile(file)).size(), 5u); // headings and four categories
}

TEST_F(RunQueryReportTest, BrowserOutputIsAnHtmlTableOfTheRows) {
    g.sCurrentObject = "Q.CUSTOMER_LIST";
    dialog.CmbOutput.SetText(LoadResString(30));
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path file = history[0].Location;
    EXPECT_EQ(file.extension(), ".htm");
    std::string sql = ReadFile(vyktest::SourceDir() / "examples/sampleserver/catalogue/Q.CUSTOMER_LIST.qry");
    // The catalogue file has other text in front of the statement, so everything before SELECT is
    // cut off. Taking the statement from the file keeps the expected rows in step with the
    // catalogue.
    sql = sql.substr(sql.find("SELECT"));
    ExpectSameRows(ParseHtmlTable(ReadFile(file)), Expected(sql));
}

TEST_F(RunQueryReportTest, PennetOutputIsTheDelimitedDataInItsOwnFile) {
    g.sCurrentObject = "Q.CUSTOMER_LIST";
    dialog.CmbOutput.SetText(LoadResString(33));
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path file = history[0].Location;
    EXPECT_EQ(file.extension(), ".pnn");
    EXPECT_EQ(history[0].Application, LoadResString(33));
    std::string sql = ReadFile(vyktest::SourceDir() / "examples/sampleserver/catalogue/Q.CUSTOMER_LIST.qry");
    sql = sql.substr(sql.find("SELECT"));
    ExpectSameRows(ParseDelimited(ReadFile(file)), Expected(sql));
}

// The report is read line by line in its fixed order: title, blank line, headings, rule, then one
// line for each row. An extra line in the layout would shift all the later checks.
TEST_F(RunQueryReportTest, FormattedReportWithANamedFormShowsTheFormsColumns) {
    g.sCurrentObject = "Q.CUSTOMER_LIST";
    g.sCurrentForm = "Q.CUSTOMER_REPORT";
    dialog.OptUseForm(0).SetValue(true);
    Run(false, true);
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::string report = ReadFile(history[0].Location);
    std::string sql = ReadFile(vyktest::SourceDir() / "examples/sampleserver/catalogue/Q.CUSTOMER_LIST.qry");
    sql = sql.substr(sql.find("SELECT"));
    Rows expected = Expected(sql);
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    // Reading a line removes the line feed but leaves the carriage return, so this also checks
    // that the report ends its lines with both.
    EXPECT_EQ(line, "Customer list\r");
    std::getline(lines, line); // blank
    std::getline(lines, line);
    EXPECT_NE(line.find("Number"), std::string::npos);
    EXPECT_NE(line.find("Customer"), std::string::npos);
    std::getline(lines, line); // rule
    // Columns are looked up by heading, so their order in the query does not matter. The name must
    // be among the headings, otherwise the index lies one past the last column.
    const auto column = [&](const char* name) {
        return std::find(expected[0].begin(), expected[0].end(), name) - expected[0].begin();
    };
    for (std::size_t r = 1; r < expected.size(); ++r) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::string id;
        // Reading with the stream operator skips leading blanks, so the number is found wherever
        // it stands in its column.
        fields >> id;
        EXPECT_EQ(id, expected[r][column("CUST_ID")]);
        // Only the first 20 characters are compared, so a long name that is cut to fit its column
        // still matches.
        EXPECT_NE(line.find(expected[r][column("NAME")].substr(0, 20)), std::string::npos) << line;
    }
    EXPECT_NE(report.find("End of customer list"), std::string::npos);
    // The heading row is not counted: a table of 61 rows here would have to read "60 rows".
    EXPECT_NE(report.find(std::to_string(expected.size() - 1) + " rows"), std::string::npos);
}

TEST_F(RunQueryReportTest, PrinterOutputPrintsTheRowsAndNamesNoFile) {
    // The second argument is the default printer, counted from 0, so 1 picks Office Jet. The
    // default is not the first one, so a run that simply took the first printer would be noticed.
    forms::SetPrinters({{"Laser One", "drv", "LPT1"}, {"Office Jet", "drv", "LPT2"}}, 1);
    dialog.CmbOutput.SetText(LoadResString(37));
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    Run(false, false);
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    // Printed output has no path, so the history names the printer in its place.
    EXPECT_EQ(history[0].Location, InsertStrings({"Office Jet"}, LoadResString(41088)));
    EXPECT_TRUE(OutputFiles().empty());
    const auto printed = forms::PrintedDocuments();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].DeviceName, "Office Jet");
    std::string pages;
    // The pages are joined so that the checks do not depend on where a page break falls.
    for (const auto& p : printed[0].Pages) pages += p;
    for (const char* category : {"GARDEN", "KITCHEN", "OFFICE", "TOOLS"})
        EXPECT_NE(pages.find(category), std::string::npos) << pages;

    // Without a printer the run fails with the print message.
    forms::SetPrinters({}, -1);
    // With error messages suppressed the failure goes to the log without a box, so there is no
    // answer to prepare.
    dialog.bSurpressAllErrorMessages = true;
    Run(false, false);
    // The one entry is still that of the first run.
    EXPECT_EQ(History().size(), 1u);
    EXPECT_NE(Log().find(LoadResString(19017)), std::string::npos);
}

TEST_F(RunQueryReportTest, PrinterWithDataOnlyPrintsTheDefaultReport) {
    forms::SetPrinters({{"Laser One", "drv", "LPT1"}}, 0);
    dialog.CmbOutput.SetText(LoadResString(37));
    dialog.SQLQuery = "SELECT * FROM MAIN.PRODUCTS"; // a catalogue table: data only unless told otherwise
    Run(true, false);
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    EXPECT_EQ(history[0].Location, InsertStrings({"Laser One"}, LoadResString(41088)));
    // Text 19007 is the message of a failed ExportEx. It must not appear, although the run was
    // started as data only and its output is the printer.
    EXPECT_EQ(Log().find(LoadResString(19007)), std::string::npos) << Log();
    EXPECT_TRUE(OutputFiles().empty());
    const auto printed = forms::PrintedDocuments();
    ASSERT_EQ(printed.size(), 1u);
    std::string pages;
    for (const auto& p : printed[0].Pages) pages += p;
    EXPECT_NE(pages.find("GARDEN"), std::string::npos) << pages;
}

TEST_F(RunQueryReportTest, RowLimitCutsTheResultAndTheWarningReachesTheCompletionText) {
    dialog.SQLQuery = "SELECT * FROM ORDERS";
    dialog.txtRowLimit.SetText("25");
    product_testing::EnableCallLog(true);
    Run();
    // The log is taken before Expected() is called, since that opens a query on the same server
    // and would make the count of Open two.
    const auto log = product_testing::CallLog("SAMPLE");
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    Rows expected = Expected("SELECT * FROM ORDERS LIMIT 25");
    ExpectSameRows(ParseDelimited(ReadFile(history[0].Location)), expected);
    EXPECT_EQ(CountCalls(log, "Open"), 1);
    // The limit is the second argument of Open, so the entry must start with the call's name and
    // hold the number between two commas.
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& c) { return c.find("Open(") == 0 && c.find(", 25,") != std::string::npos; }), log.end());
    const std::string text = Log();
    EXPECT_NE(text.find("row limit of 25 rows"), std::string::npos) << text;
    EXPECT_EQ(Statistic("TimesRun"), "1");
}

TEST_F(RunQueryReportTest, RowLimitWarningAtOpenDoesNotStopTheRun) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.bSurpressAllErrorMessages = true;
    product_testing::EnableCallLog(true);
    // The warning stands in for the open: the query never opened, so it comes back empty.
    product_testing::ScriptFailure("SAMPLE", {"Open", 1, 1, 33436, 4, "limit reached at open"});
    // The third value is what the call returns. Neither the 1 from Open nor the 5 from
    // CompleteQuery may be taken as a failure, so the run has to go on and find out by the row
    // count that there is nothing to export.
    product_testing::ScriptFailure("SAMPLE", {"CompleteQuery", 1, 5, 1099, 1, "not tested"});
    Run();
    const auto log = Calls();
    EXPECT_EQ(CountCalls(log, "CompleteQuery"), 1);
    EXPECT_EQ(CountCalls(log, "GetRowCount"), 1);
    const std::string text = Log();
    // Texts 19003 and 19004 are the messages of a failed Open and a failed CompleteQuery. Text
    // 19005 is the one for a query without rows, and it is the only one of the three that may
    // appear.
    EXPECT_EQ(text.find(LoadResString(19003)), std::string::npos) << text;
    EXPECT_EQ(text.find(LoadResString(19004)), std::string::npos) << text;
    EXPECT_NE(text.find(LoadResString(19005)), std::string::npos) << text;
}

TEST_F(RunQueryReportTest, RunShowsTheCancelWindowWhileItRuns) {
    void* library = dlopen(CANCELSERVER_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    // The library has to be registered before the cancel server object can be created.
    ASSERT_EQ(reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"))(), S_OK);
    CancelServer mm;
    ASSERT_TRUE(mm.Create(g, nullptr, [this](std::int32_t n) { MainCancelServerComplete(g, n); }));
    g.Mm = mm.Object();
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    EXPECT_FALSE(CancelWindowShowing(g));
    Run();
    EXPECT_TRUE(CancelWindowShowing(g)); // the main window hides it once the run is over
    EXPECT_EQ(History().size(), 1u) << Log();
    // The globals belong to the fixture and outlive the local cancel server, so the reference is
    // dropped before that server is destroyed.
    g.Mm = Object();
}

// An empty result counts as a failure here: the message is logged, and neither history nor
// statistics record the run.
TEST_F(RunQueryReportTest, DataOnlyRunWithoutRowsStopsAndDeletesItsFile) {
    g.sCurrentObject = "Q.NO_ORDERS";
    dialog.bSurpressAllErrorMessages = true;
    Run();
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_NE(Log().find(LoadResString(19005)), std::string::npos);
    EXPECT_EQ(Statistic("TimesRun"), "");
}

// The Office hand-over and the Word conversion are not part of this build: such a report ends
// with the message of the missing component, records nothing, and leaves what its Part says.
TEST_F(RunQueryReportTest, OfficeTargetsEndWithTheMissingComponentsMessage) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.bSurpressAllErrorMessages = true;
    // The delimiter for the Access data depends on this registry value. The cases in the table
    // expect commas, and the last part of the test changes the value to get tabs.
    SaveRegValueText(g, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Text", "Format", "CSVDelimited");
    // Headings always for Excel; the spreadsheet and database targets get layout 2 and sheets.
    const struct {
        int app;
        int message;
        bool dataFileKept;
        // This is the end of the ExportEx call as the call log prints it, so the checks do not
        // depend on the handle and the file name in front.
        const char* arguments;
    } cases[] = {{34, 41013, false, ", 1, True, 0, \"\", \",\", \"\"\", 2, True, True, True, True, 1255, False)"},
                 {36, 41013, false, ", 0, True, 0, \"\", \",\", \"\"\", 2, True, True, True, True, 1255, False)"},
                 // A stopped Word conversion leaves no intermediate data file behind either.
                 {32, 30162, false, ", 0, True, 0, \"\", \",\", \"\"\", 1, True, True, False, False, 1255, False)"}};
    // The box is off so that a forced heading shows: the first flag is 1 for case 34 and 0 for the
    // two others.
    dialog.chkColumnHeaders.SetValue(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        // The folder, the error log and the product's scripts and calls are all cleared for each
        // case, so that a message or file left by the one before cannot satisfy a check. The call
        // log is switched on again after the reset.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        std::filesystem::remove(ErrorLogPath(g));
        product_testing::ResetTestFacilities();
        product_testing::EnableCallLog(true);
        dialog.CmbOutput.SetText(LoadResString(c.app));
        Run();
        const auto log = Calls();
        EXPECT_TRUE(History().empty());
        EXPECT_EQ(Statistic("TimesRun"), "");
        EXPECT_NE(Log().find(LoadResString(c.message)), std::string::npos) << Log();
        EXPECT_EQ(OutputFiles().size(), c.dataFileKept ? 1u : 0u);
        // Searching backwards from position 0 can match only at the start, so this finds the entry
        // whose call is ExportEx itself.
        const auto exportCall = std::find_if(log.begin(), log.end(), [](const std::string& call) { return call.rfind("ExportEx(", 0) == 0; });
        ASSERT_NE(exportCall, log.end());
        EXPECT_NE(exportCall->find(c.arguments), std::string::npos) << *exportCall;
        // Counting starts at the export, so a rollback made earlier in the run does not satisfy
        // this check.
        EXPECT_GE(CountCalls(log, "rollback", static_cast<std::size_t>(exportCall - log.begin())), 1);
    }
    // Without the text driver's comma format, Access data goes tab-delimited.
    SaveRegValueText(g, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Text", "Format", "TabDelimited");
    product_testing::ResetTestFacilities();
    product_testing::EnableCallLog(true);
    dialog.CmbOutput.SetText(LoadResString(36));
    Run();
    bool tab = false;
    for (const auto& call : Calls()) tab = tab || (call.rfind("ExportEx(", 0) == 0 && call.find("\"\t\"") != std::string::npos);
    EXPECT_TRUE(tab);
}

TEST_F(RunQueryReportTest, MailThatCannotBeSentIsNamedInTheCompletionText) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.chkSendEmailUI.SetValue(1);
    dialog.bSurpressAllErrorMessages = true;
    Run();
    // The report itself succeeded and is recorded in the history, so mail that fails does not turn
    // the run into a failure.
    EXPECT_EQ(History().size(), 1u);
    const std::string expected = LoadResString(40005) + " " + kMailObjectNotCreated;
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
    EXPECT_TRUE(host.MessageBoxes().empty());
    // A scheduled run mails only when the report asks for mail after scheduled runs.
    std::filesystem::remove(ErrorLogPath(g));
    g.bScheduledRun = true;
    Run();
    EXPECT_EQ(Log().find(expected), std::string::npos);
}

// These tests run a statement that adds one note from two variables. The result is read from the
// NOTES table through another session, and no output file is expected.
class StatementRunTest : public RunQueryReportTest {
protected:
    void SetUp() override {
        // The base has to be set up first, and the object and variables are then set for the
        // statement.
        RunQueryReportTest::SetUp();
        g.sCurrentObject = "Q.ADD_NOTE";
        g.bQueryHasVariables = true;
        g.PromptedVariables = {{"&CUST", "7", ""}, {"&TEXT", "called back", ""}};
    }
    // The headings are always the first row, so a size of 1 means that no note was stored and 2
    // means that there is one.
    Rows Notes() { return Expected("SELECT CUST_ID, TEXT FROM NOTES"); }
};

TEST_F(StatementRunTest, ConfirmedStatementIsExecutedAndCommitted) {
    host.AnswerMessageBox(vbOK);
    Run();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(7900));
    // The low three bits of the box style hold the set of buttons. The mask drops the bits for the
    // icon and the default button, which this test leaves open.
    EXPECT_EQ(host.MessageBoxes()[0].Buttons & 7, vbOKCancel);
    ExpectSameRows(Notes(), Rows{{"CUST_ID", "TEXT"}, {"7", "called back"}});
    EXPECT_EQ(Statistic("TimesRun"), "1");
    EXPECT_TRUE(History().empty()); // a statement leaves no history and no file
    EXPECT_TRUE(OutputFiles().empty());
    // The values passed are remembered.
    ASSERT_EQ(g.StoredVariables.size(), 2u);
    // The second index picks the value: row 1 is &TEXT, and its value is the text passed.
    EXPECT_EQ(g.StoredVariables[1][1], "called back");
}

TEST_F(StatementRunTest, CancelledConfirmationRollsTheStatementBack) {
    host.AnswerMessageBox(vbCancel);
    product_testing::EnableCallLog(true);
    Run();
    // The log has to be taken before Notes(), whose own session also closes a query and rolls
    // back. Taken later, the count of Close would no longer be 1.
    const auto log = product_testing::CallLog("SAMPLE");
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Statistic("TimesRun"), "");
    EXPECT_EQ(CountCalls(log, "commit"), 0);
    EXPECT_EQ(CountCalls(log, "Close"), 1);
    EXPECT_GE(CountCalls(log, "rollback"), 1);
}

TEST_F(StatementRunTest, NoRunWithoutMessagesWaitsAtTheConfirmation) {
    // A scheduled stack member with messages suppressed commits without asking.
    g.bScheduledRun = true;
    dialog.bSurpressMessages = true;
    Run();
    EXPECT_TRUE(host.MessageBoxes().empty());
    // Headings and the one note just committed. The refused run below has to leave this at 2,
    // since a second commit would make it 3.
    EXPECT_EQ(Notes().size(), 2u);

    // A scheduled run that shows messages would wait at the box for nobody: refused, and the log
    // says it was undone and what to tick, never that it ran.
    std::filesystem::remove(ErrorLogPath(g));
    g.bScheduledRun = true;
    dialog.bSurpressMessages = false;
    Run();
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(Notes().size(), 2u);
    const std::string log = Log();
    const std::size_t undone = log.find(LoadResString(40021));
    EXPECT_NE(undone, std::string::npos) << log;
    // The search starts where the first message was found, so the advice must come after it. If
    // that message is missing the search starts at 0, and the failure then reports on the advice
    // itself.
    EXPECT_NE(log.find(LoadResString(41232), undone == std::string::npos ? 0 : undone), std::string::npos) << log;
    EXPECT_EQ(log.find(LoadResString(7900)), std::string::npos) << log;
}

// Suppressed messages skip the question only together with a scheduled run. Here someone is
// present, so the box still appears and its answer decides.
TEST_F(StatementRunTest, SingleRunWithoutMessagesStillAsksAndCommits) {
    dialog.bSurpressMessages = true;
    host.AnswerMessageBox(vbOK);
    Run();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(7900));
    ExpectSameRows(Notes(), Rows{{"CUST_ID", "TEXT"}, {"7", "called back"}});
    EXPECT_EQ(Log().find(LoadResString(40021)), std::string::npos);
}

TEST_F(StatementRunTest, FailedCommitIsNoSuccess) {
    // The user has confirmed, and only the commit returns -1. The note must be absent and the run
    // uncounted, with the same message as a failed Execute and the product's own reason beside it.
    product_testing::ScriptFailure("SAMPLE", {"commit", 1, -1, 1099, 1, "the log is full"});
    dialog.bSurpressAllErrorMessages = true;
    host.AnswerMessageBox(vbOK);
    Run();
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Statistic("TimesRun"), "");
    const std::string log = Log();
    EXPECT_NE(log.find(LoadResString(19002)), std::string::npos);
    EXPECT_NE(log.find("the log is full"), std::string::npos);
}

// What each failing product call leaves behind: the message, the query closed, the work rolled
// back, no statistics and no history, and the data file kept or deleted.
TEST_F(RunQueryReportTest, EveryFailingProductCallEndsClosedAndRolledBack) {
    struct Case {
        const char* member;
        const char* object;
        int message;
        bool dataFileKept;
    };
    const Case cases[] = {
        {"InitializeQuery", "Q.SALES_BY_CATEGORY", 19000, false},
        {"SetVariable", "Q.CUSTOMERS_IN_CITY", 19012, false},
        {"Open", "Q.SALES_BY_CATEGORY", 19003, false},
        {"CompleteQuery", "Q.SALES_BY_CATEGORY", 19004, false},
        {"ExportEx", "Q.SALES_BY_CATEGORY", 19007, true},
        {"Execute", "Q.ADD_NOTE", 19002, false},
    };
    dialog.bSurpressAllErrorMessages = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        std::filesystem::remove(ErrorLogPath(g));
        g.sCurrentObject = c.object;
        // Only the sales query has no variables. For the other two objects the values have to be
        // ready, or the run would not get as far as the call that is to fail.
        g.bQueryHasVariables = std::string(c.object) != "Q.SALES_BY_CATEGORY";
        g.PromptedVariables = {{"&CITY", "Haifa", ""}};
        if (std::string(c.object) == "Q.ADD_NOTE") g.PromptedVariables = {{"&CUST", "1", ""}, {"&TEXT", "x", ""}};
        product_testing::ResetTestFacilities();
        product_testing::EnableCallLog(true);
        // The failure is scripted after the reset, which would otherwise be able to clear it
        // again.
        product_testing::ScriptFailure("SAMPLE", {c.member, 1, -1, 1099, 1, std::string("scripted ") + c.member});
        Run();
        const auto log = product_testing::CallLog("SAMPLE");
        // The bracket belongs to the search, so a call whose name merely begins with the same
        // letters is not taken for the failing one.
        const auto failed = std::find_if(log.begin(), log.end(),
                                         [&](const std::string& call) { return call.rfind(std::string(c.member) + "(", 0) == 0; });
        ASSERT_NE(failed, log.end());
        // The index is one past the failed call, so that only a Close and a rollback made in
        // answer to the failure are counted.
        const std::size_t after = static_cast<std::size_t>(failed - log.begin()) + 1;
        EXPECT_GE(CountCalls(log, "Close", after), 1);
        EXPECT_GE(CountCalls(log, "rollback", after), 1);
        EXPECT_EQ(CountCalls(log, "commit"), 0);
        const std::string text = Log();
        EXPECT_NE(text.find(LoadResString(c.message)), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("scripted ") + c.member), std::string::npos) << text;
        EXPECT_TRUE(History().empty());
        EXPECT_EQ(Statistic("TimesRun"), "");
        // Only the failed export leaves its file in the folder. The calls before it fail without
        // one, and a statement writes none.
        EXPECT_EQ(OutputFiles().size(), c.dataFileKept ? 1u : 0u);
        // In the Execute case this also shows that the confirmation is not asked for once the
        // statement has failed.
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
}

TEST_F(RunQueryReportTest, CancelledRequestCountsAsFailure) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.bSurpressAllErrorMessages = true;
    product_testing::EnableCallLog(true);
    // The cancel arrives just before CompleteQuery, so the run ends with that call's message, the
    // same one as when the call fails by itself.
    product_testing::CancelBeforeCall("SAMPLE", "CompleteQuery");
    Run();
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_NE(Log().find(LoadResString(19004)), std::string::npos);
    EXPECT_GE(CountCalls(product_testing::CallLog("SAMPLE"), "rollback"), 1);
}

// The probe needs a thread of its own. A mutex can be taken again by the thread that already holds
// it, so a wait on the test's thread would succeed even if the run had left it locked.
bool MutexIsFree(const char* name) {
    bool free = false;
    std::thread probe([&] {
        HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name);
        // A named mutex goes away with its last handle, so a name that cannot be opened counts as
        // free.
        if (h == nullptr) {
            free = true;
            return;
        }
        // A timeout of 0 only asks for the state and does not block the test when the mutex is
        // held.
        const DWORD wait = WaitForSingleObject(h, 0);
        // An abandoned mutex is also given to the waiting thread, so both results mean that the
        // probe owns it now and must release it before closing the handle.
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free) ReleaseMutex(h);
        CloseHandle(h);
    });
    // The join comes before the result is read, as the thread writes to this local variable.
    probe.join();
    return free;
}

TEST_F(RunQueryReportTest, NamingMutexIsReleasedWhenNamingFails) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    // The folder does not exist, so the run fails while it looks for a file name, at a point where
    // the naming mutex matters.
    dialog.txtTempDir(0).SetText((machine_.Path() / "no such folder").string() + "/");
    dialog.bSurpressAllErrorMessages = true;
    product_testing::EnableCallLog(true);
    Run();
    EXPECT_TRUE(MutexIsFree("UniqueFileName"));
    EXPECT_TRUE(History().empty());
    const std::string text = Log();
    // The logged message has its placeholder filled in, so only the fixed text in front of %1 can
    // be compared.
    const std::string head = LoadResString(41045).substr(0, LoadResString(41045).find("%1"));
    EXPECT_NE(text.find(head), std::string::npos) << text;
    EXPECT_GE(CountCalls(product_testing::CallLog("SAMPLE"), "rollback"), 1);
}

TEST_F(RunQueryReportTest, HistoryMutexIsReleasedWhenTheEntryCannotBeWritten) {
    // The failure covers this one call and is switched off straight after it, so the second entry
    // below can be written.
    vyk::registry::SetWriteFailure(ERROR_ACCESS_DENIED);
    AddRunHistoryEntry(g, "Sample report", LoadResString(31), (out / "x.txt").string(), "VykPortal");
    vyk::registry::SetWriteFailure(0);
    EXPECT_TRUE(MutexIsFree("VykPortal"));
    EXPECT_TRUE(History().empty());
    // The next entry is written as usual.
    AddRunHistoryEntry(g, "Sample report", LoadResString(31), (out / "x.txt").string(), "VykPortal");
    EXPECT_EQ(History().size(), 1u);
}

TEST_F(RunQueryReportTest, InvalidTableNameIsRefusedBeforeTheProduct) {
    dialog.SQLQuery = "SELECT * FROM PRODUCTS; DELETE FROM PRODUCTS";
    dialog.bSurpressAllErrorMessages = true;
    product_testing::EnableCallLog(true);
    Run();
    // The log is read before Expected() below, which makes an InitializeQuery call of its own. A
    // count of 0 shows that the text was refused before it reached the product.
    EXPECT_EQ(CountCalls(product_testing::CallLog("SAMPLE"), "InitializeQuery"), 0);
    EXPECT_NE(Log().find(LoadResString(19000)), std::string::npos);
    EXPECT_NE(Log().find(LoadResString(41142)), std::string::npos) << Log();
    // Row 0 is the heading, so the count stands in row 1. All 60 products are still there, so the
    // second statement was not carried out.
    EXPECT_EQ(Expected("SELECT COUNT(*) FROM PRODUCTS")[1][0], "60");
}

TEST_F(RunQueryReportTest, NegativeHandleOfAnyValueIsAFailure) {
    g.sCurrentObject = "Q.SALES_BY_CATEGORY";
    dialog.bSurpressAllErrorMessages = true;
    // The third value is returned in place of a handle. With -7 instead of the -1 used elsewhere,
    // a run that compares with -1 alone would go on and call Open.
    product_testing::ScriptFailure("SAMPLE", {"InitializeQuery", 1, -7, 1099, 1, "refused"});
    product_testing::EnableCallLog(true);
    Run();
    const auto log = product_testing::CallLog("SAMPLE");
    EXPECT_EQ(CountCalls(log, "Open"), 0);
    EXPECT_EQ(CountCalls(log, "GetQueryVerb"), 0);
    EXPECT_NE(Log().find("refused"), std::string::npos);
}

// --- Runs in several processes ------------------------------------------------------------------

class RunInProcessesTest : public RunQueryReportTest {
protected:
    // Starts `n` copies that wait for the semaphore "RunTestStart" and then each run the sample
    // table report into the output folder; waits for all of them.
    void RunCopies(int n) {
        // The semaphore starts at 0, so each copy blocks until it is released. Its upper limit of
        // 100 is also the largest number of copies this can start at once.
        HANDLE start = CreateSemaphoreA(nullptr, 0, 100, "RunTestStart");
        ASSERT_NE(start, nullptr);
        const std::string helper = (vyktest::BuildDir() / "bin" / "vykbv_run_report").string();
        std::vector<PROCESS_INFORMATION> children;
        for (int i = 0; i < n; ++i) {
            std::string line = vyk::cmdline::Build({helper, machine_.Path().string(), out.string() + "/"});
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info{};
            ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                       &info));
            children.push_back(info);
        }
        // All n permits are given in one call so that the copies reach the naming step close
        // together. A copy that is slow to start still finds its permit, since the count is kept
        // until it is taken.
        ASSERT_TRUE(ReleaseSemaphore(start, n, nullptr));
        for (auto& child : children) {
            // Each copy gets up to four minutes. A copy that takes longer fails the check, and the
            // loop goes on with the next one.
            EXPECT_EQ(WaitForSingleObject(child.hProcess, 240000), static_cast<DWORD>(WAIT_OBJECT_0));
            // The code starts as a failure, so it cannot pass for success if the exit code is not
            // delivered.
            DWORD code = 1;
            GetExitCodeProcess(child.hProcess, &code);
            EXPECT_EQ(code, 0u);
            CloseHandle(child.hProcess);
            if (child.hThread != nullptr) CloseHandle(child.hThread);
        }
        CloseHandle(start);
    }
};

// Both copies look for a free name in the same folder at the same moment. If they chose alike
// there would be one file and two equal locations, so the locations, the contents and the number
// of files are all checked.
TEST_F(RunInProcessesTest, TwoCopiesNamingAtOnceGetTwoFiles) {
    RunCopies(2);
    const auto history = History();
    ASSERT_EQ(history.size(), 2u) << Log();
    EXPECT_NE(history[0].Location, history[1].Location);
    const Rows expected = Expected("SELECT * FROM PRODUCTS");
    for (const auto& entry : history) ExpectSameRows(ParseDelimited(ReadFile(entry.Location)), expected);
    EXPECT_EQ(OutputFiles().size(), 2u);
}

TEST_F(RunInProcessesTest, TwentyCopiesLeaveTwentyHistoryEntries) {
    RunCopies(20);
    const auto history = History();
    EXPECT_EQ(history.size(), 20u) << Log();
    // A set keeps equal paths once, so its size shows that no two of the twenty entries name the
    // same file.
    std::set<std::string> locations;
    for (const auto& entry : history) locations.insert(entry.Location);
    EXPECT_EQ(locations.size(), 20u);
    // Only the presence of a count is checked here, not its value.
    EXPECT_EQ(Statistic("TimesRun").empty(), false);
}

} // namespace
} // namespace vykbv
