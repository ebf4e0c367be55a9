// The Excel add-in's calls into Excel: the call wrapper over the interface library, the values
// built for one call, and the results Excel hands back.
#pragma once

#include "platform/xlcall/xlcall.h"

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace kvexcel {

// Argument values of one call. Each call builds its own, as large as its arguments need: a
// dialog definition with long texts never runs out of room.
class ExcelArgs {
public:
    XLOPER* Num(double value);
    XLOPER* Str(const std::string& text); // cut to 255 bytes
    XLOPER* Bool(bool value);
    XLOPER* Int(short value);
    XLOPER* Err(WORD code);
    XLOPER* Missing();
    // An area of the sheet `sheetId` (from xlSheetId), rows and columns from 0.
    XLOPER* Ref(DWORD sheetId, WORD firstRow, WORD lastRow, BYTE firstCol, BYTE lastCol);
    XLOPER* Row(DWORD sheetId, WORD row) { return Ref(sheetId, row, row, 0, 255); }
    XLOPER* Column(DWORD sheetId, BYTE col) { return Ref(sheetId, 0, 0x3FFF, col, col); }
    XLOPER* Cell(DWORD sheetId, WORD row, BYTE col) { return Ref(sheetId, row, row, col, col); }
    // A table of rows x columns; fill it with SetItem (values built here).
    XLOPER* Table(WORD rows, WORD columns);
    static void SetItem(XLOPER* table, WORD row, WORD column, const XLOPER* value);

private:
    XLOPER* New();
    std::deque<XLOPER> opers_;
    std::deque<std::string> texts_;
    std::deque<std::vector<XLOPER>> tables_;
    std::deque<std::vector<unsigned char>> refs_;
};

// A value Excel returned; what Excel allocated is given back when it goes.
class ExcelResult {
public:
    ExcelResult();
    ~ExcelResult();
    ExcelResult(const ExcelResult&) = delete;
    ExcelResult& operator=(const ExcelResult&) = delete;
    XLOPER* Get() { return &x_; }
    const XLOPER& operator*() const { return x_; }
    WORD Type() const { return static_cast<WORD>(x_.xltype & ~(xlbitXLFree | xlbitDLLFree)); }
    bool IsError() const { return Type() == xltypeErr; }
    // The text of a text value (empty otherwise).
    std::string Text() const;
    void Free();

private:
    XLOPER x_;
};

// Calls Excel by function number; xlretFailed when the interface library or its entries are
// missing (every call then fails and the add-in does nothing).
int Excel(int xlfn, XLOPER* result, std::initializer_list<XLOPER*> args);
int Excel(int xlfn, XLOPER* result, const std::vector<XLOPER*>& args);

// The text of a counted-string value; empty for any other value.
std::string TextOf(const XLOPER& x);

} // namespace kvexcel
