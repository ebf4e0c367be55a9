// The scheduled task and its triggers over one work item of the task scheduler (see CAScheduler.h).
#include "services/kvtsched/CAScheduler.h"
#include "services/kvtsched/CSchedulerDialogs.h"
#include "platform/taskscheduler/task_pages.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace vyk::kvtsched {
namespace {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::Property;
using vyk::com::PropertyGet;
using vyk::com::Variant;

// Turns a scripted task into a stored work item and back. Load fills the public fields and item_
// from a stored item; the dispatch members change those fields, and Apply hands them to Create for
// a new task or Store for an existing one. A CATrigger edits its own copy of the values and its
// Apply puts that copy into item_, so the task's Apply has to come after it. With the task
// scheduler, a new task needs a first Apply before Add gives a trigger. In both classes state_ is
// 1 for new, 2 for existing and 0 for failed, and both Apply methods answer true for failure.
constexpr size_t kCommandLineLimit = 254;

// The setters end in a comma expression with this, so a put stores its value and then answers an
// empty Variant. Read-only properties use it alone: a put is accepted and changes nothing.
Variant Ignore() { return Variant(); }
Variant Long(long value) { return Variant(static_cast<std::int32_t>(value)); }

// The work item's file name: the first word's file name less its extension, the seconds since
// 1970, ".job". Only letters, digits, '-' and '_' are kept so that no command line can make a
// name that leaves the Tasks folder.
std::string WorkItemName(const std::string& commandLine, long suffix) {
    // For example, C:\Tools\nightly.exe /q at second 1700000000 gives nightly1700000000.job, and
    // with suffix 2 nightly1700000000-2.job.
    const size_t start = commandLine.find_first_not_of(" \t");
    // With no blank after the word the length comes out far too large, and substr then stops at
    // the end of the text.
    std::string word = start == std::string::npos ? std::string()
                                                   : commandLine.substr(start, commandLine.find_first_of(" \t", start) - start);
    const size_t slash = word.find_last_of("/\\:");
    if (slash != std::string::npos) word = word.substr(slash + 1);
    const size_t dot = word.rfind('.');
    if (dot != std::string::npos) word = word.substr(0, dot);
    std::string name;
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be. If
    // no character passes, the name is the seconds alone.
    for (char c : word)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') name += c;
    name += std::to_string(static_cast<long>(std::time(nullptr)));
    if (suffix > 1) name += "-" + std::to_string(suffix);
    return name + ".job";
}

// Program and parameters of a command line: a leading quoted program keeps its quotes; one
// space between them is dropped.
void SplitProgram(std::string commandLine, std::string& program, std::string& parameters) {
    // The limit covers program and parameters together. The text came in by value, so the task's
    // own commandLine keeps its full length.
    if (commandLine.size() > kCommandLineLimit) commandLine.resize(kCommandLineLimit);
    size_t end;
    // "C:\My App\a.exe" /x splits after the closing quote, so the blank inside the path does not
    // end the program. Without a closing quote the whole text is the program.
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t close = commandLine.find('"', 1);
        end = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        // Without a space find answers npos, and the minimum turns that into the full length: all
        // program, no parameters.
        end = std::min(commandLine.find(' '), commandLine.size());
    }
    program = commandLine.substr(0, end);
    parameters = commandLine.substr(end);
    // Load and ShowTaskPages join the two parts with one space, so dropping exactly one here keeps
    // further spaces intact through a round trip.
    if (!parameters.empty() && parameters[0] == ' ') parameters.erase(0, 1);
}

// Counts from 0 for Sunday to 6 for Saturday; 1 January 2024, a Monday, gives 1.
int DayOfWeek(const tasksched::Minute& m) {
    namespace chr = std::chrono;
    const chr::sys_days d{chr::year(m.year) / chr::month(static_cast<unsigned>(m.month)) / chr::day(static_cast<unsigned>(m.day))};
    return static_cast<int>(chr::weekday(d).c_encoding());
}

} // namespace

