// The export hand-over: the stored switches' reader, the composition of the runner's command line,
// and the runner call under the application's mutex.
#include "vykbv/output/OfficeTargets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/com/activation.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/sprelli/sprelli_windows.h"
#include "platform/win32/sync.h"
#include "vykbv/core/ChartOptions.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

void Report(Globals& g, std::string message, bool suppress) {
    std::string header;
    ShowErrorMessage(g, vyk::com::Variant(), message, suppress, false, header, 0, false, false);
}

// An empty answer means "not an office target": IsOfficeTargetExtension, the choice of the name
// and the mutex wait all rest on it. The comparison is exact, so ".XLS" gets an empty word as
// well.
std::string ApplicationWord(const std::string& ext) {
    if (ext == ".xls") return "Excel";
    if (ext == ".mdb") return "Access";
    if (ext == ".spr") return "Sprelli";
    return std::string();
}

// The three characters a stored switch string must begin with to be used for this extension.
// GetSwitchValue holds the same heads keyed by the application word, so a change here has to be
// made there too.
std::string Head(const std::string& ext) {
    if (ext == ".xls") return "/+1";
    if (ext == ".spr") return "/+2";
    if (ext == ".mdb") return "/+0";
    return std::string();
}

// The runner cuts its line at every "/": a path goes with Windows separators.
std::string LinePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool Spreadsheet(const std::string& ext) { return ext == ".xls" || ext == ".spr"; }

// The keys the target options dialog writes into the stored switches. Any other key (a target
// file, a template, a handle) would be taken over from a report record that may come from
// another user's public folder or an imported file.
bool StoredSwitchesAllowed(const std::string& stored, std::string& refused) {
    // Cuts the string at each "/" and judges a piece by its first letter. "/+1/B Sales/C A1" gives
    // "+1", "B Sales" and "C A1": the head is passed over once, the other two are allowed keys. A
    // "+" piece later in the string is refused like any other unknown key.
    std::size_t start = stored.find('/');
    bool head = true;
    while (start != std::string::npos) {
        const std::size_t next = stored.find('/', start + 1);
        const std::string piece =
            text::Trim(stored.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        // Moves on before the empty-piece test below, because its "continue" would otherwise look
        // at the same "/" for ever.
        start = next;
        if (piece.empty()) continue;
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
        if (head && key == '+') {
            head = false;
            continue;
        }
        head = false;
        if (key != 'B' && key != 'C' && key != 'I' && key != 'E') {
            refused = "/" + piece;
            return false;
        }
    }
    return true;
}

// Without a tree there is no selection, and callers then go on without the favourite's stored
// values.
std::optional<TreeNodeFacts> Selected(const Globals& g) {
    if (g.Tree == nullptr) return std::nullopt;
    return g.Tree->SelectedNode();
}

} // namespace

bool IsOfficeTargetExtension(const std::string& ext) { return !ApplicationWord(ext).empty(); }

// The first matching switch wins. With "/+1/B Sales /C A1" and "B", the match is at index 3, the
// next "/" at 12, and the seven characters from index 5 trim to "Sales". Only the line's character
// is upper-cased, so the letter has to be passed in upper case.
std::string GetSwitchValue(const std::string& sCreatedCommandLine, const std::string& sTargetApp,
                           const std::string& sSwitchLetter) {
    const std::string& line = sCreatedCommandLine;
    if (line.empty() || sSwitchLetter.empty()) return std::string();
    std::string prefix;
    if (sTargetApp == "Excel") prefix = "/+1";
    else if (sTargetApp == "Access") prefix = "/+0";
    else if (sTargetApp == "Sprelli") prefix = "/+2";
    if (!prefix.empty() && line.compare(0, 3, prefix) != 0) return std::string();
    // Stopping one short of the end keeps line[i + 1] inside the string; a "/" as the last
    // character therefore names no switch.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] != '/') continue;
        if (std::toupper(static_cast<unsigned char>(line[i + 1])) != static_cast<unsigned char>(sSwitchLetter[0]))
            continue;
        const std::size_t end = line.find('/', i + 2);
        return text::Trim(line.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2));
    }
    return std::string();
}

