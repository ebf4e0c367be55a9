// Subtree copy into the favourites: naming and placing each copy by the kind of its source.
#include "vykbv/favourites/FavouritesCopy.h"

#include <vector>

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Copies a node of the report tree and its subtree to a receiving key, writing a stored favourite
// for each node it copies. Each step of the walk classifies its source to fix the copy's name,
// image and tag, adds a tree node, writes the favourite under a fresh key, and then repeats this
// for the children with that key as their receiver. The options travel with the walk, and
// classifying a source can switch them to reverse order. The top key, the outcome of the top write
// and the node count stay in the copier between calls, so they describe the latest copy or count.
struct FavouritesCopier::Classified {
    std::string name;
    std::string image;
    std::string tag;
    std::string kind; // the application handed to CreateFavoriteEntry
    bool isTable = false;
    bool isProc = false;
};

namespace {

// The object's name a catalogue tag carries: "q?" and the full name; a tag of two letters gives
// none; any other tag is the name itself.
std::string ObjectNameOf(const std::string& tag) {
    // The tag "q?dbo.Orders" gives "dbo.Orders"; "dbo.Orders" without the mark comes back
    // unchanged.
    if (tag.size() <= 2) return std::string();
    return tag[1] == '?' ? tag.substr(2) : tag;
}

// A null node counts as no stack, so Place can pass a parent without testing it first.
bool IsStackImage(const forms::Node* node) { return node && text::StartsWith(node->Image(), "Stack"); }

// The rights a public node's tag grants for a copy: read, owner, a catalogue object, or none kept.
// A blank tag is what an empty tag is stored as.
bool MayCopy(const std::string& tag) {
    // Past this line the tag has at least one character, so tag[0] can be read; the later places
    // test the length first. "NNNY" passes by its fourth letter, "NNN" is refused.
    if (text::Trim(tag).empty()) return true;
    return tag[0] == 'Y' || (tag.size() > 3 && tag[3] == 'Y') || (tag.size() > 1 && tag[1] == '?');
}

} // namespace

std::string FavouritesCopier::CopyApplication() const {
    const std::string chosen =
        text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "bFavCopyApplication"));
    // An empty result means that no application was chosen, and Classify then falls back to an
    // image of its own.
    return chosen.empty() ? std::string() : GetOutputApplication(g_, chosen, true);
}

std::string FavouritesCopier::ServerNameOf(const forms::Node& node) const {
    const std::int16_t index = ServerIndexFromKey(node.Key());
    // Index 0 counts as no server, and an index past the list gives the empty text instead of
    // reading beyond its end.
    if (index <= 0 || static_cast<std::size_t>(index) >= g_.ServerList.size()) return std::string();
    return g_.ServerList[static_cast<std::size_t>(index)].sServer;
}

bool FavouritesCopier::UnderServerFolder(const forms::Node& node, int folderText) const {
    const std::string& sep = tree_.PathSeparator();
    const std::string folder = LoadResString(100) + sep + LoadResString(102) + sep + LoadResString(109) +
                               ServerNameOf(node) + sep + LoadResString(folderText);
    // The rfind from position 0 is a starts-with test. The prefix carries no closing separator, so
    // the folder node itself matches as well as what lies below it.
    return text::UCase(node.FullPath()).rfind(text::UCase(folder), 0) == 0;
}

