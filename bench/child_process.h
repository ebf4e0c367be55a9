// Whole processes for the benchmarks that time a program from outside: fork, exec, wait, with the
// machine folder set and the child's peak resident set read back; and byte-for-byte comparison of
// two outputs.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_server.h"

namespace vykbench {

// Runs a whole process with VYK_HOME set and its standard output into `output` (or nowhere), its
// standard error nowhere; ends the benchmark when it fails. Returns its peak resident set in KiB;
// `used`, when given, receives all it used (its processor time, its page faults).
inline long RunProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
                       const std::filesystem::path& output, rusage* used = nullptr) {
    const pid_t pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        setenv("VYK_HOME", home.c_str(), 1);
        const int out = output.empty() ? open("/dev/null", O_WRONLY) : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    Check(wait4(pid, &status, 0, &usage) == pid, "waiting for a run");
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, args[0].c_str());
    if (used) *used = usage;
    return usage.ru_maxrss;
}

// Whether two files hold the same bytes (false when either cannot be read).
inline bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(a, ec);
    if (ec || size != std::filesystem::file_size(b, ec) || ec) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return fa && fb && std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb));
}

} // namespace vykbench
