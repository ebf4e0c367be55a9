// The registry settings layer over the Win32 registry calls; texts cross as ANSI bytes.
#include "vykbv/core/RegistrySettings.h"

#include <cstdlib>

#include "platform/win32/codepage.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// A name or path as the ANSI bytes the registry calls take. ASCII, nearly every one, is handed
// over as it stands rather than copied.
class Ansi {
public:
    explicit Ansi(const std::string& utf8) : utf8_(utf8) {
        if (!vyk::codepage::IsAscii(utf8)) {
            converted_ = vyk::codepage::Utf8ToAnsi(utf8);
            ascii_ = false;
        }
    }
    const char* c_str() const { return ascii_ ? utf8_.c_str() : converted_.c_str(); }

private:
    const std::string& utf8_;
    std::string converted_;
    bool ascii_ = true;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Text ends at its first NUL. The code page maps no other byte to NUL, so what is converted has none.
// A value written as UTF-8 behind its byte order mark (see ValueBytes) is read as UTF-8. Plain ASCII,
// nearly every value, is the same bytes in both and is taken as it stands (the mark is not ASCII).
std::string FromAnsiBytes(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    if (vyk::codepage::IsAscii(bytes)) return std::string(bytes);
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return std::string(bytes.substr(kUtf8Mark.size()));
    return vyk::codepage::AnsiToUtf8(bytes);
}

// A value's bytes: ANSI as the program has always kept them, or, when the text holds a character
// the code page lacks, UTF-8 behind a byte order mark, so that no character is lost. The mark's
// three bytes never begin an ANSI text of the program (a final nun before a guillemet).
std::string ValueBytes(const std::string& utf8) {
    if (!vyk::codepage::FitsAnsi(utf8)) return std::string(kUtf8Mark) + utf8;
    return vyk::codepage::Utf8ToAnsi(utf8);
}

} // namespace

void CloseCurrentKey(Globals& g) {
    if (g.hCurrentKey != nullptr) {
        RegCloseKey(g.hCurrentKey);
        g.hCurrentKey = nullptr;
    }
}

namespace {

// The rest of a value the first buffer could not hold; `size` is the size the first call gave. The
// value may grow between the calls (another copy writing): asked again while it does.
bool QueryLongValue(HKEY key, const char* ansiName, DWORD size, std::string& bytes, DWORD* valueType) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
        DWORD type = 0;
        DWORD got = size;
        const LONG rc = RegQueryValueExA(key, ansiName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got);
        if (rc == ERROR_SUCCESS) {
            buffer.resize(got);
            bytes = std::move(buffer);
            if (valueType) *valueType = type;
            return true;
        }
        if (rc != ERROR_MORE_DATA) return false;
        size = got;
    }
    return false;
}

// Reads the whole value of an open key as raw bytes; false when it is missing or unreadable. Most
// values fit the first buffer, so one call reads them.
bool QueryWholeValue(HKEY key, const char* ansiName, std::string& bytes, DWORD* valueType = nullptr) {
    DWORD type = 0;
    char first[512];
    DWORD size = sizeof first;
    const LONG rc = RegQueryValueExA(key, ansiName, nullptr, &type, reinterpret_cast<LPBYTE>(first), &size);
    if (rc == ERROR_SUCCESS) {
        bytes.assign(first, size);
        if (valueType) *valueType = type;
        return true;
    }
    return rc == ERROR_MORE_DATA && QueryLongValue(key, ansiName, size, bytes, valueType);
}

// A value of an open key as text (FromAnsiBytes), empty when it is missing or unreadable. A value that
// fits the first buffer becomes its text straight from there, without a copy of its bytes between.
std::string QueryValueText(HKEY key, const char* ansiName) {
    DWORD type = 0;
    char first[512];
    DWORD size = sizeof first;
    const LONG rc = RegQueryValueExA(key, ansiName, nullptr, &type, reinterpret_cast<LPBYTE>(first), &size);
    if (rc == ERROR_SUCCESS) return FromAnsiBytes(std::string_view(first, size));
    std::string bytes;
    if (rc != ERROR_MORE_DATA || !QueryLongValue(key, ansiName, size, bytes, nullptr)) return std::string();
    return FromAnsiBytes(bytes);
}

} // namespace

