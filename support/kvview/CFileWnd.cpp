// The file viewer window: creation, the file it shows, painting, scrolling, the wheel, keys and menu.
#include "support/kvview/CFileWnd.h"

#include "platform/forms/MessageLoop.h"
#include "platform/kvbytstr/strings.h"
#include "platform/mfc/CException.h"
#include "platform/win32/system.h"

#include <algorithm>

// Turns window messages into views of a line-based text file. OpenFile sets the counts and
// position, and OnDraw then reads lines from the top one down, raising m_nKnownLineCount and
// m_nWidestLine as it learns more. FinishCounts passes that growth to the scroll bars, whose
// messages come back through OnVScroll and OnHScroll as a new m_nTopLine or m_nLeftColumn. The
// fields are in lines and characters; SetupFont supplies the pixel sizes that convert them, so it
// has to run before the rows and columns mean anything. A read failure during a paint puts the
// window in an error state that lasts until CloseFile.
VYK_MFC_IMPLEMENT_RUNTIMECLASS(CFileWnd, CWnd, 0xFFFF, CFileWnd::CreateObject)

BEGIN_MESSAGE_MAP(CFileWnd, CWnd)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_CLEAR, OnEditClear)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
END_MESSAGE_MAP()

namespace {

constexpr char kClassName[] = "KVFileWndClass";
constexpr char16_t kFormFeed = 0x000C;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// Whether the line's last character (a surrogate pair counting as one) is a form feed.
bool EndsWithFormFeed(LPCWSTR text, LONG length) {
    // Walks from the start because a pair can be recognised only from its high half. For A, high,
    // low the index last ends at 1 while length - 1 is 2, so the answer is no. The length must be
    // at least 1, which the caller's test for 2 ensures.
    LONG last = -1;
    for (LONG i = 0; i < length; ++i) {
        last = i;
        if (IsHigh(text[i]) && i + 1 < length) ++i;
    }
    return last == length - 1 && text[last] == kFormFeed;
}

} // namespace

CObject* CFileWnd::CreateObject() { return new CFileWnd(TRUE); }

CFileWnd::CFileWnd(BOOL bAbsorbDrawingErrors) : m_bAbsorbDrawingErrors(bAbsorbDrawingErrors) {
    WNDCLASS wc;
    // The class is registered once and later windows find it here; a failed registration throws
    // out of the constructor.
    if (!GetClassInfo(nullptr, kClassName, &wc)) {
        WNDCLASS reg;
        reg.style = CS_GLOBALCLASS;
        // Win32 takes a system colour as a class brush when it is passed as its index plus one.
        reg.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        reg.lpszClassName = kClassName;
        if (!AfxRegisterClass(&reg)) AfxThrowUserException();
    }
    m_fontText.CreateStockObject(ANSI_FIXED_FONT);
    m_penPageRule.CreatePen(PS_SOLID, 0, GetSysColor(COLOR_WINDOWTEXT));
    m_crHighlight = GetSysColor(COLOR_HIGHLIGHT);
    m_brushSelection.CreateSolidBrush(m_crHighlight);
    m_penSelection.CreateStockObject(NULL_PEN);
    m_menuContext.CreatePopupMenu();
    CStringW text;
    for (auto [id, resource] : {std::pair<UINT, UINT>{ID_EDIT_COPY, 33466}, {ID_EDIT_SELECT_ALL, 33468}, {ID_EDIT_CLEAR, 33467}}) {
        text.Empty();
        LoadStringW(text, resource);
        m_menuContext.AppendMenu(MF_STRING, id, static_cast<LPCWSTR>(text));
    }
    SyncMenu();
    // Has to be settled before the window is created, since PreCreateWindow picks the extended
    // styles from m_bRTL.
    ChooseLayout();
    m_nTextFormat = 0x920;
}

CFileWnd::~CFileWnd() {
    m_menuContext.DestroyMenu();
    // Destroyed here and not left to the base destructor, so messages sent during destruction
    // still find this class's WindowProc and live members.
    DestroyWindow();
}

