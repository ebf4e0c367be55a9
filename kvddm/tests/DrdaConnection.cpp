// The DRDA test connection over a plain socket.
#include "kvddm/tests/DrdaConnection.h"

#include "kvddm/ScalarDDM.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kvddm_test {

CByteStream Ebcdic(const std::u16string& text, WORD wCCSID) {
    // The code point 0 has no effect, because only the converted bytes are taken out and the
    // object is not emitted. The encoding follows wCCSID.
    CCharsDDM chars(0);
    chars.SetData(text.c_str(), wCCSID);
    CByteStream out;
    chars.GetData(&out);
    return out;
}

std::string HexOf(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps bytes from 0x80 up from becoming negative indexes.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string HexOf(const CByteStream& s) {
    return HexOf(std::string_view(reinterpret_cast<const char*>(s.GetData()), s.GetLength()));
}

Connection::Connection(const vyktest::DrdaPeer& peer, WORD wCCSID) : m_fd(peer.Connect()), m_wCCSID(wCCSID) {
    if (m_fd < 0) return;
    // Generous: the server makes its database at the first sign-on, which a loaded machine slows a lot.
    timeval tv{60, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Connection::~Connection() {
    if (m_fd >= 0) close(m_fd);
}

std::unique_ptr<CDSSChain> Connection::Exchange(const std::vector<Part>& parts) {
    CByteStream wire;
    for (size_t i = 0; i < parts.size(); ++i) {
        CDSS dss;
        dss.SetType(parts[i].eType);
        dss.SetCorrelator(parts[i].wCorrelator);
        const bool more = i + 1 < parts.size();
        dss.SetChained(more);
        // Correlators 30, 30, 31 give chained flags true, true, false and same-correlator flags
        // true, false, false.
        dss.SetSameCorrelator(more && parts[i + 1].wCorrelator == parts[i].wCorrelator);
        dss.AddDDMCommand(parts[i].pObject, FALSE);
        dss.Emit(wire, m_wCCSID);
    }
    const BYTE* p = wire.GetData();
    for (DWORD left = wire.GetLength(); left > 0;) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program.
        const ssize_t n = send(m_fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) return nullptr;
        p += n;
        left -= static_cast<DWORD>(n);
    }
    auto chain = std::make_unique<CDSSChain>();
    chain->SetCCSID(m_wCCSID);
    BYTE buffer[8192];
    while (!chain->IsComplete()) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) return nullptr;
        // Kept before Parse, so the bytes are there for a failure message even if Parse throws.
        m_received.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        chain->Parse(buffer, static_cast<DWORD>(n));
    }
    return chain;
}

std::vector<CDDM*> Objects(CDSSChain& chain) {
    // The pointers lead into the chain, so they are good only while it lives.
    std::vector<CDDM*> out;
    for (INT_PTR i = 0; i < chain.GetSize(); ++i) {
        CDSS* dss = chain.GetAt(i);
        for (int j = 0; j < dss->GetNumDDMCommands(); ++j) out.push_back(dss->GetDDMCommand(j));
    }
    return out;
}

} // namespace kvddm_test
