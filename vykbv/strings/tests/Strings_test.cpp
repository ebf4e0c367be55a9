// Tests of the numbered string table: exact bytes of the texts the program compares or shows.
#include "vykbv/strings/Strings.h"

#include <gtest/gtest.h>

namespace vykbv {
namespace {

// Checks texts byte for byte, then the answers for numbers that are not held. The marks are
// spelled as UTF-8 bytes, so a lost or swapped mark shows up as a difference.
const std::string kLrm = "\xE2\x80\x8E";
const std::string kRlm = "\xE2\x80\x8F";

TEST(LoadResString, TextsKeepTheirDirectionMarksAndBlanks) {
    struct Case {
        int id;
        std::string bytes;
    };
    const Case cases[] = {
        {30, "\xD7\x93\xD7\xA4\xD7\x93\xD7\xA4\xD7\x9F (" + kLrm + "*.htm)" + kRlm + " "},
        {34, "Microsoft Excel " + kLrm + "(*.xls)" + kLrm + " "},
        {111, "\xD7\x90\xD7\x97\xD7\x96\xD7\x95\xD7\xA8 \xD7\x91\xD7\x91\xD7\x99\xD7\xA6\xD7\x95\xD7\xA2..." + kRlm +
                  " "},
        {38, "Vyk for Windows"},
        {6001, "Vyk_BvLog.txt"},
        {60000, "HEB"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadResString(c.id), c.bytes) << "string " << c.id;
}

TEST(LoadResString, MissingNumbersLoadEmpty) {
    // 0 lies below the first id, 114 in the gap after 113 and 99999 past the last, so the search
    // stops at different places.
    for (int id : {0, 114, 50020, 50024, 99999}) {
        EXPECT_FALSE(HasResString(id)) << id;
        EXPECT_EQ(LoadResString(id), "") << id;
    }
    // Guards against a lookup that finds nothing at all.
    EXPECT_TRUE(HasResString(1));
}

} // namespace
} // namespace vykbv
