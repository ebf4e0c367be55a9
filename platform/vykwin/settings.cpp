// Reading and writing the query product's settings file (see settings.h).
#include "platform/vykwin/settings.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/vykwin/sql_text.h"
#include "platform/win32/machine.h"
#include "platform/win32/replace_file.h"

namespace vyk::vykwin {
namespace {

// Dropping '\r' matters because Save ends lines with CRLF and getline in Load splits only at '\n'.
// Text made only of blanks comes back empty.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool SameName(const std::string& a, const std::string& b) { return UpperAscii(a) == UpperAscii(b); }

// The whole text has to be a number: for "446x" stoi uses 3 of 4 characters, so the fallback is
// returned. Empty or out-of-range text makes stoi throw and ends in the fallback too.
int ToInt(const std::string& s, int fallback) {
    try {
        size_t used = 0;
        const int v = std::stoi(s, &used);
        return used == s.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

// Server fills in a limit for each of these ids and ignores Limit entries with other numbers. An
// id added here defaults to "1" unless DefaultResourceLimit gets a case for it.
constexpr int kLimitIds[] = {35, 36, 37, 45, 53, 54, 55};

} // namespace

std::string DefaultResourceLimit(int id) {
    switch (id) {
    case 36: return "";   // default tablespace text
    case 45: return "0";  // anything but 1 lets the user save objects and tables
    // Administering every user's public reports is granted only where a server's section says so.
    case 55: return "0";
    default: return "1";
    }
}

std::filesystem::path SettingsFile::Path() {
    return vyk::machine::Subfolder("vykwin") / "vykwin.ini";
}

SettingsFile SettingsFile::Load() {
    SettingsFile file;
    std::ifstream in(Path(), std::ios::binary);
    if (!in) return file;
    // Set once the file opens, so Exists tells an empty file from a missing one.
    file.existed_ = true;
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        // Blank and comment lines are not stored, so a Load followed by Save writes the file
        // without them.
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[' && t.back() == ']') {
            const std::string name = t.substr(1, t.size() - 2);
            // A section that appears twice is merged into its first appearance, under that
            // spelling. If both hold the same key, Get finds the earlier entry.
            current = file.Find(name);
            if (!current) {
                file.sections_.push_back({name, {}});
                // Taken afresh after the push, since growing the vector can move every section.
                current = &file.sections_.back();
            }
            continue;
        }
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". Lines without one,
        // or ahead of the first section header, are dropped.
        const size_t eq = t.find('=');
        if (!current || eq == std::string::npos) continue;
        current->entries.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
    return file;
}

bool SettingsFile::Save() const {
    std::ostringstream out;
    for (const Section& s : sections_) {
        out << '[' << s.name << "]\r\n";
        for (const auto& [k, v] : s.entries) out << k << '=' << v << "\r\n";
        out << "\r\n";
    }
    return vyk::file::WriteFileWhole(Path(), out.str());
}

// The pointer holds only until sections_ grows.
SettingsFile::Section* SettingsFile::Find(const std::string& name) {
    for (Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

const SettingsFile::Section* SettingsFile::Find(const std::string& name) const {
    for (const Section& s : sections_)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

// A missing section, a missing key and an empty value all give an empty string; a caller that must
// tell them apart has to look through the entries, as Server does for limits.
std::string SettingsFile::Get(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    if (!s) return {};
    for (const auto& [k, v] : s->entries)
        if (SameName(k, key)) return v;
    return {};
}

// Changes memory only, until Save. An existing key keeps its spelling and place; of repeated keys
// the first is changed, the one Get returns.
void SettingsFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = Find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (auto& [k, v] : s->entries)
        if (SameName(k, key)) {
            v = value;
            return;
        }
    s->entries.emplace_back(key, value);
}

// Numbering must run from 1 without gaps: with entries 1, 2 and 4, the list ends after 2.
std::vector<std::string> SettingsFile::ServerNames() const {
    std::vector<std::string> names;
    for (int i = 1;; ++i) {
        const std::string name = Get("Servers", std::to_string(i));
        if (name.empty()) break;
        names.push_back(name);
    }
    return names;
}

// A section alone is not enough: the name must be in the "Servers" list, whose spelling is then
// used for the result and its defaults.
std::optional<ServerSettings> SettingsFile::Server(const std::string& name) const {
    std::string listed;
    for (const std::string& n : ServerNames())
        if (SameName(n, name)) listed = n;
    if (listed.empty()) return std::nullopt;
    ServerSettings s;
    s.name = listed;
    std::filesystem::path db = Get(listed, "Database");
    if (db.empty()) db = std::filesystem::path("servers") / (listed + ".db");
    // A relative path counts from the settings file's folder, not the working directory. PutServer
    // stores the path as given, so the relative one from EnsureSampleServer stays relative in the
    // file.
    s.database = db.is_absolute() ? db : Path().parent_path() / db;
    const std::string type = Get(listed, "ServerType");
    if (!type.empty()) s.type = type;
    s.catalogId = ToInt(Get(listed, "CatalogID"), 0);
    s.catalogServer = Get(listed, "CatalogServer");
    for (int id : kLimitIds) {
        const std::string key = "Limit" + std::to_string(id);
        const Section* sec = Find(listed);
        // Presence is checked apart from the value, so "Limit53=" stays an empty limit while a
        // missing Limit53 becomes "1".
        bool present = false;
        if (sec)
            for (const auto& [k, v] : sec->entries)
                if (SameName(k, key)) present = true;
        s.limits[id] = present ? Get(listed, key) : DefaultResourceLimit(id);
    }
    s.keptSignOn = Get(listed, "KeptSignOn");
    s.keptUser = UpperAscii(Get(listed, "KeptUser"));
    s.host = Get(listed, "Host");
    if (s.IsRemote()) {
        s.port = ToInt(Get(listed, "Port"), 446);
        s.rdbName = Get(listed, "RDBName");
        if (s.rdbName.empty()) s.rdbName = listed;
        const std::string mechanism = UpperAscii(Get(listed, "SecurityMechanism"));
        if (!mechanism.empty()) s.securityMechanism = mechanism;
        s.timeoutSeconds = ToInt(Get(listed, "Timeout"), 60);
        s.blockSize = ToInt(Get(listed, "BlockSize"), 32767);
        s.encryption = UpperAscii(Get(listed, "Encryption"));
        s.certificateFile = Get(listed, "CertificateFile");
        // An empty path also counts as relative; without the first test it would turn into the
        // settings folder and no longer mean the system's trust.
        if (!s.certificateFile.empty() && std::filesystem::path(s.certificateFile).is_relative())
            s.certificateFile = (Path().parent_path() / s.certificateFile).string();
    }
    return s;
}

// Keys not written here, such as the collection EnsurePublicCollections sets, stay in the section.
// The caller must Save afterwards.
void SettingsFile::PutServer(const ServerSettings& server) {
    const std::vector<std::string> names = ServerNames();
    std::string listed;
    for (const std::string& n : names)
        if (SameName(n, server.name)) listed = n;
    if (listed.empty()) {
        listed = server.name;
        // The next free number keeps the list unbroken: with two servers listed, the new one
        // becomes 3.
        Set("Servers", std::to_string(names.size() + 1), listed);
    }
    Set(listed, "Database", server.database.string());
    Set(listed, "ServerType", server.type);
    Set(listed, "CatalogID", std::to_string(server.catalogId));
    Set(listed, "CatalogServer", server.catalogServer);
    // Only ids in the map are written. Settings that came from Server carry every id of kLimitIds,
    // so putting them back writes the defaults out as explicit entries.
    for (const auto& [id, value] : server.limits) Set(listed, "Limit" + std::to_string(id), value);
    Set(listed, "KeptSignOn", server.keptSignOn);
    Set(listed, "KeptUser", server.keptUser);
    if (server.IsRemote()) {
        Set(listed, "Host", server.host);
        Set(listed, "Port", std::to_string(server.port));
        Set(listed, "RDBName", server.rdbName);
        Set(listed, "SecurityMechanism", server.securityMechanism);
        Set(listed, "Timeout", std::to_string(server.timeoutSeconds));
        Set(listed, "BlockSize", std::to_string(server.blockSize));
        // Written where set (or set before), so a section that never asked for them stays as it was.
        for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"Encryption", server.encryption},
                                         {"CertificateFile", server.certificateFile}})
            if (!value.empty() || !Get(listed, key).empty()) Set(listed, key, value);
    }
}

} // namespace vyk::vykwin
