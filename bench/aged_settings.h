// A machine folder's settings as a long-used installation has them, for the benchmarks that time
// the program against its age: a report tree of many favourites in folders, and a run history of
// many entries, written in the current machine folder as the program writes them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbench {

// `folders` folders of `perFolder` report favourites each, listed after the favourites the tree's
// root already lists, under keys no favourite holds yet (the program draws its keys at random, so
// a numbered one may be taken). Returns false when a write fails.
inline bool AddFavouriteTree(vykbv::Globals& g, int folders, int perFolder) {
    std::vector<std::string> top = vykbv::ReadChildList(g, "FAV");
    int next = 1;
    const auto freeKey = [&] {
        std::string key;
        do key = "*??" + std::to_string(next++);
        while (vykbv::RegKeyExists(g, HKEY_CURRENT_USER, vykbv::FavoriteKeyPath(g, key)));
        return key;
    };
    bool ok = true;
    for (int f = 0; f < folders; ++f) {
        const std::string folder = freeKey();
        top.push_back(folder);
        std::vector<std::string> children;
        vyk::registry::WriteGroup group;
        for (int r = 0; r < perFolder; ++r) {
            const std::string key = freeKey();
            children.push_back(key);
            const std::string path = vykbv::FavoriteKeyPath(g, key);
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", "Report " + key) && ok;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", "Excel") && ok;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Server", "SAMPLE") && ok;
        }
        const std::string path = vykbv::FavoriteKeyPath(g, folder);
        ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", "Folder " + folder) && ok;
        ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", "Stack") && ok;
        ok = vykbv::RewriteChildList(g, folder, children) && ok;
        ok = group.End() == ERROR_SUCCESS && ok;
    }
    return vykbv::RewriteChildList(g, "FAV", top) && ok;
}

// `entries` run history entries, one every five minutes up to a day ago, as older copies wrote
// them (Date the same moment as the key), each naming an output file that no longer exists.
inline bool AddRunHistory(vykbv::Globals& g, int entries) {
    const std::time_t last = std::time(nullptr) - 24 * 3600;
    bool ok = true;
    constexpr int kPerGroup = 1000;
    for (int first = 0; first < entries; first += kPerGroup) {
        vyk::registry::WriteGroup group;
        for (int i = first; i < entries && i < first + kPerGroup; ++i) {
            const std::time_t when = last - static_cast<std::time_t>(entries - 1 - i) * 300;
            std::tm local{};
            localtime_r(&when, &local);
            char key[16], date[24];
            std::strftime(key, sizeof key, "%Y%m%d%H%M%S", &local);
            std::strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", &local);
            const std::string path = g.SettingsRoot + "ReportsRun\\" + key;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Date", date) && ok;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "ReportName", "Report " + std::to_string(i % 500)) &&
                 ok;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Application", "NotePad") && ok;
            ok = vykbv::SaveRegValueText(g, HKEY_CURRENT_USER, path, "Location",
                                         "/tmp/vyk-gone/report" + std::to_string(i % 500) + ".txt") &&
                 ok;
        }
        ok = group.End() == ERROR_SUCCESS && ok;
    }
    return ok;
}

} // namespace vykbench
