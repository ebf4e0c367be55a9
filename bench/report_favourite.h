// The report benchmarks' favourites and run lists: a local query file over the bench query on one
// server, one favourite that runs it into a delimited text file, and a run list naming that
// favourite; a favourite of any query as a formatted report; and the set-up of a machine folder in
// a process of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_server.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbench {

// Writes them into `folder` and the current machine folder; returns the run list's path.
inline std::filesystem::path MakeReportRunList(const std::filesystem::path& folder, const std::string& server,
                                               const std::filesystem::path& output) {
    const std::filesystem::path localQuery = folder / "big.QRY";
    std::ofstream(localQuery) << kBenchQuery
                              << "\n--%Warning=Written by Vyk for Windows: edit only the SQL text above this line.\n"
                                 "--%Server="
                              << server << "\n--%StaticSQL=0\n--%Verb=SELECT\n--%NumVars=0\n";
    vykbv::Globals g;
    g.AppEXEName = "vykbv";
    vykbv::SetBrandSettings(g);
    const std::string key = vykbv::NewFavoriteKey(g);
    std::string application = "NotePad";
    Check(vykbv::CreateFavoriteEntry(g, server, application, key, "Big report", localQuery.string(), false, false,
                                     false, "", true),
          "creating the favourite");
    auto put = [&](const char* name, const std::string& value) {
        Check(vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, vykbv::FavoriteKeyPath(g, key), name, value),
              "writing the favourite");
    };
    put("LocalQuery", localQuery.string());
    put("bUseFile", "1");
    put("FileLocation", output.string());
    put("OverWrite", "1");
    put("bViewFile", "0");
    put("UseForm", "2"); // data only: delimited text
    put("bCheckColumnHeaders", "1");
    Check(vykbv::AppendChildKey(g, "FAV", key), "listing the favourite");
    const std::filesystem::path runList = folder / "bench.VKS";
    std::ofstream(runList) << "Big report\n";
    return runList;
}

// One favourite that runs `query` (a catalogue name, or a local query file) on `server` as a
// formatted report (the product's default form) into `output`, and a run list naming it.
inline std::filesystem::path MakeReportFavourite(const std::filesystem::path& home, const std::string& server,
                                                 const std::string& query, bool local, const std::string& application,
                                                 const std::filesystem::path& output, const std::string& name) {
    vykbv::Globals g;
    g.AppEXEName = "vykbv";
    vykbv::SetBrandSettings(g);
    const std::string key = vykbv::NewFavoriteKey(g);
    std::string app = application;
    Check(vykbv::CreateFavoriteEntry(g, server, app, key, name, query, false, false, false, "", true),
          "creating a favourite");
    auto put = [&](const char* value, const std::string& text) {
        Check(vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, vykbv::FavoriteKeyPath(g, key), value, text),
              "writing a favourite");
    };
    if (local) put("LocalQuery", query);
    put("bUseFile", "1");
    put("FileLocation", output.string());
    put("OverWrite", "1");
    put("bViewFile", "0");
    put("UseForm", "1"); // the product's default form: a formatted report
    Check(vykbv::AppendChildKey(g, "FAV", key), "listing a favourite");
    const std::filesystem::path list = home / (name + ".VKS");
    std::ofstream(list) << name << "\n";
    return list;
}

// Runs `work` in a child process with VYK_HOME set to `home`, after registering the product and
// the cancel server there (the libraries a program's build names): the platform keeps one registry
// connection per process, so each machine folder is set up by a process of its own.
template <class F>
void InMachineFolder(const std::filesystem::path& home, F&& work) {
    const pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        setenv("VYK_HOME", home.c_str(), 1);
        RegisterLibrary(VYKWIN_SERVER_LIBRARY);
        RegisterLibrary(CANCELSERVER_LIBRARY);
        work();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    Check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "setting up a machine folder");
}

// Times whole runs of the vykbv program over the run list, each writing the output file anew.
inline void TimeRunList(benchmark::State& state, const std::filesystem::path& program,
                        const std::filesystem::path& runList, const std::filesystem::path& output) {
    const std::string command = "'" + program.string() + "' '" + runList.string() + "' 2>/dev/null";
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove(output, ec);
        Check(std::system(command.c_str()) == 0, "the vykbv run");
        Check(std::filesystem::exists(output), "the report's output file");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}

} // namespace vykbench
