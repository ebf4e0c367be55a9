// The shared string table: texts as stored, the property-name run with its gap, and list splitting.
#include "viewer/chartassets/chartassets.h"

#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

namespace {

// Checks the shared string table as its callers meet it: raw texts, the run of property names,
// lookup by module handle, and list splitting. Text reads straight from the table and gives a
// marker for an absent id, so a lost string shows up as a failed comparison. The module test takes
// the other road, through LoadString, and expects the same missing id to fail there.
std::u16string Text(UINT id) {
    const auto& table = chartassets::Strings();
    auto it = table.find(id);
    return it == table.end() ? u"<missing>" : it->second;
}

TEST(ChartAssets, StringsAsStored) {
    struct Case {
        UINT id;
        std::u16string text;
    };
    const Case cases[] = {
        {234, u"Error: Donut holes are not available for beveled pies: resetting \\\"%s.DonutHole\\\" to False\""},
        {236, u"Error: Donut hole requires nested pies: resetting \\\"%s.MultiSeries\\\" to \\\"NestPies\\\""},
        {1007, u"Error: Unknown chart type '%1': cannot create '%2'"},
        {1015, u"Error: Axis type '%1' not supported by chart: cannot create '%2'"},
        {12028, u"Error: Insufficient memory"},
        {15105, u"Solid|Dash|Dot|DashDot|DashDotDot|Null||"},
        {212, u"&%1 %2"},
        {31635, u"Style"},
        {31638, u"Visible"},
        {31657, u"ToolTipText"},
        {31676, u"BackgroundSelectable"},
        {31678, u"MinWidth"},
        {31688, u"Label"},
        {31814, u"SeparationPct"},
        {31834, u"MultiSeries"},
        {31845, u"Height"},
        {31852, u"TitleFont"},
        {31919, u"Address"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.id), c.text) << c.id;
}

TEST(ChartAssets, PropertyNamesRunWithoutTheGap) {
    const auto& table = chartassets::Strings();
    // 31677 is the hole inside the run; 31634 and 31920 lie just outside its two ends.
    EXPECT_EQ(table.count(31677), 0u);
    EXPECT_EQ(table.count(31920), 0u);
    EXPECT_EQ(table.count(31634), 0u);
    std::size_t names = 0;
    for (UINT id = 31635; id <= 31919; ++id) names += table.count(id);
    // The ids 31635 to 31919 make 285 numbers, and the hole at 31677 leaves 284.
    EXPECT_EQ(names, 284u);
}

TEST(ChartAssets, ModuleLoadsByNumber) {
    HINSTANCE module = chartassets::Module();
    ASSERT_NE(module, nullptr);
    // A second call has to give the same handle, so callers need not keep it.
    EXPECT_EQ(chartassets::Module(), module);
    CStringW text;
    ASSERT_TRUE(text.LoadString(1008, module));
    EXPECT_EQ(std::u16string(text.GetString()), u"Error: Chart type '%1' not supported: cannot create '%2'");
    EXPECT_FALSE(text.LoadString(31677, module));
}

TEST(ChartAssets, ListsEndAtTheEmptyEntry) {
    EXPECT_EQ(chartassets::SplitList(Text(15146)), (std::vector<std::u16string>{u"Linear", u"Log"}));
    // Splitting stops at the first empty entry, so C is dropped though text follows it.
    EXPECT_EQ(chartassets::SplitList(u"A|B||C|"), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(chartassets::SplitList(u"One"), (std::vector<std::u16string>{u"One"}));
    // The stored text ends in two bars; the empty entry between them ends the list after Null, the
    // sixth name.
    EXPECT_EQ(chartassets::SplitList(Text(15105)).size(), 6u);
}

} // namespace
