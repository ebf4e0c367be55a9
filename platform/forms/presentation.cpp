// The renderer slot of the runtime, and the choice at start between windows and headless.
#include <dlfcn.h>

#include <cstdlib>
#include <iostream>

#include "platform/win32/module_path.h"
#include "platform/forms/Renderer.h"

namespace forms {

namespace {

Renderer*& Slot() {
    static Renderer* renderer = nullptr;
    return renderer;
}

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// The windowed renderer's library sits beside this one.
constexpr const char* kLibrary = "libplatform_qtui.so";
constexpr const char* kStart = "VykQtuiStart";
constexpr const char* kStop = "VykQtuiStop";

} // namespace

Renderer* CurrentRenderer() { return Slot(); }

Renderer* SetRenderer(Renderer* renderer) {
    Renderer* previous = Slot();
    Slot() = renderer;
    return previous;
}

bool DisplayAvailable() { return !Set("VYK_HEADLESS") && Set("DISPLAY"); }

ScopedPresentation::ScopedPresentation(bool personPresent, const char* language) {
    if (!personPresent || !DisplayAvailable()) return;
    const auto path = vyk::system::ModulePath(reinterpret_cast<const void*>(&DisplayAvailable)).parent_path() / kLibrary;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        std::cerr << "vyk: no windows (" << dlerror() << "); running without them\n";
        return;
    }
    auto start = reinterpret_cast<void* (*)(const char*)>(dlsym(library_, kStart));
    stop_ = reinterpret_cast<void (*)(void*)>(dlsym(library_, kStop));
    if (start != nullptr && stop_ != nullptr) session_ = start(language);
    if (session_ == nullptr) {
        std::cerr << "vyk: the window system did not start; running without windows\n";
        dlclose(library_);
        library_ = nullptr;
    }
}

ScopedPresentation::~ScopedPresentation() {
    if (session_ != nullptr) stop_(session_);
    // The library stays mapped: the window system's own exit handlers may still run from it.
}

} // namespace forms
