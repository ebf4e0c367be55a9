// The query report run, the run settings it derives from the loaded properties dialog, and the
// start of a run in a second copy of the program.
#include "vykbv/execution/RunQueryReport.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/file.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/DataFileClaim.h"
#include "vykbv/execution/OutputFileName.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/QueryResultExport.h"
#include "vykbv/execution/ReportMail.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/execution/RunVariables.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

long RunRowLimit(const frmTabProp& dialog) {
    const std::string& text = dialog.txtRowLimit.Text();
    auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    auto e = text.find_last_not_of(' ');
    const std::string digits = text.substr(b, e - b + 1);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    errno = 0;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    // A number the Open cannot take is no limit rather than a wrapped-around one.
    if (errno == ERANGE || value > INT_MAX) return 0;
    return value;
}

bool RunViewFlag(const Globals& g, const frmTabProp& dialog) {
    if (g.bScheduledRun) return false;
    if (dialog.bRunningstack) return !dialog.bDoNotShowFile;
    return dialog.ChkViewFile.Value() == 1;
}

namespace {

using vyk::com::ByRef;
using vyk::com::Object;

bool IsIdentifierStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80; }
bool IsIdentifierChar(unsigned char c) { return IsIdentifierStart(c) || std::isdigit(c); }

// Whether the text is a table report's statement ("SELECT * FROM " in any letter case, after blanks);
// `tableName` receives what follows.
bool IsTableStatement(const std::string& text, std::string& tableName) {
    static const std::string kHead = "SELECT * FROM ";
    const std::string t = text::Trim(text);
    if (t.size() <= kHead.size() || text::UCase(t.substr(0, kHead.size())) != kHead) return false;
    tableName = text::Trim(t.substr(kHead.size()));
    return true;
}

// The run state that every way out of the run needs: the query to close and the unit of work to
// roll back.
class QueryRun {
public:
    QueryRun(Globals& g, frmTabProp& dialog, const Object& product) : g_(g), dialog_(dialog), product_(product) {}

    void Report(const std::string& text) { run::ReportStep(g_, product_, text, dialog_.bSurpressAllErrorMessages); }
    std::string Failure(int message) const { return LoadResString(message) + "\r" + run::LastErrorString(product_); }
    bool Failed(long result) { return CheckCancelFlag(g_, product_) || result != 0; }
    bool IsRowLimitWarning() {
        try {
            return ::CLng(product_.Call("getlasterrorcode")) == 33436 && ::CLng(product_.Call("GetLastErrorType")) == 4;
        } catch (const vyk::com::VbError&) {
            return false;
        }
    }
    void Close() { run::Quietly(product_, "Close", handle); }
    void Rollback() { run::Quietly(product_, "rollback"); }
    void End() {
        Close();
        Rollback();
    }
    void DeleteDataFile() {
        std::string ignored;
        if (!g_.sDataFilePath.empty()) RemoveFile(g_.sDataFilePath, ignored);
    }
    // A run that stops before its export removes the data file only when it made that file: a
    // specific file or a date-time name still holds the last good output, which must survive.
    void DiscardUnwrittenDataFile() {
        if (dataFileMadeHere) DeleteDataFile();
    }

    std::int16_t handle = 0;
    bool dataFileMadeHere = false;
    DataFileClaim dataFileClaim;

private:
    Globals& g_;
    frmTabProp& dialog_;
    const Object& product_;
};

// Once per folder and process: what a killed run left is gone after the first report written there,
// and a long run list into one folder would otherwise list it again for every report. Each path is
// a file, or a folder with its trailing separator.
void RemoveStaleTemporaries(const std::string& dataFile, const std::string& outputFileOrFolder) {
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    const std::filesystem::path data = vyk::path::ToNative(dataFile), output = vyk::path::ToNative(outputFileOrFolder);
    std::lock_guard lock(mutex);
    for (const std::filesystem::path& file : {data, output}) {
        if (file.empty() || !swept.insert(file.parent_path()).second) continue;
        vyk::file::RemoveStaleTemporaries(file.parent_path());
    }
}

