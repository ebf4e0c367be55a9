// The base every control of a form derives from: name, index in a control array, container,
// geometry in twips, enabled and visible state, font, tag, window handle and the events all
// controls share.
//
// Stands in for the common part of the Visual Basic controls. State lives in this process, in
// the control object; a control's window handle is taken from the Win32 layer's window table the
// first time hWnd is asked for and given back when the form unloads. Not thread-safe: controls
// belong to the user-interface thread. Deliberate difference: nothing is drawn; geometry is
// stored, not laid out.
//
// Event convention (see Form.h): events are std::function members named On + the Visual Basic
// event name (OnClick, OnChange, OnKeyDown); an empty member means no handler.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <variant>

#include "platform/forms/Constants.h"
#include "platform/win32/types.h"

namespace forms {

class Form;
class Control;

// A font as forms and controls keep it.
struct StdFont {
    std::string Name = "MS Sans Serif";
    double Size = 8.25;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int Charset = 0;
    int Weight = 400;
    bool operator==(const StdFont&) const = default;
};

// A picture: an identity that can be compared ("is this cell's picture the check image?").
// An empty id is no picture (Visual Basic's Nothing / LoadPicture()).
struct Picture {
    std::string Id;
    explicit operator bool() const { return !Id.empty(); }
    bool operator==(const Picture&) const = default;
};

// A collection argument that Visual Basic passes as a Variant: a key (text) or a 1-based index.
class KeyOrIndex {
public:
    KeyOrIndex() = default;
    KeyOrIndex(const char* key) : v_(std::string(key)) {}
    KeyOrIndex(std::string key) : v_(std::move(key)) {}
    KeyOrIndex(int index) : v_(index) {}
    bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsKey() const { return std::holds_alternative<std::string>(v_); }
    bool IsIndex() const { return std::holds_alternative<int>(v_); }
    const std::string& Key() const { return std::get<std::string>(v_); }
    int Index() const { return std::get<int>(v_); }

private:
    std::variant<std::monostate, std::string, int> v_;
};

class Control {
public:
    // Registers the control with its form, in declaration order (the order of Form::Controls).
    // index is the element's index in a control array, -1 for a lone control.
    Control(Form& owner, std::string name, int index = -1);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The Visual Basic type name ("TextBox", "TreeView"), as TypeOf and the dump show it.
    virtual const char* TypeName() const = 0;

    const std::string& Name() const { return name_; }
    int Index() const { return index_; }
    Form& Parent() const { return *owner_; }

