// Loading the remote back end on first use (see remote_back_end.h).
#include "platform/vykwin/remote_back_end.h"
#include "platform/win32/module_path.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace vyk::vykwin {
namespace {

// An object of this library, whose address tells the loader which file the library is.
const char kThisLibrary = 0;

} // namespace

std::string RemoteBackEndPath(std::string* error) {
    const std::filesystem::path engine = vyk::system::ModulePath(&kThisLibrary);
    if (!engine.is_absolute()) {
        *error = "the folder of the engine's library is not known";
        return {};
    }
    return (engine.parent_path() / VYK_REMOTE_BACK_END).string();
}

const RemoteBackEnd* LoadRemoteBackEnd(const std::string& path, std::string* error) {
    // Bound at once, so a library that lacks a symbol fails here rather than mid-conversation.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        *error = reason ? reason : path + " cannot be loaded";
        return nullptr;
    }
    dlerror();
    const auto* table = static_cast<const RemoteBackEnd*>(dlsym(library, kRemoteBackEndEntry));
    if (table == nullptr || table->signOn == nullptr) {
        const char* reason = dlerror();
        *error = reason ? reason : path + " has no " + kRemoteBackEndEntry;
        dlclose(library);
        return nullptr;
    }
    return table;
}

std::unique_ptr<RemoteServer> RemoteServer::SignOn(const ServerSettings& server, const std::string& userId,
                                                   const std::string& password, remote::Failure& failure) {
    static std::once_flag once;
    static const RemoteBackEnd* backEnd = nullptr;
    static std::string loadError;
    std::call_once(once, [] {
        const std::string path = RemoteBackEndPath(&loadError);
        if (!path.empty()) backEnd = LoadRemoteBackEnd(path, &loadError);
    });
    if (backEnd == nullptr) {
        failure = remote::Failure{-901, "58004", {}, ""};
        failure.text = "SQL error -901 (SQLSTATE 58004): the remote server back end cannot be loaded: " + loadError;
        return nullptr;
    }
    return backEnd->signOn(server, userId, password, failure);
}

} // namespace vyk::vykwin
