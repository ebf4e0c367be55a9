// Text files into a sheet: the delimited and fixed-width import of the spreadsheet's text wizard.
//
// Stateless; safe across threads. The file's bytes are taken in the code page its origin names
// (2, the Windows origin, and the ANSI code page's number mean ANSI; 65001 UTF-8); a byte-order
// mark of UTF-8 wins over the origin.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/office/workbook_model.h"

namespace vyk::office {

// A delimited file is read this many bytes at a time.
inline constexpr std::size_t kImportPiece = 256 * 1024;

struct TextImportOptions {
    int origin = 2;
    int startRow = 1;
    int dataType = 1;        // 1 delimited, 2 fixed width
    int textQualifier = 1;   // 1 double quote, 2 single quote, -4142 none
    bool consecutiveDelimiter = false;
    bool tab = false, semicolon = false, comma = false, space = false;
    bool other = false;
    std::string otherChar;
    // Column formats by 1-based column: 1 general, 2 text, 9 skip. Columns not named are general.
    std::vector<std::pair<int, int>> fieldInfo;
    // The characters a cell keeps of a longer field (its start); 0 keeps every field whole.
    std::size_t maxCellCharacters = 0;
};

// Reads the file into the sheet from A1. General columns turn numbers and TRUE/FALSE into values;
// text columns keep the field as written ("007"). Raises ModelError 1004 when the file cannot be
// read.
void ImportText(Sheet& sheet, const std::string& path, const TextImportOptions& options);

// A field of a general column as the spreadsheet takes it: a number, a logical value or text.
Value GeneralValue(const std::string& field);
// The same without a copy of a text: the number or logical value, nullopt for text.
std::optional<Value> GeneralScalar(std::string_view field);

} // namespace vyk::office
