// CTraceManager: trace records in memory, their header and dump lines, and the TraceFile appends.
#include "support/kvtrace/CTraceManager.h"

#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/CException.h"
#include "platform/win32/codepage.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Collects trace records in memory and appends each finished one to the trace file with a single
// Write. StartTraceRecord puts a list of text chunks, led by the header, into m_Records and
// returns its position as the handle; the Trace overloads add chunks, and EndTraceRecord joins,
// writes and frees them. The recursive m_Lock lets these methods call one another, and the first
// tracing call loads the settings through Init. Records are collected even while tracing is off,
// and Write then drops the text. A failed write or a reached limit clears m_bActive until
// SetFileName gets a different name or Reset runs.
IMPLEMENT_DYNAMIC(CTraceManager, CObject)

CTraceManager CTraceManager::m_Singleton;

CTraceManager* GetTraceManager() { return CTraceManager::Get(); }

namespace {

// The library's own file version, shown in the "TRACE" record.
constexpr unsigned short kVersion[4] = {1, 0, 0, 0};

// A title starts at byte 8 of the header, so 42 bytes end at byte 49 and the blank after them
// lands on byte 50; the time, which starts at byte 53, is never covered.
constexpr std::size_t kMaxTitle = 42;
constexpr std::size_t kHeaderLength = 82;
const char kRule78[] = "------------------------------------------------------------------------------";

// The C library's ctime layout with hundredths inserted after the seconds, in the C locale and
// with a two-digit day as the workstation's library writes it: "Wed Jan 02 02:03:55.07 1980".
std::string TimeText() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d.%02u %4d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned>(ms / 10), tm.tm_year + 1900);
    return buf;
}

unsigned long ThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// The EBCDIC column: code page 500's printable ASCII characters, "." for the rest.
char EbcdicShown(unsigned char b) {
    // Built on the first call and then reused. Each put fills consecutive codes from its starting
    // value, so 0xC0 shows as "{" and 0xC1 as "A"; codes no put reaches keep the dot.
    static const char* const kTable = [] {
        static char t[256];
        std::memset(t, '.', sizeof t);
        auto put = [](unsigned from, const char* chars) {
            for (unsigned i = 0; chars[i] != '\0'; ++i) t[from + i] = chars[i];
        };
        put(0x40, " ");
        put(0x4A, "[.<(+!&");
        put(0x5A, "]$*);^-/");
        put(0x6A, "|,%_>?");
        put(0x79, "`:#@'=\"");
        put(0x81, "abcdefghi");
        put(0x91, "jklmnopqr");
        put(0xA1, "~stuvwxyz");
        put(0xC0, "{ABCDEFGHI");
        put(0xD0, "}JKLMNOPQR");
        put(0xE0, "\\");
        put(0xE2, "STUVWXYZ");
        put(0xF0, "0123456789");
        return t;
    }();
    return kTable[b];
}

// write may take fewer bytes than asked, so the loop continues from where it stopped and repeats
// an interrupted call. When this returns false, part of the text may already be in the file.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

CTraceManager::CTraceManager() = default;

CTraceManager::~CTraceManager() {
    try {
        Cleanup();
    } catch (...) {
        // Unloading must not fail because a last record could not be written.
    }
}

void CTraceManager::Init() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_bInitialised) return;
    // Set before the settings are read, because SetFileName below calls Init again on this thread;
    // with the flag still clear the two would call each other without end.
    m_bInitialised = TRUE;
    // The limit in bytes; a value past 4 GiB is held at the largest 32-bit count, not wrapped.
    unsigned long long limit =
        static_cast<unsigned long long>(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "TraceMaxSize", 8000, 0)) *
        1024ull;
    // The default of 8000 gives 8,192,000 bytes. A setting of 4194304 gives 4,294,967,296, one
    // more than fits, and is held at 0xFFFFFFFF.
    m_dwMaxSize = limit > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(limit);
    m_dwCurrentSize = 0;
    m_bActive = FALSE;
    try {
        std::string file = KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0);
        if (!file.empty()) SetFileName(file.c_str());
    } catch (CException* e) {
        e->Delete();
    } catch (const std::exception&) {
        // A setting that cannot be read leaves tracing off.
    }
    tzset();
}

