// Visual Basic's Screen object: the screen's size in twips, twips per pixel, the program-wide
// mouse pointer, and the active form and control.
//
// Stands in for the Visual Basic Screen object. State lives in the process's runtime (reset by
// forms::ScopedRuntime); Screen is a stateless accessor. Deliberate difference: the screen is a
// configured size (1024 by 768 pixels at 15 twips per pixel unless set), not a real display.
#pragma once

namespace forms {

class Form;
class Control;

class ScreenObject {
public:
    double Width() const;
    double Height() const;
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;
    // vbDefault (0), vbHourglass (11), ...; not counted: the last setting holds.
    int MousePointer() const;
    void SetMousePointer(int v) const;
    Form* ActiveForm() const;
    Control* ActiveControl() const;
    int FontCount() const;
};

// Sets the screen's size in pixels and the twips per pixel (tests).
void SetScreenSize(int widthPixels, int heightPixels, double twipsPerPixel = 15);

} // namespace forms

inline constexpr forms::ScreenObject Screen{};
