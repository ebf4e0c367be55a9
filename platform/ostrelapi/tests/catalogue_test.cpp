/*
 * Exercises the tag language from the inside out: escaping and parsing as plain functions, then
 * the library's entries looked up by name as a real caller does. The parser tests need no
 * catalogue. The library test runs on a machine folder and looks at the results through the
 * store's own functions, which see what the loaded library imported because both share that
 * folder. Its steps build on one another: account, refused sign-on, sign-on, failed import,
 * successful import, sign-off.
 */
#include "platform/ostrelapi/catalogue_store.h"
#include "platform/ostrelapi/ostrelapi.h"
#include "platform/ostrelapi/tag_reader.h"
#include "platform/ostrelapi/tag_syntax.h"
#include "platform/testing/machine_folder.h"
#include "platform/winsock/library.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vyk::ostrel {
namespace {

// Puts each value between a real attribute and a following NEXT. A value that closed its
// parenthesis early or swallowed too much would change the attribute count, and one that broke the
// line would change the entries. "a(b)c", for example, is written as "a\(b\)c".
TEST(TagSyntax, EscapedValuesParseBackToThemselves) {
    const std::string values[] = {"", "plain", "a(b)c", ")", "(", "\\", "\\)", "x\ny\r\n:ACTION.X(Y)", "\"q\" 'q'",
                                  "100%", std::string("nul\x7f\x1f", 5)};
    for (const std::string& v : values) {
        const std::string text = ":INSTANCE.NAME(" + EscapeTagValue(v) + ") NEXT(1)\n:COMMIT.CHKPID(1)\n";
        const TagDocument doc = ParseTagText(text);
        ASSERT_TRUE(doc.error.empty()) << v << ": " << doc.error;
        ASSERT_EQ(doc.entries.size(), 1u);
        const TagStatement& s = doc.entries[0].statements[0];
        ASSERT_EQ(s.attributes.size(), 2u) << v;
        EXPECT_EQ(s.Find("NAME")->Value(), v);
        EXPECT_EQ(s.Find("NEXT")->Value(), "1");
    }
    // In turn: a lone backslash at the end, an escape the language lacks, one hex digit where two
    // are needed, and two characters that are not hex digits.
    for (const char* bad : {"a\\", "\\q", "\\x4", "\\xZZ"}) EXPECT_FALSE(UnescapeTagValue(bad)) << bad;
}

TEST(TagReader, MalformedFilesAreRefusedWithTheirLine) {
    // The expected line is where the fault is noticed. An open parenthesis fails on its own line
    // because a value cannot run over a line end, a missing COMMIT is blamed on the last
    // statement, and a CHKPID that is no number on the COMMIT line.
    const std::pair<const char*, int> cases[] = {
        {":INSTANCE.NAME(open\n:COMMIT.CHKPID(1)\n", 1},
        {":INSTANCE.NAME(x)\n", 1},
        {"NAME(x)\n", 1},
        {":INSTANCE.NAME(x)\n:COMMIT.CHKPID(one)\n", 2},
        {"    NAME(x)\n", 1},
    };
    for (const auto& [text, line] : cases) {
        const TagDocument doc = ParseTagText(text);
        EXPECT_FALSE(doc.error.empty()) << text;
        EXPECT_EQ(doc.errorLine, line) << text;
        EXPECT_TRUE(doc.entries.empty());
    }
}

// Loads the library afresh for each test and binds its entries by name, so a missing export fails
// in SetUp and not as a call through a null pointer.
class OstrelApiTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        library = LoadLibraryA("ostrelapi.dll");
        ASSERT_NE(library, nullptr);
        init = reinterpret_cast<FLGInitFn>(GetProcAddress(library, "FLGInit"));
        import = reinterpret_cast<FLGImportFn>(GetProcAddress(library, "FLGImport"));
        term = reinterpret_cast<FLGTermFn>(GetProcAddress(library, "FLGTerm"));
        freeMem = reinterpret_cast<FLGFreeMemFn>(GetProcAddress(library, "FLGFreeMem"));
        ASSERT_TRUE(init && import && term && freeMem);
        folder = machine_.Path();
    }
    void TearDown() override { FreeLibrary(library); }
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // import reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name, std::ios::binary) << text; }
    // A file that does not exist reads as an empty string.
    std::string Read(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    HMODULE library = nullptr;
    FLGInitFn init = nullptr;
    FLGImportFn import = nullptr;
    FLGTermFn term = nullptr;
    FLGFreeMemFn freeMem = nullptr;
    std::filesystem::path folder;
};

