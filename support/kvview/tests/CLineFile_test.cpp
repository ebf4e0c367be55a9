// The line files: line ends and byte order marks, a file that grows while it is read, the 50-line
// cache, reopening, a file cut short by its writer, and reads of a closed file.
#include "support/kvview/CLineFile.h"

#include "platform/mfc/CException.h"
#include "platform/testing/machine_folder.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

class LineFile : public vyktest::MachineFolderTest {
protected:
    std::u16string Path(const char* name) const {
        const std::string p = (machine_.Path() / name).string();
        return std::u16string(p.begin(), p.end());
    }
    void Write(const char* name, const std::string& bytes, bool append = false) const {
        std::ofstream out(machine_.Path() / name, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << bytes;
    }
    static std::vector<std::u16string> AllLines(CLineFile& f) {
        std::vector<std::u16string> lines;
        LONG length = 0;
        for (LONG n = 0;; ++n) {
            LPWSTR text = f.ReadLine(n, length);
            if (text == nullptr) break;
            lines.emplace_back(text, static_cast<std::size_t>(length));
            f.FreeBuffer(text);
        }
        return lines;
    }
};

TEST_F(LineFile, LineEndsAndByteOrderMarks) {
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {}},
        {Bytes(u"\uFEFFab\n"), {u"ab"}},
        {Bytes(u"\uFFFEab\n"), {u"ab"}},
        {Bytes(u"A\r\nB\n"), {u"A", u"B"}},
        {Bytes(u"A\rB\n"), {u"A\rB"}},
        {Bytes(u"A\nB"), {u"A"}},
        {Bytes(u"\n\n"), {u"", u""}},
        // Units holding a 0x0A byte that is no line feed, also one followed by a zero byte.
        {Bytes(u"\u0A0A\u010A\u0A41\u0100x\n"), {u"\u0A0A\u010A\u0A41\u0100x"}},
        // A CR at the end of one scan chunk and its LF at the start of the next; then a LF ending a chunk.
        {Bytes(std::u16string(CLineFile::kScanChunk / 2 - 1, u'a') + u"\r\nb\n"),
         {std::u16string(CLineFile::kScanChunk / 2 - 1, u'a'), u"b"}},
        {Bytes(std::u16string(CLineFile::kScanChunk / 2 - 1, u'c') + u"\nd\n"),
         {std::u16string(CLineFile::kScanChunk / 2 - 1, u'c'), u"d"}},
    };
    for (const Case& c : cases) {
        Write("f.txt", c.bytes);
        CLineFile f;
        ASSERT_TRUE(f.Open(Path("f.txt").c_str()));
        f.SetEntireFileWritten(TRUE);
        EXPECT_EQ(AllLines(f), c.lines) << testing::PrintToString(c.bytes.substr(0, 40));
        EXPECT_TRUE(f.GetEntireFileRead());
        EXPECT_EQ(f.GetNumberOfLines(), static_cast<LONG>(c.lines.size()));
    }
    CLineFile missing;
    EXPECT_FALSE(missing.Open(Path("none.txt").c_str()));
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(LineFile, GrowingFileIsPickedUpAndAFinishedOneIsNotTouchedAgain) {
    Write("g.txt", Bytes(u"one\r\ntw"));
    CLineFile f;
    ASSERT_TRUE(f.Open(Path("g.txt").c_str()));
    EXPECT_EQ(AllLines(f), std::vector<std::u16string>{u"one"});
    // The half-written line gets its whole length, its CR still taken as part of the line end.
    Write("g.txt", Bytes(u"o\r"), true);
    EXPECT_EQ(AllLines(f), std::vector<std::u16string>{u"one"});
    Write("g.txt", Bytes(u"\nthree\n"), true);
    EXPECT_EQ(AllLines(f), (std::vector<std::u16string>{u"one", u"two", u"three"}));
    EXPECT_FALSE(f.GetEntireFileRead()) << "the writer has not said it finished";
    f.SetEntireFileWritten(TRUE);
    LONG length = 0;
    EXPECT_EQ(f.ReadLine(3, length), nullptr);
    ASSERT_TRUE(f.GetEntireFileRead());
    const std::uint64_t before = vyk::kvview::BytesRead();
    EXPECT_EQ(f.ReadLine(3, length), nullptr);
    EXPECT_EQ(vyk::kvview::BytesRead(), before) << "the end is known: no read";
}

