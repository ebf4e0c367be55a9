// The schedule manager's dialogs: the scheduler service control dialog and the AT job dialog,
// on the component's own templates.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/mfc/CDialog.h"
#include "services/kvtsched/CAScheduler.h"
#include "services/kvtsched/CDayButton.h"
#include "services/kvtsched/CEditEx.h"

namespace vyk::kvtsched {

// Template and control numbers.
inline constexpr UINT kControlTemplate = 257;
inline constexpr int IDC_FAILURE_TEXT = 11385, IDC_START = 11386, IDC_STATE_TEXT = 11387, IDC_STOP = 11388,
                     IDC_BACKEND_TEXT = 11389;
inline constexpr UINT kAtJobTemplate = 246;
inline constexpr int IDC_DAY_PLACEHOLDER = 11393, IDC_APPLY_NOW = 11394, IDC_COMMAND = 11395, IDC_MONTHLY = 11398,
                     IDC_RUN_TODAY = 11404, IDC_TIME = 11403, IDC_WEEKLY = 11407, IDC_FIRST_DAY = 11408;
// The weekday boxes in the AT service's bit order, Monday first.
inline constexpr std::array<int, 7> kWeekdayBoxes = {11401, 11399, 11405, 11406, 11402, 11397, 11400};
inline constexpr UINT kControlTimer = 8762;

// Registers the component's templates in its resource module (the service control, AT job and
// jobs list dialogs).
void RegisterSchedulerTemplates(HINSTANCE hModule);

class CSchedulerControlDialog : public CDialog {
    DECLARE_DYNAMIC(CSchedulerControlDialog)

public:
    explicit CSchedulerControlDialog(CAScheduler* manager);
    BOOL OnInitDialog() override;
    // The refresh timer ends with the dialog.
    void OnCancel() override;
    // Back end, state and failure texts and the buttons, as the timer refreshes them.
    void Refresh();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnStart();
    void OnStop();
    DECLARE_MESSAGE_MAP()

private:
    CAScheduler* manager_;
    long state_ = 0;
};

// The schedule of one AT job: shown, changed and written back as a new job that replaces the old.
class CAtJobDialog : public CDialog {
    DECLARE_DYNAMIC(CAtJobDialog)

public:
    // mode 1: the task is new and the job is only added; 0: the job replaces the task's AT job.
    CAtJobDialog(CATask& task, CATrigger& trigger, int mode);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The day button of day d (1-31) is pressed.
    bool DayPressed(int d) const { return days_[static_cast<size_t>(d - 1)].IsPressed() != FALSE; }
    CDayButton& DayButton(int d) { return days_[static_cast<size_t>(d - 1)]; }
    // The AT job that now stands for the task (0: none yet).
    std::uint32_t JobId() const { return jobId_; }
    // The time field, a masked edit of the time type with its own spinner.
    CEditEx& TimeField() { return time_; }

    // The buttons: apply now, the three kinds, a day button (which flips), then the base's.
    BOOL OnCmdMsg(UINT nID) override;

protected:
    void OnApplyNow();
    void OnTypeChosen();

private:
    // Reads the controls into the trigger; false when the time field holds no time.
    void ReadTrigger();
    // Adds the job of the trigger, checks that it is there, then deletes the job it replaces;
    // false (the old job kept, the failure shown) when the add fails.
    bool Write();
    void EnableDays(bool weekdays, bool monthDays);

    CATask& task_;
    CATrigger& trigger_;
    int mode_;
    std::array<CDayButton, 31> days_;
    std::uint32_t jobId_ = 0; // the job to replace on the next write
    CEditEx time_;
};

} // namespace vyk::kvtsched
