// The spreadsheet's side of its C call interface (see xll_host.h).
#include "platform/xlcall/xll_host.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Host.h"
#include "platform/forms/Label.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/TextBox.h"
#include "platform/office/excel_application.h"
#include "platform/office/workbook_model.h"
#include "platform/win32/machine.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/window.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vyk::xlcall {
namespace {

using office::Area;
using office::Sheet;

// The pointer lives in a function-local static and is handed out by reference, so the constructor
// and destructor of the host can set it. It is null until a host is built.
AddInHost*& Current() {
    static AddInHost* host = nullptr;
    return host;
}

// Works byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes above 127 would be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// An argument or result as the host works with it.
struct Val {
    // Tells which of the fields below count. FromOper strips the two free bits before storing it,
    // so comparisons with a plain tag work; a fresh Val is a missing argument.
    WORD type = xltypeMissing;
    double num = 0;
    std::string str;
    bool b = false;
    WORD err = 0;
    // Stays null when the reference names a sheet that is unknown or gone, so users of a reference
    // test it before reading cells.
    std::shared_ptr<Sheet> sheet; // references: 1-based areas of this sheet
    std::vector<Area> areas;
    WORD rows = 0, cols = 0; // arrays, row by row
    // Holds rows * cols entries, and an entry may be an array itself.
    std::vector<Val> items;

    // An omitted argument and an explicit nil are treated alike, both as arguments and as values
    // to write into a cell.
    bool Missing() const { return type == xltypeMissing || type == xltypeNil; }
    bool IsRef() const { return type == xltypeRef || type == xltypeSRef; }
    // Does no bounds check, so r must be below rows and c below cols. With 3 columns, row 1 and
    // column 2 give item 1 * 3 + 2 = 5.
    const Val& At(int r, int c) const { return items[static_cast<size_t>(r) * cols + static_cast<size_t>(c)]; }
};

Val Num(double n) { Val v; v.type = xltypeNum; v.num = n; return v; }
Val Str(std::string s) { Val v; v.type = xltypeStr; v.str = std::move(s); return v; }
Val Bool(bool b) { Val v; v.type = xltypeBool; v.b = b; return v; }
Val Err(WORD e) { Val v; v.type = xltypeErr; v.err = e; return v; }

// A value's text as the program coerces it; false when it has none.
bool AsText(const Val& v, std::string& out) {
    // Errors, references, arrays and missing values have no text; `out` then keeps its old
    // content. Callers that ignore the answer rely on this to keep their default.
    switch (v.type) {
    case xltypeStr: out = v.str; return true;
    case xltypeNum: out = office::ValueText(office::Value(v.num)); return true;
    case xltypeInt: out = std::to_string(static_cast<int>(v.num)); return true;
    case xltypeBool: out = v.b ? "TRUE" : "FALSE"; return true;
    default: return false;
    }
}

// Converts without changing `out` on failure, so a default set by the caller survives. Arrays,
// errors, references and nil are no numbers; TRUE counts as 1.
bool AsNumber(const Val& v, double& out) {
    switch (v.type) {
    case xltypeNum:
    case xltypeInt: out = v.num; return true;
    case xltypeBool: out = v.b ? 1 : 0; return true;
    case xltypeStr: {
        std::string text = v.str;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        size_t start = 0;
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
        // Text that is empty or only blanks is refused here, since strtod would answer 0 for it.
        if (start == text.size()) return false;
        char* end = nullptr;
        const double n = std::strtod(text.c_str() + start, &end);
        // The whole text must be used up: " 12.5 " gives 12.5, while "12abc" stops at the "a" and
        // is refused. The finiteness test turns away overflowing texts such as "1e999", and "inf"
        // and "nan".
        if (end != text.c_str() + text.size() || !std::isfinite(n)) return false;
        out = n;
        return true;
    }
    default: return false;
    }
}

Val FromCell(const office::Value& value) {
    if (std::holds_alternative<double>(value)) return Num(std::get<double>(value));
    if (std::holds_alternative<std::string>(value)) return Str(std::get<std::string>(value));
    if (std::holds_alternative<bool>(value)) return Bool(std::get<bool>(value));
    if (std::holds_alternative<office::ErrorValue>(value)) return Err(xlerrValue);
    Val nil;
    nil.type = xltypeNil;
    return nil;
}

office::Value ToCell(const Val& v) {
    switch (v.type) {
    case xltypeNum:
    case xltypeInt: return v.num;
    case xltypeStr: return v.str;
    case xltypeBool: return v.b;
    case xltypeErr: return office::ErrorValue{v.err == xlerrDiv0 ? "#DIV/0!" : v.err == xlerrNA ? "#N/A" : "#VALUE!"};
    default: return std::monostate{};
    }
}

// Undoes what Put allocates, and each kind has to match its allocator: delete[] for texts and
// arrays, free for the area list from calloc. The items of an array are released before the array
// that holds them.
void FreeOper(XLOPER& x) {
    // The tag still carries its free bit here; without the mask no case would match and the memory
    // would leak.
    switch (x.xltype & ~(xlbitXLFree | xlbitDLLFree)) {
    case xltypeStr: delete[] x.val.str; break;
    case xltypeRef: std::free(x.val.mref.lpmref); break;
    case xltypeMulti:
        for (size_t i = 0; i < static_cast<size_t>(x.val.array.rows) * x.val.array.columns; ++i) FreeOper(x.val.array.lparray[i]);
        delete[] x.val.array.lparray;
        break;
    default: break;
    }
    // The new tag has no free bit, so a repeated xlFree skips this value instead of releasing its
    // memory twice.
    x.xltype = xltypeNil;
}

std::filesystem::path ToolbarFile() { return vyk::machine::Folder() / "office" / "excel-toolbars.txt"; }

// Texts of the toolbar file keep tabs, line ends and backslashes escaped.
std::string Escape(const std::string& text) {
    // Tabs separate the fields and line ends separate the tools in the file, so a raw one inside a
    // text would break the record apart. The backslash is doubled so that Unescape can tell it
    // from the start of an escape.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char n = text[++i];
        // A character other than t, n or r stands for itself, which also turns a doubled backslash
        // back into one.
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // The line is cut at raw tabs first and each piece is unescaped afterwards; the other way
        // round, a tab inside a text would act as a separator. An empty line gives one empty
        // field.
        fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

} // namespace

// The host holds these through unique_ptr, so a pointer to one stays valid while the list grows or
// shrinks around it, until its own entry is erased.
struct AddInHost::Loaded {
    std::string path;
    void* handle = nullptr;
};

// The calls, with the host's state at hand.
struct AddInHost::Impl {
    // An Impl is built for one call and holds nothing but this reference; whatever must last
    // between calls belongs in the host.
    AddInHost& h;

