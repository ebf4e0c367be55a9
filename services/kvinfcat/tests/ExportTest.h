// The catalogue export's test fixture: a fresh machine folder with the component registered, an
// export object made by ProgID, a scriptable host in the query product's place, and file helpers.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/ostrelapi/catalogue_store.h"
#include "platform/ostrelapi/tag_reader.h"
#include "platform/testing/machine_folder.h"
#include "platform/winsock/library.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllCanUnloadNow();

namespace vyk::kvinfcat::test {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::Object;
using vyk::com::PropertyGet;
using vyk::com::Variant;

// The query product's object as the mass export calls it, by dispatch id.
class FakeHost final : public vyk::com::Dispatchable<FakeHost> {
public:
    std::vector<std::pair<std::string, std::string>> objects; // qualified name, kind text
    std::int16_t endCode = 100;                               // member 58 past the last object
    std::int16_t describeCode = 0;                            // member 55's result
    std::vector<std::string> selections;                      // what member 58 was given

    static const vyk::com::MemberTable<FakeHost>& Members() {
        static const vyk::com::MemberTable<FakeHost> table{
            Method<FakeHost>("Find",
                             [](FakeHost& h, CallArgs& a) {
                                 h.selections.push_back(::CStr(a[0]) + "|" + ::CStr(a[1]) + "|" +
                                                        std::to_string(::CInt(a[2])));
                                 const auto index = static_cast<std::size_t>(::CInt(a[3]));
                                 if (index >= h.objects.size()) return Variant(h.endCode);
                                 h.current = index;
                                 return Variant(static_cast<std::int16_t>(index % 2 ? 7 : 0));
                             })
                .Id(58),
            PropertyGet<FakeHost>("Name", [](FakeHost& h, CallArgs&) { return Variant(h.objects[h.current].first); })
                .Id(3),
            Method<FakeHost>("Describe",
                             [](FakeHost& h, CallArgs& a) {
                                 a.Ref(3).Assign(Variant(h.objects[h.current].second));
                                 return Variant(h.describeCode);
                             })
                .Id(55),
            Method<FakeHost>("LastError", [](FakeHost&, CallArgs&) { return Variant(std::string("host says no")); })
                .Id(46),
        };
        return table;
    }

private:
    std::size_t current = 0;
};

class ExportTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_EQ(DllRegisterServer(), S_OK);
        exporter = vyk::com::CreateObject("Vyk2OCexport.Interface.1");
        ASSERT_FALSE(exporter.IsNothing());
        out = machine_.Path() / "out";
        std::filesystem::create_directories(out);
    }
    void TearDown() override {
        vyk::modules::SetLibraryFolders({});
        unsetenv("TARVPATH");
    }

    std::int16_t Call(const char* member, auto&&... args) {
        return ::CInt(exporter.Call(member, std::forward<decltype(args)>(args)...));
    }
    std::string LastError() { return ::CStr(exporter.Call("GetLastErrorString")); }
    void Connect(const std::string& connection = "SALESDB/MAIN", const std::string& password = "pw") {
        ASSERT_EQ(Call("SetOCConnection", connection, std::string("ANNA"), password), 0);
    }
    // Binds the export to a host and a server name.
    vyk::com::ComPtr<FakeHost> WithHost(const std::string& server = "PROD1") {
        auto host = vyk::com::MakeObject<FakeHost>();
        EXPECT_EQ(Call("Initialize", Variant(static_cast<IDispatch*>(host.get())), server), 0);
        return host;
    }
    // The import goes through the launcher: the library is not found, the launcher is installed.
    void UseLauncher() {
        const std::filesystem::path none = machine_.Path() / "no-libraries";
        std::filesystem::create_directories(none);
        vyk::modules::SetLibraryFolders({none});
        setenv("TARVPATH", OSTREL_INSTALL_FOLDER, 1);
    }

    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The CHKPID numbers of a tag file, in order.
    static std::vector<long> Checkpoints(const std::filesystem::path& file) {
        std::vector<long> ids;
        for (const auto& e : vyk::ostrel::ParseTagText(ReadFile(file)).entries) ids.push_back(e.chkpid);
        return ids;
    }
    // Every file under folder.
    static std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
            if (e.is_regular_file()) files.push_back(e.path());
        return files;
    }
    std::filesystem::path TempFolder() const { return machine_.Path() / "temp"; }

    Object exporter;
    std::filesystem::path out;
};

} // namespace vyk::kvinfcat::test
