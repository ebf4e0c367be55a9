// The conversation with a remote DRDA server: sign-on, statements, queries and units of work,
// every command and reply built and parsed with kvddm's objects and every failure turned into a
// kverror error, traced through kvtrace's DDM records.
//
// Part of the query product stand-in's remote back end. A Link holds one TCP connection, inside TLS
// where the server's section asks for it (remote_tls.h), and is used by one thread at a time; Abort
// may be called from any thread (it shuts the socket, so a request waiting on the server ends at
// once with an error). Every send and receive is bounded by the
// link's timeout, so a server that stops answering or drops the connection fails the request
// instead of hanging it; after such a failure the link stays broken and every request fails.
// While a request waits for its reply the link asks its watch, at short intervals, whether the
// request is cancelled; a cancelled request closes the connection (the servers this back end
// talks to take no interrupt request) and fails with the cancel's codes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vykwin/remote_fdoca.h"
#include "platform/vykwin/remote_spool.h"

class CDDM;
class CSQLDTA;

namespace vyk::vykwin::remote {

class Tls;

// Where the server is and how to sign on to it.
struct Endpoint {
    std::string host;
    int port = 446;
    std::string rdbName;
    bool passwordMechanism = true;   // user id and password; false: user id only
    int timeoutSeconds = 60;
    std::uint32_t blockSize = 32767;   // of the blocks of rows the server sends after the first
    // TLS around the whole conversation, the server's certificate checked against `certificateFile`
    // (empty: the system's trusted authorities) and its name against `host`. Without TLS a password
    // travels readable: the link sends one only to a loopback address, or where
    // `plainPasswordAllowed` says the server's section asked for that.
    bool tls = false;
    std::string certificateFile;
    bool plainPasswordAllowed = false;
};

// The block sizes a server must take.
inline constexpr std::uint32_t kMinBlockSize = 512, kMaxBlockSize = 10485760;

// One EXTDTA received: its bytes, or where they are in the cursor's spool.
struct ExternalData {
    std::string bytes;
    bool spooled = false;
    SpooledLob run;
};

// An open query on the server: its instance, its fields, and the rows received but not yet read.
struct Cursor {
    std::uint16_t section = 0;
    std::uint64_t instance = 0;
    std::vector<Field> fields;
    std::string pending;      // QRYDTA bytes not read yet
    std::deque<ExternalData> lobs;   // EXTDTA data received, in the order of the rows' large objects
    // Where the large objects go as they come off the connection; without one they are held in
    // memory and handed over in the row's values.
    std::unique_ptr<LobSpool> spool;
    // With a spool: for each column of the row read last, its large object's bytes in the spool
    // (its value in the row is then an empty text). They stay there until the next row is read.
    std::vector<std::optional<SpooledLob>> rowLobs;
    bool atEnd = false;       // the server said the data ended (or closed the query)
    bool open = false;
    // The query's large objects come as locators: the first CNTQRY asks for their bytes instead.
    bool overrideLocators = false;
};

// The most bytes one large object may have: what the engine's statements hold in one value.
inline constexpr std::uint64_t kMaxLobBytes = 1000000000;

class Link {
public:
    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connects and signs on (EXCSAT, ACCSEC, SECCHK, ACCRDB); false with the failure.
    bool SignOn(const Endpoint& endpoint, const std::string& userId, const std::string& password, Failure& failure);
    bool Broken() const { return fd_ < 0; }
    void Abort();
    // Asked while a reply is awaited; true cancels the request. Runs on the link's thread.
    void SetWatch(std::function<bool()> cancelled) { watch_ = std::move(cancelled); }
    std::uint32_t BlockSize() const { return blockSize_; }

    // A fresh section of the package for one statement, and its return when the statement is done.
    std::uint16_t TakeSection();
    void GiveSection(std::uint16_t section);

