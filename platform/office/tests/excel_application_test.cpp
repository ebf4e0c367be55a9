// Tests of the spreadsheet stand-in through its automation objects, created by ProgID and called
// late bound as the export components and the output dialogs call them.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/com/pump.h"
#include "platform/com/vberror.h"
#include "platform/forms/Constants.h"
#include "platform/office/tests/excel_fixture.h"
#include "platform/office/xlsx_file.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

using vyk::com::Named;
using vyk::com::Object;
using vyk::com::Variant;
using vyk::com::VbError;

// Runs f and hands back the VbError it raised, so that a test can look at number, source and text.
// When nothing is raised the test is marked failed but goes on with error number 0; an exception
// of another type passes through.
template <class F>
VbError Raised(F&& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return VbError(0);
}

using ExcelApplication = ExcelTest;

// Follows one application from start to Quit. The ProgID and the window class are spelled in
// differing case on purpose, as both are matched without regard to it.
TEST_F(ExcelApplication, RunningWhileNotQuitWithItsWindowAndRunningObject) {
    // With nothing started there is no running object to attach to, which is error 429. A copy
    // left running by an earlier test would break this.
    EXPECT_EQ(Raised([] { vyk::com::GetObject("", "Excel.APPLICATION"); }).Number(), 429);
    Ref app = Start();
    HWND window = FindWindowA("XLMain", nullptr);
    ASSERT_NE(window, nullptr);
    // An application started by automation has its window from the beginning, but hidden until
    // Visible is set.
    EXPECT_FALSE(IsWindowVisible(window));
    Ref attached = vyk::com::GetObject("", "Excel.APPLICATION");
    // Attaching gives the same object and not a second application, so the Visible set through it
    // shows on the window found before.
    EXPECT_TRUE(attached.Obj() == app.Obj());
    attached.Let("Visible", true);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageA(window, 1042, 0, 0);
    EXPECT_EQ(CStr(app.Get("Version")), "9.0");
    EXPECT_TRUE(app.Get("Application").Obj() == app.Obj());

    app.Call("Quit");
    // app and attached are still held here, so it is Quit itself that takes away the window and
    // the running object, not the release of the last reference.
    EXPECT_EQ(FindWindowA("XLMAIN", nullptr), nullptr);
    EXPECT_EQ(Raised([] { vyk::com::GetObject("", "Excel.Application"); }).Number(), 429);
}

