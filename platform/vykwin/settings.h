// The query product's own settings file: its server list and each server's settings.
//
// Part of the query product stand-in. State lives in the machine folder, in "vykwin/vykwin.ini"
// (an INI file: section "Servers" lists the servers as 1=NAME, 2=NAME...; one section per server,
// named like the server, holds its settings). Each call reads or rewrites the whole file; a write
// goes to a temporary file that is renamed over the old one, so a reader never sees half a file.
// Not safe against two writers at once (the product's own settings are written by one process at a
// time); readers in other processes are safe. Lookup of sections and keys ignores case, as
// the profile functions of Windows do.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vyk::vykwin {

// One server of the product's list.
struct ServerSettings {
    std::string name;
    std::filesystem::path database;          // the server's SQLite file
    std::string type = "SQL05";              // "ODBC", or "SQL" and a two-digit level
    int catalogId = 0;
    std::string catalogServer;               // empty: the server holds its own catalogue
    std::map<int, std::string> limits;       // resource limits by id; missing ids take defaults
    // The accounts a server accepts are the server's own (server_store.h), never this file's: a
    // workstation's settings cannot make anyone another user.
    std::string keptSignOn;                  // the password the user chose to keep, sealed (password.h)
    std::string keptUser;                    // whose password is kept (upper case)
    // A remote DRDA server (Host set): where it is, the relational database to access, how to sign
    // on ("USRIDPWD" user id and password, "USRIDONL" user id only), and how long to wait for an
    // answer. Such a server always asks for a sign-on; its server checks it.
    std::string host;
    int port = 446;
    std::string rdbName;
    std::string securityMechanism = "USRIDPWD";
    int timeoutSeconds = 60;
    int blockSize = 32767;                   // bytes of one block of a remote query's rows
    // "TLS": the connection runs inside TLS; "NONE": plain, a password readable on the wire even to
    // another host; empty: plain, and a password is sent so only to a loopback address.
    std::string encryption;
    std::string certificateFile;             // PEM trust for a TLS server's certificate; empty: the system's
    bool IsRemote() const { return !host.empty(); }
};

// The default of a resource limit the settings do not name: every feature allowed but the
// administration of other users' public reports (limit 55).
std::string DefaultResourceLimit(int id);

class SettingsFile {
public:
    // The file's path in the current machine folder (not created).
    static std::filesystem::path Path();

    // Reads the file; a missing file gives an empty one.
    static SettingsFile Load();
    // Writes it back; false when it cannot be written.
    bool Save() const;
    bool Exists() const { return existed_; }

    std::vector<std::string> ServerNames() const;
    std::optional<ServerSettings> Server(const std::string& name) const;
    // Adds the server to the list or replaces its settings (matched by name, ignoring case).
    void PutServer(const ServerSettings& server);

    // Raw access for keys the product keeps beside the server settings.
    std::string Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    Section* Find(const std::string& name);
    const Section* Find(const std::string& name) const;

    std::vector<Section> sections_;
    bool existed_ = false;
};

} // namespace vyk::vykwin
