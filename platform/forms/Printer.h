// Visual Basic's Printers collection and current Printer: the printers in system order with
// device name, driver and port; the current printer (initially the system default) with its
// page settings and what was printed on it.
//
// Stands in for the Visual Basic Printer and Printers objects over the system's printer list.
// State lives in the process's runtime (reset by forms::ScopedRuntime); Printer and Printers are
// stateless accessors. Deliberate differences: the printers are the system print service's
// (CUPS), asked for on first use, unless SetPrinters configures them (with neither, one printer
// "Printer"); a page is a sheet of A4 with margins, and text is set in lines of a fixed-pitch font,
// as the report text printed here is laid out in columns. EndDoc records the document in this
// process, draws its pages (all copies, collated) as one PDF file in the printer's spool, the
// machine folder's "spool/<device>/", and hands that file to the print service when the printer is
// one of its printers; a spool file that cannot be written, or a job the service refuses, raises
// error 482. With no printers, using Printer raises error 482 (printer error).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace forms {

struct PrinterInfo {
    std::string DeviceName;
    std::string DriverName;
    std::string Port;
};

class PrinterObject {
public:
    std::string DeviceName() const;
    std::string DriverName() const;
    std::string Port() const;
    HANDLE hDC() const;
    std::string FontName() const;
    void SetFontName(const std::string& v) const;
    double FontSize() const;
    void SetFontSize(double v) const;
    int Orientation() const;
    void SetOrientation(int v) const;
    int Copies() const;
    void SetCopies(int v) const;
    bool FontBold() const;
    void SetFontBold(bool v) const;
    bool FontItalic() const;
    void SetFontItalic(bool v) const;
    // The page's margins in inches (0.5 each until set); not a Visual Basic property.
    void SetMargins(double top, double bottom, double left, double right) const;
    void Margins(double& top, double& bottom, double& left, double& right) const;
    // The printable area inside the margins and the size a text takes there, in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;
    double TextWidth(const std::string& text) const;
    double TextHeight(const std::string& text) const;
    // The name the next document goes under (the PDF's title and the print service's job name);
    // not a Visual Basic property. Until set, and again after EndDoc or KillDoc, the program's
    // title (App.Title).
    void SetJobTitle(const std::string& v) const;
    std::string JobTitle() const;
    // Printing: text is kept per page; EndDoc finishes the document.
    void Print(const std::string& text) const;
    void NewPage() const;
    void EndDoc() const;
    void KillDoc() const;
};

class PrintersCollection {
public:
    int Count() const;
    // 0-based, as Visual Basic's Printers; error 9 outside.
    PrinterInfo operator()(int index) const;
};

// Configures the system's printers and which is the default (-1: none). The current printer
// becomes the default.
void SetPrinters(std::vector<PrinterInfo> printers, int defaultIndex = 0);
// Visual Basic's "Set Printer = Printers(i)".
void SetCurrentPrinter(int index);
// The system default printer's index, or -1 when there are no printers.
int DefaultPrinterIndex();
// Documents finished with EndDoc on any printer: device name, then the pages' text.
struct PrintedDocument {
    std::string DeviceName;
    std::vector<std::string> Pages;
    std::string File;      // its PDF in the spool; empty when it could not be written
    int Copies = 1;
    int Orientation = 1;   // 1 portrait, 2 landscape
    std::string Title;     // the name it went under
};
std::vector<PrintedDocument> PrintedDocuments();
// The printer's spool folder in the machine folder (it may not exist yet).
std::string SpoolFolder(const std::string& deviceName);

} // namespace forms

inline constexpr forms::PrinterObject Printer{};
inline constexpr forms::PrintersCollection Printers{};
