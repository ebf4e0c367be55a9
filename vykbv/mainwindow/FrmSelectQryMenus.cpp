// The main window's menus: the captions and handlers of the menu bar and the right-button menu,
// the menu state computed from the selected node, and the commands the window carries out itself.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "platform/win32/window.h"
#include "vykbv/core/EnumWindows.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Office.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportNote.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/frmGlobalOptions.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/mainwindow/frmAbout.h"
#include "vykbv/mainwindow/frmHistory.h"
#include "vykbv/scheduling/frmAllSchJobs.h"
#include "vykbv/catalogue/frmFilter.h"
#include "vykbv/catalogue/frmServerFilter.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {


// The rights letters of a public node's tag: 1 read, 2 write, 3 manage, 4 owner.
bool Right(const std::string& tag, std::size_t letter) { return tag.size() > letter && tag[letter] == 'Y'; }

} // namespace

// Refresh paints the window at once and DoEvents then dispatches the waiting messages, so a
// popped-up menu is gone before its command starts. Other handlers can run during that yield;
// mrProperties_Click therefore reads the selected node only after calling this.
void FrmSelectQry::RepaintAndYield() {
    Refresh();
    DoEvents();
}

// Gives the menu items their captions, starting states and handlers. The handlers capture this, so
// they must not outlive the window. What is enabled for a given node is worked out separately, in
// MenuSetUP.
void FrmSelectQry::SetUpMenus() {
    struct Caption {
        forms::Menu& item;
        const char* text;
    };
    // Each row holds a reference to the item itself, so a caption cannot drift from its item when
    // rows are moved. An ampersand marks the access key. U+200F is the invisible right-to-left
    // mark, which keeps the dots before it in the flow of the Hebrew text.
    const Caption captions[] = {
        {mnuFile, "&דו''ח"}, {ReportRun, "&הרצה"}, {ReportProperties, "&תכונות..."},
        {AddFavorites, "הוספה ל&מועדפים"}, {mPPF_File, "&יצירת קיצור דרך...\u200F "},
        {mSaveReport, "&שמירת השינויים במועדפים הציבוריים"},
        {mLocalQuery, "דו''ח חדש המקושר עם &שאילתה שמורה מקומית"}, {NewFolderFavourites, "&תיקיה חדשה"},
        {mEmptyTrash, "ריקון &סל המחזור"}, {Exit, "י&ציאה"}, {mnuEdit, "&עריכה"}, {mCut, "&גזירה"},
        {mCopy, "ה&עתקה"}, {mPaste, "ה&דבקה"}, {mDelete, "&מחיקה"}, {mRename, "&שינוי שם"},
        {mViewEditServer, "&הצגה/שינוי שרת...\u200F "}, {mnuView, "&תצוגה"}, {what1, "&שמות Vyk"},
        {what, "&הערות Vyk "}, {mViewVykObject, "תמליל אובייקט &Vyk"}, {mReportNotes, "ה&ערות לדו''ח"},
        {mFilter, "אפשרויות &מסנן..."}, {mServerFilter, "אפשרויות מסנן &שרתים..."}, {mFont, "גודל &תמליל"},
        {mFontSize0, "&קטן ביותר"}, {mFontSize1, "ק&טן"}, {mFontSize2, "&בינוני"}, {mFontSize3, "&גדול"},
        {mFontSize4, "ג&דול ביותר"}, {mSchJobs, "&עבודות מתוזמנות...\u200F "},
        {mJobsRun, "&היסטוריית דו''חות...\u200F "}, {mErrorLog, "&יומן פעילות...\u200F "},
        {RefreshServer, "&רענון"}, {mTools, "&כלים"}, {mSetUserInformation, "הגדרת מידע &משתמש..."},
        {LaunchVyk, "&הרצת Vyk for Windows...\u200F "}, {Export, "&יצוא מועדפים..."},
        {Import, "י&בוא מועדפים..."}, {mGlobalOptions, "&אפשרויות...\u200F "}, {mnuHelp, "&עזרה"},
        {mHelpContents, "&תוכן"}, {mHelpGettingStarted, "&איך מתחילים"}, {mHelpSearch, "&חיפוש בעזרה"},
        {mAbout, "&אודות Brevona של Vyk"}, {mrRight, "תפריט ימני"}, {mrRun, "הרצה"},
        {mrProperties, "תכונות..."}, {mrfavorites, "הוספה למועדפים"}, {mrPPF_File, "יצירת קיצור דרך...\u200F "},
        {mrFolder, "&תיקיה חדשה"}, {mrLocalQuery, "דו''ח חדש המקושר עם &שאילתה שמורה מקומית"},
        {mrCut, "גזירה"}, {mrCopy, "העתקה"}, {mrPaste, "הדבקה"}, {mrDelete, "מחיקה"}, {mrRename, "שינוי שם"},
        {mrView, "מבט"}, {mrComments, "הערות Vyk "}, {mrComments1, "שמות Vyk"},
        {mrViewVykObject, "תמליל אובייקט Vyk"}, {mr_ReportNotes, "הערות לדו''ח"},
        {mrViewEditServer, "&הצגה/שינוי שרת...\u200F "}, {mrRefresh, "רענון"}, {OpenServer, "פתיחת שרת"},
    };
    for (const Caption& c : captions) c.item.SetCaption(c.text);
    mCut.SetShortcut("^X");
    mCopy.SetShortcut("^C");
    mPaste.SetShortcut("^V");
    mrRight.SetVisible(false);
    OpenServer.SetVisible(false);
    OpenServer.SetEnabled(false);
    // MenuSetUP does not touch this entry, so selecting a node neither enables nor disables it.
    mSchJobs.SetEnabled(false);

    ReportRun.OnClick = [this] { ReportRun_Click(); };
    ReportProperties.OnClick = [this] { mrProperties_Click(); };
    AddFavorites.OnClick = [this] { AddFavorites_Click(); };
    mPPF_File.OnClick = [this] { mPPF_File_Click(); };
    mSaveReport.OnClick = [this] { SaveChangesToPublicReports(g_); };
    mLocalQuery.OnClick = [this] { mLocalQuery_Click(); };
    NewFolderFavourites.OnClick = [this] { NewFolderFavourites_Click(); };
    mEmptyTrash.OnClick = [this] { mEmptyTrash_Click(); };
    Exit.OnClick = [this] { Exit_Click(); };
    mCut.OnClick = [this] { SetCutCopySource(Clipboard, TreeView1, "Cut"); };
    mCopy.OnClick = [this] { SetCutCopySource(Clipboard, TreeView1, "Copy"); };
    mPaste.OnClick = [this] { mPaste_Click(); };
    mDelete.OnClick = [this] { mDelete_Click(); };
    mRename.OnClick = [this] { mRename_Click(); };
    mViewEditServer.OnClick = [this] { ViewEditServer(); };
    what.OnClick = [this] { what_Click(); };
    what1.OnClick = [this] { what_Click(); };
    mViewVykObject.OnClick = [this] {
        std::string noPath;
        ViewSelectedObjectText(g_, *this, noPath);
    };
    mReportNotes.OnClick = [this] { ShowReportNote(g_, *this); };
    mFilter.OnClick = [this] {
        frmFilter filter(g_);
        // Both fields are set before Load, so the form already has them while it is loading.
        filter.sWhoCalled = "Main";
        filter.bMenuCalledSoDoNotLImitChoices = true;
        // The filter only changes what later fills show: an error while it is up loses nothing
        // worth a message, and the main window carries on.
        try {
            filter.Load();
            // Load can return with the form not loaded; in that case there is nothing to show and
            // the command ends quietly.
            if (filter.Loaded()) filter.Show(vbModal, this);
        } catch (const vyk::com::VbError&) {
            if (filter.Loaded()) filter.Unload();
        }
    };
    mServerFilter.OnClick = [this] {
        frmServerFilter servers(g_, *this);
        servers.Load();
        servers.Show(vbModal, this);
    };
    mSchJobs.OnClick = [this] {
        frmAllSchJobs jobs(g_);
        jobs.Show(vbModal, this);
    };
    forms::Menu* sizes[] = {&mFontSize0, &mFontSize1, &mFontSize2, &mFontSize3, &mFontSize4};
    // The index is captured by value, so each size entry keeps its own number from 0 to 4. A
    // reference to i would dangle once the loop is over.
    for (int i = 0; i < 5; ++i) sizes[i]->OnClick = [this, i] { mFontSize_Click(i); };
    mJobsRun.OnClick = [this] {
        frmHistory history(g_);
        history.Show(vbModal, this);
    };
    mErrorLog.OnClick = [this] { mErrorLog_Click(); };
    RefreshServer.OnClick = [this] { RefreshServer_Click(); };
    OpenServer.OnClick = [this] { OpenServer_Click(); };
    mSetUserInformation.OnClick = [this] { mSetUserInformation_Click(); };
    LaunchVyk.OnClick = [this] { LaunchVyk_Click(); };
    Export.OnClick = [this] { Export_Click(); };
    Import.OnClick = [this] { Import_Click(); };
    mGlobalOptions.OnClick = [this] {
        frmGlobalOptions options(g_);
        options.Load();
        options.Show(vbModal, this);
    };
    // The number selects the help topic: 3 for the contents, 1 for getting started, 2 for the
    // search.
    mHelpContents.OnClick = [this] { ShowHelpTopic(g_, 3); };
    mHelpGettingStarted.OnClick = [this] { ShowHelpTopic(g_, 1); };
    mHelpSearch.OnClick = [this] { ShowHelpTopic(g_, 2); };
    mAbout.OnClick = [this] {
        frmAbout about(g_);
        about.Show(vbModal, this);
    };

    // The right-button entries forward to their menu bar twins. Those whose command changes the
    // tree or runs long first let the popped-up menu leave the screen; the paste redraws only the
    // tree; the rest forward at once.
    auto afterRepaint = [this](forms::Menu& item, std::function<void()> command) {
        // The command is moved into the handler because the lambda's parameter is gone when the
        // setup call returns. The item is only used here, to receive the handler.
        item.OnClick = [this, command = std::move(command)] {
            RepaintAndYield();
            command();
        };
    };
    // Goes through the menu bar item's OnClick, so this entry runs whatever handler that item
    // holds at the time of the click. The call does not look at whether the item is enabled.
    afterRepaint(mrRun, [this] { ReportRun.OnClick(); });
    afterRepaint(mrfavorites, [this] { AddFavorites_Click(); });
    afterRepaint(mrFolder, [this] { NewFolderFavourites_Click(); });
    afterRepaint(mrCut, [this] { SetCutCopySource(Clipboard, TreeView1, "Cut"); });
    afterRepaint(mrCopy, [this] { SetCutCopySource(Clipboard, TreeView1, "Copy"); });
    afterRepaint(mrDelete, [this] { mDelete_Click(); });
    afterRepaint(mrRename, [this] { mRename_Click(); });
    afterRepaint(mrComments, [this] { what.OnClick(); });
    afterRepaint(mrComments1, [this] { what.OnClick(); });
    afterRepaint(mrRefresh, [this] {
        // This one entry has two meanings. On a server that has not been opened,
        // SetServerNodeMenus enables mrRefresh but leaves RefreshServer off, so the click opens
        // the server; where EnableServerRefresh has run, the click refreshes.
        if (RefreshServer.Enabled()) RefreshServer_Click();
        else OpenServer_Click();
    });
    mrPaste.OnClick = [this] {
        TreeView1.Refresh();
        DoEvents();
        mPaste_Click();
    };
    mrProperties.OnClick = [this] { mrProperties_Click(); };
    mrPPF_File.OnClick = [this] { mPPF_File_Click(); };
    mrLocalQuery.OnClick = [this] { mLocalQuery_Click(); };
    mrViewVykObject.OnClick = [this] { mViewVykObject.OnClick(); };
    mr_ReportNotes.OnClick = [this] { ShowReportNote(g_, *this); };
    mrViewEditServer.OnClick = [this] { ViewEditServer(); };
    SetUpFavouritesEvents();

    // The window sees every key first (F1 opens its help topic, Form_KeyDown).
    SetKeyPreview(true);

}

