// Named mutexes and semaphores through which copies of the program and the components it starts
// coordinate: waiting for a mutex while the user interface keeps running, releasing it, creating
// or opening a semaphore, releasing it, and telling whether a window of a class exists.
//
// Names: "BrevonaInterface" (an interactive copy runs), "VykPortal" (run history), "VykRunStatistics"
// (a report's run count and average), "UniqueFileName" (output file names), "VykError" (error
// log), "VORP Excel"/"VORP Sprelli" (one export at a time), "Want VORP Excel"/"Want VORP Sprelli"
// (keep the spreadsheet open for the next stack member).
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Creates or opens the mutex and waits in 500 ms steps, running pending user-interface work between
// them, until this thread owns it (an abandoned mutex counts as owned). False, with the handle
// closed and zeroed, when the wait fails.
bool WaitForNamedMutex(Globals& g, HANDLE& handle, const std::string& name);
// Releases the mutex and closes the handle (which is zeroed).
void ReleaseNamedMutex(HANDLE& handle);
// Opens an existing semaphore with the right to change its count; the handle is stored either way.
bool OpenNamedSemaphore(HANDLE& handle, const std::string& name);
// Single form: count 0 of 1. Counting form: "EXCEL" (any case) becomes "XLMain" in the caller's
// variable; count 1000 when a window of that class exists, else 5000, of 10000. True only when the
// semaphore was made new; otherwise the handle is closed and 0 is stored.
bool CreateNamedSemaphore(Globals& g, HANDLE& handle, const std::string& name, std::string& application,
                          bool singleForm);
// Raises the count by 1 and closes the handle (which is zeroed).
void ReleaseNamedSemaphore(HANDLE& handle);
// True when a top-level window of the class exists.
bool IsWindowClassPresent(const std::string& className);

} // namespace vykbv