// Walks through an export: import a text result, sort, subtotal, save, and read the file back
// through the model rather than through the application that wrote it.
TEST_F(ExcelApplication, ImportSortSubtotalAndSaveGiveARealWorkbook) {
    Ref app = Start();
    const auto result = Write("R1.txt", SalesResult());
    Ref book = app.Get("Workbooks").Call("Add");
    // Saved before the import, so the name is taken and the file exists when the finished workbook
    // is saved over it below.
    book.Call("SaveAs", Named("FileName", File("Sales.xls").string()));
    const long rows = ImportResult(app, result, "Sheet1");
    // The heading row and seven rows of data.
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 1);  // the scratch workbook is closed
    Ref sheet = app.Get("ActiveSheet");
    // The code stays text with its leading zeros, while the amount beside it arrives as a number.
    EXPECT_EQ(CStr(sheet.Get("Range", "B2").Get("Value")), "007");
    EXPECT_EQ(CDbl(sheet.Get("Range", "D2").Get("Value")), 30);
    EXPECT_TRUE(CBool(sheet.Get("Range", "C1").Get("Font").Get("Bold")));
    EXPECT_FALSE(CBool(sheet.Get("Range", "C2").Get("Font").Get("Bold")));

    // Sort by region and subtotal the amounts, as the one-column grouping does.
    app.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", 8, 4)).Call("Select");
    app.Get("Selection").Call("Sort", Named("Key1", app.Get("Cells", 1, 1)), Named("Order1", 1), Named("Header", 1));
    // The heading row stayed on top, so the first sorted row is row 2. East fills rows 2 to 4.
    EXPECT_EQ(CStr(app.Get("Cells", 2, 1).Get("Value")), "East");
    EXPECT_EQ(CStr(app.Get("Cells", 4, 3).Get("Value")), "Pads");  // stable: East rows keep their order
    // The selection reaches one row past the data, to row 9, and the totals below must still come
    // out right.
    app.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", 9, 4)).Call("Select");
    // Column 4, the amount, is the one to total, under groups made from column 1.
    vyk::com::SafeArray totals = vyk::com::SafeArray::FromValues({Variant(4)}, 1);
    app.Get("Selection").Call("Subtotal", Named("GroupBy", 1), Named("Function", -4157),
                              Named("TotalList", Variant(std::move(totals))), Named("Replace", true),
                              Named("PageBreaks", false), Named("SummaryBelowData", true));
    sheet.Get("Outline").Call("ShowLevels", Named("RowLevels", 2));
    // The three East rows end at row 4, so their total is put in at row 5. Seven data rows, three
    // group totals and the heading fill rows 1 to 11, which puts the grand total in row 12.
    EXPECT_EQ(CStr(app.Get("Cells", 5, 1).Get("Value")), "East Total");
    EXPECT_EQ(CStr(app.Get("Cells", 5, 4).Get("Formula")), "=SUBTOTAL(9,D2:D4)");
    EXPECT_EQ(CDbl(app.Get("Cells", 5, 4).Get("Value")), 70);
    EXPECT_EQ(CStr(app.Get("Cells", 12, 1).Get("Value")), "Grand Total");
    EXPECT_EQ(CDbl(app.Get("Cells", 12, 4).Get("Value")), 145);

    // The file exists already, so alerts are switched off round the save to keep the question
    // about replacing it away.
    app.Let("DisplayAlerts", false);
    app.Get("ActiveWorkbook").Call("SaveAs", Named("FileName", File("Sales.xls").string()));
    app.Let("DisplayAlerts", true);

    auto back = LoadWorkbookFile(File("Sales.xls").string());
    const Sheet& s = *back->SheetAt(0);
    // Before the sort this cell held 007, so the file has the sorted order, and the codes are
    // still text.
    EXPECT_EQ(s.GetValue(2, 2), Value{"012"});
    EXPECT_EQ(s.GetValue(3, 2), Value{"007"});
    // Both the cell and its formula are checked first, because the next line dereferences them and
    // would otherwise crash the whole run.
    ASSERT_TRUE(s.Find(12, 4) && s.Find(12, 4)->Formula());
    // The model keeps the formula without the equals sign that the Formula property shows. The
    // range also covers the group totals; SUBTOTAL skips nested subtotals, so the result is 145
    // and not 290.
    EXPECT_EQ(*s.Find(12, 4)->Formula(), "SUBTOTAL(9,D2:D11)");
    EXPECT_EQ(s.GetValue(12, 4), Value{145.0});
}

TEST_F(ExcelApplication, SelectionAddressAndRangesAsTheDialogsReadThem) {
    Ref app = Start();
    app.Get("Workbooks").Call("Add");
    // The lower-case b is part of the test: the address comes back in capitals. Five rows by three
    // columns make the 15 cells counted below.
    app.Get("ActiveSheet").Get("Range", "b3:D7").Call("Select");
    EXPECT_EQ(CStr(app.Get("Selection").Call("Address", Named("ReferenceStyle", 1))), "$B$3:$D$7");
    EXPECT_EQ(CLng(app.Get("Selection").Get("Rows").Get("Count")), 5);
    EXPECT_EQ(CLng(app.Get("Selection").Get("Count")), 15);
    // Resize takes rows first and then columns, so 2, 3 from A1 ends at C2.
    EXPECT_EQ(CStr(app.Get("Range", "A1").Call("Resize", 2, 3).Call("Address")), "$A$1:$C$2");
    // The sheet is empty, so nothing stops the move below B4 and it ends at the last row.
    EXPECT_EQ(CLng(app.Get("Cells", 4, 2).Call("End", -4121).Get("Row")), kMaxRows);
    // Names are matched without regard to case, in the collection and by item.
    EXPECT_EQ(CStr(app.Get("Worksheets", "SHEET2").Get("Name")), "Sheet2");
    // Counts what enumeration yields; a new workbook has three sheets. Returning true keeps the
    // walk going.
    int seen = 0;
    app.Get("Worksheets").Obj().ForEach([&](const Variant& v) {
        ++seen;
        EXPECT_FALSE(CStr(Ref(v).Get("Name")).empty());
        return true;
    });
    EXPECT_EQ(seen, 3);

    // A column beyond the sheet makes the address invalid, which is the application's own error
    // 1004. A name missing from a collection, below, is error 9 instead.
    const VbError bad = Raised([&] { app.Get("ActiveSheet").Get("Range", "A1:ZZZZ9"); });
    EXPECT_EQ(bad.Number(), 1004);
    EXPECT_EQ(bad.Source(), "Microsoft Excel");
    EXPECT_EQ(Raised([&] { app.Get("Worksheets", "Nope"); }).Number(), 9);
}