// An nID of 0 asks for a free one: the search counts up from 1 until the parent has no such child,
// so a parent with children 1 and 2 gives 3. Without a parent the id is 1. Notify sends the id to
// the parent, which can tell its viewers apart by it.
BOOL CFileWnd::Create(LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (nID == 0) {
        nID = 1;
        while (pParentWnd != nullptr && pParentWnd->GetDlgItem(static_cast<int>(nID)) != nullptr) ++nID;
    }
    return CreateEx(0, kClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CFileWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // Both bars are forced on whatever the caller's style, because the scroll code works on the
    // window's own SB_VERT and SB_HORZ bars.
    cs.style |= static_cast<LONG>(WS_HSCROLL | WS_VSCROLL);
    if (m_bRTL) cs.dwExStyle |= WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;
    return CWnd::PreCreateWindow(cs);
}

LRESULT CFileWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Decoded with sign, since a drag can give coordinates left of or above the client area. It is
    // a position for the mouse and context menu messages alone; the other cases read lParam in
    // their own way.
    const CPoint point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), nullptr); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), nullptr); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), point); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), point); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), point); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CONTEXTMENU: OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), point); return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOUSEWHEEL: return OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point);
    case WM_INPUTLANGCHANGE: OnInputLangChange(wParam, lParam); return 0;
    // WM_COMMAND takes this path, and the base class dispatches it through the message map above.
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

int CFileWnd::OnCreate(CREATESTRUCT*) {
    // The default handling runs first; its -1 makes creation fail and is passed on.
    if (Default() == -1) return -1;
    RECT r;
    GetClientRect(&r);
    m_rcClient = r;
    SetupFont();
    return 0;
}

// m_rcClient is refreshed before the scroll bars, because their page sizes come from Rows and
// Columns, which read it.
void CFileWnd::OnSize(UINT, int, int) {
    Default();
    RECT r;
    GetClientRect(&r);
    m_rcClient = r;
    SetVertScrollProps();
    SetHorzScrollProps();
}

// Needs an existing window, as it measures through a client DC. Both sizes are kept at 1 or more
// because Rows and Columns divide by them.
void CFileWnd::SetupFont() {
    CClientDC dc(this);
    // In MM_TEXT the metrics come back in pixels, the unit of the client rectangle.
    const int mode = dc.SetMapMode(MM_TEXT);
    HGDIOBJ old = dc.SelectObject(&m_fontText);
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    dc.SetMapMode(mode);
    // The 3 extra pixels are the gap above the text where OnDraw puts the page rule. A font 13
    // pixels high gives rows of 16.
    m_nLineHeight = std::max<int>(1, tm.tmHeight + 3);
    m_nCharWidth = std::max<int>(1, tm.tmAveCharWidth);
}

// FALSE means the requested font could not be made, or none was given; the viewer still has a
// usable font then, the stock fixed one. An existing window is measured again at once, since row
// and column sizes depend on the font.
BOOL CFileWnd::SetFont(const LOGFONTW* pLogFont) {
    m_fontText.DeleteObject();
    const BOOL created = pLogFont != nullptr && m_fontText.CreateFontIndirect(pLogFont);
    if (!created) m_fontText.CreateStockObject(ANSI_FIXED_FONT);
    if (m_hWnd != nullptr) {
        SetupFont();
        Invalidate(TRUE);
    }
    return created;
}

// Starts from a clean position and drops the selection, even when the open fails. Cell widths
// count as available only if both files opened. A right-to-left viewer reads the whole text file
// here, so opening a long one takes longer than left to right.
BOOL CFileWnd::OpenFile(LPCWSTR lpszPath, LPCWSTR lpszColumnWidthPath) {
    m_nKnownLineCount = 0;
    m_nWidestLine = 1;
    m_nTopLine = 0;
    const BOOL opened = m_fileViewed.Open(lpszPath);
    if (lpszColumnWidthPath != nullptr) m_bColumnWidthsAvailable = m_fileColumnWidths.Open(lpszColumnWidthPath) && opened;
    else m_bColumnWidthsAvailable = false;
    m_nRTLWidth = 0;
    if (m_bRTL && opened) {
        // The longest line present now sets where the lines' ends stand.
        LONG widest = 0;
        LONG length = 0;
        try {
            for (LONG n = 0; m_fileViewed.ReadLine(n, length) != nullptr; ++n) widest = std::max(widest, length);
        } catch (CException* e) {
            // A read error ends the scan but not the open; the widest line found so far is used.
            e->Delete();
        }
        // Kept as the last column's index: a longest line of 80 characters gives 79. The left
        // column starts at the same value, which DrawCellByCellRTL turns into a line starting
        // flush with the right edge.
        m_nRTLWidth = widest - 1;
    }
    m_nLeftColumn = m_bRTL ? m_nRTLWidth : 0;
    if (m_hWnd != nullptr) Invalidate(TRUE);
    SetSelection(0, CRect(0, 0, 0, 0));
    return opened;
}

