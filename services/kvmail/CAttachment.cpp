// Attachments and encoders of the internet mail message.
#include "services/kvmail/CAttachment.h"

#include "platform/com/hresult.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Builds the attachment record of a mail message and turns files and header text into the forms
// mail carries. A path yields a file name, the name a disposition, and the extension a content
// type, asked of the registry first and then of a fixed table. The encoders are free functions
// that keep no state between calls: the file encoder runs Base64Encode line by line, EncodeWords
// wraps the output of EncodeQ, and DefaultDisposition sends a non-ASCII name through the RFC 2231
// functions. FoldAtParameters breaks lines at the "; " those functions put between sections.
struct ContentTypeRow {
    const char* extension;
    const char* contentType;
};

const ContentTypeRow ContentTypeTable[] = {
    {".bmp", "image/bmp"},         {".doc", "application/msword"}, {".eps", "application/postscript"},
    {".gif", "image/gif"},         {".htm", "text/html"},          {".html", "text/html"},
    {".jfif", "image/jpeg"},       {".jpe", "image/jpeg"},         {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},        {".mid", "audio/mid"},          {".mov", "video/quicktime"},
    {".mpeg", "video/mpeg"},       {".mpg", "video/mpeg"},         {".pdf", "application/pdf"},
    {".pjp", "image/jpeg"},        {".pjpeg", "image/jpeg"},       {".png", "image/png"},
    {".ps", "application/postscript"}, {".rmi", "audio/mid"},      {".rtf", "application/rtf"},
    {".text", "text/plain"},       {".tif", "image/tiff"},         {".tiff", "image/tiff"},
    {".txt", "text/plain"},        {".wav", "audio/wav"},          {".zip", "application/x-zip-compressed"},
};

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHex[] = "0123456789ABCDEF";

