// Sprelli's automation objects ("Sprelli.Workbook" with its application, documents, sheets,
// ranges, formats and charts) over the workbook model (sprelli_document.h), and the server's
// registration.
//
// Stands in for the Sprelli spreadsheet's automation server. It activates in its caller's
// process; a created workbook object is "running" until its application's Quit, or, while Sprelli
// is not visible (nobody but its callers uses it), until the last reference to it goes: three
// windows are in this process's window table, as the program is (the main window, the document
// view and the pop-up window, with the classes the settings below give) and the workbook object is in this
// process's running object table, held there only while Sprelli is visible. Objects are apartment objects (one thread). Documents count
// from 0 and are named "<<" & path & ">>"; ranges count rows and columns from 0. Every failure is
// an automation error with source "Sprelli"; a test scripts any member to fail through the office
// test facility ("Document.Saveas", "Sheet.SheetName").
//
// Settings: the window classes are read when the program starts from the machine folder's
// registry, HKEY_CURRENT_USER\Software\Sprelli\Windows, values "MainWindowClass",
// "DocumentViewClass" and "PopupClass" (defaults "SprelliMain", "SprelliDocView",
// "SprelliPopup"); the components that look for Sprelli's windows read the same values.
// Deliberate differences: a chart's fonts, colours and line widths are kept while the document is
// open but not saved in its file; UpdateSheetDisplay only counts repaints, as nothing is drawn.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/office/office_automation.h"
#include "platform/office/text_import.h"
#include "platform/sprelli/sprelli_document.h"
#include "platform/sprelli/sprelli_windows.h"
#include "platform/win32/registry.h"

