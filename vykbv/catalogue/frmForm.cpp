// The object chooser: the tree of one kind of object, its menus and events, the hand-back, the filter,
// font sizes and the object's text.
#include "vykbv/catalogue/frmForm.h"

#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Screen.h"
#include "platform/win32/window.h"
#include "vykbv/catalogue/Catalogue.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/core/frmVykText.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Fills a tree with the objects of one kind and turns the node the user settles on into Choice.
// TreeSetup finds sType in the kind table, registers the root in g_.CatalogObjects under the
// node's key, lets LoadServerObjects fill the branch and ends in NodeClick. Clicks on nodes go
// there too: NodeClick has MenuSetUP decide from the selected node whether OK is enabled and, with
// bDblClick set, presses it. cmdOK_Click then writes Choice and unloads. sType must be set before
// TreeSetup runs, and a rebuild needs the old root removed first, because its key is used again.
struct KindRow {
    const char* type;
    int caption, root;
    int help;
    std::int32_t code;
    const char* image; // the main window's image for the kind's objects
};

// The string numbers do not run in parallel: "Proc" has caption 5001 and root text 5006, "Table"
// has 5003 and 5005. The type must be spelt exactly like sType, since Row compares with case.
constexpr KindRow kKinds[] = {
    {"Form", 5000, 5004, 3000, 1024, "VykForm"},
    {"Proc", 5001, 5006, 5500, 512, "Proc"},
    {"Query", 5002, 5007, 5500, 2048, "QueryFolder"},
    {"Table", 5003, 5005, 5500, 256, "TableFolder"},
};

// A type outside the table gives null, and TreeSetup then returns before it touches the window or
// the tree.
const KindRow* Row(const std::string& type) {
    for (const KindRow& k : kKinds)
        if (type == k.type) return &k;
    return nullptr;
}

// Replaces the chooser's image with the main window's picture of that key, where there is one.
void TakeImage(forms::ImageList& own, const std::string& key, const std::string& mainKey, const Globals& g) {
    // Without a main window, or without the key there, the entry the constructor made stays, so
    // nodes can still name the image.
    if (!g.MainWindow || !MainForm(g)->ImageList1.HasKey(mainKey)) return;
    const forms::Picture picture = MainForm(g)->ImageList1.ListImages(mainKey).Picture;
    // -1 appends. A key that exists already is replaced at its old index, so the other images keep
    // their positions.
    int index = -1;
    if (own.HasKey(key)) {
        index = own.ListImages(key).Index;
        own.Remove(key);
    }
    own.Add(index, key, picture);
}

} // namespace

