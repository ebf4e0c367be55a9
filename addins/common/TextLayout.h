// What both add-ins do with their resource texts: a control's layout kept in its string
// ("caption\nleft,top,width,height"), and the insert rules of "%1" to "%9".
#pragma once

#include <string>
#include <vector>

namespace addins {

struct ItemLayout {
    std::string caption; // the text before the first line feed, or the whole string
    short left = 0, top = 0, width = 0, height = 0; // missing numbers are 0
};
ItemLayout ParseItemLayout(const std::string& text);

// "%1" to "%9" take the inserts; one beyond them gives "?".
std::string FillInserts(const std::string& format, const std::vector<std::string>& inserts);

} // namespace addins
