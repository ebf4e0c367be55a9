// The tables kverror reads from its data file: return-code names and the per-product SQL message ids.
//
// The file ("kverror-tables.txt") lies beside the library (the build copies it there) or is named
// with SetTablesPath; rows can be added to it without a rebuild. Lines: "[section]" headers, then
// rows of tab- or blank-separated fields; '#' starts a comment. Sections "appc-primary",
// "appc-secondary" (codes in APPC form, hexadecimal), "cpic", "winsock" (decimal) and
// "messages SQL" / "messages QSQ" / "messages DSN" (SQLCODE, message id, optional product prefix).
// The tables are read once, on first use, under a lock; after that they are only read.
#pragma once

#include "platform/mfc/CString.h"

#include <filesystem>
#include <optional>

namespace vyk::kverror {

// Reads the tables from this file from now on (empty path: the file beside the library again).
// Returns false, leaving every table empty, when the file cannot be read.
bool SetTablesPath(const std::filesystem::path& path);
// Where the tables were read from (empty when no file was found).
std::filesystem::path TablesPath();

enum class CodeTable { AppcPrimary, AppcSecondary, Cpic, Winsock };
// The name of the first row whose key equals code, or nullopt. APPC keys are the byte-reversed
// APPC codes, as CAPPCError holds them; the primary key is compared on its low 16 bits.
std::optional<CStringW> FindCodeName(CodeTable table, DWORD code);

// The message id for SQLCODE and the server's product identifier, or 0.
UINT FindSQLMessageID(long lSQLCode, const CStringW& productID);

} // namespace vyk::kverror
