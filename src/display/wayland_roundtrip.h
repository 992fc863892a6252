#pragma once

#include <chrono>

struct wl_display;
struct wl_event_queue;

namespace WaylandRoundtrip {

using Clock = std::chrono::steady_clock;

// wl_display_roundtrip() waits for the compositor without end; this one gives up at the
// deadline. With a queue, the events of that queue alone are dispatched: a connection whose
// default queue another thread reads (Qt's) is shared that way, each reader in turn.
bool run(wl_display *display, wl_event_queue *queue, Clock::time_point deadline);

} // namespace WaylandRoundtrip
