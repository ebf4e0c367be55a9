// kvbytstr's system helpers over the code page facts and the form runtime.
#include "platform/kvbytstr/system.h"

#include "platform/forms/Clipboard.h"
#include "platform/mfc/CString.h"
#include "platform/win32/codepage.h"

#include <atomic>

namespace {
// -1: from the code page; 0 or 1: set by a test.
std::atomic<int> g_bidiOverride{-1};
} // namespace

bool IsBIDIWindows() {
    int v = g_bidiOverride.load();
    if (v >= 0) return v == 1;
    UINT acp = vyk::codepage::kAnsiCodePage;
    return acp == 1255 || acp == 1256;
}

void GetDefaultGUIFont(forms::StdFont* pFont, int) {
    if (pFont != nullptr) *pFont = forms::StdFont{};
}

BOOL CopyStringToClipboard(HWND, int nFormat, LPCWSTR lpszText, int nLength) {
    if (lpszText == nullptr || nFormat != 1) return FALSE;
    std::u16string_view text = nLength < 0 ? std::u16string_view(lpszText) : std::u16string_view(lpszText, static_cast<std::size_t>(nLength));
    try {
        Clipboard.SetText(vyk::mfc::Utf16ToUtf8(text));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

namespace vyk::kvbytstr {
void SetBidiSystem(bool bSupported) { g_bidiOverride = bSupported ? 1 : 0; }
void ResetBidiSystem() { g_bidiOverride = -1; }
} // namespace vyk::kvbytstr
