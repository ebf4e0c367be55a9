// The Excel add-in's command VykWin (see Retrieval.h).
#include "addins/kvexcel/Retrieval.h"

#include "addins/common/ConnectionDialog.h"
#include "addins/common/TextLayout.h"
#include "addins/common/TransferFile.h"
#include "addins/kvexcel/AddInCommands.h"
#include "addins/kvexcel/AddInResources.h"
#include "addins/kvexcel/ExcelCall.h"

#include "platform/forms/winproc.h"
#include "platform/win32/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kvexcel {
namespace {

// The retrieval state shared by the command and its dialog's callbacks; its errors are cleared
// at the start of each run.
struct RetrievalState {
    HWND excelWindow = nullptr;
    WNDPROC savedExcelProc = nullptr;  // Excel's window procedure while ExcelHookProc stands in
    // Message id of the first error of the run, 0 for none. It decides which message is shown and
    // that the command answers 0.
    UINT firstError = 0;
    // Path of the query's data file, taken from the connection dialog; RunRetrieval deletes the
    // file and clears the path at its end.
    std::string transferFile;
};
// One instance serves the whole library, because ExcelHookProc is called by Windows and has no
// other way to reach the saved procedure.
RetrievalState& State() {
    static RetrievalState state;
    return state;
}

constexpr int kEndOfCommand = 32893;

void RecordError(UINT id) {
    // Later errors do not replace the first one. An id of 0 changes nothing, so results can be
    // passed in without a check.
    if (State().firstError == 0) State().firstError = id;
}

// The key of the add-in's named block: its module's address, as the module handle is on Windows.
[[maybe_unused]] const char kModuleAnchor = 0;
// Only the low 32 bits of the address are kept.
std::uint32_t ModuleKey() { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&kModuleAnchor)); }

// Handed through EnumWindows to its callback: lowBits is what to look for, found is the answer and
// stays null when no window fits.
struct FindExcel {
    std::uint32_t lowBits;
    HWND found;
};
BOOL FindWendleProc(HWND hwnd, LPARAM lParam) {
    auto* find = reinterpret_cast<FindExcel*>(lParam);
    char name[16] = {};
    GetClassNameA(hwnd, name, sizeof name);
    // Both tests are needed: the low 16 bits alone could belong to a window of another program or
    // class. TRUE goes on to the next window, FALSE below ends the search.
    if (strcasecmp(name, "XLMAIN") != 0 || (vyk::windows::HandleToNumber(hwnd) & 0xFFFF) != find->lowBits) return TRUE;
    find->found = hwnd;
    return FALSE;
}