namespace vyk::office::sprelli {
namespace {

namespace fs = std::filesystem;
using namespace automation;

// A named array rather than a literal at each use, because the member tables take it as a template
// argument (Members<kSource>) and a string literal cannot be one.
constexpr char kSource[] = "Sprelli";
constexpr const char* kWorkbookCLSID = "{7D2B5E10-3A61-4F0C-8E54-1C9A3B6D7E01}";
using M = Members<kSource>;

// Marked noreturn so that functions which must return a value, such as DocumentOf and
// SortKeyOrder, can end in a call to it without a dummy return.
[[noreturn]] void Fail(long number, const std::string& text) { throw VbError(number, text, kSource); }

// Folds case for comparing Sprelli's words, file names and chart part names, byte by byte. The
// cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// hold.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}


// Shared between the document's chart list, the clipboard and every PartObj handed out, so a
// change made through one of them shows in the others. The sheet pointer keeps a removed Sheet
// object alive; its GetBook() returning null is how the code tells that the sheet is gone.
struct SprelliChart {
    std::shared_ptr<Sheet> sheet;
    Area source;
    long left = 0, top = 0, right = 0, bottom = 0;
    int anchorRow = 0, anchorColumn = 0;  // where a paste put it, 0 when never pasted
    // Keys are upper-case paths built by PartObj::Key. A missing key means the value was not set:
    // PartObj::Read and SaveDocumentAs each supply their own default, so nothing is stored just by
    // reading.
    std::map<std::string, Variant> parts;  // "TYPE", "YAXIS.TITLE.DATALINK.SOURCE", ...
};

// Held by shared pointer from the state's list and from automation objects, so it can outlive its
// closing. Being in SprelliState::documents is what makes it open; DocumentObj::D tests exactly
// that.
struct Document {
    std::shared_ptr<Book> book;
    std::string path;  // empty until saved or opened
    std::string untitled;
    bool readOnly = false;
    // Runs parallel to sortOrders: entry i of one belongs to entry i of the other, so both must be
    // changed together. RangeSortDefineKey keeps key numbers unique and the entries in ascending
    // number, which is the order Sort applies them in.
    std::vector<std::pair<long, Area>> sortKeys;  // key number, key range
    std::vector<int> sortOrders;
    // When set, Sort leaves the first headerDepth rows of the sorted range where they are.
    bool headerInSort = false;
    long headerDepth = 1;
    std::vector<std::shared_ptr<SprelliChart>> charts;
    // The brackets are part of the name callers see: the first unsaved document is
    // "<<Untitled1>>", and after a save it is the full path inside the same brackets.
    std::string Name() const { return "<<" + (path.empty() ? untitled : path) + ">>"; }
};
using DocPtr = std::shared_ptr<Document>;

// The one state behind a workbook object and everything reached from it. Each object holds it
// through StatePtr, so it lives until the last of them goes, which can be after Quit or after the
// workbook object itself.
struct SprelliState {
    std::vector<DocPtr> documents;
    DocPtr active;
    bool visible = false, docWindowVisible = false, displayAlerts = true, quit = false;
    std::string textCodepage = "$Windows", parseOption = "$AutoParse", parseUserDefined;
    // The clipboard keeps a copy of the cells, so it outlives the document they came from.
    std::shared_ptr<Book> clipBook;
    // The size of the copied range, kept apart from the cells because blank cells are not stored
    // in the copy. Paste needs the full size to blank the matching target cells.
    int clipRows = 0, clipColumns = 0;
    // The cut chart itself, not a copy. CopyToClipboard resets this and cut resets clipBook, so
    // the clipboard holds cells or a chart but not both.
    std::shared_ptr<SprelliChart> clipChart;
    std::string selectedPart;  // the chart part last selected
    int untitled = 0, displayUpdates = 0;
    std::unique_ptr<RunningProgram> program;
    HWND docView = nullptr, popup = nullptr;
};
using StatePtr = std::shared_ptr<SprelliState>;

// The check for members that work on the active document. It is null before the first document is
// made, after the last one is closed and after Quit.
DocPtr Active(SprelliState& s) {
    if (!s.active) Fail(kNoDocument, "No document is open.");
    return s.active;
}

// Finds the open document by the identity of its book. A null book, as a removed sheet gives,
// matches no document, so it raises the same error as a closed one.
DocPtr DocumentOf(SprelliState& s, const Book* book) {
    for (auto& d : s.documents)
        if (d->book.get() == book) return d;
    Fail(kNoDocument, "The document has been closed.");
}

// Gives the book's active sheet, and when none is set makes the first sheet active as a side
// effect, so later calls agree on the answer.
std::shared_ptr<Sheet> CurrentSheet(Document& d) {
    if (!d.book->active) d.book->active = d.book->SheetAt(0);
    return d.book->active;
}

// The next free sheet name in Sprelli's order: "A" .. "Z", "AA" ...
std::string NextSheetName(const Book& book) {
    // Takes the first gap rather than the name after the last: with sheets "A" and "C" the result
    // is "B". The loop ends because a book holds finitely many sheets.
    for (int i = 1;; ++i)
        if (!book.FindSheet(ColumnName(i))) return ColumnName(i);
}

// Makes the document the active one and places it last in the list, so its index is the count
// minus one. The untitled counter rises for documents without a path and is not lowered on
// closing: after closing Untitled1 the next is Untitled2.
DocPtr AddDocument(SprelliState& s, std::shared_ptr<Book> book, const std::string& path) {
    auto d = std::make_shared<Document>();
    d->book = std::move(book);
    d->path = path;
    if (path.empty()) d->untitled = "Untitled" + std::to_string(++s.untitled);
    if (!d->book->active && d->book->Count() > 0) d->book->active = d->book->SheetAt(0);
    s.documents.push_back(d);
    s.active = d;
    return d;
}

DocPtr NewDocument(SprelliState& s) {
    auto book = std::make_shared<Book>("Untitled");
    // The sheet must exist before AddDocument runs, since that is where the book gets its active
    // sheet.
    book->AddSheet(Sheet::Kind::Worksheet, -1, "A");
    return AddDocument(s, std::move(book), "");
}

// The caller must hold its own reference to the document: d is still read after the erase, which
// may have dropped the list's reference. If d was active, the last document in the list takes
// over, not the one used before it. A cut chart that belongs to this document leaves the clipboard
// with it.
void CloseDocument(SprelliState& s, const Document* d) {
    s.documents.erase(std::remove_if(s.documents.begin(), s.documents.end(), [&](auto& x) { return x.get() == d; }), s.documents.end());
    if (s.active.get() == d) s.active = s.documents.empty() ? nullptr : s.documents.back();
    if (s.clipChart && s.clipChart->sheet->GetBook() == d->book.get()) s.clipChart.reset();
}

// Turns backslashes into slashes and makes one spelling of a path, so paths can be compared as
// text. With the current directory /work, "data\x\..\b.spr" becomes "/work/data/b.spr". The ".."
// is resolved in the text alone; symbolic links are not followed.
std::string Absolute(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return fs::absolute(native).lexically_normal().string();
}

// Serves Save, Saveas, SaveCopyAs and Close. It checks the name, turns the charts' stored parts
// into ChartInFile records, writes the file and then updates the document. An untitled document
// has an empty path, so a plain Save on it raises kCannotSave here.
void SaveDocumentAs(SprelliState& s, Document& d, const std::string& path) {
    if (path.empty()) Fail(kCannotSave, "The document has no name to be saved under.");
    const std::string full = Absolute(path);
    // A read-only document may still be saved under another name, which then clears its read-only
    // state below.
    if (d.readOnly && full == d.path) Fail(kReadOnly, "The document '" + d.path + "' is read-only.");
    // Names that differ only in case count as the same document here. Untitled documents have an
    // empty path and cannot match, as the full name is not empty.
    for (auto& other : s.documents)
        if (other.get() != &d && Upper(other->path) == Upper(full))
            Fail(kCannotSave, "Another open document has the name '" + full + "'.");
    std::vector<ChartInFile> charts;
    for (const auto& c : d.charts) {
        // A chart whose sheet no longer belongs to a book has no place in the file.
        if (!c->sheet->GetBook()) continue;
        // The fallback stands in for a key that is absent. A value that was set to empty text is
        // returned as empty.
        auto text = [&](const std::string& key, const std::string& fallback) {
            auto it = c->parts.find(key);
            return it == c->parts.end() ? fallback : ::CStr(it->second);
        };
        // A nonzero number means on, so a flag set from True, which converts to -1, and one set to
        // 1 are saved alike.
        auto flag = [&](const std::string& key, bool fallback) {
            auto it = c->parts.find(key);
            return it == c->parts.end() ? fallback : ::CLng(it->second) != 0;
        };
        ChartInFile f;
        f.sheet = c->sheet->Name();
        f.source = c->source;
        f.categories = text("XAXIS.TICKLABELS.DATALINK.SOURCE", "");
        // The link on the pie titles wins. The legend's link is used when no pie title link was
        // set, and with neither the range stays empty.
        f.seriesNames = text("PIES.TITLES.DATALINK.SOURCE", text("LEGEND.DATALINK.SOURCE", ""));
        f.type = text("TYPE", "$Bar");
        f.is3D = flag("IS3D", false);
        f.horizontal = flag("ISHORIZONTAL", false);
        f.legend = flag("LEGEND.VISIBLE", true);
        // This key is the path a caller walks: Title gives "TITLE", Lines(1) gives
        // "TITLE.LINES(1)", and text gives "TITLE.LINES(1).TEXT". The three steps are joined in
        // PartObj::Child and PartObj::Key, so a change of spelling there must be made here too.
        f.title = text("TITLE.LINES(1).TEXT", "");
        f.left = c->left, f.top = c->top, f.right = c->right, f.bottom = c->bottom;
        // A chart pasted at a cell stands there, whatever the widths of the columns before it.
        f.anchorRow = c->anchorRow, f.anchorColumn = c->anchorColumn;
        // An axis title linked to a cell shows that cell's text.
        auto linkedText = [&](const std::string& key) {
            // The link is an address kept as text, so it can name a sheet that has since gone.
            // Such a link gives an empty title instead of stopping the whole save.
            const std::string link = text(key, "");
            if (link.empty()) return std::string();
            try {
                const Address a = ParseAddress(*d.book, c->sheet, link);
                return ValueText(a.sheet->GetValue(a.area.row1, a.area.col1));
            } catch (const ModelError&) {
                return std::string();
            }
        };
        f.xTitle = linkedText("XAXIS.TITLE.DATALINK.SOURCE");
        f.yTitle = linkedText("YAXIS.TITLE.DATALINK.SOURCE");
        charts.push_back(std::move(f));
    }
    SaveSprelliFile(*d.book, full, charts);
    // Set once the file has been written: if SaveSprelliFile raises, the document keeps its old
    // path, its read-only state and its unsaved mark.
    d.path = full;
    d.readOnly = false;
    d.book->saved = true;
}

// A text file parsed as the application's text options say: tab, comma, or the delimiter of
// the first line; the Windows code page unless told otherwise.
void ParseText(Sheet& sheet, const std::string& path, const std::string& parseWord, const std::string& codepageWord,
               const std::string& userDefined) {
    // With an error code the test returns false instead of throwing, so a missing file, a
    // directory and a path that cannot be examined all end in the same Sprelli error.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) Fail(kCannotOpen, "Sprelli cannot find the file '" + path + "'.");
    TextImportOptions o;
    // The condition is the whole "or": "$Windows" in any case, or an empty word, picks origin 2.
    // Any other word picks 65001, the UTF-8 code page.
    o.origin = Upper(codepageWord) == "$WINDOWS" || codepageWord.empty() ? 2 : 65001;
    const std::string word = Upper(parseWord);
    if (word == "$TAB") o.tab = true;
    else if (word == "$COMMA") o.comma = true;
    else if (word == "$AUTOPARSE" || word.empty()) {
        // Looks at the first line alone. One tab anywhere in it decides for tabs, so "a,b<tab>c"
        // is split at the tab. A line with neither character falls to comma and fills a single
        // column.
        std::ifstream in(path, std::ios::binary);
        std::string first;
        std::getline(in, first);
        (first.find('\t') != std::string::npos ? o.tab : o.comma) = true;
    } else if (word == "$USERDEFINED") {
        // The length is counted in bytes. The check runs before ImportText, so a bad delimiter
        // leaves the sheet as it was.
        if (userDefined.size() != 1) Fail(kBadArgument, "The user-defined delimiter must be one character.");
        o.other = true;
        o.otherChar = userDefined;
    } else {
        Fail(kBadArgument, "The parse option '" + parseWord + "' is not valid.");
    }
    ImportText(sheet, path, o);
}

class RangeObj;
Variant MakeRange(const StatePtr& s, std::shared_ptr<Sheet> sheet, Area area);
Variant MakeSheet(const StatePtr& s, std::shared_ptr<Sheet> sheet);
Variant MakeDocument(const StatePtr& s, DocPtr d);
Variant MakePart(const StatePtr& s, std::shared_ptr<SprelliChart> chart, std::string path);

// Gives null for a plain value and for an object of another class, which lets callers go on to
// read the argument as address text. The pointer is borrowed from the object inside v and must not
// be kept longer than v.
template <class T>
T* As(const Variant& v) {
    if (!v.IsObject()) return nullptr;
    return dynamic_cast<T*>(Object::FromVariant(v).get());
}

// --- formats of a range -------------------------------------------------------------------------

// The number format of Sprelli's named formats: kind, decimals and parentheses round negatives.
struct NumberFormat {
    bool comma = false;
    long decimals = 0;
    bool parenthesized = false;
    // Takes the text apart in the shapes Text builds. For "#,##0.00;(#,##0.00)" the comma and the
    // parentheses are found, and the part before ";" is "#,##0.00": 8 characters with the dot at
    // index 5, so 8 - 5 - 1 = 2 decimals.
    static NumberFormat From(const std::string& f) {
        NumberFormat n;
        if (f == "General") return n;
        n.comma = f.find("#,##") != std::string::npos;
        n.parenthesized = f.find(";(") != std::string::npos;
        const std::string first = f.substr(0, f.find(';'));
        const size_t dot = first.find('.');
        if (dot != std::string::npos) n.decimals = static_cast<long>(first.size() - dot - 1);
        return n;
    }
    // The inverse of From for the formats built here, so a setter can read a format, change one
    // property and write it back. Comma with 2 decimals and parentheses gives
    // "#,##0.00;(#,##0.00)"; with all three at their defaults the result is "General".
    std::string Text() const {
        if (!comma && decimals == 0 && !parenthesized) return "General";
        std::string f = comma ? "#,##0" : "0";
        if (decimals > 0) f += "." + std::string(static_cast<size_t>(decimals), '0');
        return parenthesized ? f + ";(" + f + ")" : f;
    }
};

// Decides which members a FormatObj answers to. BackColor is reached through the BackColor member
// of a Background object, the others from a range.
enum class FormatKind { Font, Background, BackColor, Border };

// One class serves all format objects of a range. They share a single member table, so each member
// states the kind it belongs to, and on an object of another kind raises 438, the automation error
// for a missing member.
class FormatObj final : public ScriptedObject<FormatObj> {
public:
    FormatObj(StatePtr s, std::shared_ptr<Sheet> sheet, Area area, FormatKind kind)
        : ScriptedObject(kind == FormatKind::Font ? "Font" : kind == FormatKind::Border ? "Border" : "Background"),
          s_(std::move(s)), sheet_(std::move(sheet)), area_(area), kind_(kind) {}
    static const MemberTable<FormatObj>& Members();
    // The object can outlive its sheet in the book. The shared pointer keeps the memory valid, and
    // the null book marks the sheet as deleted, so every use goes through this check.
    Sheet& Sh() {
        if (!sheet_->GetBook()) Fail(kBadSheet, "The sheet has been deleted.");
        return *sheet_;
    }
    // Properties are read from the top-left cell, even where the other cells of the range differ.
    const Style& First() { return Sh().GetBook()->StyleAt(Sh().StyleOf(area_.row1, area_.col1)); }
    // Applies f to the styles of the whole range and marks the book unsaved. No recalculation
    // follows, since a style does not change a value.
    template <class F>
    Variant Change(FormatKind kind, F f) {
        if (kind != kind_) Fail(438, "Object doesn't support this property or method");
        Sh().Restyle(area_, f);
        Sh().GetBook()->saved = false;
        return Variant();
    }
    template <class G>
    Variant Read(FormatKind kind, G g) {
        if (kind != kind_) Fail(438, "Object doesn't support this property or method");
        return g(First());
    }
    StatePtr s_;
    std::shared_ptr<Sheet> sheet_;
    Area area_;
    FormatKind kind_;
};

const MemberTable<FormatObj>& FormatObj::Members() {
    using F = FormatObj;
    using K = FormatKind;
    static const MemberTable<F> t{
        M::Prop<F>("Bold", [](F& f, CallArgs&) { return f.Read(K::Font, [](const Style& s) { return Variant(s.bold); }); },
                   [](F& f, CallArgs& a) { const bool v = ::CBool(LetValue(a)); return f.Change(K::Font, [v](Style& s) { s.bold = v; }); }),
        M::Prop<F>("Italic", [](F& f, CallArgs&) { return f.Read(K::Font, [](const Style& s) { return Variant(s.italic); }); },
                   [](F& f, CallArgs& a) { const bool v = ::CBool(LetValue(a)); return f.Change(K::Font, [v](Style& s) { s.italic = v; }); }),
        M::Prop<F>("DoubleUnderline", [](F& f, CallArgs&) { return f.Read(K::Font, [](const Style& s) { return Variant(s.underline == -4119); }); },
                   [](F& f, CallArgs& a) {
                       // Turning the double line on replaces whichever underline the cell had, and
                       // the old one is not remembered: turning it off again ends at -4142, not at
                       // the earlier underline.
                       const bool v = ::CBool(LetValue(a));
                       // Turning the double line off leaves a single underline as it was.
                       return f.Change(K::Font, [v](Style& s) { s.underline = v ? -4119 : (s.underline == -4119 ? -4142 : s.underline); });
                   }),
        M::Prop<F>("Size", [](F& f, CallArgs&) { return f.Read(K::Font, [](const Style& s) { return Variant(s.fontSize > 0 ? s.fontSize : 10.0); }); },
                   [](F& f, CallArgs& a) {
                       const double v = ::CDbl(LetValue(a));
                       // Both ends are allowed. The getter reports 10 for a style whose size is
                       // zero or less, meaning none was set.
                       if (v < 1 || v > 409) Fail(kBadArgument, "The font size is not valid.");
                       return f.Change(K::Font, [v](Style& s) { s.fontSize = v; });
                   }),
        M::Get<F>("BackColor", [](F& f, CallArgs&) {
            if (f.kind_ != K::Background) Fail(438, "Object doesn't support this property or method");
            return Variant(static_cast<IDispatch*>(MakeObject<FormatObj>(f.s_, f.sheet_, f.area_, K::BackColor).get()));
        }),
        M::Prop<F>("ColorName", [](F& f, CallArgs&) { return f.Read(K::BackColor, [](const Style& s) { return Variant(s.backColorName); }); },
                   [](F& f, CallArgs& a) {
                       const std::string name = ::CStr(LetValue(a));
                       // The name is checked against the known colours, but the style keeps the
                       // name as the caller wrote it, and that text is what a later read returns.
                       if (!ColorOfName(name)) Fail(kBadArgument, "Sprelli does not know the colour '" + name + "'.");
                       return f.Change(K::BackColor, [name](Style& s) { s.backColorName = name; });
                   }),
        M::Prop<F>("Style", [](F& f, CallArgs&) { return f.Read(K::Border, [](const Style& s) { return Variant(s.borders[3].lineStyle == 1 ? "$SolidBorder" : "$NoBorder"); }); },
                   [](F& f, CallArgs& a) {
                       const std::string word = Upper(::CStr(LetValue(a)));
                       if (word != "$SOLIDBORDER" && word != "$NOBORDER") Fail(kBadArgument, "The border style is not valid.");
                       // Entry 3 is the border a range offers as BottomBorder. Line style 1 reads
                       // back as "$SolidBorder" and any other value as "$NoBorder", so a different
                       // line style is reported as no border.
                       return f.Change(K::Border, [word](Style& s) { s.borders[3].lineStyle = word == "$SOLIDBORDER" ? 1 : -4142; });
                   }),
    };
    return t;
}

// --- Range ----------------------------------------------------------------------------------------

void Changed(Sheet& sheet) {
    // Every edit of contents ends here, once after all its cells are written, because it computes
    // the whole book again. SetContents stores formulas without a value and relies on this call. A
    // sheet without a book is left alone.
    if (Book* b = sheet.GetBook()) {
        b->saved = false;
        Recalculate(*b);
    }
}

// The area is fixed when the object is made: rows inserted later do not move it. It counts from 1
// like the model, and the start and end members subtract 1 for callers.
class RangeObj final : public ScriptedObject<RangeObj> {
public:
    RangeObj(StatePtr s, std::shared_ptr<Sheet> sheet, Area area) : ScriptedObject("Range"), s_(std::move(s)), sheet_(std::move(sheet)), area_(area) {}
    static const MemberTable<RangeObj>& Members();
    Sheet& Sh() {
        if (!sheet_->GetBook()) Fail(kBadSheet, "The sheet has been deleted.");
        return *sheet_;
    }
    Variant Format(FormatKind kind) {
        // Called for its check alone, so a deleted sheet raises here and not at the first use of
        // the format object.
        Sh();
        return Variant(static_cast<IDispatch*>(MakeObject<FormatObj>(s_, sheet_, area_, kind).get()));
    }
    // Brings the range's document and sheet to the front as well. DocumentOf comes before any
    // assignment, so a range in a closed document raises with the selection unchanged. The
    // top-left cell becomes the active cell, and a selected chart part is forgotten.
    void Select() {
        Sheet& sh = Sh();
        DocPtr d = DocumentOf(*s_, sh.GetBook());
        s_->active = d;
        d->book->active = sheet_;
        sh.selection = {area_};
        sh.activeRow = area_.row1;
        sh.activeColumn = area_.col1;
        s_->selectedPart.clear();
    }
    void Paste();
    void SmartSum();
    void InsertRows();
    StatePtr s_;
    std::shared_ptr<Sheet> sheet_;
    Area area_;
};

// Returns what was entered: the text of a formula, not its result. Otherwise the stored kind
// decides between number, text and logical value. A blank or absent cell gives an empty string,
// not an Empty variant.
Variant ContentsOf(const Sheet& sheet, int r, int c) {
    const Cell* cell = sheet.Find(r, c);
    if (!cell) return Variant(std::string());
    if (cell->Formula()) return Variant(*cell->Formula());
    switch (cell->ValueKind()) {
    case 1: return Variant(cell->Number());
    case 2: case 4: return Variant(std::string(cell->Text()));
    case 3: return Variant(cell->Logical());
    default: return Variant(std::string());
    }
}

// Text that begins with "@" becomes a formula with an empty value, so the caller must call Changed
// afterwards to have it computed. Empty text, Empty and Null clear the cell. Booleans are picked
// out before the last branch because CDbl would store them as numbers; whatever remains must
// convert to a number.
void SetContents(Sheet& sheet, int r, int c, const Variant& v) {
    if (v.IsString()) {
        const std::string text = v.Text();
        if (!text.empty() && text[0] == '@') {
            Cell& cell = sheet.At(r, c);
            cell.SetFormula(text, Value{});
            return;
        }
        if (text.empty()) sheet.Clear(r, c);
        else sheet.SetValue(r, c, text);
        return;
    }
    if (v.IsEmpty() || v.IsNull()) sheet.Clear(r, c);
    else if (v.Type() == VT_BOOL) sheet.SetValue(r, c, ::CBool(v));
    else sheet.SetValue(r, c, ::CDbl(v));
}

// For B2..D4 with the last row and column empty, the first loop writes B4 = @SUM(B2..B3) and C4 =
// @SUM(C2..C3). The second writes D2 = @SUM(B2..C2), D3 = @SUM(B3..C3) and D4 = @SUM(B4..C4). A
// single column such as B2..B5 gets B5 = @SUM(B2..B4). Cells that already hold something are kept.
void RangeObj::SmartSum() {
    Sheet& sh = Sh();
    const Area& a = area_;
    if (a.Rows() < 2 && a.Columns() < 2) Fail(kBadArgument, "SmartSum needs a range of more than one cell.");
    // A stored cell without content counts as empty, so a cell that was merely formatted can still
    // receive a total.
    auto empty = [&](int r, int c) { const Cell* cell = sh.Find(r, c); return !cell || !cell->HasContent(); };
    auto cell = [](int r, int c) { return ColumnName(c) + std::to_string(r); };
    // Column totals along the empty last row, row totals down the empty last column; the corner
    // adds the row totals.
    if (a.Rows() > 1)
        for (int c = a.col1; c <= a.col2 - (a.Columns() > 1 ? 1 : 0); ++c)
            if (empty(a.row2, c)) SetContents(sh, a.row2, c, Variant("@SUM(" + cell(a.row1, c) + ".." + cell(a.row2 - 1, c) + ")"));
    if (a.Columns() > 1)
        for (int r = a.row1; r <= a.row2; ++r)
            if (empty(r, a.col2)) SetContents(sh, r, a.col2, Variant("@SUM(" + cell(r, a.col1) + ".." + cell(r, a.col2 - 1) + ")"));
    Changed(sh);
}

// Inserts as many rows as the range has, above its first row. The formulas are gathered with their
// future positions before the model moves anything, because afterwards the old row numbers no
// longer find them. Inserting 2 rows at row 5 sends a formula from row 6 to row 8, while one in
// row 3 stays but may have its references shifted.
void RangeObj::InsertRows() {
    Sheet& sh = Sh();
    const int at = area_.row1, count = area_.Rows();
    // The model moves the cells; Sprelli's formulas are moved here, in their own notation.
    struct Moved {
        int row, col;
        std::string formula;
    };
    std::vector<Moved> formulas;
    for (int r = 1; r <= sh.StoredRows(); ++r)
        for (int c = 1; c <= sh.StoredColumns(r); ++c)
            if (const Cell* cell = sh.Find(r, c); cell && cell->Formula() && cell->Formula()->rfind("@", 0) == 0)
                formulas.push_back({r >= at ? r + count : r, c, ShiftSprelliRows(*cell->Formula(), sh.Name(), at, count)});
    sh.InsertRows(at, count);
    // Runs after the model's own move, so the shifted text is what remains in the cell, and before
    // Changed, so the recalculation uses the new references.
    for (const Moved& m : formulas) sh.At(m.row, m.col).SetFormulaText(m.formula);
    Changed(sh);
}

// Pastes a cut chart if there is one, otherwise the copied cells. Cells may be pasted many times;
// a chart just once, because the clipboard lets go of it here.
void RangeObj::Paste() {
    Sheet& target = Sh();
    if (s_->clipChart) {
        SprelliChart& chart = *s_->clipChart;
        // Both documents are looked up before the chart is touched. If either is closed, or the
        // chart's sheet was deleted, the error leaves the chart as it was. The source has to be
        // found before chart.sheet is overwritten below.
        DocPtr from = DocumentOf(*s_, chart.sheet->GetBook());
        DocPtr to = DocumentOf(*s_, target.GetBook());
        chart.sheet = sheet_;
        chart.anchorRow = area_.row1;
        chart.anchorColumn = area_.col1;
        if (from != to) {
            from->charts.erase(std::remove(from->charts.begin(), from->charts.end(), s_->clipChart), from->charts.end());
            to->charts.push_back(s_->clipChart);
        } else if (std::find(to->charts.begin(), to->charts.end(), s_->clipChart) == to->charts.end()) {
            to->charts.push_back(s_->clipChart);
        }
        s_->clipChart.reset();
        target.GetBook()->saved = false;
        return;
    }
    if (!s_->clipBook) Fail(kBadArgument, "The clipboard holds nothing to paste.");
    const Sheet& source = *s_->clipBook->SheetAt(0);
    // Walks the full size of the copy, so its blank cells blank the target too. Reading from the
    // copy lets the target overlap the place the cells came from. Formulas arrive with their
    // references unchanged.
    for (int r = 1; r <= s_->clipRows; ++r)
        for (int c = 1; c <= s_->clipColumns; ++c) {
            const Cell* from = source.Find(r, c);
            Cell& cell = target.At(area_.row1 + r - 1, area_.col1 + c - 1);
            cell = from ? *from : Cell();
            // A style number has meaning within one book, so the style itself is looked up in the
            // clipboard's book and entered into the target's. A blank cell brings style 0.
            cell.style = target.GetBook()->Intern(s_->clipBook->StyleAt(from ? from->style : 0));
        }
    Changed(target);
}

// Gives the order as the number kept in sortOrders and handed to the model's sort: 1 for
// ascending, 2 for descending. The word may be in any case.
Variant SortKeyOrder(const std::string& word) {
    const std::string w = Upper(word);
    if (w == "$ASCEND") return Variant(static_cast<std::int32_t>(1));
    if (w == "$DESCEND") return Variant(static_cast<std::int32_t>(2));
    Fail(kBadArgument, "The sort order '" + word + "' is not valid.");
}

const MemberTable<RangeObj>& RangeObj::Members() {
    using R = RangeObj;
    // Built once and shared by all ranges, so the lambdas must take everything they need from the
    // range passed in. In a property the getter comes first and the setter second, with LetValue
    // giving the assigned value.
    static const MemberTable<R> t{
        M::Get<R>("Name", [](R& r, CallArgs&) { return Variant(AddressName(r.Sh(), r.area_)); }),
        M::Get<R>("startcolumn", [](R& r, CallArgs&) { return I(r.area_.col1 - 1); }),
        M::Get<R>("endcolumn", [](R& r, CallArgs&) { return I(r.area_.col2 - 1); }),
        M::Get<R>("startrow", [](R& r, CallArgs&) { return I(r.area_.row1 - 1); }),
        M::Get<R>("endrow", [](R& r, CallArgs&) { return I(r.area_.row2 - 1); }),
        M::Fn<R>("Select", [](R& r, CallArgs&) { r.Select(); return Variant(); }),
        M::Prop<R>("Contents", [](R& r, CallArgs&) { return ContentsOf(r.Sh(), r.area_.row1, r.area_.col1); },
                   [](R& r, CallArgs& a) {
                       // Each cell receives the same value, and formula text is not adjusted from
                       // cell to cell: "@SUM(B1..B2)" assigned to B3..D3 stands unchanged in all
                       // three.
                       for (int row = r.area_.row1; row <= r.area_.row2; ++row)
                           for (int col = r.area_.col1; col <= r.area_.col2; ++col) SetContents(r.Sh(), row, col, LetValue(a));
                       Changed(r.Sh());
                       return Variant();
                   }).Default(),
        M::Fn<R>("RangeCombineText", [](R& r, CallArgs& a) {
            // The file is parsed into a scratch book first, so a file that cannot be read leaves
            // the sheet untouched, and blank fields do not overwrite existing cells. Positions
            // count from the file's first row and column: into a range at B5, the third field of
            // the second line lands in D6. The text may run beyond the range's own area.
            Book scratch("text");
            auto sheet = scratch.AddSheet(Sheet::Kind::Worksheet);
            ParseText(*sheet, Str(a, 0), Str(a, 2, r.s_->parseOption), Str(a, 4, r.s_->textCodepage), r.s_->parseUserDefined);
            if (const auto used = sheet->UsedArea())
                for (int row = 1; row <= used->row2; ++row)
                    for (int col = 1; col <= used->col2; ++col)
                        if (const Cell* cell = sheet->Find(row, col); cell && cell->HasContent())
                            r.Sh().At(r.area_.row1 + row - 1, r.area_.col1 + col - 1).SetValueOf(*cell);
            Changed(r.Sh());
            return Variant(true);
        }, {"FileName", "Filter", "ParseOption", "UserDefined", "Codepage"}),
        M::Fn<R>("FitWidest", [](R& r, CallArgs&) { r.Sh().AutoFit(r.area_.col1, r.area_.col2); return Variant(); }),
        M::Fn<R>("Sort", [](R& r, CallArgs&) {
            Document& d = *DocumentOf(*r.s_, r.Sh().GetBook());
            if (d.sortKeys.empty()) Fail(kBadArgument, "No sort key is defined.");
            std::vector<std::pair<int, int>> keys;
            // A key contributes just the first column of its range, as a column of the sheet, not
            // counted from the sorted area.
            for (size_t i = 0; i < d.sortKeys.size(); ++i) keys.emplace_back(d.sortKeys[i].second.col1, d.sortOrders[i]);
            Area area = r.area_;
            // With a depth of 1 the range of rows 3 to 10 is sorted from row 4. If the heading
            // takes up the whole range, the test below skips the sort.
            if (d.headerInSort) area.row1 += static_cast<int>(d.headerDepth);
            if (area.row1 <= area.row2) r.Sh().Sort(area, keys, false);
            Changed(r.Sh());
            return Variant();
        }),
        M::Fn<R>("InsertRows", [](R& r, CallArgs& a) {
            if (Upper(Str(a, 0, "$Full")) != "$FULL") Fail(kBadArgument, "Only whole rows can be inserted.");
            r.InsertRows();
            return Variant();
        }),
        M::Fn<R>("DemoteRow", [](R& r, CallArgs&) {
            // Each call moves the rows one outline level deeper. Level 7 is the deepest, and rows
            // already there stay without an error.
            for (int row = r.area_.row1; row <= r.area_.row2; ++row) {
                RowInfo& info = r.Sh().Row(row);
                if (info.outlineLevel < 7) ++info.outlineLevel;
            }
            r.Sh().GetBook()->saved = false;
            return Variant();
        }),
        M::Fn<R>("SmartSum", [](R& r, CallArgs&) { r.SmartSum(); return Variant(); }),
        M::Fn<R>("Paste", [](R& r, CallArgs&) { r.Paste(); return Variant(); }),
        M::Fn<R>("CopyToClipboard", [](R& r, CallArgs&) {
            const Sheet& from = r.Sh();
            // The copy lives in a book of its own, with its cells moved to start at row 1, column
            // 1. The cell assignment also brings the source book's style number, which is why the
            // style is entered into the new book and replaced straight after.
            auto clip = std::make_shared<Book>("clipboard");
            Sheet& to = *clip->AddSheet(Sheet::Kind::Worksheet);
            for (int row = r.area_.row1; row <= r.area_.row2; ++row)
                for (int col = r.area_.col1; col <= r.area_.col2; ++col)
                    if (const Cell* cell = from.Find(row, col)) {
                        Cell& copy = to.At(row - r.area_.row1 + 1, col - r.area_.col1 + 1);
                        copy = *cell;
                        copy.style = clip->Intern(from.GetBook()->StyleAt(cell->style));
                    }
            r.s_->clipBook = std::move(clip);
            r.s_->clipRows = r.area_.Rows();
            r.s_->clipColumns = r.area_.Columns();
            r.s_->clipChart.reset();
            return Variant();
        }),
        M::Get<R>("Font", [](R& r, CallArgs&) { return r.Format(FormatKind::Font); }),
        M::Get<R>("Background", [](R& r, CallArgs&) { return r.Format(FormatKind::Background); }),
        M::Get<R>("BottomBorder", [](R& r, CallArgs&) { return r.Format(FormatKind::Border); }),
        M::Prop<R>("TextHorizontalAlign", [](R& r, CallArgs&) {
            const int a = r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.area_.row1, r.area_.col1)).horizontalAlignment;
            return Variant(a == -4131 ? "$AlignLeft" : a == -4152 ? "$AlignRight" : a == -4108 ? "$AlignCenter" : "$AlignGeneral");
        }, [](R& r, CallArgs& a) {
            const std::string w = Upper(::CStr(LetValue(a)));
            // Zero serves as the mark for an unknown word, since none of the valid alignments is
            // 0.
            const int align = w == "$ALIGNLEFT" ? -4131 : w == "$ALIGNRIGHT" ? -4152 : w == "$ALIGNCENTER" ? -4108 : w == "$ALIGNGENERAL" ? 1 : 0;
            if (!align) Fail(kBadArgument, "The alignment '" + ::CStr(LetValue(a)) + "' is not valid.");
            r.Sh().Restyle(r.area_, [align](Style& s) { s.horizontalAlignment = align; });
            return Variant();
        }),
        M::Prop<R>("FormatName", [](R& r, CallArgs&) {
            const NumberFormat n = NumberFormat::From(r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.area_.row1, r.area_.col1)).numberFormat);
            // Any format without the thousands separator is reported as "General", including one
            // with decimals such as "0.00".
            return Variant(n.comma ? "Comma" : "General");
        }, [](R& r, CallArgs& a) {
            const std::string w = Upper(::CStr(LetValue(a)));
            if (w != "COMMA" && w != "GENERAL") Fail(kBadArgument, "The format '" + ::CStr(LetValue(a)) + "' is not valid.");
            r.Sh().Restyle(r.area_, [w](Style& s) {
                // Changes the separator and keeps the rest: "0.00" set to Comma becomes
                // "#,##0.00", and setting General turns that back into "0.00", not into the plain
                // "General" format.
                NumberFormat n = NumberFormat::From(s.numberFormat);
                n.comma = w == "COMMA";
                s.numberFormat = n.Text();
            });
            return Variant();
        }),
        M::Prop<R>("FormatDecimals", [](R& r, CallArgs&) {
            return I(NumberFormat::From(r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.area_.row1, r.area_.col1)).numberFormat).decimals);
        }, [](R& r, CallArgs& a) {
            const long v = ::CLng(LetValue(a));
            // Zero is allowed: it turns "0.00" back into "General" and "#,##0.00" into "#,##0".
            if (v < 0 || v > 15) Fail(kBadArgument, "The number of decimals is not valid.");
            r.Sh().Restyle(r.area_, [v](Style& s) {
                NumberFormat n = NumberFormat::From(s.numberFormat);
                n.decimals = v;
                s.numberFormat = n.Text();
            });
            return Variant();
        }),
        M::Prop<R>("IsParenthesized", [](R& r, CallArgs&) {
            return Variant(NumberFormat::From(r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.area_.row1, r.area_.col1)).numberFormat).parenthesized);
        }, [](R& r, CallArgs& a) {
            const bool v = ::CBool(LetValue(a));
            r.Sh().Restyle(r.area_, [v](Style& s) {
                // Adds or drops the section for negative numbers and keeps separator and decimals:
                // "#,##0" becomes "#,##0;(#,##0)". A plain "General" becomes "0;(0)".
                NumberFormat n = NumberFormat::From(s.numberFormat);
                n.parenthesized = v;
                s.numberFormat = n.Text();
            });
            return Variant();
        }),
    };
    return t;
}

