// The main window: start-up with the single-instance test, the report tree built at load, lazy
// filling of server nodes, the busy lock, and the close that saves and releases what the copy holds.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/forms/App.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/WindowPlacement.h"
#include "platform/forms/Screen.h"
#include "platform/forms/winproc.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/EnumWindows.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FavoritesTree.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/SystemMetrics.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmForm.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/favourites/frmProgress.h"
#include "vykbv/publicfolders/PublicFolderTree.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/publicfolders/PublicReports.h"
#include "vykbv/publicfolders/PublicSave.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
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


} // namespace

FrmSelectQry::FrmSelectQry(Globals& g) : forms::Form("FrmSelectQry"), g_(g) {
    // The Hebrew build: the window, its menus, tree and status bar read right to left.
    SetRightToLeft(true);
    for (const char* key : kImageKeys) ImageList1.Add(-1, key);
    TreeView1.SetImageList(&ImageList1);
    TreeView1.OnExpand = [this](forms::Node& node) { TreeView1_Expand(node); };
    g_.InitPublicReportPackage = [this](const std::string& name, std::int16_t server, std::int16_t owner) {
        InitPublicReportPackage(g_, name, server, owner);
    };
    TreeView1.OnCollapse = [this](forms::Node& node) { TreeView1_Collapse(node); };
    TreeView1.OnNodeClick = [this](forms::Node& node) { TreeView1_NodeClick(node); };
    TreeView1.OnDblClick = [this] { TreeView1_DblClick(); };
    TreeView1.OnKeyDown = [this](int& keyCode, int shift) { TreeView1_KeyDown(keyCode, shift); };
    TreeView1.OnKeyUp = [this](int& keyCode, int shift) { TreeView1_KeyUp(keyCode, shift); };
    TreeView1.OnMouseDown = [this](int button, int shift, double x, double y) { TreeView1_MouseDown(button, shift, x, y); };
    TreeView1.OnMouseUp = [this](int button, int, double, double) {
        if (button == vbLeftButton) bInDrag = false;
    };
    TreeView1.OnGotFocus = [this] { KeepCapture(); };
    // While the busy lock holds, Text1 gets every mouse action and keeps the capture.
    Text1.OnMouseMove = [this](int, int, double, double) { SetCapture(Text1.hWnd()); };
    Text1.OnMouseUp = [this](int, int, double, double) { SetCapture(Text1.hWnd()); };
    SetUpMenus();
    FillServerFolders = [this](const std::string& key, forms::TreeView& tree, const std::string& kind,
                               const std::string& owner) {
        std::string serverKey = key;
        return vykbv::FillServerFolders(g_, serverKey, tree, kind, owner);
    };
    Timer2.SetEnabled(false);
    Timer2.SetInterval(5);
    Timer2.OnTimer = [this] { Timer2_Timer(); };
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

std::unique_ptr<MainWindowHost> MakeFrmSelectQry(Globals& g) { return std::make_unique<FrmSelectQry>(g); }

FrmSelectQry::~FrmSelectQry() {
    if (g_.MainWindow == this) g_.MainWindow = nullptr;
    if (g_.Tree == this) g_.Tree = nullptr;
}

void FrmSelectQry::EnableSaveChangesToPublicFavs(const std::string& nodeKey) {
    vykbv::EnableSaveChangesToPublicFavs(g_, nodeKey);
}

[[noreturn]] void FrmSelectQry::EndProcess(int exitCode) {
    HourglassOff(g_);
    // Ends at once, as End does, but tells a start that failed from a copy that handed over.
    throw forms::ProgramEnd(exitCode);
}

void FrmSelectQry::Form_Load() {
    SetBrandSettings(g_);
    g_.MainWindow = this;
    g_.Tree = this;
    // What every message box and right-to-left font of the program follows from now on.
    g_.bRightToLeft = RightToLeft();
    GetSystemFontMetrics(g_, *this);
    InitFormAppearance(g_, *this);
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
                EndProcess(1);
            }
            const std::string hwnd = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "Hwnd"));
            // The running copy takes over: this start did what it was asked to.
            if (hwnd != "-1" && !hwnd.empty() && ActivatePreviousInstance(hwnd)) EndProcess(0);
        }
    }

    std::string classKey;
    if (!CreateProductObject(g_, classKey, !singleInstanceTestMade_)) {
        if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
        EndProcess(1);
    }
    App.SetHelpFile(ProgramHelpFile(g_));

    mm_.Create(g_, hWnd(), [this](std::int32_t number) { mm_complete(number); });
    g_.Mm = mm_.Object();
    if (g_.Mm.IsNothing()) {
        MsgBox(LoadResString(41085), vbCritical | vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
        EndProcess(1);
    }
    if (!g_.bUnattended) SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    try {
        g_.ProductHelpPath = ::CStr(g_.ProductObject.Call("GetHelpFilePath"));
    } catch (...) {
        // The help path is a convenience: start-up goes on without it.
    }
    g_.TaskScheduler = std::make_shared<VBITaskScheduler>(g_);
    // Nobody sees the menu of an unattended start: its schedule manager waits for a use (a
    // once-only job's deletion), and a run that makes none loads none of its libraries.
    if (!IsUnattendedStart(g_)) mSchJobs.SetEnabled(g_.TaskScheduler->IE5OrNTInstalled());
    HourglassOn(g_);
    const std::string font = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "Font");
    int fontIndex = 0;
    if (IsNumber(font)) {
        try {
            fontIndex = ::CInt(vyk::com::Variant(font));
        } catch (...) {
            fontIndex = 0;
        }
    }
    mFontSize_Click(0);
    mFontSize_Click(fontIndex);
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
        EndProcess(1);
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
    g_.CatalogObjects.Add(server.Key(), server.Key(), "", false);
    TreeView1.Nodes().Add(&server, tvwChild, "X" + std::to_string(n), LoadResString(112));
    PreparePublicServer(g_, static_cast<std::int16_t>(n), name);
}

