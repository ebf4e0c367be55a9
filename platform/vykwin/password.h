// Salted password hashes for the query product's sign-on (the settings keep only a verifier), and the
// sealed copy of a password that a user chose to keep for later sign-ons.
//
// Part of the query product stand-in. PBKDF2 with HMAC-SHA-256 (libcrypto, bound when a password is
// first hashed or checked); the stored form is "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". A kept password is sealed with AES-256-GCM
// (libcrypto) under a random key in a file that only its owner may read, and bound to the text it
// was sealed for (server and user), so the settings file never holds it in the clear and a seal
// copied to another server's entry does not open. Pure functions apart from the salt, the nonce and
// the key file; safe on any thread and across processes (the key file is made once, atomically).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyk::vykwin {

// A new verifier for the password with a fresh random salt. Throws std::runtime_error when there is
// no random source or no libcrypto.
std::string HashPassword(const std::string& password);

// True when the password matches the verifier; false for a malformed verifier, and when libcrypto
// cannot be loaded. The comparison takes the same time whatever the first differing byte.
bool VerifyPassword(const std::string& password, const std::string& verifier);

// The password sealed for `boundTo` under the key in keyFile (made when missing); "" when it cannot be
// sealed (no randomness, the key file cannot be made or read).
std::string SealPassword(const std::string& password, const std::string& boundTo, const std::filesystem::path& keyFile);
// The password of a seal made for boundTo; nullopt for a malformed, altered or foreign seal, or
// when the key is gone.
std::optional<std::string> OpenSealedPassword(const std::string& sealed, const std::string& boundTo,
                                              const std::filesystem::path& keyFile);

// The kept passwords of the current machine folder, sealed as above under a key that never lies in
// the machine folder: in the desktop's secret store (the Secret Service, secret_store.h) when the
// session offers one, else in a key file of the user's own configuration folder (KeptSignOnKeyFile),
// named for the machine folder's place, so a copy of the folder opens nothing, here or elsewhere.
// Opening tries the secret store, then the key file. "" / nullopt as above.
std::string SealKeptPassword(const std::string& password, const std::string& boundTo);
std::optional<std::string> OpenKeptPassword(const std::string& sealed, const std::string& boundTo);
// $XDG_CONFIG_HOME (else ~/.config) / vyk/signon-keys/<id of the machine folder>.key.
std::filesystem::path KeptSignOnKeyFile();

// SHA-256 of the bytes as 64 lower-case hex digits; "" when libcrypto cannot be loaded.
std::string Sha256Hex(const std::string& bytes);

} // namespace vyk::vykwin
