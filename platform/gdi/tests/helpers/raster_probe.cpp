// Draws through each entry of the drawing stack in a fresh process and prints what came back and
// which libraries the process mapped, one "key=value" line each. Standard error joins standard
// output, so a test reading one stream sees the loader's report too.
//
// gdi_raster_probe PNG
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The path of the first mapped file whose name holds the text; empty when none.
std::string Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(name, path) != std::string::npos) return line.substr(path);
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gdi_raster_probe PNG\n");
        return 2;
    }
    dup2(1, 2);
    std::printf("gdi=%s\n", Mapped("/libplatform_gdi.so").c_str());
    std::printf("stack_before=%d\n", !Mapped("/libcairo").empty() || !Mapped("/libfreetype").empty() ||
                                         !Mapped("/libplatform_gdi_raster.so").empty());

    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5252));
    vyk::gdi::SetWindowSurface(window, 80, 30);
    HDC dc = GetDC(window);
    LOGFONTW lf{};
    lf.lfHeight = -20;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);

    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineW(dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &identity);
    std::printf("outline=%lu\n", static_cast<unsigned long>(size));
    if (size != GDI_ERROR && size >= sizeof(TTPOLYGONHEADER)) {
        std::vector<BYTE> buffer(size);
        if (GetGlyphOutlineW(dc, 'A', GGO_NATIVE, &gm, size, buffer.data(), &identity) == size) {
            TTPOLYGONHEADER head;
            std::copy_n(buffer.data(), sizeof head, reinterpret_cast<BYTE*>(&head));
            std::printf("outline_type=%lu\n", static_cast<unsigned long>(head.dwType));
        }
    }
    ABC abc{};
    std::printf("widths=%d\n", GetCharABCWidthsW(dc, 'A', 'A', &abc) ? 1 : 0);
    std::printf("advance=%d\n", abc.abcA + static_cast<int>(abc.abcB) + abc.abcC);

    TextOutW(dc, 2, 2, u"Ab", 2);
    const bool png = vyk::gdi::WindowDrawing(window)->WritePng(argv[1]);
    const bool again = vyk::gdi::WindowDrawing(window)->WritePng(argv[1]);
    std::printf("png=%d\npng_again=%d\n", png ? 1 : 0, again ? 1 : 0);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(window, dc);

    std::printf("raster=%s\n", Mapped("/libplatform_gdi_raster.so").c_str());
    std::printf("cairo=%d\n", Mapped("/libcairo").empty() ? 0 : 1);
    return 0;
}
