#pragma once

#include "display/wayland_owner.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

// Qt's own Wayland connection, which Qt 6.4 gives only through its private QPA header;
// nothing where Qt runs on another platform.
inline wl_display *qtsWaylandDisplay()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(
                        native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                  : nullptr;
}

// An event queue of the program's own on Qt's connection: Qt reads the connection on a thread
// of its own, and what the compositor says to objects on this queue waits there until the
// window thread dispatches it. It goes after every object on it (declare it first), and what
// their destruction asked of the compositor is sent first.
struct EventQueue
{
    explicit EventQueue(wl_display *display)
        : display(display)
        , queue(wl_display_create_queue(display))
    {
    }
    ~EventQueue()
    {
        wl_display_flush(display);
        wl_event_queue_destroy(queue);
    }
    EventQueue(const EventQueue &) = delete;
    EventQueue &operator=(const EventQueue &) = delete;

    // A request of the display itself (wl_display_get_registry, wl_display_sync) whose new
    // object is to live on this queue.
    template <typename Request>
    auto make(Request request) const
    {
        const Owned<void, wl_proxy_wrapper_destroy> wrapper(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(static_cast<wl_proxy *>(wrapper.get()), queue);
        return request(static_cast<wl_display *>(wrapper.get()));
    }

    wl_display *const display;
    wl_event_queue *const queue;
};