CATask::CATask(vyk::com::ComPtr<CAScheduler> manager) : manager_(std::move(manager)) {}

// Marks the task as existing before looking anything up, so a later Apply never goes to Create.
// The flags start from 0 here instead of the 2 that a new task carries.
void CATask::Load(long index) {
    flags = 0;
    state_ = 2;
    if (BackEndKind() == 2) {
        // Found or not, the task counts as an existing one.
        if (!WalkAtJobs(index, atRecord_)) SetError(40521);
        if (atRecord_) commandLine = atRecord_->command;
        return;
    }
    if (BackEndKind() != 1) return;
    // The position refers to a listing taken at this moment, so the same index can mean another
    // item once items have come or gone.
    const auto names = tasksched::EnumWorkItems();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return;
    tasksched::WorkItem w;
    // Reads into a local, so an unreadable item leaves item_ and the public fields without
    // half-filled data; state 0 then makes Apply fail.
    if (!tasksched::LoadWorkItem(names[static_cast<size_t>(index)], w)) {
        SetError(40516);
        state_ = 0;
        return;
    }
    commandLine = w.application + " " + w.parameters;
    account = w.account;
    comment = w.comment;
    creator = w.creator;
    flags = w.flags;
    exitCode_ = w.exitCode;
    lastRun_ = w.lastRun;
    // Has to stay after the copies above, because w is moved from here.
    item_ = std::move(w);
    hasItem_ = true;
}

// Makes the work item for a task in state 1: finds a free name, fills a fresh item_ and lets Store
// write it. True means failure. Starting from an empty item loses no triggers, since Add and
// Trigger hand out none until hasItem_ is set.
bool CATask::Create() {
    // Two tasks made in one second would get one name; the later one takes the next free suffix.
    std::string name;
    // Suffix 1 adds nothing to the name, so the candidates are the plain name, then -2 up to -999.
    // A taken name is cleared, which leaves name empty if the loop runs out.
    for (long suffix = 1; suffix < 1000; ++suffix) {
        name = WorkItemName(commandLine, suffix);
        if (!tasksched::WorkItemExists(name)) break;
        name.clear();
    }
    if (name.empty()) {
        SetError(40518);
        state_ = 0;
        return true;
    }
    item_ = tasksched::WorkItem{};
    item_.name = name;
    // USER may be unset, for instance in a service's environment, and a string must not be built
    // from a null pointer.
    const char* user = std::getenv("USER");
    item_.creator = creator = user ? user : "";
    hasItem_ = true;
    // Store finds its file through item_.name, so the name must be set before this call. If it
    // fails, hasItem_ goes back to false and no trigger can be attached to an item that was not
    // written.
    if (Store()) {
        hasItem_ = false;
        return true;
    }
    // Remembered only after a successful write; ShowTaskPages uses it to tell an item made by this
    // object from a loaded one.
    createdName_ = name;
    return false;
}

// Copies the public fields over item_ and writes the whole item, including triggers added,
// replaced or deleted in memory. A change made to item_ alone in one of these fields would be
// overwritten here, which is why ShowTaskPages copies its results back.
bool CATask::Store() {
    item_.account = account;
    // The password is not kept: jobs run as the user whose crontab runs the service, and a
    // password stored beside the job would sit in clear text in the machine folder.
    SplitProgram(commandLine, item_.application, item_.parameters);
    item_.comment = comment;
    item_.flags = flags;
    // What the service wrote since the load (last run, exit code) stays.
    tasksched::WorkItem onDisk;
    // Must come before the save, which would otherwise put the older run data back over the newer.
    // A new item has nothing on disk, so its defaults stay. The ExitCode and Last... properties go
    // on showing what Load read.
    if (tasksched::LoadWorkItem(item_.name, onDisk)) {
        item_.lastRun = onDisk.lastRun;
        item_.exitCode = onDisk.exitCode;
    }
    if (!tasksched::SaveWorkItem(item_)) {
        SetError(40528);
        state_ = 0;
        return true;
    }
    // A new task becomes an existing one here, so its next Apply updates the same item instead of
    // creating a second.
    state_ = 2;
    return false;
}

