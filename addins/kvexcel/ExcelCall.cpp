// The Excel add-in's calls into Excel (see ExcelCall.h).
#include "addins/kvexcel/ExcelCall.h"

#include "platform/winsock/library.h"

#include <algorithm>
#include <cstring>

namespace kvexcel {
namespace {

// Carries calls from the add-in into Excel and manages the memory of their operands and results.
// Excel binds to xlcall32.dll on first use and passes the argument pointers on; without the
// library each call returns xlretFailed. ExcelArgs owns the operands with their texts, references
// and tables, so it must live until the call has returned, while ExcelResult holds one answer and
// releases it when destroyed.
struct Binding {
    bool tried = false;
    HMODULE library = nullptr;
    EXCEL4VPROC excel4v = nullptr;
};

Binding& Bound() {
    static Binding binding;
    if (!binding.tried) {
        // Set before the attempt, so a failed load is not repeated on later calls.
        binding.tried = true;
        binding.library = LoadLibraryA("xlcall32.dll");
        if (binding.library) {
            auto excel4 = GetProcAddress(binding.library, "Excel4");
            auto excel4v = GetProcAddress(binding.library, "Excel4v");
            if (excel4 && excel4v) {
                binding.excel4v = reinterpret_cast<EXCEL4VPROC>(excel4v);
            } else {
                FreeLibrary(binding.library);
                binding.library = nullptr;
            }
        }
    }
    return binding;
}

} // namespace

// Callers hold earlier pointers while adding further operands, so opers_ must never move its
// elements.
XLOPER* ExcelArgs::New() {
    opers_.emplace_back();
    std::memset(&opers_.back(), 0, sizeof(XLOPER));
    return &opers_.back();
}

XLOPER* ExcelArgs::Num(double value) {
    XLOPER* x = New();
    x->xltype = xltypeNum;
    x->val.num = value;
    return x;
}

// Excel's strings carry their length in the first byte, which limits them to 255: "Data" is stored
// as 4 followed by its letters, and 300 bytes are cut to 255.
XLOPER* ExcelArgs::Str(const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), 255);
    texts_.emplace_back(1, static_cast<char>(n));
    texts_.back().append(text, 0, n);
    XLOPER* x = New();
    x->xltype = xltypeStr;
    // Taken after the append, which may have moved the text's buffer.
    x->val.str = texts_.back().data();
    return x;
}

XLOPER* ExcelArgs::Bool(bool value) {
    XLOPER* x = New();
    x->xltype = xltypeBool;
    x->val.xbool = value;
    return x;
}

XLOPER* ExcelArgs::Int(short value) {
    XLOPER* x = New();
    x->xltype = xltypeInt;
    x->val.w = value;
    return x;
}

XLOPER* ExcelArgs::Err(WORD code) {
    XLOPER* x = New();
    x->xltype = xltypeErr;
    x->val.err = code;
    return x;
}

XLOPER* ExcelArgs::Missing() {
    XLOPER* x = New();
    x->xltype = xltypeMissing;
    return x;
}

XLOPER* ExcelArgs::Ref(DWORD sheetId, WORD firstRow, WORD lastRow, BYTE firstCol, BYTE lastCol) {
    refs_.emplace_back(sizeof(XLMREF));
    auto* m = reinterpret_cast<XLMREF*>(refs_.back().data());
    m->count = 1;
    m->reftbl[0] = XLREF{firstRow, lastRow, firstCol, lastCol};
    XLOPER* x = New();
    x->xltype = xltypeRef;
    x->val.mref.lpmref = m;
    x->val.mref.idSheet = sheetId;
    return x;
}

XLOPER* ExcelArgs::Table(WORD rows, WORD columns) {
    tables_.emplace_back(static_cast<size_t>(rows) * columns);
    for (XLOPER& item : tables_.back()) {
        std::memset(&item, 0, sizeof item);
        item.xltype = xltypeNil;
    }
    XLOPER* x = New();
    x->xltype = xltypeMulti;
    x->val.array.lparray = tables_.back().data();
    x->val.array.rows = rows;
    x->val.array.columns = columns;
    return x;
}

// Cells are stored row by row: row 1, column 2 of a five-column table is element 7. The copy is
// shallow, so the texts stay owned by the ExcelArgs that made them, and the caller must keep row
// and column inside the table.
void ExcelArgs::SetItem(XLOPER* table, WORD row, WORD column, const XLOPER* value) {
    table->val.array.lparray[static_cast<size_t>(row) * table->val.array.columns + column] = *value;
}

ExcelResult::ExcelResult() {
    std::memset(&x_, 0, sizeof x_);
    x_.xltype = xltypeNil;
}

ExcelResult::~ExcelResult() { Free(); }

// Resetting to nil also clears the free bit, so a second call, such as the destructor's, releases
// nothing twice.
void ExcelResult::Free() {
    if (x_.xltype & xlbitXLFree) Excel(xlFree, nullptr, {&x_});
    std::memset(&x_, 0, sizeof x_);
    x_.xltype = xltypeNil;
}

std::string ExcelResult::Text() const { return TextOf(x_); }

std::string TextOf(const XLOPER& x) {
    // The ownership bits are masked off because they may be set alongside the type.
    if ((x.xltype & ~(xlbitXLFree | xlbitDLLFree)) != xltypeStr || !x.val.str) return {};
    // Read as unsigned, or a length above 127 would turn negative.
    return std::string(x.val.str + 1, static_cast<unsigned char>(x.val.str[0]));
}

int Excel(int xlfn, XLOPER* result, const std::vector<XLOPER*>& args) {
    Binding& b = Bound();
    if (!b.excel4v) return xlretFailed;
    return b.excel4v(xlfn, result, static_cast<int>(args.size()), const_cast<LPXLOPER*>(args.data()));
}

int Excel(int xlfn, XLOPER* result, std::initializer_list<XLOPER*> args) {
    return Excel(xlfn, result, std::vector<XLOPER*>(args));
}

} // namespace kvexcel
