// The DRDA conversation of the remote back end, over kvddm and kverror (see remote_link.h).
#include "platform/vykwin/remote_link.h"
#include "platform/vykwin/remote_tls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "kverror/CError.h"
#include "kverror/CSQLError.h"
#include "kvddm/CDDMException.h"
#include "kvddm/CDSS.h"
#include "kvddm/Commands.h"
#include "kvddm/DataObjects.h"
#include "kvddm/ReplyData.h"
#include "kvddm/ReplyMessages.h"
#include "kvddm/ServerAttributes.h"
#include "platform/winsock/error_codes.h"

namespace vyk::vykwin::remote {
namespace {

// DDM character parameters travel in EBCDIC: the Unicode manager is not offered in EXCSAT.
constexpr WORD kDdmCcsid = 500;
constexpr WORD kSQLCARD = 0x2408, kSQLDARD = 0x2411, kSQLSTT = 0x2414, kQRYDSC = 0x241A, kQRYDTA = 0x241B;
constexpr WORD kENDQRYRM = 0x220B, kEXTDTA = 0x146C, kOUTOVR = 0x2415;
// The product id the requester gives; the servers this back end was tried with take it.
const char16_t* const kProductId = u"DNC10142";

// Decodes UTF-8 by the lead byte, which says how many continuation bytes follow, then writes
// UTF-16. The euro sign E2 82 AC has two: the lead gives 2, then 2<<6|2 = 0x82, then 0x82<<6|0x2C
// = 0x20AC.
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits: 0x1F for a two-byte sequence, 0x0F for
        // three bytes, 0x07 for four.
        if (extra) cp = c & (0x3F >> extra);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
        // Code points past the basic plane take a surrogate pair. U+1F600 less 0x10000 is 0xF600,
        // whose upper bits give D83D and whose lower ten bits give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf8(const CStringW& s) { return vyk::mfc::Utf16ToUtf8(s.str()); }

// The bytes go through a DDM character object and come out encoded in kDdmCcsid, for the
// parameters that are set as raw bytes rather than as UTF-16 text.
CByteStream InDdmCcsid(const std::string& text) {
    CCharsDDM chars(0);
    chars.SetData(Utf16(text).c_str(), kDdmCcsid);
    CByteStream out;
    chars.GetData(&out);
    return out;
}

// The statement text as an SQLSTT object: a nullable mixed-byte string in UTF-8 (the mixed CCSID
// the requester names in ACCRDB), then a null single-byte string.
std::unique_ptr<CBytesDDM> StatementText(const std::string& sql) {
    CByteStream data;
    // The first byte is the null indicator, 0 for a value that is present; the 4-byte length and
    // the text follow, and 0xFF marks the second string as null. A 6-byte statement has its text
    // at offset 5 and the 0xFF at offset 11, 12 bytes in all.
    data.SetByte(0, 0x00);
    data.SetDWord(1, static_cast<DWORD>(sql.size()));
    data.Append(sql.data(), static_cast<DWORD>(sql.size()));
    data.SetByte(data.GetLength(), 0xFF);
    auto stt = std::make_unique<CBytesDDM>(kSQLSTT);
    stt->SetData(data);
    return stt;
}

// Descriptor and row are encoded from the same vector, so their fields agree in number and order;
// the server reads the row by the descriptor.
std::unique_ptr<CSQLDTA> InputData(const std::vector<Value>& input) {
    auto dta = std::make_unique<CSQLDTA>();
    const std::string descriptor = EncodeInputDescriptor(input), row = EncodeInputRow(input);
    CByteStream d, r;
    d.Append(descriptor.data(), static_cast<DWORD>(descriptor.size()));
    r.Append(row.data(), static_cast<DWORD>(row.size()));
    dta->SetFDODSC(d);
    dta->SetFDODTA(r);
    return dta;
}

// The view points into the stream without copying, so it holds only while the object that owns the
// stream lives and is not changed. A null stream gives an empty view, which a Reader then meets as
// short data.
std::string_view View(const CByteStream* s) {
    if (s == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(s->GetData()), s->GetLength());
}

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family != AF_INET6) return false;
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

// Reply messages are told by the high byte of their code point. 0x220B (ENDQRYRM) passes this test
// as well, which is why ReplyFailure leaves it out by name; 0x2408 (SQLCARD) does not.
bool IsReplyMessage(WORD cp) { return (cp & 0xFF00) == 0x1200 || (cp & 0xFF00) == 0x2200; }

// The codes and text of a kverror SQL error; frees it.
void FromError(CError* error, Failure& failure) {
    // The codes are copied out before the error is freed. For an error that is no CSQLError, or
    // for null, the codes already in the failure stay and the defaults below fill what is empty.
    auto* sql = dynamic_cast<CSQLError*>(error);
    if (sql) {
        failure.sqlCode = static_cast<int>(sql->GetSQLCode());
        failure.sqlState = Utf8(sql->GetSQLState());
        failure.tokens.clear();
        for (const CStringW& t : sql->GetTokens()) failure.tokens.push_back(Utf8(t));
    }
    CError::Delete(error);
    // The state may come padded with blanks, as FromSqlca pads it. It is cut to five characters
    // and stripped, so a blank state ends up empty and takes the default.
    if (failure.sqlState.size() > 5) failure.sqlState.resize(5);
    while (!failure.sqlState.empty() && failure.sqlState.back() == ' ') failure.sqlState.pop_back();
    if (failure.sqlState.empty()) failure.sqlState = "58004";
    if (failure.sqlCode == 0) failure.sqlCode = -30020;
    std::string text = "SQL error " + std::to_string(failure.sqlCode) + " (SQLSTATE " + failure.sqlState + ")";
    // Empty tokens are skipped, so no stray commas appear. Code -204, state 42704 and tokens A and
    // B give "SQL error -204 (SQLSTATE 42704): A, B"; without tokens the text ends in a full stop.
    std::string tokens;
    for (const std::string& t : failure.tokens)
        if (!t.empty()) tokens += (tokens.empty() ? "" : ", ") + t;
    failure.text = tokens.empty() ? text + "." : text + ": " + tokens;
}

// The error kverror makes of an SQLCA: codes, state, procedure, counts and the message tokens
// parted by the server's delimiter.
void FromSqlca(const Sqlca& ca, bool tokensByX14, Failure& failure) {
    // State and procedure are fixed-width fields padded with blanks. The copies take at most what
    // the strings hold, so a short or empty one leaves blanks and nothing is read past its end.
    BYTE state[5] = {' ', ' ', ' ', ' ', ' '}, proc[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(state, ca.sqlState.data(), std::min<size_t>(5, ca.sqlState.size()));
    std::memcpy(proc, ca.errProc.data(), std::min<size_t>(8, ca.errProc.size()));
    CSQLError sqlca(ca.sqlCode, state, proc);
    // The setter counts from 1 while the array counts from 0, so errd[2], the row count
    // RowsTouched reads, becomes number 3.
    for (int i = 0; i < 6; ++i) sqlca.SetSQLErrD(i + 1, ca.errd[i]);
    sqlca.SetSQLRDBName(CStringW(Utf16(ca.rdbName).c_str()).GetString());
    sqlca.SetSQLErrMsgDelim(tokensByX14 ? 0x14 : 0xFF);
    sqlca.SetSQLErrMsg(reinterpret_cast<const unsigned char*>(ca.tokens.data()),
                       static_cast<WORD>(std::min<size_t>(ca.tokens.size(), 0xFFFF)));
    // The error object made here is new and belongs to FromError, which frees it; the local one is
    // used just to build it.
    FromError(CError::NewSQLError(&sqlca), failure);
}

// Cuts a reply into its DSSes as the bytes arrive. An EXTDTA (one large object's data, up to a
// thousand megabytes) goes straight into the spool, or into its value where there is none, instead
// of through the chain, which would hold it several times over while it reassembles, copies and
// parses it; every other DSS is handed to the chain as it comes. The reply is complete when a DSS
// that chains to no other ends.
class ReplySplitter {
public:
    // Serves one reply. It keeps references to the chain and the queue and a plain pointer to the
    // spool, so all three must outlive it; a null spool means that large objects are collected in
    // memory.
    ReplySplitter(CDSSChain& chain, std::deque<ExternalData>& lobs, LobSpool* spool)
        : chain_(chain), lobs_(lobs), spool_(spool) {}
    bool Complete() const { return complete_; }
    // The errno of a spool that could not be written (0: none), which ended the reply.
    int SpoolError() const { return spoolError_; }

    // False with the reason when the bytes break the protocol.
    bool Feed(const BYTE* p, size_t n, std::string& why) {
        // Bytes may be cut anywhere, even inside a header: what is unfinished stays in head_,
        // left_ and object_ between calls. While left_ is 0 a segment header is being gathered,
        // otherwise the bytes are the segment's payload.
        while (n > 0) {
            // No request is outstanding once the reply is complete, so further bytes belong to
            // nothing this link asked for.
            if (complete_) return Bad(why, "The server sent more than its reply.");
            if (left_ == 0) {
                // A segment's header: 6 bytes for a DSS's first, 2 for a continuation; a first one
                // is looked into as far as its object's code point.
                const size_t header = open_ ? 2 : 6;
                // The wanted size grows as the header comes in. For a first segment of 80 bytes it
                // is 6 at the start, then 10 once the length is known, so the loop goes round
                // again for the object's four bytes before StartSegment runs.
                const size_t take = std::min(n, WantedHead() - head_.size());
                head_.append(reinterpret_cast<const char*>(p), take);
                p += take;
                n -= take;
                // Once the segment's length is known it may ask for the object's LL and CP too.
                if (head_.size() < WantedHead()) continue;
                if (!StartSegment(header, why)) return false;
                continue;
            }
            const size_t take = static_cast<size_t>(std::min<std::uint64_t>(n, left_));
            if (!Payload(p, take, why)) return false;
            p += take;
            n -= take;
            left_ -= take;
            if (left_ == 0 && !EndSegment(why)) return false;
        }
        return true;
    }

private:
    static bool Bad(std::string& why, const char* text) {
        why = text;
        return false;
    }
    static size_t Word(const std::string& b, size_t at) {
        // Big-endian, as DDM lengths and code points are: the bytes 14 6C give 0x146C. The casts
        // to unsigned keep a byte of 0x80 or more from being sign-extended into the result.
        return static_cast<size_t>(static_cast<unsigned char>(b[at])) << 8 | static_cast<unsigned char>(b[at + 1]);
    }
    // How many header bytes to gather: a first segment long enough to hold an object's LL and CP
    // is read that far.
    size_t WantedHead() const {
        // The top bit of the length is the continuation flag and is masked off before the
        // comparison. Ten is the 6-byte header plus an object's 2-byte length and 2-byte code
        // point.
        if (open_ || head_.size() < 2) return open_ ? 2 : 6;
        return (Word(head_, 0) & 0x7FFF) >= 10 ? 10 : 6;
    }

    bool StartSegment(size_t header, std::string& why) {
        const size_t ll = Word(head_, 0), length = ll & 0x7FFF;
        // A segment's length counts its own header. Refusing a shorter one keeps the subtraction
        // for left_ from wrapping round; the four extra bytes are no danger to it, as WantedHead
        // asks for them only when the length is at least 10.
        if (length < header) return Bad(why, "A DSS from the server is shorter than its header.");
        continued_ = (ll & 0x8000) != 0;
        // Chaining and diversion are properties of the whole DSS and stand in its first segment
        // alone. Continuation segments keep what was decided there.
        if (!open_) {
            const auto format = static_cast<unsigned char>(head_[3]);
            chained_ = (format & 0x40) != 0;
            // An encrypted object is read by the chain, which decrypts it whole.
            divert_ = head_.size() >= 10 && Word(head_, 8) == kEXTDTA && (format & 0x80) == 0;
            open_ = true;
            if (divert_) object_ = Object{};
        }
        // What was gathered into head_ is part of the segment already: of 80 bytes with 10
        // gathered, 70 are still to come.
        left_ = length - head_.size();
        bool ok = true;
        // For a diverted DSS the bytes past the header are the start of the object and must go to
        // Payload, or its length and code point would be lost. For a continuation there are none.
        // The chain, in contrast, gets its segments with their headers.
        if (divert_) ok = Payload(reinterpret_cast<const BYTE*>(head_.data()) + header, head_.size() - header, why);
        else Chain(reinterpret_cast<const BYTE*>(head_.data()), head_.size());
        head_.clear();
        if (!ok) return false;
        // A segment that holds no more than what was gathered ends here, since Feed would
        // otherwise take the next bytes for a new header without closing this one.
        return left_ > 0 || EndSegment(why);
    }

    bool EndSegment(std::string& why) {
        // The DSS goes on in another segment. open_ stays set, so the next header is read as the
        // 2-byte one and the object keeps its state.
        if (continued_) return true;
        open_ = false;
        if (divert_) {
            divert_ = false;
            // Cut short means that the object's own header never came whole, or that its announced
            // length was not reached. An object without an announced length ends where its DSS
            // ends, so for it just the first test applies.
            if (!object_.started || (object_.known && object_.left > 0))
                return Bad(why, "An EXTDTA from the server is cut short.");
            ExternalData received;
            // With a spool the entry carries where the object lies and how long it is; without one
            // it carries the bytes themselves. Entries are queued in the order of arrival, which
            // Next relies on to match them to columns.
            received.spooled = spool_ != nullptr;
            received.run = SpooledLob{object_.at, object_.taken};
            received.bytes = std::move(object_.data);
            lobs_.push_back(std::move(received));
            object_ = Object{};
        }
        if (!chained_) complete_ = true;
        return true;
    }

    void Chain(const BYTE* p, size_t n) { chain_.Parse(p, static_cast<DWORD>(n)); }

    bool Payload(const BYTE* p, size_t n, std::string& why) {
        if (!divert_) {
            Chain(p, n);
            return true;
        }
        Object& o = object_;
        while (n > 0) {
            if (!o.started) {
                // The object's LL and CP, then the extended length its LL announces (none: the
                // object runs to the end of its DSS).
                const size_t need = o.head.size() < 4 ? 4 : 4 + o.extended;
                const size_t take = std::min(n, need - o.head.size());
                o.head.append(reinterpret_cast<const char*>(p), take);
                p += take;
                n -= take;
                if (o.head.size() < need) continue;
                const size_t ll = Word(o.head, 0);
                if (o.head.size() == 4 && (ll & 0x8000)) {
                    // An LL below 4 wraps round to a huge number here and is refused by the list
                    // of widths on the next line, as is an odd or too wide one.
                    o.extended = (ll & 0x7FFF) - 4;
                    if (o.extended != 0 && o.extended != 2 && o.extended != 4 && o.extended != 6 && o.extended != 8)
                        return Bad(why, "An EXTDTA from the server has a bad length.");
                    if (o.extended > 0) continue;
                }
                if (ll & 0x8000) {
                    o.known = o.extended > 0;
                    // The length is put together big-endian from the bytes after LL and CP.
                    // Without any (LL 0x8004) the loop does nothing and known stays false.
                    for (size_t i = 4; i < o.head.size(); ++i) o.left = o.left << 8 | static_cast<unsigned char>(o.head[i]);
                } else {
                    if (ll < 4) return Bad(why, "An EXTDTA from the server has a bad length.");
                    o.known = true;
                    // A plain LL counts its own two bytes and the code point's two: LL 100 leaves
                    // 96 bytes of data.
                    o.left = ll - 4;
                }
                // The one byte over the limit is room for the null indicator that a nullable
                // field's data starts with; the splitter does not know the field. The test comes
                // before the reserve, so an announced length alone cannot ask for more memory than
                // that.
                if (o.known && o.left > kMaxLobBytes + 1)
                    return Bad(why, "A large object from the server is larger than this product holds (1,000,000,000 bytes).");
                if (o.known && !spool_) o.data.reserve(static_cast<size_t>(o.left));
                // The object's bytes are appended one after another from here on, so this start
                // and the count in taken are enough to find it again.
                if (spool_) o.at = spool_->End();
                o.started = true;
                continue;
            }
            size_t take = n;
            if (o.known) {
                // The object fills its DSS to the end. Bytes left over after its announced length
                // mean that the lengths disagree, and the reply cannot be followed any further.
                if (o.left == 0) return Bad(why, "An EXTDTA from the server is followed by more in its DSS.");
                take = static_cast<size_t>(std::min<std::uint64_t>(n, o.left));
                o.left -= take;
            }
            // For an object without an announced length this is the only limit, so it is tested on
            // the running total before the bytes are stored.
            if (o.taken + take > kMaxLobBytes + 1)
                return Bad(why, "A large object from the server is larger than this product holds (1,000,000,000 bytes).");
            if (!spool_) {
                o.data.append(reinterpret_cast<const char*>(p), take);
            } else if (!spool_->Append(p, take)) {
                // spoolError_ must not stay 0 after a failed write, as Receive tells a local file
                // failure from a broken protocol by it; EIO stands in when errno says nothing.
                spoolError_ = errno ? errno : EIO;
                return Bad(why, "A large object from the server cannot be kept in a temporary file");
            }
            o.taken += take;
            p += take;
            n -= take;
        }
        return true;
    }

    // How far the current EXTDTA has been read. head gathers LL, CP and extended length; started
    // says that these are done and data follows; known says that left counts real bytes to come,
    // not an open end.
    struct Object {
        std::string head;
        size_t extended = 0;
        bool started = false, known = false;
        std::uint64_t left = 0;
        std::uint64_t at = 0, taken = 0;   // where in the spool it starts, and its bytes so far
        std::string data;                  // without a spool
    };

    CDSSChain& chain_;
    std::deque<ExternalData>& lobs_;
    LobSpool* spool_;
    int spoolError_ = 0;
    // Header bytes of the segment being started, empty again once StartSegment has used them.
    std::string head_;
    std::uint64_t left_ = 0;   // bytes of the current segment still to come
    // open_: a DSS has begun and its last segment has not ended. continued_: the current segment
    // is followed by another of the same DSS. chained_: another DSS follows this one. divert_:
    // this DSS is an EXTDTA kept from the chain. complete_: the reply is over.
    bool open_ = false, continued_ = false, chained_ = false, divert_ = false, complete_ = false;
    Object object_;
};

} // namespace

struct Link::Exchange {
    std::unique_ptr<CDSSChain> chain;
    // Borrowed from the chain in the order the server sent them: they are valid as long as the
    // chain above is, and nobody deletes them through this list.
    std::vector<CDDM*> objects;
    std::deque<ExternalData> lobs;   // the reply's EXTDTA data, in order
    LobSpool* spool = nullptr;        // where its large objects go (null: into `lobs`)
    // Gives the first object with the code point, or null. Several SQLCARDs can stand in one
    // reply, so code that must see them all walks `objects` itself, as ReplyFailure does.
    CDDM* Find(WORD cp) const {
        for (CDDM* o : objects)
            if (o->GetCodePoint() == cp) return o;
        return nullptr;
    }
    template <class T>
    T* Find() const {
        for (CDDM* o : objects)
            if (auto* t = dynamic_cast<T*>(o)) return t;
        return nullptr;
    }
};

Link::Link() = default;

Link::~Link() {
    // Exchanging with -1 hands the descriptor to one caller alone, so two ends of the link cannot
    // both close the same number.
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void Link::Abort() {
    // A shutdown, not a close: it wakes a call waiting on the socket, while the descriptor's
    // number stays taken. Closing here would let the number be reused by another file while that
    // call still works with it. The woken call then fails and closes it through Drop.
    const int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Closes the link and writes the failure whole, so anything a caller wants to add to the text must
// be appended afterwards. It can be called with no descriptor open, as the early failures of
// SignOn do, just to make the codes and text.
void Link::Drop(Failure& failure, int error, const char* what, bool withErrnoText) {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
    tls_.reset();
    // EPROTO is this class's own sign for a reply that breaks the protocol. It gets a fixed text,
    // since no communication error lies behind it.
    if (error == EPROTO) {
        failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): the server's reply does not "
                                               "follow the protocol; the connection was closed."};
        return;
    }
    // A communication failure, named by its Windows Sockets error as the error objects name it.
    const CTCPError tcp(vyk::winsock::ErrorOfErrno(error));
    FromError(CError::NewSQLError(&tcp), failure);
    failure.text += std::string(" ") + (what ? what : "The connection to the server was lost");
    failure.text += error && withErrnoText ? std::string(" (") + std::strerror(error) + ")." : std::string(".");
}

bool Link::Send(const std::vector<Part>& parts, Failure& failure) {
    if (fd_ < 0) {
        Drop(failure, ENOTCONN);
        return false;
    }
    // The whole request is built before the first byte goes out, so a part that cannot be encoded
    // leaves nothing half sent.
    CByteStream wire;
    try {
        for (size_t i = 0; i < parts.size(); ++i) {
            CDSS dss;
            dss.SetType(static_cast<CDSS::EDSSType>(parts[i].dssType));
            // Objects after a command share its correlator; each command takes a new one.
            if (parts[i].dssType != CDSS::OBJDSS) ++correlator_;
            dss.SetCorrelator(correlator_);
            const bool more = i + 1 < parts.size();
            dss.SetChained(more);
            // Prepare, text, open and input sent as one request get the correlators n+1, n+1, n+2,
            // n+2. The first three are chained; the first and third also say that the next DSS
            // shares their correlator. The last is unchained, which tells the server that the
            // request ends.
            dss.SetSameCorrelator(more && parts[i + 1].dssType == CDSS::OBJDSS);
            dss.AddDDMCommand(parts[i].object, FALSE);
            dss.Trace(1, u"Send");
            dss.Emit(wire, kDdmCcsid);
        }
    } catch (CException* e) {
        // Nothing has been written yet, so the conversation is still in step and the connection is
        // kept, unlike after a failure in Receive.
        FromError(CError::NewExceptionError(e, __LINE__, __FILE__, FALSE), failure);
        return false;
    }
    const BYTE* p = wire.GetData();
    if (tls_) {
        if (!tls_->Write(fd_, p, wire.GetLength())) {
            Drop(failure, errno);
            return false;
        }
        return true;
    }
    for (DWORD left = wire.GetLength(); left > 0;) {
        // send may take part of the buffer, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into EPIPE; without it SIGPIPE would end the process by
        // default.
        const ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
        if (n <= 0) {
            Drop(failure, n < 0 ? errno : EPIPE);
            return false;
        }
        p += n;
        left -= static_cast<DWORD>(n);
    }
    return true;
}

bool Link::Receive(Exchange& reply, Failure& failure) {
    reply.chain = std::make_unique<CDSSChain>();
    reply.chain->SetCCSID(kDdmCcsid);
    // These pointers led into the chain just replaced, so they must go with it.
    reply.objects.clear();
    reply.lobs.clear();
    ReplySplitter splitter(*reply.chain, reply.lobs, reply.spool);
    BYTE buffer[32768];
    try {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_);
        while (!splitter.Complete()) {
            // Bytes the TLS engine holds already are not seen by a wait on the socket.
            if (!(tls_ && tls_->Pending()) && !AwaitData(deadline, failure)) return false;
            const ssize_t n = tls_ ? tls_->Read(fd_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero means different things: from the TLS engine that more bytes are needed, from a
            // plain socket that the server closed the connection, which is reported below as
            // ECONNRESET.
            if (n == 0 && tls_) continue;   // no record complete yet
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // EAGAIN comes from the receive timeout SignOn sets on the socket, so it is told
                // as a timeout.
                const int error = n < 0 ? (errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno) : ECONNRESET;
                Drop(failure, error);
                return false;
            }
            std::string why;
            if (!splitter.Feed(buffer, static_cast<size_t>(n), why)) {
                // The server did nothing wrong here, so the failure names the spool's errno. The
                // link is dropped all the same, because the rest of the reply is still on its way
                // and would be taken for the next one.
                if (splitter.SpoolError()) {
                    Drop(failure, splitter.SpoolError(), why.c_str());
                    return false;
                }
                Drop(failure, EPROTO);
                failure.text += " " + why;
                return false;
            }
            // The wait is for a server that stops sending: a large object may take longer as a whole.
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_);
        }
    } catch (CException* e) {
        // A reply the library cannot read leaves the conversation out of step: the link is dropped.
        FromError(CError::NewExceptionError(e, __LINE__, __FILE__, FALSE), failure);
        const int fd = fd_.exchange(-1);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Flattens the reply into one list, as a DSS can hold several objects. The server's order is
    // kept, and ReplyFailure depends on it to find the first failing SQLCARD.
    for (INT_PTR i = 0; i < reply.chain->GetSize(); ++i) {
        CDSS* dss = reply.chain->GetAt(i);
        dss->Trace(1, u"Receive");
        for (int j = 0; j < dss->GetNumDDMCommands(); ++j)
            if (CDDM* o = dss->GetDDMCommand(j)) reply.objects.push_back(o);
    }
    return true;
}

