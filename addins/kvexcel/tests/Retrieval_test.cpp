// The Excel add-in bringing a query result into a workbook as a person does it: Excel starts
// with the installed add-in, the person chooses its menu command or toolbar button, the desktop
// program's stand-in (or a scripted peer) serves the request, and the person picks the
// destination in Excel's dialog. The workbook is saved and read back.
#include "addins/common/tests/desktop_fixture.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Constants.h"
#include "platform/forms/Form.h"
#include "platform/forms/TextBox.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/xlsx_file.h"
#include "platform/xlcall/xll_host.h"

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;
using addintest::EngineResult;
using vyk::office::Ref;

constexpr char kMenuCommand[] = "Retrieve Data with Vyk for Windows...";

class ExcelRetrieval : public addintest::DesktopRequestTest {
protected:
    void SetUp() override {
        DesktopRequestTest::SetUp();
        Register(EXCEL_SERVER_LIBRARY);
        // Excel 7 and 9 are installed: their option keys exist.
        for (const char* key : {"Software\\Microsoft\\Excel\\7.0\\Microsoft Excel", "Software\\Microsoft\\Office\\9.0\\Excel\\Options"}) {
            HKEY h = nullptr;
            ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, key, &h), ERROR_SUCCESS);
            RegCloseKey(h);
        }
        addin_ = dlopen(KVEXCEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(addin_, nullptr) << dlerror();
        auto install = reinterpret_cast<int (*)()>(dlsym(addin_, "InstallKVEXCEL"));
        ASSERT_NE(install, nullptr);
        ASSERT_EQ(install(), 1);
    }
    void TearDown() override {
        // What the tests wrote stays unsaved: Excel quits without asking.
        for (auto& app : started_)
            if (!app.IsNothing()) vyk::com::ResumeNext([&] { app.Let("DisplayAlerts", false); });
        DesktopRequestTest::TearDown();
        if (addin_) dlclose(addin_);
    }

    // Excel with a new workbook; the add-in loaded at its start.
    Ref StartExcel() {
        Ref app = Start("Excel.Application");
        app.Get("Workbooks").Call("Add");
        return app;
    }
    static vyk::xlcall::AddInHost& Spreadsheet() { return *vyk::xlcall::CurrentHost(); }

    // The person's answer in Excel's destination dialog.
    void AnswerDestination(const std::string& range, bool headings = true, bool rowNumbers = false, bool ok = true) {
        host_.WhenShownModally("ExcelDialogBox", [=](forms::Form& form) {
            auto* edit = dynamic_cast<forms::TextBox*>(form.FindControl("Item3"));
            ASSERT_NE(edit, nullptr);
            edit->SetText(range);
            dynamic_cast<forms::CheckBox*>(form.FindControl("Item4"))->SetValue(headings ? 1 : 0);
            dynamic_cast<forms::CheckBox*>(form.FindControl("Item5"))->SetValue(rowNumbers ? 1 : 0);
            dynamic_cast<forms::CommandButton*>(form.FindControl(ok ? "Item6" : "Item7"))->SetValue(true);
        });
    }

    static int ChooseCommand() {
        int result = -1;
        EXPECT_TRUE(Spreadsheet().ChooseMenuCommand(10, "Data", kMenuCommand, &result));
        return result;
    }

    // The workbook as saved and read back.
    std::unique_ptr<vyk::office::Book> SavedBook(const Ref& app) {
        const fs::path file = File("result.xlsx");
        fs::remove(file);
        app.Get("ActiveWorkbook").Call("SaveAs", file.string());
        return vyk::office::LoadWorkbookFile(file.string());
    }
    static std::string CellText(const vyk::office::Book& book, int row, int col) {
        return vyk::office::ValueText(book.SheetAt(0)->GetValue(row, col));
    }

    size_t TransferFilesLeft() const {
        const fs::path temp = machine_.Path() / "temp";
        size_t n = 0;
        if (fs::exists(temp))
            for (const auto& e : fs::directory_iterator(temp)) n += e.path().filename().string().rfind("vyk", 0) == 0;
        return n;
    }

    void* addin_ = nullptr;
};