// Makes a new object on each call, so two requests for the same cells give two objects over the
// same sheet. This relies on the Variant taking its own reference, because the pointer returned by
// MakeObject goes at the end of the statement.
Variant MakeRange(const StatePtr& s, std::shared_ptr<Sheet> sheet, Area area) {
    return Variant(static_cast<IDispatch*>(MakeObject<RangeObj>(s, std::move(sheet), area).get()));
}

// Gives the first area when several are selected, and a default Area on a sheet whose selection is
// empty.
Variant SelectionOf(const StatePtr& s, Document& d) {
    auto sheet = CurrentSheet(d);
    return MakeRange(s, sheet, sheet->selection.empty() ? Area{} : sheet->selection.front());
}

// The range is a snapshot of the active cell: moving the cell pointer afterwards does not move it.
Variant ActiveCellOf(const StatePtr& s, const std::shared_ptr<Sheet>& sheet) {
    return MakeRange(s, sheet, Area{sheet->activeRow, sheet->activeColumn, sheet->activeRow, sheet->activeColumn});
}

// --- Chart parts ----------------------------------------------------------------------------------

// A chart or one of its parts, named by its path from the chart ("YAXIS.TITLE"); every part keeps
// the values set on it.
class PartObj final : public ScriptedObject<PartObj> {
public:
    PartObj(StatePtr s, std::shared_ptr<SprelliChart> chart, std::string path)
        : ScriptedObject("Chart"), s_(std::move(s)), chart_(std::move(chart)), path_(std::move(path)) {}
    static const MemberTable<PartObj>& Members();
    // Upper-casing makes the key independent of how the caller spelled the member. On the chart
    // itself the path is empty and the key is just the leaf, such as "TYPE".
    std::string Key(const std::string& leaf) const { return path_.empty() ? Upper(leaf) : path_ + "." + Upper(leaf); }
    // Extends the path by one step and returns a part for it, without checking that such a part
    // makes sense there. From "YAXIS", Title gives "YAXIS.TITLE"; from the chart, Series(2) gives
    // "SERIES(2)". The index is part of the key, so Lines and Lines(1) hold separate values.
    Variant Child(const std::string& name, CallArgs& a) {
        std::string child = Key(name);
        if (a.Count() > 0 && !a.IsMissing(0)) child += "(" + std::to_string(::CLng(a[0])) + ")";
        return MakePart(s_, chart_, child);
    }
    Variant Read(const std::string& leaf, Variant fallback) {
        auto it = chart_->parts.find(Key(leaf));
        return it == chart_->parts.end() ? fallback : it->second;
    }
    // The value is kept even when the chart's sheet has been removed; there is then no book to
    // mark as unsaved.
    Variant Write(const std::string& leaf, Variant value) {
        chart_->parts[Key(leaf)] = std::move(value);
        if (Book* b = chart_->sheet->GetBook()) b->saved = false;
        return Variant();
    }
    StatePtr s_;
    std::shared_ptr<SprelliChart> chart_;
    std::string path_;
};