bool Link::AwaitData(std::chrono::steady_clock::time_point deadline, Failure& failure) {
    for (;;) {
        // Read anew in each round, so a link closed meanwhile is noticed instead of polling a
        // stale number.
        const int fd = fd_.load();
        if (fd < 0) {
            Drop(failure, ENOTCONN);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Drop(failure, ETIMEDOUT);
            return false;
        }
        // Short waits only while someone may cancel, so the cancel is seen soon.
        const int wait = static_cast<int>(watch_ ? std::min<std::int64_t>(left.count(), 50) : left.count());
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, wait);
        // poll also counts a hang-up or an error as ready; the read that follows finds out which
        // it was.
        if (n > 0) return true;
        // An interrupted wait is no failure. The loop goes round and works out the time left from
        // the fixed deadline, so interruptions do not lengthen the wait.
        if (n < 0 && errno != EINTR) {
            Drop(failure, errno);
            return false;
        }
        // Asked only when no data came, so a reply that has already arrived wins over a cancel.
        // With a watch set, a wait lasts at most 50 ms, which bounds how late the cancel is
        // noticed while the server is silent.
        if (watch_ && watch_()) {
            // The reply of the cancelled request would leave the conversation out of step.
            const int closing = fd_.exchange(-1);
            if (closing >= 0) ::close(closing);
            failure = Failure{-952, "57014", {}, "SQL error -952 (SQLSTATE 57014): the request was cancelled; the "
                                                 "connection to the server was closed."};
            return false;
        }
    }
}

