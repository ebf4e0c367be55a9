// Writing text files and rewriting a local query file's SQL text.
#include "vykbv/core/TextFiles.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/replace_file.h"

namespace vykbv {
namespace {

// Replaces the SQL of a local query file while keeping its trailing block, which starts at this
// marker. The bytes are read whole, their encoding is detected, and the text is handled as UTF-8
// until Encode turns it back into the detected encoding. Decode and Encode therefore have to
// mirror each other for each encoding, byte-order marks included.
constexpr const char* kMarker = "--%Warning=";

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(vyk::path::ToNative(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The file's text as UTF-8, without its marker.
std::string Decode(const std::string& bytes, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf16: {
        std::u16string wide;
        // Starts behind the two-byte mark and joins low byte first, so 41 00 gives "A"; an odd
        // last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return vyk::codepage::Utf16ToUtf8(wide);
    }
    case TextFileEncoding::Utf8:
        // Needs at least the three mark bytes, which DetectTextFileEncoding has checked before it
        // answers Utf8.
        return bytes.substr(3);
    case TextFileEncoding::Utf8Unmarked:
        return bytes;
    case TextFileEncoding::Ansi:
        break;
    }
    return vyk::codepage::AnsiToUtf8(bytes);
}

std::string Encode(const std::string& text, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf16: {
        std::string out("\xFF\xFE");
        for (const char16_t c : vyk::codepage::Utf8ToUtf16(text)) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    case TextFileEncoding::Utf8:
        return "\xEF\xBB\xBF" + text;
    case TextFileEncoding::Utf8Unmarked:
        return text;
    case TextFileEncoding::Ansi:
        break;
    }
    // Text that the ANSI code page cannot hold is written as UTF-8 with its mark, so no character
    // is lost and the next reading detects it.
    if (!vyk::codepage::FitsAnsi(text)) return "\xEF\xBB\xBF" + text;
    return vyk::codepage::Utf8ToAnsi(text);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line, but blank lines between others are kept: "a", CR LF,
    // CR LF, "b" gives three lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace

TextFileEncoding DetectTextFileEncoding(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return TextFileEncoding::Utf16;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return TextFileEncoding::Utf8;
    // Pure ASCII bytes are the same in both encodings and go to Ansi, which leaves Encode to
    // choose by the new text.
    if (!vyk::codepage::IsAscii(bytes) && vyk::codepage::IsValidUtf8(bytes)) return TextFileEncoding::Utf8Unmarked;
    return TextFileEncoding::Ansi;
}

std::string TextOfFileBytes(const std::string& bytes) { return Decode(bytes, DetectTextFileEncoding(bytes)); }

bool WriteTextFile(std::string& text, std::string& path, TextFileEncoding encoding) {
    // Replaced whole, so a failed or interrupted write leaves the previous file as it was.
    return vyk::file::WriteFileWhole(vyk::path::ToNative(path), Encode(text, encoding));
}

bool ReplaceLocalQuerySql(const std::string& sourcePath, const std::string& targetPath, const std::string& newSql) {
    std::string bytes;
    // The source is read completely before anything is written, so source and target may be the
    // same file.
    if (!ReadBytes(sourcePath, bytes)) return false;
    const TextFileEncoding encoding = DetectTextFileEncoding(bytes);
    std::string header;
    bool collecting = false;
    for (const std::string& line : Lines(Decode(bytes, encoding))) {
        const std::size_t at = line.find(kMarker);
        if (at != std::string::npos) {
            // Text before the marker on its line is dropped, and a later marker starts the block
            // afresh, so the last one wins.
            header = line.substr(at);
            collecting = true;
        } else if (collecting) {
            header += "\r\n" + line;
        }
    }
    // Without a marker the header is empty and the file holds just the new SQL and a line break.
    std::string text = newSql + "\r\n" + header;
    std::string target = targetPath;
    return WriteTextFile(text, target, encoding);
}

} // namespace vykbv
