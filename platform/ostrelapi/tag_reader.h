// Reading the metadata catalogue's tag files into entries of statements and attributes.
//
// Stands in for the parser of the catalogue's importers. A statement line is ":" KEYWORD "."
// followed by attributes NAME(value); a line starting with a blank continues the statement
// above it with more attributes; an entry is the statements up to and including ":COMMIT."
// with its CHKPID. Values keep their escapes (tag_syntax.h) until asked for, so a nested
// attribute list (SOURCEKEY(SERVER(x))) can be read in turn. Stateless; safe across threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyk::ostrel {

struct TagAttribute {
    std::string name;
    std::string raw; // the text between the parentheses, escapes kept
    // The value unescaped; nothing for an escape the language does not define.
    std::optional<std::string> Value() const;
};

struct TagStatement {
    int line = 0;
    std::string keyword; // ACTION, OBJECT, PROPERTY, INSTANCE, RELTYPE, COMMIT
    std::vector<TagAttribute> attributes;
    const TagAttribute* Find(std::string_view name) const;
};

struct TagEntry {
    std::vector<TagStatement> statements; // the COMMIT statement last
    long chkpid = 0;
};

struct TagDocument {
    std::vector<TagEntry> entries;
    std::string error; // empty when the text parsed
    int errorLine = 0;
};

// "A(x) B(y(z))" into its attributes; false on a name without its parenthesised value or an
// unbalanced parenthesis.
bool ParseAttributes(std::string_view text, std::vector<TagAttribute>& out);
// A whole tag text (line ends LF or CR LF).
TagDocument ParseTagText(std::string_view text);
// The file's text parsed; an error "cannot read" when it cannot be read.
TagDocument ReadTagFile(const std::filesystem::path& file);

} // namespace vyk::ostrel
