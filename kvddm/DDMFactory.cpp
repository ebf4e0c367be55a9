// CDDM::Create: the class built for each received code point, and the bounded recursion of parsing.
#include "kvddm/CDDM.h"

#include "kvddm/CDDMException.h"
#include "kvddm/DataObjects.h"
#include "kvddm/EnumeratedDDM.h"
#include "kvddm/MemberDDM.h"
#include "kvddm/ProtocolReplies.h"
#include "kvddm/ServerAttributes.h"
#include "platform/kvbytstr/CByteStream.h"

#include <memory>
#include <typeinfo>

namespace {

// Objects nest through Create -> Parse -> Create; the depth is counted per thread.
thread_local int tDepth = 0;

struct DepthGuard {
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
};

CDDM* NewObjectFor(WORD cp) {
    if (CDDM* p = kvddm::CreateCommandOrReply(cp)) return p;
    switch (cp) {
    // 16-bit numbers and code points.
    case 0x000C: case 0x0100: case 0x111F: case 0x119C: case 0x119D: case 0x119E: case 0x2102:
    case 0x2106: case 0x210C: case 0x210F: case 0x211B: case 0x211C: case 0x211D: case 0x211E:
    case 0x2120: case 0x2121: case 0x2122: case 0x2123: case 0x2124: case 0x2125: case 0x2126:
    case 0x2127: case 0x2129: case 0x212B: case 0x212F: case 0x2130: case 0x2132: case 0x2140:
    case 0x2141: case 0x2156: case 0x244C: case 0x244F:
        return new CWordDDM(cp);
    // Character strings. RDBNAM is held as plain characters until it has a class of its own.
    case 0x0045: case 0x112D: case 0x1144: case 0x1147: case 0x115E: case 0x116D: case 0x11A1:
    case 0x11DE: case 0x2128: case 0x212D: case 0x2131: case 0x2138: case 0x2144: case 0x2110:
        return new CCharsDDM(cp);
    // 32-bit numbers.
    case 0x111A: case 0x11B4: case 0x1900: case 0x2114: case 0x2117: case 0x2118: case 0x212A:
    case 0x213A: case 0x213D: case 0x215F:
        return new CDWordDDM(cp);
    // 64-bit numbers.
    case 0x1901: case 0x215B:
        return new CQWordDDM(cp);
    // Single bytes.
    case 0x1902: case 0x2150: case 0x2152: case 0x2157: case 0x2159: case 0x2160:
        return new CByteDDM(cp);
    // Booleans.
    case 0x2105: case 0x2111: case 0x2116: case 0x211A: case 0x211F: case 0x213B: case 0x213C:
    case 0x213E: case 0x2149: case 0x2153: case 0x2154: case 0x2155: case 0x215A:
        return new CBooleanDDM(cp);
    // An object without data of its own.
    case 0x1803:
        return new CDDM(cp);
    // Enumerated parameters.
    case 0x113F: return new CPRCCNVCD;
    case 0x1149: return new CSVRCOD;
    case 0x114A: return new CSYNERRCD;
    case 0x119B: return new CDEPERRCD;
    case 0x11A4: return new CSECCHKCD;
    case 0x1909: return new CSECENCALG;
    case 0x190A: return new CSECEKEYSTR;
    case 0x2100: return new CDTAMEC;
    case 0x2101: return new CDSCERRCD;
    case 0x2115: return new CUOWDSP;
    case 0x213F: return new CPKGATHRUL;
    case 0x2142: return new CRSLSETFLG;
    case 0x2143: return new CCMMTYP;
    case 0x2146: return new CTYPSQLDA;
    case 0x2147: return new COUTOVROPT;
    case 0x2148: return new CRTNEXTDTA;
    case 0x215D: return new CQRYCLSIMP;
    case 0x215E: return new CQRYCLSRLS;
    case 0x2167: return new CPRPSTTKP;
    // Replies, commands, reply data and data objects.
    case 0x124C: return new CSYNTAXRM;
    case 0x1250: return new CCMDNSPRM;
    case 0x1251: return new CPRMNSPRM;
    case 0x1252: return new CVALNSPRM;
    case 0x1253: return new COBJNSPRM;
    case 0x1404: return new CMGRLVLLS;
    case 0x1041: return new CEXCSAT;
    case 0x1443: return new CEXCSATRD;
    case 0x146C: return new CEXTDTA;
    case 0x2412: return new CSQLDTA;
    case 0x2413: return new CSQLDTARD;
    // Everything else keeps its code point and its bytes.
    default:
        return new CBytesDDM(cp);
    }
}

} // namespace

CDDM* CDDM::Create(CByteStream& stream, WORD wCCSID) {
    const DWORD start = stream.GetCurrentOffset();
    if (stream.GetRemaining() < 4) SyntaxError(0x07);
    const WORD ll = stream.GetWord(start);
    if ((ll & 0x7FFF) > stream.GetRemaining()) SyntaxError(0x08);
    const WORD cp = stream.GetWord(start + 2);
    DepthGuard depth;
    if (tDepth > kMaxNestingDepth) SyntaxError(0x0B, cp);

    std::unique_ptr<CDDM> object(NewObjectFor(cp));
    object->Parse(stream, wCCSID);
    const CDDM& built = *object;
    if (typeid(built) == typeid(CDDM)) {
        // The base Parse reads only the code point; the object's data, if a peer sent any, are
        // stepped over so the next object is read from its own header.
        const Header h = ReadHeader(stream, {2, 4, 8});
        stream.SetCurrentOffset(h.End());
    }
    // Every object consumes at least its header: a parse that did not would read it again forever.
    if (stream.GetCurrentOffset() < start + 4) SyntaxError(0x08, cp);
    return object.release();
}
