// Tests of the file layer: temporary names, existence tests, renaming and deleting, and the shell.
#include "vykbv/core/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/shell.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace fs = std::filesystem;

namespace vykbv {
namespace {

// Each test gets its own machine folder, which also serves as the program folder, so the paths
// built from g.AppPath, such as the help pages, can be predicted from machine_.Path().
class FilesTest : public vyktest::MachineFolderTest {
protected:
    FilesTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        SetBrandSettings(g);
    }
    // Creates a file of one byte and returns its full path. The stream is a temporary that closes
    // at the end of its statement, so the content is on disk before the path is handed out.
    std::string Touch(const std::string& name) {
        const fs::path p = machine_.Path() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(FilesTest, UniqueTempFileNameIsANewEmptyFileWithTheExtension) {
    std::string prefix;
    std::string folder;
    // The prefix and the folder are passed by reference and filled in when they are empty: the
    // caller gets back the "ZPK" and the temporary directory that were used.
    const std::string path = GetUniqueTempFileName(g, "csv", prefix, folder);
    EXPECT_EQ(prefix, "ZPK");
    EXPECT_EQ(folder, GetTempDirectory(g));
    EXPECT_EQ(folder.back(), '/');
    ASSERT_NE(path, "BAD");
    // The folder ends in a slash, so its parent_path is the same folder without the slash, which
    // is the form that the parent of the file has.
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder).parent_path());
    EXPECT_EQ(fs::path(path).filename().string().substr(0, 3), "ZPK");
    EXPECT_EQ(fs::path(path).extension(), ".csv");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    // Values that are not empty are used instead of the defaults. This folder has no slash at its
    // end, so the function must put the separator in by itself.
    std::string five = "ABCDE";
    std::string here = machine_.Path().string();
    const std::string named = GetUniqueTempFileName(g, "txt", five, here);
    // Three letters of the prefix, then the hexadecimal number.
    EXPECT_TRUE(std::regex_match(fs::path(named).filename().string(), std::regex("ABC[0-9A-Fa-f]+\\.txt")))
        << named;
    // Only the new file is left: the .TMP it was made from is gone.
    for (const auto& entry : fs::directory_iterator(here)) EXPECT_NE(entry.path().extension(), ".TMP");

    // A folder that does not exist raises an exception, so a caller has to expect a throw and not
    // just a special return value.
    std::string missing = (machine_.Path() / "absent").string();
    EXPECT_THROW(GetUniqueTempFileName(g, "csv", prefix, missing), std::system_error);
}

TEST_F(FilesTest, ExistenceTestsTakeThePathExactly) {
    const std::string file = Touch("report.txt");
    std::string longName;
    std::string error;
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(machine_.Path().string()));
    // Both patterns would match report.txt if wildcards were expanded. The path is taken
    // literally, so no file of that name exists.
    EXPECT_FALSE(FileExists((machine_.Path() / "*.txt").string()));
    EXPECT_FALSE(FileExists((machine_.Path() / "report.tx?").string()));
    EXPECT_FALSE(FileExists(""));

    // A file is not a folder: the long name stays empty and the reason is put into the error text.
    EXPECT_FALSE(FolderExists(file, longName, true, error));
    EXPECT_EQ(longName, "");
    EXPECT_FALSE(error.empty());
    // Blanks around the path and a slash at its end do not matter. The long name that comes back
    // is the last part of the path, not the whole of it.
    EXPECT_TRUE(FolderExists("  " + machine_.Path().string() + "/  ", longName, false, error));
    EXPECT_EQ(longName, machine_.Path().filename().string());

    // An existing absolute folder comes back with a slash at its end. A relative path and a path
    // to a file both give an empty text.
    EXPECT_EQ(GetLongPathText(machine_.Path().string()), machine_.Path().string() + "/");
    EXPECT_EQ(GetLongPathText("relative/path"), "");
    EXPECT_EQ(GetLongPathText(file), "");
}

TEST_F(FilesTest, StripTrailingBackslashAndCutAtNull) {
    // Outer blanks are removed, but only one separator: the path ends in two backslashes and comes
    // back with one. A forward slash counts as a separator too.
    EXPECT_EQ(StripTrailingBackslash("  C:\\dir\\\\  "), "C:\\dir\\");
    EXPECT_EQ(StripTrailingBackslash("/tmp/"), "/tmp");
    // The length has to be given, since a string built from the literal alone would end at the
    // null character and there would be nothing to cut. The seven characters are three letters,
    // the null and three letters. CutAtNull shortens its argument as well as returning the result.
    std::string text("abc\0def", 7);
    EXPECT_EQ(CutAtNull(text), "abc");
    EXPECT_EQ(text, "abc");
}

