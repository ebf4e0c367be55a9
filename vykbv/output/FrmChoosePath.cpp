// The target options dialog and its start cell dialog: loads by target, the listings of the
// workbook, document or database, the name and range rules, the switch builders and OK.
#include "vykbv/output/FrmChoosePath.h"

#include "platform/com/activation.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/sprelli/sprelli_windows.h"
#include "platform/win32/window.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/output/OfficeApplications.h"
#include "vykbv/output/OfficeTargets.h"
#include "vykbv/output/frmExcelSprelliCharting.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

using vyk::com::Object;
using vyk::com::VbError;

// Runs one automation step and drops a VbError from it; other exceptions still pass through.
// Callers wrap steps separately where a failed step must not keep the next from being tried, as
// when alerts are switched off, a workbook is closed and alerts are switched on again.
template <class F>
void Quietly(F&& f) {
    try {
        f();
    } catch (const VbError&) {
    }
}

// Gives the key of the selected tree node, or an empty string when there is no tree or nothing is
// selected, so callers need no null check of their own.
std::string SelectedKey(const Globals& g) {
    if (g.Tree == nullptr) return std::string();
    const auto node = g.Tree->SelectedNode();
    return node ? node->Key : std::string();
}

} // namespace

FrmChoosePath::FrmChoosePath(Globals& g, ReportDialogView& tabProp)
    : forms::Form("FrmChoosePath"), g_(g), tabProp_(tabProp) {
    SetCaption("אפשרויות פלט דו''ח");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    frmSheetTableName.SetCaption("שם גליון אלקטרוני:");
    chkUseVykName.SetCaption("&שימוש בשם אובייקט Vyk");
    lblAppend.SetCaption("לצרף לשם שלעיל את");
    cmbAppend.SetStyle(2);
    ChkOptions(0).SetCaption("הכללת שמות עמודות");
    LblExcelImport.SetCaption("טווח פלט:");
    // The range cannot be typed here. It comes from the stored switches, the A1 default or the
    // start cell dialog, which opens when this box gets the focus.
    TxtExcelImport.SetLocked(true);
    LblOptional.SetCaption("נא לבחור או לציין שם &דו''ח (אופציונלי): ");
    OKButton.SetCaption("&אישור");
    OKButton.SetDefault(true);
    CancelButton.SetCaption("&ביטול");
    cmdGroupingandCharting.SetCaption("אפשרויות &נתונים...");
    cmdHelp.SetCaption("&עזרה");
    LblOptional.SetWordWrap(true);
    forms::ApplyLayout(*this, Layout());
    Timer1.SetInterval(1000);
    Timer1.SetEnabled(false);
    // The casts are needed because a braced list in a range for must hold one type, and these are
    // pointers to different control classes.
    for (forms::Control* c : {static_cast<forms::Control*>(&LblSelectEnter), static_cast<forms::Control*>(&ComboSheet),
                              static_cast<forms::Control*>(&chkUseVykName)})
        c->SetContainer(&frmSheetTableName);
    // The handlers are attached last, so none of them can run while the constructor sets captions,
    // values and layout.
    chkUseVykName.OnClick = [this] { chkUseVykName_Click(); };
    ComboSheet.OnChange = [this] { ComboSheet_Change(); };
    ComboSheet.OnClick = [this] { ComboSheet_Change(); };
    ComboSheet.OnLostFocus = [this] { ComboSheet_LostFocus(); };
    TxtExcelImport.OnChange = [this] { TxtExcelImport_Change(); };
    TxtExcelImport.OnGotFocus = [this] { TxtExcelImport_GotFocus(); };
    cmdGroupingandCharting.OnClick = [this] { cmdGroupingandCharting_Click(); };
    OKButton.OnClick = [this] { OKButton_Click(); };
    CancelButton.OnClick = [this] { Unload(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
    Timer1.OnTimer = [this] { Timer1_Timer(); };
}

FrmChoosePath::~FrmChoosePath() = default;

// The three target tests read strIcon, which Form_Load fills from the output chosen in the report
// dialog. They tell nothing useful before that point.
bool FrmChoosePath::IsExcel() const { return text::EqualsNoCase(strIcon, "Excel"); }
bool FrmChoosePath::IsSprelli() const { return text::EqualsNoCase(strIcon, "Sprelli"); }
bool FrmChoosePath::IsAccess() const { return text::EqualsNoCase(strIcon, "Access"); }

void FrmChoosePath::ShowError(long number, const std::string& source, const std::string& description) {
    MsgBox(InsertStrings({std::to_string(number), source}, LoadResString(30130)) + "\r" + description,
           vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle);
}

// Ends a load that cannot go on. The flag outlives the form, and ShowTargetOptions reads it to
// return without showing anything; Form_Load sees the same through Loaded().
void FrmChoosePath::GiveUp() {
    g_.bCancelAll = true;
    Unload();
}

// Picks the source file, resets the controls, then hands over to the loader for the target.
// bLoading stays set until the end so that a focus event during the load does not open the start
// cell dialog.
void FrmChoosePath::Form_Load() {
    InitFormAppearance(g_, *this);
    bLoading = true;
    std::string file;
    if (tabProp_.OptFile(0).Value()) bNoSourceFile = true;
    else file = tabProp_.txtFileLocation(0).Text();
    // A ticked template wins over both file options: its path becomes the file to look at, even
    // when the first option had just set bNoSourceFile.
    if (tabProp_.chkTemplate.Value() == 1) {
        file = tabProp_.txtFileLocation(1).Text();
        bNoSourceFile = false;
    }
    g_.bWorkbookWasOpen = false;
    OKButton.SetEnabled(false);
    ComboSheet.SetEnabled(false);
    CmbAccessReport.SetEnabled(false);
    for (forms::Control* c : {static_cast<forms::Control*>(&CmbAccessReport), static_cast<forms::Control*>(&LblExcelImport),
                              static_cast<forms::Control*>(&TxtExcelImport), static_cast<forms::Control*>(&LblSelectEnter),
                              static_cast<forms::Control*>(&ComboSheet), static_cast<forms::Control*>(&LblOptional)})
        c->SetVisible(false);
    cmdGroupingandCharting.SetEnabled(true);
    strIcon = GetOutputApplication(g_, tabProp_.CmbOutput.Text(), true);
    if (IsAccess()) {
        LoadAccess(file);
    } else if (IsExcel() || IsSprelli()) {
        LoadSpreadsheet(IsExcel(), file);
    }
    // The loader may have unloaded the form through GiveUp; the stored choices must not be filled
    // into it then.
    if (!Loaded()) return;

    const std::string key = FavoriteKeyPath(g_, SelectedKey(g_));
    std::string ending = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, key, "iAppStr"));
    FillOutputCombo(g_, ending, cmbAppend, "FurtherDataOptions", false);
    // An empty stored value leaves the box as it stands. "1" ticks it and any other value clears
    // it; OKButton_Click writes this value back.
    const std::string useName = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, key, "iUseVykName"));
    if (!useName.empty()) chkUseVykName.SetValue(useName == "1" ? 1 : 0);
    bLoading = false;
}

