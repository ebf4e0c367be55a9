// The charting family's shared resource library: its string table, US English.
//
// Only the strings are kept (the dialogs, bitmaps, cursors and icons serve components outside this
// system). The library joins the process as a resource module named "chartassets"; loaders look in
// the host's own resources first and here after them, so a host's string of the same number wins.
#pragma once

#include "platform/win32/types.h"

#include <map>
#include <string>
#include <vector>

namespace chartassets {

// Every string of the table by number.
const std::map<UINT, std::u16string>& Strings();
// Registers the table as the resource module "chartassets" (once) and answers its handle.
HINSTANCE Module();
// Splits an enumeration list at "|"; the list ends at the empty entry of "||".
std::vector<std::u16string> SplitList(const std::u16string& list);

} // namespace chartassets