// ---- Menu state ---------------------------------------------------------------------------------

void FrmSelectQry::SetCopyCutDelete(bool copy, bool cut, bool del) {
    // Writes false as well as true, unlike the Enable helpers below, which only switch on. The
    // last call therefore wins: MenuSetUP first allows the three commands for a catalogue node and
    // then narrows them to copy for the table editor's forms.
    mCopy.SetEnabled(copy);
    mrCopy.SetEnabled(copy);
    mDelete.SetEnabled(del);
    mrDelete.SetEnabled(del);
    // Cut has a condition of its own: a blank owner folder cannot be cut even when the caller
    // allows it. The right-button entry copies the resulting state, so the two cannot disagree.
    const forms::Node* node = TreeView1.SelectedItem();
    mCut.SetEnabled(cut && !IsBlankOwnerFolder(node));
    mrCut.SetEnabled(mCut.Enabled());
}

// Only switches on and relies on MenuSetUP having switched these entries off beforehand. mrView
// goes on too, as it does for the other view commands of the right-button menu.
void FrmSelectQry::EnableReportNotes() {
    mReportNotes.SetEnabled(true);
    mr_ReportNotes.SetEnabled(true);
    mrView.SetEnabled(true);
}

void FrmSelectQry::EnableNewFolder() {
    NewFolderFavourites.SetEnabled(true);
    mrFolder.SetEnabled(true);
}

