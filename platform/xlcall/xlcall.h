// The spreadsheet program's C call interface as an add-in library (XLL) sees it: the value
// structure passed both ways, its type tags and error codes, the return codes of a call, and the
// numbers of the functions and commands the spreadsheet serves.
//
// Stands in for the interface library "xlcall32.dll": an add-in binds it by name at run time
// (LoadLibraryA, see platform/winsock/library.h) and calls `Excel4v`, or `Excel4` with the
// arguments as a variable list. Strings are counted 8-bit texts: the first byte holds the length
// (at most 255), no terminator. A result the spreadsheet allocated carries xlbitXLFree and is
// given back with xlFree. Rows and columns of references count from 0.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

struct XLREF {
    WORD rwFirst;
    WORD rwLast;
    BYTE colFirst;
    BYTE colLast;
};

struct XLMREF {
    WORD count;
    XLREF reftbl[1]; // `count` areas stand here
};

struct XLOPER {
    union {
        double num;
        char* str;
        WORD xbool;
        WORD err;
        short w;
        struct {
            WORD count; // always 1
            XLREF ref;
        } sref;
        struct {
            XLMREF* lpmref;
            DWORD idSheet;
        } mref;
        struct {
            XLOPER* lparray;
            WORD rows;
            WORD columns;
        } array;
    } val;
    WORD xltype;
};
using LPXLOPER = XLOPER*;

inline constexpr WORD xltypeNum = 0x0001;
inline constexpr WORD xltypeStr = 0x0002;
inline constexpr WORD xltypeBool = 0x0004;
inline constexpr WORD xltypeRef = 0x0008;
inline constexpr WORD xltypeErr = 0x0010;
inline constexpr WORD xltypeMulti = 0x0040;
inline constexpr WORD xltypeMissing = 0x0080;
inline constexpr WORD xltypeNil = 0x0100;
inline constexpr WORD xltypeSRef = 0x0400;
inline constexpr WORD xltypeInt = 0x0800;
inline constexpr WORD xlbitXLFree = 0x1000;
inline constexpr WORD xlbitDLLFree = 0x4000;

inline constexpr WORD xlerrNull = 0;
inline constexpr WORD xlerrDiv0 = 7;
inline constexpr WORD xlerrValue = 15;
inline constexpr WORD xlerrRef = 23;
inline constexpr WORD xlerrName = 29;
inline constexpr WORD xlerrNum = 36;
inline constexpr WORD xlerrNA = 42;

inline constexpr int xlretSuccess = 0;
inline constexpr int xlretAbort = 1;
inline constexpr int xlretInvXlfn = 2;
inline constexpr int xlretInvCount = 4;
inline constexpr int xlretInvXloper = 8;
inline constexpr int xlretFailed = 32;

// Functions (by number) and commands (0x8000 set).
inline constexpr int xlcCommand = 0x8000;
inline constexpr int xlfEcho = 87;
inline constexpr int xlfSetName = 88;
inline constexpr int xlfSelection = 95;
inline constexpr int xlfReftext = 146;
inline constexpr int xlfTextref = 147;
inline constexpr int xlfRegister = 149;
inline constexpr int xlfAddCommand = 153;
inline constexpr int xlfDeleteCommand = 159;
inline constexpr int xlfDialogBox = 161;
inline constexpr int xlfGetBar = 182;
inline constexpr int xlfGetWorkspace = 186;
inline constexpr int xlfGetTool = 259;
inline constexpr int xlcSelect = 32877;
inline constexpr int xlcAlert = 32886;
inline constexpr int xlcAddTool = 33045;
inline constexpr int xlcDeleteTool = 33057;
inline constexpr int xlcPasteTool = 33066;

// Special functions.
inline constexpr int xlFree = 0x4000;
inline constexpr int xlCoerce = 0x4002;
inline constexpr int xlSet = 0x4003;
inline constexpr int xlSheetId = 0x4004;
inline constexpr int xlAbort = 0x4006;
inline constexpr int xlGetHwnd = 0x4008;
inline constexpr int xlGetName = 0x4009;
inline constexpr int xlEnableXLMsgs = 0x400A;
inline constexpr int xlDisableXLMsgs = 0x400B;

// The two entries of the interface library, as an add-in finds them with GetProcAddress.
using EXCEL4VPROC = int (*)(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]);
using EXCEL4PROC = int (*)(int xlfn, LPXLOPER operRes, int count, ...);
