// Tests of text file writing and of the local query file's SQL replacement.
#include "vykbv/core/TextFiles.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/replace_file.h"

namespace vykbv {
namespace {

class TextFilesTest : public vyktest::MachineFolderTest {
protected:
    std::string PathOf(const std::string& name) { return (machine_.Path() / name).string(); }
    void WriteBytes(const std::string& name, const std::string& bytes) {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string ReadBytes(const std::string& name) {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(TextFilesTest, QueryFileKeepsItsHeaderAndItsEncoding) {
    const std::string header = "--%Warning=לא לשנות\r\n--%Server=SAMPLE";
    const std::string sqlNew = "SELECT * FROM ORDERS -- הזמנות";
    for (const TextFileEncoding encoding : {TextFileEncoding::Ansi, TextFileEncoding::Utf16, TextFileEncoding::Utf8}) {
        std::string original = "SELECT 1\r\n" + header + "\r\n";
        std::string source = PathOf("q.qry");
        ASSERT_TRUE(WriteTextFile(original, source, encoding));
        ASSERT_TRUE(ReplaceLocalQuerySql(source, PathOf("out.qry"), sqlNew));
        const std::string bytes = ReadBytes("out.qry");
        EXPECT_EQ(DetectTextFileEncoding(bytes), encoding);
        std::string expected = sqlNew + "\r\n" + header;
        std::string check = PathOf("expected.qry");
        ASSERT_TRUE(WriteTextFile(expected, check, encoding));
        EXPECT_EQ(bytes, ReadBytes("expected.qry")) << static_cast<int>(encoding);
    }
}

// A file meant for the ANSI code page (the favourites and run-list files) is in it while it can
// hold every character, and UTF-8 behind its marker once it cannot; either reads back whole.
TEST_F(TextFilesTest, AnsiFileThatWouldLoseACharacterIsWrittenInUtf8) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"\u200Fדוח\u200E 2026\r\n", "\xFE\xE3\xE5\xE7\xFD 2026\r\n"},
        {"Müller דוח 📊\r\n", "\xEF\xBB\xBFMüller דוח 📊\r\n"},
    };
    for (Case& c : cases) {
        std::string path = PathOf("favourites.vkf");
        ASSERT_TRUE(WriteTextFile(c.text, path, TextFileEncoding::Ansi));
        const std::string bytes = ReadBytes("favourites.vkf");
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(TextOfFileBytes(bytes), c.text);
    }
}

TEST_F(TextFilesTest, MarkerPlacesAndMissingMarker) {
    const struct {
        std::string source;
        std::string kept;
    } cases[] = {
        {"SELECT 1\r\n", ""},
        {"SELECT 1\r\nx --%Warning=a\r\nb\r\n", "--%Warning=a\r\nb"},
        {"--%Warning=old\r\nc\r\n--%Warning=new\r\nd", "--%Warning=new\r\nd"},
    };
    for (const auto& c : cases) {
        WriteBytes("s.qry", c.source);
        ASSERT_TRUE(ReplaceLocalQuerySql(PathOf("s.qry"), PathOf("t.qry"), "NEW"));
        EXPECT_EQ(ReadBytes("t.qry"), "NEW\r\n" + c.kept) << c.source;
    }
}

TEST_F(TextFilesTest, FailuresAreReported) {
    EXPECT_FALSE(ReplaceLocalQuerySql(PathOf("missing.qry"), PathOf("t.qry"), "NEW"));
    EXPECT_TRUE(ReadBytes("t.qry").empty());
    WriteBytes("s.qry", "SELECT 1\r\n");
    EXPECT_FALSE(ReplaceLocalQuerySql(PathOf("s.qry"), PathOf("no/such/folder/t.qry"), "NEW"));
    std::string text = "x";
    std::string path = PathOf("no/such/folder/x.txt");
    EXPECT_FALSE(WriteTextFile(text, path));
}

// A shortcut or query file written over an old one: until the new bytes are complete the old file is
// there whole, and a failure at that moment (here the hook's kill stands in for one) keeps it.
TEST_F(TextFilesTest, OldFileStaysWholeUntilTheNewOneIsComplete) {
    WriteBytes("report.vks", "OLD\r\n\r\n");
    std::string seen;
    vyk::file::SetBeforeReplaceHookForTest([&](const auto& target, const auto&) {
        std::ifstream in(target, std::ios::binary);
        seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    std::string text = "NEW\r\n\r\n", path = PathOf("report.vks");
    const bool written = WriteTextFile(text, path);
    vyk::file::SetBeforeReplaceHookForTest({});
    ASSERT_TRUE(written);
    EXPECT_EQ(seen, "OLD\r\n\r\n");
    EXPECT_EQ(ReadBytes("report.vks"), "NEW\r\n\r\n");
}

} // namespace
} // namespace vykbv