// Settles the name first, then the target file, then builds the line either on the stored switches
// or on defaults, and last adds the switches common to both. Both early returns leave CommandLine
// empty and Refused filled, so a caller must test Refused before using the line.
ComposedExport ComposeExportCommandLine(const ExportSettings& s, const std::string& sExt,
                                        const std::string& sDataFile, long iColumns, long lRows, bool bView,
                                        const std::string& sTextColumns, bool bFormattedReport,
                                        const std::string& sTarget, const std::string& productName,
                                        std::uint32_t semaphoreHandle) {
    ComposedExport out;
    const std::string app = ApplicationWord(sExt);
    const std::string head = Head(sExt);
    std::string target = sTarget;

    // The sheet or table name, with its date-time ending, cut to what the application allows.
    std::string name = app.empty() ? std::string() : GetSwitchValue(s.sCreatedCommandLine, app, "B");
    // Nothing stored for this application, or an extension without one: the default name takes
    // over.
    if (name.empty()) name = productName;
    const std::string layout = text::Trim(s.iAppStr);
    // An empty layout and "0" both mean that the name gets no ending.
    if (!layout.empty() && layout != "0") {
        std::string unused;
        name = GetDateTimeStamp(std::atoi(layout.c_str()), name + " ", unused);
    }
    // The cut comes after the ending is added, so the whole name stays within the limit, which for
    // Excel sheet names is 31 characters. The second trim drops a space left at the cut: a
    // 30-character name followed by a space and an ending is cut right after that space and comes
    // out as the 30 characters alone.
    if (sExt == ".xls") name = text::Trim(name.substr(0, 31));
    else if (sExt == ".spr") name = text::Trim(name.substr(0, 15));
    out.Name = name;
    // In the line the rest of such a name would read as a switch of its own: "Sales/C B2" would
    // become the name "Sales" and a switch C with "B2".
    if (name.find('/') != std::string::npos) {
        out.Refused = name;
        return out;
    }

    std::string defaults;
    if (Spreadsheet(sExt)) defaults = "/b " + name + " /c A1 ";
    else if (sExt == ".mdb") defaults = "/b" + name + "  /c true ";

    const std::string trimmed = text::Trim(s.sCreatedCommandLine);
    // Switches stored for another application do not count: a string beginning "/+1" is passed
    // over for ".mdb", and the line is then built from the defaults.
    const bool useStored = !trimmed.empty() && !head.empty() && trimmed.compare(0, 3, head) == 0;
    // Any stored string, even one for another application, makes the settings' file the target
    // unless the temporary file is chosen. That file may be empty; the default branch below then
    // derives a path from the data file.
    if (!trimmed.empty()) {
        if (!s.bTempFile) target = s.sSpecificFile;
        out.OutFile = target;
    }
    // Tested only when the stored string really goes into the line.
    if (useStored && !StoredSwitchesAllowed(s.sCreatedCommandLine, out.Refused)) return out;

    std::string line;
    if (useStored) {
        std::string firstView;
        const bool view = s.bViewTicked && bView;
        if (sExt == ".xls") firstView = view ? "/v true " : "/G true ";
        else if (sExt == ".spr") firstView = view ? "/v true" : "/G true";
        else if (sExt == ".mdb" && view) firstView = "/v true ";
        // The stored string goes in unchanged, with its own B switch; the /B at the end carries
        // the name as worked out above, with its ending and cut.
        line = s.sCreatedCommandLine + "/d" + LinePath(sDataFile) + "/a" + LinePath(target) + firstView + "/B" + name;
    } else {
        line = head + "/d" + LinePath(sDataFile);
        std::string path;
        // The chosen file comes first, then the prepared target. With neither, the data file's
        // last four characters give way to the extension: "r12.txt" becomes "r12.xls" in the same
        // folder. This expects a dot and three letters at the end of the data file's name.
        if (s.bSpecificFile && !s.sSpecificFile.empty()) path = s.sSpecificFile;
        else if (!target.empty()) path = target;
        else path = sDataFile.substr(0, sDataFile.size() >= 4 ? sDataFile.size() - 4 : 0) + sExt;
        out.OutFile = path;
        line += "/a" + LinePath(path) + defaults;
    }
    line += bView ? "/v True" : "/G true";

    // Without a column count the row and column numbers, the text columns and the headings switch
    // are all left out.
    if (Spreadsheet(sExt) && iColumns >= 1) {
        line += "/m " + std::to_string(iColumns) + " /r " + std::to_string(lRows) + "/e" + sTextColumns;
        // Searches the whole line, which works because LinePath has left no "/" in the paths and a
        // name holding one was refused earlier. A stored "/IT" becomes "/IF" when the headings box
        // is not ticked, and the other way round, so the box overrules the stored flag.
        const std::size_t at = line.find("/I");
        if (at != std::string::npos && at + 2 < line.size()) {
            char& flag = line[at + 2];
            if (flag == 'T' && !s.bHeadingsTicked) flag = 'F';
            else if (flag == 'F' && s.bHeadingsTicked) flag = 'T';
        } else if (at == std::string::npos) {
            line += s.bHeadingsTicked ? "/IT" : "/IF";
        }
    }
    if (bFormattedReport) line += "/Q True";
    if (s.bUnattended) line += "/Y True";
    if (s.bTemplateTicked) line += "/P " + LinePath(s.sTemplateFile);
    // The number is 0 when no semaphore was opened, and the switch is written all the same.
    if (Spreadsheet(sExt)) line += "/F " + std::to_string(semaphoreHandle);
    if (Spreadsheet(sExt) && !bFormattedReport) line += "/j" + s.sCharting;
    out.CommandLine = line;
    return out;
}