RegValueReader::RegValueReader(Globals& g, HKEY root, const std::string& keyPath) {
    CloseCurrentKey(g);
    if (RegOpenKeyExA(root, Ansi(keyPath).c_str(), 0, kReadWriteAccess, &key_) != ERROR_SUCCESS) key_ = nullptr;
}

RegValueReader::~RegValueReader() {
    if (key_ != nullptr) RegCloseKey(key_);
}

std::string RegValueReader::Get(const std::string& valueName) const {
    if (key_ == nullptr) return std::string();
    return QueryValueText(key_, Ansi(valueName).c_str());
}

std::string GetRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                        int mode) {
    if (mode == 1) return ReadRegValueOnce(g, root, keyPath, valueName);
    return RegValueReader(g, root, keyPath).Get(valueName);
}

std::string ReadRegValueOnce(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName) {
    CloseCurrentKey(g);
    if (RegOpenKeyExA(root, Ansi(keyPath).c_str(), 0, KEY_QUERY_VALUE, &g.hCurrentKey) != ERROR_SUCCESS) {
        g.hCurrentKey = nullptr;
        return std::string();
    }
    // The whole value is read, not only its first 1024 bytes, so long settings are not cut. A REG_SZ
    // terminator goes with the text's first NUL.
    std::string text = QueryValueText(g.hCurrentKey, Ansi(valueName).c_str());
    CloseCurrentKey(g);
    return text;
}

bool SaveRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                  std::string& value) {
    if (value.empty()) value = " ";
    CloseCurrentKey(g);
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, Ansi(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWriteAccess,
                        nullptr, &g.hCurrentKey, &disposition) != ERROR_SUCCESS) {
        g.hCurrentKey = nullptr;
        return false;
    }
    if (g.OnRegistryWrite) g.OnRegistryWrite(keyPath, valueName);
    const std::string data = ValueBytes(value);
    const LONG rc = RegSetValueExA(g.hCurrentKey, Ansi(valueName).c_str(), 0, REG_BINARY,
                                   reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    CloseCurrentKey(g);
    return rc == ERROR_SUCCESS;
}

bool SaveRegValueText(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                      const std::string& value) {
    std::string copy = value;
    return SaveRegValue(g, root, keyPath, valueName, copy);
}

bool DeleteRegKey(Globals& g, HKEY root, const std::string& keyPath) {
    if (!OpenRegKey(g, root, keyPath)) return false;
    const LONG rc = RegDeleteKeyA(root, Ansi(keyPath).c_str());
    CloseCurrentKey(g);
    return rc == ERROR_SUCCESS;
}

bool DeleteRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName) {
    if (!OpenRegKey(g, root, keyPath)) return false;
    const LONG rc = RegDeleteValueA(g.hCurrentKey, Ansi(valueName).c_str());
    CloseCurrentKey(g);
    return rc == ERROR_SUCCESS;
}

bool OpenRegKey(Globals& g, HKEY root, const std::string& keyPath) {
    // A key left open by an OpenRegKey whose listing never followed is closed, not leaked.
    CloseCurrentKey(g);
    if (RegOpenKeyExA(root, Ansi(keyPath).c_str(), 0, kReadWriteAccess, &g.hCurrentKey) != ERROR_SUCCESS) {
        g.hCurrentKey = nullptr;
        return false;
    }
    return true;
}