void FrmSelectQry::BuildTree() {
    g_.bSuppressTreeEvents = true;
    forms::NodeCollection& nodes = TreeView1.Nodes();
    TreeView1.SetStyle(7); // lines, plus and minus signs, pictures and text
    TreeView1.SetBorderStyle(1);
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

    favoriteKeysFound_ = 0;
    bFavoriteLoadFailed = false;
    favouriteWalk_.clear();
    favouriteRootsToWalk_ = {"FAV", "*WASTE"};
    // Nobody sees the tree of a start that runs on its own: it loads only what it runs, and a
    // folder of thousands of favourites costs it nothing.
    const bool hasRunList = g_.RunList.size() > 1;
    const bool treeShown = !g_.bUnattended && !hasRunList;
    if (treeShown) LoadAllFavourites();
    g_.RegEnumArray.assign(1, RegEnumRow{});

    TreeView1.SetSelectedItem(&fav);
    fav.EnsureVisible();
    fav.SetExpanded(true);
    MenuSetUP();
    if (treeShown) DeleteOrphanFavoriteKeys();

    const std::string sizeMax = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "SizeMax");
    if (!sizeMax.empty() && VariantToBool(sizeMax)) g_.bMaximizeAtStart = true;
    RestorePlacement();
    HourglassOff(g_);
    Timer1.SetEnabled(true);
}

// A favourite's own key (not a root, a public folder's copy or some other key): the clean-up keeps
// it while the tree or a child list names it.
static bool IsKeptFavoriteKey(const std::string& key) {
    return !key.empty() && (key[0] == '*' || key[0] == '?') && key.rfind("*??S", 0) != 0;
}

bool FrmSelectQry::BeginNextFavouriteRoot() {
    if (favouriteRootsToWalk_.empty()) return false;
    const std::string root = favouriteRootsToWalk_.front();
    favouriteRootsToWalk_.erase(favouriteRootsToWalk_.begin());
    if (root == "*WASTE") {
        forms::Node& waste = TreeView1.Nodes().Add("PORTAL", tvwChild, "*WASTE", LoadResString(103), "Waste");
        waste.SetExpandedImage("WasteFull");
        waste.EnsureVisible();
    }
    favouriteWalkPath_.clear();
    favouriteWalkPath_.insert(root);
    favouriteWalk_.push_back({root, ReadChildList(g_, root), 0});
    return true;
}

forms::Node* FrmSelectQry::StepFavouriteWalk() {
    FavouriteListWalk& list = favouriteWalk_.back();
    if (list.next == list.children.size()) {
        favouriteWalkPath_.erase(list.parentKey);
        favouriteWalk_.pop_back();
        return nullptr;
    }
    // Copies: the walk below this entry grows the vector that holds its list.
    const std::string key = list.children[list.next++];
    const std::string parentKey = list.parentKey;
    // An entry listed inside itself would make the walk endless: it stays off the tree. A second
    // listing or an unknown picture is refused by the node's creation.
    if (favouriteWalkPath_.count(key) != 0) {
        bFavoriteLoadFailed = true;
        return nullptr;
    }
    const FavoriteEntry entry = ReadFavoriteEntry(g_, FavoriteKeyPath(g_, key));
    forms::Node* node = AddFavoriteNode(g_, entry, key, parentKey, TreeView1);
    if (!node) {
        bFavoriteLoadFailed = true;
        return nullptr;
    }
    if (entry.found && IsKeptFavoriteKey(key)) ++favoriteKeysFound_;
    if (node->Image() == "StackClosed") {
        favouriteWalkPath_.insert(key);
        favouriteWalk_.push_back({key, ReadChildList(g_, key), 0});
    }
    return node;
}

