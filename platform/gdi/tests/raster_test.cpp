// The drawing stack comes in only when something draws, from beside platform_gdi; without it every
// drawing entry fails as Win32 does and the reason is told once; the loader refuses what is not it.
#include "platform/gdi/raster.h"
#include "platform/testing/x_display.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Holds the probe's exit status, its raw output and its parsed "key=value" lines. A key that was
// not printed reads as "<missing>", which keeps it apart from one printed with an empty value,
// such as "raster=" when no library was mapped.
struct Probe {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> facts;
    std::string operator[](const std::string& key) const {
        auto it = facts.find(key);
        return it != facts.end() ? it->second : "<missing>";
    }
};

// The probe runs as a process of its own because what it reports, which libraries are mapped
// before and after drawing, would be blurred by those the test program has loaded itself.
Probe RunProbe(const fs::path& png, const fs::path& libraryPath = {}) {
    std::vector<std::string> argv;
    // The dynamic loader reads this variable when a process starts, so it is set through env
    // before the probe begins.
    if (!libraryPath.empty()) argv = {"env", "LD_LIBRARY_PATH=" + libraryPath.string()};
    argv.push_back(GDI_RASTER_PROBE);
    argv.push_back(png.string());
    Probe p;
    p.status = vyktest::RunBounded(argv, &p.output, std::chrono::seconds(120));
    std::istringstream lines(p.output);
    // Lines starting with "vyk:" are reports and are not parsed even when they contain an equals
    // sign. Others are split at the first one, so a value may contain more.
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t eq = line.find('='); eq != std::string::npos && line.rfind("vyk:", 0) != 0)
            p.facts[line.substr(0, eq)] = line.substr(eq + 1);
    return p;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The name depends only on the process id, and the constructor empties the folder first. Two of
// these alive at once in one process would therefore wipe each other's files.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("gdi_raster_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST(GdiRaster, DrawingStackComesInOnTheFirstDrawFromBesidePlatformGdi) {
    ScratchFolder scratch;
    const fs::path png = scratch.Path() / "probe.png";
    const Probe p = RunProbe(png);
    ASSERT_EQ(p.status, 0) << p.output;
    // Both sides are resolved to real paths, since the build's path may go through links that the
    // process map does not show.
    EXPECT_EQ(fs::canonical(p["gdi"]), fs::canonical(GDI_LIBRARY)) << p.output;
    EXPECT_EQ(p["stack_before"], "0") << "nothing of the drawing stack is mapped before the first draw\n" << p.output;

    EXPECT_NE(p["outline"], std::to_string(GDI_ERROR)) << p.output;
    // Zero would mean an empty outline, which is as wrong for an A as the error value.
    EXPECT_NE(p["outline"], "0") << p.output;
    EXPECT_EQ(p["outline_type"], std::to_string(TT_POLYGON_TYPE)) << p.output;
    EXPECT_EQ(p["widths"], "1") << p.output;
    EXPECT_GT(std::stoi(p["advance"]), 5) << "an A at 20 pixels is more than a sliver wide\n" << p.output;
    EXPECT_EQ(p["png"], "1") << p.output;
    EXPECT_EQ(p["png_again"], "1") << p.output;
    std::ifstream file(png, std::ios::binary);
    // Starts as eight null bytes, so a missing or short file cannot match the signature.
    std::string signature(8, '\0');
    file.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

    ASSERT_FALSE(p["raster"].empty()) << p.output;
    EXPECT_EQ(fs::canonical(p["raster"]).parent_path(), fs::canonical(GDI_LIBRARY).parent_path());
    EXPECT_EQ(p["cairo"], "1") << p.output;
    EXPECT_EQ(p.output.find("vyk:"), std::string::npos) << "no failure to report\n" << p.output;
}

TEST(GdiRaster, WithoutTheLibraryEveryDrawingEntryFailsAndSaysWhyOnce) {
    // A platform_gdi in a folder of its own, the drawing stack not beside it; the libraries it
    // needs are still found through its own search path.
    ScratchFolder scratch;
    const fs::path alone = scratch.Path() / "lib";
    fs::create_directories(alone);
    // The copy keeps its file name, because the loader looks for the library by that name in the
    // folder given to it.
    fs::copy_file(GDI_LIBRARY, alone / fs::path(GDI_LIBRARY).filename());
    const fs::path png = scratch.Path() / "probe.png";
    const Probe p = RunProbe(png, alone);
    // A failed draw is an answer and not a crash: the probe goes through all its steps and still
    // exits with 0.
    ASSERT_EQ(p.status, 0) << p.output;
    // Checked before the rest, because with the original library the drawing stack would be found
    // beside it and the failures below would not be put to the test.
    ASSERT_EQ(fs::canonical(p["gdi"]), fs::canonical(alone / fs::path(GDI_LIBRARY).filename()))
        << "the copy is the platform_gdi the probe runs with\n" << p.output;

    EXPECT_EQ(p["outline"], std::to_string(GDI_ERROR)) << p.output;
    EXPECT_EQ(p["widths"], "0") << p.output;
    EXPECT_EQ(p["png"], "0") << p.output;
    EXPECT_EQ(p["png_again"], "0") << p.output;
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(p["raster"], "") << p.output;
    EXPECT_EQ(p["cairo"], "0") << p.output;
    // The outline, the widths and both PNG attempts fail, yet the reason appears once for the
    // whole process.
    EXPECT_EQ(Count(p.output, "vyk: glyph outlines and PNG pictures cannot be drawn"), 1u) << p.output;
    EXPECT_NE(p.output.find((alone / vyk::gdi::raster::kLibrary).string()), std::string::npos)
        << "the report names the file looked for\n" << p.output;
}

TEST(GdiRaster, LoaderTakesTheDrawingStackAndRefusesWhatIsNotIt) {
    ScratchFolder scratch;
    struct Case {
        fs::path file;
        std::string why;
    };
    // Two different refusals: a file that does not exist, and a real library that opens but lacks
    // the entry.
    const Case refused[] = {
        {scratch.Path() / "libnothing.so", "No such file"},
        {GDI_LIBRARY, std::string("no ") + vyk::gdi::raster::kEntry + " entry"},
    };
    for (const Case& c : refused) {
        std::string error;
        EXPECT_EQ(vyk::gdi::raster::Load(c.file, &error), nullptr) << c.file;
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }

    std::string error;
    const vyk::gdi::raster::Table* table = vyk::gdi::raster::Load(GDI_RASTER_LIBRARY, &error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(table->version, vyk::gdi::raster::kVersion);
    LOGFONTW sans{};
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), sans.lfFaceName);
    const std::string font = vyk::gdi::FontFileFor(sans);
    // An assertion and not a skip, so this test needs the DejaVu fonts on the machine.
    ASSERT_FALSE(font.empty()) << "the DejaVu fonts are installed";
    GLYPHMETRICS gm{};
    // With no buffer the call returns the size needed and still fills in the metrics checked next.
    EXPECT_GT(table->glyphOutline(font.c_str(), 20, 'H', GGO_NATIVE, &gm, 0, nullptr), 0u);
    EXPECT_GT(gm.gmBlackBoxY, 10u);
    // A font file that cannot be opened comes back as GDI_ERROR, the value callers already test
    // for.
    EXPECT_EQ(table->glyphOutline((scratch.Path() / "none.ttf").c_str(), 20, 'H', GGO_NATIVE, &gm, 0, nullptr),
              GDI_ERROR);
}

} // namespace
