// Tests of the values a run hands to the product: global variables, prompted values, remembered
// values.
#include "vykbv/execution/RunVariables.h"

#include <gtest/gtest.h>

#include "platform/vykwin/test_facility.h"
#include "vykbv/execution/tests/SampleServerTest.h"

namespace vykbv {
namespace {

namespace product_testing = vyk::vykwin::testing;

// Checks what reaches the product when a run hands over its values. The base fixture signs on to
// the sample server, call logging is then switched on, and the tests compare the logged calls, in
// order and with their arguments, with the values put into the grid or the prompted list.
class RunVariablesTest : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        product_testing::EnableCallLog(true);
    }
    std::vector<std::string> Calls(const std::string& member) {
        std::vector<std::string> calls;
        // The opening parenthesis is part of the match, so asking for "Close" does not also count
        // a longer member name that begins with it.
        for (const auto& c : product_testing::CallLog("SAMPLE"))
            if (c.rfind(member + "(", 0) == 0) calls.push_back(c);
        return calls;
    }
};

TEST_F(RunVariablesTest, GlobalVariablesFromTheGridAndARefusedOneOnlyLogged) {
    forms::FlexGrid& grid = dialog.MSFlexGrid2;
    grid.SetCols(3);
    grid.SetRows(4);
    grid.SetTextMatrix(1, 1, "&YEAR");
    grid.SetTextMatrix(1, 2, "2024");
    grid.SetTextMatrix(2, 1, "NOVALUE");
    grid.SetTextMatrix(3, 1, "REGION");
    grid.SetTextMatrix(3, 2, "North");
    product_testing::ScriptFailure("SAMPLE", {"SetGlobalVariable", 2, -1, 1099, 1, "region refused"});
    SetGlobalVariables(g, dialog, testing::kRunReportKey, product, true);
    // Three filled rows give two calls: "&YEAR" arrives without its ampersand, NOVALUE has no
    // value and is skipped, and the refused REGION call is still in the call log.
    EXPECT_EQ(Calls("SetGlobalVariable"),
              (std::vector<std::string>{"SetGlobalVariable(\"YEAR\", \"2024\")", "SetGlobalVariable(\"REGION\", \"North\")"}));
    EXPECT_NE(Log().find(InsertStrings({"REGION", "North", "region refused"}, LoadResString(41102))), std::string::npos)
        << Log();
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(RunVariablesTest, StaticCatalogueQueryGetsHostValuesByIndex) {
    std::string text = "SELECT * FROM CUSTOMERS WHERE CITY = ? AND CUST_ID < ?", verb;
    const auto handle = static_cast<std::int16_t>(InitQueryForObject(g, product, text, std::string(), false, verb));
    ASSERT_GT(handle, 0);
    g.bStaticQuery = true;
    g.PromptedVariables = {{"HV1", "Eilat", ""}, {"HV2", "100", ""}};
    EXPECT_TRUE(SetReportVariables(g, dialog, product, handle));
    const std::string h = std::to_string(handle);
    // Host variables go by position, counted from 0: the names HV1 and HV2 never reach the
    // product, and 100 is passed as text.
    EXPECT_EQ(Calls("SetHostVariable"), (std::vector<std::string>{"SetHostVariable(" + h + ", 0, \"Eilat\")",
                                                                  "SetHostVariable(" + h + ", 1, \"100\")"}));
}

TEST_F(RunVariablesTest, RefusedValueClosesRollsBackAndKeepsTheEarlierOnes) {
    std::string text = "Q.ORDERS_BY_STATUS", verb;
    const auto handle = static_cast<std::int16_t>(InitQueryForObject(g, product, text, std::string(), false, verb));
    ASSERT_GT(handle, 0);
    // No failure is scripted here: &STATUS is accepted and &NOSUCH is refused, which ends in one
    // Close and one rollback.
    g.PromptedVariables = {{"&STATUS", "OPEN", ""}, {"&NOSUCH", "1", ""}};
    dialog.bSurpressAllErrorMessages = true;
    EXPECT_FALSE(SetReportVariables(g, dialog, product, handle));
    EXPECT_EQ(Calls("Close").size(), 1u);
    EXPECT_EQ(Calls("rollback").size(), 1u);
    EXPECT_NE(Log().find(LoadResString(19012)), std::string::npos);
    ASSERT_EQ(g.StoredVariables.size(), 2u); // stored at once, all rows, on the first store
    EXPECT_EQ(g.StoredVariables[0][1], "OPEN");
}

TEST_F(RunVariablesTest, RememberedValuesKeepOneRowPerName) {
    g.PromptedVariables = {{"A", "1", ""}, {"B", "2", ""}};
    // A single call for row 0 stores both A and B, because the list was still empty.
    StoreVariableValues(g, 0, 1);
    ASSERT_EQ(g.StoredVariables.size(), 2u);
    g.PromptedVariables = {{"B", "3", ""}, {"C", "4", ""}, {"B", "5", ""}};
    // B is overwritten in place with 3 and later 5, while C is appended, leaving A=1, B=5, C=4.
    for (std::size_t r = 0; r < 3; ++r) StoreVariableValues(g, r, 2);
    ASSERT_EQ(g.StoredVariables.size(), 3u);
    EXPECT_EQ(g.StoredVariables[1][1], "5");
    EXPECT_EQ(g.StoredVariables[2][0], "C");
}

} // namespace
} // namespace vykbv
