// Whether a part of a package is well-formed XML, checked before the document reader (liborcus)
// sees it: the reader scans a part's bytes for the end of a quoted value or a name without
// looking for the end of the part, so a part that breaks off inside one makes it read past it.
// Pure function of the bytes; safe across threads.
#pragma once

#include <string_view>

namespace vyk::office {

// True for one root element, closed, with only comments, processing instructions and white space
// around it; every tag closed with its attributes quoted and named once each; start and end tags
// matched; each namespace prefix declared where it is used; character and the five predefined
// entity references only; comments, processing instructions and CDATA sections closed; no
// document type declaration and no NUL byte. A byte order mark may come first.
bool IsWellFormedXml(std::string_view xml);

} // namespace vyk::office
