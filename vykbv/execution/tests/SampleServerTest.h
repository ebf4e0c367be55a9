// The fixture of the run tests: a fresh machine folder with the query product registered, a copy
// of the program signed on to the sample server, a hidden properties dialog set for data output
// into a fresh folder, and small readers of what a run leaves behind.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/test_facility.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/execution/tests/SampleRun.h"

namespace vykbv::testing {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How many calls of the member the product's call log holds from position `from` on.
inline long CountCalls(const std::vector<std::string>& log, const std::string& member, std::size_t from = 0) {
    long n = 0;
    for (std::size_t i = from; i < log.size(); ++i) n += log[i].rfind(member + "(", 0) == 0 ? 1 : 0;
    return n;
}

class SampleServerTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        void* library = dlopen(VYKWIN_SERVER_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry(), S_OK);
        ASSERT_TRUE(SignOnSample(g, tree, machine_.Path().string()));
        product = g.ServerList[1].oProduct;
        out = machine_.Path() / "out";
        std::filesystem::create_directories(out);
        SetFileOutput(dialog, out.string() + "/", LoadResString(31));
    }
    void TearDown() override { vyk::vykwin::testing::ResetTestFacilities(); }

    // The error log as UTF-8 (it is written in the ANSI code page).
    std::string Log() { return vyk::codepage::AnsiToUtf8(ReadWholeFile(ErrorLogPath(g))); }
    std::vector<std::string> Calls() { return vyk::vykwin::testing::CallLog("SAMPLE"); }

    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    FakeTree tree;
    frmTabProp dialog{g};
    vyk::com::Object product;
    std::filesystem::path out;
};

} // namespace vykbv::testing
