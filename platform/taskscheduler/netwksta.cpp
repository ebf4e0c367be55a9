// NetApi32's workstation functions over the system's own facts (see netwksta.h).
#include "platform/taskscheduler/netwksta.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utmpx.h>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/system.h"

namespace {

// Answers two workstation queries, one about the machine and one about the signed-on user, from
// the system's own name, domain, account and login data. Each call checks its arguments, gathers
// its facts as UTF-8 strings and has Pack allocate one block with room for the record and the
// texts behind it. Pack returns the text pointers in the order the strings were given, and the
// caller then fills the record by index, so the list and the indexes must be changed together. The
// block comes from NetApiBufferAllocate and is freed with NetApiBufferFree.
std::string ComputerName() {
    char computer[256] = {};
    DWORD size = sizeof computer;
    return GetComputerNameA(computer, &size) ? std::string(computer) : std::string();
}

// If the computer's name cannot be read, ComputerName gives an empty text and a real server name
// is refused.
bool LocalServer(LPCWSTR name) {
    if (!name || !*name) return true;
    std::string n = vyk::codepage::Utf16ToUtf8(name);
    while (!n.empty() && n[0] == '\\') n.erase(0, 1);
    return strcasecmp(n.c_str(), ComputerName().c_str()) == 0;
}

// The carriage return is among the trimmed characters because getline removes the line feed alone.
// A text of nothing but blanks gives an empty string.
std::string Trim(std::string s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The default realm of the Kerberos configuration: its [libdefaults] default_realm.
std::string KerberosRealm() {
    const char* path = std::getenv("KRB5_CONFIG");
    // KRB5_CONFIG is taken as a single path. If the file cannot be opened, the loop reads nothing
    // and the realm is empty.
    std::ifstream in(path && *path ? path : "/etc/krb5.conf");
    std::string line, section;
    while (std::getline(in, line)) {
        // The comment is cut off before trimming, so the blanks in front of it go too; with no
        // comment sign, find_first_of gives npos and the whole line stays.
        line = Trim(line.substr(0, line.find_first_of("#;")));
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const size_t eq = line.find('=');
        // The section is compared with its brackets, and the first matching line wins:
        // "default_realm = EXAMPLE.ORG" gives "EXAMPLE.ORG".
        if (section == "[libdefaults]" && eq != std::string::npos && Trim(line.substr(0, eq)) == "default_realm")
            return Trim(line.substr(eq + 1));
    }
    return std::string();
}

// The machine's domain, empty outside any.
std::string MachineDomain() {
    // One byte less is offered than the buffer holds, so a cut-off name still ends in a zero.
    // Linux reports "(none)" when no domain is set; that and an empty name lead on to the Kerberos
    // realm.
    char nis[256] = {};
    if (getdomainname(nis, sizeof nis - 1) == 0 && *nis && std::strcmp(nis, "(none)") != 0) return nis;
    return KerberosRealm();
}

struct User {
    std::string name;
    bool local = true; // an account of the machine's own password file
};

User SignedOnUser() {
    User user;
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buf(16384);
    // A return of 0 with a null result means that no such account exists. The name is copied out
    // because pw_name points into buf.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result) user.name = result->pw_name;
    if (user.name.empty()) {
        char name[256] = {};
        DWORD size = sizeof name;
        // Without an account entry the name comes from GetUserNameA, and the user keeps the
        // default of being local.
        if (GetUserNameA(name, &size)) user.name = name;
        return user;
    }
    // An account that the password file does not hold comes from the domain's directory.
    user.local = false;
    std::ifstream passwd("/etc/passwd");
    std::string line;
    // The colon is part of the comparison, so that "ann" does not match the line of "anna".
    while (std::getline(passwd, line))
        if (line.compare(0, user.name.size() + 1, user.name + ":") == 0) user.local = true;
    return user;
}

// Counts login records, not people: a user with two sessions counts twice, while boot and
// ended-session records are left out.
DWORD LoggedOnSessions() {
    DWORD n = 0;
    setutxent();
    while (const utmpx* u = getutxent())
        if (u->ut_type == USER_PROCESS) ++n;
    endutxent();
    return n;
}

// One buffer: the record, then its texts behind it.
template <class Record>
LPBYTE Pack(const std::vector<std::string>& texts, std::vector<LPWSTR>& pointers) {
    std::vector<std::u16string> wide;
    size_t bytes = sizeof(Record);
    for (const std::string& t : texts) {
        wide.push_back(vyk::codepage::Utf8ToUtf16(t));
        // An empty text still takes one unit for its terminator, so its pointer leads to a valid
        // empty string.
        bytes += (wide.back().size() + 1) * sizeof(char16_t);
    }
    LPVOID buffer = nullptr;
    if (NetApiBufferAllocate(static_cast<DWORD>(bytes), &buffer) != NERR_Success || !buffer) return nullptr;
    auto* text = reinterpret_cast<char16_t*>(static_cast<LPBYTE>(buffer) + sizeof(Record));
    for (const std::u16string& w : wide) {
        std::memcpy(text, w.c_str(), (w.size() + 1) * sizeof(char16_t));
        pointers.push_back(text);
        text += w.size() + 1;
    }
    return static_cast<LPBYTE>(buffer);
}

} // namespace

NET_API_STATUS NetWkstaGetInfo(LPCWSTR servername, DWORD level, LPBYTE* bufptr) {
    try {
        if (!bufptr) return ERROR_INVALID_PARAMETER;
        *bufptr = nullptr;
        // The level is tested before the server name, so an unsupported level is reported as such
        // for a remote name too.
        if (level != 102) return ERROR_INVALID_LEVEL;
        if (!LocalServer(servername)) return ERROR_BAD_NETPATH;
        const std::string domain = MachineDomain();
        std::vector<LPWSTR> texts;
        // The order sets the indexes used below: computer 0, domain 1, the empty text 2.
        LPBYTE buffer = Pack<WKSTA_INFO_102>({ComputerName(), domain.empty() ? "WORKGROUP" : domain, ""}, texts);
        if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
        utsname u{};
        unsigned major = 0, minor = 0;
        // A release such as "6.8.0-31-generic" gives 6 and 8; if uname fails, both stay 0.
        if (uname(&u) == 0) std::sscanf(u.release, "%u.%u", &major, &minor);
        *reinterpret_cast<WKSTA_INFO_102*>(buffer) =
            WKSTA_INFO_102{PLATFORM_ID_NT, texts[0], texts[1], major, minor, texts[2], LoggedOnSessions()};
        *bufptr = buffer;
        return NERR_Success;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

NET_API_STATUS NetWkstaUserGetInfo(LPWSTR reserved, DWORD level, LPBYTE* bufptr) {
    try {
        // The reserved argument must be null; anything else is refused before *bufptr is touched.
        if (!bufptr || reserved) return ERROR_INVALID_PARAMETER;
        *bufptr = nullptr;
        if (level != 1) return ERROR_INVALID_LEVEL;
        const User user = SignedOnUser();
        const std::string computer = ComputerName(), domain = MachineDomain();
        // A local account logs on to the computer itself, and so does a directory account on a
        // machine without a domain; otherwise the domain's name is given.
        const std::string logonDomain = user.local || domain.empty() ? computer : domain;
        std::vector<LPWSTR> texts;
        LPBYTE buffer = Pack<WKSTA_USER_INFO_1>({user.name, logonDomain, "", computer}, texts);
        if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
        *reinterpret_cast<WKSTA_USER_INFO_1*>(buffer) = WKSTA_USER_INFO_1{texts[0], texts[1], texts[2], texts[3]};
        *bufptr = buffer;
        return NERR_Success;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
