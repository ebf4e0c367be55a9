// GetStockObject, GetObjectA for fonts, the screen's device capabilities and MulDiv.
#include "platform/gdi/gdi.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

class Gdi : public ::testing::Test {
protected:
    // Tests here change settings that outlive a context, such as a stock font and the logical
    // pixels, so the reset runs after each one.
    ~Gdi() override { vyk::gdi::ResetAll(); }
};

TEST_F(Gdi, StockFontRecordIsCopiedUpToTheBufferSize) {
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    ASSERT_NE(font, nullptr);
    // With no buffer the call returns the size the record needs.
    EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    LOGFONTA full{};
    EXPECT_EQ(GetObjectA(font, sizeof full, &full), static_cast<int>(sizeof full));
    EXPECT_EQ(full.lfHeight, -11);
    EXPECT_STREQ(full.lfFaceName, "MS Shell Dlg");

    unsigned char part[8];
    // The filler shows how far the copy went: 4 bytes are asked for, so the fifth must still be
    // 0xAB.
    std::memset(part, 0xAB, sizeof part);
    EXPECT_EQ(GetObjectA(font, 4, part), 4);
    EXPECT_EQ(part[4], 0xAB) << "nothing past the size asked for";
    EXPECT_EQ(GetObjectA(nullptr, sizeof full, &full), 0);
    EXPECT_EQ(GetStockObject(9), nullptr) << "no stock object of that index";

    // Removes this one stock font; the others remain.
    vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, std::nullopt);
    EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), nullptr);
    EXPECT_NE(GetStockObject(SYSTEM_FONT), nullptr);
}

TEST_F(Gdi, ScreenContextAnswersLogicalPixels) {
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    vyk::gdi::SetLogPixels(120);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
    EXPECT_EQ(GetDeviceCaps(dc, 0), 0);
    EXPECT_EQ(vyk::gdi::OpenDeviceContexts(), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "released twice";
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 0);
}

TEST_F(Gdi, MulDivRoundsHalvesAwayFromZero) {
    // -11 * 72 / 96 is -8.25, which rounds to -8. The exact halves below, 2.5 and -2.5, go to 3
    // and -3.
    EXPECT_EQ(MulDiv(-11, 72, 96), -8);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // The result does not fit in 32 bits and gives -1, as a zero divisor does.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);
}

} // namespace
