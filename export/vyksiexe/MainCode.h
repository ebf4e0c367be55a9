// The unattended export runner's module: the export command line's grammar and the three drivers
// that create an export object by ProgID, set its properties from the line and run it.
#pragma once

#include <string>
#include <vector>

namespace vyksiexe {

// The ProgID family of the runner's brand: "Vyk" or "Zuv".
struct Brand {
    const char* family;
};
inline constexpr Brand kVykBrand{"Vyk"};
inline constexpr Brand kZuvBrand{"Zuv"};

// Arguments of the line numbered from 1; position 0 exists and stays empty. An empty line splits
// the host process's command-line arguments instead.
std::vector<std::string> SplitArguments(long maximum = 10, const std::string& line = {});

// The host process's command-line arguments, without the program name.
std::string HostArguments();

// Runs the driver of the first argument that names a target; empty when the export succeeded or
// no target was named, else the failure text.
std::string RunCommandLine(const std::string& line, Brand brand);

// Stops the Excel or Sprelli export in progress on this thread; nothing when none runs.
void CancelExport();

// Runs the host's command line at load when it begins with a target argument.
void AutoRunCommandLine(Brand brand);

// The runner's own texts by number (101 to 103).
std::string RunnerText(int number);

} // namespace vyksiexe
