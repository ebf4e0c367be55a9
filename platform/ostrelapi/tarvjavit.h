// The catalogue's import launcher "tarvjavit.exe" as its callers start it.
//
// Command line: <launcher> -j:<class> -w: -i: -o:"<runtime options>" -a:"<settings>", where the
// settings are KEY:value pairs separated by blanks: USERID, PASSWORD or PASSWORDFILE (a file
// holding the password and nothing else, so the password stays off the command line), DATABASE,
// CATALOG, TAGFILE, LOGFILE, ICONPATH. A value runs to the blank before the next key, so it may
// hold blanks but no double quote. The launcher imports the tag file, writes the log (its last
// line "END Import XML data" when every entry was committed) and exits 0, else with the fault's
// code. Each start appends its command line to the catalogue folder's "tarvjavit-calls.txt".
#pragma once

namespace vyk::ostrel {

// The launcher's tag import class, the value of -j:.
inline constexpr const char* kTagImportClass = "ostrel.tagimport.BatchTagImport";

} // namespace vyk::ostrel
