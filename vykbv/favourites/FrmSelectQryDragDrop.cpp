// Drag and drop in the main window's report tree: which node may be dragged, which target accepts
// it, the edge scrolling, and what a drop does (a move of favourites and public nodes, a copy into
// the favourites, the object copy through Paste); and ".QRY" files dropped from the desktop.
#include <cmath>

#include "platform/com/variant.h"
#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/winproc.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/favourites/TreeEdits.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

bool IsStack(const forms::Node& node) { return text::StartsWith(node.Image(), "Stack"); }

// A key of the personal form: personal favourites, folders and stacks, a server's public root and
// personal nodes placed in a public folder but not saved yet.
bool PersonalFormKey(const std::string& key) { return text::StartsWith(key, "*") && key.find('+') == std::string::npos; }

bool IsServerNode(const forms::Node* node) { return node && text::UCase(node->Image()).rfind("SERVER", 0) == 0; }

char TagLetter(const forms::Node& node, std::size_t place) {
    return node.Tag().size() > place ? node.Tag()[place] : '\0';
}

// Where the dragged node stands, as the rules name it: an object (a leaf below a folder), an owner
// (a node with children below a folder) or a whole folder of a server.
struct SourceShape {
    bool bObject = false, bOwner = false, bFolder = false;
};

SourceShape ShapeOf(const forms::Node& source, bool favourite) {
    SourceShape shape;
    if (favourite) return shape;
    const bool underServer = IsServerNode(source.Parent());
    shape.bFolder = underServer;
    shape.bObject = !underServer && source.Children() == 0 && source.Image() != "Start";
    shape.bOwner = !underServer && !shape.bObject;
    return shape;
}

const forms::Node* Up(const forms::Node* node, int levels) {
    for (; node && levels > 0; --levels) node = node->Parent();
    return node;
}

// "Drag" of the global options: 0, empty, not a number or beyond a 16-bit whole number puts a node
// dropped on a folder inside it; any other number after it.
bool DropsInsideFolders(Globals& g) {
    const std::string value = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "Drag"));
    if (value.empty() || !::IsNumeric(vyk::com::Variant(value))) return true;
    const double number = std::nearbyint(::Val(std::string_view(value))); // rounding half to even, as CInt does
    if (number < -32768 || number > 32767) return true;
    return number == 0;
}

} // namespace

void FrmSelectQry::TreeView1_MouseMove(int button, int, double, double) {
    if (bRunning) {
        if (GetCapture() != Text1.hWnd()) SetCapture(Text1.hWnd());
        return;
    }
    // Moves while a drag runs belong to it.
    if (button != vbLeftButton || !nodx || bInDrag) return;
    const std::string key = nodx->Key();
    if (key == "*WASTE") return;
    const std::string image = nodx->Image();
    if (!text::StartsWith(key, "*") &&
        (text::UCase(image).rfind("PUBLIC", 0) == 0 || text::StartsWith(image, "Start") || text::StartsWith(image, "Server"))) {
        nodx = TreeView1.SelectedItem();
        return;
    }
    if (key.find('+') != std::string::npos && TagLetter(*nodx, 0) != 'Y' && TagLetter(*nodx, 3) != 'Y') return;
    MenuSetUP();
    SetCutCopySource(Clipboard, TreeView1, "Copy");
    if (doubleClick_) return;
    // A new drag starts without a verdict: the last drag's target must not decide for this one.
    bDropRefused = true;
    LastDropKey_.clear();
    bInDrag = true;
    TreeView1.SetDragIcon(nodx->CreateDragImage());
    TreeView1.Drag(vbBeginDrag);
}

void FrmSelectQry::TreeView1_DragOver(forms::Control&, double x, double y, int) {
    if (!bInDrag) return;
    DragX = x;
    DragY = y;
    // The first row met scanning away from the pointer, along the whole width (right to left).
    forms::Node* found = nullptr;
    double foundX = 0, foundY = 0;
    const bool down = y > LastDragY_;
    const double height = TreeView1.Height(), width = TreeView1.Width();
    for (double sy = y; !found && (down ? sy <= height : sy >= 1); sy += down ? 200 : -200)
        for (double sx = 1; !found && sx <= width; sx += 400)
            if ((found = TreeView1.HitTest(sx, sy))) foundX = sx, foundY = sy;
    LastDragY_ = y;
    if (!found || found->Key() == LastDropKey_) return;
    LastDropKey_ = found->Key();
    if (found->Key() == "FAV" || found->Key() == "PORTAL") {
        forms::Node* fav = TreeView1.Nodes().Find("FAV");
        if (!fav) return;
        TreeView1.SetDropHighlight(fav);
        TreeView1.SetSelectedItem(fav);
        if (forms::Node* portal = TreeView1.Nodes().Find("PORTAL")) portal->EnsureVisible();
        EvaluateDropTarget(*fav);
        return;
    }
    TreeView1.SetDropHighlight(found);
    ShowDropTarget(foundX, foundY);
}

