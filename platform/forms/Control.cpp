// The common part of every control: registration with the form, containers, geometry, focus,
// the person's key and mouse actions, handles and the dump.
#include "platform/forms/Control.h"

#include <ostream>
#include <unordered_map>

#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/ZOrder.h"
#include "platform/forms/errors.h"
#include "platform/forms/winproc.h"
#include "platform/win32/window.h"

namespace forms {
namespace {

// The controls a ZOrder call moved, with their stamps (see ZOrder.h).
std::unordered_map<const Control*, long long>& ZStamps() {
    // Keyed by address and built on first use. An entry must go when its control does, or a later
    // control at the same address would inherit its stamp.
    static std::unordered_map<const Control*, long long> stamps;
    return stamps;
}

} // namespace

Control::Control(Form& owner, std::string name, int index) : owner_(&owner), name_(std::move(name)), index_(index) {
    // Counted before the control joins the form's list, so the first control gets tab index 0 and
    // the third gets 2.
    tabIndex_ = static_cast<int>(owner_->Controls().size());
    owner_->AddControl(this);
}

Control::~Control() {
    ZStamps().erase(this);
    // The window's message handler holds a raw pointer to this control, so the handle must be
    // destroyed before the object is gone. The form is used last and must still be alive here.
    ReleaseHandle();
    owner_->RemoveControl(this);
}

void Control::SetContainer(Control* container) {
    // Walks up from the new container, and finding this control there would mean a loop. The error
    // comes before the assignment, so the old container stays. The upward walks below would never
    // end on a looped chain. Null skips the walk and detaches the control.
    for (Control* c = container; c; c = c->container_)
        if (c == this) RaiseVbError(35614, {}, TypeName());
    container_ = container;
}

// One disabled container disables everything inside it, however deep; the form must also be
// enabled and not held back by a modal one.
bool Control::EffectivelyEnabled() const {
    for (const Control* c = this; c; c = c->container_)
        if (!c->enabled_) return false;
    return owner_->Enabled() && !owner_->BlockedByModal();
}

bool Control::EffectivelyVisible() const {
    for (const Control* c = this; c; c = c->container_) {
        if (!c->visible_) return false;
        // A control on a tab other than the tabbed dialog's current one is out of sight.
        if (c->containerTab_ >= 0 && c->container_ && c->container_->IsTabOnTop(c->containerTab_) == false)
            return false;
    }
    return owner_->Visible();
}

// A negative width or height means "leave as it is". The sizes go through the setters so that an
// override, such as the combo box's SetHeight, still has its say.
void Control::Move(double left, double top, double width, double height) {
    left_ = left;
    top_ = top;
    if (width >= 0) SetWidth(width);
    if (height >= 0) SetHeight(height);
}

// Asking for the handle loads the form if need be, then creates the window once and reuses it. The
// result is null if the form is still not loaded afterwards.
HWND Control::hWnd() {
    if (!owner_->Loaded()) owner_->Load();
    if (!hwnd_ && owner_->Loaded()) {
        hwnd_ = vyk::windows::CreateHandle(TypeName(), "", owner_->hWndIfLoaded(), visible_);
        if (hwnd_) {
            vyk::windows::SetMessageHandler(
                hwnd_, [this](HWND, UINT msg, WPARAM w, LPARAM l) { return HandleMessage(msg, w, l); });
        }
    }
    return hwnd_;
}

void Control::ReleaseHandle() {
    if (hwnd_) {
        vyk::windows::DestroyHandle(hwnd_);
        // Clearing the pointer makes a second release do nothing and lets hWnd() create a fresh
        // window later.
        hwnd_ = nullptr;
    }
}

LRESULT Control::HandleMessage(UINT, WPARAM, LPARAM) { return 0; }

void Control::FocusByPerson() {
    // Tests the conditions under which SetFocus would raise error 5, so a click on a control that
    // can't take the focus passes quietly.
    if (CanTakeFocus() && EffectivelyEnabled() && EffectivelyVisible() && owner_->ActiveControl() != this) SetFocus();
}

void Control::SetFocus() {
    if (!CanTakeFocus() || !EffectivelyEnabled() || !EffectivelyVisible())
        RaiseVbError(5, "Invalid procedure call or argument", TypeName());
    Control* previous = owner_->ActiveControl();
    if (previous == this) return;
    // The form's active control is switched before either event, so the LostFocus and GotFocus
    // handlers both see the new one.
    owner_->SetActiveControl(this);
    if (previous) RaiseEvent(previous->OnLostFocus);
    RaiseEvent(OnGotFocus);
}

// 0 (vbBringToFront) lays the control over its siblings, any other position under them; the
// latest call wins.
void Control::ZOrder(int position) {
    // The counters are shared by all controls. Two calls to the front give 1 then 2, two to the
    // back give -1 then -2, so the latest call is outermost and controls never moved, at 0, lie
    // between.
    static long long front = 0, back = 0;
    ZStamps()[this] = position == 0 ? ++front : --back;
}

long long ZStampOf(const Control& control) {
    auto it = ZStamps().find(&control);
    return it == ZStamps().end() ? 0 : it->second;
}

void Control::Refresh() {}

void Control::Drag(int action) { dragging_ = action == vbBeginDrag; }

// Name, index, owner, tab index, window handle and event handlers are left alone, so the copy
// keeps its own identity and needs its own handlers.
void Control::CopyPropertiesFrom(const Control& o) {
    enabled_ = o.enabled_;
    visible_ = o.visible_;
    left_ = o.left_;
    top_ = o.top_;
    width_ = o.width_;
    height_ = o.height_;
    font_ = o.font_;
    tag_ = o.tag_;
    toolTip_ = o.toolTip_;
    tabStop_ = o.tabStop_;
    helpContext_ = o.helpContext_;
    rightToLeft_ = o.rightToLeft_;
    mousePointer_ = o.mousePointer_;
    dragMode_ = o.dragMode_;
    dragIcon_ = o.dragIcon_;
    container_ = o.container_;
    containerTab_ = o.containerTab_;
}

// The plain answer, so a container without tabs never hides its controls through their tab number.
bool Control::IsTabOnTop(int) const { return true; }

// True means that another control held the mouse capture and received the press and release
// instead, so the caller must drop the click. Without a capture, or with this control's own,
// nothing happens and the click goes on as usual.
bool Control::DivertedToCapture(int button, int shift) {
    HWND capture = GetCapture();
    if (!capture || capture == hwnd_) return false;
    Control* holder = nullptr;
    for (Form* f : MessageLoop::Get().Forms())
        for (Control* c : f->Controls())
            if (c->hwnd_ == capture) holder = c;
    if (!holder) {
        // A foreign or form-level capture: the click is not the control's either.
        ReleaseCapture();
        return false;
    }
    RaiseEvent(holder->OnMouseDown, button, shift, 0.0, 0.0);
    // Released between the two events: the holder still has the capture during MouseDown and has
    // lost it by MouseUp.
    ReleaseCapture();
    RaiseEvent(holder->OnMouseUp, button, shift, 0.0, 0.0);
    return true;
}

void Control::UserClick() {
    // The diversion test must stay last because it has side effects: a click on a disabled or
    // hidden control then leaves the capture untouched.
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    FocusByPerson();
    UserMouseDown(vbLeftButton, 0, 0, 0);
    RaiseEvent(OnClick);
    // This tests the state again, so no MouseUp follows if a handler has disabled or hidden the
    // control meanwhile.
    UserMouseUp(vbLeftButton, 0, 0, 0);
}

void Control::UserDblClick() {
    if (!EffectivelyEnabled() || !EffectivelyVisible() || DivertedToCapture()) return;
    RaiseEvent(OnDblClick);
}

void Control::UserKeyDown(int keyCode, int shift) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    // The form sees the key first and can stop it here. The control's own event comes next, and
    // the default action only if the code is not 0 by then.
    if (!owner_->PreviewKeyDown(keyCode, shift)) return;
    RaiseEvent(OnKeyDown, keyCode, shift);
    if (keyCode != 0) DefaultKeyDown(keyCode, shift);
}

