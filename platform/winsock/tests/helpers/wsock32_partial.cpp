// A socket library whose export table lacks "recv" and "WSAStartup": a caller must refuse it.
#include "platform/winsock/library.h"

namespace {
void Unused() {}
const VykExport kExports[] = {
    {"bind", &Unused},         {"closesocket", &Unused}, {"connect", &Unused}, {"gethostbyaddr", &Unused},
    {"gethostbyname", &Unused}, {"getsockname", &Unused}, {"htonl", &Unused},   {"htons", &Unused},
    {"inet_addr", &Unused},    {"inet_ntoa", &Unused},   {"send", &Unused},    {"setsockopt", &Unused},
    {"socket", &Unused},       {"WSACleanup", &Unused},  {"WSAGetLastError", &Unused},
};
} // namespace

extern "C" __attribute__((visibility("default"))) const VykExport* VykExportTable(std::size_t* count) {
    if (count) *count = sizeof kExports / sizeof kExports[0];
    return kExports;
}
