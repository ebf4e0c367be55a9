// Tests of the variable records: value-list pieces and reading a report's records.
#include "vykbv/variables/Variables.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Checks how variable records and value lists are stored in the registry and read back. Put and
// Get work on raw values under one favourite, so a test can lay down records by hand and inspect
// single pieces of a list. Globals carries the remembered values and the scheduled-run flag that
// change what GetVariablesForThisReport returns, and each test starts with a fresh one.
class VariablesTest : public vyktest::MachineFolderTest {
protected:
    VariablesTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    // ASSERT_TRUE needs a function that returns void, so a failed write is reported here and not
    // handed back to the caller.
    void Put(const std::string& name, const std::string& value, const std::string& sub = std::string()) {
        std::string path = FavoriteKeyPath(g, kKey) + (sub.empty() ? "" : "\\" + sub);
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, path, name, value));
    }
    std::string Get(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, kKey), name);
    }
    static constexpr const char* kKey = "*??123";
    Globals g;
};

// The letters cycle through the alphabet, so a piece cut at the wrong place differs from the
// expected text. Position 200 holds "s", as 200 % 26 is 18.
std::string Entries(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(VariablesTest, ListsAreCutIntoPiecesOfTwoHundredCharacters) {
    struct Case {
        int length;
        std::vector<int> pieces;
    };
    // The lengths lie around the limit: 200 still fits one piece, 201 needs a second with a single
    // character, and 400 must not leave an empty third.
    const Case cases[] = {{199, {199}}, {200, {200}}, {201, {200, 1}}, {400, {200, 200}}, {450, {200, 200, 50}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string list = Entries(c.length);
        // Each case starts without list 3, so no piece of the previous case can take part.
        DeleteVarListValues(g, 3, kKey);
        SaveVarListValues(g, 3, kKey, list);
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // Pieces count from 0 and carry the number in front: for 450 characters, 0VarL3 starts
            // at 0, 1VarL3 at 200 and 2VarL3 at 400.
            EXPECT_EQ(Get(std::to_string(i) + "VarL3"), list.substr(at, static_cast<std::size_t>(c.pieces[i])));
            at += static_cast<std::size_t>(c.pieces[i]);
        }
        // The number after the last piece must be unused.
        EXPECT_EQ(Get(std::to_string(c.pieces.size()) + "VarL3"), "");
        EXPECT_EQ(ReadVarListValues(g, kKey, 3), list);
    }
}

TEST_F(VariablesTest, HebrewListsAreCutBetweenLetters) {
    std::string list;
    // Each letter takes two bytes in UTF-8, so the list has 201 letters in 402 bytes. Counting
    // letters leaves one for the second piece; counting bytes would put a hundred there.
    for (int i = 0; i < 201; ++i) list += "א";
    SaveVarListValues(g, 1, kKey, list);
    EXPECT_EQ(Get("1VarL1"), "א");
    EXPECT_EQ(ReadVarListValues(g, kKey, 1), list);
}

TEST_F(VariablesTest, EmptyListReadsBackAsOneBlankAndMissingListAsNothing) {
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), "");
    SaveVarListValues(g, 2, kKey, "");
    // The blank is what tells a list saved as empty from one that was never saved, which reads as
    // "".
    EXPECT_EQ(ReadVarListValues(g, kKey, 2), " ");
}

TEST_F(VariablesTest, DeletingBeforeSavingLeavesNoStalePieces) {
    SaveVarListValues(g, 1, kKey, Entries(450));
    DeleteVarListValues(g, 1, kKey);
    // 450 characters filled pieces 0 to 2, and each of them must be gone, or the short list saved
    // next would read back with old text behind it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(std::to_string(i) + "VarL1"), "");
    SaveVarListValues(g, 1, kKey, "x||y");
    EXPECT_EQ(ReadVarListValues(g, kKey, 1), "x||y");
}

