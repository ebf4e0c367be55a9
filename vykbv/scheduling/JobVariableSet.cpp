// Scheduled jobs' command lines and variable sets (see JobVariableSet.h).
#include "vykbv/scheduling/JobVariableSet.h"

#include <cctype>

#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbv {
namespace {

// The length runs from the first to the last character that is not blank: "  ab " gives b = 2,
// last = 3 and length 2. A line of blanks alone would have no such positions, hence the early
// return.
std::string TrimBlanks(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string SetPath(const Globals& g, const std::string& key, const std::string& set) {
    return FavoriteKeyPath(g, key) + "\\" + set;
}

// The value names a rewrite removes: the values of every record.
bool IsRecordValue(const std::string& name) {
    // A digit has to follow the prefix, so "VarName1" counts and "VarName" or "VarNames" does not.
    // The set's own "Description" never matches and survives a rewrite.
    for (const char* prefix : {"VarName", "VarX", "VarK", "VarHide"}) {
        const std::string p = prefix;
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
            std::isdigit(static_cast<unsigned char>(name[p.size()])))
            return true;
    }
    return false;
}

} // namespace

bool IsFavouriteKeyForm(const std::string& key) {
    return key.size() > 3 && key.compare(0, 3, "*??") == 0 && key.find_first_of("/\\\"") == std::string::npos;
}

// "S1" and "S10" pass; "S", "S0" and "S01" do not, so each number has one spelling.
bool IsSetNameForm(const std::string& setName) {
    if (setName.size() < 2 || setName[0] != 'S' || setName[1] == '0') return false;
    for (size_t i = 1; i < setName.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(setName[i]))) return false;
    return true;
}

bool BuildJobCommandLine(const Globals& g, std::string& sCommandLine, const std::string& sKey,
                         const std::string& sSetName) {
    // Tested before sCommandLine is assigned, which is what leaves the caller's line untouched on
    // false.
    if (!IsFavouriteKeyForm(sKey) || !IsSetNameForm(sSetName) || g.AppEXEName.empty()) return false;
    std::string program = g.AppPath;
    if (!program.empty() && program.back() != '/') program += '/';
    sCommandLine = "\"" + program + g.AppEXEName + "\" \"SCH/n " + sKey + "/v " + sSetName + "\"";
    return true;
}

bool HasWeekdayMark(const std::string& line) {
    const size_t sch = line.find("SCH/n ");
    return sch != std::string::npos && line.find("/m", sch) != std::string::npos;
}

bool GetKeyfromString(const std::string& line, std::string& key, std::string& setName) {
    key.clear();
    setName.clear();
    // The program's own path may hold "/v" (and on this system "/n "), so the markers are looked
    // for in the switches only.
    const size_t sch = line.find("SCH/n ");
    if (sch == std::string::npos) return false;
    const size_t n = sch + 3;
    const size_t v = line.find("/v", n + 3);
    if (v == std::string::npos) return false;
    std::string k = TrimBlanks(line.substr(n + 3, v - n - 3));
    std::string rest = line.substr(v + 2);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::string s = TrimBlanks(rest.substr(0, rest.find_first_of("/\"")));
    // Both parts are checked as locals first; key and setName stay cleared unless both pass.
    if (!IsFavouriteKeyForm(k) || !IsSetNameForm(s)) return false;
    key = k;
    setName = s;
    return true;
}

bool SaveJobVariableSet(Globals& g, const std::string& sKey, std::string& sSetName,
                        const std::vector<JobVariableValue>* values) {
    if (!IsFavouriteKeyForm(sKey)) return false;
    if (sSetName.empty()) {
        // A number is free when its set has no Description: with S1 and S3 taken, the result is
        // S2.
        for (int n = 1;; ++n) {
            const std::string candidate = "S" + std::to_string(n);
            if (GetRegValue(g, HKEY_CURRENT_USER, SetPath(g, sKey, candidate), "Description").empty()) {
                sSetName = candidate;
                break;
            }
        }
    }
    if (!IsSetNameForm(sSetName)) return false;
    const std::string path = SetPath(g, sKey, sSetName);
    // Written even for a job without values, because this text is what marks the number as taken
    // in the search above.
    if (!SaveRegValueText(g, HKEY_CURRENT_USER, path, "Description", "Sched Jb")) return false;
    // A null pointer keeps the values the set already has, while an empty vector goes on and
    // removes them.
    if (!values) return true;
    std::vector<std::string> names;
    // The names are collected before the first deletion, so the enumeration does not run over a
    // key that is changing.
    if (OpenRegKey(g, HKEY_CURRENT_USER, path)) EnumRegValueNames(g, names);
    for (const std::string& name : names)
        if (IsRecordValue(name) && !DeleteRegValue(g, HKEY_CURRENT_USER, path, name)) return false;
    for (size_t i = 0; i < values->size(); ++i) {
        const JobVariableValue& r = (*values)[i];
        // Records count from 1, and one number ties together the VarName, VarX and VarK values of
        // a variable.
        const std::string n = std::to_string(i + 1);
        if (!SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarName" + n, r.name + "\n\n" + r.value)) return false;
        if (!r.calculatedDateRule.empty() &&
            !SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarX" + n, r.calculatedDateRule))
            return false;
        // VarK is stored only for a variable of another favourite than the job's own.
        if (!r.reportKey.empty() && r.reportKey != sKey &&
            !SaveRegValueText(g, HKEY_CURRENT_USER, path, "VarK" + n, r.reportKey))
            return false;
    }
    return true;
}

bool DeleteJobVariableSet(Globals& g, const std::string& sKey, const std::string& sSetName) {
    // Without the form check an empty or foreign name could make the path point at something other
    // than a set of this favourite.
    if (!IsFavouriteKeyForm(sKey) || !IsSetNameForm(sSetName)) return false;
    return DeleteRegKey(g, HKEY_CURRENT_USER, SetPath(g, sKey, sSetName));
}

} // namespace vykbv
