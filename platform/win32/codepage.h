// The one place for text conversions: the ANSI code page (windows-1255), UTF-8 and UTF-16.
//
// Stands in for the Windows code-page conversions. Stateless apart from per-call converters; safe
// across threads. The ANSI code page is windows-1255 (Hebrew) for every process. Bytes that have no
// character in windows-1255 (0x81, 0x8A...) and characters that have no byte there are replaced: by
// U+FFFD towards Unicode and by '?' towards ANSI, as Windows' default replacement does.
// Deliberate difference: only CP_ACP, CP_THREAD_ACP, CP_OEMCP (taken as the ANSI page), 1255 and
// CP_UTF8 are known code pages.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// cbMultiByte -1: the text is NUL-terminated and the NUL is converted too. cchWideChar 0: returns
// the length needed. Returns the characters written, 0 on failure (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_NO_UNICODE_TRANSLATION with MB_ERR_INVALID_CHARS).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
// lpUsedDefaultChar (optional, not for CP_UTF8) is set when a character had no byte.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
UINT GetACP();

namespace vyk::codepage {

// The ANSI code page's number (1255).
constexpr UINT kAnsiCodePage = 1255;

// Plain ASCII is the same bytes in both encodings; most settings and names are nothing else.
bool IsAscii(std::string_view text);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);
// True when Utf8ToAnsi would keep every character: the text is valid UTF-8 and the code page has a
// byte for each character. A writer that must not lose one picks UTF-8 when this is false.
bool FitsAnsi(std::string_view utf8);
// True when every byte is a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view text);
// The text of a file's bytes, as UTF-8: a file with a byte order mark (UTF-8, UTF-16LE, UTF-16BE) is
// read as the mark says; one without is UTF-8 when its bytes are valid UTF-8, else the ANSI code
// page. A windows-1255 file with Hebrew in it is never valid UTF-8 (its letters are lead bytes
// without continuations), so the guess does not mistake one for the other.
std::string DecodeFileBytes(std::string_view bytes);

} // namespace vyk::codepage
