// What a view of the form runtime plugs into: a renderer draws the loaded forms for a person and
// hands the person's input back through the controls' User... methods; the message loop waits on
// it instead of sleeping, so window-system input is handled while the program idles, runs
// DoEvents or a modal form's nested loop.
//
// The runtime is the model and knows nothing of how it is drawn. With no renderer installed (the
// default: tests, unattended runs, no display) nothing is drawn. One renderer per process, held
// by the runtime; user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace forms {

class Form;
class Control;

class Renderer {
public:
    virtual ~Renderer() = default;
    // Handles the window-system input that is pending now, without waiting, and brings what is
    // drawn in step with the model (DoEvents and every pass of the loop).
    virtual void ProcessPending() = 0;
    // Brings what is drawn in step with the model, then waits up to ms for input and handles it.
    virtual void Wait(std::int64_t ms) = 0;
    // Draws the form's window now, as it stands, before the program goes on (Refresh): a window
    // just shown is on the screen with its texts even if the program then works without idling.
    virtual void Paint(Form& form) = 0;
    // The form was unloaded or is going away: its window goes at once, before any more input.
    virtual void FormUnloaded(Form& form) = 0;
    // The control is leaving its form (an unloaded array element, a destroyed control).
    virtual void ControlRemoved(Control& control) = 0;
};

// The installed renderer, or nullptr (headless).
Renderer* CurrentRenderer();
// Installs a renderer (nullptr: headless again) and returns the previous one. The renderer must
// outlive its installation.
Renderer* SetRenderer(Renderer* renderer);

// How this process meets a person. When a person is present and an X display is there (DISPLAY
// set, as on an X or a Wayland desktop; VYK_HEADLESS not set), the windowed renderer library is loaded and
// installs its renderer and its interactive Host for the life of this object; otherwise (an
// unattended start, no display, the library missing) everything stays headless. Only a process
// that creates one of these ever loads the window system. language names the program's language
// ("he"): the window system's own texts (message-box buttons, file dialogs) are shown in it.
class ScopedPresentation {
public:
    explicit ScopedPresentation(bool personPresent, const char* language = nullptr);
    ~ScopedPresentation();
    ScopedPresentation(const ScopedPresentation&) = delete;
    ScopedPresentation& operator=(const ScopedPresentation&) = delete;
    // Whether windows are shown.
    bool Windowed() const { return session_ != nullptr; }

private:
    void* library_ = nullptr;
    void* session_ = nullptr;
    void (*stop_)(void*) = nullptr;
};

// Whether the environment offers a display to draw on.
bool DisplayAvailable();

} // namespace forms