forms::Node* FrmSelectQry::LoadFavouritesUntil(const std::function<bool(const forms::Node&)>& wanted,
                                               const std::string& root) {
    for (;;) {
        const bool rootAhead = std::find(favouriteRootsToWalk_.begin(), favouriteRootsToWalk_.end(), root) !=
                               favouriteRootsToWalk_.end();
        const bool inRoot = !favouriteWalk_.empty() && favouriteWalk_.front().parentKey == root;
        if (!root.empty() && !rootAhead && !inRoot) return nullptr;
        if (favouriteWalk_.empty()) {
            if (!BeginNextFavouriteRoot()) return nullptr;
            continue;
        }
        const std::size_t depth = favouriteWalk_.size();
        forms::Node* node = StepFavouriteWalk();
        if (!node || !wanted(*node)) continue;
        // What runs a folder runs what it holds: all of it is loaded before the node is given.
        while (favouriteWalk_.size() > depth) StepFavouriteWalk();
        return node;
    }
}

void FrmSelectQry::FinishFavouriteSubtree(const forms::Node& node) {
    // A folder met on an earlier search may still have its later members to load.
    for (std::size_t i = 0; i < favouriteWalk_.size(); ++i) {
        if (favouriteWalk_[i].parentKey != node.Key()) continue;
        while (favouriteWalk_.size() > i) StepFavouriteWalk();
        return;
    }
}

void FrmSelectQry::LoadAllFavourites() {
    while (!FavouritesWalkDone()) {
        if (favouriteWalk_.empty()) BeginNextFavouriteRoot();
        else StepFavouriteWalk();
    }
}

namespace {
// The first node at or after `node` among its siblings, or below them, in tree order whose text in
// capitals is `upperText`: the order of the run list's search.
forms::Node* FirstByText(forms::Node* node, const std::string& upperText) {
    for (; node; node = node->Next()) {
        if (text::UCase(node->Text()) == upperText) return node;
        if (forms::Node* below = FirstByText(node->Child(), upperText)) return below;
    }
    return nullptr;
}
} // namespace

forms::Node* FrmSelectQry::LoadFavouriteByText(const std::string& upperText) {
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if (!fav) return nullptr;
    if (forms::Node* loaded = FirstByText(fav->Child(), upperText)) {
        FinishFavouriteSubtree(*loaded);
        return loaded;
    }
    return LoadFavouritesUntil([&](const forms::Node& n) { return text::UCase(n.Text()) == upperText; }, "FAV");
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
    g_.RegEnumArray.clear();
    for (const std::string& key : SubKeyNames(g_.SettingsRoot + "Favorites"))
        if (iServerCleaningUp == 0 || IsPublicCopyOfServer(key, iServerCleaningUp)) {
            RegEnumRow row{};
            row[1] = key;
            g_.RegEnumArray.push_back(row);
        }
    if (!g_.RegEnumArray.empty()) {
        frmProgress progress(g_, *this);
        progress.bCleaningUpRegOrPasting = true;
        progress.sCleaningCaption = LoadResString(50);
        progress.iServerCleaningUp = iServerCleaningUp;
        progress.bJustPublicFavs = bJustPublicFavs;
        // Shown straight after its load: pending events could start its one-shot timer before the show.
        progress.Load();
        progress.Show(vbModal, this);
        DoEvents();
    }
    g_.RegEnumArray.assign(1, RegEnumRow{});
}

bool FrmSelectQry::FavoriteKeyToRemove(const std::string& key, bool bJustPublicFavs, int iServerCleaningUp,
                                       std::optional<std::set<std::string>>& referenced) {
    if (key.empty()) return false;
    if (bJustPublicFavs || iServerCleaningUp != 0) return true;
    if (key != "FAV" && !IsKeptFavoriteKey(key)) return true;
    // A favourite on the tree, or listed by any reachable child list even when its node could not be
    // made, is kept; after a load that could not add a node, personal favourites are left alone
    // altogether. The child lists are read only when some favourite is not on the tree.
    if (key == "FAV" || key == "*WASTE" || bFavoriteLoadFailed || TreeView1.Nodes().Exists(key)) return false;
    if (!referenced) {
        referenced.emplace();
        CollectReferencedKeys("FAV", *referenced);
        CollectReferencedKeys("*WASTE", *referenced);
    }
    return !referenced->count(key);
}

