// The trace manager of the fuzz target: a process whose trace is off, so the target links only
// the parsing code and not the trace library's windows and settings.
#include "support/kvtrace/CTraceManager.h"

CTraceManager* GetTraceManager() { return nullptr; }
BOOL CTraceManager::IsActive() { return FALSE; }
POSITION CTraceManager::StartTraceRecord(LPCWSTR) { return nullptr; }
POSITION CTraceManager::StartTraceRecord(LPCSTR) { return nullptr; }
void CTraceManager::Trace(POSITION, LPCWSTR) {}
void CTraceManager::Trace(POSITION, LPCSTR) {}
void CTraceManager::Trace(POSITION, const void*, DWORD) {}
void CTraceManager::EndTraceRecord(POSITION) {}

// The class's run-time information and key function, which the undefined-behaviour checks of
// virtual calls refer to; no object of it is ever made here.
IMPLEMENT_DYNAMIC(CTraceManager, CObject)
CTraceManager::~CTraceManager() = default;
