// The POSIX side of the socket library: the calls wsock32.cpp makes, in plain types.
//
// Kept apart from sockets.h so that no translation unit sees both the Windows and the POSIX
// declarations of one name. Every call that fails sets the thread's Windows error number
// (WSA...), which LastError gives. Socket handles are the kernel's descriptors; only those made
// by Socket count as sockets here, so closing a number this library did not make cannot close
// another part of the process's files. Safe across threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyk::winsock::posix {

int LastError();
void SetLastError(int error);

// A stream socket of the Internet family (af 2, type 1), or -1.
std::intptr_t Socket(int af, int type, int protocol);
// addr: the 16-byte Internet address in the Windows layout (the kernel's too). 0 or -1.
int Bind(std::intptr_t s, const void* addr, int addrLength);
int Connect(std::intptr_t s, const void* addr, int addrLength);
int GetSockName(std::intptr_t s, void* addr, int* addrLength);
// The bytes moved, or -1. Send never raises SIGPIPE.
int Recv(std::intptr_t s, char* buffer, int length, int flags);
int Send(std::intptr_t s, const char* buffer, int length, int flags);
int SetLinger(std::intptr_t s, bool on, int seconds);
// The bound of each receive (or each send and the connect), 0 for none. A call that runs out of
// it fails with WSAETIMEDOUT.
int SetTimeout(std::intptr_t s, bool receive, std::uint32_t milliseconds);
int Close(std::intptr_t s);

// inet_addr's parse: the address in network order, or 0xffffffff.
std::uint32_t ParseAddress(const char* text);
// The dotted text of an address in network order.
std::string DottedAddress(std::uint32_t address);
// The Internet addresses of a host name in network order (empty with the error set).
std::vector<std::uint32_t> ResolveName(const char* name, std::string& canonicalName);
// The host name of an address in network order (empty with the error set).
std::string ReverseName(std::uint32_t address);

} // namespace vyk::winsock::posix
