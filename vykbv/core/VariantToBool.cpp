// The automation value's conversion to Boolean, as the registry layer offers it.
#include "platform/com/conversions.h"
#include "platform/com/variant.h"
#include "vykbv/core/RegistrySettings.h"

namespace vykbv {

bool VariantToBool(const vyk::com::Variant& value) {
    try {
        return CBool(value);
    } catch (...) {
        return false;
    }
}

} // namespace vykbv
