// Text helpers the controls share: UTF-8 character positions and case-insensitive comparison
// (ASCII letters fold; other characters compare as they are, which keeps Hebrew texts exact).
//
// No state; safe on any thread.
#pragma once

#include <string>

namespace forms::text {

// The number of characters (code points) in s.
int Length(const std::string& s);
// The byte offset of character index (clamped to the end).
size_t ByteOffset(const std::string& s, int index);
// Characters [start, start+count) of s.
std::string Mid(const std::string& s, int start, int count);
// Compares without regard to ASCII case: <0, 0, >0.
int CompareNoCase(const std::string& a, const std::string& b);
bool EqualNoCase(const std::string& a, const std::string& b);

} // namespace forms::text