// Fills the dialog from the switches that AccessCreatedCommandLine writes: B is the table, C the
// column names flag, E the report. A line "/+0/B Orders/C TRUE/E Monthly" ticks the box and shows
// Orders and Monthly.
void FrmChoosePath::LoadAccess(const std::string& file) {
    cmdGroupingandCharting.SetEnabled(false);
    SetHelpContextID(7000);
    ChkOptions(0).SetCaption(LoadResString(13000));
    ChkOptions(0).SetValue(0);
    frmSheetTableName.SetCaption(LoadResString(13003));
    if (GetSwitchValue(tabProp_.sCreatedCommandLine, "Access", "C") == "TRUE") ChkOptions(0).SetValue(1);
    const std::string table = GetSwitchValue(tabProp_.sCreatedCommandLine, "Access", "B");
    const std::string report = GetSwitchValue(tabProp_.sCreatedCommandLine, "Access", "E");
    CmbAccessReport.SetVisible(true);
    CmbAccessReport.SetEnabled(true);
    LblOptional.SetVisible(true);
    LblSelectEnter.SetCaption(LoadResString(13001));
    // Without a source file there is no database to list, so the names can only be typed or come
    // from the switches. A database that cannot be opened ends the dialog.
    if (!bNoSourceFile && !AccessStuff(file)) return GiveUp();
    LblSelectEnter.SetVisible(true);
    ComboSheet.SetVisible(true);
    ComboSheet.SetEnabled(true);
    // The stored names go in after AccessStuff, which clears both lists and shows the first table;
    // set earlier, they would be lost.
    if (!table.empty()) ComboSheet.SetText(table);
    if (!report.empty()) CmbAccessReport.SetText(report);
}

void FrmChoosePath::LoadSpreadsheet(bool excel, const std::string& file) {
    const std::string word = excel ? "Excel" : "Sprelli";
    SetHelpContextID(8000);
    ChkOptions(0).SetEnabled(tabProp_.chkColumnHeaders.Enabled());
    TxtExcelImport.SetText(GetSwitchValue(tabProp_.sCreatedCommandLine, word, "C"));
    ChkOptions(0).SetValue(tabProp_.chkColumnHeaders.Value());
    const std::string sheet = GetSwitchValue(tabProp_.sCreatedCommandLine, word, "B");
    // Attaching comes before the listing because ExcelStuff and SprelliStuff work through
    // g_.oExcelApp and g_.oSprelliDoc.
    const bool attached = excel ? GetExcelApplication(g_, lExcelhwnd) : GetSprelliApplication(g_, g_.bSprelliStarted, lExcelhwnd);
    if (!attached) return GiveUp();
    LblExcelImport.SetVisible(true);
    TxtExcelImport.SetVisible(true);
    if (excel) ExcelStuff(file, bNoSourceFile);
    else SprelliStuff(file, bNoSourceFile);
    LblSelectEnter.SetCaption(LoadResString(13002));
    LblSelectEnter.SetVisible(true);
    ComboSheet.SetVisible(true);
    ComboSheet.SetEnabled(true);
    // The listing has just put the first sheet in the box, so the stored sheet has to be set after
    // it.
    if (!sheet.empty()) ComboSheet.SetText(sheet);
    if (TxtExcelImport.Text().empty()) TxtExcelImport.SetText("A1");
}

