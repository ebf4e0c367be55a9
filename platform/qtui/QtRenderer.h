// The form runtime drawn with Qt Widgets: each loaded, visible form a top-level window, each of
// its controls a widget at the control's geometry, kept in step with the model; what a person does
// in a widget goes to the model through the controls' User... methods.
//
// The model is the truth. The renderer brings every window in step with it after each action of
// the person and whenever the message loop runs or waits (Renderer::ProcessPending, Wait), so a
// widget never shows state the model no longer has when input reaches it. One renderer per
// process, on the user-interface thread; a QApplication must exist first.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "platform/forms/Renderer.h"

class QWidget;
class QString;
class QTranslator;

namespace qtui {

class FormWindow;

class QtRenderer : public forms::Renderer {
public:
    QtRenderer();
    ~QtRenderer() override;

    void ProcessPending() override;
    void Wait(std::int64_t ms) override;
    void Paint(forms::Form& form) override;
    void FormUnloaded(forms::Form& form) override;
    void ControlRemoved(forms::Control& control) override;

    // Brings every window in step with the model.
    void Sync();
    // Runs a person's action on the model as the loop runs an event handler, then brings the
    // windows in step. The program's end (or an untrapped error) raised inside is held and
    // thrown again once the window system's dispatch has returned to the loop.
    void Act(const std::function<void()>& action);
    // Whether the renderer is writing the model's state into widgets (their signals are not the
    // person's then).
    bool Syncing() const { return syncing_ > 0; }

    // The window drawn for a form, or nullptr; the widget drawn for a control, or nullptr.
    QWidget* WindowOf(const forms::Form& form) const;
    QWidget* WidgetOf(const forms::Control& control) const;

    // Twips to pixels and back, by Screen.TwipsPerPixelX/Y.
    static int PxX(double twips);
    static int PxY(double twips);
    static double TwipsX(int px);
    static double TwipsY(int px);

private:
    void ThrowHeld();
    std::map<const forms::Form*, std::unique_ptr<FormWindow>> windows_;
    int syncing_ = 0;
    std::exception_ptr held_;
    const forms::Form* lastActive_ = nullptr;
};

QString Q(const std::string& utf8);

// The window system's own texts (message-box buttons, the file dialogs) in a language ("he"), from
// the translations the system's Qt ships; nullptr when it ships none for it (they stay in English).
std::unique_ptr<QTranslator> TranslatorFor(const char* language);

// Called before the application object is made: with no session bus named, the window system's
// libraries must not launch one of their own (a daemon left behind by a program that ends).
void PrepareApplicationEnvironment();

} // namespace qtui
