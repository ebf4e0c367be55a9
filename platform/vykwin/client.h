// The product's desktop program serving a spreadsheet add-in: "vykwin /Client:%08lX".
//
// Part of the query product stand-in. Started by an add-in with its dialog's window, the program
// opens its main window (class "VykWin32 Class"), tells the add-in it is ready, takes the client's
// name, runs the request and hands the result over as a transfer file in the machine folder's
// temporary folder. The request is what the person would choose in the program: the section
// "Client" of the product's settings file (settings.h) names the "Server" (default: the first of
// the list) and the catalogue "Query" (default: the server's first query) or the SQL text
// ("SQL"). A failed request is reported to the add-in (code 2). One request per start; the
// program ends when the add-in has the file, cancels, or its window goes.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyk::vykwin {

// Serves one request for the add-in dialog `client`; the program's exit code.
int ServeClient(HWND client);

// Writes R, C, the column names and the rows as the add-ins read them; false when the file cannot
// be written whole or a text is longer than 65535 bytes.
bool WriteTransferFile(const std::string& path, const std::vector<std::string>& names,
                       const std::vector<std::vector<std::string>>& rows);

} // namespace vyk::vykwin