bool KnownChartType(const std::string& word) {
    for (const char* t : {"$AREA", "$BAR", "$LINE", "$PIE", "$MULTIPLEPIE"})
        if (Upper(word) == t) return true;
    return false;
}

const MemberTable<PartObj>& PartObj::Members() {
    using P = PartObj;
    // Makes the entry for one navigation member. The lambda keeps the bare pointer to the name for
    // as long as the table lives, so the name has to be a string literal.
    auto part = [](const char* name) {
        return M::Get<P>(name, [name](P& p, CallArgs& a) { return p.Child(name, a); });
    };
    // Makes an on/off property kept as a whole number. It reads as 0 until it is set, and
    // afterwards returns the number stored, so True reads back as -1.
    auto flag = [](const char* name) {
        return M::Prop<P>(name, [name](P& p, CallArgs&) { return p.Read(name, I(0)); },
                          [name](P& p, CallArgs& a) { return p.Write(name, I(::CLng(LetValue(a)))); });
    };
    static const MemberTable<P> t{
        part("Title"), part("YAxis"), part("XAxis"), part("TickLabels"), part("Legend"), part("Pies"), part("Titles"),
        part("DataLink"), part("Font"), part("Background"), part("BackColor"), part("Lines"), part("Series"),
        flag("Is3D"), flag("IsDepthEffect"), flag("IsHorizontal"), flag("Visible"), flag("Bold"), flag("Italic"),
        M::Prop<P>("Size", [](P& p, CallArgs&) { return p.Read("Size", I(10)); }, [](P& p, CallArgs& a) {
            const long v = ::CLng(LetValue(a));
            if (v < 1 || v > 409) Fail(kBadArgument, "The font size is not valid.");
            return p.Write("Size", I(v));
        }),
        M::Prop<P>("Type", [](P& p, CallArgs&) { return p.Read("Type", Variant("$Bar")); }, [](P& p, CallArgs& a) {
            const std::string w = ::CStr(LetValue(a));
            // The check ignores case, but the word is stored as the caller wrote it.
            if (!KnownChartType(w)) Fail(kBadArgument, "The chart type '" + w + "' is not valid.");
            return p.Write("Type", Variant(w));
        }),
        M::Prop<P>("Source", [](P& p, CallArgs&) { return p.Read("Source", Variant(std::string())); }, [](P& p, CallArgs& a) {
            const std::string address = ::CStr(LetValue(a));
            Book* book = p.chart_->sheet->GetBook();
            if (!book) Fail(kBadSheet, "The sheet has been deleted.");
            // An address without a sheet is read on the chart's own sheet and stored with the
            // sheet name: "B3..B7" on sheet A is kept as "A:B3..B7". The stored text then no
            // longer depends on which sheet it is read from.
            const Address at = ParseAddress(*book, p.chart_->sheet, address);
            return p.Write("Source", Variant(AddressName(*at.sheet, at.area)));
        }),
        M::Prop<P>("ColorName", [](P& p, CallArgs&) { return p.Read("ColorName", Variant(std::string())); }, [](P& p, CallArgs& a) {
            const std::string name = ::CStr(LetValue(a));
            if (!ColorOfName(name)) Fail(kBadArgument, "Sprelli does not know the colour '" + name + "'.");
            return p.Write("ColorName", Variant(name));
        }),
        M::Prop<P>("EdgeLineWidth", [](P& p, CallArgs&) { return p.Read("EdgeLineWidth", Variant("$Thin")); }, [](P& p, CallArgs& a) {
            const std::string w = Upper(::CStr(LetValue(a)));
            if (w != "$THIN" && w != "$MODERATELYTHIN" && w != "$MEDIUM" && w != "$THICK") Fail(kBadArgument, "The line width is not valid.");
            return p.Write("EdgeLineWidth", Variant(::CStr(LetValue(a))));
        }),
        M::Prop<P>("text", [](P& p, CallArgs&) { return p.Read("text", Variant(std::string())); },
                   [](P& p, CallArgs& a) { return p.Write("text", Variant(::CStr(LetValue(a)))); }),
        M::Fn<P>("Select", [](P& p, CallArgs&) { p.s_->selectedPart = p.path_.empty() ? "CHART" : p.path_; return Variant(); }),
        M::Fn<P>("cut", [](P& p, CallArgs&) {
            // The path is empty for the chart itself; its parts cannot be cut. The chart stays in
            // its document until it is pasted, so a cut without a paste loses nothing.
            if (!p.path_.empty()) Fail(438, "Object doesn't support this property or method");
            p.s_->clipChart = p.chart_;
            p.s_->clipBook.reset();
            return Variant();
        }),
        M::Get<P>("Name", [](P& p, CallArgs&) { return Variant(p.path_.empty() ? std::string("Chart") : p.path_); }),
    };
    return t;
}

