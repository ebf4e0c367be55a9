// Parsing a 10 MB reply chain of QRYDTA objects with CDSSChain, against memcpy of the same bytes.
#include "kvddm/CDSS.h"
#include "kvddm/ScalarDDM.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Chained object DSSs, each holding one QRYDTA of 32,000 bytes, about 10 MB in all.
const std::vector<BYTE>& ReplyChain() {
    static const std::vector<BYTE> bytes = [] {
        constexpr DWORD kTotal = 10u * 1024 * 1024;
        constexpr DWORD kRows = 32000;
        CByteStream wire;
        CByteStream rows;
        BYTE* p = rows.GetBufferSetLength(kRows);
        // The cast keeps the low byte: 7, 138, then 13 (269 - 256). As 131 is odd, each run of 256
        // bytes holds every byte value once.
        for (DWORD i = 0; i < kRows; ++i) p[i] = static_cast<BYTE>(i * 131 + 7);
        // The division rounds down: 10,485,760 / 32,000 gives 327 objects, or 10,464,000 bytes of
        // row data before headers.
        const int count = static_cast<int>(kTotal / kRows);
        for (int i = 0; i < count; ++i) {
            CDSS dss;
            dss.SetType(CDSS::OBJDSS);
            dss.SetCorrelator(1);
            // Every DSS but the last is marked as chained: at i = 326 the test 327 < 327 is false,
            // which ends the chain.
            dss.SetChained(i + 1 < count);
            auto* qrydta = new CBytesDDM(0x241B);
            qrydta->SetData(rows);
            dss.AddDDMCommand(qrydta, TRUE);
            dss.Emit(wire, 0);
        }
        return std::vector<BYTE>(wire.GetData(), wire.GetData() + wire.GetLength());
    }();
    return bytes;
}

// The argument is the number of bytes handed to each Parse call, and it must be above zero or the
// inner loop would never advance. An argument larger than the buffer gives a single call with
// everything.
void BM_ParseReplyChain(benchmark::State& state) {
    const auto& bytes = ReplyChain();
    const DWORD piece = static_cast<DWORD>(state.range(0));
    for (auto _ : state) {
        // A new chain for each pass keeps parse state from carrying over between passes, while the
        // pieces within one pass all go to the same chain. Its construction and destruction are
        // therefore part of the time.
        CDSSChain chain;
        for (DWORD at = 0; at < bytes.size(); at += piece) {
            // The last piece is cut to the bytes that remain, so Parse is never given a length
            // past the end of the buffer.
            const DWORD n = static_cast<DWORD>(bytes.size()) - at < piece ? static_cast<DWORD>(bytes.size()) - at : piece;
            chain.Parse(bytes.data() + at, n);
        }
        if (!chain.IsComplete()) state.SkipWithError("chain incomplete");
        benchmark::DoNotOptimize(chain.GetLastDSS());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
// The whole buffer at once, and in receive-sized pieces (which split segments).
BENCHMARK(BM_ParseReplyChain)->Arg(10 * 1024 * 1024 + 65536)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_MemcpyReplyChain(benchmark::State& state) {
    const auto& bytes = ReplyChain();
    // Creating the vector zero-fills it, so its pages are already touched before timing starts and
    // the loop measures copying, not first-use page faults.
    std::vector<BYTE> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpyReplyChain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
