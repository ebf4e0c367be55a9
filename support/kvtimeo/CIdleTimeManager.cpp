// The idle-time registry: registration and the walk that calls the clients and drops the finished.
#include "support/kvtimeo/CIdleTimeManager.h"

#include "support/kvtimeo/walk.h"

// Keeps the list of idle-work clients and leaves the list handling to helpers shared with the
// timeout registry. m_nWalks ties them together: while it is above zero, DeregisterIdleTime blanks
// an entry instead of unlinking it.
IMPLEMENT_DYNAMIC(CIdleTimeManager, CPtrList)

CIdleTimeManager CIdleTimeManager::m_Singleton;

CIdleTimeManager* GetIdleTimeManager() { return CIdleTimeManager::Get(); }

CIdleTimeManager::CIdleTimeManager() : CPtrList(10) {}

CIdleTimeManager::~CIdleTimeManager() = default;

BOOL CIdleTimeManager::RegisterIdleTime(CIdleTimeClient* pClient) { return vyk::kvtimeo::AddOnce(*this, pClient); }

void CIdleTimeManager::DeregisterIdleTime(CIdleTimeClient* pClient) {
    if (pClient == nullptr) return;
    vyk::kvtimeo::RemoveFirst(*this, pClient, m_nWalks > 0);
}

BOOL CIdleTimeManager::ProcessIdleTime() {
    vyk::kvtimeo::Walk(*this, m_nWalks, [this](void* entry, POSITION pos) {
        // Blanked, not removed, because Walk is still running; the outermost walk unlinks it
        // before GetCount is read.
        if (!static_cast<CIdleTimeClient*>(entry)->ProcessIdleTime()) SetAt(pos, nullptr);
    });
    return GetCount() > 0 ? TRUE : FALSE;
}