TEST_F(ExcelApplication, RefusedSheetNameLeavesTheAddedSheet) {
    Ref app = Start();
    app.Get("Workbooks").Call("Add");
    // One character over the limit of 31, a forbidden slash, brackets, and a name that differs
    // from the existing Sheet1 in case alone.
    for (const std::string& name : {std::string(32, 'x'), std::string("a/b"), std::string("[x]"), std::string("sheet1")}) {
        app.Get("Worksheets").Call("Add");
        // Read before the attempt, because the refused rename must leave the sheet with exactly
        // this name.
        const std::string given = CStr(app.Get("ActiveSheet").Get("Name"));
        const VbError e = Raised([&] { app.Get("ActiveSheet").Let("Name", name); });
        EXPECT_EQ(e.Number(), 1004) << name;
        EXPECT_FALSE(e.Description().empty());
        EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Name")), given);
    }
    // Three sheets from the start and one from each of the four rounds: a refused name does not
    // take its sheet away.
    EXPECT_EQ(CLng(app.Get("Worksheets").Get("Count")), 7);
    // The program's way of taking the added sheet away again: alerts off, delete it by name.
    app.Let("DisplayAlerts", false);
    app.Get("Worksheets", "Sheet4").Call("Delete");
    EXPECT_EQ(CLng(app.Get("Worksheets").Get("Count")), 6);
}

