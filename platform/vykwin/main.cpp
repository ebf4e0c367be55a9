// vykwin: the query product's program, named by its classes' LocalServer32 registration.
//
// Stands in for the product's desktop program as far as its automation registration goes: with
// "/regserver" it registers the product's classes in the machine folder's registry, and then
// every other component the programs create by name, as an installer would: the libraries listed
// in the file vyk-components beside the product's library (the build writes it); with
// "/unregserver" it removes the product's classes. The classes themselves activate in their callers' processes
// through the product's library. The program carries the version block that the callers'
// version query reads ("FileVersion" and the version text). With "/adduser SERVER USER" it gives a
// server an account (the password is read from standard input, never from the command line) and
// makes the server ask for a sign-on. With "/Client:%08lX" it serves the spreadsheet add-in whose
// dialog window is that number (client.h).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/hresult.h"
#include "platform/vykwin/client.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/sql_text.h"
#include "platform/win32/machine.h"
#include "platform/win32/module_path.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

// The version block, in the layout a version reader takes apart: the key, then the value, then
// the next entry's control bytes.
__attribute__((used, section(".vyk_version"))) static const char kVersionBlock[] =
    "StringFileInfo\0CompanyName\0Harbek\0FileDescription\0Vyk for Windows\0FileVersion\0" "8.1.0.0\0\x07\x08";

namespace {

int AddUser(const std::string& serverName, const std::string& user) {
    using namespace vyk::vykwin;
    if (Session().ServerList().empty()) {
        std::fprintf(stderr, "vykwin: the server list cannot be read\n");
        return 1;
    }
    SettingsFile settings = SettingsFile::Load();
    auto server = settings.Server(serverName);
    if (!server || user.empty() || user.size() > 8) {
        std::fprintf(stderr, "vykwin: no server %s, or a user id not of 1 to 8 characters\n", serverName.c_str());
        return 1;
    }
    std::string password;
    std::fprintf(stderr, "Password for %s on server %s: ", user.c_str(), server->name.c_str());
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "\nvykwin: no password given\n");
        return 1;
    }
    const std::string id = UpperAscii(user);
    if (server->userId.empty()) {
        server->userId = id;
        server->passwordHash = HashPassword(password);
    } else if (UpperAscii(server->userId) == id) {
        server->passwordHash = HashPassword(password);
    } else {
        server->accounts[id] = HashPassword(password);
    }
    server->signOnRequired = true;
    settings.PutServer(*server);
    if (!settings.Save()) {
        std::fprintf(stderr, "vykwin: the settings cannot be written\n");
        return 1;
    }
    std::fprintf(stderr, "\n");
    return 0;
}

// The reason a registration failed, for a person.
std::string FailureText(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    if (hr == SELFREG_E_CLASS) {
        std::string folder;
        try {
            folder = vyk::machine::Folder().string();
        } catch (const std::filesystem::filesystem_error& e) {
            return "its classes cannot be written into the registry store: the machine folder " + e.path1().string() +
                   " cannot be made (" + e.code().message() + ") (" + code + ")";
        }
        return "its classes cannot be written into the registry store of " + folder +
               " (is the folder writable, and is there room on its disk?) (" + code + ")";
    }
    if (((static_cast<unsigned>(hr) >> 16) & 0x1FFF) == 7) {
        const std::string text = vyk::system::SystemErrorText(static_cast<unsigned>(hr) & 0xFFFF);
        if (!text.empty()) return text + " (" + code + ")";
    }
    return std::string("error ") + code;
}

// Registers every component of the list beside the product's library; each failure names the
// library and why, and the others are still registered. The number of failures.
int RegisterComponents() {
    const std::filesystem::path own = vyk::system::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer));
    const std::filesystem::path folder = own.parent_path(), listFile = folder / "vyk-components";
    std::ifstream list(listFile);
    if (!list) {
        std::fprintf(stderr, "vykwin: the list of components %s cannot be read: build the project, or copy the whole "
                     "lib folder with the programs\n", listFile.c_str());
        return 1;
    }
    int failures = 0;
    for (std::string name; std::getline(list, name);) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (name.empty()) continue;
        const std::filesystem::path library = folder / name;
        std::error_code ec;
        if (!std::filesystem::exists(library, ec)) {
            std::fprintf(stderr, "vykwin: %s cannot be registered: %s is missing (build the project again)\n",
                         name.c_str(), library.c_str());
            ++failures;
            continue;
        }
        if (std::filesystem::equivalent(library, own, ec)) continue;
        // Kept loaded until the end: what a registration made may refer to its library.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "vykwin: %s cannot be registered: it cannot be loaded: %s\n", name.c_str(), dlerror());
            ++failures;
            continue;
        }
        auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        if (!entry) {
            std::fprintf(stderr, "vykwin: %s cannot be registered: it has no DllRegisterServer\n", name.c_str());
            ++failures;
            continue;
        }
        if (const HRESULT hr = entry(); FAILED(hr)) {
            std::fprintf(stderr, "vykwin: %s cannot be registered: %s\n", name.c_str(), FailureText(hr).c_str());
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && (std::strcmp(argv[1], "/adduser") == 0 || std::strcmp(argv[1], "-adduser") == 0))
        return AddUser(argv[2], argv[3]);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "/Client:", 8) == 0) {
            char* end = nullptr;
            const unsigned long window = std::strtoul(argv[i] + 8, &end, 16);
            if (end == argv[i] + 8 || *end != '\0' || window == 0 || window > 0xFFFFFFFFul) {
                std::fprintf(stderr, "vykwin: %s names no window\n", argv[i]);
                return 1;
            }
            return vyk::vykwin::ServeClient(vyk::windows::NumberToHandle(static_cast<std::uint32_t>(window)));
        }
        if (std::strcmp(argv[i], "/regserver") == 0 || std::strcmp(argv[i], "-regserver") == 0) {
            const HRESULT hr = DllRegisterServer();
            if (FAILED(hr)) {
                std::fprintf(stderr, "vykwin: the product's classes cannot be registered: %s\n", FailureText(hr).c_str());
                return 1;
            }
            return RegisterComponents() == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "/unregserver") == 0 || std::strcmp(argv[i], "-unregserver") == 0) {
            const HRESULT hr = DllUnregisterServer();
            return FAILED(hr) ? 1 : 0;
        }
    }
    std::printf("vykwin %s: the product's automation classes run inside their callers; "
                "use /regserver, /unregserver or /adduser SERVER USER.\n",
                kVersionBlock + sizeof("StringFileInfo\0CompanyName\0Harbek\0FileDescription\0Vyk for Windows\0FileVersion") );
    return 0;
}
