// Fuzz entry: any bytes as a Sprelli document (an OpenDocument spreadsheet), opened as the Sprelli
// stand-in opens one, its formulas turned into Sprelli's and computed. A read either gives a book
// of at least one sheet or refuses the file with Sprelli's "cannot open" error; nothing else
// escapes.
#include <cstddef>
#include <cstdint>

#include "platform/office/workbook_model.h"
#include "platform/sprelli/sprelli_document.h"
#include "platform/testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string path = vyktest::WriteFuzzInput("fuzz.spr", data, size).string();
    try {
        const auto book = vyk::office::sprelli::LoadSprelliFile(path);
        if (!book || book->Count() < 1) vyktest::FuzzInvariantBroken("a document read without a sheet");
    } catch (const vyk::office::ModelError& e) {
        if (e.Number() != vyk::office::sprelli::kCannotOpen) vyktest::FuzzInvariantBroken("a refusal with another number");
    }
    return 0;
}
