// Running an outside program without a shell: argument vectors, captured output, and the
// splitting of a Windows-style command line into arguments.
//
// Internal to the task scheduler stand-in. Safe across threads (each call has its own pipes).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyk::tasksched {

struct ProgramResult {
    int exitCode = -1; // -1 when the program could not be started or did not end normally
    std::string output; // its standard output
    std::string errors; // its standard error
};

// Runs argv (argv[0] searched on PATH when it has no slash), feeding input to its standard input.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = std::string());

// The arguments of a command line as the Windows runtime splits it: blanks separate, double
// quotes group (and are removed), a backslash escapes a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A value quoted for a POSIX shell line (a crontab entry).
std::string ShellQuote(const std::string& value);

} // namespace vyk::tasksched
