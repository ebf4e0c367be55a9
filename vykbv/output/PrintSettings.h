// The print settings record of a printed report run: a report's stored settings, or the defaults
// (the system's default printer and the program's default font).
#pragma once

#include <cstdint>
#include <string>

#include "vykbv/core/Globals.h"

namespace vykbv {

struct PrintSettings {
    std::int16_t iCopies = 1;
    std::int16_t bPortLand = 1;
    std::string sPrinter;
    double iTop = 0.5, iBottom = 0.5, iLeft = 0.5, iRight = 0.5; // margins
    std::int16_t iPageWidth = 60, iPagelength = 60;
    std::int16_t bPageLength = 2, bPageWidth = 5;
    std::int16_t bDateTime = 0, bPageNumbers = 0;
    std::string sFont;
    std::int16_t iFontScript = 0; // a character-set number
    std::int16_t iFontSize = 10;
    bool bBold = false, bItalic = false;
    std::int16_t bUseFormSettings = 0;
};

// A number of a print setting as stored or typed, with "." or "," as the decimal sign (a set
// written under another locale still reads); false for an empty text or one that is no number.
bool ParsePrintNumber(const std::string& text, double& out);

// Fills the record from the report's values under its favourite key (GlobalOptions with
// `defaults`); a value that is missing or no number keeps the record's. False when no printer is
// stored.
bool GetPrintSettings(Globals& g, const std::string& key, bool defaults, PrintSettings& settings);

// The defaults: the system's default printer, one copy, half-inch margins, 60 lines of 60
// characters, and the font of GlobalOptions (10 points when none). False when there is no printer.
bool SetDefaultPrintSettings(Globals& g, PrintSettings& settings);

} // namespace vykbv
