// Tests of output file naming, existing output files, text columns and Schema.ini sections.
#include "vykbv/execution/OutputFileName.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/tests/SampleServerTest.h"

namespace vykbv {
namespace {

using testing::ReadWholeFile;

// Checks how a run names its data file and its output file, and what happens to a file already
// standing under the output name. OutputFileName leaves the data file's path and extension in
// Globals, while ChooseOutputFileName returns the output name; for text output with a date-time
// ending the two are the same. Both read the dialog, so each test sets its options before asking
// for a name. The later tests cover setting a replaced workbook aside, Schema.ini sections, path
// splitting and the list of text columns.
class OutputFileNameTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        BuildOutputAppTable(g);
        // The trailing separator matters, since the tests build paths by appending a file name
        // directly.
        folder = (machine_.Path() / "out").string() + "/";
        std::filesystem::create_directories(folder);
        testing::SetFileOutput(dialog, folder, LoadResString(31));
    }
    void Name(int app) {
        g.sOutputAppText = LoadResString(app);
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(OutputFileName(g, dialog));
    }
    // Counts the entries of a folder, so a test can show that working out a name created nothing
    // there.
    std::size_t FilesIn(const std::string& where) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(where)) ++n;
        return n;
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    // The dialog is built on g, so g has to be declared above it.
    frmTabProp dialog{g};
    std::string folder;
};

TEST_F(OutputFileNameTest, ExtensionsOfTheApplications) {
    // The printer (37) has no extension, so only the dot remains; an unknown display text below
    // falls back to ".txt".
    const std::pair<int, const char*> cases[] = {{30, ".htm"}, {31, ".txt"}, {34, ".xls"}, {36, ".mdb"}, {37, "."}};
    for (const auto& [app, ext] : cases) EXPECT_EQ(GetOutputExtension(g, LoadResString(app)), ext);
    EXPECT_EQ(GetOutputExtension(g, "Some other language's viewer"), ".txt");
}

TEST_F(OutputFileNameTest, SpecificFileIsTheDataFileOfBrowserOutput) {
    dialog.OptFile(1).SetValue(true);
    dialog.txtFileLocation(0).SetText(folder + "page.htm");
    Name(30);
    EXPECT_EQ(g.sDataFilePath, folder + "page.htm");
    // sDataExtension is kept without the dot, unlike the result of GetOutputExtension.
    EXPECT_EQ(g.sDataExtension, "htm");
    EXPECT_EQ(FilesIn(folder), 0u);

    // With the box empty the data file is a new unique file in the system's temporary folder.
    dialog.txtFileLocation(0).SetText("");
    Name(30);
    // parent_path drops the final separator, which is added back to match the form
    // GetTempDirectory returns.
    EXPECT_EQ(std::filesystem::path(g.sDataFilePath).parent_path().string() + "/", GetTempDirectory(g));
    EXPECT_EQ(std::filesystem::path(g.sDataFilePath).extension(), ".htm");
    EXPECT_TRUE(FileExists(g.sDataFilePath));
}

TEST_F(OutputFileNameTest, ExcelGetsAUniqueTextDataFileAndADateTimeOutputName) {
    dialog.cmbAppend.SetListIndex(5);
    Name(34);
    // Excel's data file is a text file under a unique name; ".xls" appears only on the output name
    // chosen below.
    EXPECT_EQ(g.sDataExtension, "txt");
    EXPECT_EQ(std::filesystem::path(g.sDataFilePath).extension(), ".txt");
    EXPECT_EQ(std::filesystem::path(g.sDataFilePath).filename().string().substr(0, 3), "Rep");
    std::string stamp;
    // The list index chosen above is also the stamp number, so the expected name is built with the
    // same 5.
    EXPECT_EQ(ChooseOutputFileName(g, dialog), folder + GetDateTimeStamp(5, "Rep", stamp) + ".xls");
}

