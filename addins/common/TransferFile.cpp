// Reading the data transfer file (see TransferFile.h).
#include "addins/common/TransferFile.h"

#include <string>
#include <system_error>

namespace addins {
namespace {

// Reads a transfer file from front to back through one stream, and deletes it only after it has
// been read whole. Open takes the two counts, then the column names through NextValue, which
// leaves the stream at the first data value for NextValue and SkipValue to go on from. Numbers are
// put together byte by byte, so the result does not depend on the machine's byte order.
bool ReadU32(std::ifstream& in, std::uint32_t& out) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
    out = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return true;
}

} // namespace

bool TransferFileReader::AtEnd() {
    return in_.is_open() && in_.peek() == std::char_traits<char>::eof();
}

bool TransferFileReader::ReadLength(std::uint16_t& length) {
    unsigned char b[2];
    if (!in_.read(reinterpret_cast<char*>(b), 2)) return false;
    // Bytes 05 01 give 5 + 256 = 261.
    length = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

TransferError TransferFileReader::Open(const std::filesystem::path& path, TransferLimits limits) {
    in_.close();
    in_.clear();
    rows_ = columns_ = 0;
    names_.clear();
    in_.open(path, std::ios::binary);
    if (!in_) return TransferError::Open;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    if (!ReadU32(in_, rows) || !ReadU32(in_, columns)) {
        in_.close();
        return TransferError::Read;
    }
    if (rows < 1 || rows > limits.maxRows || columns < 1 || columns > limits.maxColumns) {
        in_.close();
        return TransferError::Format;
    }
    rows_ = rows;
    columns_ = columns;
    for (std::uint32_t i = 0; i < columns; ++i) {
        std::string name;
        // NextValue has already closed the file here; the counts and the names read so far remain.
        if (NextValue(name) != TransferError::None) return TransferError::Names;
        names_.push_back(std::move(name));
    }
    return TransferError::None;
}

TransferError TransferFileReader::NextValue(std::string& value) {
    std::uint16_t length = 0;
    std::string text;
    if (ReadLength(length)) {
        text.resize(length);
        // An empty text needs no read. The caller's value changes only on success.
        if (length == 0 || in_.read(text.data(), length)) {
            value = std::move(text);
            return TransferError::None;
        }
    }
    in_.close();
    return TransferError::Read;
}

// Reads the text rather than seeking: a seek past the end succeeds and would hide a short file.
TransferError TransferFileReader::SkipValue() {
    std::string ignored;
    return NextValue(ignored);
}

bool DeleteTransferFile(const std::filesystem::path& path, TransferLimits limits) {
    TransferFileReader reader;
    if (reader.Open(path, limits) != TransferError::None) return false;
    // Three rows and two columns leave (3 - 1) * 2 = 4 values. Open guarantees at least one row,
    // so the subtraction cannot wrap, and the 64-bit cast keeps large products whole.
    const std::uint64_t values = static_cast<std::uint64_t>(reader.Rows() - 1) * reader.Columns();
    for (std::uint64_t i = 0; i < values; ++i)
        if (reader.SkipValue() != TransferError::None) return false;
    if (!reader.AtEnd()) return false;
    // Windows does not normally remove a file that is still open.
    reader.Close();
    std::error_code ec;
    // With the error code, a failed removal gives false instead of an exception.
    return std::filesystem::remove(path, ec);
}

} // namespace addins
