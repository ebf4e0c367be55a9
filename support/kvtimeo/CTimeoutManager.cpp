// The timeout registry: registration under the lock and the walk that calls the clients.
#include "support/kvtimeo/CTimeoutManager.h"

#include "support/kvtimeo/walk.h"

// Runs registration, removal, suspension and the walk under m_lock, and leaves the list handling
// to helpers shared with the idle registry. Because the lock is held for the whole walk, a
// DeregisterTimeout that sees m_nWalks above zero is itself running inside a client's callback.
IMPLEMENT_DYNAMIC(CTimeoutManager, CPtrList)

CTimeoutManager CTimeoutManager::m_Singleton;

CTimeoutManager* GetTimeoutManager() { return CTimeoutManager::Get(); }

CTimeoutManager::CTimeoutManager() : CPtrList(10) {}

CTimeoutManager::~CTimeoutManager() = default;

namespace {
// Unlocks on every way out, including an exception thrown by a client's CheckTimeout.
struct Held {
    CCriticalSection& lock;
    explicit Held(CCriticalSection& l) : lock(l) { lock.Lock(); }
    ~Held() { lock.Unlock(); }
};
} // namespace

BOOL CTimeoutManager::RegisterTimeout(CTimeoutClient* pClient) {
    Held held(m_lock);
    return vyk::kvtimeo::AddOnce(*this, pClient);
}

void CTimeoutManager::DeregisterTimeout(CTimeoutClient* pClient) {
    if (pClient == nullptr) return;  // blanks are dropped by the walk itself
    Held held(m_lock);
    vyk::kvtimeo::RemoveFirst(*this, pClient, m_nWalks > 0);
}

void CTimeoutManager::CheckTimeouts() {
    Held held(m_lock);
    // Tested once per call, so a client that calls Suspend does not stop the walk it is in.
    if (!m_bEnabled) return;
    vyk::kvtimeo::Walk(*this, m_nWalks, [](void* entry, POSITION) { static_cast<CTimeoutClient*>(entry)->CheckTimeout(); });
}

void CTimeoutManager::Suspend() {
    Held held(m_lock);
    m_bEnabled = FALSE;
}

void CTimeoutManager::Resume() {
    Held held(m_lock);
    m_bEnabled = TRUE;
}
