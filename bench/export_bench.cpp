// Exporting a 1,000,000-row, 8-column result to delimited text through the query product, beside
// the sqlite3 command-line tool's CSV output of the same query on the same database.
//
// Run by hand in a release build: bench/export_bench [--benchmark_repetitions=N]. The program
// makes its own machine folder under the temporary folder, with a server "BENCH" holding the
// table, and registers the product's classes there.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_server.h"
#include "platform/com/activation.h"

namespace {

// Sqlite3Cli puts this text between single quotes in a shell command, so it must not contain a
// single quote itself.
constexpr const char* kQuery = vykbench::kBenchQuery;
std::filesystem::path gFolder;
std::filesystem::path gDatabase;

// VYK_HOME is set before the server is made and the library loaded, so both run with the new
// folder in place. Registration comes last and must succeed before ProductExport asks for the
// class by name. Any failed check aborts, since there would be nothing to measure.
void Prepare() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vyk-export-bench-XXXXXX";
    gFolder = mkdtemp(pattern);
    setenv("VYK_HOME", gFolder.c_str(), 1);
    if (!vykbench::MakeBenchServer(gFolder, gDatabase)) std::abort();
    // RTLD_NOW resolves the library's functions at load, so a missing one stops the run here and
    // not inside a timed pass.
    void* library = dlopen(VYKWIN_SERVER_LIBRARY, RTLD_NOW);
    if (!library) std::abort();
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
    if (!registerServer || registerServer() != S_OK) std::abort();
}

// The object is created and signed on to the server once, untimed. Each timed pass then covers a
// query's whole life, from InitializeQuery to the rollback.
void ProductExport(benchmark::State& state) {
    using vyk::com::ByRef;
    vyk::com::Object product = vyk::com::CreateObject("VykWin.Interfacemu.8");
    std::string name = "BENCH";
    bool flag = false;
    if (CLng(product.Call("InitializeServer", ByRef(name), "", "", ByRef(flag), vyk::com::Missing(), ByRef(flag))) != 0)
        std::abort();
    const std::string file = (gFolder / "product.txt").string();
    for (auto _ : state) {
        // The arguments passed with ByRef can be written by the callee, so they are declared
        // inside the loop and each pass starts from the same values.
        std::int16_t mode = 0;
        std::string text = kQuery;
        std::int16_t h = static_cast<std::int16_t>(CLng(product.Call("InitializeQuery", ByRef(mode), ByRef(text))));
        std::int32_t limit = 0;
        bool headings = true, sheet = false;
        std::string delimiter = ",", qualifier = "\"", path = file;
        std::int16_t layout = 1;
        // The || chain keeps the order Open, CompleteQuery, ExportEx and stops at the first call
        // that returns something other than 0.
        if (CLng(product.Call("Open", ByRef(h), ByRef(limit), false)) != 0 ||
            CLng(product.Call("CompleteQuery", ByRef(h))) != 0 ||
            CLng(product.Call("ExportEx", ByRef(h), ByRef(path), 0, 0, -1, -1, ByRef(headings), true, 0, "",
                              ByRef(delimiter), ByRef(qualifier), ByRef(layout), true, true, ByRef(sheet), ByRef(sheet),
                              static_cast<std::int32_t>(1255), false)) != 0)
            std::abort();
        product.Call("Close", h);
        product.Call("FreeQuery", h);
        product.Call("rollback");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

void Sqlite3Cli(benchmark::State& state) {
    const std::string file = (gFolder / "cli.txt").string();
    const std::string command = "sqlite3 -csv -header '" + gDatabase.string() + "' '" + kQuery + "' > '" + file + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

} // namespace

// The real time is reported because the sqlite3 process's work would not show in this process's
// own CPU time.
BENCHMARK(ProductExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Sqlite3Cli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, a failed removal does not throw after the results are printed.
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
