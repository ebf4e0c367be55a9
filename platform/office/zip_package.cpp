// Reading a zip package with the document reader's archive and writing one with zlib.
#include "platform/office/zip_package.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

namespace vyk::office {
namespace {

// Checks, reads and writes zip archives whose numbers are stored low byte first. Reading takes the
// whole file into memory, has PackageSizesSound walk its records, and only then lets the archive
// library unpack the entries. There are two ways to write, PackageBytes in memory and
// PackageWriter straight to a file. Both put out a local header and data per part, gather the
// directory records in a separate string, and append that and the end record last. PackageWriter
// needs Begin, Write and End in that order for a deflated part, and Commit after the last part;
// one failure makes every later step fail.
void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Negative window bits (-15) make zlib write a bare deflate stream without its own header and
// trailer, which is the form a zip entry holds. deflateBound sizes the output so that one Z_FINISH
// call can complete; total_out then cuts it to the bytes really produced.
bool Deflate(const std::string& in, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Nothing is bounds-checked here, so callers must know that at + 1 lies inside b. The cast through
// unsigned char keeps a byte such as 0x80 from being sign-extended to 0xFFFFFF80.
std::uint32_t Get16(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
// The lower half comes first: the bytes 50 4B 05 06 give 0x4B50 | 0x0605 << 16, which is
// 0x06054B50.
std::uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

} // namespace

bool PackageSizesSound(const std::string& blob) {
    // Lengths of the fixed part of the end record, a directory record and a local header; names,
    // extra fields and comments come on top.
    constexpr size_t kEnd = 22, kCentral = 46, kLocal = 30;
    if (blob.size() < kEnd) return false;
    // The end record stands in the last 64 KB (its comment at most that long).
    size_t end = std::string::npos;
    // Searches backwards, so the last signature in the file wins. The decrement in the condition
    // makes the first position tried size - 22, the latest at which a whole end record fits, and
    // the search gives up once more than 22 + 65535 bytes would follow.
    for (size_t at = blob.size() - kEnd + 1; at-- > 0 && blob.size() - at <= kEnd + 0xFFFF;)
        if (Get32(blob, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string::npos) return false;
    const std::uint32_t entries = Get16(blob, end + 10), centralSize = Get32(blob, end + 12), centralAt = Get32(blob, end + 16);
    // Added in 64 bits, because in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and pass.
    if (static_cast<std::uint64_t>(centralAt) + centralSize > end) return false;
    std::uint64_t total = 0;
    size_t at = centralAt;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (at + kCentral > end || Get32(blob, at) != 0x02014b50) return false;
        const std::uint32_t method = Get16(blob, at + 10), packed = Get32(blob, at + 20), size = Get32(blob, at + 24);
        const std::uint32_t nameLength = Get16(blob, at + 28), extraLength = Get16(blob, at + 30), commentLength = Get16(blob, at + 32);
        const std::uint32_t localAt = Get32(blob, at + 42);
        if (method != 0 && method != 8) return false;
        // Zip64 markers: nothing of ours writes them, and a workbook of that size is not read here.
        if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || localAt == 0xFFFFFFFFu) return false;
        // The fixed local header must end before the directory starts; this keeps the reads at
        // localAt below within the blob.
        if (static_cast<std::uint64_t>(localAt) + kLocal > centralAt) return false;
        if (Get32(blob, localAt) != 0x04034b50) return false;
        // The data's place depends on the local record's own name and extra lengths, not the
        // directory's. A header at 0 with an 8-byte name and no extra field puts the data at 38.
        const std::uint64_t dataAt = static_cast<std::uint64_t>(localAt) + kLocal + Get16(blob, localAt + 26) + Get16(blob, localAt + 28);
        if (dataAt + packed > centralAt) return false;
        // The local record's own sizes, when it gives them (not left to a trailing descriptor),
        // must be the directory's: a reader may trust either.
        const bool descriptor = (Get16(blob, localAt + 6) & 0x08) != 0;
        const std::uint32_t localPacked = Get32(blob, localAt + 18), localSize = Get32(blob, localAt + 22);
        if (!descriptor && (localPacked != packed || localSize != size)) return false;
        // Deflate packs at most 1032 bytes into one; stored data is its own size.
        if (method == 0 && size != packed) return false;
        // The added 1024 is slack for very short streams: 10 packed bytes may claim up to 10 *
        // 1032 + 1024 = 11344 bytes.
        if (method == 8 && static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(packed) * 1032 + 1024) return false;
        total += size;
        if (total > kMaxPackageBytes) return false;
        at += kCentral + nameLength + extraLength + commentLength;
    }
    return true;
}

bool ReadPackage(const std::string& path, std::vector<PackagePart>& parts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    return ReadPackageBytes(std::string((std::istreambuf_iterator<char>(in)), {}), parts);
}

// The size check has to stay ahead of load and read_file_entry, which allocate for what the
// records claim. The old contents of parts go only once the archive has loaded, and a failure at a
// later entry leaves the ones read before it, so parts is meaningful only after true. Exceptions
// of the archive library end here as false.
bool ReadPackageBytes(const std::string& blob, std::vector<PackagePart>& parts) {
    if (!PackageSizesSound(blob)) return false;
    try {
        orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
        orcus::zip_archive zip(&stream);
        zip.load();
        parts.clear();
        for (size_t i = 0; i < zip.get_file_entry_count(); ++i) {
            PackagePart part;
            part.name = std::string(zip.get_file_entry_name(i));
            std::vector<unsigned char> buf;
            if (!zip.read_file_entry(part.name, buf)) return false;
            // The archive reader ends every entry with a NUL of its own.
            if (!buf.empty() && buf.back() == 0) buf.pop_back();
            part.bytes.assign(buf.begin(), buf.end());
            parts.push_back(std::move(part));
        }
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// An entry's record before its data, and its record in the central directory: version 2.0, no
// flags, the DOS epoch as time and date.
std::string LocalHeader(const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint32_t packed, std::uint32_t size) {
    std::string out;
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, method);
    Put16(out, 0);
    // A DOS date is (year - 1980) << 9 | month << 5 | day, so 1 January 1980 is 1 << 5 | 1 = 0x21.
    Put16(out, 0x21);
    Put32(out, crc);
    Put32(out, packed);
    Put32(out, size);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    Put16(out, 0);
    return out + name;
}

// The fixed fields add up to the 46 bytes PackageSizesSound steps over. CRC and sizes must be
// those of the local header, and offset is where that header begins in the archive.
void PutCentral(std::string& central, const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint32_t packed,
                std::uint32_t size, std::uint32_t offset) {
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, method);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, packed);
    Put32(central, size);
    Put16(central, static_cast<std::uint16_t>(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += name;
}

// The entry count is written twice, for this disk and for the whole archive. It is cut to 16 bits
// here, so callers refuse more than 0xFFFF parts first.
std::string EndRecord(std::size_t entries, std::size_t centralSize, std::uint32_t centralAt) {
    std::string out;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(entries));
    Put16(out, static_cast<std::uint16_t>(entries));
    Put32(out, static_cast<std::uint32_t>(centralSize));
    Put32(out, centralAt);
    Put16(out, 0);
    return out;
}

// The most the archive's offsets and sizes may reach without zip64.
constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFF0u;

} // namespace

// An empty result can stand for failure because even an archive without parts has its 22-byte end
// record.
std::string PackageBytes(const std::vector<PackagePart>& parts) {
    std::string out, central;
    for (const PackagePart& p : parts) {
        std::string packed;
        if (p.stored) packed = p.bytes;
        else if (!Deflate(p.bytes, packed)) return {};
        const std::uint16_t method = p.stored ? 0 : 8;
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(p.bytes.data()), static_cast<uInt>(p.bytes.size())));
        // Taken before the header is appended. After a first part with a 5-letter name and 10
        // packed bytes, the second part's offset is 30 + 5 + 10 = 45.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        out += LocalHeader(p.name, method, crc, static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(p.bytes.size()));
        out += packed;
        PutCentral(central, p.name, method, crc, static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(p.bytes.size()),
                   offset);
        if (out.size() > kMaxArchiveBytes || parts.size() > 0xFFFF) return {};
    }
    const std::uint32_t centralAt = static_cast<std::uint32_t>(out.size());
    out += central;
    out += EndRecord(parts.size(), central.size(), centralAt);
    return out;
}

