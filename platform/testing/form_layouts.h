// Windows checked as a person sees them: a private display with a window manager and the one Qt
// application on it, and the check of a shown form under the Qt renderer (every visible control
// inside its container, clear of its siblings, its caption fitting at the font's real metrics; the
// window the form's size), with a screenshot of each form (each tab of a tabbed one) kept in
// build/<preset>/gui/forms/ for a person to look at.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/testing/x_display.h"

class QApplication;

namespace forms {
class Control;
class Form;
} // namespace forms

namespace qtui {
class QtRenderer;
}

namespace vyktest {

// The display, its window manager and the application object, for a whole suite.
class Desktop {
public:
    explicit Desktop(const char* programName);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

private:
    PrivateDisplay display_;
    WindowManager manager_;
    std::unique_ptr<QApplication> app_;
};

class FormLayoutCheck {
public:
    explicit FormLayoutCheck(qtui::QtRenderer& renderer) : renderer_(renderer) {}

    // Controls that lie under another on purpose and are never seen are left out.
    std::function<bool(const forms::Form&, const forms::Control&)> ignore;
    // Whether report lists are checked too: every column title fits its column, every cell past
    // the first column (which holds free text) fits its column, and the columns together fit the
    // list, so no part of a row is scrolled out of sight.
    bool listColumns = false;

    // Shows the form (when it is not up yet), brings its window up and checks every room of it;
    // the faults found, one a line. The screenshots are named after shotName (the form's name
    // when empty).
    std::string Check(forms::Form& form, const std::string& shotName = "");

private:
    void CheckRoom(forms::Form& form, std::string& faults, const std::string& shot);
    qtui::QtRenderer& renderer_;
};

} // namespace vyktest
