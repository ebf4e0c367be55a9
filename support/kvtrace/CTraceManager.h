// CTraceManager, the one trace service of a process, and the TraceFile it appends records to.
//
// A writer opens a record (StartTraceRecord), adds text chunks and byte dumps (Trace) and closes
// it (EndTraceRecord); only closing writes, and a record goes to the file in one append under an
// exclusive lock on the file, so records of threads and processes sharing one file never mix.
// The file's path and size limit come from the profile (section "Options": TraceFile1,
// TraceMaxSize in KB); tracing stops for good when a record would take the file past its limit,
// until SetFileName names another file. The 8-bit text operations take UTF-8 (the UTF-16 forms
// convert to it); the file itself is 8-bit text of the ANSI code page, converted when a record is
// appended (a character without a byte there shows as '?'). No operation reports an error:
// failures turn tracing off silently. Safe across threads. The file is made readable by its owner
// only, since traces can hold message contents.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/CPtrList.h"
#include "platform/mfc/CString.h"

#include <mutex>

class CTraceManager : public CObject {
    DECLARE_DYNAMIC(CTraceManager)

public:
    CTraceManager();
    ~CTraceManager() override;
    CTraceManager(const CTraceManager&) = delete;
    CTraceManager& operator=(const CTraceManager&) = delete;

    // The process's manager, constructed when the library is loaded.
    static CTraceManager m_Singleton;
    static CTraceManager* Get() { return &m_Singleton; }

    // Whether records are written now (reads the profile at first use).
    BOOL IsActive();
    // Switches to another trace file and writes a "TRACE" record to it; the same name again does
    // nothing, not even restart a stopped trace.
    void SetFileName(LPCSTR lpszFileName);
    // A non-zero byte count becomes the size limit; 0 keeps it.
    void SetMaxSize(DWORD dwMaxSize);

    // Opens a record under a title (cut to 42 characters); null when memory runs out.
    POSITION StartTraceRecord(LPCSTR lpszTitle);
    POSITION StartTraceRecord(LPCWSTR lpszTitle);
    // Appends a copy of the text as the record's next chunk (no separator added).
    void Trace(POSITION pRecord, LPCSTR lpszText);
    void Trace(POSITION pRecord, LPCWSTR lpszText);
    // Appends a dump of dwLength bytes: hexadecimal, ASCII and EBCDIC columns.
    void Trace(POSITION pRecord, const void* pData, DWORD dwLength);
    // Writes a header for the title and the text at once, without a record.
    void Trace(LPCSTR lpszTitle, LPCSTR lpszText);
    // Writes the record whole and frees it; a null handle does nothing.
    void EndTraceRecord(POSITION pRecord);

    // The "Message" records of message boxes and status messages, while MessagesTraceLevel is set.
    void TraceMessageBox(LPCSTR lpszText, UINT nType, UINT nHelpID, BOOL bSuppressed, int nResult);
    void TraceStatusMessage(LPCSTR lpszText);

    // Writes and frees every open record and turns tracing off.
    void Cleanup();

    // For tests of a fresh process state: forgets the settings read so far, so the next operation
    // reads the profile again. Open records are written first (as by Cleanup).
    void Reset();

protected:
    void Init();
    // Appends the 82-character header line for the title to strHeader.
    void CreateHeader(LPCSTR lpszTitle, CStringA& strHeader);
    // Appends text to the file (one record or one direct trace), checking the limit.
    void Write(const CStringA& strText);

private:
    // Frees a record's chunks and list (not its place in the open records).
    static void FreeRecord(CPtrList* pRecord);

    BOOL m_bInitialised = FALSE;
    DWORD m_dwMaxSize = 0;
    DWORD m_dwCurrentSize = 0;
    CStringA m_strFileName;
    CPtrList m_Records{10};  // of CPtrList* of CStringA*, the header first
    BOOL m_bActive = FALSE;
    // One lock for the open records, the counters and the file: records are appended whole.
    std::recursive_mutex m_Lock;
};

// The process's trace manager; never null.
CTraceManager* GetTraceManager();
