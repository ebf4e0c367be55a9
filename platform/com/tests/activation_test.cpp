// Registration and activation of a server library: the registration tool, CreateObject by ProgID,
// calls across the library boundary, failures, reference counting and the running object table.
#include "platform/com/activation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

using namespace vyk::com;

namespace {

const char* const kCounterClsid = "{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A60}";

std::filesystem::path ServerLibrary() { return vyktest::BuildDir() / "lib" / "libcom_test_server.so"; }

int RunRegistrationTool(const std::string& options) {
    std::string command = "'" + (vyktest::BuildDir() / "bin" / "vykregsvr").string() + "' " + options + " '" +
                          ServerLibrary().string() + "'";
    return std::system(command.c_str());
}

std::string DefaultValue(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[1024] = {};
    DWORD size = sizeof buf - 1;
    LONG rc = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

void WriteDefault(const std::string& path, const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

long ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}

class Activation : public vyktest::MachineFolderTest {
protected:
    void Register() { ASSERT_EQ(RunRegistrationTool(""), 0); }
};

} // namespace

TEST_F(Activation, RegistrationWritesTheClassKeys) {
    Register();
    EXPECT_EQ(DefaultValue("VykTest.Counter"), "Vyk test counter");
    EXPECT_EQ(DefaultValue("vyktest.counter\\CLSID"), kCounterClsid);
    EXPECT_EQ(DefaultValue(std::string("CLSID\\") + kCounterClsid + "\\ProgID"), "VykTest.Counter");
    EXPECT_EQ(DefaultValue(std::string("CLSID\\") + kCounterClsid + "\\InprocServer32"),
              std::filesystem::canonical(ServerLibrary()).string());
    EXPECT_EQ(DefaultValue("CLSID\\{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A62}\\LocalServer32"),
              (std::filesystem::canonical(ServerLibrary()).parent_path() / "vyktest-stats-program").string());
    EXPECT_EQ(DefaultValue(std::string("CLSID\\") + kCounterClsid + "\\LocalServer32"), "<no key>");
    CLSID clsid, expected;
    ASSERT_EQ(CLSIDFromString(kCounterClsid, &expected), S_OK);
    ASSERT_EQ(CLSIDFromProgID("VYKTEST.COUNTER", &clsid), S_OK);
    EXPECT_EQ(clsid, expected);
    std::string progId;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(progId, "VykTest.Counter");
}

TEST_F(Activation, CreatedByProgIdInAnotherCaseAndCalledAcrossTheBoundary) {
    Register();
    Object counter = CreateObject("vyktest.COUNTER");
    ASSERT_FALSE(counter.IsNothing());
    EXPECT_EQ(CLng(counter.Call("add", 5)), 5);                    // by name, optional omitted
    EXPECT_EQ(CLng(counter.CallId(1, DISPATCH_METHOD, 2, 3)), 11); // by dispatch id 1 = Add
    EXPECT_EQ(CLng(counter.Call("Add", Named("times", 2), Named("amount", 1))), 13);
    EXPECT_EQ(CLng(counter.Value()), 13);                          // Total is the default member
    counter.Let("Total", 40);
    EXPECT_EQ(CLng(counter.CallId(2, DISPATCH_PROPERTYGET)), 40);
    EXPECT_EQ(CStr(counter.Call("Describe", Missing(), "!")), "<40!");

    Variant a(std::string("left"));
    std::string b = "right";
    counter.CallId(3, DISPATCH_METHOD, ByRef(a), ByRef(b)); // Swap: both written back
    EXPECT_EQ(a.Text(), "right");
    EXPECT_EQ(b, "left");

    try {
        counter.Call("Fail", 12);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), vbObjectError + 12);
        EXPECT_EQ(e.Description(), "failed on purpose");
        EXPECT_EQ(e.Source(), "VykTest.Counter");
    }
}

