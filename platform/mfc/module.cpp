// Module handles and their string tables: registration, resource library files and string loading.
#include "platform/mfc/module.h"

#include "platform/mfc/CString.h"
#include "platform/win32/machine.h"
#include "platform/win32/system.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
// Keeps a process-wide table of resource modules and answers string, layout and binary resource
// lookups from it. Modules come from code through RegisterResourceModule and the setters, or from
// a tab-separated ".rc" text file that LoadResourceLibrary finds and parses. A module's handle is
// its own address, and lookups given a null handle use the current resource handle instead. One
// mutex guards the table. Binary data is reached by FindResourceA, then LoadResource, then
// LockResource and SizeofResource; these last three work on the bare Resource pointer without the
// mutex.
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// One binary resource; its address is the HRSRC and the HGLOBAL handed out.
struct Resource {
    // LockResource hands out a pointer into this vector, so it must not be resized once the
    // resource can be found.
    std::vector<unsigned char> bytes;
};

// Held by unique_ptr in the table, so the address that serves as handle stays the same when the
// map changes.
struct Module {
    std::string name;
    std::map<UINT, std::u16string> strings;
    // Keyed by the upper-cased type name and the number; entries are replaced, never moved.
    std::map<std::pair<std::string, UINT>, std::unique_ptr<Resource>> resources;
    // Set by an "@layout" line in the file or by SetModuleRightToLeft.
    bool rightToLeft = false;
};

struct ModuleTable {
    // Guards the members below and the contents of each registered Module. It is not recursive, so
    // code that holds it must not call the public functions here.
    std::mutex lock;
    // The handle is the address of the Module; entries are never reused while registered.
    std::map<HINSTANCE, std::unique_ptr<Module>> modules;
    // Searched in the order added; LoadResourceLibrary tries the machine's "resources" folder
    // after these.
    std::vector<std::filesystem::path> searchPath;
    // Stands in for a null handle in lookups. It may be null itself, and such lookups then find
    // nothing.
    HINSTANCE resourceHandle = nullptr;
    HINSTANCE instanceHandle = nullptr;
};

// Built on the first call, with initialisation that the language makes thread-safe, so static
// initialisers elsewhere can already register modules.
ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable;  // outlives every library's static destructors
    return *table;
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// unchanged.
std::string Lower(std::string s) {
    for (auto& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Upper(std::string s) {
    for (auto& c : s) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool ParseNumber(const std::string& text, UINT& value) {
    // Nine digits reach at most 999999999, which fits a 32-bit UINT, so the loop needs no overflow
    // test.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<UINT>(c - '0');
    }
    return true;
}

// "@resource\t<type>\t<id>\t<file>": the file's bytes become the resource.
bool ReadResourceLine(const std::string& line, const std::filesystem::path& folder, Module& module) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        // For the last field tab is npos, and substr cuts the oversized count down to the rest of
        // the line. "@resource", "PNG", "101" and "logo.png" separated by tabs give four parts.
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    UINT id = 0;
    // A trailing tab adds an empty fifth part and so fails here. parts[0] needs no test because
    // the caller has matched the prefix.
    if (parts.size() != 4 || parts[1].empty() || !ParseNumber(parts[2], id) || parts[3].empty()) return false;
    std::ifstream in(folder / parts[3], std::ios::binary);
    if (!in) return false;
    auto r = std::make_unique<Resource>();
    r->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // The upper-cased type matches the key FindResourceA builds. A later line with the same type
    // and number replaces the earlier one.
    module.resources[{Upper(parts[1]), id}] = std::move(r);
    return true;
}

// The caller must hold t.lock. Names are compared without regard to ASCII case by a scan over the
// modules; if several share a name, the first in handle order is returned.
HINSTANCE FindLocked(ModuleTable& t, const std::string& name) {
    std::string wanted = Lower(name);
    for (auto& [h, m] : t.modules) {
        if (Lower(m->name) == wanted) return h;
    }
    return nullptr;
}

// One line "<id>\t<text>"; false for a line that is not of that form (blank lines and '#' lines
// are skipped by the caller).
bool ParseLine(const std::string& line, UINT& id, std::string& text) {
    std::size_t tab = line.find('\t');
    // The number is required but the text may be empty: "7" followed by a tab gives id 7 and an
    // empty string.
    if (tab == std::string::npos || tab == 0) return false;
    unsigned long v = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        v = v * 10 + static_cast<unsigned long>(line[i] - '0');
        if (v > 0xFFFFFFFFul) return false;
    }
    id = static_cast<UINT>(v);
    text.clear();
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            // Backslash with t, n or r becomes the control character; any other escaped character
            // stands for itself, so a doubled backslash gives one. A backslash that ends the line
            // is kept as it is.
            text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else if (c != '\r') {
            text += c;
        }
    }
    return true;
}

