// The well-formedness check of package parts. See xml_check.h.
#include "platform/office/xml_check.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vyk::office {
namespace {

// Decides whether a text is well-formed enough to serve as a package part, in one pass from left
// to right without building a tree. Run looks at the markup at the current position and hands it
// to the method for that kind, which moves the position past what it accepts or returns false; the
// first false ends the whole check. Start tags push onto a stack of open elements and end tags pop
// it, so that stack gives both the nesting and the namespace prefixes in scope. Success needs a
// root element and an empty stack at the end.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
// Bytes from 0x80 up pass through IsNameStart, so names in multi-byte UTF-8 are accepted without
// being decoded. The colon is left out because Name handles it separately.
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Good for one Run: the position and the stack are not reset.
class Checker {
public:
    explicit Checker(std::string_view xml) : x_(xml) {}

    bool Run() {
        if (x_.find('\0') != std::string_view::npos) return false;
        // Skipped here because the byte order mark is not white space and would be refused as text
        // outside the root.
        if (x_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        bool rootSeen = false;
        while (at_ < x_.size()) {
            if (x_[at_] != '<') {
                if (open_.empty()) {
                    // Outside the root only white space.
                    if (!IsSpace(x_[at_])) return false;
                    ++at_;
                    continue;
                }
                if (!Text()) return false;
                continue;
            }
            // The order of these tests matters: comments and CDATA sections also begin with the
            // characters of the general declaration case, so they must be tried before it.
            if (Starts("<?")) {
                if (!Skip("<?", "?>")) return false;
            } else if (Starts("<!--")) {
                if (!Comment()) return false;
            } else if (Starts("<![CDATA[")) {
                if (open_.empty() || !Skip("<![CDATA[", "]]>")) return false;
            } else if (Starts("<!")) {
                return false; // a document type declaration, which no package part holds
            } else if (Starts("</")) {
                if (!EndTag()) return false;
            } else {
                // An empty stack after a root was seen means a second root element.
                if (open_.empty() && rootSeen) return false;
                rootSeen = true;
                if (!StartTag()) return false;
            }
        }
        return rootSeen && open_.empty();
    }

private:
    struct Element {
        std::string name;
        std::vector<std::string> prefixes; // declared on this element
    };

    bool Starts(std::string_view s) const { return x_.substr(at_, s.size()) == s; }
    // The search begins after the opening mark, so the two cannot share characters: in <?> the
    // question mark does not also count as part of the close.
    bool Skip(std::string_view open, std::string_view close) {
        const std::size_t end = x_.find(close, at_ + open.size());
        if (end == std::string_view::npos) return false;
        at_ = end + close.size();
        return true;
    }
    // The first double hyphen must belong to the closing mark, so a comment holding one inside is
    // refused.
    bool Comment() {
        const std::size_t end = x_.find("--", at_ + 4);
        if (end == std::string_view::npos || x_.substr(end, 3) != "-->") return false;
        at_ = end + 3;
        return true;
    }
    bool Name(std::string& name) {
        const std::size_t start = at_;
        if (at_ >= x_.size() || !IsNameStart(static_cast<unsigned char>(x_[at_]))) return false;
        while (at_ < x_.size() && (IsNameChar(static_cast<unsigned char>(x_[at_])) || x_[at_] == ':')) ++at_;
        name.assign(x_.substr(start, at_ - start));
        // A qualified name has at most one colon, with a name on either side.
        const std::size_t colon = name.find(':');
        return colon == std::string::npos ||
               (colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string::npos &&
                IsNameStart(static_cast<unsigned char>(name[colon + 1])));
    }
    void Spaces() {
        while (at_ < x_.size() && IsSpace(x_[at_])) ++at_;
    }
    // An entity reference at at_ ('&'): the five predefined ones or a character of Unicode.
    bool Reference() {
        const std::size_t semi = x_.find(';', at_);
        // The limit stops a stray ampersand from pairing with a distant semicolon. The longest
        // accepted forms, such as &#x10FFFF; have the semicolon 9 characters on.
        if (semi == std::string_view::npos || semi - at_ > 12) return false;
        const std::string_view ref = x_.substr(at_ + 1, semi - at_ - 1);
        at_ = semi + 1;
        if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos") return true;
        if (ref.size() < 2 || ref[0] != '#') return false;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        // Six hex or seven decimal digits are enough for 0x10FFFF (1114111) and keep the sum below
        // from overflowing.
        if (digits.empty() || digits.size() > (hex ? 6u : 7u)) return false;
        unsigned long value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        }
        // Surrogate values are not characters by themselves, so &#xD800; fails.
        return value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    }
    bool Text() {
        while (at_ < x_.size() && x_[at_] != '<') {
            if (x_[at_] == '&') {
                if (!Reference()) return false;
            } else {
                ++at_;
            }
        }
        return true;
    }
    bool Declared(const std::string& prefix) const {
        if (prefix == "xml" || prefix == "xmlns") return true;
        for (const Element& e : open_)
            if (std::find(e.prefixes.begin(), e.prefixes.end(), prefix) != e.prefixes.end()) return true;
        return false;
    }
    static std::string PrefixOf(const std::string& name) {
        const std::size_t colon = name.find(':');
        return colon == std::string::npos ? std::string() : name.substr(0, colon);
    }
    bool StartTag() {
        ++at_;
        Element element;
        if (!Name(element.name)) return false;
        std::vector<std::string> attributes;
        for (;;) {
            const std::size_t before = at_;
            Spaces();
            if (at_ >= x_.size()) return false;
            if (x_[at_] == '>' || Starts("/>")) break;
            // Refuses a="1"b="2", where no space was passed after the closing quote.
            if (at_ == before) return false; // attributes are set apart by white space
            std::string attribute;
            if (!Name(attribute)) return false;
            Spaces();
            if (at_ >= x_.size() || x_[at_] != '=') return false;
            ++at_;
            Spaces();
            if (at_ >= x_.size() || (x_[at_] != '"' && x_[at_] != '\'')) return false;
            const char quote = x_[at_++];
            while (at_ < x_.size() && x_[at_] != quote) {
                if (x_[at_] == '<') return false;
                if (x_[at_] == '&') {
                    if (!Reference()) return false;
                } else {
                    ++at_;
                }
            }
            if (at_ >= x_.size()) return false;
            ++at_;
            // Names are compared as written, prefix included.
            if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end()) return false;
            attributes.push_back(attribute);
            if (attribute.rfind("xmlns:", 0) == 0) element.prefixes.push_back(attribute.substr(6));
        }
        const bool empty = Starts("/>");
        at_ += empty ? 2 : 1;
        // Pushed before the prefixes are checked, since an element may use a prefix it declares
        // itself, as in <a:b xmlns:a="u"/>. A self-closing element is popped again below.
        open_.push_back(std::move(element));
        bool declared = Declared(PrefixOf(open_.back().name)) || PrefixOf(open_.back().name).empty();
        for (const std::string& a : attributes) declared = declared && (PrefixOf(a).empty() || Declared(PrefixOf(a)));
        if (!declared) return false;
        if (empty) open_.pop_back();
        return true;
    }
    bool EndTag() {
        at_ += 2;
        std::string name;
        if (!Name(name)) return false;
        Spaces();
        if (at_ >= x_.size() || x_[at_] != '>') return false;
        ++at_;
        // Only the innermost element may close: in <a><b></a> the top is b, so the check fails.
        // Popping also ends the scope of its prefixes.
        if (open_.empty() || open_.back().name != name) return false;
        open_.pop_back();
        return true;
    }

    // A view, not a copy: the caller's text must outlive the checker.
    std::string_view x_;
    std::size_t at_ = 0;
    std::vector<Element> open_;
};

} // namespace

bool IsWellFormedXml(std::string_view xml) { return Checker(xml).Run(); }

} // namespace vyk::office
