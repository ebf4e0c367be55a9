// The attachment record, the content-type lookup and the encoders.
#include "services/kvmail/CAttachment.h"

#include "platform/com/hresult.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Compares the attachment code's output with exact expected text: Base64 files, quoted-printable
// and Q strings, content types looked up by file name, and the name and disposition an attachment
// record reports. Tests that need files or the registry run on this fixture, while the pure string
// tests stand alone. Write puts a source file in the fixture's machine folder, the encoder turns
// it into a target file there, and Read brings that back for comparison. Both open files in binary
// mode, so line ends and zero bytes arrive unchanged.
class EncodersTest : public vyktest::MachineFolderTest {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        auto path = machine_.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    while (times-- > 0) out += text;
    return out;
}

TEST_F(EncodersTest, Base64FileLinesAndPadding) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"abc", "YWJj\r\n"},
        {"abcd", "YWJjZA==\r\n"},
        {"ab", "YWI=\r\n"},
        {std::string(57, 'x'), Repeat("eHh4", 19) + "\r\n"},
        {std::string(58, '\0'), std::string(76, 'A') + "\r\nAA==\r\n"},
    };
    // A line holds 57 source bytes: 19 groups of three give 76 characters. The 58th byte opens a
    // second line and takes two padding signs. Every case writes the same target, so a shorter
    // result must fully replace a longer one, as when "ab" follows "abcd".
    for (const Case& c : cases) {
        const auto source = Write("source.bin", c.input), target = machine_.Path() / "target.b64";
        ASSERT_EQ(EncodeFileBase64(source.c_str(), target.c_str()), S_OK);
        EXPECT_EQ(Read(target), c.expected) << c.input.size() << " bytes";
    }
}

TEST_F(EncodersTest, Base64OfAMissingSourceLeavesNoTarget) {
    const auto target = machine_.Path() / "target.b64";
    EXPECT_EQ(EncodeFileBase64((machine_.Path() / "missing.bin").c_str(), target.c_str()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(target));
    // A target that cannot be made is removed and reported.
    const auto source = Write("source.bin", "abc");
    EXPECT_NE(EncodeFileBase64(source.c_str(), (machine_.Path() / "no" / "such" / "dir").c_str()), S_OK);
}

TEST(QuotedPrintable, EncodesByTheRulesWithoutSoftBreaks) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a=b", "a=3Db"},   {"a \r\n", "a=20\r\n"}, {"a  b", "a  b"},   {"a\t", "a=09"},
        {"a\rb", "a=0Db"},  {"\xE9t\xE9", "=E9t=E9"}, {"x\r\ny", "x\r\ny"},
    };
    // A blank or tab is encoded only at the end of a line or of the text, and a lone CR is encoded
    // while a CR LF pair passes through.
    for (const Case& c : cases) {
        char buffer[64];
        std::size_t needed = 0;
        ASSERT_TRUE(EncodeQuotedPrintable(c.input, buffer, sizeof buffer, &needed)) << c.input;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(needed, std::strlen(c.expected) + 1);
    }
    // A buffer too small is never overrun and the size needed is reported.
    char small[5];
    std::memset(small, '#', sizeof small);
    std::size_t needed = 0;
    // Each "=" grows to "=3D", so four need 12 characters and the terminator, 13 in all. The array
    // is one byte longer than the size passed, and that fifth byte shows any write past the end.
    EXPECT_FALSE(EncodeQuotedPrintable("====", small, 4, &needed));
    EXPECT_EQ(needed, 13u);
    EXPECT_EQ(small[4], '#');
}

TEST(QEncoding, EncodesBlanksAndSpecials) {
    // A blank becomes "=20" rather than an underscore, and a real underscore is escaped as well,
    // since Q decoding reads a plain one as a blank.
    EXPECT_EQ(EncodeQ("\xE0 b_c?=d"), "=E0=20b=5Fc=3F=3Dd");
}

TEST_F(EncodersTest, ContentTypeFromRegistryThenTableThenDefault) {
    EXPECT_EQ(LookUpContentType("/tmp/PAGE.HTM"), "text/html");
    EXPECT_EQ(LookUpContentType("C:\\out\\report"), "application/octet-stream");
    EXPECT_EQ(LookUpContentType("report.xyz"), "application/octet-stream");
    EXPECT_EQ(LookUpContentType("notes.txt"), "text/plain");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".txt", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char type[] = "text/x-report";
    // The size counts the terminating zero, which REG_SZ data is expected to include.
    ASSERT_EQ(RegSetValueExA(key, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The same name gave "text/plain" above, so this shows that the registry entry wins over the
    // built-in table.
    EXPECT_EQ(LookUpContentType("notes.txt"), "text/x-report");
}

TEST(Attachment, DisplayNameAndDefaultDisposition) {
    // A null disposition gets the default built from the display name, while a given one is
    // returned as it is. The name is what follows the last separator, slash or backslash.
    CAttachment bare("/data/out/REPORT", nullptr, "application/octet-stream", nullptr);
    EXPECT_EQ(bare.GetFileName(), "REPORT");
    EXPECT_EQ(bare.GetContentDisposition(), "attachment; filename=\"REPORT\"");
    CAttachment windows("C:\\out\\sales.csv", "", "text/plain", "inline");
    EXPECT_EQ(windows.GetFileName(), "sales.csv");
    EXPECT_EQ(windows.GetContentDisposition(), "inline");
}

} // namespace
