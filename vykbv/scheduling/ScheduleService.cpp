// The scheduling service as the back end sees it: whether it runs, starting and stopping it
// through the schedule manager or, on the AT path, the NT service "Schedule".
#include <chrono>
#include <thread>

#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/taskscheduler/svcctl.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Globals.h"
#include "vykbv/scheduling/CNetWksta.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr long kRunning = 4, kStopped = 1, kStartPending = 2, kStopPending = 3;

std::string ServiceStateName(DWORD state) {
    switch (state) {
    case 1: return "Stopped";
    case 2: return "Start Pending";
    case 3: return "Stop Pending";
    case 4: return "Started";
    case 5: return "Continue Pending";
    case 6: return "Pause Pending";
    case 7: return "Paused";
    default: return "Unknown";
    }
}

// The waits last while the whole seconds passed are at most 5; a short pause keeps a poll from
// taking a processor for those seconds.
class Wait {
public:
    Wait() : start_(std::chrono::steady_clock::now()) {}
    bool Over() const {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count() > 5;
    }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

private:
    std::chrono::steady_clock::time_point start_;
};

// A service handle closed when it goes.
struct ServiceHandle {
    SC_HANDLE h = nullptr;
    ~ServiceHandle() {
        if (h) CloseServiceHandle(h);
    }
};

// The schedule manager's start answers only yes or no; the service's own start says why it cannot
// run, which the windows show a person. Empty when it has no reason to give.
std::string WhyTheServiceDoesNotStart() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return std::string();
    ServiceHandle service{OpenServiceA(manager, "Schedule", SERVICE_START)};
    CloseServiceHandle(manager);
    if (!service.h || StartServiceA(service.h, 0, nullptr)) return std::string();
    const DWORD error = GetLastError();
    return error == ERROR_SERVICE_ALREADY_RUNNING ? std::string() : GetSystemErrorText(error);
}

} // namespace

bool VBITaskScheduler::IsNT() const {
    std::string text;
    bool flag = false;
    return GetOSVersion(g_, text, flag) && text == "Windows NT ";
}

std::string VBITaskScheduler::DomainName() const { return IsNT() ? CNetWksta().Domain() : std::string(); }

bool VBITaskScheduler::AtPath() const { return !Scheduler().IsNothing() && !IE5Installed() && IsNT(); }

long VBITaskScheduler::CurrentState() {
    try {
        return ::CLng(Scheduler().Get("CurrentState"));
    } catch (...) {
        return 0;
    }
}

bool VBITaskScheduler::IsSchRunning(const std::string& sComputerName) {
    if (Scheduler().IsNothing()) return false;
    if (IE5Installed()) {
        const long state = CurrentState();
        if (state == 0) errMessage_ = LoadResString(30006);
        return state == kRunning;
    }
    if (!IsNT()) return false;
    (void)sComputerName; // the stand-in's manager serves the local computer only
    // Only the rights the question needs, so that an ordinary user may ask.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        errMessage_ = GetSystemErrorText(GetLastError());
        return false;
    }
    ServiceHandle service{OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS)};
    const DWORD error = service.h ? 0 : GetLastError();
    CloseServiceHandle(manager);
    if (!service.h) {
        errMessage_ = error == ERROR_ACCESS_DENIED ? LoadResString(30006) : GetSystemErrorText(error);
        return false;
    }
    return GetServiceStateText(service.h) == "Started";
}

// The task-bar flag is the callers' way of asking; neither start has a task-bar message to show.
bool VBITaskScheduler::StartScheduler(const std::string& sComputer, forms::Form* frmForm, bool) {
    if (Scheduler().IsNothing()) return false;
    if (!IE5Installed()) return IsNT() && StartNTScheduleService(sComputer);
    if (StartIE5Scheduler(frmForm)) return true;
    // A failed start leaves the service's reason in ErrMessage (cron not installed or not running).
    if (std::string reason = WhyTheServiceDoesNotStart(); !reason.empty()) errMessage_ = reason;
    return false;
}

bool VBITaskScheduler::StopTheScheduler(const std::string& sComputer, forms::Form* FrmCalling) {
    if (IE5Installed()) return StopIE5Scheduler(FrmCalling);
    if (!Scheduler().IsNothing() && IsNT()) return StopNTScheduleService(sComputer, FrmCalling);
    return false;
}

