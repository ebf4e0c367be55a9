// Export, formatted report and printing of a completed query result, and its hand-over.
#include "vykbv/execution/QueryResultExport.h"

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/Printer.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/OutputFileName.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/output/OfficeTargets.h"
#include "vykbv/output/PrintSettings.h"
#include "vykbv/output/VykWord.h"
#include "vykbv/output/frmPrint.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::ByRef;

bool Failed(Globals& g, const vyk::com::Object& product, long result) { return CheckCancelFlag(g, product) || result != 0; }

// Opens a text, HTML or Pennet output in its application when asked; false when that failed.
bool OpenOutput(Globals& g, frmTabProp& dialog, bool showFile) {
    if (dialog.ChkViewFile.Value() != 1 || !showFile || !SomebodyToShowFilesTo(g)) return true;
    return ShellOpenFile(g, g.sDataFilePath, g.sOutputExtension, std::string(), dialog.bSurpressAllErrorMessages);
}

// Text, HTML and Pennet output is the data file, opened when asked; Word output is converted.
// False when the run must stop at once (the step reported itself); `handled` is false for the
// other targets.
bool OpenOrConvert(Globals& g, frmTabProp& dialog, bool showFile, const std::string& outputFile, std::string& location,
                   bool& handled) {
    const std::string& ext = g.sOutputExtension;
    handled = true;
    if (ext == ".txt" || ext == ".htm" || ext == ".pnn") {
        if (!OpenOutput(g, dialog, showFile)) return false;
        location = g.sDataFilePath;
        return true;
    }
    // A failed conversion leaves no document to record, for data and formatted output alike.
    if (ext == ".doc")
        return SaveAsWordDocument(g, dialog, g.sDataFilePath, outputFile, showFile, location,
                                  dialog.bSurpressAllErrorMessages);
    handled = false;
    return true;
}

// A workbook cell holds at most this many characters of text.
constexpr std::size_t kMaxCellCharacters = 32767;

// Logs each text of the delimited data file that is longer than a workbook cell holds: the
// spreadsheet keeps only its start, and the log says which column and row lost the rest. The
// file is read as the spreadsheet's import reads it, lines split at LF (the CR before it dropped),
// fields at the commas outside double quotes; after a UTF-8 byte order mark its characters are
// UTF-8 sequences, else a byte each in the ANSI code page. Its first line is the column headings.
// It is read in pieces and only the headings are kept, so a line of a large object costs no memory.
void LogTextsCutInWorkbook(Globals& g, const std::string& dataFile) {
    std::ifstream in(vyk::path::ToNative(dataFile), std::ios::binary);
    std::vector<std::string> headings;
    std::string field;
    std::size_t characters = 0;
    bool utf8 = false, quoted = false, quoteInQuotes = false, wasQuoted = false, pendingCr = false, lineStarted = false;
    long index = 0;
    int column = 0;
    auto endField = [&] {
        ++column;
        if (index == 0) headings.push_back(field);
        else if (characters > kMaxCellCharacters) {
            const std::string name = static_cast<std::size_t>(column) <= headings.size() ? headings[column - 1]
                                                                                         : std::to_string(column);
            run::LogOnly(g, InsertStrings({name, std::to_string(index), std::to_string(characters)}, LoadResString(41218)),
                         true);
        }
        field.clear();
        characters = 0;
        wasQuoted = false;
    };
    auto endLine = [&] {
        endField();
        if (index == 0 && !utf8)
            for (std::string& heading : headings) heading = vyk::codepage::AnsiToUtf8(heading);
        ++index;
        column = 0;
        quoted = quoteInQuotes = lineStarted = false;
    };
    auto add = [&](char c) {
        if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
        if (index == 0) field += c;
    };
    auto unescaped = [&](char c) {
        if (quoteInQuotes) {
            quoteInQuotes = false;
            if (c == '"') return add('"');
            quoted = false;
        } else if (quoted) {
            if (c == '"') quoteInQuotes = true;
            else add(c);
            return;
        }
        if (c == '"' && characters == 0 && !wasQuoted) quoted = wasQuoted = true;
        else if (c == ',') endField();
        else add(c);
    };
    std::vector<char> piece(256 * 1024);
    for (bool start = true; in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0; start = false) {
        std::string_view bytes(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (start && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3), utf8 = lineStarted = true;
        for (const char c : bytes) {
            lineStarted = true;
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') {
                    endLine();
                    continue;
                }
                unescaped('\r');
            }
            if (c == '\r') pendingCr = true;
            else if (c == '\n') endLine();
            else unescaped(c);
        }
    }
    if (lineStarted) endLine();
}