void FrmSelectQry::DeleteOrphanFavoriteKeys() {
    const std::string root = g_.SettingsRoot + "Favorites";
    // A store holding no more keys than the two roots and the favourites the load found holds no
    // orphan: a large store's keys need not all be listed to learn that.
    long roots = 0;
    for (const char* key : {"FAV", "*WASTE"})
        if (RegKeyExists(g_, HKEY_CURRENT_USER, root + "\\" + key)) ++roots;
    if (SubKeyCount(root) == roots + favoriteKeysFound_) return;
    std::optional<std::set<std::string>> referenced;
    for (const std::string& key : SubKeyNames(root))
        if (FavoriteKeyToRemove(key, false, 0, referenced)) DeleteKeyTree(root + "\\" + key);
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

void FrmSelectQry::RequestDeferredCollapse() {
    bCollapsePending = true;
    Timer1.SetInterval(100);
    Timer1.SetEnabled(true);
}

void FrmSelectQry::Timer1_Timer() {
    Timer1.SetEnabled(false);
    Timer1.SetInterval(1);
    if (bCollapsePending) {
        // A collapse tick does nothing else; a properties request waits for the next enabling.
        bCollapsePending = false;
        if (forms::Node* selected = TreeView1.SelectedItem()) selected->SetExpanded(false);
        g_.bSuppressTreeEvents = false;
        return;
    }
    if (bPastePending) {
        RunPendingPaste();
        return;
    }
    if (bShowPropertiesPending && !ShowPendingProperties()) return;
    const bool hasRunList = g_.RunList.size() > 1;
    if (g_.bMaximizeAtStart) {
        SetWindowState(vbMaximized);
        g_.bMaximizeAtStart = false;
    }
    // An unattended start without a run list stays hidden; a run list shows its window.
    if (!g_.bUnattended || hasRunList) {
        Show();
        if (IsCompiledBuild() && !IsWindowHooked(hWnd())) HookMainWindow(g_);
    }
    if (hasRunList) {
        RunRunList();
    } else if (g_.bUnattended) {
        RunFromCommandLine();
        Exit_Click();
    } else if (g_.bImportAtStart) {
        // Once: a later enabling of the timer must not import the file again.
        g_.bImportAtStart = false;
        HourglassOn(g_);
        ImportFavoritesFile(g_.sImportAtStart);
        HourglassOff(g_);
    }
}

void FrmSelectQry::RunPendingPaste() {
    bPastePending = false;
    bool everyObjectCopied = false;
    {
        frmProgress progress(g_, *this);
        progress.bCopyObjects = true;
        progress.sType = sPendingCopyType;
        progress.Load();
        progress.Show(vbModal, this);
        DoEvents();
        everyObjectCopied = progress.bEveryObjectCopied;
    }
    g_.CopySettings = CopySettingsRecord{};
    g_.CopyKeyList.assign(1, std::string());
    // A cut source is deleted only when each of its objects reached the target: what a failed,
    // skipped or cancelled copy left behind stays where it was.
    if (Clipboard.bCut && everyObjectCopied) {
        std::string key = Clipboard.sSourceKey;
        DeleteSelectedNode(key, true);
    }
    if (Visible()) SetFocus();
}

// ---- Tree events ---------------------------------------------------------------------------------

namespace {
bool HasReadOrOwner(const std::string& tag) {
    return (tag.size() > 0 && tag[0] == 'Y') || (tag.size() > 3 && tag[3] == 'Y');
}
bool IsUnopenedServer(const forms::Node& node) {
    return text::UCase(node.Image()) == "SERVER" && node.Children() == 1 && node.Child()->Text() == LoadResString(112);
}
} // namespace

void FrmSelectQry::KeepCapture() {
    if (bRunning && Text1.hWnd() && GetCapture() != Text1.hWnd()) SetCapture(Text1.hWnd());
}

void FrmSelectQry::TreeView1_Collapse(forms::Node& node) {
    forms::Node* selected = TreeView1.SelectedItem();
    if (selected && selected->Visible() && text::Trim(selected->Text()) == node.Text()) TreeView1_NodeClick(node);
    if (selected && !selected->Visible()) TreeView1.SetDropHighlight(selected);
    LockWindowUpdate(nullptr);
}

void FrmSelectQry::TreeView1_Expand(forms::Node& node) {
    if (g_.bSuppressTreeEvents) return;
    const std::string key = node.Key();
    const bool publicNode = key.find('+') != std::string::npos;
    if (publicNode) {
        // A folder without read or owner right cannot stay open: Timer2 closes it a moment later.
        if (!HasReadOrOwner(node.Tag())) {
            Node = &node;
            Timer2.SetEnabled(true);
            return;
        }
    } else {
        bInDrag = false;
    }
    if (IsUnopenedServer(node)) {
        TreeView1.SetDropHighlight(&node);
        TreeView1.SetSelectedItem(&node);
        LockWindowUpdate(nullptr);
        OpenServer_Click();
        MenuSetUP();
        return;
    }
    if (!publicNode) {
        const std::string upperImage = text::UCase(node.Image());
        if (bShift && upperImage != "FOLDERR" && upperImage != "PUBLICSERVER" && upperImage != "SERVER") {
            g_.bSuppressTreeEvents = true;
            LockWindowUpdate(TreeView1.hWnd());
            ExpandNodeTree(node);
            g_.bSuppressTreeEvents = false;
            if (forms::Node* selected = TreeView1.SelectedItem()) selected->EnsureVisible();
            LockWindowUpdate(nullptr);
        }
        if (forms::Node* selected = TreeView1.SelectedItem()) {
            if (selected->Visible() && text::Trim(selected->Key()) == key) TreeView1_NodeClick(node);
            else if (!selected->Visible()) MenuSetUP();
        }
        LockWindowUpdate(nullptr);
        return;
    }
    // A public folder the user may read: its content comes from the server's public-folder retrieval.
    TreeView1.SetDropHighlight(&node);
    TreeView1.SetSelectedItem(&node);
    g_.Public.bExpandingPF = true;
    g_.Public.bExpandingPFCancelledPressed = false;
    HourglassOn(g_);
    // The cancel window covers the main window while the folder comes, and its press stops the
    // retrieval rather than a run.
    if (!g_.Mm.IsNothing()) {
        try {
            g_.Mm.Call("SetExpandMode", true);
            SetParentWindow(g_, CancelWindowHandle(g_), hWnd());
            g_.Mm.Call("ShowCancel", true, LoadResString(41086), 0, true, true, 0, true,
                       static_cast<std::int32_t>(std::lround(Width())), static_cast<std::int32_t>(std::lround(Height())),
                       static_cast<std::int32_t>(std::lround(Left())), static_cast<std::int32_t>(std::lround(Top())), false);
        } catch (const vyk::com::VbError&) {
            // Without its cancel window the retrieval still runs; it cannot be stopped.
        }
    }
    mPackages_Click(g_, node);
    SetCancelWindow(g_, false, std::string(), 0, false, false, 0, nullptr);
    if (!g_.Mm.IsNothing()) {
        try {
            g_.Mm.Call("SetExpandMode", false);
        } catch (const vyk::com::VbError&) {
        }
    }
    g_.Public.bExpandingPF = false;
    g_.Public.bExpandingPFCancelledPressed = false;
    HourglassOff(g_);
    LockWindowUpdate(nullptr);
    if (node.Children() == 0) node.SetExpanded(false);
    MenuSetUP();
}

void FrmSelectQry::TreeView1_NodeClick(forms::Node& node) {
    if (g_.bSuppressTreeEvents || bInDrag || bRunning) return;
    TreeView1.SetDropHighlight(&node);
    TreeView1.SetSelectedItem(&node);
    MenuSetUP();
    const std::string upperImage = text::UCase(node.Image());
    // Only a double click runs a report this way, and never a server or a folder.
    if (doubleClick_ && upperImage != "SERVER" && upperImage != "SERVEROPEN" && node.Tag().size() > 2) ReportRun_Click();
}

void FrmSelectQry::TreeView1_DblClick() {
    forms::Node* target = TreeView1.DropHighlight();
    forms::Node* selected = TreeView1.SelectedItem();
    if (!target || !selected) return;
    const std::string& image = selected->Image();
    if (image.rfind("Stack", 0) == 0 || image == "FolderR") return;
    if (selected->Key().find('+') != std::string::npos && !HasReadOrOwner(selected->Tag())) return;
    if (image == "VykForm") return;
    doubleClick_ = true;
    TreeView1_NodeClick(*target);
    doubleClick_ = false;
}

void FrmSelectQry::TreeView1_KeyDown(int& keyCode, int shift) {
    bShift = shift == vbShiftMask;
    if (keyCode == 38 || keyCode == 40) return;
    // Enter runs what the Run command would; on a server that is not open it does nothing.
    if (keyCode == 13 && ReportRun.Enabled()) ReportRun_Click();
    if (keyCode == 46) DeleteKeyOnNode();
}

void FrmSelectQry::DeleteKeyOnNode() {
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const std::string path = text::UCase(node->FullPath());
    const std::string& sep = TreeView1.PathSeparator();
    auto under = [&](const std::string& branch) { return path.rfind(text::UCase(branch), 0) == 0; };
    if (under(LoadResString(100) + sep + LoadResString(101))) {
        MoveToTrash(false);
        return;
    }
    if (under(LoadResString(100) + sep + LoadResString(103)) && text::StartsWith(node->Key(), "*")) {
        EmptyTrash(node->Key() == "*WASTE");
        return;
    }
    std::int16_t server = 0;
    if (IsPublicReportNode(g_, node->Key(), server)) {
        if (!mDelete.Enabled()) return;
        if (node->Image() != "FolderR") {
            mDelete_Click();
            return;
        }
    }
    // Servers, table-editor forms and public folder roots are not deleted from the keyboard.
    const std::string image = text::UCase(node->Image());
    if (image.rfind("SERVER", 0) == 0 || image.rfind("FORM", 0) == 0 || node->Image() == "FolderR") return;
    if (under(LoadResString(100) + sep + LoadResString(102) + sep + LoadResString(109))) mDelete_Click();
}

void FrmSelectQry::TreeView1_KeyUp(int& keyCode, int) {
    // The live key state: the event's mask says nothing of a Shift released meanwhile.
    bShift = IsShiftDown();
    // An arrow sent by a drag's edge scrolling: look again at the point the pointer rests on.
    if ((keyCode == 38 || keyCode == 40) && bInDrag) {
        DoEvents();
        TreeView1_DragOver(TreeView1, DragX, DragY, 0);
        return;
    }
    if (forms::Node* selected = TreeView1.SelectedItem()) TreeView1_NodeClick(*selected);
}

void FrmSelectQry::TreeView1_MouseDown(int button, int, double x, double y) {
    forms::Node* node = TreeView1.HitTest(x, y);
    TreeView1.SetDropHighlight(node);
    nodx = node;
    if (!node) return;
    TreeView1.SetSelectedItem(node);
    if (button != vbRightButton) return;
    if (RightToLeft()) {
        LockWindowUpdate(hWnd());
        mrRight.SetVisible(true);
        Timer2.SetEnabled(true);
    }
    MenuSetUP();
    PopupMenu(mrRight);
    TreeView1.Refresh();
}

void FrmSelectQry::Timer2_Timer() {
    Timer2.SetEnabled(false);
    if (mrRight.Visible()) {
        mrRight.SetVisible(false);
        LockWindowUpdate(nullptr);
    }
    if (Node) {
        forms::Node* node = Node;
        Node = nullptr;
        if (TreeView1.Nodes().Exists(node->Key())) node->SetExpanded(false);
    }
    // The object chooser opened by the properties dialog builds its tree once it is on the screen;
    // a later tick for another purpose leaves a built tree alone.
    if (frmForm* chooser = g_.ActiveObjectChooser;
        chooser && g_.bFrmTabPropVisibile && chooser->Loaded() && chooser->TreeView1.Nodes().Count() == 0) {
        chooser->TreeSetup();
        if (chooser->Loaded() && chooser->Visible() && !IsWindowHooked(chooser->hWnd())) HookFrmFormWindow(*chooser);
    }
}

void FrmSelectQry::Form_KeyDown(int& keyCode, int) {
    // F1 anywhere in the window opens the window's help topic; the window sees every key first.
    if (keyCode == 112) ShowHelpTopic(g_, 1000);
}

void FrmSelectQry::Form_Resize() {
    // A window shrunk below its working size keeps the controls' last sizes.
    if (Height() < 3000 || Width() < 4200) return;
    TreeView1.SetHeight(Height() - 1305);
    TreeView1.SetWidth(Width() - 375);
    TreeView1.SetLeft(120);
    Text1.SetWidth(Width());
    Text1.SetHeight(Height());
}

void FrmSelectQry::Form_KeyUp(int&, int shift) { bShift = (shift & vbShiftMask) != 0; }

void FrmSelectQry::Form_MouseDown(int, int, double, double) { KeepCapture(); }

// ---- Server nodes ------------------------------------------------------------------------------

bool FrmSelectQry::ShowServerFilter(std::int16_t serverIndex, bool disableAllChoices, bool disableOwner) {
    frmFilter filter(g_);
    filter.sWhoCalled = "Main";
    filter.iServerIndex = serverIndex;
    filter.bDisableAllChoices = disableAllChoices;
    filter.bDisableOwner = disableOwner;
    if (disableOwner && TreeView1.SelectedItem()) filter.sSelectedNodeText = TreeView1.SelectedItem()->Text();
    g_.bDialogCancelled = true;
    try {
        filter.Load();
        DoEvents();
        if (filter.Loaded()) filter.Show(vbModal, this);
        DoEvents();
    } catch (...) {
    }
    return !g_.bDialogCancelled;
}

void FrmSelectQry::OpenServer_Click() {
    forms::Node* target = TreeView1.DropHighlight();
    if (!target) return;
    const std::string show = GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "bShowOptions");
    if (VariantToBool(show) || show.empty()) {
        const forms::Node* selected = TreeView1.SelectedItem();
        if (!ShowServerFilter(ServerIndexFromKey(selected ? selected->Key() : target->Key()), false, false)) {
            RequestDeferredCollapse();
            return;
        }
    }
    FillServer(*target, "", "", true);
    forms::Node* selected = TreeView1.SelectedItem();
    if (selected && selected->Children() == 1 && selected->Child()->Text() == LoadResString(112) &&
        selected->Child()->Visible()) {
        // The sign-on did not happen: the server closes again a moment later and stays unfilled.
        RequestDeferredCollapse();
    }
}

