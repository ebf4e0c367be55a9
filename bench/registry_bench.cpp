// The registry calls against the same reads and writes done directly with SQLite prepared statements.
//
// Both stores hold 100,000 values (100 keys of 1,000 REG_BINARY values) in a fresh temporary machine
// folder, in WAL mode with the same synchronous setting; each benchmark reads or rewrites values in a
// fixed pseudo-random order. Run in a release build: build/<dir>/bin/registry_bench.
#include "platform/win32/registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 100;
constexpr int kValuesPerKey = 1000;

std::string KeyName(int k) { return "Software\\Vyk\\Bench\\Key" + std::to_string(k); }
std::string ValueName(int v) { return "Value" + std::to_string(v); }
// The texts stay short: Data(3, 14) is "text of value 3/14", 18 bytes, and the longest, for 99 and
// 999, has 20. Both fit easily in the 256-byte buffers of the read benchmarks.
std::string Data(int k, int v) { return "text of value " + std::to_string(k) + "/" + std::to_string(v); }

struct Fixture {
    std::filesystem::path folder;
    // keys[k] is the open handle of KeyName(k). The handles stay open so that the timed calls do
    // not include opening a key.
    std::vector<HKEY> keys;
    sqlite3* direct = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* update = nullptr;
    // Pairs of key index and value index, visited in this order by every benchmark, so all of them
    // touch the same rows.
    std::vector<std::pair<int, int>> order;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyk-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        folder = pattern;
        // Must come before the first registry call, so that the registry's store is made in the
        // new folder.
        setenv("VYK_HOME", folder.c_str(), 1);

