// Output file naming, existing output files, Excel text columns and Schema.ini sections.
#include "vykbv/execution/OutputFileName.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "platform/forms/MsgBox.h"
#include "platform/win32/file.h"
#include "platform/win32/profile.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/execution/DataFileClaim.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/output/OfficeTargets.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Works out where a run writes its data and its output, and what may happen to a file already
// there. OutputFileName comes first, because it sets g.sOutputExtension, which
// ChooseOutputFileName, RunReadsOutputFileName and SetAsideReplacedOutput read.
// CheckExistingOutputFile then settles whether an old file may be replaced and passes its name
// through `replacing` to SetAsideReplacedOutput, which moves it only when the output is about to
// be written. GetTextColumnList and RemoveSchemaSection serve the export itself, before and after
// the data file is converted.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A folder text joined to a name without a separator of its own.
std::string AsFolder(std::string folder) {
    // Without the separator "C:/out" and "a.txt" would join to "C:/outa.txt"; an empty folder
    // stays empty, so that it does not turn into the root.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
    return folder;
}

// The folder of the output files: the machine's temporary folder, the temporary-file folder, or
// the specific file's folder.
std::string OutputFolder(Globals& g, const frmTabProp& dialog) {
    // The temporary-folder box wins over both file options, even when a specific file is chosen.
    if (dialog.chkUseTempDirOnLocalMachine.Value() == 1) return GetTempDirectory(g);
    if (dialog.OptFile(0).Value()) return AsFolder(dialog.txtTempDir(0).Text());
    const std::string& file = dialog.txtFileLocation(0).Text();
    const std::size_t at = file.find_last_of("\\/");
    // "C:\out\a.txt" gives "C:\out\"; a bare file name gives an empty folder.
    return at == std::string::npos ? std::string() : file.substr(0, at + 1);
}

// A unique file in the folder; a rename that keeps failing ends as an error, not as a loop.
std::string UniqueName(Globals& g, const std::string& extension, const std::string& start, const std::string& folderIn,
                       DataFileClaim* claim) {
    std::function<void(const std::string&)> claimIt;
    if (claim != nullptr) claimIt = [claim](const std::string& name) { claim->Claim(name); };
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Fresh copies for each attempt, so nothing the call does to them carries over into the
        // next one.
        std::string prefix = start, folder = folderIn;
        std::string name = GetUniqueTempFileName(g, extension, prefix, folder, claimIt);
        // "BAD" is the one answer that leads to another attempt; after 100 of them the error below
        // names the folder.
        if (name != "BAD") return name;
    }
    throw std::runtime_error("no unique file name can be made in " + folderIn);
}

std::string StartText(const frmTabProp& dialog) { return text::Trim(dialog.txtStartFileName.Text()); }

} // namespace

std::string GetOutputExtension(const Globals& g, const std::string& displayText) {
    for (const auto& row : g.OutputAppTable)
        if (row[0] == displayText) return "." + row[2];
    return ".txt";
}

bool OutputFileName(Globals& g, const frmTabProp& dialog, bool* madeHere, DataFileClaim* claim) {
    if (madeHere != nullptr) *madeHere = false;
    g.sOutputExtension = GetOutputExtension(g, g.sOutputAppText);
    const std::string& ext = g.sOutputExtension;
    // The data file's extension follows the format it is first written in, not the final output:
    // ".xls" and ".doc" start as txt, ".spr" and ".mdb" as Csv.
    if (ext == ".csv" || ext == ".spr" || ext == ".mdb") g.sDataExtension = "Csv";
    else if (ext == ".htm") g.sDataExtension = "htm";
    else if (ext == ".pnn") g.sDataExtension = "pnn";
    else if (ext == ".doc" || ext == ".txt" || ext == ".xls") g.sDataExtension = "txt";

    const bool specificFile = dialog.OptFile(1).Value();
    // Only these three outputs are their own data file, so only they may write straight to the
    // chosen file. Any other target with a specific file gets a unique data file in that file's
    // folder, unless the temporary-folder box is ticked.
    if ((ext == ".htm" || ext == ".pnn" || ext == ".txt") && specificFile && !dialog.txtFileLocation(0).Text().empty()) {
        g.sDataFilePath = dialog.txtFileLocation(0).Text();
        return true;
    }
    const std::string folder = OutputFolder(g, dialog);
    const int ending = dialog.cmbAppend.ListIndex();
    // A data file the run converts and removes (Word, the Office targets) takes a name no other
    // output can have: a date-time name is the one a text report of the same start text writes.
    const bool convertedAway = IsOfficeTargetExtension(ext) || ext == ".doc";
    // Index 0 of the endings stands for a unique name. With another ending a ".txt" report gets a
    // stamped name, while an ".xls" one still takes the unique branch.
    if (!specificFile && !convertedAway && ending != 0) {
        std::string unused;
        g.sDataFilePath = folder + GetDateTimeStamp(ending, StartText(dialog), unused) + "." + g.sDataExtension;
    } else {
        // Wider than convertedAway: it also takes in the bare "." of rows without an extension, so
        // the data file of a printed report is claimed too.
        const bool convertedFurther = ext != ".htm" && ext != ".txt" && ext != ".pnn";
        g.sDataFilePath = UniqueName(g, g.sDataExtension, StartText(dialog), folder, convertedFurther ? claim : nullptr);
        if (madeHere != nullptr) *madeHere = true;
    }
    return true;
}

