// libFuzzer target over the favourites file reader: any bytes must end in a verdict, and an
// accepted file may only name keys that begin with "++" and hold no "\".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/testing/fuzz_support.h"
#include "vykbv/favourites/FavouritesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vykbv::FavoritesImport result;
    std::string reason;
    if (vykbv::ParseFavoritesImport(bytes, result, reason) != vykbv::ImportCheck::Ok) return 0;
    for (const vykbv::ImportedEntry& entry : result.entries) {
        if (entry.key.compare(0, 2, "++") != 0 || entry.key.find('\\') != std::string::npos)
            vyktest::FuzzInvariantBroken("an accepted key outside the import prefix");
        for (const vykbv::ExportRow& row : entry.values)
            if (row.name.find('\\') != std::string::npos) vyktest::FuzzInvariantBroken("a value name holds a backslash");
    }
    return 0;
}
