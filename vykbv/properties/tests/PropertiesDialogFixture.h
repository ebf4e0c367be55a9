// Test support for the report properties dialog: the product stand-in and the cancel server
// registered in the test's machine folder, a loaded main window whose tree holds the nodes, and
// the dialog made for the node a test selects.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/properties/frmTabProp.h"

namespace vykbv::testing {

class PropertiesDialogTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        window = std::make_unique<FrmSelectQry>(g);
        window->Load();
        ASSERT_TRUE(window->Loaded());
    }
    void TearDown() override {
        dialog.reset();
        if (window) window->Unload();
    }
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> window;
    std::unique_ptr<frmTabProp> dialog;
};

} // namespace vykbv::testing