TEST_F(Activation, UnregisteredMissingLibraryAndFailingConstructor) {
    EXPECT_EQ(ErrorOf([] { CreateObject("VykTest.Counter"); }), 429); // nothing registered yet
    CLSID untouched{1, 2, 3, {4}};
    CLSID out = untouched;
    EXPECT_TRUE(FAILED(CLSIDFromProgID("VykTest.Counter", &out)));
    EXPECT_EQ(out, untouched);

    Register();
    EXPECT_EQ(ErrorOf([] { CreateObject("VykTest.Nowhere"); }), 429);
    EXPECT_EQ(ErrorOf([] { CreateObject(""); }), 429);

    const std::string ghost = "{0A0B0C0D-0000-4000-8000-000000000001}";
    WriteDefault("VykTest.Ghost\\CLSID", ghost);
    WriteDefault("CLSID\\" + ghost + "\\InprocServer32", "/nonexistent/libghost.so");
    EXPECT_EQ(ErrorOf([] { CreateObject("VykTest.Ghost"); }), 429);
    CLSID ghostId;
    ASSERT_EQ(CLSIDFromString(ghost, &ghostId), S_OK);
    IDispatch* raw = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(CoCreateInstance(ghostId, nullptr, CLSCTX_ALL, IDispatch::kIid, reinterpret_cast<void**>(&raw)),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(raw, nullptr);

    try {
        CreateObject("VykTest.Broken");
        FAIL() << "created";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), vbObjectError + 7); // the constructor's own error
        EXPECT_EQ(e.Description(), "cannot start");
    }
}

TEST_F(Activation, ObjectReleasedOnBothSidesIsDestroyedOnce) {
    Register();
    Object stats = CreateObject("VykTest.Stats");
    const std::int32_t destroyedBefore = CLng(stats.Call("Destroyed"));
    const std::int32_t liveBefore = CLng(stats.Call("LiveObjects"));
    {
        Object shared = CreateObject("VykTest.Counter");
        Object holder = CreateObject("VykTest.Counter");
        holder.Set("Partner", shared); // the server now holds a reference too
        EXPECT_EQ(CLng(stats.Call("LiveObjects")), liveBefore + 2);
        shared.Let("Total", 3);
        Object again = shared;
        shared = Object();
        again = Object(); // the client's references are gone; the server's keeps it alive
        EXPECT_EQ(CLng(stats.Call("Destroyed")), destroyedBefore);
        Object partner = Object::FromVariant(holder.Get("Partner"));
        EXPECT_EQ(CLng(partner.Value()), 3);
    }
    EXPECT_EQ(CLng(stats.Call("Destroyed")), destroyedBefore + 2);
    EXPECT_EQ(CLng(stats.Call("LiveObjects")), liveBefore);

    void* library = dlopen(ServerLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE); // stats is still alive
    stats = Object();
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(library);
}

TEST_F(Activation, UnregistrationRemovesTheClass) {
    Register();
    ASSERT_FALSE(CreateObject("VykTest.Counter").IsNothing());
    ASSERT_EQ(RunRegistrationTool("/u"), 0);
    EXPECT_EQ(DefaultValue("VykTest.Counter"), "<no key>");
    EXPECT_EQ(DefaultValue(std::string("CLSID\\") + kCounterClsid), "<no key>");
    EXPECT_EQ(ErrorOf([] { CreateObject("VykTest.Counter"); }), 429);
}

TEST_F(Activation, UnregistrationLeavesAProgIdTakenOverByAnotherClass) {
    Register();
    WriteDefault("VykTest.Counter\\CLSID", "{0A0B0C0D-0000-4000-8000-000000000002}");
    ASSERT_EQ(RunRegistrationTool("/u"), 0);
    EXPECT_EQ(DefaultValue("VykTest.Counter\\CLSID"), "{0A0B0C0D-0000-4000-8000-000000000002}");
    EXPECT_EQ(DefaultValue(std::string("CLSID\\") + kCounterClsid), "<no key>");
}