// Makes the wanted workbook the active one and lists its sheets. With no file it adds a workbook;
// otherwise it activates the file if it is already open, or opens it. g_.oOwnWorkbook is set only
// for a workbook added or opened here, which is how later steps tell it from one the user had
// open.
void FrmChoosePath::ExcelStuff(const std::string& FileName, bool bNoFileToLookAt) {
    g_.bWorkbookWasOpen = false;
    Object added;
    try {
        Object books = Object::FromVariant(g_.oExcelApp.Get("workbooks"));
        if (!bNoFileToLookAt) {
            books.ForEach([&](const vyk::com::Variant& item) {
                Object book = Object::FromVariant(item);
                // The full path is compared, not the short name, so a workbook of the same name
                // from another folder does not match. Returning false ends the walk at the first
                // match.
                if (!text::EqualsNoCase(::CStr(book.Get("FullName")), FileName)) return true;
                sWorkbookName = ::CStr(book.Get("Name"));
                g_.bWorkbookWasOpen = true;
                // The sheets listed are the matched workbook's, so it must be the active one.
                book.Call("Activate");
                return false;
            });
        }
        if (bNoFileToLookAt) added = Object::FromVariant(books.Call("Add"));
        else if (!g_.bWorkbookWasOpen) added = Object::FromVariant(books.Call("Open", FileName));
        // When the file was already open, added is still empty, so this also clears any reference
        // kept from before.
        g_.oOwnWorkbook = added;
        // An added or newly opened workbook becomes the active one, so this one line gives the
        // name on all three paths. Form_Unload passes it to ReleaseExcel.
        sWorkbookName = ::CStr(Object::FromVariant(g_.oExcelApp.Get("Activeworkbook")).Get("Name"));
        ComboSheet.Clear();
        Object::FromVariant(g_.oExcelApp.Get("Worksheets")).ForEach([&](const vyk::com::Variant& item) {
            ComboSheet.AddItem(::CStr(Object::FromVariant(item).Get("Name")));
            return true;
        });
        if (ComboSheet.ListCount() > 0) ComboSheet.SetText(ComboSheet.List(0));
    } catch (const VbError& e) {
        ShowError(e.Number(), e.Source(), e.Description());
        // Only a workbook added or opened here is closed, without saving; one that was already
        // open is left alone. Alerts are off during the close so that Excel does not ask, and are
        // switched on again even if the close fails.
        if (!added.IsNothing()) {
            Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", false); });
            Quietly([&] { added.Call("Close", false); });
            Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", true); });
            g_.oOwnWorkbook = Object();
        }
    }
}

// The Sprelli counterpart of ExcelStuff: activate, open or create the document, then list its
// sheets. Documents and sheets are counted from 0 here, so the loops stop before the count.
void FrmChoosePath::SprelliStuff(const std::string& FileName, bool bNoFileToLookAt) {
    try {
        Object application = Object::FromVariant(g_.oSprelliDoc.Get("Application"));
        Object documents = Object::FromVariant(application.Get("Documents"));
        if (!bNoFileToLookAt) {
            const long count = ::CLng(documents.Get("Count"));
            for (long i = 0; i < count; ++i) {
                Object document = Object::FromVariant(documents.Call("Item", i));
                // The match is against the path set in double angle brackets: for C:\a\b the
                // document name sought is <<C:\a\b>>, in any case of letters.
                if (text::EqualsNoCase(::CStr(document.Get("Name")), "<<" + FileName + ">>")) {
                    document.Call("Activate");
                    g_.bWorkbookWasOpen = true;
                }
            }
        }
        if (bNoFileToLookAt) g_.oOwnWorkbook = Object::FromVariant(application.Call("NewDocument"));
        else if (!g_.bWorkbookWasOpen) g_.oOwnWorkbook = Object::FromVariant(application.Call("OpenDocument", FileName));
        Object active = Object::FromVariant(application.Get("ActiveDocument"));
        // If the call handed back no object, the active document is taken as the one opened here.
        // The second test keeps a document that was already open from being claimed that way.
        if (g_.oOwnWorkbook.IsNothing() && !g_.bWorkbookWasOpen) g_.oOwnWorkbook = active;
        Object sheets = Object::FromVariant(active.Get("Sheets"));
        ComboSheet.Clear();
        ComboSheet.SetText(::CStr(Object::FromVariant(sheets.Call("Item", 0)).Get("Name")));
        const long count = ::CLng(active.Get("SheetCount"));
        for (long i = 0; i < count; ++i) ComboSheet.AddItem(::CStr(Object::FromVariant(sheets.Call("Item", i)).Get("Name")));
    } catch (const VbError& e) {
        ShowError(e.Number(), "Sprelli", e.Description());
    }
}