// Properties are offered in either case, running only when there is something to run. A node whose
// picture starts with "Stack" is a folder: with 0 children it gets properties alone, while a
// report with 0 children gets both.
void FrmSelectQry::EnablePropertiesAndRun(const forms::Node& node) {
    ReportProperties.SetEnabled(true);
    mrProperties.SetEnabled(true);
    // An empty folder has nothing to run.
    if (!(text::StartsWith(node.Image(), "Stack") && node.Children() == 0)) {
        ReportRun.SetEnabled(true);
        mrRun.SetEnabled(true);
    }
}

void FrmSelectQry::EnableServerRefresh() {
    mrRefresh.SetEnabled(true);
    // Restores the caption, because SetServerNodeMenus may have given this entry the text for
    // opening a server when another node was selected.
    mrRefresh.SetCaption(RefreshServer.Caption());
    RefreshServer.SetEnabled(true);
    mrView.SetEnabled(true);
    mSetUserInformation.SetEnabled(true);
}

// True for the "Start" node itself and for a folder somewhere below it. A folder in another
// branch, such as a public one, has no "Start" ancestor and gives false.
bool FrmSelectQry::IsPersonalFolder(const forms::Node& node) const {
    if (node.Image() == "Start") return true;
    if (!text::StartsWith(node.Image(), "Stack") || !node.Parent()) return false;
    const forms::Node* n = node.Parent();
    while (n->Image() != "Start" && n->Parent()) n = n->Parent();
    // The climb ends either at "Start" or at the top of the tree, so the picture is tested once
    // more to tell which of the two it was.
    return n->Image() == "Start";
}

// Keeps a folder from being pasted into its own subtree. If the source node has left the tree
// since it was cut or copied, or nothing is selected, the answer is false and paste stays off.
bool FrmSelectQry::IsPasteTargetOutsideSource(const std::string& sourceKey) const {
    const forms::Node* source = TreeView1.Nodes().Find(sourceKey);
    const forms::Node* selected = TreeView1.SelectedItem();
    if (!source || !selected) return false;
    const forms::Node* walk = selected;
    return !IsNodeUnder(walk, *source);
}

