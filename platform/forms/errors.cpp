// Visual Basic's run-time errors as the controls raise them, over the automation layer's error type.
#include "platform/forms/errors.h"

#include "platform/com/vberror.h"

namespace forms {

// Turns an error number into its description and throws both, with the source, as the automation
// layer's error. Numbers listed here take this table's wording; the rest get that layer's text.
std::string VbErrorText(int number) {
    switch (number) {
    case 340: return "Control array element doesn't exist";
    case 360: return "Object already loaded";
    case 362: return "Can't unload controls created at design time";
    case 364: return "Object was unloaded";
    case 380: return "Invalid property value";
    case 381: return "Invalid property array index";
    case 383: return "'Text' property is read-only";
    case 400: return "Form already displayed; can't show modally";
    case 401: return "Can't show non-modal form when modal form is displayed";
    case 482: return "Printer error";
    case 32755: return "Cancel was selected.";
    case 35600: return "Index out of bounds";
    case 35601: return "Element not found";
    case 35602: return "Key is not unique in collection";
    case 35603: return "Invalid key";
    case 35613: return "ImageList must be initialized before it can be used";
    case 35614: return "This would introduce a cycle";
    case 30009: return "Invalid Row value";
    case 30010: return "Invalid Col value";
    // The qualified name matters: unqualified, this would call itself without end.
    default: return vyk::com::VbErrorText(number);
    }
}

// Only an empty description is replaced: 380 alone carries "Invalid property value", while a
// caller's own text passes unchanged. An empty source is not filled in.
void RaiseVbError(int number, const std::string& description, const std::string& source) {
    throw vyk::com::VbError(number, description.empty() ? VbErrorText(number) : description, source);
}

} // namespace forms
