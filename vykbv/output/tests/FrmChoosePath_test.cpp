// The target options dialog against the spreadsheet stand-in: the sheets it lists, the names it
// takes or refuses, the switch string and values OK writes, the start cell dialog, and the loads
// that give up when the application is missing.
#include "vykbv/output/FrmChoosePath.h"

#include <dlfcn.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/office/excel_test_facility.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Object;

class TargetOptionsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        BuildOutputAppTable(g);
        tree.Add("FAV", "Favourites", "Fav");
        tree.Add(kKey, "Sales", "Excel", "FAV");
        tree.Select(kKey);
        g.Tree = &tree;
        dialog.OptFile.OnEach([](forms::OptionButton& b) { b.SetContainerTab(2); });
        dialog.OptUseForm.OnEach([](forms::OptionButton& b) { b.SetContainerTab(1); });
        dialog.OptFile(0).SetValue(true);
        // Data only, where column headings may be chosen; then the application, whose choice
        // resets the column-heading box.
        dialog.OptUseForm(2).SetValue(true);
        dialog.CmbOutput.SetText(LoadResString(34));
        dialog.chkColumnHeaders.SetValue(1);
        // Reset both before and after each test, so that no registration or running application
        // carries over from one test to the next.
        vyk::office::testing::ResetTestFacilities();
    }
    void TearDown() override { vyk::office::testing::ResetTestFacilities(); }
    void RegisterExcel() { Register(EXCEL_SERVER_LIBRARY); }
    // Loads the server library and has it register itself through its exported DllRegisterServer.
    // A failed ASSERT leaves only this helper: the calling test is marked failed but still runs
    // on.
    void Register(const char* path) {
        void* library = dlopen(path, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        ASSERT_EQ(reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"))(), S_OK);
    }
    // Reads a value from the record of the test's favourite. A value that was never written comes
    // back empty, which the cancel test relies on.
    std::string Stored(const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name); }
    // Shows the options dialog through the Output tab's entry; `act` runs while it is up.
    void Show(std::function<void(FrmChoosePath&)> act) {
        // The steps must be handed to the host before the dialog opens, because the modal show
        // runs them and returns only when the dialog has closed.
        host.WhenShownModally("FrmChoosePath", [act](forms::Form& f) { act(static_cast<FrmChoosePath&>(f)); });
        ShowTargetOptions(g, dialog);
    }

    // The leading "*" makes this the key of a favourite, and Stored reads from that favourite's
    // path.
    static constexpr const char* kKey = "*XL1";
    // Declaration order matters here: the runtime takes the host, and the dialog takes g and is
    // built last. Destruction runs the other way, so the dialog goes before everything it uses.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
    frmTabProp dialog{g};
};

TEST_F(TargetOptionsTest, NewWorkbookIsListedAndOkBuildsTheSwitchesAndStoresTheEnding) {
    RegisterExcel();
    Show([&](FrmChoosePath& chooser) {
        EXPECT_EQ(chooser.strIcon, "Excel");
        EXPECT_EQ(chooser.HelpContextID(), 8000);
        EXPECT_EQ(chooser.ComboSheet.ListCount(), 3);
        EXPECT_EQ(chooser.ComboSheet.Text(), "Sheet1");
        EXPECT_EQ(chooser.TxtExcelImport.Text(), "A1");
        EXPECT_TRUE(chooser.OKButton.Enabled());
        EXPECT_EQ(chooser.cmbAppend.ListCount(), 9);
        chooser.ComboSheet.SetText(" ");
        EXPECT_FALSE(chooser.OKButton.Enabled()); // a blank name
        chooser.ComboSheet.SetText("Q2/2026");
        // The slash passes the blank test, so OK stays enabled and the name is refused only at the
        // click. The message box count of one after the dialog shows that the second OK raised no
        // further message.
        chooser.OKButton.UserClick();
        // A "/" would add a switch to the export line: refused, the dialog stays.
        EXPECT_TRUE(chooser.Visible());
        chooser.ComboSheet.SetText("Quarter 2");
        chooser.cmbAppend.UserSelect(5);
        chooser.ChkOptions(0).UserClick(); // column names off
        chooser.OKButton.UserClick();
    });
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({"Q2/2026"}, LoadResString(41200)));
    // The string carries the sheet after /B and the start cell after /C. It ends in /IF here,
    // while the tests that leave ChkOptions(0) and cmbAppend alone expect /IT.
    EXPECT_EQ(dialog.sCreatedCommandLine, "/+1/B Quarter 2/C A1/IF");
    EXPECT_EQ(dialog.chkColumnHeaders.Value(), 0);
    // The index chosen in cmbAppend is stored as text with the favourite and does not appear as a
    // number in the switches.
    EXPECT_EQ(Stored("iAppStr"), "5");
    EXPECT_EQ(Stored("iUseVykName"), "0");
    // Excel was started for the dialog: it is gone with the workbook the dialog added.
    EXPECT_THROW(vyk::com::GetObject("", "Excel.APPLICATION"), vyk::com::VbError);
    EXPECT_TRUE(g.oExcelApp.IsNothing());
}

