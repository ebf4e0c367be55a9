// The Sprelli add-in lists: the list edits, and installing into and removing from the registry.
#include "addins/kvsprelli/AddInList.h"
#include "addins/kvsprelli/tests/registry_snapshot.h"

#include "platform/forms/Host.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

// Checks the list edits first on plain AddInList values and then through the exported install and
// uninstall functions on registry keys. The fixture replaces the forms host with a scripted one,
// so message boxes are recorded and can be counted. Its helpers write and read the two values
// directly, and the last test compares registry snapshots taken before and after a full round. The
// exported functions are declared by hand here with C linkage, which must match their definitions.
extern "C" int InstallKVSPRELLI();
extern "C" int UninstallKVSPRELLI();

namespace {

using kvsprelli::AddInList;

TEST(AddInList, RemovingDropsOnlyTheScriptWithItsFlag) {
    // The script's entry is in mixed case to show that the match ignores case, and the three flags
    // differ so that a wrongly dropped one would be noticed.
    AddInList list{{"C:\\a\\one.spa", "C:\\Vyk\\KVSprelli.SPA", "C:\\b\\three.spa"}, {7, 1, 9}};
    EXPECT_TRUE(kvsprelli::RemoveScript(list));
    EXPECT_EQ(list.entries, (std::vector<std::string>{"C:\\a\\one.spa", "C:\\b\\three.spa"}));
    EXPECT_EQ(list.flags, (std::vector<std::uint32_t>{7, 9}));
    // A second removal finds nothing and says so, which is what keeps EditVersion from writing.
    EXPECT_FALSE(kvsprelli::RemoveScript(list));
}

// Fewer flags than entries: the other products' entries beyond the flags are kept both ways.
TEST(AddInList, EntriesBeyondTheFlagsAreKept) {
    AddInList list{{"one.spa", "kvsprelli.spa", "three.spa", "four.spa"}, {5}};
    // The old script entry at index 1 has no flag, so only the entry goes. Three entries remain
    // with the flags {5}, which are padded to {5, 0, 0} before the new 1 lands at index 3.
    kvsprelli::AddScript(list, "/opt/vyk/kvsprelli.spa");
    EXPECT_EQ(list.entries, (std::vector<std::string>{"one.spa", "three.spa", "four.spa", "/opt/vyk/kvsprelli.spa"}));
    EXPECT_EQ(list.flags, (std::vector<std::uint32_t>{5, 0, 0, 1}));
    // The padding zeros stay after the removal, since they now belong to the other entries.
    kvsprelli::RemoveScript(list);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"one.spa", "three.spa", "four.spa"}));
    EXPECT_EQ(list.flags, (std::vector<std::uint32_t>{5, 0, 0}));
}

TEST(AddInList, RegistryFormsRoundTrip) {
    // The second flag has four different bytes, so a wrong byte order would show; stored low byte
    // first it reads 4, 3, 2, 1.
    AddInList list{{"a.spa", "b.spa"}, {1, 0x01020304}};
    const std::vector<BYTE> addIns = kvsprelli::AddInsData(list);
    // The length is given because the text contains NULs: twice five characters and a NUL, then
    // the closing NUL, make 13.
    EXPECT_EQ(std::string(addIns.begin(), addIns.end()), std::string("a.spa\0b.spa\0\0", 13));
    const std::vector<BYTE> flags = kvsprelli::LoadFlagsData(list);
    EXPECT_EQ(flags, (std::vector<BYTE>{1, 0, 0, 0, 4, 3, 2, 1}));
    const AddInList back = kvsprelli::ParseAddInList(addIns, flags);
    EXPECT_EQ(back.entries, list.entries);
    EXPECT_EQ(back.flags, list.flags);
}

class SprelliAddInInstall : public vyktest::MachineFolderTest {
protected:
    // The earlier host is remembered and put back by the destructor, so later tests do not keep a
    // pointer to a destroyed host_.
    SprelliAddInInstall() { previous_ = forms::SetHost(&host_); }
    ~SprelliAddInInstall() override { forms::SetHost(previous_); }

    // Creates the key when it is missing and opens it otherwise. The caller has to close the
    // handle.
    static HKEY OpenVersion(int version) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kvsprelli::PreferencesKey(version).c_str(), &key), ERROR_SUCCESS);
        return key;
    }
    static void Put(int version, const char* name, DWORD type, const std::vector<BYTE>& data) {
        HKEY key = OpenVersion(version);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static AddInList Read(int version) {
        HKEY key = OpenVersion(version);
        std::vector<BYTE> values[2];
        const char* names[2] = {"AddIns", "AddInLoadFlag"};
        for (int i = 0; i < 2; ++i) {
            DWORD size = 0;
            // A missing value leaves its vector empty, which parses as no entries or no flags.
            if (RegQueryValueExA(key, names[i], nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) continue;
            values[i].resize(size);
            RegQueryValueExA(key, names[i], nullptr, nullptr, values[i].data(), &size);
        }
        RegCloseKey(key);
        return kvsprelli::ParseAddInList(values[0], values[1]);
    }

    forms::ScriptedHost host_;
    forms::Host* previous_ = nullptr;
};

TEST_F(SprelliAddInInstall, InstallThenUninstallLeavesTheRegistryAsItWas) {
    // Each call needs only half of an AddInList, as AddInsData ignores the flags and LoadFlagsData
    // the entries.
    Put(100, "AddIns", REG_MULTI_SZ, kvsprelli::AddInsData({{"C:\\other\\x.spa", "C:\\other\\y.spa"}, {}}));
    Put(100, "AddInLoadFlag", REG_BINARY, kvsprelli::LoadFlagsData({{}, {1, 0}}));
    HKEY empty = OpenVersion(115); // an installed version with no add-ins yet
    RegCloseKey(empty);
    // Taken after both keys exist, so creating them does not count as a difference.
    const addintest::RegistrySnapshot before = addintest::Snapshot(HKEY_CURRENT_USER);

    EXPECT_EQ(InstallKVSPRELLI(), 1);
    // The second installation must replace the first entry, not add another; the count of three
    // below proves it.
    EXPECT_EQ(InstallKVSPRELLI(), 1);
    const AddInList installed = Read(100);
    ASSERT_EQ(installed.entries.size(), 3u);
    EXPECT_NE(installed.entries[2].find("kvsprelli.spa"), std::string::npos);
    // The flags 1 and 0 of the other entries are unchanged, and the script's 1 follows them.
    EXPECT_EQ(installed.flags, (std::vector<std::uint32_t>{1, 0, 1}));
    const AddInList fresh = Read(115);
    // A version without either value gets both, holding just the script and its flag.
    ASSERT_EQ(fresh.entries.size(), 1u);
    EXPECT_EQ(fresh.flags, (std::vector<std::uint32_t>{1}));

    EXPECT_EQ(UninstallKVSPRELLI(), 1);
    addintest::RegistrySnapshot after = addintest::Snapshot(HKEY_CURRENT_USER);
    // The version that had no values keeps the two written empty ones; everything else is as before.
    after.erase("Software\\Sprelli\\Sprelli\\115.0\\User Preferences");
    // Version 115 is taken out of both snapshots, so the comparison covers the remaining keys; its
    // emptied list is checked on its own below.
    addintest::RegistrySnapshot expected = before;
    expected.erase("Software\\Sprelli\\Sprelli\\115.0\\User Preferences");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(Read(115).entries.empty());
    EXPECT_TRUE(host_.MessageBoxes().empty()); // versions without a key are skipped silently
}

} // namespace
