// Fuzz entry: any bytes as a local query file (".QRY"), read for its server and for its SQL with
// the header, as a report run reads it. A read either gives a text or names its error, never both,
// and the header's variable list never outgrows its count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/testing/fuzz_support.h"
#include "vykbv/core/Globals.h"
#include "vykbv/execution/LocalQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string path = vyktest::WriteFuzzInput("fuzz.QRY", data, size).string();
    vykbv::Globals g;
    for (const int mode : {0, 1}) {
        std::string result, errorText;
        bool isStatic = false;
        const bool read = vykbv::ReadLocalQueryFile(g, result, path, errorText, mode, isStatic);
        if (read && (result.empty() || !errorText.empty()))
            vyktest::FuzzInvariantBroken("a read that succeeded without a text or with an error");
        if (!read && result.empty() && errorText.empty())
            vyktest::FuzzInvariantBroken("a failed read that names no error");
        const vykbv::LocalQueryHeaderRecord& h = g.LocalQueryHeader;
        if (mode != 0 && h.Vars.size() > static_cast<std::size_t>(h.NumVars > 0 ? h.NumVars : 0))
            vyktest::FuzzInvariantBroken("more header variables than the header counts");
        if (isStatic && mode == 0) vyktest::FuzzInvariantBroken("the server read marked the query static");
    }
    const bool unicode = vykbv::IsUnicodeFile(path);
    if (unicode != (size >= 2 && data[0] == 0xFF && data[1] == 0xFE))
        vyktest::FuzzInvariantBroken("the byte-order mark test disagrees with the bytes");
    return 0;
}
