// Creation of the schedule manager and the choice between the task scheduler and the AT service.
#include "vykbv/scheduling/VBITaskScheduler.h"

#include <algorithm>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/scheduling/CNetWksta.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {
// Creates the late-bound schedule manager on demand and uses it to tell whether jobs can be
// scheduled, to find a task by command line and to open a task's own settings. The questions here
// go through Scheduler(), which fills scheduler_, created_ and errMessage_ at its first call, so
// the error text means something only after that call. On the AT path a caller's index is replaced
// by a search for the command line before any task is opened.
constexpr const char* kCreateFailed = "Unable to create Object";
} // namespace

VBITaskScheduler::VBITaskScheduler(Globals& g) : g_(g) {}

vyk::com::Object& VBITaskScheduler::Scheduler() const {
    // created_ is set before the attempt, so a failed creation is not tried again: later calls
    // return the same empty object.
    if (!created_) {
        created_ = true;
        try {
            scheduler_ = vyk::com::CreateObject("Kvtsched.Scheduler");
        } catch (...) {
            scheduler_ = vyk::com::Object();
        }
        if (scheduler_.IsNothing()) errMessage_ = kCreateFailed;
    }
    return scheduler_;
}

const std::string& VBITaskScheduler::ErrMessage() const {
    Scheduler();
    return errMessage_;
}

bool VBITaskScheduler::IE5Installed() const {
    if (Scheduler().IsNothing()) return false;
    try {
        return ::CBool(Scheduler().Get("Installed"));
    } catch (...) {
        return false;
    }
}

bool VBITaskScheduler::IE5OrNTInstalled() const {
    // This call also runs the creation, so errMessage_ already holds its result when the next test
    // compares it.
    if (IE5Installed()) return true;
    // The AT path still goes through the schedule manager, so without it nothing can be scheduled.
    if (errMessage_ == kCreateFailed) return false;
    std::string systemText;
    bool systemFlag = false;
    // The comparison is exact, with the trailing blank that belongs to the text GetOSVersion
    // gives.
    return GetOSVersion(g_, systemText, systemFlag) && systemText == "Windows NT ";
}

const std::string& VBITaskScheduler::GetJobUserID() {
    // Only a text that is not empty counts as cached; off NT it stays empty and the cheap question
    // is asked again.
    if (sJobUserID.empty()) sJobUserID = GetDomainUserName();
    return sJobUserID;
}

std::string VBITaskScheduler::GetDomainUserName() {
    if (!IsNT()) return sDomainUser;
    const CNetWksta station;
    sDomainUser = station.LogonDomain() + "\\" + station.username();
    return sDomainUser;
}

// iJobIndex is written only on a match, and the lowest index wins when several tasks share a
// command line. A failing call to the manager ends the search as not found.
bool VBITaskScheduler::FindJobByCommandLine(std::int16_t& iJobIndex, const std::string& commandLine) {
    if (Scheduler().IsNothing()) return false;
    try {
        const long count = ::CLng(Scheduler().Get("Count"));
        for (long i = 0; i <= count; ++i) {
            vyk::com::Object task = vyk::com::Object::FromVariant(Scheduler().Call("Task", static_cast<std::int32_t>(i)));
            if (!task.IsNothing() && ::CStr(task.Get("CommandLine")) == commandLine) {
                iJobIndex = static_cast<std::int16_t>(i);
                return true;
            }
        }
    } catch (const vyk::com::VbError&) {
    }
    return false;
}

bool VBITaskScheduler::ShowTaskSchForGivenJob(std::int16_t iJobIndex, bool bDoNotShowMsgBox, forms::Form* frmForm,
                                              const std::string& sCommand) {
    auto gone = [&] {
        MsgBox(LoadResString(30005), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        return false;
    };
    // An AT row carries the job's number, not its place among the tasks.
    if (!IE5Installed() && !FindJobByCommandLine(iJobIndex, sCommand)) return gone();
    vyk::com::Object task;
    std::string command;
    try {
        task = vyk::com::Object::FromVariant(Scheduler().Call("Task", static_cast<std::int32_t>(iJobIndex)));
        if (!task.IsNothing()) command = ::CStr(task.Get("CommandLine"));
    } catch (const vyk::com::VbError&) {
        // A task that cannot be read ends up like a missing one: the empty command line leads to
        // the message that the job is gone.
        command.clear();
    }
    if (command.empty()) return gone();
    // Blanks at either end do not count as a difference. An empty sCommand skips the test, so the
    // caller then relies on the index alone.
    if (!sCommand.empty() && text::Trim(sCommand) != text::Trim(command)) {
        MsgBox(LoadResString(30000), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 30000);
        return false;
    }
    if (!bDoNotShowMsgBox && IsNT()) {
        std::string shown = GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions", "bShowSchDetailsMsg");
        shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
        if (shown != "1") {
            frmYes notice(g_);
            notice.bScheduleCalledMe = true;
            notice.sMainMessage = LoadResString(30001);
            notice.lHelpContextID = 30001;
            notice.sCaption = LoadResString(30002);
            notice.sChkNoMoreMessages = LoadResString(30003);
            HourglassOff(g_);
            notice.Load();
            DoEvents();
            notice.Show(vbModal, frmForm);
            DoEvents();
            HourglassOn(g_);
        }
    }
    if (frmForm) frmForm->SetEnabled(false);
    // From here on a failing schedule manager or window changes nothing of the answer.
    auto edit = [&] {
        // A failed Edit answers true, the same as an unsaved one, so the user can still be asked
        // to try again. The task is fetched anew first, because the second edit uses the same
        // variable.
        try {
            return ::CBool(task.Call("Edit"));
        } catch (const vyk::com::VbError&) {
            try {
                task = vyk::com::Object::FromVariant(Scheduler().Call("Task", static_cast<std::int32_t>(iJobIndex)));
            } catch (const vyk::com::VbError&) {
            }
            return true;
        }
    };
    const bool unsaved = edit();
    if (unsaved && !bDoNotShowMsgBox &&
        MsgBox(LoadResString(30004), vbYesNo | vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle, g_.OwnHelpFile, 30004) == vbYes)
        edit();
    if (frmForm) {
        // The form is enabled again only after the question and the second edit, and before
        // SetFocus, since a disabled window cannot take the focus.
        frmForm->SetEnabled(true);
        try {
            if (frmForm->Visible()) frmForm->SetFocus();
        } catch (const vyk::com::VbError&) {
        }
    }
    return true;
}

} // namespace vykbv