// Each step runs only if the one before went well. A failure told by ReplyFailure leaves the
// connection usable, since the reply was read to its end; `reply` then still holds its objects.
bool Link::Request(const std::vector<Part>& parts, Exchange& reply, Failure& failure) {
    return Send(parts, failure) && Receive(reply, failure) && !ReplyFailure(reply, failure);
}

bool Link::ReplyFailure(Exchange& reply, Failure& failure) {
    // The SQLCA says most: a statement's failure comes with one even beside an error reply message.
    // A chain of requests answers one SQLCARD each (a prepare that went well, then the open that
    // failed): the first that tells a failure is the one.
    for (CDDM* o : reply.objects) {
        // The code point is tested before the cast because descriptors and row blocks are
        // CBytesDDM objects too, and reading those as an SQLCA would give nonsense.
        auto* card = o->GetCodePoint() == kSQLCARD ? dynamic_cast<CBytesDDM*>(o) : nullptr;
        if (card == nullptr) continue;
        Reader in(View(card->GetData()), format_);
        std::optional<Sqlca> ca;
        // Only a negative code is a failure. Zero, warnings and +100 (no row found) pass, and the
        // search goes on to the next card.
        if (ReadSqlca(in, ca) && ca && ca->sqlCode < 0) {
            FromSqlca(*ca, tokensByX14_, failure);
            return true;
        }
    }
    for (CDDM* o : reply.objects) {
        const WORD cp = o->GetCodePoint();
        // ENDQRYRM marks the normal end of a query and is dealt with in TakeRows. Messages below
        // error severity are passed over, as they do not mean that the request failed.
        if (!IsReplyMessage(cp) || cp == kENDQRYRM || o->GetSVRCOD() < CDDM::SVRCOD_ERROR) continue;
        // The message becomes a DDM error and that an SQL error. The first is freed once the
        // second is made, and FromError frees the second.
        CError* ddm = CError::NewDDMError(o);
        CError* sql = CError::NewSQLError(dynamic_cast<CDDMError*>(ddm));
        CError::Delete(ddm);
        FromError(sql, failure);
        CStringW name;
        CDDM::GetCodePointName(name, cp);
        failure.text += " The server answered " + Utf8(name) + ".";
        return true;
    }
    return false;
}

