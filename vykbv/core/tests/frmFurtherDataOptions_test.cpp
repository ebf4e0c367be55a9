// Tests of the further data options dialog: what it shows from GlobalOptions and what OK and
// Cancel write back.
#include "vykbv/core/frmFurtherDataOptions.h"

#include <gtest/gtest.h>

#include "platform/com/vbstrings.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives the further data options dialog through its controls and reads the settings back from the
// registry. Each test stores values or leaves them out, opens the dialog, and may end it with
// button 0 (OK) or button 2 (Cancel). The application name reaches the dialog through a callback,
// so the fixture's string must be set before Show to choose the wording and rules that apply. The
// order of these names is the order of the expected lists in the tests.
const char* const kValues[] = {"bOptSheetTableName", "sDefaultDataName", "iAppStr", "bDefaultDataOverWrite"};

class FurtherDataOptionsTest : public vyktest::MachineFolderTest {
protected:
    FurtherDataOptionsTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
    }
    std::string Stored(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name);
    }
    void Store(const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name, value);
    }
    std::vector<std::string> AllStored() {
        std::vector<std::string> out;
        for (const char* name : kValues) out.push_back(Stored(name));
        return out;
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::string application = LoadResString(36);
    // The lambda reads the fixture's string when it is called, so a test can still change
    // application after the form is built. Both g and application are declared above the form
    // because it is constructed from them.
    frmFurtherDataOptions form{g, [this] { return application; }};
};

TEST_F(FurtherDataOptionsTest, NothingStoredShowsTheDefaultsAndOkStoresThem) {
    application = "Microsoft Excel";
    form.Show();
    EXPECT_EQ(form.txtDefaultDataName.Text(), LoadResString(21003));
    EXPECT_TRUE(form.OptSheetTableName(0).Value());
    EXPECT_EQ(form.cmbAppend.ListIndex(), 0);
    EXPECT_FALSE(form.ChkAccessOverWriteData.Visible());
    form.Cmd(0).UserClick();
    // The overwrite box was hidden for this application and OK wrote nothing for it, so the fourth
    // entry reads back empty.
    EXPECT_EQ(AllStored(), (std::vector<std::string>{"0", LoadResString(21003), "0", ""}));
}

TEST_F(FurtherDataOptionsTest, AccessRoundTripOkSavesAndCancelDrops) {
    Store("bOptSheetTableName", "0");
    Store("sDefaultDataName", "Sales");
    Store("iAppStr", "2");
    Store("bDefaultDataOverWrite", "0");
    // Cancel goes first, so the OK pass still opens on the values stored above. In the other order
    // the second pass would find Orders and 5 instead of Sales and 2.
    for (const bool ok : {false, true}) {
        const auto before = AllStored();
        frmFurtherDataOptions dialog(g, [this] { return application; });
        dialog.Show();
        EXPECT_EQ(dialog.lblFurtherOptions.Caption(), LoadResString(21000));
        EXPECT_EQ(dialog.txtDefaultDataName.Text(), "Sales");
        EXPECT_EQ(dialog.cmbAppend.ListIndex(), 2);
        EXPECT_EQ(dialog.ChkAccessOverWriteData.Value(), 0);
        dialog.txtDefaultDataName.SetText("  Orders ");
        dialog.cmbAppend.SetListIndex(5);
        dialog.ChkAccessOverWriteData.UserClick();
        // This option disables the name box, yet OK still stores its text, trimmed from "  Orders
        // " to "Orders".
        dialog.OptSheetTableName(1).UserClick();
        EXPECT_FALSE(dialog.txtDefaultDataName.Enabled());
        dialog.Cmd(ok ? 0 : 2).UserClick();
        if (ok)
            EXPECT_EQ(AllStored(), (std::vector<std::string>{"1", "Orders", "5", "1"}));
        else
            EXPECT_EQ(AllStored(), before);
    }
}

TEST_F(FurtherDataOptionsTest, SpreadsheetNameIsCutBeforeTheKeyAndOverwriteIsKept) {
    application = LoadResString(35);
    Store("bDefaultDataOverWrite", "1");
    Store("sDefaultDataName", "ABCDEFGHIJKLMNOPQRST");
    form.Show();
    EXPECT_EQ(form.lblFurtherOptions.Caption(), "שם גליון המשמש כברירת מחדל");
    form.txtDefaultDataName.SetSelStart(static_cast<int>(form.txtDefaultDataName.Text().size()));
    // The stored name has 20 letters. The key press first cuts it to 15 (A to O) and then adds X,
    // which makes 16.
    form.txtDefaultDataName.UserType("X");
    EXPECT_EQ(form.txtDefaultDataName.Text(), "ABCDEFGHIJKLMNOX");
    form.Cmd(0).UserClick();
    EXPECT_EQ(Stored("bDefaultDataOverWrite"), "1");
    EXPECT_EQ(Stored("sDefaultDataName"), form.txtDefaultDataName.Text());
}

TEST_F(FurtherDataOptionsTest, SpreadsheetNameIsCutByLettersNotBytes) {
    application = LoadResString(35);
    const std::string letters = "אבגדהוזחטיכלמנסעפצקר"; // 20 Hebrew letters, two bytes each
    const auto first = [&](long n) { return Left(letters, n); };
    const struct {
        long stored;
        std::string shown; // after typing X at the end
    } rows[] = {
        {10, first(10) + "X"},
        {15, first(15) + "X"},
        {16, first(15) + "X"},
        {20, first(15) + "X"},
    };
    // Names of 10 and 15 letters are kept whole before X is added; those of 16 and 20 are cut to
    // 15 first. A cut after 15 bytes would split the eighth letter and leave invalid UTF-8.
    for (const auto& row : rows) {
        Store("sDefaultDataName", first(row.stored));
        frmFurtherDataOptions dialog(g, [this] { return application; });
        dialog.Show();
        // The caret is placed by letters, so Len is used here: size() would give 40 for the 20
        // Hebrew letters.
        dialog.txtDefaultDataName.SetSelStart(static_cast<int>(Len(dialog.txtDefaultDataName.Text())));
        dialog.txtDefaultDataName.UserType("X");
        EXPECT_EQ(dialog.txtDefaultDataName.Text(), row.shown) << row.stored;
        EXPECT_TRUE(text::IsValidUtf8(dialog.txtDefaultDataName.Text())) << row.stored;
        dialog.Cmd(2).UserClick();
    }
}

} // namespace
} // namespace vykbv
