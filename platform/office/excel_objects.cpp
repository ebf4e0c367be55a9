// The spreadsheet application's automation objects over the workbook model (see
// excel_application.h), and the server's registration.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/com/activation.h"
#include "platform/com/pump.h"
#include "platform/office/excel_application.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/text_import.h"
#include "platform/office/xlsx_file.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Renderer.h"
#include "platform/win32/machine.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

using vyk::com::CallArgs;
using vyk::com::ComPtr;
using vyk::com::MakeObject;
using vyk::com::MemberTable;
using vyk::com::Object;
using vyk::com::SafeArray;
using vyk::com::Variant;
using vyk::com::VbError;
using StatePtr = std::shared_ptr<ExcelState>;

constexpr const char* kSource = "Microsoft Excel";
// Used both for the class registration and for the entry in the running object table, so creating
// the object and finding a running one refer to the same class.
constexpr const char* kCLSID = "{00024500-0000-0000-C000-000000000046}";

// Throws the automation error that callers see; 1004 is the number for a refusal without one of
// its own. Because it is marked noreturn, functions such as FindPivot and AsRange can end with it
// and need no return value.
[[noreturn]] void Fail(const std::string& text, long number = 1004) { throw VbError(number, text, kSource); }

// Names and paths are compared through this, so the comparisons ignore case. It works byte by
// byte, and the cast keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// These three read an optional argument by position and give the default when the caller left it
// out. The positions are those of the parameter names listed with the member.
std::string Str(CallArgs& a, size_t i, const std::string& def = {}) { return a.IsMissing(i) ? def : ::CStr(a[i]); }
long Lng(CallArgs& a, size_t i, long def = 0) { return a.IsMissing(i) ? def : ::CLng(a[i]); }
bool Bool(CallArgs& a, size_t i, bool def = false) { return a.IsMissing(i) ? def : ::CBool(a[i]); }
// Integers go out as 32-bit variants; long can be wider than that on this platform.
Variant I(long v) { return Variant(static_cast<std::int32_t>(v)); }

// Wraps a handler so a refusal of the model reaches the caller as the program's automation error.
template <class T, class F>
auto Guard(F f) {
    // Catches the model's own error type and nothing else, so a VbError thrown by Fail passes
    // through with its number. The handler is captured by value because the member table outlives
    // the function that builds it.
    return [f](T& self, CallArgs& a) -> Variant {
        try {
            return f(self, a);
        } catch (const ModelError& e) {
            throw VbError(e.Number(), e.what(), kSource);
        }
    };
}
template <class T, class F>
vyk::com::Member<T> Fn(std::string name, F f, std::vector<std::string> params = {}) {
    // The order of params must match the indexes the handler uses: the name at place 0 belongs to
    // a[0]. When a parameter is added in the middle, the indexes after it in the handler have to
    // move too.
    auto m = vyk::com::Method<T>(std::move(name), Guard<T>(f));
    m.params = std::move(params);
    return m;
}
template <class T, class G>
vyk::com::Member<T> Get(std::string name, G g) {
    return vyk::com::PropertyGet<T>(std::move(name), Guard<T>(g));
}
template <class T, class G, class L>
vyk::com::Member<T> Prop(std::string name, G g, L l) {
    // Getter and setter are both guarded. A setter finds the new value in the last argument,
    // a[a.Count() - 1], since any index arguments of the property come before it.
    return vyk::com::Property<T>(std::move(name), Guard<T>(g), Guard<T>(l));
}

// The methods that change what a workbook holds (property puts do so too).
bool Changes(const std::string& member) {
    // Matched by name alone, whichever class the member belongs to; classes whose ChangedBook
    // returns null are unaffected. A new method that alters a workbook must be listed here or set
    // saved itself, as Range.Copy with a destination does.
    static const char* const kChanging[] = {"Insert", "Delete", "Sort", "Subtotal", "PasteSpecial", "Paste", "ClearContents",
                                            "AutoFit", "Group", "BorderAround", "PivotTableWizard", "AddFields", "ChartWizard",
                                            "SetSourceData", "ApplyDataLabels", "Add", "ShowLevels"};
    for (const char* c : kChanging)
        if (Upper(member) == Upper(c)) return true;
    return false;
}

// The members that work long enough for the caller's pending work (a cancel press) to run first.
bool LetsPendingWorkRun(const std::string& member) {
    static const char* const kLong[] = {"Open", "OpenText", "SaveAs", "Save", "Sort", "Subtotal", "Copy", "PasteSpecial",
                                        "PivotTableWizard", "ChartWizard"};
    for (const char* c : kLong)
        if (Upper(member) == Upper(c)) return true;
    return false;
}

// The common base: the facility's scripted failures and call log before every member.
template <class T>
class ExcelObject : public vyk::com::Dispatchable<T> {
public:
    // The name is kept as a bare pointer, so it has to be a string literal or something else that
    // outlives the object.
    ExcelObject(const char* className, StatePtr state) : className_(className), state_(std::move(state)) {}
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        // An unknown id gives null; the scripted failures, the pending work and the saved mark are
        // then skipped, and the base class answers the call.
        const auto* m = T::Members().ById(id);
        if (m) {
            // A scripted failure returns here, before the member runs, so the workbook model is
            // untouched by it.
            const HRESULT hr = ExcelBeforeInvoke(className_, m->name, flags, excep);
            if (FAILED(hr)) return hr;
            // Runs before the member reads anything, so whatever the pending work changes is
            // already in place when the handler looks at the state.
            if (LetsPendingWorkRun(m->name)) vyk::com::PumpPendingWork();
        }
        // The saved mark waits for this result, so a member that fails does not mark the book as
        // changed. A null from ChangedBook means there is no book to mark.
        const HRESULT hr = vyk::com::Dispatchable<T>::Invoke(id, flags, dp, result, excep, argErr);
        // A change to a workbook's contents leaves it unsaved, as the program marks it.
        if (SUCCEEDED(hr) && m && ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) || Changes(m->name)))
            if (Book* book = static_cast<T*>(this)->ChangedBook()) book->saved = false;
        return hr;
    }
    // Members use S() to read or change the state and SP() to hand the same shared state to the
    // objects they create, so the whole object tree sees one set of books and one clipboard.
    ExcelState& S() { return *state_; }
    const StatePtr& SP() { return state_; }

private:
    const char* className_;
    StatePtr state_;
};

// --- shared operations --------------------------------------------------------------------------

std::shared_ptr<Book> ActiveBook(ExcelState& s) {
    // Members that need an open workbook come through here and fail with error 91 when none is
    // active; ActiveWorkbook tests the pointer itself, because it answers Nothing instead.
    if (!s.active) Fail("Object variable or With block variable not set", 91);
    return s.active;
}

std::shared_ptr<Sheet> ActiveSheet(ExcelState& s) {
    auto book = ActiveBook(s);
    if (!book->active) Fail("Object variable or With block variable not set", 91);
    return book->active;
}

void Activate(ExcelState& s, const std::shared_ptr<Sheet>& sheet) {
    // The sheet knows its book by plain pointer; the loop below looks for the shared pointer to
    // that same book in the open list, as s.active has to share ownership.
    Book* book = sheet->GetBook();
    if (!book) Fail("Object has been deleted.", 424);
    for (auto& b : s.books)
        if (b.get() == book) {
            s.active = b;
            b->active = sheet;
        }
    // A selected chart part would otherwise still be the answer of Selection after another sheet
    // has come to the front.
    s.selectedPart.Reset();
    // The active chart follows the sheet: a chart sheet's own, or the chart selected on a worksheet.
    if (sheet->GetKind() == Sheet::Kind::ChartSheet) s.chartSheet = sheet, s.chartIndex = -1;
    else if (sheet->selectedChart >= 0 && sheet->selectedChart < static_cast<int>(sheet->Charts().size()))
        s.chartSheet = sheet, s.chartIndex = sheet->selectedChart;
    else s.chartSheet.reset();
}

// Takes the book out of the open list without saving or asking; callers settle that first. The
// pointer is compared and not dereferenced, because the erase may have released the last reference
// to the book.
void CloseBook(ExcelState& s, const Book* book) {
    s.books.erase(std::remove_if(s.books.begin(), s.books.end(), [&](auto& b) { return b.get() == book; }), s.books.end());
    // The book opened last among those that remain becomes the active one. With none left there is
    // no active book, and ActiveBook then fails with error 91.
    if (s.active.get() == book) s.active = s.books.empty() ? nullptr : s.books.back();
    // The clipboard names a sheet rather than holding copied cells, so it has to be emptied when
    // that sheet's book goes.
    if (s.clipSheet && s.clipSheet->GetBook() == book) s.clipSheet.reset();
    if (s.chartSheet && s.chartSheet->GetBook() == book) s.chartSheet.reset();
}

// The objects create one another (a sheet makes ranges, a range gives back its sheet), so the
// makers are declared here and defined once their class is complete.
class RangeObj;
class SheetObj;
class ChartObj;
Variant MakeRange(const StatePtr& s, std::shared_ptr<Sheet> sheet, std::vector<Area> areas, int view = 0);
Variant MakeSheet(const StatePtr& s, std::shared_ptr<Sheet> sheet);
Variant MakeBook(const StatePtr& s, std::shared_ptr<Book> book);
Variant MakeSheets(const StatePtr& s, std::shared_ptr<Book> book, int filter);
Variant MakeChart(const StatePtr& s, std::shared_ptr<Sheet> sheet, int index);
RangeObj* AsRange(const Variant& v);

// Range("A1"), Range("A1:B2"), Range(cell1, cell2) on a sheet; owner names the object in the
// refusal of an address ("_Worksheet", "_Application").
Variant RangeOf(const StatePtr& s, const std::shared_ptr<Sheet>& sheet, CallArgs& a, const char* owner);
Variant CellsOf(const StatePtr& s, const std::shared_ptr<Sheet>& sheet, CallArgs& a) {
    if (a.IsMissing(0)) return MakeRange(s, sheet, {Area{1, 1, kMaxRows, kMaxColumns}});
    const long r = Lng(a, 0), c = a.IsMissing(1) ? 1 : Lng(a, 1);
    // The limits are tested while the values are still long, so the casts to int below cannot cut
    // a large number down to a valid-looking one.
    if (r < 1 || c < 1 || r > kMaxRows || c > kMaxColumns) Fail("Application-defined or object-defined error");
    return MakeRange(s, sheet, {Area{int(r), int(c), int(r), int(c)}});
}

// Finds the chart that the state points at, or null when there is none. An index below 0 stands
// for a chart sheet's own chart and takes the first in the list; other indexes are checked against
// the list, which may have become shorter.
Chart* ActiveChartModel(ExcelState& s) {
    if (!s.chartSheet || !s.chartSheet->GetBook()) return nullptr;
    auto& charts = s.chartSheet->Charts();
    if (s.chartIndex < 0) return charts.empty() ? nullptr : &charts.front();
    return s.chartIndex < static_cast<int>(charts.size()) ? &charts[static_cast<size_t>(s.chartIndex)] : nullptr;
}

// --- Range ----------------------------------------------------------------------------------------

class RangeObj final : public ExcelObject<RangeObj> {
public:
    // view 0 cells, 1 rows, 2 columns: what Count counts and what Group or AutoFit act on.
    RangeObj(StatePtr s, std::shared_ptr<Sheet> sheet, std::vector<Area> areas, int view)
        : ExcelObject("Range", std::move(s)), sheet_(std::move(sheet)), areas_(std::move(areas)), view_(view) {}
    static const MemberTable<RangeObj>& Members();
    // Asks sheet_ directly and not through Sh(): this runs after the member has succeeded, when a
    // sheet without a book must give null and not an error.
    Book* ChangedBook() { return sheet_->GetBook(); }

    // The shared pointer keeps a deleted sheet's object in memory, so being alive proves nothing;
    // a sheet still counts as existing when it has a book. Otherwise the caller gets error 424.
    Sheet& Sh() {
        if (!sheet_->GetBook()) Fail("Object has been deleted.", 424);
        return *sheet_;
    }
    // Members that act on one block use this area, and the top-left cell they read is its row1 and
    // col1. A range must therefore be made with at least one area.
    const Area& First() const { return areas_.front(); }
    std::shared_ptr<Sheet> sheet_;
    std::vector<Area> areas_;
    int view_;

