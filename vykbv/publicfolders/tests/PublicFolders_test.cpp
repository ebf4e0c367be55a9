// Tests of splitting at carriage returns, public-folder nodes and server indexes of tree keys.
#include "vykbv/publicfolders/PublicFolders.h"

#include <gtest/gtest.h>

#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

using Pieces = std::vector<std::string>;

// The cut falls at the carriage return alone, so a line feed stays at the head of the next piece,
// and a return at the very end leaves an empty last piece.
TEST(SplitAtCR, PiecesBetweenCarriageReturns) {
    Pieces pieces{"old"};
    // The vector starts filled to show that old content is dropped; empty text gives no piece at
    // all, not one empty piece.
    EXPECT_TRUE(SplitAtCR("", pieces));
    EXPECT_TRUE(pieces.empty());
    SplitAtCR("A\r\nB\r\rC\r", pieces);
    EXPECT_EQ(pieces, (Pieces{"A", "\nB", "", "C", ""}));
    SplitAtCR("one line", pieces);
    EXPECT_EQ(pieces, Pieces{"one line"});
}

TEST(ServerIndexFromKey, EveryKeyForm) {
    struct Case {
        const char* key;
        int index;
    };
    const Case cases[] = {{"*??S12+path:7", 12}, {"*??S3", 3},  {"S7:QUERYFOLDER", 7}, {"S7:QUERYFOLDER;4", 7},
                          {"X2", 2},             {"S1", 1},     {"FAV", 0},            {"PORTAL", 0},
                          {"*??4711", 0},        {"", 0},       {"S99999", 0},         {"*??Sx+1", 0}};
    for (const Case& c : cases) EXPECT_EQ(ServerIndexFromKey(c.key), c.index) << c.key;
}

TEST(IsPublicReportNode, WalksUpToTheFolder) {
    Globals g;
    testing::FakeTree tree;
    g.Tree = &tree;
    tree.Add("PUBLIC", "servers", "PublicServer");
    tree.Add("S4", "server", "Server", "PUBLIC");
    tree.Add("*??S4", "root", "Public", "S4");
    tree.Add("*??S4+1:2", "folder", "FolderR", "*??S4");
    tree.Add("*??S4+2:3", "report", "Excel", "*??S4+1:2");
    tree.Add("FAV", "favourites", "Start");
    tree.Add("*??9", "mine", "Excel", "FAV");
    // Reset to -1 before each check, so that a value left over from the call before cannot pass
    // for a result.
    std::int16_t server = -1;
    EXPECT_TRUE(IsPublicReportNode(g, "*??S4+2:3", server));
    EXPECT_EQ(server, 4);
    server = -1;
    EXPECT_TRUE(IsPublicReportNode(g, "*??S4+1:2", server));
    EXPECT_EQ(server, 4);
    server = -1;
    // The public root itself is refused like nodes outside it and a key missing from the tree, and
    // the server argument stays untouched.
    for (const char* key : {"*??S4", "FAV", "*??9", "S4", "missing"}) {
        EXPECT_FALSE(IsPublicReportNode(g, key, server)) << key;
        EXPECT_EQ(server, -1) << key;
    }
}

TEST(GetServerIndex, ExactNameFromPositionZero) {
    Globals g;
    // Two names differ only in case, so "TARV2" must pass over position 1 and give 2.
    g.ServerList = {{"TARV1"}, {"tarv2"}, {"TARV2"}};
    std::int16_t index = -1;
    EXPECT_TRUE(GetServerIndex(g, "TARV2", index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(GetServerIndex(g, "TARV1", index));
    EXPECT_EQ(index, 0);
    index = 9;
    EXPECT_FALSE(GetServerIndex(g, "Tarv1", index));
    EXPECT_EQ(index, 9);
}

} // namespace
} // namespace vykbv
