// Tests of the Sprelli export object against the Sprelli stand-in: the plain import and the report
// layouts of grouping kinds 1 and 2, read back from the saved document by python3-odf.
#include "platform/office/tests/standin_fixture.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

const std::string kSales =
    "Category,Product,Region,Amount\r\n"
    "TOOLS,Hammer,East,12\r\n"
    "GARDEN,Hose,West,30\r\n"
    "TOOLS,Saw,West,8\r\n"
    "GARDEN,Rake,East,5\r\n";

constexpr const char* kDump = R"(import sys
from odf.opendocument import load
from odf import table
from odf.namespaces import TABLENS, OFFICENS
d = load(sys.argv[1])
for t in d.spreadsheet.getElementsByType(table.Table):
    name = t.getAttrNS(TABLENS, 'name')
    for r, row in enumerate(t.getElementsByType(table.TableRow)):
        for c, cell in enumerate(row.getElementsByType(table.TableCell)):
            kind = cell.getAttrNS(OFFICENS, 'value-type')
            if not kind and not cell.getAttrNS(TABLENS, 'formula'):
                continue
            value = cell.getAttrNS(OFFICENS, 'value') if kind == 'float' else str(cell)
            line = 'cell %s %s%d %s' % (name, chr(65 + c), r + 1, value)
            if cell.getAttrNS(TABLENS, 'formula'):
                line += ' ' + cell.getAttrNS(TABLENS, 'formula')
            print(line)
    for g in t.getElementsByType(table.TableRowGroup):
        print('group', name, g.getAttrNS(TABLENS, 'display'), len(g.getElementsByType(table.TableRow)))
)";

class SprelliExport : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        Register(SPRELLI_SERVER_LIBRARY);
        Register(VYKSPRELLI_SERVER_LIBRARY);
        results = Write("sales.txt", kSales);
        document = File("out.spr");
    }
    Ref NewExport() {
        Ref x = vyk::com::CreateObject("VykSprelli.TarvSprelli");
        x.Let("Document", document.string());
        x.Let("WorkSheetName", "SALES");
        x.Let("ImportRange", "A1");
        x.Let("QueryResults", results.string());
        x.Let("SaveFile", true);
        x.Let("ColumnCount", static_cast<std::int16_t>(4));
        x.Let("RowCount", static_cast<std::int32_t>(4));
        return x;
    }
    std::string Run(const Ref& x) { return RunExport(x, "VykSprelliExecute"); }
    std::string Dump() {
        if (!HavePythonModule("odf")) return ADD_FAILURE() << "python3-odf is missing", std::string();
        auto r = Python(kDump, {document.string()});
        EXPECT_TRUE(r.ok) << r.out;
        return r.out;
    }
    fs::path results, document;
};

