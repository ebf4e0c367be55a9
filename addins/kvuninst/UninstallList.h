// The uninstaller's list "kvuninst.txt": libraries to call through their uninstall entries and
// clean-up commands to run, one per line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kvuninst {

enum class Mode { Initialize, UnInitialize };

// The longest line carried out, in characters without the line end. Longer lines are skipped
// with a log line on standard error rather than cut into pieces.
inline constexpr std::size_t kMaxLineLength = 266;
inline constexpr unsigned kCommandTimeoutMs = 60000;

// The list in the Windows folder if it opens, else the one in libraryFolder; none: nullopt.
std::optional<std::filesystem::path> FindUninstallList(const std::filesystem::path& windowsFolder,
                                                       const std::filesystem::path& libraryFolder);

// Carries out every line of the list in order. Failures of a line are passed over.
void RunUninstallList(const std::filesystem::path& list, Mode mode, long value,
                      unsigned commandTimeoutMs = kCommandTimeoutMs);

} // namespace kvuninst