// Allows a paste only when the copied object is of the kind this folder shows. Server numbers
// start at 1, so 0 or a number past the end of the list leaves paste as it was.
void FrmSelectQry::EnablePasteByObjectKind(const forms::Node& node, int serverIndex) {
    if (serverIndex <= 0 || static_cast<std::size_t>(serverIndex) >= g_.ServerList.size()) return;
    const ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(serverIndex)];
    const std::string image = text::UCase(node.Image());
    // Tables need two of the server's flags and queries one, while procedures and forms need none.
    // With a table on the clipboard, a "Table" folder offers paste only if iLimit35 and
    // bLimit45Restricted are both set; a "Query" folder does not offer it at all.
    const bool paste = (text::StartsWith(image, "TABLE") && Clipboard.bTable && entry.iLimit35 && entry.bLimit45Restricted) ||
                       (text::StartsWith(image, "QUERY") && Clipboard.bQuery && entry.bLimit45Restricted) ||
                       (text::StartsWith(image, "PROC") && Clipboard.bProcedure) ||
                       (text::StartsWith(image, "VYKFORM") && Clipboard.bVykForm);
    if (paste) {
        mPaste.SetEnabled(true);
        mrPaste.SetEnabled(true);
    }
}

// Offers the choice between names and comments, and ticks the one now displayed. A node that is
// not in the catalogue collection has no such state, so its entries stay off and unticked.
void FrmSelectQry::SetCommentToggleMenus(const forms::Node& node) {
    // Climbs three levels, checking for a missing parent on the way. A childless node qualifies
    // only if that third ancestor is a server, as for an object under server, kind and owner; a
    // node with children needs no such test.
    const forms::Node* p3 = node.Parent() && node.Parent()->Parent() ? node.Parent()->Parent()->Parent() : nullptr;
    if (node.Children() == 0 && !(p3 && p3->Image() == "Server")) return;
    const c_VykObjects* item = g_.CatalogObjects.Item(node.Key());
    if (!item) return;
    const bool displayed = item->bCommentDisplayed();
    for (forms::Menu* entry : {&what1, &what, &mrView, &mrComments, &mrComments1}) entry->SetEnabled(true);
    // The two pairs of ticks are opposites: exactly one of comments and names is ticked in each
    // menu.
    what.SetChecked(displayed);
    mrComments.SetChecked(displayed);
    what1.SetChecked(!displayed);
    mrComments1.SetChecked(!displayed);
}

// A server whose only child carries text 112 has not been opened yet, that child being a
// placeholder. It gets the open command, with mrRefresh renamed to suit; another server gets the
// refresh.
void FrmSelectQry::SetServerNodeMenus(const forms::Node& node) {
    if (node.Children() == 1 && node.Child()->Text() == LoadResString(112)) {
        for (forms::Menu* item : {&OpenServer, &mSetUserInformation, &mrRefresh, &mrView}) item->SetEnabled(true);
        mrRefresh.SetCaption(LoadResString(1050));
    } else {
        mrRefresh.SetCaption(RefreshServer.Caption());
        EnableServerRefresh();
    }
}

// The root can be neither copied nor cut, and its delete needs at least one child. The shortcut
// entries are switched off again here because MenuSetUP has already enabled them for a favourites
// path.
void FrmSelectQry::SetFavoritesRootMenus(const forms::Node& node) {
    EnableNewFolder();
    SetCopyCutDelete(false, false, node.Children() > 0);
    mPPF_File.SetEnabled(false);
    mrPPF_File.SetEnabled(false);
    const TreeClipboard& c = Clipboard;
    if ((c.bContainer || c.bFavorite || c.bPublicReport || c.bTableEditorForm) && !c.bVykForm) {
        mPaste.SetEnabled(true);
        mrPaste.SetEnabled(true);
    }
}

// Treats the recycle bin and the rest of the personal favourites as two separate cases. It counts
// on MenuSetUP having disabled the entries first, since most of its work is switching on.
void FrmSelectQry::SetPersonalFavoriteMenus(const forms::Node& node) {
    const std::string upperImage = text::UCase(node.Image());
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. It
    // holds for the bin itself and for nodes at any depth inside it, whatever the letter case.
    const bool inWaste =
        text::UCase(node.FullPath()).rfind(text::UCase(LoadResString(100) + "\\" + LoadResString(103)), 0) == 0;
    if (inWaste) {
        const forms::Node* waste = TreeView1.Nodes().Find("*WASTE");
        const bool binFull = waste && waste->Children() > 0;
        if (binFull) mrDelete.SetEnabled(true); // the menu bar's Delete stays off in the bin
        if (node.Key() != "*WASTE" && binFull) {
            AddFavorites.SetEnabled(true);
            mrfavorites.SetEnabled(true);
            EnableReportNotes();
        }
        if (node.Key() == "*WASTE" || text::StartsWith(upperImage, "STACK")) EnableNewFolder();
        if (node.Key() != "*WASTE") {
            EnablePropertiesAndRun(node);
            mrRename.SetEnabled(true);
            mRename.SetEnabled(true);
        }
        // Leaving here keeps copy, cut and paste off for the bin and what lies in it.
        return;
    }
    SetCopyCutDelete(true, true, true);
    const TreeClipboard& c = Clipboard;
    // A favourite can be pasted only onto a folder, and not inside the thing being moved: with
    // folder A on the clipboard, selecting A\B leaves paste off.
    if ((c.bContainer || c.bFavorite || c.bPublicReport || c.bTableEditorForm) && !c.bVykForm &&
        text::StartsWith(node.Image(), "Stack") && IsPasteTargetOutsideSource(c.sSourceKey)) {
        mPaste.SetEnabled(true);
        mrPaste.SetEnabled(true);
    }
    mrRename.SetEnabled(true);
    mRename.SetEnabled(true);
    if (text::StartsWith(upperImage, "STACK")) EnableNewFolder();
    // A node with the "Form" picture can be run but is given no properties here; the other kinds
    // go through EnablePropertiesAndRun, which also checks for empty folders.
    if (upperImage == "FORM") {
        ReportRun.SetEnabled(true);
        mrRun.SetEnabled(true);
    } else {
        EnablePropertiesAndRun(node);
    }
}