BOOL CTraceManager::IsActive() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    return m_bActive;
}

void CTraceManager::SetFileName(LPCSTR lpszFileName) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    CStringA name(lpszFileName);
    // Giving the current name again does nothing, so it does not restart tracing that Write has
    // switched off.
    if (name == m_strFileName) return;
    m_strFileName = name;
    m_dwCurrentSize = 0;
    struct stat st {};
    if (!m_strFileName.IsEmpty() && ::stat(m_strFileName, &st) == 0 && S_ISREG(st.st_mode)) {
        m_dwCurrentSize = st.st_size >= 0x100000000LL ? 0xFFFFFFFFu : static_cast<DWORD>(st.st_size);
    }
    // Must precede the start record, since Write drops text while the flag is clear. If the file
    // cannot be opened, writing that record clears the flag again, so an unusable name turns
    // tracing off at once.
    m_bActive = TRUE;
    POSITION rec = StartTraceRecord("TRACE");
    Trace(rec, "Trace started\r\n");
    CStringA version;
    version.Format("Trace DLL version = %hu.%hu.%hu.%hu\r\n", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
    Trace(rec, version);
    EndTraceRecord(rec);
}

void CTraceManager::SetMaxSize(DWORD dwMaxSize) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    // 0 keeps the present limit. Init has to run first, or a later first use would replace the new
    // limit with the profile's.
    if (dwMaxSize != 0) m_dwMaxSize = dwMaxSize;
}

void CTraceManager::CreateHeader(LPCSTR lpszTitle, CStringA& strHeader) {
    char line[kHeaderLength + 64];
    std::string time = TimeText();
    int n = std::snprintf(line, sizeof line, "\r\n===== ======================= %08lX/%08lX == %s\r\n",
                          static_cast<unsigned long>(::getpid()) & 0xFFFFFFFFul, ThreadId() & 0xFFFFFFFFul,
                          time.c_str());
    if (n < 0) return;
    std::size_t len = std::min(static_cast<std::size_t>(n), sizeof line - 1);
    // The title is laid over the line in the file's code page, so the line keeps its 82 bytes there.
    std::string title = vyk::codepage::Utf8ToAnsi(lpszTitle != nullptr ? lpszTitle : "");
    std::size_t titleLength = std::min(title.size(), kMaxTitle);
    // The title "TRACE" takes bytes 8 to 12 and the blank goes to byte 13, leaving the rest of the
    // "=" run. A title longer than 23 bytes runs on over the process and thread numbers.
    if (titleLength > 0) std::memcpy(line + 8, title.data(), titleLength);
    line[8 + titleLength] = ' ';
    strHeader += CStringA(vyk::codepage::AnsiToUtf8(std::string_view(line, len)));
}

// Returns null when memory runs out. The Trace overloads and EndTraceRecord ignore a null handle,
// so callers may pass the result on untested.
POSITION CTraceManager::StartTraceRecord(LPCSTR lpszTitle) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    CStringA* header = nullptr;
    CPtrList* record = nullptr;
    POSITION pos = nullptr;
    try {
        header = new CStringA;
        record = new CPtrList(10);
        record->AddTail(header);
        pos = m_Records.AddTail(static_cast<void*>(record));  // not the list-appending overload
        CreateHeader(lpszTitle, *header);
        return pos;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
        // Handled below: the record is undone and no handle is given.
    }
    // pos is non-null only once the record is in m_Records. The entry has to go before its list
    // and header are deleted, or Cleanup would later walk freed memory.
    if (pos != nullptr) m_Records.RemoveAt(pos);
    if (record != nullptr && !record->IsEmpty()) record->RemoveAll();
    delete record;
    delete header;
    return nullptr;
}

