// The window system of a test process: a private X display and the one application object on
// it, made when a suite starts and gone when it ends.
#pragma once

#include <QApplication>

#include <memory>

#include "platform/qtui/QtRenderer.h"
#include "platform/testing/x_display.h"

namespace qtuitest {

class GuiSession {
public:
    static void Start() {
        display_ = std::make_unique<vyktest::PrivateDisplay>();
        static int argc = 1;
        static char name[] = "platform_qtui_tests";
        static char* argv[] = {name, nullptr};
        qtui::PrepareApplicationEnvironment();
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    static void Stop() {
        app_.reset();
        display_.reset();
    }

private:
    static inline std::unique_ptr<vyktest::PrivateDisplay> display_;
    static inline std::unique_ptr<QApplication> app_;
};

} // namespace qtuitest
