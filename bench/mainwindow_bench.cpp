// Start-up of the main window to a built report tree with 5,000 favourites in 200 folders, against
// reading the same registry values directly.
#include <dlfcn.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Runtime.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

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
    std::vector<std::string> folders;
    int next = 1;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = "*??" + std::to_string(next++);
        folders.push_back(folder);
        std::vector<std::string> children;
        for (int r = 0; r < kPerFolder; ++r) {
            const std::string key = "*??" + std::to_string(next++);
            children.push_back(key);
            const std::string path = vykbv::FavoriteKeyPath(g, key);
            vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", "Report " + key);
            vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", "Excel");
            vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Server", "SAMPLE");
        }
        const std::string path = vykbv::FavoriteKeyPath(g, folder);
        vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", "Folder " + folder);
        vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", "Stack");
        vykbv::RewriteChildList(g, folder, children);
    }
    vykbv::RewriteChildList(g, "FAV", folders);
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

// The same values the tree build reads: every child list and every entry's four values.
void RawReads(benchmark::State& state) {
    vykbv::Globals g;
    g.AppEXEName = "VykBv";
    vykbv::SetBrandSettings(g);
    const std::string root = g.SettingsRoot + "Favorites\\";
    std::size_t keys = 0;
    for (auto _ : state) {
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

void StartUpToTree(benchmark::State& state) {
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host);
    for (auto _ : state) {
        vykbv::Globals g;
        g.AppEXEName = "VykBv";
        g.AppPath = gFolder.string();
        vykbv::FrmSelectQry window(g);
        window.Load();
        benchmark::DoNotOptimize(window.TreeView1.Nodes().Count());
        state.counters["nodes"] = window.TreeView1.Nodes().Count();
        state.PauseTiming();
        window.Unload();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(RawReads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(StartUpToTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
