// The kind folders of a server node and the fill's placement against the server's placeholder.
#include "vykbv/catalogue/Catalogue.h"

#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykSpecific.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

struct Kind {
    const char* filterValue; // the UserInfo flag of the object-list filter
    const char* image;       // also the refresh type that rebuilds it
    const char* keyWord;     // empty: the public report root, keyed "*??" & the server key
    int text;
    const char* tag;
    bool objectKind;         // listed only where the server lets the product's objects be shown
};

// In the order a fill adds them.
constexpr Kind kKinds[] = {
    {"bTarvForms", "FormFolder", "Forms", 104, "", true},
    {"bPublicReports", "FolderR", "", 110, "N?", false},
    {"bForm", "VykFormFolder", "VykForm", 105, "q?", true},
    {"bProc", "ProcFolder", "Proc", 106, "q?", true},
    {"bQuery", "QueryFolder", "Query", 107, "q?", true},
    {"bTable", "TableFolder", "Table", 108, "q?", true},
};

} // namespace

std::string CatalogNodeKey(const std::string& serverKey, const std::string& keyWord) {
    return text::UCase(serverKey) + ":" + text::UCase(keyWord);
}

bool FillServerFolders(Globals& g, std::string& serverKey, forms::TreeView& tree, const std::string& refreshType,
                       const std::string& owner) {
    forms::Node* server = tree.Nodes().Find(serverKey);
    const int n = ServerIndexFromKey(serverKey);
    if (!server || n <= 0 || static_cast<std::size_t>(n) >= g.ServerList.size()) return false;
    const ServerEntry& entry = g.ServerList[static_cast<std::size_t>(n)];

    forms::Node* placeholder = nullptr;
    if (server->Children() == 1 && server->Child()->Text() == LoadResString(112)) {
        placeholder = server->Child();
        placeholder->SetText(LoadResString(111));
        server->SetSorted(false);
    }

    const std::string userInfo = g.SettingsRoot + "UserInfo";
    const bool all = refreshType.empty() || refreshType == "All";
    bool chosen[std::size(kKinds)] = {};
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& k = kKinds[i];
        if (k.objectKind && !entry.iLimit53) continue;
        chosen[i] = all ? VariantToBool(GetRegValue(g, HKEY_CURRENT_USER, userInfo, k.filterValue))
                        : refreshType == k.image;
    }
    if (entry.sCatalogServer.empty() && entry.bOdbcServer) {
        // An ODBC server without a catalogue server has tables and nothing else.
        for (std::size_t i = 0; i < std::size(kKinds); ++i) chosen[i] = std::string(kKinds[i].image) == "TableFolder";
    }

    FrmSelectQry* window = g.MainWindow;
    if (window) window->ChangeMenuDisableEnable(false);
    forms::Node* last = nullptr;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& k = kKinds[i];
        if (!chosen[i] || !owner.empty()) continue;
        if (std::string(k.image) == "TableFolder" && !entry.bLimit45Restricted) continue;
        const std::string key = *k.keyWord ? CatalogNodeKey(serverKey, k.keyWord) : "*??" + text::UCase(serverKey);
        if (tree.Nodes().Exists(key)) continue;
        forms::Node& folder = placeholder
                                  ? tree.Nodes().Add(placeholder->Key(), tvwPrevious, key, LoadResString(k.text), k.image)
                                  : tree.Nodes().Add(server, tvwChild, key, LoadResString(k.text), k.image);
        folder.SetTag(k.tag);
        folder.EnsureVisible();
        last = &folder;
    }

    if (placeholder) {
        if (server->Children() > 1) {
            tree.Nodes().Remove(*placeholder);
        } else {
            // Nothing was added: the server stays unfilled so the next expansion tries again.
            placeholder->SetText(LoadResString(112));
        }
    }
    forms::Node* select = (all || !last) ? server : last;
    tree.SetSelectedItem(select);
    tree.SetDropHighlight(select);
    if (last) last->SetSorted(true);
    server->SetSorted(true);
    if (window) window->ChangeMenuDisableEnable(true);
    return true;
}

} // namespace vykbv
