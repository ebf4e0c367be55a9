// The report properties dialog's load: the frame's load event and the load step that puts the
// selected node's stored record into the controls, which are then the settings of every run.
#include <cstdlib>

#include "platform/com/conversions.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/execution/MailSettings.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/properties/cFlexGridWrapper.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr int kChangedValueRows = 40;

// A table report whose name the statement cannot take is not set up; the person (or the error
// log) is told why. Always false.
bool RefuseTableName(Globals& g, const std::string& why, bool noBox) {
    run::ReportStep(g, vyk::com::Object(), why, noBox);
    return false;
}

forms::Node* SelectedTreeNode(const Globals& g) {
    return g.MainWindow ? MainForm(g)->TreeView1.SelectedItem() : nullptr;
}

bool IsStack(const forms::Node& node) { return node.Image().rfind("Stack", 0) == 0; }

// A stored check box value: a whole number 0..2 sets the box; anything else leaves its default.
void LoadCheckBox(forms::CheckBox& box, const std::string& stored) {
    const std::string t = text::Trim(stored);
    if (t.empty()) return;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v > 2) return;
    box.SetValue(static_cast<int>(v));
}

// A stored option index: a whole number within the group chooses that option.
void LoadOption(forms::ControlArray<forms::OptionButton>& group, const std::string& stored, int fallback) {
    const std::string t = text::Trim(stored);
    int index = fallback;
    if (!t.empty()) {
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (*end == '\0' && group.Exists(static_cast<int>(v))) index = static_cast<int>(v);
    }
    if (group.Exists(index)) group(index).SetValue(true);
}

bool IsWholeNumber(const std::string& text) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

void SelectListIndex(forms::ComboBox& box, const std::string& stored) {
    int index = 0;
    if (IsWholeNumber(stored)) index = std::atoi(text::Trim(stored).c_str());
    if (index >= 0 && index < box.ListCount()) box.SetListIndex(index);
}

// The form a drop links, named as the form chooser names one: its owner folder's text, ".", and
// its name (a server without owners lists the name alone). Empty when the node is gone.
std::string DroppedFormName(Globals& g) {
    if (!g.MainWindow) return std::string();
    FrmSelectQry& main = *MainForm(g);
    const forms::Node* form = main.TreeView1.Nodes().Find(main.Clipboard.sSourceKey);
    if (!form || !form->Parent()) return std::string();
    // The node may show the object's comment; the catalogue keeps its name.
    const c_VykObjects* object = g.CatalogObjects.Item(form->Key());
    const std::string name = object ? object->sName() : form->Text();
    const std::string& owner = form->Parent()->Text();
    return owner == " " ? name : owner + "." + name;
}

// The ending list of temporary output names, with the stored position chosen ("0", a random
// number, when none is stored).
void FillEndingList(Globals& g, forms::ComboBox& box, const std::string& stored) {
    std::string position = IsWholeNumber(stored) ? text::Trim(stored) : std::string("0");
    FillOutputCombo(g, position, box, "aAppendOptions", false);
}

} // namespace

