// The query product's servers on disk: opening a server's SQLite database and making the sample server.
//
// Part of the query product stand-in. Each server is one SQLite file (WAL journal, so readers and
// a writer in other sessions and processes work at once) that holds the user's tables and the
// product's catalogue tables (VYKWIN_OBJECTS, VYKWIN_PACKAGES). The sample server "SAMPLE" is
// copied from the database the build made of examples/sampleserver (built from the sources
// instead when $VYK_EXAMPLES overrides them) the first time the product finds its
// server list empty; a file lock in the machine folder keeps two processes from building it twice.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/vykwin/settings.h"

struct sqlite3;

namespace vyk::vykwin {

inline constexpr const char* kSampleServerName = "SAMPLE";

// The folder of the sample server's sources.
std::filesystem::path SampleSourceDir();

// Makes the sample server and lists it when the settings list no server. True when the list is
// not empty afterwards; otherwise `error` says why.
bool EnsureSampleServer(std::string* error);

// Names the public-report package's collection in each listed server's section of the settings
// file where none is named yet (every server of the product is bound with the package). False when
// the file cannot be written.
bool EnsurePublicCollections();

// Builds a server database at `file` from a sources folder (tables.sql, then catalogue/*).
bool BuildServerFromSources(const std::filesystem::path& sources, const std::filesystem::path& file,
                            std::string* error);

// Opens (creating when missing) the database of a server, with the catalogue tables in place and
// the public-report package bound. A server that has them all is only read, so parallel starts do
// not wait on each other; one that lacks any gets it, once. Null on failure, with the reason in
// `error`. The caller closes it with sqlite3_close_v2.
sqlite3* OpenServerDatabase(const ServerSettings& server, std::string* error);

// The accounts of an embedded server, kept in its own database (the table VYKWIN_ACCOUNTS, which
// no statement a user sends can reach), so every workstation that shares the server checks the
// same ones: user id (its NormalUserId, sql_text.h) and its salted verifier (password.h). A server
// without accounts asks for no sign-on. False with the reason when the database cannot be read.
bool ReadServerAccounts(const ServerSettings& server, std::map<std::string, std::string>& accounts,
                        std::string* error);
// The same, read on a connection OpenServerDatabase gave (outside a transaction, so it sees the
// accounts as they are now).
bool ReadServerAccounts(sqlite3* db, std::map<std::string, std::string>& accounts, std::string* error);
// Gives the server an account, or an account a new verifier, under the user id's normal form (rows
// of the same user that an older program stored with blanks go); false with the reason.
bool PutServerAccount(const ServerSettings& server, const std::string& user, const std::string& verifier,
                      std::string* error);

// Runs every statement of a text; false with the database's message on the first failure.
bool ExecScript(sqlite3* db, const std::string& sql, std::string* error);

} // namespace vyk::vykwin
