// The task scheduler's own pages of a work item: what it runs and under which account, when it
// runs (its first trigger), and its settings; and the work-item dialog that shows them.
//
// Stands in for the property pages that Task Scheduler 1.0 provides for a work item
// (IProvideTaskPage: pages 0 task, 1 schedule, 2 settings, changes persisted on close) and for
// ITaskScheduler::EditWorkItem. They are one modal property sheet "CWorkItemSheet" on the form
// runtime, so the process's Host answers it as a person would. Accepting the sheet checks what
// the person entered (a page with a bad value stays open with a message) and writes the work item
// to its file. State: per call; user-interface thread only. Deliberate differences from Windows:
// the account page takes no password (the jobs run as the user whose crontab runs the service,
// and a password beside the job would be kept in clear), only the first trigger is edited (the
// others stay as they are), and the schedule page offers once, daily, weekly and monthly by date.
#pragma once

#include <string>

#include "platform/taskscheduler/task_store.h"

namespace vyk::tasksched {

// Control numbers of the pages.
inline constexpr int kPageRun = 1001, kPageComment = 1002, kPageAccount = 1003, kPageEnabled = 1004;
inline constexpr int kPageOnce = 2001, kPageDaily = 2002, kPageWeekly = 2003, kPageMonthly = 2004;
inline constexpr int kPageStartTime = 2005, kPageStartDate = 2006, kPageEvery = 2007, kPageMonthDays = 2008;
// The weekday boxes, Sunday first (the trigger's bit order).
inline constexpr int kPageFirstWeekday = 2010;
inline constexpr int kPageDeleteWhenDone = 3001, kPageOnlyIfLoggedOn = 3002;

// Shows the item's three pages, the first one active, under caption. 1 when the person accepted
// them and the item was written (item then holds what was written), 0 when nothing was saved
// (cancelled, or the file could not be written), -1 when the sheet cannot be shown.
int ShowWorkItemPages(WorkItem& item, const std::string& caption);

// The work-item dialog for a stored item; false when there is no such item.
bool EditWorkItem(const std::string& name);

// "h:mm" or "hh:mm" as hours and minutes of a day; false for anything else.
bool ParsePageTime(const std::string& text, int& hour, int& minute);

} // namespace vyk::tasksched