void FrmSelectQry::FillServer(forms::Node& node, const std::string& refreshType, const std::string& owner,
                              bool showErrors) {
    g_.bSuppressTreeEvents = true;
    const int n = ServerIndexFromKey(node.Key());
    g_.sCurrentServerName = node.Tag();
    g_.iCurrentServerIndex = n;
    if (n <= 0 || static_cast<std::size_t>(n) >= g_.ServerList.size()) return;
    std::string name = node.Tag(), errorText;
    bool connected = false;
    try {
        connected = ConnectServer(g_, name, static_cast<std::int16_t>(n), showErrors, errorText, false, false);
    } catch (...) {
        connected = false;
    }
    // A failed sign-on leaves tree events suppressed until the caller closes the node again.
    if (!connected) return;
    const std::string userInfo = UserInfoKey(g_);
    g_.sDefaultReportApplication = GetOutputApplication(g_, GetRegValue(g_, HKEY_CURRENT_USER, userInfo, "Report"), false);
    g_.sDefaultDataApplication = GetOutputApplication(g_, GetRegValue(g_, HKEY_CURRENT_USER, userInfo, "Data"), false);
    bool filled = false;
    if (FillServerFolders) filled = FillServerFolders(node.Key(), TreeView1, refreshType, owner);
    LockWindowUpdate(nullptr);
    HourglassOff(g_);
    if (filled) g_.iCurrentServerIndex = ServerIndexFromKey(node.Key());
    g_.bSuppressTreeEvents = false;
}

