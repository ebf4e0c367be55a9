// The metadata catalogue's store: the object types, programs, object instances and relations that
// tag files import, the accounts that may sign on, and the codes a test makes its entries answer.
//
// Stands in for the catalogue database behind ostrelapi and tarvjavit. State lives in the machine
// folder ("ostrel/catalogue.db", SQLite), so the library in a caller's process and the launcher
// in its own process import into one catalogue; each call is one transaction, safe across threads
// and processes. Passwords are kept only as salted SHA-256 digests. An import is all or nothing:
// any fault leaves the catalogue as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vyk::ostrel {

// Codes of the catalogue's entries (0 = done). Faults of an import are above 30000.
inline constexpr int kBadLogin = 1017;
inline constexpr int kNoConnection = 1018;
inline constexpr int kNotSignedOn = 30001;
inline constexpr int kCannotReadTagFile = 30002;
inline constexpr int kBadTagSyntax = 30003;
inline constexpr int kUnknownType = 30004;
inline constexpr int kMissingIcon = 30005;
inline constexpr int kBadEntry = 30006;
inline constexpr int kStoreFailure = 30007;
inline constexpr int kCannotWriteLog = 30008;

// The line an import's log ends with when every entry was committed.
inline constexpr const char* kImportDoneLine = "END Import XML data";

struct ObjectType {
    std::string type, category, extName, iconFile;
    std::vector<unsigned char> icon;
};

struct Program {
    std::string name;
    std::map<std::string, std::string> fields; // UUICLASS, HANDLES, PARMLIST, ...
};

struct Instance {
    std::string type, name;
    std::map<std::string, std::string> properties; // every attribute but NAME
};

struct Relation {
    std::string relType, sourceType, targetType, sourceKey, targetKey; // keys as written
};

struct ImportRecord {
    std::string connection, user, via; // via: "library" or "launcher"
};

// Adds or replaces an account. While the catalogue has no account, every sign-on is accepted.
void SetAccount(const std::string& user, const std::string& password);
// kBadLogin, or 0.
int CheckSignOn(const std::string& user, const std::string& password);

// A test's code for an entry ("FLGInit", "FLGImport", "FLGTerm", "launcher"): answered in place
// of the entry's own result; 0 clears it.
void SetScriptedCode(const std::string& entry, int code);
int ScriptedCode(const std::string& entry);

// Imports the tag file; the icons the object types name are read from iconFolder. The log gets
// one line per committed entry, the fault when there is one, and kImportDoneLine after the last
// entry of a successful import. Returns 0 or the fault's code.
int ImportTagFile(const std::filesystem::path& tagFile, const std::filesystem::path& logFile,
                  const std::filesystem::path& iconFolder, const std::string& connection, const std::string& user,
                  const std::string& via);

std::vector<ObjectType> ObjectTypes();
std::vector<Program> Programs();
// The instances of one type, or of all types for "".
std::vector<Instance> Instances(const std::string& type = {});
std::vector<Relation> Relations();
std::vector<ImportRecord> Imports();

// The catalogue's folder in the machine folder (made when missing).
std::filesystem::path CatalogueFolder();

} // namespace vyk::ostrel
