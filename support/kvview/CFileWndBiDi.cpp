// The viewer's right-to-left layout: choosing it, painting through an off-screen bitmap, drawing
// lines as cells from the column width file in both directions, and the selection's rectangles.
#include "support/kvview/CFileWnd.h"

#include "platform/kvbytstr/system.h"
#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/CException.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// The largest width a column width file may give one cell: enough for any report line, and far
// from overflowing the sums of a line's cells.
constexpr int kMaxCellWidth = 1 << 20;
} // namespace

// Right to left applies when the option demands it, or when it follows the system and Windows is
// bidirectional but its default language is not Hebrew. Cells are also used left to right on a
// bidirectional Windows, so m_bCellByCell can be set while m_bRTL is not.
void CFileWnd::ChooseLayout() {
    const bool hebrewSystem = GetSystemDefaultLangID() == 0x040D;
    const EBIDIOptions option = KVGetBiDiOptions(false);
    m_bRTL = option == BIDI_RTL || (option == BIDI_RTL_IF_SYSTEM && IsBIDIWindows() && !hebrewSystem);
    m_bCellByCell = m_bRTL || IsBIDIWindows();
}

// Switches the layout of a live window along with the keyboard: character set 0 with layout
// 00000409 forces left to right, and otherwise the option alone decides. The scroll bar side and
// the font follow, and the steps run as a chain in which the first failure skips the rest and
// falls back to the stock font.
void CFileWnd::OnInputLangChange(WPARAM wCharSet, LPARAM) {
    char layout[KL_NAMELENGTH] = {};
    GetKeyboardLayoutNameA(layout);
    if (wCharSet == 0 && std::strcmp(layout, "00000409") == 0) m_bRTL = false;
    else m_bRTL = KVGetBiDiOptions(true) == BIDI_RTL;
    // Columns count from the other side after a switch, so the view returns to the start of the
    // lines.
    m_nLeftColumn = m_bRTL ? m_nRTLWidth : 0;
    SetHorzScrollProps();

    bool ok = true;
    // GetWindowLong returns 0 both for a failure and for a style of 0; clearing the error first
    // makes GetLastError tell them apart.
    SetLastError(0);
    const LONG style = GetWindowLong(GWL_EXSTYLE);
    if (GetLastError() != 0) ok = false;
    if (ok) {
        const LONG changed = m_bRTL ? (style | static_cast<LONG>(WS_EX_LEFTSCROLLBAR)) : (style & ~static_cast<LONG>(WS_EX_LEFTSCROLLBAR));
        SetWindowLong(GWL_EXSTYLE, changed);
        if (GetLastError() != 0) ok = false;
    }
    LOGFONTW lf{};
    if (ok && m_fontText.GetLogFont(&lf) == 0) ok = false;
    if (ok) {
        if (!m_bRTL) lf.lfCharSet = 11;
        // The description was copied into lf above, so the old font can go before its replacement
        // is made from it.
        m_fontText.DeleteObject();
        ok = m_fontText.CreateFontIndirect(&lf) != FALSE;
    }
    if (!ok) {
        m_fontText.DeleteObject();
        m_fontText.CreateStockObject(ANSI_FIXED_FONT);
    }
    Invalidate(TRUE);
}

// Paints the window in one blit to avoid flicker. If the bitmap cannot be made or copied, the
// lines are drawn straight to the screen. Only CUserException leads to that fallback; a read error
// that OnDraw rethrows passes on to the caller.
void CFileWnd::PaintRightToLeft(CPaintDC& dc) {
    // Measures first, because the selection's borders depend on m_nWidestLine and m_nExtent, which
    // the lines about to be drawn may raise.
    ScrollReDraw(&dc);
    const int width = m_rcClient.Width();
    const int height = m_rcClient.Height();
    try {
        CDC memory;
        if (!memory.CreateCompatibleDC(&dc)) AfxThrowUserException();
        CBitmap bitmap;
        if (!bitmap.CreateCompatibleBitmap(&dc, width, height)) AfxThrowUserException();
        HGDIOBJ previous = memory.SelectObject(&bitmap);
        if (previous == nullptr) AfxThrowUserException();
        // The bitmap goes back out of the context on every path, so it can be deleted.
        struct Deselect {
            CDC& dc;
            HGDIOBJ previous;
            // Declared after the bitmap and the memory context, so it runs before either is
            // destroyed, also when an exception leaves the block.
            ~Deselect() { dc.SelectObject(previous); }
        } deselect{memory, previous};
        const RECT client = m_rcClient;
        // A new bitmap's contents are undefined, and OnDraw paints text without a background.
        memory.FillSolidRect(&client, memory.GetBkColor());
        // Stays set after a successful paint: DoHScrollBiDi then skips erasing, as the next blit
        // covers the whole client area.
        m_bPaintingIntoMemory = true;
        memory.SetTextAlign(memory.GetTextAlign() | TA_RTLREADING);
        OnDraw(&memory);
        if (!dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY)) AfxThrowUserException();
    } catch (CUserException* e) {
        e->Delete();
        m_bPaintingIntoMemory = false;
        OnDraw(&dc);
    }
}

