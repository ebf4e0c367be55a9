// Tests of the scheduling back end's choice between the task scheduler and the AT service.
#include "vykbv/scheduling/VBITaskScheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/system.h"
#include "vykbv/core/Globals.h"
#include "vykbv/scheduling/CNetWksta.h"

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
            scheduler.Scheduler() = vyk::com::Object(static_cast<vyk::com::IDispatch*>(manager.get()));
            scheduler.ResetErrMessage(); // as a creation that succeeded leaves it
        }
        EXPECT_EQ(scheduler.IE5Installed(), c.installed);
        EXPECT_EQ(scheduler.IE5OrNTInstalled(), c.expected);
    }
}

// The workstation's facts come from the system: its name, the domain of its directory (here the
// realm of a Kerberos configuration, as joining a domain writes one), and the signed-on user,
// whose account of the machine's own password file has the computer as its logon domain.
TEST_F(VBITaskSchedulerTest, WorkstationAndUserComeFromTheSystemOnNTOnly) {
    const std::filesystem::path krb5 = machine_.Path() / "krb5.conf";
    std::ofstream(krb5) << "[realms]\n default_realm = WRONG.PLACE\n[libdefaults]\n  default_realm = SALES.EXAMPLE ; joined\n";
    struct Environment {
        ~Environment() {
            unsetenv("KRB5_CONFIG");
            unsetenv("VYK_COMPUTERNAME");
        }
    } restore;
    ASSERT_EQ(setenv("KRB5_CONFIG", krb5.c_str(), 1), 0);
    ASSERT_EQ(setenv("VYK_COMPUTERNAME", "desk7", 1), 0);
    char nis[256] = {};
    const bool nisDomain = getdomainname(nis, sizeof nis - 1) == 0 && *nis && std::string(nis) != "(none)";
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    bool ownAccount = false;
    std::ifstream passwdFile("/etc/passwd");
    for (std::string line; std::getline(passwdFile, line);)
        ownAccount = ownAccount || line.rfind(std::string(me->pw_name) + ":", 0) == 0;
    const std::string domain = nisDomain ? std::string(nis) : "SALES.EXAMPLE";

    vyk::system::SetReportedVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "");
    CNetWksta station;
    EXPECT_EQ(station.PlatformId(), 500);
    EXPECT_EQ(station.ComputerName(), "DESK7");
    EXPECT_EQ(station.Domain(), domain);
    EXPECT_EQ(station.username(), me->pw_name);
    EXPECT_EQ(station.LogonDomain(), ownAccount ? "DESK7" : domain);
    EXPECT_EQ(station.LogonServer(), "DESK7");
    EXPECT_GT(station.VerMajor(), 0);

    Globals g;
    VBITaskScheduler scheduler(g);
    EXPECT_EQ(scheduler.DomainName(), domain);
    EXPECT_EQ(scheduler.GetJobUserID(), station.LogonDomain() + "\\" + me->pw_name);
    // The account is read once for the back end's life.
    ASSERT_EQ(setenv("VYK_COMPUTERNAME", "desk8", 1), 0);
    EXPECT_EQ(scheduler.GetJobUserID(), station.LogonDomain() + "\\" + me->pw_name);
    // Refresh reads afresh.
    station.Refresh();
    EXPECT_EQ(station.ComputerName(), "DESK8");

    // Without a directory the workstation is in the workgroup.
    std::ofstream(krb5, std::ios::trunc) << "[libdefaults]\n";
    if (!nisDomain) {
        EXPECT_EQ(CNetWksta().Domain(), "WORKGROUP");
    }

    vyk::system::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998, "");
    CNetWksta old;
    EXPECT_EQ(old.PlatformId(), 0);
    EXPECT_EQ(old.ComputerName(), "");
    EXPECT_EQ(old.username(), "");
    Globals older;
    VBITaskScheduler oldScheduler(older);
    EXPECT_EQ(oldScheduler.DomainName(), "");
    EXPECT_EQ(oldScheduler.GetJobUserID(), "");
}

} // namespace
} // namespace vykbv
