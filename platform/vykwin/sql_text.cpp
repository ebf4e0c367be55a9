// Scanning the query product's SQL texts for variables, markers and verbs (see sql_text.h).
#include "platform/vykwin/sql_text.h"

#include <algorithm>
#include <cctype>

namespace vyk::vykwin {
namespace {

// Splits an SQL text into literals, comments, quoted identifiers, variables, host markers and
// plain text, and answers questions about the text from those parts. Scan hands the parts to a
// visitor in text order, so its callers agree on what is code and what is quoted or commented out.
// SplitLiteral then finds the variables inside a quoted literal. BindSubstitutions needs two
// passes: the first fixes the list of variables, the second writes the new text with numbers taken
// from that list.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Calls the visitor for each part of the text: kind 'q' a quoted literal (with its quotes),
// 'c' a comment, 'i' a quoted identifier, 't' plain text, 'v' a variable name, 'h' a host marker
// (its name, "" for "?"), 'a' an escaped ampersand.
template <typename Visitor>
void Scan(const std::string& s, Visitor&& visit) {
    size_t i = 0;
    const size_t n = s.size();
    // Start of the text not yet handed out. A branch that recognises a part flushes up to i, then
    // moves i and plain past it together; only the last branch advances i alone.
    size_t plain = 0;
    auto flush = [&](size_t end) {
        if (end > plain) visit('t', s.substr(plain, end - plain));
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            flush(i);
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // Takes in the closing quote; without one, j is already n and the part runs to the end
            // of the text.
            j = std::min(j + 1, n);
            visit(c == '\'' ? 'q' : 'i', s.substr(i, j - i));
            i = plain = j;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            flush(i);
            size_t j = s.find('\n', i);
            j = j == std::string::npos ? n : j;
            visit('c', s.substr(i, j - i));
            i = plain = j;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            flush(i);
            size_t j = s.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            visit('c', s.substr(i, j - i));
            i = plain = j;
        } else if (c == '&' && i + 1 < n && s[i + 1] == '&') {
            // Tested before the variable branch: &&CITY gives an ampersand and the plain text
            // CITY, not a variable.
            flush(i);
            visit('a', "&");
            i = plain = i + 2;
        } else if (c == '&' && i + 1 < n && IsNameStart(static_cast<unsigned char>(s[i + 1]))) {
            flush(i);
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(s[j]))) ++j;
            visit('v', UpperAscii(s.substr(i + 1, j - i - 1)));
            i = plain = j;
        } else if (c == '?' && !(i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            flush(i);
            visit('h', "");
            i = plain = i + 1;
        } else if (c == ':' && i + 1 < n && IsNameStart(static_cast<unsigned char>(s[i + 1])) &&
                   (i == 0 || !IsNameChar(static_cast<unsigned char>(s[i - 1])))) {
            // A colon directly after a name character is no marker, so a:b stays plain text.
            flush(i);
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(s[j]))) ++j;
            visit('h', UpperAscii(s.substr(i + 1, j - i - 1)));
            i = plain = j;
        } else {
            ++i;
        }
    }
    flush(n);
}

// Splits a quoted literal's body at its variables: even entries are text, odd entries names.
std::vector<std::string> SplitLiteral(const std::string& body) {
    // Each variable adds its name and a new empty text, so the even and odd places hold even for
    // neighbours: &A&B gives "", A, "", B, "".
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < body.size();) {
        if (body[i] == '&' && i + 1 < body.size() && body[i + 1] == '&') {
            parts.back() += '&';
            i += 2;
        } else if (body[i] == '&' && i + 1 < body.size() &&
                   IsNameStart(static_cast<unsigned char>(body[i + 1]))) {
            size_t j = i + 1;
            while (j < body.size() && IsNameChar(static_cast<unsigned char>(body[j]))) ++j;
            parts.push_back(UpperAscii(body.substr(i + 1, j - i - 1)));
            parts.emplace_back();
            i = j;
        } else {
            parts.back() += body[i++];
        }
    }
    return parts;
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

} // namespace

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string NormalUserId(const std::string& id) {
    const size_t first = id.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return UpperAscii(id.substr(first, id.find_last_not_of(" \t") - first + 1));
}

std::vector<std::string> SubstitutionVariables(const std::string& sql) {
    std::vector<std::string> names;
    Scan(sql, [&](char kind, const std::string& part) {
        if (kind == 'v') AddOnce(names, part);
        if (kind == 'q') {
            const auto pieces = SplitLiteral(part.substr(1, part.size() >= 2 ? part.size() - 2 : 0));
            for (size_t k = 1; k < pieces.size(); k += 2) AddOnce(names, pieces[k]);
        }
    });
    return names;
}