frmForm::frmForm(Globals& g, ObjectChooserContext context) : forms::Form("frmForm"), g_(g), context_(context) {
    SetRightToLeft(true);
    SetShowInTaskbar(false);
    SetKeyPreview(true);
    SetHelpContextID(5000);
    // The keys are registered without a picture; TreeSetup fills in "Form" and "FormTop" from the
    // main window.
    for (const char* key : {"FormTop", "FormClose", "FormOpen", "Form", "lt"}) ImageList1.Add(-1, key);
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdOK.SetEnabled(false);
    cmdClose.SetCaption("&ביטול");
    cmdClose.SetCancel(true);
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    mView.SetCaption("&תצוגה");
    mName.SetCaption("&שמות");
    mComment.SetCaption("&הערות");
    mViewObjecttext.SetCaption("&תמליל האובייקט");
    mFilter.SetCaption("אפשרויות &מסנן...");
    mFont.SetCaption("גודל &תמליל");
    const char* sizes[] = {"הקטן ביותר", "קטן", "בינוני", "גדול", "הגדול ביותר"};
    mFontSize.OnEach([this, &sizes](forms::Menu& item) {
        item.SetParentMenu(&mFont);
        item.SetCaption(sizes[item.Index()]);
        // The handler holds its own copy of the index, because it runs when the constructor's
        // locals are long gone.
        item.OnClick = [this, i = item.Index()] { mFontSize_Click(i); };
    });
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdClose.OnClick = [this] { Unload(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
    mName.OnClick = [this] { SwitchNamesAndComments(); };
    mComment.OnClick = [this] { SwitchNamesAndComments(); };
    mFilter.OnClick = [this] { mFilter_Click(); };
    mViewObjecttext.OnClick = [this] { mViewObjecttext_Click(); };
    TreeView1.OnNodeClick = [this](forms::Node& node) { NodeClick(&node); };
    TreeView1.OnDblClick = [this] {
        // NodeClick takes this flag as the sign to press OK, so it has to be set before the call.
        bDblClick = true;
        NodeClick(TreeView1.DropHighlight());
    };
    TreeView1.OnMouseDown = [this](int button, int, double x, double y) {
        // A press on empty space clears the highlight but leaves the selection. A press on a node
        // selects it before MenuSetUP runs, because the menu is set from SelectedItem.
        forms::Node* node = TreeView1.HitTest(x, y);
        TreeView1.SetDropHighlight(node);
        if (!node) return;
        TreeView1.SetSelectedItem(node);
        if (button == vbRightButton && MenuSetUP()) PopupMenu(mView);
    };
    // The expand event carries no key state, so Shift is noted here. It must be the only modifier:
    // with Ctrl held as well the value differs from vbShiftMask and the flag is false.
    TreeView1.OnKeyDown = [this](int&, int shift) { bShiftDown_ = shift == vbShiftMask; };
    TreeView1.OnKeyUp = [this](int&, int) { bShiftDown_ = false; };
    TreeView1.OnExpand = [this](forms::Node& node) {
        if (g_.bSuppressTreeEvents) return;
        if (!text::EqualsNoCase(node.Image(), "formtop") || !bShiftDown_) return;
        // ExpandAll opens nodes itself, which may raise this event again; the flag makes such
        // calls return at once. The flag and the paint lock must both be released afterwards, or
        // the tree would stop repainting and ignore later Shift expansions.
        g_.bSuppressTreeEvents = true;
        LockWindowUpdate(TreeView1.hWnd());
        ExpandAll(node);
        LockWindowUpdate(nullptr);
        g_.bSuppressTreeEvents = false;
        if (forms::Node* selected = TreeView1.SelectedItem()) selected->EnsureVisible();
    };
    TreeView1.OnCollapse = [this](forms::Node& node) {
        forms::Node* selected = TreeView1.SelectedItem();
        if (!selected) return;
        bool hidden = false;
        // The walk starts at the parent, so it finds the collapsed node only if the selected one
        // lies below it. Collapsing the selected node itself goes on to the text comparison
        // instead.
        for (const forms::Node* p = selected->Parent(); p; p = p->Parent())
            if (p == &node) hidden = true;
        if (hidden) TreeView1.SetDropHighlight(selected);
        else if (text::Trim(selected->Text()) == node.Text()) NodeClick(&node);
    };
}

void frmForm::Form_Load() {
    InitFormAppearance(g_, *this);
    const std::string font = GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "UserInfo", "Font");
    // Only 0 to 4 exist as sizes. A stored "3" gives index 3; an empty text, a word or a number
    // such as "7" gives 0.
    const int index = ::IsNumeric(vyk::com::Variant(font)) && !font.empty() ? static_cast<int>(::Val(std::string_view(font))) : 0;
    mFontSize_Click(index >= 0 && index <= 4 ? index : 0);
    g_.bFrmFormVisible = true;
    if (g_.MainWindow) MainForm(g_)->Timer2.SetEnabled(true);
}

void frmForm::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmForm::TreeSetup() {
    const KindRow* kind = Row(sType);
    if (!kind) return;
    sObject = LoadResString(kind->root);
    SetCaption(LoadResString(kind->caption));
    SetHelpContextID(kind->help);
    // Whatever the kind, its objects use the image key "Form"; only the picture under the key
    // changes. MenuSetUP recognises an object by this key, so it must not vary with sType.
    TakeImage(ImageList1, "Form", kind->image, g_);
    TakeImage(ImageList1, "FormTop", "Server", g_);
    TreeView1.SetImageList(&ImageList1);
    TreeView1.SetStyle(7);
    TreeView1.SetBorderStyle(1);

    const std::int16_t n = context_.iServerIndex;
    // Servers count from 1: in a list of size 4 the valid numbers are 1 to 3. With another number
    // nothing is loaded, the tree gets just its root, and the current server name and index stay
    // as they were.
    const bool known = n > 0 && static_cast<std::size_t>(n) < g_.ServerList.size();
    if (known) {
        g_.sCurrentServerName = g_.ServerList[static_cast<std::size_t>(n)].sServer;
        g_.iCurrentServerIndex = n;
    }
    const std::string rootKey = text::UCase(sType);
    forms::Node& root = TreeView1.Nodes().Add({}, tvwLast, rootKey, sObject + g_.sCurrentServerName, "FormTop");
    root.EnsureVisible();
    root.SetSorted(true);
    // cmdOK_Click cuts two characters off the tag to get the name, so this tag gives the root an
    // empty one.
    root.SetTag("q?");
    // MenuSetUP looks nodes up by key; without this entry the root would have no View menu.
    g_.CatalogObjects.Add(rootKey, rootKey, "", false);

    HourglassOn(g_);
    const std::string userInfo = g_.SettingsRoot + "UserInfo";
    const std::string ownerPattern = GetRegValue(g_, HKEY_CURRENT_USER, userInfo, "ObjectOwner");
    const std::string namePattern = GetRegValue(g_, HKEY_CURRENT_USER, userInfo, "ObjectName");

    forms::Form* cover = Visible() || !context_.pDialog ? this : context_.pDialog;
    ShowCancelOver(g_, cover->hWnd(), static_cast<long>(cover->Width()), static_cast<long>(cover->Height()),
                   static_cast<long>(cover->Left()), static_cast<long>(cover->Top()), true);
    bool filled = known && LoadServerObjects(g_, ownerPattern, namePattern, kind->code, "Form", rootKey, TreeView1,
                                             "Form", n, true);
    // The cancel flag is tested besides the result, so a cancelled load gets the same reset as a
    // failed one.
    if (!filled || g_.bCancelAll) {
        ResetAllServerObjects(g_, false);
        if (known) {
            ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(n)];
            try {
                // The answer is dropped: the call serves only to find out whether the object still
                // responds.
                if (!entry.oProduct.IsNothing()) entry.oProduct.Call("GetLastErrorString");
            } catch (const vyk::com::VbError&) {
                // The object no longer answers: the next use makes a new one and signs on.
                entry.oProduct = vyk::com::Object();
                entry.bConnected = false;
            }
        }
    }
    if (CancelWindowShowing(g_)) SetCancelWindow(g_, false, std::string(), 0, false, false, 0, nullptr);

    // State 2 is maximised, where the size cannot be set. Otherwise a window too large is cut to
    // 500 less than the screen: 9600 high on a screen of 9000 becomes 8500.
    if (WindowState() != 2) {
        if (::Screen.Height() < Height()) SetHeight(::Screen.Height() - 500);
        if (::Screen.Width() < Width()) SetWidth(::Screen.Width() - 500);
    }
    TreeView1.SetSelectedItem(&root);
    TreeView1.SetDropHighlight(&root);
    TreeView1.Refresh();
    HourglassOff(g_);
    g_.bSuppressTreeEvents = false;
    root.EnsureVisible();
    mName.SetEnabled(root.Children() > 0);
    mComment.SetEnabled(root.Children() > 0);

    forms::Node* ownerNode = root.Child();
    // With the patterns "smith" and "sales", a tree holding only SALES under SMITH is a direct
    // hit. A pattern such as "SA%" differs from the node's text, so even a single match is then
    // left for the user to pick.
    if (root.Children() == 1 && ownerNode && ownerNode->Children() == 1 &&
        text::UCase(ownerNode->Text()) == text::UCase(ownerPattern) &&
        ownerNode->Child()->Text() == text::UCase(namePattern)) {
        forms::Node* object = ownerNode->Child();
        TreeView1.SetSelectedItem(object);
        TreeView1.SetDropHighlight(object);
        // The flag makes NodeClick press OK, which unloads the window; hence the return straight
        // after it.
        bDblClick = true;
        cmdOK.SetEnabled(true);
        NodeClick(object);
        return;
    }
    NodeClick(&root);
}

