// Creation of the schedule manager and the choice between the task scheduler and the AT service.
#include "vykbv/scheduling/VBITaskScheduler.h"

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "vykbv/core/FormHelpers.h"

namespace vykbv {
namespace {
constexpr const char* kCreateFailed = "Unable to create Object";
} // namespace

VBITaskScheduler::VBITaskScheduler(Globals& g) : g_(g) {
    try {
        oScheduler = vyk::com::CreateObject("Kvtsched.Scheduler");
    } catch (...) {
        oScheduler = vyk::com::Object();
    }
    if (oScheduler.IsNothing()) errMessage_ = kCreateFailed;
}

bool VBITaskScheduler::IE5Installed() const {
    if (oScheduler.IsNothing()) return false;
    try {
        return ::CBool(oScheduler.Get("Installed"));
    } catch (...) {
        return false;
    }
}

bool VBITaskScheduler::IE5OrNTInstalled() const {
    if (IE5Installed()) return true;
    // The AT path still goes through the schedule manager, so without it nothing can be scheduled.
    if (errMessage_ == kCreateFailed) return false;
    std::string systemText;
    bool systemFlag = false;
    return GetOSVersion(g_, systemText, systemFlag) && systemText == "Windows NT ";
}

} // namespace vykbv
