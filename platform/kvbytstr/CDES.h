// CDES: the DES cipher as the protocol's encrypted security mechanisms use it, over a CByteStream.
//
// Stands in for the maker's kvbytstr cipher, over libcrypto's DES (EVP, from its legacy provider,
// loaded into a library context of this library's own so the rest of the process keeps its default
// set of algorithms). State (key, vector, options) is in the object; an object is used by one thread
// at a time; the shared library context is made once and safe across threads. Callers set both options to 1: cipher block
// chaining with the caller's 8-byte initialization vector, and PKCS #5 filling of the last block
// (1 to 8 bytes, each holding the count), which Decrypt checks and removes. Option 0 gives the bare
// electronic code book and no filling (the length must then be a multiple of 8).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/kvbytstr/CByteStream.h"

class CDES {
public:
    CDES();
    ~CDES();
    CDES(const CDES&) = delete;
    CDES& operator=(const CDES&) = delete;

    // 1: cipher block chaining; 0: each block on its own.
    int m_nChaining = 0;
    // 1: PKCS #5 filling of the last block; 0: none.
    int m_nPadding = 0;

    // The 8-byte key (parity bits ignored) and initialization vector; fewer than 8 bytes fail.
    BOOL SetKey(const BYTE* pKey, DWORD dwLength);
    BOOL SetInitializationVector(const BYTE* pVector, DWORD dwLength);

    // Encrypt or decrypt the whole stream in place; the cursor goes back to 0. FALSE without a key,
    // for a length the options do not allow, or (Decrypt) for a bad filling; the stream is then
    // unchanged.
    BOOL Encrypt(CByteStream& stream);
    BOOL Decrypt(CByteStream& stream);

    // One 8-byte block with the current key, in place (unchanged without a key).
    void EncryptBlock(BYTE block[8]) const;
    void DecryptBlock(BYTE block[8]) const;

private:
    // The cipher over the bytes (a multiple of 8) in place; false when libcrypto fails.
    bool Crypt(BYTE* data, std::size_t size, bool decrypt, bool chained) const;

    std::array<BYTE, 8> m_key{};
    std::array<BYTE, 8> m_iv{};
    bool m_bHaveKey = false;
};