// The extension of a path with its period, as _splitpath gives it ("" when there is none).
std::string ExtensionOfPath(std::string_view path) {
    // The folders go first, so a period in a folder name is not taken: "v1.2/readme" gives "",
    // while "a.tar.gz" gives ".gz".
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

HRESULT LastErrorResult(int error) { return HRESULT_FROM_WIN32(error); }

// The system error of a C library failure, as the Windows run time leaves it in GetLastError.
int SystemError(int errnoValue) {
    switch (errnoValue) {
    case 0: return 0;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC: return 112;  // ERROR_DISK_FULL
    case EMFILE: return 4;    // ERROR_TOO_MANY_OPEN_FILES
    case EISDIR: return ERROR_ACCESS_DENIED;
    default: return 31;       // ERROR_GEN_FAILURE
    }
}

// Closes the file on every return path but drops the result of fclose, which is why
// EncodeFileBase64 closes a finished target by hand.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

std::string FileNameOfPath(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DefaultDisposition(std::string_view fileName) {
    // One byte from 0x80 up sends the whole name through RFC 2231. Where char is signed, such
    // bytes would be negative and the test would miss them, hence the unsigned type.
    for (const unsigned char c : fileName)
        if (c >= 0x80) return "attachment; " + Rfc2231Parameter("filename", fileName);
    return "attachment; filename=\"" + std::string(fileName) + "\"";
}

// The initialisers depend on declaration order: the file name comes from m_strPath and the
// disposition from m_strFileName, so reordering the members in the class would read a string not
// yet built. A null content type stays empty without a lookup, and the setters derive nothing
// again.
CAttachment::CAttachment(LPCSTR lpszPath, LPCSTR lpszFileName, LPCSTR lpszContentType, LPCSTR lpszContentDisposition)
    : m_strPath(lpszPath ? lpszPath : ""),
      m_strFileName(lpszFileName && *lpszFileName ? lpszFileName : FileNameOfPath(m_strPath)),
      m_strContentType(lpszContentType ? lpszContentType : ""),
      m_strContentDisposition(lpszContentDisposition && *lpszContentDisposition ? lpszContentDisposition
                                                                                 : DefaultDisposition(m_strFileName)) {}

CAttachment::~CAttachment() = default;

std::string RegistryContentType(std::string_view path) {
    const std::string extension = ExtensionOfPath(path);
    std::string contentType;
    HKEY hKey = nullptr;
    if (!extension.empty() && RegOpenKeyExA(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        char buffer[256] = {};
        // The last byte is held back as a zero, and strnlen stops at the first zero or at the
        // returned size, since a registry string may be stored without its zero. A value over 255
        // bytes fails the query, and the table decides.
        DWORD size = sizeof buffer - 1, type = 0;
        if (RegQueryValueExA(hKey, "Content Type", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            contentType.assign(buffer, strnlen(buffer, size));
        RegCloseKey(hKey);
    }
    return contentType;
}

std::string TableContentType(std::string_view path) {
    const std::string extension = ExtensionOfPath(path);
    for (const ContentTypeRow& row : ContentTypeTable)
        if (strcasecmp(row.extension, extension.c_str()) == 0) return row.contentType;
    return "application/octet-stream";
}

std::string LookUpContentType(std::string_view path) {
    std::string contentType = RegistryContentType(path);
    return contentType.empty() ? TableContentType(path) : contentType;
}

// Joins three bytes into a 24-bit number and cuts it into four 6-bit indexes. The caller provides
// 4 characters for every 3 bytes begun; no zero is appended, and the count written is returned.
// "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::size_t Base64Encode(const unsigned char* in, std::size_t length, char* out) {
    char* o = out;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = kBase64Alphabet[v & 63];
        o += 4;
    }
    if (length - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = o[3] = '=';
        o += 4;
    } else if (length - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        o[0] = kBase64Alphabet[v >> 18];
        o[1] = kBase64Alphabet[(v >> 12) & 63];
        o[2] = kBase64Alphabet[(v >> 6) & 63];
        o[3] = '=';
        o += 4;
    }
    return static_cast<std::size_t>(o - out);
}

HRESULT EncodeFileBase64(LPCSTR lpszSource, LPCSTR lpszTarget) {
    File source(lpszSource ? std::fopen(lpszSource, "rb") : nullptr);
    if (!source) return LastErrorResult(SystemError(lpszSource ? errno : ENOENT));
    std::string target;
    if (lpszTarget) {
        target = lpszTarget;
    } else {
        char folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
        // With 0 as its number GetTempFileNameA creates the file to reserve the name, so it is
        // already on disk before the open below.
        if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "sml", 0, name) == 0)
            return LastErrorResult(static_cast<int>(GetLastError()));
        target = name;
    }
    File out(std::fopen(target.c_str(), "wb"));
    if (!out) {
        const int error = SystemError(errno);
        std::remove(target.c_str());
        return LastErrorResult(error);
    }
    // The error comes in as a value, so it is fixed before the close and the remove can change
    // errno.
    auto fail = [&](int error) {
        out.reset();
        std::remove(target.c_str());
        return LastErrorResult(error);
    };
    // A multiple of 57 bytes (one line of output), so every full chunk ends at a line's end and
    // no partial line is carried over; the lines are the same whatever the chunk size.
    constexpr std::size_t kChunk = 57 * 1754;
    static_assert(kChunk % 3 == 0 && kChunk % 57 == 0);
    std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
    // Every 57 bytes become 76 characters and CR LF, 78 in all; a full chunk is 1754 such lines.
    std::unique_ptr<char[]> lines(new char[kChunk / 57 * 78 + 80]);
    for (;;) {
        const std::size_t got = std::fread(in.get(), 1, kChunk, source.get());
        if (got == 0) break;
        char* o = lines.get();
        for (std::size_t i = 0; i < got; i += 57) {
            const std::size_t n = got - i < 57 ? got - i : 57;
            o += Base64Encode(in.get() + i, n, o);
            *o++ = '\r';
            *o++ = '\n';
        }
        const std::size_t length = static_cast<std::size_t>(o - lines.get());
        if (std::fwrite(lines.get(), 1, length, out.get()) != length) return fail(SystemError(errno));
        if (got < kChunk) break;
    }
    // A short read may be the end of the file or an error, and only ferror tells them apart. EIO
    // replaces an errno of 0, which SystemError would turn into success.
    if (std::ferror(source.get())) return fail(SystemError(errno ? errno : EIO));
    // Buffered bytes may reach the disk only now, so a full disk can first show here. release
    // keeps FileCloser from closing the file a second time.
    if (std::fclose(out.release()) != 0) {
        std::remove(target.c_str());
        return LastErrorResult(SystemError(errno));
    }
    return S_OK;
}

// put counts every piece in needed, which starts at 1 for the zero, but copies only while all
// pieces so far have fit. After the first miss nothing more is copied, so a later short piece
// cannot land behind a gap. With nSize 4, "a=" copies "a", leaves out "=3D" and reports 5 needed.
BOOL EncodeQuotedPrintable(std::string_view text, char* lpszTarget, std::size_t nSize, std::size_t* pnNeeded) {
    std::size_t needed = 1, written = 0;
    bool fits = true;
    auto put = [&](const char* bytes, std::size_t n) {
        needed += n;
        if (fits && written + n + 1 <= nSize && lpszTarget) {
            std::memcpy(lpszTarget + written, bytes, n);
            written += n;
        } else {
            fits = false;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool crlfNext = i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n';
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            put("\r\n", 2);
            ++i;
        } else if ((c == ' ' || c == '\t') && !(i + 1 == text.size() || crlfNext)) {
            const char b = static_cast<char>(c);
            put(&b, 1);
        } else if (c >= 33 && c <= 126 && c != '=') {
            const char b = static_cast<char>(c);
            put(&b, 1);
        } else {
            const char e[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(e, 3);
        }
    }
    if (fits && lpszTarget && written < nSize) lpszTarget[written] = '\0';
    if (pnNeeded) *pnNeeded = needed;
    return fits && lpszTarget && nSize >= needed ? TRUE : FALSE;
}

std::string EncodeQ(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (c >= 33 && c <= 126 && c != '=' && c != '?' && c != '_') {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string EncodeWords(std::string_view text, std::string_view charset, bool utf8, std::size_t used,
                        std::size_t after) {
    const std::string open = "=?" + std::string(charset) + "?Q?";
    const std::size_t overhead = open.size() + 2;
    std::string out, word;
    // A continuation line starts with its one blank; any line may turn out to be the last.
    const std::size_t continued = std::min<std::size_t>(75, 75 - std::min<std::size_t>(after, 40));
    // With the charset UTF-8 the overhead is 12, so after "Subject: " (9) the first word may take
    // 67 characters, 55 of them text: nine two-byte letters at 6 characters each fit, and the
    // tenth starts a new word.
    std::size_t limit = used + after + overhead < 76 ? std::min<std::size_t>(75, 76 - used - after) : continued;
    auto endWord = [&] {
        if (!out.empty()) out += "\r\n ";
        out += open + word + "?=";
        word.clear();
        limit = continued;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        if (utf8) {
            const auto lead = static_cast<unsigned char>(text[i]);
            // The lead byte promises a length, and the loop cuts it back at the first byte that is
            // no continuation: E2 82 followed by "a" gives a piece of 2.
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // A continuation byte cut from its lead goes alone, as the bytes are.
            for (std::size_t k = 1; k < length; ++k)
                if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = k;
        }
        const std::string piece = EncodeQ(text.substr(i, length));
        // Only a word that holds something is closed, so a piece too long for the limit still goes
        // out and no empty word precedes it.
        if (!word.empty() && overhead + word.size() + piece.size() > limit) endWord();
        word += piece;
        i += length;
    }
    // Empty text still yields one word with nothing in it.
    if (!word.empty() || out.empty()) endWord();
    return out;
}

std::string Rfc2231Value(std::string_view utf8) {
    std::string out = "UTF-8''";
    for (const unsigned char c : utf8) {
        // The attribute characters of RFC 2231: printable ASCII but the tspecials, "*", "'" and "%".
        if (c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?=*'%", static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The value is cut with its UTF-8'' prefix, so only section 0 names the charset. Twenty Hebrew
// letters make 7 + 120 = 127 characters; the first cut at 54 would fall inside a triplet whose "%"
// is at index 52, so section 0 ends at 52. Looking for "%" is enough because a literal one is
// itself encoded.
std::string Rfc2231Parameter(std::string_view name, std::string_view utf8) {
    const std::string value = Rfc2231Value(utf8);
    constexpr std::size_t kSection = 54;
    if (value.size() <= kSection) return std::string(name) + "*=" + value;
    std::string out;
    int number = 0;
    for (std::size_t at = 0; at < value.size(); ++number) {
        std::size_t end = std::min(value.size(), at + kSection);
        // A %XX triplet stays whole in one section.
        if (end < value.size() && value[end - 1] == '%') end -= 1;
        else if (end < value.size() && end >= 2 && value[end - 2] == '%') end -= 2;
        out += (number ? "; " : "") + std::string(name) + "*" + std::to_string(number) + "*=" + value.substr(at, end - at);
        at = end;
    }
    return out;
}

// The length test counts the blank already written after the last semicolon. "Content-Disposition:
// attachment; " is 33 characters, so a parameter of 45 stays on the line and one of 46 moves to
// the next. A single piece over 78 is left whole, as there is no "; " to break at.
std::string FoldAtParameters(std::string_view line) {
    std::string out;
    std::size_t lineStart = 0, at = 0;
    while (at < line.size()) {
        const std::size_t next = line.find("; ", at);
        const std::size_t end = next == std::string_view::npos ? line.size() : next + 1;
        // The piece up to and with its semicolon goes on this line unless it would pass 78.
        if (out.size() - lineStart + (end - at) > 78 && out.size() > lineStart) {
            // The blank after the semicolon moves to the start of the continuation line.
            if (out.back() == ' ') out.pop_back();
            out += "\r\n";
            lineStart = out.size();
            out += ' ';
        }
        out.append(line.substr(at, end - at));
        at = end;
        if (at < line.size() && line[at] == ' ') {
            out += ' ';
            ++at;
        }
    }
    return out;
}
