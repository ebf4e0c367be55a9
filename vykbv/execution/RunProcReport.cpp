// The procedure report run: the procedure's variables and output path handed to the product, the
// run, and the same bookkeeping as a query run.
#include <stdexcept>
#include <system_error>

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/ReportMail.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/execution/RunVariables.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::ByRef;
using vyk::com::Object;

// The file the procedure is told to write: the fixed file, the specific file, or a temporary one
// (a unique name whose empty file stays for the procedure, or a date-time name).
std::string ProcOutputPath(Globals& g, const frmTabProp& dialog) {
    // The first match wins: the fixed file, then the specific file. Folder, start name and
    // extension settings matter only when neither is chosen.
    if (dialog.optProcOutput(1).Value()) return dialog.lblProcOutput.Caption();
    if (dialog.chkProcOutput(1).Value()) return dialog.txtVarProcOutput.Text();
    std::string folder = dialog.chkProcUseTempLocalDir.Value() == 1 ? GetTempDirectory(g) : dialog.txtTempDir(1).Text();
    const std::string& start = dialog.TxtProcStartFilename.Text();
    // List entry 0 stands for the unique temporary name; any other index is handed to
    // GetDateTimeStamp to choose the form of the stamp.
    const int ending = dialog.CmbProcEndFileName.ListIndex();
    if (ending != 0) {
        // Either kind of slash counts as a separator, so "/out" becomes "/out/" and "/out/" stays.
        // An empty folder stays empty, since a slash added to it would point at the root.
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        std::string unused;
        return folder + GetDateTimeStamp(ending, start, unused) + NormalizeExtension(dialog.cmbExtension.Text());
    }
    // "BAD" means no name was made, and up to 100 tries follow. Prefix and folder are passed by
    // reference, so each try starts from fresh copies.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string prefix = start, where = folder;
        // NormalizeExtension puts a point in front even of an empty text, so substr(1) is always
        // in range: "*.txt" gives "txt" and "" gives "".
        std::string name = GetUniqueTempFileName(g, NormalizeExtension(dialog.cmbExtension.Text()).substr(1), prefix, where);
        if (name != "BAD") return name;
    }
    // RunProcReport catches this and ends through `fail`, so the procedure is freed and the
    // message reported.
    throw std::runtime_error("no unique file name can be made in " + folder);
}

} // namespace

// The result starts with a point in every case: "txt" and "*.txt" both give ".txt", ".txt" is
// unchanged, and an empty text gives ".".
std::string NormalizeExtension(const std::string& extension) {
    if (text::StartsWith(extension, ".")) return extension;
    if (text::StartsWith(extension, "*.")) return extension.substr(1);
    return "." + extension;
}

