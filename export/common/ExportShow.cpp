// Showing an export's result on the desktop: the shell's opener and the copy of an unsaved workbook.
#include "export/common/ExportShow.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"

namespace vykexport {

void OpenOnTheDesktop(const std::string& path, bool minimised) {
    if (path.empty()) return;
    ShellExecuteA(nullptr, "open", vyk::codepage::Utf8ToAnsi(path).c_str(), nullptr, nullptr,
                  minimised ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED);
}

std::string ShownCopyPath(const std::string& workbookName) {
    char folder[1024] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return std::string();
    const std::filesystem::path book(workbookName);
    for (int attempt = 0; attempt < 20; ++attempt) {
        char unique[1200] = {};
        if (GetTempFileNameA(folder, "Vyk", 0, unique) == 0) return std::string();
        std::error_code ec;
        std::filesystem::path copy(vyk::codepage::AnsiToUtf8(unique));
        std::filesystem::remove(copy, ec);
        copy.replace_filename(copy.stem().string() + " " + book.stem().string() + book.extension().string());
        // A copy shown before may still be open in the person's program: it is never replaced.
        if (!std::filesystem::exists(copy, ec)) return copy.string();
    }
    return std::string();
}

} // namespace vykexport
