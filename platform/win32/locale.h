// GetDateFormatW and GetTimeFormatW: a date or a time of day written in the user's formats.
//
// Stands in for the national language support's date and time formatting for the user's locale.
// The user's formats are the registry store's, as the desktop's regional settings keep them
// (HKEY_CURRENT_USER\Control Panel\International, values sShortDate, sLongDate and sTimeFormat),
// so they live in the machine folder; a value that is not there is the desktop session's own
// (its LC_TIME locale's date and time layouts), and under the C locale the default of the Hebrew
// Windows installation the machine imitates ("dd/MM/yyyy", "dd MMMM yyyy", "HH:mm:ss"). Pictures
// follow Windows: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, gg; h hh H HH, m mm, s ss, t tt; text in
// single quotes ('' is a quote). Names are English. Safe across threads. Differences from
// Windows: every locale identifier is the user's locale; calendars other than the Gregorian one
// and the flags other than those below are not known (ERROR_INVALID_FLAGS).
#pragma once

#include "platform/win32/types.h"

using LCID = DWORD;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#endif
#ifndef DATE_SHORTDATE
#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#endif
#ifndef TIME_NOMINUTESORSECONDS
#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// The characters written, the terminating NUL included; with cchDate 0 the size needed (nothing
// written). 0 with the last error ERROR_INSUFFICIENT_BUFFER when the buffer is too small (its
// contents are then undefined), ERROR_INVALID_PARAMETER for a date that is not one (a month
// outside 1-12, a day outside its month), ERROR_INVALID_FLAGS for a format given with flags.
// lpDate null: today (local time).
int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate);
// As GetDateFormatW, for a time of day (hours 0-23, minutes and seconds 0-59).
int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime);
