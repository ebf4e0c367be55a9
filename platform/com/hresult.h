// HRESULT codes, GUIDs and the exception information a dispatch server fills on failure.
//
// Stands in for the SDK's COM error and GUID headers. Values are those Windows uses, so code that
// compares or logs them sees the same numbers. Header only; no state. Deliberate difference:
// EXCEPINFO carries UTF-8 std::string texts instead of BSTRs, so nobody frees them by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

using SCODE = std::int32_t;

constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }

#define S_OK ((HRESULT)0L)
#define S_FALSE ((HRESULT)1L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define FACILITY_WIN32 7
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4

#define E_NOTIMPL MakeHresult(0x80004001u)
#define E_NOINTERFACE MakeHresult(0x80004002u)
#define E_POINTER MakeHresult(0x80004003u)
#define E_ABORT MakeHresult(0x80004004u)
#define E_FAIL MakeHresult(0x80004005u)
#define E_UNEXPECTED MakeHresult(0x8000FFFFu)
#define E_ACCESSDENIED MakeHresult(0x80070005u)
#define E_HANDLE MakeHresult(0x80070006u)
#define E_OUTOFMEMORY MakeHresult(0x8007000Eu)
#define E_INVALIDARG MakeHresult(0x80070057u)

#define DISP_E_UNKNOWNINTERFACE MakeHresult(0x80020001u)
#define DISP_E_MEMBERNOTFOUND MakeHresult(0x80020003u)
#define DISP_E_PARAMNOTFOUND MakeHresult(0x80020004u)
#define DISP_E_TYPEMISMATCH MakeHresult(0x80020005u)
#define DISP_E_UNKNOWNNAME MakeHresult(0x80020006u)
#define DISP_E_NONAMEDARGS MakeHresult(0x80020007u)
#define DISP_E_BADVARTYPE MakeHresult(0x80020008u)
#define DISP_E_EXCEPTION MakeHresult(0x80020009u)
#define DISP_E_OVERFLOW MakeHresult(0x8002000Au)
#define DISP_E_BADINDEX MakeHresult(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED MakeHresult(0x8002000Du)
#define DISP_E_BADPARAMCOUNT MakeHresult(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL MakeHresult(0x8002000Fu)
#define DISP_E_NOTACOLLECTION MakeHresult(0x80020011u)
#define DISP_E_DIVBYZERO MakeHresult(0x80020012u)

#define REGDB_E_READREGDB MakeHresult(0x80040150u)
#define REGDB_E_WRITEREGDB MakeHresult(0x80040151u)
#define REGDB_E_CLASSNOTREG MakeHresult(0x80040154u)
#define CLASS_E_NOAGGREGATION MakeHresult(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE MakeHresult(0x80040111u)
#define CONNECT_E_NOCONNECTION MakeHresult(0x80040200u)
#define CONNECT_E_ADVISELIMIT MakeHresult(0x80040201u)
#define CONNECT_E_CANNOTCONNECT MakeHresult(0x80040202u)
#define SELFREG_E_TYPELIB MakeHresult(0x80040200u)
#define SELFREG_E_CLASS MakeHresult(0x80040201u)
#define MK_E_UNAVAILABLE MakeHresult(0x800401E3u)
#define MK_E_SYNTAX MakeHresult(0x800401E4u)
#define CO_E_CLASSSTRING MakeHresult(0x800401F3u)
#define CO_E_APPNOTFOUND MakeHresult(0x800401F5u)
#define CO_E_DLLNOTFOUND MakeHresult(0x800401F8u)
#define CO_E_ERRORINDLL MakeHresult(0x800401F9u)
#define CO_E_SERVER_EXEC_FAILURE MakeHresult(0x80080005u)

constexpr HRESULT HRESULT_FROM_WIN32(long code) {
    return code <= 0 ? static_cast<HRESULT>(code)
                     : static_cast<HRESULT>((static_cast<std::uint32_t>(code) & 0xFFFFu) | (FACILITY_WIN32 << 16) |
                                            0x80000000u);
}

// A 128-bit class or interface identifier.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
    friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;
using REFCLSID = const CLSID&;
using REFIID = const IID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{};
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" <-> GUID. The parser accepts either case and the form
// without braces; it returns CO_E_CLASSSTRING for anything else and leaves *pclsid untouched then.
HRESULT CLSIDFromString(std::string_view lpsz, CLSID* pclsid);
std::string StringFromGUID(REFGUID guid);

// What a server reports about a failed call; it becomes Visual Basic's Err on the caller's side.
// scode is the HRESULT; wCode, when not zero, is a Visual Basic error number and wins over scode.
struct EXCEPINFO {
    WORD wCode = 0;
    std::string bstrSource;
    std::string bstrDescription;
    std::string bstrHelpFile;
    DWORD dwHelpContext = 0;
    SCODE scode = 0;
};

// A new random identifier (version 4 layout); E_FAIL only when the system gives no randomness.
HRESULT CoCreateGuid(GUID* pguid);