TEST_F(ExcelApplication, OpenFailsForForeignFilesAndMarksReadOnlyOnes) {
    Ref app = Start();
    // The first four bytes are the signature of a zip archive, so the file looks like a package at
    // first and fails when it is read as one.
    const auto junk = Write("junk.xls", "PK\x03\x04 not really a workbook");
    const VbError corrupt = Raised([&] { app.Get("Workbooks").Call("Open", junk.string()); });
    EXPECT_EQ(corrupt.Number(), 1004);
    // The message has to name the file, as the user sees nothing else to tell which one failed.
    EXPECT_NE(corrupt.Description().find("junk.xls"), std::string::npos);
    EXPECT_EQ(Raised([&] { app.Get("Workbooks").Call("Open", File("missing.xls").string()); }).Number(), 1004);
    const VbError text = Raised([&] { app.Get("Workbooks").Call("OpenText", Named("FileName", File("missing.txt").string())); });
    EXPECT_EQ(text.Number(), 1004);
    EXPECT_NE(text.Description().find("could not be found"), std::string::npos);
    // None of the failed attempts leaves a workbook behind in the collection.
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 0);

    Ref made = app.Get("Workbooks").Call("Add");
    made.Call("SaveAs", File("ro.xlsx").string());
    // The false means close without saving, so no question is asked.
    made.Call("Close", false);
    // Opened read-only (a file the user may not write opens so too).
    Ref book = app.Get("Workbooks").Call("Open", Named("FileName", File("ro.xlsx").string()), Named("ReadOnly", true));
    EXPECT_TRUE(CBool(app.Get("ActiveWorkbook").Get("ReadOnly")));
    // The size taken here is compared after the refused saves to show that the file was not
    // rewritten.
    const auto before = std::filesystem::file_size(File("ro.xlsx"));
    // A read-only workbook can be edited; what is refused is writing it back, whether by SaveAs to
    // its own name or by Save.
    app.Get("ActiveSheet").Get("Range", "A1").Let("Value", "changed");
    EXPECT_EQ(Raised([&] { book.Call("SaveAs", File("ro.xlsx").string()); }).Number(), 1004);
    EXPECT_EQ(Raised([&] { book.Call("Save"); }).Number(), 1004);
    EXPECT_EQ(std::filesystem::file_size(File("ro.xlsx")), before);
    // Under another name it saves, and is no longer read-only.
    book.Call("SaveAs", File("copy.xlsx").string());
    // The workbook now belongs to the new file, which can be written, so the mark goes.
    EXPECT_FALSE(CBool(book.Get("ReadOnly")));

    // A file marked read-only opens so without being asked, whoever runs the program, and keeps
    // its bytes when saved over.
    book.Call("Close", false);
    // Leaves no write permission for anyone. An administrator could write to the file all the
    // same, so the expectation holds for such a user only if the permission bits themselves are
    // looked at.
    std::filesystem::permissions(File("copy.xlsx"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const auto copyBytes = std::filesystem::file_size(File("copy.xlsx"));
    Ref marked = app.Get("Workbooks").Call("Open", File("copy.xlsx").string());
    EXPECT_TRUE(CBool(marked.Get("ReadOnly")));
    // With alerts off the refusal below cannot come from an unanswered question about replacing
    // the file.
    app.Let("DisplayAlerts", false);
    const VbError ro = Raised([&] { marked.Call("SaveAs", File("copy.xlsx").string()); });
    EXPECT_EQ(ro.Number(), 1004);
    EXPECT_NE(ro.Description().find("read-only"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(File("copy.xlsx")), copyBytes);
}

// The message boxes are answered by the test's host from a queue filled beforehand, and the host
// keeps each prompt. The checks on their number show when a question was asked and when it was
// not.
TEST_F(ExcelApplication, AlertsAskBeforeReplacingOrDroppingChanges) {
    Ref app = Start();
    Ref first = app.Get("Workbooks").Call("Add");
    first.Call("SaveAs", File("x.xlsx").string());
    // The size of the file as the first workbook saved it; the second one differs from it in its
    // content.
    const auto bytes = std::filesystem::file_size(File("x.xlsx"));
    // Two open workbooks cannot share a name, whatever the alerts.
    Ref second = app.Get("Workbooks").Call("Add");
    EXPECT_EQ(Raised([&] { second.Call("SaveAs", File("x.xlsx").string()); }).Number(), 1004);
    // The clash of names is refused outright, without asking whether to replace the file.
    EXPECT_TRUE(host_.MessageBoxes().empty());
    // Nothing has changed since the save, so this closes without a question and frees the name.
    // The second workbook is then the active one.
    first.Call("Close");
    app.Get("ActiveSheet").Get("Range", "A1").Let("Value", "second");
    // The answer No to replacing the file comes back to the caller as error 1004, and the file
    // stays as it was.
    host_.AnswerMessageBox(vbNo);
    EXPECT_EQ(Raised([&] { second.Call("SaveAs", File("x.xlsx").string()); }).Number(), 1004);
    ASSERT_EQ(host_.MessageBoxes().size(), 1u);
    EXPECT_NE(host_.MessageBoxes()[0].Prompt.find("x.xlsx"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(File("x.xlsx")), bytes);
    // With alerts off it is replaced without a question.
    app.Let("DisplayAlerts", false);
    second.Call("SaveAs", File("x.xlsx").string());
    app.Let("DisplayAlerts", true);
    EXPECT_NE(std::filesystem::file_size(File("x.xlsx")), bytes);
    // Still the one box from before: the replacement with alerts off asked nothing.
    EXPECT_EQ(host_.MessageBoxes().size(), 1u);

    // Closing a changed workbook without saying whether to save asks; Cancel keeps it open.
    EXPECT_TRUE(CBool(second.Get("Saved")));
    app.Get("ActiveSheet").Get("Range", "A2").Let("Value", 2);
    EXPECT_FALSE(CBool(second.Get("Saved")));
    // Two answers for two calls, used in order: Cancel meets the first Close, which fails and
    // leaves the workbook open, and Yes meets the second, which saves and closes.
    host_.AnswerMessageBox(vbCancel).AnswerMessageBox(vbYes);
    EXPECT_EQ(Raised([&] { second.Call("Close"); }).Number(), 1004);
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 1);
    second.Call("Close");
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 0);
    Ref back = app.Get("Workbooks").Call("Open", File("x.xlsx").string());
    // The 2 entered after the last explicit save is in the file, so Yes really saved it.
    EXPECT_EQ(CDbl(app.Get("Range", "A2").Get("Value")), 2);
    // Quitting with a changed workbook asks too; No drops the change.
    app.Get("Range", "A3").Let("Value", 3);
    host_.AnswerMessageBox(vbNo);
    app.Call("Quit");
    EXPECT_EQ(FindWindowA("XLMAIN", nullptr), nullptr);
    // Index 0 is the empty value: the 3 entered before quitting never reached the file.
    EXPECT_TRUE(LoadWorkbookFile(File("x.xlsx").string())->SheetAt(0)->GetValue(3, 1).index() == 0);
    // No scripted answer is left over, so each expected question was really asked.
    EXPECT_TRUE(host_.AllUsed());
}

// Closing the whole collection goes through the workbooks one by one. A Cancel stops it partway,
// and those closed before it stay closed.
TEST_F(ExcelApplication, ClosingEveryWorkbookOffersEachChangedOne) {
    Ref app = Start();
    Ref kept = app.Get("Workbooks").Call("Add");
    kept.Call("SaveAs", File("kept.xlsx").string());
    Ref changed = app.Get("Workbooks").Call("Add");
    changed.Call("SaveAs", File("changed.xlsx").string());
    // Taken before the edit, so an equal size at the end means that the edit was dropped.
    const auto bytes = std::filesystem::file_size(File("changed.xlsx"));
    app.Get("ActiveSheet").Get("Range", "A1").Let("Value", "unsaved");
    // Cancel keeps the changed workbook open; the unchanged one before it has gone without a question.
    host_.AnswerMessageBox(vbCancel);
    // The Cancel reaches the caller as an error. What is left is the changed workbook, with its
    // edit intact.
    EXPECT_EQ(Raised([&] { app.Get("Workbooks").Call("Close"); }).Number(), 1004);
    ASSERT_EQ(CLng(app.Get("Workbooks").Get("Count")), 1);
    EXPECT_EQ(CStr(app.Get("ActiveWorkbook").Get("Name")), "changed.xlsx");
    EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Range", "A1").Get("Value")), "unsaved");
    // The second try asks about the same workbook again; No lets it close without saving.
    host_.AnswerMessageBox(vbNo);
    app.Get("Workbooks").Call("Close");
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 0);
    EXPECT_EQ(std::filesystem::file_size(File("changed.xlsx")), bytes);
    // One question for each try, both about the changed workbook; the unchanged one caused none.
    ASSERT_EQ(host_.MessageBoxes().size(), 2u);
    EXPECT_NE(host_.MessageBoxes()[0].Prompt.find("changed.xlsx"), std::string::npos);
    EXPECT_TRUE(host_.AllUsed());
}

