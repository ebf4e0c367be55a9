// The profile store behind KVCCSMGR's profile functions: one SQLite file in the machine folder.
//
// Table `profile(scope, section, key, kind, number, text)`; sections and keys are compared with
// NOCASE (ASCII). Each call opens the database of the current machine folder (so a test's fresh
// $VYK_HOME is seen at once), runs one statement in its own transaction with a busy timeout, and
// closes it. Safe across threads and processes; failures are reported as false / nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vyk::kvccsmgr {

struct ProfileValue {
    bool isNumber = false;
    std::uint32_t number = 0;
    std::string text;
};

std::optional<ProfileValue> ReadProfileValue(const std::string& scope, const std::string& section,
                                             const std::string& key);
bool WriteProfileValue(const std::string& scope, const std::string& section, const std::string& key,
                       const ProfileValue& value);
bool DeleteProfileValue(const std::string& scope, const std::string& section, const std::string& key);

} // namespace vyk::kvccsmgr
