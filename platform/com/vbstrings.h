// Visual Basic's string functions over UTF-8 text, counting characters as VB does.
//
// Stands in for the VB runtime's Len, Left, Mid, InStr, Trim, Replace, Split and their kin.
// Positions and lengths count characters (one per UTF-16 unit of VB's strings; the system's texts
// are in the Basic Multilingual Plane, where that is one code point), never bytes. Stateless and
// thread-safe. Invalid arguments raise vyk::com::VbError 5, as VB does. Deliberate difference:
// UCase and LCase change ASCII letters only (Hebrew has no case; no other script is used).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Comparison modes of InStr, Replace, StrComp and Split.
enum VbCompareMethod { vbBinaryCompare = 0, vbTextCompare = 1 };

long Len(std::string_view text);
std::string Left(std::string_view text, long length);
std::string Right(std::string_view text, long length);
// start counts from 1; a negative length (the default) takes the rest.
std::string Mid(std::string_view text, long start, long length = -1);
// The position (from 1) of find in text at or after start, or 0; an empty find gives start
// (0 when start is past the end).
long InStr(long start, std::string_view text, std::string_view find, VbCompareMethod compare = vbBinaryCompare);
inline long InStr(std::string_view text, std::string_view find) { return InStr(1, text, find); }
// The last position at or before start (-1: the end), or 0.
long InStrRev(std::string_view text, std::string_view find, long start = -1, VbCompareMethod compare = vbBinaryCompare);
std::string LTrim(std::string_view text); // blanks only, as VB
std::string RTrim(std::string_view text);
std::string Trim(std::string_view text);
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);
// Every occurrence from start (the result begins at start, as VB's does), at most count (-1: all).
std::string Replace(std::string_view text, std::string_view find, std::string_view with, long start = 1,
                    long count = -1, VbCompareMethod compare = vbBinaryCompare);
// An empty text gives no elements; a limit > 0 leaves the rest in the last element.
std::vector<std::string> Split(std::string_view text, std::string_view delimiter = " ", long limit = -1,
                               VbCompareMethod compare = vbBinaryCompare);
std::string Join(const std::vector<std::string>& parts, std::string_view delimiter = " ");
std::string Space(long count);
std::string String(long count, std::string_view character); // the first character, count times
std::string StrReverse(std::string_view text);
// -1, 0 or 1.
int StrComp(std::string_view a, std::string_view b, VbCompareMethod compare = vbBinaryCompare);
// Chr/Asc work in the ANSI code page (windows-1255); ChrW/AscW in Unicode.
std::string Chr(long code);
long Asc(std::string_view text);
std::string ChrW(long code);
long AscW(std::string_view text);
