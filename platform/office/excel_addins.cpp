// The spreadsheet stand-in's add-in libraries: opening the ones its start-up values name, and
// RegisterXLL and Run over the add-in host (platform/xlcall/xll_host.h).
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/office/excel_application.h"
#include "platform/office/excel_test_facility.h"
#include "platform/win32/registry.h"
#include "platform/xlcall/xll_host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace vyk::office {
namespace {

// The options key of the running version, under the current user.
std::string OptionsKey(const std::string& version) {
    // atoi reads the leading digits, so "9.0" gives 9 and the key
    // Software\Microsoft\Office\9.0\Excel\Options. Text without a number gives 0 and so takes the
    // 7.0 branch.
    const int major = std::atoi(version.c_str());
    if (major <= 7) return "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
    if (major == 8) return "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";
    return "Software\\Microsoft\\Office\\" + std::to_string(major) + ".0\\Excel\\Options";
}

// "/R \"file\"" (or a bare file) to the file; empty when it names none.
std::string FileOfLoadCommand(std::string command) {
    // The switch may be written with a slash or a dash and in either case. The cast to unsigned
    // char is needed because toupper is undefined for negative char values.
    if (command.size() >= 2 && (command[0] == '/' || command[0] == '-') && std::toupper(static_cast<unsigned char>(command[1])) == 'R')
        command.erase(0, 2);
    while (!command.empty() && command.front() == ' ') command.erase(0, 1);
    // For /R "C:\a.xll" the switch and the blank are gone by now, and the text between the quotes,
    // C:\a.xll, is returned; anything after the closing quote is ignored. Without a closing quote
    // the result is empty, which OpenStartupAddIns drops.
    if (command.size() >= 2 && command.front() == '"') {
        const size_t close = command.find('"', 1);
        return close == std::string::npos ? std::string() : command.substr(1, close - 1);
    }
    return command;
}

// Makes the host on first use and keeps it in the state, so all callers share one. Reading the
// command bars is enough to create it, while RunAddInCommand and CloseAddIns leave a null host
// null.
vyk::xlcall::AddInHost& HostOf(const std::shared_ptr<ExcelState>& state) {
    if (!state->addIns) state->addIns = std::make_shared<vyk::xlcall::AddInHost>(state);
    return *state->addIns;
}

using vyk::com::CallArgs;
using vyk::com::Variant;

// The command bars over the add-in host's toolbars: CommandBars(i).Controls(j) is tool j of the
// i-th toolbar; OnAction is its macro and Delete takes it off.
class ControlObj final : public vyk::com::Dispatchable<ControlObj> {
public:
    ControlObj(std::shared_ptr<ExcelState> s, int bar, int position) : s_(std::move(s)), bar_(bar), position_(position) {}
    static const vyk::com::MemberTable<ControlObj>& Members();
    // Looks the tool up by its one-based position on each access, because the toolbar may have
    // changed since this object was made. With three tools, positions 1 to 3 pass and 0 or 4
    // throw.
    const vyk::xlcall::Tool& Tool() {
        const auto& tools = HostOf(s_).Tools(bar_);
        if (position_ < 1 || position_ > static_cast<int>(tools.size())) throw vyk::com::VbError(-2147467259, "Method 'OnAction' of object 'CommandBarControl' failed", "Microsoft Office");
        return tools[static_cast<size_t>(position_) - 1];
    }
    std::shared_ptr<ExcelState> s_;
    int bar_, position_;
};

// Holds the toolbar's number and no list of tools; Count and Item ask the host each time, so they
// follow tools that are added or taken off.
class ControlsObj final : public vyk::com::Dispatchable<ControlsObj> {
public:
    ControlsObj(std::shared_ptr<ExcelState> s, int bar) : s_(std::move(s)), bar_(bar) {}
    static const vyk::com::MemberTable<ControlsObj>& Members();
    std::shared_ptr<ExcelState> s_;
    int bar_;
};

// bar_ is the toolbar's number in the host, which need not be its position among the command bars.
class CommandBarObj final : public vyk::com::Dispatchable<CommandBarObj> {
public:
    CommandBarObj(std::shared_ptr<ExcelState> s, int bar) : s_(std::move(s)), bar_(bar) {}
    static const vyk::com::MemberTable<CommandBarObj>& Members();
    std::shared_ptr<ExcelState> s_;
    int bar_;
};

class CommandBarsObj final : public vyk::com::Dispatchable<CommandBarsObj> {
public:
    explicit CommandBarsObj(std::shared_ptr<ExcelState> s) : s_(std::move(s)) {}
    static const vyk::com::MemberTable<CommandBarsObj>& Members();
    std::shared_ptr<ExcelState> s_;
};

// Checks a one-based index and returns it still one-based, so a caller that indexes a vector
// subtracts 1. A count of 0 refuses every index with error 9.
long Index(CallArgs& c, long count, const char* what) {
    const long i = ::CLng(c[0]);
    if (i < 1 || i > count) throw vyk::com::VbError(9, std::string("Subscript out of range (") + what + ")", "Microsoft Office");
    return i;
}

const vyk::com::MemberTable<ControlObj>& ControlObj::Members() {
    using C = ControlObj;
    static const vyk::com::MemberTable<C> t{
        vyk::com::PropertyGet<C>("OnAction", [](C& c, CallArgs&) { return Variant(c.Tool().macro); }),
        vyk::com::PropertyGet<C>("Caption", [](C& c, CallArgs&) { return Variant(c.Tool().tip); }),
        vyk::com::PropertyGet<C>("Id", [](C& c, CallArgs&) { return Variant(static_cast<long>(c.Tool().number)); }),
        vyk::com::Method<C>("Delete", [](C& c, CallArgs&) {
            // Called for its range check alone: a position that no longer exists throws here,
            // before the host is asked to delete anything.
            c.Tool();
            HostOf(c.s_).DeleteTool(c.bar_, c.position_);
            return Variant();
        }),
    };
    return t;
}

const vyk::com::MemberTable<ControlsObj>& ControlsObj::Members() {
    using C = ControlsObj;
    static const vyk::com::MemberTable<C> t{
        vyk::com::PropertyGet<C>("Count", [](C& c, CallArgs&) { return Variant(static_cast<long>(HostOf(c.s_).Tools(c.bar_).size())); }),
        vyk::com::PropertyGet<C>("Item", [](C& c, CallArgs& a) {
            // The index stays one-based because ControlObj keeps a one-based position.
            const long i = Index(a, static_cast<long>(HostOf(c.s_).Tools(c.bar_).size()), "Controls");
            return Variant(vyk::com::MakeObject<ControlObj>(c.s_, c.bar_, static_cast<int>(i)));
        }).Default(),
    };
    return t;
}

const vyk::com::MemberTable<CommandBarObj>& CommandBarObj::Members() {
    using C = CommandBarObj;
    static const vyk::com::MemberTable<C> t{
        vyk::com::PropertyGet<C>("Name", [](C& c, CallArgs&) { return Variant(c.bar_ == 1 ? std::string("Standard") : "Toolbar " + std::to_string(c.bar_)); }),
        vyk::com::PropertyGet<C>("Controls", [](C& c, CallArgs&) { return Variant(vyk::com::MakeObject<ControlsObj>(c.s_, c.bar_)); }),
    };
    return t;
}

const vyk::com::MemberTable<CommandBarsObj>& CommandBarsObj::Members() {
    using C = CommandBarsObj;
    static const vyk::com::MemberTable<C> t{
        vyk::com::PropertyGet<C>("Count", [](C& c, CallArgs&) { return Variant(static_cast<long>(HostOf(c.s_).Toolbars().size())); }),
        vyk::com::PropertyGet<C>("Item", [](C& c, CallArgs& a) {
            // Turns a position into a toolbar number: if the host lists toolbars 1 and 7,
            // CommandBars(2) becomes the object for toolbar 7, named "Toolbar 7".
            const std::vector<int> bars = HostOf(c.s_).Toolbars();
            const long i = Index(a, static_cast<long>(bars.size()), "CommandBars");
            return Variant(vyk::com::MakeObject<CommandBarObj>(c.s_, bars[static_cast<size_t>(i) - 1]));
        }).Default(),
    };
    return t;
}

} // namespace

