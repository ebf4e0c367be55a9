// Small helpers of the run code over the query product's automation object: the calls whose
// failure does not matter, the last error text, and reporting a run step's failure.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/dispatch.h"
#include "platform/com/vbstrings.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Globals.h"

namespace vykbv::run {

// A product call whose result and failure the caller does not use (Close, FreeProc, rollback).
template <class... A>
void Quietly(const vyk::com::Object& product, std::string_view member, A&&... args) {
    if (product.IsNothing()) return;
    try {
        product.Call(member, std::forward<A>(args)...);
    } catch (const vyk::com::VbError&) {
    }
}

// The product's GetLastErrorString, empty when the call fails.
inline std::string LastErrorString(const vyk::com::Object& product) {
    if (product.IsNothing()) return std::string();
    try {
        return ::CStr(product.Call("GetLastErrorString"));
    } catch (const vyk::com::VbError&) {
        return std::string();
    }
}

// Reports a step's failure through ShowErrorMessage with the product object (for its help id),
// the text and the run's suppress flag.
inline void ReportStep(Globals& g, const vyk::com::Object& product, std::string text, bool noBox, long help = 0) {
    std::string header;
    ShowErrorMessage(g, product.IsNothing() ? vyk::com::Variant() : vyk::com::Variant(product), text, noBox, false,
                     header, help, false, false);
}

// Writes the text to the error log (when the error-log option is on, or always with forceLog)
// without a box.
inline void LogOnly(Globals& g, std::string text, bool forceLog = false) {
    bool noBox = true;
    std::string header;
    // A log line is no failure: it must not stop a running stack, so the suppression rules (which
    // raise the stack's stop) are passed over; the box is suppressed anyway.
    ShowErrorMessage(g, vyk::com::Variant(), text, noBox, forceLog, header, 0, false, true);
}

} // namespace vykbv::run
