/*
 * Checks how work items are kept in job files of the tasks folder and how their triggers are
 * matched against the calendar. The storage tests save an item, load it into a fresh object and
 * compare, and they try names that must not reach the disk. The calendar tests need no files:
 * small builders make triggers, and a table pairs each with a minute and the expected answer. The
 * text forms of minutes and run times are tested too, since job files hold the last run as text.
 */
#include "platform/taskscheduler/task_store.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"

namespace vyk::tasksched {
namespace {

class TaskStoreTest : public vyktest::MachineFolderTest {};

// Sets only the begin and the type; all else keeps the defaults of Trigger. The types used here
// are 0 for once, 1 daily, 2 weekly, 3 monthly by date, 4 monthly by weekday and 7 at logon.
Trigger Starting(int y, int mo, int d, int h, int mi, int type) {
    Trigger t;
    t.beginYear = y;
    t.beginMonth = mo;
    t.beginDay = d;
    t.startHour = h;
    t.startMinute = mi;
    t.type = type;
    return t;
}

TEST_F(TaskStoreTest, WorkItemKeepsEveryFieldAndOddBytes) {
    WorkItem w;
    w.name = "vykbv1700000000.job";
    w.application = "vykbv";
    w.parameters = "\"SCH/n Sales\\Monthly/v S3\"";
    w.account = "DOMAIN\\user";
    // A job file has one key=value pair to a line, so a raw newline would cut the comment short.
    // The backslash has to come back as a single one as well.
    w.comment = "two\nlines and a \\ backslash";
    w.flags = 2;
    Trigger t = Starting(2026, 12, 17, 8, 30, 4);
    // Weekdays count from Sunday as bit 0, so 2 | 32 is Monday and Friday, stored as 34.
    t.daysOfTheWeek = 2 | 32;
    t.months = 4095;
    t.whichWeek = 5;
    // The highest and the lowest bit together: the value is above the range of a signed 32-bit
    // integer, so it has to be written and read as unsigned.
    t.days = 0x80000001u;
    w.triggers = {t, Starting(2027, 1, 1, 0, 0, 0)};
    w.lastRun = RunTime(Minute{2026, 12, 1, 8, 30}, 7, 45);
    ASSERT_TRUE(SaveWorkItem(w));

    WorkItem r;
    ASSERT_TRUE(LoadWorkItem(w.name, r));
    EXPECT_EQ(r.application, w.application);
    EXPECT_EQ(r.parameters, w.parameters);
    EXPECT_EQ(r.account, w.account);
    EXPECT_EQ(r.comment, w.comment);
    EXPECT_EQ(r.flags, 2u);
    ASSERT_EQ(r.triggers.size(), 2u);
    EXPECT_EQ(r.triggers[0].daysOfTheWeek, 34);
    EXPECT_EQ(r.triggers[0].whichWeek, 5);
    EXPECT_EQ(r.triggers[0].days, 0x80000001u);
    EXPECT_EQ(r.triggers[1].beginYear, 2027);
    ASSERT_TRUE(r.lastRun.has_value());
    EXPECT_EQ(FormatMinute(*r.lastRun), "2026-12-01 08:30");
    EXPECT_EQ(r.lastRun->second, 7);
    EXPECT_EQ(r.lastRun->milliseconds, 45);
    EXPECT_EQ(EnumWorkItems(), std::vector<std::string>{w.name});

    EXPECT_TRUE(DeleteWorkItem(w.name));
    // Loading a deleted item must fail, although r still holds the values of the earlier load.
    EXPECT_FALSE(LoadWorkItem(w.name, r));
    EXPECT_TRUE(EnumWorkItems().empty());
}

TEST_F(TaskStoreTest, LastRunKeepsItsSecondAndMillisecond) {
    struct Case {
        const char* text;
        bool valid;
        int second, milliseconds;
    };
    // Seconds and milliseconds come together or not at all, with fixed widths: 45 milliseconds are
    // written .045, and .04 is refused and not read as 4 or 40.
    const Case cases[] = {
        {"2026-12-01 08:30:07.045", true, 7, 45},
        {"2026-12-01 08:30:59.999", true, 59, 999},
        {"2026-12-01 08:30", true, 0, 0},  // a job file written before seconds were kept
        {"2026-12-01 08:30:61.000", false, 0, 0},
        {"2026-12-01 08:30:07", false, 0, 0},
        {"2026-12-01 08:30:07.04", false, 0, 0},
        {"2026-12-01 08:30:0x.045", false, 0, 0},
        {"2026-12-01 08:30 07.045", false, 0, 0},
        {"2026-13-01 08:30:07.045", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = ParseRunTime(c.text);
        ASSERT_EQ(t.has_value(), c.valid);
        // Refused texts have no value, so the checks below must not look into t.
        if (!c.valid) continue;
        EXPECT_EQ(FormatMinute(*t), "2026-12-01 08:30");
        EXPECT_EQ(t->second, c.second);
        EXPECT_EQ(t->milliseconds, c.milliseconds);
        // Formatting and parsing again must give the same milliseconds; without the leading zero,
        // 45 would not come back.
        EXPECT_EQ(ParseRunTime(FormatRunTime(*t))->milliseconds, c.milliseconds);
    }
    // A job file of the older form still loads with its minute.
    std::ofstream(TasksFolder() / "old.job") << "application=/bin/true\nlastrun=2026-12-01 08:30\n";
    WorkItem w;
    ASSERT_TRUE(LoadWorkItem("old.job", w));
    ASSERT_TRUE(w.lastRun.has_value());
    // The seconds missing from the old form read as zero, and the item is written in the full form
    // from then on.
    EXPECT_EQ(FormatRunTime(*w.lastRun), "2026-12-01 08:30:00.000");
}

TEST_F(TaskStoreTest, NamesThatLeaveTheTasksFolderAreRefused) {
    WorkItem w;
    // In turn: a step up, a subfolder, a backslash as separator, no .job ending, a leading dot,
    // and an ending with no name before it.
    for (const char* name : {"../escape.job", "sub/x.job", "a\\b.job", "noext", ".hidden.job", ".job"}) {
        w.name = name;
        EXPECT_FALSE(SaveWorkItem(w)) << name;
        EXPECT_FALSE(WorkItemExists(name)) << name;
    }
}

struct DueCase {
    const char* what;
    Trigger trigger;
    Minute at;
    bool due;
};

// The begin date also anchors the count of weeks. With an interval of 2, the week of 14 December
// counts, the 21st is skipped and the 28th is due again.
Trigger Weekly(int weeks, int days) {
    Trigger t = Starting(2026, 12, 14, 9, 0, 2); // a Monday
    t.weeksInterval = weeks;
    t.daysOfTheWeek = days;
    return t;
}

// Day n is bit n - 1, so 1u << 14 is the 15th. Months count from January as bit 0: a mask of 1
// leaves March out, and 4095 sets all twelve.
Trigger Monthly(std::uint32_t days, int months) {
    Trigger t = Starting(2026, 1, 1, 6, 15, 3);
    t.days = days;
    t.months = months;
    return t;
}

// 5 means the last such weekday of the month, not the fifth. December 2026 has Thursdays on the
// 3rd, 10th, 17th, 24th and 31st, so only the 31st matches.
Trigger ByWeekday(int which, int days) {
    Trigger t = Starting(2026, 1, 1, 6, 0, 4);
    t.whichWeek = which;
    t.daysOfTheWeek = days;
    t.months = 4095;
    return t;
}

// The trigger is taken by value and returned, so a table row can set further fields in place and
// calls can be nested.
Trigger With(Trigger t, auto change) {
    change(t);
    return t;
}

TEST_F(TaskStoreTest, TriggersAreDueOnTheirCalendar) {
    // A repetition stops before its duration ends: 60 minutes at intervals of 20 from 8:00 give
    // 8:00, 8:20 and 8:40, but not 9:00. The flag 1 puts the end date in force and 4 disables the
    // trigger. A begin on 30 February is never due; it must not roll over to 2 March.
    const DueCase cases[] = {
        {"once at its minute", Starting(2026, 12, 17, 8, 30, 0), {2026, 12, 17, 8, 30}, true},
        {"once a minute late", Starting(2026, 12, 17, 8, 30, 0), {2026, 12, 17, 8, 31}, false},
        {"once a day later", Starting(2026, 12, 17, 8, 30, 0), {2026, 12, 18, 8, 30}, false},
        {"daily before its begin", With(Starting(2026, 12, 17, 8, 0, 1), [](Trigger& t) { t.daysInterval = 1; }),
         {2026, 12, 16, 8, 0}, false},
        {"every third day, day 3", With(Starting(2026, 12, 17, 8, 0, 1), [](Trigger& t) { t.daysInterval = 3; }),
         {2026, 12, 20, 8, 0}, true},
        {"every third day, day 2", With(Starting(2026, 12, 17, 8, 0, 1), [](Trigger& t) { t.daysInterval = 3; }),
         {2026, 12, 19, 8, 0}, false},
        {"weekly on its Monday", Weekly(1, 2), {2026, 12, 21, 9, 0}, true},
        {"weekly, Tuesday not chosen", Weekly(1, 2), {2026, 12, 22, 9, 0}, false},
        {"fortnightly, off week", Weekly(2, 2), {2026, 12, 21, 9, 0}, false},
        {"fortnightly, on week", Weekly(2, 2), {2026, 12, 28, 9, 0}, true},
        {"weekly Sunday", Weekly(1, 1), {2026, 12, 20, 9, 0}, true},
        {"monthly 15th", Monthly(1u << 14, 4095), {2026, 3, 15, 6, 15}, true},
        {"monthly 15th, month not chosen", Monthly(1u << 14, 1), {2026, 3, 15, 6, 15}, false},
        {"monthly 31st", Monthly(1u << 30, 4095), {2026, 3, 31, 6, 15}, true},
        {"second Tuesday", ByWeekday(2, 4), {2026, 12, 8, 6, 0}, true},
        {"first Tuesday is not second", ByWeekday(2, 4), {2026, 12, 1, 6, 0}, false},
        {"last Thursday", ByWeekday(5, 16), {2026, 12, 31, 6, 0}, true},
        {"fourth Thursday is not last here", ByWeekday(5, 16), {2026, 12, 24, 6, 0}, false},
        {"past its end date", With(With(Starting(2026, 1, 1, 8, 0, 1), [](Trigger& t) { t.daysInterval = 1; }),
                                   [](Trigger& t) { t.flags = 1, t.endYear = 2026, t.endMonth = 6, t.endDay = 30; }),
         {2026, 7, 1, 8, 0}, false},
        {"disabled", With(Starting(2026, 12, 17, 8, 30, 0), [](Trigger& t) { t.flags = 4; }), {2026, 12, 17, 8, 30},
         false},
        {"repeated within its duration",
         With(Starting(2026, 12, 17, 8, 0, 0), [](Trigger& t) { t.minutesDuration = 60, t.minutesInterval = 20; }),
         {2026, 12, 17, 8, 40}, true},
        {"repetition at the duration's end",
         With(Starting(2026, 12, 17, 8, 0, 0), [](Trigger& t) { t.minutesDuration = 60, t.minutesInterval = 20; }),
         {2026, 12, 17, 9, 0}, false},
        {"at logon never by time", Starting(2026, 12, 17, 8, 30, 7), {2026, 12, 17, 8, 30}, false},
        {"impossible begin date", Starting(2026, 2, 30, 8, 30, 0), {2026, 3, 2, 8, 30}, false},
    };
    for (const DueCase& c : cases) EXPECT_EQ(TriggerDue(c.trigger, c.at), c.due) << c.what;
}

TEST_F(TaskStoreTest, OnceTriggerHasNoLaterRunAfterItsMinute) {
    const Trigger once = Starting(2026, 12, 17, 8, 30, 0);
    // Later means strictly after the given minute, so 8:29 still has a run ahead while 8:30 itself
    // has none. The weekly trigger has no end date and keeps having later runs, even in 2030.
    EXPECT_TRUE(TriggerHasLaterRun(once, {2026, 12, 17, 8, 29}));
    EXPECT_FALSE(TriggerHasLaterRun(once, {2026, 12, 17, 8, 30}));
    EXPECT_FALSE(TriggerHasLaterRun(once, {2026, 12, 18, 0, 0}));
    EXPECT_TRUE(TriggerHasLaterRun(once, {2026, 12, 16, 23, 59}));
    EXPECT_TRUE(TriggerHasLaterRun(Weekly(1, 2), {2030, 1, 1, 0, 0}));
}

TEST_F(TaskStoreTest, MinuteTextIsStrict) {
    ASSERT_TRUE(ParseMinute("2026-12-17 08:05").has_value());
    EXPECT_EQ(FormatMinute(*ParseMinute("2026-12-17 08:05")), "2026-12-17 08:05");
    // One fault each: a one-digit hour, a date that does not exist, hour 24, minute 60, a T as
    // separator, a trailing space, and no text at all.
    for (const char* bad : {"2026-12-17 8:05", "2026-02-30 08:05", "2026-12-17 24:00", "2026-12-17 08:60",
                            "2026-12-17T08:05", "2026-12-17 08:05 ", ""})
        EXPECT_FALSE(ParseMinute(bad).has_value()) << bad;
}

} // namespace
} // namespace vyk::tasksched