// Connects, starts TLS if asked, then holds four exchanges in a fixed order: attributes, the
// security mechanism, the sign-on itself, access to the database. Each depends on the one before,
// and format_, productId_ and tokensByX14_ are set from the last.
bool Link::SignOn(const Endpoint& endpoint, const std::string& userId, const std::string& password, Failure& failure) {
    timeout_ = endpoint.timeoutSeconds > 0 ? endpoint.timeoutSeconds : 60;
    blockSize_ = std::clamp(endpoint.blockSize, kMinBlockSize, kMaxBlockSize);
    rdbName_ = endpoint.rdbName;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        // Drop is used for its codes; its text is then replaced, because the errno's wording would
        // speak of a missing route and not of an unknown name.
        Drop(failure, EHOSTUNREACH);
        failure.text = "SQL error " + std::to_string(failure.sqlCode) + " (SQLSTATE " + failure.sqlState +
                       "): the server's host " + endpoint.host + " is not known.";
        return false;
    }
    // Without TLS a password goes only to this machine's own addresses, unless the section says otherwise.
    const bool loopbackOnly = !endpoint.tls && endpoint.passwordMechanism && !endpoint.plainPasswordAllowed;
    // The starting error is what gets reported when no socket could even be created; a failed
    // connect replaces it.
    int fd = -1, lastError = ECONNREFUSED;
    bool passedOver = false, triedAny = false;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        if (loopbackOnly && !IsLoopback(a->ai_addr)) {
            passedOver = true;
            continue;
        }
        triedAny = true;
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // The timeouts must be set before connect, since on Linux the send timeout bounds the
        // connect as well. Later they back up the deadline in Receive.
        timeval tv{timeout_, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // Requests are small, go out in one piece and are followed by a wait for the answer, so
        // holding back small packets would only add delay.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            // errno is saved before close, which may overwrite it.
            lastError = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    // Applies only when no address was tried at all. If a loopback address was tried and refused,
    // the failure below says that the server cannot be reached, which is then the real reason.
    if (passedOver && !triedAny) {
        // Nothing was sent: the password would cross the network readable.
        failure = Failure{-30082, "08001", {}, ""};
        failure.text = "SQL error -30082 (SQLSTATE 08001): a sign-on to " + endpoint.host +
                       " without TLS would send the password readable over the network; set Encryption=TLS in the "
                       "server's section (or Encryption=NONE to send it so).";
        return false;
    }
    if (fd < 0) {
        Drop(failure, lastError, ("The server at " + endpoint.host + " port " + port + " cannot be reached").c_str());
        return false;
    }
    // From here on the link owns the descriptor, so the Drop after a failed TLS start closes it
    // and Abort can reach it.
    fd_ = fd;
    tls_.reset();
    if (endpoint.tls) {
        auto tls = std::make_unique<Tls>();
        std::string why;
        int error = 0;
        if (!tls->Start(fd, endpoint.host, endpoint.certificateFile, timeout_, why, error)) {
            const std::string what = "No TLS connection to the server at " + endpoint.host + " port " + port + ": " + why;
            // The TLS reason already says what went wrong, so the errno's text is left off.
            Drop(failure, error, what.c_str(), false);
            return false;
        }
        // Set only after the handshake has succeeded; from now on Send and Receive go through it.
        tls_ = std::move(tls);
    }

    CEXCSAT excsat;
    excsat.SetEXTNAM(u"vykwin");
    excsat.SetSRVCLSNM(u"VYKWIN");
    excsat.SetSRVNAM(u"localhost");
    excsat.SetSRVRLSLV(InDdmCcsid("KVD01000"));
    excsat.SetMGRLevel(0x1403, 7);  // AGENT
    excsat.SetMGRLevel(0x2407, 7);  // SQLAM
    excsat.SetMGRLevel(0x240F, 7);  // RDB
    excsat.SetMGRLevel(0x1440, 7);  // SECMGR
    excsat.SetMGRLevel(0x1474, 5);  // CMNTCPIP
    Exchange attributes;
    if (!Request({{&excsat, CDSS::RQSDSS}}, attributes, failure)) return false;
    if (attributes.Find<CEXCSATRD>() == nullptr) {
        Drop(failure, EPROTO);
        return false;
    }

    const std::u16string rdb = Utf16(endpoint.rdbName);
    const CSECMEC::EValue mechanism = endpoint.passwordMechanism ? CSECMEC::USRIDPWD : CSECMEC::USRIDONL;
    CACCSEC accsec;
    accsec.SetRDBNAM(rdb.c_str());
    accsec.AddSECMECValue(mechanism);
    Exchange security;
    if (!Request({{&accsec, CDSS::RQSDSS}}, security, failure)) return false;
    auto* accsecrd = security.Find<CACCSECRD>();
    // The server must name the mechanism before the user id and password are sent in the next
    // exchange. An answer that lacks it ends the sign-on here, with no password on the wire.
    if (accsecrd == nullptr || !accsecrd->HasSECMEC(mechanism)) {
        failure = Failure{-30082, "08001", {}, ""};
        failure.text = std::string("SQL error -30082 (SQLSTATE 08001): the server does not take a sign-on with ") +
                       (endpoint.passwordMechanism ? "a user id and password." : "a user id only.");
        return false;
    }

    CSECCHK secchk;
    secchk.SetRDBNAM(rdb.c_str());
    secchk.AddSECMECValue(mechanism);
    secchk.SetUSRID(InDdmCcsid(userId));
    if (endpoint.passwordMechanism) secchk.SetPASSWORD(Utf16(password).c_str());
    Exchange check;
    // A refused sign-on is read from its own reply (the security check code), not as a general fault.
    if (!Send({{&secchk, CDSS::RQSDSS}}, failure) || !Receive(check, failure)) return false;
    auto* secchkrm = check.Find<CSECCHKRM>();
    // Without a security check message the server may have sent a general error, whose own text
    // says more. If it tells no failure either, the sign-on still counts as refused below.
    if (secchkrm == nullptr && ReplyFailure(check, failure)) return false;
    if (secchkrm == nullptr || secchkrm->GetSECCHKCD() != 0) {
        failure = Failure{-30082, "08001", {}, ""};
        failure.text = "SQL error -30082 (SQLSTATE 08001): the user id or password is not valid for the server";
        if (secchkrm) failure.text += " (security check code " + std::to_string(secchkrm->GetSECCHKCD()) + ")";
        failure.text += ".";
        // Codes that say the user id or password itself is wrong, expired, missing or revoked.
        const int code = secchkrm ? static_cast<int>(secchkrm->GetSECCHKCD()) : 0;
        // Other codes, and a reply without the message (code 0), leave passwordRefused false: the
        // sign-on failed, but not provably through the user id or password.
        failure.passwordRefused = code == 0x0E || code == 0x0F || code == 0x10 || code == 0x12 || code == 0x13 ||
                                  code == 0x14;
        return false;
    }

    CACCRDB accrdb;
    accrdb.SetRDBNAM(rdb.c_str());
    accrdb.SetRDBACCCL(0x2407);
    accrdb.SetPRDID(InDdmCcsid(Utf8(CStringW(kProductId))));
    accrdb.SetTYPDEFNAM(CTYPDEFNAM::ENV_JVM);  // what this requester sends is big-endian, IEEE floats
    // These CCSIDs announce how text is sent: 1208 is UTF-8, which StatementText and the input
    // rows rely on, and 1200 is UTF-16.
    accrdb.SetTYPDEFOVRSingle(1208);
    accrdb.SetTYPDEFOVRDouble(1200);
    accrdb.SetTYPDEFOVRMixed(1208);
    accrdb.SetCRRTKN(InDdmCcsid("VYKWIN.CONN01"));
    Exchange access;
    if (!Request({{&accrdb, CDSS::RQSDSS}}, access, failure)) return false;
    auto* accrdbrm = access.Find<CACCRDBRM>();
    if (accrdbrm == nullptr) {
        Drop(failure, EPROTO);
        return false;
    }
    // An exception from this check does not end the sign-on. It is freed and the name is judged
    // just below, where anything but the two little-endian environments is read as big-endian.
    try {
        accrdbrm->VerifyTYPDEFNAM();
    } catch (CException* e) {
        e->Delete();
    }
    const auto environment = accrdbrm->GetTYPDEFNAM();
    format_.bigEndian = environment != CTYPDEFNAM::ENV_X86 && environment != CTYPDEFNAM::ENV_VAX;
    // Zero means that the server named no CCSID of this kind, and the one in format_ stays. All
    // text in SQLCAs and rows is translated by these, so they must be set before the first
    // statement.
    if (accrdbrm->GetTYPDEFOVRSingle()) format_.ccsidSingle = accrdbrm->GetTYPDEFOVRSingle();
    if (accrdbrm->GetTYPDEFOVRMixed()) format_.ccsidMixed = accrdbrm->GetTYPDEFOVRMixed();
    if (accrdbrm->GetTYPDEFOVRDouble()) format_.ccsidDouble = accrdbrm->GetTYPDEFOVRDouble();
    CByteStream prdid;
    accrdbrm->GetPRDID(&prdid);
    // An id that does not translate becomes empty, which fails the test below and leaves 0xFF as
    // the token delimiter.
    productId_ = ToUtf8(View(&prdid), kDdmCcsid).value_or("");
    // Servers whose product id starts "CSS" part the message tokens with X'14'.
    tokensByX14_ = productId_.rfind("CSS", 0) == 0;
    return true;
}

