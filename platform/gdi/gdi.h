// The graphics device interface: device contexts, pens, brushes, fonts, bitmaps, regions, text
// measurement, the system colours and the Win32 calls that draw.
//
// Stands in for the Windows GDI as the system's windows and the chart server draw. Nothing reaches
// a screen: every drawing call is recorded, in device pixels, into the drawing of its target (a
// window's surface or a memory bitmap), which vyk::gdi writes as SVG text or renders to PNG through
// cairo (drawing.h). Fonts are measured with fixed metrics, so layouts are the same on every machine:
// a font of cell height h has the average and maximum character width (h + 1) / 2 unless the font
// names a width, ANSI_FIXED_FONT is 13 by 8 pixels, and every character (a surrogate pair counts as
// one) is that wide. State is per process under one mutex (objects, surfaces, the stock fonts, the
// screen's pixels per inch, failure injection); a device context is used by one thread at a time.
// Deliberate differences: regions and clipping are a union of rectangles, polygons and ellipses,
// whose intersection is exact only for rectangles (other pieces intersect by their bounding boxes);
// recorded drawing is clipped to the clip region's bounding box; raster operations other than
// R2_COPYPEN, R2_NOTXORPEN and R2_XORPEN record as copying.
#pragma once

#include "platform/win32/types.h"

#include <optional>
#include <string>

using HGDIOBJ = void*;
using HFONT = HGDIOBJ;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HRGN = HGDIOBJ;
using HDC = void*;
using COLORREF = DWORD;

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPINT = INT*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Device capabilities.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define TECHNOLOGY 2
#define NUMCOLORS 24
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Fonts.
#define LF_FACESIZE 32
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define HEBREW_CHARSET 177
#define FW_NORMAL 400
#define FW_BOLD 700
#define FIXED_PITCH 1

// One record for both character widths of the face name.
template <typename Char> struct LOGFONTT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    Char lfFaceName[LF_FACESIZE];
};
using LOGFONTA = LOGFONTT<CHAR>;
using LOGFONTW = LOGFONTT<WCHAR>;
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
#define TMPF_TRUETYPE 0x04

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_PATTERN 3

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// Device context settings.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define TRANSPARENT 1
#define OPAQUE 2
#define R2_BLACK 1
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTXORPEN 10
#define R2_COPYPEN 13
#define R2_WHITE 16
#define TA_LEFT 0u
#define TA_UPDATECP 1u
#define TA_RIGHT 2u
#define TA_CENTER 6u
#define TA_TOP 0u
#define TA_BOTTOM 8u
#define TA_BASELINE 24u
#define TA_RTLREADING 256u
#define SRCCOPY 0x00CC0020u

// DrawText formats.
#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u
#define DT_RTLREADING 0x20000u

// Regions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ALTERNATE 1
#define WINDING 2

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22

// What BeginPaint hands a window's painting.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Objects. Create* return NULL when the object cannot be made (or a failure is injected).
HGDIOBJ GetStockObject(int i);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* plpen);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
// A brush repeating a copy of the bitmap's picture from the device origin; NULL for no bitmap.
HBRUSH CreatePatternBrush(HBITMAP hbm);
HFONT CreateFontIndirectA(const LOGFONTA* lplf);
HFONT CreateFontIndirectW(const LOGFONTW* lplf);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// FALSE for a stock object, a handle that is no object, or one selected into a device context.
BOOL DeleteObject(HGDIOBJ ho);
// The object's record (LOGFONTA/LOGPEN/LOGBRUSH; a bitmap gives its width and height as SIZE):
// copies min(c, size) bytes and returns them; pv NULL returns the size; 0 for no object.
int GetObjectA(HGDIOBJ h, int c, LPVOID pv);
// As GetObjectA, with LOGFONTW for fonts.
int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
COLORREF GetSysColor(int nIndex);
// A stock brush of the system colour (never deleted).
HBRUSH GetSysColorBrush(int nIndex);

// Device contexts. GetDC(NULL) is the screen (1024x768 unless vyk::gdi says otherwise); GetDC of a
// window draws on that window's surface (see vyk::gdi::SetWindowSurface), clipped to its client.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// A memory context drawing into the bitmap selected into it (a 1x1 one to start with).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
// Returns the saved state's number (1, 2...); RestoreDC(-1) restores the last one.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);
// Returns the object that was selected; NULL for a bad handle. A region is copied into the clip
// region, and SelectObject then returns the region's kind.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_FONT 6
#define OBJ_BITMAP 7

// Settings: each returns the previous value (0, CLR_INVALID or GDI_ERROR for a bad context).
int SetMapMode(HDC hdc, int iMode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);
BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
BOOL SetTextJustification(HDC hdc, int extra, int count);

// Drawing, in logical units of the context's mapping.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