    // The host does not keep the spreadsheet alive, so the result may be null and has to be
    // tested.
    std::shared_ptr<office::ExcelState> Excel() const { return h.excel_.lock(); }
    std::shared_ptr<Sheet> ActiveSheet() const {
        auto excel = Excel();
        if (!excel || !excel->active || !excel->active->active) return nullptr;
        // Another kind of sheet has no cells to refer to and counts as no active sheet.
        return excel->active->active->GetKind() == Sheet::Kind::Worksheet ? excel->active->active : nullptr;
    }
    // Gives a sheet the same number each time it is asked for, adding a new one at first use. The
    // counter only rises, so the number of a deleted sheet does not come to mean another sheet.
    DWORD IdOf(const std::shared_ptr<Sheet>& sheet) {
        for (auto& [id, weak] : h.sheetIds_)
            if (weak.lock() == sheet) return id;
        h.sheetIds_[h.nextSheetId_] = sheet;
        return h.nextSheetId_++;
    }

    // Copies a raw value with its texts and array items, so the host does not depend on the
    // add-in's memory after this step. Null text and null area pointers give an empty text and no
    // areas.
    Val FromOper(const XLOPER& x) {
        Val v;
        v.type = x.xltype & ~(xlbitXLFree | xlbitDLLFree);
        switch (v.type) {
        case xltypeNum: v.num = x.val.num; break;
        case xltypeInt: v.num = x.val.w; break;
        case xltypeStr:
            if (x.val.str) v.str.assign(x.val.str + 1, static_cast<unsigned char>(x.val.str[0]));
            break;
        case xltypeBool: v.b = x.val.xbool != 0; break;
        case xltypeErr: v.err = x.val.err; break;
        case xltypeSRef:
            // This kind of reference carries no sheet number and so means the active sheet;
            // without an active worksheet the sheet stays null.
            v.sheet = ActiveSheet();
            v.areas.push_back(ToArea(x.val.sref.ref));
            break;
        case xltypeRef: {
            auto it = h.sheetIds_.find(x.val.mref.idSheet);
            // A number that was not given out, or whose sheet has since been deleted, leaves a
            // reference without a sheet.
            v.sheet = it == h.sheetIds_.end() ? nullptr : it->second.lock();
            if (x.val.mref.lpmref)
                for (WORD i = 0; i < x.val.mref.lpmref->count; ++i) v.areas.push_back(ToArea(x.val.mref.lpmref->reftbl[i]));
            break;
        }
        case xltypeMulti:
            v.rows = x.val.array.rows;
            v.cols = x.val.array.columns;
            for (size_t i = 0; i < static_cast<size_t>(v.rows) * v.cols; ++i) v.items.push_back(FromOper(x.val.array.lparray[i]));
            break;
        case xltypeMissing:
        case xltypeNil: break;
        // Tags the host does not know are treated as an omitted argument.
        default: v.type = xltypeMissing; break;
        }
        return v;
    }
    // Add-ins count from 0 and the sheets from 1: rows 1 to 2 in column 0 become rows 2 to 3 in
    // column 1, which is A2:A3.
    static Area ToArea(const XLREF& r) { return Area{r.rwFirst + 1, r.colFirst + 1, r.rwLast + 1, r.colLast + 1}; }

    // Fills the result; false when a value cannot be expressed (a reference past row 65536 or
    // column 256, a text over 255 bytes is cut).
    bool Put(LPXLOPER res, const Val& v) {
        // A caller may pass no result when it does not want one; nothing is allocated then, so
        // nothing is lost.
        if (!res) return true;
        std::memset(res, 0, sizeof *res);
        switch (v.type) {
        case xltypeNum: res->xltype = xltypeNum; res->val.num = v.num; return true;
        case xltypeInt: res->xltype = xltypeInt; res->val.w = static_cast<short>(v.num); return true;
        case xltypeBool: res->xltype = xltypeBool; res->val.xbool = v.b; return true;
        case xltypeErr: res->xltype = xltypeErr; res->val.err = v.err; return true;
        case xltypeStr: {
            // The length must fit in the one count byte. The buffer takes one byte more than the
            // text for it, and no terminator is written.
            const size_t n = std::min<size_t>(v.str.size(), 255);
            res->val.str = new char[n + 1];
            res->val.str[0] = static_cast<char>(n);
            std::memcpy(res->val.str + 1, v.str.data(), n);
            res->xltype = xltypeStr | xlbitXLFree;
            return true;
        }
        case xltypeRef: {
            for (const Area& a : v.areas)
                if (a.row2 > 65536 || a.col2 > 256 || a.row1 < 1 || a.col1 < 1) return false;
            // XLMREF already contains room for one area, so only the further ones are added: three
            // areas need the structure plus two XLREF.
            const size_t bytes = sizeof(XLMREF) + sizeof(XLREF) * (v.areas.empty() ? 0 : v.areas.size() - 1);
            auto* m = static_cast<XLMREF*>(std::calloc(1, bytes));
            if (!m) return false;
            m->count = static_cast<WORD>(v.areas.size());
            for (size_t i = 0; i < v.areas.size(); ++i)
                m->reftbl[i] = XLREF{static_cast<WORD>(v.areas[i].row1 - 1), static_cast<WORD>(v.areas[i].row2 - 1),
                                     static_cast<BYTE>(v.areas[i].col1 - 1), static_cast<BYTE>(v.areas[i].col2 - 1)};
            res->val.mref.lpmref = m;
            res->val.mref.idSheet = v.sheet ? IdOf(v.sheet) : 0;
            res->xltype = xltypeRef | xlbitXLFree;
            return true;
        }
        case xltypeMulti: {
            const size_t n = static_cast<size_t>(v.rows) * v.cols;
            // The parentheses clear the items, so each starts without a pointer. An item that
            // cannot be expressed becomes nil below, and the rest of the array is still delivered.
            res->val.array.lparray = new XLOPER[n]();
            res->val.array.rows = v.rows;
            res->val.array.columns = v.cols;
            res->xltype = xltypeMulti | xlbitXLFree;
            for (size_t i = 0; i < n; ++i)
                if (!Put(&res->val.array.lparray[i], v.items[i])) res->val.array.lparray[i].xltype = xltypeNil;
            return true;
        }
        default: res->xltype = xltypeNil; return true;
        }
    }

    // The value behind a reference's first cell (or the value itself).
    Val Deref(const Val& v) {
        if (!v.IsRef()) return v;
        // A reference without a sheet or without areas has no cell to read and yields #REF!.
        if (!v.sheet || v.areas.empty()) return Err(xlerrRef);
        return FromCell(v.sheet->GetValue(v.areas[0].row1, v.areas[0].col1));
    }

