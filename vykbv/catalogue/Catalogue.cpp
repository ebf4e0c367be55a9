// The kind folders of a server node, the fill's placement against the server's placeholder, and
// the owner and object nodes listed from the server's catalogue.
#include "vykbv/catalogue/Catalogue.h"

#include "platform/com/conversions.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Utilities.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// FillServerFolders walks this table and indexes its chosen array by row position. The key word
// serves twice, in the folder's node key and, with "Close" or "Open" appended, as an image name,
// so changing one affects both.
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

// GetObjectOwner tests only the first character of a name with this, then looks for that same
// character as the closing quote.
bool IsOwnerQuote(char c) { return c == '`' || c == '\'' || c == '\\' || c == '"'; }

// A failed list after the user cancelled: every product object starts afresh and the user is told.
bool HandleCancel(Globals& g) {
    // False without side effects lets the caller tell a real failure from a cancel; true means the
    // user has already been told, so no second message should follow.
    if (!g.bCancelAll) return false;
    ResetAllServerObjects(g, false);
    g.bCancelAll = false;
    MsgBox(LoadResString(40021), vbExclamation | g.MsgBoxRtlFlags, g.AppTitle);
    return true;
}

// The product's object list call; a raised automation error counts as a failed call.
bool ListObjects(Globals& g, const vyk::com::Object& product, const std::string& owner, const std::string& name,
                 std::int32_t code, vyk::com::Variant& list, bool fiveArguments) {
    // Starts as a failure, so only a zero returned by the product itself counts as success.
    long result = -1;
    try {
        result = fiveArguments
                     ? ::CLng(product.Call("GetVykObjectList", owner, name, code, vyk::com::ByRef(list), true))
                     : ::CLng(product.Call("GetVykObjectList", owner, name, code, vyk::com::ByRef(list)));
    } catch (const vyk::com::VbError&) {
        result = -1;
    }
    // The cancel flag is checked only after a successful call, and a cancel turns even a fetched
    // list into a failure.
    return result == 0 && !CheckCancelFlag(g, product);
}

} // namespace

std::string CatalogNodeKey(const std::string& serverKey, const std::string& keyWord) {
    // Server key "srv1" and key word "Table" give "SRV1:TABLE". Both parts are folded, so the
    // spelling a caller uses cannot create a second folder for the same kind.
    return text::UCase(serverKey) + ":" + text::UCase(keyWord);
}

void ShowCancelOver(Globals& g, HWND window, long width, long height, long left, long top, bool place,
                    const std::string& captionIn) {
    if (g.Mm.IsNothing()) return;
    const std::string caption = captionIn.empty() ? LoadResString(111) : captionIn;
    if (!g.bUnattended && window != nullptr)
        if (const HWND cancel = CancelWindowHandle(g)) SetParentWindow(g, cancel, window);
    // Errors are swallowed because the cancel window only accompanies the work; failing to show it
    // must not stop the list being read.
    try {
        g.Mm.Call("SetOwnerWindow", static_cast<std::int32_t>(vyk::windows::HandleToNumber(window)));
        if (place)
            g.Mm.Call("ShowCancel", true, caption, 0, true, true, 0, true, static_cast<std::int32_t>(width),
                      static_cast<std::int32_t>(height), static_cast<std::int32_t>(left),
                      static_cast<std::int32_t>(top), true);
        else
            g.Mm.Call("ShowCancel", true, caption, 0, true, true, 0, false, 0, 0, 0, 0, false);
    } catch (const vyk::com::VbError&) {
    }
}

void ShowCancelOverMainWindow(Globals& g, const std::string& caption) {
    forms::Form* window = g.MainWindow != nullptr ? &g.MainWindow->Window() : nullptr;
    if (!window) {
        ShowCancelOver(g, nullptr, 0, 0, 0, 0, false, caption);
        return;
    }
    // Read before the call below, which itself shows the window. A cancel window that is already
    // up stays where it stands.
    const bool showing = CancelWindowShowing(g);
    ShowCancelOver(g, window->hWnd(), static_cast<long>(window->Width()), static_cast<long>(window->Height()),
                   static_cast<long>(window->Left()), static_cast<long>(window->Top()), !showing, caption);
}

