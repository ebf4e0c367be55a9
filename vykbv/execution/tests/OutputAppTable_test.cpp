// Tests of the output application table, the file-dialog texts and the run-time text.
#include "vykbv/execution/OutputAppTable.h"

#include <gtest/gtest.h>

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

TEST(OutputAppTable, RowsFromTheStringTable) {
    Globals g;
    BuildOutputAppTable(g, 11);
    ASSERT_EQ(g.OutputAppTable.size(), 12u);
    EXPECT_EQ(g.OutputAppTable[4], (std::array<std::string, 3>{LoadResString(34), "Excel", "xls"}));
    EXPECT_EQ(g.OutputAppTable[7], (std::array<std::string, 3>{LoadResString(37), "Printer", ""}));
    EXPECT_EQ(g.OutputAppTable[10], (std::array<std::string, 3>{"NSQuery", "NSQuery", ""}));
    for (int row = 0; row < 7; ++row) {
        const std::string& display = g.OutputAppTable[row][0];
        EXPECT_NE(display.find("*." + g.OutputAppTable[row][2] + ")"), std::string::npos) << row;
    }
    Globals shortTable;
    BuildOutputAppTable(shortTable, 7);
    EXPECT_EQ(shortTable.OutputAppTable.size(), 8u);
}

TEST(OutputAppTable, LookUpByDisplayTextWithoutSurroundingBlanks) {
    Globals g;
    EXPECT_EQ(GetOutputApplication(g, text::Trim(LoadResString(34)), true), "Excel");
    EXPECT_EQ(GetOutputApplication(g, "  " + LoadResString(36), true), "Access");
    EXPECT_EQ(GetOutputApplication(g, "Excel", true), "");
    EXPECT_EQ(GetOutputApplication(g, "Excel", false), "Excel");
    EXPECT_EQ(GetOutputApplication(g, "   ", false), "NotePad");
    EXPECT_EQ(GetOutputApplicationText(g, "Sprelli"), LoadResString(35));
    EXPECT_EQ(GetOutputApplicationText(g, "Nothing"), LoadResString(31));
}

TEST(GetExtensionOfApp, ExtensionsAndTemplateTitles) {
    Globals g;
    std::string filter = "f", title = "t", extension = "e";
    GetExtensionOfApp(g, filter, title, extension, LoadResString(30), 0);
    EXPECT_EQ(extension, ".htm");
    EXPECT_EQ(filter, "קבצי HTML (*.htm)|*.htm");
    EXPECT_EQ(title, "בחירת קובץ HTML ");
    GetExtensionOfApp(g, filter, title, extension, LoadResString(36), 3);
    EXPECT_EQ(extension, ".mdb");
    EXPECT_EQ(title, "בחירת מסד נתונים של Access כתבנית");
    filter = "f", title = "t", extension = "e";
    GetExtensionOfApp(g, filter, title, extension, LoadResString(37), 0); // the printer has none
    GetExtensionOfApp(g, filter, title, extension, "Stack", 0);
    EXPECT_EQ(filter + title + extension, "fte");
}

TEST(FormatRunSeconds, MinutesAboveOneMinute) {
    EXPECT_EQ(FormatRunSeconds(0), "0");
    EXPECT_EQ(FormatRunSeconds(60), "60");
    EXPECT_EQ(FormatRunSeconds(61), "1:01");
    EXPECT_EQ(FormatRunSeconds(3725), "62:05");
}

} // namespace
} // namespace vykbv
