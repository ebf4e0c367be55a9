// Tests of the scheduling back end's choice between the task scheduler and the AT service.
#include "vykbv/scheduling/VBITaskScheduler.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/system.h"
#include "vykbv/core/Globals.h"

namespace vykbv {
namespace {

using vyk::com::Dispatchable;
using vyk::com::MemberTable;
using vyk::com::PropertyGet;

// A schedule manager that reports whether the task scheduler is there.
class FakeScheduleManager final : public Dispatchable<FakeScheduleManager> {
public:
    static const MemberTable<FakeScheduleManager>& Members() {
        static const MemberTable<FakeScheduleManager> table{
            PropertyGet<FakeScheduleManager>("Installed", &FakeScheduleManager::Installed),
        };
        return table;
    }
    bool installed = false;

private:
    bool Installed() { return installed; }
};

class VBITaskSchedulerTest : public vyktest::MachineFolderTest {
protected:
    void TearDown() override { vyk::system::ResetReportedVersion(); }
};

TEST_F(VBITaskSchedulerTest, ScheduledJobsNeedTheManagerAndTheTaskSchedulerOrAnNTSystem) {
    struct Case {
        const char* name;
        bool manager;   // the schedule manager could be created
        bool installed; // it found the task scheduler
        DWORD platform;
        bool expected;
    };
    const Case cases[] = {
        {"no manager on NT", false, false, VER_PLATFORM_WIN32_NT, false},
        {"manager without task scheduler on NT: the AT service", true, false, VER_PLATFORM_WIN32_NT, true},
        {"manager without task scheduler on 9x", true, false, VER_PLATFORM_WIN32_WINDOWS, false},
        {"task scheduler on 9x", true, true, VER_PLATFORM_WIN32_WINDOWS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyk::system::SetReportedVersion(c.platform, 4, 0, 1381, "");
        Globals g;
        VBITaskScheduler scheduler(g);
        // Nothing registers the schedule manager here: creation fails and is remembered.
        ASSERT_EQ(scheduler.ErrMessage(), "Unable to create Object");
        if (c.manager) {
            auto manager = vyk::com::MakeObject<FakeScheduleManager>();
            manager->installed = c.installed;
            scheduler.oScheduler = vyk::com::Object(static_cast<vyk::com::IDispatch*>(manager.get()));
            scheduler.ResetErrMessage(); // as a creation that succeeded leaves it
        }
        EXPECT_EQ(scheduler.IE5Installed(), c.installed);
        EXPECT_EQ(scheduler.IE5OrNTInstalled(), c.expected);
    }
}

} // namespace
} // namespace vykbv