void FrmSelectQry::RefreshServer_Click() {
    forms::Node* s = TreeView1.SelectedItem();
    if (!s) return;
    auto isServer = [](const forms::Node* n) { return n && n->Image().rfind("Server", 0) == 0; };
    auto pending = [this](int n) {
        return n > 0 && static_cast<std::size_t>(n) < g_.ServerList.size() && g_.ServerList[n].bPublicChanged;
    };
    int serverIndex = 0;
    if (s->Image() == "Server" && s->Children() > 0 && pending(ServerIndexFromKey(s->Key())) &&
        !saveChangestoPF(g_, ServerIndexFromKey(s->Key())))
        return;

    std::string kind, owner;
    forms::Node* serverNode = nullptr;
    forms::Node* refreshed = nullptr;
    bool remember = false;
    bool publicBranch = false;
    std::int16_t publicServer = 0;
    if (IsPublicReportNode(g_, s->Key(), publicServer)) {
        forms::Node* root = TreeView1.Nodes().Find("*??S" + std::to_string(publicServer));
        if (!root) return;
        if (pending(publicServer) && !saveChangestoPF(g_, publicServer)) return;
        TreeView1.SetSelectedItem(root);
        serverNode = root->Parent();
        refreshed = root;
        kind = "FolderR";
        serverIndex = publicServer;
        publicBranch = true;
    } else if (isServer(s)) {
        kind = "All";
        serverNode = refreshed = s;
        remember = s->Expanded();
    } else if (isServer(s->Parent())) {
        kind = s->Image();
        serverNode = s->Parent();
        refreshed = s;
        remember = s->Expanded();
    } else {
        // An owner node, or an object whose owner node is refreshed in its place.
        forms::Node* ownerNode = s;
        while (ownerNode && !(ownerNode->Parent() && isServer(ownerNode->Parent()->Parent())))
            ownerNode = ownerNode->Parent();
        if (!ownerNode) return;
        if (ownerNode != s) {
            TreeView1.SetSelectedItem(ownerNode);
            TreeView1.SetDropHighlight(ownerNode);
        }
        kind = ownerNode->Parent()->Image();
        owner = ownerNode->Text();
        serverNode = ownerNode->Parent()->Parent();
        refreshed = ownerNode;
        remember = true;
    }
    // Where to reselect after the refill: next to the node first named, or below its parent.
    std::string rememberedKey;
    bool nextSibling = false;
    if (!kind.empty() && kind != "All" && kind != "FolderR" && !owner.empty()) {
        if (s->Previous()) {
            rememberedKey = s->Previous()->Key();
            nextSibling = true;
        } else if (s->Parent()) {
            rememberedKey = s->Parent()->Key();
        }
    }
    if (serverIndex == 0) serverIndex = ServerIndexFromKey(refreshed->Key());
    if (owner == " ") owner = "%";
    if (kind != "FolderR" && VariantToBool(GetRegValue(g_, HKEY_CURRENT_USER, UserInfoKey(g_), "bShowOptions")) &&
        !ShowServerFilter(static_cast<std::int16_t>(serverIndex), kind != "All", !owner.empty()))
        return;

    HourglassOn(g_);
    g_.bSuppressTreeEvents = true;
    if (kind == "All") {
        while (serverNode->Child()) TreeView1.Nodes().Remove(*serverNode->Child());
    } else {
        TreeView1.Nodes().Remove(*refreshed);
    }
    TreeView1.Refresh();
    DoEvents();
    if (kind == "All" || publicBranch) RegCleanUp(true, serverIndex);
    FillServer(*serverNode, kind, owner, false);
    if (remember) {
        try {
            if (forms::Node* now = TreeView1.SelectedItem()) now->SetExpanded(true);
            forms::Node* take = nullptr;
            if (forms::Node* found = rememberedKey.empty() ? nullptr : TreeView1.Nodes().Find(rememberedKey))
                take = nextSibling ? found->Next() : found->Child();
            if (take) {
                take->EnsureVisible();
                take->SetExpanded(true);
                TreeView1.SetSelectedItem(take);
                TreeView1.SetDropHighlight(take);
            }
        } catch (...) {
            // Reselecting is a convenience: the refreshed branch stands as it is.
        }
    }
    g_.bSuppressTreeEvents = false;
    Refresh();
    HourglassOff(g_);
    MenuSetUP();
}

