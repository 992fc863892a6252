/*
 * Turns a compositor's registry events into a WaylandDisplay snapshot. Each announced wl_output is
 * bound at once, and its own events then fill in its facts; of most other globals only the
 * presence is noted. Nothing here dispatches events: the callbacks run when the registry's
 * connection or queue is dispatched, and display() copies whatever has arrived by then. An
 * output's facts are answers to the bind, so they come later than the global itself. There is no
 * locking between the callbacks and display().
 */
#include "display/output_binding.h"

#include "display/wayland_owner.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One wl_output bound by the program, with what the compositor says of it, and its xdg
// output for the size in scaled units.
struct OutputBinding
{
    OutputBinding(wl_registry *registry, uint32_t name, uint32_t version);
    void describe(zxdg_output_manager_v1 *manager); // asks for its xdg output
    WaylandOutput desktopFacts() const; // the mode turned with the panel

    WaylandOutput facts;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    uint32_t name = 0; // the global's, which the compositor names when it takes it away
    Owned<wl_output, wl_output_destroy> output;
    // Declared after `output`, so it is destroyed first.
    Owned<zxdg_output_v1, zxdg_output_v1_destroy> xdgOutput;
};

class Collected final : public OutputGlobals
{
public:
    WaylandDisplay display() const override;

    Owned<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgOutputs;
    // Held by pointer because each binding's address is its listeners' data: when the vector
    // grows, the bindings stay where they are.
    std::vector<std::unique_ptr<OutputBinding>> outputs;
    bool fractionalScale = false;
    bool viewporter = false;
    bool subcompositor = false;
    bool gtkShell = false;
};

void outputGeometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t,
                    const char *, const char *, int32_t transform)
{
    // Kept apart from the mode and applied only in desktopFacts(), so either event may come first
    // or change alone.
    static_cast<OutputBinding *>(data)->transform = transform;
}

void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // A compositor may list further modes; only the current one counts.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<OutputBinding *>(data)->facts.pixels = QSize(width, height);
}

// Empty, yet needed: libwayland aborts when an event arrives for which the listener holds a null
// pointer.
void outputDone(void *, wl_output *)
{
}

void outputScale(void *data, wl_output *, int32_t factor)
{
    static_cast<OutputBinding *>(data)->facts.scale = factor;
}

void outputName(void *data, wl_output *, const char *name)
{
    static_cast<OutputBinding *>(data)->facts.name = QString::fromUtf8(name);
}

void outputDescription(void *, wl_output *, const char *)
{
}

const wl_output_listener outputListener = {outputGeometry, outputMode,  outputDone,
                                           outputScale,    outputName, outputDescription};

void xdgPosition(void *, zxdg_output_v1 *, int32_t, int32_t)
{
}

void xdgSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    static_cast<OutputBinding *>(data)->facts.logical = QSize(width, height);
}

void xdgDone(void *, zxdg_output_v1 *)
{
}

void xdgName(void *data, zxdg_output_v1 *, const char *name)
{
    // wl_output may tell a name as well; whichever event comes last stays.
    static_cast<OutputBinding *>(data)->facts.name = QString::fromUtf8(name);
}

void xdgDescription(void *, zxdg_output_v1 *, const char *)
{
}

const zxdg_output_v1_listener xdgOutputListener = {xdgPosition, xdgSize, xdgDone, xdgName,
                                                   xdgDescription};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version)
{
    auto *globals = static_cast<Collected *>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        globals->outputs.push_back(std::make_unique<OutputBinding>(registry, name, version));
        // Globals come in no fixed order: an output that follows the manager is described here,
        // one that precedes it by the loop in the manager's branch.
        if (globals->xdgOutputs)
            globals->outputs.back()->describe(globals->xdgOutputs.get());
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        globals->xdgOutputs.reset(static_cast<zxdg_output_manager_v1 *>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u))));
        for (const auto &output : globals->outputs)
            output->describe(globals->xdgOutputs.get());
    } else if (std::strcmp(interface, "wp_fractional_scale_manager_v1") == 0) {
        globals->fractionalScale = true;
    } else if (std::strcmp(interface, "wp_viewporter") == 0) {
        globals->viewporter = true;
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        globals->subcompositor = true;
    } else if (std::strcmp(interface, "gtk_shell1") == 0) {
        globals->gtkShell = true;
    }
}

void globalRemove(void *data, wl_registry *, uint32_t name)
{
    auto &outputs = static_cast<Collected *>(data)->outputs;
    // The number may belong to a global that was never bound here; then nothing matches and
    // nothing is erased.
    std::erase_if(outputs, [name](const auto &output) { return output->name == name; });
}

const wl_registry_listener registryListener = {global, globalRemove};

WaylandDisplay Collected::display() const
{
    WaylandDisplay display;
    display.fractionalScale = fractionalScale;
    // Both globals are needed, so one without the other counts as none.
    display.viewporter = viewporter && subcompositor;
    display.singlePrecisionScales = gtkShell;
    for (const auto &output : outputs)
        display.outputs.push_back(output->desktopFacts());
    return display;
}

} // namespace

std::unique_ptr<OutputGlobals> OutputGlobals::listeningTo(wl_registry *registry)
{
    auto globals = std::make_unique<Collected>();
    wl_registry_add_listener(registry, &registryListener, globals.get());
    return globals;
}

OutputBinding::OutputBinding(wl_registry *registry, uint32_t name, uint32_t version)
    : name(name)
    , output(static_cast<wl_output *>(
          wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u))))
{
    // Version 4 is the cap above because outputListener's six handlers cover the events up to it;
    // a newer version could send one without a handler.
    wl_output_add_listener(output.get(), &outputListener, this);
}

void OutputBinding::describe(zxdg_output_manager_v1 *manager)
{
    // Keeps the first xdg output if a manager is announced again.
    if (xdgOutput)
        return;
    xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(manager, output.get()));
    zxdg_output_v1_add_listener(xdgOutput.get(), &xdgOutputListener, this);
}

WaylandOutput OutputBinding::desktopFacts() const
{
    WaylandOutput desktop = facts;
    // Turns a copy, so repeated calls start from the mode as told: 1920 x 1080 with transform 1
    // gives 1080 x 1920 each time.
    desktop.pixels = desktopPixels(facts.pixels, transform);
    return desktop;
}