PackageWriter::PackageWriter(const std::filesystem::path& target) : file_(std::make_unique<vyk::file::ReplacingFile>(target)) {
    failed_ = !file_->IsOpen();
}

// A part begun but never ended still owns its deflate stream, which is released here.
PackageWriter::~PackageWriter() {
    if (stream_) {
        deflateEnd(static_cast<z_stream*>(stream_));
        delete static_cast<z_stream*>(stream_);
    }
}

int PackageWriter::Error() const { return file_->Error(); }

bool PackageWriter::Failed() {
    failed_ = true;
    return false;
}

// written_ grows only after a successful write, so it is the file position of the next byte; part
// offsets and the directory's place are taken from it.
bool PackageWriter::Put(std::string_view bytes) {
    if (written_ + bytes.size() > kMaxArchiveBytes) {
        tooLarge_ = true;
        return Failed();
    }
    if (!file_->Write(bytes)) return Failed();
    written_ += bytes.size();
    return true;
}

bool PackageWriter::Add(const PackagePart& part) {
    if (part.stored) {
        // While a deflated part is open, a stored one would land in the middle of its data, so it
        // is refused.
        if (failed_ || stream_) return Failed();
        if (part.bytes.size() > kMaxArchiveBytes || ++count_ > 0xFFFF) {
            tooLarge_ = true;
            return Failed();
        }
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()), static_cast<uInt>(part.bytes.size())));
        const std::uint32_t size = static_cast<std::uint32_t>(part.bytes.size());
        const std::uint32_t offset = static_cast<std::uint32_t>(written_);
        if (!Put(LocalHeader(part.name, 0, crc, size, size)) || !Put(part.bytes)) return false;
        PutCentral(central_, part.name, 0, crc, size, size, offset);
        return true;
    }
    return Begin(part.name) && Write(part.bytes) && End();
}

