// The main window: start-up with the single-instance test, the report tree built at load, lazy
// filling of server nodes, the busy lock, and the close that saves and releases what the copy holds.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Screen.h"
#include "platform/forms/winproc.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/EnumWindows.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykSpecific.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/mainwindow/frmAbout.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr const char* kSemaphoreName = "BrevonaInterface";

// The image keys of ImageList1, in list order.
constexpr const char* kImageKeys[] = {
    "StackClosed", "ServerOpen", "PublicServer", "PublicServerOpen", "Server", "Printer", "ReportClosed",
    "ReportOpen", "Pennet", "Proc", "ProcFolder", "QueryFolder", "Form", "NSQuery", "QueryClose", "ProcClose",
    "ProcOpen", "FormsOpen", "QueryOpen", "FormsClose", "TableClose", "VykFormClose", "VykFormOpen",
    "VykFormFolder", "VykForm", "Browser", "TableOpen", "FormFolder", "Access", "Excel", "Sprelli", "Start",
    "StartOpen", "Waste", "FolderR", "WasteFull", "StackOpen", "NotePad", "TableFolder", "Word", "lt"};

std::string UserInfoKey(const Globals& g) { return g.SettingsRoot + "UserInfo"; }

bool IsNumber(const std::string& text) {
    return !text::Trim(text).empty() && ::IsNumeric(vyk::com::Variant(text));
}