ExportSettings ReadExportSettings(Globals& g, ReportDialogView& dialog, long columns) {
    ExportSettings s;
    s.sCreatedCommandLine = dialog.sCreatedCommandLine;
    s.bTempFile = dialog.OptFile(0).Value();
    s.bSpecificFile = dialog.OptFile(1).Value();
    s.sSpecificFile = dialog.txtFileLocation(0).Text();
    s.sTemplateFile = dialog.txtFileLocation(1).Text();
    s.bViewTicked = dialog.ChkViewFile.Value() == 1;
    s.bHeadingsTicked = dialog.chkColumnHeaders.Value() == 1;
    s.bTemplateTicked = dialog.chkTemplate.Value() == 1;
    s.bOverWriteTicked = dialog.chkOverWrite.Value() == 1;
    s.bUnattended = g.bUnattended;
    // With no node selected, the ending layout and the chart text stay empty, so the name gets no
    // ending and no chart is asked for.
    if (auto node = Selected(g)) {
        s.iAppStr = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, node->Key), "iAppStr"));
        s.sCharting = LoadChartOptions(g, nullptr, node->Key, false, 5000);
        // A stored column beyond the result's columns (a query that lost columns since the options
        // were set) would make the component group or chart a column that does not exist.
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits at the commas and keeps empty fields, so that each field's index stays its
        // position in the text.
        while (!s.sCharting.empty()) {
            const std::size_t comma = s.sCharting.find(',', start);
            fields.push_back(s.sCharting.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // The first five fields are not column numbers to be checked. The later ones count from 0:
        // with 5 columns a field of 4 passes and one of 5 is a misfit. An empty field reads as 0
        // and passes, and no check is made when the column count is 0. Only the flag is set; the
        // text stays, and ExportToOfficeTarget turns the run down.
        for (std::size_t i = 5; i < fields.size() && columns > 0; ++i)
            if (std::atol(fields[i].c_str()) >= columns) s.bChartingMisfit = true;
    }
    return s;
}

