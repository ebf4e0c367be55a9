// Test support for the report runs: a copy of the program signed on to the sample server through
// the product's ProgID, a one-node report tree, and a hidden properties dialog set up for a run.
// Used by the run tests and by the second copies they start (tests/helpers).
#pragma once

#include <string>

#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv::testing {

// The key and text of the report that the run tests run, selected in their tree.
inline constexpr const char* kRunReportKey = "*RUNTEST";
inline constexpr const char* kRunReportText = "Sample report";

// The run report selected in the tree; brand, output table, error log on, one server "SAMPLE" (index 1) signed on. False when the
// product cannot be created or refuses the sign-on.
inline bool SignOnSample(Globals& g, FakeTree& tree, const std::string& programFolder) {
    tree.Add(kRunReportKey, kRunReportText, "NotePad", "FAV");
    tree.Select(kRunReportKey);
    g.AppEXEName = "VykBv";
    g.AppPath = programFolder;
    SetBrandSettings(g);
    BuildOutputAppTable(g);
    g.Tree = &tree;
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1");
    g.ServerList.resize(2);
    g.ServerList[1].sServer = "SAMPLE";
    std::string noKey, error;
    if (!CreateProductObject(g, noKey, false)) return false;
    return ConnectServer(g, g.ServerList[1].sServer, 1, false, error, false, false);
}

// The dialog as a data-only run to a temporary file in `folder` leaves it: output application
// `appText`, name start "Rep", ending list with the random entry chosen, headings on, no viewing.
inline void SetFileOutput(frmTabProp& dialog, const std::string& folder, const std::string& appText) {
    // Each option group lies on its own tab of the dialog, so choosing in one leaves the others.
    dialog.OptUseForm.OnEach([](forms::OptionButton& b) { b.SetContainerTab(1); });
    dialog.OptFile.OnEach([](forms::OptionButton& b) { b.SetContainerTab(2); });
    dialog.optProcOutput.OnEach([](forms::OptionButton& b) { b.SetContainerTab(3); });
    dialog.chkProcOutput.OnEach([&](forms::OptionButton& b) { b.SetContainer(&dialog.frmProcVarOutput); });
    dialog.CmbOutput.SetText(appText);
    dialog.OptFile(0).SetValue(true);
    dialog.txtTempDir(0).SetText(folder);
    dialog.txtStartFileName.SetText("Rep");
    dialog.cmbAppend.Clear();
    dialog.cmbAppend.AddItem(LoadResString(7600));
    for (int id : {7602, 7608, 7606, 7604, 7601, 7607, 7605, 7603}) dialog.cmbAppend.AddItem(LoadResString(id));
    dialog.cmbAppend.SetListIndex(0);
    dialog.chkColumnHeaders.SetValue(1);
    dialog.ChkViewFile.SetValue(0);
    dialog.OptUseForm(2).SetValue(true);
}

} // namespace vykbv::testing