void Control::UserKeyUp(int keyCode, int shift) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    if (!owner_->PreviewKeyUp(keyCode, shift)) return;
    RaiseEvent(OnKeyUp, keyCode, shift);
}

void Control::UserKeyPress(int keyAscii) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    if (!owner_->PreviewKeyPress(keyAscii)) return;
    RaiseEvent(OnKeyPress, keyAscii);
    if (keyAscii != 0) DefaultKeyPress(keyAscii);
}

void Control::UserKey(int keyCode, int shift) {
    UserKeyDown(keyCode, shift);
    // Keys that produce a character: letters and digits (upper case with Shift), Enter,
    // Escape, Backspace, Space.
    int ascii = 0;
    // Key codes for letters are the upper-case ones: 'A' is 65, so without Shift it becomes 97,
    // 'a'. Digits ignore Shift.
    if (keyCode >= 'A' && keyCode <= 'Z') ascii = (shift & vbShiftMask) ? keyCode : keyCode + 32;
    else if ((keyCode >= '0' && keyCode <= '9') || keyCode == vbKeyReturn || keyCode == vbKeyEscape ||
             keyCode == vbKeyBack || keyCode == vbKeySpace)
        ascii = keyCode;
    // With Ctrl or Alt held no KeyPress is sent, but KeyDown and KeyUp still are.
    if (ascii != 0 && !(shift & (vbCtrlMask | vbAltMask))) UserKeyPress(ascii);
    UserKeyUp(keyCode, shift);
}

