// The data transfer file: counts and names, values, refused files, and deleting only what parsed.
#include "addins/common/TransferFile.h"

#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using addins::TransferError;
using addins::TransferFileReader;

// Low byte first, as ReadU32 expects: 3 becomes 03 00 00 00.
std::string U32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Text(const std::string& t) {
    return std::string{static_cast<char>(t.size()), static_cast<char>(t.size() >> 8)} + t;
}
// The counts are not checked against the texts, so a test can build files whose counts and
// contents disagree.
std::string File(std::uint32_t rows, std::uint32_t columns, const std::vector<std::string>& texts) {
    std::string out = U32(rows) + U32(columns);
    for (const std::string& t : texts) out += Text(t);
    return out;
}

class TransferFile : public vyktest::MachineFolderTest {
protected:
    fs::path Write(const std::string& bytes) {
        // The counter gives each file its own name, so several can exist side by side in one test.
        const fs::path p = machine_.Path() / ("transfer" + std::to_string(++count_) + ".tmp");
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    int count_ = 0;
};

TEST_F(TransferFile, ReadsNamesThenValuesRowByRow) {
    TransferFileReader reader;
    // Three rows include the heading, so two rows of two values follow the names.
    ASSERT_EQ(reader.Open(Write(File(3, 2, {"ID", "NAME", "1", "", "2", "x y"}))), TransferError::None);
    EXPECT_EQ(reader.Rows(), 3u);
    EXPECT_EQ(reader.ColumnNames(), (std::vector<std::string>{"ID", "NAME"}));
    std::string value = "untouched";
    EXPECT_EQ(reader.NextValue(value), TransferError::None);
    EXPECT_EQ(value, "1");
    // value still holds "1" here, so the empty result shows that it was really replaced.
    EXPECT_EQ(reader.NextValue(value), TransferError::None);
    EXPECT_EQ(value, ""); // length 0: an empty text, not a missing one
    EXPECT_EQ(reader.SkipValue(), TransferError::None);
    EXPECT_EQ(reader.NextValue(value), TransferError::None);
    EXPECT_EQ(value, "x y");
    EXPECT_TRUE(reader.AtEnd());
    // Reading past the end also closes the file, which the next check relies on.
    EXPECT_EQ(reader.NextValue(value), TransferError::Read);
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(TransferFile, RefusesBadCountsAndShortFiles) {
    struct Case {
        std::string bytes;
        addins::TransferLimits limits;
        TransferError expected;
    };
    // The limits are 0x7FFFFFFF rows and 32767 columns, so 0x80000000 and 32768 are each one too
    // many. The last case announces 5 bytes but holds 2; its explicit length of 4 keeps the NUL
    // inside the string.
    const Case cases[] = {
        {File(1, 1, {"ONLY"}), {}, TransferError::None}, // R = 1: no data rows
        {File(0, 1, {"A"}), {}, TransferError::Format},
        {File(2, 0, {}), {}, TransferError::Format},
        {File(0x80000000u, 1, {"A"}), addins::kSprelliLimits, TransferError::Format},
        {File(2, 32768, {}), addins::kSprelliLimits, TransferError::Format},
        {U32(2), {}, TransferError::Read},
        {File(2, 2, {"A"}), {}, TransferError::Names},
        {U32(2) + U32(1) + std::string("\x05\x00" "ab", 4), {}, TransferError::Names},
    };
    for (const Case& c : cases) {
        TransferFileReader reader;
        // Each case writes one file, so the printed count is the number of the failing case, from
        // 1.
        EXPECT_EQ(reader.Open(Write(c.bytes), c.limits), c.expected) << count_;
    }
    TransferFileReader reader;
    EXPECT_EQ(reader.Open(machine_.Path() / "missing"), TransferError::Open);
}

TEST_F(TransferFile, OnlyAFileThatParsesWholeIsDeleted) {
    const fs::path good = Write(File(2, 2, {"A", "B", "1", "2"}));
    // Three rows of two columns call for 4 values, but only 2 are there.
    const fs::path shortData = Write(File(3, 2, {"A", "B", "1", "2"}));
    // Every value reads correctly here, and only the AtEnd test refuses the file.
    const fs::path trailing = Write(File(2, 1, {"A", "1"}) + "more");
    // The first eight bytes pass as huge counts under the default limits. The next two, "h" and a
    // line feed, give a name length of 0x0A68 = 2664, far more than is left, so Open fails.
    const fs::path other = Write("#!/bin/sh\nthe user's own file\n");
    EXPECT_TRUE(addins::DeleteTransferFile(good));
    EXPECT_FALSE(fs::exists(good));
    for (const fs::path& kept : {shortData, trailing, other}) {
        EXPECT_FALSE(addins::DeleteTransferFile(kept));
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

} // namespace
