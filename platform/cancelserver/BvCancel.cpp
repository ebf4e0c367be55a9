// The members and event of "BvCAN.BvCancel" and the library's registration (see BvCancel.h).
#include "platform/cancelserver/BvCancel.h"

#include "platform/com/activation.h"
#include "platform/win32/window.h"

namespace vyk::cancelserver {
namespace {

using vyk::com::CallArgs;
using vyk::com::Method;
using vyk::com::Variant;

// Publishes a CancelWindow to callers that know its members only by name. The member table maps
// each name to a lambda that reads positional arguments through Lng, Bool and Str and hands them
// to the object's window_; a missing argument reads as 0, false or an empty string, so trailing
// ones can be left out. In the other direction, the constructor hooks the window's press and
// passes it on as an event. The class entry at the end ties the ProgID and class id to this class.
long Lng(CallArgs& a, size_t i) { return a.IsMissing(i) ? 0 : ::CLng(a[i]); }
bool Bool(CallArgs& a, size_t i) { return !a.IsMissing(i) && ::CBool(a[i]); }
std::string Str(CallArgs& a, size_t i) { return a.IsMissing(i) ? std::string() : ::CStr(a[i]); }
// The empty result of members that return nothing; a lambda writes `call, Done()` so that a void
// call and a Variant result fit into one return expression.
Variant Done() { return Variant(); }

// Reads four arguments in a row as width, height, left, top. With first = 7 these are arguments 7
// to 10; if all four are missing, the placement is all zero, which the window takes as "stay where
// it stands".
Placement PlacementAt(CallArgs& a, size_t first) {
    return Placement{Lng(a, first), Lng(a, first + 1), Lng(a, first + 2), Lng(a, first + 3)};
}

} // namespace

BvCancel::BvCancel() {
    // The press raises `complete` on every connected sink; the object stays alive during it.
    window_.OnPress([this] {
        // A sink may release the last outside reference while the event runs. Without this one,
        // window_ and the handler now executing would be destroyed before Fire returns.
        vyk::com::ComPtr<BvCancel> keep = Self();
        Events().Fire("complete", static_cast<std::int32_t>(0));
    });
}

const vyk::com::MemberTable<BvCancel>& BvCancel::Members() {
    // Built once, on the first call, and shared by all objects; that is why the lambdas capture
    // nothing and receive the object as a parameter.
    static const vyk::com::MemberTable<BvCancel> table{
        Method<BvCancel>("SetTitle", [](BvCancel& c, CallArgs& a) { return c.window_.SetTitle(Str(a, 0)), Done(); }),
        Method<BvCancel>("SetButtonCaption",
                         [](BvCancel& c, CallArgs& a) { return c.window_.SetButtonCaption(Str(a, 0)), Done(); }),
        vyk::com::Property<BvCancel>(
            "ProgressValue", [](BvCancel& c, CallArgs&) { return Variant(static_cast<std::int32_t>(c.window_.Progress())); },
            [](BvCancel& c, CallArgs& a) { return c.window_.SetProgress(Lng(a, 0)), Done(); }),
        Method<BvCancel>("SetProgressMax", [](BvCancel& c, CallArgs& a) { return c.window_.SetProgressMax(Lng(a, 0)), Done(); }),
        Method<BvCancel>("SetSystemFlag", [](BvCancel& c, CallArgs& a) { return c.window_.SetSystemFlag(Bool(a, 0)), Done(); }),
        Method<BvCancel>("SetUnattendedMode",
                         [](BvCancel& c, CallArgs& a) { return c.window_.SetUnattended(Bool(a, 0)), Done(); }),
        Method<BvCancel>("SetExpandMode", [](BvCancel& c, CallArgs& a) { return c.window_.SetExpandMode(Bool(a, 0)), Done(); }),
        Method<BvCancel>("SetOwnerWindow", [](BvCancel& c, CallArgs& a) {
            // Automation passes the handle number as a signed Long. The cast brings a negative one
            // back to its unsigned 32-bit form, so -1 becomes 0xFFFFFFFF.
            return c.window_.SetOwner(vyk::windows::NumberToHandle(static_cast<std::uint32_t>(Lng(a, 0)))), Done();
        }),
        // IsShowing: the shown state as the result, and into the argument when one is passed.
        Method<BvCancel>("IsShowing", [](BvCancel& c, CallArgs& a) {
            const bool showing = c.window_.Showing();
            if (!a.IsMissing(0)) a.Ref(0) = Variant(showing);
            return Variant(showing);
        }),
        vyk::com::PropertyGet<BvCancel>("WindowHandle", [](BvCancel& c, CallArgs&) {
            return Variant(static_cast<std::int32_t>(vyk::windows::HandleToNumber(c.window_.Handle())));
        }),
        // ShowProgress(show, width, height, left, top)
        Method<BvCancel>("ShowProgress",
                         [](BvCancel& c, CallArgs& a) { return c.window_.ShowProgress(Bool(a, 0), PlacementAt(a, 1)), Done(); }),
        // ShowCancel(show, text, n, flag, flag, n, flag, width, height, left, top, flag)
        Method<BvCancel>("ShowCancel", [](BvCancel& c, CallArgs& a) {
            // Takes the show flag, the text and the placement from 7 on; the arguments between
            // them only hold their positions.
            return c.window_.ShowCancel(Bool(a, 0), Str(a, 1), PlacementAt(a, 7)), Done();
        }),
        Method<BvCancel>("Finish", [](BvCancel& c, CallArgs&) { return c.window_.Finish(), Done(); }),
        Method<BvCancel>("Initialise", [](BvCancel& c, CallArgs&) { return c.window_.Handle(), Done(); }),
    };
    return table;
}

static const vyk::com::ClassEntry kCancelClasses[] = {
    vyk::com::Class<BvCancel>(kCancelClsid, kCancelProgId, "BvCancel", "../bin/vykbvcan"),
};

} // namespace vyk::cancelserver

VYK_COM_SERVER(vyk::cancelserver::kCancelClasses)