// Returns false, with the menus and OK left as they were, if nothing is selected or the node's key
// is not in CatalogObjects.
bool frmForm::MenuSetUP() {
    forms::Node* node = TreeView1.SelectedItem();
    const c_VykObjects* entry = node ? g_.CatalogObjects.Item(node->Key()) : nullptr;
    if (!entry) return false;
    const bool comments = entry->bCommentDisplayed();
    mComment.SetChecked(comments);
    mName.SetChecked(!comments);
    const bool object = node->Image() == "Form";
    cmdOK.SetEnabled(object);
    mViewObjecttext.SetEnabled(object && sType != "Form");
    // The View menu stays offered for an empty list, so the filter can still be changed.
    return true;
}

void frmForm::NodeClick(forms::Node* node) {
    if (!node) return;
    TreeView1.SetDropHighlight(node);
    // The selection has to be in place before MenuSetUP, which reads SelectedItem and not this
    // argument.
    if (TreeView1.SelectedItem() != node) TreeView1.SetSelectedItem(node);
    MenuSetUP();
    const bool choose = cmdOK.Enabled() && bDblClick;
    // Cleared whether or not OK was enabled; otherwise a double click on an owner would turn the
    // next single click on an object into a choice.
    bDblClick = false;
    if (choose) cmdOK.SetValue(true);
}

