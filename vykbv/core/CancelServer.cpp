// The cancel server object's life: creation with its event, Finish and release, renewal.
#include "vykbv/core/CancelServer.h"

#include "platform/com/conversions.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/VykAdapter.h"

namespace vykbv {

bool CancelServer::Create(Globals& g, HWND owner, CompleteHandler onComplete) {
    Release();
    object_ = CreateCancelServer(g, owner);
    if (object_.IsNothing()) return false;
    onComplete_ = std::move(onComplete);
    try {
        events_ = vyk::com::Connect(object_, {{"complete", [this](vyk::com::CallArgs& args) {
                                                   std::int32_t number = 0;
                                                   try {
                                                       if (args.Count() > 0) number = ::CLng(args[0]);
                                                   } catch (const vyk::com::VbError&) {
                                                   }
                                                   if (onComplete_) onComplete_(number);
                                               }}});
    } catch (const vyk::com::VbError&) {
        object_ = vyk::com::Object();
        return false;
    }
    return true;
}

void CancelServer::Release() {
    if (object_.IsNothing()) return;
    try {
        object_.Call("Finish");
    } catch (const vyk::com::VbError&) {
    }
    events_.Disconnect();
    object_ = vyk::com::Object();
}

bool CancelServer::Renew(Globals& g, HWND mainWindow) {
    CompleteHandler handler = onComplete_;
    Release();
    return Create(g, mainWindow, std::move(handler));
}

void MainCancelServerComplete(Globals& g, std::int32_t) {
    // The export runner works in this thread and lets messages through, so the press arrives in
    // the middle of its VykExe: a spreadsheet export is asked to stop at its next poll.
    if ((g.bExcelExportRunning || g.bSprelliExportRunning) && !g.oExportRunner.IsNothing()) {
        const vyk::com::Object runner = g.oExportRunner;
        try {
            runner.Call("CancelObject");
        } catch (const vyk::com::VbError&) {
        }
        HourglassOn(g);
    }
    // The hand-over resets the product objects itself; cancelling them under it would fail the
    // next member of a stack, not this export.
    if (g.bExportRunning) return;
    CancelAllRequests(g);
}

} // namespace vykbv
