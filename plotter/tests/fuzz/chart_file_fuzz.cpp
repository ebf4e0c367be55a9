// Fuzz entry: any bytes as a chart host data file, read and drawn as the chart host draws it. A
// reading either draws the chart or names the line that stopped it, never both; and what a drawing
// holds grows with the lines that asked for it, never with the values given (a value near the
// largest double once made a 3-D pie take all memory).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/testing/fuzz_support.h"
#include "plotter/tools/chart_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 14)) return 0;
    vyktest::FuzzScratchFolder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7001));
    const ChartFileResult result = DrawChartFile(in, window);
    if (result.drawn == !result.error.empty()) vyktest::FuzzInvariantBroken("a reading that drew and failed, or neither");
    if (const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(window)) {
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;
        // Each element draws a bounded number of shapes (a slice's solid, a column's faces, an
        // axis's ticks): an axis draws the most, up to ten thousand ticks with a mark, a grid line
        // and a label each.
        if (drawing->Ops().size() > 40000 * lines) vyktest::FuzzInvariantBroken("more drawn than the lines ask for");
    }
    vyk::gdi::DestroyWindowSurface(window);
    return 0;
}