void frmTabProp::Form_Load() {
    if (!FlexGrid2Editor) FlexGrid2Editor = std::make_unique<cFlexGridWrapper>(g_, MSFlexGrid2, Textx1, true);
    if (!FlexGrid1Editor) FlexGrid1Editor = std::make_unique<cFlexGridWrapper>(g_, MSFlexGrid1, TxtInput, true);
    ApplyRightToLeftFont(g_, MSFlexGrid2);
    ApplyRightToLeftFont(g_, MSFlexGrid1);
    forms::Node* node = SelectedTreeNode(g_);
    VortiqTabControls vortiq;
    vortiq.SetTabVisible = [this](int tab, bool visible) { Tabstrip1.SetTabVisible(tab, visible); };
    vortiq.txtSeverity = &txtSeverity;
    vortiq.lblSeverity = &lblSeverity;
    vortiq.txtName = &txtName;
    SetTabVisible(g_, true, false, vortiq, 9, node ? node->Key() : std::string());
    g_.LocalQueryHeader = LocalQueryHeaderRecord{};
    InitFormAppearance(g_, *this);
    SetTabCaptions(Tabstrip1);
    SetCaption(BuildReportPropertiesCaption(""));
    g_.sCurrentObject.clear();
    std::int16_t publicServer = 0;
    if (node && IsPublicReportNode(g_, node->Key(), publicServer)) {
        bInPublicFolder = true;
        const std::string& rights = node->Tag();
        bReadOnlyPublicReport = rights.size() >= 4 && rights[1] == 'N' && rights[3] == 'N';
    }
    bFormLoading = true;
    bStackRowsCopied_ = false;
    bPermissionsChanged = false;
    Tabstrip1.SetTab(0);

    if (node && IsStack(*node)) {
        iServerIndex = -1;
    } else {
        cmbServer.Clear();
        for (std::size_t i = 1; i < g_.ServerList.size(); ++i) {
            cmbServer.AddItem(g_.ServerList[i].sServer);
            if (g_.ServerList[i].sServer == g_.sCurrentServer) iServerIndex = static_cast<int>(i);
        }
        if (iServerIndex > 0) cmbServer.SetText(g_.sCurrentServer);
    }

    if (bDroppedAFormOnATableQuery) {
        sDroppedForm_ = DroppedFormName(g_);
        if (sDroppedForm_.empty()) bDroppedAFormOnATableQuery = false;
    }
    bool ready = false;
    try {
        ready = frmSetUp(bDroppedAFormOnATableQuery ? 1 : 0, publicServer);
    } catch (...) {
        // A failure inside the set-up counts as a report that cannot be set up.
        ready = false;
    }
    if (!ready) {
        g_.bCancelled = true;
        return;
    }
    CmbOutput_Click();
    // The Tab key moves among the tabs' controls only.
    SetCmdTabStops(false);
}

void frmTabProp::SetCmdTabStops(bool tabStop) {
    for (int i : {0, 2, 3}) Cmd(i).SetTabStop(tabStop);
    cmdHelp.SetTabStop(tabStop);
}

