// Stock fonts, the screen's device capabilities and MulDiv: the state is per process, under one mutex.
#include "platform/win32/gdi.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Handles are the addresses of these tags, so a stock handle never equals another object's.
char gSystemFontTag;
char gGuiFontTag;
char gScreenDcTag;

struct State {
    std::mutex mutex;
    // A missing index means the default font, while an entry holding nullopt means the font was
    // removed; FontOf relies on the difference.
    std::map<int, std::optional<LOGFONTA>> overrides;
    int logPixels = 96;
    int openDcs = 0;
};

State& S() {
    static State s;
    return s;
}

// Returns a copy taken under the lock, so callers can read the record while another thread
// replaces it.
std::optional<LOGFONTA> FontOf(int index) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const auto it = s.overrides.find(index);
    if (it != s.overrides.end()) return it->second;
    return vyk::gdi::DefaultFont();
}

int IndexOf(HGDIOBJ h) {
    if (h == &gSystemFontTag) return SYSTEM_FONT;
    if (h == &gGuiFontTag) return DEFAULT_GUI_FONT;
    return -1;
}

} // namespace

HGDIOBJ GetStockObject(int i) {
    if (i != SYSTEM_FONT && i != DEFAULT_GUI_FONT) return nullptr;
    if (!FontOf(i)) return nullptr;
    return i == SYSTEM_FONT ? static_cast<HGDIOBJ>(&gSystemFontTag) : static_cast<HGDIOBJ>(&gGuiFontTag);
}

int GetObjectA(HGDIOBJ h, int c, LPVOID pv) {
    const int index = IndexOf(h);
    if (index < 0) return 0;
    const std::optional<LOGFONTA> font = FontOf(index);
    if (!font) return 0;
    // Tested before c, so a size query works whatever c holds.
    if (pv == nullptr) return static_cast<int>(sizeof(LOGFONTA));
    if (c <= 0) return 0;
    const int n = std::min(c, static_cast<int>(sizeof(LOGFONTA)));
    std::memcpy(pv, &*font, static_cast<std::size_t>(n));
    return n;
}

HDC GetDC(HWND) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    ++s.openDcs;
    // Every call gives the same handle; only the count tells how many are outstanding.
    return &gScreenDcTag;
}

int ReleaseDC(HWND, HDC hDC) {
    if (hDC != &gScreenDcTag) return 0;
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Refuses a surplus release, so the count never drops below 0.
    if (s.openDcs == 0) return 0;
    --s.openDcs;
    return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (hdc != &gScreenDcTag || (index != LOGPIXELSX && index != LOGPIXELSY)) return 0;
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.logPixels;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    // The product is formed in double because 100000 * 100000 would overflow int. MulDiv(10, 96,
    // 72) gives 13.33, so 13; MulDiv(-5, 1, 2) gives -2.5, so -3.
    const double exact = static_cast<double>(nNumber) * nNumerator / nDenominator;
    const double rounded = std::round(exact);
    // Must precede the cast, since converting an out-of-range double to int is undefined.
    if (rounded > INT32_MAX || rounded < INT32_MIN) return -1;
    return static_cast<int>(rounded);
}

namespace vyk::gdi {

LOGFONTA DefaultFont() {
    LOGFONTA f{};
    // Negative means character height rather than cell height: 11 pixels at 96 per inch is about 8
    // points.
    f.lfHeight = -11;
    f.lfWeight = 400;
    f.lfCharSet = DEFAULT_CHARSET;
    // The record starts zeroed and at most 31 characters are copied, so the name stays
    // NUL-terminated.
    std::strncpy(f.lfFaceName, "MS Shell Dlg", LF_FACESIZE - 1);
    return f;
}

void SetStockFont(int index, std::optional<LOGFONTA> font) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.overrides[index] = font;
}

void SetLogPixels(int perInch) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.logPixels = perInch;
}

// Leaves openDcs alone, so contexts handed out earlier still count and can be released.
void ResetAll() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
    s.logPixels = 96;
}

int OpenDeviceContexts() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.openDcs;
}

} // namespace vyk::gdi
