// Tests of the output application table, the file-dialog texts and the run-time text.
#include "vykbv/execution/OutputAppTable.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Checks how an output application is found by its display text and what follows from the choice:
// file filter, dialog title, extension, combo entries and an empty target file. The plain tests
// start from a bare Globals, and the lookups answer there without a call to BuildOutputAppTable;
// the combo tests share a fixture that builds the table first. Expected texts are mostly loaded by
// string number, so display text and table row are compared through the same strings.
TEST(OutputAppTable, RowsFromTheStringTable) {
    Globals g;
    // The argument is the last row's index, not a row count: 11 gives 12 rows, and 7 below gives
    // 8.
    BuildOutputAppTable(g, 11);
    ASSERT_EQ(g.OutputAppTable.size(), 12u);
    EXPECT_EQ(g.OutputAppTable[4], (std::array<std::string, 3>{LoadResString(34), "Excel", "xls"}));
    EXPECT_EQ(g.OutputAppTable[7], (std::array<std::string, 3>{LoadResString(37), "Printer", ""}));
    EXPECT_EQ(g.OutputAppTable[10], (std::array<std::string, 3>{"NSQuery", "NSQuery", ""}));
    // Rows 0 to 6 must show their own extension in the display text, as "*.xls)" does for row 4.
    // The loop stops before the printer in row 7, whose extension is empty.
    for (int row = 0; row < 7; ++row) {
        const std::string& display = g.OutputAppTable[row][0];
        EXPECT_NE(display.find("*." + g.OutputAppTable[row][2] + ")"), std::string::npos) << row;
    }
    Globals shortTable;
    BuildOutputAppTable(shortTable, 7);
    EXPECT_EQ(shortTable.OutputAppTable.size(), 8u);
}

TEST(OutputAppTable, LookUpByDisplayTextWithoutSurroundingBlanks) {
    Globals g;
    EXPECT_EQ(GetOutputApplication(g, text::Trim(LoadResString(34)), true), "Excel");
    EXPECT_EQ(GetOutputApplication(g, "  " + LoadResString(36), true), "Access");
    // "Excel" is a short name, not a display text. With true an unmatched text gives an empty
    // result; with false it comes back unchanged, and a blank one becomes "NotePad".
    EXPECT_EQ(GetOutputApplication(g, "Excel", true), "");
    EXPECT_EQ(GetOutputApplication(g, "Excel", false), "Excel");
    EXPECT_EQ(GetOutputApplication(g, "   ", false), "NotePad");
    // The reverse lookup goes from short name to display text, and an unknown name falls back to
    // string 31.
    EXPECT_EQ(GetOutputApplicationText(g, "Sprelli"), LoadResString(35));
    EXPECT_EQ(GetOutputApplicationText(g, "Nothing"), LoadResString(31));
}

TEST(GetExtensionOfApp, ExtensionsAndTemplateTitles) {
    Globals g;
    std::string filter = "f", title = "t", extension = "e";
    GetExtensionOfApp(g, filter, title, extension, LoadResString(30), 0);
    EXPECT_EQ(extension, ".htm");
    EXPECT_EQ(filter, "קבצי HTML (*.htm)|*.htm");
    EXPECT_EQ(title, "בחירת קובץ HTML ");
    // The last argument picks the title: 0 above gives the plain one, 3 the template one.
    GetExtensionOfApp(g, filter, title, extension, LoadResString(36), 3);
    EXPECT_EQ(extension, ".mdb");
    EXPECT_EQ(title, "בחירת מסד נתונים של Access כתבנית");
    // One-letter marks make an untouched argument visible: after both calls the three must still
    // join to "fte".
    filter = "f", title = "t", extension = "e";
    GetExtensionOfApp(g, filter, title, extension, LoadResString(37), 0); // the printer has none
    GetExtensionOfApp(g, filter, title, extension, "Stack", 0);
    EXPECT_EQ(filter + title + extension, "fte");
}