// Lists tables and reports through an Access instance of its own, which is told to quit before the
// return; only the names stay in the boxes. The result is false when Access cannot be created or
// the database cannot be opened. An error during the listing still gives true, with the names read
// so far.
bool FrmChoosePath::AccessStuff(const std::string& AccessDatabase) {
    Object access;
    try {
        access = vyk::com::CreateObject("Access.application");
    } catch (const VbError&) {
        MsgBox(LoadResString(30100), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 30100);
        return false;
    }
    try {
        access.Call("OpenCurrentDatabase", AccessDatabase);
    } catch (const VbError& e) {
        MsgBox(LoadResString(30101) + "\r" + e.Description(), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        return false;
    }
    ComboSheet.Clear();
    CmbAccessReport.Clear();
    try {
        Object tables = Object::FromVariant(Object::FromVariant(access.Call("CurrentDb")).Get("TableDefs"));
        tables.ForEach([&](const vyk::com::Variant& item) {
            Object table = Object::FromVariant(item);
            // Either bit of the mask is enough to pass a table over. Attributes of 0 are listed,
            // while 1, 2 and 0x80000000 are each skipped.
            const long attributes = ::CLng(table.Get("Attributes"));
            // System objects (0x80000002) and hidden ones (bit 1) are not offered.
            if ((attributes & static_cast<long>(0x80000002)) == 0 && (attributes & 1) == 0)
                ComboSheet.AddItem(::CStr(table.Get("Name")));
            return true;
        });
        if (ComboSheet.ListCount() > 0) {
            ComboSheet.SetText(ComboSheet.List(0));
            OKButton.SetEnabled(true);
        } else {
            ComboSheet.SetText(LoadResString(30102));
            OKButton.SetEnabled(false);
        }
        // The reports are the documents of the container named "Reports"; none when there is none.
        Object containers = Object::FromVariant(Object::FromVariant(access.Call("CurrentDb")).Get("Containers"));
        Object reports;
        containers.ForEach([&](const vyk::com::Variant& item) {
            Object container = Object::FromVariant(item);
            if (::CStr(container.Get("Name")) == "Reports") reports = container;
            // The walk goes on only while nothing has been found, so it stops at the matching
            // container.
            return reports.IsNothing();
        });
        if (!reports.IsNothing()) {
            Object documents = Object::FromVariant(reports.Get("Documents"));
            const long count = ::CLng(documents.Get("Count"));
            for (long i = 0; i < count; ++i)
                CmbAccessReport.AddItem(::CStr(Object::FromVariant(documents.Call("Item", i)).Get("Name")));
        }
    } catch (const VbError&) {
        // What was listed stays; the listing ends here.
    }
    // This runs after a complete listing and after one cut short by an error, so it settles the
    // final state: the first table and OK enabled if at least one was listed, otherwise an empty
    // box and OK disabled.
    if (ComboSheet.ListCount() > 0) {
        ComboSheet.SetText(ComboSheet.List(0));
        OKButton.SetEnabled(true);
    } else {
        ComboSheet.SetText(std::string());
        OKButton.SetEnabled(false);
    }
    // Each step is wrapped on its own so that Quit is still tried when closing the database,
    // giving up user control or hiding the window fails.
    Quietly([&] { access.Call("CloseCurrentDatabase"); });
    Quietly([&] {
        if (::CBool(access.Get("UserControl"))) access.Let("UserControl", false);
    });
    Quietly([&] { access.Let("Visible", false); });
    Quietly([&] { access.Call("Quit"); });
    return true;
}

// Ticking the box keeps the typed name in sTypedSheetName and puts one made from the object's name
// in its place; clearing it brings the typed name back. CmdOK_Click of the start cell dialog calls
// this directly too, after it has set the sheet box, so the sheet picked there becomes the
// remembered name.
void FrmChoosePath::chkUseVykName_Click() {
    if (chkUseVykName.Value() != 1) {
        ComboSheet.SetText(sTypedSheetName);
        ComboSheet.SetEnabled(true);
        return;
    }
    sTypedSheetName = ComboSheet.Text();
    const std::string objectName = tabProp_.txtObject.Text();
    const std::string key = SelectedKey(g_);
    std::string server, error, path = objectName, favouritePath;
    bool local = false, favouriteLocal = false;
    const bool byPath = LoadLocalQuery(g_, server, std::string(), error, path, local, false);
    std::string server2;
    const bool byKey = LoadLocalQuery(g_, server2, key, error, favouritePath, favouriteLocal, false);
    // The object is treated as a local query file only if it loads both by its path and by the
    // selected favourite's key. The folder and the last four characters are then cut:
    // C:\q\sales.QRY gives sales. A name shorter than four characters gives an empty text. The box
    // stays open for editing.
    if (byPath && byKey) {
        std::string name = objectName;
        const std::size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        ComboSheet.SetText(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0));
        ComboSheet.SetEnabled(true);
        return;
    }
    std::string name = objectName;
    // Only the first dot is replaced: Q.CUSTOMER_LIST becomes Q_CUSTOMER_LIST, and A.B.C becomes
    // A_B.C. This name is fixed, so the box is disabled until the tick is removed.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name[dot] = '_';
    ComboSheet.SetText(name);
    ComboSheet.SetEnabled(false);
}

// Decides on OK while a name is typed or picked. Access needs a name other than the message text
// of 30102. A spreadsheet is judged here only without a source file; with one, the sheet must
// exist in the workbook, which ComboSheet_LostFocus checks.
void FrmChoosePath::ComboSheet_Change() {
    if (IsAccess()) {
        OKButton.SetEnabled(!ComboSheet.Text().empty() && ComboSheet.Text() != LoadResString(30102));
        return;
    }
    if ((IsExcel() || IsSprelli()) && bNoSourceFile) {
        // "Monthly customers" has 17 characters and is cut to "Monthly custome". The cut text is
        // within the limit, so a change event raised by this SetText would not cut again.
        if (IsSprelli() && ComboSheet.Text().size() > 15) ComboSheet.SetText(ComboSheet.Text().substr(0, 15));
        OKButton.SetEnabled(!text::Trim(ComboSheet.Text()).empty());
    }
}