bool RunProcReport(Globals& g, frmTabProp& dialog, vyk::com::Object& productObject) {
    const Object product = productObject;
    const bool noBox = dialog.bSurpressAllErrorMessages;
    RunContext stats;
    ReadRunStatistics(g, stats);
    ShowRunIndicator(g, dialog, stats.AverageSeconds);

    std::int16_t kind = 3;
    std::string name = dialog.sChkProc;
    // A negative handle means no procedure; a call that throws is given the same value, so one
    // test below covers both.
    std::int32_t handle = -1;
    try {
        handle = ::CLng(product.Call("InitializeProc", ByRef(kind), ByRef(name)));
    } catch (const vyk::com::VbError&) {
        handle = -1;
    }
    if (handle < 0) {
        run::Quietly(product, "FreeProc", handle);
        run::ReportStep(g, product, InsertStrings({run::LastErrorString(product)}, LoadResString(19008)), noBox);
        run::Quietly(product, "rollback");
        return false;
    }
    // Shared way out once a handle exists. Callers build `text` first, so LastErrorString is read
    // before FreeProc and rollback make further calls on the product.
    const auto fail = [&](const std::string& text) {
        run::Quietly(product, "FreeProc", handle);
        run::ReportStep(g, product, text, noBox);
        run::Quietly(product, "rollback");
        return false;
    };

    std::string outputPath;
    bool view = false;
    try {
        SetGlobalVariables(g, dialog, SelectedNodeKey(g), product, true);
        if (dialog.bProcVariables) {
            // Cleared before the values are used, so a later run with this dialog hands over
            // prompted values only if the flag has been set again.
            dialog.bProcVariables = false;
            for (std::size_t r = 0; r < g.PromptedVariables.size(); ++r) {
                std::int32_t h = handle;
                std::string varName = g.PromptedVariables[r][0], value = g.PromptedVariables[r][1];
                if (::CLng(product.Call("SetProcVariable", ByRef(h), ByRef(varName), ByRef(value))) != 0)
                    return fail(LoadResString(19009) + ". " + run::LastErrorString(product));
                // Reached only for a value the product accepted. The third argument is the last
                // index, so three variables give 0, 1 and 2 against 2; an empty list never enters
                // the loop, and size() - 1 cannot wrap round.
                StoreVariableValues(g, r, g.PromptedVariables.size() - 1);
            }
        }
        // With any other setting `outputPath` stays empty and `view` false, so further down
        // nothing is attached, remembered or opened.
        if (dialog.ChkProcHasOutput.Value() == 0) {
            view = dialog.ChkProcPostProcesssing.Value() == 1;
            outputPath = ProcOutputPath(g, dialog);
            // Only the product's variable gets the quotes, which keep a path with blanks in one
            // piece; history, mail and opening use the bare path. It has to be set before RunProc
            // for the procedure to find it.
            std::string variable = "VRXQW_PROC_OUTPUT", quoted = "\"" + outputPath + "\"";
            if (::CLng(product.Call("SetGlobalVariable", ByRef(variable), ByRef(quoted))) != 0)
                return fail(LoadResString(19009) + ". " + run::LastErrorString(product));
        }
    } catch (const vyk::com::VbError& e) {
        // An error before the run would otherwise leave the procedure allocated.
        return fail(InsertStrings({std::to_string(e.Number()), e.Source(), e.Description()}, LoadResString(41045)));
    } catch (const std::exception& e) {
        // These exceptions carry no number or source, so 5 and the program title fill the first
        // two places of message 41045.
        return fail(InsertStrings({"5", g.AppTitle, e.what()}, LoadResString(41045)));
    }

    long result = -1;
    try {
        std::int32_t h = handle;
        result = ::CLng(product.Call("RunProc", ByRef(h)));
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    if (result != 0) return fail(LoadResString(19010) + " " + run::LastErrorString(product));
    // Nothing below uses the handle. The rollback follows a successful run too, so the unit of
    // work does not stay open during the mail step.
    run::Quietly(product, "FreeProc", handle);
    run::Quietly(product, "rollback");

    // From here on a step that fails is passed over: the procedure has run.
    const std::string reportName = SelectedNodeText(g);
    AddRunHistoryEntry(g, reportName, LoadResString(1257), outputPath, "VykPortal");
    std::string mailText;
    // Mail and log entry have separate guards: if mailing throws, `mailText` stays empty and the
    // completion text is still logged.
    try {
        mailText = MailAfterRun(g, dialog, outputPath);
    } catch (const std::exception&) {
    }
    try {
        run::LogOnly(g, BuildCompletionText(g, stats.Start, reportName, outputPath, std::string(), mailText));
    } catch (const std::exception&) {
    }
    // A stack key means a stack is running, and the path is left on the main window for it. A
    // procedure without output leaves the earlier value alone.
    if (!text::Trim(outputPath).empty() && g.MainWindow != nullptr && !g.MainWindow->sStackKey.empty())
        g.MainWindow->sFileLocationForAttachedReports = outputPath;
    UpdateRunStatistics(g, stats.AverageSeconds, stats.TimesRun, stats.Start, false);
    if (!dialog.bDoNotShowFile && view && SomebodyToShowFilesTo(g)) ShellOpenFile(g, outputPath, text::Right(outputPath, 4), std::string(), false);
    return true;
}

} // namespace vykbv
