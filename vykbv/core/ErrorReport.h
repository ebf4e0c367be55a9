// Error reporting: the one routine through which the program reports an error (message box with
// its help topic, error log, stopping a running stack, resetting the product's last error), the
// error log "Vyk_BvLog.txt" appended under the named mutex "VykError", the message formatter for
// numbered templates with inserts, and the system's text of a Windows error number.
#pragma once

#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Reports an error. `oProduct` is the query product's object whose request failed, or Empty/Null.
// The routine may change three of the caller's variables: `bNoMessageBox` (suppressed in a
// scheduled run or for a stack that suppresses all messages, unless `bIgnoreSuppression`),
// `sErrMessage` (a logged message of a scheduled run gets the scheduled-job prefix) and
// `sErrMsgHeader` (a default header when empty and the message is logged). A product object that
// fails on the help-id or reset call is passed over with help id 0; nothing is raised.
void ShowErrorMessage(Globals& g, const VARIANT& oProduct, std::string& sErrMessage, bool& bNoMessageBox,
                      bool bForceLog, std::string& sErrMsgHeader, long lHelpContextID, bool bNoLog,
                      bool bIgnoreSuppression);

// The common call: only the message, no product object, boxes allowed, no help.
void ShowErrorMessage(Globals& g, const std::string& sErrMessage);

// The error log's folder when the GlobalOptions value ErrorFileDirectory is empty: the machine
// folder, whose state the log is about (the program's folder is shared by every machine folder and
// may not be the user's to write). Empty when the machine folder cannot be reached: the log then
// has no place, and it never goes beside the program instead.
std::string DefaultErrorLogFolder();

// The error log's path: the GlobalOptions value ErrorFileDirectory, else DefaultErrorLogFolder(),
// a separator and "Vyk_BvLog.txt"; empty when neither names a folder.
std::string ErrorLogPath(Globals& g);

// Appends one entry (three blanks, date and time, header, numbered non-empty lines) to the file,
// holding the mutex "VykError". Any failure ends the entry silently; the mutex is released.
void AppendToErrorLog(Globals& g, const std::string& path, const std::string& header,
                      const std::vector<std::string>& lines);

// The template with %1..%99 replaced by the inserts (the first insert is %1) and the formatter's
// escapes (%% %n %r %t %0 %. %! %space) applied; insert texts are copied unchanged. With no
// inserts the template comes back as it is. A marker without an insert stays as written.
std::string InsertStrings(const std::vector<std::string>& inserts, const std::string& templateText);
std::string FormatWithInserts(const std::string& templateText, const std::vector<std::string>& inserts);

// The system's message text for a Windows error number, on one line; empty when it has none.
std::string GetSystemErrorText(DWORD errorNumber);

} // namespace vykbv