// For an existing spreadsheet the name is tried by selecting that sheet in the application. If
// this fails, OK is disabled and the focus goes back to the box. Without a source file the name is
// not looked up.
void FrmChoosePath::ComboSheet_LostFocus() {
    if (ComboSheet.Text().empty()) {
        OKButton.SetEnabled(false);
        return;
    }
    if (bNoSourceFile || IsAccess() || !(IsExcel() || IsSprelli())) return;
    const bool selected = IsExcel() ? SelectExcelSheet(g_, ComboSheet.Text()) : SelectSprelliSheet(g_, ComboSheet.Text());
    if (!selected) {
        OKButton.SetEnabled(false);
        Quietly([&] { ComboSheet.SetFocus(); });
    }
}

// For a spreadsheet with a source file this is the only handler that enables OK; ComboSheet_Change
// leaves the button alone in that case.
void FrmChoosePath::TxtExcelImport_Change() { OKButton.SetEnabled(!TxtExcelImport.Text().empty()); }

// Opens the start cell dialog when the user enters the range box. The chosen sheet is selected in
// the application first, so that the dialog starts on it; if the application cannot be used, this
// form is closed through Cancel.
void FrmChoosePath::TxtExcelImport_GotFocus() {
    if (bLoading) return;
    // When the start cell dialog closes, the focus can return to this box and would open it again.
    // The flag marks that one opening has been done: the next focus event clears it and moves on
    // to OK.
    if (bCellDialogDone) {
        bCellDialogDone = false;
        Quietly([&] { OKButton.SetFocus(); });
        return;
    }
    bCellDialogDone = true;
    if (IsExcel()) {
        if (!SelectExcelSheet(g_, ComboSheet.Text())) {
            // Only a workbook that was not open beforehand is closed here, and without saving.
            if (!g_.bWorkbookWasOpen && !g_.oOwnWorkbook.IsNothing()) {
                Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", false); });
                Quietly([&] { g_.oOwnWorkbook.Call("Close", false); });
                Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", true); });
                g_.oOwnWorkbook = Object();
            }
            CancelButton.SetValue(true);
            return;
        }
        Quietly([&] {
            Object::FromVariant(Object::FromVariant(g_.oExcelApp.Get("Worksheets")).Get("Item", ComboSheet.Text()))
                .Call("Select");
        });
    } else if (IsSprelli()) {
        try {
            // The document count read below is a probe whose value is not used. It stands outside
            // Quietly so that a lost application reaches the catch block, which drops the
            // reference and cancels; a failure to select the sheet is merely passed over.
            Object application = Object::FromVariant(g_.oSprelliDoc.Get("Application"));
            ::CLng(Object::FromVariant(application.Get("Documents")).Get("Count"));
            Quietly([&] {
                Object active = Object::FromVariant(application.Get("ActiveDocument"));
                Object sheets = Object::FromVariant(active.Get("Sheets"));
                const long count = ::CLng(active.Get("SheetCount"));
                for (long i = 0; i < count; ++i) {
                    Object sheet = Object::FromVariant(sheets.Call("Item", i));
                    if (text::EqualsNoCase(::CStr(sheet.Get("Name")), ComboSheet.Text())) {
                        sheet.Call("Select");
                        Quietly([&] { sheet.Get("activecell"); });
                        break;
                    }
                }
            });
        } catch (const VbError&) {
            g_.oSprelliDoc = Object();
            CancelButton.SetValue(true);
            return;
        }
    } else {
        return;
    }
    frmStartCell = std::make_unique<FrmQueryOutput>(g_, *this);
    frmStartCell->Load();
    frmStartCell->Move(Left(), Top());
    // OK and Cancel in the start cell dialog only hide it, and Timer1_Timer unloads and destroys
    // it. The timer is started before Show because the modal call does not return while the dialog
    // is up.
    Timer1.SetEnabled(true);
    DoEvents();
    frmStartCell->Show(vbModal, this);
    DoEvents();
    Quietly([&] { OKButton.SetFocus(); });
}

void FrmChoosePath::Timer1_Timer() {
    // Switched off first, because the DoEvents loop below handles further messages and another
    // tick would enter this handler again.
    Timer1.SetEnabled(false);
    while (frmStartCell && frmStartCell->Visible()) DoEvents();
    if (frmStartCell) {
        frmStartCell->Unload();
        frmStartCell.reset();
    }
}

