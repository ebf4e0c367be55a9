// The Secret Service through libsecret, bound when first needed (see secret_store.h).
#include "platform/vykwin/secret_store.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <libsecret/secret.h>

namespace vyk::vykwin {
namespace {

// The libsecret header supplies only types and constants; the calls go through these pointers. The
// casts that fill them are unchecked, so each signature must match the library's own.
struct Functions {
    gchar* (*lookup)(const SecretSchema*, GCancellable*, GError**, ...);
    gboolean (*store)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GError**, ...);
    void (*freePassword)(gchar*);
    void (*freeError)(GError*);
};

// The static runs the binding once and keeps its outcome, failure included, for the life of the
// process. The library is left open because the pointers lead into it.
const Functions* Library() {
    static const Functions* bound = []() -> const Functions* {
        void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Functions f;
        f.lookup = reinterpret_cast<decltype(f.lookup)>(::dlsym(lib, "secret_password_lookup_sync"));
        f.store = reinterpret_cast<decltype(f.store)>(::dlsym(lib, "secret_password_store_sync"));
        f.freePassword = reinterpret_cast<decltype(f.freePassword)>(::dlsym(lib, "secret_password_free"));
        // This is GLib's function; dlsym also searches the libraries that libsecret depends on.
        f.freeError = reinterpret_cast<decltype(f.freeError)>(::dlsym(lib, "g_error_free"));
        if (!f.lookup || !f.store || !f.freePassword || !f.freeError) return nullptr;
        return &f;
    }();
    return bound;
}

// Lookups match both the schema name and the attribute, so changing either string would leave
// secrets kept earlier unfound. The null entry ends the attribute list.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.vyk.KeptSignOnKey", SECRET_SCHEMA_NONE, {{"machine-folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

} // namespace

bool SecretStoreOffered() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The address that says there is no session bus.
    if (bus && std::string(bus).rfind("disabled:", 0) == 0) return false;
    if (!bus || !*bus) {
        // The user's bus of a logged-in session, which a run that cron starts does not name but may use.
        const std::string path = "/run/user/" + std::to_string(::geteuid()) + "/bus";
        struct stat st{};
        // For user 1000 the path is /run/user/1000/bus; it must exist and be a socket.
        if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 0);
    }
    return Library() != nullptr;
}

std::optional<std::string> LookUpSecret(const std::string& id) {
    if (!SecretStoreOffered()) return std::nullopt;
    // Library() cannot be null here, because SecretStoreOffered has just checked it.
    const Functions& f = *Library();
    GError* error = nullptr;
    // The variable arguments are attribute names and values, ended by a null. No match gives null
    // without an error, so both that and a failure end as nullopt, while a kept empty secret comes
    // back as an empty string.
    gchar* found = f.lookup(Schema(), nullptr, &error, "machine-folder", id.c_str(), nullptr);
    if (error) f.freeError(error);
    if (!found) return std::nullopt;
    std::string secret(found);
    f.freePassword(found);  // wipes it
    return secret;
}

bool StoreSecret(const std::string& id, const std::string& label, const std::string& secret) {
    if (!SecretStoreOffered()) return false;
    const Functions& f = *Library();
    GError* error = nullptr;
    // The default collection is kept on disk, unlike the session one, so the secret outlasts the
    // login.
    const gboolean stored = f.store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                    &error, "machine-folder", id.c_str(), nullptr);
    if (error) f.freeError(error);
    return stored && !error;
}

} // namespace vyk::vykwin