DeliveryOutcome ExportData(Globals& g, frmTabProp& dialog, const vyk::com::Object& product, const DeliveryRequest& r,
                           std::string& location) {
    const std::string& ext = g.sOutputExtension;
    const bool office = IsOfficeTargetExtension(ext);
    std::string delimiter = ",";
    if (ext == ".mdb") delimiter = text::UCase(GetJetTextFormat(g)) == "CSVDELIMITED" ? "," : "\t";
    std::string qualifier = "\"";
    std::int16_t headings = ext == ".xls" ? 1 : static_cast<std::int16_t>(dialog.chkColumnHeaders.Value());
    std::int16_t layout = office ? 2 : 1;
    bool sheet = office;
    std::int16_t handle = r.QueryHandle;
    std::string file = g.sDataFilePath;
    long result = -1;
    if (ext == ".htm") {
        std::int16_t format = r.HtmlNumber == 1 ? 1 : 2;
        vyk::com::Variant none1, none2;
        result = ::CLng(product.Call("Export", ByRef(handle), 0, 0, -1, -1, ByRef(format), ByRef(none1), ByRef(none2),
                                     ByRef(headings), ByRef(file)));
    } else {
        bool sheet2 = sheet;
        result = ::CLng(product.Call("ExportEx", ByRef(handle), ByRef(file), 0, 0, -1, -1, ByRef(headings), true, 0,
                                     std::string(), ByRef(delimiter), ByRef(qualifier), ByRef(layout), true, true,
                                     ByRef(sheet), ByRef(sheet2), static_cast<std::int32_t>(GetACP()), false));
    }
    if (Failed(g, product, result)) {
        std::string message = LoadResString(19007) + "\r";
        if (g.bCancelAll) {
            message += LoadResString(40021);
        } else {
            message += run::LastErrorString(product);
            if (ext == ".pnn") message += "\r" + LoadResString(19006);
        }
        run::ReportStep(g, product, message, dialog.bSurpressAllErrorMessages);
        return DeliveryOutcome::StopAfterReport;
    }
    if (g.bCancelAll) return DeliveryOutcome::StopAtOnce;

    HourglassOn(g);
    const bool showFile = r.ShowFile && dialog.ChkViewFile.Value() != 0;
    bool handled = false;
    if (!OpenOrConvert(g, dialog, showFile, r.OutputFile, location, handled)) return DeliveryOutcome::StopAtOnce;
    if (!handled) {
        std::int16_t h = r.QueryHandle;
        const auto columns = static_cast<std::int16_t>(::CLng(product.Call("GetColumnCount", ByRef(h))));
        const long rows = ::CLng(product.Call("GetRowCount", ByRef(h)));
        const std::string textColumns = ext == ".xls" ? GetTextColumnList(product, r.QueryHandle, columns) : "";
        if (!ExportToOfficeTarget(g, dialog, product, ext, g.sDataFilePath, columns, rows, showFile, location,
                                  dialog.bSurpressAllErrorMessages, textColumns, false, r.OutputFile)) {
            std::string ignored;
            RemoveFile(g.sDataFilePath, ignored);
            RemoveSchemaSection(g.sDataFilePath);
            return DeliveryOutcome::StopAtOnce;
        }
        if (ext == ".xls") LogTextsCutInWorkbook(g, g.sDataFilePath);
    }
    RemoveSchemaSection(g.sDataFilePath);
    return DeliveryOutcome::GoOn;
}

