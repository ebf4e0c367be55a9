// The catalogue's import launcher (see tarvjavit.h).
//
// Stands in for tarvjavit.exe. Reads its command line as the platform hands it over (split by the
// Windows rules), signs on and imports through the machine folder's catalogue store. Writes
// nothing to its standard streams.
#include "platform/ostrelapi/catalogue_store.h"
#include "platform/ostrelapi/tarvjavit.h"
#include "platform/win32/process.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace {

// The order does not matter although PASSWORD begins PASSWORDFILE: a key counts only with ":"
// right behind it.
constexpr const char* kKeys[] = {"USERID", "PASSWORDFILE", "PASSWORD", "DATABASE", "CATALOG", "TAGFILE", "LOGFILE",
                                 "ICONPATH"};

// The key whose "KEY:" starts at pos (at the start or after a blank), else empty.
std::string_view KeyAt(std::string_view text, std::size_t pos) {
    // Without this a key would also be found inside a longer word, such as CATALOG in
    // "MYCATALOG:".
    if (pos > 0 && text[pos - 1] != ' ') return {};
    for (std::string_view key : kKeys) {
        // The first comparison must come first: once it holds, pos + key.size() is within the
        // text, and the second substr cannot throw for a start past the end.
        if (text.substr(pos, key.size()) == key && text.substr(pos + key.size(), 1) == ":") return key;
    }
    return {};
}

// Each key found closes the value before it. In "USERID:ANNA TAGFILE:t.tag" the value starts at 7,
// TAGFILE is found at 12, and "ANNA " is trimmed to "ANNA". Text before the first key is dropped,
// and a repeated key keeps its last value.
std::map<std::string, std::string> ParseSettings(std::string_view text) {
    std::map<std::string, std::string> out;
    std::string current;
    std::size_t valueStart = 0;
    auto close = [&](std::size_t end) {
        if (current.empty()) return;
        std::string_view v = text.substr(valueStart, end - valueStart);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        out[current] = std::string(v);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view key = KeyAt(text, i);
        if (key.empty()) continue;
        close(i);
        current = std::string(key);
        valueStart = i + key.size() + 1;
        // The loop's own ++i then lands on the first byte of the value.
        i = valueStart - 1;
    }
    close(text.size());
    return out;
}

// Replaces whatever the log held with the one error line and hands the code back for main to
// return. With no LOGFILE setting the code is the only report.
int Fail(const std::string& log, int code, const std::string& text) {
    if (!log.empty()) {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out << "ERROR " << code << ": " << text << "\n";
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Recorded before the arguments are looked at, so a start that is refused later still
        // leaves its command line.
        std::ofstream calls(vyk::ostrel::CatalogueFolder() / "tarvjavit-calls.txt", std::ios::app | std::ios::binary);
        calls << GetCommandLineA() << "\n";
    } catch (...) {
        return 3;
    }
    std::string importClass;
    std::map<std::string, std::string> settings;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Arguments with other prefixes are passed over. A second -a: replaces all the settings of
        // the first instead of adding to them.
        if (a.substr(0, 3) == "-j:") importClass = std::string(a.substr(3));
        else if (a.substr(0, 3) == "-a:") settings = ParseSettings(a.substr(3));
    }
    const std::string log = settings["LOGFILE"];
    if (importClass != vyk::ostrel::kTagImportClass) return Fail(log, 2, "unknown import class " + importClass);
    try {
        // Asked before the password, database and sign-on are looked at, so a scripted code wins
        // over their faults, but not over a wrong import class.
        if (const int scripted = vyk::ostrel::ScriptedCode("launcher")) return Fail(log, scripted, "scripted fault");
        std::string password = settings["PASSWORD"];
        // The file takes precedence over PASSWORD when both are given. Its bytes are used
        // untrimmed, so a line end in the file would count as part of the password.
        if (settings.count("PASSWORDFILE")) {
            std::ifstream in(settings["PASSWORDFILE"], std::ios::binary);
            if (!in) return Fail(log, vyk::ostrel::kBadLogin, "the password file cannot be read");
            password.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (settings["DATABASE"].empty() || settings["CATALOG"].empty())
            return Fail(log, vyk::ostrel::kNoConnection, "no database or catalog");
        const std::string user = settings["USERID"];
        if (const int code = vyk::ostrel::CheckSignOn(user, password)) return Fail(log, code, "sign-on refused");
        // Returned without Fail, which would truncate the log the import has just written.
        return vyk::ostrel::ImportTagFile(settings["TAGFILE"], log, settings["ICONPATH"],
                                          settings["DATABASE"] + "/" + settings["CATALOG"], user, "launcher");
    } catch (const std::exception& e) {
        return Fail(log, vyk::ostrel::kStoreFailure, e.what());
    }
}
