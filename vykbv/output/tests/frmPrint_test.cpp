// The print settings dialog: what it shows for a report, the defaults and the built-in set, what OK
// stores, and its spin bars, font and print setup dialogs.
#include "vykbv/output/frmPrint.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives the print settings dialog through a scripted form host and checks what it leaves in the
// registry. The fixture selects one favourite and sets up two printers before a dialog is made.
// Tests that need the dialog on screen go through Open, which registers the action, loads the form
// and shows it modally; the others call Load and look at the filled controls. Values are stored in
// two places, the selected report's own key and the shared GlobalOptions key, and Report and
// Default read them back separately, so a test can prove that one was written and the other left
// alone.
class PrintSettingsDialogTest : public vyktest::MachineFolderTest {
protected:
    PrintSettingsDialogTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        tree.Add("FAV", "Favourites", "Fav");
        tree.Add(kKey, "Printed", "Printer", "FAV");
        tree.Select(kKey);
        g.Tree = &tree;
        // With nothing stored, the dialog settles on the printer at index 0 of this list, Laser
        // One.
        forms::SetPrinters({{"Laser One", "drv", "LPT1"}, {"Office Jet", "drv", "LPT2"}}, 0);
    }
    // Reads the selected favourite's key. A value that was never written comes back as empty text,
    // which the tests take as proof that nothing was stored.
    std::string Report(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name);
    }
    std::string Default(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name);
    }
    // Shows the dialog modally and runs `act` on it while it is up.
    void Open(frmPrint& print, std::function<void()> act) {
        // Registered before Show, because a modal Show comes back only once the form is closed.
        // `act` is captured by reference, which holds because it runs before Open returns.
        host.WhenShownModally("frmPrint", [&](forms::Form&) { act(); });
        print.Load();
        // Load can leave the form unloaded, as it does without printers. A fatal assertion ends
        // only Open, not the test that called it.
        ASSERT_TRUE(print.Loaded());
        print.Show(vbModal);
    }

    static constexpr const char* kKey = "*PR1";
    forms::ScriptedHost host{false};
    // Declared after the host it is given, so it is destroyed first and never outlives that host.
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
};

// The first half checks the built-in values, the second changes some controls and leaves others,
// so the stored set shows that OK writes the untouched ones too.
TEST_F(PrintSettingsDialogTest, BuiltInDefaultsAreShownAndOkStoresAWholeSetThatReadsBack) {
    frmPrint print(g);
    Open(print, [&] {
        EXPECT_EQ(print.CmbOutput.Text(), "Laser One");
        EXPECT_EQ(print.txtLines(6).Text(), "1");
        EXPECT_TRUE(print.optPortLand(1).Value());
        EXPECT_EQ(print.Picture1.PictureValue().Id, "Land");
        // Two options of one array are on together because the indexes form two groups: length up
        // to 2 and width after it. The index itself is stored, so choosing 1 and 4 below gives
        // bPageLength 1 and bPageWidth 4.
        EXPECT_TRUE(print.optPagelength(2).Value());
        EXPECT_TRUE(print.optPagelength(5).Value());
        // Boxes 0 and 1 hold page length and width, 2 to 5 the top, bottom, left and right
        // margins, and 6 the copies, as the stored names further down show.
        for (int i : {0, 1}) EXPECT_EQ(print.txtLines(i).Text(), "60");
        for (int i : {2, 3, 4, 5}) EXPECT_EQ(print.txtLines(i).Text(), "0.5");
        EXPECT_EQ(print.chkDateTime(0).Value(), 0);

        print.CmbOutput.UserSelect(print.CmbOutput.FindExact("Office Jet"));
        print.optPortLand(0).UserClick();
        print.optPagelength(1).UserClick();
        print.optPagelength(4).UserClick();
        print.txtLines(0).SetText("72");
        print.txtLines(1).SetText("132");
        print.txtLines(2).SetText("0.75");
        print.txtLines(6).SetText("3");
        // Index 1 is the page number box and index 0 the date and time box, so bPageNumbers
        // becomes True while bDateTime stays False.
        print.chkDateTime(1).UserClick();
        print.Cmd(0).UserClick();
    });
    const struct {
        const char* name;
        const char* value;
    } stored[] = {{"sPrinter", "Office Jet"}, {"bPortLand", "0"},     {"bPageLength", "1"},   {"bPageWidth", "4"},
                  {"iPagelength", "72"},      {"iPageWidth", "132"},  {"iTop", "0.75"},       {"iBottom", "0.5"},
                  {"iLeft", "0.5"},           {"iRight", "0.5"},      {"iCopies", "3"},       {"bDateTime", "False"},
                  {"bPageNumbers", "True"},   {"bUseFormSettings", "False"}, {"bBold", "False"}, {"bItalic", "False"}};
    for (const auto& s : stored) EXPECT_EQ(Report(s.name), s.value) << s.name;
    // Checks the dialog's own list of field names, so a field that OK leaves out fails here even
    // when the table above does not name it.
    for (const std::string& name : PrintSettingsFieldNames()) EXPECT_FALSE(Report(name).empty()) << name;
    EXPECT_TRUE(Default("sPrinter").empty());

    // Opened again, the dialog shows what was stored.
    frmPrint again(g);
    again.Load();
    EXPECT_EQ(again.CmbOutput.Text(), "Office Jet");
    EXPECT_TRUE(again.optPortLand(0).Value());
    EXPECT_TRUE(again.optPagelength(1).Value());
    EXPECT_TRUE(again.optPagelength(4).Value());
    EXPECT_EQ(again.txtLines(0).Text(), "72");
    EXPECT_EQ(again.txtLines(2).Text(), "0.75");
    EXPECT_EQ(again.txtLines(6).Text(), "3");
    EXPECT_EQ(again.chkDateTime(1).Value(), 1);
    EXPECT_EQ(again.chkDateTime(0).Value(), 0);
}

