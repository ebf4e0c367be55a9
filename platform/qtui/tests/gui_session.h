// The window system of a test process: a private X display and the one application object on
// it, made when a suite starts and gone when it ends.
#pragma once

#include <QApplication>
#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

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

// xdotool's arguments for a click of a button (1 the left) at a point of the screen. The display
// outlives a test, and so does where its pointer rests: a move that waits for the pointer to
// arrive (--sync) waits for ever when it is already there, so the pointer first steps aside.
inline std::vector<std::string> ClickArgs(int x, int y, int button = 1) {
    const std::string aside = std::to_string(x > 0 ? x - 1 : x + 1);
    return {"mousemove", aside, std::to_string(y), "mousemove", "--sync", std::to_string(x), std::to_string(y),
            "click", std::to_string(button)};
}

// Dark (text) pixels of an image inside a rectangle.
inline int DarkPixels(const QImage& image, const QRect& band) {
    int n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 90) ++n;
    return n;
}

} // namespace qtuitest
