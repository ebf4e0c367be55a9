// Support for the fuzz entries (LLVMFuzzerTestOneInput) of readers that take a file or read the
// machine folder: one private scratch folder per process, which is also its machine folder, so an
// entry never reads or changes a person's settings. Not safe across threads; libFuzzer calls an
// entry from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vyktest {

// The process's scratch folder, made on first use; $VYK_HOME points at it from then on. It is
// removed when the process ends normally.
const std::filesystem::path& FuzzScratchFolder();

// Writes the bytes to `name` in the scratch folder, replacing what was there, and returns its path.
// A failed write aborts: an entry that went on would test nothing.
std::filesystem::path WriteFuzzInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// Ends the process with a message when a reader broke a promise of its own; libFuzzer and the
// corpus driver both count the abort as a fault.
[[noreturn]] void FuzzInvariantBroken(const char* what);

} // namespace vyktest
