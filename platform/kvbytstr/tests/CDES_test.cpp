// Tests of CDES against the published DES test vectors, and its chained and filled stream modes.
#include "platform/kvbytstr/CDES.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CByteStream Hex(const char* text) {
    CByteStream s;
    EXPECT_TRUE(s.CopyFromHex(0, std::string_view(text)));
    return s;
}

std::string ToHex(const CByteStream& s) {
    std::string out;
    s.CopyToHex(0, out, 0);
    return out;
}

struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Single-block known answers: the classic worked example and entries of the NBS validation tables
// (variable plaintext, variable key, and the substitution-table set).
const BlockVector kBlockVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
};

TEST(CDES, PublishedBlockVectorsEncryptAndDecrypt) {
    for (const auto& v : kBlockVectors) {
        SCOPED_TRACE(v.key);
        CDES des;
        CByteStream key = Hex(v.key);
        ASSERT_TRUE(des.SetKey(key.GetData(), 8));
        CByteStream block = Hex(v.plain);
        BYTE b[8];
        block.CopyTo(0, b, 8);
        des.EncryptBlock(b);
        CByteStream got;
        got.CopyFrom(0, b, 8);
        EXPECT_EQ(ToHex(got), v.cipher);
        des.DecryptBlock(b);
        got.CopyFrom(0, b, 8);
        EXPECT_EQ(ToHex(got), v.plain);
    }
}

// The federal modes-of-operation example: "Now is the time for all " under key 0123456789ABCDEF.
constexpr const char* kModesKey = "0123456789ABCDEF";
constexpr const char* kModesIV = "1234567890ABCDEF";
constexpr const char* kModesPlain = "4E6F77206973207468652074696D6520666F7220616C6C20";

TEST(CDES, PublishedCodeBookAndChainedExamples) {
    struct Case {
        int chaining;
        const char* cipher;
    } cases[] = {
        {0, "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
        {1, "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chaining);
        CDES des;
        des.m_nChaining = c.chaining;
        CByteStream key = Hex(kModesKey), iv = Hex(kModesIV);
        ASSERT_TRUE(des.SetKey(key.GetData(), 8));
        ASSERT_TRUE(des.SetInitializationVector(iv.GetData(), 8));
        CByteStream data = Hex(kModesPlain);
        ASSERT_TRUE(des.Encrypt(data));
        EXPECT_EQ(ToHex(data), c.cipher);
        ASSERT_TRUE(des.Decrypt(data));
        EXPECT_EQ(ToHex(data), kModesPlain);
    }
}

TEST(CDES, FilledChainedModeRoundTripsEveryLength) {
    CDES enc, dec;
    for (CDES* d : {&enc, &dec}) {
        d->m_nChaining = 1;
        d->m_nPadding = 1;
        CByteStream key = Hex(kModesKey), iv = Hex(kModesIV);
        ASSERT_TRUE(d->SetKey(key.GetData(), 8));
        ASSERT_TRUE(d->SetInitializationVector(iv.GetData(), 8));
    }
    for (DWORD n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u}) {
        SCOPED_TRACE(n);
        CByteStream plain;
        for (DWORD i = 0; i < n; ++i) plain.SetByte(i, static_cast<BYTE>(i * 37 + 1));
        CByteStream data(plain);
        ASSERT_TRUE(enc.Encrypt(data));
        EXPECT_EQ(data.GetLength(), (n / 8 + 1) * 8);  // always at least one filling byte
        ASSERT_TRUE(dec.Decrypt(data));
        EXPECT_TRUE(data == plain);
    }
    // The known example with filling: the three blocks, then a whole block of 08 bytes.
    CByteStream data = Hex(kModesPlain);
    ASSERT_TRUE(enc.Encrypt(data));
    std::string hex = ToHex(data);
    EXPECT_EQ(hex.substr(0, 48), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");
    EXPECT_EQ(hex.size(), 64u);
}

TEST(CDES, RejectsWhatItCannotProcess) {
    CDES des;
    CByteStream data = Hex("0011223344556677");
    EXPECT_FALSE(des.Encrypt(data));  // no key yet
    const BYTE shortKey[4] = {1, 2, 3, 4};
    EXPECT_FALSE(des.SetKey(shortKey, 4));
    CByteStream key = Hex(kModesKey);
    ASSERT_TRUE(des.SetKey(key.GetData(), 8));
    CByteStream odd = Hex("001122");
    EXPECT_FALSE(des.Encrypt(odd));  // no filling: whole blocks only
    EXPECT_EQ(ToHex(odd), "001122");

    des.m_nChaining = 1;
    des.m_nPadding = 1;
    CByteStream iv = Hex(kModesIV);
    des.SetInitializationVector(iv.GetData(), 8);
    // A block whose plain text ends in 0x00 is not a valid filling.
    des.m_nPadding = 0;
    CByteStream notFilled = Hex("0011223344556600");
    ASSERT_TRUE(des.Encrypt(notFilled));
    const CByteStream cipher(notFilled);
    des.m_nPadding = 1;
    EXPECT_FALSE(des.Decrypt(notFilled));
    EXPECT_TRUE(notFilled == cipher);
    CByteStream partial = Hex("00112233445566");
    EXPECT_FALSE(des.Decrypt(partial));
    EXPECT_EQ(partial.GetLength(), 7u);
}

} // namespace
