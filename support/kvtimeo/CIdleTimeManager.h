// CIdleTimeManager, the process's registry of objects that want work done while the host is idle.
//
// The host calls ProcessIdleTime from its idle processing; every listed client's ProcessIdleTime
// runs in registration order, and a client that answers 0 is dropped. A client may register or
// deregister clients (itself or others) from inside its callback: an entry deregistered during a
// walk is blanked and dropped when the walk ends, so the walk never touches it again. The manager
// never owns its clients. No lock: one thread, the one whose idle time is processed, uses it.
#pragma once

#include "platform/mfc/CPtrList.h"

// Implemented by the library's users: non-zero keeps the client registered, 0 removes it.
class CIdleTimeClient {
public:
    virtual BOOL ProcessIdleTime() = 0;

protected:
    ~CIdleTimeClient() = default;
};

class CIdleTimeManager : public CPtrList {
    DECLARE_DYNAMIC(CIdleTimeManager)

public:
    CIdleTimeManager();
    ~CIdleTimeManager() override;

    static CIdleTimeManager m_Singleton;
    static CIdleTimeManager* Get() { return &m_Singleton; }

    // As CTimeoutManager::RegisterTimeout.
    BOOL RegisterIdleTime(CIdleTimeClient* pClient);
    void DeregisterIdleTime(CIdleTimeClient* pClient);
    // TRUE while a client is still listed afterwards (the host may stop asking for idle time).
    BOOL ProcessIdleTime();

private:
    int m_nWalks = 0;
};

CIdleTimeManager* GetIdleTimeManager();
