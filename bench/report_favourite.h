// The report benchmarks' run list: a local query file over the bench query on one server, one
// favourite that runs it into a delimited text file, and a run list naming that favourite.
#pragma once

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