// Turns the four rights letters and the server's flags into menu states. With "YNNN" a report can
// be run and copied but not renamed; with "NYNN" it can be renamed but not run. Owner counts as
// read and as write.
void FrmSelectQry::SetPublicNodeMenus(forms::Node& node, int serverIndex) {
    const std::string& image = node.Image();
    // A node added in this run carries every right until its folder is saved.
    if (image != "FolderR" && (node.Tag().empty() || (node.Tag().size() > 1 && node.Tag()[1] == '?')))
        node.SetTag("YYYY");
    // Read only after the step above, which may have replaced the tag; an earlier copy would still
    // hold the empty or "?" tag and deny the rights just granted.
    const std::string tag = node.Tag();
    const bool read = Right(tag, 0), write = Right(tag, 1), manage = Right(tag, 2), owner = Right(tag, 3);
    const bool isStack = text::StartsWith(image, "Stack");
    const bool validServer = serverIndex > 0 && static_cast<std::size_t>(serverIndex) < g_.ServerList.size();
    // Stands in when the number matches no server, so the flags below can be read without further
    // checks. It is a named local because entry refers to it until the method ends.
    const ServerEntry empty;
    const ServerEntry& entry = validServer ? g_.ServerList[static_cast<std::size_t>(serverIndex)] : empty;
    const std::string retrieving = LoadResString(111);

    if (read || owner) {
        SetCopyCutDelete(true, true, true);
        AddFavorites.SetEnabled(true);
        mrfavorites.SetEnabled(true);
        if (image != "FolderR") {
            EnableReportNotes();
            if (!isStack) {
                mViewEditServer.SetEnabled(true);
                mrViewEditServer.SetEnabled(true);
            }
        }
    }
    if (write || owner) {
        mrRename.SetEnabled(true);
        mRename.SetEnabled(true);
        // Filled in by NotAllNodesBroughBack, which needs a child to start from. Without children
        // it stays false and is not consulted.
        bool notWrite = false;
        if (node.Children() > 0) NotAllNodesBroughBack(*node.Child(), notWrite, true);
        if (!Clipboard.bVykForm) {
            // Whether this node can take a paste depends on its children. With two or more it can;
            // with none, only if it is a folder; with exactly one, the result of
            // NotAllNodesBroughBack decides.
            bool state;
            if (node.Children() > 1) state = true;
            else if (node.Children() == 0) state = isStack || text::StartsWith(image, "Folder");
            else state = !notWrite;
            // A public report may be pasted only within its own server. If it was copied from
            // server 2 and the selected node belongs to server 3, paste stays off. Other clipboard
            // contents are not held to this.
            bool sameServer = true;
            if (Clipboard.bPublicReport) {
                std::int16_t sourceServer = 0;
                sameServer = IsPublicReportNode(g_, Clipboard.sSourceKey, sourceServer) && sourceServer == serverIndex;
            }
            if (!Clipboard.sSourceKey.empty() && IsPasteTargetOutsideSource(Clipboard.sSourceKey) && sameServer) {
                mrPaste.SetEnabled(state);
                mPaste.SetEnabled(state);
            }
        }
        SetCopyCutDelete(true, true, true);
    }
    // A folder can be run only if it holds something real: no children, or a first child that
    // still shows text 111, leaves running off.
    if ((read || owner) && (!isStack || (node.Children() > 0 && node.Child()->Text() != retrieving))) {
        ReportRun.SetEnabled(true);
        mrRun.SetEnabled(true);
    }
    const forms::Node* parent = node.Parent();
    const bool parentIsServer = parent && text::UCase(parent->Image()).rfind("SERVER", 0) == 0;
    // A report asks for more than a folder does: manage or owner, where read is enough for the
    // folder. The server's iLimit55 can replace either right. A node directly under its server
    // gets no properties, unless it is a report.
    const bool properties = image == "Form" ? (manage || owner || entry.iLimit55)
                                            : ((read || owner || entry.iLimit55) && !parentIsServer);
    if (properties) {
        ReportProperties.SetEnabled(true);
        mrProperties.SetEnabled(true);
    }
    mPPF_File.SetEnabled(false);
    mrPPF_File.SetEnabled(false);
    if (isStack && (write || owner)) {
        // While text 111 is the folder's only child its content is still to come, so no new folder
        // is offered. Returning skips the block below without effect, because a picture starting
        // with "Stack" is never "FolderR".
        if (node.Children() == 1 && node.Child()->Text() == retrieving) return;
        EnableNewFolder();
    }
    // This node is handled apart from the rights letters, which are not filled in for it. A new
    // folder depends on the server's iLimit54, and paste on the clipboard holding a favourite,
    // procedure, query or table.
    if (image == "FolderR") {
        if (entry.iLimit54) EnableNewFolder();
        if (Clipboard.bFavorite || Clipboard.bProcedure || Clipboard.bQuery || Clipboard.bTable) {
            mrPaste.SetEnabled(true);
            mPaste.SetEnabled(true);
        }
    }
}