TEST_F(Activation, GetObjectFindsTheRunningObject) {
    Register();
    EXPECT_EQ(ErrorOf([] { GetObject("", "VykTest.Counter"); }), 429);
    Object counter = CreateObject("VykTest.Counter");
    counter.Let("Total", 77);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("VykTest.Counter", &clsid), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(counter.get(), clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    Object running = GetObject("", "vyktest.counter");
    EXPECT_TRUE(running == counter);
    EXPECT_EQ(CLng(running.Value()), 77);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), E_INVALIDARG);
    EXPECT_EQ(ErrorOf([] { GetObject("", "VykTest.Counter"); }), 429);
    EXPECT_EQ(ErrorOf([] { GetObject("/some/file.xls"); }), 432);
}

// A weak entry finds its object without keeping it alive; a strong one holds a reference.
TEST_F(Activation, WeakRegistrationHoldsNoReference) {
    Register();
    Object counter = CreateObject("VykTest.Counter");
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("VykTest.Counter", &clsid), S_OK);
    const auto references = [&] {
        counter.get()->AddRef();
        return counter.get()->Release();
    };
    const ULONG alone = references();
    DWORD strong = 0, weak = 0;
    ASSERT_EQ(RegisterActiveObject(counter.get(), clsid, ACTIVEOBJECT_STRONG, &strong), S_OK);
    EXPECT_EQ(references(), alone + 1);
    ASSERT_EQ(RevokeActiveObject(strong, nullptr), S_OK);
    EXPECT_EQ(references(), alone);
    ASSERT_EQ(RegisterActiveObject(counter.get(), clsid, ACTIVEOBJECT_WEAK, &weak), S_OK);
    EXPECT_EQ(references(), alone);
    {
        Object running = GetObject("", "VykTest.Counter");
        EXPECT_TRUE(running == counter);
        EXPECT_EQ(references(), alone + 1) << "the object handed out is counted";
    }
    ASSERT_EQ(RevokeActiveObject(weak, nullptr), S_OK);
    EXPECT_EQ(references(), alone);
    EXPECT_EQ(ErrorOf([] { GetObject("", "VykTest.Counter"); }), 429);
}

namespace {
class Local final : public Dispatchable<Local> {
public:
    static const MemberTable<Local>& Members() {
        static const MemberTable<Local> table{};
        return table;
    }
};
const ClassEntry kLocalClasses[] = {
    Class<Local>("{0A0B0C0D-0000-4000-8000-000000000003}", "VykTest.Program", "Vyk test program class")};
} // namespace

TEST_F(Activation, ProgramRegistersItsPathAsLocalServer) {
    // Paths given with "." and ".." parts are written in the one spelling callers compare with.
    const auto roundabout = vyktest::BuildDir() / "lib" / ".." / "lib" / "." / "libcom_test_server.so";
    ASSERT_EQ(RegisterClasses(kLocalClasses, roundabout, "/opt/vyk/../vyk/./VYKBVCAN.EXE"), S_OK);
    const std::string key = "CLSID\\{0A0B0C0D-0000-4000-8000-000000000003}";
    EXPECT_EQ(DefaultValue(key + "\\LocalServer32"), "/opt/vyk/VYKBVCAN.EXE");
    EXPECT_EQ(DefaultValue(key + "\\InprocServer32"), std::filesystem::canonical(ServerLibrary()).string());
    // The library named there does not serve this class: creation fails as an unknown class does.
    EXPECT_EQ(ErrorOf([] { CreateObject("VykTest.Program"); }), 429);
    ASSERT_EQ(UnregisterClasses(kLocalClasses), S_OK);
    EXPECT_EQ(DefaultValue(key), "<no key>");
    EXPECT_EQ(DefaultValue("VykTest.Program"), "<no key>");
}

TEST_F(Activation, ToolReportsFailures) {
    EXPECT_NE(std::system(("'" + (vyktest::BuildDir() / "bin" / "vykregsvr").string() +
                           "' /nonexistent/lib.so 2>/dev/null").c_str()),
              0);
}