HWND ExcelMainWindow() {
    ExcelResult hwnd;
    if (Excel(xlGetHwnd, hwnd.Get(), {}) != xlretSuccess || hwnd.Type() != xltypeInt) return nullptr;
    // Excel hands back only the low half of its window handle, as a signed short. The step through
    // unsigned short prevents sign extension: -32766 becomes 0x8002 and not 0xFFFF8002, which
    // would never equal a masked handle.
    FindExcel find{static_cast<std::uint32_t>(static_cast<unsigned short>((*hwnd).val.w)), nullptr};
    EnumWindows(&FindWendleProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

addins::ConnectionDialogIds DialogIds() {
    addins::ConnectionDialogIds ids;
    ids.templateId = IDD_MAIN;
    ids.statusControl = IDC_MAIN_STATUS;
    ids.connectCommand = ID_MAIN_CONNECT;
    ids.helpCommand = IDC_MAIN_HELP;
    ids.helpFile = HelpFile();
    ids.helpContext = static_cast<int>(kCommandHelpContext);
    ids.startingText = IDS_STARTING;
    ids.waitingText = IDS_WAITING;
    ids.notAccepted = IDS_INTERNAL_2;
    ids.startNotFound = IDS_START_NOT_FOUND;
    ids.startNoMemory = IDS_START_NO_MEMORY;
    ids.startFailed = IDS_CANNOT_START;
    ids.requestFailed = IDS_CANNOT_START;
    ids.blockNotOpened = IDS_INTERNAL_9;
    ids.blockNotViewed = IDS_INTERNAL_10;
    // RunRetrieval goes on to place the data only when the dialog ends with IDOK.
    ids.doneEndsWithOk = true;
    return ids;
}

addins::DesktopClientOptions ClientOptions() {
    addins::DesktopClientOptions options;
    options.clientName = LoadText(IDS_CLIENT_NAME).substr(0, 64);
    options.blockSize = 65;
    options.moduleKey = ModuleKey();
    options.ownFolder = OwnFolder();
    // A longer path would be cut and name some other file: it is refused.
    options.maxPathLength = 259;
    return options;
}

// One item row of Excel's dialog definition from its layout string.
void DefinitionRow(ExcelArgs& a, XLOPER* table, WORD row, XLOPER* type, const std::string& layoutText, XLOPER* initial) {
    const addins::ItemLayout layout = addins::ParseItemLayout(layoutText);
    // Column 0 holds the item type, 1 to 4 position and size, 5 the text and 6 the initial value.
    // Excel returns the person's entries in column 6 as well, which is where PlaceData reads them.
    ExcelArgs::SetItem(table, row, 0, type);
    ExcelArgs::SetItem(table, row, 1, a.Num(layout.left));
    ExcelArgs::SetItem(table, row, 2, a.Num(layout.top));
    ExcelArgs::SetItem(table, row, 3, a.Num(layout.width));
    ExcelArgs::SetItem(table, row, 4, a.Num(layout.height));
    ExcelArgs::SetItem(table, row, 5, a.Str(layout.caption));
    ExcelArgs::SetItem(table, row, 6, initial ? initial : a.Missing());
}

// The current selection as text, for the reference edit; empty when it is no reference.
std::string SelectionText() {
    ExcelResult selection;
    if (Excel(xlfSelection, selection.Get(), {}) != xlretSuccess || (selection.Type() != xltypeRef && selection.Type() != xltypeSRef))
        return {};
    ExcelArgs a;
    ExcelResult r1c1;
    // The text should be in the reference style the person has set in Excel. When the setting
    // cannot be read, A1 style is used.
    const bool useR1C1 = Excel(xlfGetWorkspace, r1c1.Get(), {a.Num(4)}) == xlretSuccess && r1c1.Type() == xltypeBool && (*r1c1).val.xbool;
    ExcelResult text;
    if (Excel(xlfReftext, text.Get(), {selection.Get(), a.Bool(!useR1C1)}) != xlretSuccess) return {};
    return text.Text();
}

// Turns either kind of reference into a target and leaves the target untouched when it returns
// false.
bool TargetOf(const XLOPER& ref, CellTarget& target) {
    const WORD type = static_cast<WORD>(ref.xltype & ~(xlbitXLFree | xlbitDLLFree));
    if (type == xltypeSRef) {
        ExcelResult sheet;
        // A reference of this kind carries no sheet, so the current sheet's id is asked for.
        if (Excel(xlSheetId, sheet.Get(), {}) != xlretSuccess) return false;
        target.sheetId = (*sheet).val.mref.idSheet;
        target.firstRow = ref.val.sref.ref.rwFirst;
        target.lastRow = ref.val.sref.ref.rwLast;
        target.firstCol = ref.val.sref.ref.colFirst;
        target.lastCol = ref.val.sref.ref.colLast;
        return true;
    }
    if (type != xltypeRef || !ref.val.mref.lpmref || ref.val.mref.lpmref->count < 1) return false;
    // Of a selection with several areas only the first is used: A1:B2,D4 gives A1:B2.
    const XLREF& first = ref.val.mref.lpmref->reftbl[0];
    target = CellTarget{ref.val.mref.idSheet, first.rwFirst, first.rwLast, first.colFirst, first.colLast};
    return true;
}

// Excel's dialog and the writing; 1 when done, 0 after an error or when cancelled.
int PlaceData(const std::string& path) {
    addins::TransferFileReader reader;
    // Only the counts are needed here; names that cannot be read are the writing's error to tell.
    const addins::TransferError opened = reader.Open(path);
    if (opened != addins::TransferError::None && opened != addins::TransferError::Names) return 0;
    // The row of column names is counted too, so the dialog announces one less: 11 rows in the
    // file are shown as 10.
    const std::uint32_t rows = reader.Rows();
    const std::uint32_t columns = reader.Columns();
    // WriteCells opens the same file again from its start and deletes it, so this reader lets go
    // of it first.
    reader.Close();

    ExcelArgs a;
    // Row 0 describes the dialog itself and rows 1 to 8 its items. The code below reads the
    // answers by these row numbers and knows the OK button as item 6, so moving a row means
    // changing those numbers too.
    XLOPER* def = a.Table(9, 7);
    const std::string selection = SelectionText();
    DefinitionRow(a, def, 0, a.Str(HelpReference(kCommandHelpContext)), LoadText(IDS_DLG_TITLE), nullptr);
    DefinitionRow(a, def, 1, a.Num(5),
                  addins::FillInserts(LoadText(IDS_ROWS_AVAILABLE), {std::to_string(rows - 1), std::to_string(columns)}), nullptr);
    DefinitionRow(a, def, 2, a.Num(5), LoadText(IDS_DLG_DESTINATION), nullptr);
    DefinitionRow(a, def, 3, a.Num(10), LoadText(IDS_DLG_REFEDIT), selection.empty() ? nullptr : a.Str(selection));
    DefinitionRow(a, def, 4, a.Num(13), LoadText(IDS_DLG_HEADINGS), a.Bool(true));
    DefinitionRow(a, def, 5, a.Num(13), LoadText(IDS_DLG_ROWNUMBERS), a.Bool(false));
    DefinitionRow(a, def, 6, a.Num(1), LoadText(IDS_DLG_OK), nullptr);
    DefinitionRow(a, def, 7, a.Num(2), LoadText(IDS_DLG_CANCEL), nullptr);
    DefinitionRow(a, def, 8, a.Num(24), LoadText(IDS_DLG_HELP), nullptr);
    ExcelResult answer;
    // Excel answers FALSE instead of a table when the dialog is cancelled. A call that fails is
    // treated the same way, without a message.
    bool cancelled = Excel(xlfDialogBox, answer.Get(), {def}) != xlretSuccess || answer.Type() == xltypeBool;
    CellTarget target;
    bool headings = true, rowNumbers = false;
    ExcelResult reference;
    if (!cancelled) {
        const XLOPER& result = *answer;
        // The table is stored row by row; with 7 columns the destination in row 3 is element 3 * 7
        // + 6 = 27. Call this only after the type and size check below, since nothing here guards
        // the index.
        auto value = [&](int row) -> const XLOPER& { return result.val.array.lparray[static_cast<size_t>(row) * result.val.array.columns + 6]; };
        if (answer.Type() != xltypeMulti || result.val.array.rows < 9 || result.val.array.columns < 7) {
            RecordError(IDS_BAD_DESTINATION);
        } else if (value(0).xltype != xltypeNum || value(0).val.num != 6) {
            // Row 0 returns the number of the item that closed the dialog. Anything but 6, the OK
            // button, writes nothing.
            cancelled = true;
        } else {
            const XLOPER& range = value(3);
            const WORD type = static_cast<WORD>(range.xltype & ~(xlbitXLFree | xlbitDLLFree));
            bool have = false;
            if (type == xltypeStr) {
                // The call takes pointers to non-const values, so the const table element is
                // copied. The copy shares its characters with the answer, which must stay alive
                // until the call is over.
                XLOPER text = range;
                have = Excel(xlfTextref, reference.Get(), {&text, a.Bool(true)}) == xlretSuccess && TargetOf(*reference, target);
            } else if (type == xltypeRef || type == xltypeSRef) {
                have = TargetOf(range, target);
            }
            // Both check boxes must have come back as booleans; otherwise the destination is
            // refused before any cell is touched.
            if (!have || value(4).xltype != xltypeBool || value(5).xltype != xltypeBool) {
                RecordError(IDS_BAD_DESTINATION);
            } else {
                headings = value(4).val.xbool != 0;
                rowNumbers = value(5).val.xbool != 0;
            }
        }
    }
    if (!cancelled && State().firstError == 0) {
        ExcelResult r;
        // Screen updating is off while the cells are written one by one. Every way out of this
        // block has to pass the call that turns it on again.
        Excel(xlfEcho, r.Get(), {a.Bool(false)});
        // WriteCells may enlarge a single-cell target, so the selection made afterwards covers the
        // area actually chosen for the data.
        RecordError(WriteCells(path, target, headings, rowNumbers, ExcelVersion()));
        ExcelResult selected;
        Excel(xlcSelect, selected.Get(), {a.Ref(target.sheetId, target.firstRow, target.lastRow, target.firstCol, target.lastCol)});
        Excel(xlfEcho, r.Get(), {a.Bool(true)});
    }
    if (State().firstError) {
        ShowError(State().firstError);
        return 0;
    }
    return cancelled ? 0 : 1;
}

} // namespace
} // namespace kvexcel

