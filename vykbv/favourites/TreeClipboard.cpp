// Classifying the source of a tree Cut or Copy, and the ancestor walk of a paste target.
#include "vykbv/favourites/TreeClipboard.h"

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"

namespace vykbv {
namespace {

// The kind of a catalogue folder image, or nothing.
bool ClassifyKind(TreeClipboard& c, const std::string& upperImage) {
    if (upperImage == "TABLEFOLDER") c.bTable = true;
    else if (upperImage == "QUERYFOLDER") c.bQuery = true;
    else if (upperImage == "PROCFOLDER") c.bProcedure = true;
    else if (upperImage == "VYKFORMFOLDER") c.bVykForm = true;
    else if (upperImage == "FORMFOLDER") c.bTableEditorForm = true;
    else return false;
    return true;
}

bool IsServerImage(const forms::Node* node) {
    return node && text::UCase(node->Image()).rfind("SERVER", 0) == 0;
}

} // namespace

void SetCutCopySource(TreeClipboard& clipboard, const forms::TreeView& tree, const std::string& mode) {
    clipboard = TreeClipboard{};
    const forms::Node* node = tree.SelectedItem();
    if (!node) return;
    clipboard.bCut = mode == "Cut";
    clipboard.sSourceKey = node->Key();
    const std::string& key = node->Key();
    clipboard.bFavorite = !key.empty() && key[0] == '*' && key.find('+') == std::string::npos;
    const forms::Node* parent = node->Parent();
    clipboard.bContainer = (node->Children() > 0 || node->Image() == "Start") && !IsServerImage(parent);
    // A personal favourite belongs to no server, whatever digits its key holds.
    if (clipboard.bFavorite) return;
    clipboard.iSourceServer = ServerIndexFromKey(key);
    // A folder is classified by its own image or its parent's; a leaf object by its parent's parent.
    bool kind = false;
    if (node->Children() == 0 && node->Tag().size() > 2) {
        clipboard.bLeafObject = true;
        if (parent && parent->Parent()) kind = ClassifyKind(clipboard, text::UCase(parent->Parent()->Image()));
    } else {
        kind = ClassifyKind(clipboard, text::UCase(node->Image()));
        clipboard.bKindFolder = kind;
        if (!kind && parent) kind = ClassifyKind(clipboard, text::UCase(parent->Image()));
    }
    if (!kind) {
        clipboard.bPublicReport = true;
        const std::string& tag = node->Tag();
        clipboard.bPublicNoWrite = tag.size() > 1 && tag[1] == 'N' && !(tag.size() > 3 && tag[3] == 'Y');
        return;
    }
    clipboard.bBlankOwner = clipboard.bLeafObject ? parent && parent->Text() == " " : IsBlankOwnerFolder(node);
}

bool IsNodeUnder(const forms::Node*& first, const forms::Node& second) {
    while (first) {
        if (first->Key() == second.Key()) return true;
        if (first->Key() == "PORTAL") return false;
        first = first->Parent();
    }
    return false;
}

} // namespace vykbv
