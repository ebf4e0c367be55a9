// The factory table of commands, reply messages, reply data and compound parameters, consulted by
// CDDM::Create before its own table.
#include "kvddm/MemberDDM.h"

#include "kvddm/Commands.h"
#include "kvddm/ConnectionParameters.h"
#include "kvddm/PackageParameters.h"
#include "kvddm/ReplyData.h"
#include "kvddm/ReplyMessages.h"
#include "kvddm/ServerList.h"

namespace {

// Turns a DDM code point into a default-constructed object of the class that handles it. Two
// constant tables pair code points with instances of the New template; CreateCommandOrReply
// searches them in turn and hands the caller an object to own. CommandAndReplyCodePoints lists the
// first table alone, so the table a class is entered in decides whether it is reported there.
struct Entry {
    WORD wCodePoint;
    CDDM* (*pfnNew)();
};

// Gives each class a plain function whose address fits pfnNew. The table's code point is not
// passed on, so T's default constructor has to set it.
template <class T>
CDDM* New() {
    return new T;
}

// Commands, reply messages and reply data: the objects a DSS carries at its top level.
const Entry kMessages[] = {
    {0x106D, New<CACCSEC>},    {0x106E, New<CSECCHK>},    {0x2001, New<CACCRDB>},    {0x200D, New<CPRPSQLSTT>},
    {0x2008, New<CDSCSQLSTT>}, {0x2012, New<CDSCRDBTBL>}, {0x200B, New<CEXCSQLSTT>}, {0x200A, New<CEXCSQLIMM>},
    {0x200C, New<COPNQRY>},    {0x2006, New<CCNTQRY>},    {0x2005, New<CCLSQRY>},    {0x2002, New<CBGNBND>},
    {0x2004, New<CBNDSQLSTT>}, {0x2009, New<CENDBND>},    {0x2007, New<CDRPPKG>},    {0x200E, New<CRDBCMM>},
    {0x200F, New<CRDBRLLBCK>}, {0x2201, New<CACCRDBRM>},  {0x2225, New<CCMMRQSRM>},  {0x220C, New<CENDUOWRM>},
    {0x220B, New<CENDQRYRM>},  {0x2205, New<COPNQRYRM>},  {0x2219, New<CRSLSETRM>},  {0x1245, New<CPRCCNVRM>},
    {0x1232, New<CAGNPRMRM>},  {0x1233, New<CRSCLMTRM>},  {0x1210, New<CMGRLVLRM>},  {0x1218, New<CMGRDEPRM>},
    {0x1219, New<CSECCHKRM>},  {0x221A, New<CRDBAFLRM>},  {0x2204, New<CRDBNACRM>},  {0x2207, New<CRDBACCRM>},
    {0x2212, New<COPNQFLRM>},  {0x2202, New<CQRYNOPRM>},  {0x220F, New<CQRYPOPRM>},  {0x2213, New<CSQLERRRM>},
    {0x220A, New<CDSCINVRM>},  {0x220E, New<CDTAMCHRM>},  {0x2208, New<CBGNBNDRM>},  {0x2206, New<CPKGBNARM>},
    {0x2209, New<CPKGBPARM>},  {0x14AC, New<CACCSECRD>},  {0x1C00, New<CMONITORRD>},
};

// Compound parameters.
const Entry kParameters[] = {
    {0x2110, New<CRDBNAM>},   {0x210A, New<CPKGNAM>},  {0x2112, New<CPKGNAMCT>},  {0x2113, New<CPKGNAMCSN>},
    {0x2139, New<CPKGSNLST>}, {0x002F, New<CTYPDEFNAM>}, {0x0035, New<CTYPDEFOVR>}, {0x119A, New<CPKGDFTCC>},
    {0x11A2, New<CSECMEC>},   {0x2405, New<CBNDOPT>},  {0x2145, New<CBNDOPTVL>},  {0x11E8, New<CIPADDR>},
    {0x11E9, New<CSNAADDR>},  {0x244D, New<CSRVLSRVEX>}, {0x244E, New<CSRVLST>},
};

// Filled from kMessages on the first call and not changed afterwards, which keeps spans over it
// valid.
const std::vector<WORD>& MessageCodePoints() {
    static const std::vector<WORD> codePoints = [] {
        std::vector<WORD> v;
        for (const Entry& e : kMessages) v.push_back(e.wCodePoint);
        return v;
    }();
    return codePoints;
}

} // namespace

namespace kvddm {

// The first match wins, so a code point entered in both tables would get its class from kMessages.
// For 0x2113 the first loop finds nothing and the second returns a new CPKGNAMCSN.
CDDM* CreateCommandOrReply(WORD wCodePoint) {
    for (const Entry& e : kMessages)
        if (e.wCodePoint == wCodePoint) return e.pfnNew();
    for (const Entry& e : kParameters)
        if (e.wCodePoint == wCodePoint) return e.pfnNew();
    return nullptr;
}

// Parameter code points such as 0x2110 are left out, although CreateCommandOrReply builds them.
std::span<const WORD> CommandAndReplyCodePoints() { return MessageCodePoints(); }

} // namespace kvddm
