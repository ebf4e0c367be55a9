// The metadata catalogue's interface library "ostrelapi.dll" as its callers bind it: the entries
// they look up by name and their C signatures.
//
// Every entry takes the caller's status value and leaves the entry's code in it. FLGInit signs on
// to the catalogue named by the connection and hands out a memory block that FLGFreeMem takes
// back; FLGImport imports a tag file (tag_reader.h) with its icons and writes its log; FLGTerm
// signs off. Codes: 0 done; 1017 the user id or password is refused; 1018 no connection; above
// 30000 an import fault (catalogue_store.h).
#pragma once

extern "C" {
using FLGInitFn = int (*)(const char* userId, const char* password, const char* connection, int mode, void** block,
                          int* status);
using FLGFreeMemFn = int (*)(void* block, int* status);
using FLGImportFn = int (*)(const char* tagFile, const char* logFile, const char* iconFolder, int mode, int* status);
using FLGTermFn = int (*)(int* status);
}
