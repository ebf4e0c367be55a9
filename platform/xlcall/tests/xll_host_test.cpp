// The add-in host's answers to the calls an add-in makes, over a workbook of the spreadsheet
// stand-in, and the interface library's answer without a running spreadsheet.
#include "platform/xlcall/xll_host.h"

#include "platform/office/excel_application.h"
#include "platform/office/workbook_model.h"
#include "platform/testing/machine_folder.h"
#include "platform/winsock/library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vyk::xlcall::AddInHost;

// Value-initialisation clears the tag and the union before the number goes in, so no free bit is
// set and xlFree would pass this value by.
XLOPER Num(double n) {
    XLOPER x{};
    x.xltype = xltypeNum;
    x.val.num = n;
    return x;
}
// The result borrows the string's own buffer, so `counted` must outlive every call that uses the
// value. The non-const reference keeps a temporary from being passed.
XLOPER Text(std::string& counted) {
    XLOPER x{};
    x.xltype = xltypeStr;
    x.val.str = counted.data();
    return x;
}
// Puts the length byte in front: "abc" becomes four bytes, 3 and then the letters. One byte holds
// the length, so texts must stay within 255 bytes.
std::string Counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
// The length byte is read as unsigned, because a plain char may be signed and a length of 200
// would come out negative.
std::string TextOf(const XLOPER& x) { return std::string(x.val.str + 1, static_cast<unsigned char>(x.val.str[0])); }

class XllHost : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        excel_ = std::make_shared<vyk::office::ExcelState>();
        auto book = std::make_shared<vyk::office::Book>("Book1");
        book->active = book->AddSheet(vyk::office::Sheet::Kind::Worksheet);
        excel_->books.push_back(book);
        excel_->active = book;
        host_ = std::make_unique<AddInHost>(excel_);
    }
    int Call(int fn, XLOPER* result, std::vector<XLOPER*> args) { return host_->Call(fn, result, static_cast<int>(args.size()), args.data()); }
    void Free(XLOPER& x) { Call(xlFree, nullptr, {&x}); }

    // The host keeps a weak pointer to this state, so the fixture has to own it. Declared before
    // `host_`, it is destroyed after it and still exists while the host closes its add-ins.
    std::shared_ptr<vyk::office::ExcelState> excel_;
    std::unique_ptr<AddInHost> host_;
};

// One text is set over two cells, then read back through the same reference as a number, which
// takes the value through the sheet and through both directions of conversion.
TEST_F(XllHost, CellsAreWrittenThroughTheSheetsReferenceAndReadBack) {
    XLOPER sheet{};
    ASSERT_EQ(Call(xlSheetId, &sheet, {}), xlretSuccess);
    ASSERT_EQ(sheet.xltype & ~xlbitXLFree, xltypeRef);
    XLMREF area{1, {{1, 2, 0, 0}}};  // A2:A3
    XLOPER ref{};
    ref.xltype = xltypeRef;
    ref.val.mref.lpmref = &area;
    ref.val.mref.idSheet = sheet.val.mref.idSheet;
    std::string text = Counted("12.5");
    XLOPER value = Text(text);
    XLOPER ok{};
    ASSERT_EQ(Call(xlSet, &ok, {&ref, &value}), xlretSuccess);
    // Row 3 is the last row of the area: rwLast 2 counts from 0 and the sheet counts from 1.
    // Finding the text here shows that the fill reached the end.
    EXPECT_EQ(excel_->active->active->GetValue(3, 1), vyk::office::Value(std::string("12.5")));
    // The text coerces to the number; letters do not.
    XLOPER wanted = Num(xltypeNum), number{};
    ASSERT_EQ(Call(xlCoerce, &number, {&ref, &wanted}), xlretSuccess);
    EXPECT_EQ(number.xltype, xltypeNum);
    EXPECT_EQ(number.val.num, 12.5);
    std::string letters = Counted("abc");
    XLOPER abc = Text(letters);
    EXPECT_EQ(Call(xlCoerce, &number, {&abc, &wanted}), xlretInvXloper);
    Free(sheet);
    // Freeing resets the tag to nil without the free bit, so a second xlFree of the same value
    // does nothing.
    EXPECT_EQ(sheet.xltype, xltypeNil);
}

TEST_F(XllHost, ReferencesTurnIntoTextAndBack) {
    std::string address = Counted("Sheet1!$B$2:$C$4");
    XLOPER text = Text(address), a1 = Num(1), ref{};
    ASSERT_EQ(Call(xlfTextref, &ref, {&text, &a1}), xlretSuccess);
    ASSERT_EQ(ref.xltype & ~xlbitXLFree, xltypeRef);
    // Row 2 is stored as 1 and column C as 2, since references count from 0.
    EXPECT_EQ(ref.val.mref.lpmref->reftbl[0].rwFirst, 1);
    EXPECT_EQ(ref.val.mref.lpmref->reftbl[0].colLast, 2);
    XLOPER back{};
    ASSERT_EQ(Call(xlfReftext, &back, {&ref}), xlretSuccess);
    EXPECT_EQ(TextOf(back), "Sheet1!$B$2:$C$4");
    Free(back);
    Free(ref);
    std::string bad = Counted("not an address");
    XLOPER badText = Text(bad);
    // A text that is no address still gives a successful call; the failure is told by the error
    // value in the result.
    ASSERT_EQ(Call(xlfTextref, &ref, {&badText}), xlretSuccess);
    EXPECT_EQ(ref.xltype, xltypeErr);
    EXPECT_EQ(ref.val.err, xlerrRef);
}

TEST_F(XllHost, UnknownFunctionsAndRegistrationsOfMissingCodeAreRefused) {
    XLOPER result{};
    EXPECT_EQ(Call(32893, &result, {}), xlretInvXlfn);
    std::string module = Counted("/nowhere/missing.xll"), procedure = Counted("Missing");
    XLOPER m = Text(module), p = Text(procedure);
    // The call itself succeeds here too, and #VALUE! says that no open add-in has this path.
    ASSERT_EQ(Call(xlfRegister, &result, {&m, &p}), xlretSuccess);
    EXPECT_EQ(result.xltype, xltypeErr);
    EXPECT_EQ(result.val.err, xlerrValue);
    EXPECT_FALSE(host_->Open("/nowhere/missing.xll"));
    EXPECT_TRUE(host_->OpenAddIns().empty());
}

// Without a running spreadsheet the interface library answers every call with xlretFailed.
TEST(XlCall32, WithoutASpreadsheetEveryCallFails) {
    // Holds only while no host is alive; the destructor of each fixture's host clears the pointer
    // again.
    ASSERT_EQ(vyk::xlcall::CurrentHost(), nullptr);
    HMODULE library = LoadLibraryA("xlcall32.dll");
    ASSERT_NE(library, nullptr);
    auto excel4v = reinterpret_cast<EXCEL4VPROC>(GetProcAddress(library, "Excel4v"));
    auto excel4 = reinterpret_cast<EXCEL4PROC>(GetProcAddress(library, "Excel4"));
    ASSERT_TRUE(excel4v && excel4);
    XLOPER result{};
    EXPECT_EQ(excel4v(xlSheetId, &result, 0, nullptr), xlretFailed);
    XLOPER n = Num(1);
    EXPECT_EQ(excel4(xlfGetWorkspace, &result, 1, &n), xlretFailed);
    FreeLibrary(library);
}

} // namespace