void EnumRegValueNames(Globals& g, std::vector<std::string>& names) {
    names.resize(1);
    if (g.hCurrentKey != nullptr) {
        // Each call writes the name and its length: the buffer needs no clearing between them.
        char name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof name;
            if (RegEnumValueA(g.hCurrentKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (names.size() < index + 1) names.resize(index + 1);
            names[index] = FromAnsiBytes(std::string_view(name, length));
        }
    }
    CloseCurrentKey(g);
}

bool EnumRegSubKeys(Globals& g, HKEY root, const std::string& keyPath, const std::string& prefix) {
    CloseCurrentKey(g);
    if (RegOpenKeyExA(root, Ansi(keyPath).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &g.hCurrentKey) != ERROR_SUCCESS) {
        g.hCurrentKey = nullptr;
        return false;
    }
    g.RegEnumArray.assign(1, RegEnumRow{});
    std::size_t matched = 0;
    DWORD index = 0;
    char name[1024];
    for (;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(g.hCurrentKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string keyName = FromAnsiBytes(std::string_view(name, length));
        if (prefix.empty() || text::StartsWith(keyName, prefix)) {
            if (g.RegEnumArray.size() < matched + 1) g.RegEnumArray.resize(matched + 1);
            g.RegEnumArray[matched][1] = std::move(keyName);
            ++matched;
        }
    }
    CloseCurrentKey(g);
    return index > 0;
}

std::vector<std::string> SubKeyNames(const std::string& keyPath) {
    std::vector<std::string> names;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Ansi(keyPath).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
    char name[1024];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(FromAnsiBytes(std::string_view(name, size)));
    }
    RegCloseKey(h);
    return names;
}

long SubKeyCount(const std::string& keyPath) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Ansi(keyPath).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    DWORD count = 0;
    const bool read = RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(h);
    return read ? static_cast<long>(count) : -1;
}

void DeleteKeyTree(const std::string& keyPath) {
    for (const std::string& sub : SubKeyNames(keyPath)) DeleteKeyTree(keyPath + "\\" + sub);
    RegDeleteKeyA(HKEY_CURRENT_USER, Ansi(keyPath).c_str());
}

bool EnumUserRegSubKeys(Globals& g, const std::string& keyPath, const std::string& prefix) {
    return EnumRegSubKeys(g, HKEY_CURRENT_USER, keyPath, prefix);
}

void EnumAllRegSubKeys(Globals& g, HKEY root, const std::string& keyPath, const std::string&) {
    EnumRegSubKeys(g, root, keyPath, std::string());
}

bool VariantToBool(const std::string& value) {
    const std::string t = text::Trim(value);
    if (text::EqualsNoCase(t, "True")) return true;
    if (text::EqualsNoCase(t, "False") || t.empty()) return false;
    // A numeric text converts as its number: true when it is not zero.
    char* end = nullptr;
    const double number = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') return false;
    return number != 0.0;
}

} // namespace vykbv

namespace vykbv {

bool RegKeyExists(Globals& g, HKEY root, const std::string& keyPath) {
    CloseCurrentKey(g);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, Ansi(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool GetRawRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                    RawRegValue& value) {
    if (!OpenRegKey(g, root, keyPath)) return false;
    DWORD type = 0;
    std::string bytes;
    const bool ok = QueryWholeValue(g.hCurrentKey, Ansi(valueName).c_str(), bytes, &type);
    CloseCurrentKey(g);
    if (!ok) return false;
    value.type = type;
    value.bytes = std::move(bytes);
    return true;
}

bool SaveRawRegValue(Globals& g, HKEY root, const std::string& keyPath, const std::string& valueName,
                     const RawRegValue& value) {
    CloseCurrentKey(g);
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, Ansi(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kReadWriteAccess,
                        nullptr, &g.hCurrentKey, &disposition) != ERROR_SUCCESS) {
        g.hCurrentKey = nullptr;
        return false;
    }
    if (g.OnRegistryWrite) g.OnRegistryWrite(keyPath, valueName);
    const LONG rc = RegSetValueExA(g.hCurrentKey, Ansi(valueName).c_str(), 0, value.type,
                                   reinterpret_cast<const BYTE*>(value.bytes.data()),
                                   static_cast<DWORD>(value.bytes.size()));
    CloseCurrentKey(g);
    return rc == ERROR_SUCCESS;
}

std::string RawRegValueText(const RawRegValue& value) { return FromAnsiBytes(value.bytes); }

} // namespace vykbv
