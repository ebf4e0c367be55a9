// A second copy of the program for the run tests: waits for the semaphore "RunTestStart", then
// runs the sample server's table PRODUCTS as delimited text into the given folder.
//
// Usage: run_report <program folder> <output folder>
#include <iostream>
#include <string>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/win32/sync.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleRun.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: run_report <program folder> <output folder>\n";
        return 2;
    }
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host, false);
    vykbv::Globals g;
    vykbv::testing::FakeTree tree;
    if (!vykbv::testing::SignOnSample(g, tree, argv[1])) {
        std::cerr << "the sample server cannot be signed on to\n";
        return 1;
    }
    vykbv::frmTabProp dialog(g);
    vykbv::testing::SetFileOutput(dialog, argv[2], vykbv::LoadResString(31));
    dialog.SQLQuery = "SELECT * FROM PRODUCTS";
    dialog.bSurpressAllErrorMessages = true;
    HANDLE start = OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, "RunTestStart");
    if (start == nullptr || WaitForSingleObject(start, 60000) != WAIT_OBJECT_0) {
        std::cerr << "no start signal\n";
        return 1;
    }
    CloseHandle(start);
    vyk::com::Object product = g.ServerList[1].oProduct;
    vykbv::RunQueryReport(g, dialog, product, true, false, dialog.CmbOutput.Text());
    return 0;
}