TEST_F(SprelliExport, RowsLandOnTheNamedSheetAndSprelliIsQuit) {
    Ref x = NewExport();
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    EXPECT_TRUE(Has(d, "cell SALES A1 Category")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D2 12")) << d;
    EXPECT_TRUE(Has(d, "cell SALES A5 GARDEN")) << d;
    EXPECT_EQ(FindWindowA("SprelliPopup", nullptr), nullptr);
}

// The show step on this desktop: the document view maximised and not topmost, and the document
// the run saved handed to the desktop's opener; one shown without saving goes as a copy.
TEST_F(SprelliExport, AShownResultGoesToTheDesktopsOpener) {
    vyk::shell::Recorder shell;
    Ref x = NewExport();
    x.Let("ViewSprelli", true);
    ASSERT_EQ(Run(x), "");
    const HWND view = FindWindowA("SprelliDocView", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsZoomed(view));
    EXPECT_FALSE(vyk::windows::IsTopmost(view));
    auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(fs::path(calls[0].file), fs::absolute(document).lexically_normal());
    EXPECT_EQ(calls[0].showCommand, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Has(Dump(), "cell SALES A1 Category"));

    const std::string before = Dump();
    Ref again = NewExport();
    again.Let("SaveFile", false);
    again.Let("ViewSprelli", true);
    again.Let("ImportRange", "F1");
    ASSERT_EQ(Run(again), "");
    calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const fs::path copy = calls[1].file;
    EXPECT_NE(copy, fs::absolute(document).lexically_normal());
    EXPECT_EQ(Dump(), before);
    const fs::path kept = document;
    document = copy;
    EXPECT_TRUE(Has(Dump(), "cell SALES F1 Category")) << Dump();
    document = kept;
}

TEST_F(SprelliExport, OneLevelLayoutTotalsEachCategory) {
    Ref x = NewExport();
    x.Let("sCharting", "1,0,0,0,0,0,3,-1");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // GARDEN (Hose 30, Rake 5) sorted first, its break row, then TOOLS and the grand total.
    EXPECT_TRUE(Has(d, "cell SALES A2 GARDEN")) << d;
    // Sprelli's break totals as formulas another spreadsheet program computes, with their values:
    // the grand total over the detail rows, the break rows left out.
    EXPECT_TRUE(Has(d, "cell SALES D4 35 of:=SUBTOTAL(9;[$'SALES'.D2:$'SALES'.D3])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E4 סיכום בינויים של סכום")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D7 20 of:=SUBTOTAL(9;[$'SALES'.D5:$'SALES'.D6])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D8 55 of:=SUBTOTAL(9;[$'SALES'.D2:$'SALES'.D7])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E8 סיכום כולל של סכום ")) << d;
    EXPECT_NE(d.find("group SALES"), std::string::npos) << d;
}

TEST_F(SprelliExport, TwoLevelLayoutNestsRegionBreaksInCategoryBreaks) {
    Ref x = NewExport();
    x.Let("sCharting", "2,0,0,0,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // GARDEN East 5, inner break; GARDEN West 30, inner break; the GARDEN break of 35.
    EXPECT_TRUE(Has(d, "cell SALES D3 5 of:=SUBTOTAL(9;[$'SALES'.D2:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D5 30 of:=SUBTOTAL(9;[$'SALES'.D4:$'SALES'.D4])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6 35 of:=SUBTOTAL(9;[$'SALES'.D2:$'SALES'.D5])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E6 סיכום הקבצה סכום")) << d;
}

TEST_F(SprelliExport, CountedBreaksCountTheDetailRowsAtEveryLevel) {
    Ref x = NewExport();
    x.Let("sCharting", "2,1,0,0,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // One row in each region of a category, two in a category, four in all: the outer breaks and
    // the grand total count the detail rows, not the counts of the breaks inside them.
    EXPECT_TRUE(Has(d, "cell SALES D3 1 of:=SUBTOTAL(3;[$'SALES'.D2:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6 2 of:=SUBTOTAL(3;[$'SALES'.D2:$'SALES'.D5])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D11 2 of:=SUBTOTAL(3;[$'SALES'.D7:$'SALES'.D10])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D12 4 of:=SUBTOTAL(3;[$'SALES'.D2:$'SALES'.D11])")) << d;
}

TEST_F(SprelliExport, SummarySheetCrossTabulatesAmountsByCategoryAndRegion) {
    Ref x = NewExport();
    x.Let("sCharting", "3,0,0,0,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // Categories down, regions across, sums of the amount, then Sprelli's own totals.
    for (const char* line : {"A1 Sum מתוך Amount ", "A2 Category", "B1 Region", "B2 East", "C2 West", "D2 סך הכל", "A3 GARDEN",
                             "A4 TOOLS", "A5 סך הכל", "B3 5", "C3 30", "B4 12", "C4 8"})
        EXPECT_NE(d.find(std::string(" ") + line + "\n"), std::string::npos) << line << "\n" << d;
    for (const char* line : {"D3 35 of:=SUM([.B3:.C3])", "B5 17 of:=SUM([.B3:.B4])", "D5 55 of:=SUM([.B5:.C5])"})
        EXPECT_NE(d.find(std::string(" ") + line + "\n"), std::string::npos) << line << "\n" << d;
}

// Each chart of the saved document: where its frame stands (sheet, 1-based column and row of its
// top-left corner, by the widths of the columns the file gives), its class, title, legend,
// categories and series.
constexpr const char* kCharts = R"(import sys
from odf.opendocument import load
from odf import table, draw, chart, text, style
from odf.namespaces import TABLENS, CHARTNS, SVGNS, XLINKNS, STYLENS
d = load(sys.argv[1])
widths = {}
for st in d.automaticstyles.getElementsByType(style.Style):
    for p in st.getElementsByType(style.TableColumnProperties):
        widths[st.getAttrNS(STYLENS, 'name')] = float(p.getAttrNS(STYLENS, 'column-width')[:-2])
where = {}
for t in d.spreadsheet.getElementsByType(table.Table):
    cols = [widths.get(c.getAttrNS(TABLENS, 'style-name'), 0.889) for c in t.getElementsByType(table.TableColumn)]
    for f in t.getElementsByType(draw.Frame):
        x = float(f.getAttrNS(SVGNS, 'x')[:-2])
        y = float(f.getAttrNS(SVGNS, 'y')[:-2])
        col, left = 1, 0.0
        while left + 0.001 < x:
            left += cols[col - 1] if col <= len(cols) else 0.889
            col += 1
        href = f.getElementsByType(draw.Object)[0].getAttrNS(XLINKNS, 'href').lstrip('./')
        where[href] = '%s %d %d' % (t.getAttrNS(TABLENS, 'name'), col if abs(left - x) < 0.01 else -col, round(y / 0.178) + 1)
for child in d.childobjects:
    c = child.getElementsByType(chart.Chart)[0]
    k = child.getElementsByType(chart.Categories)
    print('at', where.get(child.folder.lstrip('./'), '?'), c.getAttrNS(CHARTNS, 'class'),
          'legend' if child.getElementsByType(chart.Legend) else 'nolegend',
          k[0].getAttrNS(TABLENS, 'cell-range-address') if k else '-', str(child.getElementsByType(chart.Title)[0]))
    for s in child.getElementsByType(chart.Series):
        print(' series', s.getAttrNS(CHARTNS, 'values-cell-range-address'), s.getAttrNS(CHARTNS, 'label-cell-address') or '-')
)";

TEST_F(SprelliExport, ChartsOfTheResultAndOfTheSummarySheet) {
    const struct {
        const char* charting;
        std::vector<std::string> lines;  // the chart as kCharts prints it, {S} the summary sheet
    } cases[] = {
        // No grouping, a pie: Amount's values over Product's labels, with its legend, right of the block.
        {"0,0,1,9,0,3,1,-1",
         {"at SALES 5 1 chart:circle legend 'SALES'.B2:'SALES'.B5 Amount מול Product", " series 'SALES'.D2:'SALES'.D5 'SALES'.D1"}},
        // Any other type has no legend.
        {"0,0,1,7,0,3,0,-1",
         {"at SALES 5 1 chart:bar nolegend 'SALES'.A2:'SALES'.A5 Amount מול Category", " series 'SALES'.D2:'SALES'.D5 'SALES'.D1"}},
        // Four products down, two regions across: the products along the X axis, one pie per region.
        {"3,0,1,9,0,1,2,3",
         {"at {S} 5 1 chart:circle legend '{S}'.A3:'{S}'.A6 Product לפי Sum של Amount לפי Region",
          " series '{S}'.B3:'{S}'.B6 '{S}'.B2", " series '{S}'.C3:'{S}'.C6 '{S}'.C2"}},
        // Two regions down, four products across: the products along the X axis, a series per region.
        {"3,0,1,8,0,2,1,3",
         {"at {S} 7 1 chart:line legend '{S}'.B2:'{S}'.E2 Region לפי Sum של Amount לפי Product",
          " series '{S}'.B3:'{S}'.E3 '{S}'.A3", " series '{S}'.B4:'{S}'.E4 '{S}'.A4"}},
    };
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is missing";
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(document, ec);
        Ref x = NewExport();
        x.Let("sCharting", c.charting);
        ASSERT_EQ(Run(x), "") << c.charting;
        const auto r = Python(kCharts, {document.string()});
        ASSERT_TRUE(r.ok) << r.out;
        // The summary sheet is the one added after SALES.
        const std::string dump = Dump();
        std::string summary;
        for (size_t at = 0; (at = dump.find("cell ", at)) != std::string::npos; at += 5) {
            const std::string name = dump.substr(at + 5, dump.find(' ', at + 5) - at - 5);
            if (name != "SALES") summary = name;
        }
        std::string expected;
        for (std::string line : c.lines) {
            for (size_t at; (at = line.find("{S}")) != std::string::npos;) line.replace(at, 3, summary);
            expected += line + "\n";
        }
        EXPECT_EQ(r.out, expected) << c.charting;
    }
}

// Run again into the document it does not replace, with fewer rows: the document comes out as a
// first run of the shorter result makes it, with no stale row, break, summary sheet or chart.
TEST_F(SprelliExport, ARerunIntoTheSameDocumentWritesItsSheetAndSummaryAfresh) {
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is missing";
    const fs::path all = results;
    const fs::path fewer = Write("fewer.txt", "Category,Product,Region,Amount\r\nTOOLS,Hammer,East,12\r\nGARDEN,Hose,West,30\r\n");
    auto runFrom = [&](const fs::path& from, const std::string& charting, std::int32_t rows) {
        results = from;
        Ref x = NewExport();
        x.Let("sCharting", charting);
        x.Let("RowCount", rows);
        EXPECT_EQ(Run(x), "") << charting;
        return Dump() + Python(kCharts, {document.string()}).out;
    };
    // A chart of the plain result, one-level breaks, a summary sheet with its chart.
    for (const std::string charting : {"0,0,1,7,0,3,0,-1", "1,0,0,0,0,0,3,-1", "3,0,1,8,0,2,1,3"}) {
        std::error_code ec;
        fs::remove(document, ec);
        const std::string first = runFrom(all, charting, 4);
        const std::string again = runFrom(fewer, charting, 2);
        fs::remove(document, ec);
        const std::string fresh = runFrom(fewer, charting, 2);
        EXPECT_NE(first, fresh) << charting;
        EXPECT_EQ(again, fresh) << charting;
    }
}

// Each chart's kind, depth and direction as the saved document gives them to another reader.
constexpr const char* kChartLooks = R"(import sys
from odf.opendocument import load
from odf import chart, style
from odf.namespaces import CHARTNS
d = load(sys.argv[1])
for child in d.childobjects:
    c = child.getElementsByType(chart.Chart)[0]
    p = child.getElementsByType(style.ChartProperties)
    flag = lambda name: bool(p) and p[0].getAttrNS(CHARTNS, name) == 'true'
    print(c.getAttrNS(CHARTNS, 'class'), '3d' if flag('three-dimensional') else 'flat',
          'horizontal' if flag('vertical') else 'upright', 'legend' if child.getElementsByType(chart.Legend) else 'nolegend')
)";

TEST_F(SprelliExport, ChartOfEachTypeHasItsKindDepthAndDirection) {
    // The types 0-4 are the 3-D forms of 5-9; 1 and 6 are the bars drawn sideways.
    const char* const looks[] = {
        "chart:area 3d upright nolegend",   "chart:bar 3d horizontal nolegend", "chart:bar 3d upright nolegend",
        "chart:line 3d upright nolegend",   "chart:circle 3d upright legend",   "chart:area flat upright nolegend",
        "chart:bar flat horizontal nolegend", "chart:bar flat upright nolegend", "chart:line flat upright nolegend",
        "chart:circle flat upright legend",
    };
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is missing";
    for (int type = 0; type <= 9; ++type) {
        std::error_code ec;
        fs::remove(document, ec);
        Ref x = NewExport();
        x.Let("sCharting", "0,0,1," + std::to_string(type) + ",0,3,1,-1");
        ASSERT_EQ(Run(x), "") << type;
        const auto r = Python(kChartLooks, {document.string()});
        ASSERT_TRUE(r.ok) << r.out;
        EXPECT_EQ(r.out, std::string(looks[type]) + "\n") << type;
    }
}

TEST_F(SprelliExport, ChartOnAGroupedReportStandsRightOfItsBreakCaptions) {
    Ref x = NewExport();
    x.Let("sCharting", "1,0,1,9,0,0,3,-1");
    ASSERT_EQ(Run(x), "");
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is missing";
    const auto r = Python(kCharts, {document.string()});
    ASSERT_TRUE(r.ok) << r.out;
    // The block's four columns and the captions' fifth stay clear: one chart, at the sixth, of
    // Amount over the categories of the report's rows.
    EXPECT_EQ(r.out.rfind("at SALES 6 1 chart:circle legend 'SALES'.A2:", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("at ", 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" series 'SALES'.D2:"), std::string::npos) << r.out;
}

TEST_F(SprelliExport, ChartWithoutATypeFailsWithTheChartText) {
    Ref x = NewExport();
    // No chart type chosen (-1): the sheet refuses the empty type word.
    x.Let("sCharting", "0,0,1,-1,0,3,1,-1");
    const std::string text = Run(x);
    EXPECT_EQ(text.rfind("יצירת תרשים מתוצאות השאילתה נכשלה. השגיאה", 0), 0u) << text;
    EXPECT_NE(text.find("Sprelli"), std::string::npos) << text;
}

} // namespace
} // namespace vyk::office
