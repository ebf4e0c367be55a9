// A late-bound call by name with three arguments beside a direct C++ virtual call doing the same work.
#include <benchmark/benchmark.h>

#include "platform/com/dispatch.h"

using namespace vyk::com;

namespace {

// The work of one spreadsheet cell write: row, column and a value.
struct ICells {
    virtual ~ICells() = default;
    virtual void SetCell(std::int32_t row, std::int32_t column, const Variant& value) = 0;
};

// One SetCell body serves both routes: the member table reaches it by name or id, and the ICells
// base by a virtual call. The benchmarks thus differ in how the call arrives, not in the work
// done.
class Cells final : public Dispatchable<Cells>, public ICells {
public:
    // The table is built once, on first use, and shared by all instances. A method has to be
    // listed here to be found through it.
    static const MemberTable<Cells>& Members() {
        static const MemberTable<Cells> table{
            Method<Cells>("Open", &Cells::Open),
            Method<Cells>("SetCell", &Cells::SetCell),
            Method<Cells>("Close", &Cells::Close),
        };
        return table;
    }
    void SetCell(std::int32_t row, std::int32_t column, const Variant& value) override {
        // Every argument feeds the sum, so none can be ignored: row 1, column 3 and a non-empty
        // value add 5.
        checksum_ += row + column + (value.IsEmpty() ? 0 : 1);
    }
    long checksum_ = 0;

private:
    void Open() {}
    void Close() {}
};

void DirectVirtualCall(benchmark::State& state) {
    ComPtr<Cells> object = MakeObject<Cells>();
    ICells* cells = object.get();
    // This hides where the pointer came from. Without it the compiler could see that the object is
    // a Cells, which is final, and replace the virtual call with a direct or inlined one.
    benchmark::DoNotOptimize(cells);
    Variant value(1.5);
    std::int32_t row = 0;
    for (auto _ : state) {
        cells->SetCell(++row, 3, value);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object->checksum_);
}
BENCHMARK(DirectVirtualCall);

void LateBoundCallByName(benchmark::State& state) {
    // The typed pointer is kept beside the late-bound wrapper because checksum_ is read through it
    // after the loop.
    ComPtr<Cells> object = MakeObject<Cells>();
    Object cells(DispatchPtr(object.get()));
    Variant value(1.5);
    std::int32_t row = 0;
    for (auto _ : state) {
        // The name is passed on every call, so the cost of resolving it falls inside the timed
        // loop.
        cells.Call("SetCell", ++row, 3, value);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object->checksum_);
}
BENCHMARK(LateBoundCallByName);

void LateBoundCallById(benchmark::State& state) {
    ComPtr<Cells> object = MakeObject<Cells>();
    Object cells(DispatchPtr(object.get()));
    // The id is looked up once, before timing, so comparing this case with the call by name shows
    // what passing the name costs.
    DISPID id = MemberId(cells.get(), "SetCell");
    Variant value(1.5);
    std::int32_t row = 0;
    for (auto _ : state) {
        cells.CallId(id, DISPATCH_METHOD, ++row, 3, value);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(object->checksum_);
}
BENCHMARK(LateBoundCallById);

} // namespace

BENCHMARK_MAIN();
