// The schedule manager's own up-down control: a small window of two halves that steps the text of
// its buddy window as an integer, a decimal number or a time of day, or posts a message to it.
#pragma once

#include <string>

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CWnd.h"

namespace vyk::kvtsched {

// The halves; for type 0 also the messages posted to the buddy.
inline constexpr UINT kSpinUp = 0x7FFF;
inline constexpr UINT kSpinDown = 0x7FFE;

// The "Intl" value of the system profile (WIN.INI), fallback when it is empty or missing.
std::string IntlSeparator(const char* key, const char* fallback);

// Registers "SpinnerWindowClass" once; FALSE when the class cannot be registered.
BOOL RegisterSpinnerClass();

class CSpinner : public CWnd {
    DECLARE_DYNAMIC(CSpinner)

public:
    CSpinner();
    ~CSpinner() override;

    // A child window of parent at rect (the parent's client coordinates), shown at once.
    virtual BOOL Create(const RECT& rect, CWnd* pParentWnd);
    virtual void SetBorder(BOOL bBorder);

    // 0 post a message, 1 integer, 2 decimal number, 3 time of day (hhmm).
    void SetType(int nType) { m_nType = nType; }
    int GetType() const { return m_nType; }
    void SetBuddy(HWND hBuddy, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetBuddy(CWnd* pBuddy, WPARAM wParam = 0, LPARAM lParam = 0);
    // The parent's child of that id (none when there is no such child).
    void SetBuddy(int nID, WPARAM wParam = 0, LPARAM lParam = 0);
    // For type 2 the decimal range (as unsigned values with the flag), else the integer range.
    void SetRange(long nMin, long nMax, BOOL bUnsigned = FALSE);
    void SetDoubleRange(double dMin, double dMax);
    void SetDecimals(int nDecimals) { m_nDecimals = nDecimals; }

    long GetMinimum() const { return m_nMin; }
    long GetMaximum() const { return m_nMax; }

    // kSpinUp, kSpinDown or 0 for a point in screen coordinates.
    UINT HitTest(POINT point) const;
    // One step of the buddy's text (or the message of type 0) for a half code.
    void Step(UINT nCode);

    // A time "h<sep>m" or "hhmm" (930 is 9:30) as the spinner reads it; FALSE when it is neither.
    static BOOL ParseTime(const std::string& text, long& hours, long& minutes);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnLButtonDown(POINT client);
    void OnLButtonUp();
    void OnMouseMove(POINT client);
    void OnTimer();
    void OnPaint();
    void DeleteTools();
    bool DrawButton(CDC& dc, int x1, int y1, int x2, int y2, bool pushed);
    CWnd* Buddy() const;
    bool HeldUnder(UINT hit) const { return (m_nHeld == 1 && hit == kSpinUp) || (m_nHeld == 2 && hit == kSpinDown); }

    int m_nHeld = 0;
    int m_nType = 0;
    HWND m_hBuddy = nullptr;
    CWnd* m_pBuddy = nullptr;
    WPARAM m_wParam = 0;
    LPARAM m_lParam = 0;
    long m_nMin = -2147483647L - 1;
    long m_nMax = 2147483647L;
    BOOL m_bUnsigned = FALSE;
    double m_dMin = 0.0;
    double m_dMax = 2147483647.0;
    int m_nDecimals = -1;
    UINT_PTR m_nTimer = 0;
    BOOL m_bFirstDelay = FALSE;
    CBrush m_brFace;
    CPen m_penFrame, m_penHighlight, m_penShadow, m_penArrow;
    BOOL m_bBorder = FALSE;
    BOOL m_bBorderDecided = FALSE;
    BOOL m_bNewShell = FALSE;
    BOOL m_bDrawnPushed = FALSE;
};

} // namespace vyk::kvtsched
