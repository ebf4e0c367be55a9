// Class registrations in the registry store and the table of loaded server libraries.
#include "platform/com/class_store.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/registry.h"

namespace vyk::com::detail {

namespace {

// Closes a key on every path out.
class Key {
public:
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    // Meant for one open per Key: a second handle written here would replace the first, which the
    // destructor could then no longer close.
    HKEY* put() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

} // namespace

// A null valueName reads the key's default value. The path goes to the store in ANSI and the text
// comes back as UTF-8.
std::optional<std::string> ReadClassValue(std::string_view path, const char* valueName) {
    std::string ansiPath = codepage::Utf8ToAnsi(path);
    Key key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ansiPath.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    // This first query asks only for the size; the second fetches the data. If the value grows in
    // between, the second call fails and the result is nullopt.
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    // The spare byte gives the buffer real storage even when the value is empty.
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(data.data()), got);
    // Stored REG_SZ data normally includes its terminator: "abc" arrives as four bytes and is cut
    // back to three.
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return codepage::AnsiToUtf8(text);
}

bool WriteClassValue(std::string_view path, const char* valueName, std::string_view value) {
    std::string ansiPath = codepage::Utf8ToAnsi(path);
    Key key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ansiPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    std::string data = codepage::Utf8ToAnsi(value);
    // The size counts the terminating NUL, as REG_SZ requires, so "abc" is written as four bytes.
    return RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

// Works depth first, because RegDeleteKeyA refuses a key that still has subkeys. The inner block
// closes the key before it is deleted.
bool DeleteClassTree(std::string_view path) {
    std::string ansiPath = codepage::Utf8ToAnsi(path);
    {
        Key key;
        LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, ansiPath.c_str(), 0, KEY_READ, key.put());
        if (rc == ERROR_FILE_NOT_FOUND) return true;
        if (rc != ERROR_SUCCESS) return false;
        // Names are collected before anything is deleted, since removing a subkey during
        // enumeration would shift the indexes and skip others.
        std::vector<std::string> children;
        for (DWORD i = 0;; ++i) {
            char name[512];
            // In and out parameter: the call overwrites it with the name's length, so it is reset
            // to the full buffer on each pass.
            DWORD len = sizeof name;
            rc = RegEnumKeyExA(key.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) return false;
            children.emplace_back(name, len);
        }
        for (const auto& child : children)
            if (!DeleteClassTree(std::string(path) + "\\" + codepage::AnsiToUtf8(child))) return false;
    }
    LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, ansiPath.c_str());
    // A key that someone else removed in the meantime counts as deleted.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

void* LoadServerLibrary(const std::string& path, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, void*>* loaded = new std::map<std::string, void*>; // never unloaded
    // Held across dlopen, so two threads asking for one path load it once. A library's static
    // initialisers must therefore not call back into this function.
    std::lock_guard lock(mutex);
    if (auto it = loaded->find(path); it != loaded->end()) return it->second;
    // RTLD_NOW reports unresolved symbols here instead of at some later call. RTLD_LOCAL keeps the
    // entry names that all servers share out of the global scope.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Failures are not remembered, so a later call tries the path again.
    if (!handle) {
        if (error) {
            const char* text = dlerror();
            *error = text ? text : "cannot load library";
        }
        return nullptr;
    }
    loaded->emplace(path, handle);
    return handle;
}

namespace {
// One slot per thread, so creations running in parallel do not see each other's errors. A newer
// error replaces one not yet taken, and taking it empties the slot.
thread_local std::optional<VbError> tConstructorError;
} // namespace

void NoteConstructorError(const VbError& error) { tConstructorError = error; }

std::optional<VbError> TakeConstructorError() { return std::exchange(tConstructorError, std::nullopt); }

} // namespace vyk::com::detail
