// Glyph outlines and character widths for the GDI stand-in: the DC's font chosen here, its shapes
// read by the drawing stack (see raster.h), loaded on the first call.
#include "platform/gdi/gdi_state.h"
#include "platform/gdi/raster.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace vyk::gdi::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool Contains(const LOGFONTW& f, const char* word) {
    std::string face;
    for (int i = 0; i < LF_FACESIZE && f.lfFaceName[i] != 0; ++i) {
        char16_t c = f.lfFaceName[i];
        face += static_cast<char>(c < 128 ? std::tolower(static_cast<int>(c)) : '?');
    }
    return face.find(word) != std::string::npos;
}

// The outline font file and pixel size of the DC's font; an empty file when there is none.
struct Face {
    std::string file;
    long em = 12;
};

Face FaceOf(const Dc& dc) {
    const Object* f = dc.state.font != nullptr ? dc.state.font : Stock(SYSTEM_FONT);
    const LOGFONTW font = f != nullptr ? f->font : LOGFONTW{};
    Face face{vyk::gdi::FontFileFor(font)};
    // A negative height is the character height, a positive one the cell height (em about 7/8).
    face.em = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight * 7 / 8;
    if (face.em == 0) face.em = 12;
    return face;
}

} // namespace

namespace vyk::gdi {

std::string FontFileFor(const LOGFONTW& font) {
    const char* env = std::getenv("VYK_FONT_DIR");
    std::vector<std::string> dirs;
    if (env != nullptr && *env != '\0') dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    std::string base = Contains(font, "mono") || Contains(font, "courier") ? "DejaVuSansMono"
                       : Contains(font, "serif") || Contains(font, "times") ? "DejaVuSerif"
                                                                           : "DejaVuSans";
    const bool bold = font.lfWeight > 550;
    const bool italic = font.lfItalic != 0;
    std::string style = bold && italic ? (base == "DejaVuSerif" ? "-BoldItalic" : "-BoldOblique")
                        : bold         ? "-Bold"
                        : italic       ? (base == "DejaVuSerif" ? "-Italic" : "-Oblique")
                                       : "";
    for (const std::string& dir : dirs) {
        for (const std::string& name : {base + style, base}) {
            std::string path = dir + "/" + name + ".ttf";
            if (std::ifstream(path).good()) return path;
        }
    }
    return {};
}

} // namespace vyk::gdi

DWORD GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, GLYPHMETRICS* lpgm, DWORD cjBuffer, LPVOID pvBuffer,
                       const MAT2*) {
    const vyk::gdi::raster::Table* raster = vyk::gdi::raster::Get();
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (raster == nullptr || dc == nullptr || (fuFormat != GGO_NATIVE && fuFormat != GGO_METRICS)) return GDI_ERROR;
    const Face face = FaceOf(*dc);
    if (face.file.empty()) return GDI_ERROR;
    return raster->glyphOutline(face.file.c_str(), face.em, uChar, fuFormat, lpgm, cjBuffer, pvBuffer);
}

BOOL GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, ABC* lpABC) {
    const vyk::gdi::raster::Table* raster = vyk::gdi::raster::Get();
    Lock lock(S().mutex);
    Dc* dc = AsDc(hdc);
    if (raster == nullptr || dc == nullptr || lpABC == nullptr || wLast < wFirst) return FALSE;
    const Face face = FaceOf(*dc);
    if (face.file.empty()) return FALSE;
    return raster->charWidths(face.file.c_str(), face.em, wFirst, wLast, lpABC);
}