    Variant ValueGet() {
        const Area& a = First();
        // One cell gives a plain value. A larger area gives a two-dimensional array with both
        // lower bounds at 1: A1:B3 becomes 3 by 2, and the value of B1 is at (1, 2). Further areas
        // of the range are not read.
        if (a.Rows() == 1 && a.Columns() == 1) return ToVariant(Sh().GetValue(a.row1, a.col1));
        SafeArray arr(::VT_VARIANT, {{static_cast<ULONG>(a.Rows()), 1}, {static_cast<ULONG>(a.Columns()), 1}});
        for (int r = 0; r < a.Rows(); ++r)
            for (int c = 0; c < a.Columns(); ++c) arr.At({r + 1, c + 1}) = ToVariant(Sh().GetValue(a.row1 + r, a.col1 + c));
        return Variant(std::move(arr));
    }
    static Variant ToVariant(const Value& v) {
        // The case numbers are the positions of the types inside Value, so reordering them there
        // would break this switch. Positions not listed come out as an empty variant.
        switch (v.index()) {
        case 1: return Variant(std::get<double>(v));
        case 2: return Variant(std::get<std::string>(v));
        case 3: return Variant(std::get<bool>(v));
        case 4: return Variant::Error(static_cast<SCODE>(0x800A07E7)); // CVErr(xlErrValue)
        default: return Variant();
        }
    }
    // One value goes into each cell of each area; an array is laid over each area from that area's
    // top-left cell.
    void ValueLet(const Variant& v) {
        for (const Area& a : areas_)
            for (int r = a.row1; r <= a.row2; ++r)
                for (int c = a.col1; c <= a.col2; ++c) {
                    if (v.IsArray()) {
                        const SafeArray& arr = v.Array();
                        // Counts from the array's own lower bound, so arrays based at 0 and at 1
                        // both work: for a range starting in row 2 and an array based at 0, row 3
                        // reads index 1.
                        const LONG ri = arr.LBound(1) + (r - a.row1), ci = arr.Dims() > 1 ? arr.LBound(2) + (c - a.col1) : 0;
                        // Cells beyond the end of the array keep what they had.
                        if (ri > arr.UBound(1) || (arr.Dims() > 1 && ci > arr.UBound(2))) continue;
                        Put(r, c, arr.Dims() > 1 ? arr.At({ri, ci}) : arr.At({ri}));
                    } else {
                        Put(r, c, v);
                    }
                }
        // Recalculates once after the last cell, not after each one, so formulas are computed over
        // the finished block.
        Sh().Recalculate();
    }
    // Sorts the value by type in a fixed order. Booleans must be picked out before the last
    // branch, because CDbl would turn True into the number -1. Text is handled earlier, since it
    // may be a formula or need conversion.
    void Put(int r, int c, const Variant& v) {
        if (v.IsEmpty() || v.IsNull()) Sh().Clear(r, c);
        else if (v.IsString()) {
            const std::string& t = v.Text();
            // The length test lets a lone "=" through as ordinary text and not as an empty
            // formula.
            if (t.size() > 1 && t[0] == '=') Sh().SetEntry(r, c, t);
            // A typed text takes the general format's conversion unless the cell is formatted as text.
            else if (Sh().GetBook() && Sh().GetBook()->StyleAt(Sh().StyleOf(r, c)).numberFormat == "@") Sh().SetValue(r, c, t);
            else Sh().SetValue(r, c, GeneralValue(t));
        } else if (v.Type() == ::VT_BOOL) Sh().SetValue(r, c, ::CBool(v));
        else Sh().SetValue(r, c, ::CDbl(v));
    }
    // The two flags place the dollar signs: B2:C4 is $B$2:$C$4 with both, B$2:C$4 with rowAbs
    // alone and B2:C4 with neither. Several areas are joined with commas.
    std::string Address(bool rowAbs, bool colAbs) {
        std::string out;
        for (const Area& a : areas_) {
            if (!out.empty()) out += ",";
            auto end = [&](int r, int c) {
                return std::string(colAbs ? "$" : "") + ColumnName(c) + (rowAbs ? "$" : "") + std::to_string(r);
            };
            // An area that spans the full width is written by its rows, so rows 2 to 4 give $2:$4;
            // the next branch does the same for full-height areas, giving $B:$C.
            if (view_ == 1 || (a.col1 == 1 && a.col2 == kMaxColumns))
                out += (rowAbs ? "$" : "") + std::to_string(a.row1) + ":" + (rowAbs ? "$" : "") + std::to_string(a.row2);
            else if (view_ == 2 || (a.row1 == 1 && a.row2 == kMaxRows))
                out += (colAbs ? "$" : "") + ColumnName(a.col1) + ":" + (colAbs ? "$" : "") + ColumnName(a.col2);
            else {
                out += end(a.row1, a.col1);
                // A single cell is written without the colon and the second corner.
                if (a.row1 != a.row2 || a.col1 != a.col2) out += ":" + end(a.row2, a.col2);
            }
        }
        return out;
    }
    void Select() {
        // Must come before Activate, which reads selectedChart to decide whether a chart stays
        // active. Left as it was, selecting cells would keep the old chart as the active one.
        Sh().selectedChart = -1;
        Activate(S(), sheet_);
        Sh().selection = areas_;
        Sh().activeRow = First().row1;
        Sh().activeColumn = First().col1;
    }
    template <class F>
    void Restyle(F f) {
        for (const Area& a : areas_) {
            // Works on a clipped copy so that formatting column B on a sheet with 40 stored rows
            // touches rows 1 to 40 and not the full height of the grid. The inner max keeps at
            // least the first row of the area.
            Area clipped = a;
            // Whole rows or columns change the stored cells only.
            clipped.row2 = std::min(a.row2, std::max(a.row1, Sh().StoredRows()));
            // An area reaching the last column is cut at column 256, or at its own first column if
            // that lies further right, so a whole row does not create a cell for each possible
            // column.
            if (a.col2 == kMaxColumns) clipped.col2 = std::max(a.col1, std::min(kMaxColumns, 256));
            Sh().Restyle(clipped, f);
        }
    }
};

// The pointer returned is not counted: it stays valid as long as the variant passed in holds the
// object. Anything that is not one of this application's ranges fails with error 13.
RangeObj* AsRange(const Variant& v) {
    Object o = Object::FromVariant(v);
    auto* r = dynamic_cast<RangeObj*>(o.get());
    if (!r) Fail("Type mismatch", 13);
    return r;
}

Variant MakeRange(const StatePtr& s, std::shared_ptr<Sheet> sheet, std::vector<Area> areas, int view) {
    // Range objects are created through this function, so a chart sheet, which has no cells, is
    // refused here with error 438 for Cells, Range and the other members that lead to it.
    if (!sheet || sheet->GetKind() != Sheet::Kind::Worksheet) Fail("Object doesn't support this property or method", 438);
    return Variant(MakeObject<RangeObj>(s, std::move(sheet), std::move(areas), view));
}

Variant RangeOf(const StatePtr& s, const std::shared_ptr<Sheet>& sheet, CallArgs& a, const char* owner) {
    // Accepts either a range object or address text; text that does not parse fails with an error
    // naming the calling object, which is why owner is passed in.
    auto areaOf = [&](const Variant& v) -> std::vector<Area> {
        if (v.IsObject()) return AsRange(v)->areas_;
        const std::string text = ::CStr(v);
        auto parsed = ParseAddress(text);
        if (!parsed) Fail(std::string("Method 'Range' of object '") + owner + "' failed");
        return *parsed;
    };
    if (a.IsMissing(0)) Fail("Argument not optional", 449);
    std::vector<Area> first = areaOf(a[0]);
    if (!a.IsMissing(1)) {
        std::vector<Area> second = areaOf(a[1]);
        // Two arguments give the smallest block that covers both, whichever corner comes first:
        // "B5" and "A2" give A2:B5. Each argument contributes its first area.
        const Area& x = first.front();
        const Area& y = second.front();
        first = {Area{std::min(x.row1, y.row1), std::min(x.col1, y.col1), std::max(x.row2, y.row2), std::max(x.col2, y.col2)}};
    }
    return MakeRange(s, sheet, std::move(first));
}

// Font, Interior, Border and Borders(i) of a range: views of its cells' style.
class FormatPart final : public ExcelObject<FormatPart> {
public:
    // Inside this class the enumerator Border hides the struct of the same name, which is why the
    // handlers write vyk::office::Border for the style's edges.
    enum Kind { Font, Interior, Border };
    FormatPart(StatePtr s, ComPtr<RangeObj> range, Kind kind, int border)
        : ExcelObject("Format", std::move(s)), range_(std::move(range)), kind_(kind), border_(border) {}
    static const MemberTable<FormatPart>& Members();
    Book* ChangedBook() { return range_->sheet_->GetBook(); }

    // A counted reference, so the range outlives a caller that keeps just its Font or Borders
    // object.
    ComPtr<RangeObj> range_;
    Kind kind_;
    int border_; // -1: every edge (Border of a range, Borders without an index)

    // Reads are answered from the top-left cell of the first area, even when the other cells are
    // styled differently. Writes go through Restyle and reach the whole range.
    const Style& First() {
        const Area& a = range_->First();
        return range_->Sh().GetBook()->StyleAt(range_->Sh().StyleOf(a.row1, a.col1));
    }
    // Turns the caller's edge number into a slot of Style::borders; two numbers lead to each slot,
    // so 7 and -4131 both give slot 0. The answer for an unknown number is -2, because -1 already
    // means every edge.
    static int Edge(int index) {
        switch (index) {
        case 7: case -4131: return 0;
        case 10: case -4152: return 1;
        case 8: case -4160: return 2;
        case 9: case -4107: return 3;
        default: return -2;
        }
    }
    template <class F>
    void Borders(F f) {
        // With no particular edge chosen, f is applied to each border of each cell, so the inner
        // lines of the range change along with its outline.
        range_->Restyle([&](Style& s) {
            if (border_ < 0) for (vyk::office::Border& b : s.borders) f(b);
            else f(s.borders[border_]);
        });
    }
};

// --- Sheet ----------------------------------------------------------------------------------------

class SheetObj final : public ExcelObject<SheetObj> {
public:
    SheetObj(StatePtr s, std::shared_ptr<Sheet> sheet) : ExcelObject("Worksheet", std::move(s)), sheet_(std::move(sheet)) {}
    static const MemberTable<SheetObj>& Members();
    Book* ChangedBook() { return sheet_->GetBook(); }
    Sheet& Sh() {
        if (!sheet_->GetBook()) Fail("Object has been deleted.", 424);
        return *sheet_;
    }
    std::shared_ptr<Sheet> sheet_;
};

// Chart sheets get the same object as worksheets. Their Name, Index or Delete work alike, while
// Range and Cells are refused by MakeRange.
Variant MakeSheet(const StatePtr& s, std::shared_ptr<Sheet> sheet) {
    return Variant(MakeObject<SheetObj>(s, std::move(sheet)));
}

// Sheets, Worksheets, Charts of a book, or the selected sheets of the window (filter 3).
class SheetsObj final : public ExcelObject<SheetsObj> {
public:
    SheetsObj(StatePtr s, std::shared_ptr<Book> book, int filter)
        : ExcelObject("Sheets", std::move(s)), book_(std::move(book)), filter_(filter) {}
    static const MemberTable<SheetsObj>& Members();
    Book* ChangedBook() { return book_.get(); }
    // Built anew on each call, so Count and Item follow sheets that were added or deleted. The
    // shared pointers in the result keep its sheets alive while a caller walks through it.
    std::vector<std::shared_ptr<Sheet>> List() {
        std::vector<std::shared_ptr<Sheet>> out;
        if (filter_ == 3) {
            if (book_->active) out.push_back(book_->active);
            return out;
        }
        for (int i = 0; i < book_->Count(); ++i) {
            const auto& sh = book_->SheetAt(i);
            // For filter 1 the comparison keeps worksheets, and for filter 2 its left side is
            // false, so it keeps the sheets that are not worksheets.
            if (filter_ == 0 || (filter_ == 1) == (sh->GetKind() == Sheet::Kind::Worksheet)) out.push_back(sh);
        }
        return out;
    }
    // A text is looked up by name without regard to case; anything else is a one-based position in
    // the filtered list. With the sheets Data, Chart1 and Total, Sheets(2) is Chart1 but
    // Worksheets(2) is Total.
    std::shared_ptr<Sheet> Item(const Variant& index) {
        const auto list = List();
        if (index.IsString()) {
            for (const auto& sh : list)
                if (Upper(sh->Name()) == Upper(index.Text())) return sh;
            Fail("Subscript out of range", 9);
        }
        const long i = ::CLng(index);
        if (i < 1 || i > static_cast<long>(list.size())) Fail("Subscript out of range", 9);
        return list[static_cast<size_t>(i - 1)];
    }
    std::vector<Variant> Enum() {
        std::vector<Variant> out;
        for (const auto& sh : List()) out.push_back(MakeSheet(SP(), sh));
        return out;
    }
    std::shared_ptr<Book> book_;
    int filter_; // 0 all, 1 worksheets, 2 charts, 3 selected
};

Variant MakeSheets(const StatePtr& s, std::shared_ptr<Book> book, int filter) {
    return Variant(MakeObject<SheetsObj>(s, std::move(book), filter));
}

// A sheet that has no book any more is ignored, so deleting it twice does nothing the second time.
void DeleteSheet(ExcelState& s, const std::shared_ptr<Sheet>& sheet) {
    Book* book = sheet->GetBook();
    if (!book) return;
    book->RemoveSheet(sheet.get());
    if (s.chartSheet == sheet) s.chartSheet.reset();
    // Activating the sheet that the book now shows brings the active chart and the selected part
    // into line. The test keeps a deletion in a background book from bringing that book to the
    // front.
    if (s.active.get() == book && book->active) Activate(s, book->active);
}

// --- Chart ----------------------------------------------------------------------------------------

class ChartObj final : public ExcelObject<ChartObj> {
public:
    ChartObj(StatePtr s, std::shared_ptr<Sheet> sheet, int index)
        : ExcelObject("Chart", std::move(s)), sheet_(std::move(sheet)), index_(index) {}
    static const MemberTable<ChartObj>& Members();
    Book* ChangedBook() { return sheet_->GetBook(); }
    // Looks the chart up again on each use, since the sheet's list of charts may have grown,
    // shrunk or moved. Index -1, a chart sheet's own chart, is read as 0. Do not keep the
    // reference across a change to that list.
    Chart& C() {
        auto& charts = sheet_->Charts();
        if (!sheet_->GetBook() || charts.empty() || index_ >= static_cast<int>(charts.size())) Fail("Object has been deleted.", 424);
        return charts[static_cast<size_t>(std::max(0, index_))];
    }
    std::shared_ptr<Sheet> sheet_;
    int index_;
};

Variant MakeChart(const StatePtr& s, std::shared_ptr<Sheet> sheet, int index) {
    return Variant(MakeObject<ChartObj>(s, std::move(sheet), index));
}