Variant MakePart(const StatePtr& s, std::shared_ptr<SprelliChart> chart, std::string path) {
    return Variant(static_cast<IDispatch*>(MakeObject<PartObj>(s, std::move(chart), std::move(path)).get()));
}

// --- Sheets ---------------------------------------------------------------------------------------

class SheetObj final : public ScriptedObject<SheetObj> {
public:
    SheetObj(StatePtr s, std::shared_ptr<Sheet> sheet) : ScriptedObject("Sheet"), s_(std::move(s)), sheet_(std::move(sheet)) {}
    static const MemberTable<SheetObj>& Members();
    // Members that read or change the sheet go through here. Some members call it for the check
    // alone, before they hand the sheet pointer on.
    Sheet& Sh() {
        if (!sheet_->GetBook()) Fail(kBadSheet, "The sheet has been deleted.");
        return *sheet_;
    }
    StatePtr s_;
    std::shared_ptr<Sheet> sheet_;
};

// The cut comes before the checks, so the error text shows the shortened name. "Quarterly report"
// has 16 characters and becomes "Quarterly repor". The refused characters are those of addresses
// and formulas, as in "A:B3..D7" and "@SUM".
void RenameSheet(Sheet& sheet, std::string name) {
    // Sprelli keeps the first 15 characters of a longer name without a word.
    if (name.size() > kMaxSheetName) name.resize(kMaxSheetName);
    if (name.empty() || name.find_first_of(":.@$") != std::string::npos)
        Fail(kBadSheet, "The sheet name '" + name + "' is not valid.");
    // The model's error is replaced so the caller gets Sprelli's own number and text for a name
    // the model refuses.
    try {
        sheet.Rename(name);
    } catch (const ModelError&) {
        Fail(kBadSheet, "The sheet name '" + name + "' is not valid or is in use.");
    }
}