// Works in three steps: choose the kinds, then make and fill each folder in table order, then
// close through FinishServerFill. The first kind that fails or is cancelled clears completed and
// stops the loop.
bool FillServerFolders(Globals& g, std::string& serverKey, forms::TreeView& tree, const std::string& refreshType,
                       const std::string& owner) {
    forms::Node* server = tree.Nodes().Find(serverKey);
    const int n = ServerIndexFromKey(serverKey);
    // Leaving here is harmless because the cancel window and the menu lock are not set yet. Index
    // 0 is refused, so usable entries start at 1.
    if (!server || n <= 0 || static_cast<std::size_t>(n) >= g.ServerList.size()) return false;
    ServerEntry& entry = g.ServerList[static_cast<std::size_t>(n)];

    forms::Node* placeholder = nullptr;
    // The placeholder is known only by being the sole child and by its text. Once the text changes
    // below, another call made during this fill no longer takes it for a placeholder.
    if (server->Children() == 1 && server->Child()->Text() == LoadResString(112)) {
        placeholder = server->Child();
        placeholder->SetText(LoadResString(111));
        // Sorting stays off while folders are inserted before the placeholder, so they keep the
        // table's order during the fill; it is switched on again at the end.
        server->SetSorted(false);
    }

    const std::string userInfo = g.SettingsRoot + "UserInfo";
    const bool all = refreshType.empty() || refreshType == "All";
    bool chosen[std::size(kKinds)] = {};
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& k = kKinds[i];
        // Skipped kinds stay unchosen even when the refresh type names them.
        if (k.objectKind && !entry.iLimit53) continue;
        // A full fill asks the user's filter, while a named refresh ignores it and matches the
        // image: "QueryFolder" chooses the fifth row alone.
        chosen[i] = all ? VariantToBool(GetRegValue(g, HKEY_CURRENT_USER, userInfo, k.filterValue))
                        : refreshType == k.image;
    }
    // This overwrites the choice made above, the filter and a named refresh type included. The
    // bLimit45Restricted test in the loop below still applies to the table folder.
    if (entry.sCatalogServer.empty() && entry.bOdbcServer) {
        // An ODBC server without a catalogue server has tables and nothing else.
        for (std::size_t i = 0; i < std::size(kKinds); ++i) chosen[i] = std::string(kKinds[i].image) == "TableFolder";
    }

    std::string ownerPattern = GetRegValue(g, HKEY_CURRENT_USER, userInfo, "ObjectOwner");
    const std::string namePattern = GetRegValue(g, HKEY_CURRENT_USER, userInfo, "ObjectName");
    // A given owner replaces only the owner filter; the name filter from the settings still
    // applies.
    if (!owner.empty()) ownerPattern = owner;

    // From here the cancel window is up and the menu is locked until FinishServerFill undoes both.
    // A return added between the two would leave the main window locked.
    ShowCancelOverMainWindow(g);
    if (g.MainWindow) g.MainWindow->ChangeMenuDisableEnable(false);
    forms::Node* last = nullptr;
    bool completed = true;
    for (std::size_t i = 0; i < std::size(kKinds) && completed; ++i) {
        const Kind& k = kKinds[i];
        if (!chosen[i]) continue;
        // Going by the test, the table folder needs this flag set; when it is clear the folder is
        // left out.
        if (std::string(k.image) == "TableFolder" && !entry.bLimit45Restricted) continue;
        const bool publicRoot = *k.keyWord == '\0';
        const std::string key = publicRoot ? "*??" + text::UCase(serverKey) : CatalogNodeKey(serverKey, k.keyWord);
        if (publicRoot) entry.bPublicChanged = false;
        // An existing folder is kept and filled, not added twice. With an owner given none is
        // made, and the check further down skips kinds whose folder is absent.
        if (owner.empty() && !tree.Nodes().Exists(key)) {
            // With a placeholder each folder goes directly before it, so the folders line up in
            // table order and the server node is never without a child during the fill.
            forms::Node& folder =
                placeholder ? tree.Nodes().Add(placeholder->Key(), tvwPrevious, key, LoadResString(k.text), k.image)
                            : tree.Nodes().Add(server, tvwChild, key, LoadResString(k.text), k.image);
            folder.SetTag(k.tag);
            // The public root shows the server's public folders; without the package's rows it
            // goes, and without the rights to them the fill ends.
            if (!*k.keyWord) {
                const PublicRootFill fill = LoadPublicRoot(g, static_cast<std::int16_t>(n), key);
                if (fill == PublicRootFill::Missing || fill == PublicRootFill::Failed) {
                    tree.Nodes().Remove(folder);
                    // Missing leaves completed true and the loop moves on to the next kind; Failed
                    // clears it and ends the loop. The continue also keeps last from pointing at
                    // the node just removed.
                    completed = fill != PublicRootFill::Failed;
                    continue;
                }
            }
            folder.EnsureVisible();
            if (k.catalogueEntry) g.CatalogObjects.Add(key, key, "", false);
            last = &folder;
        }
        if (!tree.Nodes().Exists(key)) continue;
        if (std::string(k.image) == "FormFolder") {
            // The forms are read through a query on the product object, so a connected object is
            // reset before that query starts.
            if (entry.bConnected) ResetServerObject(entry.oProduct);
            vyk::com::Variant list;
            const vyk::com::Object product = entry.oProduct;
            // False has two meanings here. With bCancelAll set the whole fill ends; without it, as
            // when nothing matched, the other kinds are still filled.
            if (GetTableEditorFormList(g, ownerPattern, namePattern, list, product)) {
                std::vector<std::array<std::string, 2>> rows;
                if (list.IsArray() && list.Array().Dims() == 2) {
                    const vyk::com::SafeArray& array = list.Array();
                    for (LONG r = array.LBound(1); r <= array.UBound(1); ++r)
                        if (!::CStr(array.At({r, array.LBound(2)})).empty())
                            rows.push_back({::CStr(array.At({r, array.LBound(2)})), std::string()});
                }
                // These rows are not sorted here because the statement already orders them by
                // owner and name, which gives AddObjectNodes its runs of equal owners.
                AddObjectNodes(g, rows, k.keyWord, key, tree, k.objectImage);
            } else if (g.bCancelAll) {
                completed = false;
            }
            continue;
        }
        // The public report root stays empty here: its folders are read by the public folders' own
        // fill when the root is expanded.
        if (k.code == 0) continue;
        // Kinds with a fixed object image use it; queries and tables take theirs from the
        // application set in the user's settings.
        std::string objectImage =
            *k.objectImage ? std::string(k.objectImage)
                           : GetOutputApplication(g, GetRegValue(g, HKEY_CURRENT_USER, userInfo, k.imageValue), false);
        // A type word without an image of its own (Sprelli has none) would fail every node.
        if (forms::ImageList* images = tree.ImageListControl(); images && !images->HasKey(objectImage))
            objectImage = std::string(k.keyWord) + "Close";
        // A failed sign-on, a cancel or a failed list all return false and end the fill, so later
        // kinds are not tried. The last argument is false because the cancel window is already
        // showing.
        completed = LoadServerObjects(g, ownerPattern, namePattern, k.code, k.keyWord, key, tree, objectImage,
                                      static_cast<std::int16_t>(n), false);
    }
    FinishServerFill(g, placeholder, refreshType, last, *server, static_cast<std::int16_t>(n), tree, completed);
    // Also covers a fill that had no placeholder, for which FinishServerFill does not sort the
    // server's children.
    server->SetSorted(true);
    return completed;
}

