// A small host beside the tests: draws the chart of a data file (see chart_file.h for how one is
// written) and writes its SVG and PNG.
#include "plotter/tools/chart_file.h"

#include <cstdint>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: chart_host <data file> <out.svg> <out.png>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7001));
    const ChartFileResult result = DrawChartFile(in, window);
    if (!result.error.empty()) std::cerr << argv[1] << ":" << result.error << "\n";
    for (const std::string& report : result.reports) std::cerr << report << "\n";
    bool written = false;
    if (result.drawn) {
        const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(window);
        std::ofstream svg(argv[2]);
        svg << drawing->ToSvg();
        svg.close();
        written = static_cast<bool>(svg) && drawing->WritePng(argv[3]);
        if (!written) std::cerr << "cannot write " << argv[2] << " or " << argv[3] << "\n";
    }
    vyk::gdi::DestroyWindowSurface(window);
    return result.drawn && written ? 0 : 1;
}
