// Tests of the favourites store: key drawing, child lists, moves, rekeying of imports and copies.
#include "vykbv/core/FavoritesStore.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TreeView.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class FavoritesStoreTest : public vyktest::MachineFolderTest {
protected:
    FavoritesStoreTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
    }
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        // A failed assertion leaves just this helper; the test that called it goes on, but is
        // marked as failed.
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value));
    }
    std::string Get(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    // This tells a missing entry from one without values, which Get cannot do as it returns empty
    // text for both.
    bool Exists(const std::string& key) { return RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key)); }
    std::vector<std::string> Values(const std::string& key) {
        return vyk::registry::Dump(HKEY_CURRENT_USER, FavoriteKeyPath(g, key));
    }
    Globals g;
};

TEST_F(FavoritesStoreTest, NewKeysAreDistinctWellFormedAndNeverAnExistingKey) {
    // An empty prefix is filled in by the call, so the caller learns which one was used.
    std::string prefix;
    const std::string first = NewFavoriteKey(g, prefix);
    EXPECT_EQ(prefix, "*??");

    // The next draw would hit a key that exists with no Description (only a job variable set).
    std::mt19937 peek = g.FavoriteKeyRandom;
    // The draw is made from a copy of the generator, so the store's own generator still has this
    // number ahead of it. The prediction holds only while the range here equals the one
    // NewFavoriteKey draws from.
    const std::string taken = "*??" + std::to_string(std::uniform_int_distribution<int>(1, 10000000)(peek));
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, taken) + "\\S1", "v", "1"));

    // The number has one to eight digits and no leading zero. Eight digits would also allow more
    // than 10000000, so the upper limit is checked separately.
    const std::regex form(R"(\*\?\?([1-9][0-9]{0,7}))");
    std::set<std::string> keys{first};
    for (int i = 0; i < 2000; ++i) {
        const std::string key = NewFavoriteKey(g);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(key, m, form)) << key;
        EXPECT_LE(std::stol(m[1]), 10000000L);
        EXPECT_NE(key, taken);
        EXPECT_TRUE(keys.insert(key).second) << "handed out twice: " << key;
    }
    EXPECT_EQ(keys.size(), 2001u);

    // A prefix and suffix given by the caller are put around the number, as in "#123+x".
    std::string own = "#";
    EXPECT_TRUE(std::regex_match(NewFavoriteKey(g, own, "+x"), std::regex(R"(#[0-9]+\+x)")));
}

TEST_F(FavoritesStoreTest, ChildListStopsAtTheFirstGapAndAppendFillsIt) {
    EXPECT_TRUE(ReadChildList(g, "FAV").empty());
    // A parent without a list gets its first child as Open1; numbering does not start at 0.
    ASSERT_TRUE(AppendChildKey(g, "FAV", "*??1"));
    EXPECT_EQ(Get("FAV", "Open1"), "*??1");

    Put("*??9", "Open1", "*??A");
    Put("*??9", "Open2", "*??B");
    Put("*??9", "Open4", "*??D"); // after a gap: not part of the list
    EXPECT_EQ(ReadChildList(g, "*??9"), (std::vector<std::string>{"*??A", "*??B"}));
    ASSERT_TRUE(AppendChildKey(g, "*??9", "*??C"));
    // The first append fills the gap at Open3 and the second goes to Open4, so the stale D there
    // must be replaced by E and not come back into the list.
    ASSERT_TRUE(AppendChildKey(g, "*??9", "*??E"));
    EXPECT_EQ(ReadChildList(g, "*??9"), (std::vector<std::string>{"*??A", "*??B", "*??C", "*??E"}));
}

TEST_F(FavoritesStoreTest, ShortenedAndRegrownListHasNoGhostChildren) {
    ASSERT_TRUE(RewriteChildList(g, "*??5", {"*??A", "*??B", "*??C", "*??D"}));
    Put("*??5", "Open6", "*??Z"); // stale, after a gap
    ASSERT_TRUE(RewriteChildList(g, "*??5", {"*??B"}));
    EXPECT_EQ(ReadChildList(g, "*??5"), std::vector<std::string>{"*??B"});
    // Five children fill Open1 to Open5, next to the place where the stale Open6 stood. Had it
    // survived, the list would now run on to Z, and the append below would land in Open7.
    ASSERT_TRUE(RewriteChildList(g, "*??5", {"*??B", "*??X", "*??Y", "*??W", "*??V"}));
    ASSERT_TRUE(AppendChildKey(g, "*??5", "*??U"));
    EXPECT_EQ(ReadChildList(g, "*??5"),
              (std::vector<std::string>{"*??B", "*??X", "*??Y", "*??W", "*??V", "*??U"}));
    ASSERT_TRUE(AppendChildKey(g, "*??5", "*??T"));
    EXPECT_EQ(ReadChildList(g, "*??5").back(), "*??T");
    // Five rewritten and two appended children make seven, stored as Open1 to Open7.
    EXPECT_EQ(ReadChildList(g, "*??5").size(), 7u);
    ASSERT_TRUE(RewriteChildList(g, "*??5", {}));
    EXPECT_TRUE(ReadChildList(g, "*??5").empty());
    // The list read above stops at Open1, so the last value is checked on its own to show that the
    // whole list was removed.
    EXPECT_EQ(Get("*??5", "Open7"), "");
}