bool FinishServerFill(Globals& g, forms::Node* placeholder, const std::string& refreshType, forms::Node* last,
                      forms::Node& placedAgainst, std::int16_t serverIndex, forms::TreeView& tree, bool completed) {
    const bool all = refreshType.empty() || refreshType == "All";
    const auto select = [&](forms::Node* node) {
        tree.SetSelectedItem(node);
        tree.SetDropHighlight(node);
    };
    select((all || !last) ? &placedAgainst : last);
    if (placeholder) {
        forms::Node* parent = placeholder->Parent();
        // More than one child means a folder stands beside the placeholder. Placeholder plus two
        // folders makes three, so it is removed; alone it makes one and gets back the text that
        // FillServerFolders looks for. Folders made before an early end stay in the tree.
        if (parent && parent->Children() > 1) {
            parent->SetSorted(true);
            tree.Nodes().Remove(*placeholder);
        } else {
            // Nothing was added: the server stays unfilled so the next expansion tries again.
            placeholder->SetText(LoadResString(112));
        }
    }
    if (last) last->SetSorted(true);
    SetCancelWindow(g, false, std::string(), 0, false, false, 0, nullptr);
    if (g.MainWindow) g.MainWindow->ChangeMenuDisableEnable(true);
    if (!completed) {
        ResetAllServerObjects(g, false);
        if (serverIndex > 0 && static_cast<std::size_t>(serverIndex) < g.ServerList.size()) {
            ServerEntry& entry = g.ServerList[static_cast<std::size_t>(serverIndex)];
            entry.oProduct = vyk::com::Object();
            entry.bConnected = false;
        }
    }
    // The result says nothing about the fill; FillServerFolders returns its own completed flag
    // instead.
    return true;
}

