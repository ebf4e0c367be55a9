// Tests of the system font: reading it from the stock objects, applying it to a window and its
// controls, and its point size.
#include "vykbv/core/SystemMetrics.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Label.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "platform/forms/Printer.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/output/PrintSettings.h"

namespace vykbv {
namespace {

// Checks how a font taken from the stock objects reaches windows, controls and print settings.
// This helper builds the font record that the tests install as a stock font before they call the
// code. GetSystemFontMetrics keeps name and charset in Globals, from where ApplySystemFont copies
// them to a window. The point size is worked out from the font height and the screen's resolution.
LOGFONTA Font(const char* face, LONG height, BYTE charset) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfCharSet = charset;
    // The record starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
    // always ends in a zero.
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

class SystemMetricsTest : public vyktest::MachineFolderTest {
protected:
    // Stock fonts and resolution live outside the fixture and would carry over into the next test
    // without this reset.
    ~SystemMetricsTest() override { vyk::gdi::ResetAll(); }
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

// The timer stands between two controls that show text, so skipping it must not stop the walk over
// the rest.
class SmallWindow : public forms::Form {
public:
    SmallWindow() : forms::Form("SmallWindow") {}
    forms::Label Label1{*this, "Label1"};
    forms::Timer Timer1{*this, "Timer1"};
    forms::TextBox Text1{*this, "Text1"};
};

TEST_F(SystemMetricsTest, TheGuiFontIsKeptAndAppliedToEveryControlWithAFont) {
    vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, Font("Tahoma", -11, 177));
    SmallWindow main;
    GetSystemFontMetrics(g, main);
    EXPECT_EQ(g.SystemFontName, "Tahoma");
    EXPECT_EQ(g.SystemFontCharset, 177);

    // The font was read through another window, so this one can get it only from what Globals
    // kept.
    SmallWindow window;
    // A copy is taken before the call to show that the timer's font did not change.
    const forms::StdFont timerFont = window.Timer1.Font();
    ApplySystemFont(g, window);
    EXPECT_EQ(window.Font().Name, "Tahoma");
    EXPECT_EQ(window.Font().Charset, 177);
    EXPECT_EQ(window.Label1.Font().Name, "Tahoma");
    EXPECT_EQ(window.Text1.Font().Charset, 177);
    EXPECT_EQ(window.Timer1.Font(), timerFont) << "a timer shows no text";
}

TEST_F(SystemMetricsTest, WithoutTheGuiFontTheSystemFontServesAndWithNeitherTheRecordIsEmpty) {
    // An empty optional takes the stock object away, which makes the lookup fall back to the next
    // one.
    vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, std::nullopt);
    vyk::gdi::SetStockFont(SYSTEM_FONT, Font("System", -16, 0));
    EXPECT_STREQ(GetDefaultGuiFont().lfFaceName, "System");
    vyk::gdi::SetStockFont(SYSTEM_FONT, std::nullopt);
    const LOGFONTA none = GetDefaultGuiFont();
    EXPECT_EQ(none.lfHeight, 0);
    EXPECT_EQ(none.lfFaceName[0], '\0');
}

TEST_F(SystemMetricsTest, PointSizeIsTheHeightAtTheScreensResolution) {
    struct Case {
        LONG height;
        int perInch;
        std::int32_t points;
    };
    // Points are height times 72 divided by dots per inch, rounded to the nearest whole number
    // with the sign ignored: 11 * 72 / 96 = 8.25 gives 8, and 16 * 72 / 120 = 9.6 gives 10.
    for (const Case c : {Case{-11, 96, 8}, Case{-16, 120, 10}, Case{13, 96, 10}, Case{-12, 96, 9}}) {
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.perInch));
        vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, Font("Arial", c.height, 1));
        vyk::gdi::SetLogPixels(c.perInch);
        std::string face;
        // Starting from -1 makes a size that was never filled in visible.
        std::int32_t points = -1;
        GetSystemFontNameAndSize(g, face, points);
        EXPECT_EQ(face, "Arial");
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(vyk::gdi::OpenDeviceContexts(), 0) << "the screen's context is released";
    }
}

// The print defaults take the system font when GlobalOptions names none, and the stored one when it does.
TEST_F(SystemMetricsTest, PrintDefaultsTakeTheSystemFontUnlessOneIsStored) {
    g.AppEXEName = "VykBv";
    SetBrandSettings(g);
    forms::SetPrinters({{"Office Laser", "drv", "LPT1"}}, 0);
    vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, Font("Tahoma", -16, 177));
    PrintSettings s;
    ASSERT_TRUE(SetDefaultPrintSettings(g, s));
    EXPECT_EQ(s.sFont, "Tahoma");
    // The height of 16 gives 16 * 72 / 96 = 12 points.
    EXPECT_EQ(s.iFontSize, 12);
    EXPECT_EQ(s.sPrinter, "Office Laser");

    vyk::gdi::SetStockFont(DEFAULT_GUI_FONT, Font("Tiny", 0, 0));
    ASSERT_TRUE(SetDefaultPrintSettings(g, s));
    EXPECT_EQ(s.iFontSize, 10) << "a size of 0 points becomes 10";

    // Options are stored as text, so the flag and the size also have to be converted on the way
    // in.
    const std::string key = g.SettingsRoot + "GlobalOptions";
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "sFont", "David");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "bBold", "True");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "iFontSize", "14");
    ASSERT_TRUE(SetDefaultPrintSettings(g, s));
    EXPECT_EQ(s.sFont, "David");
    EXPECT_TRUE(s.bBold);
    EXPECT_EQ(s.iFontSize, 14);

    // With no printer installed there is nothing to default to, and the call reports failure.
    forms::SetPrinters({}, -1);
    PrintSettings none;
    EXPECT_FALSE(SetDefaultPrintSettings(g, none));
}

} // namespace
} // namespace vykbv
