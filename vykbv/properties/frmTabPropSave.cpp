// The report properties dialog's save: the pending rows and the values the save writes itself
// under the selected node's key, OK's offer to keep a catalogue object as a favourite, and the two
// ways of keeping it.
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/BvMAil.h"
#include "vykbv/execution/MailSettings.h"
#include "vykbv/favourites/frmSaveAs.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/VariablesTab.h"

namespace vykbv {
namespace {

// Null stands both for a missing main window and for an empty selection, so callers need one test
// only.
forms::Node* SelectedTreeNode(const Globals& g) {
    return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr;
}

// A match at position 0 is a prefix test, so any image name that begins with Stack counts.
bool IsStackNode(const forms::Node& node) { return node.Image().rfind("Stack", 0) == 0; }

// The kind flags from the type caption: a caption outside the four known ones sets all three,
// as records written so far were.
const char* KindFlag(const std::string& caption, const char* kind) {
    // A caption of "Table:" gives True for IsTable and False for IsProc and IsQuery. "Stack:" is
    // known but no call asks for it, so a stack gets False three times.
    static constexpr const char* kCaptions[] = {"Query:", "Table:", "Procedure:", "Stack:"};
    bool known = false;
    for (const char* c : kCaptions) known = known || caption == c;
    if (!known) return "True";
    return caption == kind ? "True" : "False";
}

// The Y goes on at most once: an empty tag becomes "Y", and a tag that already ends in Y stays as
// it is however often the node is saved.
void MarkChanged(forms::Node& node) {
    const std::string& tag = node.Tag();
    if (tag.empty() || tag.back() != 'Y') node.SetTag(tag + "Y");
}

} // namespace

// Both false results, no selected node and no owner for changed public permissions, come before
// the first write here, so a refused save leaves the stored values alone. With force, the entry
// values are written even for a node that is no favourite, which KeepAsNewFavourite needs before
// it copies them.
bool frmTabProp::SaveReportProperties(bool force) {
    forms::Node* node = SelectedTreeNode(g_);
    if (!node) return false;
    const std::string key = node->Key();
    const std::string path = FavoriteKeyPath(g_, key);
    std::int16_t publicServer = 0;
    const bool publicNode = IsPublicReportNode(g_, key, publicServer);
    // A public report always has an owner: without a signed-on user id there is nobody to name.
    if (publicNode && bPermissionsChanged && text::Trim(sPublicReportOwner).empty()) {
        MsgBox(InsertStrings({node->Text()}, LoadResString(41130)), vbCritical | vbOKOnly | g_.MsgBoxRtlFlags,
               g_.AppTitle);
        return false;
    }
    auto put = [&](const std::string& name, const std::string& value) {
        SaveRegValueText(g_, HKEY_CURRENT_USER, path, name, value);
    };

    std::string word;
    // Below, only the difference between "Form" and any other word matters: a form skips the entry
    // values and the mail settings.
    if (node->Image() == "Form") {
        word = "Form";
    } else if (lblType.Caption() == "Procedure:") {
        word = "Proc";
        node->SetImage("Proc");
    } else {
        word = GetOutputApplication(g_, CmbOutput.Text(), true);
    }
    const bool favourite = !key.empty() && key[0] == '*';
    const bool stack = IsStackNode(*node);

    // An unforced save of a catalogue object skips this block, yet its variables, mail switches
    // and global variables are still written further down.
    if ((favourite || force) && word != "Form") {
        if (text::UCase(txtObject.Text()).find(".QRY") != std::string::npos) put("LocalQuery", txtObject.Text());
        else DeleteRegValue(g_, HKEY_CURRENT_USER, path, "LocalQuery");
        // A new output file is asked about again before it is replaced.
        if (text::UCase(text::Trim(txtFileLocation(0).Text())) !=
            text::UCase(GetRegValue(g_, HKEY_CURRENT_USER, path, "FileLocation")))
            put("WarningChecked", " ");
        // These rows come after the FileLocation comparison, because a pending row of that name
        // would overwrite the stored value the comparison reads. Rows without a name are empty
        // slots.
        for (const ChangedValue& row : aChangedValues)
            if (!row.Name.empty()) put(row.Name, row.Value);
        if (!stack && CmbOutput.Text() != "Stack" && lblType.Caption() != "Procedure:")
            node->SetImage(GetOutputApplication(g_, CmbOutput.Text(), true));
        // During a forced save the selected node is still the source of the copy, so its tag and
        // text stay. A public node's tag is left to MarkChanged, which keeps its Y there.
        if (!force && !publicNode && !stack) node->SetTag(g_.sCurrentObject);
        // The node shows the name that was kept (a refused name is not pending).
        if (!force && !aChangedValues[0].Name.empty()) node->SetText(aChangedValues[0].Value);
        const std::string caption = lblType.Caption();
        put("IsTable", KindFlag(caption, "Table:"));
        put("IsProc", KindFlag(caption, "Procedure:"));
        put("IsQuery", KindFlag(caption, "Query:"));
    }

    // The flag is lowered by a plain assignment, so a return added between here and there would
    // leave it raised.
    bSavingGrid_ = true;
    if (MSFlexGrid1.Enabled() && MSFlexGrid1.Rows() >= 2 && bVariablesSetUp) {
        if (stack) {
            // The rows are copied once while the flag stays set, so later saves of this dialog
            // keep using that copy even if PromptRowInfo has been filled anew.
            if (!bStackRowsCopied_) {
                g_.SavedPromptRows = g_.PromptRowInfo;
                bStackRowsCopied_ = true;
            }
            if (!g_.SavedPromptRows.empty())
                SaveStackVariableRecords(g_, key, MSFlexGrid1, g_.SavedPromptRows, Image_checkBox);
        } else {
            SaveReportVariableRecords(g_, key, ReadReportVariableGrid(g_, MSFlexGrid1, Image_checkBox));
        }
    }
    bSavingGrid_ = false;

    if (publicNode) {
        // Index 0 stands for no server, as in RunReport, so the valid range starts at 1.
        if (publicServer > 0 && publicServer < static_cast<int>(g_.ServerList.size()))
            g_.ServerList[static_cast<std::size_t>(publicServer)].bPublicChanged = true;
        MarkChanged(*node);
        if (bPermissionsChanged) {
            bPermissionsChanged = false;
            StorePermissions(*node, false);
            // The cascade starts at the node's first child, and a node without children has
            // nothing to cascade to.
            if (chkCascadeDown.Value() == 1 && node->Child()) StorePermissions(*node->Child(), true);
        }
    }

    if (word != "Form") {
        // This follows the pending rows and the image set above, so NSQuery wins over an
        // Application value or image chosen from the output list.
        if ((favourite || force) && bNSQuery) {
            node->SetImage("NSQuery");
            put("Application", "NSQuery");
        }
        if (MailClientOf(g_, *this).WasWizardUsed()) SaveMailValues(key);
        WriteMailSwitches(g_, key, MailSwitches{chkSendEmailUI.Value(), chkSendEmailJob.Value(), chkAttachreport.Value()});
        NoteJobListChanged();
    }
    // This lies outside the test for "Form", so global variables are kept for forms too.
    SaveGlobalVariablePairs(g_, key, ReadGlobalVariableGrid(MSFlexGrid2));
    // The structure only borrows the dialog's controls, and its lambda holds this, so it must not
    // outlive the dialog.
    VortiqTabControls vortiq;
    vortiq.SetTabVisible = [this](int tab, bool visible) { Tabstrip1.SetTabVisible(tab, visible); };
    vortiq.txtSeverity = &txtSeverity;
    vortiq.lblSeverity = &lblSeverity;
    vortiq.txtName = &txtName;
    SetTabVisible(g_, false, false, vortiq, 9, key);
    return true;
}

// True means that the offer was shown, whatever the answer. Cmd_Click ignores the result and saves
// afterwards in either case.
bool frmTabProp::OfferSaveAs() {
    forms::Node* node = SelectedTreeNode(g_);
    forms::Node* parent = node ? node->Parent() : nullptr;
    forms::Node* grand = parent ? parent->Parent() : nullptr;
    forms::Node* third = grand ? grand->Parent() : nullptr;
    // The node must lie exactly three levels below one whose image begins with Server. A shallower
    // node leaves third null through the chain of tests above.
    if (!third || third->Image().rfind("Server", 0) != 0 || grand->Image() == "FolderR") return false;
    if (!Visible()) return false;
    if (text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "bDontShowSaveAsForm")) == "1")
        return false;
    // Button 1 is what gets recorded when none of the three is set.
    int chosen = 1;
    for (int i : {0, 1, 2})
        if (OptUseForm(i).Value()) chosen = i;
    RecordChange(6, "Form", lblForm.Caption());
    RecordChange(5, "UseForm", std::to_string(chosen));
    RecordChange(7, "Application", GetOutputApplication(g_, CmbOutput.Text(), true));
    frmSaveAs offer(g_, *this);
    offer.Load();
    DoEvents();
    offer.Show(vbModal, this);
    DoEvents();
    return true;
}