bool LoadServerObjects(Globals& g, const std::string& ownerPattern, const std::string& namePattern, std::int32_t code,
                       const std::string& keyWord, const std::string& folderKey, forms::TreeView& tree,
                       const std::string& objectImage, std::int16_t serverIndex, bool showCancelWindow) {
    if (serverIndex < 1 || static_cast<std::size_t>(serverIndex) >= g.ServerList.size()) return false;
    ServerEntry& entry = g.ServerList[static_cast<std::size_t>(serverIndex)];
    std::string serverName = entry.sServer, errorText;
    // The error text is not shown here, so a failed sign-on ends the list silently.
    if (!ConnectServer(g, serverName, serverIndex, false, errorText, false, false)) return false;
    if (showCancelWindow) SetCancelWindow(g, true, LoadResString(111), 0, true, true, 0, nullptr);
    // Held here: a cancel resets every server's object, the entry's among them.
    const vyk::com::Object product = entry.oProduct;
    if (product.IsNothing()) return false;
    const std::string name = text::UCase(namePattern);
    vyk::com::Variant list;
    // The five-argument call is tried first. A product that rejects it raises an error, which
    // ListObjects reports as a failure, and the four-argument form follows.
    if (!ListObjects(g, product, ownerPattern, name, code, list, true)) {
        // Asked between the two attempts so that a cancelled list is not started a second time.
        if (HandleCancel(g)) return false;
        // Drops whatever the failed attempt may have left, so the second one starts with an empty
        // list.
        list = vyk::com::Variant();
        if (!ListObjects(g, product, ownerPattern, name, code, list, false)) {
            // A cancel has shown its own message; only a genuine failure shows the product's text,
            // which is blank if even that cannot be fetched.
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
    // No array means no objects, which counts as success: the folder stays empty and the fill goes
    // on.
    if (!list.IsArray()) return true;
    const vyk::com::SafeArray& array = list.Array();
    if (array.Dims() != 2) return true;
    std::vector<std::array<std::string, 2>> rows;
    for (LONG r = array.LBound(1); r <= array.UBound(1); ++r)
        rows.push_back({::CStr(array.At({r, array.LBound(2)})), ::CStr(array.At({r, array.LBound(2) + 1}))});
    // Brings rows of the same owner together. AddObjectNodes starts a new owner node at every
    // change, so unsorted rows would give one owner several nodes.
    SortPairListNoCase(rows);
    AddObjectNodes(g, rows, keyWord, folderKey, tree, objectImage);
    return true;
}

void AddObjectNodes(Globals& g, const std::vector<std::array<std::string, 2>>& rows, const std::string& keyWord,
                    const std::string& folderKey, forms::TreeView& tree, const std::string& objectImage) {
    std::string currentOwner;
    forms::Node* ownerNode = nullptr;
    for (const auto& row : rows) {
        // The counter is global, so keys do not repeat between folders. From 10, the rows A.X, A.Y
        // and B.Z give owner 11 with object 12, object 13, then owner 14 with object 15.
        ++g.lNodeCounter;
        const std::string& fullName = row[0];
        const std::string owner = GetObjectOwner(fullName);
        // No owner node yet stands for an owner that equals none, so the first row always gets one.
        if (owner != currentOwner || ownerNode == nullptr) {
            currentOwner = owner;
            const std::string key = folderKey + ";" + std::to_string(g.lNodeCounter);
            // The image list must hold a "Close" and an "Open" image for every key word passed in.
            ownerNode = &tree.Nodes().Add(folderKey, tvwChild, key, owner, keyWord + "Close");
            ownerNode->SetExpandedImage(keyWord + "Open");
            tree.Nodes()(folderKey).SetSorted(true);
            if (keyWord == "Forms") ownerNode->EnsureVisible();
            g.CatalogObjects.Add(key, key, "", false);
            ++g.lNodeCounter;
        }
        const std::string key = folderKey + ";" + std::to_string(g.lNodeCounter);
        // The extra 1 skips the dot: "SALES.ORDERS" has an owner of 5 characters, so the text
        // starts at position 6 and reads "ORDERS". A blank owner means there is no prefix to cut.
        const std::string nodeText = owner == " " ? fullName : fullName.substr(owner.size() + 1);
        forms::Node& object = tree.Nodes().Add(ownerNode, tvwChild, key, nodeText, objectImage);
        // The tag keeps the full name, owner included, because the node text has lost it;
        // CatalogObjectName reads it back.
        object.SetTag("q?" + fullName);
        g.CatalogObjects.Add(key, nodeText, row[1], false);
    }
}

std::string ObjectViewQuery(const std::string& ownerPattern, const std::string& namePattern) {
    // The pattern o'ne% becomes 'O''NE%'. The doubled apostrophe keeps the literal from ending
    // early, while % and _ pass through and act as LIKE wildcards.
    const auto literal = [](const std::string& pattern) {
        std::string out = "'";
        for (char c : text::UCase(pattern)) {
            out += c;
            if (c == '\'') out += '\'';
        }
        return out + "'";
    };
    return "SELECT A.OWNER, A.NAME FROM \"Gredo.OBJECT_VIEW\" A WHERE A.OWNER LIKE " + literal(ownerPattern) +
           " AND A.NAME LIKE " + literal(namePattern) + " AND A.SEQ = 1 ORDER BY A.OWNER, A.NAME";
}

// Once a handle exists, every way out must pass closeQuery, and once Open has been tried also a
// rollback. The list is assigned only at the very end, so on all other paths it stays as the
// caller passed it.
bool GetTableEditorFormList(Globals& g, const std::string& ownerPattern, const std::string& namePattern,
                            vyk::com::Variant& list, const vyk::com::Object& product) {
    if (product.IsNothing()) return true;
    const auto log = [&] {
        std::string message;
        try {
            message = ::CStr(product.Call("GetLastErrorString"));
        } catch (const vyk::com::VbError&) {
        }
        std::string header = LoadResString(39);
        bool noBox = true;
        ShowErrorMessage(g, vyk::com::Variant(product), message, noBox, true, header, 0, false, false);
    };
    // A raised error becomes -2, which is negative like a bad handle yet distinct from the -1 that
    // ends a fetch, so an exception is not mistaken for the end of the rows.
    const auto call = [&](const char* member, auto&&... args) -> long {
        try {
            return static_cast<long>(::CLng(product.Call(member, std::forward<decltype(args)>(args)...)));
        } catch (const vyk::com::VbError&) {
            return -2;
        }
    };
    // Initialised as SQL text: the statement names no saved query.
    std::int16_t kind = 0;
    std::string statement = ObjectViewQuery(ownerPattern, namePattern);
    std::int32_t handle = static_cast<std::int32_t>(call("InitializeQuery", vyk::com::ByRef(kind), vyk::com::ByRef(statement)));
    // Without a handle there is nothing to close. Returning true lets the fill carry on with the
    // other kinds.
    if (handle < 0) {
        log();
        return true;
    }
    const auto closeQuery = [&] {
        call("Close", handle);
        call("FreeQuery", handle);
    };
    if (CheckCancelFlag(g, product)) {
        log();
        closeQuery();
        return false;
    }
    std::int16_t zero = 0;
    if (call("Open", vyk::com::ByRef(handle), vyk::com::ByRef(zero), true) != 0) {
        log();
        closeQuery();
        call("rollback");
        return true;
    }
    if (CheckCancelFlag(g, product)) {
        log();
        closeQuery();
        call("rollback");
        return false;
    }
    std::vector<std::string> names;
    for (;;) {
        vyk::com::Variant rows;
        // Set anew for each batch, since it is passed by reference: 250 rows are asked for, and
        // afterwards it is read as the number delivered.
        std::int32_t count = 250;
        long result = call("FetchNextRows", vyk::com::ByRef(handle), vyk::com::ByRef(rows), vyk::com::ByRef(count));
        // A batch of no rows ends the list as "no more rows" does.
        if (result == 0 && (count <= 0 || !rows.IsArray() || rows.Array().Dims() != 2)) result = -1;
        if (result == 0) {
            const vyk::com::SafeArray& a = rows.Array();
            // The array may be larger than the batch: with bounds 0 to 249 and a count of 30, only
            // rows 0 to 29 are read.
            for (LONG r = a.LBound(1); r <= a.UBound(1) && r - a.LBound(1) < count; ++r) {
                std::string owner = ::CStr(a.At({r, a.LBound(2)}));
                // An owner my.dep becomes "my.dep" in quotes, so GetObjectOwner later splits after
                // the closing quote and not at the inner dot.
                if (owner.find('.') != std::string::npos) owner = "\"" + owner + "\"";
                names.push_back(owner + "." + ::CStr(a.At({r, a.LBound(2) + 1})));
            }
            continue;
        }
        // The query is closed after its last batch too, so a long session leaks no queries.
        closeQuery();
        call("rollback");
        // Only -1 is the normal end. Any other code discards the names already fetched, since a
        // partial list would look complete.
        if (result != -1) {
            log();
            return false;
        }
        break;
    }
    if (CheckCancelFlag(g, product)) return false;
    if (names.empty()) return false;
    // Both dimensions start at 0, with one row per name and two columns, the full name and an
    // empty comment, the same shape the product's own list has.
    vyk::com::SafeArray array(::VT_VARIANT, {{static_cast<ULONG>(names.size()), 0}, {2, 0}});
    for (std::size_t r = 0; r < names.size(); ++r) {
        array.At({static_cast<LONG>(r), 0}) = vyk::com::Variant(names[r]);
        array.At({static_cast<LONG>(r), 1}) = vyk::com::Variant(std::string());
    }
    list = vyk::com::Variant(std::move(array));
    return true;
}

// Looks for the first dot outside quotes by counting quotes. In "my.dep".ORDERS the dot at
// position 3 follows one quote and is skipped; the dot at position 8 follows two, so the first 8
// characters are the owner. A doubled quote inside keeps the count even.
std::string GetObjectOwner(const std::string& fullName) {
    const char quote = !fullName.empty() && IsOwnerQuote(fullName[0]) ? fullName[0] : '\0';
    int quotes = 0;
    for (std::size_t i = 0; i < fullName.size(); ++i) {
        if (quote != '\0' && fullName[i] == quote) ++quotes;
        // A leading dot leaves no owner part: such a name is placed as one without an owner.
        else if (fullName[i] == '.' && quotes % 2 == 0) return i == 0 ? " " : fullName.substr(0, i);
    }
    // Reached by a name without a dot, an empty name, or one whose opening quote is never closed
    // before the dot.
    return " ";
}

std::string CatalogObjectName(const forms::Node& node) {
    const std::string& tag = node.Tag();
    // Only the second character is tested, so the public root's "N?" counts as a marker too.
    // "q?SALES.ORDERS" gives "SALES.ORDERS", and a folder's bare "q?" gives an empty name.
    return tag.size() >= 2 && tag[1] == '?' ? tag.substr(2) : tag;
}

} // namespace vykbv
