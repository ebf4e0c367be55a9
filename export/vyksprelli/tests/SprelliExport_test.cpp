// Tests of the Sprelli export object against the Sprelli stand-in: the plain import and the report
// layouts of grouping kinds 1 and 2, read back from the saved document by python3-odf.
#include "platform/office/tests/standin_fixture.h"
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
    std::string Run(const Ref& x) {
        const bool ok = CBool(x.Call("VykSprelliExecute"));
        const std::string text = CStr(x.Get("ErrorMessage"));
        EXPECT_EQ(ok, text.empty()) << text;
        return ok ? std::string() : text;
    }
    std::string Dump() {
        if (!HavePythonModule("odf")) return ADD_FAILURE() << "python3-odf is missing", std::string();
        auto r = Python(kDump, {document.string()});
        EXPECT_TRUE(r.ok) << r.out;
        return r.out;
    }
    static bool Has(const std::string& dump, const std::string& line) {
        return ("\n" + dump).find("\n" + line + "\n") != std::string::npos;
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

TEST_F(SprelliExport, OneLevelLayoutTotalsEachCategory) {
    Ref x = NewExport();
    x.Let("sCharting", "1,0,0,0,0,0,3,-1");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // GARDEN (Hose 30, Rake 5) sorted first, its break row, then TOOLS and the grand total.
    EXPECT_TRUE(Has(d, "cell SALES A2 GARDEN")) << d;
    // The stand-in keeps Sprelli's break formulas without a computed value.
    EXPECT_TRUE(Has(d, "cell SALES D4  of:=SUBTOTAL([$'SALES'.D3:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E4 סיכום בינויים של סכום")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D7  of:=SUBTOTAL([$'SALES'.D6:$'SALES'.D5])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D8  of:=GRANDTOTAL([$'SALES'.D7:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E8 סיכום כולל של סכום ")) << d;
    EXPECT_NE(d.find("group SALES"), std::string::npos) << d;
}

TEST_F(SprelliExport, TwoLevelLayoutNestsRegionBreaksInCategoryBreaks) {
    Ref x = NewExport();
    x.Let("sCharting", "2,0,0,0,0,0,2,3");
    ASSERT_EQ(Run(x), "");
    const std::string d = Dump();
    // GARDEN East 5, inner break; GARDEN West 30, inner break; the GARDEN break of 35.
    EXPECT_TRUE(Has(d, "cell SALES D3  of:=SUBTOTAL([$'SALES'.D2:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D5  of:=SUBTOTAL([$'SALES'.D4:$'SALES'.D4])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES D6  of:=GRANDTOTAL([$'SALES'.D5:$'SALES'.D2])")) << d;
    EXPECT_TRUE(Has(d, "cell SALES E6 סיכום הקבצה סכום")) << d;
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

TEST_F(SprelliExport, ChartIsRefusedAsNotAvailable) {
    Ref x = NewExport();
    x.Let("sCharting", "0,0,1,7,0,0,3,-1");
    EXPECT_EQ(Run(x), "התרשימים של ייצוא Sprelli אינם זמינים בגרסה זו.");
}

} // namespace
} // namespace vyk::office