    // Reads the value behind a reference and converts it to one of the wanted types. The second
    // argument is a set of type bits, and where several are given the conversions are tried in the
    // order number, integer, text, logical.
    int Coerce(const std::vector<Val>& a, Val& out) {
        if (a.empty()) return xlretInvCount;
        const Val v = Deref(a[0]);
        WORD want = a.size() > 1 && !a[1].Missing() ? static_cast<WORD>(a[1].num) : 0;
        // With no wanted type, or with one that the value already has, it goes out unchanged.
        // Asking for xltypeNum | xltypeStr (3) leaves a text a text, even if it reads as a number.
        if (want == 0 || (want & v.type)) {
            out = v;
            return xlretSuccess;
        }
        if (want & xltypeNum) {
            double n;
            if (AsNumber(v, n)) { out = Num(n); return xlretSuccess; }
        }
        if (want & xltypeInt) {
            double n;
            // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
            if (AsNumber(v, n)) { Val i; i.type = xltypeInt; i.num = std::round(n); out = i; return xlretSuccess; }
        }
        if (want & xltypeStr) {
            std::string t;
            if (AsText(v, t)) { out = Str(t); return xlretSuccess; }
        }
        if (want & xltypeBool) {
            double n;
            // Of the texts only TRUE and FALSE, in either case, become a logical; the next line
            // keeps a text such as "1" from getting there by way of its number.
            if (v.type == xltypeStr && (SameText(v.str, "TRUE") || SameText(v.str, "FALSE"))) { out = Bool(SameText(v.str, "TRUE")); return xlretSuccess; }
            if (v.type != xltypeStr && AsNumber(v, n)) { out = Bool(n != 0); return xlretSuccess; }
        }
        return xlretInvXloper;
    }

    // Writes one value, or an array cell by cell, over a single area. A missing value or item
    // clears its cell, so leaving out the second argument empties the whole area.
    int Set(const std::vector<Val>& a, Val& out) {
        if (a.empty() || !a[0].IsRef() || !a[0].sheet || a[0].areas.size() != 1) return xlretInvXloper;
        const Area& area = a[0].areas[0];
        Sheet& sheet = *a[0].sheet;
        const Val value = a.size() > 1 ? a[1] : Val{};
        for (int r = area.row1; r <= area.row2; ++r)
            for (int c = area.col1; c <= area.col2; ++c) {
                const Val* cell = &value;
                if (value.type == xltypeMulti) {
                    const int ri = r - area.row1, ci = c - area.col1;
                    static const Val kNA = Err(xlerrNA);
                    // Cells beyond the array get #N/A: a 2 by 2 array set over three rows and two
                    // columns fills the first two rows and leaves #N/A in both cells of the third.
                    cell = ri < value.rows && ci < value.cols ? &value.At(ri, ci) : &kNA;
                }
                if (cell->Missing()) sheet.Clear(r, c);
                else sheet.SetValue(r, c, ToCell(*cell));
            }
        if (auto* book = sheet.GetBook()) book->saved = false;
        out = Bool(true);
        return xlretSuccess;
    }

    // Records a procedure of an open add-in under the texts an add-in passes. The result is the
    // registration's position counted from 1, or #VALUE! when the module is not open or does not
    // export the procedure.
    int Register(const std::vector<Val>& a, Val& out) {
        if (a.size() < 2) return xlretInvCount;
        Registration r;
        // The index in this list is the argument's position; null marks arguments that are not
        // kept. Arguments past the ninth are ignored.
        std::string* fields[] = {&r.module, &r.procedure, &r.typeText, &r.functionText, nullptr, &r.macroType, &r.category,
                                 nullptr, &r.helpTopic};
        for (size_t i = 0; i < a.size() && i < std::size(fields); ++i)
            if (fields[i]) AsText(a[i], *fields[i]);
        // Works during xlAutoOpen too, because Open puts the add-in in the list before it calls
        // that function.
        Loaded* module = h.Find(r.module);
        if (!module || !dlsym(module->handle, r.procedure.c_str())) {
            out = Err(xlerrValue);
            return xlretSuccess;
        }
        // Registering the same procedure of the same module again overwrites the old entry in
        // place, so its number stays the same and RunCommand does not meet two entries for it.
        auto same = std::find_if(h.registrations_.begin(), h.registrations_.end(), [&](const Registration& x) {
            return SameText(x.procedure, r.procedure) && x.module == r.module;
        });
        size_t index;
        if (same != h.registrations_.end()) {
            *same = r;
            index = static_cast<size_t>(same - h.registrations_.begin());
        } else {
            h.registrations_.push_back(r);
            index = h.registrations_.size() - 1;
        }
        if (!r.functionText.empty()) h.names_[Lower(r.functionText)] = r.procedure;
        out = Num(static_cast<double>(index + 1));
        return xlretSuccess;
    }

    // Defines a name, or deletes it when the value is left out. Keys are stored in lower case,
    // which makes names independent of case; a reference is stored as the text of its first cell.
    int SetName(const std::vector<Val>& a, Val& out) {
        std::string name;
        if (a.empty() || !AsText(a[0], name)) return xlretInvXloper;
        if (a.size() < 2 || a[1].Missing()) {
            h.names_.erase(Lower(name));
        } else {
            std::string value;
            AsText(Deref(a[1]), value);
            h.names_[Lower(name)] = value;
        }
        out = Bool(true);
        return xlretSuccess;
    }

    // Finds a menu by its name without regard to case, or by its position from 1. The pointer
    // leads into the host's own list, so changes made through it last.
    Menu* FindMenu(int bar, const Val& menu) {
        auto& menus = h.MenusOf(bar);
        double n;
        if (menu.type == xltypeStr) {
            for (Menu& m : menus)
                if (SameText(m.name, menu.str)) return &m;
            return nullptr;
        }
        if (AsNumber(menu, n) && n >= 1 && n <= static_cast<double>(menus.size())) return &menus[static_cast<size_t>(n) - 1];
        return nullptr;
    }
    // The 1-based position of an item named or numbered; 0 when there is none.
    static size_t ItemPosition(const Menu& menu, const Val& item) {
        if (item.type == xltypeStr) {
            for (size_t i = 0; i < menu.items.size(); ++i)
                if (SameText(menu.items[i].name, item.str)) return i + 1;
            return 0;
        }
        double n;
        // The range is tested before the cast, so a negative or huge number is not converted. A
        // fraction is dropped: 2.7 means item 2.
        if (AsNumber(item, n) && n >= 1 && n <= static_cast<double>(menu.items.size())) return static_cast<size_t>(n);
        return 0;
    }

    // Answers in the opposite form to the question: an item asked for by name gives its position,
    // one asked for by number gives its name. A menu or item that does not exist gives #N/A, which
    // lets an add-in test whether its command is already there.
    int GetBar(const std::vector<Val>& a, Val& out) {
        double bar;
        if (a.size() < 3 || !AsNumber(a[0], bar)) { out = Err(xlerrValue); return xlretSuccess; }
        Menu* menu = FindMenu(static_cast<int>(bar), a[1]);
        if (!menu) { out = Err(xlerrNA); return xlretSuccess; }
        double n;
        // Item 0 stands for the menu itself and gives its name. It is handled before ItemPosition,
        // where 0 means not found.
        if (a[2].type != xltypeStr && AsNumber(a[2], n) && n == 0) { out = Str(menu->name); return xlretSuccess; }
        const size_t p = ItemPosition(*menu, a[2]);
        if (p == 0) { out = Err(xlerrNA); return xlretSuccess; }
        out = a[2].type == xltypeStr ? Num(static_cast<double>(p)) : Str(menu->items[p - 1].name);
        return xlretSuccess;
    }