// Steps a local position and stores it at the end, so an unknown direction raises with the pointer
// where it was. A count below 1 is taken as 1, which also means the word is checked at least once.
// At the sheet's edges a step has no effect: $Left in column 1 stays there. The End moves repeat
// from the cell just reached.
void Move(Sheet& sheet, const std::string& word, long count) {
    const std::string w = Upper(word);
    int r = sheet.activeRow, c = sheet.activeColumn;
    for (long i = 0; i < std::max(count, 1L); ++i) {
        if (w == "$RIGHT") c = std::min(c + 1, kMaxColumns);
        else if (w == "$LEFT") c = std::max(c - 1, 1);
        else if (w == "$DOWN") r = std::min(r + 1, kMaxRows);
        else if (w == "$UP") r = std::max(r - 1, 1);
        else if (w == "$ENDRIGHT") c = sheet.End(r, c, -4161).second;
        else if (w == "$ENDDOWN") r = sheet.End(r, c, -4121).first;
        else Fail(kBadArgument, "The direction '" + word + "' is not valid.");
    }
    sheet.activeRow = r;
    sheet.activeColumn = c;
    sheet.selection = {Area{r, c, r, c}};
}

// Takes four edges and the range to chart, either as a range object or as address text. The chart
// stands on the sheet of that range, which may not be the sheet the call was made on. It is added
// last, so its index is the chart count minus one. The caller has already checked that the sheet
// has a book.
Variant NewChart(const StatePtr& s, const std::shared_ptr<Sheet>& sheet, CallArgs& a) {
    auto chart = std::make_shared<SprelliChart>();
    chart->sheet = sheet;
    chart->left = Lng(a, 0), chart->top = Lng(a, 1), chart->right = Lng(a, 2), chart->bottom = Lng(a, 3);
    if (a.Count() < 5 || a.IsMissing(4)) Fail(kBadArgument, "NewChart needs the range to chart.");
    if (RangeObj* r = As<RangeObj>(a[4])) {
        chart->sheet = r->sheet_;
        chart->source = r->area_;
    } else {
        const Address at = ParseAddress(*sheet->GetBook(), sheet, ::CStr(a[4]));
        chart->sheet = at.sheet;
        chart->source = at.area;
    }
    DocPtr d = DocumentOf(*s, sheet->GetBook());
    d->charts.push_back(chart);
    d->book->saved = false;
    return MakePart(s, chart, "");
}

const MemberTable<SheetObj>& SheetObj::Members() {
    using S = SheetObj;
    static const MemberTable<S> t{
        M::Get<S>("Name", [](S& s, CallArgs&) { return Variant(s.Sh().Name()); }).Default(),
        M::Prop<S>("SheetName", [](S& s, CallArgs&) { return Variant(s.Sh().Name()); },
                   [](S& s, CallArgs& a) { RenameSheet(s.Sh(), ::CStr(LetValue(a))); return Variant(); }),
        M::Fn<S>("Select", [](S& s, CallArgs&) {
            // Looked up before either assignment, so a sheet of a closed document raises and the
            // active document stays as it was.
            DocPtr d = DocumentOf(*s.s_, s.Sh().GetBook());
            d->book->active = s.sheet_;
            s.s_->active = d;
            return Variant();
        }),
        M::Fn<S>("DeleteSheet", [](S& s, CallArgs&) {
            Book* book = s.Sh().GetBook();
            if (book->Count() == 1) Fail(kBadSheet, "A document keeps at least one sheet.");
            DocPtr d = DocumentOf(*s.s_, book);
            // The index has to be taken before the removal, as the sheet has no place in the book
            // afterwards.
            const int at = book->IndexOf(s.sheet_.get());
            d->charts.erase(std::remove_if(d->charts.begin(), d->charts.end(), [&](auto& c) { return c->sheet == s.sheet_; }), d->charts.end());
            book->RemoveSheet(s.sheet_.get());
            // The next sheet moves into the freed index and becomes active. Deleting active B from
            // A, B, C gives index 1, now C; deleting active C gives min(2, 1) = 1, which is B.
            // Deleting a sheet that is not active leaves the active one alone.
            if (!book->active || book->active == s.sheet_) book->active = book->SheetAt(std::max(0, std::min(at, book->Count() - 1)));
            book->saved = false;
            return Variant();
        }),
        M::Fn<S>("MoveCellPointer", [](S& s, CallArgs& a) { Move(s.Sh(), Str(a, 0), Lng(a, 1, 1)); return Variant(); }),
        M::Get<S>("activecell", [](S& s, CallArgs&) { s.Sh(); return ActiveCellOf(s.s_, s.sheet_); }),
        M::Fn<S>("NewChart", [](S& s, CallArgs& a) { s.Sh(); return NewChart(s.s_, s.sheet_, a); }),
        M::Fn<S>("OutlineRowsToLevel", [](S& s, CallArgs& a) {
            const long level = Lng(a, 0);
            if (level < 0 || level > 7) Fail(kBadArgument, "The outline level is not valid.");
            // Sprelli counts outline levels from 0 and the model from 1: level 0 is passed as 1
            // and level 7 as 8.
            s.Sh().ShowLevels(static_cast<int>(level) + 1);
            return Variant();
        }),
    };
    return t;
}

Variant MakeSheet(const StatePtr& s, std::shared_ptr<Sheet> sheet) {
    return Variant(static_cast<IDispatch*>(MakeObject<SheetObj>(s, std::move(sheet)).get()));
}

// Reads the book on each call, so the count and the indexes follow sheets being added or deleted
// while a caller holds the collection.
class SheetsObj final : public ScriptedObject<SheetsObj> {
public:
    SheetsObj(StatePtr s, DocPtr d) : ScriptedObject("Sheets"), s_(std::move(s)), d_(std::move(d)) {}
    static const MemberTable<SheetsObj>& Members() {
        using L = SheetsObj;
        static const MemberTable<L> t{
            M::Get<L>("Count", [](L& l, CallArgs&) { return I(l.d_->book->Count()); }),
            M::Get<L>("Item", [](L& l, CallArgs& a) {
                // Text selects by sheet name, even if it looks like a number; other values are an
                // index from 0. A missing argument becomes -1 and raises.
                if (a.Count() > 0 && a[0].IsString()) {
                    if (auto sheet = l.d_->book->FindSheet(a[0].Text())) return MakeSheet(l.s_, sheet);
                    Fail(kBadSheet, "There is no sheet named '" + a[0].Text() + "'.");
                }
                const long i = Lng(a, 0, -1);
                if (i < 0 || i >= l.d_->book->Count()) Fail(kBadSheet, "There is no sheet " + std::to_string(i) + ".");
                return MakeSheet(l.s_, l.d_->book->SheetAt(static_cast<int>(i)));
            }).Default(),
        };
        return t;
    }
    StatePtr s_;
    DocPtr d_;
};

class ChartsObj final : public ScriptedObject<ChartsObj> {
public:
    ChartsObj(StatePtr s, DocPtr d) : ScriptedObject("Charts"), s_(std::move(s)), d_(std::move(d)) {}
    static const MemberTable<ChartsObj>& Members() {
        using L = ChartsObj;
        static const MemberTable<L> t{
            M::Get<L>("Count", [](L& l, CallArgs&) { return I(static_cast<long>(l.d_->charts.size())); }),
            M::Get<L>("Item", [](L& l, CallArgs& a) {
                // Indexes follow the order in the document's list, so deleting a sheet with
                // charts, or pasting a chart into another document, renumbers those after it.
                const long i = Lng(a, 0, -1);
                if (i < 0 || i >= static_cast<long>(l.d_->charts.size())) Fail(kBadArgument, "There is no chart " + std::to_string(i) + ".");
                return MakePart(l.s_, l.d_->charts[size_t(i)], "");
            }).Default(),
        };
        return t;
    }
    StatePtr s_;
    DocPtr d_;
};

// --- Document -------------------------------------------------------------------------------------