// The save must come before the copy: it writes the dialog's values under the source key, and the
// copy then takes them from there to the new key. An empty result means that no node was selected.
std::string frmTabProp::KeepAsNewFavourite() {
    forms::Node* node = SelectedTreeNode(g_);
    if (!node) return std::string();
    const std::string sourceKey = node->Key();
    std::string prefix = "*??";
    const std::string newKey = NewFavoriteKey(g_, prefix);
    SaveReportProperties(true);
    std::vector<std::array<std::string, 2>> pairs;
    CopyEntryValues(g_, sourceKey, newKey, false, pairs);
    return newKey;
}

// Both callers run this after KeepAsNewFavourite, so these three values replace the ones copied
// from the source entry.
void frmTabProp::WriteNewFavouriteNames(const std::string& newKey) {
    const std::string path = FavoriteKeyPath(g_, newKey);
    SaveRegValueText(g_, HKEY_CURRENT_USER, path, "Server", text::Trim(cmbServer.Text()));
    SaveRegValueText(g_, HKEY_CURRENT_USER, path, "Query", text::Trim(txtObject.Text()));
    SaveRegValueText(g_, HKEY_CURRENT_USER, path, "Description", text::Trim(txtReportName.Text()));
}

void frmTabProp::SaveAsFav() {
    if (!g_.MainWindow) return;
    const std::string newKey = KeepAsNewFavourite();
    if (newKey.empty()) return;
    forms::TreeView& tree = MainForm(g_)->TreeView1;
    forms::Node& added = tree.Nodes().Add("FAV", tvwChild, newKey, txtReportName.Text(),
                                          GetOutputApplication(g_, CmbOutput.Text(), true));
    if (forms::Node* portal = tree.Nodes().Find("PORTAL")) portal->EnsureVisible();
    // SelectedTreeNode follows the selection, so the save that Cmd_Click makes after the offer
    // goes to the new favourite and no longer to the catalogue object.
    tree.SetSelectedItem(&added);
    added.EnsureVisible();
    WriteNewFavouriteNames(newKey);
    StackSaveOrder(g_, "FAV", tree);
    cmdAddForm(2).SetEnabled(true);
}

void frmTabProp::SaveAsPublicFav() {
    forms::Node* node = SelectedTreeNode(g_);
    if (!g_.MainWindow || !node) return;
    const std::int16_t server = ServerIndexFromKey(node->Key());
    forms::TreeView& tree = MainForm(g_)->TreeView1;
    forms::Node* root = tree.Nodes().Find("*??S" + std::to_string(server));
    if (!root) return;
    const std::string newKey = KeepAsNewFavourite();
    if (newKey.empty()) return;
    forms::Node& added = tree.Nodes().Add(root->Key(), tvwChild, newKey, txtReportName.Text(),
                                          GetOutputApplication(g_, CmbOutput.Text(), true));
    // The parent gets the mark here, as its set of children has changed, and the server flag below
    // goes with it as in SaveReportProperties. The selection stays on the source node.
    if (forms::Node* parent = added.Parent()) MarkChanged(*parent);
    WriteNewFavouriteNames(newKey);
    if (server > 0 && server < static_cast<int>(g_.ServerList.size()))
        g_.ServerList[static_cast<std::size_t>(server)].bPublicChanged = true;
    cmdAddForm(2).SetEnabled(true);
}

} // namespace vykbv
