// Visual Basic's Printers collection and current Printer: the printers in system order with
// device name, driver and port; the current printer (initially the system default) with its
// page settings and what was printed on it.
//
// Stands in for the Visual Basic Printer and Printers objects over the system's printer list.
// State lives in the process's runtime (reset by forms::ScopedRuntime); Printer and Printers are
// stateless accessors. Deliberate difference: the printer list is configured (SetPrinters), and
// printing is text: EndDoc records the document in this process and writes it to the printer's
// spool, the machine folder's "spool/<device>/" (one ".prn" file per document, pages separated by
// form feeds); a spool file that cannot be written raises error 482. With no printers, using
// Printer raises error 482 (printer error).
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
};
std::vector<PrintedDocument> PrintedDocuments();
// The printer's spool folder in the machine folder (it may not exist yet).
std::string SpoolFolder(const std::string& deviceName);

} // namespace forms

inline constexpr forms::PrinterObject Printer{};
inline constexpr forms::PrintersCollection Printers{};
