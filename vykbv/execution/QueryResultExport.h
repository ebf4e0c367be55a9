// The delivery step of a query run: the completed result becomes the report's output (delimited
// text or HTML data, a formatted report file, or a printout) and is opened or handed on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class frmTabProp;

enum class DeliveryOutcome {
    GoOn,            // the output is at `location`
    StopAfterReport, // a failure was reported
    StopAtOnce,      // the run ends without a further word (cancelled, or a step reported itself)
};

struct DeliveryRequest {
    std::int16_t QueryHandle = 0;
    bool DataOnly = false;
    std::int16_t NamedFormNumber = 0; // 1: format with sCurrentForm
    std::int16_t HtmlNumber = 0;      // 1: the data file is HTML
    bool ShowFile = false;
    std::string OutputFile;           // for the Office hand-over and the Word document
};

// Writes and delivers the result. The query stays open: closing it and rolling back is the
// caller's, whatever the outcome.
DeliveryOutcome DeliverQueryResult(Globals& g, frmTabProp& dialog, const vyk::com::Object& product,
                                   DeliveryRequest request, std::string& location);

} // namespace vykbv
