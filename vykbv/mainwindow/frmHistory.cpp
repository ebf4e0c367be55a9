// The report history window: fill under the mutex shared with the run code, open, delete, clear.
#include "vykbv/mainwindow/frmHistory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Lists the recorded runs from the registry and lets the user act on the selected rows. Form_Load
// fills the list while holding the named mutex; each row carries its registry subkey in the Tag,
// which later ties a removed row to the entry to delete. Clicks and keys first bring the buttons
// in line with the selection, and the commands all run through cmdButton_Click. Column 2 tells
// printed runs from runs with a file, and column 3 holds the path that opening and deleting use.
constexpr int kHelpContext = 17000;
constexpr DWORD kFullRowSelect = 0x20;

} // namespace

// The error-code overload reports a missing file through ec instead of throwing, and such a file
// gets the same text as an empty one. Otherwise 1234567 bytes become 1235, then "1,235", then "
// 1,235" after padding; 400 bytes round down to "     0". The leading spaces also make a plain
// text comparison put 5 before 12.
std::string GetFileSizeText(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec || size == 0) return LoadResString(41094);
    const std::string plain = std::to_string(std::llround(static_cast<double>(size) / 1000.0));
    std::string digits;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in "1235"
        // that is before the 2, with three left.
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
    SetHelpContextID(kHelpContext);
    SetKeyPreview(true);
    SetRightToLeft(true);
    SetShowInTaskbar(false);
    forms::ApplyLayout(*this, Layout());
    lvJobs.SetView(3); // report view
    lvJobs.SetMultiSelect(true);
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
    cmdHelp.SetCaption("&עזרה");
    cmdHelp.Font().Name = "Tahoma";
    // The index is captured by value, because the loop variable is gone by the time a button is
    // clicked.
    for (int i = 0; i < 4; ++i) Button(i).OnClick = [this, i] { cmdButton_Click(i); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, kHelpContext); };
    lvJobs.OnClick = [this] { lvJobs_Click(); };
    lvJobs.OnDblClick = [this] { lvJobs_DblClick(); };
    lvJobs.OnKeyDown = [this](int& KeyCode, int Shift) { lvJobs_KeyDown(KeyCode, Shift); };
    lvJobs.OnColumnClick = [this](forms::ColumnHeader& header) { lvJobs_ColumnClick(header); };
}

// The index is not checked: callers must pass 0 to 3, the same numbers cmdButton_Click switches
// on.
forms::CommandButton& frmHistory::Button(int index) {
    forms::CommandButton* buttons[] = {&cmdButton0, &cmdButton1, &cmdButton2, &cmdButton3};
    return *buttons[index];
}

void frmHistory::Form_Load() {
    InitFormAppearance(g_, *this);
    lvJobs.SetExtendedStyle(kFullRowSelect, kFullRowSelect);
    FillHistoryList();
    // A completed fill leaves no drop highlight, so the window opens with these buttons disabled
    // until a row is picked.
    if (lvJobs.ListItems().Count() == 0 || lvJobs.DropHighlight() == nullptr) DisableHistoryButtons();
    SetHistoryColumnTitles();
    RestoreColumnWidths(g_, "frmHistory", lvJobs);
}

// Columns 1 to 5 take strings 50020 to 50024. The first missing string ends the loop, and the
// remaining columns keep the constructor's titles.
void frmHistory::SetHistoryColumnTitles() {
    for (int column = 1; column <= 5 && column <= lvJobs.ColumnHeaders().Count(); ++column) {
        const int id = 50019 + column;
        if (!HasResString(id)) break;
        lvJobs.ColumnHeaders()(column).SetText(LoadResString(id));
    }
}

