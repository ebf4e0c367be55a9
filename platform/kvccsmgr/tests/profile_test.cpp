// Tests of KVCCSMGR's profile store: defaults, types, case, scopes and sharing between processes.
#include "platform/kvccsmgr/profile.h"

#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exercises the profile functions through their public calls: defaults, overwriting, removal,
// separation of types and scopes, and sharing between processes. The tests reuse names such as
// Options and TraceFile1, so each one needs a store that starts without values. The BiDi test also
// depends on a value kept in the process between calls, which is why it begins with a refresh.
class KVProfile : public vyktest::MachineFolderTest {};

TEST_F(KVProfile, MissingValuesGiveTheDefaults) {
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "TraceMaxSize", 8000, 0), 8000u);
    // The default must come back bit for bit, even when it is all ones and could be mistaken for
    // an error mark.
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "Key", static_cast<DWORD>(-1), 0),
              0xFFFFFFFFu);
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0), "");
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "dflt", 0), "dflt");
}

TEST_F(KVProfile, WrittenValuesReadBackWhateverTheCaseOfNames) {
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "DDMTraceLevel", 3, 0));
    ASSERT_TRUE(KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "/tmp/t r.log", 0));
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "OPTIONS", "ddmtracelevel", 0, 0), 3u);
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "options", "TRACEFILE1", nullptr, 0), "/tmp/t r.log");
    // Overwrite, full 32-bit range, and an empty text is a value (not the default).
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "DDMTraceLevel", 0xFFFFFFFF, 0));
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "DDMTraceLevel", 0, 0), 0xFFFFFFFFu);
    ASSERT_TRUE(KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "", 0));
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "dflt", 0), "");
    // A null text removes the value.
    ASSERT_TRUE(KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0));
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "dflt", 0), "dflt");
}

TEST_F(KVProfile, TypesAndScopesAreKeptApart) {
    ASSERT_TRUE(KVWriteProfileString(KV_PROFILE_SCOPE_USER, "S", "K", "12", 0));
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "S", "K", 7, 0), 7u);  // a text is no number
    // The number replaces the text under the same key, since the type is not part of a value's
    // identity. The string read below therefore gets its default instead of "12".
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "S", "K", 12, 0));
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "S", "K", "none", 0), "none");
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE(2), "S", "K", 5, 0), 5u);
    EXPECT_EQ(KVGetProfileDWORD("#3", "S", "K", 5, 0), 12u);  // the named form of scope 3
    // A null section is refused, not treated as an empty name.
    EXPECT_FALSE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, nullptr, "K", 1, 0));
}

TEST_F(KVProfile, ValuesAreSharedWithAnotherProcess) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An EXPECT failing in the child would not reach the parent's test result, so the outcome
        // travels as the exit code: 0 only if both writes succeeded.
        BOOL ok = KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "ClearTraces", 6, 0) &&
                  KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "from child", 0);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // runner.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting here ensures both writes are finished before the parent reads them.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "ClearTraces", 0, 0), 6u);
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0), "from child");
}

TEST_F(KVProfile, BiDiOptionsAreReadFromTheProfileOnRefresh) {
    // Asks for a refresh first, so a value kept from earlier in this process can't decide the
    // result; with nothing stored the answer is BIDI_LTR.
    EXPECT_EQ(KVGetBiDiOptions(true), BIDI_LTR);
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "BiDi", "Options", BIDI_RTL_IF_SYSTEM, 0));
    EXPECT_EQ(KVGetBiDiOptions(false), BIDI_LTR);  // kept until asked to refresh
    EXPECT_EQ(KVGetBiDiOptions(true), BIDI_RTL_IF_SYSTEM);
    EXPECT_EQ(KVGetBiDiOptions(false), BIDI_RTL_IF_SYSTEM);
}

} // namespace