void FrmSelectQry::ShowDropTarget(double, double y) {
    forms::Node* target = TreeView1.DropHighlight();
    if (!target) return;
    TreeView1.SetSelectedItem(target);
    target->EnsureVisible();
    EvaluateDropTarget(*target);
    // Near an edge the tree scrolls one line; the key's release asks for the next target.
    if (y < 400) SendAKey(38);
    else if (y > TreeView1.Height() - 400) SendAKey(40);
}

void FrmSelectQry::SendAKey(int keyCode) {
    keybd_event(static_cast<BYTE>(keyCode), 0, 0, 0);
    keybd_event(static_cast<BYTE>(keyCode), 0, KEYEVENTF_KEYUP, 0);
}

bool FrmSelectQry::CanDropIntoPublicNode(const forms::Node& target, int serverIndex) {
    if (target.Image() == "FolderR")
        return serverIndex > 0 && static_cast<std::size_t>(serverIndex) < g_.ServerList.size() &&
               g_.ServerList[static_cast<std::size_t>(serverIndex)].iLimit54;
    if (!text::StartsWith(target.Key(), "*??")) return false;
    const forms::Node* holder = IsStack(target) ? &target : target.Parent();
    if (target.Key().find('S') == std::string::npos) return true;
    return holder && (TagLetter(*holder, 1) == 'Y' || TagLetter(*holder, 3) == 'Y');
}

void FrmSelectQry::EvaluateDropTarget(forms::Node& target) {
    const forms::Node* source = nodx;
    bool allowed = false;
    if (source) {
        const TreeClipboard& c = Clipboard;
        const std::string& K = target.Key();
        const std::string& S = source->Key();
        const bool shift = IsShiftDown();
        std::int16_t sourceServer = 0, targetServer = 0;
        const bool sourcePublic = IsPublicReportNode(g_, S, sourceServer);
        const SourceShape shape = ShapeOf(*source, c.bFavorite);
        const bool vykForm = c.bVykForm;
        const std::string& image = target.Image();
        auto decide = [&]() -> bool {
            // Refused where the node would stay where it is.
            if (text::StartsWith(S, "*") || sourcePublic) {
                if (K == S) return false;
                if (source->Parent() == &target && !shift && (target.Children() == 1 || target.Child() == source))
                    return false;
                if (source->Parent() == target.Parent() && target.Next() == source && (!IsStack(target) || shift))
                    return false;
            }
            const bool targetPublic = IsPublicReportNode(g_, K, targetServer);
            // A form becomes no favourite, and the recycle bin holds no report to link it to.
            if ((K == "FAV" || K == "*WASTE") && vykForm) return false;
            if (text::StartsWith(K, "*") && shape.bObject && vykForm && (image == "FolderR" || IsStack(target)))
                return false;
            if (c.bFavorite) {
                if ((PersonalFormKey(K) || K == "FAV" || K == "*WASTE") && !targetPublic && image != "FolderR") return true;
                if (targetPublic) {
                    if (sourcePublic && sourceServer != targetServer) return false;
                    if (CanDropIntoPublicNode(target, targetServer)) return true;
                }
            }
            if (!text::StartsWith(K, "*") && sourcePublic && K != "FAV") return false;
            if (!shape.bObject && !shape.bOwner && !shape.bFolder) return false;
            if (vykForm) {
                if (!shape.bObject) {
                    if (!text::StartsWith(image, "VykForm")) return false;
                } else if (text::StartsWith(K, "*")) {
                    // A form linked to a report of the same server.
                    const std::string stored = GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, K), "Server");
                    if (!IsStack(target) && stored == ServerNameAt(g_, c.iSourceServer) && image != "Proc")
                        return !targetPublic || TagLetter(target, 1) == 'Y' || TagLetter(target, 3) == 'Y' ||
                               TagLetter(target, 1) == '?';
                } else {
                    // A missing ancestor counts as the condition met.
                    const forms::Node* tg = Up(&target, 3);
                    const forms::Node* sg = Up(source, 3);
                    if (!tg || !sg || tg->Key() == sg->Key()) {
                        const forms::Node* grand = Up(&target, 2);
                        if (!grand || text::StartsWith(grand->Image(), "Table") || text::StartsWith(grand->Image(), "Query"))
                            return true;
                        if (image == "VykForm") return true;
                    }
                }
            }
            if (shape.bObject && (c.bTable || c.bQuery) && image == "VykForm") return true;
            if (targetPublic) {
                if (c.bPublicNoWrite) return false;
                if (c.iSourceServer != targetServer && sourcePublic) return false;
                if (image != "FolderR") return K.find('+') == std::string::npos || CanDropIntoPublicNode(target, targetServer);
                return targetServer > 0 && static_cast<std::size_t>(targetServer) < g_.ServerList.size() &&
                       g_.ServerList[static_cast<std::size_t>(targetServer)].iLimit54;
            }
            if ((!vykForm && IsStack(target) && PersonalFormKey(K)) || K == "FAV" || K == "*WASTE") return true;
            if (!vykForm && PersonalFormKey(K) && shape.bObject) return true;
            if (c.bTableEditorForm) return text::StartsWith(K, "*");
            const forms::Node* parent = target.Parent();
            if (shape.bFolder) return image == source->Image();
            if (shape.bOwner) {
                const std::string& kind = source->Parent() ? source->Parent()->Image() : std::string();
                return image == kind || (parent && parent->Image() == kind);
            }
            if (shape.bObject) {
                const forms::Node* grand = Up(source, 2);
                const std::string kind = grand ? grand->Image() : std::string();
                return image == kind || (parent && parent->Image() == kind);
            }
            return false;
        };
        allowed = decide();
        // Never into its own subtree.
        if (allowed && target.FullPath().find(source->FullPath()) != std::string::npos) {
            const forms::Node* walk = &target;
            if (IsNodeUnder(walk, *source)) allowed = false;
        }
    }
    bDropRefused = !allowed;
    TreeView1.SetDragIcon(allowed && source ? source->CreateDragImage() : forms::Picture{"102"});
}

