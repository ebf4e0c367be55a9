// The Excel add-in's start-up entries in the registry (see ExcelInstall.h).
#include "addins/kvexcel/ExcelInstall.h"

#include "addins/common/RegistryKey.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/win32/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace kvexcel {
namespace {

// Keeps the add-in's start-up entry for one Excel version at a time under the current user, and
// takes its buttons off Excel's toolbars. Installing walks the version's options key, reuses the
// value that already names the add-in or picks the next unused OPEN number, and then leaves a
// marker key. Removal deletes the matching values and that marker. Both read values through one
// enumeration helper that reports the end of the list as success, so callers check the error code
// as well as the empty result. The toolbar step is separate and drives an Excel instance over COM.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Finds the file name anywhere in the text and in any case, so a full command such as /R
// "C:\X\KVEXCEL.XLL" matches whatever its folder.
bool NamesAddIn(const std::string& text) { return Lower(text).find("kvexcel.xll") != std::string::npos; }
bool StartsWithOpen(const std::string& name) { return Lower(name).rfind("open", 0) == 0; }

struct ValueRead {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // without a final NUL
};

// Value `index` of the key; nullopt past the end. Other failures are returned in rc.
std::optional<ValueRead> ReadValueAt(HKEY key, DWORD index, LONG& rc) {
    // The longest name and the longest data of the key size the buffers below, with one byte more
    // each because the reported name length leaves out the final NUL.
    DWORD maxName = 0;
    DWORD maxData = 0;
    rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                          nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::vector<char> name(maxName + 1);
    std::vector<BYTE> data(maxData + 1);
    DWORD nameLen = static_cast<DWORD>(name.size());
    DWORD dataLen = static_cast<DWORD>(data.size());
    ValueRead value;
    rc = RegEnumValueA(key, index, name.data(), &nameLen, nullptr, &value.type, data.data(), &dataLen);
    // The end of the list is turned into ERROR_SUCCESS, so an empty result with success means "no
    // more values" and an empty result with another code means a failure.
    if (rc == ERROR_NO_MORE_ITEMS) {
        rc = ERROR_SUCCESS;
        return std::nullopt;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    value.name.assign(name.data(), nameLen);
    value.data.assign(reinterpret_cast<const char*>(data.data()), dataLen);
    while (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
    return value;
}

// Deletes every value `matches` accepts; the walk starts again at the first value after each deletion.
template <class Match>
LONG DeleteMatching(const std::string& subKey, Match matches) {
    addins::RegistryKey key;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out());
    // A key that does not exist has nothing to delete, which lets an uninstall pass over versions
    // that are not there.
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    for (DWORD index = 0;;) {
        std::optional<ValueRead> value = ReadValueAt(key.Get(), index, rc);
        // rc is ERROR_SUCCESS at the end of the list and the read's error otherwise, so the same
        // return serves both.
        if (!value) return rc;
        if (!matches(*value)) {
            ++index;
            continue;
        }
        if ((rc = RegDeleteValueA(key.Get(), value->name.c_str())) != ERROR_SUCCESS) return rc;
        // Deleting shifts the positions of the remaining values, so going on from the old index
        // could pass one over. Each restart follows a deletion, so the walk comes to an end.
        index = 0;
    }
}

} // namespace

std::string OptionsKey(int version) {
    // Versions 7 and 8 have key paths of their own; from 9 on the number is put into one pattern,
    // so 15 gives Software\Microsoft\Office\15.0\Excel\Options.
    if (version == 7) return "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
    if (version == 8) return "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";
    return "Software\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Excel\\Options";
}

std::string AddInManagerKey(int version) {
    if (version == 7) return "Software\\Microsoft\\Excel\\7.0\\Add-in Manager";
    return "Software\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Excel\\Add-in Manager";
}

std::string InstallationMarkerKey(int version) {
    return "Software\\Harbek\\Vyk for Windows\\Microsoft Excel Add-In\\New Installation - V" + std::to_string(version);
}

std::string LoadCommand(const std::string& folder) { return "/R \"" + folder + "kvexcel.xll\""; }

LONG InstallVersion(int version, const std::string& loadCommand) {
    addins::RegistryKey key;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, OptionsKey(version).c_str(), 0,
                            KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, key.Out());
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    std::optional<std::string> own;
    bool anyOpen = false;
    long largest = 0;
    for (DWORD index = 0;; ++index) {
        std::optional<ValueRead> value = ReadValueAt(key.Get(), index, rc);
        if (!value) {
            if (rc != ERROR_SUCCESS) return rc;
            break;
        }
        // Seven characters leave room for OPEN and up to three digits; other values of the options
        // key are passed over.
        if (value->type != REG_SZ || value->name.size() > 7 || !StartsWithOpen(value->name)) continue;
        if (NamesAddIn(value->data)) {
            own = value->name;
            // An entry that already names the add-in is overwritten under its own name, so
            // installing again does not add a second one. The numbers gathered so far no longer
            // matter.
            break;
        }
        anyOpen = true;
        // A plain OPEN has no digits and counts as 0, so it alone leads to OPEN1.
        largest = std::max(largest, std::strtol(value->name.c_str() + 4, nullptr, 10));
    }
    // With OPEN, OPEN1 and OPEN4 taken by others the new value is OPEN5: gaps are not filled.
    // Without any such value it is plain OPEN.
    const std::string name = own ? *own : !anyOpen ? "OPEN" : "OPEN" + std::to_string(largest + 1);
    rc = RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(loadCommand.c_str()),
                        static_cast<DWORD>(loadCommand.size() + 1));
    if (rc != ERROR_SUCCESS) return rc;
    addins::RegistryKey marker;
    // The marker is made only after the start-up value is written. xlAutoOpen looks for it at the
    // next load, deletes it and then adds the toolbar button.
    return RegCreateKeyA(HKEY_CURRENT_USER, InstallationMarkerKey(version).c_str(), marker.Out());
}

