// The entry the runtime loads at start when windows are to be shown: the application object, the
// renderer and the interactive Host, installed for the life of the session.
#include <dlfcn.h>

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdlib>
#include <memory>

#include "platform/forms/Host.h"
#include "platform/qtui/QtHost.h"
#include "platform/qtui/QtRenderer.h"

namespace {

struct Session {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<qtui::QtRenderer> renderer;
    std::unique_ptr<qtui::QtHost> host;
    forms::Host* previousHost = nullptr;
    forms::Renderer* previousRenderer = nullptr;
};

// The window system would end the process when the X display named cannot be opened; ask first.
bool XDisplayOpens() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* c = connect(nullptr, nullptr);
        ok = c != nullptr && hasError(c) == 0;
        if (c != nullptr) disconnect(c);
    }
    dlclose(xcb);
    return ok;
}

int g_argc = 1;
char g_arg0[] = "vyk";
char* g_argv[] = {g_arg0, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) void* VykQtuiStart(const char* language) {
    if (QCoreApplication::instance() != nullptr || !XDisplayOpens()) return nullptr;
    auto s = std::make_unique<Session>();
    qtui::PrepareApplicationEnvironment();
    // The X display that was checked is the one drawn on.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s->app = std::make_unique<QApplication>(g_argc, g_argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    s->translator = qtui::TranslatorFor(language);
    if (s->translator) QCoreApplication::installTranslator(s->translator.get());
    // The window system's widgets (a calendar's month and weekday names) speak the language too.
    if (language != nullptr && *language != '\0') QLocale::setDefault(QLocale(QString::fromUtf8(language)));
    // Dialogs of the window system's own (message boxes, file dialogs) read as the language does.
    if (language != nullptr && QLocale(QString::fromUtf8(language)).textDirection() == Qt::RightToLeft)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    s->renderer = std::make_unique<qtui::QtRenderer>();
    s->host = std::make_unique<qtui::QtHost>(*s->renderer);
    s->previousRenderer = forms::SetRenderer(s->renderer.get());
    s->previousHost = forms::SetHost(s->host.get());
    return s.release();
}

extern "C" __attribute__((visibility("default"))) void VykQtuiStop(void* session) {
    std::unique_ptr<Session> s(static_cast<Session*>(session));
    forms::SetHost(s->previousHost);
    forms::SetRenderer(s->previousRenderer);
    s->host.reset();
    s->renderer.reset();
    if (s->translator) QCoreApplication::removeTranslator(s->translator.get());
    s->app.reset();
}