// The first case that matches decides, so the order of the tests matters: a node directly under a
// server becomes a stack even in a public copy. Besides giving its result, this method may set
// bReverseOrder in the caller's options, and the walk reads that flag afterwards.
FavouritesCopier::Classified FavouritesCopier::Classify(const forms::Node* source, SubtreeCopyOptions& o) const {
    Classified c;
    if (!source) {
        c.name = o.sLocalQryDesc;
        c.image = CopyApplication();
        if (c.image.empty()) c.image = "NotePad";
        return c;
    }
    const std::string& text = source->Text();
    const std::string upper = text::UCase(source->Image());
    const forms::Node* parent = source->Parent();
    auto stack = [&](const std::string& name) {
        c.name = name;
        c.image = "StackClosed";
        o.bReverseOrder = true;
    };
    if (parent && text::StartsWith(parent->Image(), "Server")) {
        stack(InsertStrings({text, ServerNameOf(*source)}, LoadResString(115)));
        return c;
    }
    // Tag and kind stay empty here, so the new tree node gets no rights letters or object name
    // from its public source.
    if (o.bPublicReportBeingCopied) {
        c.name = text;
        c.image = source->Image();
        o.bReverseOrder = true;
        return c;
    }
    struct OwnerRow {
        const char* open;
        const char* close;
        int message;
    };
    // Both images of an owner node are listed because it may be expanded or collapsed when it is
    // copied. An owner "dbo" with the image "ProcOpen" becomes a stack named by text 1255, a space
    // and "dbo".
    static constexpr OwnerRow kOwners[] = {{"TABLEOPEN", "TABLECLOSE", 1252},
                                           {"QUERYOPEN", "QUERYCLOSE", 1254},
                                           {"PROCOPEN", "PROCCLOSE", 1255},
                                           {"FORMSOPEN", "FORMSCLOSE", 1256}};
    for (const OwnerRow& row : kOwners)
        if (upper == row.open || upper == row.close) {
            stack(LoadResString(row.message) + " " + text);
            return c;
        }
    const std::string objectName = ObjectNameOf(source->Tag());
    c.tag = source->Tag();
    c.image = source->Image();
    if (upper == "VYKFORM") {
        c.name = LoadResString(1258) + " " + objectName;
        c.kind = "VykForm";
        return c;
    }
    if (upper == "PROC") {
        c.name = LoadResString(1257) + " " + objectName;
        c.kind = "Proc";
        c.isProc = true;
        return c;
    }
    if (upper == "FORM") {
        c.name = LoadResString(1259) + " " + objectName;
        c.kind = "Form";
        return c;
    }
    const std::string application = CopyApplication();
    // Forms and procedures have returned by now, so the chosen application replaces the image of
    // the remaining sources only.
    if (!application.empty()) c.image = application;
    const bool table = UnderServerFolder(*source, 108);
    if (table || UnderServerFolder(*source, 107)) {
        c.isTable = table;
        // The catalogue may hold no object for this key; the name is then built from the tag.
        const c_VykObjects* object = g_.CatalogObjects.Item(source->Key());
        // A node that shows its object's comment is named by that comment.
        if (object && object->bCommentDisplayed() && text.find(LoadResString(1250)) == std::string::npos)
            c.name = text;
        else
            c.name = LoadResString(table ? 1251 : 1253) + " " + objectName;
        return c;
    }
    c.name = text;
    return c;
}

// Adds the tree node for one copy and gives nullptr when the receiver is not in the tree or the
// tree refuses the node. stackCase tells the caller whether saving the order of the siblings is
// still its task.
forms::Node* FavouritesCopier::Place(const std::string& strParentKey, const std::string& key, const std::string& name,
                                     const std::string& image, bool& stackCase) {
    forms::Node* target = tree_.Nodes().Find(strParentKey);
    stackCase = true;
    if (!target) return nullptr;
    auto& nodes = tree_.Nodes();
    try {
        if (strParentKey == "FAV" || strParentKey == "*WASTE" || IsStackImage(target)) {
            // The copy goes in front of the existing children. Sources A, B, C must therefore be
            // walked as C, B, A to end up as A, B, C, which is what bReverseOrder brings about.
            return target->Child() ? &nodes.Add(target->Child(), tvwFirst, key, name, image)
                                   : &nodes.Add(target, tvwChild, key, name, image);
        }
        // The receiver is an entry inside a stack, so the copy becomes its next sibling and not
        // its child.
        if (IsStackImage(target->Parent())) return &nodes.Add(target, tvwNext, key, name, image);
        stackCase = false;
        forms::Node& added = target->Image() == "FolderR" ? nodes.Add(target, tvwChild, key, name, image)
                                                          : nodes.Add(target, tvwNext, key, name, image);
        // The order is saved here, and stackCase is false so that the caller does not save it
        // again.
        if (added.Parent()) StackSaveOrder(g_, added.Parent()->Key(), tree_);
        added.SetSorted(false);
        return &added;
    } catch (const vyk::com::VbError&) {
        // A node the tree refuses is left out; its favourite is still written.
        return nullptr;
    }
}

