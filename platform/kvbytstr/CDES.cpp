// CDES: DES in code book or chained mode over a stream, through libcrypto's EVP interface.
#include "platform/kvbytstr/CDES.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/win32/crypto.h"

namespace {

// DES lives in libcrypto's legacy provider. It is loaded into a context of this library's own, with
// the default provider beside it, so loading it changes nothing for other users of libcrypto.
// Without libcrypto there are no ciphers, and no key can be set.
struct Ciphers {
    const vyk::crypto::Functions* lib = vyk::crypto::Libcrypto();
    OSSL_LIB_CTX* context = nullptr;
    EVP_CIPHER* ecb = nullptr;
    EVP_CIPHER* cbc = nullptr;

    Ciphers() {
        if (!lib) return;
        context = lib->OSSL_LIB_CTX_new();
        if (!context || !lib->OSSL_PROVIDER_load(context, "legacy") || !lib->OSSL_PROVIDER_load(context, "default"))
            return;
        ecb = lib->EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
        cbc = lib->EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
    }
    // Kept for the life of the process: other threads may still be in a cipher at exit.
    Ciphers(const Ciphers&) = delete;
    Ciphers& operator=(const Ciphers&) = delete;
};

const Ciphers& TheCiphers() {
    static const Ciphers* ciphers = new Ciphers();
    return *ciphers;
}

struct ContextFree {
    const vyk::crypto::Functions* lib;
    void operator()(EVP_CIPHER_CTX* c) const { lib->EVP_CIPHER_CTX_free(c); }
};

} // namespace

CDES::CDES() = default;

CDES::~CDES() {
    // Key material does not linger in freed memory.
    vyk::crypto::SecureWipe(m_key.data(), m_key.size());
}

BOOL CDES::SetKey(const BYTE* pKey, DWORD dwLength) {
    if (pKey == nullptr || dwLength < 8) return FALSE;
    if (!TheCiphers().ecb || !TheCiphers().cbc) return FALSE;
    std::memcpy(m_key.data(), pKey, 8);
    m_bHaveKey = true;
    return TRUE;
}

BOOL CDES::SetInitializationVector(const BYTE* pVector, DWORD dwLength) {
    if (pVector == nullptr || dwLength < 8) return FALSE;
    std::memcpy(m_iv.data(), pVector, 8);
    return TRUE;
}

bool CDES::Crypt(BYTE* data, std::size_t size, bool decrypt, bool chained) const {
    if (!m_bHaveKey || size % 8 != 0 || size > static_cast<std::size_t>(INT32_MAX)) return false;
    if (size == 0) return true;
    const Ciphers& ciphers = TheCiphers();
    const vyk::crypto::Functions* lib = ciphers.lib;
    if (!lib) return false;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(lib->EVP_CIPHER_CTX_new(), ContextFree{lib});
    if (!ctx) return false;
    // The filling is this class's own (checked before the stream changes), so EVP adds none.
    if (!lib->EVP_CipherInit_ex2(ctx.get(), chained ? ciphers.cbc : ciphers.ecb, m_key.data(),
                                 chained ? m_iv.data() : nullptr, decrypt ? 0 : 1, nullptr) ||
        !lib->EVP_CIPHER_CTX_set_padding(ctx.get(), 0))
        return false;
    std::vector<BYTE> out(size + 8);
    int written = 0, last = 0;
    if (!lib->EVP_CipherUpdate(ctx.get(), out.data(), &written, data, static_cast<int>(size)) ||
        !lib->EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) ||
        static_cast<std::size_t>(written + last) != size) {
        vyk::crypto::SecureWipe(out.data(), out.size());
        return false;
    }
    std::memcpy(data, out.data(), size);
    vyk::crypto::SecureWipe(out.data(), out.size());
    return true;
}

void CDES::EncryptBlock(BYTE block[8]) const { Crypt(block, 8, false, false); }
void CDES::DecryptBlock(BYTE block[8]) const { Crypt(block, 8, true, false); }

BOOL CDES::Encrypt(CByteStream& stream) {
    if (!m_bHaveKey) return FALSE;
    const DWORD length = stream.GetLength();
    if (m_nPadding != 1 && length % 8 != 0) return FALSE;
    const DWORD fill = m_nPadding == 1 ? 8 - length % 8 : 0;
    if (length > 0xFFFFFFFFu - fill) return FALSE;
    std::vector<BYTE> data(std::size_t{length} + fill, static_cast<BYTE>(fill));
    if (length) stream.CopyTo(0, data.data(), length);
    if (!Crypt(data.data(), data.size(), false, m_nChaining == 1)) return FALSE;
    stream.Empty();
    stream.CopyFrom(0, data.data(), static_cast<DWORD>(data.size()));
    return TRUE;
}

BOOL CDES::Decrypt(CByteStream& stream) {
    if (!m_bHaveKey) return FALSE;
    const DWORD length = stream.GetLength();
    if (length % 8 != 0 || (m_nPadding == 1 && length == 0)) return FALSE;
    std::vector<BYTE> data(length);
    if (length) stream.CopyTo(0, data.data(), length);
    if (!Crypt(data.data(), data.size(), true, m_nChaining == 1)) return FALSE;
    DWORD keep = length;
    if (m_nPadding == 1) {
        const BYTE fill = data[length - 1];
        if (fill < 1 || fill > 8) return FALSE;
        for (DWORD i = length - fill; i < length; ++i)
            if (data[i] != fill) return FALSE;
        keep = length - fill;
    }
    stream.Empty();
    if (keep) stream.CopyFrom(0, data.data(), keep);
    return TRUE;
}
