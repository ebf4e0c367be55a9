// The desktop's secret store: the Secret Service of the user's session, reached through libsecret.
//
// Part of the query product stand-in (kept sign-ons, password.h). libsecret is loaded on the first
// use, and only when there is a session bus to ask ($DBUS_SESSION_BUS_ADDRESS unless it is
// "disabled:", else the bus of the user's logged-in session, which a run that cron starts finds
// too), so a process that keeps no secret, or runs where no session is, never loads it. Secrets are
// text under one attribute, the id given. Calls block until the service answers; one thread at a
// time.
#pragma once

#include <optional>
#include <string>

namespace vyk::vykwin {

// True when the session has a bus and libsecret is there to ask it.
bool SecretStoreOffered();
// The secret kept under the id, or nullopt (none kept, or the store cannot be asked).
std::optional<std::string> LookUpSecret(const std::string& id);
// Keeps the secret under the id (replacing one kept before), labelled for the person who looks
// at the store; false when the store refused.
bool StoreSecret(const std::string& id, const std::string& label, const std::string& secret);

} // namespace vyk::vykwin
