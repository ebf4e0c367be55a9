// Test support for unattended starts of the real program: vykbv started as a process in the test's
// machine folder with one argument, bounded in time, its exit status, standard error and error log.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"

namespace vykbv::testing {

class UnattendedRunTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        out = machine_.Path() / "out";
        std::filesystem::create_directories(out);
        // The log goes where the test reads it; the log option itself stays off, as on a fresh machine.
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "ErrorFileDirectory",
                                     machine_.Path().string()));
    }
    struct Result {
        int code = -1;
        std::string err;
    };
    // Starts the program with one argument (quoted for the shell) and waits for its end, at most
    // `limit` seconds (then it is killed, and the code is 124).
    Result Run(const std::string& argument, int limit = 120) {
        const auto program = vyktest::BuildDir() / "bin" / "vykbv";
        const auto errPath = machine_.Path() / "stderr.txt";
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout " + std::to_string(limit) + " '" +
                                    program.string() + "' '" + argument + "' 2>'" + errPath.string() + "'";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadFile(errPath);
        return r;
    }
    // The error log, as UTF-8 (it is written in the ANSI code page).
    std::string Log() { return vyk::codepage::AnsiToUtf8(ReadFile(machine_.Path() / LoadResString(6001))); }
    std::string RunListFile(const std::string& lines) {
        const auto path = machine_.Path() / "reports.VKS";
        std::ofstream(path, std::ios::binary) << lines;
        return path.string();
    }
    std::string File(const std::string& name) { return (out / name).string(); }
    Globals g;
    std::filesystem::path out;
};

} // namespace vykbv::testing
