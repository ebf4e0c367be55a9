// Loading favourites into the report tree.
#include "vykbv/core/FavoritesTree.h"

#include <set>

#include "platform/com/vberror.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Turns favourite entries stored in the registry into nodes of the tree view. A stored key serves
// both as the registry subkey and as the node's key, and a parent's Open1, Open2, ... values are
// followed until the first empty one. The parent's node has to be in the tree before its children,
// since each node is added relative to it. LoadFavoritesTree goes through AddFavoriteNode, which
// shows a node failure to the user and goes on, while AddChildNodes lets the error out. Loading is
// not purely reading: some values are deleted from the registry once a node has taken them. The
// functions at the end classify nodes by their image names, where the prefix "Stack" marks a
// folder.
constexpr int tvwChildRelation = 4;

void LoadChildren(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool isPublic, bool recursive,
                  bool placeholder, bool skipExisting, std::set<std::string>& walked) {
    // The set is shared by the whole recursion, so a list A -> B -> A stops when A comes up again,
    // before its children are tried a second time.
    if (!walked.insert(parentKey).second) return;
    const RegValueReader list(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\" + parentKey);
    for (int n = 1;; ++n) {
        const std::string valueName = "Open" + std::to_string(n);
        const std::string child = list.Get(valueName);
        if (child.empty()) break;
        // A child passed over here is not descended into either, even when recursive is set.
        if (skipExisting && tree.Nodes().Exists(child)) continue;
        const bool added = AddFavoriteNode(g, child, parentKey, tree, "Favorites\\", valueName, isPublic, recursive,
                                           placeholder) != nullptr;
        // skipExisting goes down as false, so it governs the first level only. A child without a
        // node is skipped because its own children would have no parent to hang on.
        if (added && recursive) LoadChildren(g, child, tree, isPublic, recursive, placeholder, false, walked);
    }
}

} // namespace

void LoadFavoritesTree(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool isPublic, bool recursive,
                       bool placeholder, bool skipExisting) {
    std::set<std::string> walked;
    LoadChildren(g, parentKey, tree, isPublic, recursive, placeholder, skipExisting, walked);
}

namespace {

// The node of an entry: its application names the image (a stack's when it is empty, "Stack" or
// "ReportClosed"). Raises as NodeCollection::Add does.
forms::Node& AddEntryNode(const FavoriteEntry& entry, const std::string& childKey, const std::string& parentKey,
                          forms::TreeView& tree) {
    const std::string application = text::Trim(entry.application);
    const bool stack = application.empty() || application == "ReportClosed" || application == "Stack";
    // A named string rather than a literal, so that both branches below are lvalues of one type
    // and the reference binds without a copy.
    static const std::string kStackClosed = "StackClosed";
    const std::string& image = stack ? kStackClosed : application;
    forms::Node& node = tree.Nodes().Add(parentKey, tvwChildRelation, childKey, entry.description, image);
    if (!stack) {
        std::string tag;
        tag.reserve(entry.query.size() + entry.form.size() + image.size() + 6);
        // Query, three slashes, form, three backslashes, image: query Q1, form F1 and application
        // Form give Q1///F1\\\Form. The two separators are the 6 characters reserved above.
        tag.append(entry.query).append("///").append(entry.form).append("\\\\\\").append(image);
        node.SetTag(std::move(tag));
    } else {
        node.SetExpandedImage("StackOpen");
    }
    return node;
}

void ShowNodeFailure(Globals& g, const vyk::com::VbError& e) {
    // The error's description stands on the first line, and its number and source are inserted
    // into string 30130 after the carriage return.
    const std::string message =
        e.Description() + "\r" + InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130));
    MsgBox(message, g.MsgBoxRtlFlags | vbInformation, g.AppTitle);
}

} // namespace

FavoriteEntry ReadFavoriteEntry(Globals& g, const std::string& entryPath) {
    const RegValueReader values(g, HKEY_CURRENT_USER, entryPath);
    FavoriteEntry entry;
    // Kept apart from the texts because a key that exists may still have empty values.
    entry.found = values.Found();
    entry.description = values.Get("Description");
    entry.query = values.Get("Query");
    entry.form = values.Get("Form");
    entry.application = values.Get("Application");
    return entry;
}

forms::Node* AddFavoriteNode(Globals& g, const std::string& childKey, const std::string& parentKey,
                             forms::TreeView& tree, const std::string& storePath, const std::string& childValueName,
                             bool isPublic, bool recursive, bool placeholder, bool* keyFound) {
    // Built in one buffer: a tree's start makes one path per favourite.
    std::string path;
    path.reserve(g.SettingsRoot.size() + storePath.size() + childKey.size());
    path.append(g.SettingsRoot).append(storePath).append(childKey);
    const RegValueReader values(g, HKEY_CURRENT_USER, path);
    // Set before anything can fail or return early, so the caller may rely on it even when the
    // result is nullptr.
    if (keyFound) *keyFound = values.Found();
    try {
        FavoriteEntry entry;
        entry.description = values.Get("Description");
        // Only public entries are dropped for this; a personal entry without a description still
        // gets a node, with empty text.
        if (isPublic && entry.description.empty()) {
            DeleteRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + storePath + parentKey, childValueName);
            return nullptr;
        }
        entry.query = values.Get("Query");
        entry.form = values.Get("Form");
        entry.application = values.Get("Application");
        forms::Node& node = AddEntryNode(entry, childKey, parentKey, tree);
        forms::Node* last = &node;
        if (isPublic) {
            // Replaces the tag AddEntryNode may have set: Perm 3 and TIMESTAMP 120 give 3?120.
            // Both values are deleted right after, so from then on the node's tag holds them. If
            // adding the node raised, this point is not reached and they stay stored.
            node.SetTag(values.Get("Perm") + "?" + values.Get("TIMESTAMP"));
            DeleteRegValue(g, HKEY_CURRENT_USER, path, "Perm");
            DeleteRegValue(g, HKEY_CURRENT_USER, path, "TIMESTAMP");
            // The expanded image is set by AddEntryNode for stacks alone, so it serves as the
            // stack test here. The stack gets one dummy child under a fresh key, with string 111
            // as its text, to stand for children that are not loaded now.
            if (node.ExpandedImage() == "StackOpen" && (!recursive || placeholder)) {
                last = &tree.Nodes().Add(&node, tvwChildRelation, NewFavoriteKey(g), LoadResString(111));
            }
        }
        last->SetSorted(false);
        return &node;
    } catch (const vyk::com::VbError& e) {
        ShowNodeFailure(g, e);
        return nullptr;
    }
}

