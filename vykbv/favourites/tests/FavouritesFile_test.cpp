// Tests of the favourites export file: the rows an export collects, the refused values, the
// reader's checks over the seed corpus, and a round trip into a fresh machine folder.
#include "vykbv/favourites/FavouritesFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives the favourites file format from both ends. The reader tests pass raw bytes to
// ParseFavoritesImport and check the verdict, the reason and the entries; files are read in binary
// mode because the format depends on exact line ends. The fixture tests build favourites in the
// tree and the store together, then follow the full path: CollectExportRows,
// FormatFavoritesExportFile, ParseFavoritesImport, StoreFavoritesImport and lastly
// MoveEntriesUnderKey, which brings the stored entries in under FAV. Walk turns a store into lines
// that can be compared even though the keys differ.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FavouritesImportSeeds, EverySeedGetsItsVerdictAndAcceptedKeysStayBelowTheImportPrefix) {
    const std::map<std::string, ImportCheck> expected = {
        {"nested.vkf", ImportCheck::Ok},           {"cycle.vkf", ImportCheck::Refused},
        {"backslash_key.vkf", ImportCheck::Refused}, {"fav_key.vkf", ImportCheck::Refused},
        {"foreign_child.vkf", ImportCheck::Refused}, {"odd_lines.vkf", ImportCheck::Refused},
        {"bad_count.vkf", ImportCheck::BadCount},  {"lf_only.vkf", ImportCheck::NotAFavouritesFile},
    };
    const auto dir = vyktest::SourceDir() / "vykbv/favourites/tests/data/fuzz/favourites_import";
    // Counts the listed seeds that were met. Without it, a seed that was renamed or deleted would
    // drop out of the test unnoticed.
    std::size_t seen = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        const std::string name = file.path().filename().string();
        SCOPED_TRACE(name);
        FavoritesImport result;
        std::string reason;
        const ImportCheck check = ParseFavoritesImport(ReadBytes(file.path()), result, reason);
        // Seeds that are not in the table have no fixed verdict, but the checks below still apply
        // to them.
        if (auto it = expected.find(name); it != expected.end()) {
            ++seen;
            EXPECT_EQ(check, it->second) << reason;
        }
        if (check == ImportCheck::Refused) {
            EXPECT_FALSE(reason.empty());
        }
        if (check != ImportCheck::Ok) continue;
        for (const ImportedEntry& entry : result.entries) {
            // rfind with position 0 matches only at the start, so this is a prefix test.
            EXPECT_EQ(entry.key.rfind("++", 0), 0u);
            // A backslash separates levels in a registry path, so a key holding one would reach
            // below or beside its own place.
            EXPECT_EQ(entry.key.find('\\'), std::string::npos);
        }
    }
    EXPECT_EQ(seen, expected.size());
}

TEST(FavouritesImportReader, LinesValuesAndMailSettings) {
    FavoritesImport result;
    std::string reason;
    const std::string file = "Control VORP 0\r\nQuillon Software\r\nOverWrite\r\n7\r\n"
                             "Key\r\n++*??1\r\nDescription\r\nR\r\nVariable\r\nA\n\nB\r\neT0\r\nx@example.com\r\n"
                             "eRSend\r\n1\r\nParent\r\n++FAV\r\n";
    ASSERT_EQ(ParseFavoritesImport(file, result, reason), ImportCheck::Ok) << reason;
    // The fourth line is 7 here, not True.
    EXPECT_TRUE(result.overwrite); // a non-zero number counts as true
    ASSERT_EQ(result.entries.size(), 1u);
    std::map<std::string, std::string> values;
    for (const ExportRow& row : result.entries[0].values) values[row.name] = row.value;
    EXPECT_EQ(values["Variable"], "A\n\nB"); // line feeds without a carriage return stay in the value
    // The mail recipients and send switches come with the favourite.
    EXPECT_EQ(values["eT0"], "x@example.com");
    EXPECT_EQ(values["eRSend"], "1");
    EXPECT_EQ(values["Parent"], "++FAV");

    // Anything that is neither true nor a non-zero number reads as false instead of being refused,
    // an empty line included. These files end after the four header lines, so a file without
    // entries is accepted as well.
    for (const char* fourth : {"0", "", "Yes", "False"}) {
        const std::string f = std::string("Control VORP 0\r\nQuillon Software\r\nOverWrite\r\n") + fourth + "\r\n";
        ASSERT_EQ(ParseFavoritesImport(f, result, reason), ImportCheck::Ok) << fourth;
        EXPECT_FALSE(result.overwrite) << fourth;
    }
    // A child listed by two folders would be moved twice.
    const std::string shared = "Control VORP 0\r\nQuillon Software\r\nX\r\nTrue\r\n"
                               "Key\r\n++a\r\nOpen1\r\n++c\r\nParent\r\n++FAV\r\n"
                               "Key\r\n++b\r\nOpen1\r\n++c\r\nParent\r\n++FAV\r\nKey\r\n++c\r\nDescription\r\nC\r\n";
    EXPECT_EQ(ParseFavoritesImport(shared, result, reason), ImportCheck::Refused);
}