// Every subkey name of a registry key (the key itself not included).
std::vector<std::string> SubKeyNames(const std::string& path) {
    std::vector<std::string> names;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char name[512] = {};
        DWORD size = sizeof name;
        if (RegEnumKeyExA(h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    RegCloseKey(h);
    return names;
}

void DeleteKeyTree(const std::string& path) {
    for (const std::string& sub : SubKeyNames(path)) DeleteKeyTree(path + "\\" + sub);
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

// What a stored favourite shows: folders and stacks the folder picture, else its output application.
std::pair<std::string, std::string> FavoriteImages(const std::string& application) {
    if (application.empty() || application == "Stack" || application == "ReportClosed")
        return {"StackClosed", "StackOpen"};
    if (text::Trim(application).empty()) return {"NotePad", "NotePad"};
    return {application, application};
}

} // namespace

FrmSelectQry::FrmSelectQry(Globals& g) : forms::Form("FrmSelectQry"), g_(g) {
    for (const char* key : kImageKeys) ImageList1.Add(-1, key);
    TreeView1.SetImageList(&ImageList1);
    TreeView1.OnExpand = [this](forms::Node& node) { TreeView1_Expand(node); };
    TreeView1.OnNodeClick = [this](forms::Node& node) { TreeView1_NodeClick(node); };
    Exit.OnClick = [this] { Exit_Click(); };
    RefreshServer.SetCaption("&רענון");
    RefreshServer.OnClick = [this] {
        if (forms::Node* node = TreeView1.SelectedItem()) RefreshServerNode(*node);
    };
    ReportRun.SetCaption("&הרצה");
    ReportRun.OnClick = [this] { ReportRun_Click(); };
    mJobsRun.SetCaption("&היסטוריית דו''חות... ");
    mJobsRun.OnClick = [this] {
        frmHistory history(g_);
        history.Show(vbModal, this);
    };
    mAbout.SetCaption("&אודות Brevona של Vyk");
    mAbout.OnClick = [this] {
        frmAbout about;
        about.Show(vbModal, this);
    };
    Timer1.SetEnabled(false);
    Timer1.SetInterval(100);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

FrmSelectQry::~FrmSelectQry() {
    if (g_.MainWindow == this) g_.MainWindow = nullptr;
    if (g_.Tree == this) g_.Tree = nullptr;
}

[[noreturn]] void FrmSelectQry::EndProcess() {
    HourglassOff(g_);
    ::End();
}

void FrmSelectQry::Form_Load() {
    SetBrandSettings(g_);
    g_.MainWindow = this;
    g_.Tree = this;
    g_.bVortiqEnabled = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "Vortiq")) == "1";
    g_.AppTitle = LoadResString(1);
    SetCaption(g_.AppTitle);
    if (!StartUp()) return;
    BuildTree();
}

bool FrmSelectQry::StartUp() {
    // A run list, an unattended or a shortcut start may run beside an interactive copy.
    const bool hasRunList = g_.RunList.size() > 2 || (g_.RunList.size() == 2 && !text::Trim(g_.RunList[1]).empty());
    singleInstanceTestMade_ = g_.bImportAtStart || !(hasRunList || g_.bUnattended || g_.bShortcutRun);
    if (singleInstanceTestMade_) {
        std::string application;
        if (!CreateNamedSemaphore(g_, lInstanceSemaphore, kSemaphoreName, application, true)) {
            lInstanceSemaphore = nullptr;
            if (g_.bImportAtStart) {
                // Importing beside a running copy would race it over the same favourites: stop here.
                MsgBox(LoadResString(1300), vbCritical | vbOKOnly | (g_.bRightToLeft ? 0x180000 : 0), g_.AppTitle);
                EndProcess();
            }
            const std::string hwnd = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "Hwnd"));
            if (hwnd != "-1" && !hwnd.empty() && ActivatePreviousInstance(hwnd)) EndProcess();
        }
    }

    std::string classKey;
    if (!CreateProductObject(g_, classKey, !singleInstanceTestMade_)) {
        if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
        EndProcess();
    }

    g_.Mm = CreateCancelServer(g_);
    if (g_.Mm.IsNothing()) {
        MsgBox(LoadResString(41085), vbCritical | vbOKOnly, g_.AppTitle);
        if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
        EndProcess();
    }
    if (!g_.bUnattended) SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    try {
        g_.ProductHelpPath = ::CStr(g_.ProductObject.Call("GetHelpFilePath"));
    } catch (...) {
        // The help path is a convenience: start-up goes on without it.
    }
    HourglassOn(g_);
    BuildOutputAppTable(g_, 11);
    sUserId = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "User-ID");
    if (sUserId.empty()) sUserId = "%";

    bool listed = false;
    std::string errorText;
    std::vector<std::string> names;
    try {
        names = FetchServerList(g_, listed, errorText);
    } catch (...) {
        listed = false;
    }
    if (!listed) {
        if (errorText.empty()) errorText = LoadResString(40023) + "\u200F.";
        vyk::com::Variant none;
        bool noBox = g_.bUnattended;
        std::string header;
        ShowErrorMessage(g_, none, errorText, noBox, false, header, 0, false, false);
        EndProcess();
    }
    g_.ServerList.assign(1, ServerEntry{});
    for (const std::string& name : names) {
        ServerEntry entry;
        entry.sServer = name;
        g_.ServerList.push_back(std::move(entry));
    }
    return true;
}

bool FrmSelectQry::ActivatePreviousInstance(const std::string& hwndText) {
    if (!IsNumber(hwndText)) return false;
    const HWND other = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(vyk::com::Variant(hwndText))));
    // The stored handle may be stale or name another program's window: only a window of a running
    // copy of this program is brought forward (and this copy then ends).
    if (!IsRunningCopyWindow(other)) return false;
    BringWindowToFront(g_, other);
    return true;
}

bool FrmSelectQry::HideThisServer(const ServerEntry& entry) {
    return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "Servers", entry.sServer)) == "-1";
}

void FrmSelectQry::AddServerNode(int n, const std::string& name) {
    forms::Node& server = TreeView1.Nodes().Add("PUBLIC", tvwChild, "S" + std::to_string(n),
                                                LoadResString(109) + name, "Server");
    server.SetExpandedImage("ServerOpen");
    server.SetTag(name);
    server.SetSorted(true);
    TreeView1.Nodes().Add(&server, tvwChild, "X" + std::to_string(n), LoadResString(112));
}