// Excel loads the installed add-in, which adds its command to the Data menu and its button to the
// standard toolbar (a first start after installing); the command starts the desktop program,
// whose query result lands in the cells from B2, numbers as numbers.
TEST_F(ExcelRetrieval, TheMenuCommandBringsTheQueryResultIntoTheChosenCells) {
    const std::string sql = "SELECT CUST_ID, NAME, CITY FROM CUSTOMERS WHERE CUST_ID <= 4 ORDER BY CUST_ID";
    Request("SQL", sql);
    const auto expected = EngineResult(sql);
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(FindWindowA("VykWin32 Class", nullptr), nullptr);

    Ref app = StartExcel();
    ASSERT_NE(vyk::xlcall::CurrentHost(), nullptr);
    ASSERT_EQ(Spreadsheet().OpenAddIns().size(), 1u);
    const auto& tools = Spreadsheet().Tools(1);
    ASSERT_GE(tools.size(), 2u);
    EXPECT_EQ(tools.back().text, "VykWinTool");
    EXPECT_EQ(tools[tools.size() - 2].number, 0);  // the gap before it
    AnswerDestination("B2");
    EXPECT_EQ(ChooseCommand(), 1);
    EXPECT_TRUE(host_.MessageBoxes().empty()) << host_.MessageBoxes().front().Prompt;

    auto book = SavedBook(app);
    ASSERT_NE(book, nullptr);
    for (size_t r = 0; r < expected.size(); ++r)
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(CellText(*book, 2 + static_cast<int>(r), 2 + static_cast<int>(c)), expected[r][c]) << r << "," << c;
    EXPECT_TRUE(std::holds_alternative<double>(book->SheetAt(0)->GetValue(3, 2)));
    EXPECT_TRUE(std::holds_alternative<std::string>(book->SheetAt(0)->GetValue(3, 3)));
    EXPECT_EQ(CellText(*book, 1, 2), "");
    EXPECT_EQ(CellText(*book, 7, 2), "");
    EXPECT_EQ(CellText(*book, 2, 5), "");
    // The data is selected, and the transfer file is gone.
    EXPECT_EQ(CStr(app.Get("Selection").Get("Address")), "$B$2:$D$6");
    EXPECT_EQ(TransferFilesLeft(), 0u);
}

// Started again, the add-in finds the button where it left it and adds nothing twice; removing it
// takes the button, its gap and the menu command out.
TEST_F(ExcelRetrieval, RemovingTheAddInTakesItsButtonAndMenuCommandOut) {
    Ref app = StartExcel();
    const auto before = Spreadsheet().Tools(1).size();
    const auto& data = Spreadsheet().Menus(10)[6];
    ASSERT_EQ(data.name, "Data");
    ASSERT_EQ(data.items.back().name, kMenuCommand);
    const size_t items = data.items.size();
    ASSERT_EQ(Spreadsheet().OpenAddIns().size(), 1u);
    const std::string file = Spreadsheet().OpenAddIns()[0];
    ASSERT_TRUE(Spreadsheet().Remove(file));
    EXPECT_EQ(Spreadsheet().Tools(1).size(), before - 2);
    EXPECT_EQ(Spreadsheet().Menus(10)[6].items.size(), items - 2);
    for (const auto& item : Spreadsheet().Menus(10)[6].items) EXPECT_NE(item.name, kMenuCommand);
    EXPECT_TRUE(Spreadsheet().Registrations().empty());
    // Opened again without the installation marker: the command and its menu entry, no button.
    EXPECT_TRUE(CBool(app.Call("RegisterXLL", file)));
    EXPECT_EQ(Spreadsheet().Tools(1).size(), before - 2);
    EXPECT_EQ(Spreadsheet().Menus(10)[6].items.back().name, kMenuCommand);
    EXPECT_EQ(Spreadsheet().Menus(10)[6].items.size(), items);
}