// Meant for a file that has grown: unlike OpenFile it keeps the scroll position, the selection and
// m_nRTLWidth. New lines reach the scroll bars through the next paint's FinishCounts. The result
// speaks for the text file alone, and the width file is reopened just in the right-to-left layout.
BOOL CFileWnd::ReopenFile(LPCWSTR lpszPath, LPCWSTR lpszColumnWidthPath) {
    const BOOL reopened = m_fileViewed.Reopen(lpszPath);
    if (lpszColumnWidthPath != nullptr && m_bRTL) m_bColumnWidthsAvailable = m_fileColumnWidths.Reopen(lpszColumnWidthPath) != FALSE;
    if (m_hWnd != nullptr) Invalidate(TRUE);
    return reopened;
}

void CFileWnd::CloseFile() {
    m_dwScrollStartTick = 0;
    m_nKnownLineCount = 0;
    m_nWidestLine = 1;
    m_nLeftColumn = m_nTopLine = 0;
    // OpenFile does not clear this flag, so after a read failure CloseFile must come before the
    // next OpenFile.
    m_bErrorState = FALSE;
    m_fileViewed.Close();
    m_fileColumnWidths.Close();
    m_bColumnWidthsAvailable = false;
}

// Posted and not sent, so the parent reacts after the current paint or scroll has finished and may
// call back into the viewer. Without a parent nothing happens.
void CFileWnd::Notify(WORD nCode) {
    if (m_pParentWnd == nullptr) return;
    m_pParentWnd->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nID & 0xFFFF), nCode), reinterpret_cast<LPARAM>(m_hWnd));
}

void CFileWnd::EnterErrorState() {
    m_bErrorState = TRUE;
    m_nKnownLineCount = 0;
    m_nWidestLine = 1;
    m_nTopLine = 0;
    m_nLeftColumn = 0;
    // Blanks the window: the repaint this causes erases the background, and OnPaint then returns
    // before drawing.
    Invalidate(TRUE);
}

void CFileWnd::OnPaint() {
    RECT update;
    if (!GetUpdateRect(&update, TRUE)) return;
    // Built before the error test because its constructor validates the update region; returning
    // without it would bring WM_PAINT back endlessly.
    CPaintDC dc(this);
    if (m_bErrorState) return;
    if (m_bRTL) {
        PaintRightToLeft(dc);
        return;
    }
    m_bPaintingIntoMemory = false;
    OnDraw(&dc);
}

// Takes the values from before the reads and touches a bar just when its input changed. Reaching
// the end of the file counts as a change even with the same line count, because SetVertScrollProps
// then stops doubling: 200 lines gave a total of 400 and now give 200.
void CFileWnd::FinishCounts(LONG nOldCount, BOOL bOldRead, LONG nOldWidest) {
    m_nKnownLineCount = m_fileViewed.GetNumberOfLines();
    if ((!bOldRead && m_fileViewed.GetEntireFileRead()) || m_nKnownLineCount != nOldCount) SetVertScrollProps();
    if (m_nWidestLine != nOldWidest) SetHorzScrollProps();
}

