// A bounded run of Debian's python3 as the independent reader of the files that the Office
// stand-ins, and the components and program over them, write (python3-openpyxl, python3-odf,
// python3-docx, sqlite3).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyk::office {

struct ScriptRun {
    bool ok = false;
    std::string out; // standard output and standard error
};

// Runs the script file with the arguments, for two minutes at most.
inline ScriptRun RunPythonFile(const std::filesystem::path& script, const std::vector<std::string>& args) {
    std::string cmd = "timeout 120 /usr/bin/python3 '" + script.string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    ScriptRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Writes the script as reader.py into `folder` and runs it.
inline ScriptRun RunPython(const std::filesystem::path& folder, const std::string& script,
                           const std::vector<std::string>& args) {
    const std::filesystem::path file = folder / "reader.py";
    std::ofstream(file, std::ios::binary) << script;
    return RunPythonFile(file, args);
}

inline bool HavePythonModule(const std::string& module) {
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

} // namespace vyk::office
