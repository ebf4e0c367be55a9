// Two server libraries linked into one process: each registers its own path, normalised, and
// reports its own live objects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

using namespace vyk::com;

namespace {

const std::string kCounterKey = "CLSID\\{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A60}";
const std::string kSecondKey = "CLSID\\{6F1D2C3B-4A59-4E8F-9B7A-1C2D3E4F5A70}";

std::filesystem::path Library(const char* name) {
    return std::filesystem::canonical(vyktest::BuildDir() / "lib" / name);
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

// An entry of a library this program is linked with (dlsym on the library's own handle finds
// the library's definition, not the first one loaded).
template <class Fn>
Fn EntryOf(const std::filesystem::path& library, const char* name) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    Fn entry = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return entry;
}

class TwoServers : public vyktest::MachineFolderTest {};

} // namespace

TEST_F(TwoServers, EachLibraryRegistersItsOwnPath) {
    const auto first = Library("libcom_test_server.so");
    const auto second = Library("libcom_test_server2.so");
    auto registerFirst = EntryOf<DllRegisterServerFn>(first, "DllRegisterServer");
    auto registerSecond = EntryOf<DllRegisterServerFn>(second, "DllRegisterServer");
    ASSERT_NE(registerFirst, nullptr) << "the test program is not linked with the first server";
    ASSERT_NE(registerSecond, nullptr) << "the test program is not linked with the second server";
    ASSERT_NE(registerFirst, registerSecond);

    ASSERT_EQ(registerSecond(), S_OK);
    ASSERT_EQ(registerFirst(), S_OK);
    EXPECT_EQ(DefaultValue(kSecondKey + "\\InprocServer32"), second.string());
    EXPECT_EQ(DefaultValue(kCounterKey + "\\InprocServer32"), first.string());
    // The program named relative to the library's folder, written without "..".
    EXPECT_EQ(DefaultValue(kSecondKey + "\\LocalServer32"),
              (second.parent_path().parent_path() / "bin" / "vyktest-second-program").string());

    Object twice = CreateObject("VykTest.Second");
    EXPECT_EQ(CLng(twice.Call("Twice", 21)), 42);
}

TEST_F(TwoServers, EachLibraryCountsItsOwnObjects) {
    auto canUnloadFirst = EntryOf<DllCanUnloadNowFn>(Library("libcom_test_server.so"), "DllCanUnloadNow");
    auto canUnloadSecond = EntryOf<DllCanUnloadNowFn>(Library("libcom_test_server2.so"), "DllCanUnloadNow");
    ASSERT_NE(canUnloadFirst, nullptr);
    ASSERT_NE(canUnloadSecond, nullptr);
    ASSERT_EQ(EntryOf<DllRegisterServerFn>(Library("libcom_test_server2.so"), "DllRegisterServer")(), S_OK);

    EXPECT_EQ(canUnloadSecond(), S_OK);
    Object twice = CreateObject("VykTest.Second");
    EXPECT_EQ(canUnloadSecond(), S_FALSE);
    EXPECT_EQ(canUnloadFirst(), S_OK); // the object is the second library's
    twice = Object();
    EXPECT_EQ(canUnloadSecond(), S_OK);
}
