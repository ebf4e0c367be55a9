// Error reporting, the error log and the message formatter.
#include "vykbv/core/ErrorReport.h"

#include <cstdio>
#include <ctime>

#include "platform/com/conversions.h"
#include "platform/com/dispatch.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file.h"
#include "platform/win32/machine.h"
#include "platform/win32/system.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/core/MainWindowHost.h"
#include "vykbv/publicfolders/PublicFolders.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr int kCriticalIcon = 16;

// The help id of the product's last failure and the reset of it. A product object whose server
// has died raises on these calls; the report then goes on with help id 0.
long TakeProductHelpId(const VARIANT& oProduct) {
    long helpId = 0;
    try {
        // An Empty or Null variant ends here with 0, before any call is made on it.
        if (!oProduct.IsObject()) return 0;
        const vyk::com::Object product = vyk::com::Object::FromVariant(oProduct);
        if (product.IsNothing()) return 0;
        // Reading the id and resetting the error are guarded separately, so a failed read still
        // lets the reset be tried.
        try {
            helpId = CLng(product.Call("GetLastErrorHelpID"));
        } catch (...) {
            helpId = 0;
        }
        try {
            product.Call("ResetLastError");
        } catch (...) {
        }
    } catch (...) {
        return 0;
    }
    return helpId;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S", &local);
    return buffer;
}

} // namespace

void ShowErrorMessage(Globals& g, const VARIANT& oProduct, std::string& sErrMessage, bool& bNoMessageBox,
                      bool bForceLog, std::string& sErrMsgHeader, long lHelpContextID, bool bNoLog,
                      bool bIgnoreSuppression) {
    // These tests write to the caller's bNoMessageBox, so the suppression lasts after the return.
    // Stopping the stack is independent of the box: a silent stack run is stopped as well, unless
    // bNotStopOnError is set.
    if (!bIgnoreSuppression) {
        if (!bNoMessageBox && g.bScheduledRun) bNoMessageBox = true;
        if (g.MainWindow != nullptr && !g.MainWindow->sStackKey.empty() &&
            text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\" + g.MainWindow->sStackKey,
                                   "bSurpressAllMsg")) == "1")
            bNoMessageBox = true;
        if (!g.StackRun.StackKey.empty() && !g.StackRun.bNotStopOnError) g.StackRun.bStopStack = true;
    }

    // Done even when neither box nor log follows, because the call also resets the product's last
    // error. Left in place, that error could lend its help id to a later, unrelated report.
    const long productHelpId = TakeProductHelpId(oProduct);

    if (!bNoMessageBox) {
        // The hourglass is off while the box waits for the user and comes back only if it was on
        // before.
        const bool hadHourglass = g.bHourglass;
        HourglassOff(g);
        const int style = g.MsgBoxRtlFlags + kCriticalIcon;
        // The product's own help id takes precedence over the caller's lHelpContextID, and each
        // goes with its own help file. Only the product's id is kept in LastErrorHelpId.
        if (productHelpId != 0) {
            g.LastErrorHelpId = text::Trim(text::Str(productHelpId));
            MsgBox(sErrMessage, style, g.AppTitle, g.ProductHelpPath, static_cast<int>(productHelpId));
        } else if (lHelpContextID != 0) {
            MsgBox(sErrMessage, style, g.AppTitle, ProgramHelpFile(g), static_cast<int>(lHelpContextID));
        } else {
            MsgBox(sErrMessage, style, g.AppTitle);
        }
        if (hadHourglass) HourglassOn(g);
    }

    // bNoLog wins over bForceLog. From here on sErrMessage and sErrMsgHeader may change, so an
    // unlogged report hands both back as they came.
    if (bNoLog) return;
    // Nobody reads the boxes of a start that runs on its own, so its failures are always logged;
    // the option adds the log to starts with a window.
    if (!bForceLog && !IsUnattendedStart(g) &&
        text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile")) != "1")
        return;
    const std::string path = ErrorLogPath(g);
    // The prefix is added before the split so that it lands in the log's first line. The box above
    // has already shown the message without it.
    if (g.bScheduledRun) sErrMessage = LoadResString(30160) + " " + sErrMessage;
    std::vector<std::string> lines;
    SplitAtCR(sErrMessage, lines);
    if (sErrMsgHeader.empty()) {
        std::optional<TreeNodeFacts> selected;
        if (g.Tree != nullptr) selected = g.Tree->SelectedNode();
        // Without a selected node (early in start-up) the application's title names the report.
        sErrMsgHeader = InsertStrings({selected ? selected->Text : LoadResString(1)}, LoadResString(40007));
    }
    AppendToErrorLog(g, path, sErrMsgHeader, lines);
    // The number is searched for anywhere in the message text, so a caller has to include the
    // error number in its message for the reset to happen. The log entry is written first.
    if (sErrMessage.find("-2147417851") != std::string::npos) ResetAllServerObjects(g, true);
}