TEST_F(VariablesTest, RecordsAreReadWithMarkersShownAndHiddenOnlyWithAValue) {
    Put("VarName1", "&CITY\n\nHaifa");
    // Blanks around the flag are ignored, so this still counts as hidden.
    Put("VarHide1", " 1 ");
    Put("VarName2", "&WHEN\n\n<Calculated Date>");
    Put("VarHide2", "0");
    Put("VarName3", "&PICK\n\n<List Value>");
    Put("VarName4", "&EMPTY\n\n");
    // The flag has no effect here because the variable has no value: a hidden empty variable could
    // not be seen as missing.
    Put("VarHide4", "1");
    // Number 5 is absent and reading stops at the first gap, so record 6 is not returned.
    Put("VarName6", "&AFTERGAP\n\nlost");
    std::vector<VariableEntry> records;
    GetVariablesForThisReport(g, kKey, records, {}, "");
    ASSERT_EQ(records.size(), 4u);
    // An entry holds name, value and hidden, the last as the text "True" or "False".
    EXPECT_EQ(records[0], (VariableEntry{"&CITY", "Haifa", "True"}));
    EXPECT_EQ(records[1], (VariableEntry{"&WHEN", LoadResString(41064), "False"}));
    EXPECT_EQ(records[2], (VariableEntry{"&PICK", LoadResString(41096), "False"}));
    EXPECT_EQ(records[3], (VariableEntry{"&EMPTY", "", "False"}));
}

TEST_F(VariablesTest, LegacyHideHidesEveryRecordWithAValue) {
    Put("HideVariables", "1");
    // Neither record has a VarHide of its own; the report-wide flag alone decides, and again only
    // for a record with a value.
    Put("VarName1", "&A\n\n1");
    Put("VarName2", "&B\n\n");
    std::vector<VariableEntry> records;
    GetVariablesForThisReport(g, kKey, records, {}, "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][2], "True");
    EXPECT_EQ(records[1][2], "False");
}

TEST_F(VariablesTest, EmptyRecordTakesTheFirstRememberedValueInAnyCase) {
    // Two remembered rows match &City when case is ignored. The earlier one, Eilat, wins, and the
    // result keeps the record's own spelling.
    g.StoredVariables = {{"&other", "x"}, {"&city", "Eilat"}, {"&CITY", "Acre"}};
    Put("VarName1", "&City\n\n");
    // A value in the record goes before the remembered "x".
    Put("VarName2", "&Other\n\nkept");
    std::vector<VariableEntry> records;
    GetVariablesForThisReport(g, kKey, records, {}, "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (VariableEntry{"&City", "Eilat", "False"}));
    EXPECT_EQ(records[1][1], "kept");
}

TEST_F(VariablesTest, ReportWithoutRecordsTakesRememberedValuesByExactName) {
    g.StoredVariables = {{"&CITY", "Haifa"}, {"&city", "no"}, {"&DAY", LoadResString(41064)},
                         {"&CITY", "Acre"}, {"&LIMIT", "5"}};
    std::vector<VariableEntry> records;
    // The result follows the order of the prompted variables, not the remembered rows. Both rows
    // named &CITY are returned, "&city" does not match, and &DAY is left out because its
    // remembered value is the calculated-date text.
    GetVariablesForThisReport(g, kKey, records, {{"&LIMIT", ""}, {"&CITY", ""}, {"&DAY", ""}}, "");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (VariableEntry{"&LIMIT", "5", "False"}));
    EXPECT_EQ(records[1], (VariableEntry{"&CITY", "Haifa", "False"}));
    EXPECT_EQ(records[2], (VariableEntry{"&CITY", "Acre", "False"}));
}

TEST_F(VariablesTest, ScheduledRunReadsTheJobSetAndIgnoresVarHide) {
    g.bScheduledRun = true;
    Put("VarName1", "&CITY\n\nfrom report");
    Put("VarHide1", "1");
    // The same value name one level deeper, in the job's set S2, must win over the report's own
    // record.
    Put("VarName1", "&CITY\n\nfrom job", "S2");
    std::vector<VariableEntry> records;
    GetVariablesForThisReport(g, kKey, records, {}, "S2");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (VariableEntry{"&CITY", "from job", "False"}));
}

TEST_F(VariablesTest, NameTextSplitsAtTheFirstLineFeed) {
    std::string name, value;
    SplitVarNameText("&A\n\nit's \"quoted\"", name, value);
    EXPECT_EQ(name, "&A");
    // Both line feeds are dropped and the quotes come through unchanged.
    EXPECT_EQ(value, "it's \"quoted\"");
    // Without a line feed the whole text is the name, and the value left from the call before must
    // be emptied.
    SplitVarNameText("&ONLY", name, value);
    EXPECT_EQ(name, "&ONLY");
    EXPECT_EQ(value, "");
    // The way back from shown text to stored marker; other text passes unchanged.
    EXPECT_EQ(StoredVariableValue(LoadResString(41096)), kListValueMarker);
    EXPECT_EQ(StoredVariableValue(LoadResString(41064)), kCalculatedDateMarker);
    EXPECT_EQ(StoredVariableValue("plain"), "plain");
}

} // namespace
} // namespace vykbv
