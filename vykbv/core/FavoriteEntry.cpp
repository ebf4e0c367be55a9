// New favourite entries and their defaults from the global options.
#include "vykbv/core/FavoriteEntry.h"

#include <array>
#include <vector>

#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/Text.h"
#include "vykbv/output/frmPrint.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// How an option reaches the entry: a Flag is written as "1" only when the option is exactly "1",
// and a Text is copied whenever it is not empty. In the other cases nothing is written, so a value
// already in the entry stays.
enum class Copy { Flag, Text };

// One row: the value name read under GlobalOptions, the value name written in the favourite's
// entry, and the way of copying.
struct OptionCopy {
    const char* option;
    const char* value;
    Copy kind;
};

// For entries that name an object, except those of the applications "Proc" and "Form". These are
// copied after CreateFavoriteEntry's own values, so a filled bFavCopyOptUseForm replaces the
// UseForm worked out there.
constexpr OptionCopy kObjectDefaults[] = {
    {"bFavCopySurpressSuccessMessages", "bChkNoSuccessMessages", Copy::Flag},
    {"bFavCopySurpressErrorMessages", "bSurpressAllMsg", Copy::Flag},
    {"bFavCopyViewFileAfterRun", "bViewFile", Copy::Flag},
    {"bFavCopyOverWriteExistingFile", "OverWrite", Copy::Flag},
    {"bFavCopyFileEndWith", "TempEnd", Copy::Text},
    {"bFavCopyFileStartWith", "TempBegin", Copy::Text},
    {"bFavCopyOptfile", "bUseFile", Copy::Text},
    {"bLocalTempDir", "bLocalTempDir", Copy::Flag},
    {"bFavCopyOptUseForm", "UseForm", Copy::Text},
    {"bFavCopyColumnHeaders", "bCheckColumnHeaders", Copy::Text},
    {"sFavCopyTempDir", "TempDir", Copy::Text},
    {"sFavCopySavefileLocation", "FileLocation", Copy::Text},
};

// For entries without an object name, such as folders and stacks.
constexpr OptionCopy kFolderDefaults[] = {
    {"bDefaultSurpressSuccessMessages", "bChkNoSuccessMessages", Copy::Flag},
    {"bDefaultSurpressErrorMessages", "bSurpressAllMsg", Copy::Flag},
    {"bFavCopyOverUpfrontVar", "bStackVariablePromptUpFront", Copy::Flag},
    {"bFavCopyOverShowLastReport", "bStackShowlastReport", Copy::Flag},
    {"bFavCopychkStopOnError", "bNotStopOnError", Copy::Flag},
};

std::string Option(Globals& g, const std::string& name) {
    return text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name));
}

template <std::size_t N>
void CopyOptions(Globals& g, const std::string& path, const OptionCopy (&table)[N]) {
    for (const OptionCopy& row : table) {
        const std::string option = Option(g, row.option);
        if (row.kind == Copy::Flag) {
            if (option == "1") SaveRegValueText(g, HKEY_CURRENT_USER, path, row.value, "1");
        } else if (!option.empty()) {
            SaveRegValueText(g, HKEY_CURRENT_USER, path, row.value, option);
        }
    }
}

// The extension a display text names between "*." and ")" ("xls" in the Excel text).
std::string ExtensionNamed(const std::string& displayText) {
    // "Excel (*.xls)" gives "XLS": the text from two characters after the star up to the bracket.
    // Upper case matters because the callers compare with "MDB", "XLS" and "SPR". Without "*." or
    // a later ")" the result is empty.
    const std::size_t star = displayText.find("*.");
    if (star == std::string::npos) return std::string();
    const std::size_t close = displayText.find(')', star);
    if (close == std::string::npos) return std::string();
    return text::UCase(displayText.substr(star + 2, close - star - 2));
}