// Without the mutex the list simply stays empty. Once it is held, every path must reach the
// release at the end, which is why exceptions are swallowed here and not passed on.
void frmHistory::FillHistoryList() {
    HANDLE mutex = nullptr;
    if (!WaitForNamedMutex(g_, mutex, "VykPortal")) return;
    try {
        const std::string root = g_.SettingsRoot + "ReportsRun";
        if (EnumUserRegSubKeys(g_, root, "")) {
            // A report that runs every day writes the same file every time: its size is read once
            // for all the rows that name it (the rows show the file as it is now, not as each run
            // left it).
            std::unordered_map<std::string, std::string> sizes;
            for (std::size_t i = 0; i < g_.RegEnumArray.size(); ++i) {
                // Element 1 of an enumeration row is the subkey name; rows without one are
                // skipped.
                const std::string name = g_.RegEnumArray[i][1];
                if (name.empty()) continue;
                const RegValueReader entry(g_, HKEY_CURRENT_USER, root + "\\" + name);
                forms::ListItem& item = lvJobs.ListItems().Add(-1, "", text::Trim(entry.Get("Date")));
                item.SetSubItems(1, text::Trim(entry.Get("ReportName")));
                item.SetSubItems(2, text::Trim(entry.Get("Application")));
                const std::string location = text::Trim(entry.Get("Location"));
                // try_emplace adds an empty text for a new path and reports it through added, so
                // the file is only looked up the first time its path appears.
                auto [size, added] = sizes.try_emplace(location);
                if (added) size->second = GetFileSizeText(location);
                item.SetSubItems(3, location);
                item.SetSubItems(4, size->second);
                item.SetTag(name);
            }
        }
        lvJobs.SetSortKey(0);
        lvJobs.SetSortOrder(0);
        lvJobs.SetSorted(true);
        // With no selected item, UpdateHistoryButtons keeps the commands disabled until the user
        // chooses a row.
        lvJobs.SetSelectedItem(nullptr);
        lvJobs.SetDropHighlight(nullptr);
    } catch (...) {
        // The rows read so far stay.
    }
    // The enumeration array is shared through Globals, so it goes back to a single blank row while
    // the mutex is still held.
    g_.RegEnumArray.assign(1, RegEnumRow{});
    ReleaseNamedMutex(mutex);
}

void frmHistory::DisableHistoryButtons() {
    for (int i : {0, 1, 3}) Button(i).SetEnabled(false);
}

// A focused row with a file enables everything. A focused printed run does so only if some other
// selected row has a file path; otherwise just clearing (button 0) remains.
void frmHistory::UpdateHistoryButtons() {
    const forms::ListItem* focused = lvJobs.SelectedItem();
    if (focused == nullptr) {
        DisableHistoryButtons();
        return;
    }
    const std::string printer = LoadResString(37);
    if (focused->SubItems(2) == printer) {
        // Printed runs have no file to show or delete: only clearing them makes sense.
        bool fileRow = false;
        for (int i = 1; i <= lvJobs.ListItems().Count() && !fileRow; ++i) {
            const forms::ListItem& item = lvJobs.ListItems()(i);
            fileRow = item.Selected() && item.SubItems(2) != printer && !item.SubItems(3).empty();
        }
        if (!fileRow) {
            DisableHistoryButtons();
            Button(0).SetEnabled(true);
            return;
        }
    }
    for (int i : {0, 1, 3}) Button(i).SetEnabled(true);
}

void frmHistory::ShowNotice(const std::string& caption, const std::string& message, int helpContext) {
    frmYes notice(g_);
    notice.sCaption = caption;
    notice.sMainMessage = message;
    // The notice writes the user's choice straight into this window's flag. Because it is shown
    // modally, the loops in cmdButton_Click see the new value at their next file.
    notice.lHelpContextID = helpContext;
    notice.pNoMoreAnnoyingMessages = &bNoMoreAnnoyingMessages;
    notice.Show(vbModal, this);
}

