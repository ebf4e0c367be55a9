// Formatted reports and start-up of the whole vykbv program, each beside the sqlite3 command-line
// tool doing the same work on the same database in the same run, with the peak memory of both; the
// large reports also beside a bare loop over the engine writing the same bytes (report_bare_loop,
// its output compared with vykbv's byte for byte), the floor they are measured against:
//   HtmlReport100k  a 100,000-row HTML report (ExportReport)   against sqlite3 -html
//   HtmlReport1M    the same over all 1,000,000 rows: its peak beside HtmlReport100k's shows
//                   whether memory stays flat in the row count
//   TextReport100k  a 100,000-row formatted text report        against sqlite3 -column
//   TextReport1M    a 1,000,000-row formatted text report      against sqlite3 -column
//   WarmStart       one small report of the sample server from a run list, in a machine folder
//                   that has run before                         against sqlite3 running the query,
//                   and the bare loop writing the report's bytes (a C++ program that does
//                   nothing else: the floor of any start of the product)
//   WarmStartBackToBack  the same runs one after the other with the run history kept
//   WarmStartLargeStore  WarmStart in a copy of that machine folder whose settings also hold
//                   2,000 values of 3,000 bytes (a store of some 8 MB), against the same
//
// Before each other vykbv run the run history is emptied, untimed, so that those runs start from
// the same history; WarmStartBackToBack and RunList100 keep theirs, where an entry written within
// the second of the previous one takes the next free stamp.
//   FreshStart      the same in a machine folder where the product has never run (the sample
//                   server is made first)                       against the same
//   RunList100      a run list of 100 small reports (the sample server's query, each into a file
//                   of its own) in one vykbv process, the history kept
//                                                               against one sqlite3 process writing
//                                                               the same 100 results (.once)
//
// Run by hand in a release build: bench/report_formats_bench [--benchmark_filter=...]. Each figure
// is one whole process (fork, exec, wait); "peak_MiB" is its largest resident set. With --commands
// the program only prepares its machine folders, prints the command pairs for timing them with an
// outside tool (/usr/bin/time -v, a benchmark runner) and keeps the folders.
#include <dlfcn.h>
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
#include <sqlite3.h>

#include "bench/bench_server.h"
#include "bench/child_process.h"
#include "bench/report_favourite.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSmallQuery = "Q.SALES_BY_CATEGORY";
// The catalogue text of the small report's query, for the anchor.
constexpr const char* kSmallSql =
    "SELECT P.CATEGORY, SUM(O.QUANTITY) AS UNITS, ROUND(SUM(O.QUANTITY * P.PRICE), 2) AS VALUE "
    "FROM ORDERS O JOIN PRODUCTS P ON P.PROD_ID = O.PROD_ID WHERE O.STATUS <> 'CANCELED' "
    "GROUP BY P.CATEGORY ORDER BY P.CATEGORY";
const std::string k100kQuery = std::string(vykbench::kBenchQuery) + " WHERE ID <= 100000";

fs::path gRoot;        // everything below is removed at the end (unless --commands)
fs::path gBig;         // machine folder with the BENCH server
fs::path gBigDatabase;
fs::path gSmall;       // machine folder that has run the small report before
fs::path gFreshTemplate, gFresh;  // registrations and favourite only; copied to gFresh per run
fs::path gLarge;       // a copy of gSmall with a large settings store

struct Pair {
    std::vector<std::string> vykbv, anchor, bare;
    fs::path output, anchorOutput, bareOutput;
    fs::path home;
};
Pair gHtml100k, gHtml1M, gText100k, gText1M, gWarm, gFreshPair, gList100, gLargePair;
constexpr int kListReports = 100;
fs::path gList;  // machine folder of the 100-report run list

using vykbench::Check;
using vykbench::RegisterLibrary;
using vykbench::RunProcess;
using vykbench::InMachineFolder;
using vykbench::MakeReportFavourite;

fs::path LocalQueryFile(const fs::path& folder, const std::string& name, const std::string& sql) {
    const fs::path file = folder / (name + ".QRY");
    std::ofstream(file) << sql
                        << "\n--%Warning=Written by Vyk for Windows: edit only the SQL text above this line.\n"
                           "--%Server=BENCH\n--%StaticSQL=0\n--%Verb=SELECT\n--%NumVars=0\n";
    return file;
}