// The section given back last is used first, so runs of Execute keep using the same number and
// nextSection_ grows only with the number of sections held at once.
std::uint16_t Link::TakeSection() {
    if (!freeSections_.empty()) {
        const std::uint16_t s = freeSections_.back();
        freeSections_.pop_back();
        return s;
    }
    return nextSection_++;
}

// Zero stands for no section and is ignored. A section must be given back once and only when no
// cursor uses it, or two statements would share a number and the second prepare would replace the
// first statement.
void Link::GiveSection(std::uint16_t section) {
    if (section) freeSections_.push_back(section);
}

namespace {

// All statements name the same package and consistency token; the section number alone tells them
// apart on the server.
CPKGNAMCSN Package(const std::string& rdbName, std::uint16_t section) {
    CPKGNAMCSN p;
    p.SetLocation(Utf16(rdbName).c_str());
    p.SetCollectionID(u"NULLID");
    p.SetPackageName(u"SYSSH200");
    p.SetConsistencyToken(InDdmCcsid("SYSLVL01"));
    p.SetSectionNumber(section);
    return p;
}

} // namespace

// Asks for the description along with the prepare. A reply without an SQLDARD is a success with no
// columns, and `columns` keeps its old content if the request itself fails.
bool Link::Prepare(std::uint16_t section, const std::string& sql, std::vector<ColumnInfo>& columns, Failure& failure) {
    CPRPSQLSTT prp;
    const CPKGNAMCSN pkg = Package(rdbName_, section);
    prp.SetPKGNAMCSN(&pkg);
    prp.SetRTNSQLDA(TRUE);
    auto stt = StatementText(sql);
    Exchange reply;
    if (!Request({{&prp, CDSS::RQSDSS}, {stt.get(), CDSS::OBJDSS}}, reply, failure)) return false;
    columns.clear();
    if (auto* dard = dynamic_cast<CBytesDDM*>(reply.Find(kSQLDARD))) {
        std::optional<Sqlca> ca;
        std::string why;
        if (!ReadSqldard(View(dard->GetData()), format_, ca, columns, &why)) {
            failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): " + why};
            return false;
        }
    }
    return true;
}

