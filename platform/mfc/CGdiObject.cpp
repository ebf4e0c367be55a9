// The drawing wrappers: ownership of GDI handles, and the paint and client contexts of a window.
#include "platform/mfc/CGdiObject.h"

#include "platform/mfc/CWnd.h"

// The wrappers tie GDI handles to C++ objects. Pens, brushes, fonts and bitmaps pass a newly
// created handle to Attach, and the base destructor deletes it unless it is marked as stock. A
// device context is deleted on destruction only if CreateCompatibleDC made it, while the paint and
// client contexts borrow theirs from a window and hand it back.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    HGDIOBJ h = m_hObject;
    // Cleared before the deletion, so a second call finds nothing and returns FALSE.
    m_hObject = nullptr;
    if (m_bStock) {
        m_bStock = false;
        return TRUE;
    }
    return ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    HGDIOBJ h = ::GetStockObject(nIndex);
    if (h == nullptr) return FALSE;
    // The old object goes only once the stock handle is known to be good, so a failed lookup
    // leaves the wrapper as it was. This call also resets m_bStock, so the flag is set after it.
    DeleteObject();
    m_hObject = h;
    m_bStock = true;
    return TRUE;
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    // A held handle is never replaced: call DeleteObject or Detach first, also before the Create
    // methods that end here.
    if (hObject == nullptr || m_hObject != nullptr) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    // Without this reset, a handle attached later would be taken for stock and never deleted.
    m_bStock = false;
    return h;
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    HPEN h = ::CreatePen(nPenStyle, nWidth, crColor);
    return h != nullptr && Attach(h);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    HBRUSH h = ::CreateSolidBrush(crColor);
    return h != nullptr && Attach(h);
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont) {
    HFONT h = ::CreateFontIndirectW(lpLogFont);
    return h != nullptr && Attach(h);
}

int CFont::GetLogFont(LOGFONTW* pLogFont) const { return ::GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    HBITMAP h = ::CreateCompatibleBitmap(pDC != nullptr ? pDC->m_hDC : nullptr, nWidth, nHeight);
    return h != nullptr && Attach(h);
}

CDC::~CDC() {
    // A context taken over with Attach leaves m_bOwned false, so it outlives this object unless
    // DeleteDC is called.
    if (m_bOwned) DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    HDC h = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    if (h == nullptr) return FALSE;
    m_hDC = h;
    m_bOwned = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) return FALSE;
    // Detach clears the handle and m_bOwned first, so the destructor cannot delete the same
    // context again.
    HDC h = Detach();
    return ::DeleteDC(h);
}

BOOL CDC::Attach(HDC hDC) {
    if (hDC == nullptr || m_hDC != nullptr) return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    m_bOwned = false;
    return h;
}

POINT CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    HBRUSH brush = ::CreateSolidBrush(clr);
    ::FillRect(m_hDC, lpRect, brush);
    ::DeleteObject(brush);
}

POINT CDC::SetWindowOrg(int x, int y) {
    POINT old{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

SIZE CDC::SetWindowExt(int cx, int cy) {
    SIZE old{0, 0};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}

// The system has no getters here: set to the same value and read back what was there.
POINT CDC::GetWindowOrg() const {
    // With an origin of (10, 20), the first call sets (0, 0) and stores (10, 20) in p, and the
    // second puts it back. This works on the attribute context, whereas SetWindowOrg changes
    // m_hDC.
    POINT p{0, 0};
    ::SetWindowOrgEx(GetAttribDC(), 0, 0, &p);
    ::SetWindowOrgEx(GetAttribDC(), p.x, p.y, nullptr);
    return p;
}

SIZE CDC::GetWindowExt() const {
    // Same exchange as GetWindowOrg, but with 1 as the passing value, since the mapping divides by
    // the window extent.
    SIZE s{1, 1};
    ::SetWindowExtEx(GetAttribDC(), 1, 1, &s);
    ::SetWindowExtEx(GetAttribDC(), s.cx, s.cy, nullptr);
    return s;
}

// The window must not be null and must outlive this object, because the destructor calls it again
// with the same m_ps.
CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) { m_hDC = pWnd->BeginPaint(&m_ps); }

CPaintDC::~CPaintDC() {
    m_pWnd->EndPaint(&m_ps);
    m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd) { m_hDC = pWnd->GetDC(); }

CClientDC::~CClientDC() {
    // The handle is needed for the release, so it is cleared only afterwards.
    m_pWnd->ReleaseDC(m_hDC);
    m_hDC = nullptr;
}
