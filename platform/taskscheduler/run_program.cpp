// Child processes with pipes for the crontab program and the fired jobs.
#include "platform/taskscheduler/run_program.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child process from an argument vector with its three standard streams on pipes, and holds
// the text helpers that split a command line and quote a shell word. RunProgram opens the pipes,
// spawns the child, closes the child's ends on its own side, feeds input while collecting both
// outputs, and then reaps the child for its exit code. A descriptor set to -1 marks a finished
// stream, and the pump loop steers by that.
extern char** environ;

namespace vyk::tasksched {
namespace {

// Resetting to -1 makes a second call harmless, so the cleanup paths can close every end without
// tracking which are still open.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    ProgramResult result;
    if (argv.empty()) return result;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of the spawned program; the copies that dup2 makes on 0, 1
    // and 2 do not carry the flag and stay open there.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int* p : {in, out, err}) CloseFd(p[0]), CloseFd(p[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: while it held the write ends itself, its reads would
    // never reach end of file.
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (rc != 0) {
        CloseFd(in[1]);
        CloseFd(out[0]);
        CloseFd(err[0]);
        return result;
    }
    // Input and output are pumped together so a child that writes a lot before reading its input
    // cannot block on a full pipe.
    size_t written = 0;
    if (input.empty()) CloseFd(in[1]);
    // A child that exits without reading its input must not end this process; the caller's own
    // handling of SIGPIPE comes back afterwards.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    const bool swapped = !input.empty() && ::sigaction(SIGPIPE, &ignore, &previous) == 0;
    // Only the two outputs keep the loop going; unread input does not.
    while (out[0] >= 0 || err[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Closing after the last byte gives the child its end of input; after a failed
                // write there is no more to send.
                if (w < 0 || written == input.size()) CloseFd(in[1]);
                continue;
            }
            char buf[4096];
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            // A reference to the array slot, so that closing it also takes the stream out of the
            // next poll.
            int& fd = fds[i].fd == out[0] ? out[0] : err[0];
            std::string& sink = fds[i].fd == out[0] ? result.output : result.errors;
            if (r > 0) sink.append(buf, static_cast<size_t>(r));
            else if (r == 0 || errno != EINTR) CloseFd(fd);
        }
    }
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    if (swapped) ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps the default exit code of -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // Other backslashes stay as they are, so C:\dir survives.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            // Set even for an empty pair of quotes, so "" yields an empty argument.
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

std::string ShellQuote(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

} // namespace vyk::tasksched
