// The viewer's selection: lines and blocks chosen with the mouse, auto-scroll while dragging
// outside, the inverted rectangles that show it, the context menu's state, and copying.
#include "support/kvview/CFileWnd.h"

#include "platform/kvbytstr/system.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <string>

namespace {
// Shared by every viewer window of the process: the cursor is re-read on every fifth tick.
int gRecheckCounter = 0;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
} // namespace

// The rectangle may run in either direction, as a drag does; it is stored in ascending order. The
// result is the mode held before the call.
int CFileWnd::SetSelection(int nMode, const CRect& rect) {
    const int previousMode = m_nSelectMode;
    const CRect previous(m_nFirstSelCol, m_nFirstSelLine, m_nLastSelCol, m_nLastSelLine);
    CRect r;
    if (nMode == 2) {
        r.left = std::min(rect.left, rect.right);
        r.right = std::max(rect.left, rect.right);
    } else {
        // Outside block mode the columns are ignored. Storing 0 and 1 keeps them different, so one
        // whole line, say 5 to 5, does not count as empty in GetSelectMode.
        r.left = 0;
        r.right = 1;
    }
    r.top = std::min(rect.top, rect.bottom);
    r.bottom = std::max(rect.top, rect.bottom);
    if (r.bottom >= m_nKnownLineCount) r.bottom = m_nKnownLineCount - 1;
    if (nMode == previousMode && r == previous) {
        SyncMenu();
        return previousMode;
    }
    // The old rectangles must be erased while the fields still describe them, since erasing draws
    // them a second time. Changing the fields first would leave the old inversion on the screen.
    ShowSelection(false);
    m_nSelectMode = nMode;
    m_nFirstSelCol = r.left;
    m_nFirstSelLine = r.top;
    m_nLastSelCol = r.right;
    m_nLastSelLine = r.bottom;
    ShowSelection(true);
    SyncMenu();
    return previousMode;
}

void CFileWnd::ShowSelection(bool bShow) {
    // Showing and hiding are the same inverting draw, so a repeated request must do nothing or it
    // would undo the first.
    if (bShow == m_bSelectionShown) return;
    m_bSelectionShown = bShow;
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    if (m_bRTL) DrawXOR_BiDi(&dc);
    else DrawXOR(&dc);
}

// Tells whether there is anything to act on, not just the stored mode: left to right, a block
// whose corners coincide, as after an Alt-click without a drag, gives 0.
int CFileWnd::GetSelectMode() const {
    if (m_bRTL) {
        if (m_nKnownLineCount == 0 || m_nFirstSelLine > m_nKnownLineCount - 1) return 0;
        return m_nSelectMode;
    }
    if (m_nFirstSelLine == m_nLastSelLine && m_nFirstSelCol == m_nLastSelCol) return 0;
    return m_nSelectMode;
}

void CFileWnd::SyncMenu() {
    const UINT state = GetSelectMode() == 0 ? (MF_BYCOMMAND | MF_DISABLED | MF_GRAYED) : (MF_BYCOMMAND | MF_ENABLED);
    m_menuContext.EnableMenuItem(ID_EDIT_COPY, state);
    m_menuContext.EnableMenuItem(ID_EDIT_CLEAR, state);
}

// TRUE when a cut before unit n would split a surrogate pair, and also for n of 0 or less. For
// D83D DE00 0041, n = 1 gives TRUE and n = 2 gives FALSE.
BOOL CFileWnd::IsFirstByte(LPCWSTR lpszText, LONG n) const {
    if (n <= 0) return TRUE;
    if (lpszText == nullptr) return FALSE;
    const LONG length = static_cast<LONG>(std::char_traits<char16_t>::length(lpszText));
    const LONG cut = std::min(n, length);
    if (cut <= 0 || !IsHigh(lpszText[cut - 1])) return FALSE;
    // Pairs are walked from the start, because a high unit already taken as the second of a pair
    // does not open one.
    LONG i = 0;
    while (i < cut - 1) i += IsHigh(lpszText[i]) && i + 1 < length ? 2 : 1;
    return i == cut - 1 ? TRUE : FALSE;
}

