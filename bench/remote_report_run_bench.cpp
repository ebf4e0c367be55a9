// A 1,000,000-row, 8-column result of a remote DRDA server written as delimited text by the whole
// vykbv program (start, run list of one favourite, exit), beside the server's own command-line
// client (ij) printing the same query into a file.
//
// Run by hand in a release build: bench/remote_report_run_bench [--benchmark_repetitions=N]. The
// program starts the server on loopback with its databases under the temporary folder, fills its
// table T (the export benchmarks' table) on the server, and makes its own machine folder with the
// server listed as "REMOTE", a local query file over T, one favourite that runs that file into a
// text file, the sign-on kept for the unattended run, and the product and cancel server registered.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_server.h"
#include "bench/report_favourite.h"
#include "platform/testing/drda_peer.h"
#include "platform/vykwin/engine.h"

namespace {

constexpr const char* kQuery = vykbench::kBenchQuery;
constexpr const char* kUser = "BENCH";
std::filesystem::path gFolder;
std::filesystem::path gOutput;
std::filesystem::path gRunList;
std::filesystem::path gIjScript;
std::unique_ptr<vyktest::DrdaPeer> gPeer;

using vykbench::Check;
using vykbench::RegisterLibrary;

bool Exec(vyk::vykwin::Session& s, const std::string& sql) {
    const int h = s.InitializeQuery(0, sql);
    const bool ok = h > 0 && s.Execute(h) == 0;
    if (!ok) std::fprintf(stderr, "%s\n", s.Error().text.c_str());
    s.FreeQuery(h);
    return ok;
}

// The export benchmarks' table, made on the server from a cross join of a 1,000-row table.
void FillServer(vyk::vykwin::Session& s) {
    std::string values;
    for (int i = 0; i < 1000; ++i) values += (i ? ", (" : "(") + std::to_string(i) + ")";
    Check(Exec(s, "CREATE TABLE N (I INTEGER NOT NULL)") && Exec(s, "INSERT INTO N VALUES " + values),
          "making the counting table");
    Check(Exec(s, "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B DOUBLE, C VARCHAR(40), D VARCHAR(20), "
                  "E INTEGER, F DOUBLE, G VARCHAR(10))"),
          "making the table");
    Check(Exec(s, "INSERT INTO T SELECT K, MOD(K * 7, 100000), CAST(K AS DOUBLE) / 8, 'Customer name ' || TRIM(CHAR(K)), "
                  "CHAR(DATE({fn TIMESTAMPADD(SQL_TSI_DAY, MOD(K, 2000), TIMESTAMP('2020-01-01 00:00:00'))})), "
                  "MOD(K, 97), CAST(MOD(K, 1000) AS DOUBLE) * 1.25, "
                  "CASE MOD(K, 3) WHEN 0 THEN 'OPEN' WHEN 1 THEN 'SHIPPED' ELSE 'CLOSED' END "
                  "FROM (SELECT X.I * 1000 + Y.I + 1 AS K FROM N X, N Y) AS S"),
          "filling the table");
    Check(s.Commit() == 0, "committing the table");
}

void Prepare() {
    char pattern[] = "/tmp/vyk-remote-run-bench-XXXXXX";
    gFolder = mkdtemp(pattern);
    setenv("VYK_HOME", (gFolder / "machine").c_str(), 1);
    Check(vyktest::DrdaPeer::Available(), "finding the DRDA server");
    gPeer = std::make_unique<vyktest::DrdaPeer>(gFolder / "server", std::chrono::seconds(180));

    vyk::vykwin::Session probe;
    Check(!probe.ServerList().empty(), "making the sample server");
    vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
    vyk::vykwin::ServerSettings server;
    server.name = "REMOTE";
    server.database = gFolder / "machine" / "remote.db";
    server.host = gPeer->Host();
    server.port = gPeer->Port();
    server.rdbName = "bench;create=true";
    server.timeoutSeconds = 600;
    settings.PutServer(server);
    Check(settings.Save(), "listing the server");
    {
        vyk::vykwin::Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = "bench";
            keep = true;  // the unattended runs sign on with it
            return true;
        });
        Check(s.InitializeServer("REMOTE", "", "", true, false) == 0, "signing on");
        FillServer(s);
    }
    RegisterLibrary(VYKWIN_SERVER_LIBRARY);
    RegisterLibrary(CANCELSERVER_LIBRARY);

    gOutput = gFolder / "report.txt";
    gRunList = vykbench::MakeReportRunList(gFolder, "REMOTE", gOutput);

    gIjScript = gFolder / "query.sql";
    std::ofstream(gIjScript) << "connect 'jdbc:derby://" << gPeer->Host() << ":" << gPeer->Port()
                             << "/bench;user=" << kUser << ";password=bench';\n"
                             << kQuery << ";\nexit;\n";
}

void VykbvRunList(benchmark::State& state) { vykbench::TimeRunList(state, VYKBV_PROGRAM, gRunList, gOutput); }

void IjClient(benchmark::State& state) {
    const std::string file = (gFolder / "ij.txt").string();
    // In the bench's folder: the client writes its log file where it starts.
    const std::string command = "cd '" + gFolder.string() + "' && ij '" + gIjScript.string() + "' > '" + file + "' 2>&1";
    for (auto _ : state) Check(std::system(command.c_str()) == 0, "the ij run");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

} // namespace

BENCHMARK(VykbvRunList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(IjClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gPeer.reset();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
