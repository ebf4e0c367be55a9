// Benchmark: the mail component's base64 file encoder on a 50 MB attachment against coreutils
// base64 on the same file, in one run. Both write 76-character lines to a file in the same folder.
#include "services/kvmail/CAttachment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 50u << 20;

// The folder, with the attachment written once: bytes of a simple generator, so nothing repeats
// at a period a cache or a branch predictor could learn.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mail-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const std::filesystem::path f = pattern;
        std::vector<char> bytes(kSize);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<char>(x >> 56);
        }
        std::ofstream(f / "attachment.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return f;
    }();
    return folder;
}

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    }
};

void BM_EncodeFileBase64(benchmark::State& state) {
    const std::string source = (Folder() / "attachment.bin").string();
    const std::string target = (Folder() / "component.b64").string();
    for (auto _ : state) {
        if (EncodeFileBase64(source.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the encoder failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_EncodeFileBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoreutilsBase64(benchmark::State& state) {
    const std::string command = "base64 '" + (Folder() / "attachment.bin").string() + "' > '" +
                                (Folder() / "coreutils.b64").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("base64 failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSize));
}
BENCHMARK(BM_CoreutilsBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    Cleanup cleanup;
    Folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
