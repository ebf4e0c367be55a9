// CDES: the DES cipher as the protocol's encrypted security mechanisms use it, over a CByteStream.
//
// Stands in for the maker's kvbytstr cipher. State (key schedule, vector, options) is in the
// object; an object is used by one thread at a time. Callers set both options to 1: cipher block
// chaining with the caller's 8-byte initialization vector, and PKCS #5 filling of the last block
// (1 to 8 bytes, each holding the count), which Decrypt checks and removes. Option 0 gives the bare
// electronic code book and no filling (the length must then be a multiple of 8).
#pragma once

#include <array>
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

    // One 8-byte block with the current key, in place.
    void EncryptBlock(BYTE block[8]) const;
    void DecryptBlock(BYTE block[8]) const;

private:
    void Crypt(BYTE block[8], bool decrypt) const;

    std::array<std::uint64_t, 16> m_subkeys{};
    std::array<BYTE, 8> m_iv{};
    bool m_bHaveKey = false;
};