POSITION CTraceManager::StartTraceRecord(LPCWSTR lpszTitle) {
    std::string title;
    try {
        title = vyk::codepage::Utf16ToUtf8(lpszTitle != nullptr ? lpszTitle : u"");
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return StartTraceRecord(title.c_str());
}

void CTraceManager::Trace(POSITION pRecord, LPCSTR lpszText) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    if (pRecord == nullptr) return;
    // The handle is used as a list position without a lookup, so it must come from
    // StartTraceRecord and must not have been ended yet.
    auto* record = static_cast<CPtrList*>(m_Records.GetAt(pRecord));
    CStringA* chunk = nullptr;
    try {
        chunk = new CStringA(lpszText);
        // Once this succeeds the record owns the chunk and FreeRecord deletes it; if it throws,
        // the handlers below must delete it.
        record->AddTail(chunk);
    } catch (CException* e) {
        e->Delete();
        delete chunk;
    } catch (const std::bad_alloc&) {
        delete chunk;  // the chunk is dropped
    }
}

void CTraceManager::Trace(POSITION pRecord, LPCWSTR lpszText) {
    if (pRecord == nullptr) {
        Init();
        return;
    }
    std::string text;
    try {
        text = vyk::codepage::Utf16ToUtf8(lpszText != nullptr ? lpszText : u"");
    } catch (const std::bad_alloc&) {
        return;
    }
    Trace(pRecord, text.c_str());
}

void CTraceManager::Trace(POSITION pRecord, const void* pData, DWORD dwLength) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    if (pRecord == nullptr) return;
    char banner[128];
    std::snprintf(banner, sizeof banner,
                  "-------------------------- Buffer at address x'%08lX' --------------------------\r\n",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(pData)));
    Trace(pRecord, banner);
    const auto* bytes = static_cast<const unsigned char*>(pData);
    static const char kHex[] = "0123456789ABCDEF";
    for (DWORD offset = 0; offset < dwLength; offset += 16) {
        char line[86];
        std::memset(line, ' ', 85);
        line[85] = '\0';
        // Eight digits and the terminator fill nine bytes, and the colon then replaces the
        // terminator at byte 8. The mask makes the shown offset start again at 0 every 64 KiB.
        std::snprintf(line, 9, "%08X", static_cast<unsigned>(offset & 0xFFFFu));
        line[8] = ':';
        line[9] = ' ';
        line[46] = '>';
        line[63] = '<';
        line[65] = '>';
        line[82] = '<';
        line[83] = '\r';
        line[84] = '\n';
        DWORD n = std::min<DWORD>(16, dwLength - offset);
        for (DWORD i = 0; i < n; ++i) {
            unsigned char b = bytes[offset + i];
            // Two digits per byte and a blank after every fourth: byte 0 goes to column 10, byte 4
            // to 10 + 8 + 1 = 19, and byte 15 to 10 + 30 + 3 = 43, which stays clear of the ">" at
            // 46.
            std::size_t col = 10 + i * 2 + i / 4;
            line[col] = kHex[b >> 4];
            line[col + 1] = kHex[b & 0xF];
            line[47 + i] = (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
            line[66 + i] = EbcdicShown(b);
        }
        Trace(pRecord, line);
    }
    Trace(pRecord, "-----------------------------------------------------------------------------------\r\n");
}

// Writes a complete record in one call, without a handle or an entry in m_Records.
void CTraceManager::Trace(LPCSTR lpszTitle, LPCSTR lpszText) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    try {
        CStringA all;
        CreateHeader(lpszTitle, all);
        all += lpszText;
        Write(all);
    } catch (const std::bad_alloc&) {
        // Nothing is written.
    }
}

void CTraceManager::FreeRecord(CPtrList* pRecord) {
    // GetNext moves p on before the chunk is deleted. The list frees only its own nodes, so the
    // strings, header included, are deleted here.
    for (POSITION p = pRecord->GetHeadPosition(); p != nullptr;) delete static_cast<CStringA*>(pRecord->GetNext(p));
    pRecord->RemoveAll();
    delete pRecord;
}

void CTraceManager::EndTraceRecord(POSITION pRecord) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    if (pRecord == nullptr) return;
    auto* record = static_cast<CPtrList*>(m_Records.GetAt(pRecord));
    // Unlinked before anything can fail, so that the loop in Cleanup moves on to the next record
    // even if this one cannot be written.
    m_Records.RemoveAt(pRecord);
    try {
        CStringA all;
        for (POSITION p = record->GetHeadPosition(); p != nullptr;) all += *static_cast<CStringA*>(record->GetNext(p));
        Write(all);
    } catch (const std::bad_alloc&) {
        // The record is lost; its memory is still freed.
    }
    FreeRecord(record);
}

