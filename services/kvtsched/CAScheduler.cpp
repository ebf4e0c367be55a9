// The schedule manager's members, the component's failure texts, its service control and its
// registration (see CAScheduler.h).
#include "services/kvtsched/CAScheduler.h"

#include <map>

#include "platform/com/activation.h"
#include "platform/forms/MsgBox.h"
#include "platform/mfc/module.h"
#include "services/kvtsched/CJobListDlg.h"
#include "services/kvtsched/CSchedulerDialogs.h"
#include "platform/taskscheduler/task_pages.h"
#include "platform/taskscheduler/svcctl.h"
#include "platform/win32/system.h"

namespace vyk::kvtsched {
namespace {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::Property;
using vyk::com::PropertyGet;
using vyk::com::Variant;

// An empty result. It also serves as the setter of the read-only properties, so that assigning to
// one is accepted and has no effect.
Variant Ignore() { return Variant(); }
Variant Bool(bool value) { return Variant(value); }

// SCM access as the service helpers open it; 0 on success, else the Windows error.
template <class Fn>
DWORD WithScheduleService(DWORD access, Fn fn) {
    // Connect access is enough to open a service by name; the rights for the work itself are asked
    // for on the service handle.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return GetLastError();
    SC_HANDLE service = OpenServiceA(manager, "Schedule", access);
    // An open service handle does not depend on the manager handle, so the manager can be closed
    // before fn runs.
    CloseServiceHandle(manager);
    if (!service) return GetLastError();
    // fn borrows the handle and must not close it. Its return value becomes the result, so it has
    // to follow the same rule of 0 for success.
    const DWORD result = fn(service);
    CloseServiceHandle(service);
    return result;
}

} // namespace

// A service that already runs counts as success, because StartService would report an error for
// it. If the status cannot be read, the start is tried anyway. A result of 0 means that the start
// was accepted; the service may still be starting.
DWORD StartSchedulerService() {
    return WithScheduleService(SERVICE_QUERY_STATUS | SERVICE_START, [](SC_HANDLE s) -> DWORD {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(s, &status) && status.dwCurrentState == SERVICE_RUNNING) return 0;
        return StartServiceA(s, 0, nullptr) ? 0 : GetLastError();
    });
}

// The counterpart of the start: a stopped service gives 0 at once, since sending it a stop control
// would fail. Otherwise 0 means that the control was accepted, and the service may still be
// stopping.
DWORD StopSchedulerService() {
    return WithScheduleService(SERVICE_QUERY_STATUS | SERVICE_STOP, [](SC_HANDLE s) -> DWORD {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(s, &status) && status.dwCurrentState == SERVICE_STOPPED) return 0;
        return ControlService(s, SERVICE_CONTROL_STOP, &status) ? 0 : GetLastError();
    });
}

// The service's state (1 stopped .. 4 running); 0 when it cannot be read.
DWORD GetSchedulerServiceState() {
    // Stays 0 when the manager, the service or its status cannot be reached. Real states begin at
    // 1, so 0 is free to mean failure and the helper's own error code can be ignored.
    DWORD state = 0;
    WithScheduleService(SERVICE_QUERY_STATUS, [&](SC_HANDLE s) -> DWORD {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(s, &status)) state = status.dwCurrentState;
        return 0;
    });
    return state;
}

// One string for the whole module: HelpFile set through one scheduler object is read back through
// every other. The reference returned is what the property setter assigns to.
std::string& ModuleHelpFile() {
    static std::string path;
    return path;
}

HINSTANCE KvtResources() {
    // The initialiser runs once, on first use. It takes an existing "kvurc" module if there is
    // one, registers it otherwise, and adds the dialog templates a single time to the handle all
    // later calls receive.
    static HINSTANCE module = [] {
        HINSTANCE m = vyk::mfc::FindResourceModule("kvurc");
        if (!m) m = vyk::mfc::RegisterResourceModule("kvurc");
        RegisterSchedulerTemplates(m);
        return m;
    }();
    return module;
}

std::intptr_t ShowComponentDialog(CDialog& dialog) {
    // DoModal finds the dialog's template through the current resource handle, so the component's
    // module is put in place first and the caller's handle is restored afterwards. Dialogs of this
    // component should be opened through this function for that reason.
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(KvtResources());
    const INT_PTR result = dialog.DoModal();
    AfxSetResourceHandle(previous);
    return result;
}