forms::Node* AddFavoriteNode(Globals& g, const FavoriteEntry& entry, const std::string& childKey,
                             const std::string& parentKey, forms::TreeView& tree) {
    try {
        // The found flag is not consulted: an entry whose values are all empty becomes a closed
        // stack without text.
        forms::Node& node = AddEntryNode(entry, childKey, parentKey, tree);
        node.SetSorted(false);
        return &node;
    } catch (const vyk::com::VbError& e) {
        ShowNodeFailure(g, e);
        return nullptr;
    }
}

// A child listed twice, or a cyclic list, fails at the node's duplicate key, so the walk ends.
void AddChildNodes(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool recursive, bool storedTag) {
    const RegValueReader list(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, parentKey));
    for (int n = 1;; ++n) {
        const std::string child = list.Get("Open" + std::to_string(n));
        if (child.empty()) break;
        const std::string entry = FavoriteKeyPath(g, child);
        const RegValueReader values(g, HKEY_CURRENT_USER, entry);
        const auto value = [&](const char* name) { return values.Get(name); };
        std::string application = text::Trim(value("Application"));
        // Done before the image and the tag are chosen, so both see "Stack" for an entry that
        // names no application.
        if (application.empty()) application = "Stack";
        std::string image;
        if (application == "Form") image = "Form";
        else if (application == "Stack") image = "StackClosed";
        else image = GetOutputApplication(g, application, false);
        forms::Node& node = tree.Nodes().Add(parentKey, tvwChildRelation, child, value("Description"), image);
        if (storedTag) {
            // The stored tag is good for one load: it is read, then deleted. Since the node is
            // added first, a duplicate key raises before this and leaves the entry's sTag in
            // place.
            node.SetTag(value("sTag"));
            DeleteRegValue(g, HKEY_CURRENT_USER, entry, "sTag");
        } else {
            // The form's place holds a single blank: query Q1 and application Form give Q1///
            // \\\Form.
            node.SetTag(value("Query") + "/// \\\\\\" + application);
        }
        if (image == "StackClosed") node.SetExpandedImage("StackOpen");
        if (recursive && text::StartsWith(image, "Stack")) AddChildNodes(g, child, tree, true, storedTag);
    }
}

std::string GetFolderTypeText(const std::string& imageKey) {
    const std::string key = text::UCase(imageKey);
    static const std::pair<const char*, int> whole[] = {{"TABLEFOLDER", 30132}, {"PROCFOLDER", 30133},
                                                        {"QUERYFOLDER", 30134}, {"VYKFORMFOLDER", 30135},
                                                        {"FORMFOLDER", 30136}, {"FOLDERR", 30137}};
    // Whole words are tried before prefixes because the answers differ: FormFolder gives 30136
    // here, while another key starting with Form gives 30135 below.
    for (const auto& [word, id] : whole)
        if (key == word) return LoadResString(id);
    static const std::pair<const char*, int> prefix[] = {{"TABL", 30132}, {"PROC", 30133}, {"QUER", 30134},
                                                         {"VYKF", 30135}, {"FORM", 30135}, {"FOLD", 30137}};
    // A key shorter than four characters comes back whole and matches no prefix, so it ends with
    // the empty text.
    const std::string first = key.substr(0, 4);
    for (const auto& [word, id] : prefix)
        if (first == word) return LoadResString(id);
    return "";
}

bool IsStackMemberNameUnique(const forms::TreeView& tree, const std::string& name) {
    const forms::Node* selected = tree.SelectedItem();
    const forms::Node* parent = selected ? selected->Parent() : nullptr;
    if (!parent || !text::StartsWith(parent->Image(), "Stack")) return true;
    // The walk also meets the selected node itself; comparing keys leaves it out, so keeping its
    // present name counts as unique.
    for (const forms::Node* c = parent->Child(); c; c = c->Next())
        if (c->Text() == name && c->Key() != selected->Key()) return false;
    return true;
}

bool ContainsReportNode(const forms::Node* node, bool& found) {
    // Stays on one level as long as the nodes are stacks and stops at the first that is not.
    while (node && text::StartsWith(node->Image(), "Stack")) {
        // The return value covers only the level directly below, so found is tested too. With
        // stack A holding stack B holding a report, the call for B's level returns false but has
        // set found, and that ends the walk at A. The caller has to pass found as false, or the
        // first stack with children ends the search.
        if (node->Child() && (ContainsReportNode(node->Child(), found) || found)) return false;
        node = node->Next();
    }
    if (!node) return false;
    found = true;
    return true;
}

} // namespace vykbv
