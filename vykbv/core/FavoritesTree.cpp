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

constexpr int tvwChildRelation = 4;

void LoadChildren(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool isPublic, bool recursive,
                  bool placeholder, bool skipExisting, std::set<std::string>& walked) {
    if (!walked.insert(parentKey).second) return;
    const RegValueReader list(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\" + parentKey);
    for (int n = 1;; ++n) {
        const std::string valueName = "Open" + std::to_string(n);
        const std::string child = list.Get(valueName);
        if (child.empty()) break;
        if (skipExisting && tree.Nodes().Exists(child)) continue;
        const bool added =
            AddFavoriteNode(g, child, parentKey, tree, "Favorites\\", valueName, isPublic, recursive, placeholder);
        if (added && recursive) LoadChildren(g, child, tree, isPublic, recursive, placeholder, false, walked);
    }
}

} // namespace

void LoadFavoritesTree(Globals& g, const std::string& parentKey, forms::TreeView& tree, bool isPublic, bool recursive,
                       bool placeholder, bool skipExisting) {
    std::set<std::string> walked;
    LoadChildren(g, parentKey, tree, isPublic, recursive, placeholder, skipExisting, walked);
}

bool AddFavoriteNode(Globals& g, const std::string& childKey, const std::string& parentKey, forms::TreeView& tree,
                     const std::string& storePath, const std::string& childValueName, bool isPublic, bool recursive,
                     bool placeholder, bool* keyFound) {
    const std::string entry = g.SettingsRoot + storePath + childKey;
    const RegValueReader values(g, HKEY_CURRENT_USER, entry);
    if (keyFound) *keyFound = values.Found();
    const auto value = [&](const char* name) { return values.Get(name); };
    try {
        const std::string description = value("Description");
        if (isPublic && description.empty()) {
            DeleteRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + storePath + parentKey, childValueName);
            return false;
        }
        const std::string query = value("Query");
        const std::string form = value("Form");
        const std::string application = text::Trim(value("Application"));
        const bool stack = application.empty() || application == "ReportClosed" || application == "Stack";
        const std::string image = stack ? std::string("StackClosed") : application;
        forms::Node& node = tree.Nodes().Add(parentKey, tvwChildRelation, childKey, description, image);
        if (!stack) node.SetTag(query + "///" + form + "\\\\\\" + image);
        else node.SetExpandedImage("StackOpen");
        forms::Node* last = &node;
        if (isPublic) {
            node.SetTag(value("Perm") + "?" + value("TIMESTAMP"));
            DeleteRegValue(g, HKEY_CURRENT_USER, entry, "Perm");
            DeleteRegValue(g, HKEY_CURRENT_USER, entry, "TIMESTAMP");
            if (node.ExpandedImage() == "StackOpen" && (!recursive || placeholder)) {
                last = &tree.Nodes().Add(&node, tvwChildRelation, NewFavoriteKey(g), LoadResString(111));
            }
        }
        last->SetSorted(false);
        return true;
    } catch (const vyk::com::VbError& e) {
        const std::string message =
            e.Description() + "\r" +
            InsertStrings({std::to_string(e.Number()), e.Source()}, LoadResString(30130));
        MsgBox(message, g.MsgBoxRtlFlags | vbInformation, g.AppTitle);
        return false;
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
        if (application.empty()) application = "Stack";
        std::string image;
        if (application == "Form") image = "Form";
        else if (application == "Stack") image = "StackClosed";
        else image = GetOutputApplication(g, application, false);
        forms::Node& node = tree.Nodes().Add(parentKey, tvwChildRelation, child, value("Description"), image);
        if (storedTag) {
            node.SetTag(value("sTag"));
            DeleteRegValue(g, HKEY_CURRENT_USER, entry, "sTag");
        } else {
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
    for (const auto& [word, id] : whole)
        if (key == word) return LoadResString(id);
    static const std::pair<const char*, int> prefix[] = {{"TABL", 30132}, {"PROC", 30133}, {"QUER", 30134},
                                                         {"VYKF", 30135}, {"FORM", 30135}, {"FOLD", 30137}};
    const std::string first = key.substr(0, 4);
    for (const auto& [word, id] : prefix)
        if (first == word) return LoadResString(id);
    return "";
}

bool IsStackMemberNameUnique(const forms::TreeView& tree, const std::string& name) {
    const forms::Node* selected = tree.SelectedItem();
    const forms::Node* parent = selected ? selected->Parent() : nullptr;
    if (!parent || !text::StartsWith(parent->Image(), "Stack")) return true;
    for (const forms::Node* c = parent->Child(); c; c = c->Next())
        if (c->Text() == name && c->Key() != selected->Key()) return false;
    return true;
}

bool ContainsReportNode(const forms::Node* node, bool& found) {
    while (node && text::StartsWith(node->Image(), "Stack")) {
        if (node->Child() && (ContainsReportNode(node->Child(), found) || found)) return false;
        node = node->Next();
    }
    if (!node) return false;
    found = true;
    return true;
}

} // namespace vykbv