// Draws onto whatever context it is given, the screen or PaintRightToLeft's bitmap. It measures
// lines while drawing them, so the scroll bars are brought up to date at the end.
void CFileWnd::OnDraw(CDC* pDC) {
    if (m_bErrorState || !m_fileViewed.IsOpen()) return;
    const int saved = pDC->SaveDC();
    pDC->SetMapMode(MM_TEXT);
    pDC->SelectObject(&m_fontText);
    pDC->SelectObject(&m_penPageRule);
    pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    pDC->SetBkMode(TRANSPARENT);

    m_nKnownLineCount = m_fileViewed.GetNumberOfLines();
    const LONG oldCount = m_nKnownLineCount;
    const BOOL oldRead = m_fileViewed.GetEntireFileRead();
    const LONG oldWidest = m_nWidestLine;
    CRect band(0, 0, m_rcClient.right, m_nLineHeight);
    // Limits how much of a long line goes to DrawText: a client 800 pixels wide with 8-pixel
    // characters gives at most 110.
    const LONG longest = m_rcClient.right / m_nCharWidth + 10;
    bool pageBreakPending = false;
    try {
        // Starts one line above the top, because a form feed at that line's end puts a page rule
        // over the first visible row. That line is examined but not drawn.
        for (LONG n = std::max<LONG>(m_nTopLine - 1, 0);; ++n) {
            LONG length = 0;
            LPCWSTR text = m_fileViewed.ReadLine(n, length);
            if (text == nullptr) {
                // Running out of lines in a file not yet declared complete tells the parent to
                // look for more.
                if (!GetFileIsComplete()) Notify(0);
                break;
            }
            LONG first = m_nLeftColumn;
            if ((length > 0 && text[0] == kFormFeed) || pageBreakPending) {
                if (n >= m_nTopLine) {
                    pDC->MoveTo(band.left, band.top + 1);
                    pDC->LineTo(m_rcClient.right, band.top + 1);
                }
                pageBreakPending = false;
                first = std::max<LONG>(m_nLeftColumn, 1);
            } else if (length >= 2 && EndsWithFormFeed(text, length)) {
                // The break belongs after this line, so the rule waits for the next one, and the
                // form feed is dropped from the drawn text: a line of 6 characters ending in one
                // is drawn as 5. If no next line exists yet, no rule appears.
                pageBreakPending = true;
                --length;
            }
            // Leaves before the band moves, so the first visible line still gets the topmost row.
            if (n < m_nTopLine) continue;
            // Moves the text below the rule's gap; the same 3 pixels are taken back before
            // stepping to the next row.
            band.top += 3;
            band.bottom += 3;
            const RECT visible = band;
            if (pDC->RectVisible(&visible)) {
                // Zero or negative when the line ends left of the first visible column; such a
                // line draws nothing left to right.
                const LONG count = std::min(length - first, longest);
                // Right to left, a line is placed by where it ends, not cut at the left column, so
                // a line shorter than the longest is drawn too.
                if (m_bRTL && m_bCellByCell) {
                    DrawCellByCellRTL(pDC, band, text, n, first, length);
                } else if (count > 0) {
                    if (first > 0 && IsFirstByte(text, first)) {
                        // The column cuts a surrogate pair: its low half shows as a blank.
                        std::u16string copy(text + first, static_cast<std::size_t>(count));
                        copy[0] = u' ';
                        RECT r = band;
                        pDC->DrawText(copy.c_str(), count, &r, m_nTextFormat);
                    } else if (m_bCellByCell) {
                        if (m_bRTL) DrawCellByCellRTL(pDC, band, text, n, first, length);
                        else DrawCellByCellLTR(pDC, band, text, n, first, length);
                    } else {
                        RECT r = band;
                        pDC->DrawText(text + first, count, &r, m_nTextFormat);
                    }
                }
            }
            m_nWidestLine = std::max(m_nWidestLine, length);
            band.top -= 3;
            band.bottom -= 3;
            band.top += m_nLineHeight;
            band.bottom += m_nLineHeight;
            // Tested after the step, so a row cut by the bottom edge has been drawn.
            if (band.top > m_rcClient.bottom) break;
        }
    } catch (CException* e) {
        // Both paths leave the window blank. When errors are not absorbed, the context and scroll
        // bars are put right before the same exception goes on, and its final catcher must delete
        // it; otherwise it is deleted here and the paint ends normally.
        EnterErrorState();
        if (!m_bAbsorbDrawingErrors) {
            pDC->RestoreDC(saved);
            SetVertScrollProps();
            SetHorzScrollProps();
            throw;
        }
        e->Delete();
    }
    // Comes last, since the selection is combined with the pixels already there, text included.
    if (m_bSelectionShown) {
        if (m_bRTL) DrawXOR_BiDi(pDC);
        else DrawXOR(pDC);
    }
    // Also takes m_fontText and the pen out of the context, so SetFont can delete the font later.
    pDC->RestoreDC(saved);
    FinishCounts(oldCount, oldRead, oldWidest);
}