std::string ChooseOutputFileName(Globals& g, const frmTabProp& dialog) {
    const std::string folder = OutputFolder(g, dialog);
    const int ending = dialog.cmbAppend.ListIndex();
    if (ending != 0) {
        std::string unused;
        return folder + GetDateTimeStamp(ending, StartText(dialog), unused) + g.sOutputExtension;
    }
    // The stamped name above takes the extension with its dot, this call without it: ".xls"
    // becomes "xls".
    const std::string name = UniqueName(g, text::Right(g.sOutputExtension, 3), StartText(dialog), folder, nullptr);
    std::string ignored;
    // Left in place, the empty file would look like an earlier output to CheckExistingOutputFile
    // and CreateEmptyTargetFile.
    RemoveFile(name, ignored);
    return name;
}

bool RunReadsOutputFileName(const Globals& g, const frmTabProp& dialog) {
    const std::string& ext = g.sOutputExtension;
    return dialog.cmbAppend.ListIndex() != 0 || IsOfficeTargetExtension(ext);
}

std::string CheckOutputFileFolder(Globals& g, const frmTabProp& dialog) {
    std::string prefix = StartText(dialog), folder = OutputFolder(g, dialog);
    CheckUniqueTempFileFolder(g, prefix, folder);
    return folder;
}

bool RunMayAskToReplace(const Globals& g, const frmTabProp& dialog) {
    return !IsUnattendedStart(g) && !dialog.bSurpressAllErrorMessages;
}

void RefuseToReplace(Globals& g, const frmTabProp& dialog, const vyk::com::Object& product, const std::string& file) {
    run::ReportStep(g, product, InsertStrings({file}, LoadResString(30154)), dialog.bSurpressAllErrorMessages);
    HourglassOff(g);
    // A rollback that fails with a VbError is swallowed, so it cannot hide the refusal just
    // reported.
    run::Quietly(product, "rollback");
}

bool CheckExistingOutputFile(Globals& g, frmTabProp& dialog, const vyk::com::Object& product, std::string& outputFile,
                             const std::string& outputExtension, std::string& replacing) {
    // Cleared first, so that a name from an earlier call cannot get a file set aside.
    replacing.clear();
    const bool specificFile = dialog.OptFile(1).Value();
    // Consent is already there, from the box or an earlier answer, so no question follows and only
    // the file to replace is noted.
    if (dialog.chkOverWrite.Value() == 1 || dialog.bUserSaidOKToOverWrite) {
        const std::string target = specificFile ? dialog.txtFileLocation(0).Text() : outputFile;
        if (FileExists(target)) replacing = target;
        return true;
    }
    // Goes back to the caller as well, so the messages and `replacing` name the file the person
    // chose.
    if (specificFile) outputFile = dialog.txtFileLocation(0).Text();
    if (!FileExists(outputFile)) return true;
    // An existing workbook or database passes without a question and with `replacing` empty, so
    // SetAsideReplacedOutput leaves it where it is and the run adds to it.
    if (outputExtension != ".txt" && outputExtension != ".doc" && outputExtension != ".pnn" &&
        outputExtension != ".htm")
        return true;
    if (!RunMayAskToReplace(g, dialog)) {
        RefuseToReplace(g, dialog, product, outputFile);
        return false;
    }
    const int answer = MsgBox(InsertStrings({outputFile}, LoadResString(30153)),
                              vbYesNo | vbCritical | g.MsgBoxRtlFlags, g.AppTitle, g.OwnHelpFile, 30153);
    if (answer != vbYes) {
        HourglassOff(g);
        run::Quietly(product, "rollback");
        return false;
    }
    replacing = outputFile;
    return true;
}

