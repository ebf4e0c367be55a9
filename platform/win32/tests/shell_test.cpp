// ShellExecuteA: associations read from HKEY_CLASSES_ROOT, the recording stand-in, and "nothing opens it".
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/system.h"
#include "platform/testing/machine_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Each test starts without the associations it needs and writes them itself: an extension key
// names a class, and the class holds the command under shell\open\command. ShellExecuteA and
// ResolveCommand then work from those keys and from files made in the machine folder.
class ShellExecute : public vyktest::MachineFolderTest {
protected:
    // Writes the key's unnamed value, creating the key when it is absent. A failed ASSERT here
    // returns from this helper alone, so the calling test goes on after reporting it.
    static void SetDefault(const std::string& path, const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // A REG_SZ length counts the terminating NUL, hence size() + 1.
        ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The temporary stream closes at the end of its statement, so the file exists with its content
    // written before the path is returned.
    std::string Make(const char* name) {
        auto p = machine_.Path() / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    // ShellExecuteA returns an integer dressed as a handle: above 32 means success, 32 or less is
    // an SE_ERR code. The cast goes through intptr_t because a pointer must first become an
    // integer wide enough to hold it.
    static long Code(HINSTANCE h) { return static_cast<long>(reinterpret_cast<std::intptr_t>(h)); }
};

TEST_F(ShellExecute, RecorderSeesTheCallAndTheCommandTheAssociationGives) {
    SetDefault(".vks", "Vyk.RunList");
    SetDefault("Vyk.RunList\\shell\\open\\command", "\"/opt/vyk/vykbv\" \"%1\" %*");
    auto file = Make("list.VKS");
    // While the recorder lives, calls return its result, here 33, the smallest success value, so
    // the program named above need not exist.
    vyk::shell::Recorder recorder(33);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "OPEN", file.c_str(), "/x", nullptr, 9)), 33);
    recorder.SetResult(42);
    // This file does not exist and has no association, yet the recorder's new result comes back;
    // the missing command shows up below as an empty resolvedCommand.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, nullptr, "/nowhere/else.txt", nullptr, "/tmp", 6)), 42);
    auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "OPEN");
    EXPECT_EQ(calls[0].file, file);
    EXPECT_EQ(calls[0].parameters, "/x");
    EXPECT_EQ(calls[0].showCommand, 9);
    // The template already quotes %1, so no second pair of quotes is added, and %* becomes the
    // parameters. The upper-case .VKS still matched the .vks key.
    EXPECT_EQ(calls[0].resolvedCommand, "\"/opt/vyk/vykbv\" \"" + file + "\" /x");
    EXPECT_EQ(calls[1].directory, "/tmp");
    EXPECT_EQ(calls[1].resolvedCommand, "");
}

TEST_F(ShellExecute, NothingRegisteredGivesNoAssociation) {
    auto file = Make("report.qqq");
    SetLastError(0);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
    // A missing file is reported as such even though its extension has no association either; a
    // null file name gets the same code.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", (file + ".gone").c_str(), nullptr, nullptr, 1)), SE_ERR_FNF);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1)), SE_ERR_FNF);
    // A verb that is not registered is no association either.
    SetDefault(".qqq", "Q.File");
    SetDefault("Q.File\\shell\\open\\command", "/bin/true %1");
    EXPECT_EQ(vyk::shell::ResolveCommand("print", file, ""), "");
    // The verb matches without regard to case. The expected text has no quotes, so this line
    // relies on a machine folder path without spaces.
    EXPECT_EQ(vyk::shell::ResolveCommand("Open", file, ""), "/bin/true " + file);
}

