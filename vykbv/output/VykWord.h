// The Word conversion of a report's text output: the converter class VykWord (the application
// object "Word.APPLICATION", attached to or started, else the older macro object "Word.Basic"),
// and SaveAsWordDocument, which the run calls for Word output.
#pragma once

#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

struct ReportDialogView;

class VykWord {
public:
    // The error text of the last failed conversion; empty until one fails.
    const std::string& ErrMessage() const { return errMessage_; }
    // Converts the text file into a Word document: next to it with "doc" in place of its last
    // three characters, or `sSpecificFile` when that is set. True when the document was written;
    // `sWritten` then names it.
    bool ReportExecute(const std::string& sPath);

    // Set before ReportExecute: the report's specific output file, empty for none.
    std::string sSpecificFile;
    // The document the last successful conversion wrote.
    std::string sWritten;

private:
    bool ConvertToWord(const std::string& sPath, bool& bApplication);
    std::string ConvertDocument(const std::string& sPath, bool bApplication);
    std::string GetWordApplication(bool& bApplication);
    bool CreateWordBasic();

    std::string errMessage_;
    vyk::com::Object oWord;
    bool bWordStarted = false;
};

// Converts the run's text file into a Word document and opens it when the report asks for it.
// A failed conversion reports message 30131 with the converter's text (suppressible) and answers
// false, so that the run ends without recording a document that does not exist. False also when
// the document cannot be opened for viewing (message 30161). On success `sOutFile` names the
// document written.
// The document is the report's specific file when it names one, else `sTargetFile` when given (the
// run's date-time name: the data file's own name is unique, so that no other output shares it),
// else the data file's name with the ending "doc".
bool SaveAsWordDocument(Globals& g, ReportDialogView& dialog, const std::string& sInputFile,
                        const std::string& sTargetFile, bool bView, std::string& sOutFile, bool bSuppressErrors);

} // namespace vykbv