TEST_F(FavoritesStoreTest, DeletingTheOpenValuesStopsAtTheFirstGapAndSparesOtherValues) {
    // Open4 is missing. Deleting counts up from 1 and ends there, so Open5 stays.
    for (const char* n : {"Open1", "Open2", "Open3", "Open5"}) Put("*??3", n, "*??C");
    Put("*??3", "Description", "Folder");
    // The name starts like a list value but has no number, so it must be spared.
    Put("*??3", "OpenX", "kept");
    DeleteAllOpenKeysforAGivenNode(g, FavoriteKeyPath(g, "*??3"));
    EXPECT_EQ(Get("*??3", "Open1"), "");
    EXPECT_EQ(Get("*??3", "Open3"), "");
    EXPECT_EQ(Get("*??3", "Open5"), "*??C"); // after the gap
    EXPECT_EQ(Get("*??3", "Description"), "Folder");
    EXPECT_EQ(Get("*??3", "OpenX"), "kept");
    DeleteAllOpenKeysforAGivenNode(g, FavoriteKeyPath(g, "*??none")); // a missing key is no error
    EXPECT_FALSE(Exists("*??none"));
}

// The tree view needs a form as its owner, and this one serves no other purpose.
class StackTreeForm : public forms::Form {
public:
    StackTreeForm() : forms::Form("StackTreeForm") {}
    forms::TreeView Tree{*this, "Tree"};
};

TEST_F(FavoritesStoreTest, SavedOrderFollowsTheTreeAndLeavesNoGhosts) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    StackTreeForm form;
    auto& nodes = form.Tree.Nodes();
    nodes.Add(nullptr, tvwLast, "FAV", "Favourites");
    nodes.Add("FAV", tvwChild, "*??B", "B");
    nodes.Add("FAV", tvwChild, "*??C", "C");
    nodes.Add("*??B", tvwPrevious, "*??A", "A"); // moved in front of B
    nodes.Add("*??A", tvwChild, "*??AA", "AA");  // a grandchild is not the parent's child
    // The stored list differs from the tree in order and length and names a child that the tree
    // does not have, so the tree alone can lead to the result below.
    Put("FAV", "Open1", "*??C");
    Put("FAV", "Open2", "*??B");
    Put("FAV", "Open3", "*??gone");
    Put("FAV", "Open5", "*??ghost"); // after a gap
    Put("FAV", "Description", "Favourites");

    // Saving goes by the tree: its three direct children are written as Open1 to Open3, and the
    // old values after them are removed, even the one behind the gap.
    StackSaveOrder(g, "FAV", form.Tree);
    EXPECT_EQ(ReadChildList(g, "FAV"), (std::vector<std::string>{"*??A", "*??B", "*??C"}));
    EXPECT_EQ(Get("FAV", "Open4"), "");
    EXPECT_EQ(Get("FAV", "Open5"), "");
    EXPECT_EQ(Get("FAV", "Description"), "Favourites");

    // A folder emptied in the tree ends with no list; one the tree does not hold keeps its own.
    nodes.Remove("*??AA");
    // The node still exists in the tree but has no children, so its stored list must be cleared.
    Put("*??A", "Open1", "*??AA");
    StackSaveOrder(g, "*??A", form.Tree);
    EXPECT_EQ(Get("*??A", "Open1"), "");
    Put("*??X", "Open1", "*??Y");
    // This key has no node, which must not be mistaken for a folder without children, or its
    // stored list would be lost.
    StackSaveOrder(g, "*??X", form.Tree);
    EXPECT_EQ(ReadChildList(g, "*??X"), std::vector<std::string>{"*??Y"});
}

