// The AT job dialog's day button (see CDayButton.h).
#include "services/kvtsched/CDayButton.h"

#include <string>

namespace vyk::kvtsched {

// Paints an owner-drawn push button with its own face and text colours. DrawItem fills the face,
// adds a sunken or flat frame and then draws the caption, with font and position following the
// item state. The setters only store colours, so a change shows at the next paint.
IMPLEMENT_DYNAMIC(CDayButton, CButton)

namespace {

void SunkenFrame(HDC dc, const RECT& r) {
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, dark);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    // Changing the pen keeps the current position, so the light line goes on from the top right
    // corner. The edges lie at right - 1 and bottom - 1 because a RECT excludes its last column
    // and row.
    SelectObject(dc, light);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(dark);
    DeleteObject(light);
}

// Outlines the button in the face colour, so a released one shows no border.
void FlatFrame(HDC dc, const RECT& r, COLORREF face) {
    HPEN pen = CreatePen(PS_SOLID, 1, face);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right - 1, r.top);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.left, r.top);
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

CDayButton::CDayButton() : m_crFace(GetSysColor(COLOR_BTNFACE)), m_crText(GetSysColor(COLOR_BTNTEXT)) {
    m_brFace.CreateSolidBrush(m_crFace);
}

void CDayButton::SetFaceColor(COLORREF crFace) {
    m_crFace = crFace;
    // The old brush must be released before the wrapper can take the new one.
    m_brFace.DeleteObject();
    m_brFace.CreateSolidBrush(m_crFace);
}

void CDayButton::SetTextColor(COLORREF crText) { m_crText = crText; }

LRESULT CDayButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Focus changes end here, so the standard button never reacts to them.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) return 0;
    return CButton::WindowProc(message, wParam, lParam);
}

void CDayButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct == nullptr || lpDrawItemStruct->hDC == nullptr) return;
    HDC dc = lpDrawItemStruct->hDC;
    const RECT r = lpDrawItemStruct->rcItem;
    const UINT state = lpDrawItemStruct->itemState;

    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, m_brFace.m_hObject);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 2, 2);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // m_bPressed keeps the frame sunken after the mouse is released; the bold caption below
    // depends on ODS_SELECTED alone.
    if ((state & ODS_SELECTED) || m_bPressed) SunkenFrame(dc, r);
    else FlatFrame(dc, r, m_crFace);

    const std::string caption = GetWindowTextA().GetString();
    if (caption.empty()) return;
    // Widens byte by byte, which suits ASCII captions such as day numbers.
    const std::u16string text(caption.begin(), caption.end());
    LOGFONTW lf{};
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    // Starts from the font already in the DC, so only weight and underline differ; the stock GUI
    // font steps in if that one cannot be read.
    if (current == nullptr || GetObjectW(current, sizeof lf, &lf) == 0) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    RECT box = r;
    if (state & ODS_SELECTED) {
        lf.lfWeight = 800;
        box.left += 2, box.top += 2, box.right -= 2, box.bottom -= 2;
    } else if (state & ODS_FOCUS) {
        lf.lfWeight = 300;
        lf.lfUnderline = 1;
    }
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const COLORREF oldColour = ::SetTextColor(dc, (state & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : m_crText);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // A disabled day's number stands at the face's top left, out of the middle where a day that
    // can be chosen shows it.
    DrawTextW(dc, text.c_str(), -1, &box, (state & ODS_DISABLED) ? DT_SINGLELINE : DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColour);
    // The font has to be out of the DC before it is deleted. If none could be created, the text
    // was drawn in the DC's own font.
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    if (font != nullptr) DeleteObject(font);
}

} // namespace vyk::kvtsched
