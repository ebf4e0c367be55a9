// TLS under the DRDA conversation of the remote back end: the handshake that proves the server's
// identity (its certificate chain against the system's trust or a file the server's section names,
// its name against the host the section names), then the records both ways.
//
// Part of the query product stand-in's remote back end. The socket stays the link's: this object
// only encrypts and decrypts, through memory buffers, and moves the records itself with send and
// recv, so a server that closes the connection never raises SIGPIPE and the link can wait on the
// socket as it does for a plain connection. Used by the link's thread only.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace vyk::vykwin::remote {

class Tls {
public:
    Tls() = default;
    ~Tls();
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;

    // Runs the handshake on the connected socket `fd`, each wait bounded by `timeoutSeconds`. The
    // server's chain is checked against `certificateFile` (PEM: the server's own certificate or the
    // authority that issued it) or, when that is empty, the system's trusted authorities; its name
    // against `host` (an address literal against the certificate's addresses). False with `why`, a
    // sentence of what failed, and `error` an errno for the communication error (ETIMEDOUT for a
    // server that did not answer, ECONNRESET for one that closed the connection, ECONNABORTED for a
    // handshake or a certificate refused).
    bool Start(int fd, const std::string& host, const std::string& certificateFile, int timeoutSeconds,
               std::string& why, int& error);
    // Encrypts the bytes and sends them whole; false with errno set.
    bool Write(int fd, const void* data, std::size_t size);
    // Reads once from the socket (it should have data: the caller waited for it) and gives the plain
    // bytes that completes: > 0 bytes, 0 when no record is complete yet, -1 with errno (ECONNRESET
    // when the server closed the connection, EPROTO for a record that does not decrypt).
    ssize_t Read(int fd, void* buffer, std::size_t size);
    // Whether bytes received are waiting to be read without the socket (a wait on it would not see them).
    bool Pending() const;

private:
    // Sends what the engine has written into its outgoing buffer; false with errno set.
    bool Flush(int fd);

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;    // owned by ssl_
    BIO* out_ = nullptr;   // owned by ssl_
};

} // namespace vyk::vykwin::remote
