// Test fixture of kverror: a product resource module holding the message texts the errors use,
// made the default resource module, and the library's tables read from the source tree.
#pragma once

#include "kverror/ErrorTables.h"
#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace kverror_test {

// Holds the process-wide state that the error texts depend on for the length of one test. A test
// class derives from ProductStrings, whose SetUp registers a string module, makes it the default
// resource module and points the library at the table file in the source tree; TearDown reverses
// this. A fixture that overrides either method has to call the base one as well, or the state is
// missing or leaks into the next test. Utf8 makes wide results comparable with plain literals.
inline std::string Utf8(const CStringW& s) { return vyk::mfc::Utf16ToUtf8(s.str()); }

class ProductStrings : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        // Read before the switch below; read after it, this would be the test module itself and
        // TearDown could not restore the earlier default.
        m_previous = AfxGetResourceHandle();
        m_product = vyk::mfc::RegisterResourceModule("kverror-test-product", {
            {33035, u"<none>"}, {33036, u"(none)"}, {33056, u"*"},
            {40122, u"No description."}, {40123, u"Connection lost."}, {40124, u"Resource %1 unavailable."},
            {40125, u"Cache fault in %1 line %2."}, {40126, u"Cache damaged in %1 line %2."},
            {40127, u"Cache full in %1 line %2."}, {40128, u"CPI-C failed: %1"}, {40129, u"Missing message (%1, %2, %3)"},
            {40130, u"SQL error %1 (%2):"}, {40131, u"SQL error %1 (%2)."},
            {40132, u"Dictionary error %1."}, {40133, u" Offset %1."},
            {40134, u"Unexpected exception in %1 line %2."}, {40135, u"File error in %1 line %2."},
            {40136, u"Out of memory in %1 line %2."}, {40139, u" [SQLCODE %1, SQLSTATE %2]"},
            {40140, u"Network error %1."}, {40141, u"Cannot convert CCSID %1 to %2."},
            {40142, u"Unexpected condition in %1 line %2."},
            {51577, u"Release-2 text for %1."}, {51060, u"%1 is an undefined name."},
            {51006, u"No row found."}, {52087, u"%1 in %2 not found."},
        });
        AfxSetResourceHandle(m_product);
        ASSERT_TRUE(vyk::kverror::SetTablesPath(vyktest::SourceDir() / "kverror" / "data" / "kverror-tables.txt"));
    }
    void TearDown() override {
        // The old handle goes back first, so the default never names a module that is already
        // unregistered.
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterResourceModule(m_product);
        vyk::kverror::SetTablesPath({});
    }
    HINSTANCE m_product = nullptr;
    HINSTANCE m_previous = nullptr;
};

} // namespace kverror_test