void FrmSelectQry::TreeView1_DragDrop(forms::Control&, double, double) {
    TreeView1.Drag(vbEndDrag);
    // The verdict is used up: the next drop needs a target allowed again.
    const bool refused = bDropRefused;
    bDropRefused = true;
    bShift = IsShiftDown();
    bInDrag = false;
    if (refused || !nodx) return;
    forms::Node* source = nodx;
    forms::Node* target = TreeView1.DropHighlight();
    if (!target) {
        TreeView1.SetDropHighlight(nullptr);
        return;
    }
    const std::string K = target->Key();
    if (K == source->Key()) return;
    if (K == "PUBLIC" || (text::StartsWith(K, "*") && !IsStack(*target) && source->Parent() == target)) {
        TreeView1.SetDropHighlight(source);
        TreeView1.SetSelectedItem(source);
        return;
    }

    const std::string sep = TreeView1.PathSeparator();
    const std::string favouritesPath = text::UCase(LoadResString(100) + sep + LoadResString(101));
    const std::string wastePath = text::UCase(LoadResString(100) + sep + LoadResString(103));
    const std::string targetPath = text::UCase(target->FullPath());
    std::int16_t sourceServer = 0, targetServer = 0;
    const bool sourcePublic = IsPublicReportNode(g_, source->Key(), sourceServer);
    const bool targetPublic = IsPublicReportNode(g_, K, targetServer);
    if (K != "FAV" && K != "*WASTE" && targetPath.rfind(favouritesPath, 0) != 0 && targetPath.rfind(wastePath, 0) != 0) {
        // The catalogue side.
        TreeView1.SetDragIcon(forms::Picture{});
        Refresh();
        const int server = ServerIndexFromKey(K);
        const std::string folderBase =
            LoadResString(100) + sep + LoadResString(102) + sep + LoadResString(109) + ServerNameAt(g_, server) + sep;
        const std::string path = target->FullPath();
        auto on = [&](int text) { return path.find(folderBase + LoadResString(text)) != std::string::npos; };
        const bool onTables = on(108), onQueries = on(107), onProcs = on(106), onForms = on(105);
        const TreeClipboard& c = Clipboard;
        const SourceShape shape = ShapeOf(*source, c.bFavorite);
        if ((c.bVykForm && (onTables || onQueries)) || ((c.bTable || c.bQuery) && shape.bObject && onForms)) {
            // The dialog is the table's or query's; the clipboard names the form it links.
            TreeView1.SetSelectedItem(target);
            if (!c.bVykForm) {
                SetCutCopySource(Clipboard, TreeView1, "Copy");
                TreeView1.SetSelectedItem(source);
                TreeView1.SetDropHighlight(source);
            }
            OpenPropertiesWithDroppedForm();
            return;
        }
        bool wholeFolder = false;
        if (IsServerNode(target->Parent()) && shape.bFolder) {
            const std::string& image = target->Image();
            wholeFolder = (c.bProcedure && image == "ProcFolder") || (c.bVykForm && image == "VykFormFolder") ||
                          (c.bQuery && image == "QueryFolder") || (c.bTable && image == "TableFolder");
        }
        const std::string parentImage = source->Parent() ? source->Parent()->Image() : std::string();
        const bool applies = wholeFolder || (onTables && text::StartsWith(parentImage, "Table")) ||
                             (onQueries && text::StartsWith(parentImage, "Query")) ||
                             (onProcs && text::StartsWith(parentImage, "Proc")) ||
                             (onForms && text::StartsWith(parentImage, "VykForm"));
        if (applies) {
            const bool inRange = server > 0 && static_cast<std::size_t>(server) < g_.ServerList.size();
            const ServerEntry* entry = inRange ? &g_.ServerList[static_cast<std::size_t>(server)] : nullptr;
            const bool permitted = entry && ((onTables && entry->iLimit35) ||
                                             ((onQueries || onProcs || onForms) && entry->bLimit45Restricted));
            // A copy the target server does not permit does nothing: a catalogue node holds no favourites.
            if (!permitted) return;
            forms::Node* select = target;
            const int folderText[] = {108, 107, 106, 105};
            for (int t : folderText)
                if (target->Text() == LoadResString(t) && target->Child()) select = target->Child();
            if (!IsServerNode(select->Parent()) && select->Children() == 0 && select->Parent()) select = select->Parent();
            TreeView1.SetSelectedItem(select);
            TreeView1.SetDropHighlight(select);
            mPaste_Click();
            HourglassOff(g_);
            return;
        }
        // Only moves and copies into public folders go on from the catalogue side.
        if (!targetPublic) return;
    }

    LockWindowUpdate(TreeView1.hWnd());
    g_.bSuppressTreeEvents = true;
    auto release = [&] {
        LockWindowUpdate(nullptr);
        g_.bSuppressTreeEvents = false;
    };
    std::string oldParentKey;
    const bool move = (sourcePublic && targetPublic) ||
                      (text::StartsWith(source->Key(), "*") && source->Image() != "FolderR" && !sourcePublic);
    if (move) {
        if (sourcePublic || targetPublic) {
            // Folders still being fetched are retrieved first; one whose retrieval failed (the
            // user was told) takes part in no move, or its save would drop what the server holds.
            const std::string sourceKey = source->Key();
            if (!EnsurePublicNodesRetrieved(g_, *source)) {
                release();
                return;
            }
            LockWindowUpdate(TreeView1.hWnd());
            g_.bSuppressTreeEvents = true;
            source = TreeView1.Nodes().Find(sourceKey);
            target = TreeView1.Nodes().Find(K);
            if (!source || !target || !SubtreeRetrieved(*source) || !ChildrenRetrieved(*target)) {
                release();
                return;
            }
        }
        // A step that failed still leaves the moved nodes marked for the public-folder save below.
        MoveDroppedNode(source, *target, oldParentKey);
        nodx = source;
    } else if (!CopyDroppedNode(*source, *target)) {
        release();
        return;
    }
    // A retrieval before the move or copy rebuilt the folders it fetched.
    target = TreeView1.Nodes().Find(K);
    if (!target) {
        release();
        return;
    }

    // Public folders touched by the drop are saved later: mark their server and the folders.
    std::int16_t server = targetServer;
    bool publicInvolved = targetPublic;
    if (!publicInvolved && !oldParentKey.empty()) publicInvolved = IsPublicReportNode(g_, oldParentKey, server);
    if (publicInvolved) {
        MarkPublicChange(g_, nullptr, server);
        if (K == oldParentKey) MarkPublicChange(g_, target, server);
        if (target->Parent() && target->Parent()->Key() == oldParentKey) MarkPublicChange(g_, target->Parent(), server);
        if (oldParentKey.find('+') != std::string::npos)
            if (forms::Node* old = TreeView1.Nodes().Find(oldParentKey)) MarkPublicChange(g_, old, server);
        if (target->Image() == "FolderR") MarkPublicChange(g_, target, server);
    }
    if (!nodx || !text::StartsWith(nodx->Key(), "*")) nodx = TreeView1.Nodes().Find(K);
    if (target->Children() > 0) target->SetExpanded(true);
    TreeView1.SetDropHighlight(nullptr);
    g_.bSuppressTreeEvents = false;
    if (nodx) TreeView1_NodeClick(*nodx);
    nodx = nullptr;
    release();
    Refresh();
}