    // Inserts the rows of a table as commands into a menu and answers the position of the first
    // one. Each row holds name, macro, shortcut, status text and help in that order; shorter rows
    // leave the rest empty and further columns are ignored.
    int AddCommand(const std::vector<Val>& a, Val& out) {
        double bar;
        if (a.size() < 3 || !AsNumber(a[0], bar) || a[2].type != xltypeMulti) { out = Err(xlerrValue); return xlretSuccess; }
        Menu* menu = FindMenu(static_cast<int>(bar), a[1]);
        if (!menu) { out = Err(xlerrValue); return xlretSuccess; }
        // Without a position the commands go at the end: in a menu of six items the first new one
        // gets position 7. With a position they go in front of the item standing there.
        size_t at = menu->items.size() + 1;
        if (a.size() > 3 && !a[3].Missing()) {
            at = ItemPosition(*menu, a[3]);
            if (at == 0) { out = Err(xlerrValue); return xlretSuccess; }
        }
        const Val& table = a[2];
        std::vector<MenuCommand> rows;
        for (int r = 0; r < table.rows; ++r) {
            MenuCommand cmd;
            std::string* fields[] = {&cmd.name, &cmd.macro, &cmd.shortcut, &cmd.status, &cmd.help};
            for (int c = 0; c < table.cols && c < 5; ++c) AsText(table.At(r, c), *fields[c]);
            rows.push_back(cmd);
        }
        menu->items.insert(menu->items.begin() + static_cast<long>(at - 1), rows.begin(), rows.end());
        out = Num(static_cast<double>(at));
        return xlretSuccess;
    }

    // A menu that is not found and an item that is not found both end as position 0 and so as
    // #VALUE!. The items behind the deleted one move up, so positions held by the caller may no
    // longer fit.
    int DeleteCommand(const std::vector<Val>& a, Val& out) {
        double bar;
        if (a.size() < 3 || !AsNumber(a[0], bar)) { out = Err(xlerrValue); return xlretSuccess; }
        Menu* menu = FindMenu(static_cast<int>(bar), a[1]);
        const size_t p = menu ? ItemPosition(*menu, a[2]) : 0;
        if (p == 0) { out = Err(xlerrValue); return xlretSuccess; }
        menu->items.erase(menu->items.begin() + static_cast<long>(p - 1));
        out = Bool(true);
        return xlretSuccess;
    }

    // Answers one property of the tool at a position counted from 1: its identity for type 1, its
    // macro for 2, FALSE for 3 and whether it is enabled for 4. Other types give #VALUE!.
    int GetTool(const std::vector<Val>& a, Val& out) {
        double type, bar, position;
        if (a.size() < 3 || !AsNumber(a[0], type) || !AsNumber(a[1], bar) || !AsNumber(a[2], position)) {
            out = Err(xlerrValue);
            return xlretSuccess;
        }
        auto& tools = h.ToolsOf(static_cast<int>(bar));
        if (position < 1 || position > static_cast<double>(tools.size())) { out = Err(xlerrValue); return xlretSuccess; }
        const Tool& t = tools[static_cast<size_t>(position) - 1];
        if (type == 1) out = t.text.empty() ? Num(t.number) : Str(t.text);
        else if (type == 2) out = t.macro.empty() ? Bool(false) : Str(t.macro);
        else if (type == 3) out = Bool(false);
        else if (type == 4) out = Bool(t.enabled);
        else out = Err(xlerrValue);
        return xlretSuccess;
    }

    // Inserts the rows of a table as tools before a position and shifts the later ones. Refusals
    // are told by FALSE in the result while the call still succeeds.
    int AddTool(const std::vector<Val>& a, Val& out) {
        double bar, position;
        if (a.size() < 3 || !AsNumber(a[0], bar) || !AsNumber(a[1], position) || a[2].type != xltypeMulti) {
            out = Bool(false);
            return xlretSuccess;
        }
        auto& tools = h.ToolsOf(static_cast<int>(bar));
        // One past the last tool is allowed and appends: a bar of six tools accepts positions 1 to
        // 7.
        if (position < 1 || position > static_cast<double>(tools.size() + 1)) { out = Bool(false); return xlretSuccess; }
        const Val& table = a[2];
        std::vector<Tool> rows;
        for (int r = 0; r < table.rows; ++r) {
            Tool t;
            const Val& id = table.At(r, 0);
            double n;
            // A text that reads as a number is kept as the tool's number, so "17" and 17 mean the
            // same; other text becomes the tool's text identity.
            if (id.type == xltypeStr && !AsNumber(id, n)) t.text = id.str;
            else if (AsNumber(id, n)) t.number = n;
            if (table.cols > 1) AsText(table.At(r, 1), t.macro);
            // A logical FALSE in the macro column arrives as this text and means that the tool has
            // no macro.
            if (t.macro == "FALSE") t.macro.clear();
            if (table.cols > 3) {
                std::string enabled;
                // A tool is disabled only by FALSE in this column; an empty or unreadable cell
                // leaves it enabled.
                t.enabled = !AsText(table.At(r, 3), enabled) || !SameText(enabled, "FALSE");
            }
            if (table.cols > 5) AsText(table.At(r, 5), t.status);
            if (table.cols > 7) AsText(table.At(r, 7), t.help);
            if (table.cols > 8) AsText(table.At(r, 8), t.tip);
            rows.push_back(t);
        }
        tools.insert(tools.begin() + static_cast<long>(position - 1), rows.begin(), rows.end());
        out = Bool(true);
        return xlretSuccess;
    }

    int DeleteTool(const std::vector<Val>& a, Val& out) {
        double bar, position;
        if (a.size() < 2 || !AsNumber(a[0], bar) || !AsNumber(a[1], position)) { out = Bool(false); return xlretSuccess; }
        auto& tools = h.ToolsOf(static_cast<int>(bar));
        if (position < 1 || position > static_cast<double>(tools.size())) { out = Bool(false); return xlretSuccess; }
        tools.erase(tools.begin() + static_cast<long>(position - 1));
        out = Bool(true);
        return xlretSuccess;
    }

    // Hands out the active worksheet's selection with all its areas, or #REF! when no worksheet is
    // active.
    int Selection(Val& out) {
        auto sheet = ActiveSheet();
        if (!sheet) { out = Err(xlerrRef); return xlretSuccess; }
        out.type = xltypeRef;
        out.sheet = sheet;
        out.areas = sheet->selection;
        return xlretSuccess;
    }

