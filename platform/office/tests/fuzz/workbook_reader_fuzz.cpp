// Fuzz entry: any bytes as a workbook file, opened as the spreadsheet stand-in opens one. A read
// either gives a book of at least one sheet whose cells lie on the sheet, or refuses the file with
// the spreadsheet's "not valid" error; nothing else escapes.
#include <cstddef>
#include <cstdint>

#include "platform/office/workbook_model.h"
#include "platform/office/xlsx_file.h"
#include "platform/testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string path = vyktest::WriteFuzzInput("fuzz.xlsx", data, size).string();
    try {
        const auto book = vyk::office::LoadWorkbookFile(path);
        if (!book || book->Count() < 1) vyktest::FuzzInvariantBroken("a workbook read without a sheet");
        for (int i = 0; i < book->Count(); ++i)
            if (auto used = book->SheetAt(i)->UsedArea();
                used && (used->row1 < 1 || used->col1 < 1 || used->row2 > vyk::office::kMaxRows || used->col2 > vyk::office::kMaxColumns))
                vyktest::FuzzInvariantBroken("a cell beyond the sheet");
    } catch (const vyk::office::ModelError& e) {
        if (e.Number() != 1004) vyktest::FuzzInvariantBroken("a refusal with another number than 1004");
    }
    return 0;
}