// The run is taken by value, as it is moved past the null indicator here. The result is a null
// value, a run in `spooled` with an empty text in `value`, or translated text in `value`.
bool Link::TakeSpooledLob(SpooledLob run, const Field& field, const LobSpool& spool, Value& value,
                          std::optional<SpooledLob>& spooled, std::string* error) const {
    const char* unreadable = "A large object from the server cannot be read back from its temporary file.";
    Field data = field;
    // An odd type is the nullable form and its data starts with an indicator byte. A run at 100 of
    // 21 bytes has the indicator at 100 and becomes a run at 101 of 20 bytes.
    if (field.type & 1) {
        std::string indicator;
        if (run.size == 0) {
            if (error) *error = "A large object from the server is cut short.";
            return false;
        }
        if (!spool.Read(run.at, 1, indicator)) {
            if (error) *error = unreadable;
            return false;
        }
        // An indicator with its top bit set, such as 0xFF, means null, and no data is read. 0x00
        // means that the value follows.
        if (static_cast<unsigned char>(indicator[0]) >= 0x80) {
            value = std::monostate{};
            return true;
        }
        ++run.at;
        --run.size;
        // The indicator has been taken off, so the copy of the field is made non-nullable;
        // otherwise TakeLob would take the first byte of the text for another one.
        data.type &= ~1;
    }
    if (field.IsBinaryLob() || LobCcsid(field, format_) == 1208) {
        // Bytes, or text that is UTF-8 already: they stay where they are.
        value = std::string();
        spooled = run;
        return true;
    }
    // Text in another CCSID is translated whole.
    std::string bytes;
    if (!spool.Read(run.at, static_cast<size_t>(run.size), bytes)) {
        if (error) *error = unreadable;
        return false;
    }
    return TakeLob(std::move(bytes), data, format_, value, error);
}

