// CCriticalSection, the framework's in-process lock.
//
// Stands in for the framework's critical section object: the thread that holds it may enter it
// again (each Lock needs its Unlock), as a Windows critical section allows. State: per object.
#pragma once

#include "platform/win32/types.h"

#include <mutex>

class CCriticalSection {
public:
    BOOL Lock() {
        m_mutex.lock();
        return TRUE;
    }
    BOOL Unlock() {
        m_mutex.unlock();
        return TRUE;
    }

private:
    std::recursive_mutex m_mutex;
};