void FrmSelectQry::MenuSetUP() {
    // Computes the menu state from scratch: node-dependent entries are switched off first, then
    // the branches below switch on what the selected node permits. Since most helpers only switch
    // on, an entry added to one of them must also be added to these reset lists, or it stays
    // enabled after the selection moves on.
    for (forms::Menu* item : {&ReportRun, &AddFavorites, &ReportProperties, &NewFolderFavourites, &Export, &mSaveReport})
        item->SetEnabled(false);
    // Saving is possible as soon as one server has unsaved public changes, whichever node is
    // selected. The search starts at 1 because slot 0 does not stand for a server.
    for (std::size_t i = 1; i < g_.ServerList.size(); ++i)
        if (g_.ServerList[i].bPublicChanged) {
            mSaveReport.SetEnabled(true);
            break;
        }
    for (forms::Menu* item :
         {&mCopy, &mCut, &mDelete, &mPaste, &mRename, &what, &what1, &mViewVykObject, &OpenServer, &RefreshServer,
          &mSetUserInformation, &mPPF_File, &mEmptyTrash, &mrComments, &mrComments1, &mrCopy, &mrCut, &mrDelete,
          &mrRename, &mrfavorites, &mrFolder, &mrPPF_File, &mrPaste, &mrProperties, &mrRefresh, &mrRun, &mrView,
          &mrViewVykObject, &mReportNotes, &mr_ReportNotes, &mViewEditServer, &mrViewEditServer, &mLocalQuery,
          &mrLocalQuery})
        item->SetEnabled(false);
    for (forms::Menu* item : {&what, &what1, &mrComments, &mrComments1}) item->SetChecked(false);

    // The recycle bin's picture follows its content whatever node is selected.
    if (forms::Node* waste = TreeView1.Nodes().Find("*WASTE")) {
        const bool full = waste->Children() > 0;
        const char* picture = full ? "WasteFull" : "Waste";
        // The picture is assigned only when it differs, so repeated calls leave an unchanged bin
        // alone.
        if (waste->Image() != picture) waste->SetImage(picture);
        if (waste->ExpandedImage() != picture) waste->SetExpandedImage(picture);
        mEmptyTrash.SetEnabled(full);
    }
    forms::Node* selected = TreeView1.SelectedItem();
    if (!selected) return;
    forms::Node& node = *selected;
    const std::string key = node.Key();
    const std::string image = node.Image();
    const int serverIndex = ServerIndexFromKey(key);

    // Export and shortcuts need at least one favourite and a node on the favourites path. The root
    // passes this test too, and SetFavoritesRootMenus then takes the shortcut away again.
    const forms::Node* fav = TreeView1.Nodes().Find("FAV");
    if (fav && fav->Children() > 0 && node.FullPath().find(LoadResString(100) + "\\" + LoadResString(101)) != std::string::npos) {
        Export.SetEnabled(true);
        mPPF_File.SetEnabled(true);
        mrPPF_File.SetEnabled(true);
        if (key != "FAV") EnableReportNotes();
    }
    // Must come before the early returns below, or the favourites root would not get this command.
    if (IsPersonalFolder(node)) {
        mLocalQuery.SetEnabled(true);
        mrLocalQuery.SetEnabled(true);
    }
    // These two headings have no commands of their own, so what was switched off above stays off.
    if (key == "PUBLIC" || key == "PORTAL") return;
    if (key == "FAV") {
        SetFavoritesRootMenus(node);
        return;
    }
    const forms::Node* parent = node.Parent();
    // Object text is offered for childless nodes that are not folders, reports, forms, bins or
    // servers, nor directly under a server. The test stands before the branches, so a personal
    // favourite with another picture, such as a table's, gets it as well.
    if (!text::StartsWith(image, "Stack") && !text::StartsWith(image, "Form") && !text::StartsWith(image, "VykF") && node.Children() == 0 &&
        !(parent && parent->Image() == "Server") && image != "Waste" && image != "Server") {
        mViewVykObject.SetEnabled(true);
        mrViewVykObject.SetEnabled(true);
        mrView.SetEnabled(true);
    }
    std::int16_t publicServer = 0;
    const bool publicNode = IsPublicReportNode(g_, key, publicServer);
    // A leading star alone does not make a personal favourite: keys with a plus sign, "FolderR"
    // nodes and public nodes are left for the branches further down.
    if (text::StartsWith(key, "*") && key.find('+') == std::string::npos && image != "FolderR" && !publicNode) {
        SetPersonalFavoriteMenus(node);
        // Folders and the bin have no single server to show, so only individual favourites get
        // this command.
        if (!text::StartsWith(image, "Stack") && !text::StartsWith(image, "Waste")) {
            mViewEditServer.SetEnabled(true);
            mrViewEditServer.SetEnabled(true);
        }
        return;
    }
    const std::string upperImage = text::UCase(image);
    if (text::StartsWith(upperImage, "SERVER")) {
        SetServerNodeMenus(node);
        return;
    }
    // From here on the node lies below a server, so refreshing is offered before the public and
    // catalogue cases part.
    EnableServerRefresh();
    if (publicNode) {
        SetPublicNodeMenus(node, serverIndex);
        return;
    }

    // A catalogue node: a kind or owner folder (empty or two-letter tag) or an object.
    SetCopyCutDelete(true, true, true);
    const bool validServer = serverIndex > 0 && static_cast<std::size_t>(serverIndex) < g_.ServerList.size();
    // Text 109 and the server name form one path part, with no separator between them. For a
    // server named SALES the third part is text 109 followed directly by SALES, and text 104 is
    // the fourth.
    const std::string formsFolderPath =
        LoadResString(100) + "\\" + LoadResString(102) + "\\" + LoadResString(109) +
        (validServer ? g_.ServerList[static_cast<std::size_t>(serverIndex)].sServer : std::string()) + "\\" +
        LoadResString(104);
    if (validServer && text::UCase(node.FullPath()).rfind(text::UCase(formsFolderPath), 0) == 0)
        SetCopyCutDelete(true, false, false); // the table editor's forms can only be copied
    else
        SetCommentToggleMenus(node);
    // The tag's length separates folders from objects: up to two characters is a folder, which can
    // take a paste, and a longer tag is an object, which cannot.
    if (node.Tag().size() <= 2) {
        EnablePasteByObjectKind(node, serverIndex);
        if (!text::StartsWith(upperImage, "VYKFORM")) {
            AddFavorites.SetEnabled(true);
            mrfavorites.SetEnabled(true);
        }
    } else if (upperImage == "FORM") {
        // A form object can be run and kept as a favourite but has no properties entry; the branch
        // below adds properties for the other objects and leaves "VykForm" nodes out.
        for (forms::Menu* item : {&ReportRun, &AddFavorites, &mrRun, &mrfavorites}) item->SetEnabled(true);
    } else if (image != "VykForm") {
        for (forms::Menu* item : {&ReportProperties, &mrProperties, &AddFavorites, &mrfavorites, &ReportRun, &mrRun})
            item->SetEnabled(true);
    }
}

