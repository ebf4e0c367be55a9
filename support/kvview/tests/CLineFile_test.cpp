// The line files: line ends and byte order marks, lines across and longer than the index's blocks
// read in any order, a file that grows while it is read, the 50-line cache, reopening, a file cut
// short or rewritten by its writer, reads of a closed file, and the index stores.
#include "support/kvview/CLineFile.h"

#include "platform/mfc/CException.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <fstream>
#include <random>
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

// Lines of every length up to several index blocks, CRs inside lines: whatever order they are read in, in one go or while the file is written in odd-sized
// pieces (units split between writes), every line is the one written.
TEST_F(LineFile, LinesAcrossIndexBlocksReadInAnyOrder) {
    std::mt19937 random(7);
    std::vector<std::u16string> lines;
    std::u16string text;
    const std::size_t block = CLineFile::kScanChunk / 2;
    while (text.size() < 6 * block) {
        std::size_t length = random() % 200;
        if (random() % 20 == 0) length = random() % (3 * block);
        std::u16string line(length, u'x');
        for (char16_t& u : line) u = static_cast<char16_t>(u'a' + random() % 26);
        if (length > 2 && random() % 4 == 0) line[length / 2] = u'\r';
        lines.push_back(line);
        text += line + (random() % 2 ? u"\r\n" : u"\n");
    }
    const std::string bytes = Bytes(u"\uFEFF" + text);

    auto check = [&](CLineFile& f, const char* order) {
        std::vector<LONG> numbers(lines.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<LONG>(i);
        if (order[0] == 'b') std::reverse(numbers.begin(), numbers.end());
        if (order[0] == 'r') std::shuffle(numbers.begin(), numbers.end(), random);
        for (LONG n : numbers) {
            LONG length = -1;
            LPWSTR got = f.ReadLine(n, length);
            ASSERT_NE(got, nullptr) << order << " line " << n;
            EXPECT_EQ(std::u16string(got, static_cast<std::size_t>(length)), lines[static_cast<std::size_t>(n)]) << order << " line " << n;
            f.FreeBuffer(got);
        }
    };
    Write("blocks.txt", bytes);
    for (const char* order : {"forward", "backward", "random"}) {
        CLineFile f;
        ASSERT_TRUE(f.Open(Path("blocks.txt").c_str()));
        if (order[0] == 'b') f.ReadEntireFile();
        check(f, order);
        EXPECT_EQ(f.GetNumberOfLines(), static_cast<LONG>(lines.size()));
    }

    // Written piece by piece, each read as far as it goes (the mark is there when it opens).
    Write("growing.txt", bytes.substr(0, 2));
    CLineFile f;
    ASSERT_TRUE(f.Open(Path("growing.txt").c_str()));
    std::vector<std::u16string> seen;
    for (std::size_t at = 2; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + random() % (CLineFile::kScanChunk + 3));
        Write("growing.txt", bytes.substr(at, piece), true);
        at += piece;
        ASSERT_TRUE(f.Reopen(Path("growing.txt").c_str()));
        LONG length = 0;
        for (LPWSTR got; (got = f.ReadLine(static_cast<LONG>(seen.size()), length)) != nullptr; f.FreeBuffer(got))
            seen.emplace_back(got, static_cast<std::size_t>(length));
        // A line read earlier is still itself.
        if (!seen.empty()) {
            const LONG n = static_cast<LONG>(random() % seen.size());
            LPWSTR again = f.ReadLine(n, length);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(std::u16string(again, static_cast<std::size_t>(length)), seen[static_cast<std::size_t>(n)]);
            f.FreeBuffer(again);
        }
    }
    ASSERT_EQ(seen.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(seen[i], lines[i]) << "line " << i;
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

TEST_F(LineFile, FileCutShortOrRewrittenByItsWriterThrowsAFileException) {
    auto expectFileException = [](CLineFile& f, LONG n, const char* what) {
        LONG length = 0;
        try {
            f.ReadLine(n, length);
            ADD_FAILURE() << what << ": no exception";
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::generic) << what;
            e->Delete();
        }
    };
    Write("c.txt", Bytes(u"abcdef\nxyz\n"));
    CBufferedLineFile f;
    ASSERT_TRUE(f.Open(Path("c.txt").c_str()));
    f.ReadEntireFile();
    Write("c.txt", Bytes(u"ab"));
    ASSERT_TRUE(f.Reopen(Path("c.txt").c_str()));
    expectFileException(f, 0, "cut short");

    // Lines counted in a block that is read again later: the same length without the line feeds.
    const std::u16string line(100, u'l');
    std::u16string text;
    for (std::size_t i = 0; i < 2 * CLineFile::kScanChunk / 200; ++i) text += line + u"\n";
    Write("w.txt", Bytes(text));
    CLineFile g;
    ASSERT_TRUE(g.Open(Path("w.txt").c_str()));
    g.ReadEntireFile();
    Write("w.txt", Bytes(std::u16string(text.size(), u'z')));
    ASSERT_TRUE(g.Reopen(Path("w.txt").c_str()));
    expectFileException(g, g.GetNumberOfLines() / 4, "rewritten");
}

TEST(IndexStores, SetOverwritesAnEntryOrAppendsTheNext) {
    CPosStore starts;
    starts.SetPos(0, 2);
    starts.SetPos(1, 40);
    starts.SetPos(0, 4);
    EXPECT_EQ(starts.GetPos(0), 4);
    EXPECT_EQ(starts.GetPos(1), 40);
    EXPECT_EQ(starts.GetLength(), 8u);
    CLengthStore lengths;
    lengths.SetLength(0, -1);
    CLengthStore copy(lengths);
    lengths.Empty();
    EXPECT_EQ(copy.GetLength(0), -1);
    EXPECT_EQ(lengths.CByteStream::GetLength(), 0u);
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
