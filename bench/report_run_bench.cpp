// A 1,000,000-row report written as delimited text by the whole vykbv program (start, run list of
// one favourite, exit), beside the sqlite3 command-line tool's CSV output of the same query and a
// bare loop over the engine writing vykbv's bytes (report_bare_loop, its output compared with
// vykbv's byte for byte), each with its peak resident set.
//
// Run by hand in a release build: bench/report_run_bench [--benchmark_repetitions=N]. The program
// makes its own machine folder under the temporary folder, with a server "BENCH" holding the table,
// a local query file over it, one favourite that runs that file into a text file, and the product
// and cancel server registered there.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_server.h"
#include "bench/child_process.h"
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

// Times whole runs of one program, each writing `output` anew, with the largest peak of them.
void TimeRuns(benchmark::State& state, const std::vector<std::string>& args, const std::filesystem::path& stdoutFile,
              const std::filesystem::path& output) {
    long peak = 0;
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove(output, ec);
        peak = std::max(peak, vykbench::RunProcess(args, gFolder, stdoutFile));
        Check(std::filesystem::exists(output), "the report's output file");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}

void VykbvRunList(benchmark::State& state) { TimeRuns(state, {VYKBV_PROGRAM, gRunList.string()}, {}, gOutput); }

void Sqlite3Cli(benchmark::State& state) {
    const std::filesystem::path file = gFolder / "cli.txt";
    TimeRuns(state, {"sqlite3", "-csv", "-header", gDatabase.string(), kQuery}, file, file);
}

void BareLoop(benchmark::State& state) {
    const std::filesystem::path file = gFolder / "bare.txt";
    TimeRuns(state, {BARE_LOOP_PROGRAM, "csv", gDatabase.string(), kQuery, file.string()}, {}, file);
    // The floor counts only while it writes what the product wrote (when the product ran first).
    if (std::filesystem::exists(gOutput))
        Check(vykbench::SameBytes(gOutput, file), "the bare loop's output, compared with vykbv's,");
}

} // namespace

BENCHMARK(VykbvRunList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Sqlite3Cli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
