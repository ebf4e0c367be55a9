// The renderer: one window per loaded form, with its menu bar and its controls' views, kept in
// step with the model; windows of unloaded forms and views of removed controls are hidden at once
// and deleted only when no action of the person is running (one of their own signals may be).
#include "platform/qtui/QtRenderer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Screen.h"
#include "platform/forms/WindowMenu.h"
#include "platform/forms/WindowPlacement.h"
#include "platform/forms/ZOrder.h"
#include "platform/forms/winproc.h"
#include "platform/qtui/bidi.h"
#include "platform/qtui/pictures.h"
#include "platform/qtui/views.h"

namespace qtui {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::unique_ptr<QTranslator> TranslatorFor(const char* language) {
    if (language == nullptr || *language == '\0') return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QString::fromUtf8(language)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

void PrepareApplicationEnvironment() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

namespace {

// Actions of the person running now (nested when a modal form is up inside one).
int g_acting = 0;
// Windows and views whose model objects are gone, waiting to be deleted.
std::vector<std::unique_ptr<QObject>> g_graveyard;
std::vector<std::unique_ptr<QWidget>> g_deadWindows;

void Bury() {
    if (g_acting > 0) return;
    g_graveyard.clear();
    g_deadWindows.clear();
}

// A menu shortcut in the key notation of SendKeys ("^X", "+{F1}", "{DEL}") as a key sequence.
QKeySequence ShortcutOf(const std::string& keys) {
    QString text;
    std::size_t i = 0;
    for (; i < keys.size(); ++i) {
        if (keys[i] == '^') text += QStringLiteral("Ctrl+");
        else if (keys[i] == '+') text += QStringLiteral("Shift+");
        else if (keys[i] == '%') text += QStringLiteral("Alt+");
        else break;
    }
    std::string key = keys.substr(i);
    if (key.size() > 2 && key.front() == '{' && key.back() == '}') key = key.substr(1, key.size() - 2);
    if (key == "DEL" || key == "DELETE") key = "Del";
    else if (key == "INS" || key == "INSERT") key = "Ins";
    if (key.empty()) return {};
    return QKeySequence(text + Q(key));
}

// The text a menu caption shows: "-" is a separator, "&" marks the access key in both.
bool IsSeparator(const forms::Menu& m) { return m.Caption() == "-"; }

} // namespace

// One form's window: the menu bar over the client area that holds the controls.
class FormWindow : public QWidget {
public:
    FormWindow(QtRenderer& renderer, forms::Form& form) : renderer_(renderer), form_(&form) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setObjectName(Q(form.Name()));
        menuBar_ = new QMenuBar(this);
        client_ = new QWidget(this);
        client_->setObjectName(QStringLiteral("client"));
    }

    forms::Form* Form() const { return form_; }

    // The model object is gone: nothing here may reach it any more.
    void Detach() {
        form_ = nullptr;
        for (auto& [c, v] : views_) {
            if (v) v->Forget();
            g_graveyard.push_back(std::move(v));
        }
        views_.clear();
        zStamps_.clear();
        hide();
    }

    void ControlRemoved(forms::Control& control) {
        zStamps_.erase(&control);
        auto it = views_.find(&control);
        if (it == views_.end()) return;
        if (!it->second) {
            views_.erase(it);
            return;
        }
        it->second->Forget();
        it->second->Widget()->hide();
        it->second->Widget()->setParent(nullptr);
        g_deadWindows.emplace_back(it->second->Widget());
        g_graveyard.push_back(std::move(it->second));
        views_.erase(it);
    }

    QWidget* WidgetOf(const forms::Control& control) const {
        auto it = views_.find(&control);
        return it == views_.end() || !it->second ? nullptr : it->second->Widget();
    }

