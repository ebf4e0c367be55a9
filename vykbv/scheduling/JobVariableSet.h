// A scheduled job of VykBv as the system scheduler keeps it: its command line, which names the
// favourite report and the registry subkey with the job's own variable values, and that subkey.
#pragma once

#include <string>
#include <vector>

namespace vykbv {

struct Globals;

// One variable value of a job, in the order of the report's variables.
struct JobVariableValue {
    std::string name;
    std::string value;
    std::string calculatedDateRule; // empty unless the value is the calculated-date marker
    std::string reportKey;          // the favourite the variable belongs to (a stack member's)
};

// `"<program>" "SCH/n <key>/v <set>"`: the program path as started, and the switches quoted as
// one argument so that the scheduler hands them to the program whole. False (line untouched)
// when the key or the set name is not of its form.
bool BuildJobCommandLine(const Globals& g, std::string& sCommandLine, const std::string& sKey,
                         const std::string& sSetName);

// The report key (between "SCH/n " and the next "/v") and the set name (after "/v ", trimmed, up
// to the next "/", a quote or the end) of a job's command line. False, both left
// empty, when a marker is missing or either part is not of its form, so that no outside line
// can name another registry key.
bool GetKeyfromString(const std::string& line, std::string& key, std::string& setName);

// True when the job's switches (from "SCH/n " on) carry "/m", the mark of a job whose days are
// weekdays of dates; the program's own path may hold "/m" too.
bool HasWeekdayMark(const std::string& line);

// A favourite key ("*??" and no slash, backslash or quote) and a set name ("S" and digits).
bool IsFavouriteKeyForm(const std::string& key);
bool IsSetNameForm(const std::string& setName);

// Writes the job's set below the favourite: an empty sSetName takes the lowest free "S<n>". With
// values, the set's earlier values are removed first and the given ones written, so a set
// rewritten with fewer values keeps none of the old ones. False when a write fails.
bool SaveJobVariableSet(Globals& g, const std::string& sKey, std::string& sSetName,
                        const std::vector<JobVariableValue>* values);

// Removes the set; false when the names are not of their forms or the key cannot be removed.
bool DeleteJobVariableSet(Globals& g, const std::string& sKey, const std::string& sSetName);

} // namespace vykbv