// The parts of a chart that the members reach: its area, plot area, title, axes, groups. They
// keep what is set on them so a caller reads back what it wrote.
class ChartPart final : public ExcelObject<ChartPart> {
public:
    ChartPart(StatePtr s, ComPtr<ChartObj> chart, std::string kind) : ExcelObject("ChartPart", std::move(s)), chart_(std::move(chart)), kind_(std::move(kind)) {}
    static const MemberTable<ChartPart>& Members();
    Book* ChangedBook() { return chart_->sheet_->GetBook(); }
    ComPtr<ChartObj> chart_;
    // Decides which text of the chart Text and HasTitle act on: "title", "valueAxis", or otherwise
    // the category axis. Border and Interior add a suffix, as in "area.border".
    std::string kind_;
    // Holds, by property name, the settings that have no field in the chart model; titles and
    // SubType are written to the chart itself.
    std::map<std::string, Variant> values_;
};

// --- PivotTable -----------------------------------------------------------------------------------

PivotTable& FindPivot(Sheet& sheet, const std::string& name) {
    for (auto& p : sheet.PivotTables())
        if (Upper(p.name) == Upper(name)) return p;
    Fail("Unable to get the PivotTables property of the Worksheet class");
}

class PivotObj final : public ExcelObject<PivotObj> {
public:
    PivotObj(StatePtr s, std::shared_ptr<Sheet> sheet, std::string name) : ExcelObject("PivotTable", std::move(s)), sheet_(std::move(sheet)), name_(std::move(name)) {}
    static const MemberTable<PivotObj>& Members();
    Book* ChangedBook() { return sheet_->GetBook(); }
    // The object remembers the table's name and looks it up each time, because a pointer into the
    // sheet's list would go stale when another table is added.
    PivotTable& P() { return FindPivot(*sheet_, name_); }
    // Run after a change to the fields so that the cells on the sheet match the new layout. The
    // check comes first because the computing is done by the book, which a deleted sheet no longer
    // has.
    void Recompute() {
        if (!sheet_->GetBook()) Fail("Object has been deleted.", 424);
        sheet_->GetBook()->ComputePivot(*sheet_, P());
    }
    std::shared_ptr<Sheet> sheet_;
    std::string name_;
};

class PivotFieldObj final : public ExcelObject<PivotFieldObj> {
public:
    PivotFieldObj(StatePtr s, ComPtr<PivotObj> pivot, size_t index) : ExcelObject("PivotField", std::move(s)), pivot_(std::move(pivot)), index_(index) {}
    static const MemberTable<PivotFieldObj>& Members();
    Book* ChangedBook() { return pivot_->sheet_->GetBook(); }
    // Goes through the pivot object each time and finds the field by its place in the table. The
    // at() call throws when the index is out of range, where [] would read past the end.
    PivotField& F() { return pivot_->P().fields.at(index_); }
    ComPtr<PivotObj> pivot_;
    size_t index_;
};

class PivotTablesObj final : public ExcelObject<PivotTablesObj> {
public:
    PivotTablesObj(StatePtr s, std::shared_ptr<Sheet> sheet) : ExcelObject("PivotTables", std::move(s)), sheet_(std::move(sheet)) {}
    static const MemberTable<PivotTablesObj>& Members();
    Book* ChangedBook() { return sheet_->GetBook(); }
    std::vector<Variant> Enum() {
        std::vector<Variant> out;
        // Each table is handed out by name, as PivotObj expects, so the objects do not depend on
        // where the table sits in the list.
        for (auto& p : sheet_->PivotTables()) out.push_back(Variant(MakeObject<PivotObj>(SP(), sheet_, p.name)));
        return out;
    }
    std::shared_ptr<Sheet> sheet_;
};

// --- Workbook, Workbooks, Outline, Window ----------------------------------------------------------

class BookObj final : public ExcelObject<BookObj> {
public:
    BookObj(StatePtr s, std::shared_ptr<Book> book) : ExcelObject("Workbook", std::move(s)), book_(std::move(book)) {}
    static const MemberTable<BookObj>& Members();
    // Its members save, close or mark the book; none changes what it holds.
    Book* ChangedBook() { return nullptr; }
    // The shared pointer outlives Close, so membership in the open list decides whether the
    // workbook still exists. Members of a closed one fail with error 424.
    Book& B() {
        bool open = false;
        for (auto& b : S().books) open |= b == book_;
        if (!open) Fail("Object has been deleted.", 424);
        return *book_;
    }
    std::shared_ptr<Book> book_;
};

Variant MakeBook(const StatePtr& s, std::shared_ptr<Book> book) { return Variant(MakeObject<BookObj>(s, std::move(book))); }

class BooksObj final : public ExcelObject<BooksObj> {
public:
    explicit BooksObj(StatePtr s) : ExcelObject("Workbooks", std::move(s)) {}
    static const MemberTable<BooksObj>& Members();
    // Opening, adding or closing books alters none of their contents, so there is no book to mark
    // as changed although "Add" is among the changing names.
    Book* ChangedBook() { return nullptr; }
    std::vector<Variant> Enum() {
        std::vector<Variant> out;
        for (auto& b : S().books) out.push_back(MakeBook(SP(), b));
        return out;
    }
};

class OutlineObj final : public ExcelObject<OutlineObj> {
public:
    OutlineObj(StatePtr s, std::shared_ptr<Sheet> sheet) : ExcelObject("Outline", std::move(s)), sheet_(std::move(sheet)) {}
    static const MemberTable<OutlineObj>& Members();
    Book* ChangedBook() { return sheet_->GetBook(); }
    std::shared_ptr<Sheet> sheet_;
};

class WindowObj final : public ExcelObject<WindowObj> {
public:
    explicit WindowObj(StatePtr s) : ExcelObject("Window", std::move(s)) {}
    static const MemberTable<WindowObj>& Members();
    Book* ChangedBook() { return nullptr; }
};