void FrmSelectQry::MoveDroppedNode(forms::Node*& source, forms::Node& target, std::string& oldParentKey) {
    const std::string K = target.Key();
    std::int16_t server = 0;
    const bool sourcePublic = IsPublicReportNode(g_, source->Key(), server);
    forms::NodeCollection& nodes = TreeView1.Nodes();
    oldParentKey = source->Parent() ? source->Parent()->Key() : std::string();
    std::string movedContainer = IsStack(*source) && source->Children() > 0 ? source->Key() : std::string();
    // Both child lists (and the parked tags) change in one store transaction: between the two
    // writes the node would be listed twice or nowhere.
    vyk::registry::WriteGroup group;
    // A step that fails leaves the others to run.
    auto step = [](auto&& f) {
        try {
            f();
        } catch (const vyk::com::VbError&) {
        }
    };
    // The node is taken off the tree and added again beside the target; its children come back from
    // its stored order, with their parked tags where asked.
    auto readdAfter = [&](bool parkTags) {
        const std::string key = source->Key(), text = source->Text(), image = source->Image();
        const std::string expanded = source->ExpandedImage(), tag = source->Tag();
        if (parkTags && source->Child()) SaveSubtreeTags(g_, source->Child());
        nodes.Remove(*source);
        source = &nodes.Add(&target, tvwNext, key, text, image);
        source->SetTag(tag);
        if (!expanded.empty()) source->SetExpandedImage(expanded);
    };
    const bool container = IsStack(target) || target.Image() == "FolderR" || K == "FAV" || K == "*WASTE";
    if (container) {
        bool inside = DropsInsideFolders(g_);
        if (bShift) {
            if (target.Image() != "FolderR") inside = !inside;
            bShift = false;
        }
        // A public root keeps what is dropped on it: beside it the node would lie under the server,
        // off every child list, and be lost at the next start.
        if (K == "FAV" || K == "*WASTE" || target.Image() == "FolderR") inside = true;
        if (source->Parent() && source->Parent()->Children() == 1) step([&] { source->Parent()->SetExpanded(false); });
        if (inside) {
            step([&] { source->SetParent(&target); });
            movedContainer.clear();
        } else {
            step([&] { readdAfter(sourcePublic); });
        }
        forms::Node* parent = source->Parent();
        if (parent) {
            StackSaveOrder(g_, parent->Key(), TreeView1);
            step([&] {
                parent->SetExpanded(true);
                if (parent->ExpandedImage().empty() && parent->Key() != "FAV" && parent->Image() != "FolderR")
                    parent->SetExpandedImage("StackOpen");
            });
        }
    } else {
        // Beside a report, in whatever holds it. A report lying directly in the recycle bin takes
        // the node beside it as well: a report's children would not come back on the next start.
        const bool hadChildren = IsStack(*source) && source->Children() > 0;
        step([&] {
            readdAfter(hadChildren);
            if (hadChildren) AddChildNodes(g_, source->Key(), TreeView1, true, true);
        });
        movedContainer.clear();
        if (hadChildren) step([&] { source->SetExpandedImage("StackOpen"); });
        if (forms::Node* parent = source->Parent()) {
            StackSaveOrder(g_, parent->Key(), TreeView1);
            if (parent->Key() == oldParentKey) oldParentKey.clear();
        }
    }
    if (!oldParentKey.empty()) StackSaveOrder(g_, oldParentKey, TreeView1);
    if (!movedContainer.empty()) step([&] { AddChildNodes(g_, movedContainer, TreeView1, true, sourcePublic); });
    if (source->Children() > 0) step([&] { source->SetExpandedImage("StackOpen"); });
}

