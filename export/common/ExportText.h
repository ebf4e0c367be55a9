// What the Excel and Sprelli export components share: filling a message template, spreadsheet
// column letters, the path forms of the export command line, and the hand-over semaphore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/win32/types.h"

namespace vykexport {

// The template with %1..%n replaced by the inserts under the Windows message rules ("%%" is a
// percent sign); the empty text when the template cannot be formatted.
std::string InsertStrings(const std::vector<std::string>& inserts, const std::string& templateText);

// "A" for 0 .. "Z" for 25, then two letters ("AA" for 26, "ZZ" for 701).
std::string ColumnLetters(int index);

// A path of the command line, written with backslashes, as this system's file calls take it.
std::string NativePath(std::string path);

// The number as the failure texts insert it: a leading blank when it is not negative.
std::string ErrorNumberText(long number);

// Upper case of 8-bit text, as the export's name comparisons take it.
std::string Upper(std::string text);

// The four location properties checked in order, each missing one named by its text (workbook,
// result file, sheet, range); empty when all are given.
std::string CheckLocations(const std::string* const values[4], const std::string texts[4]);

// Whether a file search for the path finds anything (a folder too).
bool FileExists(const std::string& path);

// A position of the chart options text: a number rounded to a signed 16-bit integer; raises a
// type mismatch with the component as source when it is none.
std::int16_t ShortNumber(const std::string& text, const char* source);

// Cell values compared as the report layouts compare them: text exactly, numbers by value, an
// empty cell equal to empty text.
bool SameCellValue(const vyk::com::Variant& a, const vyk::com::Variant& b);

// The hand-over semaphore of one application ("Want VORP Excel", "Want VORP Sprelli"). The
// applications activate in this process, so the semaphore is this process's (its name scoped to
// the process): another process's export or stack holds its own, and never keeps ours running.
struct HandOver {
    const char* name;
    // Creates the semaphore (or opens it when it exists) when handle is 0; 5000 when the export
    // started the application, else 1000.
    void Ensure(std::int32_t& handle, bool started) const;
    // Releases the handle by one and closes it; with closing, true when the application may be
    // quit: it was started for an export and no other party holds the semaphore. A number that
    // does not name a semaphore is neither released nor closed.
    bool Release(std::int32_t handle, bool closing) const;
};

} // namespace vykexport