TEST_F(FavoritesStoreTest, AFailedOrderWriteIsReportedAndTheRestIsWritten) {
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    StackTreeForm form;
    auto& nodes = form.Tree.Nodes();
    nodes.Add(nullptr, tvwLast, "FAV", "Favourites");
    for (const char* key : {"*??A", "*??B", "*??C"}) nodes.Add("FAV", tvwChild, key, key);
    // Only the write of the second child fails; the hook clears the failure again before the third
    // is written.
    g.OnRegistryWrite = [](const std::string&, const std::string& name) {
        vyk::registry::SetWriteFailure(name == "Open2" ? ERROR_ACCESS_DENIED : 0);
    };
    StackSaveOrder(g, "FAV", form.Tree);
    g.OnRegistryWrite = nullptr;
    vyk::registry::SetWriteFailure(0);
    EXPECT_EQ(Get("FAV", "Open1"), "*??A");
    EXPECT_EQ(Get("FAV", "Open3"), "*??C");
    ASSERT_FALSE(host.MessageBoxes().empty());
    // The message names the folder by its text in the tree and not by its key.
    EXPECT_NE(host.MessageBoxes().back().Prompt.find(InsertStrings({"Favourites"}, LoadResString(41216))),
              std::string::npos);
}

TEST_F(FavoritesStoreTest, MoveThatFailsHalfWayLeavesTheSourceWhole) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Description", "Sales"}, {"Server", "S"}, {"Query", "A.B"}, {"Parent", "++FAV"}, {"Open1", "*??7"}};
    for (const auto& [n, v] : values) Put("*??1", n, v);
    const std::vector<std::string> before = Values("*??1");

    int writes = 0;
    g.OnRegistryWrite = [&](const std::string& key, const std::string&) {
        // The key is compared first, so just the writes to the target are counted. The failure set
        // at the third one stays on until the test clears it.
        if (key == FavoriteKeyPath(g, "*??2") && ++writes == 3) vyk::registry::SetWriteFailure(ERROR_ACCESS_DENIED);
    };
    EXPECT_FALSE(MoveEntryValues(g, "*??1", "*??2"));
    vyk::registry::SetWriteFailure(0);
    g.OnRegistryWrite = nullptr;
    // The source may be deleted only after all its values have reached the target, so after a
    // failure it must be the same as before.
    EXPECT_EQ(Values("*??1"), before);

    // Once the store works again the move completes and the source goes.
    ASSERT_TRUE(MoveEntryValues(g, "*??1", "*??2"));
    EXPECT_FALSE(Exists("*??1"));
    EXPECT_EQ(Get("*??2", "Description"), "Sales");
    // The "++" that marks a key from an import is cut off, so "++FAV" becomes "FAV".
    EXPECT_EQ(Get("*??2", "Parent"), "FAV");
    EXPECT_EQ(Get("*??2", "Open1"), "*??7");
}

TEST_F(FavoritesStoreTest, MoveAndCopyKeepValuesOfAnyTypeByteForByte) {
    const std::string source = FavoriteKeyPath(g, "*??1");
    HKEY h = nullptr;
    // The registry function is called directly because Put writes text values, and this test needs
    // binary and number values too.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, source.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The length is given, as the constructor would otherwise stop at the zero byte inside the
    // text.
    const std::string withNul("a\0b", 3);
    const std::string dword("\x2A\0\0\0", 4);
    // The size of 3 includes the zero byte that ends the text.
    RegSetValueExA(h, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>("Sz\0"), 3);
    RegSetValueExA(h, "Note", 0, REG_BINARY, reinterpret_cast<const BYTE*>(withNul.data()), 3);
    RegSetValueExA(h, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(dword.data()), 4);
    RegCloseKey(h);
    auto renamed = [&](std::vector<std::string> lines, const std::string& key) {
        // Each dumped line starts with the path of its key. Replacing that path with a fixed word
        // lets the dumps of two entries be compared.
        for (std::string& line : lines) line.replace(0, FavoriteKeyPath(g, key).size(), "<entry>");
        return lines;
    };
    const std::vector<std::string> before = renamed(Values("*??1"), "*??1");
    std::vector<std::array<std::string, 2>> pairs;
    CopyEntryValues(g, "*??1", "*??3", true, pairs);
    EXPECT_EQ(renamed(Values("*??3"), "*??3"), before);
    // The list of pairs holds text, so the three bytes end at the inner zero and show as "a",
    // although the stored copy keeps them all.
    EXPECT_EQ(pairs[1], (std::array<std::string, 2>{"Note", "a"}));
    ASSERT_TRUE(MoveEntryValues(g, "*??1", "*??2"));
    EXPECT_EQ(renamed(Values("*??2"), "*??2"), before);
}