// Whole rows only: 610 pixels at 16 per row give 38.
int CFileWnd::Rows() const { return m_rcClient.Height() / m_nLineHeight; }

int CFileWnd::Columns() const { return m_rcClient.Width() / m_nCharWidth; }

void CFileWnd::SetVertScrollProps() {
    if (!m_fileViewed.IsOpen()) return;
    // Twice the lines known while the end is not, so the thumb does not reach the bottom early.
    const LONG total = m_fileViewed.GetNumberOfLines() * (m_fileViewed.GetEntireFileRead() ? 1 : 2);
    const int page = Rows();
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nPage = static_cast<UINT>(page);
    if (total > 32767) {
        si.nMax = 32767 + page - 1;
        si.nPos = static_cast<int>(static_cast<double>(m_nTopLine) / total * 32767.0);
    } else {
        // The page is added so the last line can be scrolled to the top row. With 100 lines and a
        // page of 20, nMax is 118 and the furthest position is 118 - 20 + 1 = 99, the last line's
        // index.
        si.nMax = total - 1 + page - 1;
        si.nPos = m_nTopLine;
    }
    SetScrollInfo(SB_VERT, &si, TRUE);
}

// Same arithmetic as the vertical bar, in characters and for the widest line seen so far. It also
// sets m_nExtent, the column where right-to-left lines start: 80 characters widest and 100 columns
// give 179.
void CFileWnd::SetHorzScrollProps() {
    const int columns = Columns();
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = m_nWidestLine - 1 + columns - 1;
    si.nPage = static_cast<UINT>(columns);
    si.nPos = m_nLeftColumn;
    SetScrollInfo(SB_HORZ, &si, TRUE);
    m_nExtent = m_nWidestLine - 1 + columns;
}

// Tells whether the current scroll gesture has lasted long enough to move 5 units at a time. The
// first call starts the clock and SB_ENDSCROLL or CloseFile resets it to 0, which is why a tick of
// 0 is raised to 1. The wait follows the keyboard delay setting: 0 gives 250 ms and 2 gives 750
// ms.
bool CFileWnd::Accelerated() {
    // The tick count is the message loop's clock, so a gesture's pace is the same in tests.
    const auto tick = static_cast<DWORD>(std::max<std::int64_t>(1, forms::MessageLoop::Get().Now()));
    if (m_dwScrollStartTick == 0) m_dwScrollStartTick = tick;
    int delay = 2;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0)) delay = 2;
    return tick - m_dwScrollStartTick >= static_cast<DWORD>((delay * 5 + 5) * 50);
}

