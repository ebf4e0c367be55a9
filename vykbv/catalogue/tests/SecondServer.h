// Test support for the copy between servers: a second server in the query product's list, an empty
// SQLite database in the machine folder, beside the sample server.
#pragma once

#include <filesystem>
#include <string>

#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"

namespace vykbv::testing {

// Makes the sample server (when the list is empty) and adds "SECOND" with its database at `database`.
// False, with the reason in `error`, when the product's settings cannot be written.
inline bool AddSecondServer(const std::filesystem::path& database, std::string& error) {
    if (!vyk::vykwin::EnsureSampleServer(&error)) return false;
    vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
    vyk::vykwin::ServerSettings second;
    second.name = "SECOND";
    second.database = database;
    settings.PutServer(second);
    if (settings.Save()) return true;
    error = "the product's settings cannot be written";
    return false;
}

} // namespace vykbv::testing