LONG UninstallVersion(int version) {
    LONG rc = DeleteMatching(OptionsKey(version), [](const ValueRead& v) {
        return (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && StartsWithOpen(v.name) && NamesAddIn(v.data);
    });
    if (rc != ERROR_SUCCESS) return rc;
    rc = DeleteMatching(AddInManagerKey(version), [](const ValueRead& v) { return NamesAddIn(v.name); });
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegDeleteKeyA(HKEY_CURRENT_USER, InstallationMarkerKey(version).c_str());
    // A marker that is already gone, for instance because Excel has loaded the add-in since,
    // counts as removed.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

HRESULT RemoveButtons(const char* classId, bool newerModel) {
    CLSID clsid;
    HRESULT hr = CLSIDFromString(classId, &clsid);
    if (FAILED(hr)) return hr;
    vyk::com::ComPtr<IDispatch> created;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::kIid, created.put_void());
    // This Excel class is not installed, so there are no toolbars to clear.
    if (hr == REGDB_E_CLASSNOTREG) return S_OK;
    if (FAILED(hr)) return hr;
    vyk::com::Object app(created.get());
    created.Reset();
    bool deleted = false;
    try {
        vyk::com::Object bars = vyk::com::Object::FromVariant(app.Get(newerModel ? "CommandBars" : "Toolbars"));
        const long barCount = CLng(bars.Get("Count"));
        for (long b = 1; b <= barCount; ++b) {
            vyk::com::Object buttons = vyk::com::Object::FromVariant(
                vyk::com::Object::FromVariant(bars.Get("Item", b)).Get(newerModel ? "Controls" : "ToolbarButtons"));
            long count = CLng(buttons.Get("Count"));
            for (long i = 1; i <= count; ++i) {
                vyk::com::Object button = vyk::com::Object::FromVariant(buttons.Get("Item", i));
                const vyk::com::Variant action = button.Get("OnAction");
                // The action must be the command name exactly, case included; buttons with any
                // other action stay.
                if (action.vt() != VT_BSTR || CStr(action).substr(0, 32) != "VykWin") continue;
                if (newerModel) button.Call("Delete", false);
                else button.Call("Delete");
                deleted = true;
                // The control after it now takes its place.
                --i;
                count = CLng(buttons.Get("Count"));
            }
        }
        if (newerModel && deleted) {
            // Excel stores its changed command bars when it quits. Only the workbook this step
            // adds is marked saved, and only the instance this step started is ended.
            vyk::com::Object book = vyk::com::Object::FromVariant(vyk::com::Object::FromVariant(app.Get("Workbooks")).Call("Add"));
            book.Let("Saved", true);
        }
        app.Call("Quit");
    } catch (const vyk::com::VbError& e) {
        // The started instance must be ended after a failure too. An error from Quit itself is
        // passed over so that the first one is reported.
        vyk::com::ResumeNext([&] { app.Call("Quit"); });
        // Negative numbers are already HRESULTs. A positive one, such as 438, would pass for
        // success under FAILED, so it becomes DISP_E_EXCEPTION.
        return e.Number() < 0 ? static_cast<HRESULT>(e.Number()) : DISP_E_EXCEPTION;
    }
    return S_OK;
}

} // namespace kvexcel
