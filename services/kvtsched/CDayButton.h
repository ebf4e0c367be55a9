// CDayButton: one day of the month in the AT job dialog's day picker, an owner-drawn toggle button
// that shows whether its day is chosen (sunken) and, while the mouse holds it, its number in bold.
#pragma once

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CWnd.h"

namespace vyk::kvtsched {

class CDayButton : public CButton {
    DECLARE_DYNAMIC(CDayButton)

public:
    CDayButton();

    // Whether the day is chosen.
    BOOL IsPressed() const { return m_bPressed; }
    void SetPressed(BOOL bPressed) { m_bPressed = bPressed; }
    // A click flips the day.
    void Toggle() { m_bPressed = !m_bPressed; }

    // The face colour (the brush is made again) and the text colour.
    void SetFaceColor(COLORREF crFace);
    void SetTextColor(COLORREF crText);
    COLORREF GetFaceColor() const { return m_crFace; }
    COLORREF GetTextColor() const { return m_crText; }

    // A rounded face; sunken while held down or chosen, else framed in the face colour; the
    // number centred, bold while held down, thin and underlined while it has the focus; grey and
    // at the top left when the button is disabled.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    // WM_SETFOCUS and WM_KILLFOCUS are taken and dropped: the button's default focus processing
    // never runs, so its face is never drawn focused.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL m_bPressed = FALSE;
    COLORREF m_crFace;
    COLORREF m_crText;
    CBrush m_brFace;
};

} // namespace vyk::kvtsched