// Opens the data options for the object's columns. They need column names in the output and the
// third form option, so the user is asked to accept both; any answer but yes leaves the settings
// unchanged and opens nothing.
void FrmChoosePath::cmdGroupingandCharting_Click() {
    if (ChkOptions(0).Value() != 1 || !tabProp_.OptUseForm(2).Value()) {
        const int answer = MsgBox(LoadResString(41109), vbYesNo | vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle,
                                  g_.OwnHelpFile, 41109);
        if (answer != vbYes) return;
        ChkOptions(0).SetValue(1);
        tabProp_.OptUseForm(2).SetValue(true);
    }
    std::string objectName = tabProp_.txtObject.Text(), sql;
    if (text::StartsWith(text::UCase(tabProp_.lblType.Caption()), "TA")) {
        // The table name goes into the statement, so it must be a plain owner.name identifier.
        for (char c : objectName) {
            // SALES.ORDERS passes, while ORDERS X is refused at the blank. The cast is needed
            // because isalnum is undefined for negative char values.
            const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
                               c == '#' || c == '@';
            if (!plain) {
                MsgBox(InsertStrings({objectName}, LoadResString(41200)), vbExclamation | g_.MsgBoxRtlFlags,
                       g_.AppTitle);
                return;
            }
        }
        sql = "SELECT * FROM " + objectName;
    }
    frmExcelSprelliCharting charting(g_);
    charting.Load();
    vyk::com::Variant names;
    std::int16_t count = 0;
    if (!GetQueryColumnNames(g_, tabProp_, names, count, static_cast<std::int16_t>(tabProp_.iServerIndex), this,
                             objectName, sql))
        return;
    charting.iColumnCount = count;
    // The end is included, so a count of 3 pushes four entries. The array's own lower bound is
    // added because it need not be 0. A position that cannot be read gives an empty name, which
    // keeps the later names at their index.
    for (int i = 0; i <= count; ++i) {
        std::string name;
        Quietly([&] { name = ::CStr(names.Array()[names.Array().LBound() + i]); });
        charting.vColumnNames.push_back(name);
    }
    charting.strIcon = strIcon;
    // SetUp is called once the count, the names and the target have been handed over, and before
    // the dialog is shown.
    charting.SetUp();
    DoEvents();
    charting.Show(vbModal, this);
    DoEvents();
}

// Builds the switches LoadSpreadsheet reads back: sheet Sheet1, range A1 and a ticked box give
// "/+1/B Sheet1/C A1/IT".
std::string FrmChoosePath::ExcelCreatedCommandLine() {
    return "/+1/B " + ComboSheet.Text() + "/C " + TxtExcelImport.Text() + "/I" + (ChkOptions(0).Value() == 0 ? "F" : "T");
}

std::string FrmChoosePath::SprelliCreatedCommandLine() {
    return "/+2 /B " + ComboSheet.Text() + "/C " + TxtExcelImport.Text() + "/I" + (ChkOptions(0).Value() == 0 ? "F" : "T");
}

// Table Orders, column names and report Monthly give "/+0/B Orders/C TRUE/E Monthly". Without a
// report the E switch is left out. TRUE must stay in capitals, since LoadAccess compares it
// exactly.
std::string FrmChoosePath::AccessCreatedCommandLine() {
    return "/+0/B " + ComboSheet.Text() + "/C " + (ChkOptions(0).Value() == 0 ? "FALSE" : "TRUE") +
           (CmbAccessReport.Text().empty() ? std::string() : "/E " + CmbAccessReport.Text());
}

// Checks the texts, builds the switch line for the target and hands it to the report dialog.
// Cancel skips all of this, so the switch line held there stays as it was. A target that is none
// of the three leaves an empty line.
void FrmChoosePath::OKButton_Click() {
    // A "/" would split the value into further switches of the export line.
    for (const std::string* value : {&ComboSheet.Text(), &TxtExcelImport.Text(), &CmbAccessReport.Text()}) {
        if (value->find('/') == std::string::npos) continue;
        MsgBox(InsertStrings({*value}, LoadResString(41200)), vbExclamation | g_.MsgBoxRtlFlags, g_.AppTitle);
        return;
    }
    CreatedCommandLine.clear();
    if (IsExcel() || IsSprelli()) {
        CreatedCommandLine = IsExcel() ? ExcelCreatedCommandLine() : SprelliCreatedCommandLine();
        tabProp_.chkColumnHeaders.SetValue(ChkOptions(0).Value());
    } else if (IsAccess()) {
        CreatedCommandLine = AccessCreatedCommandLine();
    }
    const std::string key = FavoriteKeyPath(g_, SelectedKey(g_));
    const int index = cmbAppend.ListIndex();
    // With nothing selected the list index is negative, and 0 is stored instead. Form_Load gives
    // this number back to FillOutputCombo.
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "iAppStr", std::to_string(index < 0 ? 0 : index));
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "iUseVykName", std::to_string(chkUseVykName.Value()));
    tabProp_.sCreatedCommandLine = CreatedCommandLine;
    Unload();
}

void FrmChoosePath::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void FrmChoosePath::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

// OK, Cancel and GiveUp all end in Unload, so the spreadsheet application is released in this one
// place. Access needs nothing here because AccessStuff quits its own instance.
void FrmChoosePath::Form_Unload(int&) {
    if (IsExcel()) ReleaseExcel(g_, sWorkbookName);
    else if (IsSprelli()) {
        bool released = false;
        ReleaseSprelli(g_, released);
    }
}

// ---- The start cell dialog ----------------------------------------------------------------------

