// The Excel add-in's start-up entries: names chosen, entries found again, removal, skipped versions.
#include "addins/kvexcel/ExcelInstall.h"
#include "addins/kvsprelli/tests/registry_snapshot.h"

#include "platform/forms/Host.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

// Drives the registration of the add-in in Excel's start-up values and checks the result in the
// registry under HKEY_CURRENT_USER. Helpers seed values before a step and list them after it, so
// expectations are written as "name=data" text. Most cases call the per-version functions with one
// fixed version. The last runs the two exported entry points, which pick the versions themselves,
// and compares registry snapshots from before and after. A scripted forms host stands in
// throughout, so a message box would be recorded.
extern "C" int InstallKVEXCEL();
extern "C" int UninstallKVEXCEL();

namespace {

constexpr int kVersion = 11;

class ExcelAddInInstall : public vyktest::MachineFolderTest {
protected:
    // The constructor body runs after host_ and previous_ are initialised, and the destructor body
    // before they are destroyed, so the forms layer is never left pointing at a dead host.
    ExcelAddInInstall() { previous_ = forms::SetHost(&host_); }
    ~ExcelAddInInstall() override { forms::SetHost(previous_); }

    static void Put(const std::string& key, const char* name, const std::string& data, DWORD type = REG_SZ) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, key.c_str(), &h), ERROR_SUCCESS);
        // The length includes the terminating zero, because Values reads the data back as a C
        // string.
        ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    // The options key's values as "name=data", in the registry's order.
    static std::vector<std::string> Values(const std::string& key) {
        std::vector<std::string> out;
        HKEY h = nullptr;
        // A missing key gives the same empty list as a key without values; KeyExists tells the two
        // apart.
        if (RegOpenKeyA(HKEY_CURRENT_USER, key.c_str(), &h) != ERROR_SUCCESS) return out;
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Both lengths are in-out parameters that the call overwrites, so they must be set to
            // the buffer sizes again on each pass.
            DWORD nameLen = sizeof name;
            BYTE data[1024];
            DWORD dataLen = sizeof data;
            if (RegEnumValueA(h, i, name, &nameLen, nullptr, nullptr, data, &dataLen) != ERROR_SUCCESS) break;
            // nameLen comes back without the terminator. A value with empty data still gives an
            // entry ending in "=".
            out.push_back(std::string(name, nameLen) + "=" + reinterpret_cast<char*>(data));
        }
        RegCloseKey(h);
        return out;
    }
    static bool KeyExists(const std::string& key) {
        HKEY h = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, key.c_str(), &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }

    const std::string options_ = kvexcel::OptionsKey(kVersion);
    const std::string command_ = kvexcel::LoadCommand("/opt/vyk/");
    forms::ScriptedHost host_;
    forms::Host* previous_ = nullptr;
};

TEST(ExcelKeys, EachVersionHasItsOwnPlace) {
    // Version 7 sits directly under Excel, later ones under Office. The last part of the options
    // key also changes between 8 and 12, while the add-in manager key keeps its own.
    EXPECT_EQ(kvexcel::OptionsKey(7), "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel");
    EXPECT_EQ(kvexcel::OptionsKey(8), "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel");
    EXPECT_EQ(kvexcel::OptionsKey(12), "Software\\Microsoft\\Office\\12.0\\Excel\\Options");
    EXPECT_EQ(kvexcel::AddInManagerKey(7), "Software\\Microsoft\\Excel\\7.0\\Add-in Manager");
    EXPECT_EQ(kvexcel::AddInManagerKey(9), "Software\\Microsoft\\Office\\9.0\\Excel\\Add-in Manager");
    EXPECT_EQ(kvexcel::LoadCommand("C:\\Vyk\\"), "/R \"C:\\Vyk\\kvexcel.xll\"");
}

// Which name the entry gets, from the open values other add-ins left.
TEST_F(ExcelAddInInstall, TheEntryNameFollowsTheOtherOpenValues) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> existing;
        const char* expected;
    };
    // The new number is one above the highest in use, with a bare OPEN counting as 0: OPEN and
    // OPEN2 give OPEN3, leaving the gap at 1 unfilled. Case is ignored and numbers compare as
    // numbers, so open10 gives OPEN11. In the last case OPEN4 already loads kvexcel.xll from
    // another folder, so that entry is reused and its command replaced.
    const Case cases[] = {
        {{}, "OPEN"},
        {{{"OPEN", "a.xla"}, {"OPEN2", "b.xla"}}, "OPEN3"},
        {{{"open10", "a.xla"}, {"OPEN100000", "ignored: name too long"}}, "OPEN11"},
        {{{"OPEN", "a.xla"}}, "OPEN1"},
        {{{"Options", "not an open value"}, {"Open1", "a.xla"}, {"OPEN4", "/R \"old\\KVEXCEL.XLL\""}}, "OPEN4"},
    };
    for (const Case& c : cases) {
        // Each case needs an empty registry, or values left by the previous one would change both
        // the chosen name and the count.
        vyktest::FreshMachineFolder machine;
        HKEY installed = nullptr; // Excel's own options key, even before any value
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, options_.c_str(), &installed), ERROR_SUCCESS);
        RegCloseKey(installed);
        for (const auto& [name, data] : c.existing) Put(options_, name, data);
        ASSERT_EQ(kvexcel::InstallVersion(kVersion, command_), ERROR_SUCCESS);
        const std::vector<std::string> values = Values(options_);
        EXPECT_NE(std::find(values.begin(), values.end(), std::string(c.expected) + "=" + command_), values.end())
            << c.expected;
        // Only the OPEN4 case overwrites an entry; the others add one to those already there,
        // ignored names included.
        EXPECT_EQ(values.size(), c.existing.size() + (std::string(c.expected) == "OPEN4" ? 0 : 1)) << c.expected;
        EXPECT_TRUE(KeyExists(kvexcel::InstallationMarkerKey(kVersion)));
    }
}