// What Excel's add-in manager asks, and the registration Excel asks for by name.
TEST_F(ExcelRetrieval, TheAddInManagerAndRegistrationEntriesAnswer) {
    StartExcel();
    auto info = reinterpret_cast<XLOPER* (*)(XLOPER*)>(dlsym(addin_, "xlAddInManagerInfo"));
    ASSERT_NE(info, nullptr);
    XLOPER action{};
    action.xltype = xltypeStr;
    char one[] = "\0011";
    action.val.str = one;  // the text "1" coerces to 1
    const XLOPER* name = info(&action);
    ASSERT_EQ(name->xltype, xltypeStr);
    EXPECT_EQ(std::string(name->val.str + 1, static_cast<unsigned char>(name->val.str[0])), "Vyk for Windows Add-In");
    action.xltype = xltypeNum;
    action.val.num = 2;
    EXPECT_EQ(info(&action)->xltype, xltypeErr);
    EXPECT_EQ(info(&action)->val.err, xlerrValue);
    // Registered again by name, without a help topic.
    EXPECT_TRUE(Spreadsheet().AutoRegister("vykwin"));
    ASSERT_FALSE(Spreadsheet().Registrations().empty());
    EXPECT_EQ(Spreadsheet().Registrations().back().procedure, "VykWin");
    EXPECT_EQ(Spreadsheet().Registrations().back().helpTopic, "");
    EXPECT_FALSE(Spreadsheet().AutoRegister("Other"));
}

// Uninstalling takes the add-in out of Excel's start-up values and, through Excel's command bars,
// its button off the toolbar that Excel kept since it added it.
TEST_F(ExcelRetrieval, UninstallingTakesTheButtonOffTheToolbar) {
    Ref app = StartExcel();
    const size_t withButton = Spreadsheet().Tools(1).size();
    app.Call("Quit");
    app = StartExcel();
    ASSERT_EQ(Spreadsheet().Tools(1).size(), withButton);  // kept between runs
    app.Call("Quit");
    auto uninstall = reinterpret_cast<int (*)()>(dlsym(addin_, "UninstallKVEXCEL"));
    ASSERT_NE(uninstall, nullptr);
    EXPECT_EQ(uninstall(), 1);
    EXPECT_TRUE(host_.MessageBoxes().empty());
    app = StartExcel();
    Ref controls = app.Get("CommandBars").Get("Item", 1).Get("Controls");
    const long count = CLng(controls.Get("Count"));
    EXPECT_EQ(count, static_cast<long>(withButton) - 1);  // the gap stays, as Excel's object model leaves it
    for (long i = 1; i <= count; ++i) EXPECT_NE(CStr(controls.Get("Item", i).Get("OnAction")), "VykWin");
}

// The edge cases of the writing, each through the toolbar button and a scripted peer.
TEST_F(ExcelRetrieval, TheWritingFollowsTheDestinationAndTheData) {
    struct Case {
        const char* name;
        std::vector<std::string> headings;
        std::vector<std::vector<std::string>> rows;
        std::string range;
        bool headingsOn, rowNumbers;
        std::vector<std::vector<std::string>> cells; // from A1, "" = empty
    };
    const std::vector<Case> cases = {
        {"numbers-letters-empty", {"V"}, {{"12.5"}, {"abc"}, {""}}, "A1", true, false, {{"V"}, {"12.5"}, {"abc"}, {""}}},
        {"larger-data", {"A", "B", "C", "D", "E"},
         {{"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}, {"11", "12", "13", "14", "15"}, {"16", "17", "18", "19", "20"}},
         "A1:C3", true, false, {{"A", "B", "C", ""}, {"1", "2", "3", ""}, {"6", "7", "8", ""}, {"", "", "", ""}}},
        {"larger-target", {"A"}, {{"x"}}, "A1:B3", false, false, {{"x", ""}, {"", ""}, {"", ""}}},
        {"row-numbers", {"N"}, {{"p"}, {"q"}}, "A1", true, true, {{"", "N"}, {"1", "p"}, {"2", "q"}, {"", ""}}},
        {"no-rows-without-headings", {"N"}, {}, "A1", false, false, {{""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Table(std::string(c.name) + ".dat", c.headings, c.rows);
        StartPeer({file.string()});
        Ref app = StartExcel();
        AnswerDestination(c.range, c.headingsOn, c.rowNumbers);
        int result = -1;
        const auto& tools = Spreadsheet().Tools(1);
        ASSERT_TRUE(Spreadsheet().PressTool(1, static_cast<int>(tools.size()), &result));
        EXPECT_EQ(result, 1);
        auto book = SavedBook(app);
        ASSERT_NE(book, nullptr);
        for (size_t r = 0; r < c.cells.size(); ++r)
            for (size_t col = 0; col < c.cells[r].size(); ++col)
                EXPECT_EQ(CellText(*book, 1 + static_cast<int>(r), 1 + static_cast<int>(col)), c.cells[r][col]) << r << "," << col;
        EXPECT_FALSE(fs::exists(file));
        app.Get("ActiveWorkbook").Let("Saved", true);
        app.Call("Quit");
    }
    const fs::path numbers = Table("numbers.dat", {"V"}, {{"12.5"}, {"abc"}});
    StartPeer({numbers.string()});
    Ref app = StartExcel();
    AnswerDestination("C1");
    ChooseCommand();
    auto book = SavedBook(app);
    EXPECT_EQ(book->SheetAt(0)->GetValue(2, 3), vyk::office::Value(12.5));
    EXPECT_EQ(book->SheetAt(0)->GetValue(3, 3), vyk::office::Value(std::string("abc")));
}

// Excel 7's sheet ends at row 16384: 20000 rows from a single cell stop there.
TEST_F(ExcelRetrieval, ASingleCellDestinationInExcel7StopsAtItsLastRow) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 20000; ++i) rows.push_back({std::to_string(i)});
    const fs::path file = Table("long.dat", {"N"}, rows);
    StartPeer({file.string()});
    vyk::office::testing::SetApplicationVersion("7.0");
    Ref app = StartExcel();
    ASSERT_EQ(Spreadsheet().OpenAddIns().size(), 1u);
    AnswerDestination("A1");
    EXPECT_EQ(ChooseCommand(), 1);
    Ref sheet = app.Get("ActiveSheet");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A16384")).Get("Value")), "16383");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A16385")).Get("Value")), "");
    EXPECT_FALSE(fs::exists(file));
}

