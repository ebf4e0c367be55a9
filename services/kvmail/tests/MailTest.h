// The fixture of the mail component's tests: a fresh machine folder with the component
// registered, and a new message made by its ProgID as a caller makes it.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

extern "C" HRESULT DllRegisterServer();

namespace vyktest {

inline std::vector<std::string> Texts(const vyk::com::Variant& array) {
    std::vector<std::string> out;
    vyk::com::ForEachIn(array, [&](const vyk::com::Variant& v) {
        out.push_back(::CStr(v));
        return true;
    });
    return out;
}

class MailTest : public MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_EQ(DllRegisterServer(), S_OK);
        message = vyk::com::CreateObject("Navrel.InternetMailMessage.1");
    }
    vyk::com::Object message;
};

} // namespace vyktest
