// The save-as offer of the report properties dialog.
#include "vykbv/favourites/frmSaveAs.h"

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/properties/frmTabProp.h"

namespace vykbv {

// Offers to keep changed report settings as a favourite and hands the answer to the properties
// dialog, which does the saving. The constructor sets captions, layout and the starting choice and
// wires the two buttons. Form_Load then decides from the node selected in the main tree whether
// the public choice can be picked. OK runs the chosen save, may store the wish not to be asked
// again, and unloads the form.
frmSaveAs::frmSaveAs(Globals& g, frmTabProp& properties) : forms::Form("frmSaveAs"), g_(g), properties_(properties) {
    SetCaption("שמירה בשם");
    SetBorderStyle(3);
    SetControlBox(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetShowInTaskbar(false);
    SetHelpContextID(21000);
    lblSpeel.SetCaption("התאמתם את הפלט עבור דו''ח זה. ");
    optSaveAs(0).SetCaption("&שמירה כמועדף");
    optSaveAs(1).SetCaption("שמירה כמועדף &ציבורי");
    optSaveAs(2).SetCaption("&לא לשמור את השינויים");
    chkDontAskAgain.SetCaption("לא &לשאול אותי שוב");
    cmdButton(0).SetCaption("&אישור");
    cmdHelp.SetCaption("&עזרה");
    cmdHelp.Font().Name = "Tahoma";
    cmdButton(0).SetDefault(true);
    forms::ApplyLayout(*this, Layout());
    // The starting choice saves nothing, so pressing Enter at once, which presses the default OK
    // button, leaves the favourites alone.
    optSaveAs(2).SetValue(true);
    cmdButton(0).OnClick = [this] { cmdButton_Click(0); };
    cmdHelp.OnClick = [this] { cmdHelp_Click(); };
}

void frmSaveAs::Form_Load() {
    ApplySystemFont(g_, *this);
    // Disabled before the checks, so that each early return below leaves the public choice
    // unavailable.
    optSaveAs(1).SetEnabled(false);
    forms::Node* node = g_.MainWindow ? MainForm(g_)->TreeView1.SelectedItem() : nullptr;
    if (!node) return;
    const std::int16_t server = ServerIndexFromKey(node->Key());
    if (!MainForm(g_)->TreeView1.Nodes().Find("*??S" + std::to_string(server))) return;
    // The index comes from a node key, so it must be checked before it is used on ServerList;
    // entry 0 is refused too.
    if (server <= 0 || server >= static_cast<int>(g_.ServerList.size())) return;
    if (!g_.ServerList[static_cast<std::size_t>(server)].iLimit54) return;
    optSaveAs(1).SetEnabled(true);
}

void frmSaveAs::cmdButton_Click(int Index) {
    (void)Index;
    if (optSaveAs(0).Value()) properties_.SaveAsFav();
    if (optSaveAs(1).Value()) properties_.SaveAsPublicFav();
    if (chkDontAskAgain.Value() == 1)
        SaveRegValueText(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "bDontShowSaveAsForm", "1");
    Unload();
}

void frmSaveAs::cmdHelp_Click() { ShowHelpTopic(g_, HelpContextID()); }

void frmSaveAs::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    if (KeyCode == 112) cmdHelp_Click();
}

} // namespace vykbv
