// The window of all scheduled jobs of the program: one row per job of the task scheduler, and
// the deletion of a job together with its variable set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListView.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/Timer.h"
#include "vykbv/core/Globals.h"
#include "vykbv/scheduling/TaskSchedulerJobs.h"

namespace vykbv {

class frmAllSchJobs : public forms::Form {
public:
    explicit frmAllSchJobs(Globals& g);

    forms::Label LblServerName{*this, "LblServerName"};
    // Each holds the image "Job" that every row shows.
    forms::ImageList imgLvJobsLarge{*this, "imgLvJobsLarge"};
    forms::ImageList imgLvJobsSmall{*this, "imgLvJobsSmall"};
    forms::ListView lvJobs{*this, "lvJobs"};
    // The "Status" panel for the state texts, then the date and the time.
    forms::StatusBar sbMain{*this, "sbMain"};
    forms::CommandButton cmdClose{*this, "cmdClose"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::CommandButton cmdEditJob{*this, "cmdEditJob"};
    forms::CommandButton cmdProperties{*this, "cmdProperties"};
    forms::CommandButton cmdDelete{*this, "cmdDelete"};
    // One tick after load or after Properties: the service check, then the list or the dialog.
    forms::Timer Timer1{*this, "Timer1"};
    // Keeps the status bar's date and time panels current.
    forms::Timer tmrClock{*this, "tmrClock"};

    // Set by the properties dialog opened from here once it saved its report or added or deleted
    // a job; read and cleared when the dialog closes, which refreshes the list only then.
    bool bNeedToRefresh = false;
    // The next tick of Timer1 opens the properties dialog instead of filling the list.
    bool bOpenPropertiesPending = false;

    // Reads the jobs again from the store in use (the task scheduler or the AT service).
    void RefreshJobList();
    void ClearLV();
    // Fills the list through the progress window while the main window is up, else directly.
    void FillUpListViewAndDisplayProgressBar();
    void cmdDelete_Click();
    // The chosen job's own settings, then the list again.
    void cmdEditJob_Click();
    // The properties dialog of the chosen job's report; a job whose report is gone is offered
    // for deletion instead.
    void cmdProperties_Click();

protected:
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    // The list and the status bar follow the window's size, the buttons its bottom edge and the
    // label its right edge.
    void Form_Resize() override;
    // A second start of the program brings this window to the front.
    void Form_Activate() override;
    // F1 anywhere in the window opens its help topic.
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void Timer1_Timer();
    void ShowDateAndTime();
    // The same column again reverses the order; another column sorts ascending by its texts.
    void lvJobs_ColumnClick(forms::ColumnHeader& header);
    void lvJobs_KeyDown(int& KeyCode, int Shift);
    // Where the product's sign-on prompt and the cancel window go while this window is up.
    void KeepPlace();
    // The scheduling service is stopped or may not be used: the reason in the status and a box.
    void ShowSchedulerFailure();
    void SetStatus(const std::string& text);
    void EnableJobButtons();
    // A row for each job of the program; with a bar, the bar steps a row at a time.
    void AddJobRows(const std::string& sReportKey, forms::ProgressBar* bar, forms::Form* barWindow);
    // The main tree's selected report, as the properties dialog takes it: its server found and
    // signed on to first. False (no dialog) when that fails.
    bool OpenPropertiesDialog();
    Globals& g_;
    std::string sMachineName;
    std::string sDomainName;
    double widthAtLoad_ = 0;
    double labelLeftAtLoad_ = 0;
    std::vector<ScheduledJob> jobs_; // the rows' jobs, by row (the row's tag is the index here)
};

// The system's abbreviated name of a weekday, Sunday 0 .. Saturday 6.
std::string WeekdayAbbreviation(int day);

// The row texts of a job of either store: its number, interval, days of the week, days of the
// month, hour. The layout of the window of all jobs differs from a report's list only for a task
// without a first trigger.
struct JobRowText {
    std::string number, interval, weekdays, monthDays, hour;
};
JobRowText JobRowTexts(const ScheduledJob& job, bool allJobsLayout = false);

// The abbreviated names of a task's weekday mask (Sunday bit 0), Sunday first, joined by ":".
std::string DaysOfWeekToText(int mask);
// The days of a day-of-month mask (day d bit d-1), ascending, joined by ":".
std::string DaysOfMonthToText(std::uint32_t mask);

} // namespace vykbv