// Adds the job once the trigger's Apply has set atApplied. The values are read now, so trigger
// changes made between the two calls still count. The trigger object has to be alive at this
// point, since its destructor empties currentTrigger_.
bool CATask::ApplyAt() {
    if (state_ == 0) return true;
    // An existing job, one already added or a task without an applied trigger is no failure: there
    // is nothing to send.
    if (state_ != 1 || atAdded_ || !currentTrigger_ || !currentTrigger_->atApplied) return false;
    // Set before the attempt, so one task object sends at most one job from here.
    atAdded_ = true;
    state_ = 2;
    if (AddAtJob(commandLine, currentTrigger_->values)) return false;
    SetError(40518);
    return true;
}

bool CATask::EditAtJob() {
    // Mode 1 goes to the dialog for a new task, 0 for one that already counts as existing.
    const int mode = state_ == 1 ? 1 : 0;
    vyk::com::ComPtr<CATrigger> trigger(currentTrigger_);
    // Only an existing task reuses the trigger a caller already holds. Otherwise the dialog gets a
    // fresh one, filled from the loaded job if there is one.
    if (state_ != 2 || !trigger) {
        trigger = vyk::com::MakeObject<CATrigger>(Self());
        if (atRecord_) LoadAtTrigger(*atRecord_, 0, trigger->values);
        currentTrigger_ = trigger.get();
    }
    CAtJobDialog dialog(*this, *trigger, mode);
    ShowComponentDialog(dialog);
    // The dialog wrote the job itself: the task's own Apply adds nothing after it.
    currentTrigger_ = nullptr;
    if (mode == 1) atAdded_ = true;
    return false;
}

// The pages work directly on item_. After a save the public fields are taken from it again, so
// that the next Store does not write the old values back.
bool CATask::ShowTaskPages() {
    if (!hasItem_) return false;
    const int saved = tasksched::ShowWorkItemPages(item_, KvtString(34569));
    if (saved == 1) {
        commandLine = item_.application + " " + item_.parameters;
        account = item_.account;
        comment = item_.comment;
        flags = item_.flags;
        return false;
    }
    // Nothing saved: a job this object made just now is not left behind half set up.
    if (createdName_.empty()) return true;
    const bool failed = !tasksched::DeleteWorkItem(createdName_);
    // After the delete the object is spent: without an item Add and Trigger answer null objects,
    // and state 0 makes Apply fail.
    if (!failed) {
        createdName_.clear();
        hasItem_ = false;
        state_ = 0;
    }
    return failed;
}

// Chooses by back end first and then by state. State 0 falls through to the failure at the end and
// stays there until another Load.
bool CATask::Apply() {
    if (BackEndKind() == 2) return ApplyAt();
    if (BackEndKind() != 1) return true;
    if (state_ == 1) return Create();
    if (state_ == 2) {
        if (!hasItem_) {
            state_ = 0;
            return false;
        }
        return Store();
    }
    return true;
}