std::string BaseName(const std::string& path) {
    // Accepts both kinds of separator, so C:\data\a.csv and /data/a.csv both give a.csv; a path
    // without one is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text file opened as a workbook: the program parses it by its name, a ".csv" file at commas
// and any other as fixed-width text. nullptr when the file holds no text (a NUL byte or a zip).
std::shared_ptr<Book> OpenTextAsBook(const std::string& path) {
    // Reads up to the first 64 KB in binary mode, so the test below sees the bytes exactly as they
    // are stored.
    std::ifstream in(path, std::ios::binary);
    char head[65536];
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    // A file that is empty or cannot be read gives a count of 0 and is refused too. OpenBook then
    // reports the error it got from the workbook loader.
    if (!in.gcount() || bytes.find('\0') != std::string_view::npos || bytes.substr(0, 2) == "PK") return nullptr;
    const std::string name = BaseName(path);
    const size_t dot = name.rfind('.');
    TextImportOptions o;
    // The importer gets the model's own limit on the length of a cell, as it does in OpenText.
    o.maxCellCharacters = kMaxCellCharacters;
    if (dot != std::string::npos && Upper(name.substr(dot)) == ".CSV") o.comma = true;
    else o.dataType = 2;
    // Cuts at the last dot, so "a.b.txt" gives "a.b". A name that is not allowed for a sheet is
    // replaced by "Sheet1", so an odd file name does not stop the file from opening.
    std::string sheetName = dot == std::string::npos ? name : name.substr(0, dot);
    if (SheetNameProblem(sheetName)) sheetName = "Sheet1";
    auto book = std::make_shared<Book>(name);
    auto sheet = book->AddSheet(Sheet::Kind::Worksheet, -1, sheetName);
    ImportText(*sheet, path, o);
    book->SetPath(std::filesystem::absolute(path).lexically_normal().string());
    book->active = sheet;
    return book;
}

// Tries the workbook format first and falls back to text when the loader refuses a regular file.
// The book joins the open list after loading has succeeded, so a failure leaves the list and the
// active book as they were.
std::shared_ptr<Book> OpenBook(ExcelState& s, const std::string& path, bool readOnly) {
    // Made absolute and normalised so that different spellings of one path are recognised as the
    // same open workbook.
    const std::string full = std::filesystem::absolute(path).lexically_normal().string();
    for (auto& b : s.books)
        if (Upper(b->FullName()) == Upper(full)) {
            s.active = b;
            return b;
        }
    std::shared_ptr<Book> book;
    try {
        book = LoadWorkbookFile(path);
    } catch (const ModelError&) {
        std::error_code ec;
        // The error code overload keeps the file test from throwing. The bare throw passes on the
        // loader's original error, so the caller reads why the workbook was refused and nothing
        // about the text attempt.
        if (!std::filesystem::is_regular_file(path, ec) || !(book = OpenTextAsBook(path))) throw;
    }
    // A file that cannot be written counts as read-only even if the caller did not ask for it;
    // SaveBookAs later refuses to save such a book over its own path.
    book->readOnly = readOnly || IsReadOnlyFile(full);
    s.books.push_back(book);
    s.active = book;
    return book;
}

// Takes the lowest free number: with Book1 and Book3 open, the new one is Book2. Three worksheets
// are added and the first is made active, so that ActiveSheet has an answer at once.
std::shared_ptr<Book> NewBook(ExcelState& s) {
    int n = 1;
    for (;; ++n) {
        bool taken = false;
        for (auto& b : s.books) taken |= Upper(b->Name()) == Upper("Book" + std::to_string(n));
        if (!taken) break;
    }
    auto book = std::make_shared<Book>("Book" + std::to_string(n));
    for (int i = 0; i < 3; ++i) book->AddSheet(Sheet::Kind::Worksheet);
    book->active = book->SheetAt(0);
    s.books.push_back(book);
    s.active = book;
    return book;
}

// --- member tables --------------------------------------------------------------------------------

const MemberTable<RangeObj>& RangeObj::Members() {
    using R = RangeObj;
    // Built once, on the first call, and shared by all ranges. The handlers capture nothing and
    // get the object as their first argument.
    static const MemberTable<R> t{
        Prop<R>("Value", [](R& r, CallArgs&) { return r.ValueGet(); }, [](R& r, CallArgs& a) { r.ValueLet(a[a.Count() - 1]); return Variant(); }).Default(),
        Prop<R>("Formula", [](R& r, CallArgs&) {
            // Find returns null for a cell that was never stored, which reads as empty text. The
            // model keeps a formula without its equals sign, so it is put back here.
            const Cell* c = r.Sh().Find(r.First().row1, r.First().col1);
            if (c && c->Formula()) return Variant("=" + *c->Formula());
            return c ? Variant(ValueText(c->GetValue())) : Variant(std::string());
        }, [](R& r, CallArgs& a) { r.ValueLet(a[a.Count() - 1]); return Variant(); }),
        Get<R>("Text", [](R& r, CallArgs&) { return Variant(ValueText(r.Sh().GetValue(r.First().row1, r.First().col1))); }),
        Fn<R>("Select", [](R& r, CallArgs&) { r.Select(); return Variant(true); }),
        Fn<R>("Activate", [](R& r, CallArgs&) { r.Select(); return Variant(true); }),
        Fn<R>("Address", [](R& r, CallArgs& a) {
            // Any reference style other than 1 takes this form, where the two absolute flags play
            // no part: B2:C4 becomes R2C2:R4C3, and the single cell B2 becomes R2C2.
            if (Lng(a, 2, 1) != 1) {
                // R1C1 style
                const Area& x = r.First();
                std::string s = "R" + std::to_string(x.row1) + "C" + std::to_string(x.col1);
                if (x.Rows() > 1 || x.Columns() > 1) s += ":R" + std::to_string(x.row2) + "C" + std::to_string(x.col2);
                return Variant(s);
            }
            return Variant(r.Address(Bool(a, 0, true), Bool(a, 1, true)));
        }, {"RowAbsolute", "ColumnAbsolute", "ReferenceStyle", "External", "RelativeTo"}),
        Get<R>("Row", [](R& r, CallArgs&) { return I(r.First().row1); }),
        Get<R>("Column", [](R& r, CallArgs&) { return I(r.First().col1); }),
        Get<R>("Rows", [](R& r, CallArgs& a) {
            // With an index, gives one row counted from the top of the first area: Rows(2) of
            // B3:D9 is B4:D4. Without one, the same areas come back in the row view, which changes
            // what Count, Insert and Delete do.
            if (!a.IsMissing(0)) {
                const long i = Lng(a, 0);
                return MakeRange(r.SP(), r.sheet_, {Area{r.First().row1 + int(i) - 1, r.First().col1, r.First().row1 + int(i) - 1, r.First().col2}}, 1);
            }
            return MakeRange(r.SP(), r.sheet_, r.areas_, 1);
        }),
        Get<R>("Columns", [](R& r, CallArgs& a) {
            // The counterpart for columns: Columns(2) of B3:D9 is C3:C9, in the column view.
            if (!a.IsMissing(0)) {
                const long i = Lng(a, 0);
                return MakeRange(r.SP(), r.sheet_, {Area{r.First().row1, r.First().col1 + int(i) - 1, r.First().row2, r.First().col1 + int(i) - 1}}, 2);
            }
            return MakeRange(r.SP(), r.sheet_, r.areas_, 2);
        }),
        Get<R>("Count", [](R& r, CallArgs&) {
            // The view chooses the unit: A1:C4 counts 12 as cells, 4 as rows and 3 as columns.
            // Several areas are added up.
            long n = 0;
            for (const Area& x : r.areas_) n += r.view_ == 1 ? x.Rows() : r.view_ == 2 ? x.Columns() : long(x.Rows()) * x.Columns();
            return I(n);
        }),
        Get<R>("Cells", [](R& r, CallArgs& a) {
            if (a.IsMissing(0)) return MakeRange(r.SP(), r.sheet_, r.areas_);
            // Both numbers count from the top-left cell of the range and not of the sheet, so
            // Cells(2, 2) of a range starting at B3 is C4.
            const long row = Lng(a, 0), col = Lng(a, 1, 1);
            return MakeRange(r.SP(), r.sheet_, {Area{r.First().row1 + int(row) - 1, r.First().col1 + int(col) - 1, r.First().row1 + int(row) - 1, r.First().col1 + int(col) - 1}});
        }),
        Fn<R>("Resize", [](R& r, CallArgs& a) {
            const Area& x = r.First();
            // A size that was left out keeps the present one, and the top-left cell stays where it
            // is: B2:C3 with three rows becomes B2:C4.
            const long rows = a.IsMissing(0) ? x.Rows() : Lng(a, 0), cols = a.IsMissing(1) ? x.Columns() : Lng(a, 1);
            if (rows < 1 || cols < 1 || x.row1 + rows - 1 > kMaxRows || x.col1 + cols - 1 > kMaxColumns)
                Fail("Application-defined or object-defined error");
            return MakeRange(r.SP(), r.sheet_, {Area{x.row1, x.col1, x.row1 + int(rows) - 1, x.col1 + int(cols) - 1}});
        }, {"RowSize", "ColumnSize"}),
        Fn<R>("Offset", [](R& r, CallArgs& a) {
            Area x = r.First();
            const int dr = int(Lng(a, 0)), dc = int(Lng(a, 1));
            x.row1 += dr, x.row2 += dr, x.col1 += dc, x.col2 += dc;
            // Checks the shifted block on all four sides. From B2 an offset of one row up gives
            // B1, while two rows up would be row 0 and fails.
            if (x.row1 < 1 || x.col1 < 1 || x.row2 > kMaxRows || x.col2 > kMaxColumns) Fail("Application-defined or object-defined error");
            return MakeRange(r.SP(), r.sheet_, {x});
        }, {"RowOffset", "ColumnOffset"}),
        Get<R>("CurrentRegion", [](R& r, CallArgs&) { return MakeRange(r.SP(), r.sheet_, {r.Sh().CurrentRegion(r.First().row1, r.First().col1)}); }),
        Get<R>("EntireRow", [](R& r, CallArgs&) { return MakeRange(r.SP(), r.sheet_, {Area{r.First().row1, 1, r.First().row2, kMaxColumns}}, 1); }),
        Get<R>("EntireColumn", [](R& r, CallArgs&) { return MakeRange(r.SP(), r.sheet_, {Area{1, r.First().col1, kMaxRows, r.First().col2}}, 2); }),
        Fn<R>("End", [](R& r, CallArgs& a) {
            const auto [row, col] = r.Sh().End(r.First().row1, r.First().col1, int(Lng(a, 0)));
            return MakeRange(r.SP(), r.sheet_, {Area{row, col, row, col}});
        }, {"Direction"}),
        Fn<R>("Copy", [](R& r, CallArgs& a) {
            // With a destination the cells are copied straight away and the clipboard stays as it
            // was; without one the call just fills the clipboard.
            if (!a.IsMissing(0)) {
                RangeObj* dest = AsRange(a[0]);
                const Area& src = r.First();
                for (int i = 0; i < src.Rows(); ++i)
                    for (int j = 0; j < src.Columns(); ++j) {
                        const Cell* c = r.Sh().Find(src.row1 + i, src.col1 + j);
                        dest->Sh().At(dest->First().row1 + i, dest->First().col1 + j) = c ? *c : Cell{};
                    }
                dest->Sh().Recalculate();
                // Copy is not among the changing names, because a plain copy alters no workbook.
                // The mark is therefore set here, on the destination's book and not on the
                // source's.
                if (dest->Sh().GetBook()) dest->Sh().GetBook()->saved = false;
                return Variant(true);
            }
            // The clipboard records where the cells are, not what they hold, so a later paste
            // takes their contents as they are at that moment.
            r.S().clipSheet = r.sheet_;
            r.S().clipArea = r.First();
            r.S().clipIsChart = false;
            return Variant(true);
        }, {"Destination"}),
        Fn<R>("PasteSpecial", [](R& r, CallArgs& a) {
            ExcelState& s = r.S();
            // Needs cells on the clipboard from a sheet that still has a book; a chart is pasted
            // through Worksheet.Paste.
            if (!s.clipSheet || s.clipIsChart || !s.clipSheet->GetBook()) Fail("PasteSpecial method of Range class failed");
            const long what = Lng(a, 0, -4104);
            const Area& src = s.clipArea;
            const Area& d = r.First();
            // Checked before the first cell is written, so a block that would run past the last
            // row changes nothing.
            if (d.row1 + src.Rows() - 1 > kMaxRows) Fail("PasteSpecial method of Range class failed");
            // Source and target may be the same sheet, so both pointers in the loop can point into
            // its storage. The rows are reserved before either is taken: a three-row block pasted
            // at row 10 reserves up to row 12.
            r.Sh().ReserveRows(d.row1 + src.Rows() - 1);
            for (int i = 0; i < src.Rows(); ++i)
                for (int j = 0; j < src.Columns(); ++j) {
                    const Cell* c = s.clipSheet->Find(src.row1 + i, src.col1 + j);
                    Cell& out = r.Sh().At(d.row1 + i, d.col1 + j);
                    if (what == -4163) { // values only
                        if (c) out.SetValueOf(*c);
                        else out.Clear();
                    } else {
                        out = c ? *c : Cell{};
                    }
                }
            r.Sh().Recalculate();
            return Variant(true);
        }, {"Paste", "Operation", "SkipBlanks", "Transpose"}),
        Fn<R>("Insert", [](R& r, CallArgs& a) {
            const Area& x = r.First();
            // The code below can move cells downwards and in no other direction, so whole columns
            // and a Shift of -4161 are refused.
            if (r.view_ == 2 || Lng(a, 0, -4121) == -4161) Fail("Insert method of Range class failed");
            // A row view or a full-width area shifts entire rows: rows 3 to 4 insert two rows at
            // row 3. A narrower block moves just the cells in its own columns.
            if (r.view_ == 1 || x.Columns() == kMaxColumns) r.Sh().InsertRows(x.row1, x.Rows());
            else r.Sh().InsertCellsDown(x);
            r.Sh().Recalculate();
            return Variant(true);
        }, {"Shift", "CopyOrigin"}),
        Fn<R>("Delete", [](R& r, CallArgs& a) {
            const Area& x = r.First();
            // The mirror of Insert: the cells below move up, and whole columns or a Shift of -4159
            // are refused.
            if (r.view_ == 2 || Lng(a, 0, -4162) == -4159) Fail("Delete method of Range class failed");
            if (r.view_ == 1 || x.Columns() == kMaxColumns) r.Sh().DeleteRows(x.row1, x.Rows());
            else r.Sh().DeleteCellsUp(x);
            r.Sh().Recalculate();
            return Variant(true);
        }, {"Shift"}),
        Fn<R>("ClearContents", [](R& r, CallArgs&) {
            const Area& x = r.First();
            // Both loops stop at what is stored, so clearing a whole column or the whole sheet
            // does not walk through the entire grid.
            for (int rr = x.row1; rr <= std::min(x.row2, r.Sh().StoredRows()); ++rr)
                for (int c = x.col1; c <= std::min(x.col2, r.Sh().StoredColumns(rr)); ++c) r.Sh().Clear(rr, c);
            return Variant(true);
        }),
        Fn<R>("AutoFit", [](R& r, CallArgs&) {
            // Whole rows are cut at column 256. A range that starts further right, say at column
            // 300, has just its first column fitted.
            r.Sh().AutoFit(r.First().col1, std::min(r.First().col2, std::max(r.First().col1, 256)));
            return Variant(true);
        }),
        Prop<R>("ColumnWidth", [](R& r, CallArgs&) { return Variant(r.Sh().ColumnWidth(r.First().col1)); },
                [](R& r, CallArgs& a) {
                    for (int c = r.First().col1; c <= r.First().col2; ++c) r.Sh().SetColumnWidth(c, ::CDbl(a[a.Count() - 1]));
                    return Variant();
                }),
        Get<R>("Font", [](R& r, CallArgs&) { return Variant(MakeObject<FormatPart>(r.SP(), r.Self(), FormatPart::Font, -1)); }),
        Get<R>("Interior", [](R& r, CallArgs&) { return Variant(MakeObject<FormatPart>(r.SP(), r.Self(), FormatPart::Interior, -1)); }),
        Get<R>("Borders", [](R& r, CallArgs& a) {
            int edge = -1;
            if (!a.IsMissing(0)) {
                // An edge number that the table does not know is refused here, so border_ holds
                // either -1 or a valid slot.
                edge = FormatPart::Edge(int(Lng(a, 0)));
                if (edge == -2) Fail("Unable to get the Borders property of the Range class");
            }
            return Variant(MakeObject<FormatPart>(r.SP(), r.Self(), FormatPart::Border, edge));
        }),
        Fn<R>("BorderAround", [](R& r, CallArgs& a) {
            // Style 1 and weight 2 apply when the caller gives none.
            const int style = int(Lng(a, 0, 1)), weight = int(Lng(a, 1, 2));
            const Area x = r.First();
            r.Sh().Restyle(x, [&](Style&) {});
            // Cells are handled one at a time because the edges to draw depend on the position: in
            // B2:D4, B2 gets left and top, C3 gets none and D4 gets right and bottom. A single
            // cell gets all four.
            for (int row = x.row1; row <= x.row2; ++row)
                for (int c = x.col1; c <= x.col2; ++c)
                    r.Sh().Restyle(Area{row, c, row, c}, [&](Style& s) {
                        auto set = [&](Border& b) { b.lineStyle = style, b.weight = weight; };
                        if (c == x.col1) set(s.borders[0]);
                        if (c == x.col2) set(s.borders[1]);
                        if (row == x.row1) set(s.borders[2]);
                        if (row == x.row2) set(s.borders[3]);
                    });
            return Variant(true);
        }, {"LineStyle", "Weight", "ColorIndex", "Color"}),
        Prop<R>("NumberFormat", [](R& r, CallArgs&) { return Variant(r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.First().row1, r.First().col1)).numberFormat); },
                [](R& r, CallArgs& a) {
                    const std::string f = ::CStr(a[a.Count() - 1]);
                    r.Restyle([&](Style& s) { s.numberFormat = f; });
                    return Variant();
                }),
        Prop<R>("HorizontalAlignment", [](R& r, CallArgs&) { return I(r.Sh().GetBook()->StyleAt(r.Sh().StyleOf(r.First().row1, r.First().col1)).horizontalAlignment); },
                [](R& r, CallArgs& a) {
                    const int h = int(::CLng(a[a.Count() - 1]));
                    r.Restyle([&](Style& s) { s.horizontalAlignment = h; });
                    return Variant();
                }),
        Fn<R>("Sort", [](R& r, CallArgs& a) {
            std::vector<std::pair<int, int>> keys;
            // Pairs each key's argument position with that of its order. Key2 is at 2 but its
            // order at 4, because Type stands between them in the parameter list.
            const size_t keyArgs[3][2] = {{0, 1}, {2, 4}, {5, 6}};
            for (const auto& k : keyArgs) {
                if (a.IsMissing(k[0])) continue;
                const Variant& key = a[k[0]];
                // Of a key, given as a range or as address text, just the column matters; its row
                // plays no part in the sort.
                int col;
                if (key.IsObject()) col = AsRange(key)->First().col1;
                else {
                    auto parsed = ParseAddress(::CStr(key));
                    if (!parsed) Fail("Sort method of Range class failed");
                    col = parsed->front().col1;
                }
                keys.emplace_back(col, int(Lng(a, k[1], 1)));
            }
            if (keys.empty()) Fail("Sort method of Range class failed");
            Area area = r.First();
            // A single cell stands for the block of data around it, so sorting A1 inside a filled
            // A1:D20 sorts the whole block.
            if (area.Rows() == 1 && area.Columns() == 1) area = r.Sh().CurrentRegion(area.row1, area.col1);
            // A Header argument of 1 tells the model that the first row holds headings; any other
            // value, including the default of 2, does not.
            r.Sh().Sort(area, keys, Lng(a, 7, 2) == 1);
            return Variant(true);
        }, {"Key1", "Order1", "Key2", "Type", "Order2", "Key3", "Order3", "Header", "OrderCustom", "MatchCase", "Orientation"}),
        Fn<R>("Subtotal", [](R& r, CallArgs& a) {
            std::vector<int> totals;
            const Variant& list = a[2];
            // TotalList may be an array of column numbers or a single number; both end up in the
            // same list.
            if (list.IsArray()) for (const Variant& v : list.Array().Elements()) totals.push_back(int(::CLng(v)));
            else if (!a.IsMissing(2)) totals.push_back(int(::CLng(list)));
            // As in Sort, a single cell is widened to the region around it.
            Area area = r.First();
            if (area.Rows() == 1 && area.Columns() == 1) area = r.Sh().CurrentRegion(area.row1, area.col1);
            r.Sh().Subtotal(area, int(Lng(a, 0)), int(Lng(a, 1, -4157)), totals, Bool(a, 3, true));
            return Variant(true);
        }, {"GroupBy", "Function", "TotalList", "Replace", "PageBreaks", "SummaryBelowData"}),
        Fn<R>("Group", [](R& r, CallArgs&) {
            // Grouping goes by rows whatever the view: just the first and last row of the range
            // are passed on.
            r.Sh().GroupRows(r.First().row1, r.First().row2);
            return Variant(true);
        }),
        Prop<R>("ShowDetail", [](R& r, CallArgs&) {
            // A row with no stored record has not been hidden, so its detail counts as shown.
            const RowInfo* ri = r.Sh().FindRow(r.First().row1);
            return Variant(!(ri && ri->hidden));
        }, [](R& r, CallArgs& a) {
            r.Sh().ShowDetail(r.First().row1, r.First().row2, ::CBool(a[a.Count() - 1]));
            return Variant();
        }),
        Get<R>("Worksheet", [](R& r, CallArgs&) { return MakeSheet(r.SP(), r.sheet_); }),
        Get<R>("PivotTable", [](R& r, CallArgs&) {
            // The range belongs to a pivot table when its top-left cell lies inside that table's
            // output area.
            for (auto& p : r.Sh().PivotTables())
                if (p.output.Contains(r.First().row1, r.First().col1)) return Variant(MakeObject<PivotObj>(r.SP(), r.sheet_, p.name));
            Fail("Unable to get the PivotTable property of the Range class");
        }),
    };
    return t;
}