    // Writes the sheet name once, then the areas separated by commas, as in "Sheet1!$B$2:$C$4".
    int RefText(const std::vector<Val>& a, Val& out) {
        if (a.empty() || !a[0].IsRef() || !a[0].sheet) { out = Err(xlerrValue); return xlretSuccess; }
        // The A1 form is used when the second argument is left out, TRUE or a number other than 0.
        const bool a1 = a.size() < 2 || a[1].Missing() || a[1].b || (a[1].type == xltypeNum && a[1].num != 0);
        std::string text = a[0].sheet->Name() + "!";
        for (size_t i = 0; i < a[0].areas.size(); ++i) {
            const Area& r = a[0].areas[i];
            if (i) text += ",";
            if (a1) {
                text += office::AreaAddress(r, true);
            } else {
                text += "R" + std::to_string(r.row1) + "C" + std::to_string(r.col1);
                // A single cell is written once, as R2C2; rows 2 to 4 of columns 2 to 3 give
                // R2C2:R4C3.
                if (!(r.row1 == r.row2 && r.col1 == r.col2)) text += ":R" + std::to_string(r.row2) + "C" + std::to_string(r.col2);
            }
        }
        out = Str(text);
        return xlretSuccess;
    }

    // Turns an address into a reference. Without a sheet name it belongs to the active worksheet;
    // an unknown sheet or text that does not parse gives #REF!.
    int TextRef(const std::vector<Val>& a, Val& out) {
        std::string text;
        if (a.empty() || !AsText(a[0], text)) { out = Err(xlerrValue); return xlretSuccess; }
        std::shared_ptr<Sheet> sheet = ActiveSheet();
        // The last exclamation mark divides sheet and cells, so one inside a quoted sheet name
        // does no harm.
        if (const size_t bang = text.rfind('!'); bang != std::string::npos) {
            std::string name = text.substr(0, bang);
            if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
            // Runs after the quotes are gone, so '[Book1]Sheet1' is first reduced to [Book1]Sheet1
            // and then to Sheet1, which is looked up in the active book.
            if (const size_t close = name.find(']'); close != std::string::npos) name = name.substr(close + 1);
            auto excel = Excel();
            sheet = excel && excel->active ? excel->active->FindSheet(name) : nullptr;
            text = text.substr(bang + 1);
        }
        auto areas = office::ParseAddress(text);
        if (!sheet || !areas) { out = Err(xlerrRef); return xlretSuccess; }
        out.type = xltypeRef;
        out.sheet = sheet;
        out.areas = *areas;
        return xlretSuccess;
    }

    // Replaces the selection of the referenced sheet and makes the top left cell of the first area
    // the active one. It does not make that sheet the active sheet.
    int Select(const std::vector<Val>& a, Val& out) {
        if (a.empty() || !a[0].IsRef() || !a[0].sheet || a[0].areas.empty()) { out = Bool(false); return xlretSuccess; }
        Sheet& sheet = *a[0].sheet;
        sheet.selection = a[0].areas;
        sheet.activeRow = a[0].areas[0].row1;
        sheet.activeColumn = a[0].areas[0].col1;
        out = Bool(true);
        return xlretSuccess;
    }

    int Alert(const std::vector<Val>& a, Val& out) {
        std::string text;
        if (a.empty() || !AsText(a[0], text)) { out = Err(xlerrValue); return xlretSuccess; }
        // Type 2 is the default and stays in force when the argument is missing or not a number,
        // since AsNumber then leaves it alone.
        double type = 2;
        if (a.size() > 1 && !a[1].Missing()) AsNumber(a[1], type);
        std::string help;
        if (a.size() > 2) AsText(a[2], help);
        std::string file;
        int context = 0;
        // The help argument holds a file and a topic number: "help.hlp!12" gives the file help.hlp
        // and context 12. Without the mark there is neither file nor context.
        if (const size_t bang = help.rfind('!'); bang != std::string::npos) {
            file = help.substr(0, bang);
            context = std::atoi(help.c_str() + bang + 1);
        }
        const int buttons = type == 1 ? vbOKCancel | vbQuestion : type == 3 ? vbOKOnly | vbCritical : vbOKOnly | vbInformation;
        // TRUE means the OK button. Only type 1 also offers Cancel, so only there does the answer
        // carry a choice.
        out = Bool(MsgBox(text, buttons, "Microsoft Excel", file, context) == vbOK);
        return xlretSuccess;
    }

    int DialogBox(const std::vector<Val>& a, Val& out);
};

namespace {

// DIALOG.BOX's window: one control per row of the definition, named "Item<row>".
class DialogBoxForm : public forms::Form {
public:
    // Copies the definition, because Result later fills the user's entries into a table of the
    // same shape. Row 0 describes the dialog itself and the controls start at row 1.
    explicit DialogBoxForm(const Val& definition) : forms::Form("ExcelDialogBox"), def_(definition) {}

