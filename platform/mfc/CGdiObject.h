// The framework's drawing wrappers: CGdiObject and its pens, brushes, fonts and bitmaps; CDC and the
// paint and client contexts of a window.
//
// Stands in for the framework's thin classes over the GDI (platform/gdi/gdi.h): each object owns
// its handle and deletes it when destroyed (a stock object is never deleted). State: per object;
// one thread. Differences from Windows: no temporary-object maps (FromHandle is not offered).
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/CObject.h"

class CWnd;

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)

public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // Deletes the handle (unless it is a stock object); FALSE when there was none.
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();

protected:
    bool m_bStock = false;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)

public:
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)

public:
    BOOL CreateSolidBrush(COLORREF crColor);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)

public:
    BOOL CreateFontIndirect(const LOGFONTW* lpLogFont);
    int GetLogFont(LOGFONTW* pLogFont) const;
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)

public:
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)

public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    BOOL Attach(HDC hDC);
    HDC Detach();

    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    // Returns the object that was selected (null on failure); the caller selects it back.
    HGDIOBJ SelectObject(CGdiObject* pObject) { return ::SelectObject(m_hDC, pObject != nullptr ? pObject->m_hObject : nullptr); }
    HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
    HGDIOBJ SelectStockObject(int nIndex) { return ::SelectObject(m_hDC, ::GetStockObject(nIndex)); }
    int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    BOOL GetTextMetrics(TEXTMETRICW* lpMetrics) const { return ::GetTextMetricsW(m_hDC, lpMetrics); }
    POINT MoveTo(int x, int y);
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT lpRect) { return ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    int DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) { return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat); }
    BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }

    // The attribute context answers questions about the device (the output context when unset);
    // a printing context is marked by the print loop.
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;
    void SetAttribDC(HDC hDC) { m_hAttribDC = hDC; }
    HDC GetAttribDC() const { return m_hAttribDC != nullptr ? m_hAttribDC : m_hDC; }
    BOOL IsPrinting() const { return m_bPrinting; }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(GetAttribDC(), nIndex); }
    POINT SetWindowOrg(int x, int y);
    SIZE SetWindowExt(int cx, int cy);
    POINT GetWindowOrg() const;
    SIZE GetWindowExt() const;

protected:
    bool m_bOwned = false;  // made by CreateCompatibleDC: DeleteDC on destruction
};

// BeginPaint and EndPaint of a window around the object's life.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)

public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    CWnd* m_pWnd;
};

// GetDC and ReleaseDC of a window around the object's life.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)

public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    CWnd* m_pWnd;
};