// ---- Closing -----------------------------------------------------------------------------------

void FrmSelectQry::Form_Activate() {
    if (g_.bUnattended) Hide();
    if (bRunning && Text1.hWnd() && GetCapture() != Text1.hWnd()) SetCapture(Text1.hWnd());
    if (g_.bFrmTabPropVisibile) return;
    if (bRefreshOnActivate)
        if (forms::Node* node = TreeView1.SelectedItem()) TreeView1_NodeClick(*node);
    if (!Visible() || g_.bUnattended) return;
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    if (!g_.bVariablePromptOpen) {
        // Activation by the cancel window or after the properties dialog gives the window the front.
        const int showState = WindowState() == vbMaximized ? SW_MAXIMIZE : 0;
        if (IsOwnWindowForeground(g_, hWnd()) || bSetFocusOnFrmSelectQry) BringWindowToFront(g_, hWnd(), showState);
        bSetFocusOnFrmSelectQry = false;
    }
    Refresh();
}

void FrmSelectQry::Exit_Click() { Unload(); }

void FrmSelectQry::mm_complete(std::int32_t number) {
    // A public-folder retrieval in progress is marked cancelled; an export in progress is stopped
    // through its runner, and otherwise every running product request is cancelled.
    if (g_.Public.bExpandingPF) g_.Public.bExpandingPFCancelledPressed = true;
    MainCancelServerComplete(g_, number);
}