// The values come from the report's own set, then from the default set, then from the built-in
// one. Only three defaults are stored here, and the report has no set of its own.
TEST_F(PrintSettingsDialogTest, TheDefaultSetServesReportsWithoutOneAndIsEditedOnItsOwn) {
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "sPrinter", "Office Jet");
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "iCopies", "2");
    // A margin stored with a decimal comma, as another locale writes it, still reads.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "iLeft", "0,25");
    frmPrint report(g);
    report.Load();
    EXPECT_EQ(report.CmbOutput.Text(), "Office Jet");
    EXPECT_EQ(report.txtLines(6).Text(), "2");
    EXPECT_EQ(report.txtLines(4).Text(), "0.25");

    frmPrint defaults(g);
    // Set ahead of Open, because loading the form already fills the controls.
    defaults.bGetDefaultSettings = true;
    Open(defaults, [&] {
        defaults.txtLines(6).SetText("5");
        defaults.Cmd(0).UserClick();
    });
    EXPECT_EQ(Default("iCopies"), "5");
    // The margin was not touched, yet OK rewrites it with a point: stored as 0,25, shown as 0.25,
    // saved as 0.25.
    EXPECT_EQ(Default("iLeft"), "0.25");
    EXPECT_TRUE(Report("sPrinter").empty()); // the selected report was never written

    // A set whose printer is a blank alone counts as missing.
    std::string blankPrinter;
    SaveRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), "sPrinter", blankPrinter);
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), "iCopies", "9");
    frmPrint blank(g);
    blank.Load();
    // The 9 copies stored for the report are passed over with the rest of its set, so the box
    // shows the 5 that OK put in the default set above.
    EXPECT_EQ(blank.txtLines(6).Text(), "5");
}

// One step is 1 for lines and copies and 0.01 for margins. Lines and margins stop at 0, copies at
// 1. Text that is no number becomes 60 lines or a margin of 0.3 with no step added, so "x" gives
// 60 and not 61.
TEST_F(PrintSettingsDialogTest, SpinBarsStepTheirBoxesWithinTheirLimits) {
    frmPrint print(g);
    print.Load();
    const struct {
        int index;
        const char* before;
        bool up; // the upper arrow adds
        const char* after;
    } cases[] = {
        {0, "60", true, "61"},   {0, "1", false, "0"},    {0, "0", false, "0"},  {0, "x", true, "60"},
        {2, "0.5", true, "0.51"}, {2, "0.5", false, "0.49"}, {2, "0", false, "0"}, {3, "x", true, "0.3"},
        {6, "1", false, "1"},    {6, "2", false, "1"},    {6, "1", true, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.before + (c.up ? " up" : " down"));
        print.txtLines(c.index).SetText(c.before);
        // A scroll bar's value grows downwards, so the upper arrow is a change of -1 even though
        // it adds to the box.
        print.VScroll1(c.index).SetValue(print.VScroll1(c.index).Value() + (c.up ? -1 : 1));
        EXPECT_EQ(print.txtLines(c.index).Text(), c.after);
        // The bar is back at its centre, ready for the next step.
        EXPECT_EQ(print.VScroll1(c.index).Value(), c.index <= 1 ? 60 : c.index == 6 ? 1 : 30);
    }
}

