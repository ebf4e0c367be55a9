// Reading the query product's SQL texts: substitution variables, host variable markers and verbs.
//
// Part of the query product stand-in; pure functions, no state, safe on any thread.
// A substitution variable ("&NAME") never pastes its value into the SQL text: the text is
// rewritten so that every variable becomes a bound parameter ("?NNN"), also where the variable
// stands inside a quoted literal ('%&NAME%' becomes ('%' || ?1 || '%')). A variable used where
// SQL expects a name (a table or column) therefore fails at prepare time instead of being spliced.
#pragma once

#include <string>
#include <vector>

namespace vyk::vykwin {

// The substitution variables of a text in order of first appearance, upper-cased, without "&".
// "&&" is an escaped ampersand and names nothing.
std::vector<std::string> SubstitutionVariables(const std::string& sql);

// A text rewritten for binding. `parameters[i]` is the variable bound to "?<i+1>"; host
// variable markers ("?" and ":name") come after them and are numbered in `hostMarkers` order.
struct BoundSql {
    std::string sql;
    std::vector<std::string> parameters;
    std::vector<std::string> hostMarkers;  // ":NAME" markers upper-cased; "?" markers as ""
    // Variables that stand somewhere outside a quoted literal, where the product's substitution
    // makes a value written as a quoted literal ('2024-03-01') a string of its content.
    std::vector<std::string> bareParameters;
};
BoundSql BindSubstitutions(const std::string& sql);

// The value a bare variable binds: the content of a whole quoted SQL literal (its doubled quotes
// made single), any other value as it is. Still a bound value, never SQL text.
std::string BareSubstitutionValue(const std::string& value);

// The host variable markers of a text in order: names of ":name" markers (upper-cased), "" for "?".
std::vector<std::string> HostVariableMarkers(const std::string& sql);

// The first word of the statement after blanks and comments, upper-cased ("" for an empty text).
std::string StatementVerb(const std::string& sql);

// Upper-cases ASCII letters only; names and patterns are compared this way.
std::string UpperAscii(std::string text);

// A user id as a server stores, looks up and checks it: without the blanks (spaces, tabs) at its
// ends, ASCII letters upper-cased, so "anna", "ANNA " and " Anna" are one user.
std::string NormalUserId(const std::string& id);

// SQL LIKE matching of `text` against `pattern` ('%' any run, '_' one character), ASCII case-insensitive
// when `foldCase`. An empty pattern matches everything.
bool LikeMatch(const std::string& pattern, const std::string& text, bool foldCase);

} // namespace vyk::vykwin
