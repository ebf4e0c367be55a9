// CFileWnd, the file viewer window: a child window that shows a UTF-16 text file, typically a
// report another program is still writing, one line per row in a fixed-pitch font, with scroll
// bars, form-feed page rules, line and block selection copied to the clipboard, a context menu, a
// right-to-left layout and cells drawn from a column width file.
//
// Hosts construct it (or create it through its run-time class), Create it in a parent, OpenFile,
// then ReopenFile and SetFileIsComplete while the file grows, answer its notifications (WM_COMMAND
// to the parent: code 0 when painting reached the end of the lines written so far, code 1 when the
// person asked for the end while the file is not complete), and CloseFile. Lines are read lazily
// through a 50-line cache (CLineFile.h): painting reads only the rows it shows. A read failure
// while painting blanks the window until CloseFile. Widths from the column width file are outside
// input: negative or unreadable widths count as 0 and every cell is cut to its line. Window thread
// only. The menu texts are the host's string resources 33466 to 33468.
#pragma once

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"
#include "support/kvview/CLineFile.h"

class CFileWnd : public CWnd {
    DECLARE_DYNAMIC(CFileWnd)

public:
    // The class factory's object absorbs drawing errors.
    static CObject* CreateObject();

    explicit CFileWnd(BOOL bAbsorbDrawingErrors);
    ~CFileWnd() override;

