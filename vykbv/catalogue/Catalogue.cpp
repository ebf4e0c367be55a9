// The kind folders of a server node, the fill's placement against the server's placeholder, and
// the owner and object nodes listed from the server's catalogue.
#include "vykbv/catalogue/Catalogue.h"

#include "platform/com/conversions.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykSpecific.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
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
    std::int32_t code;       // the product's object-type code; 0: not listed from the product
    const char* objectImage; // empty: the type word of this UserInfo value
    const char* imageValue;
    bool catalogueEntry;     // the folder itself is entered in CatalogObjects
};

// In the order a fill adds them.
constexpr Kind kKinds[] = {
    {"bTarvForms", "FormFolder", "Forms", 104, "", true, 0, "Form", "", false},
    {"bPublicReports", "FolderR", "", 110, "N?", false, 0, "", "", false},
    {"bForm", "VykFormFolder", "VykForm", 105, "q?", true, 1024, "VykForm", "", true},
    {"bProc", "ProcFolder", "Proc", 106, "q?", true, 512, "Proc", "", false},
    {"bQuery", "QueryFolder", "Query", 107, "q?", true, 2048, "", "Report", true},
    {"bTable", "TableFolder", "Table", 108, "q?", true, 256, "", "Data", true},
};

bool IsOwnerQuote(char c) { return c == '`' || c == '\'' || c == '\\' || c == '"'; }