void frmHistory::cmdButton_Click(int index) {
    // The choice to silence notices lasts for one click only.
    bNoMoreAnnoyingMessages = false;
    const std::string printer = LoadResString(37);
    auto& items = lvJobs.ListItems();
    if (index == 2) {
        Unload();
        return;
    }
    if (index == 1) {
        lvJobs.SetFocus();
        std::set<std::string> opened;
        for (int i = 1; i <= items.Count(); ++i) {
            const forms::ListItem& item = items(i);
            if (!item.Selected() || item.SubItems(2) == printer) continue;
            const std::string path = item.SubItems(3);
            // Several runs may name the same file; comparing upper-cased paths opens it, or
            // reports it missing, once per click.
            if (!opened.insert(text::UCase(path)).second) continue;
            if (std::filesystem::exists(std::filesystem::path(path)))
                ShellOpenFile(g_, path, path.size() >= 4 ? path.substr(path.size() - 4) : path, "", false);
            else if (!bNoMoreAnnoyingMessages)
                ShowNotice(LoadResString(22001), InsertStrings({path}, LoadResString(22004)), 22004);
        }
        return;
    }
    if (index != 0 && index != 3) return;
    if (index == 3 && MsgBox(LoadResString(20002), vbCritical | vbYesNo | g_.MsgBoxRtlFlags, g_.AppTitle,
                             ProgramHelpFile(g_), 20002) != vbYes) {
        lvJobs.SetFocus();
        return;
    }
    HourglassOn(g_);
    const std::string root = g_.SettingsRoot + "ReportsRun\\";
    std::vector<std::string> deleted;
    std::set<std::string> handled;
    // The index moves on only when a row stays: after Remove(i) the next row has moved into
    // position i, and advancing would skip it.
    for (int i = 1; i <= items.Count();) {
        forms::ListItem& item = items(i);
        if (!item.Selected()) {
            ++i;
            continue;
        }
        if (index == 0) {
            // The key goes first, since the item that holds its Tag is no longer valid after
            // Remove.
            DeleteRegKey(g_, HKEY_CURRENT_USER, root + item.Tag());
            items.Remove(i);
            continue;
        }
        // When deleting files, rows stay in place during this pass and are removed afterwards by
        // path, so the index can advance at once.
        ++i;
        const std::string path = item.SubItems(3);
        if (item.SubItems(2) == printer) continue;
        if (!handled.insert(text::UCase(path)).second) continue;
        std::string error;
        // A file that is already gone counts as deleted, so its rows are cleared too. A file that
        // could not be removed keeps its rows.
        if (!std::filesystem::exists(std::filesystem::path(path)) || RemoveFile(path, error)) {
            deleted.push_back(path);
        } else if (!bNoMoreAnnoyingMessages) {
            // The wait cursor is lifted while the modal notice waits for the user, then restored
            // for the remaining files.
            HourglassOff(g_);
            ShowNotice(LoadResString(22000), InsertStrings({path}, LoadResString(22003)) + "\r" + error, 22003);
            HourglassOn(g_);
        }
    }
    if (!deleted.empty()) {
        LockWindowUpdate(lvJobs.hWnd());
        // Every row naming a deleted file goes, selected or not, together with its registry entry:
        // three runs that wrote the same path all vanish when one of them was selected.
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
        LockWindowUpdate(nullptr);
    }
    // Rows whose file could not be deleted, and printed runs, may still be selected; the buttons
    // then stay as they are.
    bool anySelected = false;
    for (int i = 1; i <= items.Count(); ++i) anySelected = anySelected || items(i).Selected();
    if (!anySelected) DisableHistoryButtons();
    lvJobs.SetFocus();
    HourglassOff(g_);
}

// A click while a drop highlight is set only removes the highlight and disables the commands; the
// next click evaluates the selection.
void frmHistory::lvJobs_Click() {
    if (lvJobs.DropHighlight() != nullptr) {
        lvJobs.SetDropHighlight(nullptr);
        DisableHistoryButtons();
    } else if (lvJobs.SelectedItem() != nullptr) {
        UpdateHistoryButtons();
    }
}

void frmHistory::lvJobs_DblClick() {
    UpdateHistoryButtons();
    cmdButton1.UserClick();
}

void frmHistory::lvJobs_KeyDown(int& KeyCode, int Shift) {
    // The buttons are refreshed before the key is examined, because Delete (46) and Enter (13) act
    // only if their button is enabled. Code 65 with Shift 2 is Ctrl+A and selects every row.
    if (lvJobs.DropHighlight() == nullptr) UpdateHistoryButtons();
    else lvJobs.SetDropHighlight(nullptr);
    if (KeyCode == 46 && cmdButton3.Enabled()) cmdButton3.UserClick();
    else if (KeyCode == 13 && cmdButton1.Enabled()) cmdButton1.UserClick();
    else if (KeyCode == 65 && Shift == 2)
        for (int i = 1; i <= lvJobs.ListItems().Count(); ++i) lvJobs.ListItems()(i).SetSelected(true);
}

void frmHistory::lvJobs_ColumnClick(forms::ColumnHeader& header) {
    // Header indexes start at 1 and sort keys at 0. A second click on the sorted column reverses
    // the order; another column starts again at order 0.
    const int column = header.Index() - 1;
    if (lvJobs.Sorted() && lvJobs.SortKey() == column) {
        lvJobs.SetSortOrder(lvJobs.SortOrder() == 0 ? 1 : 0);
    } else {
        lvJobs.SetSortKey(column);
        lvJobs.SetSortOrder(0);
    }
    lvJobs.SetSorted(true);
}

void frmHistory::Form_Resize() {
    // Below these limits the list's size would approach zero or go negative. At the layout's 10920
    // by 5610 the formulas give 10540 by 4650 for the list and 4755 for the buttons' top, matching
    // the layout table.
    if (Width() < 400 || Height() < 1120) return;
    lvJobs.Move(120, 0, Width() - 380, Height() - 960);
    for (int i = 0; i < 4; ++i) Button(i).SetTop(Height() - 855);
    cmdHelp.SetTop(Height() - 855);
}

// The name "frmHistory" must match the one Form_Load passes to RestoreColumnWidths, or the saved
// widths would not be found again.
void frmHistory::Form_Unload(int&) { SaveColumnWidths(g_, "frmHistory", lvJobs); }

void frmHistory::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 0x70) ShowHelpTopic(g_, kHelpContext); // F1
}

} // namespace vykbv
