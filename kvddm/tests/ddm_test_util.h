// Helpers shared by the kvddm tests: hex streams, emitted bytes and caught DDM conditions.
#pragma once

#include "kvddm/CDDM.h"
#include "kvddm/CDDMException.h"
#include "platform/kvbytstr/CByteStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ddmtest {

inline CByteStream Hex(const char* text) {
    CByteStream s;
    EXPECT_TRUE(s.CopyFromHex(0, std::string_view(text))) << text;
    return s;
}

inline std::string ToHex(const CByteStream& s) {
    std::string out;
    s.CopyToHex(0, out, 0);
    return out;
}

inline std::string Emitted(const CDDM& object, WORD wCCSID = 0) {
    CByteStream out;
    object.Emit(out, wCCSID);
    return ToHex(out);
}

struct ExceptionDeleter {
    void operator()(CDDMException* e) const { e->Delete(); }
};
using Caught = std::unique_ptr<CDDMException, ExceptionDeleter>;

// Runs f and returns the DDM condition it raised, or null when it raised none.
template <typename F>
Caught CatchDDM(F&& f) {
    try {
        f();
    } catch (CDDMException* e) {
        return Caught(e);
    }
    return nullptr;
}

// The SYNERRCD of a caught syntax error (-1 when it is not one).
int SynErrCd(const Caught& e);
// The CODPNT of a caught syntax error (-1 when it is not one).
int SyntaxCodePoint(const Caught& e);

// Owns what Create returns.
inline std::unique_ptr<CDDM> CreateFrom(CByteStream& s, WORD wCCSID = 500) {
    return std::unique_ptr<CDDM>(CDDM::Create(s, wCCSID));
}

} // namespace ddmtest