void FrmSelectQry::BuildTree() {
    g_.bSuppressTreeEvents = true;
    forms::NodeCollection& nodes = TreeView1.Nodes();
    forms::Node& portal = nodes.Add({}, tvwLast, "PORTAL", LoadResString(100), "PublicServer");
    portal.SetExpandedImage("PublicServerOpen");
    portal.EnsureVisible();
    forms::Node& fav = nodes.Add(&portal, tvwChild, "FAV", LoadResString(101), "Start");
    fav.SetExpandedImage("StartOpen");
    fav.EnsureVisible();
    forms::Node& pub = nodes.Add(&portal, tvwChild, "PUBLIC", LoadResString(102), "PublicServer");
    pub.SetExpandedImage("PublicServerOpen");
    pub.SetSorted(true);
    pub.EnsureVisible();

    for (std::size_t n = 1; n < g_.ServerList.size(); ++n) {
        ServerEntry& entry = g_.ServerList[n];
        entry.bHidden = HideThisServer(entry);
        if (!entry.bHidden) AddServerNode(static_cast<int>(n), entry.sServer);
    }
    pub.SetExpanded(true);
    if (pub.Children() == 0) nodes.Remove(pub);

    std::set<std::string> onPath;
    bFavoriteLoadFailed = !LoadFavoritesTree("FAV", onPath);
    forms::Node& waste = nodes.Add(&portal, tvwChild, "*WASTE", LoadResString(103), "Waste");
    waste.SetExpandedImage("WasteFull");
    waste.EnsureVisible();
    onPath.clear();
    if (!LoadFavoritesTree("*WASTE", onPath)) bFavoriteLoadFailed = true;
    g_.RegEnumArray.assign(1, RegEnumRow{});

    TreeView1.SetSelectedItem(&fav);
    fav.EnsureVisible();
    fav.SetExpanded(true);
    MenuSetUP();
    RegCleanUp();

    const std::string sizeMax = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "SizeMax");
    if (!sizeMax.empty() && VariantToBool(sizeMax)) g_.bMaximizeAtStart = true;
    RestorePlacement();
    HourglassOff(g_);
    Timer1.SetEnabled(true);
}

bool FrmSelectQry::LoadFavoritesTree(const std::string& parentKey, std::set<std::string>& onPath) {
    bool allAdded = true;
    onPath.insert(parentKey);
    for (const std::string& key : ReadChildList(g_, parentKey)) {
        const std::string path = FavoriteKeyPath(g_, key);
        // Read-only opens: the tree build reads thousands of entries.
        const std::string description = ReadRegValueOnce(g_, HKEY_CURRENT_USER, path, "Description");
        const std::string application = ReadRegValueOnce(g_, HKEY_CURRENT_USER, path, "Application");
        const auto [image, expanded] = FavoriteImages(application);
        // A cycle, a second listing of one key or an unknown picture leaves the entry off the tree.
        if (onPath.count(key) || TreeView1.Nodes().Exists(key) || !ImageList1.HasKey(image)) {
            allAdded = false;
            continue;
        }
        forms::Node& node = TreeView1.Nodes().Add(parentKey, tvwChild, key, description, image);
        node.SetExpandedImage(expanded);
        node.SetTag(ReadRegValueOnce(g_, HKEY_CURRENT_USER, path, "Server"));
        if (image == "StackClosed" && !LoadFavoritesTree(key, onPath)) allAdded = false;
    }
    onPath.erase(parentKey);
    return allAdded;
}

void FrmSelectQry::CollectReferencedKeys(const std::string& parentKey, std::set<std::string>& keys) {
    for (const std::string& key : ReadChildList(g_, parentKey))
        if (keys.insert(key).second) CollectReferencedKeys(key, keys);
}