    // Prepares the text in a section and describes its result; false with the failure.
    bool Prepare(std::uint16_t section, const std::string& sql, std::vector<ColumnInfo>& columns, Failure& failure);
    // Prepares the text in the cursor's section and opens it with the input values (SQLDTA), in one
    // request; receives the first block of rows, of at most `blockSize` bytes (the next blocks
    // are of the endpoint's size).
    bool Open(Cursor& cursor, const std::string& sql, const std::vector<Value>& input, std::uint32_t blockSize,
              Failure& failure);
    // Reads the next row; asks the server for the next block when the rows received are used up.
    // kRow with the row, kEnd at the end of data, kBad with the failure.
    RowResult Next(Cursor& cursor, std::vector<Value>& row, Failure& failure);
    // Closes the query on the server (nothing when it is not open).
    bool Close(Cursor& cursor, Failure& failure);
    // Runs a statement that returns no rows: at once without input, else prepared and executed
    // with its input. `rows` receives the count of rows it touched.
    bool Execute(const std::string& sql, const std::vector<Value>& input, long& rows, Failure& failure);
    // The same in two steps, for a statement run with many sets of input: the text prepared in a
    // section, then run there with one set.
    bool PrepareStatement(std::uint16_t section, const std::string& sql, Failure& failure);
    bool ExecuteSection(std::uint16_t section, const std::vector<Value>& input, long& rows, Failure& failure);
    bool Commit(Failure& failure);
    bool Rollback(Failure& failure);

    const DataFormat& Format() const { return format_; }
    // The server's product id from its ACCRDB reply.
    const std::string& ProductId() const { return productId_; }

private:
    struct Exchange;
    struct Part {
        CDDM* object;
        int dssType;
    };
    bool Send(const std::vector<Part>& parts, Failure& failure);
    bool Receive(Exchange& reply, Failure& failure);
    // Waits until the socket has data, asking the watch meanwhile; false with the failure when
    // the deadline passes, the connection fails or the request is cancelled.
    bool AwaitData(std::chrono::steady_clock::time_point deadline, Failure& failure);
    // The failure a reply reports (an SQLCA with a negative code, a reply message of error
    // severity); false when it reports none.
    bool ReplyFailure(Exchange& reply, Failure& failure);
    bool Request(const std::vector<Part>& parts, Exchange& reply, Failure& failure);
    void TakeRows(Cursor& cursor, Exchange& reply);
    // A spooled EXTDTA as its field's value: null for a null indicator, else an empty text with
    // the bytes' run in `spooled` (a text in a CCSID other than UTF-8 is read, translated and
    // given whole in `value`). False with the reason.
    bool TakeSpooledLob(SpooledLob run, const Field& field, const LobSpool& spool, Value& value,
                        std::optional<SpooledLob>& spooled, std::string* error) const;
    // The input values as an SQLDTA object after the command (nothing without values); `data` owns it.
    static void AddInput(std::vector<Part>& parts, const std::vector<Value>& input, std::unique_ptr<CSQLDTA>& data);
    // The count of rows a statement touched, from its reply's SQLCA.
    long RowsTouched(Exchange& reply);
    // Closes the link after a failure of its connection (a POSIX errno; EPROTO for a reply that
    // breaks the protocol); `what` says what failed, when not that the connection was lost, and the
    // errno's own text follows unless `withErrnoText` is false.
    void Drop(Failure& failure, int error, const char* what = nullptr, bool withErrnoText = true);

    std::atomic<int> fd_{-1};
    std::unique_ptr<Tls> tls_;   // while the connection runs inside TLS
    int timeout_ = 60;
    std::uint32_t blockSize_ = 32767;
    std::function<bool()> watch_;
    std::string rdbName_;
    std::uint16_t correlator_ = 0;
    DataFormat format_;
    std::vector<std::uint16_t> freeSections_;
    std::uint16_t nextSection_ = 1;
    bool tokensByX14_ = false;   // the server parts message tokens with X'14' rather than X'FF'
    std::string productId_;
};

} // namespace vyk::vykwin::remote
