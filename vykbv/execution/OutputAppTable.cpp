// The output application table and the file-dialog texts of its applications.
#include "vykbv/execution/OutputAppTable.h"

#include <algorithm>
#include <cstdio>

#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Text.h"
#include "vykbv/output/OfficeApplications.h"
#include "vykbv/output/OfficeTargets.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

// Keeps the list of applications a report can go to and answers what the run and its dialogs ask
// about them. BuildOutputAppTable stores display text, type word and extension per row in
// g.OutputAppTable; FillOutputCombo lists those display texts, so the table must be built before
// that combo is filled. GetExtensionOfApp turns a display text into its type word and then
// searches a list of its own. CreateEmptyTargetFile and FormatRunSeconds do not read the table
// themselves.
void BuildOutputAppTable(Globals& g, int lastRow) {
    if (!g.OutputAppTable.empty()) return;
    static constexpr const char* kWords[] = {"Browser", "NotePad", "Word",  "Pennet",  "Excel", "Sprelli",
                                             "Access",  "Printer", "Proc",  "VykForm", "NSQuery", "Stack"};
    static constexpr const char* kExtensions[] = {"htm", "txt", "doc", "pnn", "xls", "spr", "mdb"};
    for (int row = 0; row <= lastRow && row < 12; ++row) {
        std::array<std::string, 3> entry;
        entry[0] = row < 8 ? LoadResString(30 + row) : std::string(kWords[row]);
        entry[1] = kWords[row];
        // Rows 7 to 11 keep an empty extension, which GetOutputExtension later turns into a bare
        // ".".
        if (row < 7) entry[2] = kExtensions[row];
        g.OutputAppTable.push_back(std::move(entry));
    }
}

void GetExtensionOfApp(Globals& g, std::string& filter, std::string& title, std::string& extension,
                       const std::string& displayText, int mode) {
    static constexpr struct {
        const char* word;
        int filter;
        int title;
        int templateTitle;
        const char* extension;
    } kApps[] = {
        {"BROWSER", 30138, 30139, 30139, ".htm"}, {"NOTEPAD", 30140, 30141, 30141, ".txt"},
        {"WORD", 30142, 30143, 30143, ".doc"},    {"PENNET", 30144, 30145, 30145, ".pnn"},
        {"EXCEL", 30146, 30147, 41110, ".xls"},   {"ACCESS", 30148, 30149, 41111, ".mdb"},
        {"SPRELLI", 30150, 30151, 41112, ".spr"},
    };
    const std::string word = text::UCase(GetOutputApplication(g, displayText, true));
    for (const auto& app : kApps) {
        if (word != app.word) continue;
        filter = LoadResString(app.filter);
        // The first four applications have the same string in both places, so mode 3 matters only
        // for the other three: EXCEL gets 41110 instead of 30147.
        title = LoadResString(mode == 3 ? app.templateTitle : app.title);
        extension = app.extension;
        return;
    }
}

void FillOutputCombo(Globals& g, std::string& selection, forms::ComboBox& combo, const std::string& listName,
                     bool allRows) {
    combo.Clear();
    if (listName == "aOutputOptions") {
        const std::size_t rows = std::min<std::size_t>(allRows ? 12 : 8, g.OutputAppTable.size());
        for (std::size_t row = 0; row < rows; ++row) combo.AddItem(g.OutputAppTable[row][0]);
        if (selection.empty()) selection = LoadResString(31);
        const int found = combo.FindExact(selection);
        if ((selection == "NSQuery" && !allRows) || found < 0) {
            // Index 1 is the NotePad row, whose text is string 31; with fewer than two rows
            // nothing is selected.
            if (combo.ListCount() > 1) combo.SetListIndex(1);
            return;
        }
        combo.SetListIndex(found);
        return;
    }
    combo.AddItem(listName == "FurtherDataOptions" ? std::string() : LoadResString(7600));
    // The selection is a position in this list, so the order must stay: 1 means 7602 and 8 means
    // 7603.
    for (int id : {7602, 7608, 7606, 7604, 7601, 7607, 7605, 7603}) combo.AddItem(LoadResString(id));
    const std::string t = text::Trim(selection);
    // Digits only and at most four of them, so std::stoi can neither throw nor give a negative
    // index; "9" passes here but lies past the last index, 8, and selects nothing.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 4) return;
    const int index = std::stoi(t);
    if (index < combo.ListCount()) combo.SetListIndex(index);
}

bool CreateEmptyTargetFile(Globals& g, const std::string& extension, std::string& path) {
    if (!IsOfficeTargetExtension(extension) || FileExists(path)) return true;
    bool created = false;
    g.bWorkbookWasOpen = false;
    if (extension == ".mdb") created = CreateAccessDatabase(g, path);
    else if (extension == ".spr") created = CreateSprelliDocument(g, path);
    else created = CreateExcelWorkbook(g, path);
    if (!created) path.clear();
    return created;
}

std::string FormatRunSeconds(long seconds) {
    // 60 gives "60", 61 gives "1:01" and 3725 gives "62:05", as minutes are not carried into
    // hours.
    if (seconds <= 60) return std::to_string(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", seconds / 60, seconds % 60);
    return buffer;
}

} // namespace vykbv