static bool IsPublicCopyOfServer(const std::string& key, int server) {
    // "*??S1" must not take the copies of servers 10 to 19: the number ends at "+" or the key's end.
    const std::string prefix = "*??S" + std::to_string(server);
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    return key.size() == prefix.size() || key[prefix.size()] == '+';
}

void FrmSelectQry::RegCleanUp(bool bJustPublicFavs, int iServerCleaningUp) {
    const std::string root = g_.SettingsRoot + "Favorites";
    std::vector<std::string> listed;
    for (const std::string& key : SubKeyNames(root))
        if (iServerCleaningUp == 0 || IsPublicCopyOfServer(key, iServerCleaningUp)) listed.push_back(key);
    if (listed.empty()) return;
    // A favourite listed by any reachable child list is kept even when its node could not be made;
    // after a load that could not add a node, personal favourites are left alone altogether.
    std::set<std::string> referenced;
    CollectReferencedKeys("FAV", referenced);
    CollectReferencedKeys("*WASTE", referenced);
    for (const std::string& key : listed) {
        bool remove = bJustPublicFavs || iServerCleaningUp != 0;
        if (!remove) {
            const bool favoriteKey = key == "FAV" || key[0] == '*' || key[0] == '?';
            if (!favoriteKey || key.rfind("*??S", 0) == 0) remove = true;
            else if (key != "FAV" && key != "*WASTE" && !bFavoriteLoadFailed && !referenced.count(key)) remove = true;
        }
        if (remove) DeleteKeyTree(root + "\\" + key);
    }
}

void FrmSelectQry::RestorePlacement() {
    const double sh = Screen.Height(), sw = Screen.Width();
    double top = Top(), left = Left(), height = Height(), width = Width();
    if (top + height >= sh - 500) {
        if (height >= sh - 500) height = sh - 500, top = 250;
        else top = sh - height - 500;
    }
    if (left + width >= sw - 500) {
        if (width >= sw - 500) width = sw - 500, left = 250;
        else left = sw - width - 500;
    }
    double stored[4] = {};
    const char* names[4] = {"Top", "Left", "Height", "Width"};
    for (int i = 0; i < 4; ++i) {
        const std::string v = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), names[i]);
        if (!IsNumber(v)) {
            Move(left, top, width, height);
            Move((sw - width) / 2, (sh - height) / 2);
            return;
        }
        stored[i] = ::CDbl(vyk::com::Variant(v));
    }
    top = stored[0], left = stored[1], height = stored[2], width = stored[3];
    if (height + top - sh != 60 && width + left - sw != 60) {
        if (height + top >= sh - 500) {
            if (height >= sh - 500) height = sh - 750, top = 250;
            else top = sh - height - 500;
        }
        if (width + left >= sw - 500) {
            if (width >= sw - 500) width = sw - 750, left = 250;
            else left = sw - width - 500;
        }
    }
    Move(left, top, width, height);
}

void FrmSelectQry::Timer1_Timer() {
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    if (bShowPropertiesPending && !ShowPendingProperties()) return;
    const bool hasRunList = g_.RunList.size() > 1;
    if (g_.bMaximizeAtStart) {
        SetWindowState(vbMaximized);
        g_.bMaximizeAtStart = false;
    }
    // An unattended start without a run list stays hidden; a run list shows its window.
    if (!g_.bUnattended || hasRunList) Show();
    if (hasRunList) {
        RunRunList();
    } else if (g_.bUnattended) {
        RunFromCommandLine();
        Exit_Click();
    }
}

// ---- Tree events ---------------------------------------------------------------------------------

void FrmSelectQry::TreeView1_Expand(forms::Node& node) {
    if (g_.bSuppressTreeEvents) return;
    const std::string& key = node.Key();
    if (key.size() > 1 && key[0] == 'S' && key.find(':') == std::string::npos &&
        TreeView1.Nodes().Exists("X" + key.substr(1)))
        FillServer(node);
}

