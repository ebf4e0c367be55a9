// Helpers shared by the kvddm tests.
#include "kvddm/tests/ddm_test_util.h"

#include "kvddm/ProtocolReplies.h"

namespace ddmtest {

// Digs a field out of the CSYNTAXRM held by a caught condition; -1 stands for no condition as well
// as for another reply type.
int SynErrCd(const Caught& e) {
    if (!e) return -1;
    const auto* rm = dynamic_cast<const CSYNTAXRM*>(e->GetDDM());
    return rm != nullptr ? rm->GetSYNERRCD() : -1;
}

int SyntaxCodePoint(const Caught& e) {
    if (!e) return -1;
    const auto* rm = dynamic_cast<const CSYNTAXRM*>(e->GetDDM());
    return rm != nullptr ? rm->GetCODPNT() : -1;
}

} // namespace ddmtest
