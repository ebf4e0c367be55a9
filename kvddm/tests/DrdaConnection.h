// A test's connection to a real DRDA server: request chains built from kvddm objects sent over a
// plain socket, and the whole reply chain read back. Every socket operation is bounded by a timeout.
#pragma once

#include "platform/kvbytstr/CByteStream.h"
#include "kvddm/CDSS.h"
#include "platform/testing/drda_peer.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvddm_test {

// The text as a character parameter's bytes in the given CCSID.
CByteStream Ebcdic(const std::u16string& text, WORD wCCSID);

std::string HexOf(std::string_view bytes);
std::string HexOf(const CByteStream& s);

// One request DSS: an object (the caller's), its type and its correlator.
struct Part {
    CDDM* pObject;
    CDSS::EDSSType eType;
    WORD wCorrelator;
};

class Connection {
public:
    Connection(const vyktest::DrdaPeer& peer, WORD wCCSID);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Sends the parts as one chain and reads the whole reply chain; null when the socket fails.
    std::unique_ptr<CDSSChain> Exchange(const std::vector<Part>& parts);
    // The bytes received so far, in hex, for failure messages.
    std::string ReceivedHex() const { return HexOf(m_received); }
    // Every byte received so far, as the server sent it.
    const std::string& Received() const { return m_received; }

private:
    int m_fd;
    WORD m_wCCSID;
    std::string m_received;
};

// Every object of a reply chain, in order.
std::vector<CDDM*> Objects(CDSSChain& chain);

template <class T>
T* Find(const std::vector<CDDM*>& objects) {
    for (CDDM* o : objects)
        if (auto* t = dynamic_cast<T*>(o)) return t;
    return nullptr;
}

} // namespace kvddm_test