void CFileWnd::OnVScroll(UINT nSBCode, UINT nPos, CWnd*) {
    if (!m_fileViewed.IsOpen()) return;
    const bool fast = Accelerated();
    const LONG rows = Rows();
    LONG target = m_nTopLine;
    // Reverses SetVertScrollProps, so both must use the same total and the same limit of 32767;
    // the factor is 1/32767. The result is cut to the last known line, as the thumb can point into
    // the doubled part of the range.
    auto thumbLine = [&] {
        const LONG total = m_fileViewed.GetNumberOfLines() * (m_fileViewed.GetEntireFileRead() ? 1 : 2);
        LONG line = total > 32767 ? static_cast<LONG>(nPos * 3.051850947599719e-5 * total) : static_cast<LONG>(nPos);
        return std::min(line, m_nKnownLineCount - 1);
    };
    switch (nSBCode) {
    case SB_LINEUP: target = m_nTopLine - (fast ? 5 : 1); break;
    case SB_LINEDOWN: target = m_nTopLine + (fast ? 5 : 1); break;
    case SB_PAGEUP: target = std::max<LONG>(std::min<LONG>(m_nTopLine - rows + 1, m_nTopLine - 1), 0); break;
    case SB_PAGEDOWN: target = std::max<LONG>(m_nTopLine + rows - 1, m_nTopLine + 1); break;
    case SB_THUMBPOSITION: target = thumbLine(); break;
    case SB_THUMBTRACK:
        // Dragging the thumb scrolls live only while Shift is held; otherwise the view moves when
        // the thumb is released.
        if (GetKeyState(VK_SHIFT) & 0x8000) target = thumbLine();
        else return;
        break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM:
        // The end is known only after the whole file is read, so this can take time on a long
        // file. If more is still to be written, the parent is told with code 1.
        m_fileViewed.ReadEntireFile();
        m_nKnownLineCount = m_fileViewed.GetNumberOfLines();
        if (!GetFileIsComplete()) Notify(1);
        target = m_nKnownLineCount - 1;
        break;
    case SB_ENDSCROLL: m_dwScrollStartTick = 0; return;
    default: return;
    }
    DoVScroll(target);
}

void CFileWnd::OnHScroll(UINT nSBCode, UINT nPos, CWnd*) {
    if (!m_fileViewed.IsOpen()) return;
    const bool fast = Accelerated();
    const LONG columns = Columns();
    LONG target = m_nLeftColumn;
    switch (nSBCode) {
    case SB_LINELEFT: target = m_nLeftColumn - (fast ? 5 : 1); break;
    case SB_LINERIGHT: target = m_nLeftColumn + (fast ? 5 : 1); break;
    case SB_PAGELEFT: target = std::max<LONG>(std::min<LONG>(m_nLeftColumn - columns + 1, m_nLeftColumn - 1), 0); break;
    case SB_PAGERIGHT: target = std::max<LONG>(m_nLeftColumn + columns - 1, m_nLeftColumn + 1); break;
    case SB_THUMBPOSITION: target = static_cast<LONG>(nPos); break;
    case SB_THUMBTRACK:
        if (GetKeyState(VK_SHIFT) & 0x8000) target = static_cast<LONG>(nPos);
        else return;
        break;
    case SB_LEFT: target = 0; break;
    // The widest line read so far, which may be shorter than the file's longest.
    case SB_RIGHT: target = m_nWidestLine - 1; break;
    case SB_ENDSCROLL: m_dwScrollStartTick = 0; return;
    default: return;
    }
    if (m_bRTL) DoHScrollBiDi(target);
    else DoHScroll(target);
}

// Cuts the target to the known lines, then moves the pixels still valid and repaints the rest; a
// jump of a full client height or more repaints everything. m_nTopLine must change before
// SetVertScrollProps, which reads it.
void CFileWnd::DoVScroll(LONG nLine) {
    if (nLine < 0 || m_nKnownLineCount == 0) nLine = 0;
    else if (nLine >= m_nKnownLineCount) nLine = m_nKnownLineCount - 1;
    if (nLine == m_nTopLine) return;
    const LONG delta = (m_nTopLine - nLine) * m_nLineHeight;
    const LONG height = m_rcClient.Height();
    const LONG distance = delta < 0 ? -delta : delta;
    if (distance < height) {
        if (delta < 0) {
            const RECT area{0, distance, m_rcClient.right, height};
            ScrollWindow(0, -distance, &area);
            m_nTopLine = nLine;
            SetVertScrollProps();
            const RECT exposed{0, height - distance - m_nLineHeight, m_rcClient.right, height};
            InvalidateRect(&exposed, TRUE);
        } else {
            const RECT area{0, 0, m_rcClient.right, height - distance};
            ScrollWindow(0, distance, &area);
            m_nTopLine = nLine;
            SetVertScrollProps();
            const RECT exposed{0, 0, m_rcClient.right, distance + m_nLineHeight};
            InvalidateRect(&exposed, TRUE);
        }
        return;
    }
    m_nTopLine = nLine;
    SetVertScrollProps();
    Invalidate(TRUE);
}