TEST_F(TargetOptionsTest, CancelWritesNothingAndStoredSwitchesOfAnotherTargetAreIgnored) {
    RegisterExcel();
    // These switches begin with /+0, while the Excel target writes /+1. The dialog must therefore
    // open with Sheet1 and A1 instead of taking over "Orders" and "TRUE".
    dialog.sCreatedCommandLine = "/+0/B Orders/C TRUE";
    Show([&](FrmChoosePath& chooser) {
        EXPECT_EQ(chooser.ComboSheet.Text(), "Sheet1");
        EXPECT_EQ(chooser.TxtExcelImport.Text(), "A1");
        chooser.ComboSheet.SetText("Other");
        chooser.CancelButton.UserClick();
    });
    EXPECT_EQ(dialog.sCreatedCommandLine, "/+0/B Orders/C TRUE");
    // Empty because nothing had been stored for this favourite before, so even one write by Cancel
    // would show.
    EXPECT_TRUE(Stored("iAppStr").empty());
}

TEST_F(TargetOptionsTest, ObjectNamesNameTheSheetAndGiveTheTypedNameBack) {
    RegisterExcel();
    dialog.txtObject.SetText("OWNER.SALES.Q1");
    Show([&](FrmChoosePath& chooser) {
        chooser.ComboSheet.SetText("Typed");
        chooser.chkUseVykName.UserClick();
        // Only the first dot becomes an underscore: OWNER.SALES.Q1 gives OWNER_SALES.Q1. The box
        // is locked while the name comes from the object.
        EXPECT_EQ(chooser.ComboSheet.Text(), "OWNER_SALES.Q1");
        EXPECT_FALSE(chooser.ComboSheet.Enabled());
        chooser.chkUseVykName.UserClick();
        EXPECT_EQ(chooser.ComboSheet.Text(), "Typed");
        EXPECT_TRUE(chooser.ComboSheet.Enabled());
        // The third click leaves the box ticked, so OK writes the object's name and not "Typed",
        // and stores iUseVykName as "1".
        chooser.chkUseVykName.UserClick();
        chooser.OKButton.UserClick();
    });
    EXPECT_EQ(dialog.sCreatedCommandLine, "/+1/B OWNER_SALES.Q1/C A1/IT");
    EXPECT_EQ(Stored("iUseVykName"), "1");
}

TEST_F(TargetOptionsTest, StartCellDialogHandsBackTheSelectionOfTheWorkbook) {
    RegisterExcel();
    // The report writes into an existing workbook with a second sheet.
    const std::filesystem::path file = machine_.Path() / "Book.xls";
    {
        // The workbook is made by a separate Excel session that quits before the dialog opens, so
        // the dialog has to open the saved file itself. The inner block also drops the test's own
        // references to that session.
        Object excel = vyk::com::CreateObject("Excel.APPLICATION");
        Object book = Object::FromVariant(Object::FromVariant(excel.Get("Workbooks")).Call("Add"));
        book.Call("SaveAs", file.string());
        excel.Let("DisplayAlerts", false);
        excel.Call("Quit");
    }
    dialog.OptFile(1).SetValue(true);
    dialog.txtFileLocation(0).SetText(file.string());
    // The steps for the inner dialog are set up first, because it opens in the middle of the outer
    // one's steps, when TxtExcelImport gets the focus.
    host.WhenShownModally("FrmQueryOutput", [&](forms::Form& f) {
        auto& cell = static_cast<FrmQueryOutput&>(f);
        EXPECT_EQ(cell.txtCellLocation.Text(), "A1");
        // Plays the user working in Excel while the start cell dialog waits: the sheet is selected
        // first, then a range on it.
        Object sheet = Object::FromVariant(Object::FromVariant(g.oExcelApp.Get("Worksheets")).Get("Item", "Sheet2"));
        sheet.Call("Select");
        Object::FromVariant(sheet.Get("Range", "B3:D7")).Call("Select");
        // The dialog picks up the selection when the mouse moves over its label; without this move
        // the text would still be the "A1" checked above.
        cell.Label1.UserMouseMove(0, 0, 10, 10);
        EXPECT_EQ(cell.txtCellLocation.Text(), "B3:D7");
        cell.CmdOK.UserClick();
    });
    Show([&](FrmChoosePath& chooser) {
        // SetFocus returns only after the start cell dialog has closed, so the range and sheet it
        // handed back can be checked at once. The list stays at three entries, as Sheet2 was
        // already among them.
        chooser.TxtExcelImport.SetFocus();
        EXPECT_EQ(chooser.TxtExcelImport.Text(), "B3:D7");
        EXPECT_EQ(chooser.ComboSheet.Text(), "Sheet2");
        EXPECT_EQ(chooser.ComboSheet.ListCount(), 3);
        chooser.OKButton.UserClick();
    });
    EXPECT_EQ(dialog.sCreatedCommandLine, "/+1/B Sheet2/C B3:D7/IT");
}