bool FrmSelectQry::RenewCancelServer() {
    const bool renewed = mm_.Renew(g_, hWnd());
    g_.Mm = mm_.Object();
    return renewed;
}

void FrmSelectQry::SaveWindowPlacement() {
    const bool maximised = WindowState() == vbMaximized;
    const std::string key = UserInfoKey(g_);
    const forms::Placement normal = forms::NormalPlacement(*this);
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Top", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(normal.top)))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Left", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(normal.left)))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Width", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(normal.width)))));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "Height", text::Trim(::CStr(vyk::com::Variant(static_cast<float>(normal.height)))));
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
        const int answer =
            MsgBox(LoadResString(30114), vbYesNoCancel | vbQuestion | g_.MsgBoxRtlFlags, g_.AppTitle, ProgramHelpFile(g_), 30114);
        if (answer == vbCancel) {
            Cancel = 1;
            return;
        }
        if (answer == vbYes) SaveChangesToPublicReports(g_);
    }
    HourglassOn(g_);
    if (IsWindowHooked(hWnd())) UnhookMainWindow(g_);
    if (!g_.bUnattended) {
        SaveWindowPlacement();
        // The clean-up takes what the tree does not hold: only a whole tree may judge that.
        if (FavouritesWalkDone()) RegCleanUp();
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
            if (HWND cancelWindow = CancelWindowHandle(g_)) SetParentWindow(g_, cancelWindow, hWnd());
            g_.Mm.Call("SetOwnerWindow", static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
        } catch (...) {
            // The cancel server may already be gone; closing goes on.
        }
        mm_.Release();
        g_.Mm = vyk::com::Object();
    }
    if (!g_.bUnattended && !g_.bShortcutRun) SaveMainWindowHandle(g_, -1);
    if (lInstanceSemaphore) ReleaseNamedSemaphore(lInstanceSemaphore);
    // Open note windows close through their close button, which may ask to save a changed note.
    for (std::size_t i = 1; i < g_.ReportNoteWindows.size(); ++i) {
        if (auto* note = dynamic_cast<frmVykText*>(g_.ReportNoteWindows[i])) {
            try {
                note->cmdOK.SetValue(true);
            } catch (...) {
                // A note that cannot close does not keep the program open.
            }
        }
        if (i < g_.ReportNoteWindows.size()) g_.ReportNoteWindows[i] = nullptr;
    }
    g_.CatalogObjects.Clear();
    g_.TaskScheduler.reset();
}

// ---- The tree as the program core reads it ------------------------------------------------------

namespace {
TreeNodeFacts FactsOf(const forms::Node& node) {
    TreeNodeFacts facts{node.Key(), node.Text(), node.Image(), node.Parent() ? node.Parent()->Key() : "", {}, {}, {}};
    for (const forms::Node* c = node.Child(); c; c = c->Next()) facts.ChildTexts.push_back(c->Text());
    if (const forms::Node* next = node.Next()) {
        facts.NextSiblingKey = next->Key();
        facts.NextSiblingImage = next->Image();
    }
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