// Esc while writing, confirmed: the cells written so far stay, nothing more is written.
TEST_F(ExcelRetrieval, EscapeConfirmedStopsTheWriting) {
    const fs::path file = Table("esc.dat", {"A", "B"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
    StartPeer({file.string()});
    Ref app = StartExcel();
    AnswerDestination("A1");
    int asks = 0;
    Spreadsheet().SetEscapeCheck([&] { return ++asks == 3; });  // before the second row's first cell
    host_.AnswerMessageBox(vbOK);
    EXPECT_EQ(ChooseCommand(), 1);
    ASSERT_EQ(host_.MessageBoxes().size(), 1u);
    EXPECT_EQ(host_.MessageBoxes()[0].Prompt, "Do you want to stop retrieving data?");
    Ref sheet = app.Get("ActiveSheet");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("B1")).Get("Value")), "B");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A2")).Get("Value")), "");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A3")).Get("Value")), "");
}

// A second process names another file while the request is open: only the attached desktop
// program's file is read into the cells and deleted; the other stays as it was.
TEST_F(ExcelRetrieval, AForeignSendersFileIsIgnored) {
    const fs::path victim = Table("victim.dat", {"Secret"}, {{"keep me"}});
    const fs::path real = Table("real.dat", {"City"}, {{"Haifa"}, {"Eilat"}});
    const std::string victimBytes = Read(victim);
    StartPeer({real.string(), victim.string()});
    Ref app = StartExcel();
    AnswerDestination("A1");
    EXPECT_EQ(ChooseCommand(), 1);
    Ref sheet = app.Get("ActiveSheet");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A1")).Get("Value")), "City");
    EXPECT_EQ(CStr(sheet.Get("Range", std::string("A3")).Get("Value")), "Eilat");
    EXPECT_EQ(Read(victim), victimBytes);
    EXPECT_FALSE(fs::exists(real));
}

// A program that names the file while it still handles the attach request is heard.
TEST_F(ExcelRetrieval, AProgramThatAnswersAtOnceIsHeard) {
    const fs::path file = Table("quick.dat", {"City"}, {{"Acre"}});
    StartPeer({file.string()}, "serve-at-once");
    Ref app = StartExcel();
    AnswerDestination("A1");
    EXPECT_EQ(ChooseCommand(), 1);
    EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Range", std::string("A2")).Get("Value")), "Acre");
    EXPECT_FALSE(fs::exists(file));
}

