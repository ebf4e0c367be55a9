// The replace and delete warning: its answers in each mode, and the replace test of a run.
#include "vykbv/output/frmWarning.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Checks the warning dialog in its replace, export and delete modes. AskReplaceOutputFile creates
// the form itself, while the export and delete tests create it and set the mode flags before Load.
// Answers come back through the shared globals, such as g.WarningAnswers and g.bCancelled, and the
// node selected in the tree decides in the replace and delete modes whether the check box can be
// used. The action for a form must be registered with the host before it is shown.
class WarningTest : public vyktest::MachineFolderTest {
protected:
    WarningTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
        tree.Add("FAV", "Favourites", "Fav");
        tree.Add("*R1", "Report", "Excel", "FAV");
        tree.Add("S1", "SERVER1", "Server");
        tree.Add("T1", "Tables", "TableFolder", "S1");
        tree.Add("T1.A", "A", "Table", "T1");
        tree.Add("T1.B", "B", "Table", "T1");
        tree.Add("O1", "OWNER", "Owner", "T1");
        tree.Add("O1.A", "A", "Table", "O1");
        tree.Add("P1", "Procedures", "ProcFolder", "S1");
        tree.Add("P1.A", "A", "Proc", "P1");
        g.Tree = &tree;
    }
    // Shows a warning of the mode, ticks its box when asked, presses the button.
    void Answer(frmWarning& warning, bool tick, forms::CommandButton& (*button)(frmWarning&)) {
        // The box is ticked before the button is pressed, because the button closes the form. The
        // warning is captured by reference, which holds since the action runs inside the Show
        // below.
        host.WhenShownModally("frmWarning", [&, tick, button](forms::Form&) {
            if (tick) warning.ChkHide.UserClick();
            button(warning).UserClick();
        });
        warning.Load();
        warning.Show(vbModal);
    }
    // These three turn a button into a plain function pointer, so the case table can name it
    // before any warning exists; a null pointer there means the close box.
    static forms::CommandButton& Yes(frmWarning& w) { return w.OKButton; }
    static forms::CommandButton& No(frmWarning& w) { return w.CancelButton; }
    static forms::CommandButton& Third(frmWarning& w) { return w.Command1; }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    testing::FakeTree tree;
    // Built from g before the constructor body runs, so at that moment g has neither brand
    // settings nor a tree.
    frmTabProp dialog{g};
};

TEST_F(WarningTest, ReplaceModeRemembersDoNotAskAgainOnlyForAFavourite) {
    tree.Select("*R1");
    host.WhenShownModally("frmWarning", [](forms::Form& f) {
        // The form is made inside AskReplaceOutputFile, so the test reaches it only through the
        // host's reference and has to cast it.
        auto& w = static_cast<frmWarning&>(f);
        EXPECT_TRUE(w.ChkHide.Enabled());
        EXPECT_EQ(w.ChkHide.Caption(), LoadResString(8002));
        w.ChkHide.UserClick();
        w.OKButton.UserClick();
    });
    EXPECT_TRUE(AskReplaceOutputFile(g, dialog, "/tmp/out.xls"));
    // Ticking the box and answering Yes changes both the open properties dialog and the
    // favourite's stored value.
    EXPECT_EQ(dialog.chkOverWrite.Value(), 1);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*R1"), "OverWrite"), "1");

    // A catalogue object has no record to keep the answer: the box is off, Yes confirms this run.
    tree.Select("T1.A");
    host.WhenShownModally("frmWarning", [](forms::Form& f) {
        auto& w = static_cast<frmWarning&>(f);
        EXPECT_FALSE(w.ChkHide.Enabled());
        w.OKButton.UserClick();
    });
    EXPECT_TRUE(AskReplaceOutputFile(g, dialog, "/tmp/out.xls"));
    host.WhenShownModally("frmWarning", [](forms::Form& f) { static_cast<frmWarning&>(f).CancelButton.UserClick(); });
    EXPECT_FALSE(AskReplaceOutputFile(g, dialog, "/tmp/out.xls"));
    // Declining in replace mode cancels the whole run, unlike No in export mode, which leaves
    // bCancelled false.
    EXPECT_TRUE(g.bCancelled);
}

