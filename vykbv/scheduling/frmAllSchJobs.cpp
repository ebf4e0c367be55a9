// The window of all scheduled jobs (see frmAllSchJobs.h).
#include "vykbv/scheduling/frmAllSchJobs.h"

#include <algorithm>
#include <cstdio>

#include "platform/forms/MsgBox.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Text.h"
#include "vykbv/scheduling/VBITaskScheduler.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr const char* kWeekdayLetters[] = {"א", "ב", "ג", "ד", "ה", "ו", "ש"};

std::string CleanCaption(std::string caption) {
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    return caption;
}

} // namespace

std::string JobIntervalText(const JobSchedule& s) {
    switch (s.triggerType) {
    case 0: return "פעם אחת";
    case 1: return "יומי";
    case 2: return "שבועי";
    case 3:
    case 4: return "חודשי";
    default: return "";
    }
}

std::string JobWeekdaysText(const JobSchedule& s) {
    std::string out;
    for (int d = 0; d < 7; ++d)
        if ((s.daysOfTheWeek >> d) & 1) out += (out.empty() ? "" : ",") + std::string(kWeekdayLetters[d]) + "'";
    return out;
}

std::string JobMonthDaysText(const JobSchedule& s) {
    if (s.triggerType == 0) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", s.day, s.month, s.year);
        return date;
    }
    std::string out;
    for (int d = 0; d < 31; ++d)
        if ((s.days >> d) & 1u) out += (out.empty() ? "" : ",") + std::to_string(d + 1);
    return out;
}

std::string JobHourText(const JobSchedule& s) {
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d:%02d", s.hour, s.minute);
    return hour;
}

frmAllSchJobs::frmAllSchJobs(Globals& g) : forms::Form("frmAllSchJobs"), g_(g) {
    SetCaption("עבודות מתוזמנות");
    SetRightToLeft(true);
    SetWidth(10950);
    SetHeight(6015);
    cmdClose.SetCaption("סגירה");
    cmdHelp.SetCaption("עזרה");
    cmdEditJob.SetCaption("עריכה...");
    cmdProperties.SetCaption("מאפיינים...");
    cmdDelete.SetCaption("מחיקה");
    cmdClose.OnClick = [this] { Unload(); };
    cmdDelete.OnClick = [this] { cmdDelete_Click(); };
    cmdHelp.OnClick = [this] { NotAvailable(cmdHelp); };
    cmdEditJob.OnClick = [this] { NotAvailable(cmdEditJob); };
    cmdProperties.OnClick = [this] { NotAvailable(cmdProperties); };
}

void frmAllSchJobs::Form_Load() {
    const std::pair<const char*, int> columns[] = {
        {"מזהה", 500},  {"שם הדו''ח", 1440}, {"תדירות", 500}, {"ימים בשבוע", 1440}, {"ימים בחודש", 1440},
        {"שעה", 600},   {"סוג", 700},        {"שרת", 700},    {"שם ב-Vyk", 1440},
    };
    for (const auto& [title, width] : columns) lvJobs.ColumnHeaders().Add(-1, "", title, width);
    RefreshJobList();
}

void frmAllSchJobs::RefreshJobList() {
    lvJobs.ListItems().Clear();
    jobs_.clear();
    if (g_.TaskScheduler) jobs_ = ListProgramJobs(*g_.TaskScheduler, g_);
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const ScheduledJob& job = jobs_[i];
        std::string number = std::to_string(job.index);
        if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
        const std::string path = FavoriteKeyPath(g_, job.key);
        auto value = [&](const char* name) { return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, name)); };
        forms::ListItem& item = lvJobs.ListItems().Add(-1, job.commandLine, number);
        item.SetSubItems(1, value("Description"));
        item.SetSubItems(2, JobIntervalText(job.schedule));
        item.SetSubItems(3, JobWeekdaysText(job.schedule));
        item.SetSubItems(4, JobMonthDaysText(job.schedule));
        item.SetSubItems(5, JobHourText(job.schedule));
        item.SetSubItems(6, value("Application"));
        item.SetSubItems(7, value("Server"));
        item.SetSubItems(8, value("Query"));
        item.SetTag(std::to_string(i));
    }
    EnableJobButtons();
}

void frmAllSchJobs::EnableJobButtons() {
    const bool any = lvJobs.ListItems().Count() > 0;
    cmdDelete.SetEnabled(any);
    cmdEditJob.SetEnabled(any);
    cmdProperties.SetEnabled(any);
    if (any && !lvJobs.SelectedItem()) lvJobs.SetSelectedItem(&lvJobs.ListItems()(1));
}

void frmAllSchJobs::cmdDelete_Click() {
    forms::ListItem* row = lvJobs.SelectedItem();
    if (!row || !g_.TaskScheduler) return;
    const size_t i = static_cast<size_t>(std::stoul(row->Tag()));
    if (i >= jobs_.size()) return;
    // The list may be out of date: a job whose task moved or went is not deleted, the list is read
    // again instead.
    if (!DeleteScheduledJob(*g_.TaskScheduler, g_, jobs_[i]))
        MsgBox(LoadResString(41231), vbExclamation | g_.MsgBoxRtlFlags, g_.AppTitle);
    RefreshJobList();
}

void frmAllSchJobs::NotAvailable(const forms::CommandButton& button) {
    MsgBox(InsertStrings({text::Trim(CleanCaption(button.Caption()))}, LoadResString(41230)),
           vbInformation | g_.MsgBoxRtlFlags, g_.AppTitle);
}

} // namespace vykbv
