// The uninstaller's list: which list is used, libraries called through their entries, commands run.
#include "addins/kvuninst/UninstallList.h"

#include "platform/forms/Host.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/folders.h"
#include "platform/win32/registry.h"
#include "platform/winsock/library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kvuninst::Mode;

// The Sprelli add-in library's own list, which its uninstall entry edits.
constexpr char kExcelOptionsKey[] = "Software\\Microsoft\\Office\\10.0\\Excel\\Options";
constexpr char kSprelliKey[] = "Software\\Sprelli\\Sprelli\\97.0\\User Preferences";

class UninstallList : public vyktest::MachineFolderTest {
protected:
    UninstallList() { previous_ = forms::SetHost(&host_); }
    ~UninstallList() override { forms::SetHost(previous_); }

    fs::path Folder(const char* name) {
        fs::path p = machine_.Path() / name;
        fs::create_directories(p);
        return p;
    }
    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary);
        out << text;
        ASSERT_TRUE(out.good());
    }
    // A command line that creates the file (the marker shows the command ran).
    static std::string Touch(const fs::path& file) { return "touch \"" + file.string() + "\""; }

    static void EnterSprelliScript() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kSprelliKey, &key), ERROR_SUCCESS);
        const char addIns[] = "/opt/vyk/kvsprelli.spa\0"; // the array's own NUL ends the list
        const BYTE flags[] = {1, 0, 0, 0};
        RegSetValueExA(key, "AddIns", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(addIns), sizeof addIns);
        RegSetValueExA(key, "AddInLoadFlag", 0, REG_BINARY, flags, sizeof flags);
        RegCloseKey(key);
    }
    static std::string SprelliAddIns() {
        HKEY key = nullptr;
        RegOpenKeyA(HKEY_CURRENT_USER, kSprelliKey, &key);
        BYTE data[512];
        DWORD size = sizeof data;
        const LONG rc = RegQueryValueExA(key, "AddIns", nullptr, nullptr, data, &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), size) : "<missing>";
    }

    static bool ExcelEntered() {
        HKEY key = nullptr;
        RegOpenKeyA(HKEY_CURRENT_USER, kExcelOptionsKey, &key);
        const LONG rc = RegQueryValueExA(key, "OPEN", nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    forms::ScriptedHost host_;
    forms::Host* previous_ = nullptr;
};

TEST_F(UninstallList, TheWindowsFolderListWinsOverTheOneBesideTheLibrary) {
    const fs::path windows = Folder("win");
    const fs::path library = Folder("lib");
    Write(library / "kvuninst.txt", "");
    EXPECT_EQ(kvuninst::FindUninstallList(windows, library), library / "kvuninst.txt");
    Write(windows / "kvuninst.txt", "");
    EXPECT_EQ(kvuninst::FindUninstallList(windows, library), windows / "kvuninst.txt");
    EXPECT_EQ(kvuninst::FindUninstallList(Folder("none"), Folder("none2")), std::nullopt);
}

TEST_F(UninstallList, DllLineCallsTheInitialiseEntryOnlyInInitialiseMode) {
    EnterSprelliScript();
    HKEY excel = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kExcelOptionsKey, &excel), ERROR_SUCCESS);
    const char load[] = "/R \"/opt/vyk/kvexcel.xll\"";
    RegSetValueExA(excel, "OPEN", 0, REG_SZ, reinterpret_cast<const BYTE*>(load), sizeof load);
    RegCloseKey(excel);
    const fs::path list = machine_.Path() / "kvuninst.txt";
    Write(list, "dll:C:\\Program Files\\Vyk\\kvsprelli.dll\r\ndll:kvexcel.dll\n");

    kvuninst::RunUninstallList(list, Mode::UnInitialize, 0);
    EXPECT_EQ(SprelliAddIns(), std::string("/opt/vyk/kvsprelli.spa\0\0", 24));
    EXPECT_TRUE(ExcelEntered());

    kvuninst::RunUninstallList(list, Mode::Initialize, 0);
    EXPECT_EQ(SprelliAddIns(), std::string("\0", 1));
    EXPECT_FALSE(ExcelEntered());
}

TEST_F(UninstallList, LinesThatAreNotDllLinesRunAsCommandsAndFailuresArePassedOver) {
    EnterSprelliScript();
    const fs::path list = machine_.Path() / "kvuninst.txt";
    const fs::path ran = machine_.Path() / "ran";
    Write(list, "DLL:kvsprelli.dll\n"        // upper case: a command, which does not start
                "\n"                         // empty: tried and passed over
                "dll:nosuchlibrary.dll\n"    // a library that does not load
                "dll:wsock32.dll\n"          // a library without the entries
                "no-such-program --flag\n" + // a command that does not start
                Touch(ran) + "\n");
    kvuninst::RunUninstallList(list, Mode::Initialize, 0);
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_EQ(SprelliAddIns(), std::string("/opt/vyk/kvsprelli.spa\0\0", 24));
}

// A line past the limit is skipped whole: its tail is never run as a command of its own.
TEST_F(UninstallList, AnOverLongLineIsSkippedWhole) {
    const fs::path list = machine_.Path() / "kvuninst.txt";
    const fs::path tail = machine_.Path() / "tail";
    const fs::path after = machine_.Path() / "after";
    const fs::path atLimit = machine_.Path() / "limit";
    std::string exact = Touch(atLimit);
    exact += std::string(kvuninst::kMaxLineLength - exact.size(), ' ');
    Write(list, std::string(kvuninst::kMaxLineLength, 'x') + Touch(tail) + "\n" + exact + "\n" + Touch(after) + "\n");
    kvuninst::RunUninstallList(list, Mode::Initialize, 0);
    EXPECT_FALSE(fs::exists(tail));
    EXPECT_TRUE(fs::exists(atLimit));
    EXPECT_TRUE(fs::exists(after));
}

TEST_F(UninstallList, ACommandThatOutlivesTheWaitIsLeftRunningAndTheListGoesOn) {
    const fs::path list = machine_.Path() / "kvuninst.txt";
    const fs::path done = machine_.Path() / "slow-done";
    const fs::path next = machine_.Path() / "next";
    // The slow command ends only once the test opens its gate: a list that waited for it to end
    // would never come back.
    const fs::path gate = machine_.Path() / "gate";
    Write(list, "sh -c \"while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done; touch '" + done.string() +
                    "'\"\n" + Touch(next) + "\n");
    kvuninst::RunUninstallList(list, Mode::Initialize, 0, 200);
    // The next command was started; on a loaded machine it may end after its own wait.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(next) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(next));
    EXPECT_FALSE(fs::exists(done));
    std::ofstream{gate};
    while (!fs::exists(done) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(done)) << "the command left running went on to its end";
}

// Through the library's own entry, as the outside uninstaller calls it: the list in the Windows folder.
TEST_F(UninstallList, TheExportedEntryCarriesOutTheWindowsFolderList) {
    EnterSprelliScript();
    char windows[1024];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    Write(fs::path(windows) / "kvuninst.txt", "dll:kvsprelli.dll\n");
    HMODULE module = LoadLibraryA("kvuninst.dll");
    ASSERT_NE(module, nullptr);
    using Entry = int (*)(long, HMODULE, long);
    auto entry = reinterpret_cast<Entry>(GetProcAddress(module, "UninstInitialize"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(0, module, 0), 1);
    FreeLibrary(module);
    EXPECT_EQ(SprelliAddIns(), std::string("\0", 1));
}

} // namespace
