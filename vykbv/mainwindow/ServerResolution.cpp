// Server resolution: the server of a favourite or local query report, the user's mapping of a
// stored name that the server list no longer has, and the rewrite of the favourites that named it.
#include "vykbv/mainwindow/ServerResolution.h"

#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

int ExactServerIndex(const Globals& g, const std::string& name) {
    for (std::size_t i = 1; i < g.ServerList.size(); ++i)
        if (g.ServerList[i].sServer == name) return static_cast<int>(i);
    return 0;
}

// The mapping that needs nobody: through the table's pairs, then by the listed name in any case,
// taking the list's spelling.
bool MapServerNameWithoutAsking(Globals& g, std::string& serverName,
                                std::vector<std::pair<std::string, std::string>>* mappingTable = nullptr) {
    std::string name = serverName;
    if (mappingTable)
        for (const auto& [oldName, newName] : *mappingTable)
            if (text::EqualsNoCase(oldName, name)) {
                name = newName;
                break;
            }
    for (std::size_t i = 1; i < g.ServerList.size(); ++i)
        if (text::EqualsNoCase(g.ServerList[i].sServer, name)) {
            serverName = g.ServerList[i].sServer;
            return true;
        }
    return false;
}

} // namespace

bool bServerExists(Globals& g, std::string& sTag, int& iServerIndex, std::string& sServer, std::string& sPath,
                   bool& bPromptUser, bool& bIgnoreRegServer) {
    std::string name;
    bool isLocal = false, isStatic = false, localRead = false;
    std::string localServer;
    if (sPath.empty() && !sServer.empty()) {
        name = sServer;
    } else {
        std::string errorText;
        localRead = LoadLocalQuery(g, localServer, sTag, errorText, sPath, isLocal, bPromptUser);
        if (localRead) {
            name = localServer;
            // Only the SQL read of the file tells whether the query is static (bound to its server).
            std::string sql, sqlError;
            ReadLocalQueryFile(g, sql, sPath, sqlError, 1, isStatic);
            if (!bIgnoreRegServer && !isStatic) {
                // The favourite's own server wins over the one the file was saved for.
                const std::string stored =
                    text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, sTag), "Server"));
                if (!stored.empty() && stored != name) name = stored;
            }
        } else if (isLocal) {
            // A file that is there but cannot be read was only handed back as a text: it is logged
            // (no box on this path), so the report does not fail without a trace.
            if (!errorText.empty() && FileExists(sPath)) {
                vyk::com::Variant none;
                bool noBox = true;
                std::string header;
                ShowErrorMessage(g, none, errorText, noBox, true, header, 0, false, false);
            }
            return false;
        } else {
            name = GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, sTag), "Server");
        }
    }
    g.sCurrentServerName = name;

    g.iCurrentServerIndex = ExactServerIndex(g, name);
    if (g.iCurrentServerIndex > 0) {
        iServerIndex = g.iCurrentServerIndex;
        sServer = name;
        return true;
    }

    if (localRead && isStatic) {
        // A static query is bound to its file's server: it cannot be mapped to another one here.
        std::string message = InsertStrings({localServer, sPath}, LoadResString(41090));
        vyk::com::Variant none;
        bool noBox = false;
        std::string header;
        ShowErrorMessage(g, none, message, noBox, false, header, 0, false, false);
        return false;
    }

    const std::string oldName = name;
    sServer = name;
    // A name that differs from a listed one only in case is no unknown server: it takes the list's
    // spelling without asking (the exact lookup alone would leave the index 0).
    bool mapped = false;
    std::string caseOnly = name;
    if (MapServerNameWithoutAsking(g, caseOnly)) {
        name = caseOnly;
        mapped = true;
    } else if (bPromptUser && !g.bUnattended) {
        mapped = MapServerName(g, name, nullptr);
    } else {
        // Nobody may choose here (a stack member, an unattended run): report it, in an unattended
        // run to the log only, and leave the store alone.
        std::string message = InsertStrings({name}, LoadResString(1270));
        vyk::com::Variant none;
        bool noBox = g.bUnattended;
        std::string header;
        ShowErrorMessage(g, none, message, noBox, g.bUnattended, header, 0, false, false);
        return false;
    }
    if (!mapped) return false;
    if (name != oldName) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, sTag), "Server", name);
        RenameServerInFavorites(g, oldName, name);
    }
    sServer = name;
    g.sCurrentServerName = name;
    g.iCurrentServerIndex = ExactServerIndex(g, name);
    iServerIndex = g.iCurrentServerIndex;
    return g.iCurrentServerIndex > 0;
}

bool MapServerName(Globals& g, std::string& serverName, std::vector<std::pair<std::string, std::string>>* mappingTable) {
    if (MapServerNameWithoutAsking(g, serverName, mappingTable)) return true;
    HourglassOff(g);
    MsgBox(InsertStrings({serverName}, LoadResString(1270)), vbCritical | g.MsgBoxRtlFlags, g.AppTitle);
    std::string local;
    std::string& carried = g.MainWindow ? MainForm(g)->sServerName : local;
    carried = serverName;
    {
        frmServer chooser(g, carried);
        chooser.Show(vbModal, MainForm(g));
    }
    if (carried.empty()) return false;
    if (mappingTable) mappingTable->emplace_back(serverName, carried);
    serverName = carried;
    return true;
}

void RenameServerInFavorites(Globals& g, const std::string& sOldName, const std::string& sNewName) {
    const std::string root = g.SettingsRoot + "Favorites";
    if (!EnumUserRegSubKeys(g, root, "")) return;
    const std::string oldUpper = text::UCase(sOldName);
    for (const RegEnumRow& row : g.RegEnumArray) {
        if (row[1].empty()) continue;
        const std::string path = FavoriteKeyPath(g, row[1]);
        if (text::UCase(GetRegValue(g, HKEY_CURRENT_USER, path, "Server")) == oldUpper)
            SaveRegValueText(g, HKEY_CURRENT_USER, path, "Server", sNewName);
    }
    g.RegEnumArray.assign(1, RegEnumRow{});
}

} // namespace vykbv
