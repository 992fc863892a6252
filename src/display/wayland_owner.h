#pragma once

#include <memory>

// An owner for one Wayland object of the client library, which destroys it with the
// protocol's own request: `Owned<wl_surface, wl_surface_destroy> surface(...)`. Objects that
// depend on another (a viewport on its surface) are members after it, so that they go first.
template <typename Object, void (*Destroy)(Object *)>
struct WaylandDestroyer
{
    void operator()(Object *object) const { Destroy(object); }
};

template <typename Object, void (*Destroy)(Object *)>
using Owned = std::unique_ptr<Object, WaylandDestroyer<Object, Destroy>>;
