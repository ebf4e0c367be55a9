// Tests of the notice window: what each caller's notice shows, and what OK and the second button
// store or do.
#include "vykbv/core/frmYes.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Opens the notice window in the role of each of its callers and checks what its buttons store,
// cancel or leave alone. A test fills the window's public fields first and then loads or shows it,
// because the fields decide its texts and what its buttons do. For a modal window, the host's
// handler clicks the button while Show is still running. Results come back through a GlobalOptions
// value in the registry, the bool behind pNoMoreAnnoyingMessages, or g.bCancelled.
class NoticeTest : public vyktest::MachineFolderTest {
protected:
    NoticeTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
    }
    std::string Stored(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name);
    }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(NoticeTest, OkStoresTheAnswerOfEachCallerAndNothingWhenTheBoxIsClear) {
    // History has no flag of its own: it is the role that remains when the three caller flags are
    // all false.
    enum Caller { Schedule, Chart, UniqueCols, History };
    struct Case {
        Caller caller;
        bool checked;
        const char* value; // the GlobalOptions value that is written, or nullptr
        // UniqueCols is the one caller that uses both ways: it writes its registry value and also
        // copies the box to this flag.
        bool historyFlagSet; // whether OK touches the history window's flag
    };
    const Case cases[] = {
        {Schedule, true, "bShowSchDetailsMsg", false},   {Schedule, false, nullptr, false},
        {Chart, true, "bChart_NeedtoSetVarValues", false}, {Chart, false, nullptr, false},
        {UniqueCols, true, "bChart_NeedtoSetUniqueColValues", true}, {UniqueCols, false, nullptr, true},
        {History, true, nullptr, true},                  {History, false, nullptr, true},
    };
    const char* const all[] = {"bShowSchDetailsMsg", "bChart_NeedtoSetVarValues", "bChart_NeedtoSetUniqueColValues"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.caller) + (c.checked ? " checked" : " clear"));
        // A ticked case leaves its value behind in the registry, so the names are cleared before
        // each case; otherwise the next one would find a "1" it did not write.
        for (const char* name : all) DeleteRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name);
        bool history = !c.checked; // the opposite of what OK would copy
        frmYes notice(g);
        notice.sMainMessage = "message";
        notice.sChkNoMoreMessages = LoadResString(41038);
        notice.bScheduleCalledMe = c.caller == Schedule;
        notice.bChartCalledMe = c.caller == Chart;
        notice.bChartUniqueColsCalledMe = c.caller == UniqueCols;
        notice.pNoMoreAnnoyingMessages = &history;
        host.WhenShownModally("frmYes", [&](forms::Form&) {
            if (c.checked) notice.chkNoMoreMessages.UserClick();
            notice.cmdOK.UserClick();
        });
        notice.Show(vbModal);
        EXPECT_FALSE(notice.Loaded());
        // Names other than the expected one must read as empty. The null test comes first because
        // a std::string must not be compared with a null pointer.
        for (const char* name : all) EXPECT_EQ(Stored(name), c.value && std::string(name) == c.value ? "1" : "") << name;
        // Example with the box ticked: history starts false. History must turn it to true, while
        // Schedule must leave it false.
        EXPECT_EQ(history, c.historyFlagSet ? c.checked : !c.checked);
        // The history notice shows its own fixed caption, although sChkNoMoreMessages was set to
        // the other text.
        EXPECT_EQ(notice.chkNoMoreMessages.Caption(), c.caller == History ? LoadResString(22002) : LoadResString(41038));
    }
}

TEST_F(NoticeTest, TheColumnNoticeCancelsWhereTheOthersOpenHelp) {
    frmYes column(g);
    column.bChartCalledMe = true;
    column.lHelpContextID = 41037;
    host.WhenShownModally("frmYes", [&](forms::Form&) { column.Command1.UserClick(); });
    column.Show(vbModal);
    EXPECT_EQ(column.Command1.Caption(), "&ביטול");
    EXPECT_TRUE(g.bCancelled);
    EXPECT_FALSE(column.Loaded());
    EXPECT_TRUE(host.HelpRequests().empty());

    // Both windows share g, so the flag is cleared here; the last check then speaks for the
    // history notice alone.
    g.bCancelled = false;
    frmYes history(g);
    history.lHelpContextID = 22003;
    history.Load();
    // Shown without vbModal, so the call returns and the test can click the button itself and see
    // that the window stays open.
    history.Show();
    history.Command1.UserClick();
    EXPECT_EQ(history.Command1.Caption(), "&עזרה");
    EXPECT_TRUE(history.Loaded()) << "help leaves the notice open";
    EXPECT_FALSE(g.bCancelled);
}

TEST_F(NoticeTest, CarriageReturnsBecomeBlanksAndALongMessageGoesToTheScrollingBox) {
    frmYes shortOne(g);
    shortOne.sMainMessage = "first\rsecond\rthird";
    shortOne.Load();
    EXPECT_EQ(shortOne.TxtMessage1.Text(), "first second third");
    // Loading rewrites the field itself as well as the text box, while the label keeps the
    // carriage returns.
    EXPECT_EQ(shortOne.sMainMessage, "first second third");
    EXPECT_EQ(shortOne.lblMessage.Caption(), "first\rsecond\rthird");
    EXPECT_TRUE(shortOne.TxtMessage1.Visible());

    frmYes threeLines(g);
    threeLines.sMainMessage = "one\ntwo\nthree";
    threeLines.Load();
    EXPECT_TRUE(threeLines.TxtMessage1.Visible());

    frmYes fourLines(g);
    fourLines.sMainMessage = "one\ntwo\nthree\nfour";
    fourLines.Load();
    // Three lines still fit the plain box; the fourth sends the text to TxtMessage. Line feeds are
    // kept, unlike carriage returns.
    EXPECT_FALSE(fourLines.TxtMessage1.Visible());
    EXPECT_EQ(fourLines.TxtMessage.Text(), "one\ntwo\nthree\nfour");
}

} // namespace
} // namespace vykbv
