// The fixture of the Word, Access and Sprelli stand-ins' tests: a fresh machine folder with the
// servers named by the test registered, applications started through ProgIDs and quit at the end,
// and a bounded run of Debian's python3 as the independent reader of the files they write.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/vberror.h"
#include "platform/forms/Host.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/tests/python_reader.h"
#include "platform/office/tests/automation_ref.h"
#include "platform/testing/machine_folder.h"

namespace vyk::office {

// The error a call raised, or a failure of the test when it raised none.
template <class F>
vyk::com::VbError RaisedBy(F&& f) {
    try {
        f();
    } catch (const vyk::com::VbError& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return vyk::com::VbError(0);
}

class StandInTest : public vyktest::MachineFolderTest {
protected:
    void Register(const char* library) {
        void* handle = dlopen(library, RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
    }
    void SetUp() override {
        testing::ResetTestFacilities();
        previousHost_ = forms::SetHost(&host_);
    }
    void TearDown() override {
        testing::ResetTestFacilities();
        forms::SetHost(previousHost_);
        for (auto& app : started_)
            if (!app.IsNothing()) vyk::com::ResumeNext([&] { app.Call("Quit"); });
    }
    Ref Start(const char* progId) {
        started_.push_back(vyk::com::CreateObject(progId));
        return started_.back();
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path p = machine_.Path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path File(const std::string& name) const { return machine_.Path() / name; }
    // Whether a dump of one fact a line holds the line whole.
    static bool Has(const std::string& dump, const std::string& line) {
        return ("\n" + dump).find("\n" + line + "\n") != std::string::npos;
    }
    // Runs an export object's run method; its error text, empty when it succeeded (and then only).
    static std::string RunExport(const Ref& x, const char* method) {
        const bool ok = CBool(x.Call(method));
        const std::string text = CStr(x.Get("ErrorMessage"));
        EXPECT_EQ(ok, text.empty()) << text;
        return ok ? std::string() : text;
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder other than the ones given: what a failed save left behind.
    std::vector<std::string> Leftovers(const std::filesystem::path& folder, const std::vector<std::string>& expected) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const std::string n = e.path().filename().string();
            if (std::find(expected.begin(), expected.end(), n) == expected.end()) out.push_back(n);
        }
        return out;
    }

    // Runs a Python script with Debian's python3, bounded in time; its standard output.
    ScriptRun Python(const std::string& script, const std::vector<std::string>& args) {
        return RunPython(machine_.Path(), script, args);
    }
    static bool HavePythonModule(const std::string& module) { return vyk::office::HavePythonModule(module); }

    std::vector<Ref> started_;
    forms::ScriptedHost host_;
    forms::Host* previousHost_ = nullptr;
};

} // namespace vyk::office
