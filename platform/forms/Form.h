// The form: the base class every window of the system derives from, with its life cycle (Load,
// Show modeless or modal, Hide, Unload with QueryUnload), its properties and its events.
//
// Stands in for the Visual Basic form. State lives in this process: the form object holds its
// properties, its controls are its members, and the loaded forms are listed by the message loop
// (Forms()). A loaded form has a window handle in the Win32 layer's window table (unique in the
// machine folder, so FindWindow/IsWindow work across processes); unloading gives it back. Not
// thread-safe: every form belongs to the user-interface thread. Deliberate differences: nothing
// is drawn; a modal Show runs a nested message loop whose person is the process's Host.
//
// How events are written (one convention for the whole runtime):
//  - The form's own events are virtual member functions named as in Visual Basic: override
//    Form_Load, Form_Activate, Form_Deactivate, Form_Resize, Form_QueryUnload, Form_Unload,
//    Form_KeyDown, Form_KeyUp, Form_KeyPress, Form_MouseDown, Form_MouseUp.
//  - A control's events are std::function members of the control named On + the event
//    (OnClick, OnChange, OnTimer, OnNodeClick). A derived form writes its handlers as member
//    functions named control, underscore, event, and wires them in its constructor:
//        ReportRun.OnClick = [this] { ReportRun_Click(); };
//        Timer1.OnTimer = [this] { Timer1_Timer(); };
//    A control array's handlers take the element's index first (see ControlArray.h).
//  - Properties are read by their Visual Basic name (Text(), Value()) and set with Set + name
//    (SetText, SetValue). Which property changes from code raise which events follows Visual
//    Basic: a change raises the event, setting the value it already has raises nothing.
//  - Methods named User... (UserClick, UserType, UserClose) do what a person does and raise the
//    events that person's action raises; tests and the Host use them. What a person cannot
//    reach (a disabled or hidden control, a form behind a modal form) ignores them.
//
// Unloading keeps the form object and its controls' properties and contents as they are (the
// object lives on, as in C++ it must); a caller that wants a form's design-time state afresh
// makes a new form object.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/forms/Constants.h"
#include "platform/forms/Control.h"

namespace forms {

class Menu;

class Form {
public:
    explicit Form(std::string name);
    // Unloads the form without raising its events (the object is going away).
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }

    // Life cycle. Load raises Form_Load once (a form may unload itself inside it; Load then
    // returns with the form unloaded). Show loads when needed, makes the form visible, raises
    // Activate; with vbModal it runs a nested message loop and returns once the form is hidden
    // or unloaded, after the Host has been told the form is shown modally. Showing a modal form
    // modelessly again, or a form modally while it is visible, raises error 400.
    void Load();
    void Show(int modal = vbModeless, Form* ownerForm = nullptr);
    void Hide();
    // Raises Form_QueryUnload(Cancel, vbFormCode) then Form_Unload(Cancel); either can cancel
    // (the form stays loaded). Returns true when the form is unloaded afterwards.
    bool Unload();
    bool Loaded() const { return loaded_; }
    bool IsModal() const { return modalDepth_ > 0; }
    Form* Owner() const { return ownerForm_; }
    // The form this one's window stands over while it is shown: the owner given to Show, else for
    // a modal show the form that was active; nullptr for a window of its own.
    Form* WindowOwner() const { return windowOwner_; }

    // What a person does: closes the window with its control menu (QueryUnload with
    // vbFormControlMenu; nothing when the form has no control box), resizes it (WM_GETMINMAXINFO limits from a subclassed window apply,
    // then Resize), types keys into the form or its active control.
    bool UserClose();
    void UserResize(double width, double height);
    void UserActivate();

