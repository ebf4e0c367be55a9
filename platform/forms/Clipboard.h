// Visual Basic's Clipboard object: text and pictures by format.
//
// Stands in for the Windows clipboard as Visual Basic shows it. State lives in the process's
// runtime (reset by forms::ScopedRuntime); Clipboard is a stateless accessor. Deliberate
// difference: the clipboard is this process's own, not shared with other programs.
#pragma once

#include <string>

#include "platform/forms/Control.h"

inline constexpr int vbCFText = 1;
inline constexpr int vbCFBitmap = 2;
inline constexpr int vbCFFiles = 15;
inline constexpr int vbCFRTF = -16639;

namespace forms {

class ClipboardObject {
public:
    void Clear() const;
    std::string GetText(int format = vbCFText) const;
    void SetText(const std::string& text, int format = vbCFText) const;
    bool GetFormat(int format) const;
    Picture GetData(int format = vbCFBitmap) const;
    void SetData(const Picture& picture, int format = vbCFBitmap) const;
};

} // namespace forms

inline constexpr forms::ClipboardObject Clipboard{};