void CTraceManager::Write(const CStringA& strText) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (!m_bActive) return;
    // Records are UTF-8 in memory; the file is 8-bit text of the ANSI code page.
    const std::string bytes = vyk::codepage::Utf8ToAnsi(strText.str());
    // Other processes may append to the same file: the lock makes the size test and the append one
    // step, and the size is the file's own, so the limit holds for all writers together.
    int fd = ::open(m_strFileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Later records then return early instead of trying the same path again.
        m_bActive = FALSE;
        return;
    }
    bool ok = false;
    if (::flock(fd, LOCK_EX) == 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            unsigned long long size = static_cast<unsigned long long>(st.st_size);
            // Read again under the file lock because other writers may have added to the file
            // since the last append.
            m_dwCurrentSize = size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(size);
            unsigned long long length = static_cast<unsigned long long>(bytes.size());
            // A record that ends exactly on the limit still goes in, and one that would pass it is
            // left out whole: with a limit of 1000 and a file of 900 bytes, 100 bytes are written
            // but 101 stop tracing.
            if (static_cast<unsigned long long>(m_dwCurrentSize) + length > m_dwMaxSize) {
                // The limit stops tracing for good; there is no rollover.
                ::close(fd);
                m_bActive = FALSE;
                return;
            }
            ok = WriteAll(fd, bytes.data(), bytes.size());
            if (ok) m_dwCurrentSize = static_cast<DWORD>(m_dwCurrentSize + length);
        }
    }
    // Closing also releases the file lock. An error reported only at this point still counts as a
    // failed write.
    if (::close(fd) != 0) ok = false;
    if (!ok) m_bActive = FALSE;
}

void CTraceManager::TraceMessageBox(LPCSTR lpszText, UINT nType, UINT nHelpID, BOOL bSuppressed, int nResult) {
    if (KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 0, 0) == 0) return;
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    POSITION rec = StartTraceRecord("Message");
    if (rec == nullptr) return;
    CStringA line;
    Trace(rec, "Message box:\n");
    Trace(rec, (CStringA(kRule78) + "\n").GetString());
    // Null text is recorded as empty here, whereas TraceStatusMessage writes no record for it.
    Trace(rec, lpszText != nullptr ? lpszText : "");
    Trace(rec, (CStringA("\n") + kRule78 + "\n").GetString());
    line.Format("Type: %08lX\n", nType);
    Trace(rec, line);
    line.Format("Help ID: %08lX\n", nHelpID);
    Trace(rec, line);
    Trace(rec, bSuppressed ? "Suppressed: true\n" : "Suppressed: false\n");
    line.Format("Result: %08lX\n", nResult);
    Trace(rec, line);
    EndTraceRecord(rec);
}

void CTraceManager::TraceStatusMessage(LPCSTR lpszText) {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Init();
    if (lpszText == nullptr) return;
    if (KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 0, 0) == 0) return;
    POSITION rec = StartTraceRecord("Message");
    if (rec == nullptr) return;
    Trace(rec, "Status message:\n");
    Trace(rec, (CStringA(kRule78) + "\n").GetString());
    Trace(rec, lpszText);
    Trace(rec, (CStringA("\n") + kRule78 + "\n").GetString());
    EndTraceRecord(rec);
}

// Records still open are written out, not discarded. The file name and m_bInitialised stay as they
// are, so setting the same name afterwards does not restart tracing.
void CTraceManager::Cleanup() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    while (!m_Records.IsEmpty()) EndTraceRecord(m_Records.GetHeadPosition());
    m_bActive = FALSE;
}

void CTraceManager::Reset() {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    Cleanup();
    // Cleared only after Cleanup, because EndTraceRecord calls Init and would load the settings
    // again halfway through. The name is emptied as well, since SetFileName ignores a name equal
    // to the current one and the next Init could not start tracing.
    m_bInitialised = FALSE;
    m_strFileName.Empty();
    m_dwCurrentSize = 0;
    m_dwMaxSize = 0;
}