void Link::TakeRows(Cursor& cursor, Exchange& reply) {
    for (ExternalData& lob : reply.lobs) cursor.lobs.push_back(std::move(lob));
    reply.lobs.clear();
    for (CDDM* o : reply.objects) {
        // Appended, not assigned: a row may begin in one block and end in the next, and Next
        // leaves its first part in pending.
        if (o->GetCodePoint() == kQRYDTA) cursor.pending.append(View(static_cast<CBytesDDM*>(o)->GetData()));
        // ENDQRYRM says that the server has closed the query itself, so Close must not send a
        // CLSQRY for it. Rows may have come with it; Next reads what is pending before it looks at
        // atEnd.
        if (o->GetCodePoint() == kENDQRYRM) cursor.atEnd = true, cursor.open = false;
    }
}

bool Link::Open(Cursor& cursor, const std::string& sql, const std::vector<Value>& input, std::uint32_t blockSize,
                Failure& failure) {
    const CPKGNAMCSN pkg = Package(rdbName_, cursor.section);
    CPRPSQLSTT prp;
    prp.SetPKGNAMCSN(&pkg);
    auto stt = StatementText(sql);
    COPNQRY opn;
    opn.SetPKGNAMCSN(&pkg);
    opn.SetQRYBLKSZ(std::clamp(blockSize, kMinBlockSize, kMaxBlockSize));
    std::vector<Part> parts{{&prp, CDSS::RQSDSS}, {stt.get(), CDSS::OBJDSS}, {&opn, CDSS::RQSDSS}};
    // Declared here because parts holds a bare pointer to the object, which must live until
    // Request returns.
    std::unique_ptr<CSQLDTA> data;
    AddInput(parts, input, data);
    // Cleared before the request, because Receive writes the new reply's large objects into the
    // spool while it reads; clearing afterwards would destroy them.
    cursor.lobs.clear();
    cursor.rowLobs.clear();
    if (cursor.spool) cursor.spool->Clear();
    Exchange reply;
    reply.spool = cursor.spool.get();
    if (!Request(parts, reply, failure)) return false;
    auto* opened = reply.Find<COPNQRYRM>();
    auto* descriptor = dynamic_cast<CBytesDDM*>(reply.Find(kQRYDSC));
    if (opened == nullptr || descriptor == nullptr) {
        failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): the server opened no query."};
        return false;
    }
    // The server's number for this opening of the query, repeated in each CNTQRY and in the
    // CLSQRY.
    cursor.instance = opened->GetQRYINSID();
    // Set before the descriptor is read, so that the Close on the failure paths below really sends
    // a CLSQRY. The query is open on the server by now.
    cursor.open = true;
    cursor.atEnd = false;
    cursor.pending.clear();
    std::string why;
    if (!ReadQueryDescriptor(View(descriptor->GetData()), cursor.fields, &why)) {
        // A failure of the close goes into a throwaway, so the reason that made the query unusable
        // is the one reported.
        Failure ignored;
        Close(cursor, ignored);
        failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): " + why};
        return false;
    }
    cursor.overrideLocators =
        std::any_of(cursor.fields.begin(), cursor.fields.end(), [](const Field& f) { return f.IsLocator(); });
    TakeRows(cursor, reply);
    if (cursor.overrideLocators && !cursor.pending.empty()) {
        // Rows sent with the open carry locators, which the next CNTQRY can no longer turn into bytes.
        Failure ignored;
        Close(cursor, ignored);
        failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): the server sends large objects as "
                                               "locators with the first rows, which this product does not read."};
        return false;
    }
    return true;
}

