// Salted password hashes for the query product's sign-on: the settings keep only a verifier.
//
// Part of the query product stand-in. PBKDF2 with HMAC-SHA-256; the stored form is
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Pure functions apart from the salt,
// which comes from /dev/urandom; safe on any thread.
#pragma once

#include <string>

namespace vyk::vykwin {

// A new verifier for the password with a fresh random salt.
std::string HashPassword(const std::string& password);

// True when the password matches the verifier; false for a malformed verifier. The comparison
// takes the same time whatever the first differing byte.
bool VerifyPassword(const std::string& password, const std::string& verifier);

// SHA-256 of the bytes as 64 lower-case hex digits (exposed for tests of the hash itself).
std::string Sha256Hex(const std::string& bytes);

} // namespace vyk::vykwin
