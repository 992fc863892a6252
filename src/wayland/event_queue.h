#pragma once

#include <wayland-client.h>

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

    wl_display *const display;
    wl_event_queue *const queue;
};
