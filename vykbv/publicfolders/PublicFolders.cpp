// SplitAtCR, IsPublicReportNode and the tree walks over the report tree facts, and the question
// before a refresh.
#include "vykbv/publicfolders/PublicFolders.h"

#include <set>

#include "platform/forms/MsgBox.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Answers questions about the public part of the report tree and puts the question about pending
// changes to the user. IsPublicReportNode climbs the model in g.Tree by parent key, while
// ExpandNodeTree and NotAllNodesBroughBack recurse over the form's own nodes. SplitAtCR is a plain
// text helper without state: "a", a carriage return, "b" and another carriage return give "a", "b"
// and an empty last piece.
bool SplitAtCR(const std::string& text, std::vector<std::string>& pieces) {
    pieces.clear();
    if (text.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            pieces.push_back(text.substr(start));
            return true;
        }
        pieces.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
}

bool IsPublicReportNode(Globals& g, const std::string& nodeKey, std::int16_t& serverIndex) {
    if (g.Tree == nullptr) return false;
    auto node = g.Tree->FindNode(nodeKey);
    if (!node || node->Image == "Public" || node->Image == "Start") return false;
    std::set<std::string> seen; // a damaged tree model must not make the walk endless
    while (node && seen.insert(node->Key).second) {
        if (node->Image == "FolderR") {
            serverIndex = ServerIndexFromKey(node->Key);
            return true;
        }
        if (node->Image == "Public" || node->ParentKey.empty()) return false;
        node = g.Tree->FindNode(node->ParentKey);
    }
    return false;
}

void ExpandNodeTree(forms::Node& node) {
    if (node.Children() == 0) return;
    node.SetExpanded(true);
    for (forms::Node* child = node.Child(); child; child = child->Next()) ExpandNodeTree(*child);
}

bool NotAllNodesBroughBack(const forms::Node& node, bool& notWrite, bool firstLoop) {
    // The recursive call passes a first child with firstLoop false, so that child and its
    // following siblings are walked, not just its children.
    const forms::Node* start = firstLoop ? node.Child() : &node;
    if (!start) return false;
    const std::string retrieving = LoadResString(111);
    for (const forms::Node* n = start; n; n = n->Next()) {
        if (n->Text() == retrieving) {
            notWrite = true;
            return true;
        }
        // A tag shorter than two letters counts as having no write right.
        if (n->Key().find('S') != std::string::npos && !(n->Tag().size() > 1 && n->Tag()[1] == 'Y')) notWrite = true;
        if (n->Child() && NotAllNodesBroughBack(*n->Child(), notWrite, false)) return true;
    }
    return false;
}

bool saveChangestoPF(Globals& g, int) {
    const int answer =
        MsgBox(LoadResString(30116), vbYesNoCancel | vbQuestion | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 30116);
    // Cancel leaves before anything is saved, and No keeps the change lists as they are. True
    // tells the caller to go on; it does not report how the save went.
    if (answer == vbCancel) return false;
    if (answer == vbYes) SaveChangesToPublicReports(g);
    return true;
}

} // namespace vykbv
