/*
 * Waits, up to a deadline, until the compositor has answered a sync request, and thereby handled
 * the requests sent before it. run repeats prepare, flush, poll, read and dispatch until syncDone
 * sets its local flag, the time is up or the connection fails. A prepared read always ends in a
 * read or a cancel, because other threads reading the same connection wait for it.
 */
#include "display/wayland_roundtrip.h"

#include <wayland-client.h>

#include <cerrno>

#include <poll.h>

namespace {

void syncDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener syncListener = {syncDone};

int prepareRead(wl_display *display, wl_event_queue *queue)
{
    return queue ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display);
}

int dispatchPending(wl_display *display, wl_event_queue *queue)
{
    return queue ? wl_display_dispatch_queue_pending(display, queue)
                 : wl_display_dispatch_pending(display);
}

} // namespace

namespace WaylandRoundtrip {

bool run(wl_display *display, wl_event_queue *queue, Clock::time_point deadline)
{
    bool done = false;
    wl_callback *callback = nullptr;
    if (queue) {
        // The request goes out through a wrapper, so that its answer lands on our queue and
        // not on the default one, where another thread could dispatch it first.
        auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
        callback = wl_display_sync(wrapped);
        // The callback took over the wrapper's queue when it was created, so the wrapper is no
        // longer needed.
        wl_proxy_wrapper_destroy(wrapped);
    } else {
        callback = wl_display_sync(display);
    }
    wl_callback_add_listener(callback, &syncListener, &done);
    bool answered = true;
    while (!done) {
        // A read cannot be prepared while the queue holds events. One of those may be the awaited
        // answer, so after dispatching them the loop tests done again before it polls.
        if (prepareRead(display, queue) != 0) {
            if (dispatchPending(display, queue) < 0) {
                answered = false;
                break;
            }
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            answered = false;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            answered = false;
            break;
        }
        if (wl_display_read_events(display) < 0 || dispatchPending(display, queue) < 0) {
            answered = false;
            break;
        }
    }
    wl_callback_destroy(callback);
    return answered;
}

} // namespace WaylandRoundtrip
