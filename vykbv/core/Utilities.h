// Small value utilities shared by the subsystems: date-time stamps, the machine name, day-index bit
// values, and the two case-insensitive shell sorts applied to lists from the query product.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// The stamp of layout 0..12 for the given local time (see the layout table of the file names and
// history entries). For layout 12 the result is "YYYY/MM/DD HH:NN:SS" without the prefix and
// `compact` receives "YYYYMMDDHHNNSS"; every other layout leaves `compact` untouched and returns the
// prefix followed by the stamp. Layouts below 0 act as 4, above 12 as 8.
std::string GetDateTimeStamp(int layout, const std::string& prefix, std::string& compact,
                             const std::tm& localTime);
// The same at the current local time, read once.
std::string GetDateTimeStamp(int layout, const std::string& prefix, std::string& compact);

// The computer's name; the first non-empty answer is kept in g and returned on every later call.
std::string GetMachineName(Globals& g);

// 1 for n <= 1, otherwise 2 to the power n - 1. Throws std::overflow_error for n of 32 or more.
std::int32_t BitValueOfIndex(int n);

inline bool IsValueOne(int n) { return n == 1; }

// True when the variant holds an array that has bounds (its upper bound can be read); false for
// one never dimensioned or erased, and for anything that is no array.
bool IsArrayDimensioned(const vyk::com::Variant& value);

// Makes room for one more element of a variant array: with bounds, `newIndex` is the upper bound
// plus one and the array keeps its contents (from 0); without, `newIndex` is 0 and the array
// becomes 0 to 0. Throws std::overflow_error past index 32767.
void GrowArray(vyk::com::Variant& value, std::int16_t& newIndex);

// Shell sort (gaps 1, 4, 13, ...) ascending, letter case ignored; not stable.
void SortListNoCase(std::vector<std::string>& list);
// The same on rows, by column 0; column 1 travels with its row.
void SortPairListNoCase(std::vector<std::array<std::string, 2>>& rows);

} // namespace vykbv
