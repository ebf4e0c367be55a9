// PBKDF2-HMAC-SHA-256 password verifiers for the query product's sign-on (see password.h).
#include "platform/vykwin/password.h"

#include "platform/vykwin/secret_store.h"
#include "platform/win32/crypto.h"
#include "platform/win32/machine.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vyk::vykwin {
namespace {

using Digest = std::array<std::uint8_t, 32>;

// PBKDF2-HMAC-SHA-256 with one output block, all a 32-byte verifier needs; false when libcrypto
// cannot be had, which refuses the sign-on rather than letting anyone in.
bool Pbkdf2(const std::string& password, const std::vector<std::uint8_t>& salt, unsigned iterations, Digest& out) {
    // A null pointer here means libcrypto could not be loaded, so the result is false and the
    // digest stays unset. Callers must check the result before using it.
    const crypto::Functions* lib = crypto::Libcrypto();
    return lib && lib->PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                         static_cast<int>(salt.size()), static_cast<int>(iterations),
                                         lib->EVP_sha256(), static_cast<int>(out.size()), out.data()) == 1;
}

// High four bits first, two lower-case digits a byte: 0x3C gives 3 and then 12, so "3c". Unhex
// reads the same order back.
std::string Hex(const std::uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Decodes pairs of digits in either case, "3c" becoming 3 * 16 + 12 = 60. An odd length or a
// foreign character is refused, and in the second case out may already hold the bytes before it.
// Empty text succeeds with no bytes, so callers that need a certain length check it themselves.
bool Unhex(const std::string& hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2) return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// The count is written into each new verifier and read back from there, so changing it affects new
// hashes while stored ones still verify.
constexpr unsigned kIterations = 10000;

// The sizes, in bytes, of an AES-256 key, a GCM nonce and a full GCM tag. SplitSeal refuses seals
// whose nonce or tag has another size, so changing these makes stored seals unreadable.
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
const std::string kSealPrefix = "aes-256-gcm$";

// True only when a full 32 bytes were read. On false the key may be partly filled and must not be
// used.
bool ReadKey(const std::filesystem::path& keyFile, std::array<std::uint8_t, kKeySize>& key) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a link
    // in the key's place is not followed.
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    size_t got = 0;
    // A read may return fewer bytes than asked for or be interrupted by a signal, so it is
    // repeated from where it stopped. End of file or an error ends the loop, and the size check
    // below then rejects a short key.
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == key.size();
}