// The table is built once, on the first call, and shared by all tasks; each handler gets the task
// it works on as its argument.
const vyk::com::MemberTable<CATask>& CATask::Members() {
    // Builds a read-only property for one part of the last run; a task that has no recorded run
    // answers 0 for each part.
    auto lastPart = [](std::string name, int (*part)(const tasksched::RunTime&)) {
        return Property<CATask>(
            std::move(name), [part](CATask& t, CallArgs&) { return Long(t.lastRun_ ? part(*t.lastRun_) : 0); },
            [](CATask&, CallArgs&) { return Ignore(); });
    };
    static const vyk::com::MemberTable<CATask> table{
        Property<CATask>(
            "SecurityUserID", [](CATask& t, CallArgs&) { return Variant(t.account); },
            [](CATask& t, CallArgs& a) { return t.account = ::CStr(a[0]), Ignore(); }),
        Property<CATask>(
            "SecurityPassword", [](CATask&, CallArgs&) { return Variant(std::string()); },
            // Not kept: see Store.
            [](CATask&, CallArgs&) { return Ignore(); }),
        Property<CATask>(
            "CommandLine", [](CATask& t, CallArgs&) { return Variant(t.commandLine); },
            [](CATask& t, CallArgs& a) { return t.commandLine = ::CStr(a[0]), Ignore(); }),
        Property<CATask>(
            "Creator", [](CATask& t, CallArgs&) { return Variant(t.creator); },
            [](CATask&, CallArgs&) { return Ignore(); }),
        Property<CATask>(
            "ExitCode", [](CATask& t, CallArgs&) { return Long(t.exitCode_); },
            [](CATask&, CallArgs&) { return Ignore(); }),
        Property<CATask>(
            "TaskFlags", [](CATask& t, CallArgs&) { return Long(static_cast<long>(t.flags)); },
            [](CATask& t, CallArgs& a) { return t.flags = static_cast<std::uint32_t>(::CLng(a[0])), Ignore(); }),
        Property<CATask>(
            "TrigCount",
            [](CATask& t, CallArgs&) {
                if (BackEndKind() == 2) return Long(1);
                return Long(t.hasItem_ ? static_cast<long>(t.item_.triggers.size()) : 0);
            },
            [](CATask&, CallArgs&) { return Ignore(); }),
        Property<CATask>(
            "Comment", [](CATask& t, CallArgs&) { return Variant(t.comment); },
            [](CATask& t, CallArgs& a) { return t.comment = ::CStr(a[0]), Ignore(); }),
        lastPart("LastYear", [](const tasksched::RunTime& m) { return m.year; }),
        lastPart("LastMonth", [](const tasksched::RunTime& m) { return m.month; }),
        lastPart("LastDayOfWeek", [](const tasksched::RunTime& m) { return DayOfWeek(m); }),
        lastPart("LastDay", [](const tasksched::RunTime& m) { return m.day; }),
        lastPart("LastHour", [](const tasksched::RunTime& m) { return m.hour; }),
        lastPart("LastMinute", [](const tasksched::RunTime& m) { return m.minute; }),
        lastPart("LastSecond", [](const tasksched::RunTime& r) { return r.second; }),
        lastPart("LastMilliseconds", [](const tasksched::RunTime& r) { return r.milliseconds; }),
        Property<CATask>(
            "HelpFile", [](CATask&, CallArgs&) { return Variant(ModuleHelpFile()); },
            [](CATask&, CallArgs& a) { return ModuleHelpFile() = ::CStr(a[0]), Ignore(); }),
        Method<CATask>("Add",
                       [](CATask& t, CallArgs&) {
                           if (BackEndKind() == 2) {
                               // An AT job has one trigger.
                               if (t.currentTrigger_) return Variant(static_cast<IDispatch*>(nullptr));
                               auto trigger = vyk::com::MakeObject<CATrigger>(t.Self());
                               t.currentTrigger_ = trigger.get();
                               return Variant(static_cast<IDispatch*>(trigger.get()));
                           }
                           // True for a new task before its first Apply, as Create is what sets
                           // hasItem_. The trigger made below enters the item only at its own
                           // Apply.
                           if (!t.hasItem_) return Variant(static_cast<IDispatch*>(nullptr));
                           auto trigger = vyk::com::MakeObject<CATrigger>(t.Self());
                           return Variant(static_cast<IDispatch*>(trigger.get()));
                       }),
        Method<CATask>("Delete",
                       [](CATask& t, CallArgs& a) {
                           const long index = ::CLng(a[0]);
                           if (!t.hasItem_) return Variant(true);
                           if (index < 0 || static_cast<size_t>(index) >= t.item_.triggers.size()) {
                               t.SetError(40519);
                               return Variant(true);
                           }
                           // Later triggers move down one place: after deleting 1 of 0, 1, 2 the
                           // former 2 is number 1, while trigger objects loaded earlier keep their
                           // old index. The stored item changes at the task's next Apply.
                           t.item_.triggers.erase(t.item_.triggers.begin() + index);
                           return Variant(false);
                       }),
        Method<CATask>("Edit",
                       [](CATask& t, CallArgs&) {
                           if (BackEndKind() == 2) return Variant(t.EditAtJob());
                           if (BackEndKind() == 1) return Variant(t.ShowTaskPages());
                           return Variant(true);
                       }),
        Method<CATask>("Trigger",
                       [](CATask& t, CallArgs& a) {
                           if (BackEndKind() == 2) {
                               if (t.currentTrigger_) return Variant(static_cast<IDispatch*>(nullptr));
                               auto trigger = vyk::com::MakeObject<CATrigger>(t.Self(), ::CLng(a[0]));
                               t.currentTrigger_ = trigger.get();
                               return Variant(static_cast<IDispatch*>(trigger.get()));
                           }
                           if (!t.hasItem_) return Variant(static_cast<IDispatch*>(nullptr));
                           // An index out of range still yields an object, but one in state 0
                           // whose Apply fails.
                           auto trigger = vyk::com::MakeObject<CATrigger>(t.Self(), ::CLng(a[0]));
                           return Variant(static_cast<IDispatch*>(trigger.get()));
                       }),
        Method<CATask>("Apply", [](CATask& t, CallArgs&) { return Variant(t.Apply()); }),
    };
    return table;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The trigger as the work item stores it: the fields of its type only; unknown types are once.
tasksched::Trigger Stored(const tasksched::Trigger& v) {
    // Used both when a trigger is loaded and when it is stored, so fields that do not belong to
    // the type are back at their defaults either way. A weekly trigger, type 2, keeps
    // weeksInterval and daysOfTheWeek but loses days.
    tasksched::Trigger s;
    s.beginYear = v.beginYear, s.beginMonth = v.beginMonth, s.beginDay = v.beginDay;
    s.endYear = v.endYear, s.endMonth = v.endMonth, s.endDay = v.endDay;
    s.startHour = v.startHour, s.startMinute = v.startMinute;
    s.minutesDuration = v.minutesDuration, s.minutesInterval = v.minutesInterval, s.flags = v.flags;
    // Types 1 to 7 are kept, and 9 or -1 becomes 0. Types 5 to 7 carry no fields beyond the common
    // ones.
    s.type = v.type >= 1 && v.type <= 7 ? v.type : 0;
    switch (s.type) {
    case 1: s.daysInterval = v.daysInterval; break;
    case 2: s.weeksInterval = v.weeksInterval, s.daysOfTheWeek = v.daysOfTheWeek; break;
    case 3: s.days = v.days, s.months = v.months; break;
    case 4: s.whichWeek = v.whichWeek, s.daysOfTheWeek = v.daysOfTheWeek, s.months = v.months; break;
    default: break;
    }
    return s;
}

// Makes one property from a pointer to a Trigger field. V follows the field's type, so a put is
// converted to that type. It changes the object's copy only; the work item sees it after Apply.
template <class V>
vyk::com::Member<CATrigger> TriggerValue(std::string name, V tasksched::Trigger::*field) {
    return Property<CATrigger>(
        std::move(name), [field](CATrigger& t, CallArgs&) { return Long(static_cast<long>(t.values.*field)); },
        [field](CATrigger& t, CallArgs& a) { return t.values.*field = static_cast<V>(::CLng(a[0])), Ignore(); });
}

} // namespace

