// The names of a query run's data file and output file from the report's output settings, the
// decision about an output file that already exists, the text columns of an Excel export, and the
// removal of the text driver's Schema.ini section of a data file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class DataFileClaim;

class frmTabProp;

// The extension (with its dot) of the output application whose display text is given; "." for a
// row without one; ".txt" when no row has that text.
std::string GetOutputExtension(const Globals& g, const std::string& displayText);

// Names the data file: sets g.sOutputExtension, g.sDataExtension and g.sDataFilePath from
// g.sOutputAppText and the dialog's output settings. Always true. A unique name is a new empty
// file; a folder where none can be made raises std::system_error. Called under "UniqueFileName".
// `madeHere`, when given, tells whether the name is such a new file of this call's: a specific
// file or a date-time name may be an earlier run's output, which a failed run must leave alone.
// `claim`, when given, claims such a new file that is only a step to another output (not text,
// HTML or Pennet) before the file is there: a run killed at any moment leaves nothing unclaimed.
bool OutputFileName(Globals& g, const frmTabProp& dialog, bool* madeHere = nullptr, DataFileClaim* claim = nullptr);

// The output file's name, chosen after the data file: a date-time name, or a unique name whose
// empty file is deleted again at once.
std::string ChooseOutputFileName(Globals& g, const frmTabProp& dialog);
// Whether a run reads ChooseOutputFileName's name: a date-time name (which makes no file), or the
// name of the file a spreadsheet or database output hands over under. Text, HTML, Pennet and Word
// output is its data file and never looks at it.
bool RunReadsOutputFileName(const Globals& g, const frmTabProp& dialog);
// For a run that does not: the folder ChooseOutputFileName's unique name would go to (with its
// trailing separator), checked as making that name checks it (the same std::system_error when no
// file can be made there), with no file made.
std::string CheckOutputFileFolder(Globals& g, const frmTabProp& dialog);

// Whether a run may ask before it replaces a file: not where errors are suppressed, nor in a
// scheduled, run-list or separate-process run, whose host answers with the default button (that is
// no consent). Suppressed success messages leave a person there to answer.
bool RunMayAskToReplace(const Globals& g, const frmTabProp& dialog);

// Reports message 30154 for the file (the error log; a box unless errors are suppressed), turns
// the hourglass off and rolls the product's work back (nothing with no product).
void RefuseToReplace(Globals& g, const frmTabProp& dialog, const vyk::com::Object& product, const std::string& file);

// What happens to an existing output file of a date-time name: true to go on. False stops the
// run; it has then reported, turned the hourglass off and rolled back. Where the run may not ask
// (RunMayAskToReplace), the refusal is reported and the run stops. Nothing is removed here: a run
// that fails later must leave the file as it was; `replacing` names the existing file the run may
// replace (empty when none), for SetAsideReplacedOutput once the result is complete.
bool CheckExistingOutputFile(Globals& g, frmTabProp& dialog, const vyk::com::Object& product, std::string& outputFile,
                             const std::string& outputExtension, std::string& replacing);

// Just before the output is written: sets aside the file the run replaces where the writer would
// add to it (anything but text, HTML and Pennet output, which replace their file whole). False when
// it cannot be moved: message 30152 with the system's reason, the hourglass off, rolled back.
bool SetAsideReplacedOutput(Globals& g, const frmTabProp& dialog, const vyk::com::Object& product,
                            const std::string& replacing, PreviousOutput& previous);

// The 1-based numbers of the result's character and timestamp columns, comma-separated; empty when
// there are none.
std::string GetTextColumnList(const vyk::com::Object& product, std::int16_t queryHandle, std::int16_t columns);

// Removes the data file's section from Schema.ini in the data file's folder, and the file when no
// other section is left in it; failures are ignored.
void RemoveSchemaSection(const std::string& dataFilePath);

// Splits at the last separator (either slash) before the last character: the name after it and
// the folder up to and including it, both trimmed. Without one, both keep what they held.
void SplitPathFileName(const std::string& path, std::string& fileName, std::string& folder);

} // namespace vykbv