// Files that do not read as transfer files: nothing is written and they are kept; a cancelled
// destination dialog still deletes a real transfer file.
TEST_F(ExcelRetrieval, AMalformedTransferFileIsRefusedAndKept) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"no-rows.dat", std::string("\0\0\0\0\1\0\0\0\1\0A", 11)},
        {"short.dat", std::string("\2\0\0", 3)},
        {"notes.txt", "Dear diary, today"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const fs::path file = Write(name, bytes);
        StartPeer({file.string()});
        Ref app = StartExcel();
        EXPECT_EQ(ChooseCommand(), 0);
        EXPECT_EQ(Read(file), bytes);
        EXPECT_TRUE(host_.MessageBoxes().empty());
        EXPECT_EQ(CStr(app.Get("ActiveSheet").Get("Range", std::string("A1")).Get("Value")), "");
        app.Get("ActiveWorkbook").Let("Saved", true);
        app.Call("Quit");
    }
    const fs::path real = Table("cancelled.dat", {"A"}, {{"1"}});
    StartPeer({real.string()});
    StartExcel();
    AnswerDestination("A1", true, false, false);
    EXPECT_EQ(ChooseCommand(), 0);
    EXPECT_FALSE(fs::exists(real));
}

// A file that ends inside its column names: passing over them fails with 40149, writing them as the
// heading row with 40148; the file is kept either way.
TEST_F(ExcelRetrieval, ColumnNamesThatCannotBeReadAreReportedByWhatTheyWereFor) {
    const std::string bytes("\2\0\0\0\2\0\0\0\1\0A", 11);
    for (const bool headings : {false, true}) {
        SCOPED_TRACE(headings);
        const fs::path file = Write(headings ? "names-h.dat" : "names.dat", bytes);
        StartPeer({file.string()});
        Ref app = StartExcel();
        AnswerDestination("A1", headings);
        host_.AnswerMessageBox(vbOK);
        EXPECT_EQ(ChooseCommand(), 0);
        ASSERT_FALSE(host_.MessageBoxes().empty());
        EXPECT_EQ(host_.MessageBoxes().back().Prompt, headings ? "Read error on data transfer file."
                                                               : "Invalid data format in data transfer file.");
        EXPECT_EQ(host_.MessageBoxes().back().Context, 0x30000 + (headings ? 40148 : 40149));
        EXPECT_EQ(Read(file), bytes);
        app.Get("ActiveWorkbook").Let("Saved", true);
        app.Call("Quit");
    }
}

// A transfer-file path longer than the add-in takes would be cut and name another file: it is
// refused with an internal error, and the file is left alone.
TEST_F(ExcelRetrieval, AnOverLongTransferFilePathIsRefused) {
    fs::path folder = machine_.Path();
    while (folder.string().size() < 280) folder /= std::string(40, 'd');
    fs::create_directories(folder);
    const fs::path file = folder / "vyk.dat";
    std::string bytes = Read(Table("long-path.dat", {"A"}, {{"1"}}));
    std::ofstream(file, std::ios::binary) << bytes;
    StartPeer({file.string()});
    StartExcel();
    host_.AnswerMessageBox(vbOK);
    EXPECT_EQ(ChooseCommand(), 0);
    ASSERT_EQ(host_.MessageBoxes().size(), 1u);
    EXPECT_EQ(host_.MessageBoxes()[0].Prompt, "An internal error (#10) occurred.");
    EXPECT_EQ(Read(file), bytes);
}

// Without the desktop program anywhere the first error is shown with its help reference.
TEST_F(ExcelRetrieval, ADesktopProgramThatCannotBeFoundIsReported) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vykwin.exe", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const std::string nowhere = (machine_.Path() / "nowhere").string();
    // The texts stay reachable: the resource library is copied where the program is said to be.
    fs::create_directories(nowhere);
    fs::copy_file(vyktest::BuildDir() / "bin" / "kvurcENU.rc", fs::path(nowhere) / "kvurcENU.rc");
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()), static_cast<DWORD>(nowhere.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", nowhere.c_str(), 1);
    StartExcel();
    host_.AnswerMessageBox(vbOK);
    const int result = ChooseCommand();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(host_.MessageBoxes().size(), 1u);
    EXPECT_EQ(host_.MessageBoxes()[0].Prompt, "Unable to start Vyk for Windows because the program cannot be found.");
    EXPECT_EQ(host_.MessageBoxes()[0].Context, 0x30000 + 40156);
}

} // namespace
