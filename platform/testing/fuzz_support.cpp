// The scratch folder of the fuzz entries and their invariant check.
#include "platform/testing/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vyktest {
namespace {

struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyk-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards. A
        // failure aborts, so `path` is never left empty.
        if (mkdtemp(pattern.data()) == nullptr) FuzzInvariantBroken("no scratch folder could be made");
        path = pattern;
        setenv("VYK_HOME", path.c_str(), 1);
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

const std::filesystem::path& FuzzScratchFolder() {
    // Built on the first call and destroyed at normal exit; an abort skips the destructor and
    // leaves the folder behind.
    static ScratchFolder folder;
    return folder.path;
}

std::filesystem::path WriteFuzzInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = FuzzScratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the test below also sees errors that only appear then.
    out.close();
    if (!out) FuzzInvariantBroken("the input file could not be written");
    return path;
}

void FuzzInvariantBroken(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace vyktest