bool frmTabProp::frmSetUp(int iWhichTab, int iServerIndex1) {
    bFormLoading = true;
    forms::Node* node = SelectedTreeNode(g_);
    if (!node) return false;
    const std::string key = node->Key();
    const std::string path = FavoriteKeyPath(g_, key);
    auto value = [&](const char* name) { return GetRegValue(g_, HKEY_CURRENT_USER, path, name); };
    const bool favourite = !key.empty() && key[0] == '*';
    const bool stack = IsStack(*node);
    // A stack whose subtree holds stacks only has nothing to run.
    bool holdsReport = false;
    if (stack) ContainsReportNode(node->Child(), holdsReport);
    const bool emptyStack = stack && !holdsReport;
    std::string objectText;
    const std::string& tag = node->Tag();
    if (!tag.empty() && tag != "Y" && tag.size() > 2) objectText = tag.substr(2);

    txtReportName.SetText(favourite ? node->Text() : objectText);
    sCreatedCommandLine = value("CommandLine");
    if (emptyStack) Cmd(0).SetEnabled(false);
    lblNonSelect.SetVisible(false);
    bNSQuery = false;

    if (node->Image() == "Form" && bInPublicFolder) {
        EnableSecurityTabOnly();
        bFormLoading = false;
        Tabstrip1.SetTab(7);
        return true;
    }

    if (!stack) {
        if (favourite) {
            // The local query file, when the favourite names one, is the object run.
            std::string server, errorText, localPath;
            bool isLocal = false;
            if (LoadLocalQuery(g_, server, key, errorText, localPath, isLocal, false)) {
                g_.sCurrentObject = localPath;
                std::string sql;
                bool isStatic = false;
                ReadLocalQueryFile(g_, sql, localPath, errorText, 1, isStatic);
                cmbServer.SetEnabled(!isStatic);
            } else {
                // A file that is gone has been reported: the report falls back to its Query value.
                g_.sCurrentObject = value("Query");
                cmbServer.SetEnabled(true);
            }
            g_.sCurrentForm = value("Form");
        } else if (!objectText.empty()) {
            std::string form, query, procedure;
            GetQueryAndForm(g_, tag, form, query, procedure, std::string());
            g_.sCurrentObject = tag.size() == 2 ? std::string() : query;
        }
        txtObject.SetText(g_.sCurrentObject);
        txtObject.SetTag(g_.sCurrentObject);
        SQLQuery.clear();
        lblType.SetCaption("Query:");
        const std::string parentImage = node->Parent() ? node->Parent()->Image() : std::string();
        if (favourite) {
            if (VariantToBool(value("IsTable"))) {
                lblType.SetCaption("Table:");
                // A name that is no table name must not reach the product as a statement of its own.
                std::string why;
                if (!TableSelectStatement(g_.sCurrentObject, SQLQuery, &why) && !VariantToBool(value("IsProc")))
                    return RefuseTableName(g_, why, bSurpressAllErrorMessages);
            }
            if (VariantToBool(value("IsProc"))) {
                lblType.SetCaption("Procedure:");
                SQLQuery.clear();
            }
        } else if (parentImage.rfind("Table", 0) == 0) {
            lblType.SetCaption("Table:");
            // The table's name goes into the statement as a quoted identifier, never as SQL text.
            std::string why;
            if (!TableSelectStatement(g_.sCurrentObject, SQLQuery, &why))
                return RefuseTableName(g_, why, bSurpressAllErrorMessages);
        } else if (parentImage.rfind("Proc", 0) == 0) {
            lblType.SetCaption("Procedure:");
        }
        lblType.SetTag(lblType.Caption());
        LblObject.SetCaption(GetObjectLabelCaption(lblType.Caption()));

        if (lblType.Caption() == "Query:") {
            std::int32_t handle = -1;
            std::string message;
            vyk::com::Object product;
            if (iServerIndex > 0 && iServerIndex < static_cast<int>(g_.ServerList.size()))
                product = g_.ServerList[iServerIndex].oProduct;
            std::string object = g_.sCurrentObject;
            if (!QueryReturnsRows(g_, object, handle, product, false, message)) {
                if (!message.empty()) {
                    if (g_.bUnattended) {
                        // Nobody could close a box in an unattended run: the message goes to the log.
                        vyk::com::Variant none;
                        bool noBox = true;
                        std::string header;
                        ShowErrorMessage(g_, none, message, noBox, true, header, 0, false, false);
                    } else {
                        MsgBox(message, vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
                    }
                    if (!key.empty() && key[0] == 'S') return false;
                }
                // From the window of all jobs the dialog still comes up for a favourite whose
                // query is gone, as one that lists nothing, so that its jobs can be removed.
                if (handle < 0 && !(favourite && g_.bFrmAllSchJobsVisible)) return false;
                bNSQuery = true;
                lblNonSelect.SetVisible(true);
            }
        }
    } else {
        cmbServer.SetEnabled(false);
        lblType.SetCaption("Stack:");
        LblObject.SetCaption(LoadResString(7026));
        cmdAddForm(2).SetEnabled(false);
        Tabstrip1.SetTabEnabled(1, false);
        Tabstrip1.SetTabEnabled(2, false);
        txtObject.SetText(txtReportName.Text());
    }

    const bool procedure = lblType.Caption() == "Procedure:";
    Tabstrip1.SetTabEnabled(3, procedure);
    if (g_.MainWindow) chkViewVykObjectText.SetEnabled(MainForm(g_)->mViewVykObject.Enabled());

    if (node->Image() == "NSQuery" || procedure || bNSQuery || stack) {
        // Nothing here is formatted: a dropped form would only empty the report's own.
        if (bDroppedAFormOnATableQuery) iWhichTab = 0;
        bDroppedAFormOnATableQuery = false;
        Tabstrip1.SetTabEnabled(1, false);
        SetUpOutputOptions(key, g_.sCurrentForm, true);
        Tabstrip1.SetTabEnabled(2, false);
    } else {
        std::string form = g_.sCurrentForm;
        TabFormattingSetUp(key, form, g_.sCurrentServer);
        bOutputTabSetUp = true;
        SetUpOutputOptions(key, g_.sCurrentForm, false);
    }
    if (Tabstrip1.TabEnabled(3)) {
        TabProcSetUP(key);
        bProctabSetUp = true;
        // The groups follow the loaded choices.
        ChkProcHasOutput_Click();
    }

    if (bInPublicFolder) {
        const bool runnable = !emptyStack;
        Cmd(0).SetEnabled(bReadOnlyPublicReport ? runnable : true);
        Cmd(2).SetEnabled(!bReadOnlyPublicReport);
        Tabstrip1.SetTabEnabled(6, false);
        // A subtree still holding placeholders has variables nobody has seen yet.
        bool notWrite = false;
        Tabstrip1.SetTabEnabled(4, !NotAllNodesBroughBack(*node, notWrite, true));
        const bool limit55 = iServerIndex1 > 0 && iServerIndex1 < static_cast<int>(g_.ServerList.size()) &&
                             g_.ServerList[iServerIndex1].iLimit55;
        Tabstrip1.SetTabEnabled(7, (tag.size() >= 3 && tag[2] == 'Y') || (tag.size() >= 4 && tag[3] == 'Y') ||
                                       key.find('+') == std::string::npos || limit55);
    } else {
        Tabstrip1.SetTabEnabled(6, favourite);
        Tabstrip1.SetTabEnabled(7, false);
    }

    LoadCheckBox(ChkSeperateMemorySpace, value("bUseSeperateMemory"));
    ChkSeperateMemorySpace.SetTag(std::to_string(ChkSeperateMemorySpace.Value()));
    if (!favourite || bInPublicFolder) {
        ChkSeperateMemorySpace.SetValue(0);
        ChkSeperateMemorySpace.SetEnabled(false);
    }
    LoadCheckBox(ChkNoMessages, value("bChkNoSuccessMessages"));
    ChkNoMessages.SetTag(std::to_string(ChkNoMessages.Value()));
    LoadCheckBox(chkSurpressAllMsg, value("bSurpressAllMsg"));
    chkSurpressAllMsg.SetTag(std::to_string(chkSurpressAllMsg.Value()));
    LoadCheckBox(chkStackShowLast, value("bStackShowlastReport"));
    chkStackShowLast.SetTag(std::to_string(chkStackShowLast.Value()));
    LoadCheckBox(chkStopOnError, value("bNotStopOnError"));
    if (stack) {
        LoadCheckBox(chkPromptUpFront, value("bStackVariablePromptUpFront"));
    } else {
        chkPromptUpFront.SetVisible(false);
        chkStackShowLast.SetVisible(false);
        chkStopOnError.SetVisible(false);
        frmEMail.SetTop(2040);
    }
    chkPromptUpFront.SetTag(std::to_string(chkPromptUpFront.Value()));

    if (stack || node->Image() == "Proc" || bNSQuery) {
        txtRowLimit.SetVisible(false);
        VScroll1.SetVisible(false);
        lblRestrictRows.SetVisible(false);
    } else {
        const std::string limit = value("RowLimit");
        txtRowLimit.SetText(IsWholeNumber(limit) ? text::Trim(limit) : std::string());
        txtRowLimit.SetTag(txtRowLimit.Text());
    }
    if (stack) chkAttachreport.SetCaption(LoadResString(40015));
    const MailSwitches mail = ReadMailSwitches(g_, key, bInPublicFolder);
    if (mail.attachOutput == 1) chkAttachreport.SetValue(1);
    if (mail.sendAfterScheduled == 1) chkSendEmailJob.SetValue(1);
    if (mail.sendAfterRun == 1) chkSendEmailUI.SetValue(1);
    if (bInPublicFolder) {
        chkSendEmailJob.SetValue(0);
        chkSendEmailJob.SetEnabled(false);
    }
    if ((g_.MainWindow && !MainForm(g_)->mSchJobs.Enabled()) || key.rfind("*??", 0) != 0 || bInPublicFolder)
        Tabstrip1.SetTabEnabled(6, false);
    if (emptyStack) {
        Tabstrip1.SetTabEnabled(4, false);
        Tabstrip1.SetTabEnabled(6, false);
    }

    // What the load itself recorded is dropped: only later changes by the user reach the save.
    aChangedValues.assign(kChangedValueRows, ChangedValue{});
    if (bDroppedAFormOnATableQuery) {
        aChangedValues[6] = {"Form", lblForm.Caption()};
        aChangedValues[5] = {"UseForm", "0"};
    }
    CheckButtons();

    // The global variables the run sets on the product.
    MSFlexGrid2.SetCols(3);
    MSFlexGrid2.SetRows(1);
    MSFlexGrid2.SetFormatString("|<" + LoadResString(41100) + " |<" + LoadResString(41101));
    MSFlexGrid2.SetColWidth(0, 0);
    MSFlexGrid2.SetColWidth(1, MSFlexGrid2.Width() / 2);
    MSFlexGrid2.SetColWidth(2, MSFlexGrid2.Width() / 2 - 50);
    for (int n = 1;; ++n) {
        std::string name, pairValue;
        if (!GetGlobalVarPair(g_, n, key, name, pairValue)) break;
        MSFlexGrid2.AddItem("\t" + name + "\t" + pairValue);
        cmdRemove.SetEnabled(true);
    }
    SetGlobalVarColWidth();
    if (stack) lblGV.SetCaption(LoadResString(41103));

    bFormLoading = false;
    CmbOutput_Click();
    RefreshOutputButtons();
    if (CmbOutput.Text() == LoadResString(37)) CmdOptions.SetEnabled(true);
    Tabstrip1.SetTab(iWhichTab);
    return true;
}

void frmTabProp::EnableSecurityTabOnly() {
    for (int tab = 0; tab < Tabstrip1.Tabs(); ++tab) Tabstrip1.SetTabEnabled(tab, false);
    Cmd(0).SetEnabled(false);
    Tabstrip1.SetTabEnabled(7, true);
}

std::string frmTabProp::GetObjectLabelCaption(const std::string& kind) {
    // Only the first five characters count.
    const std::string type = kind.substr(0, 5);
    if (type.rfind("Stack", 0) == 0) return LoadResString(7026);
    if (type.rfind("Table", 0) == 0) return LoadResString(7023);
    if (type.rfind("Query", 0) == 0) return LoadResString(7024);
    return LoadResString(7025);
}

void frmTabProp::TabFormattingSetUp(const std::string& key, std::string& form, const std::string& server) {
    (void)server; // the fill reads only the record and the form name
    const std::string path = FavoriteKeyPath(g_, key);
    int option = 1;
    int headings = 1;
    if (!key.empty() && key[0] == '*') {
        const std::string useForm = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, "UseForm"));
        if (useForm == "0" || useForm == "1" || useForm == "2") {
            option = useForm[0] - '0';
        } else if (text::UCase(text::Trim(form)) == "*DATA") {
            option = 2;
        } else {
            option = text::Trim(form).empty() ? 1 : 0;
        }
        const std::string stored = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, "bCheckColumnHeaders"));
        if (stored == "0" || stored == "1") headings = stored[0] - '0';
        if (text::UCase(form) == "*DATA") form.clear();
    } else {
        option = text::UCase(form) == "*DATA" || lblType.Caption() == "Table:" ? 2 : 1;
        // A catalogue object has no form of its own; the name left from another report is not it.
        form.clear();
    }
    // The Tags keep what the report had, so that a dropped form stays a change until it is saved.
    OptUseForm(0).SetTag(std::to_string(option));
    lblForm.SetTag(form);
    if (bDroppedAFormOnATableQuery) {
        // The dropped form is the report's from now on, for a run from this dialog as well.
        form = sDroppedForm_;
        g_.sCurrentForm = form;
        option = 0;
    }
    lblForm.SetCaption(form);
    OptUseForm(option).SetValue(true);
    cmdAddForm(0).SetEnabled(option == 0);
    chkColumnHeaders.SetValue(headings);
    chkColumnHeaders.SetEnabled(option == 2);
    chkColumnHeaders.SetTag(std::to_string(headings));
}