bool VBITaskScheduler::StartIE5Scheduler(forms::Form*) {
    try {
        if (!::CBool(Scheduler().Call("Start"))) return true;
        DoEvents();
        long state = CurrentState();
        if (state == kRunning) return true;
        for (Wait wait; !wait.Over() && CurrentState() != kRunning; Wait::Pause()) {
            if (state != kStartPending) {
                Scheduler().Call("Start");
                // Stopped still after a second start, not starting: it cannot start (its reason
                // is asked for next), and waiting would only hold the window.
                if (CurrentState() == state) break;
            }
            if (CurrentState() != state) {
                DoEvents();
                state = CurrentState();
            }
        }
        if (CurrentState() != kRunning) {
            DoEvents();
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool VBITaskScheduler::StopIE5Scheduler(forms::Form* FrmCalling) {
    try {
        if (!::CBool(Scheduler().Call("Stop"))) return true;
        if (FrmCalling) DoEvents();
        long state = CurrentState();
        if (state == kStopped) return true;
        for (Wait wait; !wait.Over() && CurrentState() != kStopped; Wait::Pause()) {
            if (state != kStopPending) Scheduler().Call("Stop");
            if (CurrentState() != state) {
                if (FrmCalling) DoEvents();
                state = CurrentState();
            }
        }
        return CurrentState() == kStopped;
    } catch (...) {
        return false;
    }
}

std::string VBITaskScheduler::GetServiceStateText(void* hService) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(static_cast<SC_HANDLE>(hService), &status)) {
        errMessage_ = GetSystemErrorText(GetLastError());
        return ServiceStateName(0);
    }
    return ServiceStateName(status.dwCurrentState);
}

bool VBITaskScheduler::GetAndCompareScheduleOwner(void* hService) {
    std::vector<unsigned char> buffer(4132);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(static_cast<SC_HANDLE>(hService), config, static_cast<DWORD>(buffer.size()), &needed))
        return false;
    std::string account = config->lpServiceStartName ? config->lpServiceStartName : "";
    char user[256] = {};
    DWORD size = sizeof user;
    if (!GetUserNameA(user, &size)) return false;
    char computer[256] = {};
    DWORD csize = sizeof computer;
    GetComputerNameA(computer, &csize);
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // The logon domain of a local account is the computer.
    const std::string a = upper(account);
    return a == upper(std::string(computer) + "\\" + user) || a == upper(std::string(".\\") + user);
}

bool VBITaskScheduler::StartNTScheduleService(const std::string&) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        errMessage_ = GetSystemErrorText(GetLastError());
        return false;
    }
    ServiceHandle service{OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_QUERY_CONFIG)};
    if (!service.h) errMessage_ = GetSystemErrorText(GetLastError());
    CloseServiceHandle(manager);
    if (!service.h) return false;
    if (!bOwnerChecked_) {
        bOwnerChecked_ = true;
        bSameUserID_ = GetAndCompareScheduleOwner(service.h);
    }
    std::string state = GetServiceStateText(service.h);
    BOOL started = FALSE;
    if (state != "Started") {
        for (Wait wait;; Wait::Pause()) {
            if (state != "Start Pending") started = StartServiceA(service.h, 0, nullptr);
            state = GetServiceStateText(service.h);
            if (state == "Started" || wait.Over()) break;
        }
    }
    if (state == "Started") {
        if (bSameUserID_) return true;
        errMessage_ = LoadResString(40003);
        return false;
    }
    if (!started) errMessage_ = GetSystemErrorText(GetLastError());
    return false;
}

bool VBITaskScheduler::StopNTScheduleService(const std::string&, forms::Form* FrmCalling) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        errMessage_ = GetSystemErrorText(GetLastError());
        return false;
    }
    ServiceHandle service{OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS | SERVICE_STOP)};
    if (!service.h) {
        errMessage_ = GetSystemErrorText(GetLastError());
        CloseServiceHandle(manager);
        return false;
    }
    SERVICE_STATUS status{};
    if (!ControlService(service.h, SERVICE_CONTROL_STOP, &status)) {
        CloseServiceHandle(manager);
        return false;
    }
    std::string state = GetServiceStateText(service.h);
    if (FrmCalling) DoEvents();
    if (state != "Stopped") {
        if (FrmCalling) DoEvents();
        for (Wait wait;; Wait::Pause()) {
            state = GetServiceStateText(service.h);
            if (state == "Unknown" || state == "Stopped" || wait.Over()) break;
        }
    }
    CloseServiceHandle(manager);
    if (FrmCalling) DoEvents();
    return state == "Stopped";
}

} // namespace vykbv
