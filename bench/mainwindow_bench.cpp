// Start-up of the main window to a built report tree with 5,000 favourites in 200 folders, against
// reading the same registry values directly; with an X display, also to the same window drawn and
// mapped by the Qt renderer, against the same start headless. Then, with a run history of 100,000
// entries added (the *WithHistory and History* benchmarks, after the others):
//   RawReadsWithHistory, StartUpToTreeWithHistory   the tree's reads and start with that history
//   HistoryRawReads     the history's keys listed and their four values read (RegEnumKeyEx,
//                       RegQueryValueEx), against
//   HistoryWindow       the history window loaded to its filled, sorted list
#include <dlfcn.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if VYK_HAVE_QTUI
#include <QApplication>
#include <QWidget>
#include <QWindow>
#endif

#include <chrono>
#include <memory>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "bench/aged_settings.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "platform/forms/Renderer.h"
#if VYK_HAVE_QTUI
#include "platform/qtui/QtRenderer.h"
#endif

namespace {

std::filesystem::path gFolder;
constexpr int kFolders = 200;
constexpr int kPerFolder = 25;

void Register(const char* library) {
    void* handle = dlopen(library, RTLD_NOW);
    if (!handle) return;
    if (auto fn = reinterpret_cast<long (*)()>(dlsym(handle, "DllRegisterServer"))) fn();
}

void Prepare() {
    char pattern[] = "/tmp/vyk-mainwindow-bench-XXXXXX";
    gFolder = mkdtemp(pattern);
    setenv("VYK_HOME", gFolder.c_str(), 1);
    Register(VYKWIN_SERVER_LIBRARY);
    Register(CANCELSERVER_LIBRARY);
    vykbv::Globals g;
    g.AppEXEName = "VykBv";
    vykbv::SetBrandSettings(g);
    if (!vykbench::AddFavouriteTree(g, kFolders, kPerFolder)) std::fprintf(stderr, "writing the favourites failed\n");
    // A process that starts has nothing kept from these writes: the benchmarks begin as it does.
    vyk::registry::CloseStore();
}

// The program stores REG_BINARY text without a terminating NUL; a NUL, when there is one, ends it.
std::string Read(HKEY key, const char* name) {
    char buf[512];
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) != ERROR_SUCCESS) return {};
    std::string text(buf, size);
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// The same values the tree build reads: every child list and every entry's four values. With
// `afterWrite`, each pass follows a write (untimed), as each tree build follows the previous window's
// unload, which saves settings: the reads then start without answers kept from the pass before.
// Writes over a buffer larger than the processor's caches, so what a pass reads next comes from memory,
// as after a window's unload (or in a new process) rather than from the pass before.
void EvictCaches() {
    static std::vector<char> buffer(64 << 20);
    for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<char>(buffer[i] + 1);
    benchmark::DoNotOptimize(buffer.data());
}

void RawReadsOf(benchmark::State& state, bool afterWrite, bool cold = false) {
    vykbv::Globals g;
    g.AppEXEName = "VykBv";
    vykbv::SetBrandSettings(g);
    const std::string root = g.SettingsRoot + "Favorites\\";
    std::size_t keys = 0;
    for (auto _ : state) {
        if (afterWrite) {
            state.PauseTiming();
            vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Bench", "Pass", "1");
            if (cold) EvictCaches();
            state.ResumeTiming();
        }
        std::size_t total = 0, opened = 0;
        std::vector<std::string> pending{"FAV"};
        while (!pending.empty()) {
            const std::string key = pending.back();
            pending.pop_back();
            HKEY h = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, (root + key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
            ++opened;
            total += Read(h, "Description").size() + Read(h, "Query").size() + Read(h, "Form").size() +
                     Read(h, "Application").size();
            for (int n = 1;; ++n) {
                const std::string child = Read(h, ("Open" + std::to_string(n)).c_str());
                if (child.empty()) break;
                pending.push_back(child);
            }
            RegCloseKey(h);
        }
        benchmark::DoNotOptimize(total);
        keys = opened;
    }
    state.counters["keys"] = static_cast<double>(keys);
}

void RawReads(benchmark::State& state) { RawReadsOf(state, false); }
void RawReadsAfterWrite(benchmark::State& state) { RawReadsOf(state, true); }
void RawReadsAfterWriteCold(benchmark::State& state) { RawReadsOf(state, true, true); }

// One start to a built tree, then its unload and the window's end, untimed when a benchmark's state
// is given: what is timed ends with the tree built, as RawReads ends with the values read.
void StartToTreeAndUnload(benchmark::State* state) {
    auto g = std::make_unique<vykbv::Globals>();
    g->AppEXEName = "VykBv";
    g->AppPath = gFolder.string();
    auto window = std::make_unique<vykbv::FrmSelectQry>(*g);
    window->Load();
    benchmark::DoNotOptimize(window->TreeView1.Nodes().Count());
    if (state) {
        state->counters["nodes"] = window->TreeView1.Nodes().Count();
        state->PauseTiming();
    }
    window->Unload();
    window.reset();
    g.reset();
    if (state) state->ResumeTiming();
}

void StartUpToTree(benchmark::State& state) {
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host);
    // The first start in a new machine folder also builds the sample server, a one-off cost that is
    // not the tree's; every timed start then follows an unload, as in use.
    StartToTreeAndUnload(nullptr);
    for (auto _ : state) StartToTreeAndUnload(&state);
}

