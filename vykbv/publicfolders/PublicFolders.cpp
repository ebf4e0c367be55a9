// SplitAtCR and IsPublicReportNode over the report tree facts.
#include "vykbv/publicfolders/PublicFolders.h"

#include <set>

#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykSpecific.h"

namespace vykbv {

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

} // namespace vykbv