// Excel's window while the connection dialog is up: the pointer over it is the arrow (Excel would
// show that it is busy with the command), everything else goes to Excel's own procedure.
extern "C" __attribute__((visibility("default"))) LRESULT ExcelHookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SETCURSOR) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 0;
    }
    // What SetWindowLongA returned may be a handle to a procedure and not its address, so it has
    // to be called through CallWindowProcA.
    return CallWindowProcA(kvexcel::State().savedExcelProc, hWnd, uMsg, wParam, lParam);
}

namespace kvexcel {

void ShowError(UINT id) {
    ExcelArgs a;
    ExcelResult r;
    // The help topic of a message is its id added to 0x30000, so the ids and the help file's
    // topics have to stay in step.
    Excel(xlcAlert, r.Get(), {a.Str(LoadText(id)), a.Num(2), a.Str(HelpReference(0x30000 + id))});
}

// Settles the area first, then goes through it row by row, taking one value from the file for each
// data cell. The file is read strictly forward, so values that do not fit in a row must be skipped
// before the next row begins. When Open fails, the function returns before its own deletion, and
// RunRetrieval deletes the file at the end of the command.
UINT WriteCells(const std::string& path, CellTarget& target, bool headings, bool rowNumbers, int excelVersion) {
    addins::TransferFileReader reader;
    switch (reader.Open(path)) {
    case addins::TransferError::None: break;
    case addins::TransferError::Open: return IDS_CANNOT_OPEN;
    case addins::TransferError::Read: return IDS_READ_ERROR;
    case addins::TransferError::Format: return IDS_NO_DATA;
    // Without headings the names are only passed over; with them they are the first row's cells.
    case addins::TransferError::Names: return headings ? IDS_READ_ERROR : IDS_SKIP_ERROR;
    }
    UINT error = 0;
    const std::uint32_t columns = reader.Columns();
    // With headings the names make the first row.
    const std::uint32_t rows = headings ? reader.Rows() : reader.Rows() - 1;
    // Only a single cell grows. A larger area chosen by the person is kept as it is: data outside
    // it are left out and spare cells are blanked.
    if (target.firstRow == target.lastRow && target.firstCol == target.lastCol) {
        const std::uint32_t lastSheetRow = excelVersion < 8 ? 16383 : 65535;
        // The sum is made in 64 bits and capped before it is narrowed to a WORD. First row 4 with
        // 10 rows ends at 13; first row 65530 would end at 65539 and is cut to 65535. With no rows
        // the area stays one row high.
        target.lastRow = static_cast<WORD>(std::min<std::uint64_t>(std::uint64_t(target.firstRow) + rows - (rows ? 1 : 0), lastSheetRow));
        const std::uint32_t lastCol = target.firstCol + columns - 1;
        // A sheet has columns 0 to 255: 10 columns from column 250 on would reach 259 and are cut
        // to 255.
        target.lastCol = static_cast<BYTE>(lastCol < 256 ? lastCol : 255);
        // Row numbers take the first column and push the data right. Three columns from column 2
        // end at 4, or at 5 with numbers. At the sheet's edge there is no room to grow, so the
        // last data column is left out.
        if (rowNumbers && target.lastCol < 255) ++target.lastCol;
    }
    const BYTE dataCol = static_cast<BYTE>(target.firstCol + (rowNumbers ? 1 : 0));
    bool stopped = false;
    for (std::uint32_t r = 0; rows > 0 && !stopped && target.firstRow + r <= target.lastRow; ++r) {
        const bool headingRow = headings && r == 0;
        const bool beyond = r >= rows; // a target larger than the data
        // Compared with the column count after the row, to know how many values still have to be
        // skipped in the file.
        std::uint32_t read = 0; // values of this file row taken
        for (std::uint32_t c = target.firstCol; c <= target.lastCol; ++c) {
            // Built anew for each cell, so the memory for arguments does not grow with the size of
            // the table.
            ExcelArgs a;
            ExcelResult escape;
            // Asks Excel before each cell whether the person has pressed Esc; the writing stops
            // only after a confirmation.
            if (Excel(xlAbort, escape.Get(), {}) == xlretSuccess && escape.Type() == xltypeBool && (*escape).val.xbool) {
                ExcelResult confirm;
                if (Excel(xlcAlert, confirm.Get(), {a.Str(LoadText(IDS_STOP_QUESTION)), a.Num(1)}) == xlretSuccess &&
                    confirm.Type() == xltypeBool && (*confirm).val.xbool) {
                    // Ends both loops. Cells already written stay, the file is still deleted, and
                    // no error is reported.
                    stopped = true;
                    break;
                }
            }
            XLOPER* value = nullptr;
            if (beyond) {
                // Rows past the data are written too, so that earlier contents of the chosen area
                // do not remain beside the new data.
                value = a.Str("");
            } else if (rowNumbers && c == target.firstCol) {
                // The first data row gets 1 either way: with headings it is r = 1, without them r
                // = 0.
                value = headingRow ? a.Str("") : a.Num(headings ? r : r + 1);
            } else if (c - dataCol >= columns) {
                // The chosen area is wider than the data. The unsigned difference cannot wrap,
                // because the column left of dataCol was handled by the branch above.
                value = a.Str("");
            } else if (headingRow) {
                value = a.Str(reader.ColumnNames()[c - dataCol]);
                ++read;
            } else {
                std::string text;
                if (reader.NextValue(text) != addins::TransferError::None) {
                    if (!error) error = IDS_READ_ERROR;
                    break;
                }
                ++read;
                value = a.Str(text.substr(0, 255));
                ExcelResult number;
                // The file delivers text, and Excel decides whether it reads as a number. If so
                // the cell gets the number, so 007 arrives as 7; otherwise the text is written.
                if (Excel(xlCoerce, number.Get(), {value, a.Int(xltypeNum)}) == xlretSuccess && number.Type() == xltypeNum)
                    value = a.Num((*number).val.num);
            }
            ExcelResult set;
            Excel(xlSet, set.Get(), {a.Cell(target.sheetId, static_cast<WORD>(target.firstRow + r), static_cast<BYTE>(c)), value});
        }
        // The rest of the row in the file, past the target's last column.
        if (!headingRow && !beyond && !stopped && reader.IsOpen())
            for (; read < columns; ++read)
                if (reader.SkipValue() != addins::TransferError::None) break;
    }
    reader.Close();
    addins::DeleteTransferFile(path);
    return error;
}

int RunRetrieval() {
    RetrievalState& state = State();
    state.excelWindow = ExcelMainWindow();
    // Nothing has been changed yet at this point, so nothing needs undoing.
    if (!state.excelWindow) return 0;
    state.firstError = 0;
    state.transferFile.clear();
    ExcelResult r;
    // Paired with xlDisableXLMsgs after the dialog; the two enclose the time in which Excel's
    // window is hooked.
    Excel(xlEnableXLMsgs, r.Get(), {});
    // From here until the procedure is put back, messages for Excel's window arrive at
    // ExcelHookProc, which depends on the value stored here.
    state.savedExcelProc =
        reinterpret_cast<WNDPROC>(SetWindowLongA(state.excelWindow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ExcelHookProc)));
    INT_PTR result = IDCANCEL;
    {
        addins::ConnectionDialog dialog(Resources(), DialogIds(), ClientOptions());
        // Over Excel's window, which it keeps from the person's clicks until it ends.
        dialog.SetOwnerWindow(state.excelWindow);
        result = dialog.DoModal();
        // Error and file path are taken over while the dialog object still exists; it is gone at
        // the end of this block, before the hook is removed.
        RecordError(dialog.GetFirstError());
        state.transferFile = dialog.GetTransferFile();
    }
    // A null value means the hook was not set, so there is nothing to restore. The window must
    // have its own procedure back before the saved one is cleared, or ExcelHookProc would pass
    // messages to null.
    if (state.savedExcelProc != nullptr) SetWindowLongA(state.excelWindow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(state.savedExcelProc));
    state.savedExcelProc = nullptr;
    Excel(xlDisableXLMsgs, r.Get(), {});
    state.excelWindow = nullptr;
    // Excel's own step at the end of a command.
    Excel(kEndOfCommand, r.Get(), {});
    // Stays 1 when the person cancels the connection dialog.
    int answer = 1;
    // A recorded error takes precedence over IDOK: its message is shown and no data are placed.
    if (state.firstError) {
        ShowError(state.firstError);
        answer = 0;
    } else if (result == IDOK) {
        // A dialog that ended with OK but left no file gives 0.
        answer = state.transferFile.empty() ? 0 : PlaceData(state.transferFile);
    }
    // Whatever ended the run, the query's data do not stay behind (only a file that reads as a
    // transfer file is deleted).
    if (!state.transferFile.empty()) addins::DeleteTransferFile(state.transferFile);
    state.transferFile.clear();
    return answer;
}

} // namespace kvexcel