void frmTabProp::SetUpOutputOptions(const std::string& key, const std::string& form, bool bAllOptions) {
    (void)form; // data only is told by the Formatting tab's choice, made before this fill
    const std::string path = FavoriteKeyPath(g_, key);
    auto value = [&](const char* name) { return GetRegValue(g_, HKEY_CURRENT_USER, path, name); };
    const bool favourite = !key.empty() && key[0] == '*';

    std::string application;
    if (favourite) {
        application = text::Trim(value("Application"));
    } else if (lblType.Caption() == "Procedure:") {
        application = "Proc";
    } else if (bNSQuery) {
        application = "NSQuery";
    } else {
        application = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "UserInfo",
                                             OptUseForm(2).Value() ? "Data" : "Report"));
    }
    std::string shown = GetOutputApplicationText(g_, application);
    FillOutputCombo(g_, shown, CmbOutput, "aOutputOptions", bAllOptions);
    CmbOutput.SetTag(CmbOutput.Text());

    txtFileLocation(0).SetText(text::Trim(value("FileLocation")));
    LoadOption(OptFile, value("bUseFile"), 0);
    ChkViewFile.SetValue(1);
    LoadCheckBox(ChkViewFile, value("bViewFile"));
    LoadCheckBox(chkOverWrite, value("OverWrite"));
    std::string folder = text::Trim(value("TempDir"));
    if (folder.empty()) folder = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "UserInfo", "FilePath"));
    if (folder.empty())
        folder = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "sFavCopyTempDir"));
    if (folder.empty()) folder = GetTempDirectory(g_);
    txtTempDir(0).SetText(folder);
    const std::string begin = value("TempBegin");
    txtStartFileName.SetText(begin.empty() ? LoadResString(6000) : begin);
    FillEndingList(g_, cmbAppend, value("TempEnd"));
    LoadCheckBox(chkUseTempDirOnLocalMachine, value("bLocalTempDir"));
    const std::string type = GetOutputApplication(g_, CmbOutput.Text(), true);
    if (type == "Access" || type == "Excel" || type == "Sprelli") {
        txtFileLocation(1).SetText(text::Trim(value("TempPlateFileLocation")));
        LoadCheckBox(chkTemplate, value("chkTemplate"));
    }
    const bool template_ = chkTemplate.Value() == 1;
    txtFileLocation(1).SetEnabled(template_);
    CmdExplorer(3).SetEnabled(template_);
    CmdExplorer(0).SetEnabled(OptFile(1).Value());
    txtFileLocation(0).SetTag(txtFileLocation(0).Text());
    ChkViewFile.SetTag(std::to_string(ChkViewFile.Value()));
    chkOverWrite.SetTag(std::to_string(chkOverWrite.Value()));
    // While the machine's own folder is used the Tag already keeps the report's folder.
    if (txtTempDir(0).Text() != LoadResString(41003)) txtTempDir(0).SetTag(txtTempDir(0).Text());
    txtStartFileName.SetTag(txtStartFileName.Text());
    cmbAppend.SetTag(std::to_string(cmbAppend.ListIndex()));
}

