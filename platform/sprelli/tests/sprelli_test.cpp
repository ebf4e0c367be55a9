// Tests of Sprelli's stand-in through "Sprelli.Workbook", called late bound as the Sprelli export
// and the output dialogs call it, with its documents read back by python3-odf.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/com/dispatch.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/office/zip_package.h"
#include "platform/sprelli/sprelli_document.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

namespace vyk::office::sprelli {
namespace {

namespace fs = std::filesystem;
using vyk::com::Missing;
using vyk::com::Variant;

// A result as the query product writes it: headings, then rows, tab-separated, in the ANSI code
// page ("עיר" is the first heading).
const std::string kResult = "\xF2\xE9\xF8\tQ1\tQ2\r\nWest\t30\t5\r\nEast\t10\t7\r\nNorth\t20\t1\r\n";

class SprelliTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The server has to be registered before a test asks for "Sprelli.Workbook" by name, so
        // this belongs in SetUp and not in Start.
        Register(SPRELLI_SERVER_LIBRARY);
        // Saveas refuses a path whose folder does not exist, as docs/none/x.spr shows further
        // down, so the folder has to be there before a test saves.
        fs::create_directory(File("docs"));
    }
    // The workbook object and its application, as the export holds them.
    Ref Start() { return StandInTest::Start("Sprelli.Workbook"); }
    static Ref App(const Ref& workbook) { return workbook.Get("application"); }
    // The address is resolved in the active document each time. After an OpenDocument or Close the
    // same address reads a cell of another document, so a Ref from an earlier call and a fresh one
    // may differ.
    static Ref Range(const Ref& app, const std::string& address) { return app.Get("ActiveDocument").Get("Ranges", address); }
    // A formula cell gives its formula here, such as "@SUM(C3..C5)", and not its value; values are
    // checked in the saved file or through the model.
    static std::string Contents(const Ref& app, const std::string& address) { return CStr(Range(app, address).Get("Contents")); }
    // A document with the result parsed into sheet A from B2, as the export imports it.
    Ref Imported(const Ref& workbook) {
        Ref app = App(workbook);
        app.Call("NewDocument");
        // The four lines of three fields fill B2..D5, with headings in row 2. "$Windows" names the
        // code page of the bytes: F2 E9 F8 must come back as the UTF-8 D7 A2 D7 99 D7 A8, which
        // the tests compare with.
        Range(app, "A:B2").Call("RangeCombineText", Write("docs/R1.txt", kResult).string(), Missing(), "$Tab", "", "$Windows");
        return app;
    }
};