    BOOL Create(LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    BOOL OpenFile(LPCWSTR lpszPath, LPCWSTR lpszColumnWidthPath);
    BOOL ReopenFile(LPCWSTR lpszPath, LPCWSTR lpszColumnWidthPath);
    void CloseFile();
    BOOL IsFileOpen() const { return m_fileViewed.IsOpen(); }
    BOOL GetFileIsComplete() const { return m_fileViewed.GetEntireFileWritten(); }
    void SetFileIsComplete(BOOL bComplete) { m_fileViewed.SetEntireFileWritten(bComplete); }

    BOOL SetFont(const LOGFONTW* pLogFont);
    void SetupFont();
    void OnDraw(CDC* pDC);
    void GetTotalSize(LONG& cx, LONG& cy) const;
    void GetLineRect(CRect& rect, LONG nLine) const;
    void GetColRect(CRect& rect, LONG nCol) const;
    void SetVertScrollProps();
    void SetHorzScrollProps();
    void DoVScroll(LONG nLine);
    void DoHScroll(LONG nCol);
    void DoHScrollBiDi(LONG nCol);

    // Selection and clipboard.
    int SetSelection(int nMode, const CRect& rect);
    void ClearSelection() { SetSelection(0, CRect(0, 0, 0, 0)); }
    void ShowSelection(bool bShow);
    int GetSelectMode() const;
    int GetFirstSelectedLine() const { return m_nFirstSelLine; }
    int GetLastSelectedLine() const { return m_nLastSelLine; }
    int GetFirstSelectedCol() const { return m_nFirstSelCol; }
    int GetLastSelectedCol() const { return m_nLastSelCol; }
    void DrawXOR(CDC* pDC);
    void SyncMenu();
    BOOL CopySelectionToClipboard();

    // Message handlers (WindowProc routes the messages to them).
    int OnCreate(CREATESTRUCT* lpCreateStruct);
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnContextMenu(CWnd* pWnd, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    void OnEditCopy();
    void OnEditClear();
    void OnEditSelectAll();
    void OnInputLangChange(WPARAM wCharSet, LPARAM lLocale);
    LRESULT OnRegisteredMouseWheel(WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

    // The state a host and tests read.
    LONG GetTopLine() const { return m_nTopLine; }
    LONG GetLeftColumn() const { return m_nLeftColumn; }
    LONG GetKnownLineCount() const { return m_nKnownLineCount; }
    LONG GetWidestLine() const { return m_nWidestLine; }
    int GetLineHeight() const { return m_nLineHeight; }
    int GetCharWidth() const { return m_nCharWidth; }
    BOOL GetErrorState() const { return m_bErrorState; }
    bool IsRightToLeft() const { return m_bRTL; }
    bool IsCellByCell() const { return m_bCellByCell; }
    LONG GetRightToLeftWidth() const { return m_nRTLWidth; }
    const CMenu& GetContextMenu() const { return m_menuContext; }
    // The auto-scroll timer's id.
    static constexpr UINT_PTR kAutoScrollTimer = 48858;

protected:
    BOOL CopySelectionToClipboard_BiDi() { return CopySelectionToClipboard(); }
    BOOL IsFirstByte(LPCWSTR lpszText, LONG n) const;
    BOOL IsLastByte(LPCWSTR lpszText, LONG n) const { return n == 0 ? FALSE : IsFirstByte(lpszText, n); }
    void DrawCellByCellRTL(CDC* pDC, const CRect& band, LPCWSTR lpszText, LONG nLine, LONG nFirstCol, LONG nLength);
    void DrawCellByCellLTR(CDC* pDC, const CRect& band, LPCWSTR lpszText, LONG nLine, LONG nFirstCol, LONG nLength);
    void ScrollReDraw(CDC* pDC);
    void DrawXOR_BiDi(CDC* pDC);
    int GetRightCellBorder(LONG nLine, LONG nCol);
    int GetLeftCellBorder(LONG nLine, LONG nCol);
    int GetIndexNumCols(LONG nLine);
    int GetIndexWidthCol(LONG nLine, int nCol);
    int GetIndexShiftCol(LONG nLine, int nCol);

private:
    void Notify(WORD nCode);
    void EnterErrorState();
    void ChooseLayout();
    void FinishCounts(LONG nOldCount, BOOL bOldRead, LONG nOldWidest);
    int Rows() const;
    int Columns() const;
    bool Accelerated();
    void MouseToText(CPoint point, LONG& nCol, LONG& nLine) const;
    // The lengths of the column width line's items; empty when the line is not there.
    std::vector<int> CellWidths(LONG nLine);
    // The borders (e - shift, e - shift - width) of the first cell whose left border is left of
    // nCol; false when the line has no such cell.
    bool CellBorders(LONG nLine, LONG nCol, int& left, int& right);
    void PaintRightToLeft(CPaintDC& dc);

    CRect m_rcClient;
    DWORD m_dwScrollStartTick = 0;
    CFont m_fontText;
    CPen m_penPageRule;
    int m_nLineHeight = 16;
    int m_nCharWidth = 8;
    LONG m_nKnownLineCount = 0;
    LONG m_nWidestLine = 1;
    LONG m_nLeftColumn = 0;
    LONG m_nTopLine = 0;
    BOOL m_bErrorState = FALSE;
    BOOL m_bAbsorbDrawingErrors;
    CBufferedLineFile m_fileViewed;
    CBufferedLineFile m_fileColumnWidths;
    COLORREF m_crHighlight = 0;
    CBrush m_brushSelection;
    CPen m_penSelection;
    int m_nSelectMode = 0;
    bool m_bSelecting = false;
    LONG m_nFirstSelLine = 0;
    LONG m_nLastSelLine = 0;
    LONG m_nFirstSelCol = 0;
    LONG m_nLastSelCol = 0;
    CRect m_rcAnchorEnd;
    int m_nHorzAutoScroll = 0;
    int m_nVertAutoScroll = 0;
    bool m_bAutoScrollTimer = false;
    bool m_bSelectionShown = false;
    CMenu m_menuContext;
    bool m_bRTL = false;
    bool m_bCellByCell = false;
    LONG m_nRTLWidth = 0;
    bool m_bPaintingIntoMemory = false;
    LONG m_nPrevExtent = 0;
    LONG m_nExtent = 0;
    bool m_bColumnWidthsAvailable = false;
    UINT m_nTextFormat = 0x920;
};
