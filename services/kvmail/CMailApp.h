// The mail component's module object: its resource library, application name and help file,
// its message boxes, and the state that start-up leaves for the class factory.
#pragma once

#include "platform/win32/types.h"

#include <atomic>
#include <string>

class CMailApp {
public:
    CMailApp();
    ~CMailApp();
    CMailApp(const CMailApp&) = delete;
    CMailApp& operator=(const CMailApp&) = delete;

    static CMailApp& Get();

    // Loads the resource library when it is missing (a second try) and answers whether the
    // component may start; a failure shows "Could not load resource DLL." once.
    BOOL InitInstance();

    // A message box captioned with the application name; right to left when the resources are.
    int MessageBox(const std::string& text, UINT nType, UINT nIDHelp = 0);
    // A message box with string nID of the resource library.
    int MessageBox(UINT nID, UINT nType);
    std::string LoadString(UINT nID) const;

    void LockModule() { m_nLocks.fetch_add(1); }
    void UnlockModule() { m_nLocks.fetch_sub(1); }
    long LockCount() const { return m_nLocks.load(); }

    HINSTANCE m_hResources = nullptr;
    std::string m_pszAppName;
    std::string m_strHelpFilePath;

private:
    void LoadResources();
    int m_nStarted = -1;  // -1 not asked, 0 failed, 1 started
    std::atomic<long> m_nLocks{0};
};
