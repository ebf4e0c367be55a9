// The widget drawn for each kind of control, and how it is kept in step with its control.
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/forms/Control.h"

namespace qtui {

class QtRenderer;

// One control's widget. The base keeps what every control has: geometry in its container,
// enabled and visible state, font, tool tip and reading direction; a kind adds its own state in
// SyncState and turns the widget's signals into the control's User... methods.
class ControlView : public QObject {
public:
    ControlView(QtRenderer& renderer, forms::Control& control, QWidget* widget);
    ~ControlView() override;

    forms::Control& Control() const { return *control_; }
    QWidget* Widget() const { return widget_; }
    // The control is gone (its form unloaded, the object perhaps deleted) while the widget waits to
    // be deleted: what still reaches the widget, the release of the key that closed the form among
    // it, goes nowhere.
    void Forget() { control_ = nullptr; }
    // The widget the control's children are placed in (a frame's, a picture's, a tab's).
    virtual QWidget* ChildArea() const { return widget_; }
    void Sync(bool formRightToLeft);
    // Key and mouse events of the widget go to the model (installed on the widget and, where
    // the widget draws its content in a child, on that child too).
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The view whose widget is w or holds it, or nullptr.
    static ControlView* ViewAt(QWidget* w);
    // A point of the widget (its own pixels) in the model's twips of the control.
    virtual QPointF ModelPoint(QPoint local) const;

protected:
    virtual void SyncState() {}
    // A manual drag of the model's: the pointer moved to global (DragOver on the control under it,
    // Enter and Leave as it passes between controls), or the button was let go there (DragDrop).
    void DragMovedTo(QPoint global);
    void DragDroppedAt(QPoint global);
    // A key the person pressed: true when the model took it (the widget must not act on it too).
    virtual bool Key(QKeyEvent* event);
    virtual bool KeyRelease(QKeyEvent* event);
    void Act(const std::function<void()>& action);
    bool Syncing() const;
    QtRenderer& renderer_;

private:
    void RaiseOverGrid();
    forms::Control* control_;
    QWidget* widget_;
};

// The tabs of a tabbed dialog in rows of the model's tabs per row: the first row on top, a row's
// first tab at its leading edge (the right in a right-to-left window). In the tabbed-dialog style
// every tab takes an equal share of the row; in the property-page style a tab is as wide as its
// caption, the row squeezed to the control's width when the captions are wider.
class TabRows : public QWidget {
public:
    struct Tab {
        QString caption;
        bool enabled = true;
    };
    explicit TabRows(QWidget* parent);
    // Tabs in the order shown, the current one's place in it (or -1), and the model's layout.
    void Set(std::vector<Tab> tabs, int current, int perRow, bool propertyPage);
    int Count() const { return static_cast<int>(tabs_.size()); }
    int Rows() const;
    int RowHeight() const;
    // The place in the widget of the k-th tab shown; the place of the tab at a point, or -1.
    QRect TabRect(int k) const;
    int TabAt(QPoint p) const;
    // A press on an enabled tab, with its place in the order shown.
    std::function<void(int)> OnPress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int PerRow() const;
    // The room a tab takes beside its caption's text.
    int Padding() const;
    std::vector<Tab> tabs_;
    int current_ = -1;
    int perRow_ = 1;
    bool propertyPage_ = false;
};

// The view for a control, or nullptr for a control that draws nothing (timer, image list, common
// dialog, menu: menus are drawn by the form's window). parent is the container's child area.
std::unique_ptr<ControlView> MakeView(QtRenderer& renderer, forms::Control& control, QWidget* parent);

// Visual Basic key codes and shift bits for a Qt key event.
int KeyCodeOf(const QKeyEvent* event);
int ShiftOf(Qt::KeyboardModifiers modifiers);
int ButtonOf(Qt::MouseButton button);

} // namespace qtui