// Reads the file line by line into module. The first malformed line fails the whole file and may
// leave module partly filled, so the caller must discard it on false.
bool ReadResourceFile(const std::filesystem::path& file, Module& module) {
    std::map<UINT, std::u16string>& strings = module.strings;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary, so CRLF endings leave a '\r' here. Left in place, it would
        // keep blank lines from looking empty and "@layout" lines from matching.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Must come before the general '@' test below, which fails the file on directives it
        // doesn't know.
        if (line.rfind("@resource\t", 0) == 0) {
            if (!ReadResourceLine(line, file.parent_path(), module)) return false;
            continue;
        }
        if (line[0] == '@') {
            if (line == "@layout\trtl") module.rightToLeft = true;
            else if (line != "@layout\tltr") return false;
            continue;
        }
        UINT id = 0;
        std::string text;
        if (!ParseLine(line, id, text)) return false;
        // A repeated id overwrites the earlier text.
        strings[id] = vyk::mfc::Utf8ToUtf16(text);
    }
    // getline also stops with a failure state at the normal end of file, so only bad() tells a
    // read error.
    return !in.bad();
}

// Copies the string out under the lock, so the result doesn't depend on the module staying
// registered. On FALSE out is left untouched.
template <typename S>
BOOL LoadInto(HINSTANCE hModule, UINT nID, S& out) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (hModule == nullptr) hModule = t.resourceHandle;
    auto it = t.modules.find(hModule);
    if (it == t.modules.end()) return FALSE;
    auto s = it->second->strings.find(nID);
    if (s == it->second->strings.end()) return FALSE;
    if constexpr (std::is_same_v<S, std::u16string>) out = s->second;
    else out = vyk::mfc::Utf16ToUtf8(s->second);
    return TRUE;
}

} // namespace

HINSTANCE AfxGetResourceHandle() {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.resourceHandle;
}

// The handle is stored unchecked; one that isn't registered makes lookups with a null handle fail.
void AfxSetResourceHandle(HINSTANCE hInstResource) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.resourceHandle = hInstResource;
}

HINSTANCE AfxGetInstanceHandle() {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.instanceHandle;
}

// Only stored for AfxGetInstanceHandle; the null-handle lookups in this code use the resource
// handle.
void AfxSetInstanceHandle(HINSTANCE hInstance) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.instanceHandle = hInstance;
}

namespace vyk::mfc {

// Adds a new module on each call, even when the name is already taken.
HINSTANCE RegisterResourceModule(const std::string& name, std::map<UINT, std::u16string> strings) {
    auto m = std::make_unique<Module>();
    m->name = name;
    m->strings = std::move(strings);
    // Taken before the move into the map, after which m is null.
    HINSTANCE h = reinterpret_cast<HINSTANCE>(m.get());
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.modules.emplace(h, std::move(m));
    return h;
}

// An unknown handle is ignored. Unlike the lookups, a null handle is not replaced by the current
// resource handle.
void SetModuleString(HINSTANCE hModule, UINT nID, const std::u16string& text) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(hModule);
    if (it != t.modules.end()) it->second->strings[nID] = text;
}

void SetModuleString(HINSTANCE hModule, UINT nID, const std::string& utf8) {
    SetModuleString(hModule, nID, Utf8ToUtf16(utf8));
}

// Replacing an entry destroys the old Resource, so an HRSRC or data pointer obtained earlier for
// the same type and number is no longer valid.
void SetModuleResource(HINSTANCE hModule, const std::string& type, UINT nID, std::vector<unsigned char> bytes) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(hModule);
    if (it == t.modules.end()) return;
    auto r = std::make_unique<Resource>();
    r->bytes = std::move(bytes);
    it->second->resources[{Upper(type), nID}] = std::move(r);
}

void SetModuleRightToLeft(HINSTANCE hModule, bool bRightToLeft) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(hModule);
    if (it != t.modules.end()) it->second->rightToLeft = bRightToLeft;
}