    // Properties.
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v);
    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void SetLeft(double v) { left_ = v; }
    void SetTop(double v) { top_ = v; }
    // Changing Width or Height of a loaded form raises Resize.
    void SetWidth(double v);
    void SetHeight(double v);
    void Move(double left, double top = -1, double width = -1, double height = -1);
    // The inner size: the outer size less the border and caption (fixed amounts in twips).
    double ScaleWidth() const;
    double ScaleHeight() const;
    bool Visible() const { return visible_; }
    void SetVisible(bool v); // true shows modelessly, false hides
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    // Whether another form is shown modally over this one (the person cannot reach it then).
    bool BlockedByModal() const;
    // Setting the window state of a loaded form raises Resize when it changes.
    int WindowState() const { return windowState_; }
    void SetWindowState(int v);
    bool RightToLeft() const { return rightToLeft_; }
    void SetRightToLeft(bool v) { rightToLeft_ = v; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    int HelpContextID() const { return helpContext_; }
    void SetHelpContextID(int v) { helpContext_ = v; }
    int MousePointer() const { return mousePointer_; }
    void SetMousePointer(int v) { mousePointer_ = v; }
    // A form that is another program's window (a stand-in application's main window, whose
    // program activates in this process where on Windows it runs in its own): its handle is found
    // in this process only, and it keeps the message loop running only while it is shown, as a
    // program's hidden window never keeps the programs that used it. Set before the first Load.
    bool OtherProgramsWindow() const { return otherProgram_; }
    void SetOtherProgramsWindow(bool v) { otherProgram_ = v; }
    bool ShowInTaskbar() const { return showInTaskbar_; }
    void SetShowInTaskbar(bool v) { showInTaskbar_ = v; }
    // Where the window appears when it is first shown after each load (vbStartUp...); Left and
    // Top are set then, from the owner's or the screen's size.
    int StartUpPosition() const { return startUpPosition_; }
    void SetStartUpPosition(int v) { startUpPosition_ = v; }
    // Without its control box the window has no close button or system menu: a person cannot
    // close it from its frame, only by its own buttons.
    bool ControlBox() const { return controlBox_; }
    void SetControlBox(bool v) { controlBox_ = v; }
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }
    const Picture& Icon() const { return icon_; }
    void SetIcon(Picture v) { icon_ = std::move(v); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string v) { tag_ = std::move(v); }
    StdFont& Font() { return font_; }
    const StdFont& Font() const { return font_; }

    // The window handle; asking for it loads the form, as in Visual Basic.
    HWND hWnd();
    // The handle if the form is loaded, else nullptr; never loads.
    HWND hWndIfLoaded() const { return hwnd_; }

    // The control that has the focus, or nullptr.
    Control* ActiveControl() const { return activeControl_; }
    // Every control of the form in declaration order, run-time array elements after them.
    const std::vector<Control*>& Controls() const { return controls_; }
    // The control with this name (and index for an array element), or nullptr.
    Control* FindControl(const std::string& name, int index = -1) const;
    // The form's menus, in declaration order.
    const std::vector<Menu*>& Menus() const { return menus_; }

    void Refresh();
    // Gives the form the focus (activates it); raises error 5 when it is not visible.
    void SetFocus();
    // Shows a menu as a pop-up: its items can then be clicked (by the Host or a test) until
    // PopupMenu returns. The Host is told through Host::PopupMenuShown.
    void PopupMenu(Menu& menu, int flags = 0, double x = -1, double y = -1);
    // The menu shown by PopupMenu while it is up (its items can be chosen though the menu itself
    // is hidden, as a menu kept only for pop-ups is), else nullptr.
    Menu* ActivePopup() const { return popup_; }

    // A text dump of the form and every control's state, for failure messages and debugging.
    std::string Dump() const;

    // Used by controls and the runtime.
    void AddControl(Control* control);
    void RemoveControl(Control* control);
    void AddMenu(Menu* menu);
    void RemoveMenu(Menu* menu);
    void SetActiveControl(Control* control) { activeControl_ = control; }
    // The key events a person types go here first when KeyPreview is set. Returns false when
    // the form's handler swallowed the key (set it to 0).
    bool PreviewKeyDown(int& keyCode, int shift);
    bool PreviewKeyUp(int& keyCode, int shift);
    bool PreviewKeyPress(int& keyAscii);
    // The Tab key: the focus goes to the next (or previous) control in TabIndex order that can
    // take it, has TabStop set and is enabled and visible; it wraps around.
    void MoveFocus(bool forward);
    // Enter and Escape: presses the enabled, visible Default (or Cancel) command button.
    void PressDefaultOrCancel(bool isDefault);

protected:
    // The form's events: override in the derived form.
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(int& Cancel, int UnloadMode) { (void)Cancel, (void)UnloadMode; }
    virtual void Form_Unload(int& Cancel) { (void)Cancel; }
    virtual void Form_KeyDown(int& KeyCode, int Shift) { (void)KeyCode, (void)Shift; }
    virtual void Form_KeyUp(int& KeyCode, int Shift) { (void)KeyCode, (void)Shift; }
    virtual void Form_KeyPress(int& KeyAscii) { (void)KeyAscii; }
    virtual void Form_MouseDown(int Button, int Shift, double X, double Y) {
        (void)Button, (void)Shift, (void)X, (void)Y;
    }
    virtual void Form_MouseUp(int Button, int Shift, double X, double Y) {
        (void)Button, (void)Shift, (void)X, (void)Y;
    }

public:
    // A key the person presses on the form: it goes to the active control (through KeyPreview),
    // or to the form's own key events when no control has the focus.
    void UserKey(int keyCode, int shift = 0);
    // What a person does with the mouse on the form itself.
    void UserMouseDown(int button, int shift, double x, double y);
    void UserMouseUp(int button, int shift, double x, double y);

private:
    bool UnloadWith(int mode);
    void EnsureHandle();
    void FinishUnload();
    void RaiseResize();
    void PlaceAtStartUp(Form* over);

    std::string name_;
    std::string caption_;
    double left_ = 0, top_ = 0, width_ = 4800, height_ = 3600;
    bool loaded_ = false;
    bool loading_ = false;
    bool visible_ = false;
    bool enabled_ = true;
    int windowState_ = vbNormal;
    bool rightToLeft_ = false;
    bool keyPreview_ = false;
    int helpContext_ = 0;
    int mousePointer_ = 0;
    bool showInTaskbar_ = true;
    bool otherProgram_ = false;
    int borderStyle_ = 2;
    int startUpPosition_ = vbStartUpWindowsDefault;
    bool controlBox_ = true;
    bool placed_ = false;
    Form* windowOwner_ = nullptr;
    Picture icon_;
    std::string tag_;
    StdFont font_;
    HWND hwnd_ = nullptr;
    Control* activeControl_ = nullptr;
    std::vector<Control*> controls_;
    std::vector<Menu*> menus_;
    Form* ownerForm_ = nullptr;
    int modalDepth_ = 0;
    Menu* popup_ = nullptr;
};

} // namespace forms
