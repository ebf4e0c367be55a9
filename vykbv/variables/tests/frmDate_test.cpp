// Tests of the calculated-date dialog: its starting rule, how a stored rule is applied, Sample,
// where OK stores the rule in each mode, and the kind frames a person can reach.
#include "vykbv/variables/frmDate.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/forms/Constants.h"

#include "vykbv/strings/Strings.h"
#include "vykbv/variables/tests/VariableDialogFixture.h"

namespace vykbv {
namespace {

class frmDateTest : public testing::VariableDialogTest {
protected:
    // Shows the dialog modally, as its openers do, and lets `act` be the person at it.
    void Show(frmDate& dialog, std::function<void(frmDate&)> act) {
        host.WhenShownModally("frmDate", [&dialog, act](forms::Form&) { act(dialog); });
        dialog.Show(vbModal, nullptr);
    }
};

// The Hebrew program names weekdays and months in Hebrew whatever language the machine is set
// up in (this one has no Hebrew locale installed): Sunday first, January first.
TEST_F(frmDateTest, WeekdayAndMonthListsNameTheirEntriesInHebrew) {
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.NowSetUp();
    ASSERT_EQ(dialog.lstDOW.ListCount(), 7);
    ASSERT_EQ(dialog.cmbFiscal.ListCount(), 12);
    EXPECT_EQ(dialog.lstDOW.List(0), "א׳");
    EXPECT_EQ(dialog.lstDOW.List(6), "ש׳");
    EXPECT_EQ(dialog.cmbFiscal.List(0), "ינו");
    EXPECT_EQ(dialog.cmbFiscal.List(11), "דצמ");
}

TEST_F(frmDateTest, VariableWithoutARuleStartsByDaysAndOKStoresNineParts) {
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.NowSetUp();
    EXPECT_TRUE(dialog.optDate(0).Value());
    EXPECT_EQ(dialog.cmbNdays.Text(), "0");
    EXPECT_EQ(dialog.cmbDateFormat.Text(), "yyddmm");
    EXPECT_EQ(dialog.cmbDateSep.Text(), "-");
    EXPECT_TRUE(dialog.optDateFrom(0).Value());
    EXPECT_TRUE(dialog.cmbNdays.Enabled());
    EXPECT_FALSE(dialog.lstDOW.Enabled());
    EXPECT_EQ(dialog.sbMain.Panels(1).Text, LoadResString(41074));
    Show(dialog, [](frmDate& d) { d.cmdOK.UserClick(); });
    EXPECT_EQ(Read("VarX2"), "0||-||0||0||0||0||0||0||0");
    EXPECT_EQ(opener.MSFlexGrid1.TextMatrix(2, 2), LoadResString(41064));
    EXPECT_EQ(opener.TxtInput.Text(), LoadResString(41064));
    EXPECT_FALSE(dialog.Loaded());
}

TEST_F(frmDateTest, StoredRulesAreAppliedPartByPart) {
    struct Case {
        const char* what;
        const char* stored;
        const char* applied; // the rule OK would store
    };
    const Case cases[] = {
        {"eight parts are no rule", "7||/||3||1||2||3||1||2", "0||-||0||0||0||0||0||0||0"},
        {"a tenth part is ignored", "7||/||0||0||2||2||0||0||1||9", "7||/||0||0||2||2||0||0||1"},
        {"a quarter keeps quarter, fiscal start and its value", "1||.||3||2||5||3||1||0||0", "1||.||3||2||5||3||1||0||0"},
        {"a weekday occurrence", "7||||0||0||5||1||0||2||0", "7||||0||0||5||1||0||2||0"},
        {"parts that cannot apply are skipped", "x||-||0||99||400||0||0||0||0", "0||-||0||0||0||0||0||0||0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Put("VarX2", c.stored));
        frmDate dialog(g);
        dialog.Load();
        dialog.setMSflex(opener.MSFlexGrid1);
        dialog.NowSetUp();
        EXPECT_EQ(CalculatedDateRuleText(dialog.Rule()), c.applied);
        Show(dialog, [](frmDate& d) { d.cmdCancel.UserClick(); });
        EXPECT_EQ(Read("VarX2"), c.stored); // Cancel stores nothing
    }
}

TEST_F(frmDateTest, SampleShowsTheRulesDateAndTheKindFrameFollowsTheKind) {
    ASSERT_TRUE(Put("VarX2", "7||-||0||0||1||2||0||0||1"));
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.NowSetUp();
    EXPECT_TRUE(dialog.optDate(2).Value());
    EXPECT_EQ(dialog.cmbMonth.Text(), "1");
    EXPECT_TRUE(dialog.optMonth(1).Value());
    EXPECT_TRUE(dialog.cmbMonth.Enabled());
    EXPECT_FALSE(dialog.cmbNdays.Enabled());
    EXPECT_FALSE(dialog.cmbQuarter.Enabled());
    EXPECT_TRUE(dialog.cmbDateFormat.Enabled());
    dialog.cmdSample.SetValue(true);
    CalculatedDateRule rule;
    rule.Kind = 2;
    rule.Value = 1;
    rule.MonthDay = 1;
    rule.Layout = 7;
    rule.Separator = "-";
    EXPECT_EQ(dialog.txtSampleDate.Text(), EvaluateCalculatedDate(rule, WorkstationToday()));

    // A person picks the weekday kind: its frame opens, the others close.
    Show(dialog, [](frmDate& d) {
        d.optDate(1).UserClick();
        EXPECT_TRUE(d.lstDOW.Enabled());
        EXPECT_FALSE(d.cmbMonth.Enabled());
        d.lstDOW.UserSelect(5);
        d.optDOM(3).UserClick();
        EXPECT_EQ(d.Rule().Kind, 1);
        EXPECT_EQ(d.Rule().Value, 5);
        EXPECT_EQ(d.Rule().Occurrence, 3);
        d.cmdOK.UserClick();
    });
    EXPECT_EQ(Read("VarX2"), "7||-||0||0||5||1||0||3||1");
}

TEST_F(frmDateTest, TypedSeparatorIsStoredWithoutBarsSoTheRuleKeepsItsFields) {
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.NowSetUp();
    Show(dialog, [](frmDate& d) {
        d.optDate(2).UserClick();
        d.optMonth(1).UserClick();
        d.cmbDateSep.UserType("/||/");
        d.cmdOK.UserClick();
    });
    EXPECT_EQ(Read("VarX2"), "0||//||0||0||0||2||0||0||1");
    const auto back = ParseCalculatedDateRule(Read("VarX2"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Kind, 2);
    EXPECT_EQ(back->MonthDay, 1);
}

TEST_F(frmDateTest, RowRecordModeKeepsTheRuleInTheRowAndTheRegistryUntouched) {
    g.PromptRowInfo.assign(4, PromptRowRecord{});
    g.PromptRowInfo[2].Rule = "8||/||0||0||3||0||0||0||0";
    ASSERT_TRUE(Put("VarX2", "1||-||0||0||0||0||0||0||0"));
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.bPlaceDataInArray = true;
    dialog.NowSetUp();
    EXPECT_EQ(dialog.cmbNdays.Text(), "3");
    // A separator with bars would shift the stored fields: the bars are left out.
    Show(dialog, [](frmDate& d) {
        d.cmbDateSep.SetText("|.|");
        d.cmdOK.UserClick();
    });
    EXPECT_EQ(g.PromptRowInfo[2].Rule, "8||.||0||0||3||0||0||0||0");
    EXPECT_EQ(Read("VarX2"), "1||-||0||0||0||0||0||0||0");
}

TEST_F(frmDateTest, JobModeReadsTheRuleOfTheJobsVariableSet) {
    ASSERT_TRUE(Put("VarX2", "1||-||0||0||0||0||0||0||0"));
    ASSERT_TRUE(Put("VarX2", "10||.||0||0||12||2||0||0||0", "S3"));
    frmDate dialog(g);
    dialog.Load();
    dialog.setMSflex(opener.MSFlexGrid1);
    dialog.setSchJob(true, "S3");
    dialog.NowSetUp();
    EXPECT_EQ(CalculatedDateRuleText(dialog.Rule()), "10||.||0||0||12||2||0||0||0");
    // Without a set name there is no rule to read.
    frmDate unnamed(g);
    unnamed.Load();
    unnamed.setMSflex(opener.MSFlexGrid1);
    unnamed.setSchJob(true, "");
    unnamed.NowSetUp();
    EXPECT_EQ(CalculatedDateRuleText(unnamed.Rule()), "0||-||0||0||0||0||0||0||0");
}

} // namespace
} // namespace vykbv