class DocumentObj final : public ScriptedObject<DocumentObj> {
public:
    DocumentObj(StatePtr s, DocPtr d) : ScriptedObject("Document"), s_(std::move(s)), d_(std::move(d)) {}
    static const MemberTable<DocumentObj>& Members();
    // The object's own pointer keeps a closed document in memory, so the pointer alone proves
    // nothing; the list of open documents is searched each time. Quit empties that list, so
    // documents held past it raise here too.
    Document& D() {
        if (std::find(s_->documents.begin(), s_->documents.end(), d_) == s_->documents.end())
            Fail(kNoDocument, "The document has been closed.");
        return *d_;
    }
    StatePtr s_;
    DocPtr d_;
};

// Lets a caller write either Sheets.Item(0) or Sheets(0): without an argument the collection
// itself is returned, with one its Item member is called, so both forms share the same checks and
// errors.
Variant Collection(const StatePtr& s, const DocPtr& d, bool charts, CallArgs& a) {
    Variant all = charts ? Variant(static_cast<IDispatch*>(MakeObject<ChartsObj>(s, d).get()))
                         : Variant(static_cast<IDispatch*>(MakeObject<SheetsObj>(s, d).get()));
    if (a.Count() == 0 || a.IsMissing(0)) return all;
    return Object::FromVariant(all).Get("Item", a[0]);
}

const MemberTable<DocumentObj>& DocumentObj::Members() {
    using D = DocumentObj;
    static const MemberTable<D> t{
        M::Get<D>("Name", [](D& d, CallArgs&) { return Variant(d.D().Name()); }).Default(),
        M::Fn<D>("Activate", [](D& d, CallArgs&) { d.D(); d.s_->active = d.d_; return Variant(); }),
        M::Get<D>("ReadOnly", [](D& d, CallArgs&) { return Variant(d.D().readOnly); }),
        M::Fn<D>("Saveas", [](D& d, CallArgs& a) { SaveDocumentAs(*d.s_, d.D(), Str(a, 0)); return Variant(); }, {"FileName"}),
        M::Fn<D>("Save", [](D& d, CallArgs&) { SaveDocumentAs(*d.s_, d.D(), d.D().path); return Variant(); }),
        // A copy in a file of its own: the document keeps its name (and its read-only state).
        M::Fn<D>("SaveCopyAs", [](D& d, CallArgs& a) {
            Document& doc = d.D();
            // SaveDocumentAs gives the document the new path and clears its read-only and unsaved
            // marks, so the three are noted here and put back after. If the save raises, it has
            // not changed them and nothing needs restoring.
            const std::string own = doc.path;
            const bool readOnly = doc.readOnly, saved = doc.book->saved;
            SaveDocumentAs(*d.s_, doc, Str(a, 0));
            doc.path = own;
            doc.readOnly = readOnly;
            doc.book->saved = saved;
            return Variant();
        }, {"FileName"}),
        M::Fn<D>("Close", [](D& d, CallArgs& a) {
            Document& doc = d.D();
            // Saving comes first, so a failed save raises and leaves the document open. The
            // reference to doc stays valid through CloseDocument because this object still holds
            // the document.
            if (Bool(a, 0)) SaveDocumentAs(*d.s_, doc, doc.path);
            CloseDocument(*d.s_, &doc);
            return Variant();
        }, {"SaveChanges"}),
        M::Get<D>("SheetCount", [](D& d, CallArgs&) { return I(d.D().book->Count()); }),
        M::Get<D>("Sheets", [](D& d, CallArgs& a) { d.D(); return Collection(d.s_, d.d_, false, a); }),
        M::Get<D>("Charts", [](D& d, CallArgs& a) { d.D(); return Collection(d.s_, d.d_, true, a); }),
        M::Fn<D>("NewSheet", [](D& d, CallArgs& a) {
            Document& doc = d.D();
            const std::string where = Upper(Str(a, 0, "$After"));
            if (where != "$BEFORE" && where != "$AFTER") Fail(kBadArgument, "The position '" + Str(a, 0) + "' is not valid.");
            const long count = Lng(a, 1, 1);
            if (count < 1 || count > 256) Fail(kBadArgument, "The number of sheets is not valid.");
            // With sheets A and B, A active, $After and a count of 2, at starts at 1: "C" is
            // inserted there, then "D" at 2, giving A, C, D, B. A position at or past the end is
            // passed as -1 to append. Each name is picked after the previous sheet is in the book,
            // so the names differ. The last one added becomes active.
            int at = doc.book->IndexOf(CurrentSheet(doc).get()) + (where == "$AFTER" ? 1 : 0);
            std::shared_ptr<Sheet> added;
            for (long i = 0; i < count; ++i, ++at)
                added = doc.book->AddSheet(Sheet::Kind::Worksheet, at >= doc.book->Count() ? -1 : at, NextSheetName(*doc.book));
            doc.book->active = added;
            doc.book->saved = false;
            return MakeSheet(d.s_, added);
        }, {"Position", "Count", "Select"}),
        M::Get<D>("Ranges", [](D& d, CallArgs& a) {
            Document& doc = d.D();
            const Address at = ParseAddress(*doc.book, CurrentSheet(doc), Str(a, 0));
            return MakeRange(d.s_, at.sheet, at.area);
        }),
        M::Get<D>("Selection", [](D& d, CallArgs&) { return SelectionOf(d.s_, d.D()); }),
        M::Get<D>("currentsheet", [](D& d, CallArgs&) { return MakeSheet(d.s_, CurrentSheet(d.D())); }),
        M::Fn<D>("SortResetKeys", [](D& d, CallArgs&) { d.D().sortKeys.clear(); d.D().sortOrders.clear(); return Variant(); }),
        M::Prop<D>("RangeHeaderInSort", [](D& d, CallArgs&) { return Variant(d.D().headerInSort); },
                   [](D& d, CallArgs& a) { d.D().headerInSort = ::CBool(LetValue(a)); return Variant(); }),
        M::Prop<D>("RangeSortHeaderDepth", [](D& d, CallArgs&) { return I(d.D().headerDepth); }, [](D& d, CallArgs& a) {
            const long v = ::CLng(LetValue(a));
            if (v < 0 || v > 16) Fail(kBadArgument, "The heading depth is not valid.");
            d.D().headerDepth = v;
            return Variant();
        }),
        M::Fn<D>("RangeSortDefineKey", [](D& d, CallArgs& a) {
            // Adds sort key 0, 1 or 2, or replaces it if that number is already defined. All
            // arguments are checked before the stored keys change, so a bad range or order leaves
            // them as they were.
            Document& doc = d.D();
            const long n = Lng(a, 0, -1);
            if (n < 0 || n > 2) Fail(kBadArgument, "The sort key number is not valid.");
            Area key;
            // The first else belongs to the inner test and the last to the outer one: a range
            // object is used directly, any other value is read as an address, and a missing
            // argument raises. Adding a statement without braces would change this pairing.
            if (a.Count() > 1 && !a.IsMissing(1))
                if (RangeObj* r = As<RangeObj>(a[1])) key = r->area_;
                else key = ParseAddress(*doc.book, CurrentSheet(doc), ::CStr(a[1])).area;
            else Fail(kBadArgument, "The sort key needs a range.");
            const int order = static_cast<int>(::CLng(SortKeyOrder(Str(a, 2, "$Ascend"))));
            for (size_t i = 0; i < doc.sortKeys.size(); ++i)
                if (doc.sortKeys[i].first == n) {
                    doc.sortKeys[i].second = key;
                    doc.sortOrders[i] = order;
                    return Variant();
                }
            doc.sortKeys.emplace_back(n, key);
            doc.sortOrders.push_back(order);
            // Keys apply in their numbers' order.
            std::vector<size_t> idx(doc.sortKeys.size());
            for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
            // Sorts positions instead of the keys so that both parallel vectors can be rearranged
            // alike. If key 2 was defined before key 0, the positions become 1, 0 and the keys 0,
            // 2. The numbers are unique, so ties cannot occur.
            std::sort(idx.begin(), idx.end(), [&](size_t x, size_t y) { return doc.sortKeys[x].first < doc.sortKeys[y].first; });
            std::vector<std::pair<long, Area>> keys;
            std::vector<int> orders;
            for (size_t i : idx) keys.push_back(doc.sortKeys[i]), orders.push_back(doc.sortOrders[i]);
            doc.sortKeys = std::move(keys);
            doc.sortOrders = std::move(orders);
            return Variant();
        }, {"Key", "Range", "Order"}),
    };
    return t;
}

Variant MakeDocument(const StatePtr& s, DocPtr d) {
    return Variant(static_cast<IDispatch*>(MakeObject<DocumentObj>(s, std::move(d)).get()));
}

// Indexes follow the order in which documents were added, and closing one renumbers those after
// it.
class DocumentsObj final : public ScriptedObject<DocumentsObj> {
public:
    explicit DocumentsObj(StatePtr s) : ScriptedObject("Documents"), s_(std::move(s)) {}
    static const MemberTable<DocumentsObj>& Members() {
        using L = DocumentsObj;
        static const MemberTable<L> t{
            M::Get<L>("Count", [](L& l, CallArgs&) { return I(static_cast<long>(l.s_->documents.size())); }),
            M::Get<L>("Item", [](L& l, CallArgs& a) {
                const long i = Lng(a, 0, -1);
                if (i < 0 || i >= static_cast<long>(l.s_->documents.size())) Fail(kNoDocument, "There is no document " + std::to_string(i) + ".");
                return MakeDocument(l.s_, l.s_->documents[size_t(i)]);
            }).Default(),
        };
        return t;
    }
    StatePtr s_;
};

