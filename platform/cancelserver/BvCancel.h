// The cancel server's automation class "BvCAN.BvCancel": the members its callers use and the
// `complete` event raised when the person presses Cancel.
//
// Stands in for the outside cancel server VykBvCan. Registered with LocalServer32 naming the
// program vykbvcan (which registers itself on "/regserver"); objects activate in the caller's
// process through this library, so the event reaches the caller's sinks synchronously on its
// thread, also while the caller waits in a call to the query product. State: each object owns
// one CancelWindow (cancel_window.h). One thread calls an object.
#pragma once

#include "platform/cancelserver/cancel_window.h"
#include "platform/com/dispatch.h"

namespace vyk::cancelserver {

inline constexpr const char* kCancelProgId = "BvCAN.BvCancel";
inline constexpr const char* kCancelClsid = "{3C8E2A51-7D14-4B6F-A2C9-5E0F81D3B742}";

class BvCancel final : public vyk::com::Dispatchable<BvCancel> {
public:
    BvCancel();
    static const vyk::com::MemberTable<BvCancel>& Members();
    CancelWindow& Window() { return window_; }

private:
    CancelWindow window_;
};

} // namespace vyk::cancelserver
