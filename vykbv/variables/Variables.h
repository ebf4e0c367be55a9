// The report variables' stored records and the services around them: a server's position in the
// server list, the value-list pieces of a variable record, and reading a report's records merged
// with the remembered values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vykbv/core/Globals.h"

namespace vykbv {

// The position (from 0) of the first ServerList entry whose name equals the name exactly, letter
// case included; false, with the index unchanged, when there is none.
bool GetServerIndex(const Globals& g, const std::string& serverName, std::int16_t& index);

// The stored markers of a variable value, always in these English words.
inline constexpr const char* kCalculatedDateMarker = "<Calculated Date>";
inline constexpr const char* kListValueMarker = "<List Value>";

// A list's pieces are cut at this many characters.
inline constexpr std::size_t kVarListPieceLength = 200;

// One variable of the run being prepared: its name as the product lists it and its value.
struct PromptedVariable {
    std::string Name;
    std::string Value;
};

// One entry read by GetVariablesForThisReport: 0 the name, 1 the value, 2 "True"/"False" hidden.
using VariableEntry = std::array<std::string, 3>;

// Splits a stored "name LF LF value" text: the name is the text before the first LF, the value
// everything after the character that follows it. A text without LF is all name.
void SplitVarNameText(const std::string& text, std::string& name, std::string& value);
// The stored form of a grid cell: the displayed markers (strings 41064/41096) become the English
// markers, any other text stays.
std::string StoredVariableValue(const std::string& shown);
// The displayed form of a stored value: the English markers become strings 41064/41096.
std::string ShownVariableValue(const std::string& stored);

// Writes list n of the report key in pieces "<i>VarL<n>" of at most 200 characters (a shorter text
// whole as "0VarL<n>", an empty one as one blank). Deletes no piece: call DeleteVarListValues first.
void SaveVarListValues(Globals& g, std::int16_t n, const std::string& key, const std::string& list);
// The pieces of list n joined, read up to the first missing one; empty when there is none.
std::string ReadVarListValues(Globals& g, const std::string& key, std::int16_t n);
// Removes the pieces of list n up to the first one that does not exist.
void DeleteVarListValues(Globals& g, std::int16_t n, const std::string& key);

// The number of the first record under `path` (a report's key path, or one of its job variable
// sets) that holds the variable `name`, compared exactly; 0 when no record does. Rules and lists
// are numbered as the records are, which need not be the order in which the query lists them.
std::int16_t FindVariableRecord(Globals& g, const std::string& path, const std::string& name);

// Reads the report's records (from the job variable set `jobSetName` in a scheduled run) and
// appends them to `records`, a record with an empty value taking the first remembered value of
// the same name in any letter case. A report without records takes the remembered values whose
// names equal a name of `variableList` exactly, shown, markers left out.
void GetVariablesForThisReport(Globals& g, const std::string& key, std::vector<VariableEntry>& records,
                               const std::vector<PromptedVariable>& variableList, const std::string& jobSetName);

} // namespace vykbv