bool PackageWriter::Begin(const std::string& name) {
    if (failed_ || stream_) return Failed();
    if (++count_ > 0xFFFF) {
        tooLarge_ = true;
        return Failed();
    }
    // The stream is on the heap because it lives from Begin to End, and zlib's state points back
    // to it, so its address must not change.
    auto* z = new z_stream{};
    if (deflateInit2(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z;
        return Failed();
    }
    stream_ = z;
    name_ = name;
    partAt_ = written_;
    partSize_ = packedSize_ = 0;
    crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    // The sizes and the CRC are known only at the end: the header is written again then.
    return Put(LocalHeader(name, 8, 0, 0, 0));
}

// Runs deflate until it has no more to give, passing on each bufferful. A full buffer means output
// may still be waiting; with Z_FINISH the loop goes on to Z_STREAM_END. 600 KB of output takes
// rounds of 256, 256 and 88 KB.
bool PackageWriter::Deflated(int flush) {
    auto* z = static_cast<z_stream*>(stream_);
    out_.resize(256 * 1024);
    int rc = Z_OK;
    do {
        z->next_out = reinterpret_cast<Bytef*>(out_.data());
        z->avail_out = static_cast<uInt>(out_.size());
        rc = deflate(z, flush);
        // Z_BUF_ERROR is not a failure here: it comes when the round before filled the buffer
        // exactly and nothing is left to do.
        if (rc == Z_STREAM_ERROR) return Failed();
        const std::size_t produced = out_.size() - z->avail_out;
        packedSize_ += produced;
        if (produced && !Put(std::string_view(out_.data(), produced))) return false;
    } while (z->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
}

bool PackageWriter::Write(std::string_view bytes) {
    if (failed_ || !stream_) return Failed();
    auto* z = static_cast<z_stream*>(stream_);
    // Fed in slices a z_stream's counts hold.
    constexpr std::size_t kSlice = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
        const std::string_view slice = bytes.substr(at, kSlice);
        partSize_ += slice.size();
        if (partSize_ > kMaxArchiveBytes) {
            tooLarge_ = true;
            return Failed();
        }
        // The CRC and partSize_ run over the unpacked bytes, while Deflated counts the packed
        // ones.
        crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(slice.data()), static_cast<uInt>(slice.size())));
        z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.data()));
        z->avail_in = static_cast<uInt>(slice.size());
        if (!Deflated(Z_NO_FLUSH)) return false;
    }
    return true;
}

bool PackageWriter::End() {
    if (failed_ || !stream_) return Failed();
    auto* z = static_cast<z_stream*>(stream_);
    z->next_in = nullptr;
    z->avail_in = 0;
    const bool finished = Deflated(Z_FINISH);
    deflateEnd(z);
    delete z;
    // Cleared before the result is looked at, so that the destructor does not free the stream a
    // second time after a failed finish.
    stream_ = nullptr;
    if (!finished) return false;
    const auto packed = static_cast<std::uint32_t>(packedSize_), size = static_cast<std::uint32_t>(partSize_);
    // The final header has the same name and so the same length as the placeholder from Begin. It
    // covers exactly those bytes, and written_ stays as it is.
    if (!file_->WriteAt(partAt_, LocalHeader(name_, 8, crc_, packed, size))) return Failed();
    PutCentral(central_, name_, 8, crc_, packed, size, static_cast<std::uint32_t>(partAt_));
    out_ = std::string();
    return true;
}

bool PackageWriter::Commit() {
    if (failed_ || stream_) return Failed();
    // The directory's place must be noted before Put moves written_ past it.
    const auto centralAt = static_cast<std::uint32_t>(written_);
    if (!Put(central_) || !Put(EndRecord(count_, central_.size(), centralAt))) return false;
    return file_->Commit() || Failed();
}

bool WritePackage(const std::string& path, const std::vector<PackagePart>& parts) {
    // The archive is built before the file is opened, since "wb" empties an existing file and a
    // part that cannot be packed should not cost it.
    const std::string out = PackageBytes(parts);
    if (out.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even when writing or flushing failed.
    return std::fclose(f) == 0 && written && flushed;
}

} // namespace vyk::office