    // FALSE when cancelled, else the definition with the chosen item and the values filled in.
    // The dialog stands over the spreadsheet's window (owner; null: the active window), centred
    // on it, as large as row 0's width and height say (pixels of its inside).
    Val Run(forms::Form* owner) {
        // The form is loaded before controls are built and is unloaded only after Result has read
        // them.
        Load();
        for (int r = 1; r < def_.rows; ++r) Build(r);
        if (def_.cols > 5) SetCaption(Text(0, 5));
        SetBorderStyle(3);
        SetStartUpPosition(vbStartUpOwner);
        if (Number(0, 3) > 0 && Number(0, 4) > 0) {
            Move(0, 0, 100000, 100000);  // large enough that the frame's share shows
            // Row 0 gives the size of the inside, while Move sets the outside. The difference
            // between the two is the frame: a width of 200 pixels becomes 3000 twips plus the
            // frame's width.
            Move(0, 0, Number(0, 3) * kTwips + (Width() - ScaleWidth()), Number(0, 4) * kTwips + (Height() - ScaleHeight()));
        }
        try {
            Show(vbModal, owner != nullptr && owner->Visible() ? owner : nullptr);
        } catch (...) {
            chosen_ = 0; // nobody answered
        }
        Val result = chosen_ == 0 ? Bool(false) : Result();
        Unload();
        return result;
    }

private:
    // Columns the definition does not have read as empty text, and as 0 in Number, so narrow
    // tables need no tests in the code that builds the controls.
    std::string Text(int r, int c) const {
        std::string t;
        if (c < def_.cols) AsText(def_.At(r, c), t);
        return t;
    }
    // Twips in a pixel: 1440 twips to the inch at 96 pixels to the inch.
    static constexpr double kTwips = 15;
    double Number(int r, int c) const {
        double n = 0;
        if (c < def_.cols) AsNumber(def_.At(r, c), n);
        return n;
    }
    int Type(int r) const { return static_cast<int>(Number(r, 0)); }
    void Build(int r) {
        const std::string name = "Item" + std::to_string(r);
        const int type = Type(r);
        // The count before and after tells whether BuildControl added a control, so the placement
        // below cannot move the previous row's control by mistake.
        const std::size_t before = controls_.size();
        BuildControl(r, name, type);
        // Each item where its row puts it, in pixels of the dialog's inside.
        if (controls_.size() > before && Number(r, 3) > 0 && Number(r, 4) > 0)
            controls_.back()->Move(Number(r, 1) * kTwips, Number(r, 2) * kTwips, Number(r, 3) * kTwips, Number(r, 4) * kTwips);
    }
    void BuildControl(int r, const std::string& name, int type) {
        switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 24: {
            auto button = std::make_unique<forms::CommandButton>(*this, name);
            button->SetCaption(Text(r, 5));
            button->SetDefault(type == 1);
            button->SetCancel(type == 2);
            // Captures the row and type by value because the click comes after this function has
            // returned; `this` stays valid since the form owns the button.
            button->OnClick = [this, r, type] {
                // The help button shows the topic named in row 0 and leaves the dialog open.
                if (type == 24) {
                    forms::CurrentHost().HelpShown(Text(0, 0), 0);
                    return;
                }
                // Types 2 and 4 are the cancelling buttons. For the others the row number is kept
                // and becomes the answer's chosen item; Hide ends the modal Show in Run.
                chosen_ = type == 2 || type == 4 ? -1 : r;
                Hide();
            };
            controls_.push_back(std::move(button));
            break;
        }
        case 13: {
            auto box = std::make_unique<forms::CheckBox>(*this, name);
            box->SetCaption(Text(r, 5));
            std::string initial = Text(r, 6);
            // The box starts checked only when its value column reads TRUE in either case;
            // anything else, an empty cell included, leaves it clear.
            box->SetValue(SameText(initial, "TRUE") ? 1 : 0);
            controls_.push_back(std::move(box));
            break;
        }
        case 6:
        case 10: {
            auto edit = std::make_unique<forms::TextBox>(*this, name);
            edit->SetText(Text(r, 6));
            controls_.push_back(std::move(edit));
            break;
        }
        // Item types without a case of their own appear as plain text, so an unusual definition
        // still gives a dialog.
        default: {
            auto label = std::make_unique<forms::Label>(*this, name);
            label->SetCaption(Text(r, 5));
            controls_.push_back(std::move(label));
            break;
        }
        }
    }
    // Copies the definition and overwrites column 6, the value column: row 0 gets the chosen row,
    // check boxes give a logical and text fields a text. Rows of other kinds keep what the
    // definition had.
    Val Result() const {
        if (chosen_ < 0) return Bool(false);
        Val out = def_;
        auto cell = [&](int r) -> Val& { return out.items[static_cast<size_t>(r) * out.cols + 6]; };
        // Without a seventh column there is no place for values. This test must stand before the
        // first use of `cell`, which indexes column 6 unchecked.
        if (out.cols < 7) return Bool(false);
        cell(0) = Num(chosen_);
        for (int r = 1; r < def_.rows; ++r) {
            // The name built here must match the one Build gave the control, as it is the only
            // link between a row and its control.
            forms::Control* c = FindControl("Item" + std::to_string(r));
            if (auto* box = dynamic_cast<forms::CheckBox*>(c)) cell(r) = Bool(box->Value() == 1);
            else if (auto* edit = dynamic_cast<forms::TextBox*>(c)) cell(r) = Str(edit->Text());
        }
        return out;
    }

    Val def_;
    // Row of the button that closed the dialog. It starts at -1, so a window closed without a
    // button counts as cancelled; 0 is free as a mark because row 0 is not a control.
    int chosen_ = -1;
    std::vector<std::unique_ptr<forms::Control>> controls_;
};

} // namespace

// Defined down here because it needs the complete DialogBoxForm. An argument that is no array, or
// has no rows or columns, answers FALSE without opening a window.
int AddInHost::Impl::DialogBox(const std::vector<Val>& a, Val& out) {
    if (a.empty() || a[0].type != xltypeMulti || a[0].rows < 1 || a[0].cols < 1) { out = Bool(false); return xlretSuccess; }
    DialogBoxForm form(a[0]);
    auto excel = Excel();
    out = form.Run(excel ? excel->windowForm : nullptr);
    return xlretSuccess;
}

// The newest host becomes the one that Excel4v reaches.
AddInHost::AddInHost(std::weak_ptr<office::ExcelState> excel) : excel_(std::move(excel)) { Current() = this; }

AddInHost::~AddInHost() {
    // Must come before the pointer is cleared: xlAutoClose of an add-in may call back through
    // Excel4v, which needs the host.
    CloseAll();
    // A host built later may have taken the place meanwhile, and its entry must not be wiped.
    if (Current() == this) Current() = nullptr;
}

const std::vector<Menu>& AddInHost::Menus(int bar) { return MenusOf(bar); }
const std::vector<Tool>& AddInHost::Tools(int bar) { return ToolsOf(bar); }

// Creates a bar at its first use. Bar 10 starts with the nine standard menus, other numbers with
// none, and later calls return the same list with any changes made to it.
std::vector<Menu>& AddInHost::MenusOf(int bar) {
    auto it = bars_.find(bar);
    if (it != bars_.end()) return it->second;
    std::vector<Menu> menus;
    if (bar == 10) {
        for (const char* name : {"File", "Edit", "View", "Insert", "Format", "Tools", "Data", "Window", "Help"}) menus.push_back(Menu{name, {}});
        // Index 6 is Data, the seventh name in the list above; changing that list means changing
        // this index.
        menus[6].items = {{"Sort...", "", "", "", ""}, {"Filter", "", "", "", ""}, {"Form...", "", "", "", ""},
                          {"Subtotals...", "", "", "", ""}, {"-", "", "", "", ""}, {"PivotTable Report...", "", "", "", ""}};
    }
    return bars_.emplace(bar, std::move(menus)).first->second;
}

void AddInHost::LoadToolbars() {
    if (toolbarsLoaded_) return;
    // Set before reading, so a missing or unreadable file is tried once and then counts as an
    // empty set of toolbars.
    toolbarsLoaded_ = true;
    std::ifstream in;
    try {
        in.open(ToolbarFile(), std::ios::binary);
    } catch (const std::exception&) {
        return;
    }
    std::string line;
    // One line per tool: bar, number, id text, macro, enabled, status, help, tip.
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        // A record with more or fewer than eight fields is passed over, and the tools on the other
        // lines still load.
        if (f.size() != 8) continue;
        Tool t;
        t.number = std::atof(f[1].c_str());
        t.text = f[2];
        t.macro = f[3];
        t.enabled = f[4] == "1";
        t.status = f[5];
        t.help = f[6];
        t.tip = f[7];
        toolbars_[std::atoi(f[0].c_str())].push_back(t);
    }
}