TEST_F(FilesTest, RenameAndRemoveReportFailure) {
    const std::string a = Touch("a.txt");
    const std::string b = Touch("b.txt");
    // The new name comes first and the old one second. An existing target is not overwritten: the
    // call fails and a.txt is still there for the next rename.
    EXPECT_FALSE(RenameFile(b, a)); // the new name exists
    const std::string c = (machine_.Path() / "c.txt").string();
    EXPECT_TRUE(RenameFile(c, a));
    EXPECT_TRUE(fs::exists(c));
    std::string error;
    EXPECT_TRUE(RemoveFile(c, error));
    // The file is already gone, so the second removal returns false and explains itself in the
    // error text.
    EXPECT_FALSE(RemoveFile(c, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FilesTest, ShellFailureNamesTheKindOfFile) {
    // The recorder stands in for the shell and answers with the given number. The shell reports
    // success by a number above 32, so 2 is a failure here and 42 in the tests below is a success.
    vyk::shell::Recorder shell(2); // SE_ERR_FNF
    struct Case {
        std::string kind;
        std::string insert;
    };
    const std::string file = (machine_.Path() / "missing.xls").string();
    // The kind decides what is inserted into message 30161: a resource text for ".xls" and for
    // "TarvForm", but the path of the file itself for "Stack".
    const Case cases[] = {{".xls", LoadResString(34)}, {"Stack", file}, {"TarvForm", LoadResString(39)}};
    for (const Case& c : cases) EXPECT_FALSE(ShellOpenFile(g, file, c.kind, "", false)) << c.kind;
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(host.MessageBoxes()[i].Prompt, InsertStrings({cases[i].insert}, LoadResString(30161)));
        EXPECT_EQ(host.MessageBoxes()[i].Context, 30161);
    }
    // Suppressed by the caller: no box.
    EXPECT_FALSE(ShellOpenFile(g, file, ".xls", "", true));
    EXPECT_EQ(host.MessageBoxes().size(), 3u);
}

TEST_F(FilesTest, ShellShowStateFollowsTheStart) {
    vyk::shell::Recorder shell(42);
    EXPECT_TRUE(ShellOpenFile(g, "/tmp/out.htm", ".htm", "", false));
    // The flag is read at the time of the call. The same file is opened with show command 9 before
    // it is set and with 6 afterwards.
    g.bUnattended = true;
    EXPECT_TRUE(ShellOpenFile(g, "/tmp/out.htm", ".htm", "/x", false));
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].showCommand, 9);
    EXPECT_EQ(calls[1].showCommand, 6);
    EXPECT_EQ(calls[1].parameters, "/x");
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(FilesTest, HelpPagesByTopicAndBrand) {
    vyk::shell::Recorder shell(42);
    EXPECT_EQ(GetHelpPage(g, 8000), "taRPTop.htm");
    EXPECT_EQ(GetHelpPage(g, 7000), "taRPTop.htm");
    EXPECT_EQ(GetHelpPage(g, 2000), "taPROPgn.htm");
    EXPECT_EQ(GetHelpPage(g, 99), "");
    // The topic table lives in g and has been filled by the page lookups above; nothing else in
    // this test fills it.
    EXPECT_EQ(g.HelpTopics.Count(), 37);
    // Two ids that share a page are two topics; the key is the id's text.
    EXPECT_EQ(g.HelpTopics.Item(vyk::com::Variant("23100"))->sFileName, "taDTAop");
    EXPECT_EQ(g.HelpTopics.Item(vyk::com::Variant(std::int32_t{1}))->sIndex, "1");
    // Four requests lead to three shell calls. Topic 0 opens nothing, 8000 opens its own page, and
    // 99, which has no page, opens the start page bv.htm. The last request is made under the other
    // program name and goes to a folder without the language part.
    ShowHelpTopic(g, 0);
    ShowHelpTopic(g, 8000);
    ShowHelpTopic(g, 99);
    g.AppEXEName = "Brevona";
    ShowHelpTopic(g, 3);
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::string root = machine_.Path().string();
    EXPECT_EQ(calls[0].file, root + "/Help/l.HEB/Brevona/taRPTop.htm");
    EXPECT_EQ(calls[1].file, root + "/Help/l.HEB/Brevona/bv.htm");
    EXPECT_EQ(calls[2].file, root + "/Help/Brevona/BV.htm");
}

TEST_F(FilesTest, HelpPageTheShellCannotOpenIsReported) {
    vyk::shell::Recorder shell(2);
    ShowHelpTopic(g, 1);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    // The insert is itself a sentence with the page's path, so the user sees which help file could
    // not be opened.
    EXPECT_EQ(host.MessageBoxes()[0].Prompt,
              InsertStrings({"Problem finding the help file: " + HelpPagePath(g, 1)}, LoadResString(30161)));
}

TEST_F(FilesTest, BrowseForFolderOpensAtTheStartFolder) {
    const std::string chosen = (machine_.Path() / "out").string();
    // The answers are used up in the order in which they are queued: the first dialog returns the
    // folder, the second is cancelled and gives an empty text. The chosen folder is never created,
    // since the scripted answer is passed on as it is.
    host.AnswerDialog(forms::DialogAnswer::File(chosen));
    host.AnswerDialog(forms::DialogAnswer::Cancel());
    EXPECT_EQ(BrowseForFolder(0, "Pick", "/srv/reports"), chosen);
    EXPECT_EQ(BrowseForFolder(0, "Pick", "/srv/reports"), "");
    ASSERT_EQ(host.Dialogs().size(), 2u);
    EXPECT_EQ(host.Dialogs()[0].Kind, forms::DialogKind::Folder);
    EXPECT_EQ(host.Dialogs()[0].Title, "Pick");
    EXPECT_EQ(host.Dialogs()[0].InitDir, "/srv/reports");
}

TEST_F(FilesTest, JetTextFormatFromTheFirstKeyThatExists) {
    EXPECT_EQ(GetJetTextFormat(g), "TABDelimited");
    SaveRegValueText(g, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Jet\\3.5\\Engines\\Text", "Format", "CSVDelimited");
    EXPECT_EQ(GetJetTextFormat(g), "CSVDelimited");
    // The 4.0 key now exists but has no Format value. It still takes precedence over the 3.5 key,
    // so the result is the default and not the CSVDelimited stored there: the search stops at the
    // first key that exists, not at the first value.
    SaveRegValueText(g, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Jet\\4.0\\Engines\\Text", "Other", "x");
    EXPECT_EQ(GetJetTextFormat(g), "TABDelimited");
}

} // namespace
} // namespace vykbv
