// libcrypto bound on first use: not loaded before, one table for every thread, failures as nullptr.
#include "platform/win32/crypto.h"

#include <link.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool LibcryptoIsLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libcrypto.so")) *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// First in the file: run alone (as ctest runs each test) or first in the whole program, nothing has
// asked for libcrypto yet.
TEST(Libcrypto, LoadedOnlyByTheFirstCallAndOnceForAllThreads) {
    ASSERT_FALSE(LibcryptoIsLoaded()) << "something linked libcrypto, or loaded it before it was needed";
    std::vector<const vyk::crypto::Functions*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = vyk::crypto::Libcrypto(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* table : seen) EXPECT_EQ(table, seen[0]);
    EXPECT_TRUE(LibcryptoIsLoaded());
    EXPECT_EQ(vyk::crypto::Libcrypto(), seen[0]);
}

TEST(Libcrypto, EntriesCallTheNamedFunctions) {
    const vyk::crypto::Functions* lib = vyk::crypto::Libcrypto();
    ASSERT_NE(lib, nullptr);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(lib->EVP_Digest("abc", 3, out, &length, lib->EVP_sha256(), nullptr), 1);
    static const char* hex = "0123456789abcdef";
    std::string digest;
    for (unsigned int i = 0; i < length; ++i) {
        digest += hex[out[i] >> 4];
        digest += hex[out[i] & 15];
    }
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    std::array<unsigned char, 32> a{}, b{};
    ASSERT_EQ(lib->RAND_bytes(a.data(), static_cast<int>(a.size())), 1);
    ASSERT_EQ(lib->RAND_bytes(b.data(), static_cast<int>(b.size())), 1);
    EXPECT_NE(a, b);
}

TEST(Libcrypto, LoadAnswersNullptrForAMissingLibraryOrMissingFunctions) {
    // No such file; and a library that is there (the platform links it) but has none of the functions.
    for (const char* name : {"libcrypto.so.0-not-installed", "libsqlite3.so.0"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vyk::crypto::Load(name), nullptr);
    }
}

TEST(Libcrypto, SecureWipeClearsTheBytes) {
    std::array<std::uint8_t, 24> secret{};
    secret.fill(0xA5);
    vyk::crypto::SecureWipe(secret.data(), secret.size());
    EXPECT_EQ(secret, (std::array<std::uint8_t, 24>{}));
    vyk::crypto::SecureWipe(nullptr, 0);
}

} // namespace
