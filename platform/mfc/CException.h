// CException and the framework's standard exceptions, thrown by pointer and freed with Delete.
//
// Stands in for the framework's exception classes. The delete protocol: an exception is thrown as
// a pointer (`throw new CMyException(...)`); the handler that catches it and does not re-throw calls
// `Delete()`, which frees a heap object (auto-delete set) and leaves a static or stack one alone.
// `AfxThrowMemoryException` throws one shared static object, since memory may be exhausted; its
// Delete does nothing. State: that shared object only (immutable after construction), so the
// classes are safe across threads as long as each exception object has one handler at a time.
// Differences from Windows: error messages are UTF-8 in the 8-bit form; no debug-heap checks.
#pragma once

#include "platform/mfc/CObject.h"

#include <memory>
#include <new>
#include <string>

class CException : public CObject {
    DECLARE_DYNAMIC(CException)

public:
    // bAutoDelete: TRUE for objects made with new (freed by Delete), FALSE for static or stack ones.
    CException();
    explicit CException(BOOL bAutoDelete);
    ~CException() override;

    // Frees the object when it was made on the heap; always call it instead of delete.
    void Delete();

    // Copies the message into the caller's buffer (always terminated, cut to nMaxError - 1 units)
    // and sets *pnHelpContext when given. FALSE (buffer emptied) when the class has no message.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr);
    // The UTF-16 form; by default the 8-bit message widened from UTF-8.
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr);

    BOOL m_bAutoDelete;
};

// Thrown by the framework when memory runs out (collections, strings).
class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)

public:
    CMemoryException();
    explicit CMemoryException(BOOL bAutoDelete);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    using CException::GetErrorMessage;
};

// A file operation failed: the cause, the system's error number and the file's name.
class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)

public:
    enum {
        none, generic, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
        removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation,
        diskFull, endOfFile
    };
    explicit CFileException(int cause = none, LONG lOsError = -1, const char* lpszFileName = nullptr);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    using CException::GetErrorMessage;

    // The cause for a C library errno value.
    static int ErrnoToException(int nErrno);

    int m_cause;
    LONG m_lOsError;
    std::string m_strFileName;  // UTF-8
};

// An operation stopped because of something the user or the system did, already reported (or
// needing no report).
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

// Throws the process's shared memory exception (never allocates).
[[noreturn]] void AfxThrowMemoryException();
// Throws a new CFileException (heap, auto-delete).
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const char* lpszFileName = nullptr);
// Throws a new CUserException (heap, auto-delete).
[[noreturn]] void AfxThrowUserException();

namespace vyk::mfc {
// Calls Delete on a caught exception when the handler's scope ends: `ExceptionPtr guard(e);`.
struct ExceptionDeleter {
    void operator()(CException* e) const {
        if (e != nullptr) e->Delete();
    }
};
using ExceptionPtr = std::unique_ptr<CException, ExceptionDeleter>;

// Runs f and turns std::bad_alloc into the framework's memory exception, so collection code
// reports memory the way the framework's callers expect.
template <typename F>
decltype(auto) ThrowMemoryOnBadAlloc(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}
} // namespace vyk::mfc
