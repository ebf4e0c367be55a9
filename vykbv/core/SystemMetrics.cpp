// The system font read from the stock objects and applied to windows and their controls.
#include "vykbv/core/SystemMetrics.h"

#include <cstdlib>
#include <cstring>

#include "platform/forms/Form.h"

namespace vykbv {
namespace {

// Controls that show no text have no font to set.
bool HasFont(const forms::Control& control) {
    static const char* const kFontless[] = {"Timer", "Image", "Line", "Shape", "ImageList", "CommonDialog", "Menu", "ProgressBar", "HScrollBar", "VScrollBar"};
    // Type names are compared exactly, case included, so a control type missing from this list is
    // taken to have a font.
    for (const char* type : kFontless)
        if (std::strcmp(control.TypeName(), type) == 0) return false;
    return true;
}

std::string FaceName(const LOGFONTA& font) {
    // The length is bounded by the array, so a face name that fills it without a NUL is not read
    // past its end.
    return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
}

} // namespace

LOGFONTA GetDefaultGuiFont() {
    LOGFONTA font{};
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    // Stock objects belong to the system, so neither handle is deleted after use.
    if (stock == nullptr) stock = GetStockObject(SYSTEM_FONT);
    if (stock == nullptr) return font;
    if (GetObjectA(stock, static_cast<int>(sizeof font), &font) == 0) return LOGFONTA{};
    return font;
}

void GetSystemFontMetrics(Globals& g, forms::Form&) {
    const LOGFONTA font = GetDefaultGuiFont();
    g.SystemFontName = FaceName(font);
    g.SystemFontCharset = font.lfCharSet;
}

void ApplySystemFont(Globals& g, forms::Form& window) {
    // The values come from g, so GetSystemFontMetrics or GetSystemFontNameAndSize must have run
    // before; the size is left alone.
    window.Font().Name = g.SystemFontName;
    window.Font().Charset = g.SystemFontCharset;
    for (forms::Control* control : window.Controls()) {
        if (control == nullptr || !HasFont(*control)) continue;
        control->Font().Name = g.SystemFontName;
        control->Font().Charset = g.SystemFontCharset;
    }
}

void GetSystemFontNameAndSize(Globals& g, std::string& faceName, std::int32_t& pointSize) {
    const LOGFONTA font = GetDefaultGuiFont();
    g.SystemFontName = FaceName(font);
    g.SystemFontCharset = font.lfCharSet;
    HDC screen = GetDC(nullptr);
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A LOGFONT height is negative when it gives the character height, hence the absolute value:
    // -11 at 96 pixels per inch gives -8.25, rounded to -8, so 8 points.
    g.SystemFontPointSize = std::abs(static_cast<std::int16_t>(MulDiv(font.lfHeight, 72, perInch)));
    faceName = g.SystemFontName;
    pointSize = g.SystemFontPointSize;
}

} // namespace vykbv