bool FrmSelectQry::CopyDroppedNode(forms::Node& source, forms::Node& target) {
    g_.iCurrentServerIndex = ServerIndexFromKey(source.Key());
    std::string server = ServerNameAt(g_, g_.iCurrentServerIndex);
    if (server.empty()) server = GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, source.Key()), "Server");
    const std::string sep = TreeView1.PathSeparator();
    const std::string formFolder = LoadResString(100) + sep + LoadResString(102) + sep + LoadResString(109) + server +
                                   sep + LoadResString(105);
    if (source.FullPath().find(formFolder) != std::string::npos) {
        // A form dropped on a report links the two in the report's properties dialog.
        const bool object = ShapeOf(source, Clipboard.bFavorite).bObject;
        if (object) {
            Clipboard.sSourceKey = source.Key();
            TreeView1.SetSelectedItem(&target);
            TreeView1.SetDropHighlight(&target);
        }
        LockWindowUpdate(nullptr);
        g_.bSuppressTreeEvents = false;
        if (object) OpenPropertiesWithDroppedForm();
        else mrProperties_Click();
        return false;
    }
    TreeView1.SetDragIcon(forms::Picture{});
    std::int16_t sourceServer = 0;
    const bool publicSource = IsPublicReportNode(g_, source.Key(), sourceServer) || source.Image() == "FolderR";
    HourglassOn(g_);
    Refresh();
    // Public folders still being fetched are retrieved first, the receiving one included; a
    // catalogue object goes into a public folder as a new favourite that its save publishes.
    const std::string sourceKey = source.Key(), targetKey = target.Key();
    if (!EnsurePublicNodesRetrieved(g_, source)) {
        HourglassOff(g_);
        return false;
    }
    LockWindowUpdate(TreeView1.hWnd());
    g_.bSuppressTreeEvents = true;
    const forms::Node* from = TreeView1.Nodes().Find(sourceKey);
    const forms::Node* into = TreeView1.Nodes().Find(targetKey);
    if (!from || !into || !SubtreeRetrieved(*from) || !ChildrenRetrieved(*into)) {
        HourglassOff(g_);
        return false;
    }
    SubtreeCopyOptions options;
    options.strServer = server;
    options.bReturnTopNewKey = true;
    options.bPublicReportBeingCopied = publicSource;
    bool written = false;
    CopyDraggedItems(from, targetKey, options, written);
    HourglassOff(g_);
    return true;
}

