// vykwin: the query product's program, named by its classes' LocalServer32 registration.
//
// Stands in for the product's desktop program as far as its automation registration goes: with
// "/regserver" it registers the product's classes in the machine folder's registry, and then
// every other component the programs create by name, as an installer would: the libraries listed
// in the file vyk-components beside the product's library (the build writes it), their classes
// only (an add-in is not entered into its host's start-up list: vykregsvr does that); with
// "/unregserver" it removes the product's classes. The classes themselves activate in their callers' processes
// through the product's library. The program carries the version block that the callers'
// version query reads ("FileVersion" and the version text). With "/adduser SERVER USER" it gives a
// server an account in the server's own database (passwords are read from standard input, never
// from the command line), which makes the server ask for a sign-on. With "/Client:%08lX" it serves the spreadsheet add-in whose
// dialog window is that number (client.h).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/hresult.h"
#include "platform/vykwin/client.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/server_store.h"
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

bool ReadLine(const char* prompt, std::string& line) {
    std::fprintf(stderr, "%s", prompt);
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (ok && !line.empty() && line.back() == '\r') line.pop_back();
    std::fprintf(stderr, "\n");
    return ok && !line.empty();
}

// The accounts live in the server's own database. Its first account is made by whoever may write
// the file; after that only one of its accounts admits another, and an account's password changes
// only with its own sign-on.
int AddUser(const std::string& serverName, const std::string& user) {
    using namespace vyk::vykwin;
    if (Session().ServerList().empty()) {
        std::fprintf(stderr, "vykwin: the server list cannot be read\n");
        return 1;
    }
    // The server stores, looks up and checks every user id in one normal form (no blanks at its
    // ends, upper case): the id given is taken in that form.
    const std::string id = NormalUserId(user);
    const auto server = SettingsFile::Load().Server(serverName);
    if (!server || server->IsRemote() || id.empty() || id.size() > 8) {
        std::fprintf(stderr, "vykwin: no embedded server %s, or a user id not of 1 to 8 characters\n",
                     serverName.c_str());
        return 1;
    }
    std::map<std::string, std::string> accounts;
    std::string error;
    if (!ReadServerAccounts(*server, accounts, &error)) {
        std::fprintf(stderr, "vykwin: the server %s cannot be read: %s\n", server->name.c_str(), error.c_str());
        return 1;
    }
    // An id that only blanks tell from an account's is that account, never a second one beside it:
    // said plainly, so that nobody believes he made a new account (its password changes under its
    // own name).
    if (accounts.count(id) && id != UpperAscii(user)) {
        std::fprintf(stderr, "vykwin: the server %s already has the account %s, and \"%s\" is the same user id "
                     "(blanks at its ends do not count); no account was added or changed\n",
                     server->name.c_str(), id.c_str(), user.c_str());
        return 1;
    }
    if (!accounts.empty()) {
        const bool change = accounts.count(id) > 0;
        std::string signer, password;
        if (!ReadLine(change ? "Current password: " : "Sign-on of an account of the server, user id: ", signer)) {
            std::fprintf(stderr, "vykwin: no sign-on given\n");
            return 1;
        }
        if (change) {
            password = signer;
            signer = id;
        } else if (!ReadLine("Password: ", password)) {
            std::fprintf(stderr, "vykwin: no sign-on given\n");
            return 1;
        }
        const auto account = accounts.find(NormalUserId(signer));
        if (account == accounts.end() || !VerifyPassword(password, account->second)) {
            std::fprintf(stderr, "vykwin: the user id or password for server %s is not valid\n", server->name.c_str());
            return 1;
        }
    }
    std::string password;
    if (!ReadLine(("Password for " + id + " on server " + server->name + ": ").c_str(), password)) {
        std::fprintf(stderr, "vykwin: no password given\n");
        return 1;
    }
    if (!PutServerAccount(*server, id, HashPassword(password), &error)) {
        std::fprintf(stderr, "vykwin: the account cannot be written: %s\n", error.c_str());
        return 1;
    }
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
        // Only the classes: a library whose full registration installs more says so by this entry.
        auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "VykRegisterClasses"));
        if (!entry) entry = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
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
