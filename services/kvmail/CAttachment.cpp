// Attachments and encoders of the internet mail message.
#include "services/kvmail/CAttachment.h"

#include "platform/com/hresult.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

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
    return "attachment; filename=\"" + std::string(fileName) + "\"";
}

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
    if (std::ferror(source.get())) return fail(SystemError(errno ? errno : EIO));
    if (std::fclose(out.release()) != 0) {
        std::remove(target.c_str());
        return LastErrorResult(SystemError(errno));
    }
    return S_OK;
}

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
