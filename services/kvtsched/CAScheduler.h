// kvtsched, the schedule manager component: the schedule manager "kvtsched.Scheduler", its
// scheduled tasks "kvtsched.Task" and their triggers "kvtsched.Trigger", over the task
// scheduler's work items (platform/taskscheduler).
//
// Each task holds a counted reference to the manager that made it, and each trigger to its task,
// so a holder that outlives its manager still reaches live objects. A task keeps its work item in
// memory: triggers change that copy and the task's Apply writes it. One thread calls an object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/taskscheduler/netschedule.h"
#include "platform/taskscheduler/task_store.h"
#include "platform/win32/types.h"

class CDialog;

namespace vyk::kvtsched {

inline constexpr const char* kSchedulerProgId = "kvtsched.Scheduler";
inline constexpr const char* kTaskProgId = "kvtsched.Task";
inline constexpr const char* kTriggerProgId = "kvtsched.Trigger";

// The component's failure texts by number.
std::string KvtString(unsigned id);
// The help-file path that all three classes carry (this library's, shared by every object).
std::string& ModuleHelpFile();
// The back end of the whole library: 0 none, 1 the task scheduler, 2 the AT service. Every
// construction of a schedule manager sets it anew.
int& BackEndKind();

// A copy of one AT job as listed.
struct AtRecord {
    std::uint32_t jobId = 0, jobTime = 0, daysOfMonth = 0;
    std::uint8_t daysOfWeek = 0, flags = 0;
    std::string command;
};

class CAScheduler;
class CATask;
class CATrigger;

// The AT service's functions, bound from NetApi32 by name once the library loads. Until bound,
// or when the binding failed, each answers ERROR_PROC_NOT_FOUND, as a service that fails.
struct AtFunctions {
    NET_API_STATUS (*JobDel)(LPCWSTR, DWORD, DWORD);
    NET_API_STATUS (*JobAdd)(LPCWSTR, LPBYTE, LPDWORD);
    NET_API_STATUS (*JobEnum)(LPCWSTR, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
    NET_API_STATUS (*JobGetInfo)(LPCWSTR, DWORD, LPBYTE*);
    NET_API_STATUS (*BufferFree)(LPVOID);
};
const AtFunctions& AtService();
// Loads "NetApi32.dll" and looks its five functions up by name; false at the first one missing
// (the functions then all fail).
bool BindAtService();

// The AT service back end. Walk: the job at a 0-based position, nullopt past the end; false when
// the list cannot be read.
long CountAtJobs(CAScheduler& manager);
bool DeleteAtJobAt(CAScheduler& manager, long index);
bool WalkAtJobs(long index, std::optional<AtRecord>& found);
// The AT job's one schedule as trigger values (the AT service's bit orders); false for any
// trigger index but 0.
bool LoadAtTrigger(const AtRecord& job, long index, tasksched::Trigger& values);
// Adds the job for the command line and trigger; false when the service refuses it.
bool AddAtJob(const std::string& commandLine, const tasksched::Trigger& values, std::uint32_t* jobId = nullptr);
// Today's local date.
tasksched::Minute Today();

// The "Schedule" service: 0 on success, else the Windows error; its state 1 stopped .. 4
// running, 0 when it cannot be read.
DWORD StartSchedulerService();
DWORD StopSchedulerService();
DWORD GetSchedulerServiceState();

// The component's resource module "kvurc" with its dialog templates.
HINSTANCE KvtResources();
// Shows a dialog of the component on its own templates; DoModal's result.
std::intptr_t ShowComponentDialog(::CDialog& dialog);

// Flags of a work item that only runs while its user is logged on; such items are not counted.
inline constexpr std::uint32_t kRunOnlyIfLoggedOn = 8192;

class CAScheduler final : public vyk::com::Dispatchable<CAScheduler> {
public:
    CAScheduler();
    static const vyk::com::MemberTable<CAScheduler>& Members();

    void SetError(unsigned id) { lastErrorText_ = KvtString(id); }
    const std::string& LastErrorText() const { return lastErrorText_; }
    long Count();
    // False (0) on success, as the dispatch members answer.
    bool Delete(long index);
    // The editor of the job at a 0-based position: the work item's own dialog, or the AT job
    // dialog; false (0) on success, as the dispatch members answer.
    bool EditAt(long index);
    bool Installed() const { return installed_; }

private:
    std::string lastErrorText_;
    long count_ = 0;
    bool installed_ = false;
};

class CATask final : public vyk::com::Dispatchable<CATask> {
public:
    // manager may be null (made through the class factory): failures then give results only.
    explicit CATask(vyk::com::ComPtr<CAScheduler> manager = {});
    static const vyk::com::MemberTable<CATask>& Members();

    // The work item at 0-based position index; past the end every field stays empty.
    void Load(long index);
    // False on success.
    bool Apply();

    // Trigger storage for CATrigger: the in-memory work item, when the task has one.
    tasksched::WorkItem* Item() { return hasItem_ ? &item_ : nullptr; }
    // The AT job this task was loaded from, when it was found.
    const std::optional<AtRecord>& AtJob() const { return atRecord_; }
    // The AT job dialog for this task (the AT back end's Edit); false in every case.
    bool EditAtJob();
    // The work item's own pages (the task scheduler's Edit); false when the person saved them.
    bool ShowTaskPages();
    void SetError(unsigned id) {
        if (manager_) manager_->SetError(id);
    }

    std::string commandLine, comment, account, creator;
    std::uint32_t flags = 2;

private:
    bool Create();
    bool Store();

    bool ApplyAt();

    vyk::com::ComPtr<CAScheduler> manager_;
    std::optional<AtRecord> atRecord_;
    // The AT back end's one trigger. Not counted: the trigger holds this task, and clears the
    // pointer when it goes.
    CATrigger* currentTrigger_ = nullptr;
    friend class CATrigger;
    bool atAdded_ = false;
    tasksched::WorkItem item_;
    bool hasItem_ = false;
    std::string createdName_; // the work item this object created, if any
    long exitCode_ = 0;
    std::optional<tasksched::RunTime> lastRun_;
    int state_ = 1;
};

class CATrigger final : public vyk::com::Dispatchable<CATrigger> {
public:
    // task may be null (made through the class factory). index: the trigger of the task's work
    // item to load, or none for a new trigger.
    explicit CATrigger(vyk::com::ComPtr<CATask> task = {}, std::optional<long> index = {});
    ~CATrigger() override;
    static const vyk::com::MemberTable<CATrigger>& Members();
    bool Apply();

    tasksched::Trigger values;
    bool atApplied = false; // the AT back end's Apply was called

private:
    vyk::com::ComPtr<CATask> task_;
    std::optional<size_t> index_; // the stored trigger this object edits
    int state_ = 1;
};

} // namespace vyk::kvtsched
