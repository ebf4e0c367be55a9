// The printed document as paper: its pages drawn as PDF, and the system's print service (CUPS,
// through its `lpstat` and `lp` programs found on PATH) that lists the printers and takes the file.
//
// Internal to the form runtime's Printer. Nothing here keeps state; each call asks the service
// afresh, bounded in time, so a missing or hanging service never stops the program: it then has
// no printers, and a document stays in the machine folder's spool alone.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Printer.h"

namespace forms::print {

// What the page looks like: paper in twips (A4, turned for landscape), margins in inches, and
// the font a line is set in.
struct PageSetup {
    bool landscape = false;
    double top = 0.5, bottom = 0.5, left = 0.5, right = 0.5;
    std::string fontName = "Courier New";
    double fontSize = 10;
    bool bold = false, italic = false;

    double PaperWidth() const;   // twips
    double PaperHeight() const;  // twips
    // The printable area inside the margins, in twips (never below one line and one character).
    double PrintableWidth() const;
    double PrintableHeight() const;
    double LineHeight() const;   // twips, whole
    double CharWidth() const;    // twips, whole, one cell of the fixed-pitch font
};

// Writes the pages, each line in its own row from the top margin down, as many times as `copies`
// (collated: the whole document, then again), one PDF page each, under the document title
// `title`. A line wider than the printable area goes on in the rows under it, broken between
// characters, so no letter is cut at the margin. False when nothing could be drawn or written.
bool WritePdf(const std::vector<std::string>& pages, const PageSetup& setup, int copies, const std::string& path,
              const std::string& title);

// The print service's printers in its order and the index of its default one (-1 when it names
// none); empty when the service is not there or answers nothing.
std::vector<PrinterInfo> ServicePrinters(int& defaultIndex);

// Whether the service has a printer of that name.
bool IsServicePrinter(const std::string& deviceName);

// Hands the file to the service's printer; false, with `error` saying why, when `lp` cannot be
// started or refuses the job.
bool Submit(const std::string& deviceName, const std::string& file, const std::string& title, std::string& error);

} // namespace forms::print