vyk::com::Variant CommandBarsOf(const std::shared_ptr<ExcelState>& state) {
    return Variant(vyk::com::MakeObject<CommandBarsObj>(state));
}

void OpenStartupAddIns(const std::shared_ptr<ExcelState>& state) {
    HKEY key = nullptr;
    // A missing options key means there is nothing to open and is no error.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, OptionsKey(state->version).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::pair<long, std::string>> files;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLen = sizeof name;
        char data[2048];
        // One byte is held back so that the terminator written below fits even when the data fills
        // the buffer.
        DWORD dataLen = sizeof data - 1;
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<LPBYTE>(data), &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // Passes over this value and goes on with the next index; a value too long for the buffers
        // also ends up here, as the call then reports an error.
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string valueName(name, nameLen);
        // Shorter names cannot match, and substr(4) below would throw on them.
        if (valueName.size() < 4) continue;
        std::string head = valueName.substr(0, 4);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::string digits = valueName.substr(4);
        // Plain "OPEN" has no digits, which all_of accepts and atol reads as 0, so it sorts ahead
        // of OPEN1. A name such as "OPENX" is passed over.
        if (head != "OPEN" || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        data[dataLen] = '\0';
        if (std::string file = FileOfLoadCommand(data); !file.empty()) files.emplace_back(std::atol(digits.c_str()), file);
    }
    // The key is closed before the first library opens, so it is not held while add-ins load.
    RegCloseKey(key);
    // Sorts by number and not by text, so OPEN2 comes before OPEN10. Values with equal numbers
    // keep the order in which they were enumerated.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The result of Open is dropped on purpose: one library that does not open must not stop those
    // after it.
    for (const auto& [number, file] : files) HostOf(state).Open(file);
}

bool OpenAddIn(const std::shared_ptr<ExcelState>& state, const std::string& file) { return HostOf(state).Open(file); }

// Does not create a host: with no add-ins loaded it returns false and leaves result as it was,
// which Application.Run turns into its "cannot be found" error.
bool RunAddInCommand(ExcelState& state, const std::string& name, int& result) {
    return state.addIns && state.addIns->RunCommand(name, &result);
}

void CloseAddIns(ExcelState& state) {
    // The state's pointer is emptied before CloseAll runs, so a second or nested call finds null
    // and does nothing. The local copy keeps the host alive until CloseAll returns.
    if (auto host = std::exchange(state.addIns, nullptr)) host->CloseAll();
}

HRESULT InstallExcelSettings() {
    HKEY key = nullptr;
    // Uses the version that a new ExcelApplication will take, so the key made here is the one
    // OpenStartupAddIns reads. RegCreateKeyA opens a key that already exists, so running this
    // again is harmless.
    if (RegCreateKeyA(HKEY_CURRENT_USER, OptionsKey(testing::ApplicationVersion()).c_str(), &key) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    RegCloseKey(key);
    return S_OK;
}

} // namespace vyk::office
