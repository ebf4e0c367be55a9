// Visual Basic's conversion and inspection functions over automation values.
//
// Stands in for the VB runtime's CStr, CInt, CLng, CBool, CDbl, CDate, Val, IsNumeric, Str,
// Format and their kin. Stateless and thread-safe. Failures raise vyk::com::VbError with VB's
// numbers: 13 (type mismatch) for a value that does not convert, 6 (overflow) for one out of
// range, 94 (invalid use of Null) for Null. Deliberate differences from Windows: the locale is
// fixed, not read from the machine: decimal point ".", thousands separator ",", dates written
// day/month/year with a 24-hour time (the system's home locale); texts are read accepting "." as
// the decimal point and "," as a group separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/variant.h"

// Whole numbers round half to even (CInt(2.5) = 2, CInt(-0.5) = 0); texts are parsed as numbers
// first (leading and trailing blanks allowed; "&H1F" hex); Boolean True is -1.
std::int16_t CInt(const VARIANT& value);
std::int32_t CLng(const VARIANT& value);
std::uint8_t CByte(const VARIANT& value);
double CDbl(const VARIANT& value);
float CSng(const VARIANT& value);
CY CCur(const VARIANT& value);
// Numbers: not zero is True. Texts: "True"/"False" in any case, or a number. Anything else,
// including "" and " ", raises error 13.
bool CBool(const VARIANT& value);
// Texts in day/month/year or year-month-day order with an optional time, or a number of days.
DATE CDate(const VARIANT& value);
// Empty gives "", Boolean "True"/"False", numbers their shortest text with up to 15 significant
// digits ("0.51", "1E+20"), dates as the locale writes them. Null raises error 94.
std::string CStr(const VARIANT& value);
VARIANT CVar(const VARIANT& value);
// The VB Boolean as stored in a Variant or a 16-bit flag: -1 or 0.
constexpr VARIANT_BOOL VbBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Val: the number at the start of the text, after blanks (blanks inside are skipped, as VB
// does), stopping at the first character that cannot continue it: Val("12abc") = 12,
// Val(" 1 2 ") = 12, Val("abc") = 0, Val("&H10") = 16. Never raises.
double Val(std::string_view text);
double Val(const VARIANT& value);

// True for numbers, Booleans, Empty, and texts that CDbl would accept; false for Null, "",
// objects and arrays.
bool IsNumeric(const VARIANT& value);
bool IsDate(const VARIANT& value);
inline bool IsEmpty(const VARIANT& value) { return value.IsEmpty(); }
inline bool IsNull(const VARIANT& value) { return value.IsNull(); }
inline bool IsMissing(const VARIANT& value) { return value.IsMissing(); }
inline bool IsObject(const VARIANT& value) { return value.IsObject(); }
inline bool IsArray(const VARIANT& value) { return value.IsArray(); }
inline VARTYPE VarType(const VARIANT& value) { return value.Type(); }
// "Integer", "Long", "String", "Boolean", "Empty", "Null", "Nothing", "Object", "Double", ...
std::string TypeName(const VARIANT& value);

// Str: a number's text with a leading blank when it is not negative (Str(5) = " 5"), and
// without the zero before the point of a fraction (Str(0.5) = " .5"), as VB's Str writes it.
std::string Str(const VARIANT& number);

// Format with VB's layouts: named formats ("General Number", "Fixed", "Standard", "Percent",
// "Scientific", "Yes/No", "True/False", "On/Off", "General Date", "Long Date", "Short Date",
// "Long Time", "Medium Time", "Short Time"), number patterns of 0 # . , % E+ and literal text
// ("quoted", \escaped; ; sections for positive;negative;zero), and date patterns of d dd ddd
// dddd m mm mmm mmmm yy yyyy h hh n nn s ss and AM/PM (m right after h or before s means
// minutes). Numbers round half away from zero here, as VB's Format does. Day and month names
// are English. An empty format gives CStr; Null gives "".
std::string Format(const VARIANT& value, std::string_view format = {});

// LBound and UBound of an array value (error 13 when it is not an array, 9 for a bad dimension).
LONG LBound(const VARIANT& array, UINT dimension = 1);
LONG UBound(const VARIANT& array, UINT dimension = 1);

// Dates from and to their parts (DateSerial with VB's carrying of out-of-range months and days).
DATE DateSerial(int year, int month, int day);
DATE TimeSerial(int hour, int minute, int second);
struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    int weekday = 7; // 1 = Sunday
};
DateParts SplitDate(DATE date);