// The Sprelli path of the start cell dialog, whatever the letter case of the target word: a cell
// chosen on another sheet reads in Sprelli's range form and OK hands sheet and range back.
TEST_F(TargetOptionsTest, SprelliStartCellDialogHandsBackTheCellChosenOnAnotherSheet) {
    Register(SPRELLI_SERVER_LIBRARY);
    dialog.CmbOutput.SetText(LoadResString(35));
    for (const char* word : {"Sprelli", "SPRELLI"}) {
        SCOPED_TRACE(word);
        // The first pass leaves its switches here. Clearing them lets the second pass start from
        // sheet A and cell A1 again, as the checks below expect.
        dialog.sCreatedCommandLine.clear();
        host.WhenShownModally("FrmQueryOutput", [&](forms::Form& f) {
            auto& cell = static_cast<FrmQueryOutput&>(f);
            EXPECT_EQ(cell.txtCellLocation.Text(), "A1");
            Object document = Object::FromVariant(Object::FromVariant(g.oSprelliDoc.Get("Application")).Get("ActiveDocument"));
            // The new document has only sheet A, so a second sheet is added to choose the cell on.
            // That is why the sheet list later holds two entries and the name handed back is "B".
            document.Call("NewSheet", "$after", 1, true);
            Object::FromVariant(document.Get("Ranges", "B:C2")).Call("Select");
            cell.Label1.UserMouseMove(0, 0, 10, 10);
            // The selection B:C2 is split: the cell is shown as the range C2..C2, and the sheet
            // letter reaches ComboSheet only after OK.
            EXPECT_EQ(cell.txtCellLocation.Text(), "C2..C2");
            cell.CmdOK.UserClick();
        });
        Show([&](FrmChoosePath& chooser) {
            EXPECT_EQ(chooser.ComboSheet.Text(), "A");
            // Must be set before the focus moves, since the start cell dialog is opened for the
            // target word held at that moment.
            chooser.strIcon = word;
            chooser.TxtExcelImport.SetFocus();
            EXPECT_EQ(chooser.TxtExcelImport.Text(), "C2..C2");
            EXPECT_EQ(chooser.ComboSheet.Text(), "B");
            EXPECT_EQ(chooser.ComboSheet.ListCount(), 2);
            chooser.OKButton.UserClick();
        });
        // Compared character for character: this target's switch is followed by a space, as in
        // "/+2 /B", where Excel's string runs on as "/+1/B".
        EXPECT_EQ(dialog.sCreatedCommandLine, "/+2 /B B/C C2..C2/IT");
        // Sprelli was started for the dialog: it is gone with the document it made.
        EXPECT_THROW(vyk::com::GetObject("", "Sprelli.Workbook"), vyk::com::VbError);
        EXPECT_TRUE(g.oSprelliDoc.IsNothing());
    }
}

// No server is registered in this test and none.mdb is never created, so each target's load fails
// and must report its own message. No modal steps are set up, because no form may appear.
TEST_F(TargetOptionsTest, MissingApplicationsEndTheLoadWithoutShowingTheDialog) {
    const struct {
        int app;
        int message;
    } cases[] = {{34, 30155}, {35, 30156}, {36, 30100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        // Clears the message of the pass before, so that the count of exactly one holds for each
        // target.
        host.ClearRecord();
        dialog.CmbOutput.SetText(LoadResString(c.app));
        dialog.OptFile(1).SetValue(true);
        dialog.txtFileLocation(0).SetText((machine_.Path() / "none.mdb").string());
        ShowTargetOptions(g, dialog);
        EXPECT_TRUE(host.ModalForms().empty());
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(c.message));
        // Giving up on the dialog must not raise the program-wide cancel flag.
        EXPECT_FALSE(g.bCancelAll);
    }
}

} // namespace
} // namespace vykbv
