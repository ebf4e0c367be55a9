// The cancel server and the query product together: a press during a long query cancels it.
// Both are reached only by ProgID, as their callers reach them; neither library is linked in.
#include <dlfcn.h>

#include <chrono>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/events.h"
#include "platform/com/pump.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/window.h"

namespace vyk::cancelserver {
namespace {

using vyk::com::ByRef;

void RegisterLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry(), S_OK);
}

class CancelAndProductTest : public vyktest::MachineFolderTest {
protected:
    void TearDown() override { vyk::com::SetPumpHook(nullptr); }
};

TEST_F(CancelAndProductTest, PressDuringALongQueryCancelsIt) {
    RegisterLibrary(CANCELSERVER_LIBRARY);
    RegisterLibrary(VYKWIN_SERVER_LIBRARY);
    const vyk::com::Object mm = vyk::com::CreateObject("BvCAN.BvCancel");
    const vyk::com::Object product = vyk::com::CreateObject("VykWin.Interfacemu.8");
    int completes = 0;
    // What the main window's completion handler does: cancel the running request.
    vyk::com::Connection sink = vyk::com::Connect(mm, {{"complete", [&](vyk::com::CallArgs&) {
                                                            ++completes;
                                                            product.Call("Cancel");
                                                        }}});
    std::string server = "SAMPLE";
    bool flag = false;
    ASSERT_EQ(::CLng(product.Call("InitializeServer", ByRef(server), "", "", ByRef(flag), vyk::com::Missing(), ByRef(flag))),
              0);
    std::int16_t mode = 0;
    std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n";
    std::int16_t h = static_cast<std::int16_t>(::CLng(product.Call("InitializeQuery", ByRef(mode), ByRef(sql))));
    mm.Call("ShowCancel", true, "running", 0, true, true, 0, true, 0, 0, 0, 0, false);
    const HWND window = vyk::windows::NumberToHandle(static_cast<std::uint32_t>(::CLng(mm.Get("WindowHandle"))));
    // The query has no end: only the press ends it, a few turns of the loop into it.
    int pumps = 0;
    vyk::com::SetPumpHook([&] {
        if (completes == 0 && ++pumps >= 3) SendMessageA(window, WM_COMMAND, 2, 0); // the person presses Cancel
    });
    std::int32_t limit = 0;
    EXPECT_NE(::CLng(product.Call("Open", ByRef(h), ByRef(limit), false)), 0);
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(::CBool(product.Call("GetCancelFlag")));
    EXPECT_EQ(::CLng(product.Call("getlasterrorcode")), -952);
}

} // namespace
} // namespace vyk::cancelserver
