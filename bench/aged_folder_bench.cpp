// Whole runs of the vykbv program in machine folders of three ages, side by side in one run: one
// small report from a run list, and a run list of 100 small reports (the sample server's query,
// each into a file of its own), in a folder with an empty run history (Aged0), and in copies of it
// that also hold 5,000 favourites in 200 folders and 10,000 (Aged10k) or 100,000 (Aged100k) run
// history entries. The goal: every age within 1.2x of Aged0, peak memory flat. Beside them, which
// of the two costs what: the small report and the run list with the 100,000 entries alone, and
// with the 5,000 favourites alone.
//
// Each figure is one whole process (fork, exec, wait): real time per run, "cpu_ms" its processor
// time (user and system), "peak_MiB" its largest resident set, "faults" its minor page faults.
// Aged0's history is emptied, untimed, before each run; the aged folders keep theirs (a run adds 1
// or 100 entries to 10,000 or more). Each folder's first run, untimed, finds the settings as their
// filling left them.
//
// Run by hand in a release build: bench/aged_folder_bench [--benchmark_filter=...]. With --commands
// it only prepares the folders, prints the commands that run in them and keeps the folders.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/aged_settings.h"
#include "bench/bench_server.h"
#include "bench/child_process.h"
#include "bench/report_favourite.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace {

namespace fs = std::filesystem;

using vykbench::Check;
using vykbench::InMachineFolder;
using vykbench::MakeReportFavourite;
using vykbench::RunProcess;

constexpr const char* kSmallQuery = "Q.SALES_BY_CATEGORY";
constexpr int kListReports = 100;

fs::path gRoot;

struct Folder {
    fs::path home;
    int history = 0;
};
Folder gAged0, gAged10k, gAged100k, gHistoryOnly, gFavouritesOnly;

void EmptyHistory(const fs::path& home) {
    InMachineFolder(home, [] {
        vykbv::Globals g;
        g.AppEXEName = "vykbv";
        vykbv::SetBrandSettings(g);
        vykbv::DeleteKeyTree(g.SettingsRoot + "ReportsRun");
    });
}

// A folder's base: the small report, the 100 reports of the run list, and the sample server made
// by a first run.
void MakeBase(const fs::path& home) {
    fs::create_directories(home / "out");
    InMachineFolder(home, [&] {
        MakeReportFavourite(home, "SAMPLE", kSmallQuery, false, "NotePad", home / "out" / "small.txt", "small");
        std::ofstream all(home / "all.VKS");
        for (int i = 0; i < kListReports; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "r%03d", i);
            MakeReportFavourite(home, "SAMPLE", kSmallQuery, false, "NotePad", home / "out" / (std::string(name) + ".txt"),
                                name);
            all << name << "\n";
        }
    });
    RunProcess({VYKBV_PROGRAM, (home / "small.VKS").string()}, home, {});
    EmptyHistory(home);
}

// The base folder aged to `history` entries and `favourites` favourites (in folders of 25).
void MakeAged(Folder& folder, const fs::path& home, int history, int favourites) {
    MakeBase(home);
    folder.home = home;
    folder.history = history;
    if (history == 0 && favourites == 0) return;
    InMachineFolder(home, [&] {
        vykbv::Globals g;
        g.AppEXEName = "vykbv";
        vykbv::SetBrandSettings(g);
        Check(vykbench::AddFavouriteTree(g, favourites / 25, 25), "adding the favourites");
        Check(vykbench::AddRunHistory(g, history), "adding the run history");
    });
    RunProcess({VYKBV_PROGRAM, (home / "small.VKS").string()}, home, {});
}

double Milliseconds(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

void Runs(benchmark::State& state, const Folder& folder, const char* list) {
    const std::vector<std::string> command = {VYKBV_PROGRAM, (folder.home / list).string()};
    long peak = 0;
    double cpu = 0, faults = 0;
    for (auto _ : state) {
        if (folder.history == 0) {
            state.PauseTiming();
            EmptyHistory(folder.home);
            state.ResumeTiming();
        }
        rusage used{};
        peak = std::max(peak, RunProcess(command, folder.home, {}, &used));
        cpu += Milliseconds(used.ru_utime) + Milliseconds(used.ru_stime);
        faults += static_cast<double>(used.ru_minflt);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / runs;
    state.counters["faults"] = faults / runs;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void SmallReport_Aged0(benchmark::State& s) { Runs(s, gAged0, "small.VKS"); }
void SmallReport_Aged10k(benchmark::State& s) { Runs(s, gAged10k, "small.VKS"); }
void SmallReport_Aged100k(benchmark::State& s) { Runs(s, gAged100k, "small.VKS"); }
void SmallReport_History100kOnly(benchmark::State& s) { Runs(s, gHistoryOnly, "small.VKS"); }
void SmallReport_Favourites5kOnly(benchmark::State& s) { Runs(s, gFavouritesOnly, "small.VKS"); }
void RunList100_Aged0(benchmark::State& s) { Runs(s, gAged0, "all.VKS"); }
void RunList100_Aged10k(benchmark::State& s) { Runs(s, gAged10k, "all.VKS"); }
void RunList100_Aged100k(benchmark::State& s) { Runs(s, gAged100k, "all.VKS"); }
void RunList100_History100kOnly(benchmark::State& s) { Runs(s, gHistoryOnly, "all.VKS"); }
void RunList100_Favourites5kOnly(benchmark::State& s) { Runs(s, gFavouritesOnly, "all.VKS"); }

} // namespace

BENCHMARK(SmallReport_Aged0)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(SmallReport_Aged10k)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(SmallReport_Aged100k)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(SmallReport_History100kOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(SmallReport_Favourites5kOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(RunList100_Aged0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunList100_Aged10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunList100_Aged100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunList100_History100kOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunList100_Favourites5kOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    char pattern[] = "/tmp/vyk-aged-folder-bench-XXXXXX";
    gRoot = mkdtemp(pattern);
    MakeAged(gAged0, gRoot / "aged0", 0, 0);
    MakeAged(gAged10k, gRoot / "aged10k", 10000, 5000);
    MakeAged(gAged100k, gRoot / "aged100k", 100000, 5000);
    MakeAged(gHistoryOnly, gRoot / "history100k", 100000, 0);
    MakeAged(gFavouritesOnly, gRoot / "favourites5k", 0, 5000);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--commands") != 0) continue;
        std::printf("# machine folders under %s (kept)\n", gRoot.c_str());
        for (const Folder* f : {&gAged0, &gAged10k, &gAged100k, &gHistoryOnly, &gFavouritesOnly})
            for (const char* list : {"small.VKS", "all.VKS"})
                std::printf("VYK_HOME=%s '%s' '%s'\n", f->home.c_str(), VYKBV_PROGRAM, (f->home / list).c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(gRoot, ec);
    return 0;
}