void FrmSelectQry::ChangeMenuDisableEnable(bool enable) {
    // Does not alter the menu items. While a command runs, the mouse is captured by Text1, so
    // clicks meant for the tree or other controls of the window go there instead. A call with
    // false must be followed by one with true, or the capture and bRunning stay set.
    if (!enable) {
        bRunning = true;
        if (Text1.hWnd() && GetCapture() != Text1.hWnd()) SetCapture(Text1.hWnd());
    } else {
        ReleaseCapture();
        bRunning = false;
    }
}

// ---- Commands carried out here ------------------------------------------------------------------

void FrmSelectQry::mFontSize_Click(int index) {
    // The index selects from a five-element array and is later stored as the previous choice, so a
    // value outside 0 to 4 must go no further.
    if (index < 0 || index > 4) return;
    forms::Menu* sizes[] = {&mFontSize0, &mFontSize1, &mFontSize2, &mFontSize3, &mFontSize4};
    // Gives 9 points for index 0, 11.5 for 1, 14 for 2, 16.5 for 3 and 19 for 4.
    TreeView1.Font().Size = index * 2.5 + 9;
    sizes[index]->SetChecked(true);
    // Choosing the current size again must not clear the tick just set, so the old entry is
    // cleared only if it is a different one.
    if (index != fontSizeIndex_) sizes[fontSizeIndex_]->SetChecked(false);
    fontSizeIndex_ = index;
    SaveRegValueText(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "UserInfo", "Font", std::to_string(index));
    TreeView1.SetIndentation(255);
}

void FrmSelectQry::what_Click() {
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const c_VykObjects* item = g_.CatalogObjects.Item(node->Key());
    if (!item) return;
    const bool showComments = !item->bCommentDisplayed();
    // Copied before the yield, because the node pointer may be stale afterwards while the key can
    // still be looked up.
    const std::string key = node->Key();
    HourglassOn(g_);
    DoEvents();
    // Both entries toggle: the item chosen does not decide the direction. The node and what lies
    // below it switch, its siblings do not. The node is looked up again: the yield may have
    // removed it.
    if (forms::Node* still = TreeView1.Nodes().Find(key))
        vykbv::ShowNodeComments(g_.CatalogObjects, still, showComments, true, false);
    // Recomputes the menus so that the ticks follow the new display.
    MenuSetUP();
    HourglassOff(g_);
}

// Asks for the sign-on again on the selected node's server. The entry is marked as not connected
// and as needing a prompt, and only then is ConnectServer called.
void FrmSelectQry::mSetUserInformation_Click() {
    const forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const int n = ServerIndexFromKey(node->Key());
    if (n <= 0 || static_cast<std::size_t>(n) >= g_.ServerList.size()) return;
    ServerEntry& entry = g_.ServerList[static_cast<std::size_t>(n)];
    entry.bSavedConnected = entry.bConnected;
    entry.bConnected = false;
    entry.bPromptSignOn = true;
    std::string name = entry.sServer, errorText;
    try {
        ConnectServer(g_, name, static_cast<std::int16_t>(n), true, errorText, true, false);
    } catch (...) {
        // An exception ends here without a message, and the connected state saved above is put
        // back.
        entry.bConnected = entry.bSavedConnected;
    }
}

