// The Excel add-in's command, menu command and toolbar button (see AddInCommands.h).
#include "addins/kvexcel/AddInCommands.h"

#include "addins/kvexcel/AddInResources.h"
#include "addins/kvexcel/ExcelCall.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kvexcel {
namespace {

// Puts the add-in's command into Excel and takes it out again through Excel's macro functions: a
// registered macro, a menu item and a toolbar button. The adding functions look for an earlier
// copy by its resource texts, clear it away and write new rows, while the removing ones search the
// same way and only delete. No position is kept between calls; each is asked of Excel anew. The
// resource library must be loaded first, because the menu name, the macro names and the texts
// searched for come from LoadText.
constexpr int kWorksheetMenuBar = 10;
constexpr int kStandardToolbar = 1;

bool SameText(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(a);
    lower(b);
    return a == b;
}

// GET.BAR (10, menu, item) into `result`; false on an error value or a failed call.
bool GetBar(const std::string& menu, XLOPER* item, ExcelResult& result) {
    ExcelArgs a;
    return Excel(xlfGetBar, result.Get(), {a.Num(kWorksheetMenuBar), a.Str(menu), item}) == xlretSuccess && !result.IsError();
}

// Excel moves the items below a deleted one up by one, so a position read before this call is
// stale after it.
bool DeleteCommand(const std::string& menu, double position) {
    ExcelArgs a;
    ExcelResult r;
    return Excel(xlfDeleteCommand, r.Get(), {a.Num(kWorksheetMenuBar), a.Str(menu), a.Num(position)}) == xlretSuccess && !r.IsError();
}

// The command's position in the menu, 0 when it is not there.
double CommandPosition(const std::string& menu) {
    ExcelArgs a;
    ExcelResult found;
    if (!GetBar(menu, a.Str(LoadText(IDS_COMMAND)), found) || found.Type() != xltypeNum) return 0;
    return (*found).val.num;
}

std::string ItemName(const std::string& menu, double position) {
    ExcelArgs a;
    ExcelResult name;
    return GetBar(menu, a.Num(position), name) ? name.Text() : std::string();
}

struct ToolPlace {
    bool found = false;
    bool gap = false;
    double position = 1; // of the button, or the first free position
};

// Walks the toolbar from position 1 until Excel refuses a position. That refusal is the loop's end
// when the button is missing, and the refused position is then the first free one: with 12 tools
// in place it is 13.
ToolPlace FindButton() {
    ToolPlace place;
    for (double position = 1;; ++position) {
        ExcelArgs a;
        ExcelResult id;
        if (Excel(xlfGetTool, id.Get(), {a.Num(1), a.Num(kStandardToolbar), a.Num(position)}) != xlretSuccess || id.IsError()) {
            place.position = position;
            return place;
        }
        // Tools with a numeric id are passed over. A matching text id is not enough either: the
        // macro must match too, so that another tool with the same id is left alone.
        if (id.Type() != xltypeStr || id.Text() != LoadText(IDS_TOOL_ID)) continue;
        ExcelResult macro;
        if (Excel(xlfGetTool, macro.Get(), {a.Num(2), a.Num(kStandardToolbar), a.Num(position)}) != xlretSuccess ||
            macro.Text() != LoadText(IDS_TOOL_MACRO))
            continue;
        place.found = true;
        place.position = position;
        if (position > 1) {
            ExcelResult before, number;
            // The id arrives as a general number, so it is coerced to an integer before the test.
            // An id of 0 marks a gap, and position 1 has nothing before it to ask about.
            if (Excel(xlfGetTool, before.Get(), {a.Num(1), a.Num(kStandardToolbar), a.Num(position - 1)}) == xlretSuccess &&
                Excel(xlCoerce, number.Get(), {before.Get(), a.Int(xltypeInt)}) == xlretSuccess && number.Type() == xltypeInt)
                place.gap = (*number).val.w == 0;
        }
        return place;
    }
}

bool DeleteTool(double position) {
    ExcelArgs a;
    ExcelResult r;
    return Excel(xlcDeleteTool, r.Get(), {a.Num(kStandardToolbar), a.Num(position)}) == xlretSuccess;
}

} // namespace

// A version text such as "8.0" gives 8, since atoi stops at the point. Text that does not start
// with a positive number falls back to 7, as a failed call does.
int ExcelVersion() {
    ExcelArgs a;
    ExcelResult version;
    if (Excel(xlfGetWorkspace, version.Get(), {a.Num(2)}) != xlretSuccess || version.Type() != xltypeStr) return 7;
    const int major = std::atoi(version.Text().c_str());
    return major > 0 ? major : 7;
}

bool RegisterCommand(const std::string& helpTopic) {
    ExcelResult name;
    // REGISTER needs the full name of the add-in's own library, which Excel supplies here.
    if (Excel(xlGetName, name.Get(), {}) != xlretSuccess) return false;
    ExcelArgs a;
    ExcelResult r;
    const int rc = Excel(xlfRegister, r.Get(),
                         {name.Get(), a.Str(LoadText(IDS_PROCEDURE)), a.Str(LoadText(IDS_TYPE_TEXT)), a.Str(LoadText(IDS_FUNCTION_TEXT)),
                          a.Str(""), a.Str(LoadText(IDS_MACRO_TYPE)), a.Str(LoadText(IDS_CATEGORY)), a.Str(""), a.Str(helpTopic)});
    return rc == xlretSuccess && !r.IsError();
}