// Tries to read a row from the bytes at hand and fetches another block only when there are none or
// the row is not whole. A row is read from its start again after each block, as pending is cut
// only when the row is complete.
RowResult Link::Next(Cursor& cursor, std::vector<Value>& row, Failure& failure) {
    // The large objects of the row read before are done with; those of rows still to come stay.
    cursor.rowLobs.clear();
    // The spool is emptied only when no object of a later row is waiting, since those are still
    // just positions in it.
    if (cursor.spool && cursor.lobs.empty()) cursor.spool->Clear();
    for (;;) {
        if (!cursor.pending.empty()) {
            Reader in(cursor.pending, format_);
            std::optional<Sqlca> ca;
            std::string why;
            std::vector<size_t> externalized;
            RowResult r = ReadRow(in, cursor.fields, format_, row, ca, &why, &externalized);
            if (r == RowResult::kRow && externalized.size() > cursor.lobs.size()) {
                // The row's large objects come after its block; without them it is not whole yet.
                if (cursor.atEnd || !cursor.open) {
                    why = "a row from the server lacks the data of its large objects.";
                    r = RowResult::kBad;
                } else {
                    // The reader has moved past the row, but pending has not been cut, so the row
                    // is read again once more data is here. A row with two large objects and one
                    // EXTDTA received so far takes this way.
                    r = RowResult::kIncomplete;
                }
            }
            if (r == RowResult::kRow) {
                // One place for each column, so that a spooled object is found by its column's
                // index; columns whose value is in the row itself stay nullopt.
                if (cursor.spool) cursor.rowLobs.assign(row.size(), std::nullopt);
                // The externalized columns and the queue are both in the server's order, so the
                // front of the queue belongs to the next column. The size check above makes sure
                // that the queue does not run dry.
                for (size_t column : externalized) {
                    ExternalData data = std::move(cursor.lobs.front());
                    cursor.lobs.pop_front();
                    const bool taken =
                        data.spooled ? TakeSpooledLob(data.run, cursor.fields[column], *cursor.spool, row[column],
                                                      cursor.rowLobs[column], &why)
                                     : TakeLob(std::move(data.bytes), cursor.fields[column], format_, row[column], &why);
                    if (!taken) {
                        r = RowResult::kBad;
                        break;
                    }
                }
            }
            if (r == RowResult::kBad) {
                failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): " + why};
                return r;
            }
            if (r == RowResult::kRow) {
                // Takes off exactly the bytes of this row; the next one then starts at offset 0.
                cursor.pending.erase(0, in.Offset());
                return r;
            }
            if (r == RowResult::kEnd) {
                cursor.pending.clear();
                cursor.atEnd = true;
                // The SQLCA in place of a row is either the normal end, such as +100, or an error
                // that ended the query. The latter is given as kBad with the server's codes.
                if (ca && ca->sqlCode < 0) {
                    FromSqlca(*ca, tokensByX14_, failure);
                    return RowResult::kBad;
                }
                return RowResult::kEnd;
            }
        }
        if (cursor.atEnd || !cursor.open) return RowResult::kEnd;
        CCNTQRY cnt;
        const CPKGNAMCSN pkg = Package(rdbName_, cursor.section);
        cnt.SetPKGNAMCSN(&pkg);
        cnt.SetQRYBLKSZ(blockSize_);
        cnt.SetQRYINSID(cursor.instance);
        std::vector<Part> parts{{&cnt, CDSS::RQSDSS}};
        // The first CNTQRY of a query whose large objects come as locators asks for their bytes.
        CBytesDDM override(kOUTOVR);
        if (cursor.overrideLocators) {
            std::vector<Field> wanted;
            // The override lists all fields, not just the locators: those without one go in as
            // they are.
            for (const Field& f : cursor.fields) wanted.push_back(LobInsteadOfLocator(f));
            const std::string descriptor = EncodeOverrideDescriptor(wanted);
            CByteStream bytes;
            bytes.Append(descriptor.data(), static_cast<DWORD>(descriptor.size()));
            override.SetData(bytes);
            parts.push_back({&override, CDSS::OBJDSS});
            // The rows to come are in the overridden form, so the fields must be replaced before
            // any of them is read. The flag is taken down so that the override goes out once.
            cursor.fields = std::move(wanted);
            cursor.overrideLocators = false;
        }
        Exchange reply;
        reply.spool = cursor.spool.get();
        if (!Request(parts, reply, failure)) return RowResult::kBad;
        const size_t before = cursor.pending.size(), lobsBefore = cursor.lobs.size();
        TakeRows(cursor, reply);
        // Large objects alone count as progress, as a row may be waiting just for them. A reply
        // that adds nothing and does not end the query would otherwise make this loop ask for
        // ever.
        if (cursor.pending.size() == before && cursor.lobs.size() == lobsBefore && !cursor.atEnd) {
            failure = Failure{-30020, "58009", {}, "SQL error -30020 (SQLSTATE 58009): the server sent no rows and no end."};
            return RowResult::kBad;
        }
    }
}

bool Link::Close(Cursor& cursor, Failure& failure) {
    cursor.lobs.clear();
    cursor.rowLobs.clear();
    if (cursor.spool) cursor.spool->Clear();
    // With the query already ended by the server, or the link gone, there is nothing to tell the
    // server, and closing succeeds. A cursor may therefore be closed more than once.
    if (!cursor.open || fd_ < 0) {
        cursor.open = false;
        return true;
    }
    // Taken down before the request, so a failed close is not tried again.
    cursor.open = false;
    CCLSQRY cls;
    const CPKGNAMCSN pkg = Package(rdbName_, cursor.section);
    cls.SetPKGNAMCSN(&pkg);
    cls.SetQRYINSID(cursor.instance);
    Exchange reply;
    return Request({{&cls, CDSS::RQSDSS}}, reply, failure);
}

// Without input the statement goes out as one immediate execution. With input it needs a prepare
// and then an execute, two exchanges. The section is given back on success and failure alike.
bool Link::Execute(const std::string& sql, const std::vector<Value>& input, long& rows, Failure& failure) {
    rows = 0;
    const std::uint16_t section = TakeSection();
    bool ok;
    if (input.empty()) {
        Exchange reply;
        auto stt = StatementText(sql);
        const CPKGNAMCSN pkg = Package(rdbName_, section);
        CEXCSQLIMM imm;
        imm.SetPKGNAMCSN(&pkg);
        ok = Request({{&imm, CDSS::RQSDSS}, {stt.get(), CDSS::OBJDSS}}, reply, failure);
        if (ok) rows = RowsTouched(reply);
    } else {
        ok = PrepareStatement(section, sql, failure) && ExecuteSection(section, input, rows, failure);
    }
    GiveSection(section);
    return ok;
}

// Unlike Prepare, asks for no description. The statement is left in the section, which
// ExecuteSection must then name.
bool Link::PrepareStatement(std::uint16_t section, const std::string& sql, Failure& failure) {
    const CPKGNAMCSN pkg = Package(rdbName_, section);
    CPRPSQLSTT prp;
    prp.SetPKGNAMCSN(&pkg);
    auto stt = StatementText(sql);
    Exchange prepared;
    return Request({{&prp, CDSS::RQSDSS}, {stt.get(), CDSS::OBJDSS}}, prepared, failure);
}

// The section must hold a statement prepared on this link. The input is encoded anew for each
// call, so one prepared section can be run with different values.
bool Link::ExecuteSection(std::uint16_t section, const std::vector<Value>& input, long& rows, Failure& failure) {
    rows = 0;
    const CPKGNAMCSN pkg = Package(rdbName_, section);
    CEXCSQLSTT exc;
    exc.SetPKGNAMCSN(&pkg);
    std::vector<Part> parts{{&exc, CDSS::RQSDSS}};
    std::unique_ptr<CSQLDTA> data;
    AddInput(parts, input, data);
    Exchange reply;
    if (!Request(parts, reply, failure)) return false;
    rows = RowsTouched(reply);
    return true;
}

// Must be called right after the command it belongs to was added, because Send gives an object the
// correlator of the command before it. `data` owns the object; parts only points to it. With no
// input nothing is added.
void Link::AddInput(std::vector<Part>& parts, const std::vector<Value>& input, std::unique_ptr<CSQLDTA>& data) {
    if (input.empty()) return;
    data = InputData(input);
    parts.push_back({data.get(), CDSS::OBJDSS});
}

long Link::RowsTouched(Exchange& reply) {
    if (auto* card = dynamic_cast<CBytesDDM*>(reply.Find(kSQLCARD))) {
        Reader in(View(card->GetData()), format_);
        std::optional<Sqlca> ca;
        // The third SQLERRD count is the number of rows an insert, update or delete touched. A
        // reply without an SQLCARD, or with a null SQLCA, counts as 0 rows.
        if (ReadSqlca(in, ca) && ca) return ca->errd[2];
    }
    return 0;
}

bool Link::Commit(Failure& failure) {
    CRDBCMM cmm;
    Exchange reply;
    return Request({{&cmm, CDSS::RQSDSS}}, reply, failure);
}

bool Link::Rollback(Failure& failure) {
    CRDBRLLBCK rbk;
    Exchange reply;
    return Request({{&rbk, CDSS::RQSDSS}}, reply, failure);
}

} // namespace vyk::vykwin::remote