TEST_F(PrintSettingsDialogTest, BoxesLeftWithoutANumberOrOutOfRangeAreSetRightBeforeTheyAreStored) {
    frmPrint print(g);
    Open(print, [&] {
        // Text without a number falls back to the built-in value (60, 1 or 0.5), while a number
        // out of range moves to the nearest limit: -3 copies become 1, a margin of 40 becomes
        // 32.767 and -2 lines become 0.
        const struct {
            int index;
            const char* typed;
            const char* left;
        } cases[] = {{0, "abc", "60"}, {6, "", "1"}, {2, "?", "0.5"}, {6, "-3", "1"}, {5, "40", "32.767"}, {1, "-2", "0"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            // The correction happens when the box loses the focus, so the box must have it first
            // and the button must take it afterwards; SetText alone would not show it.
            print.txtLines(c.index).SetFocus();
            print.txtLines(c.index).SetText(c.typed);
            print.Cmd(2).SetFocus();
            EXPECT_EQ(print.txtLines(c.index).Text(), c.left);
        }
        print.txtLines(4).SetText("-1"); // left without leaving the box: still stored in range
        print.Cmd(0).UserClick();
    });
    EXPECT_EQ(Report("iLeft"), "0");
    EXPECT_EQ(Report("iRight"), "32.767");
    EXPECT_EQ(Report("iCopies"), "1");
}

TEST_F(PrintSettingsDialogTest, FontAndPrintSetupDialogsChangeTheSetAndCancelChangesNothing) {
    forms::StdFont font;
    font.Name = "Courier New";
    font.Size = 12;
    font.Bold = true;
    forms::DialogAnswer fontAnswer;
    fontAnswer.Cancelled = false;
    fontAnswer.Font = font;
    forms::DialogAnswer printerAnswer;
    printerAnswer.Cancelled = false;
    printerAnswer.PrinterDeviceName = "Office Jet";
    printerAnswer.Copies = 4;
    // Answers are used in the order they are queued, one for each dialog opened, so the clicks
    // below must follow the same order: font cancelled, font chosen, printer chosen.
    host.AnswerDialog(forms::DialogAnswer::Cancel()).AnswerDialog(fontAnswer).AnswerDialog(printerAnswer);
    frmPrint print(g);
    Open(print, [&] {
        const std::string before = print.txtFont.Text();
        print.CmdFont.UserClick(); // cancelled
        EXPECT_EQ(print.txtFont.Text(), before);
        print.CmdFont.UserClick();
        EXPECT_EQ(print.txtFont.Text(), "Courier New 12 Bold ");
        print.cmdPrint.UserClick();
        EXPECT_EQ(print.CmbOutput.Text(), "Office Jet");
        EXPECT_EQ(print.txtLines(6).Text(), "4");
        print.Cmd(0).UserClick();
    });
    // The cancelled font dialog is recorded too, at index 0, so the accepted font dialog is 1 and
    // the print setup is 2.
    ASSERT_EQ(host.Dialogs().size(), 3u);
    EXPECT_EQ(host.Dialogs()[1].Flags, 0x16043);
    EXPECT_EQ(host.Dialogs()[2].Flags, 0xC004C);
    EXPECT_EQ(Report("sFont"), "Courier New");
    EXPECT_EQ(Report("iFontSize"), "12");
    EXPECT_EQ(Report("bBold"), "True");
    EXPECT_EQ(Report("sPrinter"), "Office Jet");
    EXPECT_EQ(Report("iCopies"), "4");
}

TEST_F(PrintSettingsDialogTest, FormSettingsDisableThePageFramesAndAreRefusedForReportsWithoutTheirForm) {
    frmPrint print(g);
    Open(print, [&] {
        print.chkUseForm.UserClick();
        // The casts give the list one element type, since a text box, an option button and a check
        // box share only their base class.
        for (forms::Control* c : {static_cast<forms::Control*>(&print.txtLines(0)),
                                  static_cast<forms::Control*>(&print.optPortLand(0)),
                                  static_cast<forms::Control*>(&print.chkDateTime(0))})
            EXPECT_FALSE(c->Enabled()) << c->Name();
        EXPECT_TRUE(print.txtLines(6).Enabled());
        EXPECT_TRUE(print.CmbOutput.Enabled());
        print.Cmd(0).UserClick();
    });
    EXPECT_EQ(Report("bUseFormSettings"), "True");
    EXPECT_EQ(Report("iPagelength"), "60"); // disabled values are stored as well

    frmTabProp properties(g);
    properties.OptUseForm(2).SetValue(true); // data only, without the report's form
    frmPrint fromProperties(g, &properties.View);
    fromProperties.bFrmTabPropCalledme = true;
    Open(fromProperties, [&] {
        EXPECT_FALSE(fromProperties.chkUseForm.Enabled());
        // The run above stored True for this report. The box still shows 0, and OK then replaces
        // the stored True with False.
        EXPECT_EQ(fromProperties.chkUseForm.Value(), 0);
        fromProperties.Cmd(0).UserClick();
    });
    EXPECT_EQ(Report("bUseFormSettings"), "False");
}

TEST_F(PrintSettingsDialogTest, WithoutPrintersTheDialogSaysSoAndStaysClosed) {
    forms::SetPrinters({}, -1);
    frmPrint print(g);
    // Load is called directly because Open asserts that the form stays loaded.
    print.Load();
    EXPECT_FALSE(print.Loaded());
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, LoadResString(40001));
    EXPECT_TRUE(Report("sPrinter").empty());
}

} // namespace
} // namespace vykbv