FrmQueryOutput::FrmQueryOutput(Globals& g, FrmChoosePath& chooser)
    : forms::Form("FrmQueryOutput"), g_(g), chooser_(chooser) {
    SetCaption("טווח פלט");
    SetBorderStyle(1);
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetHelpContextID(9000);
    Label1.SetCaption("נא לבחור את התא שבו יתחילו התוצאות, או להבליט את הטווח המלא שיכיל את התוצאות. ");
    txtCellLocation.SetLocked(true);
    txtCellLocation.SetMaxLength(15);
    CmdOK.SetCaption("&אישור");
    CmdOK.SetDefault(true);
    cmd_Cancel.SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    Label1.SetWordWrap(true);
    forms::ApplyLayout(*this, Layout());
    // The spreadsheet sends no event to this dialog, so its selection is read whenever the mouse
    // passes over the label. ViewingExcel holds this back until StartRangeSelection is through;
    // despite the name it covers Sprelli as well.
    Label1.OnMouseMove = [this](int, int, double, double) {
        if (!ViewingExcel) return;
        ReadSelection();
        DoEvents();
        Refresh();
        DoEvents();
    };
    txtCellLocation.OnChange = [this] { EnableOk(); };
    txtCellLocation.OnKeyUp = [this](int&, int) { EnableOk(); };
    CmdOK.OnClick = [this] { CmdOK_Click(); };
    // Cancel leaves bOKPressed unset, so Form_Unload does not write a range back to the chooser.
    cmd_Cancel.OnClick = [this] { Hide(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, 9000); };
}

bool FrmQueryOutput::IsExcel() const { return chooser_.IsExcel(); }

void FrmQueryOutput::EnableOk() { CmdOK.SetEnabled(!txtCellLocation.Text().empty()); }

void FrmQueryOutput::Form_Load() {
    InitFormAppearance(g_, *this);
    // Must be set before the call below, which returns at once without it.
    frmChoosePathLaunchedMe = true;
    StartRangeSelection();
}

// Shows the application with the chooser's sheet and range selected, A1 if the range is empty. In
// Excel the sheet is selected first because the range is looked up on the active sheet.
void FrmQueryOutput::StartRangeSelection() {
    if (!frmChoosePathLaunchedMe) return;
    std::string range = text::Trim(chooser_.TxtExcelImport.Text());
    if (range.empty()) range = "A1";
    txtCellLocation.SetText(range);
    const std::string sheet = text::Trim(chooser_.ComboSheet.Text());
    if (IsExcel()) {
        // A range text Excel does not take (a Sprelli range left from another target) is passed over.
        Quietly([&] { g_.oExcelApp.Let("Visible", true); });
        Quietly([&] { Object::FromVariant(Object::FromVariant(g_.oExcelApp.Get("Sheets")).Get("Item", sheet)).Call("Select"); });
        Quietly([&] { Object::FromVariant(Object::FromVariant(g_.oExcelApp.Get("ActiveSheet")).Get("Range", range)).Call("Select"); });
    } else if (chooser_.IsSprelli()) {
        Quietly([&] {
            Object application = Object::FromVariant(g_.oSprelliDoc.Get("Application"));
            Object::FromVariant(application.Get("ActiveDocWindow")).Let("Visible", true);
            application.Let("Visible", true);
            Object::FromVariant(application.Get("ActiveDocWindow")).Let("Visible", true);
            Object ranges = Object::FromVariant(Object::FromVariant(application.Get("ActiveDocument")).Get("Ranges"));
            // Sheet B and range A1 are sought as "B:A1". If that fails, the same range on sheet A
            // is tried; a second failure is caught by the enclosing Quietly.
            try {
                Object::FromVariant(ranges.Get("Item", sheet + ":" + range)).Call("Select");
            } catch (const VbError&) {
                Object::FromVariant(ranges.Get("Item", "A:" + range)).Call("Select");
            }
        });
    }
    ViewingExcel = true;
}

// Attaches the dialog to the spreadsheet's window so that the user can select cells with the
// dialog at hand. If the chooser has no window handle yet, it is looked up first. Form_Unload
// gives the dialog back to the chooser.
void FrmQueryOutput::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    if (chooser_.lExcelhwnd == 0) chooser_.lExcelhwnd = FindSpreadsheetWindow(vyk::sprelli::MainWindowClass());
    const HWND application = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(chooser_.lExcelhwnd));
    if (application != nullptr) SetParentWindow(g_, hWnd(), application);
    ShowApplicationWindow(chooser_.lExcelhwnd);
}

void FrmQueryOutput::ReadSelection() {
    if (IsExcel()) ReadExcelSelection();
    else if (chooser_.IsSprelli()) ReadSprelliSelection();
}

void FrmQueryOutput::ReadExcelSelection() {
    try {
        if (::CLng(Object::FromVariant(g_.oExcelApp.Get("workbooks")).Get("Count")) == 0) {
            // The user closed the workbook: the application is attached again and the dialog
            // keeps following the selection of whatever workbook is opened there next.
            Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", false); });
            Quietly([&] { Object::FromVariant(g_.oExcelApp.Get("workbooks")).Call("Close"); });
            Quietly([&] { g_.oExcelApp.Let("DisplayAlerts", true); });
            Quietly([&] { g_.oExcelApp.Call("Quit"); });
            // Both references are dropped before attaching again, since they belong to the
            // application just told to quit. The range text stays as last read until the next
            // reading.
            g_.oExcelApp = Object();
            g_.oOwnWorkbook = Object();
            GetExcelApplication(g_, chooser_.lExcelhwnd);
            return;
        }
        sSheetName = ::CStr(Object::FromVariant(g_.oExcelApp.Get("ActiveSheet")).Get("Name"));
        std::string address = ::CStr(
            Object::FromVariant(g_.oExcelApp.Get("Selection")).Get("Address", vyk::com::Named("ReferenceStyle", 1)));
        // An address such as $B$2:$D$9 is shown as B2:D9.
        txtCellLocation.SetText(text::ReplaceAll(address, "$", ""));
    } catch (const VbError&) {
        // A selection that cannot be read leaves the last one.
    }
}

