// The scheduling back end: one program-wide object that reaches the schedule manager component and
// says whether scheduled jobs can be made on this machine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"

namespace forms {
class Form;
}

namespace vykbv {

struct Globals;

class VBITaskScheduler {
public:
    // The schedule manager is created late bound at its first use, not here: a start that never
    // schedules (a run list, a scheduled run) maps none of its libraries. A failed creation leaves
    // it nothing for good and the error text "Unable to create Object". g (borrowed, outlives this
    // object) answers the system version.
    explicit VBITaskScheduler(Globals& g);

    // The schedule manager's Installed as a flag; false when it cannot be read.
    bool IE5Installed() const;
    // True when scheduled jobs can be made: through the task scheduler, or the AT service of an NT
    // system when the schedule manager exists but the task scheduler does not.
    bool IE5OrNTInstalled() const;
    // The NT "Schedule" service runs under the signed-on user's account (read at its first start).
    bool SameUSerID() const { return bSameUserID_; }
    // Whether the scheduling service runs; false with message 30006 in ErrMessage when the user
    // may not ask.
    bool IsSchRunning(const std::string& sComputerName);
    // Makes sure the scheduling service runs: through the schedule manager, or the NT service on
    // the AT path (false with message 40003 when that runs under another account). A failed start
    // through the schedule manager leaves the service's reason in ErrMessage (cron not installed,
    // or its daemon not running). bShowTaskBarMsg changes nothing: both starts are silent, and the
    // callers show what the result and ErrMessage say.
    bool StartScheduler(const std::string& sComputer, forms::Form* frmForm, bool bShowTaskBarMsg);
    bool StopTheScheduler(const std::string& sComputer, forms::Form* FrmCalling);
    // The AT path is in use: a schedule manager that does not offer the task scheduler, on NT.
    bool AtPath() const;
    // The workstation's domain on NT; empty elsewhere.
    std::string DomainName() const;
    // The account jobs are given: the signed-on user's logon domain, "\" and name on NT, empty
    // elsewhere; read once for the life of this object.
    const std::string& GetJobUserID();
    // Creates the schedule manager first, so a failed creation's text is there to read.
    const std::string& ErrMessage() const;

    // Opens the job's own settings (the task's Edit), frmForm (may be null) disabled meanwhile.
    // On the AT path iJobIndex is found again by sCommand. False, with message 30005 or 30000,
    // when the job is gone or its place now holds another command line (sCommand not empty);
    // unless bDoNotShowMsgBox, the account notice comes first on NT and an unsaved edit asks 30004.
    bool ShowTaskSchForGivenJob(std::int16_t iJobIndex, bool bDoNotShowMsgBox, forms::Form* frmForm,
                                const std::string& sCommand);
    // The first task (0 up to Count inclusive) whose CommandLine is exactly commandLine.
    bool FindJobByCommandLine(std::int16_t& iJobIndex, const std::string& commandLine);
    // The value written is ignored: the error text becomes empty.
    void ResetErrMessage(const std::string& = std::string()) {
        Scheduler();
        errMessage_.clear();
    }

    // The schedule manager, created at the first call (nothing when that failed).
    vyk::com::Object& Scheduler() const;

    // The system is of the NT family (GetOSVersion).
    bool IsNT() const;

private:
    bool StartIE5Scheduler(forms::Form* frmForm);
    bool StopIE5Scheduler(forms::Form* FrmCalling);
    bool StartNTScheduleService(const std::string& sComputer);
    bool StopNTScheduleService(const std::string& sComputer, forms::Form* FrmCalling);
    // The state name of the service of the handle ("Unknown" when it cannot be read).
    std::string GetServiceStateText(void* hService);
    bool GetAndCompareScheduleOwner(void* hService);
    long CurrentState();

    std::string GetDomainUserName();

    Globals& g_;
    // Made by the first Scheduler(): that the const questions create it changes no answer.
    mutable vyk::com::Object scheduler_;
    mutable bool created_ = false;
    mutable std::string errMessage_;
    std::string sJobUserID, sDomainUser;
    bool bSameUserID_ = false;
    bool bOwnerChecked_ = false;
};

} // namespace vykbv
