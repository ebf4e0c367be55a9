// The parts of a zip package (an Open XML file) read into memory and written out again, so a
// writer's package can take parts it does not write itself.
//
// Stateless; safe across threads. Writes deflated entries with their CRCs, no zip64.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vyk::office {

struct PackagePart {
    std::string name;
    std::string bytes;
    // Written without compression (an OpenDocument package's "mimetype" must be).
    bool stored = false;
};

// What a package may unpack to in all: more is refused before anything is unpacked.
inline constexpr unsigned long long kMaxPackageBytes = 1ull << 30;

// False when the archive's records do not hold together: an entry whose claimed sizes or place
// lie beyond the file, a packed size no compression reaches, sizes that differ between the two
// records of an entry, or more than kMaxPackageBytes in all. Checked before anything is unpacked,
// so a forged size costs no memory.
bool PackageSizesSound(const std::string& blob);

// False when the bytes (or the file) cannot be read as a zip archive, or fail the test above.
bool ReadPackageBytes(const std::string& blob, std::vector<PackagePart>& parts);
bool ReadPackage(const std::string& path, std::vector<PackagePart>& parts);
// The archive's bytes; empty when a part cannot be compressed or the archive would be too large.
std::string PackageBytes(const std::vector<PackagePart>& parts);
// False when the file cannot be written completely.
bool WritePackage(const std::string& path, const std::vector<PackagePart>& parts);

} // namespace vyk::office
