// TLS under the remote back end's DRDA conversation, over OpenSSL (see remote_tls.h).
#include "platform/vykwin/remote_tls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vyk::vykwin::remote {
namespace {

// The reason OpenSSL gives for its last failure, or the fallback.
std::string LastOpenSslReason(const char* fallback) {
    // Peeking leaves the error queue as it is. Start, Write and Read clear the queue before they
    // call OpenSSL, so the newest entry belongs to the current operation. A code with no
    // registered text gives null, hence the second fallback.
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : fallback;
}

bool IsAddressLiteral(const std::string& host) {
    in6_addr a6{};
    in_addr a4{};
    return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// One recv into the engine's incoming buffer; false with errno set (ECONNRESET at the stream's end).
bool Receive(int fd, BIO* in) {
    char raw[16 * 1024 + 512];   // a whole record at most
    ssize_t n;
    do {
        n = ::recv(fd, raw, sizeof raw, 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) errno = ECONNRESET;
    // A recv that gives up waiting reports EAGAIN; callers get it as a timeout, the same errno a
    // handshake that runs out of time gives.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) errno = ETIMEDOUT;
    if (n <= 0) return false;
    return BIO_write(in, raw, static_cast<int>(n)) == n || (errno = ENOMEM, false);
}

} // namespace

// Both calls accept null, so an object whose Start never ran or stopped early is destroyed the
// same way. Freeing ssl_ also frees the two buffers handed to it by SSL_set_bio.
Tls::~Tls() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
}

bool Tls::Start(int fd, const std::string& host, const std::string& certificateFile, int timeoutSeconds,
                std::string& why, int& error) {
    ERR_clear_error();
    // Holds for every failure of set-up, certificate or protocol; only the socket failures and the
    // timeout further down replace it.
    error = ECONNABORTED;
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (ctx_ == nullptr) {
        why = "TLS cannot be set up: " + LastOpenSslReason("no memory");
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // A client's default is to carry on after a failed chain check. With this mode the handshake
    // itself fails, so no data is exchanged with an unproven server.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    // A named file takes the place of the system's authorities and is not added to them.
    if (certificateFile.empty()) {
        if (SSL_CTX_set_default_verify_paths(ctx_) != 1) {
            why = "the system's trusted certificates cannot be read: " + LastOpenSslReason("unknown reason");
            return false;
        }
    } else if (::access(certificateFile.c_str(), R_OK) != 0) {
        why = "the certificate file " + certificateFile + " cannot be read (" + std::strerror(errno) + ")";
        return false;
    } else if (SSL_CTX_load_verify_locations(ctx_, certificateFile.c_str(), nullptr) != 1) {
        why = "the certificate file " + certificateFile + " holds no PEM certificate (" +
              LastOpenSslReason("unknown reason") + ")";
        return false;
    }
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    if (ssl_ == nullptr || in_ == nullptr || out_ == nullptr) {
        // The buffers are not yet owned by ssl_, so they are released here and nulled; ssl_ and
        // ctx_ are left to the destructor.
        BIO_free(in_);
        BIO_free(out_);
        in_ = out_ = nullptr;
        why = "TLS cannot be set up: no memory";
        return false;
    }
    SSL_set_bio(ssl_, in_, out_);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    // A wildcard must fill a whole label: "*.example.com" matches db1.example.com,
    // "db*.example.com" does not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is compared with the certificate's IP entries. A name is also sent in the
    // handshake (SNI), which lets a host serving several names choose its certificate; SNI does
    // not allow addresses.
    const bool named = IsAddressLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                              : SSL_set1_host(ssl_, host.c_str()) == 1 &&
                                                    SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
    if (!named) {
        why = "the host name " + host + " cannot be checked against a certificate";
        return false;
    }
    SSL_set_connect_state(ssl_);

    // One deadline covers all rounds: with 30 seconds allowed and 20 used by the first answer, the
    // next wait gets 10.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        const int r = SSL_do_handshake(ssl_);
        // Flushed before the result is looked at, because a finished handshake may still have its
        // last message in out_, and a failed one the alert that tells the server why.
        if (!Flush(fd)) {
            error = errno;
            why = "the connection failed during the TLS handshake";
            return false;
        }
        if (r == 1) return true;
        // The outgoing memory buffer grows as needed, so wanting input is the one state that can
        // continue; any other result ends the handshake.
        if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        int n = 0;
        if (left.count() > 0) {
            do {
                n = ::poll(&p, 1, static_cast<int>(left.count()));
            } while (n < 0 && errno == EINTR);
        }
        // Also reached without polling when the deadline has already passed, since n then stays 0.
        if (n == 0) {
            error = ETIMEDOUT;
            why = "the server did not answer the TLS handshake within " + std::to_string(timeoutSeconds) +
                  " seconds; it may not take TLS connections";
            return false;
        }
        if (n < 0 || !Receive(fd, in_)) {
            error = errno;
            why = error == ECONNRESET ? "the server closed the connection during the TLS handshake; it may not take "
                                        "TLS connections"
                                      : "the connection failed during the TLS handshake";
            return false;
        }
    }
    // Tells a refused certificate from other handshake failures, such as a peer that does not
    // speak TLS.
    const long verified = SSL_get_verify_result(ssl_);
    if (verified != X509_V_OK)
        why = std::string("the certificate it showed was refused (") + X509_verify_cert_error_string(verified) + ")";
    else
        why = "the TLS handshake failed (" + LastOpenSslReason("unknown reason") + "); it may not take TLS connections";
    return false;
}

bool Tls::Write(int fd, const void* data, std::size_t size) {
    ERR_clear_error();
    size_t written = 0;
    // An empty write skips the encryption but still flushes. Success means all of the data was
    // encrypted, as partial writes are not enabled.
    if (size > 0 && SSL_write_ex(ssl_, data, size, &written) != 1) {
        errno = EPROTO;
        return false;
    }
    return Flush(fd);
}

// The first attempt uses bytes already received; only if they fall short is the socket read, once,
// before the second. If 6,000 bytes of a 16,000-byte record have arrived, the result is 0 and they
// stay in in_ for the next call.
ssize_t Tls::Read(int fd, void* buffer, std::size_t size) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        ERR_clear_error();
        size_t got = 0;
        const int r = SSL_read_ex(ssl_, buffer, size, &got);
        if (r == 1) return static_cast<ssize_t>(got);
        const int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_ZERO_RETURN) {
            errno = ECONNRESET;
            return -1;
        }
        if (e != SSL_ERROR_WANT_READ) {
            errno = EPROTO;
            return -1;
        }
        // What the engine answers by itself (a key update) goes before it waits for more.
        if (!Flush(fd)) return -1;
        // No second recv: the caller waited for one arrival, and another could block.
        if (attempt == 0 && !Receive(fd, in_)) return -1;
    }
    return 0;
}

// Counts decrypted bytes left from a record and encrypted bytes not yet taken from in_. The latter
// may be part of a record, so true does not promise plain bytes.
bool Tls::Pending() const { return SSL_pending(ssl_) > 0 || BIO_ctrl_pending(in_) > 0; }

// Moves out_ to the socket in chunks: 20,000 waiting bytes go as 16,384 and 3,616. The inner loop
// resumes after a short send. Bytes leave out_ before they are sent, so after a failure the record
// stream has a gap and the connection cannot continue.
bool Tls::Flush(int fd) {
    char chunk[16 * 1024];
    while (BIO_ctrl_pending(out_) > 0) {
        const int n = BIO_read(out_, chunk, sizeof chunk);
        if (n <= 0) break;
        for (int sent = 0; sent < n;) {
            const ssize_t w = ::send(fd, chunk + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EPIPE;
                else if (errno == EAGAIN || errno == EWOULDBLOCK) errno = ETIMEDOUT;
                return false;
            }
            sent += static_cast<int>(w);
        }
    }
    return true;
}

} // namespace vyk::vykwin::remote
