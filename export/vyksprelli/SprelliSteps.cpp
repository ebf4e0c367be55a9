// The hand-over, preparation, import, save and show steps of a Sprelli export.
#include "export/vyksprelli/SprelliSteps.h"

#include <cctype>
#include <filesystem>

#include "export/common/ExportShow.h"
#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "platform/com/activation.h"
#include "platform/com/vberror.h"
#include "platform/sprelli/sprelli_windows.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

namespace vyksprelli {
namespace {

using vykexport::Upper;
using Object = vykexport::Late;
using vyk::com::Variant;
using vykexport::ColumnLetters;
using vykexport::InsertStrings;

// Drives a Sprelli application by late-bound calls to bring a delimited text file into a document
// sheet, format it, save it and show it. The steps share state through Module():
// AttachOrStartSprelli fills the workbook object that App() and Document() go through, the open or
// create step sets the active document, and FindSprelliImportRange stores the range that the
// import then reads and widens. They must therefore run in that order. Most steps turn an
// automation error into a text from SprelliText, and an empty return means the next step may go
// on.
constexpr vykexport::HandOver kHandOver{"Want VORP Sprelli"};

// Looks the application up afresh from the shared workbook, so it works only between a successful
// AttachOrStartSprelli and the reset of that object.
Object App() { return Object(Module().workbook).Get("application"); }
Object Document() { return App().Get("ActiveDocument"); }

// Fits the templates whose slots run item, error number, source, description, such as 250, 251 and
// 252. Text 253 has no item slot, so the import fills it by itself.
std::string Failure(int number, const std::string& item, const vyk::com::VbError& e) {
    return InsertStrings({item, vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, SprelliText(number));
}

// Tells by its result whether a popup window of Sprelli exists, even when doNotSend holds the
// message back. SendMessage returns after the window has handled the message, so the caller goes
// on with that work done.
HWND NotifySprelliPopup(bool doNotSend) {
    HWND h = FindWindowA(vyk::sprelli::WindowClassSetting("PopupClass", "SprelliPopup").c_str(), nullptr);
    if (h && !doNotSend) SendMessageA(h, 1042, 0, 0);
    return h;
}

} // namespace

// The function-local static is built on the first call and lives as long as the process, so all
// export objects see the same state.
SprelliModule& Module() {
    static SprelliModule m;
    return m;
}

// Gives the template for a number, with %1 to %4 left for InsertStrings. An unknown number gives
// the empty text, which the steps' callers read as success, so a new failure number needs its case
// here first.
std::string SprelliText(int number) {
    const std::string rlm = "\u200F";
    // Shared opening of 260 and 271: the first says changes may have been made, the second that
    // they were made.
    const std::string cancelled = "יבוא הנתונים לתוך Sprelli בוטל. \r\n";
    switch (number) {
    case 100: return "בחרתם לא להציג את חוברת העבודה של Sprelli או לשמור את השינויים. הביצוע הופסק.";
    case 101: return "מיקום חוברת העבודה חסר.";
    case 102: return "מיקום הקובץ לפלט השאילתה חסר. ";
    case 103: return "שם גליון העבודה חסר.";
    case 104: return "טווח היבוא חסר. ";
    case 106: return "לא ניתן ליצור עותק של Sprelli." + rlm;
    case 108: return "חוברת העבודה היא לקריאה בלבד. לא ניתן לשמור שינויים שבוצעו בה. הביצוע הופסק. ";
    case 250: return "שם/נתיב חוברת העבודה %1 שגוי. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 251: return "שם גליון העבודה <%1> שגוי. השגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 252: return "טווח היבוא <%1> שגוי. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 253: return "יבוא תוצאות השאילתה נכשל. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 254: return "שמירת הקובץ נכשלה. חוברת העבודה <%1> היא לקריאה בלבד.";
    case 255: return "שמירת הקובץ <%1> נכשלה. שגיאה %2 נוצרה על ידי %3 , הודעת שגיאה: %4";
    case 257: return "קובץ הפלט <%1> המכיל את תוצאות השאילתה לא נמצא. ";
    case 258: return "Sprelli לא הצליח ליצור גליון בשם:" + rlm + "  <%1>";
    case 259: return "הקבצת תוצאות השאילתה נכשלה. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 260:
        return cancelled + "יתכן שבוצעו שינויים בגליון האלקטרוני לפני הביטול. השינויים לא נשמרו; נא לבדוק את הגליון האלקטרוני לפני הסגירה. ";
    case 261: return "סיכום כולל של %1 ";
    case 262: return "סיכום בינויים של %1";
    case 263: return "סיכום הקבצה %1";
    case 264: return "סכום";
    case 265: return "ממוצע";
    case 266: return "מקסימום";
    case 267: return "מינימום";
    case 268: return "ספירה";
    case 271:
        return cancelled + "בוצעו שינויים בגליון האלקטרוני לפני הביטול. השינויים לא נשמרו; נא לבדוק את הגליון האלקטרוני לפני הסגירה. ";
    case 272: return "%1 מול %2";
    case 273: return "יצירת תרשים מתוצאות השאילתה נכשלה. השגיאה %1 נוצרה על ידי %2 , הודעת שגיאה: %3";
    case 269: return "סך הכל";
    case 270: return "%1 מתוך %2 ";
    case 274: return "%1 לפי %2 של %3 לפי %4";
    case 275: return "אירעה שגיאה בהעתקת קובץ התבנית %1 אל %2: הודעת שגיאה %3";
    default: return std::string();
    }
}

std::string CheckExportArguments(const std::string& document, const std::string& results, const std::string& sheet,
                                 const std::string& range) {
    // Values and texts pair by index, so both arrays must keep the same order: document with 101,
    // results with 102, sheet with 103, range with 104.
    const std::string* const values[4] = {&document, &results, &sheet, &range};
    const std::string texts[4] = {SprelliText(101), SprelliText(102), SprelliText(103), SprelliText(104)};
    return vykexport::CheckLocations(values, texts);
}

// Prefers a running Sprelli and creates one when none can be attached. The started flag records
// which it was, and the clean-up in Execute uses it to choose between quitting the application and
// giving it back to the user.
std::string AttachOrStartSprelli(bool doNotUseWmUser, std::int32_t& semaphoreHandle) {
    SprelliModule& m = Module();
    bool attached = false;
    if (NotifySprelliPopup(doNotUseWmUser)) {
        attached = vyk::com::ResumeNext([&] { m.workbook = vyk::com::GetObject("", "Sprelli.Workbook"); }) && !m.workbook.IsNothing();
        m.started = false;
    }
    // Asks for the window a second time, because the instance may have gone while it was being
    // attached. A window that was found but could not be attached also ends here, with a new
    // instance and started set to true.
    if (!attached || !NotifySprelliPopup(doNotUseWmUser)) {
        try {
            m.workbook = vyk::com::CreateObject("Sprelli.Workbook");
            m.started = true;
        } catch (...) {
            return SprelliText(106);
        }
    }
    // Needs the final value of started, so it must stay after both the attach and the create
    // branch.
    kHandOver.Ensure(semaphoreHandle, m.started);
    // A new instance had no window at the earlier calls, so it gets the message now.
    if (m.started) NotifySprelliPopup(doNotUseWmUser);
    // Sprelli stays hidden while the steps work. ShowSprelli or the clean-up has to make an
    // attached instance visible again.
    vyk::com::ResumeNext([] { App().Let("Visible", false); });
    return std::string();
}

bool ReleaseHandOverSemaphore(std::int32_t handle, bool closing) { return kHandOver.Release(handle, closing); }

// Has three results: empty for success, a full message for a read-only document that is to be
// saved, and the marker "Failed", on which RunExport creates a new document instead.
std::string OpenSprelliDocument(const std::string& path, bool saveFile) {
    SprelliModule& m = Module();
    m.documentWasOpen = false;
    try {
        // Sprelli reports a document's name as its path between "<<" and ">>", so the path is
        // wrapped the same way and both sides are upper-cased: c:\a.x is compared as <<C:\A.X>>.
        const std::string wanted = Upper("<<" + path + ">>");
        Object docs = App().Get("Documents");
        const long count = ::CLng(docs.Get("Count").V());
        for (long i = 0; i < count; ++i) {
            Object doc = docs.Get("Item", static_cast<std::int32_t>(i));
            if (Upper(::CStr(doc.Get("Name").V())) == wanted && !m.documentWasOpen) {
                m.documentWasOpen = true;
                // The later steps work in the active document: it must be this one.
                doc.Call("Activate");
            }
        }
        if (!m.documentWasOpen) {
            // ownDocument is set just for a document opened here. One the user already had open
            // leaves it empty, and so the clean-up does not close it.
            m.ownDocument = App().Call("OpenDocument", path).Obj();
            if (::CBool(Document().Get("ReadOnly").V()) && saveFile) return path + SprelliText(108);
        }
    } catch (...) {
        return "Failed";
    }
    return std::string();
}

std::string NewSprelliDocument(const std::string& path) {
    try {
        App().Call("NewDocument");
        // Recorded before the save, so that a failing Saveas still leaves the clean-up a document
        // to close.
        Module().ownDocument = Document().Obj();
        Document().Call("Saveas", path);
    } catch (const vyk::com::VbError& e) {
        return Failure(250, path, e);
    }
    return std::string();
}

std::vector<std::string> ActiveDocumentSheetNames() {
    std::vector<std::string> names;
    // An error ends the loop quietly, and the names gathered up to then are returned.
    vyk::com::ResumeNext([&] {
        Object doc = Document();
        const long count = ::CLng(doc.Get("SheetCount").V());
        for (long i = 0; i < count; ++i) names.push_back(::CStr(doc.Get("Sheets", static_cast<std::int32_t>(i)).Get("SheetName").V()));
    });
    return names;
}

// Takes a sheet as untouched when its cell A1 is empty. An empty name list, as for a document that
// was not made by this run, deletes nothing.
void DropUntouchedSheets(const std::vector<std::string>& names, const std::string& keep) {
    for (const std::string& name : names) {
        if (Upper(name) == Upper(keep)) continue;
        // Guarded per name, so an error on one sheet does not keep the others from being handled.
        vyk::com::ResumeNext([&] {
            Object doc = Document();
            const long count = ::CLng(doc.Get("SheetCount").V());
            for (long i = 0; i < count; ++i) {
                Object sheet = doc.Get("Sheets", static_cast<std::int32_t>(i));
                if (::CStr(sheet.Get("SheetName").V()) != name) continue;
                // Only a sheet nothing was written to.
                if (!::CStr(doc.Get("Ranges", name + ":A1..A1").Get("Contents").V()).empty()) return;
                sheet.Call("DeleteSheet");
                // Leaves the loop at once, since the deletion shifts the indexes and makes count
                // stale.
                return;
            }
        });
    }
}

// Matches an existing sheet without regard to case and selects it, else adds one. The search
// stands outside the try block, so an automation error there goes up to Execute.
std::string SelectOrAddSprelliSheet(const std::string& sheet) {
    Object doc = Document();
    const long count = ::CLng(doc.Get("SheetCount").V());
    for (long i = 0; i < count; ++i) {
        Object s = doc.Get("Sheets", static_cast<std::int32_t>(i));
        if (Upper(::CStr(s.Get("SheetName").V())) == Upper(sheet)) {
            s.Call("Select");
            return std::string();
        }
    }
    Object added;
    try {
        doc.Get("Sheets", 0).Call("Select");
        added = doc.Call("NewSheet", "$before", 1, true);
        added.Let("SheetName", sheet);
        // Reads the name back, because Sprelli can keep another name without raising an error. The
        // added sheet is then removed, so no wrongly named sheet stays behind.
        if (::CStr(added.Get("SheetName").V()) != sheet) {
            added.Call("DeleteSheet");
            return InsertStrings({sheet}, SprelliText(258));
        }
    } catch (const vyk::com::VbError& e) {
        // When added is still Nothing, the error came before a sheet existed and there is nothing
        // to remove.
        if (!added.IsNothing()) vyk::com::ResumeNext([&] { added.Call("DeleteSheet"); });
        return Failure(251, sheet, e);
    }
    return std::string();
}

std::string FindSprelliImportRange(const std::string& sheet, const std::string& range) {
    try {
        // Joins the parts with a colon: sheet Data and range C5 give Data:C5. The range object is
        // kept in the module for the import.
        Module().importRange = Document().Get("Ranges", sheet + ":" + range).Obj();
    } catch (const vyk::com::VbError& e) {
        return Failure(252, range, e);
    }
    // Covers a lookup that yields no object yet raises no error, so the number slot gets 0 and
    // source and description stay empty.
    if (Module().importRange.IsNothing()) return InsertStrings({range, " 0", "", ""}, SprelliText(252));
    return std::string();
}

// Imports in one of two ways. A single-cell range is only a starting point, and the text is
// combined into the sheet from there at its full size. A larger range fixes the size, so the file
// is opened as a document of its own and just that many cells are copied over.
std::string ImportResultsIntoSprelli(const ImportRequest& r) {
    SprelliModule& m = Module();
    // Nothing has been touched yet, hence 260 here and 271 for a cancel noticed after the import.
    if (m.cancel) return SprelliText(260);
    std::string result;
    Object app = App();
    try {
        Object range(m.importRange);
        // Rows and columns count from zero here. For C5..F20 the values are sc 2, ec 5, sr 4 and
        // er 19.
        const long sc = ::CLng(range.Get("startcolumn").V()), ec = ::CLng(range.Get("endcolumn").V());
        const long sr = ::CLng(range.Get("startrow").V()), er = ::CLng(range.Get("endrow").V());
        const bool single = sc == ec && sr == er;
        // Any delimiter value but 1, the default 0 included, means a comma.
        const std::string option = r.columnDelimiter == 1 ? "$Tab" : "$Comma";
        app.Let("TextCodepage", "$Windows");
        if (r.report) {
            app.Let("TextColumnParseOption", "$AutoParse");
            app.Let("TextColumnParseUserDefined", "");
        } else {
            app.Let("TextColumnParseOption", option);
        }
        long rows = 0, columns = 0;
        if (single) {
            range.Call("RangeCombineText", r.queryResults, vyk::com::Missing(), r.report ? std::string("$AutoParse") : option, "",
                       "$Windows");
            columns = r.columnCount;
            // The result file carries a heading row on top of its rowCount data rows.
            rows = r.rowCount + 1;
        } else {
            app.Call("OpenDocument", r.queryResults, vyk::com::Missing(), "Text (TXT;PRN;CSV;DAT;OUT;ASC)", vyk::com::Missing(),
                     false, true, !r.report);
            columns = ec - sc + 1;
            // Limits the count given to the formatting to what the result really has: a range 6
            // wide with a 4-column result gives 4. A columnCount of 0 sets no limit.
            if (r.columnCount > 0 && columns > r.columnCount) columns = r.columnCount;
            rows = er - sr + 1;
            // The text file just opened is now the active document, so Document() means the
            // scratch document until it is closed.
            Object scratch = Document();
            // For C5..F20 this selects A1..D16, the same 4 by 16 cells counted from the corner of
            // the scratch document.
            scratch.Get("Ranges", "A1.." + ColumnLetters(int(ec - sc)) + std::to_string(rows)).Call("Select");
            app.Get("Selection").Call("CopyToClipboard");
            scratch.Call("Close", false);
            // The range object was found before the scratch document opened, so it still points
            // into the target document.
            range.Call("Select");
            app.Get("Selection").Call("Paste");
        }
        const std::string name = ::CStr(range.Get("Name").V());
        range.Call("Select");
        std::string blockEnd;
        if (!single) {
            // Selects the range's first row for the bold type below; the row gets 1 added because
            // addresses count from one. C5..F20 gives C5..F5.
            Document().Get("Ranges", ColumnLetters(int(sc)) + std::to_string(sr + 1) + ".." + ColumnLetters(int(ec)) + std::to_string(sr + 1))
                .Call("Select");
        } else if (!r.report) {
            Object sheet = Document().Get("Sheets", r.sheet);
            // Walks the active cell to find the block's corners. From C5 with 4 columns and 10
            // rows it goes 3 right to F5, the heading's end, then 10 down to F15, as the heading
            // takes the first row. A count of 0 uses the end-of-data moves instead.
            if (r.columnCount != 0) sheet.Call("MoveCellPointer", "$right", static_cast<std::int32_t>(r.columnCount - 1));
            else sheet.Call("MoveCellPointer", "$EndRight", 1);
            const std::string headingEnd = ::CStr(app.Get("ActiveCell").Get("Name").V());
            if (r.rowCount != 0) sheet.Call("MoveCellPointer", "$down", static_cast<std::int32_t>(r.rowCount));
            else sheet.Call("MoveCellPointer", "$EndDown", 1);
            blockEnd = ::CStr(app.Get("ActiveCell").Get("Name").V());
            Document().Get("Ranges", name + ".." + headingEnd).Call("Select");
        }
        // Works on whatever is selected, so it depends on the heading selection made just above.
        if (r.includeHeadings && !r.report) Document().Get("Selection").Get("Font").Let("Bold", true);
        if (!r.report) {
            // Widens the stored range from its one cell to the whole block, so that the column
            // fitting and the final selection cover all of the result.
            if (single) m.importRange = Document().Get("Ranges", name + ".." + blockEnd).Obj();
            Object(m.importRange).Call("FitWidest");
        }
        Object(m.importRange).Call("Select");
        if (m.cancel) return SprelliText(271);
        if (!r.charting.empty() && !r.report && r.includeHeadings) {
            app.Call("UpdateSheetDisplay", false);
            std::string error;
            if (!FormatSprelliResult(r.charting, r.sheet, rows, columns, error)) result = error;
        }
    } catch (const vyk::com::VbError& e) {
        result = InsertStrings({vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, SprelliText(253));
    }
    // Stands after the try block, so the display is switched on again after a formatting error
    // too.
    vyk::com::ResumeNext([&] { app.Call("UpdateSheetDisplay", true); });
    return result;
}

// With a template the open document is the template itself, so it is saved under the document's
// path and the template file keeps its content. Without one it is saved in place.
std::string SaveDocument(const std::string& document, const std::string& templatePath) {
    try {
        Object doc = Document();
        if (::CBool(doc.Get("ReadOnly").V())) return InsertStrings({document}, SprelliText(254));
        if (!templatePath.empty()) doc.Call("Saveas", document);
        else doc.Call("Save");
        // Set after the save went through; ShowSprelli relies on it to open the real file instead
        // of a copy.
        Module().saved = true;
    } catch (const vyk::com::VbError& e) {
        vyk::com::ResumeNext([] { Object(Module().workbook).Let("DisplayAlerts", true); });
        if (!templatePath.empty()) return InsertStrings({templatePath, document, e.Description()}, SprelliText(275));
        return InsertStrings({document, vykexport::ErrorNumberText(e.Number()), e.Source(), e.Description()}, SprelliText(255));
    }
    return std::string();
}

void ShowSprelli(bool minimise) {
    vyk::com::ResumeNext([] {
        App().Get("ActiveDocWindow").Let("Visible", true);
        App().Let("Visible", true);
        App().Get("ActiveDocWindow").Let("Visible", true);
    });
    if (HWND h = FindWindowA(vyk::sprelli::WindowClassSetting("DocumentViewClass", "SprelliDocView").c_str(), nullptr)) {
        // For ShowWindow, 7 minimises without activating the window and 3 maximises it.
        ShowWindow(h, minimise ? 7 : 3);
        // Changes just the stacking order: the two flags make the call ignore the zero position
        // and size.
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // The document as it stands goes to the desktop's opener: its file when this run saved it,
    // else a copy, so the file on disk stays as it was.
    std::string shown;
    vyk::com::ResumeNext([&] {
        Object doc = Document();
        // Strips the two marks at each end: <<C:\a.x>> has 10 characters, and 6 from index 2 give
        // C:\a.x.
        std::string name = ::CStr(doc.Get("Name"));
        // Named "<<" & path & ">>".
        if (name.size() >= 4 && name.starts_with("<<") && name.ends_with(">>")) name = name.substr(2, name.size() - 4);
        if (Module().saved) {
            shown = name;
            return;
        }
        const std::string copy = vykexport::ShownCopyPath(std::filesystem::path(name).filename().string());
        if (copy.empty()) return;
        doc.Call("SaveCopyAs", vykexport::NativePath(copy));
        // Set last, so a failed copy leaves shown empty.
        shown = copy;
    });
    vykexport::OpenOnTheDesktop(shown, minimise);
}

} // namespace vyksprelli
