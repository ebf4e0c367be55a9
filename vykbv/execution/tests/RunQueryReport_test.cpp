// Tests of the run settings derived from the properties dialog.
#include "vykbv/execution/RunQueryReport.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/properties/frmTabProp.h"

namespace vykbv {
namespace {

class RunSettingsTest : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    frmTabProp dialog{g};
};

TEST_F(RunSettingsTest, RowLimitIsTheNumberInTheBoxOrNone) {
    const std::pair<const char*, long> cases[] = {
        {"", 0}, {"abc", 0}, {"25", 25}, {" 7 ", 7}, {"-3", 0}, {"1.5", 0}, {"99999999999999999999", 0}};
    for (const auto& [text, limit] : cases) {
        dialog.txtRowLimit.SetText(text);
        EXPECT_EQ(RunRowLimit(dialog), limit) << '"' << text << '"';
    }
}

TEST_F(RunSettingsTest, ViewFlagFollowsTheKindOfRun) {
    dialog.ChkViewFile.SetValue(1);
    EXPECT_TRUE(RunViewFlag(g, dialog));
    dialog.ChkViewFile.SetValue(0);
    EXPECT_FALSE(RunViewFlag(g, dialog));

    dialog.bRunningstack = true; // a stack member follows the stack's option, not the box
    dialog.bDoNotShowFile = false;
    EXPECT_TRUE(RunViewFlag(g, dialog));
    dialog.bDoNotShowFile = true;
    dialog.ChkViewFile.SetValue(1);
    EXPECT_FALSE(RunViewFlag(g, dialog));

    dialog.bRunningstack = false;
    g.bScheduledRun = true;
    EXPECT_FALSE(RunViewFlag(g, dialog));
}

} // namespace
} // namespace vykbv