TEST_F(FavoritesStoreTest, MoveKeepsASourceWithJobVariableSets) {
    Put("*??1", "Description", "Weekly");
    Put("*??1\\S1", "Var", "x");
    // The job variables lie in a subkey, which the move does not take along. The source is
    // therefore kept whole, and the move still reports success with the values copied.
    ASSERT_TRUE(MoveEntryValues(g, "*??1", "*??2"));
    EXPECT_EQ(Get("*??1", "Description"), "Weekly");
    EXPECT_EQ(Get("*??1\\S1", "Var"), "x");
    EXPECT_EQ(Get("*??2", "Description"), "Weekly");
    EXPECT_FALSE(Exists("*??2\\S1"));
    // A missing source is a failure, and no empty target may be left behind.
    EXPECT_FALSE(MoveEntryValues(g, "*??missing", "*??3"));
    EXPECT_FALSE(Exists("*??3"));
}

TEST_F(FavoritesStoreTest, ImportedEntriesGetNewKeysUnderTheParent) {
    Put("FAV", "Open1", "*??100");
    Put("++A", "Description", "Folder");
    Put("++A", "Parent", "++FAV");
    // B is listed by A and not among the rows that are read, so it must arrive through its parent
    // alone.
    Put("++A", "Open1", "++B");
    Put("++B", "Description", "Report");
    Put("++C", "Description", "Loop");
    Put("++C", "Open1", "++C"); // a damaged file whose entry lists itself
    g.RegEnumArray.assign(3, RegEnumRow{});
    g.RegEnumArray[0][1] = "++B"; // row 0 is never read
    g.RegEnumArray[1][1] = "++A";
    // The entry lists itself, so following its children must end and not move it again and again.
    g.RegEnumArray[2][1] = "++C";

    MoveEntriesUnderKey(g, "ignored", false);

    const std::vector<std::string> top = ReadChildList(g, "FAV");
    // One child was there before, and the two rows that are read add A and C. B must not turn up
    // here, because it belongs under A.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], "*??100");
    EXPECT_EQ(Get(top[1], "Description"), "Folder");
    EXPECT_EQ(Get(top[1], "Parent"), "FAV");
    const std::vector<std::string> children = ReadChildList(g, top[1]);
    ASSERT_EQ(children.size(), 1u);
    // The child list is rewritten as well: it names B's new key, not the one from the import.
    EXPECT_EQ(children[0].substr(0, 3), "*??");
    EXPECT_EQ(Get(children[0], "Description"), "Report");
    EXPECT_EQ(Get(top[2], "Description"), "Loop");
    for (const char* old : {"++A", "++B", "++C"}) EXPECT_FALSE(Exists(old)) << old;
}

TEST_F(FavoritesStoreTest, CopyLeavesOutTheChildListOfAnUnfetchedPublicStack) {
    testing::FakeTree tree;
    g.Tree = &tree;
    tree.Add("S1", "server", "Server");
    tree.Add("*??S1+1:2", "folder", "FolderR", "S1");
    tree.Add("*??S1+2:3", "stack", "StackClosed", "*??S1+1:2");
    // The stack's one child carries string 111, which stands for children not yet fetched from the
    // server.
    tree.Add("*??S1+3:4", LoadResString(111), "", "*??S1+2:3");
    tree.Add("*??50", "own stack", "StackClosed", "FAV");
    // The user's own stack has the same child text, so that text alone must not be what leaves the
    // list out.
    tree.Add("*??51", LoadResString(111), "", "*??50");
    for (const std::string source : {"*??S1+2:3", "*??50"}) {
        Put(source, "Description", "D");
        Put(source, "Open1", "*??60");
        Put(source, "OpenMode", "x");
    }

    // The row put in beforehand must be gone after the call, which fills the list anew.
    std::vector<std::array<std::string, 2>> pairs{{"stale", "row"}};
    CopyEntryValues(g, "*??S1+2:3", "*??70", true, pairs);
    EXPECT_EQ(Get("*??70", "Description"), "D");
    EXPECT_EQ(Get("*??70", "Open1"), "");
    // The name has no number, but it starts with "Open" and is left out along with the child list.
    EXPECT_EQ(Get("*??70", "OpenMode"), "");
    // A value left out still takes its row, as a pair of empty texts, so the three source values
    // give three rows.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::array<std::string, 2>{"Description", "D"}));
    EXPECT_EQ(pairs[1], (std::array<std::string, 2>{"", ""}));

    CopyEntryValues(g, "*??50", "*??71", false, pairs);
    // The list of the user's own stack is stored locally, so it is copied in full, OpenMode
    // included.
    EXPECT_EQ(Get("*??71", "Open1"), "*??60");
    EXPECT_EQ(Get("*??71", "OpenMode"), "x");
}

} // namespace
} // namespace vykbv