void FrmSelectQry::OpenPropertiesWithDroppedForm() {
    bDroppedFormPending = true;
    mrProperties_Click();
    // A server that could not be resolved or signed on opens no dialog, so no later one links.
    if (!bShowPropertiesPending) bDroppedFormPending = false;
}

void FrmSelectQry::TreeView1_OLEDragOver(forms::DataObject& data, int& effect) {
    effect = vbDropEffectNone;
    try {
        for (int i = 1;; ++i)
            if (text::UCase(text::Right(data.Files(i), 4)) == ".QRY") {
                effect = vbDropEffectCopy;
                return;
            }
    } catch (const vyk::com::VbError&) {
        // The end of the list, or no list at all.
    }
}

void FrmSelectQry::TreeView1_OLEDragDrop(forms::DataObject& data, int& effect) {
    forms::Node* selected = TreeView1.SelectedItem();
    std::string receiving = selected ? selected->Key() : std::string("FAV");
    std::int16_t server = 0;
    const bool publicTarget = selected && IsPublicReportNode(g_, receiving, server);
    // New reports go to the favourites side only: below the selected folder or stack there, else
    // below the favourites root.
    const bool favouritesSide = selected && (receiving == "FAV" || PersonalFormKey(receiving) || publicTarget);
    if (!selected || receiving == "*WASTE" || !favouritesSide || !NewFolderFavourites.Enabled()) receiving = "FAV";
    HourglassOn(g_);
    bool made = false;
    try {
        for (int i = 1;; ++i) {
            const std::string file = data.Files(i);
            if (text::UCase(text::Right(file, 4)) != ".QRY") continue;
            const std::size_t slash = file.find_last_of("\\/");
            const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
            std::string key;
            bool written = false;
            MakeLocalQueryReport(file, InsertStrings({name}, LoadResString(41071)), receiving, written, key);
            made = made || written;
        }
    } catch (const vyk::com::VbError&) {
        // The end of the list.
    }
    if (made && IsPublicReportNode(g_, receiving, server)) {
        forms::Node* node = TreeView1.Nodes().Find(receiving);
        MarkPublicChange(g_, node && node->Image() == "FolderR" ? node : nullptr, server);
        mSaveReport.SetEnabled(true);
    }
    if (receiving != "FAV")
        if (forms::Node* node = TreeView1.Nodes().Find(receiving)) node->SetExpanded(true);
    HourglassOff(g_);
    effect = vbDropEffectNone;
}

} // namespace vykbv
