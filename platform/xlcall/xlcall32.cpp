// xlcall32: the spreadsheet's call interface library, with its export table.
//
// Stands in for "xlcall32.dll": an add-in binds it by name and reaches the running spreadsheet's
// add-in host through it (xll_host.h). Without a running spreadsheet every call answers
// xlretFailed. No state of its own.
#include "platform/winsock/library.h"
#include "platform/xlcall/xll_host.h"

#include <cstdarg>
#include <iterator>
#include <vector>

namespace {

int Excel4v(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]) {
    return vyk::xlcall::Excel4v(xlfn, operRes, count, opers);
}

int Excel4(int xlfn, LPXLOPER operRes, int count, ...) {
    if (count < 0 || count > 255) return xlretInvCount;
    std::vector<LPXLOPER> opers(static_cast<size_t>(count));
    va_list list;
    va_start(list, count);
    for (auto& oper : opers) oper = va_arg(list, LPXLOPER);
    va_end(list);
    return vyk::xlcall::Excel4v(xlfn, operRes, count, opers.data());
}

const VykExport kExports[] = {
    {"Excel4", reinterpret_cast<FARPROC>(&Excel4)},
    {"Excel4v", reinterpret_cast<FARPROC>(&Excel4v)},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const VykExport* VykExportTable(std::size_t* count) {
    if (count) *count = std::size(kExports);
    return kExports;
}