// Reads sheet and range from the Sprelli selection. The unused document count is a probe: if it
// fails, the application is lost and is attached again. The two inner readings fail quietly and
// separately, so one can be updated while the other keeps its last value.
void FrmQueryOutput::ReadSprelliSelection() {
    try {
        Object application = Object::FromVariant(g_.oSprelliDoc.Get("Application"));
        ::CLng(Object::FromVariant(application.Get("Documents")).Get("Count"));
        Object selection = Object::FromVariant(Object::FromVariant(application.Get("ActiveDocument")).Get("Selection"));
        Quietly([&] {
            const std::string name = ::CStr(selection.Get("Name"));
            // The sheet is the part before the colon: "B:A1" gives B. A name without a colon is
            // taken whole.
            sSheetName = name.substr(0, name.find(':'));
        });
        Quietly([&] {
            // Rows are counted from 0 in the selection and from 1 in the text, so start row 1 and
            // end row 8 are written as 2 and 9.
            const std::string range = ColumnLetters(static_cast<int>(::CLng(selection.Get("StartColumn")))) +
                                      std::to_string(::CLng(selection.Get("StartRow")) + 1) + ".." +
                                      ColumnLetters(static_cast<int>(::CLng(selection.Get("endcolumn")))) +
                                      std::to_string(::CLng(selection.Get("endRow")) + 1);
            txtCellLocation.SetText(range);
        });
    } catch (const VbError&) {
        g_.oSprelliDoc = Object();
        GetSprelliApplication(g_, g_.bSprelliStarted, chooser_.lExcelhwnd);
    }
}

// Hands the chosen sheet and range to the chooser and hides the dialog. The sheet list is read
// again because sheets may have been added or renamed while the application was open to the user.
void FrmQueryOutput::CmdOK_Click() {
    bOKPressed = true;
    // Nothing read yet: the selection the dialog started with is read once, so that the sheet box
    // is not emptied.
    if (sSheetName.empty()) ReadSelection();
    // This fallback has to come before the refill below, which clears the box it reads.
    if (sSheetName.empty()) sSheetName = text::Trim(chooser_.ComboSheet.Text());
    if (IsExcel()) {
        // The application is hidden only if this program started it; one the user already had
        // running stays visible.
        if (g_.bExcelStarted) Quietly([&] { g_.oExcelApp.Let("Visible", false); });
        chooser_.ComboSheet.Clear();
        Quietly([&] {
            Object::FromVariant(g_.oExcelApp.Get("Worksheets")).ForEach([&](const vyk::com::Variant& item) {
                chooser_.ComboSheet.AddItem(::CStr(Object::FromVariant(item).Get("Name")));
                return true;
            });
        });
    } else if (chooser_.IsSprelli()) {
        Quietly([&] {
            Object application = Object::FromVariant(g_.oSprelliDoc.Get("Application"));
            if (g_.bSprelliStarted) application.Let("Visible", false);
            chooser_.ComboSheet.Clear();
            Object active = Object::FromVariant(application.Get("ActiveDocument"));
            Object sheets = Object::FromVariant(active.Get("Sheets"));
            const long count = ::CLng(active.Get("SheetCount"));
            for (long i = 0; i < count; ++i)
                chooser_.ComboSheet.AddItem(::CStr(Object::FromVariant(sheets.Call("Item", i)).Get("Name")));
        });
    }
    chooser_.TxtExcelImport.SetText(txtCellLocation.Text());
    // Set after the list has been cleared and refilled, so that the picked sheet is what the box
    // shows.
    chooser_.ComboSheet.SetText(sSheetName);
    // With the box ticked, the name made from the object replaces the sheet just set, and that
    // sheet is kept as the typed name.
    if (chooser_.chkUseVykName.Value() == 1) chooser_.chkUseVykName_Click();
    Hide();
}

void FrmQueryOutput::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, 9000);
}

// The parent is set back to the chooser first, undoing what Form_Activate did. The application is
// then hidden if this program started it and it is still attached.
void FrmQueryOutput::Form_Unload(int&) {
    SetParentWindow(g_, hWnd(), chooser_.hWnd());
    if (IsExcel()) {
        if (g_.bExcelStarted && !g_.oExcelApp.IsNothing()) Quietly([&] { g_.oExcelApp.Let("Visible", false); });
    } else if (chooser_.IsSprelli() && g_.bSprelliStarted && !g_.oSprelliDoc.IsNothing()) {
        Quietly([&] { Object::FromVariant(g_.oSprelliDoc.Get("Application")).Let("Visible", false); });
    }
    if (bOKPressed) chooser_.TxtExcelImport.SetText(txtCellLocation.Text());
}

// Runs the options dialog for the report dialog; the result is left in the owner's
// sCreatedCommandLine. Loading comes first because it can fail, and then no window is shown.
void ShowTargetOptions(Globals& g, ReportDialogView& owner) {
    FrmChoosePath chooser(g, owner);
    chooser.Load();
    if (g.bCancelAll) {
        // The flag is shared by the whole program, so it is cleared here once it has been acted
        // on.
        g.bCancelAll = false;
        return;
    }
    if (chooser.Loaded()) chooser.Show(vbModal, &owner.Window);
}

} // namespace vykbv