void CFileWnd::DrawXOR(CDC* pDC) {
    if (m_nSelectMode == 0) return;
    // With this mode, drawing the same shape twice restores the pixels, which ShowSelection relies
    // on.
    const int rop = pDC->SetROP2(R2_NOTXORPEN);
    HGDIOBJ oldBrush = pDC->SelectObject(&m_brushSelection);
    HGDIOBJ oldPen = pDC->SelectObject(&m_penSelection);
    auto fill = [&](LONG c1, LONG line, LONG c2, LONG length) {
        RECT r{(c1 - m_nLeftColumn) * m_nCharWidth, (line - m_nTopLine) * m_nLineHeight, (c2 - m_nLeftColumn) * m_nCharWidth,
               (line + 1 - m_nTopLine) * m_nLineHeight};
        // An empty line shows a thin mark.
        if (length == 0) r.right = r.left + m_nCharWidth / 2;
        OffsetRect(&r, 0, 2);
        r.right += 1;
        r.bottom += 1;
        const RECT client = m_rcClient;
        if (IntersectRect(&r, &r, &client)) pDC->Rectangle(&r);
    };
    if (m_nSelectMode == 1) {
        // Only lines near the window are read, so drawing after Select All does not go through the
        // whole file.
        const LONG last = std::min<LONG>(m_nLastSelLine, m_nTopLine + Rows() + 1);
        for (LONG line = std::max(m_nFirstSelLine, m_nTopLine); line <= last; ++line) {
            LONG length = 0;
            if (m_fileViewed.ReadLine(line, length) == nullptr) length = 0;
            fill(0, line, length, length);
        }
    } else {
        // A drag above the first line gives negative numbers. The fields themselves are raised to
        // 0, so the later erase covers the same lines.
        m_nFirstSelLine = std::max<LONG>(m_nFirstSelLine, 0);
        m_nLastSelLine = std::max<LONG>(m_nLastSelLine, 0);
        for (LONG line = m_nFirstSelLine; line <= m_nLastSelLine; ++line) {
            LONG length = 0;
            LPCWSTR text = m_fileViewed.ReadLine(line, length);
            if (text == nullptr) length = 0;
            // The columns are widened in locals, as each line may have its pairs elsewhere.
            LONG c1 = m_nFirstSelCol;
            LONG c2 = m_nLastSelCol;
            if (c2 > c1 && text != nullptr) {
                // The block grows to whole surrogate pairs.
                if (c1 > 0 && IsFirstByte(text, c1)) c1 -= 1;
                // If a pair fills columns 3 and 4, a start of 4 becomes 3 and an end of 4 becomes
                // 5. The tests against 0 are needed because IsFirstByte is TRUE there.
                if (c2 > 0 && IsFirstByte(text, c2)) c2 += 1;
            }
            fill(c1, line, c2, length);
        }
    }
    pDC->SetROP2(rop);
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldBrush);
}

BOOL CFileWnd::CopySelectionToClipboard() {
    if (m_bErrorState || !m_fileViewed.IsOpen() || GetSelectMode() == 0) return FALSE;
    std::u16string text;
    for (LONG line = m_nFirstSelLine; line <= m_nLastSelLine; ++line) {
        LONG length = 0;
        LPCWSTR units = m_fileViewed.ReadLine(line, length);
        // An unreadable line ends the copy, but the lines gathered before it still go to the
        // clipboard.
        if (units == nullptr) break;
        // A 0 unit inside a line ends its text, as the clipboard's text does.
        text.append(units, std::find(units, units + length, u'\0'));
        text += u"\r\n";
    }
    return CopyStringToClipboard(m_hWnd, 1, text.c_str(), static_cast<int>(text.size())) ? TRUE : FALSE;
}

// Nothing is clamped, so points outside the window give cells outside it. With 8-pixel characters
// and left column 10, x = 35 gives column 14.
void CFileWnd::MouseToText(CPoint point, LONG& nCol, LONG& nLine) const {
    nCol = point.x / m_nCharWidth + m_nLeftColumn;
    nLine = point.y / m_nLineHeight + m_nTopLine;
}

void CFileWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    LONG col = 0;
    LONG line = 0;
    MouseToText(point, col, line);
    m_bSelecting = true;
    m_rcAnchorEnd.right = col;
    m_rcAnchorEnd.bottom = line;
    // The anchor is left and top, the moving end right and bottom. Shift keeps the old anchor,
    // extending the selection, unless nothing was selected.
    if (!(nFlags & MK_SHIFT) || m_nSelectMode == 0) {
        m_rcAnchorEnd.left = col;
        m_rcAnchorEnd.top = line;
    }
    const int mode = (GetKeyState(VK_MENU) & 0x8000) ? 2 : 1;
    SetFocus();
    // Capture keeps mouse moves coming when the pointer leaves the window, which auto-scroll
    // needs.
    SetCapture();
    SetSelection(mode, m_rcAnchorEnd);
}

void CFileWnd::OnMouseMove(UINT, CPoint point) {
    if (!m_bSelecting) {
        Default();
        return;
    }
    LONG col = 0;
    LONG line = 0;
    MouseToText(point, col, line);
    m_rcAnchorEnd.right = col;
    m_rcAnchorEnd.bottom = line;
    SetSelection(m_nSelectMode, m_rcAnchorEnd);
    // The steps are columns and lines per tick. For a client width of 400, x = -1 gives -2, 400
    // gives 0 and 401 gives 2.
    m_nHorzAutoScroll = point.x < m_rcClient.left ? -2 : point.x <= m_rcClient.right ? 0 : 2;
    m_nVertAutoScroll = point.y < m_rcClient.top ? -2 : point.y <= m_rcClient.bottom ? 0 : 2;
    if (m_nHorzAutoScroll == 0 && m_nVertAutoScroll == 0) return;
    // The timer is set once per run, since setting it again on every move would restart its 50 ms
    // wait.
    if (!m_bAutoScrollTimer) m_bAutoScrollTimer = SetTimer(kAutoScrollTimer, 50, nullptr) != 0;
}

void CFileWnd::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kAutoScrollTimer) {
        Default();
        return;
    }
    if (--gRecheckCounter < 1) {
        gRecheckCounter = 5;
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        // A mouse held still sends no moves while the text scrolls beneath it, so the selection's
        // end is brought up to date here.
        OnMouseMove(0, CPoint{cursor.x, cursor.y});
    }
    // Tested after the re-read, which may just have found the pointer back inside and cleared both
    // steps.
    if (m_nHorzAutoScroll == 0 && m_nVertAutoScroll == 0) {
        KillTimer(kAutoScrollTimer);
        m_bAutoScrollTimer = false;
        return;
    }
    if (m_nHorzAutoScroll != 0) {
        if (m_bRTL) DoHScrollBiDi(m_nLeftColumn + m_nHorzAutoScroll);
        else DoHScroll(m_nLeftColumn + m_nHorzAutoScroll);
    }
    if (m_nVertAutoScroll != 0) DoVScroll(m_nTopLine + m_nVertAutoScroll);
}

void CFileWnd::OnLButtonUp(UINT, CPoint point) {
    if (!m_bSelecting) {
        Default();
        return;
    }
    LONG col = 0;
    LONG line = 0;
    MouseToText(point, col, line);
    m_rcAnchorEnd.right = col;
    m_rcAnchorEnd.bottom = line;
    m_bSelecting = false;
    SetSelection(m_nSelectMode, m_rcAnchorEnd);
    if (m_bAutoScrollTimer) {
        KillTimer(kAutoScrollTimer);
        m_bAutoScrollTimer = false;
    }
    ::ReleaseCapture();
}

void CFileWnd::OnEditCopy() {
    if (m_bRTL) CopySelectionToClipboard_BiDi();
    else CopySelectionToClipboard();
}

void CFileWnd::OnEditClear() { SetSelection(0, CRect(0, 0, 0, 0)); }

void CFileWnd::OnEditSelectAll() {
    // A closed file has no lines to select (reading one would touch no stream).
    if (!m_fileViewed.IsOpen()) return;
    // Lines are counted only as far as they have been needed, so the whole file is scanned before
    // its count is taken.
    m_fileViewed.ReadEntireFile();
    m_nKnownLineCount = m_fileViewed.GetNumberOfLines();
    SetSelection(1, CRect(0, 0, 0, m_nKnownLineCount - 1));
}