    void Sync() {
        forms::Form& f = *form_;
        // A window whose drawing is locked shows what it showed (the main window's right-button
        // menu stands in its menu bar for that moment); it catches up once the lock is released.
        if (isVisible() && forms::LockedWindow() != nullptr && forms::LockedWindow() == f.hWnd()) return;
        if (windowTitle() != Q(f.Caption())) setWindowTitle(Q(f.Caption()));
        if (f.Icon().Id != iconId_) {
            iconId_ = f.Icon().Id;
            setWindowIcon(iconId_.empty() ? QIcon() : PictureIcon(iconId_));
        }
        const Qt::LayoutDirection direction = f.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        if (layoutDirection() != direction) setLayoutDirection(direction);
        SyncMenus();
        const int menuHeight = menuBar_->isVisible() || HasMenuBar() ? menuBar_->sizeHint().height() : 0;
        const int w = std::max(1, QtRenderer::PxX(f.ScaleWidth()));
        const int h = std::max(1, QtRenderer::PxY(f.ScaleHeight()));
        menuBar_->setGeometry(0, 0, w, menuHeight);
        client_->setGeometry(0, menuHeight, w, h);
        for (forms::Control* c : f.Controls()) SyncControl(*c, f.RightToLeft());
        SyncZOrder(f);
        client_->setEnabled(f.Enabled());
        ShowCursorOf(f);
        const bool visible = f.Visible();
        if (visible && !isVisible()) StandOver(f);
        if (!isVisible() || !resizedByPerson_) {
            const QSize size(w, h + menuHeight);
            if (FixedBorder(f)) {
                if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
            } else if (this->size() != size && f.WindowState() == vbNormal) {
                resize(size);
            }
            // A window the window system places itself is not moved, unless the program moved it.
            const QPoint at(QtRenderer::PxX(f.Left()), QtRenderer::PxY(f.Top()));
            const bool placedByProgram = f.StartUpPosition() != vbStartUpWindowsDefault || !at.isNull();
            if (!isVisible() && pos() != at && placedByProgram) move(at);
        }
        resizedByPerson_ = false;
        if (visible && !isVisible()) {
            setWindowModality(f.IsModal() ? Qt::ApplicationModal : Qt::NonModal);
            if (f.WindowState() == vbMaximized) {
                showMaximized();
                FillScreenWithoutWindowManager();
            }
            else if (f.WindowState() == vbMinimized) showMinimized();
            else show();
        } else if (!visible && isVisible()) {
            hide();
        }
    }

    void SyncFocus() {
        forms::Control* active = form_->ActiveControl();
        if (active == lastFocus_) return;
        lastFocus_ = active;
        if (QWidget* w = active ? WidgetOf(*active) : nullptr) w->setFocus(Qt::OtherFocusReason);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (form_ == nullptr || renderer_.Syncing()) return;
        forms::Form* f = form_;
        renderer_.Act([f] { f->UserClose(); });
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (form_ == nullptr || renderer_.Syncing() || !e->spontaneous()) return;
        forms::Form* f = form_;
        const int menuHeight = HasMenuBar() ? menuBar_->sizeHint().height() : 0;
        const double width = f->Width() - f->ScaleWidth() + QtRenderer::TwipsX(e->size().width());
        const double height = f->Height() - f->ScaleHeight() + QtRenderer::TwipsY(e->size().height() - menuHeight);
        if (std::abs(width - f->Width()) < 1 && std::abs(height - f->Height()) < 1) return;
        resizedByPerson_ = true;
        renderer_.Act([f, width, height] { f->UserResize(width, height); });
    }

    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (form_ == nullptr || renderer_.Syncing() || !e->spontaneous()) return;
        form_->SetLeft(QtRenderer::TwipsX(e->pos().x()));
        form_->SetTop(QtRenderer::TwipsY(e->pos().y()));
    }

    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (form_ == nullptr || renderer_.Syncing()) return;
        if (e->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates now = windowState();
            const int state = (now & Qt::WindowMinimized) ? vbMinimized
                              : (now & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? vbMaximized
                                                                                      : vbNormal;
            if (state != form_->WindowState()) {
                forms::Form* f = form_;
                renderer_.Act([f, state] { forms::UserWindowState(*f, state); });
            }
            return;
        }
        if (e->type() == QEvent::ActivationChange && isActiveWindow() &&
            forms::MessageLoop::Get().ActiveForm() != form_) {
            forms::Form* f = form_;
            renderer_.Act([f] { f->UserActivate(); });
        }
    }

private:
    // The pointer over the window: what the window's procedure or the form's mouse pointer says.
    void ShowCursorOf(forms::Form& f) {
        const int cursor = forms::CursorShown(f);
        if (cursor == shownCursor_) return;
        shownCursor_ = cursor;
        Qt::CursorShape shape = Qt::ArrowCursor;
        switch (cursor) {
        case 32513: shape = Qt::IBeamCursor; break;
        case 32514: shape = Qt::WaitCursor; break;
        case 32515: shape = Qt::CrossCursor; break;
        case 32646: shape = Qt::SizeAllCursor; break;
        case 32648: shape = Qt::ForbiddenCursor; break;
        case 32651: shape = Qt::WhatsThisCursor; break;
        default: break;
        }
        setCursor(QCursor(shape));
    }

