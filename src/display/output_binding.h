#pragma once

#include "display/wayland_outputs.h"

#include <memory>

struct wl_registry;

// What a compositor tells every client of its outputs (each mode, turn, name and size in
// scaled units) and of the globals the route asks about, collected from a registry of the
// program's own, on whatever connection and queue that registry is: outputs that come and go
// are followed until the object goes.
class OutputGlobals
{
public:
    // Listens to the registry, which must outlive the object's use of it; the outputs'
    // objects go with the object.
    static std::unique_ptr<OutputGlobals> listeningTo(wl_registry *registry);
    virtual ~OutputGlobals() = default;

    // What has been told so far, as a display.
    virtual WaylandDisplay display() const = 0;
};