const MemberTable<FormatPart>& FormatPart::Members() {
    using F = FormatPart;
    // Builds a property from a reader and a writer for one field of Style: reading takes the first
    // cell's style, writing restyles the whole range. The captures are by value because the table
    // outlives this function call.
    auto styleProp = [](std::string name, auto get, auto set) {
        return Prop<F>(std::move(name), [get](F& f, CallArgs&) { return get(f.First()); },
                       [set](F& f, CallArgs& a) {
                           const Variant v = a[a.Count() - 1];
                           f.range_->Restyle([&](Style& s) { set(s, v); });
                           return Variant();
                       });
    };
    static const MemberTable<F> t{
        styleProp("Bold", [](const Style& s) { return Variant(s.bold); }, [](Style& s, const Variant& v) { s.bold = ::CBool(v); }),
        styleProp("Italic", [](const Style& s) { return Variant(s.italic); }, [](Style& s, const Variant& v) { s.italic = ::CBool(v); }),
        Prop<F>("ColorIndex", [](F& f, CallArgs&) {
            const Style& s = f.First();
            // Borders taken without an index have border_ at -1, which would be no valid slot, so
            // reading falls back to slot 0.
            if (f.kind_ == Border) return I(s.borders[std::max(0, f.border_)].colorIndex);
            return I(s.interiorColorIndex);
        }, [](F& f, CallArgs& a) {
            // On an interior whose pattern is -4142, the colour also sets the pattern to 1; a
            // pattern chosen earlier is kept.
            const int v = int(::CLng(a[a.Count() - 1]));
            if (f.kind_ == Border) f.Borders([&](vyk::office::Border& b) { b.colorIndex = v; });
            else if (f.kind_ == Interior) f.range_->Restyle([&](Style& s) { s.interiorColorIndex = v; if (s.pattern == -4142) s.pattern = 1; });
            return Variant();
        }),
        styleProp("Pattern", [](const Style& s) { return I(s.pattern); }, [](Style& s, const Variant& v) { s.pattern = int(::CLng(v)); }),
        styleProp("PatternColorIndex", [](const Style& s) { return I(s.patternColorIndex); }, [](Style& s, const Variant& v) { s.patternColorIndex = int(::CLng(v)); }),
        Prop<F>("LineStyle", [](F& f, CallArgs&) { return I(f.First().borders[std::max(0, f.border_)].lineStyle); },
                [](F& f, CallArgs& a) {
                    const int v = int(::CLng(a[a.Count() - 1]));
                    f.Borders([&](vyk::office::Border& b) { b.lineStyle = v; });
                    return Variant();
                }),
        Prop<F>("Weight", [](F& f, CallArgs&) { return I(f.First().borders[std::max(0, f.border_)].weight); },
                [](F& f, CallArgs& a) {
                    const int v = int(::CLng(a[a.Count() - 1]));
                    // Setting a weight draws the edge, as the program does.
                    f.Borders([&](vyk::office::Border& b) { b.weight = v; if (b.lineStyle == -4142) b.lineStyle = 1; });
                    return Variant();
                }),
    };
    return t;
}

const MemberTable<SheetObj>& SheetObj::Members() {
    using W = SheetObj;
    static const MemberTable<W> t{
        Prop<W>("Name", [](W& w, CallArgs&) { return Variant(w.Sh().Name()); },
                [](W& w, CallArgs& a) { w.Sh().Rename(::CStr(a[a.Count() - 1])); return Variant(); }),
        Get<W>("Index", [](W& w, CallArgs&) { return I(w.Sh().GetBook()->IndexOf(&w.Sh()) + 1); }),
        Fn<W>("Select", [](W& w, CallArgs&) { Activate(w.S(), w.sheet_); return Variant(true); }),
        Fn<W>("Activate", [](W& w, CallArgs&) { Activate(w.S(), w.sheet_); return Variant(true); }),
        Fn<W>("Delete", [](W& w, CallArgs&) { DeleteSheet(w.S(), w.sheet_); return Variant(true); }),
        Get<W>("Cells", [](W& w, CallArgs& a) { return CellsOf(w.SP(), w.sheet_, a); }),
        Get<W>("Range", [](W& w, CallArgs& a) { return RangeOf(w.SP(), w.sheet_, a, "_Worksheet"); }),
        Get<W>("UsedRange", [](W& w, CallArgs&) {
            // A sheet without used cells has no area to give, so the range is made from a default
            // Area and the call does not fail.
            auto used = w.Sh().UsedArea();
            return MakeRange(w.SP(), w.sheet_, {used ? *used : Area{}});
        }),
        Get<W>("Outline", [](W& w, CallArgs&) { return Variant(MakeObject<OutlineObj>(w.SP(), w.sheet_)); }),
        Fn<W>("Paste", [](W& w, CallArgs&) {
            ExcelState& s = w.S();
            Sheet& sh = w.Sh();
            if (s.clipIsChart) {
                // Takes a copy before setting the anchor, so the chart on the clipboard stays
                // unchanged and can be pasted again elsewhere.
                Chart c = s.clipChart;
                c.anchorRow = sh.activeRow;
                c.anchorColumn = sh.activeColumn;
                sh.Charts().push_back(std::move(c));
                s.chartSheet = w.sheet_;
                // The chart just added is last in the list, so its index is the size less one: 0
                // for the first chart on the sheet. It becomes both the active chart and the one
                // selected on this sheet.
                s.chartIndex = sh.selectedChart = static_cast<int>(sh.Charts().size()) - 1;
                return Variant(true);
            }
            if (!s.clipSheet || !s.clipSheet->GetBook()) Fail("Paste method of Worksheet class failed");
            // The copied block lands with its top-left corner on the sheet's active cell. A source
            // cell that was never stored blanks its target.
            for (int i = 0; i < s.clipArea.Rows(); ++i)
                for (int j = 0; j < s.clipArea.Columns(); ++j) {
                    const Cell* c = s.clipSheet->Find(s.clipArea.row1 + i, s.clipArea.col1 + j);
                    sh.At(sh.activeRow + i, sh.activeColumn + j) = c ? *c : Cell{};
                }
            sh.Recalculate();
            return Variant(true);
        }, {"Destination", "Link"}),
        Fn<W>("PivotTables", [](W& w, CallArgs& a) {
            if (a.IsMissing(0)) return Variant(MakeObject<PivotTablesObj>(w.SP(), w.sheet_));
            const Variant& i = a[0];
            // FindPivot fails for an unknown name, so the caller hears of it now and not at first
            // use; the object also gets the name as the table spells it.
            if (i.IsString()) return Variant(MakeObject<PivotObj>(w.SP(), w.sheet_, FindPivot(w.Sh(), i.Text()).name));
            const long n = ::CLng(i);
            if (n < 1 || n > static_cast<long>(w.Sh().PivotTables().size())) Fail("Unable to get the PivotTables property of the Worksheet class");
            return Variant(MakeObject<PivotObj>(w.SP(), w.sheet_, w.Sh().PivotTables()[size_t(n - 1)].name));
        }),
        Fn<W>("PivotTableWizard", [](W& w, CallArgs& a) {
            // Just source type 1, which is also the default, is handled; the source must then be a
            // range of cells.
            if (Lng(a, 0, 1) != 1) Fail("PivotTableWizard method of Worksheet class failed");
            RangeObj* src = AsRange(a[1]);
            RangeObj* dest = a.IsMissing(2) ? nullptr : AsRange(a[2]);
            PivotTable p;
            p.name = Str(a, 3);
            Book* book = w.Sh().GetBook();
            if (p.name.empty()) {
                // Tries PivotTable1, PivotTable2 and so on until no sheet of the book has that
                // name.
                for (int n = 1; p.name.empty(); ++n) {
                    std::string candidate = "PivotTable" + std::to_string(n);
                    bool taken = false;
                    for (int i = 0; i < book->Count(); ++i)
                        for (auto& q : book->SheetAt(i)->PivotTables()) taken |= Upper(q.name) == Upper(candidate);
                    if (!taken) p.name = candidate;
                }
            }
            // This check covers a name given by the caller, which the search above skips. Names
            // are compared across the whole book because other code finds a table by name.
            for (int i = 0; i < book->Count(); ++i)
                for (auto& q : book->SheetAt(i)->PivotTables())
                    if (Upper(q.name) == Upper(p.name)) Fail("A PivotTable report with that name already exists on the destination sheet.");
            p.sourceSheet = src->Sh().Name();
            p.source = src->First();
            // One row of headings and at least one row of data are needed.
            if (p.source.Rows() < 2) Fail("The PivotTable field name is not valid. To create a PivotTable report, you must use data that is organized as a list with labeled columns.");
            // Each heading in the first row becomes a field, so a source of A1:C10 gives three. An
            // empty heading refuses the whole table before anything has been added to a sheet.
            for (int c = p.source.col1; c <= p.source.col2; ++c) {
                const std::string head = ValueText(src->Sh().GetValue(p.source.row1, c));
                if (head.empty()) Fail("The PivotTable field name is not valid. To create a PivotTable report, you must use data that is organized as a list with labeled columns.");
                p.fields.push_back(PivotField{head, head, 0, -4157, {}});
            }
            // Without a destination the table goes onto the sheet the wizard was called on,
            // starting at row 3 in column 1.
            std::shared_ptr<Sheet> target = dest ? dest->sheet_ : w.sheet_;
            p.row = dest ? dest->First().row1 : 3;
            p.column = dest ? dest->First().col1 : 1;
            target->PivotTables().push_back(p);
            // Computes the stored copy and not the local p, because later calls look the table up
            // in the sheet's list and read its output areas from there.
            target->GetBook()->ComputePivot(*target, target->PivotTables().back());
            return Variant(MakeObject<PivotObj>(w.SP(), target, p.name));
        }, {"SourceType", "SourceData", "TableDestination", "TableName", "RowGrand", "ColumnGrand"}),
    };
    return t;
}

const MemberTable<SheetsObj>& SheetsObj::Members() {
    using L = SheetsObj;
    static const MemberTable<L> t{
        Get<L>("Count", [](L& l, CallArgs&) { return I(static_cast<long>(l.List().size())); }),
        Get<L>("Item", [](L& l, CallArgs& a) { return MakeSheet(l.SP(), l.Item(a[0])); }).Default(),
        Fn<L>("Add", [](L& l, CallArgs& a) {
            // Works out the zero-based place for the new sheet: Before gives that sheet's index
            // and After the index plus one, so after the second of three sheets gives 2. With
            // neither, it goes in front of the active sheet.
            int before = -1;
            if (!a.IsMissing(0)) {
                Object o = Object::FromVariant(a[0]);
                if (auto* w = dynamic_cast<SheetObj*>(o.get())) before = l.book_->IndexOf(w->sheet_.get());
            } else if (!a.IsMissing(1)) {
                Object o = Object::FromVariant(a[1]);
                if (auto* w = dynamic_cast<SheetObj*>(o.get())) before = l.book_->IndexOf(w->sheet_.get()) + 1;
            } else if (l.book_->active) {
                before = l.book_->IndexOf(l.book_->active.get());
            }
            // The Charts collection creates chart sheets without being told; the others do so when
            // Type is -4109.
            const bool chart = l.filter_ == 2 || Lng(a, 3, -4167) == -4109;
            // A new chart plots the selection of the worksheet that was active.
            Chart c;
            if (chart && l.book_->active && l.book_->active->GetKind() == Sheet::Kind::Worksheet) {
                c.sourceSheet = l.book_->active->Name();
                c.source = l.book_->active->selection;
            }
            auto sheet = l.book_->AddSheet(chart ? Sheet::Kind::ChartSheet : Sheet::Kind::Worksheet, before);
            // This makes the new sheet the active one, which is why the selection to plot was read
            // from the previous sheet above.
            Activate(l.S(), sheet);
            if (chart) {
                sheet->Charts().push_back(c);
                l.S().chartSheet = sheet;
                l.S().chartIndex = -1;
                return MakeChart(l.SP(), sheet, -1);
            }
            return MakeSheet(l.SP(), sheet);
        }, {"Before", "After", "Count", "Type"}),
        Fn<L>("Select", [](L& l, CallArgs&) {
            auto list = l.List();
            if (list.empty()) Fail("Select method of Sheets class failed");
            // Just one sheet can be active, so selecting a collection brings its first sheet to
            // the front.
            Activate(l.S(), list.front());
            return Variant(true);
        }),
        Fn<L>("Delete", [](L& l, CallArgs&) {
            // List returns a separate vector that holds the sheets, so taking them out of the book
            // does not disturb the loop.
            for (auto& sh : l.List()) DeleteSheet(l.S(), sh);
            return Variant(true);
        }),
        vyk::com::NewEnum<L>(&L::Enum),
    };
    return t;
}

