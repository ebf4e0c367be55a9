// The report history window: fill under the mutex shared with the run code, open, delete, clear.
#include "vykbv/mainwindow/frmHistory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/forms/MsgBox.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

std::string GetFileSizeText(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec || size == 0) return LoadResString(41094);
    const std::string plain = std::to_string(std::llround(static_cast<double>(size) / 1000.0));
    std::string digits;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0) digits.push_back(',');
        digits.push_back(plain[i]);
    }
    if (digits.size() >= 6) return digits.substr(digits.size() - 6);
    std::string padded(6 - digits.size(), ' ');
    padded.append(digits);
    return padded;
}

frmHistory::frmHistory(Globals& g) : forms::Form("frmHistory"), g_(g) {
    SetCaption("היסטוריית דו''חות");
    lvJobs.SetView(3); // report view
    lvJobs.SetMultiSelect(true);
    lvJobs.SetFullRowSelect(true);
    const std::pair<const char*, double> columns[] = {{"תאריך", 2540},
                                                      {"דו''ח", 5115},
                                                      {"יישום", 3087},
                                                      {"מיקום קובץ", 5468},
                                                      {"גודל (ק''ב)\u200F", 2540}};
    for (const auto& [title, width] : columns) lvJobs.ColumnHeaders().Add(-1, "", title, width);
    cmdButton0.SetCaption("&ניקוי הנבחרים");
    cmdButton1.SetCaption("&הצגת הדו''ח");
    cmdButton2.SetCaption("&סגירה");
    cmdButton3.SetCaption("&מחיקת קבצים");
    cmdButton3.SetEnabled(false);
    for (int i = 0; i < 4; ++i) Button(i).OnClick = [this, i] { cmdButton_Click(i); };
    lvJobs.OnItemClick = [this](forms::ListItem&) { UpdateHistoryButtons(); };
}

forms::CommandButton& frmHistory::Button(int index) {
    forms::CommandButton* buttons[] = {&cmdButton0, &cmdButton1, &cmdButton2, &cmdButton3};
    return *buttons[index];
}

void frmHistory::Form_Load() {
    FillHistoryList();
    DisableHistoryButtons();
}

void frmHistory::FillHistoryList() {
    HANDLE mutex = nullptr;
    if (!WaitForNamedMutex(g_, mutex, "VykPortal")) return;
    try {
        const std::string root = g_.SettingsRoot + "ReportsRun";
        if (EnumUserRegSubKeys(g_, root, "")) {
            for (std::size_t i = 0; i < g_.RegEnumArray.size(); ++i) {
                const std::string name = g_.RegEnumArray[i][1];
                if (name.empty()) continue;
                const std::string path = root + "\\" + name;
                auto value = [&](const char* v) { return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, v)); };
                forms::ListItem& item = lvJobs.ListItems().Add(-1, "", value("Date"));
                item.SetSubItems(1, value("ReportName"));
                item.SetSubItems(2, value("Application"));
                item.SetSubItems(3, value("Location"));
                item.SetSubItems(4, GetFileSizeText(value("Location")));
                item.SetTag(name);
            }
        }
        lvJobs.SetSortKey(0);
        lvJobs.SetSortOrder(0);
        lvJobs.SetSorted(true);
    } catch (...) {
        // The rows read so far stay.
    }
    g_.RegEnumArray.assign(1, RegEnumRow{});
    ReleaseNamedMutex(mutex);
}

void frmHistory::DisableHistoryButtons() {
    for (int i : {0, 1, 3}) Button(i).SetEnabled(false);
}

void frmHistory::UpdateHistoryButtons() {
    bool any = false, fileRow = false;
    const std::string printer = LoadResString(37);
    for (int i = 1; i <= lvJobs.ListItems().Count(); ++i) {
        const forms::ListItem& item = lvJobs.ListItems()(i);
        if (!item.Selected()) continue;
        any = true;
        if (item.SubItems(2) != printer && !item.SubItems(3).empty()) fileRow = true;
    }
    if (!any) {
        DisableHistoryButtons();
        return;
    }
    // Printed runs have no file to show or delete: only clearing them makes sense.
    for (int i : {1, 3}) Button(i).SetEnabled(fileRow);
    Button(0).SetEnabled(true);
}

void frmHistory::cmdButton_Click(int index) {
    bNoMoreAnnoyingMessages = false;
    const std::string printer = LoadResString(37);
    auto& items = lvJobs.ListItems();
    if (index == 2) {
        Unload();
        return;
    }
    if (index == 1) {
        std::set<std::string> opened;
        for (int i = 1; i <= items.Count(); ++i) {
            const forms::ListItem& item = items(i);
            if (!item.Selected() || item.SubItems(2) == printer) continue;
            const std::string path = item.SubItems(3);
            if (!opened.insert(text::UCase(path)).second) continue;
            if (std::filesystem::exists(std::filesystem::path(path)))
                ShellOpenFile(g_, path, path.size() >= 4 ? path.substr(path.size() - 4) : path, "", false);
            else
                MsgBox(InsertStrings({path}, LoadResString(22004)), vbOKOnly, LoadResString(22001));
        }
        return;
    }
    if (index == 3 && MsgBox(LoadResString(20002), vbCritical | vbYesNo | g_.MsgBoxRtlFlags, g_.AppTitle) != vbYes)
        return;
    HourglassOn(g_);
    const std::string root = g_.SettingsRoot + "ReportsRun\\";
    std::vector<std::string> deleted;
    for (int i = 1; i <= items.Count();) {
        forms::ListItem& item = items(i);
        if (!item.Selected()) {
            ++i;
            continue;
        }
        if (index == 0) {
            DeleteRegKey(g_, HKEY_CURRENT_USER, root + item.Tag());
            items.Remove(i);
            continue;
        }
        ++i;
        const std::string path = item.SubItems(3);
        if (item.SubItems(2) == printer) continue;
        if (std::any_of(deleted.begin(), deleted.end(),
                        [&](const std::string& d) { return text::UCase(d) == text::UCase(path); }))
            continue;
        std::string error;
        if (!std::filesystem::exists(std::filesystem::path(path)) || RemoveFile(path, error)) {
            deleted.push_back(path);
        } else if (!bNoMoreAnnoyingMessages) {
            HourglassOff(g_);
            MsgBox(InsertStrings({path}, LoadResString(22003)) + "\r" + error, vbOKOnly, LoadResString(22000));
            HourglassOn(g_);
        }
    }
    for (const std::string& path : deleted) {
        for (int i = 1; i <= items.Count();) {
            if (items(i).SubItems(3) == path) {
                DeleteRegKey(g_, HKEY_CURRENT_USER, root + items(i).Tag());
                items.Remove(i);
            } else {
                ++i;
            }
        }
    }
    bool anySelected = false;
    for (int i = 1; i <= items.Count(); ++i) anySelected = anySelected || items(i).Selected();
    if (!anySelected) DisableHistoryButtons();
    HourglassOff(g_);
}

} // namespace vykbv