bool SetAsideReplacedOutput(Globals& g, const frmTabProp& dialog, const vyk::com::Object& product,
                            const std::string& replacing, PreviousOutput& previous) {
    const std::string& ext = g.sOutputExtension;
    // Text, HTML and Pennet outputs are written whole under a temporary name and renamed over the
    // old file only once complete; the other writers would add to the old file.
    if (replacing.empty() || ext == ".txt" || ext == ".htm" || ext == ".pnn") return true;
    std::string reason;
    // Reached for Word, spreadsheet and database outputs; on failure `reason` ends up in the
    // message below.
    if (previous.SetAside(replacing, reason)) return true;
    run::ReportStep(g, product, LoadResString(30152) + " " + reason, dialog.bSurpressAllErrorMessages, 30152);
    HourglassOff(g);
    run::Quietly(product, "rollback");
    return false;
}

std::string GetTextColumnList(const vyk::com::Object& product, std::int16_t queryHandle, std::int16_t columns) {
    vyk::com::Variant types;
    std::int16_t handle = queryHandle;
    product.Call("GetColumnDataTypes", vyk::com::ByRef(handle), vyk::com::ByRef(types));
    std::string list;
    for (std::int16_t i = 0; i < columns; ++i) {
        // The array need not start at 0, so it is read from its lower bound, while the numbers
        // written to the list start at 1.
        long code = ::CLng(types.Array()[types.Array().LBound() + i]);
        // An odd code counts as the even one below it: 453 is treated as 452, 449 as 448.
        if (code % 2 != 0) code -= 1;
        if (code == 392 || code == 452 || code == 448) list += "," + std::to_string(i + 1);
    }
    // Drops the leading comma, so ",1,4" becomes "1,4"; the size test matters because substr(1) on
    // an empty string throws.
    return list.size() < 2 ? std::string() : list.substr(1);
}

void RemoveSchemaSection(const std::string& dataFilePath) {
    std::string name, folder;
    SplitPathFileName(dataFilePath, name, folder);
    const std::string schema = folder + "Schema.ini";
    // Deleting a section of a file that is not there would create the file.
    if (name.empty() || !FileExists(schema)) return;
    // The section is named after the data file without its folder; a null key makes Windows delete
    // the whole section.
    WritePrivateProfileStringA(name.c_str(), nullptr, nullptr, schema.c_str());
    // A file the run's section alone made is the run's too: nothing of anyone else's is in it.
    std::ifstream in(vyk::path::ToNative(schema), std::ios::binary);
    // A file that cannot be read is left alone, since what else it holds is unknown.
    if (!in) return;
    const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the removal, because Windows can refuse to delete a file that is still open.
    in.close();
    // Only blanks and line ends count as empty; a single remaining comment line keeps the file.
    if (rest.find_first_not_of(" \t\r\n") == std::string::npos) {
        std::string ignored;
        RemoveFile(schema, ignored);
    }
}

void SplitPathFileName(const std::string& path, std::string& fileName, std::string& folder) {
    // Also keeps size() - 1 below from wrapping around on an empty path.
    if (path.size() < 2) return;
    // Starts at the last character but one, so a closing separator does not split: "C:/a/b/" gives
    // the name "b/" and the folder "C:/a/".
    for (std::size_t i = path.size() - 1; i-- > 0;) {
        if (!IsSeparator(path[i])) continue;
        fileName = text::Trim(path.substr(i + 1));
        folder = text::Trim(path.substr(0, i + 1));
        return;
    }
}

} // namespace vykbv
