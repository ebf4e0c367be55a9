// The product window search over the top-level windows and bringing windows forward.
#include "vykbv/core/EnumWindows.h"

#include <cstring>

#include "platform/win32/window.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// The enumeration callback takes no closure: its state comes through lParam.
struct ProductSearch {
    std::string wantedClass; // upper case
    bool found = false;
};

} // namespace

BOOL ProductWindowEnumProc(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<ProductSearch*>(lParam);
    char buffer[260] = {};
    GetClassNameA(hwnd, buffer, sizeof buffer);
    const std::string name = text::UCase(text::Trim(std::string(buffer, strnlen(buffer, sizeof buffer))));
    if (name == search->wantedClass && IsWindowVisible(hwnd)) {
        search->found = true;
        SetForegroundWindow(hwnd);
        ShowWindow(hwnd, SW_RESTORE);
    }
    return 1;
}

void ActivateRunningProduct(Globals& g, bool& bDoNotLaunchVyk) {
    ProductSearch search{text::UCase(g.ProductWindowClass), false};
    EnumWindows(ProductWindowEnumProc, reinterpret_cast<LPARAM>(&search));
    if (search.found) bDoNotLaunchVyk = true;
}

void BringWindowToFront(Globals& g, HWND hwnd, int showState) {
    if (g.bScheduledRun) return;
    SetForegroundWindow(hwnd);
    ShowWindow(hwnd, showState == 0 ? SW_RESTORE : showState);
}

} // namespace vykbv