void ShowErrorMessage(Globals& g, const std::string& sErrMessage) {
    // The full routine changes its arguments, so it gets local copies here and the caller's text
    // stays untouched.
    std::string message = sErrMessage;
    bool noBox = false;
    std::string header;
    ShowErrorMessage(g, VARIANT(), message, noBox, false, header, 0, false, false);
}

std::string DefaultErrorLogFolder() {
    try {
        return vyk::machine::Folder().string();
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string ErrorLogPath(Globals& g) {
    std::string folder = text::Trim(GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions",
                                                "ErrorFileDirectory"));
    if (folder.empty()) folder = DefaultErrorLogFolder();
    if (folder.empty()) return std::string();
    // The closing separator is stripped before joining, so a folder stored with or without one
    // gives the same path.
    return vyk::path::Join(vyk::path::StripTrailingSeparator(vyk::path::ToNative(folder)), LoadResString(6001));
}

void AppendToErrorLog(Globals& g, const std::string& path, const std::string& header,
                      const std::vector<std::string>& lines) {
    if (path.empty()) return;
    HANDLE mutex = nullptr;
    // Without the mutex the entry is dropped rather than written alongside another copy's entry.
    if (!WaitForNamedMutex(g, mutex, "VykError")) return;
    std::string entry = "   \r\n" + NowText() + "\r\n" + header + "\r\n";
    int number = 0;
    for (const std::string& piece : lines) {
        // The text was split at CR, so a CR LF pair leaves its LF at the start of the next piece.
        // The number rises only for pieces with something left: "A", "\n", "\nB" become "1. A" and
        // "2. B".
        std::size_t start = 0;
        while (start < piece.size() && piece[start] == '\n') ++start;
        if (start == piece.size()) continue;
        entry += std::to_string(++number) + ". " + piece.substr(start) + "\r\n";
    }
    const std::string bytes = vyk::codepage::Utf8ToAnsi(entry);
    // One write of the whole entry; the mutex keeps other copies out meanwhile.
    if (std::FILE* file = std::fopen(vyk::path::ToNative(path).c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    ReleaseNamedMutex(mutex);
}

// Same formatter with the arguments the other way round; mind the order when switching between the
// two.
std::string InsertStrings(const std::vector<std::string>& inserts, const std::string& templateText) {
    return FormatWithInserts(templateText, inserts);
}

std::string FormatWithInserts(const std::string& templateText, const std::vector<std::string>& inserts) {
    if (inserts.empty()) return templateText;
    std::string out;
    out.reserve(templateText.size());
    const std::size_t n = templateText.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = templateText[i];
        // A "%" that is the last character has nothing to mark and is copied as text.
        if (c != '%' || i + 1 >= n) {
            out += c;
            continue;
        }
        const char next = templateText[i + 1];
        if (next >= '1' && next <= '9') {
            std::size_t j = i + 1;
            int number = next - '0';
            // A second digit always belongs to the number: "%12" means insert 12, never insert 1
            // followed by "2". With fewer than 12 inserts the marker stays in the text.
            if (j + 1 < n && templateText[j + 1] >= '0' && templateText[j + 1] <= '9') {
                number = number * 10 + (templateText[j + 1] - '0');
                ++j;
            }
            std::size_t end = j + 1;
            // An optional !format! after the number: inserts are texts, so it is skipped.
            if (end < n && templateText[end] == '!') {
                // With the insert "A", "%1!s! x" gives "A x". If the closing "!" is missing, end
                // stays put and the "!" is copied as ordinary text.
                const std::size_t close = templateText.find('!', end + 1);
                if (close != std::string::npos) end = close + 1;
            }
            if (static_cast<std::size_t>(number) <= inserts.size()) {
                out += inserts[static_cast<std::size_t>(number) - 1];
            } else {
                // Copies the marker from "%" to end, including any !format! part, so the gap stays
                // visible in the result.
                out.append(templateText, i, end - i);
            }
            // The loop's own ++i then lands on end, the first character after the marker. Inserted
            // text is never scanned, so a "%" inside an insert has no effect.
            i = end - 1;
            continue;
        }
        switch (next) {
        // "%0" ends the result at once; the rest of the template is dropped.
        case '0': return out;
        case 'n': out += "\r\n"; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '%': out += '%'; break;
        case '.': out += '.'; break;
        case '!': out += '!'; break;
        case ' ': out += ' '; break;
        default: out += '%'; out += next; break;
        }
        // Steps over the character after "%", so "%%1" gives the text "%1" and not the first
        // insert.
        ++i;
    }
    return out;
}

} // namespace vykbv
