// The spreadsheet's side of its C call interface: the add-in libraries it has opened, the
// commands they registered, its menu bars and toolbars, and the answers to every call an add-in
// makes through Excel4v, over the spreadsheet stand-in's workbooks (platform/office).
//
// Stands in for what the spreadsheet program does for XLL add-ins. One host belongs to one
// running spreadsheet application (ExcelState::addIns) and lives in that process; the host
// created last is the one Excel4v reaches (a process runs one spreadsheet with add-ins at a time).
// An add-in file "name.xll" is the shared library "libname.so" beside where the file would stand;
// it is opened RTLD_LOCAL and its entries are found by their names. User-interface thread only.
// The toolbars are stored in the machine folder ("office/excel-toolbars.txt") when the
// spreadsheet quits and read back at its next start, as the program keeps them between runs; the
// menu bars start afresh each run. Deliberate differences: a reference names areas of one sheet of the active
// workbook; DIALOG.BOX shows a form named "ExcelDialogBox" whose controls are "Item<row>"; the
// Esc key is what `SetEscapeCheck` says; a function or command number the stand-in does not serve
// answers xlretInvXlfn, as the program answers a number it does not know.
#pragma once

#include "platform/xlcall/xlcall.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyk::office {
struct ExcelState;
class Sheet;
} // namespace vyk::office

namespace vyk::xlcall {

// A menu's item: what ADD.COMMAND's table rows hold.
struct MenuCommand {
    std::string name, macro, shortcut, status, help;
};
struct Menu {
    std::string name;
    std::vector<MenuCommand> items;
};
// A toolbar's tool: a built-in tool or a gap has a number (0 for a gap), a custom one a text.
struct Tool {
    double number = 0;
    std::string text; // the id of a custom tool; empty for a number
    std::string macro, status, help, tip;
    bool enabled = true;
};

// A command an add-in registered with REGISTER.
struct Registration {
    std::string module, procedure, typeText, functionText, macroType, category, helpTopic;
};

class AddInHost {
public:
    explicit AddInHost(std::weak_ptr<office::ExcelState> excel);
    ~AddInHost();
    AddInHost(const AddInHost&) = delete;
    AddInHost& operator=(const AddInHost&) = delete;

    // Opens an add-in file and runs its xlAutoOpen; false when the file cannot be loaded, lacks
    // the entry or the entry answers 0 (the add-in is then closed again).
    bool Open(const std::string& path);
    // What the add-in manager does on removing one: xlAutoRemove, xlAutoClose, then it is closed.
    bool Remove(const std::string& path);
    // Runs xlAutoClose of every open add-in and closes them (the application quits).
    void CloseAll();
    std::vector<std::string> OpenAddIns() const;

    // What a person does: runs a registered command by its name (the macro of a menu command or a
    // tool); false when no add-in registered it. `result` is the command's answer.
    bool RunCommand(const std::string& name, int* result = nullptr);
    // What Excel does with a name no add-in registered: asks each add-in's xlAutoRegister; true
    // when one registered it.
    bool AutoRegister(const std::string& name);
    bool ChooseMenuCommand(int bar, const std::string& menu, const std::string& command, int* result = nullptr);
    bool PressTool(int bar, int position, int* result = nullptr);

    const std::vector<Menu>& Menus(int bar);
    const std::vector<Tool>& Tools(int bar);
    // The toolbars by number, and one tool's removal (the command bars' Delete).
    std::vector<int> Toolbars();
    bool DeleteTool(int bar, int position);
    const std::vector<Registration>& Registrations() const { return registrations_; }
    const std::map<std::string, std::string>& Names() const { return names_; }

    // The Esc key: asked at every xlAbort (true: the person pressed it since the last ask).
    void SetEscapeCheck(std::function<bool()> pressed) { escape_ = std::move(pressed); }
    // The workspace's reference style (GET.WORKSPACE(4)).
    void SetR1C1(bool on) { r1c1_ = on; }

    // One call of an add-in.
    int Call(int xlfn, LPXLOPER result, int count, LPXLOPER* opers);

private:
    struct Loaded;
    struct Impl;
    std::vector<Menu>& MenusOf(int bar);
    std::vector<Tool>& ToolsOf(int bar);
    void LoadToolbars();
    void SaveToolbars() const;
    bool toolbarsLoaded_ = false;
    Loaded* Find(const std::string& path);
    void Close(Loaded& loaded);

    std::weak_ptr<office::ExcelState> excel_;
    std::vector<std::unique_ptr<Loaded>> loaded_;
    Loaded* calling_ = nullptr; // whose entry runs now (xlGetName)
    std::vector<Registration> registrations_;
    std::map<std::string, std::string> names_;
    std::map<int, std::vector<Menu>> bars_;
    std::map<int, std::vector<Tool>> toolbars_;
    std::map<DWORD, std::weak_ptr<office::Sheet>> sheetIds_;
    DWORD nextSheetId_ = 1;
    std::function<bool()> escape_;
    bool r1c1_ = false;
    bool echo_ = true;
    bool messages_ = false;
};

// The host Excel4v reaches; null when no spreadsheet with add-ins runs in this process.
AddInHost* CurrentHost();

// Excel4v of the interface library: the current host's answer, xlretFailed without one.
int Excel4v(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]);

} // namespace vyk::xlcall
