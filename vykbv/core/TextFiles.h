// Whole text files: writing one, and replacing the SQL text of a local query file while keeping
// its header lines. Texts in the program are UTF-8; files are written in a file encoding.
#pragma once

#include <string>

namespace vykbv {

// The encodings a text file of the program may be in.
enum class TextFileEncoding {
    Ansi,   // the system's ANSI code page, no marker; written as Utf8 when the text holds a
            // character the code page lacks, so none is lost

    Utf8,   // UTF-8 with its byte-order marker
    Utf8Unmarked,  // UTF-8 without a marker (a file another editor wrote), kept so when rewritten
    Utf16,  // UTF-16 little-endian with its byte-order marker
};

// The encoding of a file's bytes: by its byte-order marker; without one UTF-8 when the bytes are
// valid UTF-8 beyond ASCII, else ANSI.
TextFileEncoding DetectTextFileEncoding(const std::string& bytes);

// A text file's bytes as UTF-8 text, read in the encoding DetectTextFileEncoding finds.
std::string TextOfFileBytes(const std::string& bytes);

// Writes the whole text into a new file, replacing any file of that name; true only when every
// byte was written. The old file stays whole until the new one is complete.
bool WriteTextFile(std::string& text, std::string& path, TextFileEncoding encoding = TextFileEncoding::Ansi);

// Writes into the target the new SQL text, CR LF, and the source's lines from its first
// "--%Warning=" marker on (a later marker line starts them afresh), in the source's encoding.
// False, with nothing written, when the source cannot be read; else the write's result.
bool ReplaceLocalQuerySql(const std::string& sourcePath, const std::string& targetPath, const std::string& newSql);

} // namespace vykbv
