// CCacheException: what the library's caches throw when an entry cannot be stored or read back.
//
// Stands in for the outside library's cache exception as its callers classify it: only the cause
// code is read. Thrown by pointer and freed with Delete, as every framework exception. State: per
// object. Differences: no message text of its own (callers show their own texts by cause).
#pragma once

#include "platform/mfc/CException.h"

class CCacheException : public CException {
    DECLARE_DYNAMIC(CCacheException)

public:
    // Causes 4 and 6 are the ones callers tell apart; any other is a general cache fault.
    enum { none = 0, generic = 1, notFound = 2, badKey = 3, cacheFull = 4, readOnly = 5, corrupted = 6 };

    explicit CCacheException(int cause = generic, BOOL bAutoDelete = TRUE);
    int GetCause() const { return m_cause; }

    int m_cause;
};

// Throws a new CCacheException (heap, auto-delete).
[[noreturn]] void ThrowCacheException(int cause);
