// The stock objects, device capabilities and logical-font record of the graphics device interface,
// as far as programs ask for the system's user-interface font and the screen's resolution.
//
// Stands in for GetStockObject, GetObjectA (fonts), GetDC/ReleaseDC, GetDeviceCaps and MulDiv.
// State is per process: the stock fonts and the screen's logical pixels per inch, settable for
// tests through vyk::gdi (the defaults: DEFAULT_GUI_FONT and SYSTEM_FONT "MS Shell Dlg" of height
// -11, DEFAULT_CHARSET, 96 pixels per inch). Safe across threads. Deliberate differences: nothing is
// drawn; a device context only answers GetDeviceCaps for the screen.
#pragma once

#include "platform/win32/types.h"

#include <optional>

using HGDIOBJ = void*;
using HFONT = HGDIOBJ;
using HDC = void*;

#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define LF_FACESIZE 32
#define DEFAULT_CHARSET 1

struct LOGFONTA {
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
    CHAR lfFaceName[LF_FACESIZE];
};

// The stock font's handle; NULL for an index this stand-in has no object for, or a font removed.
HGDIOBJ GetStockObject(int i);
// For a font handle: copies min(c, sizeof(LOGFONTA)) bytes of its record into pv and returns the
// bytes copied; pv NULL returns the record's size. 0 for anything that is not a font.
int GetObjectA(HGDIOBJ h, int c, LPVOID pv);
// A device context of the screen (hWnd NULL) or of a window; release it with ReleaseDC.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// LOGPIXELSX/LOGPIXELSY of the screen; 0 for other indexes or an unknown context.
int GetDeviceCaps(HDC hdc, int index);
// nNumber * nNumerator / nDenominator rounded to the nearest whole number (halves away from zero);
// -1 when the denominator is 0 or the result does not fit.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

namespace vyk::gdi {

// Replaces a stock font's record (SYSTEM_FONT or DEFAULT_GUI_FONT); nullopt removes the object.
void SetStockFont(int index, std::optional<LOGFONTA> font);
void SetLogPixels(int perInch);
// The default record for the stock fonts.
LOGFONTA DefaultFont();
// Back to the defaults.
void ResetAll();
// The number of device contexts handed out and not yet released.
int OpenDeviceContexts();

} // namespace vyk::gdi