void FrmSelectQry::TreeView1_NodeClick(forms::Node&) {
    if (g_.bSuppressTreeEvents) return;
    MenuSetUP();
}

void FrmSelectQry::FillServer(forms::Node& serverNode) {
    const int n = std::atoi(serverNode.Key().c_str() + 1);
    ChangeMenuDisableEnable(false);
    bool connected = false;
    try {
        connected = EnsureServerConnected(g_, static_cast<std::int16_t>(n), true);
    } catch (...) {
        connected = false;
    }
    ChangeMenuDisableEnable(true);
    if (!connected) {
        serverNode.SetExpanded(false);
        return;
    }
    const std::string placeholder = "X" + std::to_string(n);
    if (TreeView1.Nodes().Exists(placeholder)) TreeView1.Nodes().Remove(placeholder);
    if (FillServerFolders) FillServerFolders(serverNode.Key(), TreeView1, "", "");
    MenuSetUP();
}

void FrmSelectQry::RefreshServerNode(forms::Node& node) {
    const int n = ServerIndexOfNode(node);
    if (n <= 0) return;
    forms::Node* server = TreeView1.Nodes().Find("S" + std::to_string(n));
    if (!server) return;
    while (server->Child()) TreeView1.Nodes().Remove(*server->Child());
    TreeView1.Nodes().Add(server, tvwChild, "X" + std::to_string(n), LoadResString(112));
    server->SetExpanded(false);
    TreeView1.SetSelectedItem(server);
    MenuSetUP();
}

int FrmSelectQry::ServerIndexOfNode(const forms::Node& node) const {
    const std::string& key = node.Key();
    if (key.size() < 2 || (key[0] != 'S' && key[0] != 'X')) return 0;
    return std::atoi(key.c_str() + 1);
}

// ---- Menus and the busy lock -------------------------------------------------------------------

