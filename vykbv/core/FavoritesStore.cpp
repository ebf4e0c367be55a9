// The favourites store over the registry settings layer.
#include "vykbv/core/FavoritesStore.h"

#include "vykbv/core/ErrorReport.h"

#include <cctype>
#include <charconv>
#include <random>
#include <set>

#include "platform/forms/TreeView.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr int kMaxChildNumber = 32767;

std::string OpenName(int n) {
    char name[16] = "Open";
    const auto end = std::to_chars(name + 4, name + sizeof name, n).ptr;
    return std::string(name, end);
}

// True for "Open" followed by digits only, in any letter case (registry names ignore case).
bool IsChildListName(const std::string& name) {
    if (name.size() <= 4 || !text::EqualsNoCase(name.substr(0, 4), "Open")) return false;
    for (std::size_t i = 4; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The value names of an entry in enumeration order (empty when it has none or cannot be opened).
std::vector<std::string> ValueNames(Globals& g, const std::string& path) {
    std::vector<std::string> names;
    if (!OpenRegKey(g, HKEY_CURRENT_USER, path)) return names;
    EnumRegValueNames(g, names);
    if (names.size() == 1 && names[0].empty()) names.clear();
    return names;
}

// Removes the child-list values numbered above `keepUpTo` (all of them for 0).
void DeleteChildValuesAbove(Globals& g, const std::string& path, int keepUpTo) {
    for (const std::string& name : ValueNames(g, path)) {
        if (!IsChildListName(name)) continue;
        const std::string digits = name.substr(4);
        // A number too long to parse is above any list and is removed as well.
        const long long n = digits.size() > 9 ? kMaxChildNumber + 1LL : std::stoll(digits);
        if (n > keepUpTo) DeleteRegValue(g, HKEY_CURRENT_USER, path, name);
    }
}

void RekeyChildEntries(Globals& g, const std::string& entryKey, std::set<std::string>& visited) {
    if (!visited.insert(text::UCase(entryKey)).second) return; // a list that names an ancestor
    const std::string path = FavoriteKeyPath(g, entryKey);
    for (int n = 1; n <= kMaxChildNumber; ++n) {
        const std::string oldKey = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, path, OpenName(n)));
        if (oldKey.empty()) break;
        std::string newKey = NewFavoriteKey(g);
        // The values move before the list names the new key, so a failed move leaves the list
        // pointing at the entry that still holds them.
        if (!MoveEntryValues(g, oldKey, newKey)) continue;
        if (!SaveRegValueText(g, HKEY_CURRENT_USER, path, OpenName(n), newKey)) continue;
        RekeyChildEntries(g, newKey, visited);
    }
}

} // namespace

std::string FavoriteKeyPath(const Globals& g, const std::string& key) {
    // One buffer: a tree's start asks for one path per favourite.
    static constexpr std::string_view kFavorites = "Favorites\\";
    std::string path;
    path.reserve(g.SettingsRoot.size() + kFavorites.size() + key.size());
    path.append(g.SettingsRoot).append(kFavorites).append(key);
    return path;
}

std::string NewFavoriteKey(Globals& g, std::string& prefix, const std::string& suffix) {
    if (prefix.empty()) prefix = "*??";
    std::uniform_int_distribution<int> draw(1, 10000000);
    for (;;) {
        std::string candidate = prefix + std::to_string(draw(g.FavoriteKeyRandom)) + suffix;
        if (g.IssuedFavoriteKeys.count(text::UCase(candidate)) != 0) continue;
        if (RegKeyExists(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, candidate))) continue;
        g.IssuedFavoriteKeys.insert(text::UCase(candidate));
        return candidate;
    }
}

std::string NewFavoriteKey(Globals& g) {
    std::string prefix;
    return NewFavoriteKey(g, prefix);
}

std::vector<std::string> ReadChildList(Globals& g, const std::string& parentKey) {
    std::vector<std::string> children;
    const RegValueReader list(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, parentKey));
    for (int n = 1; n <= kMaxChildNumber; ++n) {
        std::string child = text::Trim(list.Get(OpenName(n)));
        if (child.empty()) break;
        children.push_back(std::move(child));
    }
    return children;
}

bool AppendChildKey(Globals& g, const std::string& parentKey, const std::string& childKey) {
    const int n = static_cast<int>(ReadChildList(g, parentKey).size()) + 1;
    if (n > kMaxChildNumber) return false;
    const std::string path = FavoriteKeyPath(g, parentKey);
    DeleteChildValuesAbove(g, path, n);
    return SaveRegValueText(g, HKEY_CURRENT_USER, path, OpenName(n), childKey);
}