// Without an index the object stays in state 1, a new trigger. With one it takes a copy of the
// stored trigger and remembers the place in index_ for Apply.
CATrigger::CATrigger(vyk::com::ComPtr<CATask> task, std::optional<long> index) : task_(std::move(task)) {
    if (!index) return;
    if (BackEndKind() == 2) {
        // Loaded or not, the trigger counts as an existing one.
        if (task_ && task_->AtJob()) LoadAtTrigger(*task_->AtJob(), *index, values);
        state_ = 2;
        return;
    }
    tasksched::WorkItem* item = task_ ? task_->Item() : nullptr;
    if (!item) return;
    if (*index < 0 || static_cast<size_t>(*index) >= item->triggers.size()) {
        task_->SetError(40536);
        state_ = 0;
        return;
    }
    values = Stored(item->triggers[static_cast<size_t>(*index)]);
    index_ = static_cast<size_t>(*index);
    state_ = 2;
}

// The task's pointer is uncounted and would dangle without this. task_ is counted, so the task
// still exists here; the comparison keeps a trigger that is not the registered one from clearing
// another's entry.
CATrigger::~CATrigger() {
    if (task_ && task_->currentTrigger_ == this) task_->currentTrigger_ = nullptr;
}

bool CATrigger::Apply() {
    if (BackEndKind() == 2) {
        // Stored by the task's Apply.
        atApplied = true;
        return false;
    }
    if (!task_ || state_ == 0) return true;
    tasksched::WorkItem* item = task_->Item();
    if (!item) return true;
    if (state_ == 1) {
        // state_ stays 1, so each Apply of a new trigger appends a further copy.
        item->triggers.push_back(Stored(values));
        return false;
    }
    // A loaded trigger is stored once; its place in the work item is then given up.
    if (!index_ || *index_ >= item->triggers.size()) {
        // Reached by a second Apply, since the first one resets index_, or when deletions have
        // left the list too short, such as index 2 with two triggers remaining.
        task_->SetError(40537);
        state_ = 0;
        return true;
    }
    item->triggers[*index_] = Stored(values);
    index_.reset();
    return false;
}

