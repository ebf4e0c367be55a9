// Print settings from a report's values or from the defaults.
#include "vykbv/output/PrintSettings.h"

#include <cmath>
#include <cstdlib>

#include "platform/forms/Printer.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/Text.h"

namespace vykbv {

// The whole trimmed text must be a number: "12,5" gives 12.5, while "12 pt" fails at the space. A
// comma is always a decimal sign, so "1,234" is 1.234 and "1.234,5" fails. Infinite values and NaN
// are refused. On false `out` is unchanged.
bool ParsePrintNumber(const std::string& text, double& out) {
    std::string t = text::Trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

namespace {

void Take(const std::string& text, std::int16_t& field) {
    double v = 0;
    // The range test precedes the cast, since converting a double that does not fit is undefined;
    // "40000" thus keeps the old value. Under the default rounding mode halves go to the even
    // number: "10.5" becomes 10.
    if (ParsePrintNumber(text, v) && v >= -32768 && v <= 32767) field = static_cast<std::int16_t>(std::nearbyint(v));
}

void Take(const std::string& text, double& field) {
    double v = 0;
    if (ParsePrintNumber(text, v)) field = v;
}

// A number counts as true unless it is 0, so "-1" is true; text that is neither a number nor one
// of the two words keeps the field.
void TakeFlag(const std::string& text, bool& field) {
    double v = 0;
    if (ParsePrintNumber(text, v)) field = v != 0;
    else if (text::EqualsNoCase(text::Trim(text), "True")) field = true;
    else if (text::EqualsNoCase(text::Trim(text), "False")) field = false;
}

// The dialog writes switches as "True" and "False"; older sets hold numbers.
void TakeFlag(const std::string& text, std::int16_t& field) {
    // Starts at false, so missing or unreadable text puts 0 in the field, where the bool overload
    // would keep its value.
    bool v = false;
    TakeFlag(text, v);
    field = v ? 1 : 0;
}

} // namespace

bool GetPrintSettings(Globals& g, const std::string& key, bool defaults, PrintSettings& s) {
    const std::string path = defaults ? g.SettingsRoot + "GlobalOptions" : FavoriteKeyPath(g, key);
    const auto value = [&](const char* name) { return GetRegValue(g, HKEY_CURRENT_USER, path, name); };
    s.sPrinter = text::Trim(value("sPrinter"));
    // Leaves before anything but the printer name is touched.
    if (s.sPrinter.empty()) return false;
    s.sFont = text::Trim(value("sFont"));
    Take(value("iFontSize"), s.iFontSize);
    Take(value("sFontScript"), s.iFontScript);
    TakeFlag(value("bBold"), s.bBold);
    TakeFlag(value("bItalic"), s.bItalic);
    TakeFlag(value("bDateTime"), s.bDateTime);
    TakeFlag(value("bPageNumbers"), s.bPageNumbers);
    TakeFlag(value("bUseFormSettings"), s.bUseFormSettings);
    // Read as numbers, not switches, despite the prefix: these fields hold values such as 2 and 5.
    Take(value("bPortLand"), s.bPortLand);
    Take(value("bPageLength"), s.bPageLength);
    Take(value("bPageWidth"), s.bPageWidth);
    Take(value("iPagelength"), s.iPagelength);
    Take(value("iPageWidth"), s.iPageWidth);
    Take(value("iTop"), s.iTop);
    Take(value("iBottom"), s.iBottom);
    Take(value("iLeft"), s.iLeft);
    Take(value("iRight"), s.iRight);
    Take(value("iCopies"), s.iCopies);
    return true;
}

bool SetDefaultPrintSettings(Globals& g, PrintSettings& s) {
    const int index = forms::DefaultPrinterIndex();
    // Tested before the first assignment, so the record is unchanged when there is no printer.
    if (index < 0) return false;
    s.bDateTime = 0;
    s.bPageNumbers = 0;
    s.iCopies = 1;
    s.iTop = s.iBottom = s.iLeft = s.iRight = 0.5;
    s.bPortLand = 1;
    s.iPagelength = s.iPageWidth = 60;
    s.bPageLength = 2;
    s.bPageWidth = 5;
    const std::string path = g.SettingsRoot + "GlobalOptions";
    const std::string font = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, path, "sFont"));
    // The stored style and size are used only together with a stored font name; otherwise all of
    // them come from the system font.
    if (!font.empty()) {
        s.sFont = font;
        TakeFlag(GetRegValue(g, HKEY_CURRENT_USER, path, "bBold"), s.bBold);
        TakeFlag(GetRegValue(g, HKEY_CURRENT_USER, path, "bItalic"), s.bItalic);
        Take(GetRegValue(g, HKEY_CURRENT_USER, path, "iFontSize"), s.iFontSize);
    } else {
        // No default font chosen: the system's user-interface font, at its own size.
        std::int32_t points = 0;
        GetSystemFontNameAndSize(g, s.sFont, points);
        s.iFontSize = points == 0 ? 10 : static_cast<std::int16_t>(points);
        s.bBold = s.bItalic = false;
    }
    s.sPrinter = ::Printers(index).DeviceName;
    s.bUseFormSettings = 0;
    return true;
}

} // namespace vykbv