// The machine folder's sealing key: read, or made whole under a temporary name and linked into
// place, so two processes that make it at once end up with one key.
bool SealingKey(const crypto::Functions& lib, const std::filesystem::path& keyFile,
                std::array<std::uint8_t, kKeySize>& key) {
    if (ReadKey(keyFile, key)) return true;
    std::array<std::uint8_t, kKeySize> fresh{};
    if (lib.RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
    const std::filesystem::path temp = keyFile.string() + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The whole key must be on disk before the link gives it its final name, or another process
    // could read a partial key there.
    const bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // This copy is no longer needed: the key to use is read back from the file below.
    crypto::SecureWipe(fresh.data(), fresh.size());
    if (written) ::link(temp.c_str(), keyFile.c_str()); // fails harmlessly when another process won
    ::unlink(temp.c_str());
    // Read back rather than taken from the fresh bytes, because link does not replace an existing
    // file: if another process was first, its key is the one in force.
    return ReadKey(keyFile, key);
}

// The deleter carries the library table because the free function is reached through that run-time
// binding. unique_ptr does not call it for a null context.
struct CipherFree {
    const crypto::Functions* lib;
    void operator()(EVP_CIPHER_CTX* c) const { lib->EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

using Key = std::array<std::uint8_t, kKeySize>;

// Encrypts the password and authenticates boundTo with it without storing boundTo in the seal. The
// key is wiped on success and on failure, so a caller must fetch it again for another seal.
std::string SealWith(const crypto::Functions& lib, Key& key, const std::string& password, const std::string& boundTo) {
    // Filled with random bytes for each seal, since GCM loses its protection when a nonce repeats
    // under one key.
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::array<std::uint8_t, kTagSize> tag{};
    // GCM output is as long as its input, so the extra 16 bytes are spare. They also keep the
    // buffer pointer non-null for an empty password, as a null output pointer tells EVP that the
    // input is associated data.
    std::vector<std::uint8_t> sealed(password.size() + 16);
    int n = 0, last = 0;
    CipherContext ctx(lib.EVP_CIPHER_CTX_new(), CipherFree{&lib});
    // The order matters: key and nonce, then boundTo as associated data, then the password, and
    // the tag only after the final step. The second update overwrites n, so n ends as the
    // ciphertext length and not that of boundTo.
    const bool ok =
        ctx && lib.RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) == 1 &&
        lib.EVP_EncryptInit_ex(ctx.get(), lib.EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        lib.EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(boundTo.data()),
                              static_cast<int>(boundTo.size())) == 1 &&
        lib.EVP_EncryptUpdate(ctx.get(), sealed.data(), &n, reinterpret_cast<const unsigned char*>(password.data()),
                              static_cast<int>(password.size())) == 1 &&
        lib.EVP_EncryptFinal_ex(ctx.get(), sealed.data() + n, &last) == 1 &&
        lib.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) == 1;
    crypto::SecureWipe(key.data(), key.size());
    if (!ok) return {};
    // For a 5-character password the parts after the prefix are 24, 10 and 32 hex digits,
    // separated by "$".
    return kSealPrefix + Hex(nonce.data(), nonce.size()) + "$" + Hex(sealed.data(), static_cast<size_t>(n + last)) +
           "$" + Hex(tag.data(), tag.size());
}

// The parts of a seal; false for a malformed one.
bool SplitSeal(const std::string& sealed, std::vector<std::uint8_t>& nonce, std::vector<std::uint8_t>& text,
               std::vector<std::uint8_t>& tag) {
    if (sealed.compare(0, kSealPrefix.size(), kSealPrefix) != 0) return false;
    const size_t a = kSealPrefix.size();
    const size_t b = sealed.find('$', a);
    // Without the test for npos, b + 1 would wrap to 0 and the search would start again at the
    // front of the text.
    const size_t c = b == std::string::npos ? b : sealed.find('$', b + 1);
    if (c == std::string::npos) return false;
    // A further "$" would land in the tag part, where Unhex refuses it.
    return Unhex(sealed.substr(a, b - a), nonce) && Unhex(sealed.substr(b + 1, c - b - 1), text) &&
           Unhex(sealed.substr(c + 1), tag) && nonce.size() == kNonceSize && tag.size() == kTagSize;
}

// Reverses SealWith, and likewise wipes the key on each path. A different boundTo, key, nonce,
// ciphertext or tag makes the final step fail.
std::optional<std::string> OpenWith(const crypto::Functions& lib, Key& key, const std::string& sealed,
                                    const std::string& boundTo) {
    std::vector<std::uint8_t> nonce, text, tag;
    if (!SplitSeal(sealed, nonce, text, tag)) {
        crypto::SecureWipe(key.data(), key.size());
        return std::nullopt;
    }
    std::string plain(text.size() + 16, '\0');
    int n = 0, last = 0;
    CipherContext ctx(lib.EVP_CIPHER_CTX_new(), CipherFree{&lib});
    // Decryption writes its output before the tag is checked. The tag must be set before the final
    // call, which does the check, and the text counts as genuine only if that call succeeds.
    const bool ok =
        ctx && lib.EVP_DecryptInit_ex(ctx.get(), lib.EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        lib.EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(boundTo.data()),
                              static_cast<int>(boundTo.size())) == 1 &&
        lib.EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, text.data(),
                              static_cast<int>(text.size())) == 1 &&
        lib.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) == 1 &&
        lib.EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &last) == 1;
    crypto::SecureWipe(key.data(), key.size());
    if (!ok) {
        // The buffer may hold decrypted but unauthenticated text, so it is cleared and not
        // returned.
        crypto::SecureWipe(plain.data(), plain.size());
        return std::nullopt;
    }
    // Cuts off the spare 16 bytes, leaving the password's own length.
    plain.resize(static_cast<size_t>(n + last));
    return plain;
}

} // namespace

