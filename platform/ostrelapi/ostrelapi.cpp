// The catalogue's interface library (see ostrelapi.h), published through its export table.
//
// Stands in for ostrelapi.dll. Its sign-on lasts from FLGInit to FLGTerm in the loading process;
// the catalogue itself is the machine folder's store (catalogue_store.h). Codes a test scripts
// for an entry are answered in its place. Not safe across threads (one caller at a time, as the
// library it stands in for); no entry throws.
#include "platform/ostrelapi/catalogue_store.h"
#include "platform/ostrelapi/ostrelapi.h"
#include "platform/winsock/library.h"

#include <cstdlib>
#include <string>

namespace {

struct Session {
    bool signedOn = false;
    std::string user, connection;
} gSession;

int Answer(const char* entry, int code, int* status) {
    try {
        if (const int scripted = vyk::ostrel::ScriptedCode(entry)) code = scripted;
    } catch (...) {
        // A store that cannot be read scripts nothing.
    }
    if (status) *status = code;
    return code;
}

int FLGInit(const char* userId, const char* password, const char* connection, int, void** block, int* status) {
    if (block) *block = nullptr;
    if (!connection || !*connection) return Answer("FLGInit", vyk::ostrel::kNoConnection, status);
    int code = vyk::ostrel::kBadLogin;
    try {
        code = vyk::ostrel::CheckSignOn(userId ? userId : "", password ? password : "");
    } catch (...) {
        code = vyk::ostrel::kStoreFailure;
    }
    code = Answer("FLGInit", code, status);
    if (code == 0) {
        gSession = {true, userId ? userId : "", connection};
        if (block) *block = std::malloc(64);
    }
    return code;
}

[[maybe_unused]] int FLGFreeMem(void* block, int* status) {
    std::free(block);
    return Answer("FLGFreeMem", 0, status);
}

int FLGImport(const char* tagFile, const char* logFile, const char* iconFolder, int, int* status) {
    if (!gSession.signedOn) return Answer("FLGImport", vyk::ostrel::kNotSignedOn, status);
    int code = vyk::ostrel::kStoreFailure;
    try {
        code = vyk::ostrel::ImportTagFile(tagFile ? tagFile : "", logFile ? logFile : "", iconFolder ? iconFolder : "",
                                          gSession.connection, gSession.user, "library");
    } catch (...) {
    }
    return Answer("FLGImport", code, status);
}

int FLGTerm(int* status) {
    const bool was = gSession.signedOn;
    gSession = Session();
    return Answer("FLGTerm", was ? 0 : vyk::ostrel::kNotSignedOn, status);
}

} // namespace

#ifndef OSTRELAPI_WITHOUT_FREEMEM
#define OSTRELAPI_FREEMEM_ENTRY {"FLGFreeMem", reinterpret_cast<FARPROC>(&FLGFreeMem)},
#else
#define OSTRELAPI_FREEMEM_ENTRY
#endif

extern "C" __attribute__((visibility("default"))) const VykExport* VykExportTable(std::size_t* count) {
    // A build without FLGFreeMem stands for an older library that lacks one of the entries.
    static const VykExport table[] = {
        {"FLGInit", reinterpret_cast<FARPROC>(&FLGInit)},
        OSTRELAPI_FREEMEM_ENTRY
        {"FLGImport", reinterpret_cast<FARPROC>(&FLGImport)},
        {"FLGTerm", reinterpret_cast<FARPROC>(&FLGTerm)},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}
