// The AT service stand-in: NetApi32's job calls over the machine folder's table, the calendar of
// AT jobs, and their firing by the service program.
#include "platform/taskscheduler/netschedule.h"

#include <fstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <sstream>

#include "platform/taskscheduler/at_store.h"
#include "platform/taskscheduler/fire.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"

namespace vyk::tasksched {
namespace {

class NetScheduleTest : public vyktest::MachineFolderTest {
protected:
    // AT_INFO only points at the command, so the converted text stays in a local until the call is
    // over. The id starts at 0xFFFF, a number no test here expects, so a call that succeeds
    // without writing the id shows up as a mismatch. Without rc the job has to be accepted; with
    // rc the caller judges the status itself.
    DWORD Add(const std::string& command, DWORD time, DWORD dom, BYTE dow, BYTE flags, NET_API_STATUS* rc = nullptr) {
        std::u16string text = vyk::codepage::Utf8ToUtf16(command);
        AT_INFO info{time, dom, dow, flags, text.data()};
        DWORD id = 0xFFFF;
        const NET_API_STATUS r = NetScheduleJobAdd(nullptr, reinterpret_cast<LPBYTE>(&info), &id);
        if (rc) *rc = r;
        else EXPECT_EQ(r, static_cast<NET_API_STATUS>(NERR_Success));
        return id;
    }
    // The commands of all jobs, read in batches of `batch` bytes.
    std::vector<std::string> Commands(DWORD batch, int* calls = nullptr) {
        std::vector<std::string> out;
        // The resume value starts at 0 and goes back unchanged into each following call, which is
        // how the listing continues where the last batch ended.
        DWORD resume = 0;
        for (int n = 1;; ++n) {
            LPBYTE buffer = nullptr;
            DWORD read = 0, total = 0;
            const NET_API_STATUS rc = NetScheduleJobEnum(nullptr, &buffer, batch, &read, &total, &resume);
            EXPECT_TRUE(rc == NERR_Success || rc == ERROR_MORE_DATA);
            const auto* e = reinterpret_cast<const AT_ENUM*>(buffer);
            // The command pointers belong to the enumeration buffer, so the texts are copied out
            // before that buffer is freed.
            for (DWORD i = 0; i < read; ++i) out.push_back(vyk::codepage::Utf16ToUtf8(e[i].Command));
            NetApiBufferFree(buffer);
            // ERROR_MORE_DATA is the one status that asks for another round, so the call that
            // delivers the last entry must already report success. Three jobs read one at a time
            // therefore take three calls, not four.
            if (rc != ERROR_MORE_DATA) {
                if (calls) *calls = n;
                return out;
            }
        }
    }
    std::filesystem::path Out() const { return machine_.Path() / "out.txt"; }
    // A file that does not exist yet reads as empty text, so this can be called before any job has
    // run.
    std::string OutText() const {
        std::ifstream in(Out());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The double quotes make the whole script one argument of sh, and the single quotes inside
    // keep a path with spaces together. echo ends each tag with a newline, so each run leaves one
    // line to count.
    std::string Appender(const std::string& tag) const {
        return "/bin/sh -c \"echo " + tag + " >> '" + Out().string() + "'\"";
    }
};

TEST_F(NetScheduleTest, JobsAreAddedListedInBatchesAndDeletedByNumber) {
    EXPECT_EQ(Add("first", 0, 0, 0, 0), 1u);
    // 60000 milliseconds after midnight is 00:01. The long command matters below, where it does
    // not fit the small batch.
    const DWORD second = Add("second job with a longer command", 60000, 4, 1, JOB_RUN_PERIODICALLY);
    EXPECT_EQ(Add("third", 0, 0, 0, 0), 3u);
    int calls = 0;
    EXPECT_EQ(Commands(MAX_PREFERRED_LENGTH, &calls), (std::vector<std::string>{"first", "second job with a longer command", "third"}));
    EXPECT_EQ(calls, 1);
    // The 20 spare bytes hold ten UTF-16 units, enough for "first" with its terminator but not for
    // the 32 characters of the second command. That entry must still arrive, alone in its batch,
    // or the listing could not get past it.
    EXPECT_EQ(Commands(sizeof(AT_ENUM) + 20, &calls).size(), 3u); // one entry a batch
    EXPECT_EQ(calls, 3);

    LPBYTE info = nullptr;
    ASSERT_EQ(NetScheduleJobGetInfo(nullptr, second, &info), static_cast<NET_API_STATUS>(NERR_Success));
    const auto* at = reinterpret_cast<const AT_INFO*>(info);
    EXPECT_EQ(at->JobTime, 60000u);
    EXPECT_EQ(at->DaysOfMonth, 4u);
    EXPECT_EQ(at->Flags, JOB_RUN_PERIODICALLY);
    NetApiBufferFree(info);

    // The two numbers are the ends of a range, so giving the same one twice deletes a single job.
    EXPECT_EQ(NetScheduleJobDel(nullptr, second, second), static_cast<NET_API_STATUS>(NERR_Success));
    EXPECT_EQ(NetScheduleJobDel(nullptr, second, second), static_cast<NET_API_STATUS>(NERR_JobNotFound));
    EXPECT_EQ(Commands(MAX_PREFERRED_LENGTH), (std::vector<std::string>{"first", "third"}));
    // Two jobs are left at this point, so a number taken from the count would be 3, which "third"
    // still holds.
    EXPECT_EQ(Add("fourth", 0, 0, 0, 0), 4u) << "numbers are not reused";
}

TEST_F(NetScheduleTest, BadRecordsAndOtherComputersAreRefused) {
    NET_API_STATUS rc = 0;
    // 86400000 milliseconds are a full 24 hours, one past the last millisecond of a day.
    Add("x", 86400000, 0, 0, 0, &rc);
    EXPECT_EQ(rc, static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
    // Days 1 to 31 take bits 0 to 30, so bit 31 names no day of a month.
    Add("x", 0, 0x80000000u, 0, 0, &rc);
    EXPECT_EQ(rc, static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
    Add("", 0, 0, 0, 0, &rc);
    EXPECT_EQ(rc, static_cast<NET_API_STATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(NetScheduleJobDel(u"\\\\elsewhere", 1, 1), static_cast<NET_API_STATUS>(ERROR_BAD_NETPATH));
    // None of the refused records may have left a job behind.
    EXPECT_TRUE(Commands(MAX_PREFERRED_LENGTH).empty());
}

TEST(AtJobCalendar, DueMinutesOfEachKindOfJob) {
    const Minute added{2026, 12, 17, 10, 0}; // a Thursday
    // The time is given in minutes after midnight and stored in milliseconds: 9 * 60 becomes
    // 32400000. Each job counts as added on that Thursday at 10:00, so a 9:00 job has already
    // missed its time that day.
    auto job = [&](std::uint32_t time, std::uint32_t dom, std::uint8_t dow, std::uint8_t flags) {
        AtJob j;
        j.jobTime = time * 60000;
        j.daysOfMonth = dom;
        j.daysOfWeek = dow;
        j.flags = flags;
        j.added = added;
        return j;
    };
    // Day of month n is bit n - 1, so 1u << 24 is the 25th. Days of the week count from Monday as
    // bit 0, which makes 8 the Thursday. The last argument of job is the flags, where 1 means
    // periodic.
    struct Case {
        const char* name;
        AtJob j;
        Minute m;
        bool due;
    } cases[] = {
        {"no days: later today", job(10 * 60 + 30, 0, 0, 0), {2026, 12, 17, 10, 30}, true},
        {"no days: time passed, so tomorrow", job(9 * 60, 0, 0, 0), {2026, 12, 18, 9, 0}, true},
        {"no days: not before it was added", job(9 * 60, 0, 0, 0), {2026, 12, 17, 9, 0}, false},
        {"periodic Thursday (bit 3)", job(9 * 60, 0, 8, 1), {2026, 12, 24, 9, 0}, true},
        {"periodic Thursday on a Friday", job(9 * 60, 0, 8, 1), {2026, 12, 25, 9, 0}, false},
        {"periodic day 25", job(9 * 60, 1u << 24, 0, 1), {2027, 1, 25, 9, 0}, true},
        {"another minute", job(9 * 60, 1u << 24, 0, 1), {2027, 1, 25, 9, 1}, false},
        {"once on day 18", job(9 * 60, 1u << 17, 0, 0), {2026, 12, 18, 9, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AtJobDue(c.j, c.m), c.due) << c.name;

    // A one-time job gives up each day it ran on, and goes with its last.
    AtJob twice = job(9 * 60, (1u << 17) | (1u << 18), 0, 0);
    // The job has the 18th and 19th set. Running on the 18th clears bit 17 and leaves 1u << 18;
    // running on the 19th clears the last day, and the empty result means the job is to be
    // removed.
    auto rest = AtJobAfterRun(twice, {2026, 12, 18, 9, 0});
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->daysOfMonth, 1u << 18);
    EXPECT_FALSE(AtJobDue(*rest, {2026, 12, 18, 9, 0}));
    EXPECT_FALSE(AtJobAfterRun(*rest, {2026, 12, 19, 9, 0}).has_value());
    // With no days set there is a single run, so nothing remains after it. The periodic job below
    // is kept whatever day it ran on.
    EXPECT_FALSE(AtJobAfterRun(job(9 * 60, 0, 0, 0), {2026, 12, 18, 9, 0}).has_value());
    EXPECT_TRUE(AtJobAfterRun(job(9 * 60, 0, 8, 1), {2026, 12, 24, 9, 0}).has_value());
}

TEST_F(NetScheduleTest, TheServiceProgramFiresDueJobsOnce) {
    // The time comes to 30600000 milliseconds, or 08:30. 0x7F sets all seven weekday bits, so this
    // job is due on both dates used below.
    Add(Appender("weekly"), 8 * 3600000 + 30 * 60000, 0, 0x7F, JOB_RUN_PERIODICALLY);
    Add(Appender("once"), 8 * 3600000 + 30 * 60000, 1u << 1, 0, 0); // the 2nd of a month
    auto fired = FireDue({2030, 2, 2, 8, 30});
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].exitCode, 0);
    // The jobs of one minute run side by side: in either order.
    auto lines = [](std::string text) {
        std::vector<std::string> out;
        // Each pass takes the text up to a newline and erases it with the newline, so a last piece
        // without one is dropped. "weekly\nonce\n" gives "weekly" and "once", and sorting then
        // removes the order in which they finished.
        for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1)) out.push_back(text.substr(0, at));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(lines(OutText()), (std::vector<std::string>{"once", "weekly"}));
    // The weekly job is still in the table and its calendar still matches this minute, so a second
    // pass must be held back by something other than the calendar.
    EXPECT_TRUE(FireDue({2030, 2, 2, 8, 30}).empty()) << "the same minute again";
    EXPECT_EQ(Commands(MAX_PREFERRED_LENGTH).size(), 1u) << "the one-time job went after its run";
    // On the 3rd only the weekly job is left, and the run on the 2nd must not block it on a new
    // day.
    ASSERT_EQ(FireDue({2030, 2, 3, 8, 30}).size(), 1u);
    EXPECT_EQ(lines(OutText()), (std::vector<std::string>{"once", "weekly", "weekly"}));
}

} // namespace
} // namespace vyk::tasksched
