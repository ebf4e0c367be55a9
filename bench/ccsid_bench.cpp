// Benchmark: TranslateCCSID of a 1 MB EBCDIC buffer to UTF-16 against a bare iconv call on it.
#include "platform/kvccsmgr/ccsid.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <vector>

namespace {

constexpr std::size_t kSize = 1 << 20;

// The buffer is built on the first call and kept for the life of the program. Both benchmarks
// fetch it before their timed loops, so filling it is not measured and both translate the same
// bytes.
const std::vector<BYTE>& Source() {
    static const std::vector<BYTE> buffer = [] {
        // Printable EBCDIC 500 text: letters, digits, blanks and punctuation in a repeating mix.
        static const BYTE kChars[] = {0xC1, 0xC2, 0xC3, 0x81, 0x82, 0x83, 0xF0, 0xF1, 0x40, 0x4B, 0x5A, 0x4F,
                                      0xD1, 0xE2, 0x91, 0xA2, 0x6B, 0x7D, 0x5C, 0x60};
        std::vector<BYTE> b(kSize);
        // The table has 20 entries and 7 shares no factor with 20, so the steps reach every entry;
        // i / 13 shifts the pattern by one every 13 bytes. For example, i = 1 picks entry 7, i = 3
        // picks entry 1 (21 % 20), and i = 13 picks entry 12 (92 % 20).
        for (std::size_t i = 0; i < kSize; ++i) b[i] = kChars[(i * 7 + i / 13) % sizeof kChars];
        return b;
    }();
    return buffer;
}

void BM_TranslateCCSID(benchmark::State& state) {
    const auto& src = Source();
    // Each EBCDIC 500 byte becomes one two-byte UTF-16 unit, hence twice the source size.
    std::vector<BYTE> out(kSize * 2);
    for (auto _ : state) {
        // The length is passed by address, so it is set to the full capacity again on each pass.
        DWORD len = static_cast<DWORD>(out.size());
        if (!TranslateCCSID(src.data(), static_cast<DWORD>(src.size()), 500, out.data(), &len, 1200)) {
            state.SkipWithError("translation failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts source bytes, not the doubled output, in both benchmarks, which keeps
    // their rates comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_TranslateCCSID)->Unit(benchmark::kMicrosecond);

void BM_BareIconv(benchmark::State& state) {
    const auto& src = Source();
    std::vector<BYTE> out(kSize * 2);
    // The byte order is named because plain "UTF-16" can make iconv write a byte order mark, which
    // would not fit in the output buffer. Opening the descriptor here keeps that cost out of the
    // loop.
    iconv_t cd = iconv_open("UTF-16LE", "IBM500");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so all four start afresh on each
        // pass; otherwise the second pass would have no input left.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(src.data()));
        std::size_t inLeft = src.size();
        char* o = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_BareIconv)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