TEST_F(WarningTest, ScheduledRunsDeclineWithoutAskingAndLogTheQuestion) {
    tree.Select("*R1");
    // Turns the error text file on, so that the declined question can be looked for there.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1");
    g.bScheduledRun = true;
    EXPECT_FALSE(AskReplaceOutputFile(g, dialog, "/tmp/out.xls"));
    EXPECT_TRUE(host.ModalForms().empty());
    EXPECT_TRUE(host.MessageBoxes().empty());
    std::ifstream in(ErrorLogPath(g), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The log is written in the ANSI code page and the resource text is UTF-8, so the bytes are
    // converted before the search.
    const std::string log = vyk::codepage::AnsiToUtf8(bytes.str());
    EXPECT_NE(log.find(InsertStrings({"/tmp/out.xls"}, LoadResString(30153))), std::string::npos) << log;
    // The automatic refusal is not remembered, so a later run by hand can still ask.
    EXPECT_TRUE(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*R1"), "OverWrite").empty());
}

TEST_F(WarningTest, ExportModeAnswersThroughItsThreeButtonsAndTheCloseBox) {
    tree.Select("*R1");
    // The outcomes differ in small ways: No sets only bNo, the third button sets bCancel and
    // bCancelled, and the close box sets bCancelled but none of the three answers.
    const struct {
        forms::CommandButton& (*button)(frmWarning&);
        bool tick;
        bool yes, no, cancel, cancelled, overwrite;
    } cases[] = {
        {Yes, true, true, false, false, false, true},
        {Yes, false, true, false, false, false, false},
        {No, false, false, true, false, false, false},
        {Third, false, false, false, true, true, false},
        {nullptr, false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        frmWarning warning(g, &dialog.View);
        warning.bExportFav = true;
        warning.sMessage = LoadResString(1101);
        // Starts from the opposite of the expected value, so a pass proves that Yes wrote it: the
        // first row goes from false to true, the second from true to false.
        g.bOverWriteExistingFavs = !c.overwrite;
        if (c.button) {
            Answer(warning, c.tick, c.button);
        } else {
            host.WhenShownModally("frmWarning", [&](forms::Form&) { warning.UserClose(); });
            warning.Load();
            warning.Show(vbModal);
        }
        EXPECT_EQ(warning.Caption(), LoadResString(8100));
        EXPECT_EQ(g.WarningAnswers.bYes, c.yes);
        EXPECT_EQ(g.WarningAnswers.bNo, c.no);
        EXPECT_EQ(g.WarningAnswers.bCancel, c.cancel);
        EXPECT_EQ(g.bCancelled, c.cancelled);
        if (c.yes) {
            EXPECT_EQ(g.bOverWriteExistingFavs, c.overwrite);
        }
    }
    // The third button is a cancel button in this mode; in delete mode the same button asks for
    // help.
    EXPECT_TRUE(host.HelpRequests().empty());
}

TEST_F(WarningTest, DeleteModeOffersItsBoxForWholeKindsAndHidesItForPublicFavourites) {
    // The box is offered for a whole folder of tables or procedures, but not for an owner or a
    // single table. For the favourite it is hidden as well as disabled.
    const struct {
        const char* node;
        bool hide;
        bool enabled;
    } cases[] = {{"T1", false, true}, {"P1", false, true}, {"O1", false, false}, {"T1.A", false, false}, {"*R1", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        tree.Select(c.node);
        // Delete mode needs no properties dialog, so no view is passed.
        frmWarning warning(g, nullptr);
        warning.bDeletingVykObject = true;
        warning.bHideChkBox = c.hide;
        warning.sChkMessage = LoadResString(1223);
        warning.lHelpContextID = 1222;
        host.WhenShownModally("frmWarning", [&](forms::Form&) {
            EXPECT_EQ(warning.ChkHide.Enabled(), c.enabled);
            EXPECT_EQ(warning.ChkHide.Visible(), !c.hide);
            // Without the box the form is 180 units lower, closing the gap it would leave.
            EXPECT_EQ(warning.Height(), c.hide ? 1830 : 2010);
            if (c.enabled) warning.ChkHide.UserClick();
            warning.Command1.UserClick(); // help: the dialog stays
            EXPECT_TRUE(warning.Visible());
            warning.OKButton.UserClick();
        });
        warning.Load();
        warning.Show(vbModal);
        EXPECT_EQ(warning.Caption(), LoadResString(8003));
        EXPECT_FALSE(g.bCancelled);
        // The box is ticked exactly where it is enabled, so both values agree. The order of the
        // rows matters: P1 leaves the flag true, and the O1 row then proves that an unticked
        // warning sets it back to false.
        EXPECT_EQ(g.bNoMessages, c.enabled);
    }
}

} // namespace
} // namespace vykbv