TEST_F(SprelliTest, RunningWithItsWindowsUntilQuit) {
    // With an empty path GetObject looks for a running instance only, so error 429 here proves
    // that nothing is left running before the test starts its own.
    EXPECT_EQ(RaisedBy([] { vyk::com::GetObject("", "Sprelli.Workbook"); }).Number(), 429);
    // The window classes are settings of the program.
    HKEY key = nullptr;
    // The class name has to be stored before Start, because the windows are looked up right after
    // it and must already carry the configured class.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Sprelli\\Windows", &key), ERROR_SUCCESS);
    const char popup[] = "TestPopup";
    // The size of a REG_SZ value counts its terminating null, and sizeof on the array does too:
    // nine letters and the null make 10 bytes.
    ASSERT_EQ(RegSetValueExA(key, "PopupClass", 0, REG_SZ, reinterpret_cast<const BYTE*>(popup), sizeof popup), ERROR_SUCCESS);
    RegCloseKey(key);

    Ref workbook = Start();
    EXPECT_TRUE(vyk::com::GetObject("", "Sprelli.Workbook") == workbook.Obj());
    HWND main = FindWindowA("SprelliMain", nullptr), view = FindWindowA("SprelliDocView", nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(FindWindowA("TestPopup", nullptr), nullptr);
    // The setting replaces the built-in popup class and does not add a second window under the old
    // name.
    EXPECT_EQ(FindWindowA("SprelliPopup", nullptr), nullptr);
    Ref app = App(workbook);
    app.Call("NewDocument");
    app.Get("ActiveDocWindow").Let("Visible", true);
    app.Let("Visible", true);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_TRUE(IsWindowVisible(view));

    app.Call("Quit");
    // The reference in workbook is still held at this point, so the windows go because of Quit and
    // not because the last caller let go.
    for (const char* cls : {"SprelliMain", "SprelliDocView", "TestPopup"}) EXPECT_EQ(FindWindowA(cls, nullptr), nullptr) << cls;
    EXPECT_EQ(RaisedBy([] { vyk::com::GetObject("", "Sprelli.Workbook"); }).Number(), 429);
    // The held reference outlives the program it points to. Using it gives 462, server
    // unavailable, while asking for a running instance gives 429.
    EXPECT_EQ(RaisedBy([&] { App(workbook); }).Number(), 462);
}

// A Sprelli nobody sees ends with its callers' last reference; one made visible is the person's and
// stays, with its windows, until it is told to quit.
TEST_F(SprelliTest, OnlyAVisibleSprelliOutlivesItsCallers) {
    {
        // The inner block matters: its closing brace drops the only reference, and the checks
        // after it rely on that. A reference kept by the fixture would hold the program open.
        Ref workbook(vyk::com::CreateObject("Sprelli.Workbook")); // not kept by the fixture
        App(workbook).Call("NewDocument");
    }
    EXPECT_EQ(RaisedBy([] { vyk::com::GetObject("", "Sprelli.Workbook"); }).Number(), 429);
    EXPECT_EQ(FindWindowA("SprelliMain", nullptr), nullptr);
    {
        Ref workbook(vyk::com::CreateObject("Sprelli.Workbook")); // not kept by the fixture
        App(workbook).Let("Visible", true);
    }
    // No caller holds a reference any more, so this call succeeds only if visibility alone kept
    // the program running.
    Ref kept(vyk::com::GetObject("", "Sprelli.Workbook"));
    ASSERT_NE(FindWindowA("SprelliMain", nullptr), nullptr);
    // Hidden again, it goes with the reference held here.
    App(kept).Let("Visible", false);
    // Assigning an empty Ref releases the last reference. The order counts: released while still
    // visible, the program would stay, as the block above shows.
    kept = Ref();
    EXPECT_EQ(RaisedBy([] { vyk::com::GetObject("", "Sprelli.Workbook"); }).Number(), 429);
    EXPECT_EQ(FindWindowA("SprelliMain", nullptr), nullptr);
}

TEST_F(SprelliTest, AddressesCountFromZeroAndNameTheirSheet) {
    Ref app = App(Start());
    app.Call("NewDocument");
    Ref doc = app.Get("ActiveDocument");
    doc.Call("NewSheet", "$After", 1, true).Let("SheetName", "Data");
    // A new sheet becomes the current one, and an address without a sheet name means the current
    // sheet. Without this Select, "b3" would resolve to the sheet Data and not to A.
    doc.Get("Sheets", 0).Call("Select");
    // An address as a caller may write it, the zero-based corners it must give, and the one normal
    // form in which its name reads back.
    struct Case {
        const char* address;
        long c1, r1, c2, r2;
        const char* name;
    };
    // B3 is column 1, row 2. Swapped corners are put in order, so D7..B3 equals B3..D7, and the
    // sheet is named once. Columns go on after Z: A to Z are 0 to 25, so AA is 26, and row 10 is
    // 9.
    for (const Case& c : {Case{"A:B3", 1, 2, 1, 2, "A:B3"}, Case{"b3", 1, 2, 1, 2, "A:B3"}, Case{"A:B3..A:D7", 1, 2, 3, 6, "A:B3..D7"},
                          Case{"B3..D7", 1, 2, 3, 6, "A:B3..D7"}, Case{"A:D7..B3", 1, 2, 3, 6, "A:B3..D7"},
                          Case{"data:A1..AA10", 0, 0, 26, 9, "Data:A1..AA10"}}) {
        SCOPED_TRACE(c.address);
        Ref r = doc.Get("Ranges", c.address);
        EXPECT_EQ(CLng(r.Get("startcolumn")), c.c1);
        EXPECT_EQ(CLng(r.Get("startrow")), c.r1);
        EXPECT_EQ(CLng(r.Get("endcolumn")), c.c2);
        EXPECT_EQ(CLng(r.Get("endrow")), c.r2);
        EXPECT_EQ(CStr(r.Get("Name")), c.name);
    }
    // In order: nothing at all, an unknown sheet, a range across two sheets, a column without a
    // row, a row without a column, a missing second corner, row 0 although written rows begin at
    // 1, and a second corner without a row.
    for (const char* bad : {"", "Z:B3", "A:B3..Data:C4", "B", "3", "A:B3..", "A:B0", "A:B3..C"}) {
        SCOPED_TRACE(bad);
        const auto e = RaisedBy([&] { doc.Get("Ranges", bad); });
        EXPECT_EQ(e.Number(), kBadAddress);
        EXPECT_EQ(e.Source(), "Sprelli");
    }
    // The selection reads back as the dialogs read it.
    doc.Get("Ranges", "Data:C2..E9").Call("Select");
    Ref sel = app.Get("ActiveDocument").Get("Selection");
    EXPECT_EQ(CStr(sel.Get("Name")), "Data:C2..E9");
    // Member names are matched without regard to letter case: the dialogs' "StartColumn" and
    // "endRow" reach the same properties as "startcolumn" and "endrow" above.
    EXPECT_EQ(CLng(sel.Get("StartColumn")), 2);
    EXPECT_EQ(CLng(sel.Get("endRow")), 8);
}

TEST_F(SprelliTest, SheetNamesAreCutToFifteenAndAddedSheetsCanGo) {
    Ref app = App(Start());
    app.Call("NewDocument");
    Ref doc = app.Get("ActiveDocument");
    Ref added = doc.Call("NewSheet", "$before", 1, true);
    EXPECT_EQ(CStr(doc.Get("Sheets").Get("Item", 0).Get("Name")), CStr(added.Get("Name")));
    added.Let("SheetName", "Quarterly results 2026");
    // Fifteen characters are kept: nine of "Quarterly", the blank and five of "results". A longer
    // name is cut silently and raises no error.
    EXPECT_EQ(CStr(added.Get("SheetName")), "Quarterly resul");
    // Names are compared without regard to case, so this one collides with the cut name above.
    // Only the renaming fails: the sheet made by NewSheet stays, which is why the count below is
    // 3.
    EXPECT_EQ(RaisedBy([&] { doc.Call("NewSheet", "$After", 1, true).Let("SheetName", "quarterly RESUL"); }).Number(), kBadSheet);
    // A colon separates the sheet from the cell in an address, so a sheet name containing one
    // could not be addressed.
    EXPECT_EQ(RaisedBy([&] { added.Let("SheetName", "a:b"); }).Number(), kBadSheet);
    EXPECT_EQ(CLng(doc.Get("SheetCount")), 3);
    added.Call("DeleteSheet");
    EXPECT_EQ(CLng(doc.Get("SheetCount")), 2);
    // A reference to a deleted sheet stays callable but raises an error; it does not slide over to
    // the sheet that took its place.
    EXPECT_EQ(RaisedBy([&] { added.Get("Name"); }).Number(), kBadSheet);
    doc.Get("Sheets", 0).Call("DeleteSheet");
    // The delete before this one left a single sheet, and a document must keep at least one.
    EXPECT_EQ(RaisedBy([&] { doc.Get("Sheets", 0).Call("DeleteSheet"); }).Number(), kBadSheet);
}

TEST_F(SprelliTest, ResultImportSortAndSmartSumGiveFormulasWithValues) {
    Ref app = Imported(Start());
    EXPECT_EQ(Contents(app, "A:B2"), "\xD7\xA2\xD7\x99\xD7\xA8");
    EXPECT_EQ(CDbl(Range(app, "A:C3").Get("Contents")), 30);
    Ref doc = app.Get("ActiveDocument");
    // Keys and header settings are kept on the document and used by the later Sort of a range, so
    // old keys are cleared first and the settings must come before the Sort.
    doc.Call("SortResetKeys");
    doc.Let("RangeHeaderInSort", true);
    doc.Let("RangeSortHeaderDepth", 1);
    doc.Call("RangeSortDefineKey", 0, doc.Get("Ranges", "A:B2..A:B5"), "$Ascend");
    Range(app, "A:B2..A:D5").Call("Sort");
    EXPECT_EQ(Contents(app, "A:B2"), "\xD7\xA2\xD7\x99\xD7\xA8");
    EXPECT_EQ(Contents(app, "A:B3") + Contents(app, "A:B4") + Contents(app, "A:B5"), "EastNorthWest");
    // Whole rows move with their key: East came in as 10 and 7 in row 4 and now stands in row 3,
    // so D3 holds 7.
    EXPECT_EQ(CDbl(Range(app, "A:D3").Get("Contents")), 7);

    // Totals below and to the right of the data rows.
    Range(app, "A:C3..A:E6").Call("SmartSum");
    // The range given is the data C3..D5 plus one empty row and one empty column, which receive
    // the totals. The corner E6 adds up the totals row, C6..D6, and not the column above it.
    EXPECT_EQ(Contents(app, "A:C6"), "@SUM(C3..C5)");
    EXPECT_EQ(Contents(app, "A:E3"), "@SUM(C3..D3)");
    EXPECT_EQ(Contents(app, "A:E6"), "@SUM(C6..D6)");
    // The summary's MAX: "@" and the word in place of "@SUM".
    Range(app, "A:C6").Let("Contents", "@Max" + Contents(app, "A:C6").substr(4));
    EXPECT_EQ(Contents(app, "A:C6"), "@Max(C3..C5)");

    // A row inserted above the totals moves their references.
    Range(app, "A:B4").Call("InsertRows", "$Full");
    // The new row 4 pushes the totals from row 6 to 7. The range's start, C3, lies above it and
    // stays, while its end moves from C5 to C6, so the new row falls inside the total.
    EXPECT_EQ(Contents(app, "A:C7"), "@Max(C3..C6)");
    EXPECT_EQ(Contents(app, "A:E7"), "@SUM(C7..D7)");
    EXPECT_EQ(Contents(app, "A:B5"), "North");
    EXPECT_EQ(RaisedBy([&] { Range(app, "A:B4").Call("InsertRows", "$Partial"); }).Number(), kBadArgument);
}

TEST_F(SprelliTest, SavedDocumentIsASpreadsheetAnotherProgramReads) {
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is not installed";
    Ref app = Imported(Start());
    Range(app, "A:C3..A:E6").Call("SmartSum");
    Range(app, "A:C6").Let("Contents", "@Max" + Contents(app, "A:C6").substr(4));
    Range(app, "A:B2..A:D2").Get("Font").Let("Bold", true);
    Range(app, "A:B2").Get("Font").Let("DoubleUnderline", true);
    Range(app, "A:B2..A:D2").Get("Background").Get("BackColor").Let("ColorName", "50% gray");
    Ref totals = Range(app, "A:C6..A:E6");
    totals.Let("FormatName", "Comma");
    totals.Let("FormatDecimals", 2);
    totals.Let("IsParenthesized", true);
    // Demoting rows 3 to 5 puts them one outline level down, and showing level 0 folds them away.
    // The file must then hold one row group of three rows with display set to false.
    Range(app, "A:B3..A:D5").Call("DemoteRow");
    app.Get("ActiveDocument").Get("currentsheet").Call("OutlineRowsToLevel", 0);
    Ref doc = app.Get("ActiveDocument");
    Ref summary = doc.Call("NewSheet", "$After", 1, true);
    summary.Let("SheetName", "\xD7\xA1\xD7\x99\xD7\x9B\xD7\x95\xD7\x9D");
    // The sheet just added is the current one, so these addresses without a sheet name write to it
    // and not to sheet A.
    doc.Get("Ranges", "A1").Let("Contents", 2.5);
    doc.Get("Ranges", "A2").Let("Contents", "@A1*4");
    // The chart stands on the new sheet but takes its data from sheet A. The first cell of the
    // range, C2, becomes the series label and C3..C5 its values, as the expected output shows.
    Ref chart = doc.Get("currentsheet").Call("NewChart", 200, 2000, 10200, 7200, doc.Get("Ranges", "A:C2..A:C5"));
    chart.Let("Type", "$Pie");
    chart.Get("XAxis").Get("TickLabels").Get("DataLink").Let("Source", "A:B3..A:B5");
    chart.Get("Title").Get("Lines", 1).Let("text", "Q1 & more");
    const fs::path file = File("docs/Report.spr");
    doc.Call("Saveas", file.string());
    EXPECT_EQ(CStr(app.Get("Documents").Get("Item", 0).Get("Name")), "<<" + file.string() + ">>");

    // The script lists each cell that has a value type, then groups, number formats and charts. It
    // counts cell elements and ignores repeat attributes, so its addresses are right only while
    // the writer puts out empty cells and rows before a value one by one.
    const auto r = Python(R"(import sys
from odf.opendocument import load
from odf import table, style
from odf.namespaces import TABLENS, OFFICENS, FONS
d = load(sys.argv[1])
print(d.mimetype)
backgrounds = {}
for s in d.automaticstyles.getElementsByType(style.Style):
    for p in s.getElementsByType(style.TableCellProperties):
        if p.getAttrNS(FONS, 'background-color'):
            backgrounds[s.getAttrNS(style.STYLENS, 'name')] = p.getAttrNS(FONS, 'background-color')
for t in d.spreadsheet.getElementsByType(table.Table):
    print('sheet', t.getAttrNS(TABLENS, 'name'))
    for r, row in enumerate(t.getElementsByType(table.TableRow)):
        for c, cell in enumerate(row.getElementsByType(table.TableCell)):
            kind = cell.getAttrNS(OFFICENS, 'value-type')
            if not kind:
                continue
            value = cell.getAttrNS(OFFICENS, 'value') if kind == 'float' else str(cell)
            line = '%s%d %s %s' % (chr(65 + c), r + 1, kind, value)
            if cell.getAttrNS(TABLENS, 'formula'):
                line += ' ' + cell.getAttrNS(TABLENS, 'formula')
            if backgrounds.get(cell.getAttrNS(TABLENS, 'style-name')):
                line += ' ' + backgrounds[cell.getAttrNS(TABLENS, 'style-name')]
            print(line)
    for g in t.getElementsByType(table.TableRowGroup):
        print('group', g.getAttrNS(TABLENS, 'display'), len(g.getElementsByType(table.TableRow)))
from odf import number
from odf.namespaces import NUMBERNS
formats = {}
for n in d.automaticstyles.getElementsByType(number.NumberStyle):
    parts = n.getElementsByType(number.Number)
    texts = ''.join(str(t) for t in n.getElementsByType(number.Text))
    formats[n.getAttrNS(style.STYLENS, 'name')] = '%s %s %s' % (parts[0].getAttrNS(NUMBERNS, 'grouping'),
                                                               parts[0].getAttrNS(NUMBERNS, 'decimal-places'), texts)
for s in d.automaticstyles.getElementsByType(style.Style):
    data = s.getAttrNS(style.STYLENS, 'data-style-name')
    if data:
        print('format', formats[data])
from odf import chart
from odf.namespaces import CHARTNS
for child in d.childobjects:
    c = child.getElementsByType(chart.Chart)[0]
    s = child.getElementsByType(chart.Series)[0]
    k = child.getElementsByType(chart.Categories)[0]
    print('chart', c.getAttrNS(CHARTNS, 'class'), s.getAttrNS(CHARTNS, 'values-cell-range-address'),
          s.getAttrNS(CHARTNS, 'label-cell-address'), k.getAttrNS(TABLENS, 'cell-range-address'),
          str(child.getElementsByType(chart.Title)[0]))
)", {file.string()});
    ASSERT_TRUE(r.ok) << r.out;
    // C6 is the maximum of 30, 10 and 20, D6 is 5 + 7 + 1 = 13, and E6 is 30 + 13 = 43. The single
    // format line means that the three totals share one cell style.
    EXPECT_EQ(r.out, "application/vnd.oasis.opendocument.spreadsheet\n"
                     "sheet A\n"
                     "B2 string \xD7\xA2\xD7\x99\xD7\xA8 #808080\nC2 string Q1 #808080\nD2 string Q2 #808080\n"
                     "B3 string West\nC3 float 30\nD3 float 5\nE3 float 35 of:=SUM([.C3:.D3])\n"
                     "B4 string East\nC4 float 10\nD4 float 7\nE4 float 17 of:=SUM([.C4:.D4])\n"
                     "B5 string North\nC5 float 20\nD5 float 1\nE5 float 21 of:=SUM([.C5:.D5])\n"
                     "C6 float 30 of:=MAX([.C3:.C5])\nD6 float 13 of:=SUM([.D3:.D5])\nE6 float 43 of:=SUM([.C6:.D6])\n"
                     "group false 3\n"
                     "sheet \xD7\xA1\xD7\x99\xD7\x9B\xD7\x95\xD7\x9D\n"
                     "A1 float 2.5\nA2 float 10 of:=[.A1]*4\n"
                     "format true 2 ()\n"
                     "chart chart:circle 'A'.C3:'A'.C5 'A'.C2 'A'.B3:'A'.B5 Q1 & more\n");

    // Opened again, the formulas are Sprelli's and keep their values.
    app.Get("ActiveDocument").Call("Close", false);
    app.Call("OpenDocument", file.string());
    EXPECT_EQ(Contents(app, "A:E6"), "@SUM(C6..D6)");
    // The live document kept the spelling "@Max", but the file stores the function as MAX, so the
    // reopened formula reads "@MAX".
    EXPECT_EQ(Contents(app, "A:C6"), "@MAX(C3..C5)");
    // The doubled underline is the model's double underline, and comes back from the file.
    EXPECT_TRUE(CBool(Range(app, "A:B2").Get("Font").Get("DoubleUnderline")));
    EXPECT_FALSE(CBool(Range(app, "A:C2").Get("Font").Get("DoubleUnderline")));
    const auto book = LoadSprelliFile(file.string());
    // The model counts rows and columns from 1, row first: (2, 2) is B2 and (6, 5) is E6, whereas
    // the automation's column and row numbers begin at 0.
    EXPECT_EQ(book->StyleAt(book->SheetAt(0)->StyleOf(2, 2)).underline, -4119);
    EXPECT_EQ(std::get<double>(book->SheetAt(0)->GetValue(6, 5)), 43);
    EXPECT_EQ(std::get<double>(book->SheetAt(1)->GetValue(2, 1)), 10);
}

// A text of several of the pieces the document is written in, with runs of blanks, a tab, a line
// break and markup characters across the pieces' edges, comes back from the saved file as it was,
// read by another program.
TEST_F(SprelliTest, ALongTextIsSavedInPiecesAndReadsBackWhole) {
    if (!HavePythonModule("odf")) GTEST_SKIP() << "python3-odf is not installed";
    // The lengths below are worked out from this size. Should the writer cut its pieces elsewhere,
    // the test could still pass but would no longer try the edges.
    constexpr size_t kPiece = 256 * 1024;
    std::string text = "  lead ";
    text.append(kPiece - 2 - text.size(), 'a');
    // The text is now two bytes short of the first edge, so the five blanks fall two before it and
    // three after. OpenDocument collapses plain runs of blanks, so a run split over two pieces
    // must still be counted whole.
    text += "     b\t<&>\"";
    text.append(2 * kPiece - 1 - text.size(), 'c');
    // The tab is the last byte of the second piece and the line break the first of the third. The
    // fill after it counts bytes, not letters, so the two-byte Hebrew letters do not shift the
    // next edge.
    text += "\t\n  d \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    text.append(3 * kPiece - 1 - text.size(), 'e');
    // The third edge falls between these two blanks, which also end the text, so a trailing run
    // has to survive as well.
    text += "  ";
    Book book("Long");
    auto sheet = book.AddSheet(Sheet::Kind::Worksheet, -1, "A");
    sheet->SetValue(1, 1, text);
    sheet->SetValue(2, 1, 7.5);
    sheet->SetValue(3, 1, std::string("short  text"));
    const fs::path file = File("docs/Long.spr"), read = File("docs/long.txt");
    SaveSprelliFile(book, file.string());
    // The long text comes back through a binary file, so its tab, line break and blanks arrive
    // without any newline translation; only the two short cells are printed.
    const auto r = Python(R"(import sys
from odf.opendocument import load
from odf import table, teletype
from odf.text import P
t = load(sys.argv[1]).spreadsheet.getElementsByType(table.Table)[0]
cells = [row.getElementsByType(table.TableCell)[0] for row in t.getElementsByType(table.TableRow)]
open(sys.argv[2], 'wb').write(teletype.extractText(cells[0].getElementsByType(P)[0]).encode('utf-8'))
print(cells[1].getAttribute('value'), teletype.extractText(cells[2].getElementsByType(P)[0]))
)", {file.string(), read.string()});
    ASSERT_TRUE(r.ok) << r.out;
    EXPECT_EQ(r.out, "7.5 short  text\n");
    std::ifstream in(read, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got.size(), text.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of some 768 KB; the
    // size check before it tells whether something was lost or added.
    EXPECT_TRUE(got == text);
}

TEST_F(SprelliTest, TextOpensAsADocumentAndPastesIntoAnother) {
    Ref workbook = Start();
    Ref app = App(workbook);
    app.Call("NewDocument");
    // OpenDocument takes no delimiter or code page here, so both are set on the application
    // beforehand. RangeCombineText gets them as arguments instead.
    app.Let("TextCodepage", "$Windows");
    app.Let("TextColumnParseOption", "$Tab");
    const fs::path result = Write("docs/R2.txt", kResult);
    app.Call("OpenDocument", result.string(), Missing(), "Text (TXT;PRN;CSV;DAT;OUT;ASC)", Missing(), false, true, true);
    EXPECT_EQ(CLng(app.Get("Documents").Get("Count")), 2);
    EXPECT_EQ(CStr(app.Get("ActiveDocument").Get("Name")), "<<" + result.string() + ">>");
    // The block's extent, walked as the export walks it.
    Ref sheet = app.Get("ActiveDocument").Get("Sheets", "A");
    sheet.Call("MoveCellPointer", "$EndRight", 1);
    sheet.Call("MoveCellPointer", "$EndDown", 1);
    // From A1 the pointer runs to the last filled cell on the right and then down: three columns
    // and four rows, the heading among them, end at C4.
    EXPECT_EQ(CStr(app.Get("ActiveCell").Get("Name")), "A:C4");
    EXPECT_EQ(RaisedBy([&] { sheet.Call("MoveCellPointer", "$sideways", 1); }).Number(), kBadArgument);
    Range(app, "A:A1..A:C4").Call("Select");
    app.Get("Selection").Call("CopyToClipboard");
    // The source is closed before the paste, so the copied block must not depend on its document,
    // and the first document has to become active again.
    app.Get("ActiveDocument").Call("Close", false);
    Range(app, "A:D5").Call("Select");
    app.Get("Selection").Call("Paste");
    EXPECT_EQ(Contents(app, "A:D5"), "\xD7\xA2\xD7\x99\xD7\xA8");
    // The block of three columns and four rows pasted at D5 ends at F8, which holds the source's
    // C4, the 1 of North.
    EXPECT_EQ(CDbl(Range(app, "A:F8").Get("Contents")), 1);
}

TEST_F(SprelliTest, ParseOptionsChooseTheDelimiter) {
    Ref app = App(Start());
    app.Call("NewDocument");
    struct Case {
        const char* option;
        const char* userDefined;
        const char* text;
    };
    // The texts mix delimiters so that a wrong choice shows: "x,y" and a tab before "z", split at
    // the tab, would leave "x,y" in A1. $AutoParse must find the tab in one text and the comma in
    // another, with a semicolon present in both.
    for (const Case& c : {Case{"$Tab", "", "x\ty,z\r\n"}, Case{"$Comma", "", "x,y\tz\r\n"}, Case{"$AutoParse", "", "x\ty;z\r\n"},
                          Case{"$AutoParse", "", "x,y;z\r\n"}, Case{"$UserDefined", ";", "x;y,z\r\n"}}) {
        SCOPED_TRACE(std::string(c.option) + " " + c.text);
        app.Let("TextColumnParseUserDefined", c.userDefined);
        // Cells left by the previous case would otherwise satisfy the checks even if this import
        // wrote nothing.
        Range(app, "A:A1..A:C1").Let("Contents", "");
        Range(app, "A:A1").Call("RangeCombineText", Write("docs/p.txt", c.text).string(), Missing(), c.option, "", "$Windows");
        EXPECT_EQ(Contents(app, "A:A1"), "x");
        // Only the first letter is compared, because the rest of the text after the chosen
        // delimiter may stay in the same cell, as in "y,z".
        EXPECT_EQ(Contents(app, "A:B1").substr(0, 1), "y");
    }
    app.Let("TextColumnParseUserDefined", ";;");
    // The setting itself accepts two characters; the error comes only when an import uses it,
    // since a delimiter must be a single one.
    EXPECT_EQ(RaisedBy([&] { Range(app, "A:A1").Call("RangeCombineText", File("docs/p.txt").string(), Missing(), "$UserDefined"); }).Number(),
              kBadArgument);
    EXPECT_EQ(RaisedBy([&] { Range(app, "A:A1").Call("RangeCombineText", File("docs/p.txt").string(), Missing(), "$Spaces"); }).Number(),
              kBadArgument);
}

TEST_F(SprelliTest, ChartsTakeTheirSettingsAndMoveWithCutAndPaste) {
    Ref app = Imported(Start());
    Ref doc = app.Get("ActiveDocument");
    doc.Get("currentsheet").Call("NewChart", 200, 2000, 10200, 7200, doc.Get("Ranges", "A:C2..A:C5"));
    Ref charts = doc.Get("Charts");
    ASSERT_EQ(CLng(charts.Get("Count")), 1);
    Ref chart = doc.Get("Charts", CLng(charts.Get("Count")) - 1);
    chart.Let("Type", "$Pie");
    chart.Let("Is3D", 1);
    chart.Get("YAxis").Get("Title").Get("DataLink").Let("Source", "A:C2..A:C2");
    chart.Get("Title").Get("Lines", 1).Let("text", "Q1 by city");
    chart.Get("Background").Get("BackColor").Let("ColorName", "parchment");
    chart.Let("EdgeLineWidth", "$ModeratelyThin");
    EXPECT_EQ(CStr(chart.Get("Type")), "$Pie");
    EXPECT_EQ(CLng(chart.Get("Is3D")), 1);
    // A range whose corners are the same cell reads back as that one cell.
    EXPECT_EQ(CStr(chart.Get("YAxis").Get("Title").Get("DataLink").Get("Source")), "A:C2");
    EXPECT_EQ(CStr(doc.Get("Charts", 0).Get("Title").Get("Lines", 1).Get("text")), "Q1 by city");
    for (auto bad : std::vector<std::function<void()>>{[&] { chart.Let("Type", "$Radar"); },
                                                       [&] { chart.Get("Legend").Get("DataLink").Let("Source", "Q:A1"); },
                                                       [&] { chart.Get("Background").Get("BackColor").Let("ColorName", "ultraviolet"); }})
        EXPECT_EQ(RaisedBy(bad).Source(), "Sprelli");
    chart.Call("cut");
    Range(app, "A:G2").Call("Select");
    Range(app, "A:G2").Call("Paste");
    EXPECT_EQ(CLng(doc.Get("Charts").Get("Count")), 1);
    // Pasted at G2, the chart stands there in the saved file, as large as it was made.
    const fs::path file = File("docs/Chart.spr");
    doc.Call("Saveas", file.string());
    std::vector<PackagePart> parts;
    ASSERT_TRUE(ReadPackage(file.string(), parts));
    const auto content = std::find_if(parts.begin(), parts.end(), [](auto& p) { return p.name == "content.xml"; });
    ASSERT_NE(content, parts.end());
    // Its left edge is where column G begins: the widths of A to F as the file gives them, fitted
    // ones included; its top where row 2 begins.
    const std::string& xml = content->bytes;
    // Gives the number right after the first occurrence of a text, or -1 when it is absent. atof
    // stops at the unit, so "0.889in" gives 0.889.
    auto inches = [&](const std::string& after, size_t from) {
        const size_t at = xml.find(after, from);
        return at == std::string::npos ? -1.0 : std::atof(xml.c_str() + at + after.size());
    };
    double left = 0;
    // A column beyond the sheet's last is as wide as the spreadsheet's default.
    for (int c = 1; c <= 6; ++c) {
        const double w = inches("style:name=\"co" + std::to_string(c) + "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"", 0);
        left += w < 0 ? 0.889 : w;
    }
    const size_t frame = xml.find("<draw:frame");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_NEAR(inches("svg:x=\"", frame), left, 0.01);
    // Six columns must come to more than 3 inches, so a near-zero sum cannot match a frame wrongly
    // placed at the left edge.
    EXPECT_GT(left, 6 * 0.5);
    EXPECT_NEAR(inches("svg:y=\"", frame), 0.178, 0.01);
    // NewChart was given left 200 and right 10200 in twips, 1440 to the inch: 10000 twips are
    // about 6.94 inches, and cut and paste must not change that.
    EXPECT_NEAR(inches("svg:width=\"", frame), 10000 / 1440.0, 0.01);
}

TEST_F(SprelliTest, RefusedFilesRaiseSprellisErrorsAndLeaveNoPartialFile) {
    Write("docs/text.spr", "just text");
    // The bytes of a zip signature with no archive behind them get past a check of the first bytes
    // alone. The literal is split because b is a hex digit and would be read as part of \x04.
    Write("docs/broken.spr", std::string("PK\x03\x04") + "broken");
    Write("docs/old.spr", "earlier");
    Ref app = App(Start());
    for (const char* name : {"docs/text.spr", "docs/broken.spr", "docs/missing.spr"}) {
        SCOPED_TRACE(name);
        const auto e = RaisedBy([&] { app.Call("OpenDocument", File(name).string()); });
        EXPECT_EQ(e.Number(), kCannotOpen);
        EXPECT_EQ(e.Source(), "Sprelli");
    }
    // The refused opens must not leave a half-made document behind as the active one.
    EXPECT_EQ(RaisedBy([&] { app.Get("ActiveDocument"); }).Number(), kNoDocument);
    app.Call("NewDocument");
    Ref doc = app.Get("ActiveDocument");
    EXPECT_EQ(RaisedBy([&] { doc.Call("Save"); }).Number(), kCannotSave);  // never named
    // A folder that does not exist, a file used as a folder, a folder as the target itself, and a
    // name with a character that Windows forbids.
    for (const fs::path& target : {File("docs/none/x.spr"), File("docs/text.spr/x.spr"), File("docs"), File("docs/a|b.spr")}) {
        SCOPED_TRACE(target.string());
        EXPECT_EQ(RaisedBy([&] { doc.Call("Saveas", target.string()); }).Number(), kCannotSave);
    }
    testing::ScriptFailure({"Document.Saveas", 1, kCannotSave, "Sprelli", "disk full"});
    EXPECT_EQ(RaisedBy([&] { doc.Call("Saveas", File("docs/old.spr").string()); }).Description(), "disk full");
    // The failed save must leave the earlier file as it was, and the next check finds no temporary
    // file beside it.
    EXPECT_EQ(Read(File("docs/old.spr")), "earlier");
    EXPECT_TRUE(Leftovers(File("docs"), {"text.spr", "broken.spr", "old.spr"}).empty());
    // Root may write to a file whatever its mode bits say, so the read-only case can be tried only
    // as another user.
    if (::geteuid() != 0) {
        ::chmod(File("docs/old.spr").c_str(), 0444);
        // Named as text, the same file that was refused above opens. It becomes the active
        // document, but doc still means the first one, and that is what the next line tries to
        // save.
        app.Call("OpenDocument", File("docs/text.spr").string(), Missing(), "Text (TXT;PRN;CSV;DAT;OUT;ASC)");
        EXPECT_EQ(RaisedBy([&] { doc.Call("Saveas", File("docs/old.spr").string()); }).Number(), kReadOnly);
    }
}

} // namespace
} // namespace vyk::office::sprelli