    // A border a person cannot drag: fixed single, fixed dialog, fixed tool window.
    static bool FixedBorder(const forms::Form& f) {
        return f.BorderStyle() == 1 || f.BorderStyle() == 3 || f.BorderStyle() == 4;
    }

    // Before the window is mapped: a dialog's kind and buttons, and the window it stands over
    // (the window system keeps it above that one, and a modal one blocks it).
    void StandOver(forms::Form& f) {
        forms::Form* owner = f.WindowOwner();
        QWidget* ownerWindow = owner != nullptr ? renderer_.WindowOf(*owner) : nullptr;
        const bool dialog = f.IsModal() || ownerWindow != nullptr || f.BorderStyle() == 3 || f.BorderStyle() == 4;
        Qt::WindowFlags flags = dialog ? Qt::Dialog : Qt::Window;
        // A command the program took off its window menu is not asked of the window manager,
        // which then leaves it out of its own window menu and title bar.
        const forms::WindowMenuCommands menu = forms::WindowMenuOf(f);
        if (dialog || FixedBorder(f) || !f.ControlBox() || !menu.minimize || !menu.maximize || !menu.close) {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (f.ControlBox()) {
                flags |= Qt::WindowSystemMenuHint;
                if (menu.close) flags |= Qt::WindowCloseButtonHint;
                if (!dialog && !FixedBorder(f) && menu.minimize) flags |= Qt::WindowMinimizeButtonHint;
                if (!dialog && !FixedBorder(f) && menu.maximize) flags |= Qt::WindowMaximizeButtonHint;
            }
        }
        if (windowFlags() != flags) setWindowFlags(flags);
        winId();
        if (QWindow* handle = windowHandle()) {
            QWindow* over = nullptr;
            if (ownerWindow != nullptr && ownerWindow != this) {
                ownerWindow->winId();
                over = ownerWindow->windowHandle();
            }
            if (handle->transientParent() != over) handle->setTransientParent(over);
        }
    }

    // A maximised window with no window manager to maximise it: it takes the screen itself, and
    // the form hears of its new size as from a person's resize.
    void FillScreenWithoutWindowManager() {
        QTimer::singleShot(300, this, [this] {
            if (form_ == nullptr || form_->WindowState() != vbMaximized || screen() == nullptr) return;
            const QRect area = screen()->availableGeometry();
            if (width() >= area.width() * 9 / 10) return;
            setGeometry(area);
            forms::Form* f = form_;
            const int menuHeight = HasMenuBar() ? menuBar_->sizeHint().height() : 0;
            const double width = f->Width() - f->ScaleWidth() + QtRenderer::TwipsX(area.width());
            const double height = f->Height() - f->ScaleHeight() + QtRenderer::TwipsY(area.height() - menuHeight);
            resizedByPerson_ = true;
            renderer_.Act([f, width, height] { f->UserResize(width, height); });
        });
    }

