// The paste of catalogue objects: the target's owner folder, the copy options and the objects to copy.
#include "vykbv/catalogue/ObjectCopy.h"

#include "platform/forms/MsgBox.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/frmCopyOptions.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The test is a prefix, so an image such as "ServerX" passes as well, while the paste's first
// branch asks for exactly "Server". A null node gives false, which lets callers hand over a
// Parent() without checking it.
bool IsServerNode(const forms::Node* node) { return node && text::StartsWith(node->Image(), "Server"); }

// The object nodes the batch copies: server, kind folder, owner folder, object.
bool IsCopyableObject(const forms::Node* node) {
    // Two levels are checked for null here and the third is left to IsServerNode, so a node nearer
    // the root than an object gives false.
    return node && node->Parent() && node->Parent()->Parent() && IsServerNode(node->Parent()->Parent()->Parent());
}

// Selection and drop highlight move together because the paste reads both: SelectedItem for the
// target's level, DropHighlight for the step to an owner folder. Null leaves both as they were.
void Select(forms::TreeView& tree, forms::Node* node) {
    if (!node) return;
    tree.SetSelectedItem(node);
    tree.SetDropHighlight(node);
}

} // namespace

// Appends to `keys` without clearing it, and an unknown key adds nothing. A folder without
// children counts as a leaf: owner A with two objects beside an empty owner B gives A's two object
// keys and then B's own key.
void CollectLeafKeys(const forms::TreeView& tree, const std::string& key, std::vector<std::string>& keys) {
    const forms::Node* node = tree.Nodes().Find(key);
    if (!node) return;
    if (node->Children() == 0) {
        keys.push_back(key);
        return;
    }
    for (const forms::Node* c = node->Child(); c; c = c->Next()) CollectLeafKeys(tree, c->Key(), keys);
}

bool PasteCatalogueObjects(Globals& g, forms::TreeView& tree, forms::Form& owner, const CatalogueCopySource& source,
                           std::string& sType, std::int16_t& iToServer) {
    forms::Node* selected = tree.SelectedItem();
    if (!selected || !tree.Nodes().Exists(source.sKey)) return false;
    // Index 0 is refused along with negative ones; only after that test is the cast to an unsigned
    // size harmless.
    const std::int16_t to = ServerIndexFromKey(selected->Key());
    if (to <= 0 || static_cast<std::size_t>(to) >= g.ServerList.size()) return false;
    std::string folderWord, kind;
    if (source.bVykForm) folderWord = "VYKFORMFOLDER", kind = "Forms";
    else if (source.bProcedure) folderWord = "PROCFOLDER", kind = "Proc";
    else if (source.bQuery) folderWord = "QUERYFOLDER", kind = "Query";
    else if (source.bTable) folderWord = "TABLEFOLDER", kind = "Table";
    else return false;
    if (source.bTable && IsBlankOwnerFolder(selected)) {
        MsgBox(LoadResString(41004), vbCritical | g.MsgBoxRtlFlags, g.AppTitle);
        return false;
    }
    // The copy options and the copy window offer the owners beside the target.
    if (selected->Image() == "Server") {
        for (forms::Node* c = selected->Child(); c; c = c->Next())
            if (text::UCase(c->Image()) == folderWord) {
                // The folder is selected first so that it remains the target when it holds no
                // owners; otherwise its first owner replaces it.
                Select(tree, c);
                if (c->Child()) Select(tree, c->Child());
                break;
            }
    } else if (IsServerNode(selected->Parent()) && selected->Children() > 0) {
        // The step down starts from the highlighted node, not the selected one; without a
        // highlight the selection stays. An owner folder matches none of the three branches and is
        // kept.
        if (forms::Node* highlighted = tree.DropHighlight(); highlighted && highlighted->Child())
            Select(tree, highlighted->Child());
    } else if (IsCopyableObject(selected)) {
        if (forms::Node* highlighted = tree.DropHighlight(); highlighted && highlighted->Parent())
            Select(tree, highlighted->Parent());
    }
    // Has to be set before Load, because the dialog's Form_Load reads it to decide whether keeping
    // the owner can be offered.
    g.bCopyFromBlankOwner = source.bBlankOwner;
    if (!source.bSingleObject) {
        frmCopyOptions options(g, tree);
        options.bCopyVykCalledMe = true;
        options.Load();
        options.Show(vbModal, &owner);
        if (g.bDialogCancelled) {
            // Only this exit resets the record; the returns above leave CopySettings as it was.
            g.CopySettings = CopySettingsRecord{};
            return false;
        }
    }
    g.bStopAllCopying = false;
    // Slot 0 is an empty placeholder, so the real keys start at index 1: three leaves make a list
    // of four entries.
    g.CopyKeyList.assign(1, std::string());
    CollectLeafKeys(tree, source.sKey, g.CopyKeyList);
    if (source.bSingleObject) {
        // No dialog ran for a single object, so its prompt mode is set here to 0, the value of the
        // dialog's first choice.
        g.CopySettings.iPromptMode = 0;
        g.CopySettings.bSingleObjectCopy = true;
    }
    sType = kind;
    iToServer = to;
    return true;
}

} // namespace vykbv
