// The Word converter and the run's Word step.
#include "vykbv/output/VykWord.h"

#include "platform/com/activation.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/execution/OutputFileName.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Named;
using vyk::com::Object;
using vyk::com::VbError;

// Swaps the last three characters and keeps the dot: "report.rtf" becomes "report.doc". The name
// must therefore end in a three-letter extension.
std::string WithDocEnding(const std::string& path) {
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "doc";
}

// Adds no separator, so the folder has to bring its own at the end.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + name;
}

} // namespace

// Tries a running Word, then a new one, then the macro object. An empty text means success.
// `bApplication` is set only for the first two, so the caller must pass it in as false to
// recognise the macro object.
std::string VykWord::GetWordApplication(bool& bApplication) {
    try {
        oWord = vyk::com::GetObject("", "Word.APPLICATION");
        bWordStarted = false;
        bApplication = true;
        return std::string();
    } catch (const VbError&) {
    }
    // Remembered for ConvertToWord, which quits a Word started here but shows a running one again.
    bWordStarted = true;
    try {
        oWord = vyk::com::CreateObject("Word.APPLICATION");
        bApplication = true;
        return std::string();
    } catch (const VbError&) {
    }
    if (CreateWordBasic()) return std::string();
    return LoadResString(30162);
}

bool VykWord::CreateWordBasic() {
    bWordStarted = true;
    oWord = Object();
    try {
        oWord = vyk::com::CreateObject("Word.Basic");
        return true;
    } catch (const VbError&) {
        return false;
    }
}

std::string VykWord::ConvertDocument(const std::string& sPath, bool bApplication) {
    // Tells the error path whether a document was opened here. Without it, a failed opening would
    // lead to closing the active document, which in a running Word may be the user's.
    bool documentOpen = false;
    try {
        if (!bApplication) {
            // The macro object writes where it is told: the specific file when there is one.
            const std::string target = sSpecificFile.empty() ? WithDocEnding(sPath) : sSpecificFile;
            oWord.Call("Fileopen", sPath);
            documentOpen = true;
            oWord.Call("FileSaveAs", Named("Name", target), Named("Format", 0));
            oWord.Call("fileclose");
            documentOpen = false;
            // ConvertToWord lets go only of the application object, so the macro object is
            // released here.
            oWord = Object();
            sWritten = target;
            return std::string();
        }
        std::string name, folder;
        SplitPathFileName(sPath, name, folder);
        // The document is opened by its bare name, so Word's folder has to be set first; the same
        // holds for a specific file's folder before the saving below.
        oWord.Call("ChangeFileOpenDirectory", folder);
        Object::FromVariant(oWord.Get("Documents")).Call("Open", Named("FileName", name), Named("Format", 0));
        documentOpen = true;
        std::string targetName = WithDocEnding(name), targetFolder = folder;
        if (!sSpecificFile.empty()) {
            SplitPathFileName(sSpecificFile, targetName, targetFolder);
            oWord.Call("ChangeFileOpenDirectory", targetFolder);
        }
        Object::FromVariant(oWord.Get("ActiveDocument"))
            .Call("SaveAs", Named("FileName", targetName), Named("FileFormat", 0));
        // Recorded only after the saving succeeded. An error from the closing that follows is
        // ignored because the document is already written.
        sWritten = JoinFolder(targetFolder, targetName);
        try {
            Object::FromVariant(oWord.Get("ActiveDocument")).Call("Close");
        } catch (const VbError&) {
        }
        return std::string();
    } catch (const VbError& e) {
        // After a failure no file may be reported as written.
        sWritten.clear();
        if (documentOpen) {
            try {
                if (bApplication) Object::FromVariant(oWord.Get("ActiveDocument")).Call("Close");
                else oWord.Call("fileclose");
            } catch (const VbError&) {
            }
        }
        return InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130)) + "\r" + e.Description();
    }
}

bool VykWord::ConvertToWord(const std::string& sPath, bool& bApplication) {
    const std::string failure = GetWordApplication(bApplication);
    if (!failure.empty()) {
        errMessage_ = failure;
        return false;
    }
    if (bApplication) {
        try {
            // Only the window is affected, so a refusal does not stop the conversion.
            oWord.Let("Visible", false);
        } catch (const VbError&) {
        }
    }
    // The error text is kept until Word has been dealt with, so that success and failure go
    // through the same clean-up.
    const std::string text = ConvertDocument(sPath, bApplication);
    if (bApplication && !oWord.IsNothing()) {
        // Word is left as it was found: one started here is quit, a running one shown again.
        try {
            if (bWordStarted) oWord.Call("Quit");
            else oWord.Let("Visible", true);
        } catch (const VbError&) {
        }
        oWord = Object();
    }
    if (!text.empty()) {
        errMessage_ = text;
        return false;
    }
    return true;
}

bool VykWord::ReportExecute(const std::string& sPath) {
    bool bApplication = false;
    if (ConvertToWord(sPath, bApplication)) return true;
    // Drops the macro object that a failed conversion leaves held.
    oWord = Object();
    return false;
}

bool SaveAsWordDocument(Globals& g, ReportDialogView& dialog, const std::string& sInputFile,
                        const std::string& sTargetFile, bool bView, std::string& sOutFile, bool bSuppressErrors) {
    VykWord word;
    // The dialog's specific file comes before the caller's target. With neither, the document
    // lands beside the input file under its name with the "doc" ending.
    if (dialog.OptFile(1).Value() && !dialog.txtFileLocation(0).Text().empty())
        word.sSpecificFile = dialog.txtFileLocation(0).Text();
    else if (!sTargetFile.empty())
        word.sSpecificFile = sTargetFile;
    if (!word.ReportExecute(sInputFile)) {
        std::string message = LoadResString(30131) + "\r" + word.ErrMessage(), header;
        ShowErrorMessage(g, vyk::com::Variant(), message, bSuppressErrors, false, header, 0, false, false);
        return false;
    }
    // Set before the file is shown, so the caller has the path even when opening it fails and that
    // result is returned.
    sOutFile = word.sWritten;
    if (dialog.ChkViewFile.Value() == 1 && bView && SomebodyToShowFilesTo(g))
        return ShellOpenFile(g, sOutFile, ".doc", std::string(), bSuppressErrors);
    return true;
}

} // namespace vykbv