void Prepare() {
    char pattern[] = "/tmp/vyk-report-formats-bench-XXXXXX";
    gRoot = mkdtemp(pattern);
    gBig = gRoot / "big";
    gSmall = gRoot / "small";
    gFreshTemplate = gRoot / "fresh-template";
    gFresh = gRoot / "fresh";
    for (const fs::path& p : {gBig, gSmall, gFreshTemplate}) fs::create_directories(p);
    gBigDatabase = gBig / "bench.db";

    const std::string program = VYKBV_PROGRAM;
    struct BigReport {
        Pair* pair;
        const char* name;
        std::string sql;
        const char* application;
        const char* extension;
        const char* mode;
        const char* bareFormat;
    };
    const BigReport reports[] = {
        {&gHtml100k, "html100k", k100kQuery, "Browser", ".htm", "-html", "html"},
        {&gHtml1M, "html1m", vykbench::kBenchQuery, "Browser", ".htm", "-html", "html"},
        {&gText100k, "text100k", k100kQuery, "NotePad", ".txt", "-column", "text"},
        {&gText1M, "text1m", vykbench::kBenchQuery, "NotePad", ".txt", "-column", "text"},
    };
    for (const BigReport& r : reports) {
        Pair& p = *r.pair;
        p.home = gBig;
        p.output = gBig / (std::string(r.name) + r.extension);
        p.anchorOutput = gBig / (std::string(r.name) + "-sqlite3" + r.extension);
        p.vykbv = {program, (gBig / (std::string(r.name) + ".VKS")).string()};
        p.anchor = {"sqlite3", r.mode, "-header", gBigDatabase.string(), r.sql};
        p.bareOutput = gBig / (std::string(r.name) + "-bare" + r.extension);
        p.bare = {BARE_LOOP_PROGRAM, r.bareFormat, gBigDatabase.string(), r.sql, p.bareOutput.string()};
    }
    InMachineFolder(gBig, [&] {
        fs::path database;
        Check(vykbench::MakeBenchServer(gBig, database), "making the bench server");
        for (const BigReport& r : reports)
            MakeReportFavourite(gBig, "BENCH", LocalQueryFile(gBig, r.name, r.sql).string(), true, r.application,
                                r.pair->output, r.name);
    });

    gList = gRoot / "list100";
    fs::create_directories(gList / "out");
    gList100.home = gList;
    gList100.output = gList / "out" / "r099.txt";
    gList100.anchorOutput = gList / "out" / "s099.txt";
    gList100.vykbv = {program, (gList / "all.VKS").string()};
    InMachineFolder(gList, [&] {
        std::ofstream all(gList / "all.VKS");
        for (int i = 0; i < kListReports; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "%03d", i);
            MakeReportFavourite(gList, "SAMPLE", kSmallQuery, false, "NotePad",
                                gList / "out" / ("r" + std::string(name) + ".txt"), "r" + std::string(name));
            all << "r" << name << "\n";
        }
    });

    gWarm.home = gSmall;
    gWarm.output = gSmall / "small.txt";
    gWarm.anchorOutput = gSmall / "small-sqlite3.txt";
    gWarm.vykbv = {program, (gSmall / "small.VKS").string()};
    InMachineFolder(gSmall, [&] { MakeReportFavourite(gSmall, "SAMPLE", kSmallQuery, false, "NotePad", gWarm.output, "small"); });

    // The template's favourite writes into the fresh copy, where each run happens.
    gFreshPair.home = gFresh;
    gFreshPair.output = gFresh / "small.txt";
    gFreshPair.anchorOutput = gSmall / "small-sqlite3.txt";
    gFreshPair.vykbv = {program, (gFresh / "small.VKS").string()};
    InMachineFolder(gFreshTemplate, [&] {
        MakeReportFavourite(gFreshTemplate, "SAMPLE", kSmallQuery, false, "NotePad", gFreshPair.output, "small");
        // The template stands for settings written some time before: their log folded into the store,
        // so that a copy does not start with whatever log the set-up happened to leave (a long index
        // rebuild at every run, or a fold at its first write).
        sqlite3* db = nullptr;
        Check(sqlite3_open((gFreshTemplate / "registry.sqlite").c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK,
              "folding the template's settings log");
        sqlite3_close(db);
    });
}

// The sample server's database, made by the warm folder's first run, for the anchor.
fs::path SampleDatabase() { return gSmall / "vykwin" / "servers" / "SAMPLE.db"; }

