// UTF-8 character positions and case-insensitive comparison for the controls.
#include "platform/forms/text_util.h"

#include <algorithm>

namespace forms::text {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, so the two top bits tell them from the first
// byte of a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
} // namespace

int Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

// In "aéb", four bytes long, index 2 gives offset 3, because é takes two bytes. An index past the
// end gives the size.
size_t ByteOffset(const std::string& s, int index) {
    if (index <= 0) return 0;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            if (n == index) return i;
            ++n;
        }
    }
    return s.size();
}

// A negative start still uses up the count: start -1 with count 3 yields the first two characters.
std::string Mid(const std::string& s, int start, int count) {
    size_t b = ByteOffset(s, start);
    size_t e = ByteOffset(s, start + std::max(0, count));
    return s.substr(b, e - b);
}

// When one text is a prefix of the other, the shorter sorts first.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

} // namespace forms::text