constexpr int kHistoryEntries = 100000;

// The history is added once, before the first benchmark that needs it, and then stays.
void EnsureHistory() {
    static const bool added = [] {
        vykbv::Globals g;
        g.AppEXEName = "VykBv";
        vykbv::SetBrandSettings(g);
        const bool ok = vykbench::AddRunHistory(g, kHistoryEntries);
        vyk::registry::CloseStore();
        return ok;
    }();
    if (!added) std::fprintf(stderr, "writing the run history failed\n");
}

void RawReadsWithHistory(benchmark::State& state) {
    EnsureHistory();
    RawReadsOf(state, false);
}

void StartUpToTreeWithHistory(benchmark::State& state) {
    EnsureHistory();
    StartUpToTree(state);
}

// Each entry as the history window reads it: listed, opened, its four values read.
void HistoryRawReads(benchmark::State& state) {
    EnsureHistory();
    vykbv::Globals g;
    g.AppEXEName = "VykBv";
    vykbv::SetBrandSettings(g);
    const std::string root = g.SettingsRoot + "ReportsRun";
    std::size_t entries = 0;
    for (auto _ : state) {
        HKEY history = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, KEY_READ, &history) != ERROR_SUCCESS) {
            state.SkipWithError("no run history");
            return;
        }
        std::size_t total = 0, count = 0;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(history, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY entry = nullptr;
            if (RegOpenKeyExA(history, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
            total += Read(entry, "Date").size() + Read(entry, "ReportName").size() + Read(entry, "Application").size() +
                     Read(entry, "Location").size();
            RegCloseKey(entry);
            ++count;
        }
        RegCloseKey(history);
        benchmark::DoNotOptimize(total);
        entries = count;
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// The window loaded until its list is filled and sorted; its unload untimed.
void HistoryWindow(benchmark::State& state) {
    EnsureHistory();
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host);
    for (auto _ : state) {
        auto g = std::make_unique<vykbv::Globals>();
        g->AppEXEName = "VykBv";
        vykbv::SetBrandSettings(*g);
        g->AppPath = gFolder.string();
        auto window = std::make_unique<vykbv::frmHistory>(*g);
        window->Load();
        state.counters["entries"] = window->lvJobs.ListItems().Count();
        state.PauseTiming();
        window->Unload();
        window.reset();
        g.reset();
        state.ResumeTiming();
    }
}

#if VYK_HAVE_QTUI
// The start a person sees: loaded and shown; drawn: until its window is mapped and exposed.
void StartUpShown(benchmark::State& state, bool drawn) {
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host);
    std::unique_ptr<qtui::QtRenderer> renderer;
    if (drawn) {
        renderer = std::make_unique<qtui::QtRenderer>();
        forms::SetRenderer(renderer.get());
    }
    for (auto _ : state) {
        vykbv::Globals g;
        g.AppEXEName = "VykBv";
        g.AppPath = gFolder.string();
        vykbv::FrmSelectQry window(g);
        window.Load();
        window.Show();
        if (renderer) {
            renderer->Sync();
            QWidget* w = renderer->WindowOf(window);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (w && !(w->windowHandle() && w->windowHandle()->isExposed()) && std::chrono::steady_clock::now() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        state.counters["nodes"] = window.TreeView1.Nodes().Count();
        state.PauseTiming();
        window.Unload();
        if (renderer) renderer->Sync();
        state.ResumeTiming();
    }
    forms::SetRenderer(nullptr);
}

void StartUpShownHeadless(benchmark::State& state) { StartUpShown(state, false); }
void StartUpShownDrawn(benchmark::State& state) {
    if (QCoreApplication::instance() == nullptr) {
        state.SkipWithError("no X display (DISPLAY) to draw on");
        return;
    }
    StartUpShown(state, true);
}
#endif

} // namespace

#if VYK_HAVE_QTUI
BENCHMARK(StartUpShownHeadless)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(StartUpShownDrawn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif
BENCHMARK(RawReads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawReadsAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawReadsAfterWriteCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(StartUpToTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawReadsWithHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(StartUpToTreeWithHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(HistoryRawReads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(HistoryWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
#if VYK_HAVE_QTUI
    std::unique_ptr<QApplication> app;
    if (forms::DisplayAvailable()) {
        qtui::PrepareApplicationEnvironment();
        static int qtArgc = 1;
        static char name[] = "mainwindow_bench";
        static char* qtArgv[] = {name, nullptr};
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
