// The form's life cycle (load, show, modal loop, hide, unload), activation, key preview,
// resizing through a subclassed window's size limits, and the dump.
#include "platform/forms/Form.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Host.h"
#include "platform/forms/Menu.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Renderer.h"
#include "platform/forms/Screen.h"
#include "platform/forms/Timer.h"
#include "platform/forms/WindowPlacement.h"
#include "platform/forms/errors.h"
#include "platform/forms/winproc.h"
#include "platform/win32/window.h"

namespace forms {

namespace {

const char* Bool(bool b) { return b ? "True" : "False"; }

// Round half to even, as the window procedures' twips-to-pixel conversions do.
LONG ToPixels(double twips, double perPixel) { return static_cast<LONG>(std::nearbyint(twips / perPixel)); }

// The normal placement of each form whose window left the normal state (WindowPlacement.h).
std::map<const Form*, Placement> g_normalPlacements;

} // namespace

// The caption copies name_ and not the parameter, which has been moved from by then; this works
// because name_ is declared before caption_ and so is initialised first.
Form::Form(std::string name) : name_(std::move(name)), caption_(name_) {}

Form::~Form() {
    // The derived part (and with it every control) is gone: only give the handle back.
    if (hwnd_) {
        ForgetWindowProcedure(hwnd_);
        vyk::windows::DestroyHandle(hwnd_);
        hwnd_ = nullptr;
    }
    if (loaded_) MessageLoop::Get().FormUnloaded(this);
    MessageLoop::Get().FormDestroyed(this);
    // The map is keyed by address, so an entry left behind could be taken for that of a later form
    // created at the same address.
    g_normalPlacements.erase(this);
}

// Does nothing when a handle exists. If creation fails hwnd_ stays null, which is why the other
// methods test it before using it.
void Form::EnsureHandle() {
    if (hwnd_) return;
    hwnd_ = vyk::windows::CreateHandle("VykForm", caption_, nullptr, false,
                                       otherProgram_ ? vyk::windows::Sharing::Process : vyk::windows::Sharing::AsProcess);
    if (hwnd_) {
        vyk::windows::SetMessageHandler(hwnd_, [](HWND h, UINT m, WPARAM w, LPARAM l) {
            return SendToFormProcedure(h, m, w, l);
        });
    }
}

// loaded_ is set before Form_Load runs, so a handler that calls Show or hWnd does not load again.
// loading_ covers the other case: a form that unloads itself in Form_Load has loaded_ false, yet
// cannot start a second Load until the first returns.
void Form::Load() {
    if (loaded_ || loading_) return;
    loaded_ = true;
    loading_ = true;
    EnsureHandle();
    MessageLoop::Get().FormLoaded(this);
    for (Control* c : controls_)
        if (auto* t = dynamic_cast<Timer*>(c)) t->Reschedule();
    // Clears loading_ even when Form_Load throws; otherwise the form could not be loaded again
    // after an unload.
    struct LoadingGuard {
        Form* f;
        ~LoadingGuard() { f->loading_ = false; }
    } guard{this};
    Form_Load();
}

void Form::Show(int modal, Form* ownerForm) {
    if (!loaded_) {
        Load();
        // The form unloaded itself in its Load.
        if (!loaded_) RaiseVbError(364);
    }
    if (modal == vbModal && visible_) RaiseVbError(400);
    if (modal != vbModal && modalDepth_ > 0) {
        // Showing a modal form modelessly again: it is already up, and one that hid itself while
        // its modal show had not yet returned is on the screen again.
        if (!visible_) {
            visible_ = true;
            if (hwnd_) vyk::windows::SetVisible(hwnd_, true);
        }
        return;
    }
    // An owner given once is kept until the form unloads, so a later Show without one still stands
    // over it.
    if (ownerForm) ownerForm_ = ownerForm;
    bool firstShow = !visible_;
    if (firstShow) {
        // The owner and the start-up position are settled before UserActivate below, which makes
        // this form the active one. An explicit owner wins; without one, only a modal show takes
        // the active form.
        Form* active = Screen.ActiveForm();
        windowOwner_ = ownerForm_ ? ownerForm_ : (modal == vbModal && active != this ? active : nullptr);
        if (!placed_) PlaceAtStartUp(windowOwner_);
    }
    visible_ = true;
    if (hwnd_) vyk::windows::SetVisible(hwnd_, true);
    if (firstShow) RaiseResize();
    // Form_Resize may have unloaded the form, and then there is nothing left to activate or to
    // wait for.
    if (!loaded_) return;
    UserActivate();
    if (modal != vbModal) return;

    ++modalDepth_;
    Form* previousActive = Screen.ActiveForm();
    MessageLoop::Get().PushModal(this);
    // Undoes the depth count and the modal stack entry on every way out, including an exception
    // from a handler or the error raised below when nobody answers.
    struct ModalGuard {
        Form* f;
        ~ModalGuard() {
            --f->modalDepth_;
            MessageLoop::Get().PopModal(f);
        }
    } guard{this};
    auto done = [this] { return !loaded_ || !visible_; };
    CurrentHost().ModalShown(*this);
    // The loop ends once the form is hidden or unloaded. The callback tests that first, so the
    // Host is not asked to act on a form that has already gone; a false result becomes error 5.
    bool ended = MessageLoop::Get().RunUntil(done, [this, done] {
        if (done()) return true;
        return CurrentHost().ModalIdle(*this);
    });
    if (!ended) RaiseVbError(5, "The modal form " + name_ + " waits for a person and nobody answers it");
    // The owner (or the form that was active before) becomes active again.
    Form* back = ownerForm_ ? ownerForm_ : previousActive;
    if (back && back != this && back->Loaded() && back->Visible()) back->UserActivate();
}

// Hiding a form that is not loaded loads it first, so Form_Load runs, and the second test covers a
// form that unloads itself there. Clearing visible_ is also what ends a modal Show waiting on this
// form.
void Form::Hide() {
    if (!loaded_) Load();
    if (!loaded_) return;
    visible_ = false;
    if (hwnd_) vyk::windows::SetVisible(hwnd_, false);
    if (Screen.ActiveForm() == this) {
        MessageLoop::Get().SetActiveForm(nullptr);
        Form_Deactivate();
    }
}

void Form::SetVisible(bool v) {
    if (v) Show();
    else Hide();
}

bool Form::Unload() { return UnloadWith(vbFormCode); }

bool Form::UserClose() {
    if (BlockedByModal() || !controlBox_) return false;
    return UnloadWith(vbFormControlMenu);
}

// Only the last form on the modal stack can be reached. With A and then B shown modally, B is free
// while A and every other form are blocked; an empty stack blocks none.
bool Form::BlockedByModal() const {
    const auto& modal = MessageLoop::Get().ModalForms();
    return !modal.empty() && modal.back() != this;
}

// Either event can stop the unload by setting cancel to a nonzero value, and nothing has been torn
// down by then. A form that is not loaded counts as unloaded: the result is true and no event is
// raised.
bool Form::UnloadWith(int mode) {
    if (!loaded_) return true;
    int cancel = 0;
    Form_QueryUnload(cancel, mode);
    if (cancel != 0) return false;
    cancel = 0;
    Form_Unload(cancel);
    if (cancel != 0) return false;
    FinishUnload();
    return true;
}

// Runs once per load: placed_ is set even when the position is left alone, and FinishUnload clears
// it.
void Form::PlaceAtStartUp(Form* over) {
    placed_ = true;
    if (startUpPosition_ == vbStartUpManual || startUpPosition_ == vbStartUpWindowsDefault) return;
    // The screen is the area to centre in unless a normal-state owner replaces it. For an owner at
    // left 1000 and 3000 wide, a form 4800 wide gets 1000 + (3000 - 4800) / 2 = 100; with the
    // owner at 500 the sum is -400 and becomes 0.
    double areaLeft = 0, areaTop = 0, areaWidth = Screen.Width(), areaHeight = Screen.Height();
    if (startUpPosition_ == vbStartUpOwner && over != nullptr && over->WindowState() == vbNormal) {
        areaLeft = over->Left();
        areaTop = over->Top();
        areaWidth = over->Width();
        areaHeight = over->Height();
    }
    // Never off the screen's top-left corner, where the window's caption could not be reached.
    left_ = std::max(0.0, std::floor(areaLeft + (areaWidth - width_) / 2));
    top_ = std::max(0.0, std::floor(areaTop + (areaHeight - height_) / 2));
}

// Raises no QueryUnload or Unload; UnloadWith has done that. The test at the top matters when a
// handler has already unloaded the form. loaded_ is cleared before the timers are rescheduled, as
// Load sets it before doing the same.
void Form::FinishUnload() {
    if (!loaded_) return;
    loaded_ = false;
    placed_ = false;
    windowOwner_ = nullptr;
    visible_ = false;
    if (Screen.ActiveForm() == this) MessageLoop::Get().SetActiveForm(nullptr);
    activeControl_ = nullptr;
    for (Control* c : controls_) {
        if (auto* t = dynamic_cast<Timer*>(c)) t->Reschedule();
        c->ReleaseHandle();
    }
    if (hwnd_) {
        ForgetWindowProcedure(hwnd_);
        vyk::windows::DestroyHandle(hwnd_);
        hwnd_ = nullptr;
    }
    MessageLoop::Get().FormUnloaded(this);
    ownerForm_ = nullptr;
}

// The active form is switched before any event is raised, so a handler that activates this form
// again returns at once. The old form's Deactivate comes before this form's Activate, and an old
// form that is no longer loaded gets none.
void Form::UserActivate() {
    if (!loaded_ || !visible_) return;
    auto& loop = MessageLoop::Get();
    Form* old = loop.ActiveForm();
    if (old == this) return;
    loop.SetActiveForm(this);
    // Activation takes the mouse capture away, as on Windows.
    ReleaseCapture();
    if (hwnd_) SetForegroundWindow(hwnd_);
    if (old && old->Loaded()) old->Form_Deactivate();
    Form_Activate();
}

// Unlike UserActivate, which quietly ignores a form that cannot be activated, this raises error 5,
// and it also refuses a disabled form.
void Form::SetFocus() {
    if (!loaded_ || !visible_ || !enabled_) RaiseVbError(5);
    UserActivate();
}

void Form::RaiseResize() {
    if (loaded_) Form_Resize();
}

void Form::SetCaption(std::string v) {
    caption_ = std::move(v);
    if (hwnd_) vyk::windows::SetTitle(hwnd_, caption_);
}

// A hidden form takes the new size without an event; the Resize raised when Show makes it visible
// covers the change.
void Form::SetWidth(double v) {
    if (v == width_) return;
    width_ = v;
    if (visible_) RaiseResize();
}

void Form::SetHeight(double v) {
    if (v == height_) return;
    height_ = v;
    if (visible_) RaiseResize();
}

// left is always taken, while a negative top, width or height means leave it as it is, so
// Move(100) changes only the left edge. A change of both width and height raises a single Resize,
// and a change of position alone raises none.
void Form::Move(double left, double top, double width, double height) {
    left_ = left;
    if (top >= 0) top_ = top;
    bool changed = false;
    if (width >= 0 && width != width_) width_ = width, changed = true;
    if (height >= 0 && height != height_) height_ = height, changed = true;
    if (changed && visible_) RaiseResize();
}

// The size goes through whole pixels, so it can differ from the one asked for. At 15 twips per
// pixel a width of 4810 is 320.67 pixels, rounds to 321 and is stored as 4815.
void Form::UserResize(double width, double height) {
    if (!loaded_ || BlockedByModal()) return;
    double tx = Screen.TwipsPerPixelX(), ty = Screen.TwipsPerPixelY();
    MINMAXINFO info{};
    // These are the default limits in pixels; a window procedure that handles WM_GETMINMAXINFO may
    // overwrite them before they are applied.
    info.ptMaxSize = {ToPixels(Screen.Width(), tx), ToPixels(Screen.Height(), ty)};
    info.ptMinTrackSize = {112, 27};
    info.ptMaxTrackSize = {ToPixels(Screen.Width(), tx) + 12, ToPixels(Screen.Height(), ty) + 12};
    SendToFormProcedure(hWnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // std::clamp needs its lower bound not to exceed its upper one. Should a procedure answer with
    // a minimum of 400 and a maximum of 300, the upper bound is raised to 400 and the minimum
    // wins.
    LONG w = std::clamp(ToPixels(width, tx), info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    LONG h = std::clamp(ToPixels(height, ty), info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    Move(left_, top_, w * tx, h * ty);
}

double Form::ScaleWidth() const { return borderStyle_ == 0 ? width_ : std::max(0.0, width_ - 120); }

// A form 3600 high with a border has 3195 inside, or 2910 with a menu bar. The bar is taken off
// once, however many top-level menus are visible, and not at all when they are all hidden.
double Form::ScaleHeight() const {
    if (borderStyle_ == 0) return height_;
    double h = height_ - 405;
    for (Menu* m : menus_)
        if (!m->ParentMenu() && m->Visible()) {
            h -= 285;
            break;
        }
    return std::max(0.0, h);
}

// The placement is saved only on leaving the normal state, so going from maximized to minimized
// keeps the original one. The size and position members are not touched here; UserWindowState puts
// them back.
void Form::SetWindowState(int v) {
    if (v == windowState_) return;
    if (windowState_ == vbNormal) g_normalPlacements[this] = {left_, top_, width_, height_};
    windowState_ = v;
    if (hwnd_) ShowWindow(hwnd_, v == vbMaximized ? SW_MAXIMIZE : v == vbMinimized ? SW_MINIMIZE : SW_RESTORE);
    if (visible_) RaiseResize();
}

// An entry stays in the map after the form returns to normal, so the state is tested as well: a
// normal form answers with its present bounds, not the old entry.
Placement NormalPlacement(const Form& form) {
    auto it = g_normalPlacements.find(&form);
    if (form.WindowState() == vbNormal || it == g_normalPlacements.end())
        return {form.Left(), form.Top(), form.Width(), form.Height()};
    return it->second;
}

void UserWindowState(Form& form, int state) {
    if (!form.Loaded() || state == form.WindowState()) return;
    // Copied before the state changes, because once the form is normal NormalPlacement would
    // return its current bounds instead of the saved ones.
    const Placement normal = NormalPlacement(form);
    form.SetWindowState(state);
    if (state == vbNormal) form.Move(normal.left, normal.top, normal.width, normal.height);
}

// Can still return null, when the form unloads itself in Form_Load or no handle could be created.
HWND Form::hWnd() {
    if (!loaded_) Load();
    return hwnd_;
}

Control* Form::FindControl(const std::string& name, int index) const {
    for (Control* c : controls_)
        if (c->Name() == name && c->Index() == index) return c;
    return nullptr;
}

void Form::Refresh() {
    if (Renderer* renderer = CurrentRenderer(); renderer != nullptr && loaded_ && visible_) renderer->Paint(*this);
}

void Form::PopupMenu(Menu& menu, int, double, double) {
    if (!loaded_ || !visible_) RaiseVbError(5);
    Menu* previous = popup_;
    popup_ = &menu;
    // Puts back the previous pop-up rather than null, so a pop-up opened while another is up
    // leaves the outer one active, also when the Host's call throws.
    struct Restore {
        Menu** slot;
        Menu* value;
        ~Restore() { *slot = value; }
    } restore{&popup_, previous};
    CurrentHost().PopupMenuShown(*this, menu);
}

void Form::AddControl(Control* control) { controls_.push_back(control); }

void Form::RemoveControl(Control* control) {
    if (Renderer* r = CurrentRenderer()) r->ControlRemoved(*control);
    std::erase(controls_, control);
    if (activeControl_ == control) activeControl_ = nullptr;
}

void Form::AddMenu(Menu* menu) { menus_.push_back(menu); }
void Form::RemoveMenu(Menu* menu) { std::erase(menus_, menu); }

// The code is passed by reference, so the form's handler can swap the key for another or set it to
// 0 to swallow it. Without KeyPreview the handler is not called and the key passes unchanged.
bool Form::PreviewKeyDown(int& keyCode, int shift) {
    if (keyPreview_) Form_KeyDown(keyCode, shift);
    return keyCode != 0;
}

bool Form::PreviewKeyUp(int& keyCode, int shift) {
    if (keyPreview_) Form_KeyUp(keyCode, shift);
    return keyCode != 0;
}

bool Form::PreviewKeyPress(int& keyAscii) {
    if (keyPreview_) Form_KeyPress(keyAscii);
    return keyAscii != 0;
}

void Form::MoveFocus(bool forward) {
    std::vector<Control*> order;
    for (Control* c : controls_)
        if (c->CanTakeFocus() && c->TabStop() && c->EffectivelyEnabled() && c->EffectivelyVisible()) order.push_back(c);
    if (order.empty()) return;
    // A stable sort keeps controls with equal TabIndex in the order they were added.
    std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    auto it = std::find(order.begin(), order.end(), activeControl_);
    Control* next;
    // When the focus is nowhere, or on a control that is not in the list, forward starts at the
    // first control and backward at the last. In the order A, B, C, forward from C gives A and
    // backward from A gives C.
    if (it == order.end()) next = forward ? order.front() : order.back();
    else if (forward) next = (it + 1 == order.end()) ? order.front() : *(it + 1);
    else next = (it == order.begin()) ? order.back() : *(it - 1);
    next->SetFocus();
}

// The first button in control order that qualifies is pressed and the search stops; if none does,
// the key has no further effect.
void Form::PressDefaultOrCancel(bool isDefault) {
    for (Control* c : controls_) {
        auto* b = dynamic_cast<CommandButton*>(c);
        if (!b || !b->EffectivelyEnabled() || !b->EffectivelyVisible()) continue;
        if (isDefault ? b->Default() : b->Cancel()) {
            b->SetValue(true);
            return;
        }
    }
}

void Form::UserKey(int keyCode, int shift) {
    if (!loaded_ || !visible_ || !enabled_ || BlockedByModal()) return;
    if (activeControl_) {
        activeControl_->UserKey(keyCode, shift);
        return;
    }
    // Form_KeyDown works on a copy. Setting it to 0 stops Enter or Escape from pressing a button,
    // and changing it to one of those keys presses one. Form_KeyUp then gets the key originally
    // typed.
    int code = keyCode;
    Form_KeyDown(code, shift);
    if (code != 0 && (code == vbKeyReturn || code == vbKeyEscape)) PressDefaultOrCancel(code == vbKeyReturn);
    code = keyCode;
    Form_KeyUp(code, shift);
}

void Form::UserMouseDown(int button, int shift, double x, double y) {
    if (loaded_ && visible_ && enabled_ && !BlockedByModal()) Form_MouseDown(button, shift, x, y);
}

void Form::UserMouseUp(int button, int shift, double x, double y) {
    if (loaded_ && visible_ && enabled_ && !BlockedByModal()) Form_MouseUp(button, shift, x, y);
}

// Modal comes from modalDepth_, so a form that has hidden itself while its modal Show has not yet
// returned reads Visible=False with Modal=True.
std::string Form::Dump() const {
    std::ostringstream out;
    out << "Form " << name_ << ": Caption=\"" << caption_ << "\" Loaded=" << Bool(loaded_) << " Visible=" << Bool(visible_)
        << " Enabled=" << Bool(enabled_) << " Modal=" << Bool(modalDepth_ > 0) << " Left=" << left_ << " Top=" << top_
        << " Width=" << width_ << " Height=" << height_ << " WindowState=" << windowState_
        << " RightToLeft=" << Bool(rightToLeft_) << " KeyPreview=" << Bool(keyPreview_)
        << " Font=\"" << font_.Name << "\" " << font_.Size;
    if (activeControl_) out << " ActiveControl=" << activeControl_->Name();
    out << '\n';
    for (Control* c : controls_) {
        out << "  ";
        c->Dump(out);
    }
    return out.str();
}

} // namespace forms
