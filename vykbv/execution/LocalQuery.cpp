// Reading local query files and starting a static local query.
#include "vykbv/execution/LocalQuery.h"

#include <fstream>
#include <sstream>

#include "platform/forms/MsgBox.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// The file's lines as UTF-8 texts without their line ends: 8-bit text in the ANSI code page, or
// UTF-16 little-endian after its byte-order mark.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& errorText) {
    // Binary mode keeps the bytes as stored, which the decoder needs to recognise the byte-order
    // mark and UTF-16 text.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorText = GetSystemErrorText(2);
        return false;
    }
    std::ostringstream raw;
    raw << in.rdbuf();
    if (in.bad()) {
        errorText = GetSystemErrorText(30);
        return false;
    }
    // Decoded before splitting, since a line end in UTF-16 takes two bytes and a split of the raw
    // bytes would cut characters apart.
    const std::string text = vyk::codepage::DecodeFileBytes(raw.str());
    std::istringstream split(text);
    std::string line;
    while (std::getline(split, line)) {
        // Only the carriage return of a CR LF pair goes; ReadLocalQueryFile puts "\r\n" back
        // between the SQL lines it joins.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// The rest of the line after the key (where the key stands anywhere in it), trimmed.
bool KeyValue(const std::string& line, const std::string& key, std::string& value) {
    // True with an empty value when nothing follows the key; when the key is absent, value keeps
    // what it had.
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return false;
    value = text::Trim(line.substr(at + key.size()));
    return true;
}

// Zero stands for every unusable text as well as for a real zero: "" and "abc" give 0, and so does
// "40000", which is out of range. Digits before other text still count, so "12x" gives 12.
std::int16_t Number16(const std::string& text) {
    try {
        const long v = std::stol(text::Trim(text));
        if (v < -32768 || v > 32767) return 0;
        return static_cast<std::int16_t>(v);
    } catch (const std::exception&) {
        return 0;
    }
}

// The variable entries that follow the "--%NumVars=" line, one name and one type line per index.
void ReadLocalQueryVariables(Globals& g, const std::vector<std::string>& lines, std::size_t& next) {
    LocalQueryHeaderRecord& h = g.LocalQueryHeader;
    // A zero or negative count gives an empty list, and the loop below then takes no line.
    h.Vars.assign(h.NumVars > 0 ? static_cast<std::size_t>(h.NumVars) : 0, {});
    std::size_t i = 0;
    bool haveName = false, haveType = false;
    // Lines read here are consumed through next, so the caller does not see them again. An index
    // whose name or type is absent is waited for until the lines run out, and later entries stay
    // blank.
    while (next < lines.size() && i < h.Vars.size()) {
        const std::string& line = lines[next++];
        // The key includes the word after the number, so index 1 does not match "--%Var10Name=".
        const std::string prefix = "--%Var" + std::to_string(i);
        std::string value;
        if (KeyValue(line, prefix + "Name=", value)) {
            h.Vars[i].Name = value;
            haveName = true;
        } else if (KeyValue(line, prefix + "Type=", value)) {
            h.Vars[i].Type = Number16(value);
            haveType = true;
        }
        // Name and type may come in either order; the index moves on once both were seen.
        if (haveName && haveType) {
            ++i;
            haveName = haveType = false;
        }
    }
}

} // namespace

bool IsUnicodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[2] = {};
    if (!in.read(bytes, 2)) return false;
    // Plain char may be signed, and 0xFF would then compare as -1; the casts prevent that.
    return static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
}

