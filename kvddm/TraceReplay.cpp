// ProcessTarvTraceFile: replays a text trace of sent and received network buffers as DDM records.
#include "kvddm/CDSS.h"

#include "kvddm/ServerAttributes.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr WORD kCCSIDMGR = 0x14CC;

CStringW Message(const char16_t* format, LPCWSTR lpszFileName) {
    CStringW text;
    text.Format(format, lpszFileName != nullptr ? lpszFileName : u"");
    return text;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Parses every DSS in the bytes, traces it under the title and follows a CCSID manager level
// announced by EXCSAT or EXCSATRD.
void Flush(std::string& hex, LPCWSTR lpszTitle, WORD& wCCSID, LPCWSTR lpszFileName) {
    CByteStream bytes;
    const bool ok = bytes.CopyFromHex(0, std::string_view(hex));
    hex.clear();
    if (!ok) throw Message(u"The input file %s holds a hexadecimal block with text that is not hexadecimal.", lpszFileName);
    while (bytes.GetRemaining() > 0) {
        auto dss = std::make_unique<CDSS>();
        while (!dss->IsComplete()) {
            // The capture ends inside this DSS: no whole segment is left to read.
            const DWORD left = bytes.GetRemaining();
            if (left < 2 || (bytes.GetWord(bytes.GetCurrentOffset()) & 0x7FFF) > left)
                throw CStringW(u"Incomplete DSS.");
            dss->Parse(bytes, wCCSID);
        }
        dss->Trace(2, lpszTitle);
        const CDDM* first = dss->GetDDMCommand(0);
        if (first != nullptr && (first->GetCodePoint() == 0x1041 || first->GetCodePoint() == 0x1443)) {
            const auto* attributes = dynamic_cast<const CServerAttributes*>(first);
            const WORD level = attributes != nullptr ? attributes->GetMGRLevel(kCCSIDMGR) : 0;
            wCCSID = level != 0 ? level : 500;
        }
    }
}

} // namespace

void ProcessTarvTraceFile(LPCWSTR lpszFileName, WORD wSendCCSID, WORD wReceiveCCSID) {
    const std::string path = vyk::mfc::Utf16ToUtf8(lpszFileName != nullptr ? lpszFileName : u"");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) throw Message(u"An error occurred while opening input file %s.", lpszFileName);

    bool sending = true;
    bool inBlock = false;
    std::string pending;
    char line[1024];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        std::size_t length = std::strlen(line);
        // A trace written on Windows ends its lines with CR LF; they read as LF alone.
        if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
            line[length - 2] = '\n';
            line[--length] = '\0';
        }
        if (!inBlock && length > 40 && std::strncmp(line, "  0000  ", 8) == 0) inBlock = true;
        if (inBlock) {
            if (std::strcmp(line, "\n") == 0) {
                inBlock = false;
            } else if (length > 8) {
                // Only the hexadecimal columns: from the 9th character up to the 41st.
                pending.append(line + 8, (length < 41 ? length : 41) - 8);
            }
        }
        if (std::strstr(line, "SEND BUFFER") != nullptr) {
            if (!sending) Flush(pending, u"Received\r\n", wReceiveCCSID, lpszFileName);
            sending = true;
        } else if (std::strstr(line, "RECEIVE BUFFER") != nullptr) {
            if (sending) Flush(pending, u"Sending\r\n", wSendCCSID, lpszFileName);
            sending = false;
        }
    }
    if (std::ferror(file.get())) throw Message(u"An error occurred while reading input file %s.", lpszFileName);
    if (sending)
        Flush(pending, u"Sending\r\n", wSendCCSID, lpszFileName);
    else
        Flush(pending, u"Received\r\n", wReceiveCCSID, lpszFileName);
}