void AddInHost::SaveToolbars() const {
    // If the toolbars were not read in this run, the map is empty and writing it would wipe the
    // saved tools.
    if (!toolbarsLoaded_) return;
    std::ostringstream out;
    for (const auto& [bar, tools] : toolbars_)
        for (const Tool& t : tools)
            out << bar << '\t' << office::ValueText(office::Value(t.number)) << '\t' << Escape(t.text) << '\t' << Escape(t.macro) << '\t'
                << (t.enabled ? "1" : "0") << '\t' << Escape(t.status) << '\t' << Escape(t.help) << '\t' << Escape(t.tip) << '\n';
    try {
        std::error_code ec;
        std::filesystem::create_directories(ToolbarFile().parent_path(), ec);
        // A toolbar file that cannot be written leaves the last one: the next start shows those tools.
        vyk::file::WriteFileWhole(ToolbarFile(), out.str());
    } catch (const std::exception&) {
        // No machine folder: nothing is kept.
    }
}

std::vector<int> AddInHost::Toolbars() {
    // Called for its effect: it reads the file and makes sure that bar 1 exists before the numbers
    // are collected.
    ToolsOf(1);
    std::vector<int> bars;
    for (const auto& [bar, tools] : toolbars_) bars.push_back(bar);
    return bars;
}

bool AddInHost::DeleteTool(int bar, int position) {
    auto& tools = ToolsOf(bar);
    if (position < 1 || position > static_cast<int>(tools.size())) return false;
    tools.erase(tools.begin() + (position - 1));
    return true;
}

// Reads the saved tools before the first lookup, so a saved bar wins over the built-in one. Only
// bar 1 has built-in tools, and an unknown bar starts empty.
std::vector<Tool>& AddInHost::ToolsOf(int bar) {
    LoadToolbars();
    auto it = toolbars_.find(bar);
    if (it != toolbars_.end()) return it->second;
    std::vector<Tool> tools;
    if (bar == 1)
        for (double id : {2.0, 3.0, 4.0, 0.0, 9.0, 10.0}) tools.push_back(Tool{id, "", "", "", "", "", true});
    return toolbars_.emplace(bar, std::move(tools)).first->second;
}

AddInHost::Loaded* AddInHost::Find(const std::string& path) {
    for (auto& l : loaded_)
        if (SameText(l->path, path)) return l.get();
    return nullptr;
}

// Loads an add-in and runs its xlAutoOpen. The add-in stays only if that function exists and
// answers something other than 0; a path that is already open gives true without running it again.
bool AddInHost::Open(const std::string& path) {
    if (Find(path)) return true;
    // "folder/name.xll" is the library "folder/libname.so".
    std::filesystem::path file(path);
    std::string stem = file.stem().string();
    const std::filesystem::path library = file.parent_path() / ("lib" + stem + ".so");
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto loaded = std::make_unique<Loaded>();
    loaded->path = path;
    loaded->handle = handle;
    Loaded* self = loaded.get();
    // Entered before xlAutoOpen runs, since the procedures registered there are checked against
    // this list.
    loaded_.push_back(std::move(loaded));
    auto open = reinterpret_cast<int (*)()>(dlsym(handle, "xlAutoOpen"));
    // Marks which add-in is being called, for xlGetName. The previous value is put back rather
    // than null, because such calls can nest.
    Loaded* previous = std::exchange(calling_, self);
    const int answer = open ? open() : 0;
    calling_ = previous;
    if (answer == 0) {
        // Searches again by address, since calls made during xlAutoOpen may have changed the list
        // and with it the position.
        auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](auto& l) { return l.get() == self; });
        dlclose(self->handle);
        loaded_.erase(it);
        return false;
    }
    return true;
}

// Runs the add-in's closing function while its library is still loaded, then drops its
// registrations and unloads it. The entry stays in `loaded_`, and the caller has to remove it
// straight afterwards because its handle is no longer valid.
void AddInHost::Close(Loaded& loaded) {
    if (auto close = reinterpret_cast<int (*)()>(dlsym(loaded.handle, "xlAutoClose"))) {
        Loaded* previous = std::exchange(calling_, &loaded);
        close();
        calling_ = previous;
    }
    std::erase_if(registrations_, [&](const Registration& r) { return r.module == loaded.path; });
    dlclose(loaded.handle);
}

// Unlike a plain close, this also runs xlAutoRemove, and does so first, because Close unloads the
// code.
bool AddInHost::Remove(const std::string& path) {
    Loaded* loaded = Find(path);
    if (!loaded) return false;
    if (auto remove = reinterpret_cast<int (*)()>(dlsym(loaded->handle, "xlAutoRemove"))) {
        Loaded* previous = std::exchange(calling_, loaded);
        remove();
        calling_ = previous;
    }
    Close(*loaded);
    // Compares only the pointer's value; the closed entry itself is not read any more.
    std::erase_if(loaded_, [&](auto& l) { return l.get() == loaded; });
    return true;
}

void AddInHost::CloseAll() {
    // The add-in loaded last closes first. Each one leaves the list only after Close, so it can
    // still be found while its closing function runs.
    while (!loaded_.empty()) {
        Close(*loaded_.back());
        loaded_.pop_back();
    }
    // Saved after the add-ins have closed, so tools that they add or remove on closing are
    // included.
    SaveToolbars();
}

std::vector<std::string> AddInHost::OpenAddIns() const {
    std::vector<std::string> out;
    for (const auto& l : loaded_) out.push_back(l->path);
    return out;
}

// Offers an unknown name to the open add-ins in load order until one answers with a number, which
// means it has registered it. Names are cut to the 255 bytes a counted text can hold.
bool AddInHost::AutoRegister(const std::string& name) {
    const size_t n = std::min<size_t>(name.size(), 255);
    std::string counted(1, static_cast<char>(n));
    counted.append(name, 0, n);
    for (auto& l : loaded_) {
        auto entry = reinterpret_cast<LPXLOPER (*)(LPXLOPER)>(dlsym(l->handle, "xlAutoRegister"));
        if (!entry) continue;
        XLOPER text{};
        text.xltype = xltypeStr;
        text.val.str = counted.data();
        Loaded* previous = std::exchange(calling_, l.get());
        const LPXLOPER answer = entry(&text);
        calling_ = previous;
        if (answer && (answer->xltype & ~(xlbitXLFree | xlbitDLLFree)) == xltypeNum) return true;
    }
    return false;
}