const MemberTable<ChartObj>& ChartObj::Members() {
    using C = ChartObj;
    static const MemberTable<C> t{
        Fn<C>("ChartWizard", [](C& c, CallArgs& a) {
            Chart& ch = c.C();
            // In this member an argument that is left out keeps the chart's present setting, so
            // the wizard can be called again to change a single thing.
            if (!a.IsMissing(0)) {
                RangeObj* src = AsRange(a[0]);
                ch.sourceSheet = src->Sh().Name();
                ch.source = src->areas_;
            }
            if (!a.IsMissing(1)) ch.gallery = int(Lng(a, 1)), ch.type = ch.gallery;
            if (!a.IsMissing(2)) ch.format = int(Lng(a, 2));
            if (!a.IsMissing(3)) ch.plotBy = int(Lng(a, 3));
            if (!a.IsMissing(4)) ch.categoryLabels = int(Lng(a, 4));
            if (!a.IsMissing(5)) ch.seriesLabels = int(Lng(a, 5));
            if (!a.IsMissing(6)) ch.hasLegend = Bool(a, 6);
            // An empty title text also switches the title off, after which ChartTitle fails.
            if (!a.IsMissing(7)) ch.title = Str(a, 7), ch.hasTitle = !ch.title.empty();
            if (!a.IsMissing(8)) ch.categoryTitle = Str(a, 8);
            if (!a.IsMissing(9)) ch.valueTitle = Str(a, 9);
            return Variant(true);
        }, {"Source", "Gallery", "Format", "PlotBy", "CategoryLabels", "SeriesLabels", "HasLegend", "Title", "CategoryTitle", "ValueTitle", "ExtraTitle"}),
        Fn<C>("SetSourceData", [](C& c, CallArgs& a) {
            Chart& ch = c.C();
            RangeObj* src = AsRange(a[0]);
            // Cleared first so that a chart moved from a pivot table to ordinary cells loses its
            // link. It is set again when the source's first cell lies inside a table's output.
            ch.pivotSource.clear();
            for (auto& p : src->Sh().PivotTables())
                if (p.output.Contains(src->First().row1, src->First().col1)) ch.pivotSource = p.name;
            ch.sourceSheet = src->Sh().Name();
            ch.source = src->areas_;
            if (!a.IsMissing(1)) ch.plotBy = int(Lng(a, 1));
            return Variant(true);
        }, {"Source", "PlotBy"}),
        Fn<C>("Location", [](C& c, CallArgs& a) {
            // Just location 1 is supported; the chart stays where it is and the caller gets
            // another object for it.
            const long where = Lng(a, 0, 1);
            if (where == 1) return MakeChart(c.SP(), c.sheet_, c.index_); // already a chart sheet or stays
            Fail("Location method of Chart class failed");
        }, {"Where", "Name"}),
        Prop<C>("Type", [](C& c, CallArgs&) { return I(c.C().type); }, [](C& c, CallArgs& a) { c.C().type = int(::CLng(a[a.Count() - 1])); return Variant(); }),
        Prop<C>("ChartType", [](C& c, CallArgs&) { return I(c.C().type); }, [](C& c, CallArgs& a) { c.C().type = int(::CLng(a[a.Count() - 1])); return Variant(); }),
        Prop<C>("HasTitle", [](C& c, CallArgs&) { return Variant(c.C().hasTitle); }, [](C& c, CallArgs& a) { c.C().hasTitle = ::CBool(a[a.Count() - 1]); return Variant(); }),
        Prop<C>("HasLegend", [](C& c, CallArgs&) { return Variant(c.C().hasLegend); }, [](C& c, CallArgs& a) { c.C().hasLegend = ::CBool(a[a.Count() - 1]); return Variant(); }),
        Get<C>("ChartTitle", [](C& c, CallArgs&) {
            // There is no title object while the title is off, so a caller has to set HasTitle or
            // a title text first.
            if (!c.C().hasTitle) Fail("Unable to get the ChartTitle property of the Chart class");
            return Variant(MakeObject<ChartPart>(c.SP(), c.Self(), "title"));
        }),
        Fn<C>("Axes", [](C& c, CallArgs& a) {
            // The chart types 5 and -4102 have no axes here, so the request is refused.
            if (c.C().type == 5 || c.C().type == -4102) Fail("Unable to get the Axes property of the Chart class");
            return Variant(MakeObject<ChartPart>(c.SP(), c.Self(), Lng(a, 0, 1) == 1 ? "categoryAxis" : "valueAxis"));
        }, {"Type", "AxisGroup"}),
        Fn<C>("ChartGroups", [](C& c, CallArgs&) { return Variant(MakeObject<ChartPart>(c.SP(), c.Self(), "group")); }),
        Get<C>("ChartArea", [](C& c, CallArgs&) { return Variant(MakeObject<ChartPart>(c.SP(), c.Self(), "area")); }),
        Get<C>("PlotArea", [](C& c, CallArgs&) { return Variant(MakeObject<ChartPart>(c.SP(), c.Self(), "plot")); }),
        Fn<C>("ApplyDataLabels", [](C& c, CallArgs& a) {
            // The default type of 2 switches the labels on; -4142 is the one value that switches
            // them off.
            c.C().dataLabels = Lng(a, 0, 2) != -4142;
            c.C().leaderLines = Bool(a, 3, false);
            return Variant(true);
        }, {"Type", "LegendKey", "AutoText", "HasLeaderLines"}),
        Get<C>("Name", [](C& c, CallArgs&) { return Variant(c.sheet_->Name()); }),
        Fn<C>("Select", [](C& c, CallArgs&) { c.S().chartSheet = c.sheet_, c.S().chartIndex = c.index_; return Variant(true); }),
        Fn<C>("Activate", [](C& c, CallArgs&) { c.S().chartSheet = c.sheet_, c.S().chartIndex = c.index_; return Variant(true); }),
    };
    return t;
}

const MemberTable<ChartPart>& ChartPart::Members() {
    using P = ChartPart;
    // Makes a property that is merely remembered, for settings the chart model has no field for.
    // Reading it before it was set gives an empty variant.
    auto keep = [](std::string name) {
        return Prop<P>(name, [name](P& p, CallArgs&) { return p.values_[name]; },
                       [name](P& p, CallArgs& a) { p.values_[name] = a[a.Count() - 1]; return Variant(); });
    };
    static const MemberTable<P> t{
        Fn<P>("Select", [](P& p, CallArgs&) { p.S().selectedPart = vyk::com::DispatchPtr(static_cast<IDispatch*>(&p)); return Variant(true); }),
        Fn<P>("Copy", [](P& p, CallArgs&) {
            // Unlike copied cells, the chart is copied by value, so later changes to the original
            // do not reach the clipboard. The flag makes Worksheet.Paste add a chart and
            // Range.PasteSpecial refuse.
            p.S().clipIsChart = true;
            p.S().clipChart = p.chart_->C();
            return Variant(true);
        }),
        Get<P>("Border", [](P& p, CallArgs&) { return Variant(MakeObject<ChartPart>(p.SP(), p.chart_, p.kind_ + ".border")); }),
        Get<P>("Interior", [](P& p, CallArgs&) { return Variant(MakeObject<ChartPart>(p.SP(), p.chart_, p.kind_ + ".interior")); }),
        Get<P>("Characters", [](P& p, CallArgs&) { return Variant(MakeObject<ChartPart>(p.SP(), p.chart_, "title")); }),
        Prop<P>("Text", [](P& p, CallArgs&) {
            Chart& c = p.chart_->C();
            return Variant(p.kind_ == "title" ? c.title : p.kind_ == "valueAxis" ? c.valueTitle : c.categoryTitle);
        }, [](P& p, CallArgs& a) {
            Chart& c = p.chart_->C();
            const std::string text = ::CStr(a[a.Count() - 1]);
            // Giving the chart a title text also switches the title on, so a caller need not set
            // HasTitle as well.
            if (p.kind_ == "title") c.title = text, c.hasTitle = true;
            else if (p.kind_ == "valueAxis") c.valueTitle = text;
            else c.categoryTitle = text;
            return Variant();
        }),
        Prop<P>("HasTitle", [](P& p, CallArgs&) {
            // An axis has no flag of its own: it has a title exactly when its text is not empty.
            Chart& c = p.chart_->C();
            return Variant(!(p.kind_ == "valueAxis" ? c.valueTitle : c.categoryTitle).empty());
        }, [](P& p, CallArgs& a) {
            Chart& c = p.chart_->C();
            std::string& title = p.kind_ == "valueAxis" ? c.valueTitle : c.categoryTitle;
            // Switching the title on needs some text, or it would read back as off; text that is
            // already there is kept.
            if (!::CBool(a[a.Count() - 1])) title.clear();
            else if (title.empty()) title = "Axis Title";
            return Variant();
        }),
        Get<P>("AxisTitle", [](P& p, CallArgs&) { return Variant(MakeObject<ChartPart>(p.SP(), p.chart_, p.kind_)); }),
        Prop<P>("SubType", [](P& p, CallArgs&) { return I(p.chart_->C().subType); }, [](P& p, CallArgs& a) { p.chart_->C().subType = int(::CLng(a[a.Count() - 1])); return Variant(); }),
        keep("Weight"), keep("LineStyle"), keep("ColorIndex"), keep("PatternColorIndex"), keep("Pattern"),
    };
    return t;
}

const MemberTable<PivotObj>& PivotObj::Members() {
    using P = PivotObj;
    static const MemberTable<P> t{
        Prop<P>("Name", [](P& p, CallArgs&) { return Variant(p.P().name); },
                [](P& p, CallArgs& a) { p.P().name = ::CStr(a[a.Count() - 1]); p.name_ = p.P().name; return Variant(); }).Default(),
        Fn<P>("AddFields", [](P& p, CallArgs& a) {
            // Takes one field name or an array of them and gives each matching field the
            // orientation. The match is on the source heading, so a field that was renamed for
            // display is still found by its column.
            auto assign = [&](size_t arg, int orientation) {
                if (a.IsMissing(arg)) return;
                std::vector<std::string> names;
                if (a[arg].IsArray()) for (const Variant& v : a[arg].Array().Elements()) names.push_back(::CStr(v));
                else names.push_back(::CStr(a[arg]));
                for (const auto& n : names) {
                    bool found = false;
                    for (auto& f : p.P().fields)
                        if (Upper(f.sourceName) == Upper(n)) f.orientation = orientation, found = true;
                    if (!found) Fail("AddFields method of PivotTable class failed");
                }
            };
            // Row fields get orientation 1 and column fields 2. The table is computed once, after
            // both lists have been applied.
            assign(0, 1);
            assign(1, 2);
            p.Recompute();
            return Variant(true);
        }, {"RowFields", "ColumnFields", "PageFields", "AddToTable"}),
        Fn<P>("PivotFields", [](P& p, CallArgs& a) {
            auto& fields = p.P().fields;
            // A text matches either the source heading or the display name, so a data field is
            // found as "Amount" as well as "Sum of Amount".
            if (a[0].IsString()) {
                for (size_t i = 0; i < fields.size(); ++i)
                    if (Upper(fields[i].sourceName) == Upper(a[0].Text()) || Upper(fields[i].name) == Upper(a[0].Text()))
                        return Variant(MakeObject<PivotFieldObj>(p.SP(), p.Self(), i));
                Fail("Unable to get the PivotFields property of the PivotTable class");
            }
            const long n = ::CLng(a[0]);
            if (n < 1 || n > static_cast<long>(fields.size())) Fail("Unable to get the PivotFields property of the PivotTable class");
            return Variant(MakeObject<PivotFieldObj>(p.SP(), p.Self(), size_t(n - 1)));
        }),
        Get<P>("DataBodyRange", [](P& p, CallArgs&) { return MakeRange(p.SP(), p.sheet_, {p.P().dataBody}); }),
        Get<P>("TableRange1", [](P& p, CallArgs&) { return MakeRange(p.SP(), p.sheet_, {p.P().output}); }),
    };
    return t;
}

const MemberTable<PivotFieldObj>& PivotFieldObj::Members() {
    using F = PivotFieldObj;
    static const MemberTable<F> t{
        Prop<F>("Orientation", [](F& f, CallArgs&) { return I(f.F().orientation); }, [](F& f, CallArgs& a) {
            f.F().orientation = int(::CLng(a[a.Count() - 1]));
            // Orientation 4 makes the field a data field, and its display name follows: "Amount"
            // becomes "Sum of Amount". This is done before Recompute so that the output is built
            // with the new name.
            if (f.F().orientation == 4) f.F().name = "Sum of " + f.F().sourceName;
            f.pivot_->Recompute();
            return Variant();
        }),
        Prop<F>("Name", [](F& f, CallArgs&) { return Variant(f.F().name); }, [](F& f, CallArgs& a) {
            // Changes the display name alone; sourceName keeps the heading, by which AddFields
            // goes on finding the field.
            f.F().name = ::CStr(a[a.Count() - 1]);
            f.pivot_->Recompute();
            return Variant();
        }).Default(),
        Prop<F>("Function", [](F& f, CallArgs&) { return I(f.F().function); }, [](F& f, CallArgs& a) {
            const int fn = int(::CLng(a[a.Count() - 1]));
            // Checked before the field is touched, so a function the model cannot compute leaves
            // the table as it was.
            if (!SubtotalNumber(fn)) Fail("Unable to set the Function property of the PivotField class");
            f.F().function = fn;
            f.pivot_->Recompute();
            return Variant();
        }),
        Prop<F>("NumberFormat", [](F& f, CallArgs&) { return Variant(f.F().numberFormat); }, [](F& f, CallArgs& a) {
            f.F().numberFormat = ::CStr(a[a.Count() - 1]);
            f.pivot_->Recompute();
            return Variant();
        }),
    };
    return t;
}

