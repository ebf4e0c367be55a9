// A second automation server library for the tests that load two servers into one process: each
// library must register its own path and count its own objects.
//
// VykTest.Second names its program in a sibling folder of the library's ("../bin/..."), which
// registration has to write normalised.
#include <cstdint>

#include "platform/com/activation.h"

namespace {

class Second final : public vyk::com::Dispatchable<Second> {
public:
    static const vyk::com::MemberTable<Second>& Members() {
        static const vyk::com::MemberTable<Second> table{
            vyk::com::Method<Second>("Twice", &Second::Twice),
        };
        return table;
    }

private:
    std::int32_t Twice(std::int32_t value) { return value * 2; }
};

const vyk::com::ClassEntry kClasses[] = {
    vyk::com::Class<Second>("{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A70}", "VykTest.Second", "Vyk test second server",
                            "../bin/vyktest-second-program"),
};

} // namespace

VYK_COM_SERVER(kClasses)