void FrmSelectQry::MenuSetUP() {
    for (forms::Menu* item : {&ReportRun, &AddFavorites, &ReportProperties, &NewFolderFavourites, &Export,
                              &mSaveReport, &mCopy, &mCut, &mDelete, &mPaste, &mRename, &mViewVykObject,
                              &OpenServer, &RefreshServer, &mSetUserInformation, &mPPF_File, &mEmptyTrash,
                              &mrRefresh, &mrDelete, &mReportNotes, &mViewEditServer, &mLocalQuery})
        item->SetEnabled(false);
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i)
        if (g_.ServerList[i].bPublicChanged) {
            mSaveReport.SetEnabled(true);
            break;
        }

    forms::Node* waste = TreeView1.Nodes().Find("*WASTE");
    const bool wasteFull = waste && waste->Children() > 0;
    if (waste) {
        const char* picture = wasteFull ? "WasteFull" : "Waste";
        if (waste->Image() != picture) waste->SetImage(picture);
        if (waste->ExpandedImage() != picture) waste->SetExpandedImage(picture);
        mEmptyTrash.SetEnabled(wasteFull);
    }
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const std::string& key = node->Key();
    const std::string& image = node->Image();
    const std::string upperImage = text::UCase(image);
    const std::string path = node->FullPath();
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    const bool favHasChildren = fav && fav->Children() > 0;
    const bool inWaste = text::UCase(path).rfind(text::UCase(LoadResString(100) + "\\" + LoadResString(103)), 0) == 0;
    const bool isStack = image.rfind("Stack", 0) == 0;

    if (favHasChildren && path.find(LoadResString(100) + "\\" + LoadResString(101)) != std::string::npos) {
        Export.SetEnabled(true);
        mPPF_File.SetEnabled(true);
        if (key != "FAV") mReportNotes.SetEnabled(true);
    }
    const bool personal = key.rfind("*", 0) == 0 && key.find('+') == std::string::npos && image != "FolderR";
    if (key == "FAV" || (personal && isStack && !inWaste)) mLocalQuery.SetEnabled(true);
    if (key == "PUBLIC" || key == "PORTAL") return;
    auto copyCutDelete = [this](bool c, bool x, bool d) {
        mCopy.SetEnabled(c);
        mCut.SetEnabled(x);
        mDelete.SetEnabled(d);
    };
    auto propertiesAndRun = [&] {
        ReportProperties.SetEnabled(true);
        // An empty folder has nothing to run.
        ReportRun.SetEnabled(!isStack || node->Children() > 0);
    };
    if (key == "FAV") {
        NewFolderFavourites.SetEnabled(true);
        copyCutDelete(false, false, favHasChildren);
        mPPF_File.SetEnabled(false);
        return;
    }
    const forms::Node* parent = node->Parent();
    if (!isStack && image.rfind("Form", 0) != 0 && image.rfind("VykF", 0) != 0 && node->Children() == 0 &&
        !(parent && parent->Image() == "Server") && image != "Waste" && image != "WasteFull" && image != "Server")
        mViewVykObject.SetEnabled(true);
    if (personal) {
        if (inWaste) {
            if (wasteFull) mrDelete.SetEnabled(true);
            if (key != "*WASTE" && wasteFull) {
                AddFavorites.SetEnabled(true);
                mReportNotes.SetEnabled(true);
            }
            if (key == "*WASTE" || upperImage.rfind("STACK", 0) == 0) NewFolderFavourites.SetEnabled(true);
            if (key != "*WASTE") {
                propertiesAndRun();
                mRename.SetEnabled(true);
            }
        } else {
            copyCutDelete(true, true, true);
            mRename.SetEnabled(true);
            if (upperImage.rfind("STACK", 0) == 0) NewFolderFavourites.SetEnabled(true);
            if (upperImage == "FORM") ReportRun.SetEnabled(true);
            else propertiesAndRun();
        }
        if (!isStack && image.rfind("Waste", 0) != 0) mViewEditServer.SetEnabled(true);
        return;
    }
    auto serverRefresh = [this] {
        mrRefresh.SetEnabled(true);
        mrRefresh.SetCaption(RefreshServer.Caption());
        RefreshServer.SetEnabled(true);
        mSetUserInformation.SetEnabled(true);
    };
    if (upperImage.rfind("SERVER", 0) == 0) {
        if (node->Children() == 1 && node->Child()->Text() == LoadResString(112)) {
            OpenServer.SetEnabled(true);
            mSetUserInformation.SetEnabled(true);
            mrRefresh.SetEnabled(true);
            mrRefresh.SetCaption(LoadResString(1050));
        } else {
            serverRefresh();
        }
        return;
    }
    serverRefresh();
    // Catalogue nodes: kind and owner folders carry an empty or two-letter tag, objects a longer one.
    copyCutDelete(true, true, true);
    if (node->Tag().size() <= 2) {
        if (upperImage.rfind("VYKFORM", 0) != 0) AddFavorites.SetEnabled(true);
    } else if (upperImage == "FORM") {
        ReportRun.SetEnabled(true);
        AddFavorites.SetEnabled(true);
    } else if (image != "VykForm") {
        ReportProperties.SetEnabled(true);
        AddFavorites.SetEnabled(true);
        ReportRun.SetEnabled(true);
    }
}

void FrmSelectQry::ChangeMenuDisableEnable(bool enable) {
    bRunning = !enable;
    for (forms::Menu* top : {&mnuFile, &mnuEdit, &mnuView, &mnuHelp}) top->SetEnabled(enable);
    if (!enable) {
        if (Text1.hWnd()) SetCapture(Text1.hWnd());
    } else {
        ReleaseCapture();
        MenuSetUP();
    }
}

// ---- Closing -----------------------------------------------------------------------------------