TEST_F(ExcelAddInInstall, InstallingTwiceKeepsOneEntry) {
    Put(options_, "OPEN", "a.xla");
    ASSERT_EQ(kvexcel::InstallVersion(kVersion, command_), ERROR_SUCCESS);
    ASSERT_EQ(kvexcel::InstallVersion(kVersion, command_), ERROR_SUCCESS);
    // The second run recognises its own OPEN1 and does not go on to OPEN2.
    EXPECT_EQ(Values(options_), (std::vector<std::string>{"OPEN=a.xla", "OPEN1=" + command_}));
}

TEST_F(ExcelAddInInstall, RemovingDeletesEveryMatchingValueAndTheMarker) {
    Put(options_, "OPEN", "/R \"C:\\a\\kvexcel.xll\"");
    Put(options_, "OPEN1", "other.xla");
    Put(options_, "OPEN2", "/R \"C:\\b\\KvExcel.xll\"");
    Put(options_, "Setting", "kvexcel.xll"); // not an open value: kept
    Put(kvexcel::AddInManagerKey(kVersion), "C:\\a\\kvexcel.xll", "");
    Put(kvexcel::AddInManagerKey(kVersion), "C:\\c\\other.xla", "");
    // Installing first creates the marker whose removal is checked below.
    ASSERT_EQ(kvexcel::InstallVersion(kVersion, command_), ERROR_SUCCESS);
    ASSERT_EQ(kvexcel::UninstallVersion(kVersion), ERROR_SUCCESS);
    // Entries match by file name, whatever the folder or letter case. The survivor keeps the name
    // OPEN1 although OPEN is now free.
    EXPECT_EQ(Values(options_), (std::vector<std::string>{"OPEN1=other.xla", "Setting=kvexcel.xll"}));
    // Here the path is the value's name and the data is empty, so matching has to look at the
    // name.
    EXPECT_EQ(Values(kvexcel::AddInManagerKey(kVersion)), (std::vector<std::string>{"C:\\c\\other.xla="}));
    EXPECT_FALSE(KeyExists(kvexcel::InstallationMarkerKey(kVersion)));
}

TEST_F(ExcelAddInInstall, InstallThenUninstallLeavesTheRegistryAsItWas) {
    // An existing options key is what makes a version count as installed, so 7 and 15 are served
    // here.
    Put(kvexcel::OptionsKey(7), "OPEN", "a.xla");
    Put(kvexcel::OptionsKey(15), "DefaultSheets", "3");
    // The product's installer made the add-in's own key; only the markers under it are this code's.
    HKEY product = nullptr;
    // Created before the snapshot, so that the key is present on both sides of the comparison.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Harbek\\Vyk for Windows\\Microsoft Excel Add-In", &product),
              ERROR_SUCCESS);
    RegCloseKey(product);
    const addintest::RegistrySnapshot before = addintest::Snapshot(HKEY_CURRENT_USER);

    EXPECT_EQ(InstallKVEXCEL(), 1);
    EXPECT_TRUE(KeyExists(kvexcel::InstallationMarkerKey(7)));
    EXPECT_TRUE(KeyExists(kvexcel::InstallationMarkerKey(15)));
    EXPECT_FALSE(KeyExists(kvexcel::InstallationMarkerKey(9))); // no options key: not installed there
    // Looking for a version must not create its key, or it would seem installed on the next run.
    EXPECT_FALSE(KeyExists(kvexcel::OptionsKey(9)));
    // DefaultSheets and the new start-up entry.
    EXPECT_EQ(Values(kvexcel::OptionsKey(15)).size(), 2u);

    EXPECT_EQ(UninstallKVEXCEL(), 1);
    EXPECT_EQ(addintest::Snapshot(HKEY_CURRENT_USER), before);
    EXPECT_TRUE(host_.MessageBoxes().empty());
}

} // namespace