// The first `count` characters of a UTF-8 text.
std::string LeftChars(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < s.size() && chars < count) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the character: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three; 0xF0 >> 3 is 30, so four. A byte that fits no pattern counts as one
        // character, which keeps the loop moving.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++chars;
    }
    // A sequence cut off at the end of the text can carry i past the size, hence the limit.
    return s.substr(0, std::min(i, s.size()));
}

} // namespace

std::string DataTargetName(Globals& g, const std::string& objectName, const std::string& extension) {
    std::string name;
    // Only an exact "0" selects the fixed default name; an option that is not set leads to the
    // object's name.
    if (Option(g, "bOptSheetTableName") == "0") {
        name = Option(g, "sDefaultDataName");
        if (name.empty()) name = LoadResString(21003);
    } else {
        name = objectName;
        const std::size_t dot = name.find('.');
        // Only the first dot is replaced: "SALES.ORDERS" becomes "SALES_ORDERS". The length limits
        // below count characters, not bytes, so a multibyte character is never split.
        if (dot != std::string::npos) name[dot] = '_';
        if (extension == "SPR") name = LeftChars(name, 15);
        if (extension == "XLS") name = LeftChars(name, 31);
    }
    // The export switches are separated by "/": a name must not add a switch of its own.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

void GetQueryAndForm(Globals& g, const std::string& textIn, std::string& form, std::string& query,
                     std::string& procedure, const std::string& key) {
    try {
        // A "?" in second place marks a catalogue tag and overrides the favourite's key, so
        // "T?ORDERS" gives "ORDERS" even when key starts with "*".
        const bool secondIsMarker = textIn.size() >= 2 && textIn[1] == '?';
        if (!key.empty() && key[0] == '*' && !secondIsMarker) {
            const std::string path = FavoriteKeyPath(g, key);
            form = GetRegValue(g, HKEY_CURRENT_USER, path, "Form");
            query = GetRegValue(g, HKEY_CURRENT_USER, path, "Query");
            procedure.clear();
            return;
        }
        // A two-character text such as "T?" carries no name, so the caller's values stay. An empty
        // text does not stop here and empties query.
        if (textIn.size() == 2) return;
        query = secondIsMarker ? textIn.substr(2) : textIn;
    } catch (...) {
        // Ends quietly with the results as they stand.
    }
}

bool CreateFavoriteEntry(Globals& g, const std::string& server, std::string& application, const std::string& key,
                         const std::string& description, const std::string& query, bool isTable, bool isProc,
                         bool copy, const std::string& sourceKey, bool queryAsIs) {
    const std::string path = FavoriteKeyPath(g, key);
    auto save = [&](const std::string& name, const std::string& value) {
        return SaveRegValueText(g, HKEY_CURRENT_USER, path, name, value);
    };

    if (copy) {
        // CopyEntryValues needs a list even when no pairs are asked for, as here.
        std::vector<std::array<std::string, 2>> unused;
        CopyEntryValues(g, sourceKey, key, false, unused);
        if (g.Tree != nullptr) {
            // Runs after the copy so that the new text replaces the copied Description. This
            // happens only for a source node with the image "FolderR"; other copies keep the
            // source's text.
            if (auto node = g.Tree->FindNode(sourceKey); node && node->Image == "FolderR") save("Description", description);
        }
        // This value arrives with the copied ones, so it can be removed only after the copy.
        DeleteRegValue(g, HKEY_CURRENT_USER, path, "MAXNOCHILDREN");
        return true;
    }

    std::string objectName;
    std::string form;
    std::string procedure;
    // With queryAsIs the text is stored unparsed, and form and procedure stay empty for all the
    // choices below.
    if (query.empty() || queryAsIs) {
        objectName = query;
    } else {
        GetQueryAndForm(g, query, form, objectName, procedure, key);
    }

    if (!save("Description", description)) return false;
    if (!server.empty() && !save("Server", server)) return false;
    if (!objectName.empty() && !save("Query", objectName)) return false;

    const std::string upperForm = text::UCase(form);
    if (application != "Stack") {
        // A named form gives "0", the form "*DATA" gives "2", and without a form a table gives "2"
        // and anything else "1". An entry that names an object gets UseForm written again further
        // down.
        std::string useForm = isTable ? "2" : "1";
        if (!text::Trim(form).empty() && upperForm != "*DATA") useForm = "0";
        if (upperForm == "*DATA") useForm = "2";
        if (!save("UseForm", useForm)) return false;
        if (!form.empty() && !save("Form", form)) return false;
        if (isTable && !save("IsTable", "True")) return false;
        if (isProc && !save("IsProc", "True")) return false;
    } else {
        save("Application", "Stack");
    }

    // Without an object there is no output to set up, so the entry ends here with the folder
    // defaults.
    if (objectName.empty()) {
        CopyOptions(g, path, kFolderDefaults);
        return true;
    }

    // application is the caller's variable, so the caller sees the name found here. The user's
    // setting for data or reports comes first, then "NotePad".
    if (application.empty()) {
        application = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo",
                                             upperForm == "*DATA" ? "Data" : "Report"));
        if (application.empty()) application = "NotePad";
    }
    save("Application", application);
    std::string useForm = "1";
    if (upperForm == "*DATA") {
        useForm = "2";
    } else if (!form.empty() && form != " ") {
        useForm = "0";
    }
    if (!save("UseForm", useForm)) return false;
    if (!procedure.empty()) {
        save("Proc", procedure);
        save("bUseProc", "1");
    }

    // These two kinds take none of the output options, export switches or print settings below.
    if (application == "Proc" || application == "Form") return true;

    CopyOptions(g, path, kObjectDefaults);
    std::string written;
    // One display text serves twice: GetOutputApplication turns it into the application name that
    // replaces the one saved above, and ExtensionNamed decides whether export switches are needed.
    const std::string chosen = Option(g, "bFavCopyApplication");
    if (!chosen.empty()) {
        written = GetOutputApplication(g, chosen, true);
        save("Application", written);
        const std::string extension = ExtensionNamed(chosen);
        if (extension == "MDB" || extension == "XLS" || extension == "SPR") {
            const std::string dataName = DataTargetName(g, objectName, extension);
            save("iAppStr", Option(g, "iAppStr"));
            if (Option(g, "bOptSheetTableName") == "1") save("iUseVykName", "1");
            const std::string headings = Option(g, "bFavCopyColumnHeaders") == "1" ? "TRUE" : "FALSE";
            std::string commandLine;
            // The switches follow the name without a blank: for "ORDERS" with headings, SPR gives
            // "/+2 /B ORDERS/C A1/I TRUE". For MDB, /C carries the overwrite choice instead and
            // there is no /I, as in "/+0 /B ORDERS/C FALSE".
            if (extension == "SPR") {
                commandLine = "/+2 /B " + dataName + "/C A1" + "/I " + headings;
            } else if (extension == "XLS") {
                commandLine = "/+1 /B " + dataName + "/C A1" + "/I " + headings;
            } else {
                commandLine = "/+0 /B " + dataName + "/C " +
                              (Option(g, "bDefaultDataOverWrite") == "1" ? "TRUE" : "FALSE");
            }
            save("CommandLine", commandLine);
        }
    } else if (g.Tree != nullptr) {
        // Without a chosen application the new node's image decides, so the node must be in the
        // tree before this call. If it is missing, the Application saved earlier stays and written
        // remains empty.
        if (auto node = g.Tree->FindNode(key); node && !node->Image.empty()) {
            written = GetOutputApplication(g, node->Image, false);
            save("Application", written);
        }
    }

    // Tests written, not application, so print settings are stored only when one of the two
    // branches above chose the printer.
    if (written == "Printer") {
        frmPrint print(g);
        // The flag is on only while the form loads. sKey must be set before Cmd_Click, so that the
        // click works with the new entry's key.
        print.bGetDefaultSettings = true;
        print.Load();
        print.bGetDefaultSettings = false;
        print.sKey = key;
        print.Cmd_Click(0);
    }
    return true;
}

} // namespace vykbv