TEST_F(LineFile, ReopenKeepsTheIndexAndAClosedFileReadsNothing) {
    Write("r.txt", Bytes(u"a\nb\n"));
    CLineFile f;
    ASSERT_TRUE(f.Open(Path("r.txt").c_str()));
    f.ReadEntireFile();
    EXPECT_EQ(f.GetNumberOfLines(), 2);
    Write("r.txt", Bytes(u"c\n"), true);
    ASSERT_TRUE(f.Reopen(Path("r.txt").c_str()));
    EXPECT_EQ(AllLines(f), (std::vector<std::u16string>{u"a", u"b", u"c"}));

    std::filesystem::remove(machine_.Path() / "r.txt");
    EXPECT_FALSE(f.Reopen(Path("r.txt").c_str()));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetNumberOfLines(), 3) << "the recorded lines remain counted";
    LONG length = -1;
    EXPECT_EQ(f.ReadLine(0, length), nullptr) << "a closed file reads nothing, it does not crash";
    f.ReadEntireFile();
    EXPECT_EQ(length, -1);
}

TEST_F(LineFile, FileCutShortByItsWriterThrowsAFileException) {
    Write("c.txt", Bytes(u"abcdef\nxyz\n"));
    CBufferedLineFile f;
    ASSERT_TRUE(f.Open(Path("c.txt").c_str()));
    f.ReadEntireFile();
    Write("c.txt", Bytes(u"ab"));
    ASSERT_TRUE(f.Reopen(Path("c.txt").c_str()));
    LONG length = 0;
    try {
        f.ReadLine(0, length);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::generic);
        e->Delete();
    }
}

TEST_F(LineFile, CacheHoldsTheLastFiftyLinesAndJumpsRefillIt) {
    std::u16string text;
    for (int i = 0; i < 300; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\n";
    Write("b.txt", Bytes(text));
    CBufferedLineFile f;
    ASSERT_TRUE(f.Open(Path("b.txt").c_str()));
    LONG length = 0;
    for (LONG n = 0; n <= 60; ++n) ASSERT_NE(f.ReadLine(n, length), nullptr);
    auto cost = [&](LONG n) {
        const std::uint64_t before = vyk::kvview::BytesRead();
        EXPECT_NE(f.ReadLine(n, length), nullptr);
        return vyk::kvview::BytesRead() - before;
    };
    EXPECT_EQ(cost(11), 0u);
    EXPECT_EQ(cost(60), 0u);
    EXPECT_GT(cost(200), 0u);
    EXPECT_EQ(cost(200), 0u);
    EXPECT_GT(cost(190), 0u);
    EXPECT_EQ(cost(195), 0u) << "190 to 200 were read on the way";
    EXPECT_GT(cost(60), 0u) << "the jump back dropped the old lines";

    // Another file through the same object never shows the first one's lines.
    Write("other.txt", Bytes(u"other\n"));
    ASSERT_TRUE(f.Open(Path("other.txt").c_str()));
    LPCWSTR first = f.ReadLine(0, length);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first, static_cast<std::size_t>(length)), u"other");
}

TEST_F(LineFile, CopiesCloseTheirOwnHandles) {
    Write("d.txt", Bytes(u"x\ny\n"));
    auto original = std::make_unique<CLineFile>();
    ASSERT_TRUE(original->Open(Path("d.txt").c_str()));
    CLineFile copy(*original);
    original.reset();
    EXPECT_EQ(AllLines(copy), (std::vector<std::u16string>{u"x", u"y"}));
}

} // namespace