// Creates the runner, reads and composes the settings, passes three checks that can call the run
// off, and only then runs the export. After the two early returns every path goes through the
// clean-up at the end. The location is filled in before the runner starts, so it can be set after
// a failure too; callers must go by the result.
bool ExportToOfficeTarget(Globals& g, ReportDialogView& dialog, const vyk::com::Object&, const std::string& sExt,
                          const std::string& sDataFile, long iColumns, long lRows, bool bView, std::string& sOutFile,
                          bool bSuppressErrors, const std::string& sTextColumns, bool bFormattedReport,
                          const std::string& outputFile) {
    g.bExportRunning = true;
    if (g.bCancelAll) {
        ResetAllServerObjects(g, false);
        g.bExportRunning = false;
        return false;
    }
    const std::string progId =
        text::UCase(g.AppEXEName) == "VYKBV" ? "VykSIexe.VykExeRun" : "ZuvSIexe.VykExeRun";
    try {
        g.oExportRunner = vyk::com::CreateObject(progId);
    } catch (const vyk::com::VbError&) {
        Report(g, LoadResString(41013), bSuppressErrors);
        // Only this flag needs clearing here, since the flags of the single applications are
        // raised further down.
        g.bExportRunning = false;
        return false;
    }

    const std::string app = ApplicationWord(sExt);
    if (sExt == ".xls") g.bExcelExportRunning = true;
    if (sExt == ".spr") g.bSprelliExportRunning = true;

    // The spreadsheet applications activate in this process: the hand-over semaphore is this
    // process's, so another process's export or stack never keeps our application running.
    const std::string semaphoreName =
        vyk::sync::ProcessScopedName(sExt == ".xls" ? "Want VORP Excel" : "Want VORP Sprelli");
    // Stays null for Access. The three branches that call the run off close it; the branch that
    // runs the export has sent its number along in /F and leaves it open.
    HANDLE passed = nullptr;
    if (Spreadsheet(sExt)) OpenNamedSemaphore(passed, semaphoreName);
    const ExportSettings settings = ReadExportSettings(g, dialog, iColumns);
    const ComposedExport composed =
        ComposeExportCommandLine(settings, sExt, sDataFile, iColumns, lRows, bView, sTextColumns, bFormattedReport,
                                 outputFile, LoadResString(6000),
                                 passed ? vyk::sync::HandleToNumber(passed) : 0);

    bool result = false;
    HANDLE mutex = nullptr;
    // Exports to one spreadsheet application wait for each other whatever they write. Access
    // exports wait only for those with the same table name.
    const std::string mutexName = sExt == ".xls" ? "VORP Excel" : sExt == ".spr" ? "VORP Sprelli" : composed.Name;
    // Must be tested first, because a refused composition has no command line to run.
    if (!composed.Refused.empty()) {
        // Nothing reaches the runner, so the handle meant for its component is closed here.
        if (passed) CloseHandle(passed);
        HourglassOff(g);
        Report(g, InsertStrings({composed.Refused}, LoadResString(41200)), bSuppressErrors);
    } else if (settings.bChartingMisfit) {
        // The workbook would come out without the grouping and chart the report asks for. The
        // first sentence of 41024 says why; the rest of it (defaults applied) is the dialog's.
        if (passed) CloseHandle(passed);
        HourglassOff(g);
        const std::string changed = LoadResString(41024);
        // Keeps the first sentence with its full stop: in a text like "Columns changed. Defaults
        // apply." the match is at 15, and 16 characters are taken. A text without ". " is shown
        // whole.
        const std::size_t end = changed.find(". ");
        Report(g, LoadResString(1217) + "\r" + changed.substr(0, end == std::string::npos ? changed.size() : end + 1),
               bSuppressErrors);
    } else if (!app.empty() && !WaitForNamedMutex(g, mutex, mutexName)) {
        if (passed) CloseHandle(passed);
        HourglassOff(g);
        Report(g, LoadResString(1217), bSuppressErrors);
    } else {
        sOutFile = composed.OutFile;
        // A stack keeps the spreadsheet open for its next member of the same application.
        if (Spreadsheet(sExt) && !g.StackRun.StackKey.empty()) {
            // The next member counts as the same application when its tree image equals this
            // one's. For two Excel reports followed by a Sprelli one, the first creates the
            // semaphore if none is held, and the second releases it because its successor differs.
            const auto node = Selected(g);
            const std::string nextImage = node ? node->NextSiblingImage : std::string();
            if (node && !node->NextSiblingKey.empty() && text::EqualsNoCase(nextImage, node->Image)) {
                if (g.ExportSemaphoreHandle == nullptr) {
                    std::string application = sExt == ".xls" ? std::string("Excel") : vyk::sprelli::MainWindowClass();
                    CreateNamedSemaphore(g, g.ExportSemaphoreHandle, semaphoreName, application, false);
                }
            } else if (g.ExportSemaphoreHandle != nullptr) {
                ReleaseNamedSemaphore(g.ExportSemaphoreHandle);
            }
        }
        // In a stack, members that name one workbook each add their sheet to it: the first makes it
        // afresh, the others find it.
        bool replace = Spreadsheet(sExt) && settings.bSpecificFile && settings.bOverWriteTicked && !settings.bTemplateTicked &&
                       !composed.OutFile.empty();
        if (replace && !g.StackRun.StackKey.empty()) {
            auto& made = g.StackRun.ReplacedWorkbooks;
            // A later member naming the same workbook finds its path in the list, so it sets
            // nothing aside and adds to what the earlier member made.
            replace = std::find(made.begin(), made.end(), composed.OutFile) == made.end();
            if (replace) made.push_back(composed.OutFile);
        }
        // A report that replaces its workbook starts from nothing of the old one: the export opens a
        // workbook that exists and adds to it, so a rerun would keep the rows, totals and sheets of
        // the run before. The old one comes back when the export fails.
        PreviousOutput previous;
        std::string unmoved;
        if (replace) previous.SetAside(composed.OutFile, unmoved);
        try {
            // The runner takes its whole task from this property, so it has to be set before the
            // call.
            g.oExportRunner.Let("CommandLine", composed.CommandLine);
            result = ::CBool(g.oExportRunner.Call("VykExe"));
            // Settled before any failure text is shown, as that message may wait for the user.
            previous.Settle(result);
            if (!result) {
                // Has to be read while the runner is still held; it is let go in the clean-up
                // below.
                std::string text = ::CStr(g.oExportRunner.Get("ErrorMessage"));
                HourglassOff(g);
                if (text.empty()) text = LoadResString(1217);
                Report(g, text, bSuppressErrors);
            }
        } catch (const vyk::com::VbError& e) {
            HourglassOff(g);
            Report(g, LoadResString(1217) + "\r" + e.Description(), bSuppressErrors);
            result = false;
        }
        HourglassOff(g);
    }
    HourglassOff(g);
    // The runner goes before the mutex is released, so an export waiting for the same application
    // starts only after this one has given up its runner. The mutex is null when the wait was
    // never reached or the extension has no application.
    g.oExportRunner = vyk::com::Object();
    DoEvents();
    if (mutex != nullptr) ReleaseNamedMutex(mutex);
    g.bExcelExportRunning = false;
    g.bExportRunning = false;
    g.bSprelliExportRunning = false;
    return result;
}

bool CreateAccessDatabase(Globals& g, const std::string& path) {
    try {
        vyk::com::Object access = vyk::com::CreateObject("Access.application");
        // The new database is open in Access once created; closing it and quitting leaves just the
        // empty file at the path.
        access.Call("NewCurrentDatabase", path);
        access.Call("CloseCurrentDatabase");
        access.Call("Quit");
        return true;
    } catch (const vyk::com::VbError& e) {
        MsgBox(InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130)) + "\r" + e.Description(),
               vbInformation | g.MsgBoxRtlFlags, g.AppTitle);
        return false;
    }
}

} // namespace vykbv