// Text. DrawTextW: cchText -1 means up to the terminator; returns the text's height (0 on failure);
// DT_CALCRECT only measures, setting the rectangle's right and bottom.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// How many characters fit in nMaxExtent (when lpnFit is given) and each one's end (lpnDx).
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                           LPINT lpnDx, LPSIZE lpSize);

// Glyph outlines and widths, from the outline font the selected font's face and weight choose
// (see vyk::gdi::FontFileFor). GetGlyphOutlineW answers the buffer size needed (cjBuffer 0) or
// written, or GDI_ERROR; GGO_NATIVE writes polygon headers of type TT_POLYGON_TYPE, each followed
// by line and quadratic spline records, in 16.16 fixed device units with y up from the baseline.
#define GGO_METRICS 0
#define GGO_NATIVE 2
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3
struct FIXED {
    WORD fract;
    SHORT value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};
DWORD GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, GLYPHMETRICS* lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                       const MAT2* lpmat2);
BOOL GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, ABC* lpABC);

// Clipping and regions.
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
int OffsetRgn(HRGN hrgn, int x, int y);
int GetRgnBox(HRGN hrgn, LPRECT lprc);
BOOL PtInRegion(HRGN hrgn, int x, int y);
BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
// The region becomes the context's clip region (NULL: no clipping beyond the surface).
int SelectClipRgn(HDC hdc, HRGN hrgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT lprect);
// Whether any part of the rectangle (logical units) lies in the clip region.
BOOL RectVisible(HDC hdc, const RECT* lprect);

// Rectangles.
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
BOOL SetRectEmpty(LPRECT lprc);
BOOL IsRectEmpty(const RECT* lprc);
BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
BOOL OffsetRect(LPRECT lprc, int dx, int dy);
BOOL PtInRect(const RECT* lprc, POINT pt);

// nNumber * nNumerator / nDenominator rounded to the nearest whole number (halves away from zero);
// -1 when the denominator is 0 or the result does not fit.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// Printer escapes: the query, and the path escapes of printers that build clip paths (a path is
// collected from the shapes drawn between BEGIN_PATH and END_PATH instead of painting them;
// CLIP_TO_PATH takes an int mode: 0 saves the clip, 1 restores it, 2 cuts it to the path).
#define QUERYESCSUPPORT 8
#define BEGIN_PATH 4096
#define CLIP_TO_PATH 4097
#define END_PATH 4098
int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

namespace vyk::gdi {

class Drawing;

// Makes a context a printer's (GetDeviceCaps TECHNOLOGY answers DT_RASPRINTER, NUMCOLORS 2),
// one that takes the path escapes when pathEscapes is set.
void SetPrinterContext(HDC hdc, bool pathEscapes);

// Replaces a stock font's record (SYSTEM_FONT or DEFAULT_GUI_FONT); nullopt removes the object.
void SetStockFont(int index, std::optional<LOGFONTA> font);
void SetLogPixels(int perInch);
// The default record for the stock fonts.
LOGFONTA DefaultFont();
// Back to the defaults: stock fonts, pixels per inch, system colours, failure injection.
void ResetAll();
// The number of device contexts handed out by GetDC and not yet released.
int OpenDeviceContexts();

// A system colour from now on (GetSysColor and the colour's stock brush).
void SetSysColor(int index, COLORREF color);

// A brush that shades each figure it fills across the figure's bounds from one colour to the other,
// along angleTenths (tenths of a degree, counter-clockwise; 0 runs left to right). GetObject
// answers it as a solid brush of the first colour.
HBRUSH CreateGradientBrush(COLORREF from, COLORREF to, int angleTenths);

// The calls whose next uses fail, for the callers' failure paths.
enum class Failure { CreateFont, CreateCompatibleDC, CreateCompatibleBitmap, SelectBitmap, BitBlt };
void FailNext(Failure what, int times = 1);

// A window's drawing surface: its client size (GetDC and BeginPaint clip to it) and what has been
// drawn on it. The surface lives until DestroyWindowSurface.
void SetWindowSurface(HWND hWnd, int width, int height);
void DestroyWindowSurface(HWND hWnd);
// What has been drawn on the window since it was made (or cleared); null for no surface.
const Drawing* WindowDrawing(HWND hWnd);
void ClearWindowDrawing(HWND hWnd);
// Scrolls the window's recorded pixels of the rectangle by (dx, dy) (ScrollWindow), so the surface
// shows what a screen would.
void ScrollWindowSurface(HWND hWnd, int dx, int dy, const RECT& area);
// A context on the window's surface with the clip region set to clip (paint contexts).
HDC CreateWindowDC(HWND hWnd, const RECT* clip);
// What a memory context's selected bitmap holds, or a window context's surface; null otherwise.
const Drawing* DrawingOf(HDC hdc);
// The outline font file for a face name and weight: the DejaVu family (Sans, Serif or Mono by the
// name, Bold above 550) in $VYK_FONT_DIR, else in the system's font folder; empty when missing.
std::string FontFileFor(const LOGFONTW& font);

} // namespace vyk::gdi


