// kvbytstr's text services: resource strings by number, printf-style and insert formatting, numbers as text.
//
// Stands in for the maker's string helpers. Strings come from a module's string table
// (platform/mfc/module.h); a null module means the process's default resource module
// (AfxGetResourceHandle). Language resource libraries ("kvurc", "kvmrc") are found by base name.
// Insert formatting replaces "%1" to "%99" by the inserts in order ("%%" gives "%"; a number with
// no insert stays as written), so a resource text never acts as a printf format for its inserts.
// Stateless apart from the module table; safe across threads.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdarg>
#include <initializer_list>
#include <string_view>

// The language resource library of that base name ("kvurc"), or null when it is missing.
HINSTANCE LoadResourceDLL(LPCSTR lpszBaseName);
HINSTANCE LoadResourceDLL(LPCWSTR lpszBaseName);

// String nID of hModule (null: the default resource module) into str; FALSE (str unchanged)
// when there is no such string.
BOOL LoadStringA(CStringA& str, UINT nID, HINSTANCE hModule = nullptr);
BOOL LoadStringW(CStringW& str, UINT nID, HINSTANCE hModule = nullptr);

// printf-style formatting into str; returns the length of the result.
int FormatString(CStringA& str, LPCSTR lpszFormat, ...);
int FormatString(CStringW& str, LPCWSTR lpszFormat, ...);
int FormatStringV(CStringA& str, LPCSTR lpszFormat, va_list args);
int FormatStringV(CStringW& str, LPCWSTR lpszFormat, va_list args);

// Insert formatting (see the file comment), from a format text or from string nID of hModule.
// The id forms return FALSE (str emptied) when the string is missing.
void FormatStringEx(CStringA& str, LPCSTR lpszFormat, std::initializer_list<std::string_view> inserts);
void FormatStringEx(CStringW& str, LPCWSTR lpszFormat, std::initializer_list<std::u16string_view> inserts);
BOOL FormatStringEx(CStringA& str, UINT nID, HINSTANCE hModule, std::initializer_list<std::string_view> inserts);
BOOL FormatStringEx(CStringW& str, UINT nID, HINSTANCE hModule, std::initializer_list<std::u16string_view> inserts);

// Numbers as decimal text (FormatWORD and FormatDWORD unsigned, FormatLong signed 32-bit).
void FormatWORD(CStringA& str, WORD w);
void FormatWORD(CStringW& str, WORD w);
void FormatDWORD(CStringA& str, DWORD dw);
void FormatDWORD(CStringW& str, DWORD dw);
void FormatLong(CStringA& str, LONG l);
void FormatLong(CStringW& str, LONG l);

// Upper-cases in place: ASCII in the 8-bit form; in the UTF-16 form also the Latin, Greek and
// Cyrillic letters that have a single capital (others, such as the sharp s, are kept).
void MakeStringUpper(CStringA& str);
void MakeStringUpper(CStringW& str);

// Whether hModule's resources (null: the default resource module) are laid out right to left.
BOOL ResourcesAreBiDi(HINSTANCE hModule = nullptr);