bool ReadLocalQueryFile(Globals& g, std::string& result, const std::string& path, std::string& errorText, int mode,
                        bool& isStatic) {
    result.clear();
    errorText.clear();
    const bool sqlMode = mode != 0;
    // In server mode the marker depends on the path: ".QRY" anywhere in it, in either case,
    // selects "--%Server=", and other files use "*%Server=".
    const std::string marker =
        sqlMode ? "--%Warning=" : (text::UCase(path).find(".QRY") != std::string::npos ? "--%Server=" : "*%Server=");
    // Server mode leaves the header alone, so LoadLocalQuery does not wipe one read earlier.
    if (sqlMode) g.LocalQueryHeader = LocalQueryHeaderRecord{};
    // With headerDone true from the start, server mode stops at the marker. SQL mode reads on
    // until both the marker and the count line were met, in whichever order.
    bool headerDone = !sqlMode, markerFound = false;
    std::string sql;
    std::vector<std::string> lines;
    if (ReadLines(path, lines, errorText)) {
        std::size_t next = 0;
        while (next < lines.size() && (!markerFound || !headerDone)) {
            const std::string line = lines[next++];
            if (sqlMode) {
                LocalQueryHeaderRecord& h = g.LocalQueryHeader;
                std::string value;
                // Only the last character of the trimmed line decides, so "--%StaticSQL=1" means
                // static.
                if (KeyValue(line, "--%StaticSQL=", value)) h.StaticSQL = text::Right(text::Trim(line), 1) == "1";
                if (KeyValue(line, "--%CollectionName=", value)) h.CollectionName = value;
                if (KeyValue(line, "--%PackageName=", value)) h.PackageName = value;
                if (KeyValue(line, "--%ConsistencyToken=", value)) h.ConsistencyToken = value;
                if (KeyValue(line, "--%SectionNumber=", value)) h.SectionNumber = value;
                if (KeyValue(line, "--%Verb=", value)) h.Verb = value;
                if (line.find("--%NumVars=") != std::string::npos) {
                    h.NumVars = Number16(line.substr(line.find("--%NumVars=") + 11));
                    headerDone = true;
                    // StaticSQL must have been read by now, so its line has to stand before the
                    // count line. isStatic is only ever set here, not cleared, so the caller must
                    // start it as false.
                    if (h.StaticSQL) isStatic = true;
                    h.SQLText = sql;
                    // A later count line replaces the list too, so the list never outgrows its count.
                    ReadLocalQueryVariables(g, lines, next);
                }
            }
            const std::size_t at = line.find(marker);
            if (at != std::string::npos) {
                if (!markerFound) {
                    // A marker on the very first line may have the SQL in front of it: "SELECT 1
                    // --%Warning=" gives "SELECT 1 ".
                    if (sqlMode) result = sql.empty() ? line.substr(0, at) : sql;
                    else result = text::Trim(line.substr(at + marker.size()));
                }
                markerFound = true;
            } else if (sqlMode && !markerFound) {
                // Blank lines at the start vanish, because sql is still empty after them: "",
                // "SELECT 1", "FROM T" become "SELECT 1\r\nFROM T".
                if (sql.empty()) sql = line;
                else sql += "\r\n" + line;
            }
        }
        // Covers SQL that stood on the marker line, and a file without a count line.
        if (sqlMode && g.LocalQueryHeader.SQLText.empty()) g.LocalQueryHeader.SQLText = result;
    }
    // A marker with nothing before it (no SQL) or after it (no server) is as unreadable as no
    // marker: the caller logs the error text, and an empty one would tell nobody anything.
    if (!markerFound || (result.empty() && errorText.empty())) {
        int message = sqlMode ? 41073 : 41072;
        // A file that could not be read also lands here, having shown no marker, and its system
        // error text gives way to one of these messages.
        if (!FileExists(path)) message = 41075;
        errorText = InsertStrings({path}, LoadResString(message));
    }
    return !result.empty() && errorText.empty();
}

bool LoadLocalQuery(Globals& g, std::string& server, const std::string& favoriteKey, std::string& errorText,
                    std::string& path, bool& isLocal, bool prompt) {
    if (path.empty()) path = GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, favoriteKey), "LocalQuery");
    if (path.empty() || text::UCase(path).find(".QRY") == std::string::npos) return false;
    // Set before the file is looked for, so a false result with isLocal true means a local query
    // that could not be used.
    isLocal = true;
    if (!FileExists(path)) {
        // Only a person can say where the file went: an unattended start (run list, separate
        // process, schedule) fails the report with the message instead of asking nobody.
        if (prompt && !IsUnattendedStart(g)) {
            if (MsgBox(InsertStrings({path}, LoadResString(41075)), vbYesNo | vbQuestion | g.MsgBoxRtlFlags,
                       g.AppTitle) != vbYes)
                return false;
            std::string chosen = g.Tree != nullptr ? g.Tree->GetLocalQuery(true) : std::string();
            if (chosen.empty()) return false;
            std::string chosenServer, chosenError;
            bool chosenIsLocal = false;
            // The chosen path is not empty, so the empty key is not looked up, and with prompt
            // false the inner call cannot ask again.
            LoadLocalQuery(g, chosenServer, "", chosenError, chosen, chosenIsLocal, false);
            if (!chosenError.empty()) {
                ShowErrorMessage(g, chosenError);
                return false;
            }
            std::string noKey;
            int index = 0;
            bool noPrompt = false, ignoreStored = false;
            // The new path is stored only after its server was accepted; a refusal leaves the
            // favourite's old value in place.
            if (!bServerExists(g, noKey, index, chosenServer, chosen, noPrompt, ignoreStored)) return false;
            SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, favoriteKey), "LocalQuery", chosen);
            path = chosen;
        } else {
            std::string reportName;
            if (g.Tree != nullptr)
                if (auto node = g.Tree->FindNode(favoriteKey)) reportName = node->Text;
            errorText = InsertStrings({path, reportName}, LoadResString(41076));
            std::string shown = errorText;
            ShowErrorMessage(g, shown);
            return false;
        }
    }
    bool isStatic = false;
    return ReadLocalQueryFile(g, server, path, errorText, 0, isStatic);
}

std::int32_t InitializeLocalStaticQuery(Globals& g, const vyk::com::Object& product) {
    const LocalQueryHeaderRecord& h = g.LocalQueryHeader;
    // ByRef needs variables the product may write to; these copies keep g.LocalQueryHeader as it
    // was read. The header must have been filled by ReadLocalQueryFile in a mode other than 0.
    std::string collection = h.CollectionName, package = h.PackageName, token = h.ConsistencyToken,
                section = h.SectionNumber;
    return ::CLng(product.Call("InitializeStaticQuery", vyk::com::ByRef(collection), vyk::com::ByRef(package),
                               vyk::com::ByRef(token), vyk::com::ByRef(section)));
}

void GetLocalQueryVarNames(const Globals& g, std::vector<std::string>& names) {
    names.clear();
    // A variable without a name still gives an empty entry, so positions match the header's
    // indexes.
    for (const auto& v : g.LocalQueryHeader.Vars) names.push_back(v.Name);
}

} // namespace vykbv