void StatementPath(Globals& g, frmTabProp& dialog, const Object& product, QueryRun& q, RunContext& stats) {
    std::int16_t handle = q.handle;
    if (q.Failed(::CLng(product.Call("Execute", ByRef(handle))))) {
        q.Report(q.Failure(19002));
        q.End();
        return;
    }
    const bool stackRuns = g.MainWindow != nullptr && !g.MainWindow->sStackKey.empty();
    // Only a stack or scheduled run that shows no messages goes on without the confirmation; a
    // single run's "no messages" still asks, since its statement is otherwise never committed.
    if ((!stackRuns && !g.bScheduledRun) || !dialog.bSurpressMessages) {
        if (g.bScheduledRun) {
            // Nobody answers a box in this run: the confirmation counts as refused, and the log
            // says what was undone and which box lets scheduled runs commit.
            run::LogOnly(g, LoadResString(40021) + "\r" + LoadResString(41232), true);
            q.End();
            return;
        }
        if (MsgBox(LoadResString(7900), vbOKCancel | g.MsgBoxRtlFlags, g.AppTitle) == vbCancel) {
            q.End();
            return;
        }
    }
    long committed = -1;
    try {
        committed = ::CLng(product.Call("commit"));
    } catch (const vyk::com::VbError&) {
        committed = -1;
    }
    if (committed != 0) {
        // A statement whose work could not be committed did not run.
        q.Report(q.Failure(19002));
        q.End();
        return;
    }
    run::LogOnly(g, LoadResString(7900));
    UpdateRunStatistics(g, stats.AverageSeconds, stats.TimesRun, stats.Start, false);
    q.Close();
}

void RowsPath(Globals& g, frmTabProp& dialog, const Object& product, QueryRun& q, RunContext& stats, bool dataOnly,
              bool useNamedForm) {
    std::int16_t handle = q.handle;
    std::int32_t rowLimit = static_cast<std::int32_t>(RunRowLimit(dialog));
    bool warned = false;
    std::string warning;
    if (q.Failed(::CLng(product.Call("Open", ByRef(handle), ByRef(rowLimit), false)))) {
        if (!q.IsRowLimitWarning()) {
            q.Report(q.Failure(19003));
            q.End();
            return;
        }
        warned = true;
        warning = run::LastErrorString(product);
    }
    const std::int16_t namedForm = useNamedForm ? 1 : 0;
    const bool printing = dialog.CmbOutput.Text() == LoadResString(37);
    std::int16_t html = 0;
    std::string outputFile, replacing;
    if (!printing) {
        {
            ScopedNamedMutex naming(g, "UniqueFileName");
            if (!naming.Owned()) {
                const DWORD error = GetLastError();
                q.Close();
                run::ReportStep(g, Object(), LoadResString(19013) + " " + GetSystemErrorText(error),
                                dialog.bSurpressAllErrorMessages);
                q.Rollback();
                return;
            }
            // What runs that were killed left of their data files goes before this run names its
            // own; naming and claiming under the mutex, no sweep sees a named file unclaimed.
            RemoveDeadRunsDataFiles();
            // A data file this run makes and removes again is claimed until then: were the run
            // killed, the next one would remove it.
            OutputFileName(g, dialog, &q.dataFileMadeHere, &q.dataFileClaim);
        }
        html = g.sDataExtension == "htm" ? 1 : 0;
        // A unique name that nothing reads would be a file made and removed again for every report.
        std::string outputFolder;
        if (RunReadsOutputFileName(g, dialog)) outputFile = ChooseOutputFileName(g, dialog);
        else outputFolder = CheckOutputFileFolder(g, dialog);
        // What a killed run of an earlier day left half-written in this folder goes now.
        RemoveStaleTemporaries(g.sDataFilePath, outputFile.empty() ? outputFolder : outputFile);
        if (dialog.cmbAppend.ListIndex() != 0 &&
            !CheckExistingOutputFile(g, dialog, product, outputFile, g.sOutputExtension, replacing)) {
            q.End();
            return;
        }
    }

    handle = q.handle;
    const long completed = ::CLng(product.Call("CompleteQuery", ByRef(handle)));
    if (!warned && q.Failed(completed)) {
        if (!q.IsRowLimitWarning()) {
            q.Close();
            q.Report(q.Failure(19004));
            q.Rollback();
            q.DiscardUnwrittenDataFile();
            return;
        }
        warned = true;
        warning = run::LastErrorString(product);
    }
    if (g.bCancelAll) {
        q.End();
        return;
    }
    handle = q.handle;
    if (::CLng(product.Call("GetRowCount", ByRef(handle))) == 0 && dataOnly) {
        q.Report(LoadResString(19005));
        q.Close();
        HourglassOff(g);
        q.Rollback();
        q.DiscardUnwrittenDataFile();
        return;
    }

    // The old output stays untouched until the new one is being written, and comes back unless
    // that worked.
    PreviousOutput previous;
    if (!SetAsideReplacedOutput(g, dialog, product, replacing, previous)) {
        q.End();
        q.DiscardUnwrittenDataFile();
        return;
    }
    DeliveryRequest request;
    request.QueryHandle = q.handle;
    request.DataOnly = dataOnly;
    request.NamedFormNumber = namedForm;
    request.HtmlNumber = html;
    request.ShowFile = RunViewFlag(g, dialog);
    request.OutputFile = outputFile;
    std::string location;
    if (DeliverQueryResult(g, dialog, product, request, location) != DeliveryOutcome::GoOn) {
        q.End();
        // The data file of a Word, spreadsheet or database output is only this run's step on the
        // way: a delivery that stopped leaves none behind in the output folder.
        const std::string& ext = g.sOutputExtension;
        if (!printing && ext != ".htm" && ext != ".txt" && ext != ".pnn") {
            q.DeleteDataFile();
            RemoveSchemaSection(g.sDataFilePath);
        }
        return;
    }

    previous.Settle(true);
    const std::string reportName = SelectedNodeText(g);
    AddRunHistoryEntry(g, reportName, dialog.CmbOutput.Text(), location, "VykPortal");
    const std::string mailText = MailAfterRun(g, dialog, location);
    run::LogOnly(g, BuildCompletionText(g, stats.Start, reportName, location, warning, mailText));

    HourglassOff(g);
    q.End();
    ResetAllServerObjects(g, false);
    const std::string& ext = g.sOutputExtension;
    if (!printing && ext != ".htm" && ext != ".txt" && ext != ".pnn") q.DeleteDataFile();
    DoEvents();
    UpdateRunStatistics(g, stats.AverageSeconds, stats.TimesRun, stats.Start, false);
    if (g.MainWindow != nullptr && g.MainWindow->bFolderNeedsReportsAttached) {
        g.MainWindow->sFileLocationForAttachedReports.clear();
        const std::string image = SelectedNodeImage(g);
        if (image != "NSQuery" && image != "Printer") g.MainWindow->sFileLocationForAttachedReports = location;
    }
}