const vyk::com::MemberTable<CATrigger>& CATrigger::Members() {
    using T = tasksched::Trigger;
    // Built once and shared by all triggers. Apart from HelpFile and Apply, each entry reads and
    // writes one field of the object's values.
    static const vyk::com::MemberTable<CATrigger> table{
        TriggerValue("BeginYear", &T::beginYear),
        TriggerValue("BeginMonth", &T::beginMonth),
        TriggerValue("BeginDay", &T::beginDay),
        TriggerValue("EndYear", &T::endYear),
        TriggerValue("EndMonth", &T::endMonth),
        TriggerValue("EndDay", &T::endDay),
        TriggerValue("StartHour", &T::startHour),
        TriggerValue("StartMinute", &T::startMinute),
        TriggerValue("MinutesDuration", &T::minutesDuration),
        TriggerValue("MinutesInterval", &T::minutesInterval),
        TriggerValue("Flag", &T::flags),
        TriggerValue("TriggerType", &T::type),
        TriggerValue("DaysInterval", &T::daysInterval),
        TriggerValue("WeeksInterval", &T::weeksInterval),
        TriggerValue("DaysOfTheWeek", &T::daysOfTheWeek),
        TriggerValue("Days", &T::days),
        TriggerValue("Months", &T::months),
        TriggerValue("WhichWeek", &T::whichWeek),
        Property<CATrigger>(
            "HelpFile", [](CATrigger&, CallArgs&) { return Variant(ModuleHelpFile()); },
            [](CATrigger&, CallArgs& a) { return ModuleHelpFile() = ::CStr(a[0]), Ignore(); }),
        Method<CATrigger>("Apply", [](CATrigger& t, CallArgs&) { return Variant(t.Apply()); }),
    };
    return table;
}

} // namespace vyk::kvtsched