// A file broken off anywhere (a copy or a download cut short) is refused whole, except where the cut
// falls right after a whole top-level entry: such a file is a shorter file of the same format.
TEST(FavouritesImportReader, AFileCutShortIsRefusedUnlessItEndsAfterAWholeEntry) {
    const std::string whole = ReadBytes(vyktest::SourceDir() / "examples/demo/favourites.vkf");
    FavoritesImport full, result;
    std::string reason;
    ASSERT_EQ(ParseFavoritesImport(whole, full, reason), ImportCheck::Ok) << reason;
    // This pair closes an entry that lies directly under the favourites root. The positions just
    // behind it are the cuts that leave a valid, shorter file.
    const std::string mark = "Parent\r\n++FAV\r\n";
    std::vector<std::size_t> ends;
    for (std::size_t at = whole.find(mark); at != std::string::npos; at = whole.find(mark, at + 1))
        ends.push_back(at + mark.size());
    ASSERT_EQ(ends.size(), full.entries.size()) << "every entry of the demo's file lies on the top level";
    ASSERT_EQ(ends.back(), whole.size());
    std::size_t header = 0;
    // Steps over the four header lines: each find stops at a line end and the 2 skips its two
    // characters. In "A\r\nB\r\n" the position goes 0, 3, 6.
    for (int line = 0; line < 4; ++line) header = whole.find("\r\n", header) + 2;
    int refused = 0;
    // Starts one past the header, because a cut exactly at its end leaves a file with no entries,
    // which is accepted.
    for (std::size_t cut = header + 1; cut < whole.size(); ++cut) {
        const ImportCheck check = ParseFavoritesImport(whole.substr(0, cut), result, reason);
        const auto end = std::find(ends.begin(), ends.end(), cut);
        if (end == ends.end()) {
            EXPECT_EQ(check, ImportCheck::Refused) << "cut at " << cut;
            EXPECT_FALSE(reason.empty()) << "cut at " << cut;
            ++refused;
            continue;
        }
        ASSERT_EQ(check, ImportCheck::Ok) << "cut at " << cut << ": " << reason;
        // Position in ends gives the number of whole entries: a cut at ends[1] leaves 2.
        const std::size_t entries = static_cast<std::size_t>(end - ends.begin()) + 1;
        ASSERT_EQ(result.entries.size(), entries) << "cut at " << cut;
        for (std::size_t i = 0; i < entries; ++i) EXPECT_EQ(result.entries[i].key, full.entries[i].key);
    }
    // Makes sure the loop tried a good many bad cuts; a very short demo file would otherwise pass
    // while proving little.
    EXPECT_GT(refused, 2000);
    // The cut a person met: in the middle of the third entry's values.
    EXPECT_EQ(ParseFavoritesImport(whole.substr(0, 700), result, reason), ImportCheck::Refused);
    // A last value whose line end is lost, and a last entry without its "Parent" pair.
    EXPECT_EQ(ParseFavoritesImport(whole.substr(0, whole.size() - 2), result, reason), ImportCheck::Refused);
    // reason is overwritten by the next parse, so it has to be checked before that call.
    EXPECT_EQ(reason, LoadResString(41217));
    EXPECT_EQ(ParseFavoritesImport(whole.substr(0, whole.size() - mark.size()), result, reason), ImportCheck::Refused);
    // The message must name the entry that lacks its parent, here the last one in the file.
    EXPECT_EQ(reason, InsertStrings({full.entries.back().key}, LoadResString(41213)));
}

class FavouritesFileTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        for (const char* key : {"Start", "StackClosed", "Excel", "NotePad", "Proc"}) images.Add(-1, key);
        tree.SetImageList(&images);
        tree.Nodes().Add({}, tvwLast, "FAV", "fav", "Start");
    }
    // Adds one favourite to the tree and to the store, as an export is given a tree node but takes
    // the values from the store. The parent must already be in the tree, and values must hold a
    // Description, or at() throws. Calls for the same parent set the order of its children.
    void Put(const std::string& key, const std::string& parent, const std::string& image,
             const std::map<std::string, std::string>& values) {
        tree.Nodes().Add(parent, tvwChild, key, values.at("Description"), image);
        for (const auto& [name, value] : values)
            ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value));
        AppendChildKey(g, parent, key);
    }
    // The favourites below the key, depth first: each entry's values without its child list,
    // indented by depth, so that two stores compare whatever their keys.
    std::vector<std::string> Walk(Globals& store, const std::string& key, int depth = 0) {
        std::vector<std::string> out;
        for (const std::string& child : ReadChildList(store, key)) {
            std::vector<std::string> names;
            // EnumRegValueNames is given no path: it works on the key that OpenRegKey has just
            // opened in the same store. If the open fails, names stays empty and the entry becomes
            // a line without values.
            if (OpenRegKey(store, HKEY_CURRENT_USER, FavoriteKeyPath(store, child))) EnumRegValueNames(store, names);
            std::map<std::string, std::string> values;
            for (const std::string& name : names)
                if (name.rfind("Open", 0) != 0 && name != "Parent")
                    values[name] = GetRegValue(store, HKEY_CURRENT_USER, FavoriteKeyPath(store, child), name);
            // Depth 2 gives ">>" before the values. The map sorts by name, so the order in which
            // the values were stored does not matter.
            std::string line(static_cast<std::size_t>(depth), '>');
            for (const auto& [name, value] : values) line += name + "=" + value + ";";
            out.push_back(line);
            for (const std::string& below : Walk(store, child, depth + 1)) out.push_back(below);
        }
        return out;
    }
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    forms::Form form{"Tree"};
    forms::ImageList images{form, "ImageList1"};
    forms::TreeView tree{form, "TreeView1"};
    Globals g;
};

