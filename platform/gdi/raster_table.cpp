// The drawing stack's one entry (see raster.h).
#include "platform/gdi/raster.h"

#include <atomic>

namespace vyk::gdi::raster {

namespace {

std::atomic<const Host*> g_host{nullptr};

constexpr Table kTable{kVersion, &GlyphOutline, &CharWidths, &WritePng, &WritePdf, &RenderPixels};

} // namespace

// Valid only after VykGdiRaster has stored a host; until then the pointer is null.
const Host& TheHost() { return *g_host.load(); }

} // namespace vyk::gdi::raster

extern "C" __attribute__((visibility("default"))) const vyk::gdi::raster::Table* VykGdiRaster(
    const vyk::gdi::raster::Host* host) {
    if (host == nullptr) return nullptr;
    // Stored before the table is handed out, so its entries can reach the host from the first
    // call.
    vyk::gdi::raster::g_host.store(host);
    return &vyk::gdi::raster::kTable;
}