    // The control that contains this one (a frame, picture box or tabbed dialog), or nullptr
    // when it sits on the form. Enabled and Visible of the container apply to what it holds.
    Control* Container() const { return container_; }
    void SetContainer(Control* container);
    // For a control inside a tabbed dialog: the tab it sits on (-1 when not on a tab).
    int ContainerTab() const { return containerTab_; }
    void SetContainerTab(int tab) { containerTab_ = tab; }

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value) { enabled_ = value; }
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value) { visible_ = value; }
    // Enabled and visible here and in every container up to the form (and the form not behind
    // a form shown modally).
    bool EffectivelyEnabled() const;
    bool EffectivelyVisible() const;

    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void SetLeft(double v) { left_ = v; }
    void SetTop(double v) { top_ = v; }
    virtual void SetWidth(double v) { width_ = v; }
    virtual void SetHeight(double v) { height_ = v; }
    void Move(double left, double top, double width = -1, double height = -1);

    StdFont& Font() { return font_; }
    const StdFont& Font() const { return font_; }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string v) { tag_ = std::move(v); }
    const std::string& ToolTipText() const { return toolTip_; }
    void SetToolTipText(std::string v) { toolTip_ = std::move(v); }
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int v) { tabIndex_ = v; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    int HelpContextID() const { return helpContext_; }
    void SetHelpContextID(int v) { helpContext_ = v; }
    bool RightToLeft() const { return rightToLeft_; }
    void SetRightToLeft(bool v) { rightToLeft_ = v; }
    int MousePointer() const { return mousePointer_; }
    void SetMousePointer(int v) { mousePointer_ = v; }
    int DragMode() const { return dragMode_; }
    void SetDragMode(int v) { dragMode_ = v; }

    // The control's window handle, a live handle in the Win32 layer's window table while the
    // form is loaded. Asking for it loads the form, as in Visual Basic.
    HWND hWnd();
    // Gives the focus to this control: the previous one gets LostFocus, this one GotFocus.
    // Raises error 5 when the control is disabled or invisible, or cannot take the focus.
    void SetFocus();
    // Whether the control can have the focus at all (labels, frames, menus, timers cannot).
    virtual bool CanTakeFocus() const { return false; }
    // A person's click or typing on a control that can take the focus gives it the focus first.
    void FocusByPerson();
    void ZOrder(int position = 0);
    void Refresh();
    // Drag(vbBeginDrag) starts a manual drag of this control, vbEndDrag and vbCancelDrag end it;
    // the person's drag-over and drop on a target (UserDragOver, UserDragDrop) raise the
    // target's DragOver and DragDrop with this control as the source.
    void Drag(int action = vbBeginDrag);
    bool Dragging() const { return dragging_; }
    const Picture& DragIcon() const { return dragIcon_; }
    void SetDragIcon(Picture p) { dragIcon_ = std::move(p); }

    // The control's own state, one property per line, for test failure messages.
    virtual void Dump(std::ostream& out) const;

    // Events every control has.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnGotFocus;
    std::function<void()> OnLostFocus;
    std::function<void(int& KeyCode, int Shift)> OnKeyDown;
    std::function<void(int& KeyCode, int Shift)> OnKeyUp;
    std::function<void(int& KeyAscii)> OnKeyPress;
    std::function<void(int Button, int Shift, double X, double Y)> OnMouseDown;
    std::function<void(int Button, int Shift, double X, double Y)> OnMouseMove;
    std::function<void(int Button, int Shift, double X, double Y)> OnMouseUp;
    std::function<void(Control& Source, double X, double Y)> OnDragDrop;
    std::function<void(Control& Source, double X, double Y, int State)> OnDragOver;

    // What a person does, for tests and the Host. Key events pass through the form first when
    // its KeyPreview is set; a handler that sets KeyCode or KeyAscii to 0 swallows the key.
    // A disabled or invisible control ignores the person.
    virtual void UserClick();
    virtual void UserDblClick();
    void UserKeyDown(int keyCode, int shift = 0);
    void UserKeyUp(int keyCode, int shift = 0);
    void UserKeyPress(int keyAscii);
    // KeyDown, KeyPress (for a character key) and KeyUp in that order.
    void UserKey(int keyCode, int shift = 0);
    void UserMouseDown(int button, int shift, double x, double y);
    void UserMouseMove(int button, int shift, double x, double y);
    void UserMouseUp(int button, int shift, double x, double y);
    // The person moves a dragged source over this control (DragOver with the state), or drops it
    // here (DragDrop); the drop ends the source's drag.
    void UserDragOver(Control& source, double x, double y, int state = vbOver);
    void UserDragDrop(Control& source, double x, double y);

    // While a control holds the mouse capture (SetCapture with its handle), a person's mouse
    // action on any other control goes to it instead: the holder gets MouseDown and MouseUp (the
    // capture is released just before MouseUp, as a button release does; its handler may take
    // it again) and the control the person aimed at gets nothing. Returns true when diverted.
    bool DivertedToCapture(int button = vbLeftButton, int shift = 0);
    // The handle if one was made, else nullptr; never makes one.
    HWND hWndIfCreated() const { return hwnd_; }

    // Used by ControlArray when it loads an element at run time: copies the design properties.
    virtual void CopyPropertiesFrom(const Control& other);
    // Called by the form when it unloads: handles go back, run-time state stays.
    virtual void ReleaseHandle();
    // A message sent to the control's handle (SendMessageA): the control messages the runtime
    // knows; 0 for any other.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // For a container with tabs: whether this tab is the one on top (true for other containers).
    virtual bool IsTabOnTop(int tab) const;

protected:
    // What the control does with a key the person typed, after the handlers let it through.
    virtual void DefaultKeyPress(int keyAscii);
    virtual void DefaultKeyDown(int keyCode, int shift);
    void DumpCommon(std::ostream& out) const;

private:
    Form* owner_;
    std::string name_;
    int index_;
    Control* container_ = nullptr;
    int containerTab_ = -1;
    bool enabled_ = true;
    bool visible_ = true;
    double left_ = 0, top_ = 0, width_ = 1215, height_ = 375;
    StdFont font_;
    std::string tag_;
    std::string toolTip_;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    int helpContext_ = 0;
    bool rightToLeft_ = false;
    int mousePointer_ = 0;
    int dragMode_ = 0;
    bool dragging_ = false;
    Picture dragIcon_;
    HWND hwnd_ = nullptr;
};

// Calls an event handler when one is set. The handler is copied first, so a handler that
// replaces itself (or unloads its form's control array element) finishes safely.
template <class F, class... A>
void RaiseEvent(const F& handler, A&&... args) {
    if (!handler) return;
    F copy = handler;
    copy(std::forward<A>(args)...);
}

} // namespace forms