TEST_F(ShellExecute, TheFileStaysOneArgument) {
    SetDefault(".qqq", "Q.File");
    // Here %1 stands bare in the template, so the resolver has to add the quotes itself once the
    // path holds a space.
    SetDefault("Q.File\\shell\\open\\command", "/bin/viewer %1 --flag");
    auto spaced = Make("my report.qqq");
    std::string quoted(1, '"');
    quoted += spaced;
    quoted += '"';
    EXPECT_EQ(vyk::shell::ResolveCommand("open", spaced, ""), "/bin/viewer " + quoted + " --flag");
    SetDefault("Q.File\\shell\\open\\command", "/bin/viewer");
    // A command without %1 gets the file appended, quoted in the same way.
    EXPECT_EQ(vyk::shell::ResolveCommand("open", spaced, ""), "/bin/viewer " + quoted);

    vyk::shell::Recorder recorder;
    SetLastError(0);
    // A quote inside the name would end the quoted argument early and turn the rest into further
    // arguments. The call fails before the recorder notes it, which the empty call list shows.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "a\" --evil \".qqq", nullptr, nullptr, 1)), SE_ERR_FNF);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(ShellExecute, OpenRunsTheRegisteredCommand) {
    auto marker = machine_.Path() / "opened.txt";
    auto script = machine_.Path() / "opener.sh";
    // The script must be closed before it is run, because Linux refuses to execute a file still
    // open for writing; the temporary stream sees to that.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > \"" << marker.string() << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SetDefault(".vkf", "Vyk.Favorites");
    std::string command(1, '"');
    command += script.string();
    command += "\" \"%1\"";
    SetDefault("Vyk.Favorites\\shell\\open\\command", command);
    auto file = Make("fav.vkf");
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, 1)), 32);
    // The call may return before the script has run, so the marker is polled for up to 400 times
    // 10 ms, about 4 seconds.
    for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the marker when it sets up the redirection, before echo writes to it, so
    // existence alone does not mean the line is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, file);
}

TEST_F(ShellExecute, FoldersUseTheFolderClass) {
    SetDefault("Folder\\shell\\open\\command", "/usr/bin/browse %1");
    EXPECT_EQ(vyk::shell::ResolveCommand("open", machine_.Path().string(), ""),
              "/usr/bin/browse " + machine_.Path().string());
}

// An environment variable set (or, with nullptr, unset) for one scope.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv gave. had_ tells a variable that was set to an empty string from one that was not
    // set.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), previous_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, previous_;
    bool had_ = false;
};

TEST_F(ShellExecute, TheDesktopsOpenerThatFindsNoViewerFailsTheCall) {
    // The opener is a stub first on PATH; a display is named, so the desktop is there to use it.
    const auto bin = machine_.Path() / "desktop-bin";
    std::filesystem::create_directories(bin);
    const auto record = machine_.Path() / "opened.txt";
    // The old PATH is read before the ScopedEnv below replaces it, and is kept behind the stub's
    // folder.
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ScopedEnv display("DISPLAY", ":99"), headless("VYK_HEADLESS", nullptr), search("PATH", path.c_str());
    auto file = Make("report.txt");
    // Exit code 0 gives result 42 and leaves the last error at the 0x5E7A set beforehand; exit
    // codes 3 and 4 both become SE_ERR_NOASSOC with ERROR_NO_ASSOCIATION.
    const struct {
        const char* exit;
        long result;
        DWORD lastError;
    } cases[] = {{"0", 42, 0x5E7A}, {"3", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION}, {"4", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        // Without this a later round could read the path recorded by an earlier one.
        std::filesystem::remove(record);
        {
            std::ofstream stub(bin / "xdg-open");
            stub << "#!/bin/sh\necho \"$1\" > '" << record.string() << "'\nexit " << c.exit << "\n";
        }
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        SetLastError(0x5E7A);
        EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, 1)), c.result);
        EXPECT_EQ(GetLastError(), c.lastError);
        // Read without polling: the result depends on the opener's exit code, so the opener has
        // finished by the time the call returns.
        std::ifstream in(record);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, file) << "the opener was given the file";
    }
}

} // namespace