// Makes the key file when it is missing, which opening does not do.
std::string SealPassword(const std::string& password, const std::string& boundTo, const std::filesystem::path& keyFile) {
    const crypto::Functions* lib = crypto::Libcrypto();
    Key key{};
    if (!lib || !SealingKey(*lib, keyFile, key)) return {};
    return SealWith(*lib, key, password, boundTo);
}

std::optional<std::string> OpenSealedPassword(const std::string& sealed, const std::string& boundTo,
                                              const std::filesystem::path& keyFile) {
    std::vector<std::uint8_t> nonce, text, tag;
    // A malformed seal is turned away before the key file is touched. OpenWith splits the seal
    // again for its own use.
    if (!SplitSeal(sealed, nonce, text, tag)) return std::nullopt;
    const crypto::Functions* lib = crypto::Libcrypto();
    Key key{};
    if (!lib || !ReadKey(keyFile, key)) return std::nullopt;
    return OpenWith(*lib, key, sealed, boundTo);
}

namespace {

// The path is made canonical first, so that different spellings of it or links to it give one id.
// A folder moved elsewhere gets another id, and its earlier key is no longer found under it.
std::string MachineFolderId() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(vyk::machine::Folder(), ec);
    return Sha256Hex(folder.string()).substr(0, 32);
}

// The secret store's key of this machine folder, made there when `make` and none is kept yet.
bool SecretStoreKey(const crypto::Functions& lib, bool make, Key& key) {
    if (!SecretStoreOffered()) return false;
    const std::string id = MachineFolderId();
    std::vector<std::uint8_t> bytes;
    // Accepts a stored secret only if it decodes to exactly 32 bytes, that is 64 hex digits. The
    // text and the decoded bytes are wiped whether or not it is accepted.
    auto take = [&](std::optional<std::string> hex) {
        const bool ok = hex && Unhex(*hex, bytes) && bytes.size() == key.size();
        if (ok) std::copy(bytes.begin(), bytes.end(), key.begin());
        if (hex) crypto::SecureWipe(hex->data(), hex->size());
        crypto::SecureWipe(bytes.data(), bytes.size());
        return ok;
    };
    if (take(LookUpSecret(id))) return true;
    // Opening passes make as false: a new key could not open an existing seal, so none is created
    // for it.
    if (!make) return false;
    Key fresh{};
    if (lib.RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
    std::string hex = Hex(fresh.data(), fresh.size());
    crypto::SecureWipe(fresh.data(), fresh.size());
    const std::string label = "Vyk kept sign-ons of " + vyk::machine::Folder().string();
    const bool stored = StoreSecret(id, label, hex);
    crypto::SecureWipe(hex.data(), hex.size());
    // Read back, so two processes that made a key at once both use the one the store kept.
    return stored && take(LookUpSecret(id));
}

// Climbs to the nearest folder that exists, then makes the missing ones downward, each open to its
// owner alone. EEXIST counts as success because another process may have made the folder after the
// check.
bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (!MakePrivateFolders(folder.parent_path())) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::filesystem::path KeptSignOnKeyFile() {
    std::filesystem::path base;
    // A relative value is ignored, as the XDG base directory rules ask.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty, the home folder comes from the password database entry of the
        // effective user.
        if (!home || !*home)
            if (const struct passwd* pw = ::getpwuid(::geteuid())) home = pw->pw_dir;
        base = std::filesystem::path(home ? home : "/") / ".config";
    }
    return base / "vyk" / "signon-keys" / (MachineFolderId() + ".key");
}

