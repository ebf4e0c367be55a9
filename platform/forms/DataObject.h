// The data of an OLE drag from outside the program, as a control's OLEDragOver and OLEDragDrop
// events receive it: here the desktop shell's list of dragged files.
//
// Stands in for Visual Basic's DataObject. State lives in the object; not thread-safe. Deliberate
// difference: only the file list format is held.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/Clipboard.h"
#include "platform/forms/errors.h"

inline constexpr int vbDropEffectNone = 0;
inline constexpr int vbDropEffectCopy = 1;
inline constexpr int vbDropEffectMove = 2;
inline constexpr int vbOLEDropNone = 0;
inline constexpr int vbOLEDropManual = 1;

namespace forms {

class DataObject {
public:
    DataObject() = default;
    explicit DataObject(std::vector<std::string> files) : files_(std::move(files)) {}

    // True for vbCFFiles while the data holds at least one file.
    bool GetFormat(int format) const { return format == vbCFFiles && !files_.empty(); }
    // The file at a 1-based index; error 461 (no such format) without files, 9 (subscript out of
    // range) past the end, as a loop over the files ends.
    const std::string& Files(int index) const {
        if (files_.empty()) RaiseVbError(461, {}, "DataObject");
        if (index < 1 || static_cast<std::size_t>(index) > files_.size()) RaiseVbError(9, {}, "DataObject");
        return files_[static_cast<std::size_t>(index) - 1];
    }
    int FilesCount() const { return static_cast<int>(files_.size()); }

private:
    std::vector<std::string> files_;
};

} // namespace forms