void frmForm::cmdOK_Click() {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    Choice = ObjectChooserChoice{};
    Choice.bChosen = true;
    const std::string& tag = node->Tag();
    Choice.sFullName = tag.size() > 2 ? tag.substr(2) : std::string();
    const std::string userInfo = g_.SettingsRoot + "UserInfo";
    // Gives the dialog's output text unless that is "NSQuery" or "Proc", which name no
    // application. Then the stored Report word is used or, for a table, the image key of the main
    // window's selected node, provided that is neither of the two.
    const auto realApplication = [&](bool table) {
        const std::string output = context_.sOutputText;
        if (output != "NSQuery" && output != "Proc") return output;
        std::string word = GetRegValue(g_, HKEY_CURRENT_USER, userInfo, "Report");
        if (table && g_.MainWindow && MainForm(g_)->TreeView1.SelectedItem()) {
            const std::string image = MainForm(g_)->TreeView1.SelectedItem()->Image();
            if (image != "NSQuery" && image != "Proc") word = image;
        }
        return GetOutputApplicationText(g_, word);
    };
    if (sType == "Form") {
        // A form sets only the name; sApp, SQLQuery and sTypeCaption stay empty from the reset
        // above.
        g_.sCurrentForm = Choice.sFullName;
    } else if (sType == "Proc") {
        g_.sCurrentObject = Choice.sFullName;
        Choice.sTypeCaption = "Procedure:";
        Choice.sApp = "Proc";
    } else if (sType == "Query") {
        g_.sCurrentObject = Choice.sFullName;
        Choice.sTypeCaption = "Query:";
        const bool known = context_.iServerIndex > 0 &&
                           static_cast<std::size_t>(context_.iServerIndex) < g_.ServerList.size();
        // The check works on a copy, so sFullName stays as chosen.
        std::string text = Choice.sFullName, message;
        std::int32_t handle = -1;
        const bool rows = known && QueryReturnsRows(g_, text, handle,
                                                    g_.ServerList[static_cast<std::size_t>(context_.iServerIndex)].oProduct,
                                                    false, message);
        // An unknown server also ends here, because the query is then not checked at all.
        if (!rows) {
            Choice.bNSQuery = true;
            Choice.sApp = "NSQuery";
        } else {
            Choice.sApp = realApplication(false);
        }
    } else {
        g_.sCurrentObject = Choice.sFullName;
        Choice.SQLQuery = "SELECT * FROM " + Choice.sFullName;
        Choice.sTypeCaption = "Table:";
        Choice.sApp = realApplication(true);
    }
    Unload();
}

// Both menu items come here and flip the current state, which is read from the selected node's
// entry.
void frmForm::SwitchNamesAndComments() {
    forms::Node* node = TreeView1.SelectedItem();
    const c_VykObjects* entry = node ? g_.CatalogObjects.Item(node->Key()) : nullptr;
    if (!entry) return;
    const bool showComments = !entry->bCommentDisplayed();
    HourglassOn(g_);
    DoEvents();
    ShowNodeComments(g_.CatalogObjects, node, showComments, true, false);
    HourglassOff(g_);
    MenuSetUP();
}