TEST(FormatRunSeconds, MinutesAboveOneMinute) {
    EXPECT_EQ(FormatRunSeconds(0), "0");
    EXPECT_EQ(FormatRunSeconds(60), "60");
    EXPECT_EQ(FormatRunSeconds(61), "1:01");
    // Minutes are not carried into hours: 3725 = 62 * 60 + 5, hence "62:05".
    EXPECT_EQ(FormatRunSeconds(3725), "62:05");
}

class OutputComboTest : public vyktest::MachineFolderTest {
protected:
    OutputComboTest() { BuildOutputAppTable(g); }
    // Members are built in this order: the runtime refers to the host, and the combo to the form.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    forms::Form form{"frmCombo"};
    forms::ComboBox combo{form, "cmb"};
};

TEST_F(OutputComboTest, ApplicationsListSelectsTheStoredOneOrTheTextViewer) {
    const struct {
        std::string selection;
        bool allRows;
        int count;
        std::string selected;
    } cases[] = {{LoadResString(34), false, 8, LoadResString(34)},
                 {"", false, 8, LoadResString(31)},
                 {"NSQuery", false, 8, LoadResString(31)},
                 {"NSQuery", true, 12, "NSQuery"},
                 {"Viewer of another language", false, 8, LoadResString(31)}};
    for (const auto& c : cases) {
        // A copy is passed because FillOutputCombo writes to it: an empty selection comes back as
        // the text viewer's display text.
        std::string selection = c.selection;
        // "NSQuery" stands in row 10, so it can be selected only when all 12 rows are listed, not
        // the first 8.
        FillOutputCombo(g, selection, combo, "aOutputOptions", c.allRows);
        EXPECT_EQ(combo.ListCount(), c.count) << c.selection;
        EXPECT_EQ(combo.List(combo.ListIndex()), c.selected) << c.selection;
        if (c.selection.empty()) {
            EXPECT_EQ(selection, LoadResString(31));
        }
    }
}

TEST_F(OutputComboTest, EndingListsInStampOrder) {
    // For the ending lists the selection is a list index held as text, not a display text.
    std::string selection = "4";
    FillOutputCombo(g, selection, combo, "cmbAppend", false);
    ASSERT_EQ(combo.ListCount(), 9);
    EXPECT_EQ(combo.List(0), LoadResString(7600));
    EXPECT_EQ(combo.ListIndex(), 4);
    EXPECT_EQ(combo.List(4), LoadResString(7604)); // YYMMDDHHMMSS
    EXPECT_EQ(combo.List(5), LoadResString(7601)); // YYYYMMDD
    // A number without an entry, a text that is no number and an empty text must each leave
    // nothing selected.
    for (const char* none : {"12", "x", ""}) {
        selection = none;
        FillOutputCombo(g, selection, combo, "FurtherDataOptions", false);
        EXPECT_EQ(combo.List(0), "");
        EXPECT_EQ(combo.ListIndex(), -1) << none;
    }
}

TEST_F(OutputComboTest, EmptyTargetFileIsMadeOnlyForOfficeTargetsThatAreMissing) {
    const std::string existing = (machine_.Path() / "there.xls").string();
    std::ofstream(existing) << "x";
    std::string path = existing;
    EXPECT_TRUE(CreateEmptyTargetFile(g, ".xls", path));
    EXPECT_EQ(path, existing);
    path = (machine_.Path() / "new.doc").string();
    EXPECT_TRUE(CreateEmptyTargetFile(g, ".doc", path));
    EXPECT_TRUE(host.MessageBoxes().empty());
    // No Office application is registered on this machine: the creation fails and says so.
    for (const char* ext : {".xls", ".mdb", ".spr"}) {
        path = (machine_.Path() / (std::string("new") + ext)).string();
        EXPECT_FALSE(CreateEmptyTargetFile(g, ext, path)) << ext;
        // A failed creation clears the caller's path, so the name of a file that was not made
        // cannot be used further.
        EXPECT_EQ(path, "");
    }
    EXPECT_EQ(host.MessageBoxes().size(), 3u);
}

} // namespace
} // namespace vykbv