std::string SealKeptPassword(const std::string& password, const std::string& boundTo) {
    const crypto::Functions* lib = crypto::Libcrypto();
    if (!lib) return {};
    Key key{};
    // When the secret store gives no key, whether not offered or failing, the key file is used
    // instead. SealWith wipes the key on either path.
    if (SecretStoreKey(*lib, true, key)) return SealWith(*lib, key, password, boundTo);
    const std::filesystem::path file = KeptSignOnKeyFile();
    if (!MakePrivateFolders(file.parent_path()) || !SealingKey(*lib, file, key)) return {};
    return SealWith(*lib, key, password, boundTo);
}

std::optional<std::string> OpenKeptPassword(const std::string& sealed, const std::string& boundTo) {
    const crypto::Functions* lib = crypto::Libcrypto();
    if (!lib) return std::nullopt;
    Key key{};
    // Having a key in the store does not prove that it made this seal, which may date from a
    // session without the store. A failed opening therefore goes on to the key file.
    if (SecretStoreKey(*lib, false, key))
        if (auto plain = OpenWith(*lib, key, sealed, boundTo)) return plain;
    return OpenSealedPassword(sealed, boundTo, KeptSignOnKeyFile());
}

std::string Sha256Hex(const std::string& bytes) {
    const crypto::Functions* lib = crypto::Libcrypto();
    Digest d{};
    unsigned int length = 0;
    if (!lib || lib->EVP_Digest(bytes.data(), bytes.size(), d.data(), &length, lib->EVP_sha256(), nullptr) != 1 ||
        length != d.size())
        return {};
    return Hex(d.data(), d.size());
}

// The result is 117 characters: the 14-character prefix, "10000", 32 hex digits of salt and 64 of
// hash, with two more "$" between them. The random salt gives equal passwords different verifiers.
std::string HashPassword(const std::string& password) {
    std::vector<std::uint8_t> salt(16);
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(salt.data()), static_cast<std::streamsize>(salt.size())))
        throw std::runtime_error("no random source for a password salt");
    Digest d{};
    if (!Pbkdf2(password, salt, kIterations, d)) throw std::runtime_error("no libcrypto to hash a password with");
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Hex(d.data(), d.size());
}

// Recomputes the hash with the salt and count held in the verifier and compares the two. Anything
// that does not parse counts as a wrong password, not as an error.
bool VerifyPassword(const std::string& password, const std::string& verifier) {
    const std::string prefix = "pbkdf2-sha256$";
    if (verifier.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t a = prefix.size();
    const size_t b = verifier.find('$', a);
    if (b == std::string::npos) return false;
    const size_t c = verifier.find('$', b + 1);
    if (c == std::string::npos) return false;
    unsigned long iterations = 0;
    try {
        iterations = std::stoul(verifier.substr(a, b - a));
    } catch (...) {
        return false;
    }
    // Zero rounds is not a valid count, and a huge one would stall the sign-on. The upper limit
    // also keeps the value within the int that Pbkdf2 passes on, and it rejects "-1", which stoul
    // turns into a very large number.
    if (iterations == 0 || iterations > 10'000'000) return false;
    std::vector<std::uint8_t> salt, expected;
    // The hash must be 32 bytes because the comparison below reads that many from it. The salt's
    // length is left free.
    if (!Unhex(verifier.substr(b + 1, c - b - 1), salt) || !Unhex(verifier.substr(c + 1), expected) ||
        expected.size() != 32)
        return false;
    Digest d{};
    if (!Pbkdf2(password, salt, static_cast<unsigned>(iterations), d)) return false;
    return crypto::Libcrypto()->CRYPTO_memcmp(d.data(), expected.data(), d.size()) == 0;
}

} // namespace vyk::vykwin