    bool HasMenuBar() const {
        for (forms::Menu* m : form_->Menus())
            if (m->ParentMenu() == nullptr && m->Visible()) return true;
        return false;
    }

    void SyncControl(forms::Control& c, bool rtl) {
        auto it = views_.find(&c);
        if (it == views_.end()) {
            QWidget* parent = client_;
            if (c.Container()) {
                SyncControl(*c.Container(), rtl);
                auto container = views_.find(c.Container());
                if (container != views_.end() && container->second) parent = container->second->ChildArea();
            }
            it = views_.emplace(&c, MakeView(renderer_, c, parent)).first;
            // Controls declared first lie on top of later ones (the main window's busy text box
            // lies under its tree).
            if (it->second) it->second->Widget()->lower();
        }
        if (!it->second) return;
        it->second->Sync(rtl);
    }

    // What the program's ZOrder calls asked, applied when one of them is new: the controls moved
    // to the front raised in the order of their calls, those sent back lowered likewise.
    void SyncZOrder(const forms::Form& f) {
        std::vector<std::pair<long long, QWidget*>> moved;
        bool changed = false;
        for (forms::Control* c : f.Controls()) {
            if (forms::ZStampOf(*c) == 0) continue;
            auto it = views_.find(c);
            if (it == views_.end() || !it->second) continue;
            moved.emplace_back(forms::ZStampOf(*c), it->second->Widget());
            auto seen = zStamps_.find(c);
            if (seen == zStamps_.end() || seen->second != forms::ZStampOf(*c)) changed = true;
            zStamps_[c] = forms::ZStampOf(*c);
        }
        if (!changed) return;
        std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return std::llabs(a.first) < std::llabs(b.first); });
        for (const auto& [stamp, widget] : moved) {
            if (stamp > 0) widget->raise();
            else widget->lower();
        }
    }

    // The menu bar's structure (which items, in which order, visible or not) is rebuilt when it
    // changes; captions, enabled and checked states are written each time.
    std::string Structure(const std::vector<forms::Menu*>& items) const {
        std::string s;
        for (forms::Menu* m : items) {
            s += std::to_string(reinterpret_cast<std::uintptr_t>(m)) + (m->Visible() ? "v" : "h");
            s += IsSeparator(*m) ? "-" : "";
            if (!m->Items().empty()) s += "(" + Structure(m->Items()) + ")";
            s += ",";
        }
        return s;
    }

    void SyncMenus() {
        std::vector<forms::Menu*> top;
        for (forms::Menu* m : form_->Menus())
            if (m->ParentMenu() == nullptr) top.push_back(m);
        const std::string structure = Structure(top);
        if (structure != menuStructure_) {
            menuStructure_ = structure;
            menuBar_->clear();
            for (QMenu* old : menus_) old->deleteLater();
            menus_.clear();
            actions_.clear();
            for (forms::Menu* m : top) AddMenuItem(menuBar_, nullptr, *m);
        }
        // A drop-down is a window of its own and takes the application's direction, not the
        // form's: it is told the form's, so its items read as the menu bar does.
        for (QMenu* menu : menus_)
            if (menu->layoutDirection() != layoutDirection()) menu->setLayoutDirection(layoutDirection());
        menuBar_->setVisible(HasMenuBar());
        for (auto& [menu, action] : actions_) {
            QString text = Q(menu->Caption());
            if (action->text() != text && !action->isSeparator()) action->setText(text);
            action->setEnabled(menu->Enabled());
            action->setCheckable(menu->Checked());
            action->setChecked(menu->Checked());
            action->setVisible(menu->Visible());
            const QKeySequence shortcut = ShortcutOf(menu->Shortcut());
            if (action->shortcut() != shortcut) action->setShortcut(shortcut);
        }
    }

    void AddMenuItem(QMenuBar* bar, QMenu* into, forms::Menu& m) {
        if (!m.Visible()) return;
        QAction* action = nullptr;
        if (IsSeparator(m) && into) {
            action = into->addSeparator();
        } else if (!m.Items().empty()) {
            QMenu* sub = into ? into->addMenu(Q(m.Caption())) : bar->addMenu(Q(m.Caption()));
            menus_.push_back(sub);
            action = sub->menuAction();
            forms::Menu* parent = &m;
            // Opening a drop-down is its Click (the program readies the items there).
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, parent] {
                if (form_ != nullptr && !renderer_.Syncing()) renderer_.Act([parent] { parent->UserChoose(); });
            });
            for (forms::Menu* item : m.Items()) AddMenuItem(nullptr, sub, *item);
        } else {
            action = into ? into->addAction(Q(m.Caption())) : bar->addAction(Q(m.Caption()));
            forms::Menu* item = &m;
            QObject::connect(action, &QAction::triggered, action, [this, item] {
                if (form_ == nullptr || renderer_.Syncing()) return;
                renderer_.Act([item] { item->UserChoose(); });
            });
        }
        actions_[&m] = action;
    }

    QtRenderer& renderer_;
    forms::Form* form_;
    QMenuBar* menuBar_;
    QWidget* client_;
    std::map<const forms::Control*, std::unique_ptr<ControlView>> views_;
    std::map<const forms::Control*, long long> zStamps_; // the ZOrder stamps last applied
    std::map<forms::Menu*, QAction*> actions_;
    std::vector<QMenu*> menus_;
    std::string menuStructure_;
    std::string iconId_;
    forms::Control* lastFocus_ = nullptr;
    bool resizedByPerson_ = false;
    int shownCursor_ = 0;  // none set yet
};