// The left-to-right counterpart of DoVScroll; the range is unchanged by a move, so setting the
// thumb position is enough.
void CFileWnd::DoHScroll(LONG nCol) {
    nCol = std::clamp<LONG>(nCol, 0, std::max<LONG>(0, m_nWidestLine - 1));
    if (nCol == m_nLeftColumn) return;
    const LONG delta = (m_nLeftColumn - nCol) * m_nCharWidth;
    const LONG width = m_rcClient.Width();
    const LONG distance = delta < 0 ? -delta : delta;
    if (distance < width) {
        if (delta < 0) {
            const RECT area{distance, 0, width, m_rcClient.bottom};
            ScrollWindow(-distance, 0, &area);
            m_nLeftColumn = nCol;
            SetScrollPos(SB_HORZ, m_nLeftColumn, TRUE);
            const RECT right{width - m_nCharWidth - distance, 0, width, m_rcClient.bottom};
            // The first two columns are repainted as well, because the new left edge may cut a
            // surrogate pair, whose remaining half OnDraw shows as a blank.
            const RECT left{0, 0, 2 * m_nCharWidth, m_rcClient.bottom};
            InvalidateRect(&right, TRUE);
            InvalidateRect(&left, TRUE);
        } else {
            const RECT area{m_nCharWidth, 0, width - distance, m_rcClient.bottom};
            ScrollWindow(distance, 0, &area);
            m_nLeftColumn = nCol;
            SetScrollPos(SB_HORZ, m_nLeftColumn, TRUE);
            const RECT left{0, 0, distance + 2 * m_nCharWidth, m_rcClient.bottom};
            InvalidateRect(&left, TRUE);
        }
        return;
    }
    m_nLeftColumn = nCol;
    SetScrollPos(SB_HORZ, m_nLeftColumn, TRUE);
    Invalidate(TRUE);
}

BOOL CFileWnd::OnMouseWheel(UINT, short zDelta, CPoint) {
    // Uses just the sign of the delta, so a message moves 3 lines however large its delta is.
    DoVScroll(zDelta > 0 ? m_nTopLine - 3 : m_nTopLine + 3);
    return static_cast<BOOL>(Default());
}

// Goes to the default procedure and not to OnMouseWheel, so this path does not itself move lines.
LRESULT CFileWnd::OnRegisteredMouseWheel(WPARAM wParam, LPARAM lParam) { return DefWindowProc(WM_MOUSEWHEEL, wParam, lParam); }

void CFileWnd::OnKeyDown(UINT nChar, UINT, UINT) {
    if (nChar == VK_ESCAPE) {
        // Posts the menu's own command, so Escape and the Clear item end in the same handler.
        PostMessage(WM_COMMAND, ID_EDIT_CLEAR, 0);
        return;
    }
    Default();
}

// WM_CONTEXTMENU gives screen coordinates and TrackPopupMenu expects them, so nothing is
// converted. This window is the owner, which brings the chosen command to its message map.
void CFileWnd::OnContextMenu(CWnd*, CPoint point) { m_menuContext.TrackPopupMenu(TPM_CENTERALIGN, point.x, point.y, this); }

// In pixels and for what has been read so far, so the size can grow as the viewer scrolls.
void CFileWnd::GetTotalSize(LONG& cx, LONG& cy) const {
    cx = m_nWidestLine * m_nCharWidth;
    cy = m_nKnownLineCount * m_nLineHeight;
}

void CFileWnd::GetLineRect(CRect& rect, LONG nLine) const {
    rect.left = 0;
    rect.top = (nLine - m_nTopLine) * m_nLineHeight;
    rect.right = m_rcClient.right;
    rect.bottom = rect.top + m_nLineHeight - 1;
}

// Counts from the left edge, the left-to-right placing: with left column 5 and 8-pixel characters,
// column 7 spans 16 to 23.
void CFileWnd::GetColRect(CRect& rect, LONG nCol) const {
    rect.left = (nCol - m_nLeftColumn) * m_nCharWidth;
    rect.top = 0;
    rect.right = rect.left + m_nCharWidth - 1;
    rect.bottom = m_rcClient.bottom;
}
