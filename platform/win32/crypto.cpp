// libcrypto bound on first use (see crypto.h).
#include "platform/win32/crypto.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include <openssl/opensslv.h>

namespace vyk::crypto {
namespace {

// From 3.0 on libcrypto's SONAME carries the major version alone; taking it from the headers the
// build compiles against keeps the name and the declared types of one release.
static_assert(OPENSSL_VERSION_MAJOR >= 3, "the library name is built for OpenSSL 3 and later");
#define VYK_LIBCRYPTO_TEXT(x) #x
#define VYK_LIBCRYPTO_SONAME(major) "libcrypto.so." VYK_LIBCRYPTO_TEXT(major)
constexpr const char* kSoname = VYK_LIBCRYPTO_SONAME(OPENSSL_VERSION_MAJOR);

} // namespace

std::unique_ptr<const Functions> Load(const char* soname) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto table = std::make_unique<Functions>();
    bool complete = true;
#define VYK_LIBCRYPTO_RESOLVE(name)                                                          \
    table->name = reinterpret_cast<decltype(table->name)>(::dlsym(library, #name));          \
    complete = complete && table->name != nullptr;
    VYK_LIBCRYPTO_FUNCTIONS(VYK_LIBCRYPTO_RESOLVE)
#undef VYK_LIBCRYPTO_RESOLVE
    if (!complete) {
        ::dlclose(library);
        return nullptr;
    }
    return table;
}

const Functions* Libcrypto() {
    static std::once_flag once;
    static const Functions* table = nullptr;
    // Released, not owned: other threads may still be in a cipher while the process exits.
    std::call_once(once, [] { table = Load(kSoname).release(); });
    return table;
}

void SecureWipe(void* data, std::size_t size) {
    if (data && size) ::explicit_bzero(data, size);
}

} // namespace vyk::crypto
