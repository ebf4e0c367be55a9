// The version block of a program file, read from its ELF section.
#include "platform/win32/version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/system.h"

namespace {

constexpr const char* kSection = ".vyk_version";

// The section's bytes; false when the file cannot be read, is no 64-bit ELF file or lacks it.
bool ReadVersionSection(LPCSTR path, std::vector<char>& out, DWORD& error) {
    // Set ahead of the checks so that each early return already carries its code; it is replaced
    // once the file has been read. Callers look at it only after a false result.
    error = ERROR_FILE_NOT_FOUND;
    if (path == nullptr) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    Elf64_Ehdr header;
    if (file.size() < sizeof header) return false;
    std::memcpy(&header, file.data(), sizeof header);
    // The class byte must be checked before any later field is used, because 32-bit files lay out
    // the header with other widths.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
    // Copies entry i of the section table into s. With e_shoff 1000 and 64-byte entries, entry 2
    // starts at 1128. The entry size must equal the struct's, as it serves as the stride.
    const auto sectionAt = [&](std::size_t i, Elf64_Shdr& s) {
        const std::size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
        if (header.e_shentsize != sizeof(Elf64_Shdr) || at + sizeof s > file.size()) return false;
        std::memcpy(&s, file.data() + at, sizeof s);
        return true;
    };
    Elf64_Shdr names;
    // Sections hold their names as offsets into this table, so it has to be found before the
    // search.
    if (!sectionAt(header.e_shstrndx, names) || names.sh_offset + names.sh_size > file.size()) return false;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr s;
        if (!sectionAt(i, s) || s.sh_name >= names.sh_size) return false;
        const char* name = file.data() + names.sh_offset + s.sh_name;
        // Bounds the name by the end of the table in case its NUL is absent: offset 90 in a table
        // of 100 leaves 10 bytes.
        const std::size_t room = names.sh_size - s.sh_name;
        if (std::string_view(name, strnlen(name, room)) != kSection) continue;
        // A NOBITS section has a size but no bytes in the file to copy.
        if (s.sh_type == SHT_NOBITS || s.sh_offset + s.sh_size > file.size()) return false;
        out.assign(file.begin() + static_cast<std::ptrdiff_t>(s.sh_offset),
                   file.begin() + static_cast<std::ptrdiff_t>(s.sh_offset + s.sh_size));
        // An empty section counts as none, so a size of 0 from GetFileVersionInfoSizeA means
        // failure.
        return !out.empty();
    }
    return false;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr) *lpdwHandle = 0;
    std::vector<char> block;
    DWORD error = 0;
    if (!ReadVersionSection(lptstrFilename, block, error)) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    std::vector<char> block;
    DWORD error = 0;
    // The null test comes first, so the file is not read when there is nowhere to copy to.
    if (lpData == nullptr || !ReadVersionSection(lptstrFilename, block, error)) {
        SetLastError(lpData == nullptr ? ERROR_INVALID_PARAMETER : error);
        return FALSE;
    }
    // A dwLen below the block's size cuts the copy short and still returns TRUE; bytes beyond a
    // shorter block stay untouched.
    std::memcpy(lpData, block.data(), std::min<std::size_t>(dwLen, block.size()));
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
    const char* block = static_cast<const char*>(pBlock);
    const std::string_view path(lpSubBlock);
    if (path == "\\") {
        *lplpBuffer = const_cast<char*>(block);
        // The length is given as 0 because the block does not record its own size.
        if (puLen != nullptr) *puLen = 0;
        return TRUE;
    }
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // text. "\StringFileInfo\040904b0\FileVersion" gives "FileVersion"; a trailing backslash gives
    // an empty name, refused below.
    const std::string_view wanted = path.substr(path.find_last_of('\\') + 1);
    if (std::string_view(block) != "StringFileInfo" || wanted.empty()) return FALSE;
    const char* p = block + std::strlen(block) + 1;
    // The cast keeps bytes from 0x80 up from comparing as negative and ending the walk where char
    // is signed.
    while (*p != '\0' && static_cast<unsigned char>(*p) >= 0x20) {
        const std::string_view key(p);
        const char* value = p + key.size() + 1;
        // The match is exact, including case, and the first of duplicate names wins.
        if (key == wanted) {
            *lplpBuffer = const_cast<char*>(value);
            if (puLen != nullptr) *puLen = static_cast<UINT>(std::strlen(value) + 1);
            return TRUE;
        }
        // Only names end the walk, so an empty value is stepped over like any other.
        p = value + std::strlen(value) + 1;
    }
    return FALSE;
}
