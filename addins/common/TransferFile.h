// The data transfer file the desktop program writes for the add-ins: counts, column names, then
// the values row by row, every text with a 2-byte little-endian length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace addins {

enum class TransferError {
    None,
    Open,       // the file cannot be opened
    Read,       // it ends before a count, a length or a text does
    Format,     // a count is outside what the add-in accepts
    Names,      // it ends inside the column names (the counts are read)
};

// The largest counts an add-in accepts; R counts the heading row, so R >= 1 and C >= 1 always.
struct TransferLimits {
    std::uint32_t maxRows = 0xFFFFFFFFu;    // R
    std::uint32_t maxColumns = 0xFFFFFFFFu; // C
};
inline constexpr TransferLimits kSprelliLimits{0x7FFFFFFFu, 32767u};

class TransferFileReader {
public:
    // Opens the file and reads R, C and the column names.
    TransferError Open(const std::filesystem::path& path, TransferLimits limits = {});
    void Close() { in_.close(); }
    bool IsOpen() const { return in_.is_open(); }

    std::uint32_t Rows() const { return rows_; } // R: data rows plus 1
    std::uint32_t Columns() const { return columns_; }
    const std::vector<std::string>& ColumnNames() const { return names_; }

    // The next value; Read when the file ends first (the file is then closed).
    TransferError NextValue(std::string& value);
    TransferError SkipValue();
    // True when every byte of the open file has been read.
    bool AtEnd();

private:
    bool ReadLength(std::uint16_t& length);

    std::ifstream in_;
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    std::vector<std::string> names_;
};

// Deletes the file only when it reads as a whole transfer file: a path named by a message must
// not make the add-in delete some other file. True when it was deleted.
bool DeleteTransferFile(const std::filesystem::path& path, TransferLimits limits = {});

} // namespace addins