void frmForm::mFilter_Click() {
    {
        frmFilter filter(g_);
        filter.bSelectObject = !context_.bFormattingTab;
        std::string filterType;
        filter.pFilterType = &filterType;
        filter.Load();
        // The form may already be unloaded when Load returns; it is shown only if it is still
        // there.
        if (filter.Loaded()) filter.Show(vbModal, this);
    }
    if (g_.bDialogCancelled) return;
    Refresh();
    // Removing the root takes its whole branch along and frees the key that TreeSetup adds again.
    if (forms::Node* root = TreeView1.Nodes().Find(text::UCase(sType))) TreeView1.Nodes().Remove(*root);
    TreeSetup();
}

void frmForm::mFontSize_Click(int index) {
    // Index 0 gives 8, index 1 gives 10.5 and index 4 gives 18.
    TreeView1.Font().Size = 8 + 2.5 * index;
    mFontSize(index).SetChecked(true);
    // At the first call the old and new index can both be 0; without the test the mark just set
    // would be removed.
    if (index != iFontIndex_) mFontSize(iFontIndex_).SetChecked(false);
    iFontIndex_ = index;
}

void frmForm::mViewObjecttext_Click() {
    const std::int16_t n = context_.iServerIndex;
    if (!EnsureServerConnected(g_, n, true)) {
        HourglassOff(g_);
        return;
    }
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    std::string name = node->Tag().size() > 2 ? node->Tag().substr(2) : std::string();
    // The key's first letter tells the kind: P for a procedure, T for a table, and anything else,
    // an empty key included, is handled as a query.
    const char first = node->Key().empty() ? 'Q' : node->Key()[0];
    std::string objectText;
    if (first == 'T') {
        // A table's text is composed here without asking the server; the other kinds are read
        // through GetObjectText.
        objectText = "SELECT * FROM " + name;
    } else if (!GetObjectText(g_, name, g_.ServerList[static_cast<std::size_t>(n)].oProduct, first != 'P', objectText,
                              true)) {
        return;
    }
    const int kindWord = first == 'P' ? 1257 : first == 'T' ? 1251 : 1253;
    frmVykText window(g_);
    window.frm_lblToDisplay = text::Trim(InsertStrings({text::Trim(LoadResString(kindWord)), name}, LoadResString(41014)));
    window.frm_txtToDisplay = objectText;
    window.frm_TitleToDisplay = LoadResString(first == 'P' ? 41016 : 41015);
    window.Load();
    window.Show(vbModal, this);
}

void frmForm::ExpandAll(forms::Node& node) {
    node.SetExpanded(true);
    for (forms::Node* c = node.Child(); c; c = c->Next())
        if (c->Children() > 0) ExpandAll(*c);
}

void frmForm::Form_Resize() {
    // The offsets repeat the layout: at 6705 by 4875 the tree gets 4955 by 4525 and the buttons
    // sit at 5555. Change them together with the layout. The limits keep the sizes positive: a
    // height of 1800 still leaves the tree 50, while 1700 would give -50.
    if (Height() < 1800 || Width() < 3400) return;
    TreeView1.SetHeight(Height() - 1750);
    TreeView1.SetWidth(Width() - 350);
    Toolbar1.SetWidth(Width() - 120);
    for (forms::CommandButton* b : {&cmdOK, &cmdClose, &cmdHelp}) b->SetTop(Height() - 1150);
}

void frmForm::Form_Unload(int&) {
    // The size chosen here is carried over to the main window, however the chooser was closed.
    if (g_.MainWindow) MainForm(g_)->mFontSize_Click(iFontIndex_);
    // The cancel window was a child of this window: the main window gets a fresh cancel server.
    if (g_.MainWindow) MainForm(g_)->RenewCancelServer();
    g_.bFrmFormVisible = false;
    if (IsWindowHooked(hWnd())) UnhookFrmFormWindow(*this);
}

void frmForm::Form_KeyDown(int& KeyCode, int) {
    // 112 is F1. The topic follows the kind, since TreeSetup replaces the help number set in the
    // constructor.
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