// The sample tree mixes a nested stack, a procedure, a local query and a value with line feeds
// inside, so that each has to survive the trip.
TEST_F(FavouritesFileTest, ExportThenImportIntoAFreshMachineFolderGivesTheSameTree) {
    Put("*??1", "FAV", "StackClosed", {{"Description", "Folder"}, {"Application", "Stack"}});
    Put("*??2", "*??1", "Excel",
        {{"Description", "Sales"}, {"Application", "Excel"}, {"Query", "Q.SALES"}, {"Server", "SAMPLE"},
         {"Variable1", "&A\n\n1"}});
    Put("*??3", "*??1", "StackClosed", {{"Description", "Report stack"}, {"bSurpressAllMsg", "1"}});
    Put("*??4", "*??3", "Proc", {{"Description", "Proc"}, {"Application", "Proc"}, {"IsProc", "True"}});
    Put("*??5", "FAV", "NotePad",
        {{"Description", "Local"}, {"LocalQuery", "/tmp/q.qry"}, {"IsTable", "True"}, {"Application", "NotePad"}});
    const std::vector<std::string> before = Walk(g, "FAV");
    ASSERT_EQ(before.size(), 5u);

    const std::vector<ExportRow> rows = CollectExportRows(g, tree.Nodes()("FAV"), 3);
    std::string text, bad;
    ASSERT_TRUE(FormatFavoritesExportFile(rows, false, text, bad));
    // The count in the first line is of lines, not rows: each row takes one for its name and one
    // for its value, hence the times 2.
    EXPECT_EQ(text.rfind("Control VORP " + std::to_string(rows.size() * 2) + "\r\nQuillon Software\r\nOverWrite\r\nFalse\r\n", 0), 0u);

    vyktest::FreshMachineFolder other;
    Globals fresh;
    fresh.AppEXEName = "VykBv";
    SetBrandSettings(fresh);
    FavoritesImport import;
    std::string reason;
    ASSERT_EQ(ParseFavoritesImport(text, import, reason), ImportCheck::Ok) << reason;
    ASSERT_TRUE(StoreFavoritesImport(fresh, import, reason)) << reason;
    // Storing leaves the entries under their "++" keys; this step puts them below FAV.
    MoveEntriesUnderKey(fresh, "FAV", true);
    EXPECT_EQ(Walk(fresh, "FAV"), before);
    for (const std::string& key : ReadChildList(fresh, "FAV")) EXPECT_EQ(key.rfind("*??", 0), 0u) << key;

    // A second import of the same file adds a second, independent copy.
    ASSERT_EQ(ParseFavoritesImport(text, import, reason), ImportCheck::Ok);
    ASSERT_TRUE(StoreFavoritesImport(fresh, import, reason)) << reason;
    MoveEntriesUnderKey(fresh, "FAV", true);
    // Two top-level entries from each of the two imports.
    EXPECT_EQ(ReadChildList(fresh, "FAV").size(), 4u);
    // A key of the file that is already in the store refuses the whole file and writes nothing.
    ASSERT_TRUE(SaveRegValueText(fresh, HKEY_CURRENT_USER, FavoriteKeyPath(fresh, "++*??4"), "Description", "x"));
    const std::vector<std::string> kept = Walk(fresh, "FAV");
    EXPECT_FALSE(StoreFavoritesImport(fresh, import, reason));
    EXPECT_NE(reason.find("++*??4"), std::string::npos);
    EXPECT_FALSE(RegKeyExists(fresh, HKEY_CURRENT_USER, FavoriteKeyPath(fresh, "++*??1")));
    EXPECT_EQ(Walk(fresh, "FAV"), kept);
}

// The tree is B, then A inside it, with R and Other inside A; only R is exported.
TEST_F(FavouritesFileTest, ASingleReportCarriesItsEnclosingFoldersAndACarriageReturnRefusesTheExport) {
    Put("*??1", "FAV", "StackClosed", {{"Description", "B"}, {"Application", "Stack"}});
    Put("*??2", "*??1", "StackClosed", {{"Description", "A"}, {"Application", "Stack"}});
    Put("*??3", "*??2", "Excel", {{"Description", "R"}, {"Application", "Excel"}});
    Put("*??4", "*??2", "Excel", {{"Description", "Other"}, {"Application", "Excel"}});
    const std::vector<ExportRow> rows = CollectExportRows(g, tree.Nodes()("*??3"), 2);
    std::vector<std::string> written;
    for (const ExportRow& r : rows)
        if (!r.name.empty()) written.push_back(r.name + "=" + r.value);
    // R needs A and B to keep its place, so both are written, each with just the child on the way
    // to R. Other appears nowhere, although A lists it in the store. Only B has the Parent pair,
    // being the entry at the top level.
    const std::vector<std::string> expected = {"Key=++*??2", "Application=Stack", "Description=A", "Open1=++*??3",
                                               "Open1=++*??3", "Key=++*??1", "Application=Stack", "Description=B",
                                               "Open1=++*??2", "Parent=++FAV", "Key=++*??3", "Application=Excel",
                                               "Description=R"};
    // Both sides are sorted because the order of the rows is not what this test is about;
    // duplicates still count, such as the two Open1 rows for R.
    std::vector<std::string> sortedWritten = written, sortedExpected = expected;
    std::sort(sortedWritten.begin(), sortedWritten.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedWritten, sortedExpected);
    EXPECT_EQ(rows.size(), expected.size() + 1); // B's empty row is counted, not written

    std::string text, bad;
    // The file separates names and values by line ends, so a carriage return inside a value could
    // not be told from the end of its line.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??3"), "Note", "one\rtwo"));
    EXPECT_FALSE(FormatFavoritesExportFile(CollectExportRows(g, tree.Nodes()("*??3"), 2), false, text, bad));
    // The refusal names the favourite by its description, then the value, so that the user can
    // find it.
    EXPECT_EQ(bad, "R / Note");
}

} // namespace
} // namespace vykbv