TEST_F(ExcelApplication, AWorkbookNeverNamedIsSavedInTheDocumentsFolderNotTheCurrentOne) {
    Ref app = Start();
    Ref book = app.Get("Workbooks").Call("Add");
    // The name has no extension until the workbook is saved, so it is added by hand to form the
    // paths below.
    const std::string name = CStr(book.Get("Name"));
    const std::filesystem::path here = std::filesystem::current_path() / (name + ".xlsx");
    // The current folder is not the test's own and may already hold such a file. Comparing with
    // the state before the save avoids a false failure.
    const bool wasHere = std::filesystem::exists(here);
    app.Get("ActiveSheet").Get("Range", "A1").Let("Value", "kept");
    // Save without a name asks for none: it picks the folder and the extension itself, and
    // FullName then gives the whole path.
    book.Call("Save");
    const std::filesystem::path saved = File("Documents") / (name + ".xlsx");
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(CStr(book.Get("FullName")), saved.string());
    EXPECT_EQ(std::filesystem::exists(here), wasHere) << "nothing lands in the folder the program was started from";
    EXPECT_EQ(std::get<std::string>(LoadWorkbookFile(saved.string())->SheetAt(0)->GetValue(1, 1)), "kept");
}

// The extension decides how the text is split, and the file name without it becomes the name of
// the sheet.
TEST_F(ExcelApplication, TextFilesOpenAsWorkbooksByTheirName) {
    Ref app = Start();
    // The comma inside the quotes must not start a new column, so B2 is expected to hold x,y.
    Write("r.csv", "a,b\r\n1,\"x,y\"\r\n");
    // Columns are told apart by their position in the line. The 3 stands under the end of Qty and
    // so lands in B2, as a number.
    Write("r.prn", "Name    Qty\nPens      3\n");
    app.Get("Workbooks").Call("Open", File("r.csv").string());
    EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Name")), "r");
    EXPECT_EQ(CStr(app.Get("Range", "B2").Get("Value")), "x,y");
    app.Get("Workbooks").Call("Open", Named("FileName", File("r.prn").string()));
    EXPECT_EQ(CDbl(app.Get("Range", "B2").Get("Value")), 3);
    // r.csv and r.prn can be open together, because the extension is part of a workbook's name.
    EXPECT_EQ(CLng(app.Get("Workbooks").Get("Count")), 2);
}