TEST_F(OutputFileNameTest, TextOutputWithADateTimeEndingIsItsOwnDataFile) {
    dialog.cmbAppend.SetListIndex(2);
    // The surrounding blanks must not reach the file name: "  Q " gives a name that starts from
    // "Q".
    dialog.txtStartFileName.SetText("  Q ");
    Name(31);
    std::string stamp;
    const std::string expected = folder + GetDateTimeStamp(2, "Q", stamp) + ".txt";
    EXPECT_EQ(g.sDataFilePath, expected);
    EXPECT_EQ(ChooseOutputFileName(g, dialog), expected);
    EXPECT_EQ(FilesIn(folder), 0u); // a date-time name makes no file

    // A unique output name leaves no file behind.
    dialog.cmbAppend.SetListIndex(0);
    const std::string unique = ChooseOutputFileName(g, dialog);
    EXPECT_FALSE(FileExists(unique));
    EXPECT_EQ(std::filesystem::path(unique).extension(), ".txt");
}

TEST_F(OutputFileNameTest, MachinesTemporaryFolderWinsOverBothFileOptions) {
    dialog.chkUseTempDirOnLocalMachine.SetValue(1);
    // Option 1 with a filled box would otherwise name the specific file, yet the data file must
    // still land in the temporary folder.
    for (int option : {0, 1}) {
        dialog.OptFile(option).SetValue(true);
        dialog.txtFileLocation(0).SetText(folder + "x.xls");
        Name(34);
        EXPECT_EQ(std::filesystem::path(g.sDataFilePath).parent_path().string() + "/", GetTempDirectory(g));
    }
}

TEST_F(OutputFileNameTest, ExistingOutputFileWithOverwritingAllowedOrAnOfficeTarget) {
    vyk::com::Object none;
    // The "stale" mark shows that the last argument is written on each outcome: the file's path
    // when it is to be overwritten, empty for the workbook below.
    std::string file = folder + "old.txt", replacing = "stale";
    std::ofstream(file) << "x";
    dialog.chkOverWrite.SetValue(1);
    EXPECT_TRUE(CheckExistingOutputFile(g, dialog, none, file, ".txt", replacing));
    EXPECT_EQ(ReadWholeFile(file), "x") << "nothing is removed before the result is complete";
    EXPECT_EQ(replacing, file);

    dialog.chkOverWrite.SetValue(0);
    std::string sheet = folder + "old.xls";
    std::ofstream(sheet) << "x";
    EXPECT_TRUE(CheckExistingOutputFile(g, dialog, none, sheet, ".xls", replacing));
    EXPECT_TRUE(FileExists(sheet));
    EXPECT_EQ(replacing, "");
    EXPECT_TRUE(host.MessageBoxes().empty());

    // Overwriting not allowed with a specific file: the path becomes that file before any test.
    dialog.OptFile(1).SetValue(true);
    dialog.txtFileLocation(0).SetText(folder + "specific.txt");
    std::string named = folder + "dated.txt";
    // The path goes in by reference and comes back changed: "dated.txt" enters, "specific.txt"
    // returns.
    EXPECT_TRUE(CheckExistingOutputFile(g, dialog, none, named, ".txt", replacing));
    EXPECT_EQ(named, folder + "specific.txt");
}