bool AddMenuCommand() {
    std::string menu = LoadText(IDS_MENU);
    {
        ExcelArgs a;
        ExcelResult exists;
        // Where the menu named in the resources does not exist, the command goes to "Data". With
        // neither present nothing has been changed yet and the function gives up.
        if (!GetBar(menu, a.Num(0), exists)) {
            menu = "Data";
            ExcelResult data;
            if (!GetBar(menu, a.Num(0), data)) return false;
        }
    }
    ExcelArgs a;
    const double p = CommandPosition(menu);
    bool oneRow = false;
    XLOPER* at = nullptr;
    if (p >= 2) {
        if (SameText(ItemName(menu, p - 1), LoadText(IDS_SEPARATOR))) {
            DeleteCommand(menu, p);
            oneRow = true;
        } else {
            // Both deletions use the same position because the first one moves the command up.
            // With the command at 5, item 4 goes, the command becomes 4 and is deleted there, and
            // the new rows are inserted at 4.
            DeleteCommand(menu, p - 1);
            DeleteCommand(menu, p - 1);
            at = a.Num(p - 1);
        }
    }
    XLOPER* table = a.Table(oneRow ? 1 : 2, 5);
    WORD row = 0;
    if (!oneRow) {
        // SetItem copies the operand, so one empty text can fill several cells.
        XLOPER* empty = a.Str("");
        ExcelArgs::SetItem(table, row, 0, a.Str(LoadText(IDS_MENU_SEPARATOR_ROW)));
        for (WORD c = 1; c < 5; ++c) ExcelArgs::SetItem(table, row, c, empty);
        ++row;
    }
    ExcelArgs::SetItem(table, row, 0, a.Str(LoadText(IDS_COMMAND)));
    ExcelArgs::SetItem(table, row, 1, a.Str(LoadText(IDS_COMMAND_MACRO)));
    ExcelArgs::SetItem(table, row, 2, a.Str(""));
    ExcelArgs::SetItem(table, row, 3, a.Str(LoadText(IDS_COMMAND_STATUS)));
    ExcelArgs::SetItem(table, row, 4, a.Str(HelpReference(kCommandHelpContext)));
    // The insert position is an optional last argument, so it is left out altogether when there is
    // none.
    std::vector<XLOPER*> args{a.Num(kWorksheetMenuBar), a.Str(menu), table};
    if (at) args.push_back(at);
    ExcelResult r;
    return Excel(xlfAddCommand, r.Get(), args) == xlretSuccess && !r.IsError();
}

void RemoveMenuCommand() {
    const std::string menu = LoadText(IDS_MENU);
    ExcelArgs a;
    ExcelResult exists;
    if (!GetBar(menu, a.Num(0), exists)) return;
    const double p = CommandPosition(menu);
    if (p == 0) return;
    if (p > 1 && !SameText(ItemName(menu, p - 1), LoadText(IDS_SEPARATOR))) {
        // The command slides into the position just freed, hence the repeated call with the same
        // number.
        DeleteCommand(menu, p - 1);
        DeleteCommand(menu, p - 1);
    } else {
        DeleteCommand(menu, p);
    }
}

// A button found is replaced where it stood, with a gap only if it had one. A new button goes to
// the first free position with a gap before it.
bool AddToolbarButton() {
    const ToolPlace place = FindButton();
    double position = place.position;
    bool gap = true;
    if (place.found) {
        if (place.gap) {
            // The gap goes first and the button then moves into its place, so the position is
            // lowered to follow it. With the button at 7 and the gap at 6, both deletions hit 6
            // and the two new rows start at 6.
            DeleteTool(position - 1);
            --position;
        }
        DeleteTool(position);
        gap = place.gap;
    }
    ExcelArgs a;
    XLOPER* table = a.Table(gap ? 2 : 1, 9);
    WORD row = 0;
    XLOPER* no = a.Bool(false);
    if (gap) {
        ExcelArgs::SetItem(table, row, 0, a.Str(LoadText(IDS_TOOL_GAP)));
        for (WORD c = 1; c < 9; ++c) ExcelArgs::SetItem(table, row, c, no);
        ++row;
    }
    const XLOPER* button[] = {a.Str(LoadText(IDS_TOOL_ID)), a.Str(LoadText(IDS_TOOL_MACRO)), no,
                              a.Str(LoadText(IDS_TOOL_ENABLED)), no, a.Str(LoadText(IDS_TOOL_STATUS)), no,
                              a.Str(HelpReference(kCommandHelpContext)), a.Str(LoadText(IDS_TOOL_TIP))};
    for (WORD c = 0; c < 9; ++c) ExcelArgs::SetItem(table, row, c, button[c]);
    ExcelResult r;
    // The resources carry no face for the button (bitmap 1000): it keeps the one Excel gives it.
    return Excel(xlcAddTool, r.Get(), {a.Num(kStandardToolbar), a.Num(position), table}) == xlretSuccess && !r.IsError();
}

void RemoveToolbarButton() {
    const ToolPlace place = FindButton();
    if (!place.found) return;
    double position = place.position;
    if (place.gap) {
        // Same order as in AddToolbarButton: once the gap is gone, the button sits one position
        // lower.
        DeleteTool(position - 1);
        --position;
    }
    DeleteTool(position);
}

} // namespace kvexcel