// A scripted failure names a member, which of its calls is to fail, and the number, source and
// text of the error. The caller must receive these unchanged.
TEST_F(ExcelApplication, ScriptedFailuresCarryNumberSourceAndText) {
    Ref app = Start();
    testing::ScriptFailure({"Workbooks.Open", 2, 1004, "Microsoft Excel", "Excel 7.0 end of sheet"});
    // Without an object in front, the name also matches the Name of a worksheet, which is what is
    // read below.
    testing::ScriptFailure({"Name", 1, -2147417848, "Automation", "The object invoked has disconnected"});
    testing::EnableCallLog(true);
    // Set after the first start, and seen by the start on the next line.
    testing::SetApplicationVersion("7.0");
    EXPECT_EQ(CStr(Start().Get("Version")), "7.0");
    Ref book = app.Get("Workbooks").Call("Add");
    book.Call("SaveAs", File("a.xlsx").string());
    // The first Open runs; the second fails as scripted.
    app.Get("Workbooks").Call("Open", File("a.xlsx").string());
    const VbError e = Raised([&] { app.Get("Workbooks").Call("Open", File("a.xlsx").string()); });
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_EQ(e.Source(), "Microsoft Excel");
    EXPECT_EQ(e.Description(), "Excel 7.0 end of sheet");
    const VbError n = Raised([&] { app.Get("ActiveSheet").Get("Name"); });
    EXPECT_EQ(n.Number(), -2147417848);
    EXPECT_EQ(n.Source(), "Automation");
    const auto log = testing::CallLog();
    // The log writes each call as object and member. The worksheet's Name is there although its
    // one read in this test failed, so calls are logged whether or not they succeed.
    EXPECT_NE(std::find(log.begin(), log.end(), "Workbook.SaveAs"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Worksheet.Name"), log.end());
}

TEST_F(ExcelApplication, ScriptedFailuresOfARenameAndOfTheStart) {
    using Use = testing::ScriptedFailure::Use;
    Ref app = Start();
    app.Get("Workbooks").Call("Add");
    // Only the write fails, and only writes count: the reads around it go through.
    testing::ScriptFailure({"Worksheet.Name", 2, 1004, "Microsoft Excel", "Cannot rename a sheet", Use::Let});
    Ref sheet = app.Get("ActiveSheet");
    // The first write. The read after it does not count, so "Second" is the second write and
    // fails; "Third" goes through, as the failure strikes once.
    sheet.Let("Name", "First");
    EXPECT_EQ(CStr(sheet.Get("Name")), "First");
    const VbError e = Raised([&] { sheet.Let("Name", "Second"); });
    EXPECT_EQ(e.Description(), "Cannot rename a sheet");
    // The failed write left the name from before it.
    EXPECT_EQ(CStr(sheet.Get("Name")), "First");
    sheet.Let("Name", "Third");
    EXPECT_EQ(CStr(sheet.Get("Name")), "Third");

    // A start that fails leaves no window and no running application behind.
    testing::ScriptFailure({"Application.CreateObject", 1, 429, "Microsoft Excel", "Cannot start"});
    // The workbook has unsaved changes, so alerts are off to let Quit pass without a question. The
    // first application must be gone, or its window would be found by the check after the failed
    // start.
    app.Let("DisplayAlerts", false);
    app.Call("Quit");
    const VbError start = Raised([] { vyk::com::CreateObject("Excel.Application"); });
    EXPECT_EQ(start.Number(), 429);
    EXPECT_EQ(start.Description(), "Cannot start");
    EXPECT_EQ(FindWindowA("XLMAIN", nullptr), nullptr);
    EXPECT_EQ(Raised([] { vyk::com::GetObject("", "Excel.Application"); }).Number(), 429);
    // The scripted failure is used up by now, so the next start succeeds.
    EXPECT_FALSE(Start().IsNothing());
}

// The same failures can be scripted from a file instead of from the test. The file is written
// before the first start, which is when its entries have to be in place.
TEST_F(ExcelApplication, FailuresScriptedInTheMachineFolderAreMetByTheFirstStart) {
    const std::string ini = (machine_.Path() / "office" / "excel.ini").string();
    // The profile call writes the file but does not make its folder.
    std::filesystem::create_directories(machine_.Path() / "office");
    // The fields are the member, which call, the kind of use, the number, the source and the text.
    // The text comes last and may hold commas itself: "Bad name, try again" arrives whole.
    WritePrivateProfileStringA("Test", "TestFailure1", "Worksheet.Name,1,let,1004,Microsoft Excel,Bad name, try again", ini.c_str());
    WritePrivateProfileStringA("Test", "TestFailure2", "Workbooks.Open,2,any,-2147417851,Automation,Server threw", ini.c_str());
    WritePrivateProfileStringA("Test", "TestFailure3", "Workbooks.Add,1,any,1004", ini.c_str());  // no text: ignored
    Ref app = Start();
    // Succeeds although the third entry names this call: an entry with too few fields is passed
    // over.
    Ref book = app.Get("Workbooks").Call("Add");
    book.Call("SaveAs", File("s.xlsx").string());
    const VbError name = Raised([&] { app.Get("ActiveSheet").Let("Name", "Mine"); });
    EXPECT_EQ(name.Number(), 1004);
    EXPECT_EQ(name.Description(), "Bad name, try again");
    // The entry was for the first write, so the same name is accepted on the second attempt.
    app.Get("ActiveSheet").Let("Name", "Mine");
    EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Name")), "Mine");
    app.Get("Workbooks").Call("Open", File("s.xlsx").string());
    const VbError open = Raised([&] { app.Get("Workbooks").Call("Open", File("s.xlsx").string()); });
    EXPECT_EQ(open.Number(), -2147417851);
    EXPECT_EQ(open.Source(), "Automation");
}

TEST_F(ExcelApplication, LongCallsLetTheCallersPendingWorkRunFirst) {
    Ref app = Start();
    app.Get("Workbooks").Call("Add");
    // Fills A1 to A3 with 3, 2, 1, so that the first sort has to turn them round.
    for (int r = 1; r <= 3; ++r) app.Get("Cells", r, 1).Let("Value", 4 - r);
    // Something the caller does while the second sort waits: a cell of the list changes first.
    testing::BeforeCallDo("Range.Sort", 2, [&] { app.Get("Cells", 3, 1).Let("Value", 0); });
    int pumped = 0;
    // The hook is shared by the process, so the previous one is kept to be put back at the end.
    vyk::com::PumpHook previous = vyk::com::SetPumpHook([&] { ++pumped; });
    Ref list = app.Get("Range", "A1:A3");
    list.Call("Sort", Named("Key1", app.Get("Cells", 1, 1)), Named("Order1", 1));
    // The first sort gives 1, 2, 3; the scripted change waits for the second.
    EXPECT_EQ(CDbl(app.Get("Cells", 3, 1).Get("Value")), 3);
    list.Call("Sort", Named("Key1", app.Get("Cells", 1, 1)), Named("Order1", 1));
    // Just before the second sort A3 became 0, so it sorted 1, 2, 0 into 0, 1, 2. Had it read the
    // cells before the waiting work ran, A1 would be 1.
    EXPECT_EQ(CDbl(app.Get("Cells", 1, 1).Get("Value")), 0);
    EXPECT_EQ(CDbl(app.Get("Cells", 3, 1).Get("Value")), 2);
    // One pump for each sort. Reading a cell, as on the next line, adds none.
    EXPECT_EQ(pumped, 2);
    app.Get("Cells", 1, 1).Get("Value");
    EXPECT_EQ(pumped, 2);
    // The hook refers to the local counter and must not outlive this test.
    vyk::com::SetPumpHook(std::move(previous));
}

TEST_F(ExcelApplication, AttachingLeavesTheUsersWorkbookAsItWas) {
    // The user has Excel running with a workbook of their own, changed and not saved.
    {
        // Made through the model alone, so the file is there before an application is started.
        Book mine("Mine.xlsx");
        mine.AddSheet(Sheet::Kind::Worksheet, -1, "Budget")->SetValue(1, 1, 100.0);
        SaveWorkbookFile(mine, File("Mine.xlsx").string());
    }
    // Compared at the end to show that the user's unsaved edit was not written to the file on the
    // way.
    const auto bytes = std::filesystem::file_size(File("Mine.xlsx"));
    Ref user = Start();
    user.Let("Visible", true);
    user.Get("Workbooks").Call("Open", File("Mine.xlsx").string());
    user.Get("ActiveSheet").Get("Range", "A2").Let("Value", "typing");

    // An export attaches, works in a workbook of its own and lets go.
    Ref app = vyk::com::GetObject("", "Excel.APPLICATION");
    // Both references lead to the same application, so this hides the user's window as well; it
    // has to be made visible again below.
    app.Let("Visible", false);
    Ref ours = app.Get("Workbooks").Call("Add");
    ours.Call("SaveAs", File("Report.xls").string());
    app.Get("ActiveSheet").Get("Range", "A1").Let("Value", 1);
    ours.Call("Save");
    app.Let("DisplayAlerts", false);
    // The export closes whatever is active, which must be its own workbook and not the user's.
    app.Get("ActiveWorkbook").Call("Close", false);
    app.Let("Visible", true);
    app.Let("DisplayAlerts", true);
    // Letting go of one reference must not end the application, which the user still holds.
    app = Ref();

    EXPECT_TRUE(IsWindow(FindWindowA("XLMAIN", nullptr)));
    ASSERT_EQ(CLng(user.Get("Workbooks").Get("Count")), 1);
    // With the export's workbook closed, the user's is the active one again, its unsaved edit
    // still in A2.
    EXPECT_EQ(CStr(user.Get("ActiveWorkbook").Get("Name")), "Mine.xlsx");
    EXPECT_EQ(CStr(user.Get("ActiveSheet").Get("Range", "A2").Get("Value")), "typing");
    EXPECT_EQ(std::filesystem::file_size(File("Mine.xlsx")), bytes);
    EXPECT_TRUE(std::filesystem::exists(File("Report.xls")));
}

// Builds a table of regions by products at F1 from the imported list in A1:D8 and reads it back
// through the sheet's cells.
TEST_F(ExcelApplication, PivotTableThroughTheWizardMembers) {
    Ref app = Start();
    const auto result = Write("R2.txt", SalesResult());
    app.Get("Workbooks").Call("Add");
    ImportResult(app, result, "Sheet1");
    Ref sheet = app.Get("Sheets", "Sheet1");
    Object pivot = Object::FromVariant(sheet.Call(
        "PivotTableWizard", Named("SourceType", 1), Named("SourceData", sheet.Get("Range", app.Get("Cells", 1, 1), app.Get("Cells", 8, 4))),
        Named("TableDestination", sheet.Get("Cells", 1, 6)), Named("TableName", "Vyk1")));
    pivot.Call("AddFields", Named("RowFields", "Region"), Named("ColumnFields", "Product"));
    Ref field = pivot.Call("PivotFields", "Amount");
    // Orientation 4 makes Amount the data field. The caption, the function and the number format
    // set after it belong to that field.
    field.Let("Orientation", 4);
    field.Let("Name", "Sum of Amount");
    field.Let("Function", -4157);
    field.Let("NumberFormat", "#,##0");
    EXPECT_EQ(CLng(sheet.Call("PivotTables").Get("Count")), 1);
    // Reading the table object without naming a member gives the name of the table.
    EXPECT_EQ(CStr(sheet.Call("PivotTables", 1).Value()), "Vyk1");
    // The table is found from a cell inside it, here its corner at F1.
    app.Get("Cells", 1, 6).Call("Select");
    Ref body = app.Get("ActiveCell").Get("PivotTable").Get("DataBodyRange");
    EXPECT_EQ(CStr(body.Call("Address")), "$G$3:$J$6");  // 3 regions + total by 3 products + total
    EXPECT_EQ(CStr(app.Get("Cells", 3, 6).Get("Value")), "East");
    // Column J holds the totals by region and row 6 those by product. East's 70 and the grand
    // total of 145 agree with the subtotals made from the same list in the test above.
    EXPECT_EQ(CDbl(app.Get("Cells", 3, 10).Get("Value")), 70);
    EXPECT_EQ(CDbl(app.Get("Cells", 6, 10).Get("Value")), 145);
    EXPECT_EQ(Raised([&] { pivot.Call("PivotFields", "Nope"); }).Number(), 1004);
    // The destination F20 is free, so the refusal is due to the name: vyk1 equals Vyk1 without
    // regard to case.
    EXPECT_EQ(Raised([&] {
                  sheet.Call("PivotTableWizard", Named("SourceType", 1), Named("SourceData", sheet.Get("Range", "A1:D8")),
                             Named("TableDestination", sheet.Get("Cells", 20, 6)), Named("TableName", "vyk1"));
              }).Number(),
              1004);
}

TEST_F(ExcelApplication, ChartMadeOnAChartSheetIsPastedBesideTheData) {
    Ref app = Start();
    const auto result = Write("R3.txt", SalesResult());
    app.Get("Workbooks").Call("Add");
    ImportResult(app, result, "Sheet1");
    // The regions and the amounts are not side by side, so the chart's source is a union of two
    // ranges.
    Ref src = app.Call("Union", app.Get("Range", "A1:A8"), app.Get("Range", "D1:D8"));
    EXPECT_EQ(ChartBesideData(app, src, "Sheet1", 1, 5, "Amount by Region"), "Chart1");
    Ref pasted = app.Get("ActiveChart");
    // The chart was made on a sheet of its own and pasted beside the data. That sheet must be
    // gone, leaving the three the workbook began with.
    EXPECT_EQ(CLng(app.Get("ActiveWorkbook").Get("Sheets").Get("Count")), 3);
    Ref book = app.Get("ActiveWorkbook");
    book.Call("SaveAs", File("chart.xlsx").string());
    auto back = LoadWorkbookFile(File("chart.xlsx").string());
    EXPECT_EQ(back->Count(), 3);  // no chart sheet is left
    // The chart returned by ActiveChart is the pasted one, and it must have kept the title, the
    // type and the axis titles given to it on the chart sheet.
    EXPECT_EQ(CStr(pasted.Get("ChartTitle").Get("Characters").Get("Text")), "Amount by Region");
    EXPECT_EQ(CLng(pasted.Get("Type")), 3);
    EXPECT_TRUE(CBool(pasted.Call("Axes", 2, 1).Get("HasTitle")));
    // The chart in the file is checked by another program's reader in the peer tests.
}

} // namespace
} // namespace vyk::office
