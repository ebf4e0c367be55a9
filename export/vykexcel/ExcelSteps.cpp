// The hand-over, preparation, import, save and show steps of an Excel export.
#include "export/vykexcel/ExcelSteps.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "export/common/ExportShow.h"
#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "platform/com/activation.h"
#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/window.h"

namespace vykexcel {
namespace {

using vykexport::Upper;
using vyk::com::Named;
using Object = vykexport::Late;
using vyk::com::Variant;
using vykexport::InsertStrings;

// Carries an export through Excel: attach to or start the application, open or create the
// workbook, choose the sheet and range, bring in the results file, then save and show. The steps
// share the application, the book they opened and the cancel flag through Module(), so
// AttachOrStartExcel has to come before the steps that use the application. Most steps return a
// text, where empty means success and anything else is the message of the failure.
// ImportResultsIntoExcel opens the results as a scratch workbook, copies its cells to the target
// sheet and hands them to FormatExcelResult if options were given.
constexpr vykexport::HandOver kHandOver{"Want VORP Excel"};

// Removes spaces only, not tabs or line ends; a string of nothing but spaces becomes empty.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Makes differently written paths comparable by making them absolute and resolving dot segments.
// If that fails, the path is returned as it came.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(vykexport::NativePath(path), ec);
    return ec ? path : p.lexically_normal().string();
}

// The four inserts of a failed automation call: the item, the number, the source, the text.
std::string Failure(int number, const std::string& item, const vyk::com::VbError& e) {
    return InsertStrings({item, vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, ExcelText(number));
}

Object App() { return Object(Module().app); }

// Returns null when there is no Excel main window, which AttachOrStartExcel takes to mean that
// there is nothing to attach to.
HWND NotifyExcelWindow() {
    HWND h = FindWindowA("XLMain", nullptr);
    if (h) SendMessageA(h, 1042, 0, 0);
    return h;
}

// Does nothing without an Excel window. The second call only takes the window out of the topmost
// group; its position and size stay.
void ShowExcelWindow(int command) {
    if (HWND h = FindWindowA("XLMain", nullptr)) {
        ShowWindow(h, command);
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

} // namespace

// The single state shared by the steps, created on the first call.
ExcelModule& Module() {
    static ExcelModule m;
    return m;
}

// The places %1 to %4 are filled in the order the caller lists its values, so text and call must
// change together: 151 and 159 to 161 take number, source and description, while 152 to 154 and
// 156 put the item first. An unlisted number gives an empty text, which a step's caller would read
// as success.
std::string ExcelText(int number) {
    const std::string cancelled = "יבוא הנתונים לתוך Excel Sprelli בוטל. \r\n";
    switch (number) {
    case 100: return "בחרתם לא להציג את חוברת העבודה של Microsoft Excel או לשמור את השינויים. הביצוע הופסק.";
    case 101: return "מיקום חוברת העבודה חסר.";
    case 102: return "מיקום הקובץ לפלט השאילתה חסר. ";
    case 103: return "שם גליון העבודה חסר.";
    case 104: return "טווח היבוא חסר. ";
    case 106: return "לא ניתן ליצור עותק של Microsoft Excel. ";
    case 109: return "יבוא תוצאות השאילתה נכשל. סוף גליון העבודה הגיע. ";
    case 150: return "חוברת העבודה %1 היא לקריאה בלבד. לא ניתן לשמור שינויים שבוצעו בה. הביצוע הופסק. ";
    case 151: return "יבוא תוצאות השאילתה נכשל. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 152: return "שם/נתיב חוברת העבודה %1 שגוי. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 153: return "שם גליון העבודה <%1> שגוי. השגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 154: return "טווח היבוא <%1> שגוי. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 155: return "שמירת הקובץ נכשלה. חוברת העבודה <%1> היא לקריאה בלבד.";
    case 156: return "שמירת הקובץ <%1> נכשלה. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 158: return "קובץ הפלט <%1> המכיל את תוצאות הפלט לא נמצא. ";
    // 178 is returned for a stop before the paste, 179 for one after it, when the target sheet has
    // already been changed.
    case 178:
        return cancelled + "יתכן שבוצעו שינויים בגליון האלקטרוני לפני הביטול. השינויים לא נשמרו; נא לבדוק את הגליון האלקטרוני לפני הסגירה. ";
    case 179:
        return cancelled + "בוצעו שינויים בגליון האלקטרוני לפני הביטול. השינויים לא נשמרו; נא לבדוק את הגליון האלקטרוני לפני הסגירה. ";
    case 159: return "יצירת תרשים מתוצאות השאילתה נכשלה. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 160: return "הקבצת תוצאות השאילתה נכשלה. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 161: return "יצירת טבלת ציר מתוצאות השאילתה נכשלה. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 162: return "סכום";
    case 163: return "מקסימום";
    case 164: return "מינימום";
    case 165: return "ספירה";
    case 166: return "ממוצע";
    case 167: return "ציר Vyk";
    case 168: return "%1 מתוך %2 ";
    case 169: return "%1 לפי %2 של %3";
    case 170: return "%1 לפי %2";
    case 171: return "%1 לפי %2 של %3 לפי %4";
    case 172: return "מכפלה";
    case 173: return "ספירת מספר התאים נומריים";
    case 174: return "סטיית תקן של הדגימה";
    case 175: return "סטיית תקן של האוכלוסיה";
    case 176: return "השתנות הדגימה";
    case 177: return "השתנות האוכלוסיה";
    case 180: return "סיכום כולל של %1 ";
    case 181: return "סיכום בינויים של %1";
    case 182: return "סיכום הקבצה %1";
    case 183: return "אירעה שגיאה בהעתקת קובץ התבנית %1 אל %2: הודעת שגיאה %3";
    default: return std::string();
    }
}

std::string CheckExportArguments(const std::string& workbook, const std::string& results, const std::string& sheet,
                                 const std::string& range) {
    // The two arrays are matched by position, so each value must stand at the same index as the
    // text for its absence.
    const std::string* const values[4] = {&workbook, &results, &sheet, &range};
    const std::string texts[4] = {ExcelText(101), ExcelText(102), ExcelText(103), ExcelText(104)};
    return vykexport::CheckLocations(values, texts);
}

std::string AttachOrStartExcel(std::int32_t& semaphoreHandle) {
    bool started = false;
    bool attached = false;
    if (NotifyExcelWindow()) {
        // A failure here is not an error: the flag stays false and a new instance is created
        // below.
        attached = vyk::com::ResumeNext([] { Module().app = vyk::com::GetObject("", "Excel.APPLICATION"); });
        attached = attached && !Module().app.IsNothing();
    }
    // The window is looked for once more after attaching; if it has gone by then, a new Excel is
    // started instead.
    if (!attached || !NotifyExcelWindow()) {
        try {
            Module().app = vyk::com::CreateObject("Excel.APPLICATION");
            started = true;
        } catch (...) {
            return ExcelText(106);
        }
    }
    NotifyExcelWindow();
    // Told whether Excel was started here or was already running.
    kHandOver.Ensure(semaphoreHandle, started);
    // The user's own Excel is hidden while the export works in it; show or close makes it visible.
    if (!started) vyk::com::ResumeNext([] { App().Let("Visible", false); });
    return std::string();
}

bool ReleaseHandOverSemaphore(std::int32_t handle, bool closing) { return kHandOver.Release(handle, closing); }

std::string OpenExcelWorkbook(const std::string& path, bool saveFile) {
    ExcelModule& m = Module();
    m.workbookWasOpen = false;
    try {
        // Both sides are compared as full paths in upper case, so a difference in letter case or a
        // relative path does not make an open workbook look closed.
        const std::string full = Upper(FullPath(path));
        Object books = App().Get("Workbooks");
        const long count = ::CLng(books.Get("Count"));
        // Excel's collections count from 1, and the loop ends at the first match.
        for (long i = 1; i <= count && !m.workbookWasOpen; ++i) {
            Object book = books.Call("Item", static_cast<std::int32_t>(i));
            if (Upper(::CStr(book.Get("FullName"))) == full) {
                m.workbookWasOpen = true;
                // The import and the save work in the active workbook: it must be this one.
                book.Call("Activate");
            }
        }
        if (!m.workbookWasOpen) {
            ShowExcelWindow(7);
            App().Let("Visible", true);
            // Kept only for a workbook opened here; one that was already open is marked by
            // workbookWasOpen instead.
            m.ownBook = books.Call("Open", vykexport::NativePath(path)).Obj();
            App().Let("Visible", false);
        }
        // Read-only matters only if the result is to be saved; otherwise the import may go on.
        if (::CBool(App().Get("ActiveWorkbook").Get("ReadOnly")) && saveFile) return InsertStrings({path}, ExcelText(150));
    } catch (...) {
        // Any failure in this step gives this fixed word rather than a numbered text with the
        // error's details.
        return "Failed";
    }
    return std::string();
}

std::string NewExcelWorkbook(const std::string& path) {
    try {
        Object book = App().Get("Workbooks").Call("Add");
        // Stored before SaveAs, so the new workbook can still be reached through the module if
        // saving fails.
        Module().ownBook = book.Obj();
        book.Call("SaveAs", vykexport::NativePath(path));
    } catch (const vyk::com::VbError& e) {
        return Failure(152, path, e);
    }
    return std::string();
}

std::vector<std::string> ActiveWorkbookSheetNames() {
    std::vector<std::string> names;
    // An error part way through is swallowed, and the names read up to then are returned.
    vyk::com::ResumeNext([&] {
        App().Get("ActiveWorkbook").Get("Worksheets").ForEach([&](const Variant& v) {
            names.push_back(::CStr(vyk::com::Object::FromVariant(v).Get("Name")));
            return true;
        });
    });
    return names;
}

void DropUntouchedSheets(const std::vector<std::string>& names, const std::string& keep) {
    Object book = App().Get("ActiveWorkbook");
    // Works from a list of names rather than the live collection, since deleting sheets while
    // walking the collection would change it.
    for (const std::string& name : names) {
        if (Upper(name) == Upper(keep)) continue;
        // Each sheet has its own guard, so one that is missing or cannot be deleted does not keep
        // the others from being handled.
        vyk::com::ResumeNext([&] {
            Object sheet = book.Get("Worksheets").Call("Item", name);
            // Only a sheet nothing was written to: its used range is its first cell, and that is empty.
            if (::CStr(sheet.Get("UsedRange").Get("Address")) != "$A$1") return;
            if (!::CStr(sheet.Get("Range", "A1").Get("Formula")).empty()) return;
            App().Let("DisplayAlerts", false);
            sheet.Call("Delete");
            App().Let("DisplayAlerts", true);
        });
    }
}

std::string SelectOrAddExcelSheet(const std::string& sheet) {
    bool found = false;
    Object sheets = App().Get("Worksheets");
    // Excel treats sheet names that differ only in case as the same, so the comparison ignores
    // case too. Returning false ends the walk.
    sheets.ForEach([&](const Variant& v) {
        if (Upper(::CStr(vyk::com::Object::FromVariant(v).Get("Name"))) != Upper(sheet)) return true;
        found = true;
        return false;
    });
    if (found) {
        sheets.Call("Item", sheet).Call("Select");
        return std::string();
    }
    try {
        sheets.Call("Add");
        // A newly added sheet becomes the active one, so this names it. A name Excel refuses
        // raises an error and is reported with text 153.
        App().Get("ActiveSheet").Let("Name", sheet);
    } catch (const vyk::com::VbError& e) {
        return Failure(153, sheet, e);
    }
    return std::string();
}

std::string EmptyReusedExcelSheet(const std::string& sheet) {
    try {
        Object sheets = App().Get("Worksheets");
        // The sheet must exist already; if it does not, the lookup raises and text 153 is
        // returned.
        Object old = sheets.Call("Item", sheet);
        // A new sheet in its place, before it; the old one goes with its rows, outline and charts.
        Object fresh = sheets.Call("Add", old.V());
        App().Let("DisplayAlerts", false);
        // Deleted only after the new sheet is there, because a workbook has to keep at least one
        // visible sheet.
        old.Call("Delete");
        App().Let("DisplayAlerts", true);
        // The name becomes free only once the old sheet is deleted, so the renaming has to wait
        // until here.
        fresh.Let("Name", sheet);
        fresh.Call("Select");
    } catch (const vyk::com::VbError& e) {
        // The error may have come while alerts were off, so they are switched on again before
        // returning.
        vyk::com::ResumeNext([] { App().Let("DisplayAlerts", true); });
        return Failure(153, sheet, e);
    }
    return std::string();
}

std::string SelectExcelImportRange(const std::string& sheet, const std::string& range) {
    try {
        // Excel selects a range only on the active sheet, so the sheet comes first. A wrong sheet
        // name is reported with the range's text as well.
        App().Get("Sheets").Call("Item", sheet).Call("Select");
        App().Get("ActiveSheet").Get("Range", range).Call("Select");
    } catch (const vyk::com::VbError& e) {
        return Failure(154, range, e);
    }
    return std::string();
}

void SplitPath(const std::string& path, std::string& fileName, std::string& folder) {
    const std::size_t n = path.size();
    // Walks back from the end, where i is the length of the file name so far. For /t/ab.txt it
    // stops at i = 6, giving ab.txt and the folder /t/ with its separator. Without a separator
    // both outputs stay as the caller passed them.
    for (std::size_t i = 1; i < n; ++i) {
        const char c = path[n - i - 1];
        // Both separators: a path of this system may be written with either.
        if (c == '\\' || c == '/') {
            fileName = Trim(path.substr(n - i));
            folder = Trim(path.substr(0, n - i));
            return;
        }
    }
}

std::string SaveWorkbook(const std::string& workbook, const std::string& templatePath) {
    try {
        Object book = App().Get("ActiveWorkbook");
        // Checked before the save is tried, so a read-only workbook gets its own text instead of
        // an automation error.
        if (::CBool(book.Get("ReadOnly"))) return InsertStrings({workbook}, ExcelText(155));
        // Keeps Excel from asking whether to replace a file that already exists.
        App().Let("DisplayAlerts", false);
        // A run that began from a template is saved under the workbook's own path; otherwise the
        // workbook goes back to the file it came from.
        if (!templatePath.empty()) book.Call("SaveAs", Named("FileName", vykexport::NativePath(workbook)));
        else book.Call("Save");
        App().Let("DisplayAlerts", true);
    } catch (const vyk::com::VbError& e) {
        vyk::com::ResumeNext([] { App().Let("DisplayAlerts", true); });
        // With a template the message names both paths and leaves out the error number and source.
        if (!templatePath.empty()) return InsertStrings({templatePath, workbook, e.Description()}, ExcelText(183));
        return InsertStrings({workbook, vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, ExcelText(156));
    }
    return std::string();
}

void ShowExcel(bool minimise) {
    // Errors are passed over so that the window and the workbook are still dealt with when Excel
    // refuses one of these settings.
    vyk::com::ResumeNext([] {
        App().Get("Application").Let("Visible", true);
        App().Let("ScreenUpdating", true);
    });
    ShowExcelWindow(minimise ? 7 : 3);
    // The workbook as it stands goes to the desktop's opener: saved, its file; with changes not
    // saved, a copy, so the file on disk stays as the run left it.
    std::string shown;
    vyk::com::ResumeNext([&] {
        Object book = App().Get("ActiveWorkbook");
        // Saved is Excel's own mark that nothing has changed since the last save.
        if (::CBool(book.Get("Saved"))) {
            shown = ::CStr(book.Get("FullName"));
            return;
        }
        const std::string copy = vykexport::ShownCopyPath(::CStr(book.Get("Name")));
        if (copy.empty()) return;
        // SaveCopyAs writes the file without changing the open workbook's name or its unsaved
        // state, which SaveAs would do.
        book.Call("SaveCopyAs", vykexport::NativePath(copy));
        shown = copy;
    });
    vykexport::OpenOnTheDesktop(shown, minimise);
}

namespace {

// The field information of the text import: every column general, the listed ones text.
Variant BuildFieldInfo(int columns, const std::string& list) {
    // A table with one row per column and two entries in each, both counted from 1: the column's
    // number and its type. Three columns with the list 2 give (1,1), (2,2), (3,1).
    vyk::com::SafeArray info(VT_VARIANT, {{static_cast<ULONG>(columns), 1}, {2, 1}});
    for (int i = 1; i <= columns; ++i) {
        info.At({i, 1}) = Variant(static_cast<std::int32_t>(i));
        info.At({i, 2}) = Variant(static_cast<std::int32_t>(1));
    }
    std::size_t start = 0;
    // A comma at the very end is accepted, since the loop stops there; an empty entry between two
    // commas is not.
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string token = Trim(list.substr(start, comma - start));
        char* end = nullptr;
        const long n = std::strtol(token.c_str(), &end, 10);
        // With three columns, entries such as 0, 4 or 2x are refused. The error is raised inside
        // the import's try block and is reported with text 151.
        if (token.empty() || *end != '\0' || n < 1 || n > columns) throw vyk::com::VbError(9, "Subscript out of range", "VykExcel");
        info.At({static_cast<LONG>(n), 2}) = Variant(static_cast<std::int32_t>(2));
        start = comma + 1;
    }
    return Variant(std::move(info));
}

bool Cancelled() { return Module().cancel; }

} // namespace

std::string ImportResultsIntoExcel(ImportRequest& r) {
    Object app = App();
    std::string fileName, folder;
    SplitPath(r.queryResults, fileName, folder);
    // Excel names the sheet of an opened text file after the file without its extension, so four
    // characters are cut off: q12.txt becomes q12. This assumes an extension of three letters.
    const std::string scratchSheet = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    std::string result;
    try {
        app.Get("Sheets").Call("Item", r.sheet).Get("Range", r.importRange).Call("Select");
        Object selection = app.Get("Selection");
        // The size of the requested range decides how much is copied: a single cell means the
        // whole result, anything larger limits it to that size.
        long rows = ::CLng(selection.Get("Rows").Get("Count"));
        long columns = ::CLng(selection.Get("Columns").Get("Count"));
        // Noted now because opening the results changes the active workbook and the selection; the
        // paste later goes by this address and the workbook's name.
        const std::string address = ::CStr(selection.Call("Address"));
        const std::string targetBook = ::CStr(app.Get("ActiveWorkbook").Get("Name"));
        app.Let("Visible", true);
        // Lets waiting messages run, so that a cancel request can set the flag before it is
        // tested.
        DoEvents();
        if (Cancelled()) return ExcelText(178);
        const std::string version = ::CStr(app.Get("Version"));
        // Versions are told apart by their first character: 7, 8 and 9 get the fixed origin, while
        // 10.0 begins with 1 and so gets the system's code page.
        const std::int32_t origin = !version.empty() && (version[0] == '7' || version[0] == '8' || version[0] == '9') ? 2 : static_cast<std::int32_t>(GetACP());
        Object books = app.Get("Workbooks");
        const std::string native = vykexport::NativePath(r.queryResults);
        // Reports are opened without comma splitting. Otherwise column types are passed only if
        // both the column count and the list of text columns are known.
        if (r.report) {
            if (Upper(native).ends_with("TXT"))
                books.Call("OpenText", Named("FileName", native), Named("StartRow", 1), Named("DataType", 2), Named("Origin", origin));
            else
                books.Call("Open", Named("FileName", native));
        } else if (r.columnCount != 0 && !r.columnsWithText.empty()) {
            books.Call("OpenText", Named("FileName", native), Named("Origin", origin), Named("StartRow", 1), Named("DataType", 1),
                       Named("TextQualifier", 1), Named("Comma", true), Named("Other", false),
                       Named("FieldInfo", BuildFieldInfo(r.columnCount, r.columnsWithText)));
        } else {
            books.Call("OpenText", Named("FileName", native), Named("Origin", origin), Named("StartRow", 1), Named("DataType", 1),
                       Named("TextQualifier", 1), Named("Comma", true), Named("Other", false));
        }
        // Closes whatever workbook is active, so it may be used only while the scratch workbook is
        // in front, before the target is activated again.
        auto dropScratch = [&] {
            app.Let("DisplayAlerts", false);
            app.Get("ActiveWorkbook").Call("Close", false);
            app.Let("DisplayAlerts", true);
        };
        DoEvents();
        // The comma expression closes the scratch workbook first and then returns the text.
        if (Cancelled()) return dropScratch(), ExcelText(178);
        Object scratch = books.Call("Item", fileName);
        scratch.Get("Sheets").Call("Item", scratchSheet).Call("Activate");
        if (Cancelled()) return dropScratch(), ExcelText(178);
        // The first row holds the headings; deleting it before the region is measured keeps it out
        // of both the copy and the row count.
        if (!r.includeHeadings && !r.report) {
            app.Get("ActiveSheet").Get("Range", "a1").Call("Select");
            app.Get("ActiveCell").Get("EntireRow").Call("Delete");
        }
        long keptRows = 0, keptColumns = 0;
        if (rows == 1 && columns == 1) {
            if (r.report) {
                // A report may contain blank rows, at which CurrentRegion would stop, so the whole
                // used range is taken. The row and column counts stay at 1.
                app.Get("ActiveSheet").Get("UsedRange").Call("Select");
            } else {
                app.Get("ActiveCell").Get("CurrentRegion").Call("Select");
                rows = ::CLng(app.Get("Selection").Get("Rows").Get("Count"));
                columns = ::CLng(app.Get("Selection").Get("Columns").Get("Count"));
            }
        } else {
            app.Get("ActiveCell").Get("CurrentRegion").Call("Select");
            const long regionRows = ::CLng(app.Get("Selection").Get("Rows").Get("Count"));
            const long regionColumns = ::CLng(app.Get("Selection").Get("Columns").Get("Count"));
            // If the requested range is larger than the result, the result's own size is kept for
            // the formatting. A range of 20 by 5 over a region of 11 by 3 copies 20 by 5, but rows
            // and columns then become 11 and 3.
            if (rows > regionRows - 1) keptRows = regionRows;
            if (columns > regionColumns) keptColumns = regionColumns;
            app.Get("ActiveSheet").Get("Range", "a1").Call("Resize", static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns)).Call("Select");
        }
        // The request is passed by reference, so the caller sees the count filled in here.
        if (r.columnCount == 0) r.columnCount = static_cast<std::int16_t>(::CLng(app.Get("Selection").Get("Columns").Get("Count")));
        app.Get("Selection").Call("Copy");
        DoEvents();
        books.Call("Item", targetBook).Call("Activate");
        Object target = app.Get("ActiveWorkbook").Get("Sheets").Call("Item", r.sheet).Get("Range", address);
        target.Call("Select");
        target.Call("PasteSpecial", Named("Paste", -4163));
        // Applied only after the copy and paste, which needed the size of the requested range.
        if (keptRows > 0) rows = keptRows;
        if (keptColumns > 0) columns = keptColumns;
        DoEvents();
        scratch.Get("Sheets").Call("Item", scratchSheet).Call("Activate");
        // A single cell replaces the large block on the clipboard before the scratch workbook
        // closes. This must come after the paste, which still needs the block.
        app.Get("ActiveSheet").Get("Range", "a1").Call("Select");
        app.Get("Selection").Call("Copy");
        app.Let("DisplayAlerts", false);
        scratch.Call("Close", false);
        app.Let("DisplayAlerts", true);
        books.Call("Item", targetBook).Call("Activate");
        Object sheet = app.Get("Sheets").Call("Item", r.sheet);
        if (r.includeHeadings && !r.report) {
            // If the counts are still 1 by 1, the heading's width is taken from the column count
            // instead.
            if (rows == 1 && columns == 1) columns = r.columnCount;
            sheet.Get("Range", address).Call("Resize", 1, static_cast<std::int32_t>(columns)).Get("Font").Let("Bold", true);
        }
        sheet.Get("Range", address).Call("Select");
        app.Get("Selection").Get("CurrentRegion").Get("Columns").Call("AutoFit");
        app.Get("ActiveSheet").Get("Range", r.importRange).Call("Select");
        // The data is already in the target sheet, hence the text that says changes were made.
        if (Cancelled()) return ExcelText(179);
        // FormatExcelResult reads its field names from the heading row, so without headings the
        // options are not applied.
        if (!r.charting.empty() && !r.report && r.includeHeadings) {
            app.Let("ScreenUpdating", false);
            std::string error;
            // The imported data stays in the sheet even if formatting fails; only the message is
            // passed on.
            if (!FormatExcelResult(r.charting, address, r.sheet, rows, columns, error)) result = error;
            app.Let("ScreenUpdating", true);
        }
    } catch (const vyk::com::VbError& e) {
        // The error may have come while updating was off, so it is restored here too; a failure to
        // do so must not hide the first error.
        vyk::com::ResumeNext([&] { app.Let("ScreenUpdating", true); });
        std::string version;
        vyk::com::ResumeNext([&] { version = ::CStr(app.Get("Version")); });
        if (version == "7.0" && e.Number() == 1004) return ExcelText(109);
        return InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, ExcelText(151));
    }
    return result;
}

} // namespace vykexcel
