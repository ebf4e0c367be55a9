// Starts and stops the loopback SMTP test peers and reads their messages back.
#include "platform/testing/smtp_peer.h"

#include "platform/testing/loopback.h"
#include "platform/testing/machine_folder.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vyktest {
namespace {

const char* const kPython = "/usr/bin/python3";

// A file that cannot be opened gives an empty string, not an error, so a missing log or transcript
// reads like an empty one.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path Script(const char* name) { return SourceDir() / "platform" / "testing" / name; }

// Runs a program with its output to a file and waits for it, at most `timeout`.
int RunTo(const std::vector<std::string>& args, const std::filesystem::path& output, std::chrono::seconds timeout) {
    // Returns the program's exit status; -1 stands for a failed fork, a timeout or death by a
    // signal, and 127 for a program that could not be executed.
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            // Only standard output is redirected: the program's error text still goes to the
            // test's own standard error.
            dup2(fd, 1);
            close(fd);
        }
        // execv wants a null-terminated array of pointers; these point into the child's copy of
        // args. It does not search PATH, so args[0] must be a full path.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child must still be waited for, or it stays behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool SmtpPeer::Available() {
    if (access(kPython, X_OK) != 0) return false;
    // Starting Python is slow, so the import is tried once per process and the answer kept. A
    // missing module makes Python exit with 1, which counts as not available.
    static const int found = [] {
        const std::filesystem::path out = std::filesystem::temp_directory_path() / ("aiosmtpd-probe-" + std::to_string(getpid()));
        const int rc = RunTo({kPython, "-c", "import aiosmtpd.controller"}, out, std::chrono::seconds(20));
        std::filesystem::remove(out);
        return rc == 0 ? 1 : 0;
    }();
    return found == 1;
}

// Starts the peer and returns once it has made the file "ready" in the folder. The file's mere
// existence ends the wait, so the folder must not hold one from an earlier peer. All attempts
// share one deadline.
SmtpPeer::SmtpPeer(std::filesystem::path folder, std::string script, std::chrono::seconds timeout)
    : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The port is found free here and bound by the peer a moment later; on a busy machine another
    // process may take it in between, and the peer then tries another.
    for (int attempt = 1;; ++attempt) {
        port_ = FreeLoopbackPort();
        if (port_ == 0) throw std::runtime_error("no free loopback port");
        // The strings are built before the fork, so the child has only system calls left to make
        // before it becomes Python.
        const std::string program = Script("smtp_peer.py").string(), port = std::to_string(port_),
                          log = (folder_ / "peer.log").string(), dir = folder_.string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Both streams go to the log because its text is searched below for the reason of a
            // failed start. Truncating it keeps an earlier attempt's "already in use" from being
            // found again.
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            execl(kPython, kPython, program.c_str(), dir.c_str(), port.c_str(), script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        bool taken = false;
        while (!taken && std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(folder_ / "ready")) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has been reaped and the system may reuse its number, so pid_ must no
                // longer name it.
                pid_ = -1;
                const std::string said = ReadFile(folder_ / "peer.log");
                // Attempts 1 to 4 go round again with a new port when the log says "already in
                // use"; the fifth throws, as does any other early end.
                taken = attempt < 5 && said.find("already in use") != std::string::npos;
                if (!taken) throw std::runtime_error("SMTP peer ended at start-up: " + said);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Not taken means the deadline passed with the peer running but not ready.
        if (!taken) break;
    }
    const std::string text = ReadFile(folder_ / "peer.log");
    // The members are destroyed by the throw itself; only the child is ours to end here.
    StopPeer(pid_);
    throw std::runtime_error("SMTP peer did not come up in time: " + text);
}

SmtpPeer::~SmtpPeer() { StopPeer(pid_); }

// Counts from 1 up to the first missing number: with messages 1, 2 and 4 present it returns two
// paths. After the timeout it returns what there is, so the caller must check the size. A count of
// 0 returns after the first look.
std::vector<std::filesystem::path> SmtpPeer::Messages(std::size_t count, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::filesystem::path> found;
        for (std::size_t n = 1;; ++n) {
            const auto path = folder_ / ("message-" + std::to_string(n) + ".eml");
            if (!std::filesystem::exists(path)) break;
            found.push_back(path);
        }
        if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The envelope lies beside the message, message-2.env for message-2.eml, one entry per line. A
// missing file gives an empty list.
std::vector<std::string> SmtpPeer::Envelope(const std::filesystem::path& message) const {
    std::filesystem::path env = message;
    env.replace_extension(".env");
    std::ifstream in(env);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string SmtpPeer::Transcript() const { return ReadFile(folder_ / "transcript.txt"); }

// For message-1.eml the script gets the folder message-1-parts for the decoded parts, and its
// standard output becomes the listing message-1-parts.txt.
ParsedMail ParseMail(const std::filesystem::path& message) {
    const std::filesystem::path outdir = message.parent_path() / (message.stem().string() + "-parts");
    const std::filesystem::path listing = outdir.string() + ".txt";
    std::filesystem::create_directories(outdir);
    if (RunTo({kPython, Script("parse_mail.py").string(), message.string(), outdir.string()}, listing,
              std::chrono::seconds(30)) != 0)
        throw std::runtime_error("parse_mail.py failed on " + message.string());
    ParsedMail mail;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, and a line without a tab gives one field, so fields[0] always
        // exists.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields[0] == "body" && fields.size() == 4) {
            mail.bodies.push_back({fields[2], fields[3], "", ReadFile(outdir / ("body-" + fields[1] + ".txt"))});
        } else if (fields[0] == "attachment" && fields.size() == 4) {
            // The listing names the file before the content type, the reverse of their order in
            // Part.
            mail.attachments.push_back({fields[3], "", fields[2], ReadFile(outdir / ("attachment-" + fields[1] + ".bin"))});
        } else if (fields[0] == "defects" && fields.size() == 2) {
            mail.defects = std::stoi(fields[1]);
        } else if (fields.size() == 2) {
            // Any other line of two fields is a header; a name that comes twice keeps its last
            // value.
            mail.headers[fields[0]] = fields[1];
        }
    }
    return mail;
}

} // namespace vyktest