// Looks up a text by its number. The two column texts alternate a title and a number, each ended
// by a line break; the numbers add up to 95 for 34349 (60 + 13 + 22) and to 97 for 34350, and a
// changed width should keep the sum below 100.
std::string KvtString(unsigned id) {
    static const std::map<unsigned, std::string> texts = {
        {40510, "The AT job cannot be deleted."},
        {40511, "The scheduled jobs cannot be listed."},
        {40512, "The state of the scheduling service cannot be read."},
        {34347, "Other"},
        {34348, "Periodic"},
        // The columns leave room for the list's frame and its vertical scroll bar.
        {34349, "Command\n60\nTime\n13\nSchedule\n22\n"},
        {34350, "Command\n36\nComment\n13\nCreator\n10\nLast run\n19\nExit code\n10\nTriggers\n9\n"},
        {34569, "Scheduled Job"},
        {40513, "No task scheduler is installed on this computer."},
        {40514, "Never"},
        {40515, "The account of the scheduled job cannot be read."},
        {40516, "The scheduled job cannot be opened."},
        {40517, "The command line of the scheduled job cannot be read."},
        {40518, "The scheduled job cannot be created."},
        {40519, "The trigger to delete does not exist."},
        {40520, "Not enough memory to delete the trigger."},
        {40521, "The AT jobs cannot be read."},
        {40522, "The comment of the scheduled job cannot be read."},
        {40523, "The creator of the scheduled job cannot be read."},
        {40524, "The scheduled jobs cannot be listed."},
        {40525, "Not enough memory to read the exit code of the scheduled job."},
        {40526, "The flags of the scheduled job cannot be read."},
        {40527, "The triggers of the scheduled job cannot be counted."},
        {40528, "The scheduled job cannot be saved."},
        {40529, "The command line of the scheduled job cannot be stored."},
        {40530, "The account of the scheduled job cannot be stored."},
        {40531, "The comment of the scheduled job cannot be stored."},
        {40532, "The flags of the scheduled job cannot be stored."},
        {40533, "The scheduled job cannot be opened."},
        {40534, "A trigger cannot be created for the scheduled job."},
        {40535, "The trigger of the scheduled job cannot be read."},
        {40536, "The trigger of the scheduled job cannot be read."},
        {40537, "The trigger of the scheduled job cannot be stored."},
        {40538, "The command line may have at most 250 characters."},
    };
    auto it = texts.find(id);
    // An unknown number gives an empty text, not an error.
    return it == texts.end() ? std::string() : it->second;
}

// The back end in use, shared by the whole module: 1 is the Task Scheduler, 2 the AT service, 0
// neither. It is 0 until a CAScheduler has been constructed, and each construction sets it again.
int& BackEndKind() {
    static int kind = 0;
    return kind;
}

// Chooses the back end. The Task Scheduler wins when it is installed; without it, Windows 9x gets
// 0 and other systems fall back to AT jobs. The members below branch on that choice, so a
// scheduler has to exist before they mean anything.
CAScheduler::CAScheduler() {
    // The library's start-up: the AT service is bound once, on every platform; a failed binding
    // is not reported (the AT members then fail as a failing service does).
    static const bool atBound = BindAtService();
    (void)atBound;
    installed_ = tasksched::TaskSchedulerInstalled();
    if (installed_) {
        BackEndKind() = 1;
        return;
    }
    OSVERSIONINFOA version{};
    // GetVersionEx fails unless the structure's size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof version;
    const bool windows9x = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    // A failed version query counts as not being Windows 9x, and so leads to the AT back end.
    BackEndKind() = windows9x ? 0 : 2;
    // Set for both remaining kinds, so ErrorMessage has this text from the start even when AT jobs
    // can be used.
    SetError(40513);
}

// Gives -1 when there is no back end, which a caller can tell from 0 for an empty list. The Task
// Scheduler's items are loaded anew at each call, so the cost grows with their number.
long CAScheduler::Count() {
    if (BackEndKind() == 2) return CountAtJobs(*this);
    if (BackEndKind() != 1) return -1;
    count_ = 0;
    for (const std::string& name : tasksched::EnumWorkItems()) {
        tasksched::WorkItem w;
        if (!tasksched::LoadWorkItem(name, w)) continue; // an item that cannot be activated is skipped
        if (w.flags != kRunOnlyIfLoggedOn) ++count_;
    }
    return count_;
}

// Opens the editor for one job. For AT jobs a temporary CATask is loaded and its EditAtJob gives
// the answer; without a back end the answer is true, and with the Task Scheduler it is false.
bool CAScheduler::EditAt(long index) {
    if (BackEndKind() == 2) {
        auto task = vyk::com::MakeObject<CATask>(Self());
        task->Load(index);
        return task->EditAtJob();
    }
    if (BackEndKind() != 1) return true;
    const auto names = tasksched::EnumWorkItems();
    // The names are listed afresh at each call, so an index holds only until the set of jobs
    // changes. With three items, 0 to 2 open an editor, while -1 and 3 do nothing.
    if (index >= 0 && static_cast<size_t>(index) < names.size()) tasksched::EditWorkItem(names[static_cast<size_t>(index)]);
    return false;
}

// True reports a failure, not a deletion. An index outside the list deletes nothing and gives
// false. Deleting an item can shift those after it, so a caller that deletes several should fetch
// the list again or work from the end.
bool CAScheduler::Delete(long index) {
    if (BackEndKind() == 2) return DeleteAtJobAt(*this, index);
    if (BackEndKind() != 1) return true;
    const auto names = tasksched::EnumWorkItems();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return false;
    if (!tasksched::DeleteWorkItem(names[static_cast<size_t>(index)])) {
        SetError(40516);
        return true;
    }
    return false;
}