void ReportUnexpected(Globals& g, frmTabProp& dialog, long number, const std::string& source,
                      const std::string& description) {
    HourglassOff(g);
    if (number == 0) return;
    run::ReportStep(g, Object(), InsertStrings({std::to_string(number), source, description}, LoadResString(41045)),
                    dialog.bSurpressAllErrorMessages);
}

} // namespace

namespace {

// Message 41141: a name or one of its parts is empty; 41142: an unquoted part breaks the
// identifier rule; 41143: a quoted part is not closed, holds a NUL or is followed by no point;
// 41144: more than three parts.
int QuoteTableName(const std::string& tableName, std::string& statement) {
    const std::string name = text::Trim(tableName);
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= name.size()) {
        std::string part;
        if (i < name.size() && name[i] == '"') {
            // A quoted part: up to the closing quote, doubled quotes standing for one.
            ++i;
            bool closed = false;
            while (i < name.size()) {
                if (name[i] == '"') {
                    if (i + 1 < name.size() && name[i + 1] == '"') {
                        part += '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                if (name[i] == '\0') return 41143;
                part += name[i++];
            }
            if (!closed) return 41143;
            if (part.empty()) return 41141;
        } else {
            const std::size_t start = i;
            while (i < name.size() && name[i] != '.') {
                if (!(i == start ? IsIdentifierStart(static_cast<unsigned char>(name[i]))
                                 : IsIdentifierChar(static_cast<unsigned char>(name[i]))))
                    return 41142;
                ++i;
            }
            if (i == start) return 41141;
            part = text::UCase(name.substr(start, i - start));
        }
        parts.push_back(part);
        if (i == name.size()) break;
        if (name[i] != '.') return 41143;
        ++i;
        if (i == name.size()) return 41141;
    }
    if (parts.empty()) return 41141;
    if (parts.size() > 3) return 41144;
    std::string quoted;
    for (const std::string& part : parts) {
        std::string escaped;
        for (const char c : part) escaped += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += (quoted.empty() ? "" : ".") + ("\"" + escaped + "\"");
    }
    statement = "SELECT * FROM " + quoted;
    return 0;
}

} // namespace

bool TableSelectStatement(const std::string& tableName, std::string& statement, std::string* why) {
    const int rule = QuoteTableName(tableName, statement);
    if (rule != 0 && why != nullptr) *why = InsertStrings({text::Trim(tableName), LoadResString(rule)}, LoadResString(41140));
    return rule == 0;
}

void RunQueryReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject, bool dataOnly, bool useNamedForm,
                    const std::string& outputAppText) {
    const Object product = productObject;
    // A printer prints a report, never a data file: data only stands for the default formatting.
    if (outputAppText == LoadResString(37)) dataOnly = false;
    g.bDataOnly = dataOnly;
    g.bUseNamedForm = useNamedForm;
    g.sOutputAppText = outputAppText;
    // A file named by an earlier run is not this run's to delete.
    g.sDataFilePath.clear();
    g.sOutputExtension.clear();
    QueryRun q(g, dialog, product);
    bool queryStarted = false;
    try {
        RunContext stats;
        ReadRunStatistics(g, stats);
        ShowRunIndicator(g, dialog, stats.AverageSeconds);

        std::string text = dialog.SQLQuery.empty() ? g.sCurrentObject : dialog.SQLQuery;
        std::string tableName;
        std::string why;
        if (IsTableStatement(text, tableName) && !TableSelectStatement(tableName, text, &why)) {
            q.Report(LoadResString(19000) + "\r" + why);
            return;
        }
        std::string verb;
        const std::int32_t handle = InitQueryForObject(g, product, text, std::string(), false, verb);
        if (CheckCancelFlag(g, product) || handle < 0 || handle > 32767) {
            const std::string message = q.Failure(19000);
            if (handle > 0 && handle <= 32767) q.handle = static_cast<std::int16_t>(handle);
            q.Close();
            q.Report(message);
            q.Rollback();
            return;
        }
        q.handle = static_cast<std::int16_t>(handle);
        queryStarted = true;

        SetGlobalVariables(g, dialog, SelectedNodeKey(g), product, true);
        if (g.bQueryHasVariables && !SetReportVariables(g, dialog, product, q.handle)) return;

        std::int32_t verbHandle = q.handle;
        std::string callMessage;
        if (!QueryReturnsRows(g, text, verbHandle, product, true, callMessage)) {
            StatementPath(g, dialog, product, q, stats);
            return;
        }
        RowsPath(g, dialog, product, q, stats, dataOnly, useNamedForm);
    } catch (const vyk::com::VbError& e) {
        ReportUnexpected(g, dialog, e.Number(), e.Source(), e.Description());
        if (queryStarted) q.Close();
        q.Rollback();
    } catch (const std::system_error& e) {
        ReportUnexpected(g, dialog, e.code().value() == 0 ? 5 : e.code().value(), g.AppTitle, e.what());
        if (queryStarted) q.Close();
        q.Rollback();
    } catch (const std::exception& e) {
        ReportUnexpected(g, dialog, 5, g.AppTitle, e.what());
        if (queryStarted) q.Close();
        q.Rollback();
    }
}

} // namespace vykbv

namespace vykbv {

void RunInSeparateProcess(Globals& g, const std::string& nodeKey) {
    // The program file keeps its Windows name where one exists beside us; on this system the
    // built program has no extension.
    std::string program = g.AppPath + "/" + g.AppEXEName + ".exe";
    if (!FileExists(program)) program = g.AppPath + "/" + g.AppEXEName;
    const std::string parameters = "\"SEPMEM /N " + nodeKey + "\"";
    ShellOpenFile(g, program, program, parameters, false);
}

} // namespace vykbv
