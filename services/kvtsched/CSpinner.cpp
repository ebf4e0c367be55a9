// The up-down control (see CSpinner.h).
#include "services/kvtsched/CSpinner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/forms/TextBox.h"
#include "platform/forms/winproc.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"

#ifndef WM_ENABLE
// These are Win32's own numbers, defined only where the platform headers leave them out.
#define WM_ENABLE 0x000Au
#endif
#ifndef WM_SYSCOLORCHANGE
#define WM_SYSCOLORCHANGE 0x0015u
#endif
#ifndef WM_CANCELMODE
#define WM_CANCELMODE 0x001Fu
#endif
#ifndef WM_SETCURSOR
#define WM_SETCURSOR 0x0020u
#endif
#ifndef WS_GROUP
#define WS_GROUP 0x00020000u
#endif
#ifndef SPI_GETKEYBOARDSPEED
#define SPI_GETKEYBOARDSPEED 0x000Au
#endif

namespace vyk::kvtsched {
namespace {

constexpr const char* kClassName = "SpinnerWindowClass";
// When the system cannot tell its keyboard repeat settings: the shortest delay, the fastest speed.
constexpr int kDefaultKeyboardDelay = 0;
constexpr int kDefaultKeyboardSpeed = 31;

// The coordinates are taken as signed. While a half is held the mouse is captured, so moves left
// of or above the control arrive with negative values.
POINT LParamPoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// True for an empty rest as well. Only the space character counts, so a tab or a line end makes
// the text unreadable.
bool OnlySpaces(const char* p) {
    for (; *p; ++p)
        if (*p != ' ') return false;
    return true;
}

// A number as the C run time reads it: at least one character converted and only spaces after it.
bool ReadLong(const std::string& text, long long& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Digits beyond the range of long long come back as its largest or smallest value and still
    // count as read; Step then clamps them into the spinner's range.
    value = std::strtoll(start, &end, 10);
    return end != start && OnlySpaces(end);
}

bool ReadDouble(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start && OnlySpaces(end);
}

template <class... A>
std::string Format(const char* format, A... args) {
    // The first pass only measures, the second writes. The buffer has one character more than n
    // for the terminator, which the final resize cuts off again. A formatting error and an empty
    // result both give an empty string.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

int KeyboardSetting(UINT action, int fallback) {
    int value = 0;
    if (!SystemParametersInfoA(action, 0, &value, 0)) return fallback;
    return value;
}

} // namespace

std::string IntlSeparator(const char* key, const char* fallback) {
    char buffer[256] = {};
    // A value longer than 255 characters is cut to fit the buffer with its terminator.
    GetPrivateProfileStringA("Intl", key, "", buffer, sizeof buffer, "WIN.INI");
    return buffer[0] ? std::string(buffer) : std::string(fallback);
}

BOOL RegisterSpinnerClass() {
    WNDCLASS wc;
    // A class that is already there counts as success, so every Create can call this first. The
    // class has no background brush and no cursor: OnPaint fills the face and WM_SETCURSOR is
    // answered in WindowProc.
    if (GetClassInfo(nullptr, kClassName, &wc)) return TRUE;
    wc = WNDCLASS{};
    wc.lpszClassName = kClassName;
    return AfxRegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CSpinner, CWnd)

CSpinner::CSpinner() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Major version 4 is where the Windows 95 shell begins. If the version cannot be read, the
    // control behaves as on the older shell, where OnPaint enlarges it for its border.
    m_bNewShell = GetVersionExA(&version) && version.dwMajorVersion >= 4;
}

CSpinner::~CSpinner() {
    // The timer belongs to the window, so it goes while the handle still exists. The window is
    // destroyed here, while the object is still a CSpinner and its own WindowProc can take the
    // last messages.
    if (m_nTimer) KillTimer(m_nTimer);
    DestroyWindow();
}

BOOL CSpinner::Create(const RECT& rect, CWnd* pParentWnd) {
    if (!RegisterSpinnerClass()) return FALSE;
    return CreateEx(0, kClassName, u"", WS_CHILD | WS_VISIBLE | WS_GROUP, rect, pParentWnd, static_cast<UINT>(-1));
}

void CSpinner::SetBorder(BOOL bBorder) {
    // Marks the choice as made, so that the first OnPaint does not put its own default in its
    // place. Nothing is redrawn here; a call after the first paint shows at the next one.
    m_bBorderDecided = TRUE;
    m_bBorder = bBorder;
}

void CSpinner::SetBuddy(HWND hBuddy, WPARAM wParam, LPARAM lParam) {
    m_hBuddy = hBuddy;
    // Only one of handle and object is set at a time. Buddy() looks at the object first, so an old
    // pointer left here would win over the new handle.
    m_pBuddy = nullptr;
    m_wParam = wParam;
    m_lParam = lParam;
}

void CSpinner::SetBuddy(CWnd* pBuddy, WPARAM wParam, LPARAM lParam) {
    m_hBuddy = nullptr;
    m_pBuddy = pBuddy;
    m_wParam = wParam;
    m_lParam = lParam;
}

void CSpinner::SetBuddy(int nID, WPARAM wParam, LPARAM lParam) {
    // The id is looked up once, now, in the parent. The spinner must therefore already be created
    // and the buddy must exist; otherwise the buddy is cleared and steps do nothing.
    SetBuddy(GetParent() ? GetParent()->GetDlgItem(nID) : nullptr, wParam, lParam);
}

void CSpinner::SetRange(long nMin, long nMax, BOOL bUnsigned) {
    // The type decides where the range is kept, so SetType must come before SetRange. With the
    // unsigned flag the low 32 bits are reread: a maximum of -1 becomes 4294967295.
    if (m_nType == 2) {
        m_dMin = bUnsigned ? static_cast<double>(static_cast<unsigned long>(static_cast<std::uint32_t>(nMin))) : static_cast<double>(nMin);
        m_dMax = bUnsigned ? static_cast<double>(static_cast<unsigned long>(static_cast<std::uint32_t>(nMax))) : static_cast<double>(nMax);
        return;
    }
    m_nMin = nMin;
    m_nMax = nMax;
    m_bUnsigned = bUnsigned;
}

void CSpinner::SetDoubleRange(double dMin, double dMax) {
    m_dMin = dMin;
    m_dMax = dMax;
}

UINT CSpinner::HitTest(POINT point) const {
    // The point is a copy, so the caller's screen coordinates stay as they were.
    ScreenToClient(&point);
    RECT client{};
    GetClientRect(&client);
    if (point.x < client.left || point.x >= client.right || point.y < client.top || point.y >= client.bottom) return 0;
    // The middle row belongs to neither half. In a client area 21 high half is 10: rows 0 to 9 are
    // up, 11 to 20 down, and row 10 gives 0.
    const LONG half = (client.bottom - client.top) / 2;
    if (point.y < half) return kSpinUp;
    if (point.y > half) return kSpinDown;
    return 0;
}

CWnd* CSpinner::Buddy() const {
    // A buddy object with neither a control nor a window counts as none, which makes Step return
    // at once and OnTimer skip its step.
    if (m_pBuddy) return m_pBuddy->GetControl() || m_pBuddy->GetSafeHwnd() ? m_pBuddy : nullptr;
    return m_hBuddy ? CWnd::FromHandle(m_hBuddy) : nullptr;
}

// Accepts any numbers and leaves the range to the caller: "99:99" is read as 99 and 99, and Step
// clamps it. hours and minutes are written only on success.
BOOL CSpinner::ParseTime(const std::string& text, long& hours, long& minutes) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return FALSE;
    const std::string rest = text.substr(start);
    const std::string separator = IntlSeparator("sTime", ":");
    const size_t sep = rest.find(separator);
    char* end = nullptr;
    if (sep != std::string::npos) {
        const char* p = rest.c_str();
        const long h = std::strtol(p, &end, 10);
        // The hour must end exactly where the separator begins, so "9 :30" is refused. Spaces are
        // allowed before the hour and after the minutes.
        if (end == p || end != p + sep) return FALSE;
        const char* m = p + sep + separator.size();
        const long mm = std::strtol(m, &end, 10);
        if (end == m || !OnlySpaces(end)) return FALSE;
        hours = h;
        minutes = mm;
        return TRUE;
    }
    long long n = 0;
    if (!ReadLong(rest, n)) return FALSE;
    // Without a separator the last two digits are the minutes: 930 gives 9 and 30, while 5 gives 0
    // and 5.
    hours = static_cast<long>(n / 100);
    minutes = static_cast<long>(n % 100);
    return TRUE;
}