        for (int k = 0; k < kKeys; ++k) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyName(k).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                throw std::runtime_error("RegCreateKeyExA");
            for (int v = 0; v < kValuesPerKey; ++v) {
                std::string d = Data(k, v);
                // The size leaves out the terminating NUL, so the registry holds the same bytes as
                // the blobs in the direct table.
                if (RegSetValueExA(key, ValueName(v).c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(d.data()),
                                   static_cast<DWORD>(d.size())) != ERROR_SUCCESS)
                    throw std::runtime_error("RegSetValueExA");
            }
            keys.push_back(key);
        }

        std::string file = (folder / "direct.sqlite").string();
        if (sqlite3_open(file.c_str(), &direct) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open");
        // The primary key on (key, name) gives the lookups their index, and it is also the unique
        // constraint that the upsert's ON CONFLICT clause needs to be accepted.
        sqlite3_exec(direct,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE vals(key INTEGER NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
                     " data BLOB NOT NULL, PRIMARY KEY(key, name));",
                     nullptr, nullptr, nullptr);
        // The literal 3 is REG_BINARY, the type the registry side writes. The constructor's load
        // takes the insert path; once it is done every pair exists, so the timed upserts take the
        // DO UPDATE path.
        sqlite3_prepare_v2(direct,
                           "INSERT INTO vals(key, name, type, data) VALUES (?1, ?2, 3, ?3) "
                           "ON CONFLICT(key, name) DO UPDATE SET data = excluded.data",
                           -1, &upsert, nullptr);
        sqlite3_prepare_v2(direct, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2", -1, &select, nullptr);
        sqlite3_prepare_v2(direct, "UPDATE vals SET type = 3, data = ?3 WHERE key = ?1 AND name = ?2", -1, &update,
                           nullptr);
        // One transaction for the whole load; without it each of the 100,000 inserts would commit
        // separately. The timed writes run after the COMMIT with no transaction around them, so
        // each of those does commit by itself.
        sqlite3_exec(direct, "BEGIN", nullptr, nullptr, nullptr);
        for (int k = 0; k < kKeys; ++k)
            for (int v = 0; v < kValuesPerKey; ++v)
                Upsert(k, ValueName(v), Data(k, v));
        sqlite3_exec(direct, "COMMIT", nullptr, nullptr, nullptr);

        // The seed is fixed so that repeated runs visit the same pairs. The count of 4096 is a
        // power of two because the benchmarks wrap their index with & 4095; change both together.
        std::mt19937 rng(12345);
        for (int i = 0; i < 4096; ++i)
            order.emplace_back(static_cast<int>(rng() % kKeys), static_cast<int>(rng() % kValuesPerKey));
    }

    ~Fixture() {
        for (HKEY k : keys)
            RegCloseKey(k);
        vyk::registry::CloseStore();
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(update);
        sqlite3_close(direct);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Serves both the untimed load and BM_SqliteUpsert. SQLITE_STATIC makes SQLite keep the
    // pointers without copying, so name and data must stay alive until the step is done; the
    // temporaries passed by the constructor live until the call returns. The result is taken
    // before the reset, which readies the statement for the next binding.
    bool Upsert(int key, const std::string& name, const std::string& data) {
        sqlite3_bind_int(upsert, 1, key);
        sqlite3_bind_blob(upsert, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        bool ok = sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
        return ok;
    }
};

Fixture& TheFixture() {
    static Fixture* f = new Fixture; // built once, for every benchmark of the run
    return *f;
}

// Names prepared outside the timed loop, as a caller holds them.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int v = 0; v < kValuesPerKey; ++v)
        names.push_back(ValueName(v));
    return names;
}

// The fixture and the names are obtained before the loop, so building the stores is not timed even
// when this benchmark is the first to run.
void BM_RegQueryValueExA(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto names = Names();
    size_t i = 0;
    BYTE buf[256];
    for (auto _ : state) {
        // The index wraps without a division: pass 4095 uses the last pair and pass 4096 starts
        // again at pair 0.
        auto [k, v] = f.order[i++ & 4095];
        // The call takes the buffer's capacity in size and overwrites it with the value's length,
        // so it is set again on each pass. Left at 18 after one value, it would make a following
        // 20-byte value fail as too large.
        DWORD size = sizeof buf, type = 0;
        if (RegQueryValueExA(f.keys[static_cast<size_t>(k)], names[static_cast<size_t>(v)].c_str(), nullptr, &type,
                             buf, &size) != ERROR_SUCCESS)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_RegQueryValueExA);

void BM_SqliteSelect(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto names = Names();
    size_t i = 0;
    BYTE buf[256];
    for (auto _ : state) {
        auto [k, v] = f.order[i++ & 4095];
        const std::string& name = names[static_cast<size_t>(v)];
        sqlite3_bind_int(f.select, 1, k);
        sqlite3_bind_blob(f.select, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        if (sqlite3_step(f.select) != SQLITE_ROW)
            state.SkipWithError("select failed");
        int n = sqlite3_column_bytes(f.select, 1);
        // Copies at most the buffer's size, to match the registry call, which also fills a buffer
        // of the caller's. The copy must come before the reset, which ends the life of the
        // column's pointer.
        std::memcpy(buf, sqlite3_column_blob(f.select, 1), static_cast<size_t>(n) < sizeof buf ? n : sizeof buf);
        // Needed on each pass: SQLite refuses to bind to a statement that has been stepped and not
        // reset.
        sqlite3_reset(f.select);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_SqliteSelect);

// Each write replaces an existing value with the same 25 bytes. The read benchmarks are registered
// earlier, so in a full run they have already read the original texts.
void BM_RegSetValueExA(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto names = Names();
    const std::string data = "a new text of some length";
    size_t i = 0;
    for (auto _ : state) {
        auto [k, v] = f.order[i++ & 4095];
        if (RegSetValueExA(f.keys[static_cast<size_t>(k)], names[static_cast<size_t>(v)].c_str(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
            state.SkipWithError("set failed");
    }
}
BENCHMARK(BM_RegSetValueExA);

// The same pairs and the same 25-byte text as BM_RegSetValueExA, so the two differ only in the
// path to the store.
void BM_SqliteUpsert(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto names = Names();
    const std::string data = "a new text of some length";
    size_t i = 0;
    for (auto _ : state) {
        auto [k, v] = f.order[i++ & 4095];
        if (!f.Upsert(k, names[static_cast<size_t>(v)], data))
            state.SkipWithError("upsert failed");
    }
}
BENCHMARK(BM_SqliteUpsert);

// The plain update of an existing row: the least a replacing write can cost.
void BM_SqliteUpdate(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto names = Names();
    const std::string data = "a new text of some length";
    size_t i = 0;
    for (auto _ : state) {
        auto [k, v] = f.order[i++ & 4095];
        const std::string& name = names[static_cast<size_t>(v)];
        sqlite3_bind_int(f.update, 1, k);
        sqlite3_bind_blob(f.update, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(f.update, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        // An UPDATE that matches no row also ends with SQLITE_DONE, so the change count is what
        // shows that a row was really rewritten.
        if (sqlite3_step(f.update) != SQLITE_DONE || sqlite3_changes(f.direct) != 1)
            state.SkipWithError("update failed");
        sqlite3_reset(f.update);
    }
}
BENCHMARK(BM_SqliteUpdate);

} // namespace

BENCHMARK_MAIN();