const MemberTable<PivotTablesObj>& PivotTablesObj::Members() {
    using P = PivotTablesObj;
    static const MemberTable<P> t{
        Get<P>("Count", [](P& p, CallArgs&) { return I(static_cast<long>(p.sheet_->PivotTables().size())); }),
        Fn<P>("Item", [](P& p, CallArgs& a) {
            // The position is one-based; just numbers are handled here, while a lookup by name
            // goes through Worksheet.PivotTables.
            auto list = p.Enum();
            const long n = ::CLng(a[0]);
            if (n < 1 || n > static_cast<long>(list.size())) Fail("Unable to get the Item property of the PivotTables class");
            return list[size_t(n - 1)];
        }).Default(),
        vyk::com::NewEnum<P>(&P::Enum),
    };
    return t;
}

const MemberTable<OutlineObj>& OutlineObj::Members() {
    using O = OutlineObj;
    static const MemberTable<O> t{
        Fn<O>("ShowLevels", [](O& o, CallArgs& a) {
            // Acts on the row levels; without that argument the call changes nothing and still
            // succeeds.
            if (!a.IsMissing(0)) o.sheet_->ShowLevels(int(Lng(a, 0)));
            return Variant(true);
        }, {"RowLevels", "ColumnLevels"}),
    };
    return t;
}

const MemberTable<WindowObj>& WindowObj::Members() {
    using W = WindowObj;
    static const MemberTable<W> t{
        Get<W>("SelectedSheets", [](W& w, CallArgs&) { return MakeSheets(w.SP(), ActiveBook(w.S()), 3); }),
    };
    return t;
}

// The refusals and the question come before the write, so a save that is turned down leaves both
// the file and the workbook alone.
void SaveBookAs(ExcelState& s, Book& book, const std::string& path) {
    if (path.empty()) Fail("SaveAs method of Workbook class failed");
    // A read-only book may not go back over its own file, but it may be saved under another path.
    if (book.readOnly && Upper(std::filesystem::absolute(path).lexically_normal().string()) == Upper(book.FullName()))
        Fail("Cannot access read-only document '" + book.Name() + "'.");
    // Two open workbooks must not share a path, because OpenBook finds an open book by its path.
    for (auto& b : s.books)
        if (b.get() != &book && Upper(b->FullName()) == Upper(std::filesystem::absolute(path).lexically_normal().string()))
            Fail("You cannot save this workbook with the same name as another open workbook or add-in. Choose a different "
                 "name, or close the other workbook or add-in before saving.");
    std::error_code ec;
    // Asks just when alerts are on, the file exists and it is not the workbook's own, so an
    // ordinary Save replaces its file without a question.
    if (s.displayAlerts && std::filesystem::exists(path, ec) &&
        Upper(std::filesystem::absolute(path).lexically_normal().string()) != Upper(book.FullName())) {
        // The program asks before it replaces a file; No leaves the file and fails the call.
        const int answer = MsgBox("A file named '" + BaseName(path) +
                                      "' already exists in this location. Do you want to replace it?",
                                  vbYesNo | vbExclamation, "Microsoft Excel");
        if (answer != vbYes) Fail("SaveAs method of Workbook class failed");
    }
    SaveWorkbookFile(book, path);
    // Reached when the write has succeeded: the book now stands for a file it could write, so the
    // read-only mark no longer applies.
    book.readOnly = false;
}

// Where a workbook that was never saved goes when saved without a name: the user's documents
// folder of the machine (as the program's default file location), never the process's current
// folder, which belongs to whoever started it.
std::string UnnamedSavePath(const Book& book) {
    // For a new workbook called Book1 this is Book1.xlsx in that folder.
    return (vyk::machine::Subfolder("Documents") / (book.Name() + ".xlsx")).string();
}

// With alerts on, a changed workbook is offered for saving before it goes (Yes saves it where it
// was, a new one in the documents folder). False when the person cancels.
bool OfferToSave(ExcelState& s, Book& book) {
    // With alerts off the answer is true without saving, so the caller goes on to close and the
    // changes are lost.
    if (book.saved || !s.displayAlerts) return true;
    const int answer = MsgBox("Do you want to save the changes you made to '" + book.Name() + "'?",
                              vbYesNoCancel | vbExclamation, "Microsoft Excel");
    if (answer == vbCancel) return false;
    // A book whose full name equals its plain name has no folder yet and so was never saved. If
    // the save is refused, the error leaves this function and the caller does not close the book.
    if (answer == vbYes) SaveBookAs(s, book, book.FullName() == book.Name() ? UnnamedSavePath(book) : book.FullName());
    return true;
}

const MemberTable<BookObj>& BookObj::Members() {
    using B = BookObj;
    static const MemberTable<B> t{
        Get<B>("Name", [](B& b, CallArgs&) { return Variant(b.B().Name()); }).Default(),
        Get<B>("FullName", [](B& b, CallArgs&) { return Variant(b.B().FullName()); }),
        Get<B>("Path", [](B& b, CallArgs&) {
            const std::string& full = b.B().FullName();
            const size_t slash = full.find_last_of("/\\");
            // A workbook that was never saved has no separator in its full name, and its path is
            // empty text.
            return Variant(slash == std::string::npos ? std::string() : full.substr(0, slash));
        }),
        Get<B>("ReadOnly", [](B& b, CallArgs&) { return Variant(b.B().readOnly); }),
        Prop<B>("Saved", [](B& b, CallArgs&) { return Variant(b.B().saved); }, [](B& b, CallArgs& a) { b.B().saved = ::CBool(a[a.Count() - 1]); return Variant(); }),
        Fn<B>("Save", [](B& b, CallArgs&) {
            Book& book = b.B();
            if (book.FullName() == book.Name()) {
                // Never saved: the program would ask for a name; here it saves in the documents folder.
                SaveBookAs(b.S(), book, UnnamedSavePath(book));
            } else {
                SaveBookAs(b.S(), book, book.FullName());
            }
            return Variant(true);
        }),
        Fn<B>("SaveCopyAs", [](B& b, CallArgs& a) {
            // The copy is written; the workbook keeps its own name and its unsaved changes.
            Book& book = b.B();
            // Writing the file changes the book's path and its saved mark, so both are remembered
            // here and put back afterwards.
            const std::string own = book.FullName();
            const bool saved = book.saved;
            SaveWorkbookFile(book, Str(a, 0));
            book.SetPath(own);
            book.saved = saved;
            return Variant(true);
        }, {"Filename"}),
        Fn<B>("SaveAs", [](B& b, CallArgs& a) { SaveBookAs(b.S(), b.B(), Str(a, 0)); return Variant(true); },
              {"Filename", "FileFormat", "Password", "WriteResPassword", "ReadOnlyRecommended", "CreateBackup"}),
        Fn<B>("Close", [](B& b, CallArgs& a) {
            Book& book = b.B();
            // An explicit False closes without saving or asking. A missing argument leads to the
            // question below, unless the book is unchanged or alerts are off, in which case it
            // closes unsaved.
            bool save = Bool(a, 0, false);
            if (a.IsMissing(0) && !book.saved && b.S().displayAlerts) {
                // Unsaved changes and no word from the caller: the program asks the person.
                const int answer = MsgBox("Do you want to save the changes you made to '" + book.Name() + "'?",
                                          vbYesNoCancel | vbExclamation, "Microsoft Excel");
                if (answer == vbCancel) Fail("Close method of Workbook class failed");
                save = answer == vbYes;
            }
            if (save) SaveBookAs(b.S(), book, a.IsMissing(1) ? book.FullName() : Str(a, 1));
            // Comes after the save, so a save that fails leaves the workbook open. The reference
            // stays valid past this call because the object holds its own share of the book.
            CloseBook(b.S(), &book);
            return Variant(true);
        }, {"SaveChanges", "Filename", "RouteWorkbook"}),
        Fn<B>("Activate", [](B& b, CallArgs&) { b.B(); b.S().active = b.book_; return Variant(true); }),
        Get<B>("Sheets", [](B& b, CallArgs& a) {
            // Without an index the collection itself is returned. With one, the collection serves
            // to look the sheet up, so Sheets(2) and Sheets.Item(2) follow the same rules; the
            // variant keeps the collection alive meanwhile.
            Variant all = MakeSheets(b.SP(), b.book_, 0);
            if (a.IsMissing(0)) return all;
            return MakeSheet(b.SP(), dynamic_cast<SheetsObj*>(Object::FromVariant(all).get())->Item(a[0]));
        }),
        Get<B>("Worksheets", [](B& b, CallArgs& a) {
            Variant all = MakeSheets(b.SP(), b.book_, 1);
            if (a.IsMissing(0)) return all;
            return MakeSheet(b.SP(), dynamic_cast<SheetsObj*>(Object::FromVariant(all).get())->Item(a[0]));
        }),
        Get<B>("Charts", [](B& b, CallArgs&) { return MakeSheets(b.SP(), b.book_, 2); }),
        Get<B>("ActiveSheet", [](B& b, CallArgs&) { return MakeSheet(b.SP(), b.B().active); }),
    };
    return t;
}

const MemberTable<BooksObj>& BooksObj::Members() {
    using L = BooksObj;
    static const MemberTable<L> t{
        Get<L>("Count", [](L& l, CallArgs&) { return I(static_cast<long>(l.S().books.size())); }),
        Get<L>("Item", [](L& l, CallArgs& a) {
            // Workbooks are found by file name without the folder, ignoring case, or by their
            // one-based place in the order of opening.
            auto& books = l.S().books;
            if (a[0].IsString()) {
                for (auto& b : books)
                    if (Upper(b->Name()) == Upper(a[0].Text())) return MakeBook(l.SP(), b);
                Fail("Subscript out of range", 9);
            }
            const long n = ::CLng(a[0]);
            if (n < 1 || n > static_cast<long>(books.size())) Fail("Subscript out of range", 9);
            return MakeBook(l.SP(), books[size_t(n - 1)]);
        }).Default(),
        Fn<L>("Add", [](L& l, CallArgs&) { return MakeBook(l.SP(), NewBook(l.S())); }, {"Template"}),
        Fn<L>("Open", [](L& l, CallArgs& a) { return MakeBook(l.SP(), OpenBook(l.S(), Str(a, 0), Bool(a, 2))); },
              {"Filename", "UpdateLinks", "ReadOnly", "Format", "Password"}),
        Fn<L>("OpenText", [](L& l, CallArgs& a) {
            // Carries the arguments over by position, so the indexes below have to match the
            // parameter list at the end. The separators are off unless the caller switches them
            // on.
            TextImportOptions o;
            o.maxCellCharacters = kMaxCellCharacters;
            const std::string path = Str(a, 0);
            o.origin = int(Lng(a, 1, 2));
            o.startRow = int(Lng(a, 2, 1));
            o.dataType = int(Lng(a, 3, 1));
            o.textQualifier = int(Lng(a, 4, 1));
            o.consecutiveDelimiter = Bool(a, 5);
            o.tab = Bool(a, 6);
            o.semicolon = Bool(a, 7);
            o.comma = Bool(a, 8);
            o.space = Bool(a, 9);
            o.other = Bool(a, 10);
            o.otherChar = Str(a, 11);
            if (!a.IsMissing(12)) {
                // FieldInfo is a two-dimensional array whose rows are pairs of numbers. Reading
                // from the lower bounds lets arrays based at 0 and at 1 work alike.
                const SafeArray& fi = a[12].Array();
                if (fi.Dims() != 2) Fail("OpenText method of Workbooks class failed");
                for (LONG r = fi.LBound(1); r <= fi.UBound(1); ++r)
                    o.fieldInfo.emplace_back(int(::CLng(fi.At({r, fi.LBound(2)}))), int(::CLng(fi.At({r, fi.LBound(2) + 1}))));
            }
            const std::string name = BaseName(path);
            // The sheet takes the file's name without its last extension, cut to 31 characters,
            // and characters not allowed in sheet names become underscores: "q[1].txt" gives
            // "q_1_".
            std::string sheetName = name.find('.') != std::string::npos ? name.substr(0, name.rfind('.')) : name;
            if (sheetName.size() > 31) sheetName.resize(31);
            for (char& c : sheetName)
                if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
            auto book = std::make_shared<Book>(name);
            auto sheet = book->AddSheet(Sheet::Kind::Worksheet, -1, sheetName.empty() ? "Sheet1" : sheetName);
            ImportText(*sheet, path, o);
            book->SetPath(std::filesystem::absolute(path).lexically_normal().string());
            book->active = sheet;
            // The book joins the open list once the text has been read, so a failed import leaves
            // no half-filled workbook behind.
            l.S().books.push_back(book);
            l.S().active = book;
            return Variant(true);
        }, {"Filename", "Origin", "StartRow", "DataType", "TextQualifier", "ConsecutiveDelimiter", "Tab", "Semicolon",
            "Comma", "Space", "Other", "OtherChar", "FieldInfo", "TextVisualLayout", "DecimalSeparator", "ThousandsSeparator"}),
        Fn<L>("Close", [](L& l, CallArgs&) {
            // One by one, each changed one offered for saving; Cancel keeps it and those after it open.
            for (auto& book : std::vector<std::shared_ptr<Book>>(l.S().books)) {
                // The loop runs over a copy of the list, because CloseBook takes books out of the
                // original.
                if (!OfferToSave(l.S(), *book)) Fail("Close method of Workbooks class failed");
                CloseBook(l.S(), book.get());
            }
            return Variant(true);
        }),
        vyk::com::NewEnum<L>(&L::Enum),
    };
    return t;
}