// First tries to bring a running copy forward. ActivateRunningProduct reports through the flag,
// and a program is started only if the flag is still false.
void FrmSelectQry::LaunchVyk_Click() {
    bDoNotLaunchVyk = false;
    ActivateRunningProduct(g_, bDoNotLaunchVyk);
    if (bDoNotLaunchVyk) return;
    const std::string& help = g_.ProductHelpPath;
    // Without a help path long enough to hold the help file's name the program's folder is unknown.
    if (help.size() < g_.ProductHelpFile.size() || help.empty()) {
        MsgBox(InsertStrings({LoadResString(38)}, LoadResString(30161)), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
        return;
    }
    // Cuts the help file's name off the end of its path and puts the program's name there. A path
    // of 14 characters ending in a 7-character file name keeps its first 7, separator included.
    // The length check above keeps the subtraction from wrapping around.
    const std::string program = help.substr(0, help.size() - g_.ProductHelpFile.size()) + g_.ProductExeName;
    ShellOpenFile(g_, program, "Vyk", "", false);
}

void FrmSelectQry::mErrorLog_Click() {
    std::string folder =
        text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "ErrorFileDirectory"));
    // The value was trimmed, so one made up only of blanks counts as missing and gives the default
    // folder too.
    if (folder.empty()) folder = DefaultErrorLogFolder();
    const std::string file = folder + "/" + LoadResString(6001);
    if (FileExists(file)) {
        ShellOpenFile(g_, file, ".txt", "", false);
        return;
    }
    MsgBox(InsertStrings({file}, LoadResString(6002)), vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle, ProgramHelpFile(g_), 6002);
}

// Prepares the properties window rather than opening it: finds the server, makes sure it is
// connected, then leaves the rest to Timer1.
void FrmSelectQry::mrProperties_Click() {
    RepaintAndYield();
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    std::string key = node->Key();
    const bool stack = text::StartsWith(node->Image(), "Stack");
    // Favourites are resolved through bServerExists, which may end the command; other nodes carry
    // the server's number in their key. A favourites folder skips the lookup, and no folder needs
    // a connection.
    if (key == "FAV" || text::StartsWith(key, "*")) {
        if (!stack) {
            int index = 0;
            std::string server, path;
            bool prompt = true, ignoreStored = false;
            if (!bServerExists(g_, key, index, server, path, prompt, ignoreStored)) return;
        }
    } else {
        g_.iCurrentServerIndex = ServerIndexFromKey(key);
        const bool valid = g_.iCurrentServerIndex > 0 && g_.iCurrentServerIndex < static_cast<int>(g_.ServerList.size());
        g_.sCurrentServerName = valid ? g_.ServerList[static_cast<std::size_t>(g_.iCurrentServerIndex)].sServer : "";
    }
    if (!stack && !EnsureServerConnected(g_, static_cast<std::int16_t>(g_.iCurrentServerIndex), true)) {
        HourglassOff(g_);
        return;
    }
    // Removes a cancel window that is still up, so it does not remain once the command has
    // finished connecting.
    if (CancelWindowShowing(g_)) SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    HourglassOff(g_);
    // The flag is set before the timer is enabled, so a tick finds the request already in place.
    // The work then continues after this click has been handled.
    bShowPropertiesPending = true;
    Timer1.SetEnabled(true);
}

// True only for a public report that grants neither write nor owner. "YNYN" is read-only despite
// the manage right, and so is an empty tag, since a missing letter counts as no. With no selection
// or a node that is not public the result is false.
bool FrmSelectQry::IsPublicReportReadOnly() {
    const forms::Node* node = TreeView1.SelectedItem();
    std::int16_t server = 0;
    if (!node || !IsPublicReportNode(g_, node->Key(), server)) return false;
    return !Right(node->Tag(), 1) && !Right(node->Tag(), 3);
}

// Shows the server a report is tied to and stores a different choice. The name travels through the
// member sServerName, which bServerExists fills and the dialog is given.
void FrmSelectQry::ViewEditServer() {
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    sServerName.clear();
    std::string key = node->Key();
    int index = 0;
    std::string path;
    bool prompt = true, ignoreStored = false;
    if (!bServerExists(g_, key, index, sServerName, path, prompt, ignoreStored)) return;
    // Only a local query file can hold static SQL, which is bound to the server it was saved for.
    bool isStatic = false;
    // An empty path means there is no local query file to read, so isStatic stays false and does
    // not restrict the dialog.
    if (!path.empty()) {
        std::string sql, errorText;
        ReadLocalQueryFile(g_, sql, path, errorText, 1, isStatic);
    }
    // Kept so that a real change can be told from a dialog closed with the same name.
    const std::string before = sServerName;
    {
        // The inner block ends the dialog's lifetime before its result is judged. Both mode flags
        // are set before Load so the form can take them into account.
        frmServer chooser(g_, sServerName);
        chooser.bViewOnly = IsPublicReportReadOnly() || isStatic;
        chooser.bEditingServer = true;
        chooser.Load();
        DoEvents();
        chooser.Show(vbModal, this);
    }
    // An emptied or unchanged name leaves the registry as it is; only a different name is written
    // to the favourite's own key.
    if (sServerName.empty() || sServerName == before) return;
    SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key), "Server", sServerName);
}

void FrmSelectQry::CommandNotAvailable(const forms::Menu& item) { ShowCommandNotAvailable(g_, item.Caption()); }

} // namespace vykbv