// ---------------------------------------------------------------------------------------------

namespace {

// The style lays out a menu item's, a frame's, a check box's, an option's, a push button's and a
// label's text by the painter's direction, which is the application's: it takes the control's own
// direction instead, so in a right-to-left window the item starts at the menu's right edge and a
// caption's closing colon stands at its left end, and in a left-to-right window of a Hebrew
// program a wizard's "< Back" keeps its arrow pointing back.
class TextsInTheirControlsDirection : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // An item of a right-to-left list, tree, grid or drop-down: its Latin runs read as
        // written, a long name cut at its own end.
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            element == CE_ItemViewItem && item != nullptr && item->direction == Qt::RightToLeft && !item->text.isEmpty()) {
            QStyleOptionViewItem isolated(*item);
            isolated.text = IsolateLeftToRightRuns(item->text);
            QProxyStyle::drawControl(element, &isolated, painter, widget);
            return;
        }
        const bool text = element == CE_MenuItem || element == CE_CheckBoxLabel || element == CE_RadioButtonLabel ||
                          element == CE_PushButtonLabel;
        if (!text || painter->layoutDirection() == option->direction) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setLayoutDirection(option->direction);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
    }
    // A text the style draws for a widget reads in the widget's direction, and in a right-to-left
    // one its Latin runs read as written ("(*.vkf)", a sentence's full stop at its end). A label's
    // lines are each held in an embedding of the label's direction, whatever way their first
    // letters read.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled, const QString& text,
                      QPalette::ColorRole role) const override {
        const auto* widget = dynamic_cast<const QWidget*>(painter->device());
        if (widget == nullptr || text.isEmpty()) {
            QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
            return;
        }
        const bool rtl = widget->layoutDirection() == Qt::RightToLeft;
        QString shown = rtl ? IsolateLeftToRightRuns(text) : text;
        if (qobject_cast<const QLabel*>(widget) != nullptr) {
            const QChar open(rtl ? 0x202B : 0x202A), close(0x202C);
            shown = open + shown.replace(QLatin1Char('\n'), QString(close) + QLatin1Char('\n') + open) + close;
        }
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, shown, role);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_GroupBox || painter->layoutDirection() == option->direction) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        painter->setLayoutDirection(option->direction);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
};

} // namespace

QtRenderer::QtRenderer() {
    if (qApp != nullptr && dynamic_cast<TextsInTheirControlsDirection*>(QApplication::style()) == nullptr)
        if (QStyle* base = QStyleFactory::create(QApplication::style()->name()))
            QApplication::setStyle(new TextsInTheirControlsDirection(base));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        forms::SetScreenSize(screen->geometry().width(), screen->geometry().height(), 15);
}