void frmTabProp::TabProcSetUP(const std::string& key) {
    const std::string path = FavoriteKeyPath(g_, key);
    auto value = [&](const char* name) { return GetRegValue(g_, HKEY_CURRENT_USER, path, name); };
    const bool wasLoading = bFormLoading;
    bFormLoading = true;
    LoadOption(optProcOutput, value("OptProcOutput"), 0);
    ChkProcHasOutput.SetValue(1);
    if (!key.empty() && key[0] == '*') LoadCheckBox(ChkProcHasOutput, value("bCheckProcOutput"));
    LoadCheckBox(ChkProcPostProcesssing, value("bCheckProcPostProcessing"));
    LoadOption(chkProcOutput, value("chkProcOutput"), 0);
    std::string folder = text::Trim(value("ProcTempDir"));
    if (folder.empty()) folder = GetTempDirectory(g_);
    txtTempDir(1).SetText(folder);
    const std::string begin = value("ProcTempBegin");
    TxtProcStartFilename.SetText(begin.empty() ? "Vyk" : begin);
    FillEndingList(g_, CmbProcEndFileName, value("ProcTempEnd"));
    lblProcOutput.SetCaption(text::Trim(value("ProcFileLocation")));
    txtVarProcOutput.SetText(text::Trim(value("ProcFixedVarLocation")));
    cmbExtension.Clear();
    for (const char* ext : {"*.csv", "*.htm", "*.txt"}) cmbExtension.AddItem(ext);
    const std::string extension = text::Trim(value("sExten"));
    if (!extension.empty() && !IsWholeNumber(extension)) {
        cmbExtension.AddItem(extension);
        cmbExtension.SetText(extension);
    } else {
        SelectListIndex(cmbExtension, extension);
    }
    LoadCheckBox(chkProcUseTempLocalDir, value("bProcUseTempLocalDir"));
    ChkProcHasOutput.SetTag(std::to_string(ChkProcHasOutput.Value()));
    ChkProcPostProcesssing.SetTag(std::to_string(ChkProcPostProcesssing.Value()));
    CmbProcEndFileName.SetTag(std::to_string(CmbProcEndFileName.ListIndex()));
    lblProcOutput.SetTag(lblProcOutput.Caption());
    txtVarProcOutput.SetTag(txtVarProcOutput.Text());
    if (txtTempDir(1).Text() != LoadResString(41003)) txtTempDir(1).SetTag(txtTempDir(1).Text());
    TxtProcStartFilename.SetTag(TxtProcStartFilename.Text());
    bFormLoading = wasLoading;
}

} // namespace vykbv
