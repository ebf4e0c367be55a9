// The window of all scheduled jobs of the program: one row per job of the task scheduler, and
// the deletion of a job together with its variable set.
#pragma once

#include <vector>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "vykbv/core/Globals.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"

namespace vykbv {

class frmAllSchJobs : public forms::Form {
public:
    explicit frmAllSchJobs(Globals& g);

    forms::ListView lvJobs{*this, "lvJobs"};
    forms::CommandButton cmdClose{*this, "cmdClose"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommandButton cmdEditJob{*this, "cmdEditJob"};
    forms::CommandButton cmdProperties{*this, "cmdProperties"};
    forms::CommandButton cmdDelete{*this, "cmdDelete"};

    // Reads the jobs again from the store in use (the task scheduler or the AT service).
    void RefreshJobList();
    void cmdDelete_Click();
    // The chosen job's own settings, then the list again.
    void cmdEditJob_Click();
    // The properties dialog of the chosen job's report; a job whose report is gone is offered
    // for deletion instead.
    void cmdProperties_Click();

protected:
    void Form_Load() override;
    // F1 anywhere in the window opens its help topic.
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void EnableJobButtons();
    // The main tree's selected report, as the properties dialog takes it: its server found and
    // signed on to first. False (no dialog) when that fails.
    bool OpenPropertiesDialog();
    Globals& g_;
    std::vector<ScheduledJob> jobs_; // the rows' jobs, by row (the row's tag is the index here)
};

// The system's abbreviated name of a weekday, Sunday 0 .. Saturday 6.
std::string WeekdayAbbreviation(int day);

// The row texts of a job of either store: its number, interval, days of the week, days of the
// month, hour.
struct JobRowText {
    std::string number, interval, weekdays, monthDays, hour;
};
JobRowText JobRowTexts(const ScheduledJob& job);

// The row texts of a task scheduler job: interval, days of the week, days of the month, hour.
std::string JobIntervalText(const JobSchedule& s);
std::string JobWeekdaysText(const JobSchedule& s);
std::string JobMonthDaysText(const JobSchedule& s);
std::string JobHourText(const JobSchedule& s);

} // namespace vykbv