Variant ActiveChartOf(const StatePtr& s) {
    // The answer is Nothing and not an error when there is no active chart, so a caller can test
    // for it.
    if (!ActiveChartModel(*s)) return Variant::Nothing();
    return MakeChart(s, s->chartSheet, s->chartIndex);
}

// The application's main window. Closing it from its frame hides it: the application runs on
// until Quit, as an automation client that made it visible expects.
class ExcelMainWindow : public forms::Form {
public:
    // The window keeps a weak pointer to the state, so it does not keep the state alive after the
    // application is gone.
    explicit ExcelMainWindow(std::weak_ptr<ExcelState> state) : Form("XLMAIN"), state_(std::move(state)) {
        SetOtherProgramsWindow(true);
        SetCaption("Microsoft Excel");
        Move(0, 0, 12000, 9000);
        SetStartUpPosition(vbStartUpScreen);
    }

protected:
    void Form_QueryUnload(int& Cancel, int UnloadMode) override {
        // Just the close button of the frame is turned into hiding. Other unloads must pass, or
        // the application could not remove the window when it ends.
        if (UnloadMode != vbFormControlMenu) return;
        Cancel = 1;
        Hide();
        // Keeps the Visible property in step with a window that the person has hidden.
        if (auto state = state_.lock()) state->visible = false;
    }

private:
    std::weak_ptr<ExcelState> state_;
};

} // namespace

HRESULT ExcelBeforeInvoke(const char* className, const std::string& member, EXCEPINFO* pExcepInfo) {
    // Counts the call as a method, which the overload below treats as a read and not as a property
    // write.
    return ExcelBeforeInvoke(className, member, DISPATCH_METHOD, pExcepInfo);
}

HRESULT ExcelBeforeInvoke(const char* className, const std::string& member, WORD wFlags, EXCEPINFO* pExcepInfo) {
    using Use = testing::ScriptedFailure::Use;
    testing::ScriptedFailure f;
    // A script can thus make the writing of a property fail while reading it still works, or the
    // other way round.
    const Use use = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? Use::Let : Use::Get;
    // False means that no failure is scripted for this call, and the member goes on to run.
    if (!testing::BeforeCall(className, member, use, f)) return S_OK;
    if (pExcepInfo) VbError(f.number, f.description, f.source).ToExcepInfo(pExcepInfo);
    // This result tells an automation caller to look for the number and the text in the EXCEPINFO,
    // which may be null and is then left out.
    return DISP_E_EXCEPTION;
}

ExcelApplication::ExcelApplication() : state_(std::make_shared<ExcelState>()) {
    // A start that a test scripts to fail fails before the application shows a window.
    testing::LoadScripts();
    testing::ScriptedFailure f;
    // Thrown before the window and the running object entry exist, so there is nothing to take
    // back.
    if (testing::BeforeCall("Application", "CreateObject", f)) throw VbError(f.number, f.description, f.source);
    // Has to be set before OpenStartupAddIns, which picks the registry key by version.
    state_->version = testing::ApplicationVersion();
    mainWindow_ = std::make_unique<ExcelMainWindow>(state_);
    mainWindow_->Load();
    // The state gets plain pointers to the window, which this object owns; Quit and the destructor
    // clear them before the window goes.
    state_->window = mainWindow_->hWndIfLoaded();
    state_->windowForm = mainWindow_.get();
    if (state_->window) vyk::windows::SetClassName(state_->window, "XLMAIN");
    CLSID clsid;
    if (SUCCEEDED(CLSIDFromString(kCLSID, &clsid))) {
        DWORD cookie = 0;
        // The strong registration holds a reference, so the application stays alive without
        // outside holders until Quit revokes it. The cookie stays 0 when registering fails, and
        // Quit then has nothing to revoke.
        if (SUCCEEDED(RegisterActiveObject(static_cast<IDispatch*>(this), clsid, ACTIVEOBJECT_STRONG, &cookie))) state_->rotCookie = cookie;
    }
    // Comes last because the libraries it loads may use the window and the version, which have to
    // be in place by then.
    OpenStartupAddIns(state_);
}

ExcelApplication::~ExcelApplication() {
    // Add-ins are closed while the window still exists. After a Quit the host is already gone and
    // this does nothing.
    CloseAddIns(*state_);
    state_->windowForm = nullptr;
    state_->window = nullptr;
    mainWindow_.reset();
}

void ExcelApplication::ShowMainWindow(bool visible) {
    // Sets the visible mark on the handle even where nothing is drawn, so programs that look at
    // the window get the answer Visible gives.
    if (state_->window) vyk::windows::SetVisible(state_->window, visible);
    // Only a person's desktop draws it; elsewhere the window stays a handle that programs find.
    if (!mainWindow_ || !mainWindow_->Loaded() || forms::CurrentRenderer() == nullptr) return;
    // It draws no cells: an empty window is drawn only for the add-ins loaded into it, whose
    // dialogs and busy pointer stand over it. A person sees a workbook in the desktop's own
    // spreadsheet program, which the export's show step hands it to.
    if (visible && !mainWindow_->Visible() && state_->addIns) mainWindow_->Show();
    else if (!visible && mainWindow_->Visible()) mainWindow_->Hide();
}

void ExcelApplication::Quit() {
    ExcelState& s = *state_;
    // The flag is set before anything is closed, so a Quit called again, even by an add-in while
    // it is closing, returns at once.
    if (s.quit) return;
    s.quit = true;
    // The add-ins go first, while the workbooks and the window they may refer to are still there.
    CloseAddIns(s);
    // Drops the books without a question; the Quit member offers each changed one for saving
    // before it calls this.
    s.books.clear();
    s.active.reset();
    s.chartSheet.reset();
    s.clipSheet.reset();
    s.selectedPart.Reset();
    if (s.window) {
        // The state's pointers are emptied before the window is destroyed, so code that runs
        // during its destruction does not find a dying window.
        s.windowForm = nullptr;
        s.window = nullptr;
        mainWindow_.reset();
    }
    // Last: the running object table may hold the last reference.
    if (const unsigned long cookie = std::exchange(s.rotCookie, 0)) RevokeActiveObject(cookie, nullptr);
}

HRESULT ExcelApplication::Invoke(DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (const auto* m = Members().ById(id)) {
        // The same scripted failures as ExcelObject applies, repeated here because the application
        // derives from Dispatchable directly.
        const HRESULT hr = ExcelBeforeInvoke("Application", m->name, flags, excep);
        if (FAILED(hr)) return hr;
    }
    // Keep this object alive across a Quit that drops the last outside reference.
    ComPtr<ExcelApplication> keep = Self();
    return Dispatchable<ExcelApplication>::Invoke(id, flags, dp, result, excep, argErr);
}

const MemberTable<ExcelApplication>& ExcelApplication::Members() {
    using A = ExcelApplication;
    static const MemberTable<A> t{
        Prop<A>("Visible", [](A& a, CallArgs&) { return Variant(a.State().visible); }, [](A& a, CallArgs& c) {
            // The state is set first and the window follows it, so Visible reads back as written
            // even where no window is drawn.
            a.State().visible = ::CBool(c[c.Count() - 1]);
            a.ShowMainWindow(a.State().visible);
            return Variant();
        }),
        Prop<A>("DisplayAlerts", [](A& a, CallArgs&) { return Variant(a.State().displayAlerts); }, [](A& a, CallArgs& c) { a.State().displayAlerts = ::CBool(c[c.Count() - 1]); return Variant(); }),
        Prop<A>("ScreenUpdating", [](A& a, CallArgs&) { return Variant(a.State().screenUpdating); }, [](A& a, CallArgs& c) { a.State().screenUpdating = ::CBool(c[c.Count() - 1]); return Variant(); }),
        Get<A>("Version", [](A& a, CallArgs&) { return Variant(a.State().version); }),
        Get<A>("Name", [](A&, CallArgs&) { return Variant("Microsoft Excel"); }),
        Get<A>("Application", [](A& a, CallArgs&) { return Variant(static_cast<IDispatch*>(&a)); }),
        Get<A>("Hwnd", [](A& a, CallArgs&) { return I(long(vyk::windows::HandleToNumber(a.State().window))); }),
        Fn<A>("Quit", [](A& a, CallArgs&) {
            ExcelState& s = a.State();
            // Every changed workbook is offered for saving first; Cancel stops the Quit.
            for (auto& book : std::vector<std::shared_ptr<Book>>(s.books))
                if (!OfferToSave(s, *book)) Fail("Quit method of Application class failed");
            // This is the C++ method that ends the application and not this member again. It is
            // reached when no one has cancelled.
            a.Quit();
            return Variant();
        }),
        Get<A>("CommandBars", [](A& a, CallArgs&) { return CommandBarsOf(a.SharedState()); }),
        Fn<A>("RegisterXLL", [](A& a, CallArgs& c) { return Variant(OpenAddIn(a.SharedState(), ::CStr(c[0]))); }),
        Fn<A>("Run", [](A& a, CallArgs& c) {
            int result = 0;
            // False covers both a name that no add-in registered and the case that no add-in is
            // loaded.
            if (!RunAddInCommand(a.State(), ::CStr(c[0]), result))
                Fail("The macro '" + ::CStr(c[0]) + "' cannot be found.", 1004);
            return Variant(static_cast<long>(result));
        }),
        Get<A>("Workbooks", [](A& a, CallArgs& c) {
            Variant books(MakeObject<BooksObj>(a.SharedState()));
            if (c.IsMissing(0)) return books;
            // Goes through the collection's own Item, so an unknown name or number fails just as
            // Workbooks.Item does.
            return Object::FromVariant(books).Get("Item", c[0]);
        }),
        Get<A>("ActiveWorkbook", [](A& a, CallArgs&) { return a.State().active ? MakeBook(a.SharedState(), a.State().active) : Variant::Nothing(); }),
        Get<A>("ActiveSheet", [](A& a, CallArgs&) {
            // Answers Nothing when no workbook is open, while ActiveCell and Selection fail with
            // error 91 in that case.
            if (!a.State().active || !a.State().active->active) return Variant::Nothing();
            return MakeSheet(a.SharedState(), a.State().active->active);
        }),
        Get<A>("ActiveCell", [](A& a, CallArgs&) {
            auto sheet = ActiveSheet(a.State());
            return MakeRange(a.SharedState(), sheet, {Area{sheet->activeRow, sheet->activeColumn, sheet->activeRow, sheet->activeColumn}});
        }),
        Get<A>("ActiveChart", [](A& a, CallArgs&) { return ActiveChartOf(a.SharedState()); }),
        Get<A>("ActiveWindow", [](A& a, CallArgs&) { return Variant(MakeObject<WindowObj>(a.SharedState())); }),
        Get<A>("Selection", [](A& a, CallArgs&) {
            // A selected chart part comes first, then the active chart if a chart sheet is in
            // front, and otherwise the selected cells of the active sheet.
            if (a.State().selectedPart) return Variant(a.State().selectedPart.get());
            auto sheet = ActiveSheet(a.State());
            if (sheet->GetKind() != Sheet::Kind::Worksheet) return ActiveChartOf(a.SharedState());
            return MakeRange(a.SharedState(), sheet, sheet->selection);
        }),
        Get<A>("Worksheets", [](A& a, CallArgs& c) {
            // The application's own collections are those of the active workbook, so they fail
            // with error 91 when none is open.
            Variant all = MakeSheets(a.SharedState(), ActiveBook(a.State()), 1);
            if (c.IsMissing(0)) return all;
            return MakeSheet(a.SharedState(), dynamic_cast<SheetsObj*>(Object::FromVariant(all).get())->Item(c[0]));
        }),
        Get<A>("Sheets", [](A& a, CallArgs& c) {
            Variant all = MakeSheets(a.SharedState(), ActiveBook(a.State()), 0);
            if (c.IsMissing(0)) return all;
            return MakeSheet(a.SharedState(), dynamic_cast<SheetsObj*>(Object::FromVariant(all).get())->Item(c[0]));
        }),
        Get<A>("Charts", [](A& a, CallArgs&) { return MakeSheets(a.SharedState(), ActiveBook(a.State()), 2); }),
        Get<A>("Cells", [](A& a, CallArgs& c) { return CellsOf(a.SharedState(), ActiveSheet(a.State()), c); }),
        Get<A>("Range", [](A& a, CallArgs& c) { return RangeOf(a.SharedState(), ActiveSheet(a.State()), c, "_Application"); }),
        Fn<A>("Union", [](A& a, CallArgs& c) {
            std::vector<Area> areas;
            std::shared_ptr<Sheet> sheet;
            for (size_t i = 0; i < c.Count(); ++i) {
                if (c.IsMissing(i)) continue;
                // The ranges must lie on one sheet, since a range object holds a single one. Their
                // areas are appended in the order given and are not merged where they overlap.
                RangeObj* r = AsRange(c[i]);
                if (sheet && sheet != r->sheet_) Fail("Method 'Union' of object '_Application' failed");
                sheet = r->sheet_;
                areas.insert(areas.end(), r->areas_.begin(), r->areas_.end());
            }
            // Counts areas and not arguments, so a single range that already has two areas is
            // accepted.
            if (areas.size() < 2) Fail("Argument not optional", 449);
            return MakeRange(a.SharedState(), sheet, areas);
        }),
    };
    return t;
}

// Ties the class identifier and the name "Excel.Application" to the class that is created for
// them.
static const vyk::com::ClassEntry kExcelClasses[] = {
    vyk::com::Class<ExcelApplication>(kCLSID, "Excel.Application", "Microsoft Excel Application"),
};

} // namespace vyk::office

// Registers the class table together with InstallExcelSettings, so installing the server also
// leaves the options key in which add-ins enter their start-up values.
VYK_COM_SERVER_INSTALLING(vyk::office::kExcelClasses, vyk::office::InstallExcelSettings)
