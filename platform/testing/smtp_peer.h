// SMTP peers for tests on a free loopback port: a real SMTP server, or a scripted fault peer.
//
// The real server is Debian's python3-aiosmtpd; it writes every message it accepts to the
// peer's folder, and ParseMail reads one back with Python's email package. The scripted peers
// (refuse_rcpt, drop_after_data, split_reply, multiline, no_quit_reply, and the faults tempfail,
// tempfail_once, refuse_all, drop_mid_data, stall_greeting, stall_after_data; smtp_peer.py says
// what each does) answer from a script, one connection at a time, and log the commands they
// receive. A peer is started and stopped by its process id, stopped
// when the object dies, and its start-up and every wait are bounded in time.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyktest {

class SmtpPeer {
public:
    // True when python3 with aiosmtpd is on this machine; a test skips when not.
    static bool Available();

    // script: "accept" for the real server, or one of the scripted peers. The timeout guards
    // against a peer that never comes up; a loaded machine may take long to start Python.
    explicit SmtpPeer(std::filesystem::path folder, std::string script = "accept",
                      std::chrono::seconds timeout = std::chrono::seconds(180));
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int Port() const { return port_; }
    // The messages received so far (message-N.eml), waiting up to timeout for at least count.
    std::vector<std::filesystem::path> Messages(std::size_t count = 0,
                                                std::chrono::seconds timeout = std::chrono::seconds(20)) const;
    // The envelope of a message: its sender, then its recipients.
    std::vector<std::string> Envelope(const std::filesystem::path& message) const;
    // The command lines a scripted peer received.
    std::string Transcript() const;

private:
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A message as Python's email package reads it: header fields by lower-case name, the decoded
// texts of the body parts, and each attachment's file name, content type and decoded bytes.
struct ParsedMail {
    std::map<std::string, std::string> headers;
    int defects = 0;
    struct Part {
        std::string contentType;
        std::string charset;
        std::string fileName;
        std::string bytes;  // the text (UTF-8) of a body, the decoded bytes of an attachment
    };
    std::vector<Part> bodies;
    std::vector<Part> attachments;
};
// Throws std::runtime_error when the parser cannot run.
ParsedMail ParseMail(const std::filesystem::path& message);

} // namespace vyktest