// Runs a command found by its function text or its procedure name, without regard to case. The
// answer is false when nothing could be run; what the command itself returned goes to `result`,
// which may be null.
bool AddInHost::RunCommand(const std::string& name, int* result) {
    const bool known = std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return SameText(r.functionText, name) || SameText(r.procedure, name);
    });
    // A successful AutoRegister is expected to have added an entry through xlfRegister, so the
    // list is searched afresh below.
    if (!known && !AutoRegister(name)) return false;
    for (const Registration& r : registrations_) {
        if (!SameText(r.functionText, name) && !SameText(r.procedure, name)) continue;
        Loaded* module = Find(r.module);
        auto fn = module ? reinterpret_cast<int (*)()>(dlsym(module->handle, r.procedure.c_str())) : nullptr;
        // Tested before the pointer shape and `calling_` are changed, so nothing needs to be put
        // back on this way out.
        if (!fn) return false;
        Loaded* previous = std::exchange(calling_, module);
        // While a command runs the spreadsheet's window shows it is busy, unless the add-in's own
        // window procedure says otherwise.
        auto excel = excel_.lock();
        forms::Form* window = excel ? excel->windowForm : nullptr;
        const int pointer = window ? window->MousePointer() : 0;
        if (window) window->SetMousePointer(vbHourglass);
        const int answer = fn();
        // The command may have closed or replaced the window; the old pointer shape is restored
        // only if the same window is still there.
        if (window && excel->windowForm == window) window->SetMousePointer(pointer);
        calling_ = previous;
        if (result) *result = answer;
        // Returns at once because the command may have registered more procedures, which can move
        // the vector's entries and leave `r` dangling.
        return true;
    }
    return false;
}

bool AddInHost::ChooseMenuCommand(int bar, const std::string& menu, const std::string& command, int* result) {
    Impl impl{*this};
    Menu* m = impl.FindMenu(bar, Str(menu));
    const size_t p = m ? Impl::ItemPosition(*m, Str(command)) : 0;
    if (p == 0) return false;
    // Taken as a copy, since the command that runs next may change or delete this very menu item.
    // An item without a macro answers false.
    const std::string macro = m->items[p - 1].macro;
    return !macro.empty() && RunCommand(macro, result);
}

bool AddInHost::PressTool(int bar, int position, int* result) {
    const auto& tools = Tools(bar);
    if (position < 1 || position > static_cast<int>(tools.size())) return false;
    // Copied for the same reason as in ChooseMenuCommand: the command may rearrange the toolbar
    // while it runs.
    const std::string macro = tools[static_cast<size_t>(position) - 1].macro;
    return !macro.empty() && RunCommand(macro, result);
}

// The path of a call from an add-in: raw arguments are copied into Val, one function works on
// them, and Put turns its answer into the add-in's form. The return code says whether the call was
// understood; many functions report a refusal as an error value or FALSE in the result instead.
int AddInHost::Call(int xlfn, LPXLOPER result, int count, LPXLOPER* opers) {
    if (count < 0 || (count > 0 && !opers)) return xlretInvCount;
    Impl impl{*this};
    // Handled before any conversion, because it needs the add-in's own structures and not copies.
    // Values without the free bit were not allocated by the host and are left alone.
    if (xlfn == xlFree) {
        for (int i = 0; i < count; ++i)
            if (opers[i] && (opers[i]->xltype & xlbitXLFree)) FreeOper(*opers[i]);
        return xlretSuccess;
    }
    std::vector<Val> a;
    // A null argument pointer counts as a missing argument, so the positions of the others are
    // kept.
    for (int i = 0; i < count; ++i) a.push_back(opers[i] ? impl.FromOper(*opers[i]) : Val{});
    Val out;
    int rc = xlretSuccess;
    try {
        switch (xlfn) {
        case xlCoerce: rc = impl.Coerce(a, out); break;
        case xlSet: rc = impl.Set(a, out); break;
        case xlSheetId: {
            auto sheet = impl.ActiveSheet();
            if (!sheet) return xlretFailed;
            out.type = xltypeRef;
            out.sheet = sheet;
            break;
        }
        case xlAbort: out = Bool(escape_ && escape_()); break;
        case xlGetHwnd: {
            auto excel = impl.Excel();
            if (!excel || !excel->window) return xlretFailed;
            Val w;
            w.type = xltypeInt;
            // The result has room for 16 bits only, so the add-in gets the low half of the handle
            // as a signed number: 0x18001 becomes 0x8001, which is -32767. An add-in has to
            // compare it with the low half of a window's handle.
            w.num = static_cast<short>(vyk::windows::HandleToNumber(excel->window) & 0xFFFF);
            out = w;
            break;
        }
        case xlGetName:
            // Outside a call into an add-in there is no module whose path could be given.
            if (!calling_) return xlretFailed;
            out = Str(calling_->path);
            break;
        case xlEnableXLMsgs: messages_ = true; break;
        case xlDisableXLMsgs: messages_ = false; break;
        case xlfRegister: rc = impl.Register(a, out); break;
        case xlfSetName: rc = impl.SetName(a, out); break;
        case xlfEcho:
            // Without an argument the setting is switched over; with a logical it is set to that
            // value.
            echo_ = a.empty() || a[0].Missing() ? !echo_ : a[0].b;
            if (auto excel = impl.Excel()) excel->screenUpdating = echo_;
            out = Bool(true);
            break;
        case xlfSelection: rc = impl.Selection(out); break;
        case xlfReftext: rc = impl.RefText(a, out); break;
        case xlfTextref: rc = impl.TextRef(a, out); break;
        case xlfAddCommand: rc = impl.AddCommand(a, out); break;
        case xlfDeleteCommand: rc = impl.DeleteCommand(a, out); break;
        case xlfDialogBox: rc = impl.DialogBox(a, out); break;
        case xlfGetBar: rc = impl.GetBar(a, out); break;
        case xlfGetWorkspace: {
            double type = 0;
            if (a.empty() || !AsNumber(a[0], type)) { out = Err(xlerrValue); break; }
            auto excel = impl.Excel();
            if (type == 2) out = Str(excel ? excel->version : "9.0");
            else if (type == 4) out = Bool(r1c1_);
            else out = Err(xlerrNA);
            break;
        }
        case xlfGetTool: rc = impl.GetTool(a, out); break;
        case xlcSelect: rc = impl.Select(a, out); break;
        case xlcAlert: rc = impl.Alert(a, out); break;
        case xlcAddTool: rc = impl.AddTool(a, out); break;
        case xlcDeleteTool: rc = impl.DeleteTool(a, out); break;
        default: return xlretInvXlfn;
        }
    } catch (...) {
        // The caller is C code in another library, so no exception may leave this function; it
        // becomes a return code.
        return xlretFailed;
    }
    // The result is filled only on success. After any other return code the caller's structure is
    // as it was, so there is nothing in it to free.
    if (rc == xlretSuccess && !impl.Put(result, out)) return xlretFailed;
    return rc;
}

AddInHost* CurrentHost() { return Current(); }

int Excel4v(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]) {
    AddInHost* host = Current();
    return host ? host->Call(xlfn, operRes, count, opers) : xlretFailed;
}

} // namespace vyk::xlcall