bool IsModuleRightToLeft(HINSTANCE hModule) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (hModule == nullptr) hModule = t.resourceHandle;
    auto it = t.modules.find(hModule);
    return it != t.modules.end() && it->second->rightToLeft;
}

// Frees the module with its strings and resources, which ends the life of its handle and of
// pointers from LockResource. The current handles are cleared if they named it, so that null
// lookups don't go on using a dead address.
void UnregisterResourceModule(HINSTANCE hModule) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.modules.erase(hModule);
    if (t.resourceHandle == hModule) t.resourceHandle = nullptr;
    if (t.instanceHandle == hModule) t.instanceHandle = nullptr;
}

HINSTANCE FindResourceModule(const std::string& name) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return FindLocked(t, name);
}

// Returns a copy made under the lock, or an empty string for an unknown handle.
std::string ResourceModuleName(HINSTANCE hModule) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(hModule);
    return it == t.modules.end() ? std::string() : it->second->name;
}

void AddResourcePath(const std::filesystem::path& folder) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.searchPath.push_back(folder);
}

// Returns the module already registered under this name, or loads "<name>.rc" from the first
// folder that has it. A file that fails to parse ends the search with nullptr; later folders are
// not tried.
HINSTANCE LoadResourceLibrary(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        return nullptr;  // a base name only: the library is looked up, never given as a path
    }
    std::vector<std::filesystem::path> folders;
    {
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (HINSTANCE h = FindLocked(t, name)) return h;
        // The path list is copied so that the lock is free during file access, which lets other
        // threads go on with lookups.
        folders = t.searchPath;
    }
    try {
        folders.push_back(vyk::machine::Folder() / "resources");
    } catch (const std::exception&) {
        // No machine folder: only the registered search folders count.
    }
    for (const auto& folder : folders) {
        // With an error_code an unreachable folder counts as having no such file instead of
        // throwing.
        std::error_code ec;
        std::filesystem::path file = folder / (name + ".rc");
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        auto m = std::make_unique<Module>();
        m->name = name;
        if (!ReadResourceFile(file, *m)) return nullptr;
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Checked again because the lock was released while the file was read. The module just
        // parsed is then dropped and both callers get the same handle.
        if (HINSTANCE h = FindLocked(t, name)) return h;  // another thread was first
        HINSTANCE h = reinterpret_cast<HINSTANCE>(m.get());
        t.modules.emplace(h, std::move(m));
        return h;
    }
    return nullptr;
}

BOOL LoadModuleString(HINSTANCE hModule, UINT nID, std::string& out) { return LoadInto(hModule, nID, out); }
BOOL LoadModuleString(HINSTANCE hModule, UINT nID, std::u16string& out) { return LoadInto(hModule, nID, out); }

} // namespace vyk::mfc

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    // The resource number travels in the pointer value itself, so values up to 0xFFFF are numbers
    // and larger ones are real string pointers.
    const auto number = reinterpret_cast<ULONG_PTR>(lpName);
    // Only numbered resources exist here; a named one is never found.
    if (!lpType || number > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (hModule == nullptr) hModule = t.resourceHandle;
    auto it = t.modules.find(hModule);
    if (it == t.modules.end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const std::string type = Upper(lpType);
    auto r = it->second->resources.find({type, static_cast<UINT>(number)});
    if (r == it->second->resources.end()) {
        bool typeKnown = false;
        // Chooses the error: if the module holds only PNG 5, asking for PNG 7 reports a missing
        // name, while asking for WAV 5 reports a missing type.
        for (const auto& [key, value] : it->second->resources) typeKnown = typeKnown || key.first == type;
        SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // Stays valid after the lock is released, until this entry is replaced or its module is
    // unregistered.
    return reinterpret_cast<HRSRC>(r->second.get());
}

// Nothing needs loading, as the bytes are already in memory; the same pointer goes on under the
// other handle type.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) { return reinterpret_cast<HGLOBAL>(hResInfo); }

// Gives the address of the stored bytes, not a copy. An empty resource returns nullptr just as a
// null handle does.
LPVOID LockResource(HGLOBAL hResData) {
    if (!hResData) return nullptr;
    auto* r = static_cast<Resource*>(hResData);
    return r->bytes.empty() ? nullptr : r->bytes.data();
}

// Must be given the handle from FindResourceA, since it is read directly as a Resource; null gives
// 0.
DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) return 0;
    return static_cast<DWORD>(reinterpret_cast<Resource*>(hResInfo)->bytes.size());
}
