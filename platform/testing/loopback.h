// Loopback helpers the peer launchers share.
#pragma once

#include <sys/types.h>

namespace vyktest {

// A port the kernel just handed out on 127.0.0.1 (0 when none); another process may take it
// before a peer binds, which the peer's start-up wait then reports.
int FreeLoopbackPort();

// Stops a peer started by its process id (SIGTERM, then SIGKILL after 5 seconds); pid becomes -1.
void StopPeer(pid_t& pid);

} // namespace vyktest
