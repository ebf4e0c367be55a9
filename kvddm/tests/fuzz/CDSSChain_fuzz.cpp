// Fuzz target: bytes from a hostile peer fed to a CDSSChain in pieces, then every object built is
// re-emitted and traced. Faults must surface as DDM or translation conditions, never as a crash,
// an over-read, a hang or a leak.
#include "kvddm/CDSS.h"
#include "kvddm/CTraceDDM.h"
#include "platform/mfc/CException.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // The first byte picks the piece size, so split segments and split length fields are reached.
    const std::size_t piece = data[0] == 0 ? size : data[0];
    ++data;
    --size;
    CDSSChain chain;
    try {
        for (std::size_t at = 0; at < size; at += piece) {
            const std::size_t n = size - at < piece ? size - at : piece;
            chain.Parse(data + at, static_cast<DWORD>(n));
        }
    } catch (CException* e) {
        e->Delete();
    }
    for (INT_PTR i = 0; i < chain.GetSize(); ++i) {
        CDSS* dss = chain.GetAt(i);
        if (dss == nullptr || !dss->IsComplete()) continue;
        try {
            CByteStream out;
            dss->Emit(out, 500);
            CTraceDDM trace;
            trace.SetTraceLevel(2);
            for (int k = 0; k < dss->GetNumDDMCommands(); ++k)
                if (const CDDM* object = dss->GetDDMCommand(k)) {
                    object->Trace(&trace);
                    object->GetSVRCOD();
                    object->GetSubcode();
                }
        } catch (CException* e) {
            e->Delete();
        }
    }
    return 0;
}
