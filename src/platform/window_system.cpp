/*
 * Chooses the windowing system by asking the running QGuiApplication, which must therefore exist
 * first.
 */
#include "platform/window_system.h"

#include "platform/plain_window_system.h"
#include "platform/wayland_window_system.h"
#include "platform/x11_window_system.h"

#include <QGuiApplication>

WindowSystem *WindowSystem::forQt(Start start, QObject *parent)
{
    // Qt's offscreen platform answers as an X11 application too, with no connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null where Qt's platform offers no X11, so it is tested before its
    // connection.
    if (x11 && x11->connection())
        return new X11WindowSystem(x11->connection(), parent);
    // Only this branch takes over what the start learnt; the others ignore it.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return new WaylandWindowSystem(std::move(start), parent);
    return new PlainWindowSystem(parent);
}