class DocWindowObj final : public ScriptedObject<DocWindowObj> {
public:
    explicit DocWindowObj(StatePtr s) : ScriptedObject("DocWindow"), s_(std::move(s)) {}
    static const MemberTable<DocWindowObj>& Members() {
        using W = DocWindowObj;
        static const MemberTable<W> t{
            M::Prop<W>("Visible", [](W& w, CallArgs&) { return Variant(w.s_->docWindowVisible); }, [](W& w, CallArgs& a) {
                // Called for its error alone: the window cannot be shown or hidden while no
                // document is open.
                Active(*w.s_);
                w.s_->docWindowVisible = ::CBool(LetValue(a));
                // The view appears when both this flag and the application's are on. The flag is
                // remembered, so turning it on while Sprelli is hidden takes effect once the
                // application becomes visible; its Visible member applies the same rule.
                if (w.s_->docView) vyk::windows::SetVisible(w.s_->docView, w.s_->docWindowVisible && w.s_->visible);
                return Variant();
            }),
        };
        return t;
    }
    StatePtr s_;
};

// --- Application and the workbook object ----------------------------------------------------------

void QuitSprelli(SprelliState& s) {
    s.quit = true;
    // Open documents are dropped without saving and without a question, so callers must save
    // first.
    s.documents.clear();
    s.active.reset();
    s.clipBook.reset();
    s.clipChart.reset();
    // The handle is set to null as it is destroyed, so the Visible members and the workbook's
    // destructor, which test it, do not use or destroy it again.
    if (s.docView) vyk::windows::DestroyHandle(std::exchange(s.docView, nullptr));
    if (s.popup) vyk::windows::DestroyHandle(std::exchange(s.popup, nullptr));
    if (s.program) s.program->End();
}

// Reads the file as text when the filter begins with "Text" in any case, using the application's
// text options, and as a Sprelli file otherwise. The book is complete before AddDocument runs, so
// a file that cannot be read leaves the list and the active document unchanged.
DocPtr OpenDocument(SprelliState& s, CallArgs& a) {
    const std::string path = Str(a, 0);
    if (path.empty()) Fail(kCannotOpen, "Sprelli needs the name of the file to open.");
    const std::string full = Absolute(path);
    const std::string filter = Str(a, 2);
    std::shared_ptr<Book> book;
    if (Upper(filter).rfind("TEXT", 0) == 0) {
        book = std::make_shared<Book>(fs::path(full).filename().string());
        auto sheet = book->AddSheet(Sheet::Kind::Worksheet, -1, "A");
        ParseText(*sheet, full, s.parseOption, s.textCodepage, s.parseUserDefined);
        book->SetPath(full);
        Recalculate(*book);
    } else {
        book = LoadSprelliFile(full);
    }
    // Loading and computing are not the user's changes, so the mark is set after both.
    book->saved = true;
    DocPtr d = AddDocument(s, std::move(book), full);
    // Taken from the file's permissions at the moment of opening, not checked again later.
    // SaveDocumentAs uses it to refuse a save under the same name.
    d->readOnly = ::access(full.c_str(), W_OK) != 0;
    return d;
}

class SprelliApplication final : public ScriptedObject<SprelliApplication> {
public:
    explicit SprelliApplication(StatePtr s) : ScriptedObject("Application"), s_(std::move(s)) {}
    static const MemberTable<SprelliApplication>& Members();
    StatePtr s_;
};

// An application object can still be held after Quit. Members that work on documents call this
// first and then raise 462, the automation error for a server that is gone. Quit itself does not
// call it, so it may be called twice.
void Alive(const SprelliState& s) {
    if (s.quit) Fail(462, "The remote server machine does not exist or is unavailable");
}

const MemberTable<SprelliApplication>& SprelliApplication::Members() {
    using A = SprelliApplication;
    // Makes a text property for one field of the state. The word is stored unchecked; ParseText
    // raises for a bad parse option when a file is next read.
    auto text = [](const char* name, std::string SprelliState::*field) {
        return M::Prop<A>(name, [field](A& a, CallArgs&) { return Variant(a.s_.get()->*field); },
                          [field](A& a, CallArgs& c) { a.s_.get()->*field = ::CStr(LetValue(c)); return Variant(); });
    };
    static const MemberTable<A> t{
        M::Get<A>("Name", [](A&, CallArgs&) { return Variant("Sprelli"); }).Default(),
        M::Get<A>("Application", [](A& a, CallArgs&) { return Variant(static_cast<IDispatch*>(&a)); }),
        M::Prop<A>("Visible", [](A& a, CallArgs&) { return Variant(a.s_->visible); }, [](A& a, CallArgs& c) {
            Alive(*a.s_);
            a.s_->visible = ::CBool(LetValue(c));
            // Showing the application does not by itself show the document view; its own flag must
            // be on too.
            if (a.s_->docView) vyk::windows::SetVisible(a.s_->docView, a.s_->visible && a.s_->docWindowVisible);
            if (a.s_->program) {
                a.s_->program->Show(a.s_->visible);
                // A Sprelli a person sees is theirs: it stays when its callers let it go.
                a.s_->program->Hold(a.s_->visible);
            }
            return Variant();
        }),
        M::Fn<A>("Quit", [](A& a, CallArgs&) { QuitSprelli(*a.s_); return Variant(); }),
        M::Get<A>("Documents", [](A& a, CallArgs& c) {
            Alive(*a.s_);
            Variant docs(static_cast<IDispatch*>(MakeObject<DocumentsObj>(a.s_).get()));
            if (c.Count() == 0 || c.IsMissing(0)) return docs;
            return Object::FromVariant(docs).Get("Item", c[0]);
        }),
        M::Get<A>("ActiveDocument", [](A& a, CallArgs&) { Alive(*a.s_); return MakeDocument(a.s_, Active(*a.s_)); }),
        M::Get<A>("ActiveDocWindow", [](A& a, CallArgs&) { Alive(*a.s_); return Variant(static_cast<IDispatch*>(MakeObject<DocWindowObj>(a.s_).get())); }),
        M::Fn<A>("NewDocument", [](A& a, CallArgs&) { Alive(*a.s_); return MakeDocument(a.s_, NewDocument(*a.s_)); }),
        M::Fn<A>("OpenDocument", [](A& a, CallArgs& c) { Alive(*a.s_); return MakeDocument(a.s_, OpenDocument(*a.s_, c)); },
                 {"FileName", "Password", "Filter", "Directory", "ReadOnly", "ConvertFormat", "KeepFormat"}),
        text("TextCodepage", &SprelliState::textCodepage),
        text("TextColumnParseOption", &SprelliState::parseOption),
        text("TextColumnParseUserDefined", &SprelliState::parseUserDefined),
        M::Get<A>("Selection", [](A& a, CallArgs&) { Alive(*a.s_); return SelectionOf(a.s_, *Active(*a.s_)); }),
        M::Get<A>("ActiveCell", [](A& a, CallArgs&) { Alive(*a.s_); return ActiveCellOf(a.s_, CurrentSheet(*Active(*a.s_))); }),
        M::Fn<A>("UpdateSheetDisplay", [](A& a, CallArgs&) { Alive(*a.s_); ++a.s_->displayUpdates; return Variant(); }),
    };
    return t;
}

// The object callers create; the others are reached from it. It makes the state they all share and
// owns the program entry and the windows, which end with it if Quit has not ended them before.
class SprelliWorkbook final : public ScriptedObject<SprelliWorkbook> {
public:
    SprelliWorkbook() : ScriptedObject("Workbook"), s_(std::make_shared<SprelliState>()) {
        s_->program = std::make_unique<RunningProgram>(kWorkbookCLSID, static_cast<IDispatch*>(this),
                                                       vyk::sprelli::MainWindowClass(), "Sprelli", false);
        // Its windows are this process's alone, as the program is (see RunningProgram).
        s_->docView = vyk::windows::CreateHandle(vyk::sprelli::WindowClassSetting("DocumentViewClass", "SprelliDocView"), "Sprelli",
                                                 nullptr, false, vyk::windows::Sharing::Process);
        s_->popup = vyk::windows::CreateHandle(vyk::sprelli::WindowClassSetting("PopupClass", "SprelliPopup"), "", nullptr,
                                               false, vyk::windows::Sharing::Process);
    }
    ~SprelliWorkbook() override {
        if (s_->docView) vyk::windows::DestroyHandle(s_->docView);
        if (s_->popup) vyk::windows::DestroyHandle(s_->popup);
        // Released here and not left to the state's own end, because a range or document still
        // held by a caller keeps the state alive after the workbook object is gone.
        s_->program.reset();
    }
    static const MemberTable<SprelliWorkbook>& Members() {
        using W = SprelliWorkbook;
        static const MemberTable<W> t{
            M::Get<W>("application", [](W& w, CallArgs&) {
                Alive(*w.s_);
                return Variant(static_cast<IDispatch*>(MakeObject<SprelliApplication>(w.s_).get()));
            }),
            M::Prop<W>("DisplayAlerts", [](W& w, CallArgs&) { return Variant(w.s_->displayAlerts); },
                       [](W& w, CallArgs& a) { w.s_->displayAlerts = ::CBool(LetValue(a)); return Variant(); }),
        };
        return t;
    }
    StatePtr s_;
};

} // namespace

// The workbook is the single class that can be created by name; applications, documents and ranges
// come from its members.
static const vyk::com::ClassEntry kSprelliClasses[] = {
    vyk::com::Class<SprelliWorkbook>(kWorkbookCLSID, "Sprelli.Workbook", "Sprelli Workbook"),
};

// What installing Sprelli leaves for the current user: its version's preferences key, where
// add-ins enter themselves into its list. This machine's Sprelli is version 100.
HRESULT InstallSprelliSettings() {
    // RegCreateKeyA opens the key if it is already there, so installing again succeeds and keeps
    // the values in it. Closing the handle leaves the key in place.
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Sprelli\\Sprelli\\100.0\\User Preferences", &key) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    RegCloseKey(key);
    return S_OK;
}

} // namespace vyk::office::sprelli

VYK_COM_SERVER_INSTALLING(vyk::office::sprelli::kSprelliClasses, vyk::office::sprelli::InstallSprelliSettings)
