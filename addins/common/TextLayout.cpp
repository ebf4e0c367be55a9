// Layouts and inserts of the add-ins' resource texts (see TextLayout.h).
#include "addins/common/TextLayout.h"

#include <cstdlib>

namespace addins {
namespace {

// Splits a resource string into a caption and four numbers, and replaces numbered markers by
// texts. ParseItemLayout calls LayoutNumber with one shared position that moves past a comma each
// time, so the order of the calls decides which field gets which number. At the end of the text,
// or for a part that does not start with a number, LayoutNumber gives 0.
short LayoutNumber(const std::string& text, size_t& pos) {
    if (pos >= text.size()) return 0;
    const size_t comma = text.find(',', pos);
    const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? text.size() : comma + 1;
    return static_cast<short>(std::atoi(part.c_str()));
}

} // namespace

ItemLayout ParseItemLayout(const std::string& text) {
    ItemLayout layout;
    const size_t feed = text.find('\n');
    layout.caption = text.substr(0, feed);
    if (feed == std::string::npos) return layout;
    size_t pos = feed + 1;
    layout.left = LayoutNumber(text, pos);
    layout.top = LayoutNumber(text, pos);
    layout.width = LayoutNumber(text, pos);
    layout.height = LayoutNumber(text, pos);
    return layout;
}

std::string FillInserts(const std::string& format, const std::vector<std::string>& inserts) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            // Only one digit counts: "%12" gives the first insert followed by "2". Inserted text
            // is not searched for further markers.
            const size_t n = static_cast<size_t>(format[i + 1] - '1');
            out += n < inserts.size() ? inserts[n] : std::string("?");
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace addins