void CSpinner::Step(UINT nCode) {
    CWnd* buddy = Buddy();
    if (!buddy) return;
    // Type 0 leaves text and focus alone. The half code itself is the message, posted with the two
    // values given to SetBuddy, and only if the buddy has a window.
    if (m_nType == 0) {
        if (buddy->GetSafeHwnd()) buddy->PostMessage(nCode, m_wParam, m_lParam);
        return;
    }
    if (m_nType < 1 || m_nType > 3) return;
    buddy->SetFocus();
    const std::string text = buddy->GetWindowTextA().GetString();
    const bool up = nCode == kSpinUp, down = nCode == kSpinDown;
    std::string next;
    if (m_nType == 1) {
        long long value = 0;
        // Text that is no number is replaced by the minimum, whichever half was pressed.
        if (!ReadLong(text, value)) {
            value = m_bUnsigned ? static_cast<long long>(static_cast<std::uint32_t>(m_nMin)) : m_nMin;
        } else {
            const long long lo = m_bUnsigned ? static_cast<long long>(static_cast<std::uint32_t>(m_nMin)) : m_nMin;
            const long long hi = m_bUnsigned ? static_cast<long long>(static_cast<std::uint32_t>(m_nMax)) : m_nMax;
            if (down && value > lo) --value;
            if (up && value < hi) ++value;
            // Brings in text typed outside the range: with a maximum of 10, a text of 50 becomes
            // 10 on either half. std::clamp needs its bounds in order, so a maximum below the
            // minimum is raised to it.
            value = std::clamp(value, lo, std::max(lo, hi));
        }
        next = m_bUnsigned ? Format("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value)))
                           : Format("%ld", static_cast<long>(value));
    } else if (m_nType == 2) {
        double value = 0;
        if (!ReadDouble(text, value)) {
            value = m_dMin;
        } else {
            // One step is one unit of the last decimal shown, 0.01 for two decimals. With none, or
            // with the count left at -1, it is a whole 1.
            const double step = m_nDecimals > 0 ? std::pow(10.0, -m_nDecimals) : 1.0;
            if (down && value > m_dMin) value -= step;
            if (up && value < m_dMax) value += step;
            value = std::clamp(value, m_dMin, std::max(m_dMin, m_dMax));
        }
        next = m_nDecimals >= 0 ? Format("%.*f", m_nDecimals, value) : Format("%f", value);
    } else {
        const std::string separator = IntlSeparator("sTime", ":");
        long hours = 0, minutes = 0, value = m_nMin;
        if (ParseTime(text, hours, minutes)) {
            hours = std::clamp(hours, 0L, 24L);
            minutes = std::clamp(minutes, 0L, 59L);
            // Time is compared as the number hhmm, so the range must be given in that form too.
            // With 0 to 2359 the steps stop at 00:00 and 23:59 and do not wrap round midnight.
            const long t = 100 * hours + minutes;
            if (down && t > m_nMin) {
                // Borrows an hour, since hhmm is not a plain count: 1000 goes down to 959, and 959
                // goes up to 1000 below.
                if (minutes == 0) --hours, minutes = 59;
                else --minutes;
            }
            if (up && t < m_nMax) {
                if (minutes == 59) ++hours, minutes = 0;
                else ++minutes;
            }
            value = std::clamp(100 * hours + minutes, m_nMin, std::max(m_nMin, m_nMax));
        }
        // Written with the separator ParseTime looks for, so the next step can read it back. 905
        // becomes "09:05" with a colon.
        next = Format("%02ld%s%02ld", value / 100, separator.c_str(), value % 100);
    }
    buddy->SetWindowText(next.c_str());
    // The whole new text is selected, so that typing replaces it. This applies only to a buddy
    // whose control is a forms text box.
    if (auto* box = dynamic_cast<forms::TextBox*>(buddy->GetControl())) {
        box->SetSelStart(0);
        box->SetSelLength(static_cast<int>(box->Text().size()));
    }
}

LRESULT CSpinner::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: OnLButtonDown(LParamPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(); return 0;
    // A cancelled mode ends the hold as a button release does, so the timer does not go on
    // stepping.
    case WM_CANCELMODE: OnLButtonUp(); return Default();
    case WM_MOUSEMOVE: OnMouseMove(LParamPoint(lParam)); return 0;
    case WM_TIMER: OnTimer(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    // The arrow cursor, whatever the parent shows.
    case WM_SETCURSOR: return TRUE;
    case WM_SYSCOLORCHANGE:
        // The pens and the brush hold the old system colours; the next OnPaint makes new ones.
        DeleteTools();
        Invalidate(TRUE);
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CSpinner::OnLButtonDown(POINT client) {
    // A press is ignored while some window already has the mouse captured.
    if (::GetCapture() != nullptr) return;
    ClientToScreen(&client);
    const UINT hit = HitTest(client);
    if (hit == kSpinUp) m_nHeld = 1;
    else if (hit == kSpinDown) m_nHeld = 2;
    else return;
    Step(hit);
    SetCapture();
    Invalidate(TRUE);
    m_bFirstDelay = TRUE;
    // The first repeat waits as long as a held key would: settings 0 to 3 give 250 to 1000 ms. The
    // first step has been made already.
    m_nTimer = SetTimer(1, static_cast<UINT>(250 * (KeyboardSetting(SPI_GETKEYBOARDDELAY, kDefaultKeyboardDelay) + 1)), nullptr);
}

void CSpinner::OnLButtonUp() {
    // Without a held half there is nothing to end, so a stray release or WM_CANCELMODE changes
    // nothing.
    if (!m_nHeld) return;
    m_nHeld = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Invalidate(TRUE);
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
}

void CSpinner::OnMouseMove(POINT client) {
    if (!m_nHeld) return;
    ClientToScreen(&client);
    const bool under = HeldUnder(HitTest(client));
    // Repaints only when the pointer enters or leaves the held half, judged by what OnPaint last
    // drew, not on each move.
    if (under != static_cast<bool>(m_bDrawnPushed)) Invalidate(TRUE);
}

void CSpinner::OnTimer() {
    if (Buddy()) {
        POINT cursor{};
        GetCursorPos(&cursor);
        const UINT hit = HitTest(cursor);
        // The timer runs on while the pointer is elsewhere, so stepping pauses there and resumes
        // when the pointer returns to the held half.
        if (HeldUnder(hit)) Step(hit);
    }
    if (m_bFirstDelay) {
        m_bFirstDelay = FALSE;
        if (m_nTimer) KillTimer(m_nTimer);
        // After the first delay the timer is set anew at the repeat rate: speed 31 gives 500 / 32
        // = 15 ms, speed 0 gives 500 ms. The mask keeps the divisor from reaching zero.
        const int speed = KeyboardSetting(SPI_GETKEYBOARDSPEED, kDefaultKeyboardSpeed) & 0xFFFF;
        m_nTimer = SetTimer(1, static_cast<UINT>(500 / (speed + 1)), nullptr);
    }
}

void CSpinner::DeleteTools() {
    // All five go together, because OnPaint tests only the face brush before creating the whole
    // set.
    m_brFace.DeleteObject();
    m_penFrame.DeleteObject();
    m_penHighlight.DeleteObject();
    m_penShadow.DeleteObject();
    m_penArrow.DeleteObject();
}

bool CSpinner::DrawButton(CDC& dc, int x1, int y1, int x2, int y2, bool pushed) {
    if (pushed) {
        dc.SelectObject(&m_penShadow);
        dc.MoveTo(x1, y2);
        dc.LineTo(x1, y1);
        // LineTo leaves out its end point, so the line runs to x2 + 1 to cover x2. Shadow along
        // the top and left makes the half look sunken; otherwise highlight lies there and shadow
        // lies opposite.
        dc.LineTo(x2 + 1, y1);
        return true;
    }
    dc.SelectObject(&m_penHighlight);
    dc.MoveTo(x1, y2 - 1);
    dc.LineTo(x1, y1);
    dc.LineTo(x2, y1);
    dc.SelectObject(&m_penShadow);
    dc.MoveTo(x1, y2);
    dc.LineTo(x2, y2);
    dc.LineTo(x2, y1 - 1);
    return false;
}

void CSpinner::OnPaint() {
    if (!m_bBorderDecided) {
        // Set before the early return below, so the control grows only once. That return comes
        // before CPaintDC, and the invalidated window is painted by a later WM_PAINT at its new
        // size.
        m_bBorderDecided = TRUE;
        m_bBorder = TRUE;
        if (m_bBorder && !m_bNewShell) {
            // The older shell draws no frame around a child: the control grows into one.
            const CRect r(m_rcWindow.left - 1, m_rcWindow.top - 1, m_rcWindow.right + 1, m_rcWindow.bottom + 1);
            SetWindowPos(r.left, r.top, r.Width(), r.Height());
            Invalidate(TRUE);
            return;
        }
    }
    CPaintDC dc(this);
    if (!m_brFace.GetSafeHandle()) {
        m_brFace.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        m_penFrame.CreatePen(PS_SOLID, 0, GetSysColor(COLOR_WINDOWFRAME));
        m_penHighlight.CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNHIGHLIGHT));
        m_penShadow.CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW));
        m_penArrow.CreatePen(PS_SOLID, 0, GetSysColor(COLOR_BTNTEXT));
    }
    // The object first selected is put back at the end, so that none of the member pens is still
    // in the device context when DeleteTools deletes them.
    const HGDIOBJ previous = dc.SelectObject(&m_penFrame);
    UINT hit = 0;
    if (m_nHeld) {
        POINT cursor{};
        GetCursorPos(&cursor);
        hit = HitTest(cursor);
    }
    RECT client{};
    GetClientRect(&client);
    CRect box(client);
    if (m_bBorder) {
        dc.SelectObject(&m_penShadow);
        dc.MoveTo(box.left, box.bottom - 1);
        dc.LineTo(box.left, box.top);
        dc.LineTo(box.right - 1, box.top);
        dc.SelectObject(&m_penHighlight);
        dc.LineTo(box.right - 1, box.bottom - 1);
        dc.LineTo(box.left, box.bottom - 1);
        box = CRect(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    }
    // The dividing line falls on the row HitTest gives to neither half. With a border and a height
    // of 22, the box is 20 high and starts at 1, so the line is at 1 + 10 = 11, which is 22 / 2.
    const int half = (box.bottom - box.top) / 2;
    const RECT fill = box;
    FillRect(dc, &fill, static_cast<HBRUSH>(m_brFace.GetSafeHandle()));
    dc.SelectObject(&m_penFrame);
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.right - 1, box.top);
    dc.LineTo(box.right - 1, box.bottom - 1);
    dc.LineTo(box.left, box.bottom - 1);
    dc.LineTo(box.left, box.top);
    dc.MoveTo(box.left, box.top + half);
    dc.LineTo(box.right, box.top + half);
    const bool upPushed = DrawButton(dc, box.left + 1, box.top + 1, box.right - 2, box.top + half - 1, m_nHeld == 1 && hit == kSpinUp);
    const bool downPushed = DrawButton(dc, box.left + 1, box.top + half + 1, box.right - 2, box.bottom - 2, m_nHeld == 2 && hit == kSpinDown);
    m_bDrawnPushed = upPushed || downPushed;

    dc.SelectObject(&m_penArrow);
    const int W = box.right - box.left - 8;
    // The base of the arrow is odd, so that rows two pixels shorter each time end in a single one:
    // 9, 7, 5, 3, 1. If the height allows only 4 rows, the base becomes 7.
    int w = W % 2 ? W : W - 1;
    int rows = (w + 1) / 2;
    const int H = box.bottom - box.top - half - 6;
    if (rows > H) {
        rows = H;
        w = 2 * H - 1;
    }
    const int x0 = (W - w) / 2 + box.left + 4;
    int x = x0 + (downPushed ? 1 : 0);
    int y = (H - rows) / 2 + half + box.top + 3 + (downPushed ? 1 : 0);
    // The down arrow is drawn from its base downwards and the up arrow from its base upwards. In a
    // control too narrow for an arrow n starts at or below zero and nothing is drawn.
    for (int n = w; n > 0; n -= 2, ++x, ++y) {
        dc.MoveTo(x, y);
        dc.LineTo(x + n, y);
    }
    x = x0 + (upPushed ? 1 : 0);
    y = (half - 5 - rows) / 2 + rows + box.top + 2 + (upPushed ? 1 : 0);
    for (int n = w; n > 0; n -= 2, ++x, --y) {
        dc.MoveTo(x, y);
        dc.LineTo(x + n, y);
    }
    dc.SelectObject(previous);
}

} // namespace vyk::kvtsched