// A workbook the run replaces stands aside while the new one is written: it comes back when the run
// fails, goes when the run made a new one, and one that a killed run left aside is put back first.
TEST_F(OutputFileNameTest, AReplacedWorkbookComesBackUnlessTheNewOneWasMade) {
    vyk::com::Object none;
    // The old workbook waits in the same folder under its own name with a leading dot and
    // ".previous~" added.
    const std::string sheet = folder + "Daily.xls", aside = folder + ".Daily.xls.previous~";
    g.sOutputExtension = ".xls";
    auto replace = [&](const std::string& newBytes, bool made) {
        // When made is false nobody calls Settle, so the old workbook returns as this object goes
        // out of scope.
        PreviousOutput previous;
        ASSERT_TRUE(SetAsideReplacedOutput(g, dialog, none, sheet, previous));
        EXPECT_FALSE(FileExists(sheet)) << "the writer starts from no workbook";
        // A second holder (the export's own) finds it held and leaves it.
        PreviousOutput second;
        std::string reason;
        // second is destroyed before previous, and must then leave the set-aside file to its first
        // holder.
        EXPECT_TRUE(second.SetAside(sheet, reason));
        EXPECT_TRUE(FileExists(aside));
        if (!newBytes.empty()) std::ofstream(sheet, std::ios::binary) << newBytes;
        // Settle(true) gives up the old workbook; without it the newly written file would be
        // replaced by the old one.
        if (made) previous.Settle(true);
    };
    std::ofstream(sheet, std::ios::binary) << "good";
    replace("", false);
    EXPECT_EQ(ReadWholeFile(sheet), "good");
    replace("half", false);
    EXPECT_EQ(ReadWholeFile(sheet), "good") << "a failed writer's file gives way to the old one";
    replace("new", true);
    EXPECT_EQ(ReadWholeFile(sheet), "new");
    EXPECT_FALSE(FileExists(aside));

    // Left aside by a run that was killed: back before anything else happens.
    std::filesystem::rename(sheet, aside);
    PreviousOutput recovering;
    std::string reason;
    ASSERT_TRUE(recovering.SetAside(sheet, reason));
    recovering.Settle(false);
    EXPECT_EQ(ReadWholeFile(sheet), "new");
    EXPECT_FALSE(FileExists(aside));

    // A text output is written whole over its file: nothing stands aside.
    g.sOutputExtension = ".txt";
    PreviousOutput text;
    // The path still ends in ".xls"; the changed extension in Globals alone decides that nothing
    // is set aside.
    ASSERT_TRUE(SetAsideReplacedOutput(g, dialog, none, sheet, text));
    EXPECT_TRUE(FileExists(sheet));
}

TEST_F(OutputFileNameTest, SchemaSectionOfTheDataFileGoesTheOthersStay) {
    const std::string schema = folder + "Schema.ini";
    std::ofstream(schema) << "[A.txt]\r\nFormat=CSVDelimited\r\n[B.txt]\r\nFormat=TabDelimited\r\n";
    // The argument is the data file's path: its folder locates Schema.ini and its file name is the
    // section to remove.
    RemoveSchemaSection(folder + "A.txt");
    const std::string text = ReadWholeFile(schema);
    EXPECT_EQ(text.find("[A.txt]"), std::string::npos) << text;
    EXPECT_NE(text.find("[B.txt]"), std::string::npos) << text;
    RemoveSchemaSection(folder + "sub/none.txt"); // no file there: nothing is made
    EXPECT_FALSE(FileExists(folder + "sub/Schema.ini"));
}

TEST(SplitPathFileName, LastSeparatorBeforeTheLastCharacter) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {{"C:\\T\\a.txt", "a.txt", "C:\\T\\"}, {"/tmp/x/ b.csv ", "b.csv", "/tmp/x/"},
                 {"/tmp/x/", "x/", "/tmp/"}, {"plain", "keep", "keep"}};
    for (const auto& c : cases) {
        // The "keep" marks show that a path without a separator leaves both results untouched. A
        // final separator does not count as the split point, so "/tmp/x/" gives "x/" in "/tmp/".
        std::string name = "keep", folder = "keep";
        SplitPathFileName(c.path, name, folder);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
    }
}

class TextColumnsTest : public testing::SampleServerTest {};

TEST_F(TextColumnsTest, CharacterAndTimestampColumnsByNumber) {
    // Column numbers start at 1 and are joined by commas: NAME is second and CITY fourth, hence
    // "2,4". Without a text column the list is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT CUST_ID, NAME, CREDIT_LIMIT, CITY FROM CUSTOMERS", "2,4"},
        {"SELECT CATEGORY, PROD_ID FROM PRODUCTS", "1"},
        {"SELECT PROD_ID, PRICE FROM PRODUCTS", ""}};
    for (const auto& [sql, list] : cases) {
        std::string text = sql, verb;
        const std::int32_t h = InitQueryForObject(g, product, text, std::string(), false, verb);
        // A valid query handle is positive, and it is narrowed to 16 bits below for the calls that
        // take it.
        ASSERT_GT(h, 0);
        std::int16_t handle = static_cast<std::int16_t>(h);
        const auto columns = static_cast<std::int16_t>(::CLng(product.Call("GetColumnCount", vyk::com::ByRef(handle))));
        EXPECT_EQ(GetTextColumnList(product, handle, columns), list) << sql;
        // Each query is closed before the next case opens its own.
        product.Call("Close", handle);
    }
}

} // namespace
} // namespace vykbv
