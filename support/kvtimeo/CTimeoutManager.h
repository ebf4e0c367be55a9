// CTimeoutManager, the process's registry of objects told when their host checks for timeouts.
//
// The host calls CheckTimeouts at whatever pace it likes (the library reads no clock); every listed
// client's CheckTimeout runs, in registration order, under the manager's lock, which the calling
// thread may enter again, so a client may register or deregister clients (itself or others) from
// inside its callback. An entry deregistered during a walk is blanked and dropped when the walk
// ends, so the walk never touches it again. The manager never owns or deletes its clients. Safe
// across threads; a client must not wait for another thread that registers or deregisters.
#pragma once

#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CPtrList.h"

// Implemented by the library's users; the manager calls only CheckTimeout (its result is ignored).
class CTimeoutClient {
public:
    virtual int CheckTimeout() = 0;

protected:
    ~CTimeoutClient() = default;
};

class CTimeoutManager : public CPtrList {
    DECLARE_DYNAMIC(CTimeoutManager)

public:
    CTimeoutManager();
    ~CTimeoutManager() override;

    // The process's manager, made when the library is loaded.
    static CTimeoutManager m_Singleton;
    static CTimeoutManager* Get() { return &m_Singleton; }

    // TRUE when the client is listed afterwards (also when it already was); FALSE, list unchanged,
    // when memory ran out.
    BOOL RegisterTimeout(CTimeoutClient* pClient);
    // Removes the client's first entry; nothing for a client not listed.
    void DeregisterTimeout(CTimeoutClient* pClient);
    // Calls every client unless suspended.
    void CheckTimeouts();
    // A flag, not a counter: one Resume undoes any number of Suspend calls.
    void Suspend();
    void Resume();

private:
    BOOL m_bEnabled = TRUE;
    CCriticalSection m_lock;
    int m_nWalks = 0;  // CheckTimeouts calls running (a client may call it again)
};

CTimeoutManager* GetTimeoutManager();