bool RewriteChildList(Globals& g, const std::string& parentKey, const std::vector<std::string>& children) {
    const std::string path = FavoriteKeyPath(g, parentKey);
    DeleteChildValuesAbove(g, path, 0);
    int n = 0;
    bool all = true;
    for (const std::string& child : children) {
        if (++n > kMaxChildNumber) return false;
        // One failed write must not cost the children after it their place in the list.
        if (!SaveRegValueText(g, HKEY_CURRENT_USER, path, OpenName(n), child)) all = false;
    }
    return all;
}

void DeleteAllOpenKeysforAGivenNode(Globals& g, const std::string& keyPath) {
    for (int n = 1; n <= kMaxChildNumber; ++n) {
        if (!DeleteRegValue(g, HKEY_CURRENT_USER, keyPath, OpenName(n))) break;
    }
}

void StackSaveOrder(Globals& g, const std::string& parentKey, const forms::TreeView& tree) {
    // A parent the tree does not hold says nothing about its children: its stored list stays.
    const forms::Node* parent = tree.Nodes().Find(parentKey);
    if (parent == nullptr) return;
    std::vector<std::string> children;
    for (const forms::Node* child = parent->Child(); child != nullptr; child = child->Next()) {
        children.push_back(child->Key());
    }
    // The whole list goes, not only up to its first gap, so stale values cannot return as children.
    // A list that could not be written whole is said at once: the favourites that fell off it
    // would otherwise be taken for orphans at the next start.
    if (!RewriteChildList(g, parentKey, children))
        ShowErrorMessage(g, InsertStrings({parent->Text()}, LoadResString(41216)));
}

bool MoveEntryValues(Globals& g, const std::string& sourceKey, const std::string& targetKey) {
    const std::string source = FavoriteKeyPath(g, sourceKey);
    const std::string target = FavoriteKeyPath(g, targetKey);
    if (text::UCase(source) == text::UCase(target)) return false;
    const std::vector<std::string> names = ValueNames(g, source);
    if (names.empty()) return false;

    // Values travel exactly as stored (type and bytes), so nothing another program wrote is cut.
    std::vector<std::pair<std::string, RawRegValue>> values;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        RawRegValue value;
        if (!GetRawRegValue(g, HKEY_CURRENT_USER, source, name, value)) return false;
        if (RawRegValueText(value) == "++FAV" && value.bytes == "++FAV") value = RawRegValue{REG_BINARY, "FAV"};
        values.emplace_back(name, std::move(value));
    }

    std::vector<std::string> written;
    for (const auto& [name, value] : values) {
        if (!SaveRawRegValue(g, HKEY_CURRENT_USER, target, name, value)) {
            for (const std::string& done : written) DeleteRegValue(g, HKEY_CURRENT_USER, target, done);
            return false;
        }
        written.push_back(name);
    }
    DeleteRegKey(g, HKEY_CURRENT_USER, source);
    return true;
}

void RekeyChildEntries(Globals& g, const std::string& entryKey) {
    std::set<std::string> visited;
    RekeyChildEntries(g, entryKey, visited);
}

void MoveEntriesUnderKey(Globals& g, const std::string& parentKey, bool useParent) {
    const std::string parent = useParent ? parentKey : std::string("FAV");
    // The table is copied: the moves below enumerate nothing, but a caller's table must not shift.
    const std::vector<RegEnumRow> rows = g.RegEnumArray;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string oldKey = text::Trim(rows[i][1]);
        if (oldKey.empty()) continue;
        const std::string newKey = NewFavoriteKey(g);
        if (!MoveEntryValues(g, oldKey, newKey)) continue;
        AppendChildKey(g, parent, newKey);
        RekeyChildEntries(g, newKey);
    }
}

void CopyEntryValues(Globals& g, const std::string& sourceKey, const std::string& targetKey, bool returnPairs,
                     std::vector<std::array<std::string, 2>>& pairs) {
    bool unfetchedPublicStack = false;
    if (g.Tree != nullptr) {
        if (auto node = g.Tree->FindNode(sourceKey)) {
            std::int16_t server = 0;
            unfetchedPublicStack = text::StartsWith(node->Image, "Stack") && node->ChildTexts.size() == 1 &&
                                   node->ChildTexts[0] == LoadResString(111) &&
                                   IsPublicReportNode(g, sourceKey, server);
        }
    }
    const std::string source = FavoriteKeyPath(g, sourceKey);
    const std::string target = FavoriteKeyPath(g, targetKey);
    if (!OpenRegKey(g, HKEY_CURRENT_USER, source)) return;
    std::vector<std::string> names;
    EnumRegValueNames(g, names);
    if (returnPairs) pairs.assign(names.size(), {});
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) continue; // a key without values lists one empty name
        RawRegValue value;
        if (!GetRawRegValue(g, HKEY_CURRENT_USER, source, name, value)) continue;
        if (unfetchedPublicStack && text::StartsWith(name, "Open")) continue;
        SaveRawRegValue(g, HKEY_CURRENT_USER, target, name, value);
        if (returnPairs) pairs[i] = {name, RawRegValueText(value)};
    }
}

} // namespace vykbv