// Two entries with CR LF line ends: the first merges type T1 and names t.ico as its icon, the
// second adds an instance of T1. ":INSTANCE." has no attributes of its own and gets them all from
// continuation lines; its name is a\)b in the tag text and a)b once unescaped.
const char kTypeAndInstance[] =
    ":ACTION.OBJTYPE(MERGE)\r\n:OBJECT.TYPE(T1) CATEGORY(ELEMENTAL)\r\n        EXTNAME(Type one)\r\n"
    "        PHYNAME(T1) OCWFILE(t.ico)\r\n:PROPERTY.SHRTNAME(NAME)\r\n:COMMIT.CHKPID(1)\r\n"
    ":ACTION.OBJINST(MERGE)\r\n:OBJECT.TYPE(T1)\r\n:INSTANCE.\r\n    NAME(a\\)b)\r\n    SERVER(S)\r\n"
    ":COMMIT.CHKPID(2)\r\n";

TEST_F(OstrelApiTest, SignedOnImportFillsTheCatalogueAndLogsItsEnd) {
    // Needed first: while the catalogue has no account every sign-on is accepted, and the wrong
    // password below would pass.
    SetAccount("ANNA", "secret");
    void* block = nullptr;
    int status = -1;
    EXPECT_EQ(init("ANNA", "wrong", "D/C", 'Y', &block, &status), kBadLogin);
    EXPECT_EQ(status, kBadLogin);
    EXPECT_EQ(block, nullptr);
    // The missing sign-on is answered before the tag file is opened, so "x" need not exist.
    EXPECT_EQ(import((folder / "x").c_str(), (folder / "x.log").c_str(), folder.c_str(), 'B', &status), kNotSignedOn);

    ASSERT_EQ(init("ANNA", "secret", "D/C", 'Y', &block, &status), 0);
    EXPECT_NE(block, nullptr);
    // Given back before the import, which depends on the library's sign-on and not on this block.
    freeMem(block, &status);
    Write("t.tag", kTypeAndInstance);
    // Without its icon the type cannot be merged, and nothing of the file is imported.
    EXPECT_EQ(import((folder / "t.tag").c_str(), (folder / "t.log").c_str(), folder.c_str(), 'B', &status),
              kMissingIcon);
    EXPECT_TRUE(Instances().empty());
    EXPECT_EQ(Read("t.log").find(kImportDoneLine), std::string::npos);

    // The icon's content is not looked at as a picture here; the same four bytes are expected back
    // from the catalogue below.
    Write("t.ico", "ICON");
    ASSERT_EQ(import((folder / "t.tag").c_str(), (folder / "t.log").c_str(), folder.c_str(), 'B', &status), 0)
        << Read("t.log");
    EXPECT_EQ(term(&status), 0);
    EXPECT_NE(Read("t.log").find(std::string(kImportDoneLine) + "\n"), std::string::npos);
    // Read after the sign-off: the store's functions need no session, and the import outlives it.
    const auto instances = Instances("T1");
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].name, "a)b");
    EXPECT_EQ(instances[0].properties.at("SERVER"), "S");
    const auto types = ObjectTypes();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(std::string(types[0].icon.begin(), types[0].icon.end()), "ICON");
    EXPECT_EQ(Imports().at(0).connection, "D/C");
}

} // namespace
} // namespace vyk::ostrel
