// Tests of the report properties dialog's members defined so far.
#include "vykbv/properties/frmTabProp.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {
namespace {

class frmTabPropTest : public vyktest::MachineFolderTest {
protected:
    frmTabPropTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    void Put(const std::string& name, const std::string& value) {
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name, value));
    }
    std::string Get(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name);
    }
    static constexpr const char* kKey = "*??77";
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    frmTabProp dialog{g};
};

TEST_F(frmTabPropTest, DeleteVariableValuesRemovesRecordsUpToTheFirstGap) {
    for (int n : {1, 2, 4}) {
        const std::string num = std::to_string(n);
        Put("VarName" + num, "&V" + num + "\n\nx");
        Put("VarHide" + num, "1");
        Put("VarX" + num, "0||/||0||0||1||0||0||0||0");
        Put("VarK" + num, "*??9");
        Put("0VarL" + num, "a||b");
        Put("1VarL" + num, "c");
        Put("VarL" + num + "chkUserAdd", "1");
    }
    Put("VarHide3", "1"); // the gap's own values go too: the first missing name ends the sweep
    dialog.DeleteVariableValues(kKey);
    for (int n : {1, 2, 3}) {
        const std::string num = std::to_string(n);
        for (const std::string name : {"VarName", "VarHide", "VarX", "VarK", "0VarL", "1VarL"})
            EXPECT_EQ(Get(name + num), "") << name << num;
        EXPECT_EQ(Get("VarL" + num + "chkUserAdd"), "");
    }
    EXPECT_EQ(Get("VarName4"), "&V4\n\nx");
    EXPECT_EQ(Get("0VarL4"), "a||b");
}

TEST_F(frmTabPropTest, AddStoredVariableAppendsEvenForAKnownName) {
    dialog.AddStoredVariable("&CITY", "Haifa");
    dialog.AddStoredVariable("&CITY", "Acre");
    EXPECT_TRUE(g.bStoredVariablesLoaded);
    ASSERT_EQ(g.StoredVariables.size(), 2u);
    EXPECT_EQ(g.StoredVariables[0], (StoredVariableRow{"&CITY", "Haifa"}));
    EXPECT_EQ(g.StoredVariables[1], (StoredVariableRow{"&CITY", "Acre"}));
}

TEST_F(frmTabPropTest, MessageFlagsFollowTheBoxesOutsideAStack) {
    dialog.bSurpressMessages = true;
    dialog.ChkNoMessages.SetValue(0);
    dialog.chkSurpressAllMsg.SetValue(1);
    dialog.SetMessageFlags();
    EXPECT_FALSE(dialog.bSurpressMessages);
    EXPECT_TRUE(dialog.bSurpressAllErrorMessages);
}

TEST_F(frmTabPropTest, MessageFlagsDuringAStackAreOnlySwitchedOn) {
    FrmSelectQry main(g);
    main.sStackKey = "*??5";
    g.MainWindow = &main;
    dialog.bSurpressMessages = true;       // set from the stack's options
    dialog.ChkNoMessages.SetValue(0);
    dialog.chkSurpressAllMsg.SetValue(1);
    dialog.SetMessageFlags();
    EXPECT_TRUE(dialog.bSurpressMessages);
    EXPECT_TRUE(dialog.bSurpressAllErrorMessages);
    g.MainWindow = nullptr;
}

TEST_F(frmTabPropTest, HiddenDialogNeverTakesTheFocus) {
    dialog.Load();
    dialog.FocusFirstControlOfTab(0);
    EXPECT_EQ(dialog.ActiveControl(), nullptr);
    dialog.Unload();
}

TEST_F(frmTabPropTest, VisibleDialogFocusesTheFirstEnabledControlOfTheTab) {
    dialog.Show();
    dialog.FocusFirstControlOfTab(5);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    dialog.FocusFirstControlOfTab(2); // tabs without a first control leave the focus alone
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    dialog.txtReportName.SetEnabled(false);
    dialog.FocusFirstControlOfTab(0);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.ChkSeperateMemorySpace);
    dialog.FocusFirstControlOfTab(4);
    EXPECT_EQ(dialog.ActiveControl(), &dialog.CmdResetVariableValues);
    dialog.Unload();
}

} // namespace
} // namespace vykbv
