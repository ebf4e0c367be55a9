// The report variables' stored records: server positions, value-list pieces and reading records.
#include "vykbv/variables/Variables.h"

#include <cctype>

#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Lists are measured in characters, not bytes, so a Hebrew entry is never cut inside a letter.
std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80 and it is
    // not counted. A Hebrew letter of two bytes therefore adds one to the length.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The byte offset just past the first `chars` characters.
std::size_t Utf8Offset(const std::string& s, std::size_t chars) {
    std::size_t i = 0;
    // Each pass takes one lead byte and the continuation bytes behind it. For a two-byte letter
    // followed by "a", chars 1 gives offset 2. A text with fewer characters than asked gives its
    // full size, which lets the last piece of a list be cut without a separate length test.
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

std::string ListPieceName(int i, std::int16_t n) {
    return std::to_string(i) + "VarL" + std::to_string(n);
}

// Folds ASCII letters only. Bytes from 0x80 up must match exactly, since folding single bytes of a
// multi-byte character would mix up different letters.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
        if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

bool GetServerIndex(const Globals& g, const std::string& serverName, std::int16_t& index) {
    // The bound on i keeps the position inside std::int16_t, so the cast below cannot change it.
    for (std::size_t i = 0; i < g.ServerList.size() && i <= 32767; ++i) {
        if (g.ServerList[i].sServer == serverName) {
            index = static_cast<std::int16_t>(i);
            return true;
        }
    }
    return false;
}

void SplitVarNameText(const std::string& text, std::string& name, std::string& value) {
    auto lf = text.find('\n');
    if (lf == std::string::npos) {
        name = text;
        value.clear();
        return;
    }
    name = text.substr(0, lf);
    // For "Region\n\nNorth" lf is 6 and the value starts at 8. When the text ends at the first LF,
    // lf + 2 is past the end and substr would throw, so the value becomes empty instead.
    value = lf + 2 <= text.size() ? text.substr(lf + 2) : std::string();
}

std::string StoredVariableValue(const std::string& shown) {
    if (shown == LoadResString(41096)) return kListValueMarker;
    if (shown == LoadResString(41064)) return kCalculatedDateMarker;
    return shown;
}

std::string ShownVariableValue(const std::string& stored) {
    if (stored == kCalculatedDateMarker) return LoadResString(41064);
    if (stored == kListValueMarker) return LoadResString(41096);
    return stored;
}

void SaveVarListValues(Globals& g, std::int16_t n, const std::string& key, const std::string& list) {
    const std::string path = FavoriteKeyPath(g, key);
    std::string rest = list; // the caller's text stays as it is
    // The test is strict: exactly 200 characters go through the loop and still make one piece. 450
    // characters make pieces 0, 1 and 2 of 200, 200 and 50. An empty list has to be handled here,
    // because the loop would write nothing for it.
    if (Utf8Length(rest) < kVarListPieceLength) {
        SaveRegValue(g, HKEY_CURRENT_USER, path, ListPieceName(0, n), rest);
        return;
    }
    for (int i = 0; !rest.empty(); ++i) {
        const std::size_t cut = Utf8Offset(rest, kVarListPieceLength);
        std::string piece = rest.substr(0, cut);
        SaveRegValue(g, HKEY_CURRENT_USER, path, ListPieceName(i, n), piece);
        rest.erase(0, cut);
    }
}

std::string ReadVarListValues(Globals& g, const std::string& key, std::int16_t n) {
    const std::string path = FavoriteKeyPath(g, key);
    std::string result;
    // Reading ends at the first empty piece, not at a stored count. If a three-piece list were
    // overwritten by a two-piece one without deleting first, the old piece 2 would be joined to
    // the new text.
    for (int i = 0;; ++i) {
        std::string piece = GetRegValue(g, HKEY_CURRENT_USER, path, ListPieceName(i, n));
        if (piece.empty()) break;
        result += piece;
    }
    return result;
}

void DeleteVarListValues(Globals& g, std::int16_t n, const std::string& key) {
    const std::string path = FavoriteKeyPath(g, key);
    for (int i = 0;; ++i)
        if (!DeleteRegValue(g, HKEY_CURRENT_USER, path, ListPieceName(i, n))) break;
}

std::int16_t FindVariableRecord(Globals& g, const std::string& path, const std::string& name) {
    // Records are expected to be numbered without gaps: the first number with no text ends the
    // search, and a record after a gap is not found.
    for (std::int16_t n = 1; n < 32767; ++n) {
        const std::string text = GetRegValue(g, HKEY_CURRENT_USER, path, "VarName" + std::to_string(n));
        if (text.empty()) break;
        std::string recordName, value;
        SplitVarNameText(text, recordName, value);
        if (recordName == name) return n;
    }
    return 0;
}

void GetVariablesForThisReport(Globals& g, const std::string& key, std::vector<VariableEntry>& records,
                               const std::vector<PromptedVariable>& variableList, const std::string& jobSetName) {
    const bool haveStored = !g.StoredVariables.empty();
    const std::string reportPath = FavoriteKeyPath(g, key);
    const bool legacyHide = GetRegValue(g, HKEY_CURRENT_USER, reportPath, "HideVariables") == "1";
    const std::string setPath = reportPath + "\\" + jobSetName;

    bool anyRead = false;
    for (int n = 1;; ++n) {
        const std::string num = std::to_string(n);
        std::string text, hide;
        // A scheduled run reads no VarHide value, so there a record can be hidden only through the
        // report-wide HideVariables flag.
        if (g.bScheduledRun) {
            text = GetRegValue(g, HKEY_CURRENT_USER, setPath, "VarName" + num);
        } else {
            text = GetRegValue(g, HKEY_CURRENT_USER, reportPath, "VarName" + num);
            hide = GetRegValue(g, HKEY_CURRENT_USER, reportPath, "VarHide" + num);
        }
        if (text.empty()) break;
        anyRead = true;
        std::string name, value;
        SplitVarNameText(text, name, value);
        value = ShownVariableValue(value);
        // This is decided on the record's own value, before a remembered value may fill it in
        // below. A record stored empty thus stays "False" even when HideVariables is "1", and the
        // user still gets to see it.
        const bool hidden = !value.empty() && (legacyHide || Trim(hide) == "1");
        VariableEntry entry{name, value, hidden ? "True" : "False"};
        if (haveStored && value.empty()) {
            for (const auto& stored : g.StoredVariables) {
                if (EqualsNoCase(stored[0], name)) {
                    entry[1] = stored[1];
                    break;
                }
            }
        }
        records.push_back(std::move(entry));
    }

    // One record is enough to keep the remembered values from being added as rows of their own;
    // they then serve only to fill empty values in the loop above.
    if (anyRead || !haveStored) return;
    const std::string calculated = LoadResString(41064), listed = LoadResString(41096);
    for (const auto& variable : variableList) {
        for (const auto& stored : g.StoredVariables) {
            if (stored[0] != variable.Name) continue;
            // A remembered entry supplies just a name and a value, so a marker taken from it would
            // come without the rule or list it stands for.
            if (stored[1] == calculated || stored[1] == listed) continue;
            records.push_back(VariableEntry{stored[0], stored[1], "False"});
        }
    }
}

} // namespace vykbv
