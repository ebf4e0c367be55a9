// The program's numbered string table: every user-visible text that the program loads by number.
//
// Texts are UTF-8 and kept byte for byte, including their right-to-left (U+200F) and
// left-to-right (U+200E) marks and trailing blanks; a number the table does not hold loads as
// the empty text, as a missing resource string does.
#pragma once

#include <string>

namespace vykbv {

// The text of string number `id`, or the empty text when the table has none.
std::string LoadResString(int id);

// True when the table holds string number `id` (a present but empty text counts as held).
bool HasResString(int id);

} // namespace vykbv
