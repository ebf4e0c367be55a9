// Benchmark: opening a 100 MB UTF-16 file in the file viewer and jumping to its last line (the
// bottom of the scroll bar, then painting the screen there) against `tail -n 1` of the same file,
// in one run.
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/gdi/drawing.h"
#include "support/kvview/CFileWnd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Two benchmarks share one generated text file, which the static inside Folder() creates on its
// first use and whose path it then hands out. main makes that first call before any benchmark
// runs, so writing the file is never timed, and removes the folder at the end. The viewer
// benchmark checks on each pass that the last line really is on screen, so a viewer that shows
// something else ends in an error instead of a time.
constexpr int kLinesPerMegabyte = 12800;
constexpr int kMegabytes = 100;
constexpr LONG kLines = static_cast<LONG>(kLinesPerMegabyte) * kMegabytes;

// The path is built once; later calls, including the one in main that deletes the folder, get the
// same path back and do not create anything.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "viewer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const std::filesystem::path f = pattern;
        // The machine folder of the window table and the profile store.
        setenv("VYK_HOME", (f / "machine").c_str(), 1);
        std::filesystem::create_directories(f / "machine");
        // Lines of 40 units and CR LF: 82 bytes, 12800 of them a megabyte.
        std::string chunk;
        const std::u16string line = u"0123456789 report line of forty units.\r\n";
        for (int i = 0; i < kLinesPerMegabyte; ++i)
            for (char16_t u : line) {
                // Each unit goes out low byte first, which makes the file little-endian UTF-16
                // whatever the byte order of the machine.
                chunk += static_cast<char>(u & 0xFF);
                chunk += static_cast<char>(u >> 8);
            }
        std::ofstream out(f / "report.txt", std::ios::binary);
        for (int i = 0; i < kMegabytes; ++i) out << chunk;
        return f;
    }();
    return folder;
}

void BM_ViewerOpenAndLastLine(benchmark::State& state) {
    forms::ScriptedHost host(false);
    // Declared after the host it refers to, so it is destroyed first.
    forms::ScopedRuntime runtime(host);
    WNDCLASS wc;
    wc.lpszClassName = "BenchHost";
    AfxRegisterClass(&wc);
    CWnd parent;
    parent.CreateEx(0, "BenchHost", u"host", 0, RECT{0, 0, 800, 600}, nullptr, 0);
    const std::string p = (Folder() / "report.txt").string();
    const std::u16string path(p.begin(), p.end());
    for (auto _ : state) {
        auto viewer = std::make_unique<CFileWnd>(TRUE);
        viewer->Create(u"view", WS_CHILD, RECT{10, 20, 410, 210}, &parent, 0);
        if (!viewer->OpenFile(path.c_str(), nullptr)) {
            state.SkipWithError("the file did not open");
            break;
        }
        viewer->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
        viewer->UpdateWindow();
        const auto texts = vyk::gdi::WindowDrawing(viewer->m_hWnd)->Texts();
        // Line numbers count from zero: 12800 * 100 lines make 1,279,999 the last one. The line
        // break that ends the file must not count as a further, empty line.
        if (viewer->GetTopLine() != kLines - 1 || texts.empty() || texts.front() != "0123456789 report line of forty units.") {
            state.SkipWithError("the last line is not shown");
            break;
        }
        viewer->DestroyWindow();
    }
    parent.DestroyWindow();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLines * 82);
}
BENCHMARK(BM_ViewerOpenAndLastLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TailLastLine(benchmark::State& state) {
    // The quotes keep a temporary folder with blanks in its name one argument.
    const std::string command = "tail -n 1 '" + (Folder() / "report.txt").string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tail failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLines * 82);
}
// The work happens in a child process, so wall time is what counts; this process's CPU time would
// miss it.
BENCHMARK(BM_TailLastLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    Folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