// Removes every entry of the run history of a machine folder.
void ClearRunHistory(const fs::path& home) {
    InMachineFolder(home, [] {
        vykbv::Globals g;
        g.AppEXEName = "vykbv";
        vykbv::SetBrandSettings(g);
        vykbv::DeleteKeyTree(g.SettingsRoot + "ReportsRun");
    });
}

// Which program of a pair a benchmark runs.
enum class Side { Vykbv, Anchor, Bare };

void RunPair(benchmark::State& state, const Pair& p, Side side, bool fresh = false, bool keepHistory = false) {
    const bool clearHistory = side == Side::Vykbv && !fresh && !keepHistory;
    long peak = 0;
    for (auto _ : state) {
        if (clearHistory) {
            state.PauseTiming();
            ClearRunHistory(p.home);
            state.ResumeTiming();
        }
        if (fresh) {
            state.PauseTiming();
            std::error_code ec;
            fs::remove_all(gFresh, ec);
            fs::copy(gFreshTemplate, gFresh, fs::copy_options::recursive, ec);
            Check(!ec, "copying the fresh machine folder");
            state.ResumeTiming();
        }
        if (side == Side::Anchor) {
            peak = std::max(peak, RunProcess(p.anchor, p.home, p.anchorOutput));
        } else if (side == Side::Bare) {
            peak = std::max(peak, RunProcess(p.bare, p.home, {}));
        } else {
            std::error_code ec;
            fs::remove(p.output, ec);
            peak = std::max(peak, RunProcess(p.vykbv, p.home, {}));
            Check(fs::exists(p.output), "the report's output file");
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    const fs::path& written = side == Side::Anchor ? p.anchorOutput : side == Side::Bare ? p.bareOutput : p.output;
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(fs::file_size(written, ec));
    // The floor counts only while it writes what the product wrote (when the product ran first).
    if (side == Side::Bare && fs::exists(p.output))
        Check(vykbench::SameBytes(p.output, p.bareOutput), "the bare loop's output, compared with vykbv's,");
}

void HtmlReport100k_Vykbv(benchmark::State& s) { RunPair(s, gHtml100k, Side::Vykbv); }
void HtmlReport100k_Sqlite3Html(benchmark::State& s) { RunPair(s, gHtml100k, Side::Anchor); }
void HtmlReport100k_BareLoop(benchmark::State& s) { RunPair(s, gHtml100k, Side::Bare); }
void HtmlReport1M_Vykbv(benchmark::State& s) { RunPair(s, gHtml1M, Side::Vykbv); }
void HtmlReport1M_Sqlite3Html(benchmark::State& s) { RunPair(s, gHtml1M, Side::Anchor); }
void HtmlReport1M_BareLoop(benchmark::State& s) { RunPair(s, gHtml1M, Side::Bare); }
void TextReport100k_Vykbv(benchmark::State& s) { RunPair(s, gText100k, Side::Vykbv); }
void TextReport100k_Sqlite3Column(benchmark::State& s) { RunPair(s, gText100k, Side::Anchor); }
void TextReport100k_BareLoop(benchmark::State& s) { RunPair(s, gText100k, Side::Bare); }
void TextReport1M_Vykbv(benchmark::State& s) { RunPair(s, gText1M, Side::Vykbv); }
void TextReport1M_Sqlite3Column(benchmark::State& s) { RunPair(s, gText1M, Side::Anchor); }
void TextReport1M_BareLoop(benchmark::State& s) { RunPair(s, gText1M, Side::Bare); }
void WarmStart_Vykbv(benchmark::State& s) { RunPair(s, gWarm, Side::Vykbv); }
void WarmStart_Sqlite3(benchmark::State& s) { RunPair(s, gWarm, Side::Anchor); }
void WarmStart_BareLoop(benchmark::State& s) { RunPair(s, gWarm, Side::Bare); }
void WarmStartBackToBack_Vykbv(benchmark::State& s) { RunPair(s, gWarm, Side::Vykbv, false, true); }
void WarmStartLargeStore_Vykbv(benchmark::State& s) { RunPair(s, gLargePair, Side::Vykbv); }
void WarmStartLargeStore_Sqlite3(benchmark::State& s) { RunPair(s, gLargePair, Side::Anchor); }
void FreshStart_Vykbv(benchmark::State& s) { RunPair(s, gFreshPair, Side::Vykbv, true); }
void FreshStart_Sqlite3(benchmark::State& s) { RunPair(s, gFreshPair, Side::Anchor); }
void RunList100_Vykbv(benchmark::State& s) { RunPair(s, gList100, Side::Vykbv, false, true); }
void RunList100_Sqlite3(benchmark::State& s) { RunPair(s, gList100, Side::Anchor); }

std::string Quoted(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        std::string q = "'";
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += (out.empty() ? "" : " ") + q + "'";
    }
    return out;
}

} // namespace