void Control::UserMouseDown(int button, int shift, double x, double y) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    RaiseEvent(OnMouseDown, button, shift, x, y);
}

void Control::UserMouseMove(int button, int shift, double x, double y) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    RaiseEvent(OnMouseMove, button, shift, x, y);
}

void Control::UserMouseUp(int button, int shift, double x, double y) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    RaiseEvent(OnMouseUp, button, shift, x, y);
}

void Control::UserDragOver(Control& source, double x, double y, int state) {
    if (!source.Dragging()) return;
    RaiseEvent(OnDragOver, source, x, y, state);
}

void Control::UserDragDrop(Control& source, double x, double y) {
    if (!source.Dragging()) return;
    // Ended before the handler runs, so a drag that the handler itself begins on the source is not
    // cancelled afterwards.
    source.Drag(vbEndDrag);
    RaiseEvent(OnDragDrop, source, x, y);
}

void Control::DefaultKeyPress(int) {}

void Control::DefaultKeyDown(int keyCode, int shift) {
    // Enter presses the form's default button, Escape its cancel button (as dialogs do); Tab
    // moves the focus along the tab order.
    if (keyCode == vbKeyReturn || keyCode == vbKeyEscape) owner_->PressDefaultOrCancel(keyCode == vbKeyReturn);
    else if (keyCode == vbKeyTab && !(shift & (vbCtrlMask | vbAltMask))) owner_->MoveFocus(!(shift & vbShiftMask));
}

// Writes no line end, so that each control type can append its own fields to the same line. An
// index below 0 means the control is not in an array and is left out.
void Control::DumpCommon(std::ostream& out) const {
    out << TypeName() << ' ' << name_;
    if (index_ >= 0) out << '(' << index_ << ')';
    out << ": Enabled=" << (enabled_ ? "True" : "False") << " Visible=" << (visible_ ? "True" : "False")
        << " Left=" << left_ << " Top=" << top_ << " Width=" << width_ << " Height=" << height_;
    if (container_) out << " Container=" << container_->Name();
    if (containerTab_ >= 0) out << " Tab=" << containerTab_;
    if (!tag_.empty()) out << " Tag=\"" << tag_ << '"';
}

void Control::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << '\n';
}

} // namespace forms
