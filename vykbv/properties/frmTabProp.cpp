// The report properties dialog: the members defined so far (caption, focus rule, message flags
// and the variable records the dialog keeps).
#include "vykbv/properties/frmTabProp.h"

#include "vykbv/properties/cFlexGridWrapper.h"

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

frmTabProp::frmTabProp(Globals& g) : forms::Form("frmTabProp"), g_(g) {
    SetWidth(8805);
    SetHeight(6015);
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetShowInTaskbar(false);
    Tabstrip1.SetTabs(10);
    Timer1.SetInterval(20);
    Timer1.SetEnabled(false);
    mr_View.SetVisible(false);
    Image_checkBox.Add(-1, "check");
    Image_checkBox.Add(-1, "uncheck");
    Timer1.OnTimer = [this] { Timer1_Timer(); };
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    // Each option group lies in its own frame or on its own tab, so a choice in one leaves the others.
    OptUseForm.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmFormatting); });
    OptFile.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmOutPut); });
    optProcOutput.OnEach([](forms::OptionButton& b) { b.SetContainerTab(3); });
    chkProcOutput.OnEach([this](forms::OptionButton& b) { b.SetContainer(&frmProcVarOutput); });
}

frmTabProp::~frmTabProp() = default;

std::string frmTabProp::BuildReportPropertiesCaption(const std::string& unused) {
    (void)unused;
    std::string nodeText;
    if (g_.Tree) {
        if (auto node = g_.Tree->SelectedNode()) nodeText = node->Text;
    }
    return InsertStrings({nodeText}, LoadResString(41107));
}

void frmTabProp::FocusFirstControlOfTab(int tab) {
    if (!Visible()) return;
    forms::Control* first = nullptr;
    switch (tab) {
    case 0: first = &txtReportName; break;
    case 4: first = &CmdResetVariableValues; break;
    case 5: first = &ChkSeperateMemorySpace; break;
    case 6: first = &lvJobs; break;
    case 7: first = &cmbUsers; break;
    case 8: first = &MSFlexGrid2; break; // the grid is the tab's first control
    default: return;
    }
    if (first->Enabled()) first->SetFocus();
}

void frmTabProp::SetMessageFlags() {
    const bool stackRuns = g_.MainWindow && !g_.MainWindow->sStackKey.empty();
    const bool noMessages = ChkNoMessages.Value() == 1;
    const bool noErrors = chkSurpressAllMsg.Value() == 1;
    if (!stackRuns) {
        bSurpressMessages = noMessages;
        bSurpressAllErrorMessages = noErrors;
        return;
    }
    // The stack's own options may have set them; a member's boxes can only add to that.
    if (!bSurpressMessages && noMessages) bSurpressMessages = true;
    if (!bSurpressAllErrorMessages && noErrors) bSurpressAllErrorMessages = true;
}

void frmTabProp::DeleteVariableValues(const std::string& key) {
    const std::string path = FavoriteKeyPath(g_, key);
    for (std::int16_t n = 1; n < 32767; ++n) {
        const std::string num = std::to_string(n);
        const std::string text = GetRegValue(g_, HKEY_CURRENT_USER, path, "VarName" + num);
        for (const char* name : {"VarName", "VarHide", "VarK", "VarX"})
            DeleteRegValue(g_, HKEY_CURRENT_USER, path, name + num);
        DeleteVarListValues(g_, n, key);
        DeleteRegValue(g_, HKEY_CURRENT_USER, path, "VarL" + num + "chkUserAdd");
        if (text.empty()) break;
    }
}

void frmTabProp::AddStoredVariable(const std::string& name, const std::string& value) {
    g_.bStoredVariablesLoaded = true;
    g_.StoredVariables.push_back(StoredVariableRow{name, value});
}

} // namespace vykbv
