// Test support for the run path: the product and cancel server registered in the test's machine
// folder, and favourites of the sample server written as the program's new-favourite commands
// write them, each to its own output file.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbv::testing {

inline bool RegisterServerLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    if (!library) return false;
    auto fn = reinterpret_cast<long (*)()>(dlsym(library, "DllRegisterServer"));
    return fn && fn() == 0;
}

inline bool RegisterProductAndCancelServer() {
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY)
    return RegisterServerLibrary(VYKWIN_SERVER_LIBRARY) && RegisterServerLibrary(CANCELSERVER_LIBRARY);
#else
    return false;
#endif
}

// The error log of the program, and of the copies of it a test starts, kept in `folder` rather than
// beside the build's program.
inline bool LogToFolder(Globals& g, const std::filesystem::path& folder) {
    return SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                            folder.string());
}

// A test that starts the program in its machine folder: the program's name and brand settings, an
// output folder `out` there, and the error log kept there too. False when the log's setting could not
// be written.
inline bool PrepareProgramRuns(Globals& g, const std::filesystem::path& machine, std::filesystem::path& out) {
    g.AppEXEName = "vykbv";
    SetBrandSettings(g);
    out = machine / "out";
    std::filesystem::create_directories(out);
    return LogToFolder(g, machine);
}

inline bool PutValue(Globals& g, const std::string& key, const std::string& name, const std::string& value) {
    return SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value);
}

// A favourite under FAV running `object` (a catalogue query, or a local query file when it holds
// ".QRY") on `server`, written as text to `outputFile`, never opened. Returns its key, empty when
// a write failed.
inline std::string AddFavourite(Globals& g, const std::string& description, const std::string& object,
                                const std::string& outputFile, const std::string& server = "SAMPLE") {
    const std::string key = NewFavoriteKey(g);
    std::string application = "NotePad";
    if (!CreateFavoriteEntry(g, server, application, key, description, object, false, false, false, "", true))
        return std::string();
    bool ok = true;
    if (object.find(".QRY") != std::string::npos) ok = PutValue(g, key, "LocalQuery", object);
    ok = ok && PutValue(g, key, "bUseFile", "1") && PutValue(g, key, "FileLocation", outputFile) &&
         PutValue(g, key, "OverWrite", "1") && PutValue(g, key, "bViewFile", "0");
    if (!ok || !AppendChildKey(g, "FAV", key)) return std::string();
    return key;
}

// A stack under FAV with the members (description, query) in order; the member keys come back.
inline std::vector<std::string> AddStack(Globals& g, const std::string& stackKey, const std::string& text,
                                  const std::vector<std::pair<std::string, std::string>>& members,
                                  const std::filesystem::path& folder, const std::string& parent = "FAV") {
    std::string application = "Stack";
    EXPECT_TRUE(CreateFavoriteEntry(g, "", application, stackKey, text, "", false, false, false, "", true));
    EXPECT_TRUE(AppendChildKey(g, parent, stackKey));
    std::vector<std::string> keys;
    for (const auto& [description, query] : members) {
        const std::string key = AddFavourite(g, description, query, (folder / (description + ".txt")).string());
        // AddFavourite lists it under FAV; it belongs to the stack.
        std::vector<std::string> fav = ReadChildList(g, "FAV");
        fav.erase(std::remove(fav.begin(), fav.end(), key), fav.end());
        EXPECT_TRUE(RewriteChildList(g, "FAV", fav));
        EXPECT_TRUE(AppendChildKey(g, stackKey, key));
        keys.push_back(key);
    }
    return keys;
}

// Stored variable record n of the report: name, LF, LF, value; hidden unless `shown`.
inline bool PutVariable(Globals& g, const std::string& key, int n, const std::string& name, const std::string& value,
                        bool shown = false, const std::string& subKey = std::string()) {
    const std::string path = FavoriteKeyPath(g, key) + (subKey.empty() ? "" : "\\" + subKey);
    return SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarName" + std::to_string(n), name + "\n\n" + value) &&
           (!subKey.empty() ||
            SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarHide" + std::to_string(n), shown ? "0" : "1"));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct ProgramResult {
    int code = -1;    // the exit status; -1 when it did not end by itself
    std::string err;  // what it wrote on standard error
};

// Runs a program of the build in the machine folder `home` with its arguments (quoted for the
// shell) and the text on standard input, bounded at two minutes.
inline ProgramResult RunProgram(const std::filesystem::path& home, const std::string& program,
                                const std::string& arguments, const std::string& input = "") {
    const auto in = home / "stdin.txt", err = home / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "cd '" + home.string() + "' && VYK_HOME='" + home.string() + "' timeout 120 '" +
                                (vyktest::BuildDir() / "bin" / program).string() + "' " + arguments + " <'" +
                                in.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(err);
    return r;
}

// The number of output lines that show a customer of the city.
inline int CustomersOf(const std::string& output, const std::string& city) {
    int n = 0;
    for (std::size_t at = output.find("Customer "); at != std::string::npos; at = output.find("Customer ", at + 1)) {
        const std::size_t end = output.find('\n', at);
        if (output.substr(at, end - at).find(city) != std::string::npos) ++n;
    }
    return n;
}

// The number of entries in the run history.
inline int HistoryCount(Globals& g) {
    if (!EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", "")) return 0;
    int n = 0;
    for (const RegEnumRow& row : g.RegEnumArray)
        if (!row[1].empty()) ++n;
    g.RegEnumArray.assign(1, RegEnumRow{});
    return n;
}

} // namespace vykbv::testing
