// The Office application helpers against the spreadsheet stand-in: attaching and starting, sheets,
// the empty workbook, letting go, and what a failure leaves of the user's own workbook.
#include "vykbv/output/OfficeApplications.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/office/excel_test_facility.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Object;

TEST(ColumnLettersTest, LettersOfAColumnNumber) {
    const struct {
        int n;
        const char* letters;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}};
    for (const auto& c : cases) EXPECT_EQ(ColumnLetters(c.n), c.letters) << c.n;
}

class OfficeApplicationsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        vyk::office::testing::ResetTestFacilities();
    }
    void TearDown() override {
        vyk::office::testing::ResetTestFacilities();
        if (!user.IsNothing()) {
            user.Let("DisplayAlerts", false);
            user.Call("Quit");
        }
    }
    void RegisterExcel() { Register(EXCEL_SERVER_LIBRARY); }
    void Register(const char* path) {
        void* library = dlopen(path, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        ASSERT_EQ(reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"))(), S_OK);
    }
    // A running Excel with the user's own workbook, holding a value that is not saved.
    void UserWorkbook() {
        RegisterExcel();
        user = vyk::com::CreateObject("Excel.APPLICATION");
        Object book = Object::FromVariant(Object::FromVariant(user.Get("Workbooks")).Call("Add"));
        userBook = ::CStr(book.Get("Name"));
        Object::FromVariant(Object::FromVariant(user.Get("ActiveSheet")).Get("Range", "A1")).Let("Value", "mine");
    }
    long Books() { return ::CLng(Object::FromVariant(user.Get("Workbooks")).Get("Count")); }
    std::string UserCell() {
        Object book = Object::FromVariant(Object::FromVariant(user.Get("Workbooks")).Get("Item", userBook));
        Object sheet = Object::FromVariant(Object::FromVariant(book.Get("Worksheets")).Get("Item", 1));
        return ::CStr(Object::FromVariant(sheet.Get("Range", "A1")).Get("Value"));
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    Object user;
    std::string userBook;
};

TEST_F(OfficeApplicationsTest, UsersOwnWorkbookSurvivesAFailedEmptyWorkbook) {
    UserWorkbook();
    const std::string path = (machine_.Path() / "Target.xls").string();
    // Each step that can fail on the way: the new workbook is not added, or it cannot be saved.
    for (const char* member : {"Workbooks.Add", "Workbook.SaveAs"}) {
        SCOPED_TRACE(member);
        vyk::office::testing::ResetTestFacilities();
        vyk::office::testing::ScriptFailure({member});
        g.bWorkbookWasOpen = false;
        host.ClearRecord();
        EXPECT_FALSE(CreateExcelWorkbook(g, path));
        EXPECT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(Books(), 1);
        EXPECT_EQ(UserCell(), "mine");
        EXPECT_EQ(::CStr(Object::FromVariant(user.Get("ActiveWorkbook")).Get("Name")), userBook);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(g.oExcelApp.IsNothing());
    }
    // With Excel running, a new empty workbook is saved and closed; Excel keeps running.
    vyk::office::testing::ResetTestFacilities();
    EXPECT_TRUE(CreateExcelWorkbook(g, path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Books(), 1);
    EXPECT_EQ(UserCell(), "mine");
    EXPECT_NO_THROW(vyk::com::GetObject("", "Excel.APPLICATION"));
}

TEST_F(OfficeApplicationsTest, UsersOwnSprelliDocumentSurvivesAFailedEmptyDocument) {
    Register(SPRELLI_SERVER_LIBRARY);
    // The user's running Sprelli with a document of their own, holding a value that is not saved.
    Object running = vyk::com::CreateObject("Sprelli.Workbook");
    Object application = Object::FromVariant(running.Get("application"));
    Object mine = Object::FromVariant(application.Call("NewDocument"));
    const std::string myName = ::CStr(mine.Get("Name"));
    Object::FromVariant(mine.Get("Ranges", "A:A1")).Let("Contents", "mine");
    const auto documents = [&] { return ::CLng(Object::FromVariant(application.Get("Documents")).Get("Count")); };
    const auto active = [&] { return Object::FromVariant(application.Get("ActiveDocument")); };
    const std::string path = (machine_.Path() / "Target.spr").string();
    for (const char* member : {"Application.NewDocument", "Document.Saveas"}) {
        SCOPED_TRACE(member);
        vyk::office::testing::ResetTestFacilities();
        vyk::office::testing::ScriptFailure({member, 1, 1004, "Sprelli", "refused"});
        g.bWorkbookWasOpen = false;
        host.ClearRecord();
        EXPECT_FALSE(CreateSprelliDocument(g, path));
        EXPECT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(documents(), 1);
        EXPECT_EQ(::CStr(active().Get("Name")), myName);
        EXPECT_EQ(::CStr(Object::FromVariant(active().Get("Ranges", "A:A1")).Get("Contents")), "mine");
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(g.oSprelliDoc.IsNothing());
    }
    // The empty document is saved and closed; the user's Sprelli keeps running with their document.
    vyk::office::testing::ResetTestFacilities();
    EXPECT_TRUE(CreateSprelliDocument(g, path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(documents(), 1);
    EXPECT_EQ(::CStr(active().Get("Name")), myName);
    EXPECT_NO_THROW(vyk::com::GetObject("", "Sprelli.Workbook"));
    application.Call("Quit");
}

TEST_F(OfficeApplicationsTest, SheetsAreFoundWithoutRegardToCaseAndRefusedNamesAddNothing) {
    UserWorkbook();
    std::int32_t window = 0;
    ASSERT_TRUE(GetExcelApplication(g, window));
    EXPECT_FALSE(g.bExcelStarted);
    EXPECT_NE(window, 0);
    const auto sheets = [&] { return ::CLng(Object::FromVariant(user.Get("Worksheets")).Get("Count")); };
    const long before = sheets();
    EXPECT_TRUE(SelectExcelSheet(g, "SHEET1"));
    EXPECT_EQ(sheets(), before);
    EXPECT_TRUE(SelectExcelSheet(g, "Sales"));
    EXPECT_EQ(sheets(), before + 1);
    EXPECT_EQ(::CStr(Object::FromVariant(user.Get("ActiveSheet")).Get("Name")), "Sales");

    vyk::office::testing::ScriptFailure({"Worksheet.Name"});
    EXPECT_FALSE(SelectExcelSheet(g, "Refused"));
    EXPECT_EQ(sheets(), before + 1);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find(InsertStrings({"1004", "Microsoft Excel"}, LoadResString(30130))),
              std::string::npos);

    // Letting go of an Excel that was running leaves it running with the user's workbook.
    ReleaseExcel(g, std::string());
    EXPECT_TRUE(g.oExcelApp.IsNothing());
    EXPECT_EQ(Books(), 1);
}

TEST_F(OfficeApplicationsTest, MissingApplicationsAreNamedWithTheirHelp) {
    std::int32_t window = 0;
    EXPECT_FALSE(GetExcelApplication(g, window));
    bool started = false;
    EXPECT_FALSE(GetSprelliApplication(g, started, window));
    EXPECT_FALSE(CreateExcelWorkbook(g, (machine_.Path() / "x.xls").string()));
    const auto& boxes = host.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Prompt, LoadResString(30155));
    EXPECT_EQ(boxes[0].Buttons & vbCritical, vbCritical);
    EXPECT_EQ(boxes[0].Context, 30155);
    EXPECT_EQ(boxes[1].Prompt, LoadResString(30156));
    EXPECT_EQ(boxes[1].Context, 30156);
    EXPECT_EQ(boxes[2].Prompt, LoadResString(30155));
    EXPECT_TRUE(g.oSprelliDoc.IsNothing());
}

// A stack quits only a Sprelli it started itself, so one the user has open must be found by its
// window, whichever class the program's settings give it.
TEST_F(OfficeApplicationsTest, SprelliTheUserHasOpenIsFoundByItsWindowAndNotCountedAsStarted) {
    Register(SPRELLI_SERVER_LIBRARY);
    for (const char* stored : {"", "TeamSprelliFrame"}) {
        if (*stored) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Sprelli\\Windows", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(key, "MainWindowClass", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored),
                           static_cast<DWORD>(std::strlen(stored) + 1));
            RegCloseKey(key);
        }
        Object running = vyk::com::CreateObject("Sprelli.Workbook");
        bool started = true;
        std::int32_t window = 0;
        ASSERT_TRUE(GetSprelliApplication(g, started, window)) << stored;
        EXPECT_NE(window, 0) << stored;
        EXPECT_FALSE(started) << stored;
        g.oSprelliDoc = Object();
        // A copy nobody sees ends with its last reference: nothing of it is left for what follows.
        running = Object();
        EXPECT_THROW(vyk::com::GetObject("", "Sprelli.Workbook"), vyk::com::VbError) << stored;
    }
}

} // namespace
} // namespace vykbv