// A failed list after the user cancelled: every product object starts afresh and the user is told.
bool HandleCancel(Globals& g) {
    if (!g.bCancelAll) return false;
    ResetAllServerObjects(g, false);
    g.bCancelAll = false;
    MsgBox(LoadResString(40021), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
    return true;
}

// The product's object list call; a raised automation error counts as a failed call.
bool ListObjects(Globals& g, const vyk::com::Object& product, const std::string& owner, const std::string& name,
                 std::int32_t code, vyk::com::Variant& list, bool fiveArguments) {
    long result = -1;
    try {
        result = fiveArguments
                     ? ::CLng(product.Call("GetVykObjectList", owner, name, code, vyk::com::ByRef(list), true))
                     : ::CLng(product.Call("GetVykObjectList", owner, name, code, vyk::com::ByRef(list)));
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    return result == 0 && !CheckCancelFlag(g, product);
}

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

    std::string ownerPattern = GetRegValue(g, HKEY_CURRENT_USER, userInfo, "ObjectOwner");
    const std::string namePattern = GetRegValue(g, HKEY_CURRENT_USER, userInfo, "ObjectName");
    if (!owner.empty()) ownerPattern = owner;

    FrmSelectQry* window = g.MainWindow;
    if (window) window->ChangeMenuDisableEnable(false);
    forms::Node* last = nullptr;
    bool completed = true;
    for (std::size_t i = 0; i < std::size(kKinds) && completed; ++i) {
        const Kind& k = kKinds[i];
        if (!chosen[i]) continue;
        if (std::string(k.image) == "TableFolder" && !entry.bLimit45Restricted) continue;
        const std::string key = *k.keyWord ? CatalogNodeKey(serverKey, k.keyWord) : "*??" + text::UCase(serverKey);
        if (owner.empty() && !tree.Nodes().Exists(key)) {
            forms::Node& folder =
                placeholder ? tree.Nodes().Add(placeholder->Key(), tvwPrevious, key, LoadResString(k.text), k.image)
                            : tree.Nodes().Add(server, tvwChild, key, LoadResString(k.text), k.image);
            folder.SetTag(k.tag);
            // The public root shows the server's public folders; without the package's rows it goes.
            if (!*k.keyWord && !LoadPublicRoot(g, static_cast<std::int16_t>(n), key)) {
                tree.Nodes().Remove(folder);
                continue;
            }
            folder.EnsureVisible();
            if (k.catalogueEntry) g.CatalogObjects.Add(key, key, "", false);
            last = &folder;
        }
        // An owner refresh lists into the folder that is there; without it there is nothing to fill.
        if (k.code == 0 || !tree.Nodes().Exists(key)) continue;
        const std::string objectImage =
            *k.objectImage ? std::string(k.objectImage)
                           : GetOutputApplication(g, GetRegValue(g, HKEY_CURRENT_USER, userInfo, k.imageValue), false);
        completed = LoadServerObjects(g, ownerPattern, namePattern, k.code, k.keyWord, key, tree, objectImage,
                                      static_cast<std::int16_t>(n), false);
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
    return completed;
}

bool LoadServerObjects(Globals& g, const std::string& ownerPattern, const std::string& namePattern, std::int32_t code,
                       const std::string& keyWord, const std::string& folderKey, forms::TreeView& tree,
                       const std::string& objectImage, std::int16_t serverIndex, bool showCancelWindow) {
    if (serverIndex < 1 || static_cast<std::size_t>(serverIndex) >= g.ServerList.size()) return false;
    ServerEntry& entry = g.ServerList[static_cast<std::size_t>(serverIndex)];
    std::string serverName = entry.sServer, errorText;
    if (!ConnectServer(g, serverName, serverIndex, false, errorText, false, false)) return false;
    if (showCancelWindow) SetCancelWindow(g, true, LoadResString(111), 0, true, true, 0, nullptr);
    // Held here: a cancel resets every server's object, the entry's among them.
    const vyk::com::Object product = entry.oProduct;
    if (product.IsNothing()) return false;
    const std::string name = text::UCase(namePattern);
    vyk::com::Variant list;
    if (!ListObjects(g, product, ownerPattern, name, code, list, true)) {
        if (HandleCancel(g)) return false;
        list = vyk::com::Variant();
        if (!ListObjects(g, product, ownerPattern, name, code, list, false)) {
            if (!HandleCancel(g)) {
                std::string text;
                try {
                    text = ::CStr(product.Call("GetLastErrorString"));
                } catch (const vyk::com::VbError&) {
                    text.clear();
                }
                MsgBox(text, vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
            }
            return false;
        }
    }
    if (!list.IsArray()) return true;
    const vyk::com::SafeArray& array = list.Array();
    if (array.Dims() != 2) return true;
    std::vector<std::array<std::string, 2>> rows;
    for (LONG r = array.LBound(1); r <= array.UBound(1); ++r)
        rows.push_back({::CStr(array.At({r, array.LBound(2)})), ::CStr(array.At({r, array.LBound(2) + 1}))});
    SortPairListNoCase(rows);
    AddObjectNodes(g, rows, keyWord, folderKey, tree, objectImage);
    return true;
}

void AddObjectNodes(Globals& g, const std::vector<std::array<std::string, 2>>& rows, const std::string& keyWord,
                    const std::string& folderKey, forms::TreeView& tree, const std::string& objectImage) {
    std::string currentOwner;
    forms::Node* ownerNode = nullptr;
    for (const auto& row : rows) {
        ++g.lNodeCounter;
        const std::string& fullName = row[0];
        const std::string owner = GetObjectOwner(fullName);
        if (owner != currentOwner || ownerNode == nullptr) {
            currentOwner = owner;
            const std::string key = folderKey + ";" + std::to_string(g.lNodeCounter);
            ownerNode = &tree.Nodes().Add(folderKey, tvwChild, key, owner, keyWord + "Close");
            ownerNode->SetExpandedImage(keyWord + "Open");
            tree.Nodes()(folderKey).SetSorted(true);
            if (keyWord == "Forms") ownerNode->EnsureVisible();
            g.CatalogObjects.Add(key, key, "", false);
            ++g.lNodeCounter;
        }
        const std::string key = folderKey + ";" + std::to_string(g.lNodeCounter);
        const std::string nodeText = owner == " " ? fullName : fullName.substr(owner.size() + 1);
        forms::Node& object = tree.Nodes().Add(ownerNode, tvwChild, key, nodeText, objectImage);
        object.SetTag("q?" + fullName);
        g.CatalogObjects.Add(key, nodeText, row[1], false);
    }
}

std::string GetObjectOwner(const std::string& fullName) {
    const char quote = !fullName.empty() && IsOwnerQuote(fullName[0]) ? fullName[0] : '\0';
    int quotes = 0;
    for (std::size_t i = 0; i < fullName.size(); ++i) {
        if (quote != '\0' && fullName[i] == quote) ++quotes;
        // A leading dot leaves no owner part: such a name is placed as one without an owner.
        else if (fullName[i] == '.' && quotes % 2 == 0) return i == 0 ? " " : fullName.substr(0, i);
    }
    return " ";
}

} // namespace vykbv
