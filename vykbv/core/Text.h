// Small text helpers with the program's own rules: Trim removes blanks only, UCase changes ASCII
// letters only (Hebrew has no case), and comparisons are by byte.
#pragma once

#include <string>
#include <string_view>

namespace vykbv::text {

// The text without blanks (only " ") at both ends.
std::string Trim(std::string_view s);

// ASCII letters upper-cased; every other byte unchanged.
std::string UCase(std::string_view s);

// The last `n` bytes of s (all of it when shorter).
std::string Right(std::string_view s, std::size_t n);

bool StartsWith(std::string_view s, std::string_view prefix);

// True when both texts are equal after upper-casing ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Decimal text of a number, as VB's CStr gives it.
std::string Str(long long n);

// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The text up to, and without, its first NUL.
std::string UpToNul(std::string_view s);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

} // namespace vykbv::text