BENCHMARK(HtmlReport100k_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(HtmlReport100k_Sqlite3Html)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(HtmlReport100k_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(HtmlReport1M_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(HtmlReport1M_Sqlite3Html)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(HtmlReport1M_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TextReport100k_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(TextReport100k_Sqlite3Column)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(TextReport100k_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(TextReport1M_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TextReport1M_Sqlite3Column)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TextReport1M_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WarmStart_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(WarmStart_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(WarmStart_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(WarmStartBackToBack_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(WarmStartLargeStore_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(WarmStartLargeStore_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(FreshStart_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(FreshStart_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(RunList100_Vykbv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunList100_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    // The warm folder's first run makes its sample server, which the small anchor then reads.
    RunProcess(gWarm.vykbv, gWarm.home, {});
    RunProcess(gList100.vykbv, gList100.home, {});
    // The large store grows from a copy of the warm folder; its favourite writes the warm one's file.
    gLarge = gRoot / "large";
    {
        std::error_code ec;
        fs::copy(gSmall, gLarge, fs::copy_options::recursive, ec);
        Check(!ec, "copying the warm machine folder");
    }
    InMachineFolder(gLarge, [] {
        vykbv::Globals g;
        g.AppEXEName = "vykbv";
        vykbv::SetBrandSettings(g);
        const std::string bytes(3000, 'x');
        for (int i = 0; i < 2000; ++i)
            Check(vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "BenchBulk", "v" + std::to_string(i),
                                          bytes),
                  "filling the large store");
    });
    gLargePair.home = gLarge;
    gLargePair.output = gWarm.output;
    gLargePair.anchorOutput = gLarge / "small-sqlite3.txt";
    gLargePair.vykbv = {VYKBV_PROGRAM, (gLarge / "small.VKS").string()};
    // Its first start, untimed, finds the store as the filling left it.
    RunProcess(gLargePair.vykbv, gLargePair.home, {});
    gWarm.anchor = gFreshPair.anchor = gLargePair.anchor = {"sqlite3", "-column", "-header", SampleDatabase().string(), kSmallSql};
    gWarm.bareOutput = gSmall / "small-bare.txt";
    gWarm.bare = {BARE_LOOP_PROGRAM, "text", SampleDatabase().string(), kSmallSql, gWarm.bareOutput.string()};
    gList100.anchor = {"sqlite3", "-column", "-header", SampleDatabase().string()};
    for (int i = 0; i < kListReports; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", i);
        gList100.anchor.push_back("-cmd");
        gList100.anchor.push_back(".once " + (gList / "out" / ("s" + std::string(name) + ".txt")).string());
        gList100.anchor.push_back("-cmd");
        gList100.anchor.push_back(std::string(kSmallSql) + ";");
    }
    gList100.anchor.push_back(".quit");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--commands") != 0) continue;
        std::printf("# machine folders under %s (kept)\n", gRoot.c_str());
        const struct {
            const char* name;
            const Pair* pair;
        } rows[] = {{"html100k", &gHtml100k}, {"html1m", &gHtml1M}, {"text100k", &gText100k},
                    {"text1m", &gText1M}, {"warm", &gWarm}, {"large-store", &gLargePair}};
        for (const auto& r : rows) {
            std::printf("%s\n  VYK_HOME=%s %s\n  %s\n", r.name, r.pair->home.c_str(), Quoted(r.pair->vykbv).c_str(),
                        Quoted(r.pair->anchor).c_str());
            if (!r.pair->bare.empty()) std::printf("  %s\n", Quoted(r.pair->bare).c_str());
        }
        std::printf("fresh (copy %s to %s before each run)\n  VYK_HOME=%s %s\n  %s\n", gFreshTemplate.c_str(),
                    gFresh.c_str(), gFresh.c_str(), Quoted(gFreshPair.vykbv).c_str(), Quoted(gFreshPair.anchor).c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(gRoot, ec);
    return 0;
}
