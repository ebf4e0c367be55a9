// Local query files (".QRY"): the SQL text first, then the "--%Warning=" marker line and the
// "--%" header lines of the server, a static query's package identity, the verb and the host
// variables. Reading the server or the SQL with its header, resolving a report's file, starting a
// static local query on the product, and the header's variable names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// The report's local query file (the given path, else the favourite's value LocalQuery): false
// when it is none (no ".QRY" in the upper-cased path; `isLocal` then stays as it was). A missing
// file is reported (message 41076) unless the person may look for it (interactive, `prompt`);
// otherwise the server line is read into `server`. `path` comes back as the file used.
bool LoadLocalQuery(Globals& g, std::string& server, const std::string& favoriteKey, std::string& errorText,
                    std::string& path, bool& isLocal, bool prompt);

// Mode 0 reads the server name into `result`; any other mode the SQL text (and, in
// g.LocalQueryHeader, the header, which is cleared first; `isStatic` set for a static query).
// True when the result is not empty and no error text was set. A UTF-16 file (FF FE) is decoded.
bool ReadLocalQueryFile(Globals& g, std::string& result, const std::string& path, std::string& errorText, int mode,
                        bool& isStatic);

// True when the file's first two bytes are FF FE; false also when it cannot be read.
bool IsUnicodeFile(const std::string& path);

// InitializeStaticQuery with the header's collection, package, consistency token and section:
// the handle, negative on failure.
std::int32_t InitializeLocalStaticQuery(Globals& g, const vyk::com::Object& product);

// The header's variable names in index order.
void GetLocalQueryVarNames(const Globals& g, std::vector<std::string>& names);

} // namespace vykbv