void FrmSelectQry::Form_Activate() {
    if (g_.bUnattended) {
        Hide();
        return;
    }
    if (bRunning && Text1.hWnd() && GetCapture() != Text1.hWnd()) SetCapture(Text1.hWnd());
    if (g_.bFrmTabPropVisibile) return;
    if (bRefreshOnActivate)
        if (forms::Node* node = TreeView1.SelectedItem()) TreeView1_NodeClick(*node);
    if (!Visible()) return;
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void FrmSelectQry::Exit_Click() { Unload(); }

void FrmSelectQry::SaveWindowPlacement() {
    const bool maximised = WindowState() == vbMaximized;
    const std::string key = UserInfoKey(g_);
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Top", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(Top())))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Left", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(Left())))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Width", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(Width())))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Height", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(Height())))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "SizeMax", maximised ? "True" : "False");
}

void FrmSelectQry::SaveVariablesInReg() {
    if (!g_.bStoredVariablesLoaded) return;
    const std::string calculated = LoadResString(41064), listValue = LoadResString(41096);
    for (const StoredVariableRow& row : g_.StoredVariables) {
        if (row[1] == calculated || row[1] == listValue) continue;
        SaveRegValueText(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "Variables", row[0], row[1]);
    }
}

void FrmSelectQry::Form_Unload(int& Cancel) {
    if (mSaveReport.Enabled()) {
        const int answer = MsgBox(LoadResString(30114), vbYesNoCancel | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle);
        if (answer == vbCancel) {
            Cancel = 1;
            return;
        }
    }
    HourglassOn(g_);
    if (!g_.bUnattended) {
        SaveWindowPlacement();
        RegCleanUp();
        SaveVariablesInReg();
    }
    g_.ProductObject = vyk::com::Object();
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i) {
        g_.ServerList[i].oProduct = vyk::com::Object();
        g_.ServerList[i].bConnected = false;
    }
    HourglassOff(g_);
    if (!g_.Mm.IsNothing()) {
        try {
            g_.Mm.Call("SetOwnerWindow", static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
            g_.Mm.Call("Finish");
        } catch (...) {
            // The cancel server may already be gone; closing goes on.
        }
        g_.Mm = vyk::com::Object();
    }
    if (!g_.bUnattended && !g_.bShortcutRun) SaveMainWindowHandle(g_, -1);
    if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
}

// ---- The tree as the program core reads it ------------------------------------------------------

namespace {
TreeNodeFacts FactsOf(const forms::Node& node) {
    TreeNodeFacts facts{node.Key(), node.Text(), node.Image(), node.Parent() ? node.Parent()->Key() : "", {}};
    for (const forms::Node* c = node.Child(); c; c = c->Next()) facts.ChildTexts.push_back(c->Text());
    return facts;
}

void DumpNode(const forms::Node& node, int depth, std::ostringstream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.Key() << " [" << node.Image() << "] "
        << node.Text() << "\n";
    for (const forms::Node* c = node.Child(); c; c = c->Next()) DumpNode(*c, depth + 1, out);
}
} // namespace

std::optional<TreeNodeFacts> FrmSelectQry::FindNode(const std::string& key) const {
    const forms::Node* node = TreeView1.Nodes().Find(key);
    if (!node) return std::nullopt;
    return FactsOf(*node);
}

std::optional<TreeNodeFacts> FrmSelectQry::SelectedNode() const {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return std::nullopt;
    return FactsOf(*node);
}

std::string FrmSelectQry::TreeText() const {
    std::ostringstream out;
    if (const forms::Node* root = TreeView1.Nodes().Find("PORTAL")) DumpNode(*root, 0, out);
    return out.str();
}

} // namespace vykbv

namespace vykbv {

int FrmSelectQry::ResolveServerName(std::string& name) const {
    // A name typed in another case still means the listed server; the list's spelling is kept.
    const std::string wanted = text::UCase(text::Trim(name));
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i) {
        if (text::UCase(g_.ServerList[i].sServer) == wanted) {
            name = g_.ServerList[i].sServer;
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace vykbv
