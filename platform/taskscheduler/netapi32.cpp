// NetApi32.dll as a library bound by name: the AT service's functions of netschedule.h and the
// workstation functions of netwksta.h in the export table that GetProcAddress searches (platform/winsock/library.h).
#include <cstddef>
#include <iterator>

#include "platform/taskscheduler/netschedule.h"
#include "platform/taskscheduler/netwksta.h"
#include "platform/winsock/library.h"

namespace {

template <class Fn>
FARPROC Entry(Fn* fn) {
    return reinterpret_cast<FARPROC>(fn);
}

const VykExport kExports[] = {
    {"NetScheduleJobDel", Entry(&NetScheduleJobDel)},         {"NetScheduleJobAdd", Entry(&NetScheduleJobAdd)},
    {"NetScheduleJobEnum", Entry(&NetScheduleJobEnum)},       {"NetScheduleJobGetInfo", Entry(&NetScheduleJobGetInfo)},
    {"NetApiBufferAllocate", Entry(&NetApiBufferAllocate)}, {"NetApiBufferFree", Entry(&NetApiBufferFree)},
    {"NetWkstaGetInfo", Entry(&NetWkstaGetInfo)},           {"NetWkstaUserGetInfo", Entry(&NetWkstaUserGetInfo)},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const VykExport* VykExportTable(std::size_t* count) {
    if (count) *count = std::size(kExports);
    return kExports;
}
