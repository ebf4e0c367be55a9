// Loading the remote back end: found beside the engine, loaded only by a remote server's sign-on,
// and a library that cannot serve refused with the loader's reason.
#include "platform/vykwin/remote_back_end.h"

#include <dlfcn.h>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/settings.h"

namespace vyk::vykwin {
namespace {

TEST(RemoteBackEndLoadTest, TheLibraryBesideTheEngineLoadsAndOthersAreRefusedWithTheReason) {
    std::string error;
    EXPECT_EQ(RemoteBackEndPath(&error), VYKWIN_REMOTE_LIBRARY) << error;

    const std::string missing = std::string(VYKWIN_REMOTE_LIBRARY) + ".missing";
    EXPECT_EQ(LoadRemoteBackEnd(missing, &error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // A library that loads but is not the back end.
    error.clear();
    EXPECT_EQ(LoadRemoteBackEnd(VYKWIN_ENGINE_LIBRARY, &error), nullptr);
    EXPECT_NE(error.find(kRemoteBackEndEntry), std::string::npos) << error;

    error.clear();
    const RemoteBackEnd* backEnd = LoadRemoteBackEnd(VYKWIN_REMOTE_LIBRARY, &error);
    ASSERT_NE(backEnd, nullptr) << error;
    EXPECT_EQ(LoadRemoteBackEnd(VYKWIN_REMOTE_LIBRARY, &error), backEnd);
    // The table reaches the back end's own sign-on, which refuses a mechanism it does not take
    // before it connects.
    ServerSettings server;
    server.name = "REMOTE";
    server.host = "127.0.0.1";
    server.securityMechanism = "KERSEC";
    remote::Failure failure;
    EXPECT_EQ(backEnd->signOn(server, "U", "P", failure), nullptr);
    EXPECT_EQ(failure.sqlCode, -30082);
    EXPECT_NE(failure.text.find("KERSEC"), std::string::npos) << failure.text;
}

bool Loaded(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// What a process does with an embedded server and then a remote one; the name of the first step
// that went wrong, or empty.
std::string EmbeddedThenRemote() {
    Session session;
    if (session.InitializeServer("SAMPLE", "", "", false, false) != 0) return "local sign-on: " + session.Error().text;
    const int h = session.InitializeQuery(0, "SELECT COUNT(*) FROM ORDERS");
    if (h <= 0 || session.Open(h, 0) != 0 || session.CompleteQuery(h) != 0) return "local query: " + session.Error().text;
    if (Loaded(VYKWIN_REMOTE_LIBRARY) || Loaded("libkvddm.so")) return "the remote back end was loaded by a local run";

    SettingsFile settings = SettingsFile::Load();
    ServerSettings remote;
    remote.name = "REMOTE";
    remote.database = SettingsFile::Path().parent_path() / "servers" / "REMOTE.db";
    remote.host = "127.0.0.1";
    remote.port = 1;
    remote.securityMechanism = "KERSEC";
    settings.PutServer(remote);
    if (!settings.Save()) return "the server list cannot be saved";
    if (session.InitializeServer("REMOTE", "U", "P", false, false) == 0) return "an unusable remote sign-on succeeded";
    if (session.Error().text.find("KERSEC") == std::string::npos) return "remote sign-on: " + session.Error().text;
    if (!Loaded(VYKWIN_REMOTE_LIBRARY)) return "the remote sign-on did not load the back end";
    return "";
}

TEST(RemoteBackEndUseTest, OnlyARemoteServersSignOnLoadsTheBackEnd) {
    // A process of its own: another test of this program may have loaded the back end already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string wrong;
            {
                vyktest::FreshMachineFolder machine;
                wrong = EmbeddedThenRemote();
            }
            std::fprintf(stderr, "%s\n", wrong.c_str());
            _exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vyk::vykwin
