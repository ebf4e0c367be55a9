// Deleting catalogue objects: the kind and texts of the node, the warning, the object loop.
#include "vykbv/catalogue/CatalogueDelete.h"

#include "platform/forms/MsgBox.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/frmYesNoCancel.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/output/frmWarning.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Finds a node's level by counting parents up to one whose image starts with "Server": kind
// folder, owner folder, then object. DeleteCatalogueNode works out the kind, warns before a folder
// and hands over to the caller's batch or to DeleteServerObjectsUnder, which walks down
// recursively and asks about the objects. They share two flags in Globals, bNoMessages (ask
// nothing) and bStopAllCopying (end the walk), which DeleteCatalogueNode resets before a run.
bool IsServerNode(const forms::Node* node) { return node && text::StartsWith(node->Image(), "Server"); }

// The plural of the kind of an owner's folder for message 1221.
std::string OwnerKindPlural(const std::string& folderImage) {
    // Compared in upper case, so "QueryFolder" gives text 41006. A kind outside these four gives
    // an empty text, and message 1221 is then built with nothing in its second place.
    const std::string upper = text::UCase(folderImage);
    if (upper == "QUERYFOLDER") return LoadResString(41006);
    if (upper == "TABLEFOLDER") return LoadResString(41009);
    if (upper == "PROCFOLDER") return LoadResString(41007);
    if (upper == "VYKFORMFOLDER") return LoadResString(41008);
    return std::string();
}

bool DeleteOne(Globals& g, const forms::Node& node, const std::string& kindText) {
    std::string name = CatalogObjectName(node), kind = kindText;
    return DeleteServerObject(g, node.Key(), name, kind, g.bNoMessages);
}

} // namespace

void DeleteServerObjectsUnder(Globals& g, forms::TreeView& tree, forms::Form& owner, const std::string& sKey,
                              const std::string& sKindText) {
    forms::Node* node = tree.Nodes().Find(sKey);
    if (!node) return;
    for (forms::Node* child = node->Child(); child;) {
        // The sibling is fetched first, because deleting an object or removing an emptied folder
        // can take the child out of the tree.
        forms::Node* next = child->Next();
        if (g.bStopAllCopying) return;
        // A server as grandparent makes the child an owner folder: it is highlighted and opened,
        // with tree events off meanwhile, before its objects are asked about.
        if (child->Parent() && IsServerNode(child->Parent()->Parent())) {
            g.bSuppressTreeEvents = true;
            tree.SetDropHighlight(child);
            tree.SetSelectedItem(child);
            child->SetExpanded(true);
            g.bSuppressTreeEvents = false;
        }
        // An object has a server as its third ancestor and no children; any other child is walked
        // recursively.
        const bool object = child->Parent() && child->Parent()->Parent() &&
                            IsServerNode(child->Parent()->Parent()->Parent()) && child->Children() == 0;
        if (object) {
            bool yes = true;
            if (!g.bNoMessages) {
                tree.SetSelectedItem(child);
                tree.SetDropHighlight(child);
                frmYesNoCancel question(g);
                question.sLabelText = InsertStrings({sKindText, CatalogObjectName(*child)}, LoadResString(1224));
                question.lHelpContextID = 1224;
                question.Load();
                question.Show(vbModal, &owner);
                if (g.bStopAllCopying) return;
                yes = !g.bDialogCancelled;
            }
            if (yes) DeleteOne(g, *child, sKindText);
        } else {
            DeleteServerObjectsUnder(g, tree, owner, child->Key(), sKindText);
        }
        child = next;
    }
    // Looked up again by key, because the deletions may have taken the node out of the tree and
    // left the old pointer dangling.
    node = tree.Nodes().Find(sKey);
    if (!node) return;
    // The walk was started on an object itself: the loop had no children to visit, so its one
    // question is put here.
    const bool single = node->Parent() && node->Parent()->Parent() && IsServerNode(node->Parent()->Parent()->Parent()) &&
                        node->Children() == 0;
    if (single) {
        if (MsgBox(InsertStrings({sKindText, CatalogObjectName(*node)}, LoadResString(1224)),
                   vbYesNo | vbQuestion | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 1224) != vbYes)
            return;
        forms::Node* ownerFolder = node->Parent();
        // The key is copied while the node still exists; the folder is found by it afterwards and
        // removed only if the deletion returned true and left it empty.
        const std::string ownerKey = ownerFolder ? ownerFolder->Key() : std::string();
        if (DeleteOne(g, *node, sKindText))
            if (forms::Node* folder = tree.Nodes().Find(ownerKey); folder && folder->Children() == 0)
                tree.Nodes().Remove(*folder);
        return;
    }
    if (node->Children() == 0 && !IsServerNode(node->Parent())) tree.Nodes().Remove(*node);
}

void DeleteCatalogueNode(Globals& g, forms::TreeView& tree, forms::Form& owner, const std::string& sKey,
                         const std::function<void(const std::string& sKindText)>& batch) {
    forms::Node* node = tree.Nodes().Find(sKey);
    if (!node) return;
    // A stop left from an earlier run would end the walk at its first child, and a leftover
    // bNoMessages would delete without asking.
    g.bStopAllCopying = false;
    g.bNoMessages = false;
    tree.SetSelectedItem(node);
    std::string kindWord, confirmation;
    long help = 0;
    // The kind comes from the image of the node itself for a kind folder, of its parent for an
    // owner folder, of its grandparent for an object. A node higher up gives no kind, and nothing
    // is deleted.
    if (IsServerNode(node->Parent())) {
        kindWord = node->Image();
        confirmation = InsertStrings({GetFolderTypeText(kindWord)}, LoadResString(1220));
        help = 1220;
    } else if (node->Parent() && IsServerNode(node->Parent()->Parent())) {
        kindWord = node->Parent()->Image();
        confirmation = InsertStrings({node->Text(), OwnerKindPlural(kindWord)}, LoadResString(1221));
        help = 1221;
    } else if (node->Parent() && node->Parent()->Parent()) {
        kindWord = node->Parent()->Parent()->Image();
    } else {
        return;
    }
    if (IsBlankOwnerFolder(node)) {
        MsgBox(LoadResString(41005), vbCritical | g.MsgBoxRtlFlags, g.AppTitle);
        return;
    }
    const std::string kindText = GetFolderTypeText(kindWord);
    // An object skips the warning, since DeleteServerObjectsUnder puts the question for it.
    const bool single = node->Parent() && node->Parent()->Parent() && IsServerNode(node->Parent()->Parent()->Parent());
    if (!single) {
        frmWarning warning(g, nullptr);
        warning.lHelpContextID = static_cast<std::int32_t>(help);
        warning.sMessage = confirmation;
        warning.sChkMessage = LoadResString(1223);
        warning.bDeletingVykObject = true;
        g.bCancelled = false;
        warning.Load();
        warning.Show(vbModal, &owner);
        if (g.bCancelled) return;
    }
    g.bSuppressTreeEvents = true;
    node->SetExpanded(true);
    g.bSuppressTreeEvents = false;
    // For a single object bNoMessages is still false from the reset above, so it takes the asking
    // path even when a batch is given.
    if (g.bNoMessages && batch) batch(kindText);
    else DeleteServerObjectsUnder(g, tree, owner, sKey, kindText);
    g.bNoMessages = false;
}

} // namespace vykbv