// Draws nothing despite taking a context: it reads lines from the one above the top until the rows
// pass the bottom, and updates the counts and scroll bars. Read errors are absorbed here whatever
// m_bAbsorbDrawingErrors says, and the error state makes the following OnDraw return at once. With
// an incomplete file, both passes can notify the parent.
void CFileWnd::ScrollReDraw(CDC*) {
    if (m_bErrorState || !m_fileViewed.IsOpen()) return;
    m_nKnownLineCount = m_fileViewed.GetNumberOfLines();
    const LONG oldCount = m_nKnownLineCount;
    const BOOL oldRead = m_fileViewed.GetEntireFileRead();
    const LONG oldWidest = m_nWidestLine;
    LONG bandTop = 0;
    try {
        for (LONG n = std::max<LONG>(m_nTopLine - 1, 0);; ++n) {
            LONG length = 0;
            if (m_fileViewed.ReadLine(n, length) == nullptr) {
                if (!GetFileIsComplete()) Notify(0);
                break;
            }
            m_nWidestLine = std::max(m_nWidestLine, length);
            bandTop += m_nLineHeight;
            if (bandTop > m_rcClient.bottom) break;
        }
    } catch (CException* e) {
        e->Delete();
        EnterErrorState();
    }
    FinishCounts(oldCount, oldRead, oldWidest);
}

// Repaints everything instead of moving pixels. The column is cut to the widest known line, as in
// DoHScroll.
void CFileWnd::DoHScrollBiDi(LONG nCol) {
    nCol = std::clamp<LONG>(nCol, 0, std::max<LONG>(0, m_nWidestLine - 1));
    if (nCol == m_nLeftColumn) return;
    m_nLeftColumn = nCol;
    SetScrollPos(SB_HORZ, m_nLeftColumn, TRUE);
    Invalidate(m_bPaintingIntoMemory ? FALSE : TRUE);
}

// Turns one line of the width file into cell widths. For example, "10 -3 x 7" gives 10, 0, 0, 7,
// and two blanks in a row enclose an empty item, so "5  7" gives 5, 0, 7.
std::vector<int> CFileWnd::CellWidths(LONG nLine) {
    std::vector<int> widths;
    LONG length = 0;
    LPCWSTR text = m_fileColumnWidths.ReadLine(nLine, length);
    if (text == nullptr || length == 0) return widths;
    // Items are separated by single blanks; a trailing blank starts no item; an item that is not
    // a decimal number, and a negative width, count as 0.
    LONG i = 0;
    for (;;) {
        long long value = 0;
        bool negative = false;
        LONG j = i;
        if (j < length && (text[j] == u'-' || text[j] == u'+')) negative = text[j++] == u'-';
        // Stops at the first character that is not a digit, so x gives 0 and 12a gives 12.
        while (j < length && text[j] >= u'0' && text[j] <= u'9') {
            // Capped at every digit, so a long run of digits cannot overflow before the limit is
            // applied.
            value = std::min<long long>(value * 10 + (text[j] - u'0'), kMaxCellWidth);
            ++j;
        }
        widths.push_back(negative ? 0 : static_cast<int>(value));
        while (i < length && text[i] != u' ') ++i;
        // Leaves at the end of the line, or on a blank that is its last character.
        if (i >= length || i + 1 >= length) break;
        ++i;
    }
    return widths;
}

int CFileWnd::GetIndexNumCols(LONG nLine) { return static_cast<int>(CellWidths(nLine).size()); }