QtRenderer::~QtRenderer() {
    for (auto& [f, w] : windows_) w->Detach();
    windows_.clear();
    g_acting = 0;
    Bury();
}

int QtRenderer::PxX(double twips) { return static_cast<int>(twips / Screen.TwipsPerPixelX() + 0.5); }
int QtRenderer::PxY(double twips) { return static_cast<int>(twips / Screen.TwipsPerPixelY() + 0.5); }
double QtRenderer::TwipsX(int px) { return px * Screen.TwipsPerPixelX(); }
double QtRenderer::TwipsY(int px) { return px * Screen.TwipsPerPixelY(); }

QWidget* QtRenderer::WindowOf(const forms::Form& form) const {
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
}

QWidget* QtRenderer::WidgetOf(const forms::Control& control) const {
    auto it = windows_.find(&control.Parent());
    return it == windows_.end() ? nullptr : it->second->WidgetOf(control);
}

void QtRenderer::Sync() {
    if (syncing_ > 0) return;
    ++syncing_;
    try {
        const auto& loaded = forms::MessageLoop::Get().Forms();
        for (forms::Form* f : loaded) {
            auto it = windows_.find(f);
            // A form shows its window once it is first shown; a loaded, never shown form has none.
            if (it == windows_.end()) {
                if (!f->Visible()) continue;
                it = windows_.emplace(f, std::make_unique<FormWindow>(*this, *f)).first;
            }
            it->second->Sync();
        }
        forms::Form* active = forms::MessageLoop::Get().ActiveForm();
        if (active != nullptr && windows_.count(active)) {
            FormWindow* w = windows_[active].get();
            if (active != lastActive_ && w->isVisible()) {
                w->raise();
                w->activateWindow();
            }
            w->SyncFocus();
        }
        lastActive_ = active;
    } catch (...) {
        --syncing_;
        throw;
    }
    --syncing_;
}

void QtRenderer::Act(const std::function<void()>& action) {
    if (held_) return; // the program is ending: no more input reaches it
    ++g_acting;
    try {
        forms::MessageLoop::Get().Dispatch(action);
    } catch (...) {
        held_ = std::current_exception();
    }
    --g_acting;
    if (!held_) {
        try {
            Sync();
        } catch (...) {
            held_ = std::current_exception();
        }
    }
    // Leave the window system's dispatch as soon as it lets us, so the end reaches the loop.
    if (held_) QTimer::singleShot(0, [] {});
}

void QtRenderer::ThrowHeld() {
    if (!held_) return;
    std::exception_ptr e = held_;
    held_ = nullptr;
    std::rethrow_exception(e);
}

void QtRenderer::ProcessPending() {
    Sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Bury();
    ThrowHeld();
}

void QtRenderer::Wait(std::int64_t ms) {
    Sync();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(std::max<std::int64_t>(0, ms)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Bury();
    ThrowHeld();
}

void QtRenderer::Paint(forms::Form& form) {
    Sync();
    QWidget* window = WindowOf(form);
    if (window == nullptr || !window->isVisible()) return;
    // A window just shown is mapped by the window manager in its own time; it can be drawn once
    // it is exposed (bounded, so a window manager that never maps it does not hold the program).
    QElapsedTimer waited;
    waited.start();
    // The person's input waits for the loop, as it does while the program works.
    while (window->windowHandle() != nullptr && !window->windowHandle()->isExposed() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Bury();
}

void QtRenderer::FormUnloaded(forms::Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    if (lastActive_ == &form) lastActive_ = nullptr;
    it->second->Detach();
    g_deadWindows.push_back(std::move(it->second));
    windows_.erase(it);
}

void QtRenderer::ControlRemoved(forms::Control& control) {
    auto it = windows_.find(&control.Parent());
    if (it != windows_.end()) it->second->ControlRemoved(control);
}

} // namespace qtui