// The margins go to the product as thousandths in 16 bits; a margin that does not fit is refused
// rather than wrapped.
bool Thousandths(double margin, std::int16_t& out) {
    const double v = std::nearbyint(margin * 1000.0);
    if (!std::isfinite(v) || v < -32768.0 || v > 32767.0) return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

bool Print(Globals& g, const vyk::com::Object& product, const DeliveryRequest& r, std::string& location,
           std::string& failure) {
    PrintSettings s;
    if (!GetPrintSettings(g, SelectedNodeKey(g), false, s) && !SetDefaultPrintSettings(g, s)) {
        failure = LoadResString(19017);
        return false;
    }
    std::int16_t pageLength = s.bPageLength == 0 ? -2 : s.bPageLength == 1 ? s.iPagelength : s.bPageLength == 2 ? -1 : 0;
    std::int16_t pageWidth = s.bPageWidth == 3 ? -2 : s.bPageWidth == 4 ? s.iPageWidth : s.bPageWidth == 5 ? -1 : 0;
    if (text::UCase(s.sPrinter) == "DEFAULT PRINTER" || s.sPrinter == LoadResString(30129)) {
        // The printer current now, which a print settings dialog may have changed.
        if (forms::DefaultPrinterIndex() >= 0) s.sPrinter = ::Printer.DeviceName();
    }
    std::int16_t top = 0, bottom = 0, right = 0;
    const std::pair<double, std::int16_t*> margins[] = {{s.iTop, &top}, {s.iBottom, &bottom}, {s.iRight, &right}};
    for (const auto& [inches, out] : margins) {
        if (Thousandths(inches, *out)) continue;
        // Says which setting to mend: the margins as the print settings dialog names them.
        failure = LoadResString(19017) + "\r" + "שוליים (אינ'צים):" + " " + ShortestDecimal(inches);
        return false;
    }
    // The form's own page settings exist only for a report formatted with its form.
    if (r.NamedFormNumber != 1) s.bUseFormSettings = 0;
    std::int16_t handle = r.QueryHandle, named = r.NamedFormNumber;
    std::string form = g.sCurrentForm;
    const long result = ::CLng(product.Call(
        "PrintReportEx", ByRef(handle), ByRef(named), ByRef(form), ByRef(s.sPrinter), ByRef(s.bUseFormSettings),
        ByRef(pageLength), ByRef(pageWidth), ByRef(s.bDateTime), ByRef(s.bPageNumbers), false, std::string(),
        ByRef(s.sFont), ByRef(s.iFontSize), ByRef(s.bBold), ByRef(s.bItalic), ByRef(s.iFontScript), top, bottom,
        s.iLeft * 1000.0, right, ByRef(s.bPortLand), ByRef(s.iCopies)));
    if (Failed(g, product, result)) {
        failure = LoadResString(19017) + "\r" + run::LastErrorString(product);
        return false;
    }
    location = InsertStrings({s.sPrinter}, LoadResString(41088));
    return true;
}

DeliveryOutcome FormattedOutput(Globals& g, frmTabProp& dialog, const vyk::com::Object& product,
                                const DeliveryRequest& r, std::string& location) {
    const bool printing = dialog.CmbOutput.Text() == LoadResString(37);
    const std::string& ext = g.sOutputExtension;
    std::string failure;
    bool ok = false;
    if (printing) {
        ok = Print(g, product, r, location, failure);
    } else {
        std::int16_t handle = r.QueryHandle, named = r.NamedFormNumber, html = r.HtmlNumber;
        std::string form = g.sCurrentForm, file = g.sDataFilePath;
        const long result = ::CLng(product.Call("ExportReport", ByRef(handle), ByRef(named), ByRef(form), ByRef(file),
                                                -1, -1, false, false, ByRef(html), true));
        ok = !Failed(g, product, result);
        if (!ok) failure = LoadResString(19007) + "\r" + run::LastErrorString(product);
    }
    if (!ok) {
        if (!printing && ext == ".pnn") failure += "\r" + LoadResString(19006);
        run::ReportStep(g, product, failure, dialog.bSurpressAllErrorMessages);
        return DeliveryOutcome::StopAfterReport;
    }
    HourglassOn(g);
    if (printing) return DeliveryOutcome::GoOn;
    const bool showFile = r.ShowFile && dialog.ChkViewFile.Value() != 0;
    bool handled = false;
    if (!OpenOrConvert(g, dialog, showFile, r.OutputFile, location, handled)) return DeliveryOutcome::StopAtOnce;
    if (!handled && (ext == ".spr" || ext == ".xls")) {
        if (!ExportToOfficeTarget(g, dialog, product, ext, g.sDataFilePath, 0, 0, showFile, location,
                                  dialog.bSurpressAllErrorMessages, std::string(), true, r.OutputFile))
            return DeliveryOutcome::StopAtOnce;
    }
    return DeliveryOutcome::GoOn;
}

} // namespace

DeliveryOutcome DeliverQueryResult(Globals& g, frmTabProp& dialog, const vyk::com::Object& product,
                                   DeliveryRequest request, std::string& location) {
    if (request.DataOnly) return ExportData(g, dialog, product, request, location);
    return FormattedOutput(g, dialog, product, request, location);
}

} // namespace vykbv
