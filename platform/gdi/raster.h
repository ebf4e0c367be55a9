// The GDI stand-in's drawing stack: glyph outlines and widths read with FreeType, and drawings
// rendered to PNG through cairo. It is a library of its own (libplatform_gdi_raster.so), which
// platform_gdi loads on first use from the folder it was itself loaded from, so a program that
// never draws never maps cairo, FreeType and the font and X libraries they bring. The library
// links none of the project's libraries: what it needs of the GDI comes in the Host handed over
// when its table is taken, so building platform_gdi can build it first.
//
// Internal to platform_gdi and that library.
#pragma once

#include "platform/gdi/drawing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vyk::gdi::raster {

// Changed whenever Host or Table changes, so a stale library beside a newer platform_gdi is refused.
inline constexpr unsigned kVersion = 4;
inline constexpr const char* kLibrary = "libplatform_gdi_raster.so";
// extern "C" const Table* VykGdiRaster(const Host* host): the host outlives every call.
inline constexpr const char* kEntry = "VykGdiRaster";

struct Host {
    std::string (*fontFileFor)(const LOGFONTW& font);
    std::u16string (*visualOrder)(std::u16string_view text, bool rightToLeft);
};

// Safe to call from any thread.
struct Table {
    unsigned version;
    // As GetGlyphOutlineW (GGO_NATIVE or GGO_METRICS) for the face in fontFile at em pixels.
    DWORD (*glyphOutline)(const char* fontFile, long em, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD cjBuffer,
                          void* buffer);
    // As GetCharABCWidthsW for the face in fontFile at em pixels.
    BOOL (*charWidths)(const char* fontFile, long em, UINT first, UINT last, ABC* widths);
    // As Drawing::WritePng.
    bool (*writePng)(const Drawing& drawing, const char* path);
    // As WritePdfPages: one PDF page per drawing, each in twips and its own size; the document's
    // title (UTF-8) when not empty.
    bool (*writePdf)(const Drawing* const* pages, std::size_t count, const char* path, const char* title);
    // As Drawing::ToPixels, into max(1, width) x max(1, height) pixels.
    bool (*renderPixels)(const Drawing& drawing, std::uint32_t* pixels);
};

using Entry = const Table* (*)(const Host* host);

// The table of the library at file, which stays loaded; null, with *error saying why, when the
// file cannot be loaded, has no entry or is of another version.
const Table* Load(const std::filesystem::path& file, std::string* error);

// The table of the library beside platform_gdi, loaded once, on the first call from any thread;
// null, the reason written once to stderr, when it cannot be loaded.
const Table* Get();

// Defined in the library alone (the table's entries and the host it was handed); platform_gdi
// reaches them only through Get().
DWORD GlyphOutline(const char* fontFile, long em, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD cjBuffer,
                   void* buffer);
BOOL CharWidths(const char* fontFile, long em, UINT first, UINT last, ABC* widths);
bool WritePng(const Drawing& drawing, const char* path);
bool WritePdf(const Drawing* const* pages, std::size_t count, const char* path, const char* title);
bool RenderPixels(const Drawing& drawing, std::uint32_t* pixels);
const Host& TheHost();

} // namespace vyk::gdi::raster
