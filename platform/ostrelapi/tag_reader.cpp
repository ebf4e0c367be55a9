// The tag file parser (see tag_reader.h).
#include "platform/ostrelapi/tag_reader.h"

#include "platform/ostrelapi/tag_syntax.h"

#include <fstream>
#include <iterator>

namespace vyk::ostrel {
namespace {

// Spelled out as ASCII ranges, so a blank, a dot, a parenthesis or a byte above 127 ends an
// attribute name and makes a keyword invalid.
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

} // namespace

std::optional<std::string> TagAttribute::Value() const { return UnescapeTagValue(raw); }

// The first attribute of that name wins when a name is repeated. The pointer leads into the
// statement's own vector, so it is good only until attributes are added or the statement is moved
// or destroyed.
const TagAttribute* TagStatement::Find(std::string_view name) const {
    for (const auto& a : attributes)
        if (a.name == name) return &a;
    return nullptr;
}

// Appends to out and leaves there what it had read before a fault, so a caller must drop out on
// false. Blank text is a success that adds nothing, and a tab is a fault because only blanks are
// skipped.
bool ParseAttributes(std::string_view text, std::vector<TagAttribute>& out) {
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) return true;
        const std::size_t nameStart = i;
        while (i < text.size() && IsNameChar(text[i])) ++i;
        if (i == nameStart || i == text.size() || text[i] != '(') return false;
        TagAttribute attribute;
        attribute.name = std::string(text.substr(nameStart, i - nameStart));
        const std::size_t valueStart = ++i;
        int depth = 1;
        // Finds the matching parenthesis by depth. For "B(y(z))" the depth goes from 1 to 2 at the
        // inner "(", back to 1 at the first ")" and to 0 at the last, so raw becomes "y(z)", which
        // can be parsed again as a list.
        for (; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i; // the escaped byte never counts as a parenthesis
            } else if (text[i] == '(') {
                ++depth;
            } else if (text[i] == ')' && --depth == 0) {
                break;
            }
        }
        // A backslash as the last byte moves i one past the end of the text, so the test has to be
        // >= and not ==.
        if (i >= text.size()) return false;
        attribute.raw = std::string(text.substr(valueStart, i - valueStart));
        out.push_back(std::move(attribute));
        ++i;
    }
}

// Gathers statements in current until a COMMIT moves them into the document as one entry. A fault
// on any line discards the entries already gathered, so a caller gets the whole text or only an
// error with its line.
TagDocument ParseTagText(std::string_view text) {
    TagDocument doc;
    TagEntry current;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        doc.error = why;
        doc.errorLine = lineNo;
        doc.entries.clear();
        return doc;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Empty lines are skipped but counted, which keeps errorLine equal to the line an editor
        // shows.
        if (line.empty()) continue;
        if (line[0] == ' ') {
            // COMMIT empties current, so a continuation right after it is refused too; the CHKPID
            // therefore has to stand on the COMMIT line itself.
            if (current.statements.empty()) return fail("continuation without a statement");
            if (!ParseAttributes(line, current.statements.back().attributes)) return fail("bad attribute");
            continue;
        }
        if (line[0] != ':') return fail("a statement must start with ':'");
        // The first dot ends the keyword, so later dots inside values do no harm. A dot at index 1
        // means the keyword is empty, as in ":.NAME(x)".
        const std::size_t dot = line.find('.');
        if (dot == std::string_view::npos || dot == 1) return fail("a statement needs a keyword and '.'");
        TagStatement statement;
        statement.line = lineNo;
        statement.keyword = std::string(line.substr(1, dot - 1));
        for (char c : statement.keyword)
            if (!IsNameChar(c)) return fail("bad keyword");
        if (!ParseAttributes(line.substr(dot + 1), statement.attributes)) return fail("bad attribute");
        // Taken before the statement is moved away on the next line, after which its keyword can
        // no longer be relied on.
        const bool commit = statement.keyword == "COMMIT";
        current.statements.push_back(std::move(statement));
        if (commit) {
            const TagAttribute* id = current.statements.back().Find("CHKPID");
            // At most nine digits, so the largest number is 999999999; it fits even a 32-bit long
            // and std::stol cannot throw.
            if (!id || id->raw.empty() || id->raw.size() > 9 ||
                id->raw.find_first_not_of("0123456789") != std::string::npos)
                return fail("COMMIT without a CHKPID number");
            current.chkpid = std::stol(id->raw);
            doc.entries.push_back(std::move(current));
            current = TagEntry();
        }
    }
    if (!current.statements.empty()) {
        // Reports the line where the last open statement began, not the end of the text or its
        // last continuation.
        lineNo = current.statements.back().line;
        return fail("entry without COMMIT");
    }
    return doc;
}

TagDocument ReadTagFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // errorLine stays 0 here, since no line was reached.
        TagDocument doc;
        doc.error = "cannot read";
        return doc;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        TagDocument doc;
        doc.error = "cannot read";
        return doc;
    }
    return ParseTagText(text);
}

} // namespace vyk::ostrel