// A column outside the line's items has width 0; the whole line is parsed again on each call.
int CFileWnd::GetIndexWidthCol(LONG nLine, int nCol) {
    const std::vector<int> widths = CellWidths(nLine);
    return nCol >= 0 && nCol < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(nCol)] : 0;
}

// The character offset where the cell begins, the sum of the widths before it: with 10 5 7, cell 2
// starts at 15. An nCol past the end gives the sum of all widths.
int CFileWnd::GetIndexShiftCol(LONG nLine, int nCol) {
    const std::vector<int> widths = CellWidths(nLine);
    long long shift = 0;
    for (int k = 0; k < nCol && k < static_cast<int>(widths.size()); ++k) shift += widths[static_cast<std::size_t>(k)];
    return static_cast<int>(std::min<long long>(shift, INT_MAX));
}

// Lays cells from right to left, starting where the line begins on the right. With a client 800
// pixels wide, 8-pixel characters and nFirstCol equal to m_nRTLWidth, the start is 800; cells of
// 10 and 5 then cover 720 to 800 and 680 to 720. A smaller nFirstCol pushes the start past the
// right edge.
void CFileWnd::DrawCellByCellRTL(CDC* pDC, const CRect& band, LPCWSTR lpszText, LONG nLine, LONG nFirstCol, LONG nLength) {
    RECT r = band;
    const LONG x = (m_nRTLWidth - nFirstCol) * m_nCharWidth + m_rcClient.right;
    r.right = (x / m_nCharWidth) * m_nCharWidth;
    // Without widths the line is drawn as one cell of its full length.
    if (!m_bColumnWidthsAvailable) {
        r.left = r.right - m_nCharWidth * nLength;
        pDC->DrawText(lpszText, nLength, &r, m_nTextFormat);
        return;
    }
    // Reading the widths uses the other file object, so lpszText, which came from m_fileViewed, is
    // not disturbed.
    const std::vector<int> widths = CellWidths(nLine);
    long long shift = 0;
    for (int width : widths) {
        r.left = r.right - m_nCharWidth * width;
        // A cell draws only the units its line has from the cell's start.
        if (shift < nLength) {
            // With a line of 12 characters and cells of 10 and 5, the second cell draws 2. A width
            // of 0 draws nothing.
            const LONG units = static_cast<LONG>(std::min<long long>(width, nLength - shift));
            if (units > 0) {
                RECT cell = r;
                pDC->DrawText(lpszText + shift, units, &cell, m_nTextFormat | DT_RIGHT);
            }
        }
        shift += width;
        r.right = r.left;
    }
}

// The mirror of DrawCellByCellRTL: cells run rightwards from a start that lies nFirstCol
// characters left of the band, so column 5 at 8 pixels starts at -40. Text is still set against
// the right side of its cell.
void CFileWnd::DrawCellByCellLTR(CDC* pDC, const CRect& band, LPCWSTR lpszText, LONG nLine, LONG nFirstCol, LONG nLength) {
    RECT r = band;
    const LONG x = r.left - m_nCharWidth * nFirstCol;
    r.left = (x / m_nCharWidth) * m_nCharWidth;
    if (!m_bColumnWidthsAvailable) {
        r.right = r.left + m_nCharWidth * nLength;
        pDC->DrawText(lpszText, nLength, &r, m_nTextFormat);
        return;
    }
    const std::vector<int> widths = CellWidths(nLine);
    long long shift = 0;
    for (int width : widths) {
        r.right = r.left + m_nCharWidth * width;
        if (shift < nLength) {
            const LONG units = static_cast<LONG>(std::min<long long>(width, nLength - shift));
            if (units > 0) {
                RECT cell = r;
                pDC->DrawText(lpszText + shift, units, &cell, m_nTextFormat | DT_RIGHT);
            }
        }
        shift += width;
        r.left = r.right;
    }
}

// Works in columns counted from the left, with e as the right end where lines start. For e = 179
// and widths 10 and 5, nCol 172 gives the cell 169 to 179, while nCol 169 gives the next one, 164
// to 169, as the comparison is strict. Without widths the whole line is one cell, 99 to 179 when
// m_nRTLWidth is 79.
bool CFileWnd::CellBorders(LONG nLine, LONG nCol, int& left, int& right) {
    const LONG e = Columns() + m_nWidestLine - 1;
    if (!m_bColumnWidthsAvailable) {
        right = static_cast<int>(e);
        left = static_cast<int>(e - m_nRTLWidth - 1);
        return true;
    }
    const std::vector<int> widths = CellWidths(nLine);
    long long shift = 0;
    for (int width : widths) {
        if (e - shift - width < nCol) {
            right = static_cast<int>(e - shift);
            left = static_cast<int>(e - shift - width);
            return true;
        }
        shift += width;
    }
    return false;
}