// Maps the automation names to this class. The table is built once and shared by all instances, so
// the lambdas capture nothing and get the object as an argument. Of the properties only HelpFile
// can be written. Start, Stop and Delete answer True when they fail, which scripts that test the
// result depend on.
const vyk::com::MemberTable<CAScheduler>& CAScheduler::Members() {
    static const vyk::com::MemberTable<CAScheduler> table{
        Property<CAScheduler>(
            "ErrorMessage", [](CAScheduler& s, CallArgs&) { return Variant(s.lastErrorText_); },
            [](CAScheduler&, CallArgs&) { return Ignore(); }),
        Property<CAScheduler>(
            "Count", [](CAScheduler& s, CallArgs&) { return Variant(static_cast<std::int32_t>(s.Count())); },
            [](CAScheduler&, CallArgs&) { return Ignore(); }),
        // False while the service runs, as the component has always answered.
        Property<CAScheduler>(
            "Running", [](CAScheduler&, CallArgs&) { return Bool(GetSchedulerServiceState() != SERVICE_RUNNING); },
            [](CAScheduler&, CallArgs&) { return Ignore(); }),
        Property<CAScheduler>(
            "Installed", [](CAScheduler& s, CallArgs&) { return Bool(s.Installed()); },
            [](CAScheduler&, CallArgs&) { return Ignore(); }),
        Property<CAScheduler>(
            "CurrentState",
            [](CAScheduler& s, CallArgs&) {
                const DWORD state = GetSchedulerServiceState();
                // The error text is set only when the state cannot be read; the caller still gets
                // 0 as the value.
                if (!state) s.SetError(40512);
                return Variant(static_cast<std::int32_t>(state));
            },
            [](CAScheduler&, CallArgs&) { return Ignore(); }),
        Property<CAScheduler>(
            "HelpFile", [](CAScheduler&, CallArgs&) { return Variant(ModuleHelpFile()); },
            [](CAScheduler&, CallArgs& a) { return ModuleHelpFile() = ::CStr(a[0]), Ignore(); }),
        Method<CAScheduler>("Stop", [](CAScheduler&, CallArgs&) { return Bool(StopSchedulerService() != 0); }),
        Method<CAScheduler>("Task",
                            [](CAScheduler& s, CallArgs& a) {
                                auto task = vyk::com::MakeObject<CATask>(s.Self());
                                // The index is passed on unchecked, and the task object is
                                // returned whatever Load finds.
                                task->Load(::CLng(a[0]));
                                return Variant(static_cast<IDispatch*>(task.get()));
                            }),
        Method<CAScheduler>("Add",
                            [](CAScheduler& s, CallArgs&) {
                                // The new task gets this scheduler but is not loaded from any
                                // existing job, which is the difference from Task.
                                auto task = vyk::com::MakeObject<CATask>(s.Self());
                                return Variant(static_cast<IDispatch*>(task.get()));
                            }),
        Method<CAScheduler>("Start", [](CAScheduler&, CallArgs&) { return Bool(StartSchedulerService() != 0); }),
        Method<CAScheduler>("Delete", [](CAScheduler& s, CallArgs& a) { return Bool(s.Delete(::CLng(a[0]))); }),
        Method<CAScheduler>("Edit", [](CAScheduler& s, CallArgs& a) { return Bool(s.EditAt(::CLng(a[0]))); }),
        Method<CAScheduler>("View",
                            [](CAScheduler& s, CallArgs&) {
                                // Without a back end there is nothing to list, so the user gets
                                // the message and the dialog is not built. The AT back end does
                                // get the list.
                                if (BackEndKind() == 0) {
                                    MsgBox(KvtString(40513), vbOKOnly, "", "", 40513);
                                    return Ignore();
                                }
                                CJobListDlg dialog(s);
                                ShowComponentDialog(dialog);
                                return Ignore();
                            }),
        Method<CAScheduler>("Control",
                            [](CAScheduler& s, CallArgs&) {
                                // Unlike View, this does not look at the back end first, so the
                                // dialog opens for every kind.
                                CSchedulerControlDialog dialog(&s);
                                ShowComponentDialog(dialog);
                                return Ignore();
                            }),
    };
    return table;
}

// Ties each class identifier to its ProgID and class. Callers create the objects by these values,
// so changing one cuts off existing scripts and registrations.
static const vyk::com::ClassEntry kClasses[] = {
    vyk::com::Class<CAScheduler>("{BF730B21-BC4C-11D3-BD1C-0000214BFFE5}", kSchedulerProgId, "CAScheduler"),
    vyk::com::Class<CATask>("{BF730B25-BC4C-11D3-BD1C-0000214BFFE5}", kTaskProgId, "CATask"),
    vyk::com::Class<CATrigger>("{7808DFC1-CCC7-11D3-BD32-0000214BFFE5}", kTriggerProgId, "CATrigger"),
};

} // namespace vyk::kvtsched

// Stands outside the namespace, hence the fully qualified name, and has to follow the table it
// refers to.
VYK_COM_SERVER(vyk::kvtsched::kClasses)