std::vector<std::string> HostVariableMarkers(const std::string& sql) {
    std::vector<std::string> markers;
    Scan(sql, [&](char kind, const std::string& part) {
        // Repeats are kept: a :name used twice gives two entries, as BindSubstitutions numbers
        // each place separately.
        if (kind == 'h') markers.push_back(part);
    });
    return markers;
}

BoundSql BindSubstitutions(const std::string& sql) {
    BoundSql out;
    // The whole list is needed before any marker is written, because host markers are numbered
    // after the last variable, even one that stands later in the text.
    out.parameters = SubstitutionVariables(sql);
    auto number = [&](const std::string& name) {
        const auto it = std::find(out.parameters.begin(), out.parameters.end(), name);
        // Positions count from 0 but markers from 1: in the list CITY, STATUS the name STATUS
        // becomes ?2.
        std::string marker(1, '?');
        marker += std::to_string(it - out.parameters.begin() + 1);
        return marker;
    };
    Scan(sql, [&](char kind, const std::string& part) {
        switch (kind) {
        case 'v':
            out.sql += number(part);
            AddOnce(out.bareParameters, part);
            break;
        case 'a': out.sql += '&'; break;
        case 'h':
            out.hostMarkers.push_back(part);
            out.sql += '?';
            // The marker was added just above, so with one variable the first host marker becomes
            // ?2, the next ?3.
            out.sql += std::to_string(out.parameters.size() + out.hostMarkers.size());
            break;
        case 'q': {
            const std::string body = part.size() >= 2 && part.back() == '\'' ? part.substr(1, part.size() - 2)
                                                                             : part.substr(1);
            const auto pieces = SplitLiteral(body);
            if (pieces.size() == 1) {
                out.sql += part;
                break;
            }
            std::string expr;
            for (size_t k = 0; k < pieces.size(); ++k) {
                std::string term;
                if (k % 2 == 1) {
                    term = number(pieces[k]);
                } else if (!pieces[k].empty()) {
                    // The body was never unescaped, so its doubled quotes are still doubled and
                    // the piece can be quoted again as it is.
                    term = "'" + pieces[k] + "'";
                }
                // Empty text around variables is left out, so '&A&B' alone becomes (?1 || ?2).
                if (term.empty()) continue;
                expr += (expr.empty() ? "" : " || ") + term;
            }
            // A lone variable in quotes stays a plain parameter; pieces are joined as text.
            out.sql += pieces.size() == 3 && pieces[0].empty() && pieces[2].empty() ? expr : "(" + expr + ")";
            break;
        }
        // Plain text, comments and quoted identifiers pass unchanged, so &NAME in a comment or in
        // double quotes is not bound.
        default: out.sql += part; break;
        }
    });
    return out;
}

std::string BareSubstitutionValue(const std::string& value) {
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return value;
    std::string inner;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] != '\'') {
            inner += value[i];
            continue;
        }
        // A lone quote ends the literal early: the value is no single literal then.
        if (i + 2 >= value.size() || value[i + 1] != '\'') return value;
        // The pair yields one quote and the extra step skips its second half: 'O''Brien' gives
        // O'Brien, while 'a'b' comes back whole, quotes included.
        inner += '\'';
        ++i;
    }
    return inner;
}

std::string StatementVerb(const std::string& sql) {
    std::string verb;
    bool done = false;
    Scan(sql, [&](char kind, const std::string& part) {
        if (done || kind == 'c') return;
        // A statement that opens with a literal, variable or marker has no verb; the result stays
        // empty.
        if (kind != 't') { done = true; return; }
        size_t i = 0;
        while (i < part.size() && (std::isspace(static_cast<unsigned char>(part[i])) || part[i] == '(')) ++i;
        // Only blanks or opening brackets, as before a comment: the verb may still follow in a
        // later part.
        if (i == part.size()) return;
        size_t j = i;
        while (j < part.size() && IsNameChar(static_cast<unsigned char>(part[j]))) ++j;
        verb = UpperAscii(part.substr(i, j - i));
        done = true;
    });
    return verb;
}

bool LikeMatch(const std::string& pattern, const std::string& text, bool foldCase) {
    if (pattern.empty()) return true;
    auto fold = [&](char c) { return foldCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    // Iterative matcher with backtracking to the last '%'.
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || fold(pattern[p]) == fold(text[t]))) {
            ++p; ++t;
        } else if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            // On a mismatch the last % takes in one more character and matching resumes behind it.
            // For %AB against AAB the first try fails at the second A, mark moves to 1, and AB
            // then matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

} // namespace vyk::vykwin