// -1 stands for no cell at that column; DrawXOR_BiDi skips such a line.
int CFileWnd::GetRightCellBorder(LONG nLine, LONG nCol) {
    int left = 0;
    int right = 0;
    return CellBorders(nLine, nCol, left, right) ? right : -1;
}

int CFileWnd::GetLeftCellBorder(LONG nLine, LONG nCol) {
    int left = 0;
    int right = 0;
    return CellBorders(nLine, nCol, left, right) ? left : -1;
}

// Inverts the selected cells, so drawing the same rectangle twice restores the pixels and overlaps
// would cancel out. It is not a pure drawing call: it also shifts and limits the stored selection
// columns.
void CFileWnd::DrawXOR_BiDi(CDC* pDC) {
    if (m_nSelectMode == 0) return;
    const int rop = pDC->SetROP2(R2_NOTXORPEN);
    HGDIOBJ oldBrush = pDC->SelectObject(&m_brushSelection);
    HGDIOBJ oldPen = pDC->SelectObject(&m_penSelection);
    // The selected cells follow the lines' ends when the widest line grows.
    if (m_nPrevExtent == 0) {
        // The first drawing just records the extent, so there is nothing to shift yet.
        m_nPrevExtent = m_nExtent;
    } else if (m_nExtent != m_nPrevExtent) {
        m_nFirstSelCol += m_nExtent - m_nPrevExtent;
        m_nLastSelCol += m_nExtent - m_nPrevExtent;
        m_nPrevExtent = m_nExtent;
    }
    // The lowest column a selection may start at: an extent of 179 and a width of 79 give 100.
    const LONG c0 = m_nExtent - m_nRTLWidth;
    m_nFirstSelCol = std::max(m_nFirstSelCol, c0);
    auto fill = [&](int left, LONG line, int right) {
        if (left < 0 || right < 0) return;
        // Rectangle leaves out its right and bottom edges and loses one more pixel with a null
        // pen; the added 1 makes neighbouring cells meet without overlapping.
        RECT r{(left - m_nLeftColumn) * m_nCharWidth, (line - m_nTopLine) * m_nLineHeight, (right - m_nLeftColumn) * m_nCharWidth + 1,
               (line + 1 - m_nTopLine) * m_nLineHeight + 1};
        const RECT client = m_rcClient;
        if (IntersectRect(&r, &r, &client)) pDC->Rectangle(&r);
    };
    if (m_nSelectMode == 1) {
        // Rows below the view are skipped, so selecting a whole long file does not read it all at
        // every paint.
        const LONG last = std::min<LONG>(m_nLastSelLine, m_nTopLine + Rows() + 1);
        for (LONG line = std::max(m_nFirstSelLine, m_nTopLine); line <= last; ++line) {
            LONG length = 0;
            m_fileViewed.ReadLine(line, length);
            // Lines begin at the right, so a selection over several lines runs from its first
            // column leftwards to c0, fills the lines between, and enters the last one from the
            // extent down to its last column.
            LONG a = line == m_nLastSelLine ? std::max(m_nLastSelCol, c0) : c0;
            LONG b = line == m_nFirstSelLine ? m_nFirstSelCol : m_nExtent;
            // On a single line both ends lie in the same row, and the first column becomes the
            // left border: columns 120 and 150 give 120 to 150.
            if (line == m_nFirstSelLine && line == m_nLastSelLine) std::swap(a, b);
            fill(GetLeftCellBorder(line, a), line, GetRightCellBorder(line, b));
        }
    } else {
        // Block selection: the same two columns on each line, with parts outside the client
        // removed by fill.
        m_nFirstSelLine = std::max<LONG>(m_nFirstSelLine, 0);
        m_nLastSelLine = std::max<LONG>(m_nLastSelLine, 0);
        for (LONG line = m_nFirstSelLine; line <= m_nLastSelLine; ++line)
            fill(GetLeftCellBorder(line, m_nFirstSelCol), line, GetRightCellBorder(line, m_nLastSelCol));
    }
    pDC->SetROP2(rop);
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldBrush);
}