// The returned key is chosen before the rights test and the write, so a key alone does not prove
// that a favourite exists; TopWritten tells that.
std::string FavouritesCopier::IterateAddRegKeyAndNodes(const forms::Node* source, const std::string& strParentKey,
                                                       SubtreeCopyOptions& o, bool bFirstItemBeingCopied) {
    if (!o.bLocalQuery && OnStep) OnStep();
    if (o.bReturnTopNewKey) topKey_.clear();
    // Cleared before the rights test can return, so a refused top node leaves it false.
    if (bFirstItemBeingCopied) topWritten_ = false;
    Classified c = Classify(source, o);
    std::string prefix;
    const std::string key = NewFavoriteKey(g_, prefix);
    if (o.bReturnTopNewKey && topKey_.empty()) topKey_ = key;

    // A public node the person may not read is not copied, and neither is anything below it.
    if (source && o.bPublicReportBeingCopied && !o.bPastingFavsToFAv && !MayCopy(source->Tag()))
        return o.bReturnTopNewKey ? topKey_ : std::string();

    bool stackCase = true;
    forms::Node* added = Place(strParentKey, key, c.name, c.image, stackCase);
    if (added) {
        if (stackCase && added->Parent()) {
            // The order is saved once the last sibling of a run has been placed, not after each
            // one. Walking backwards, that is the source without a previous sibling; walking
            // forwards, the one without a next.
            const bool lastOfSource = source && !o.bReverseOrder && source->Next() == nullptr;
            const bool firstOfSource = source && o.bReverseOrder && source->Previous() == nullptr;
            if (bFirstItemBeingCopied || !source || lastOfSource || firstOfSource)
                StackSaveOrder(g_, added->Parent()->Key(), tree_);
        }
        if (c.image == "StackClosed") added->SetExpandedImage("StackOpen");
        added->SetTag(c.tag);
    }

    std::string application = c.kind;
    const std::string objectText = o.bLocalQuery ? c.name : (source ? source->Tag() : std::string());
    const bool written =
        CreateFavoriteEntry(g_, o.strServer, application, key, c.name, objectText, c.isTable, c.isProc,
                            o.bPublicReportBeingCopied, source ? source->Key() : key, o.bLocalQuery);
    if (bFirstItemBeingCopied) topWritten_ = written;
    // A failed write also ends the descent, since the children would have no stored parent.
    if (!written || !source || source->Children() == 0) return o.bReturnTopNewKey ? topKey_ : std::string();

    SubtreeCopyOptions children = o;
    // With this flag off, the nested calls leave topKey_ at the key of the top node.
    children.bReturnTopNewKey = false;
    children.bLocalQuery = false;
    children.sLocalQryDesc.clear();
    // The children as they stand before the copy adds anything, so that a copy placed inside its
    // own source cannot feed the walk.
    std::vector<const forms::Node*> sources;
    for (const forms::Node* child = source->Child(); child; child = child->Next()) sources.push_back(child);
    if (o.bReverseOrder) {
        // The children receive this copy's new key as their parent. If the tree refused this copy,
        // Place finds no such node for them and their favourites are still written.
        for (auto it = sources.rbegin(); it != sources.rend(); ++it) IterateAddRegKeyAndNodes(*it, key, children, false);
    } else {
        for (const forms::Node* child : sources) IterateAddRegKeyAndNodes(child, key, children, false);
    }
    // The children worked on a copy of the options, so a reverse order they switched on has to be
    // handed back for the rest of the walk.
    o.bReverseOrder = children.bReverseOrder;
    return o.bReturnTopNewKey ? topKey_ : std::string();
}

// The recursion passes reset as false so that the total keeps growing. A node with three leaves
// gives 4, and a further call for one leaf without reset gives 5. An unknown key adds nothing.
int FavouritesCopier::CountSubtreeNodes(const std::string& key, bool reset) {
    if (reset) count_ = 0;
    const forms::Node* node = tree_.Nodes().Find(key);
    if (!node) return count_;
    ++count_;
    for (const forms::Node* child = node->Child(); child; child = child->Next()) CountSubtreeNodes(child->Key(), false);
    return count_;
}

} // namespace vykbv
