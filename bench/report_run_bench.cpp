// A 1,000,000-row report written as delimited text by the whole vykbv program (start, run list of
// one favourite, exit), beside the sqlite3 command-line tool's CSV output of the same query.
//
// Run by hand in a release build: bench/report_run_bench [--benchmark_repetitions=N]. The program
// makes its own machine folder under the temporary folder, with a server "BENCH" holding the table,
// a local query file over it, one favourite that runs that file into a text file, and the product
// and cancel server registered there.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_server.h"
#include "bench/report_favourite.h"

namespace {

constexpr const char* kQuery = vykbench::kBenchQuery;
std::filesystem::path gFolder;
std::filesystem::path gDatabase;
std::filesystem::path gOutput;
std::filesystem::path gRunList;

using vykbench::Check;
using vykbench::RegisterLibrary;

void Prepare() {
    char pattern[] = "/tmp/vyk-report-run-bench-XXXXXX";
    gFolder = mkdtemp(pattern);
    setenv("VYK_HOME", gFolder.c_str(), 1);
    Check(vykbench::MakeBenchServer(gFolder, gDatabase), "making the bench server");
    RegisterLibrary(VYKWIN_SERVER_LIBRARY);
    RegisterLibrary(CANCELSERVER_LIBRARY);

    gOutput = gFolder / "report.txt";
    gRunList = vykbench::MakeReportRunList(gFolder, "BENCH", gOutput);
}

void VykbvRunList(benchmark::State& state) { vykbench::TimeRunList(state, VYKBV_PROGRAM, gRunList, gOutput); }

void Sqlite3Cli(benchmark::State& state) {
    const std::string file = (gFolder / "cli.txt").string();
    const std::string command = "sqlite3 -csv -header '" + gDatabase.string() + "' '" + kQuery + "' > '" + file + "'";
    for (auto _ : state) Check(std::system(command.c_str()) == 0, "the sqlite3 run");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

} // namespace

BENCHMARK(VykbvRunList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Sqlite3Cli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
