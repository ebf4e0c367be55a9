// libcrypto bound at run time, on the first call that needs it, so a process that never encrypts,
// decrypts or hashes a secret does not load it: it is bound whole when loaded (thousands of symbol
// look-ups), which every start of a small program would otherwise pay.
//
// Stands in for the system's cipher and random-number services, which Windows has loaded anyway.
// The callers include OpenSSL's headers for its types and constants and call its functions through
// the table below, whose entries have exactly the headers' types. State is this process's: the table
// is made once (safe from any thread) and libcrypto stays loaded until the process ends.
#pragma once

#include <cstddef>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

namespace vyk::crypto {

// Every libcrypto function the system calls; one list, so a name and its entry cannot drift apart.
#define VYK_LIBCRYPTO_FUNCTIONS(X) \
    X(EVP_CIPHER_CTX_new)          \
    X(EVP_CIPHER_CTX_free)         \
    X(EVP_CIPHER_CTX_ctrl)         \
    X(EVP_CIPHER_CTX_set_padding)  \
    X(EVP_EncryptInit_ex)          \
    X(EVP_EncryptUpdate)           \
    X(EVP_EncryptFinal_ex)         \
    X(EVP_DecryptInit_ex)          \
    X(EVP_DecryptUpdate)           \
    X(EVP_DecryptFinal_ex)         \
    X(EVP_CipherInit_ex2)          \
    X(EVP_CipherUpdate)            \
    X(EVP_CipherFinal_ex)          \
    X(EVP_CIPHER_fetch)            \
    X(EVP_aes_256_gcm)             \
    X(EVP_Digest)                  \
    X(EVP_sha256)                  \
    X(PKCS5_PBKDF2_HMAC)           \
    X(CRYPTO_memcmp)               \
    X(OSSL_LIB_CTX_new)            \
    X(OSSL_PROVIDER_load)          \
    X(RAND_bytes)

struct Functions {
#define VYK_LIBCRYPTO_ENTRY(name) decltype(&::name) name = nullptr;
    VYK_LIBCRYPTO_FUNCTIONS(VYK_LIBCRYPTO_ENTRY)
#undef VYK_LIBCRYPTO_ENTRY
};

// The process's libcrypto, loaded by the first call. nullptr when it cannot be loaded or lacks one of
// the functions; then every later call answers nullptr too, and a caller takes the path it takes when
// a libcrypto call fails.
const Functions* Libcrypto();

// Loads the library of that name and resolves every entry. nullptr, with the library released, when it
// cannot be loaded or one entry is missing. A table returned stays valid for the life of the process
// (the library is never unloaded). Libcrypto() is this with the name the build links against.
std::unique_ptr<const Functions> Load(const char* soname);

// Overwrites a secret in a way the compiler may not drop as a dead store. Never loads libcrypto, so
// wiping a key that was never used costs nothing and works the same when libcrypto is missing.
void SecureWipe(void* data, std::size_t size);

} // namespace vyk::crypto
