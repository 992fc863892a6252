#pragma once

#include "display/wayland_outputs.h"

#include <QSize>

#include <functional>
#include <optional>
#include <vector>

// Which of Qt's platforms draws the screen's own pixels, where the desktop offers both a
// Wayland compositor and an X server (XWayland). A test picture's one-pixel gratings turn
// gray wherever the compositor scales the window's buffer, so the route is chosen from what
// the servers say of their outputs, not left to Qt's default.
namespace DisplayRoute {

enum class Platform { AsQtChooses, Wayland, X11 };

struct Choice
{
    Platform platform = Platform::AsQtChooses;
    const char *reason = "";
    // The test picture's surface of its own in the outputs' pixels stands ready; it shows the
    // picture wherever the compositor would scale the window's buffer, now or after a change
    // of scale.
    bool pictureSurface = false;
    // No route gives the outputs' pixels: the compositor scales the test picture.
    bool pictureScaled = false;
};

struct Facts
{
    bool platformNamed = false; // QT_QPA_PLATFORM is set: the user's word wins
    bool waylandNamed = false;  // WAYLAND_DISPLAY names a compositor
    std::optional<WaylandDisplay> wayland;
    bool waylandSilent = false; // a compositor is there, but it did not answer in time
    bool xDisplayNamed = false; // DISPLAY names an X server to go to instead
    bool qtDrawsFractional = false; // Qt 6.5 and later draw buffers at fractional scales
    bool pictureSurfaceBuilt = false; // the program can show the picture on a surface of its own
    // Asked only when the Wayland route is not exact: the X server's monitor sizes.
    std::function<std::optional<std::vector<QSize>>()> xMonitorSizes;
};

Choice choose(const Facts &facts);

// Whether a Wayland client of this Qt draws the output's pixels one to one.
bool waylandExact(const WaylandOutput &output, bool fractionalScale, bool qtDrawsFractional);

// The fractional scale a compositor offers for the output (wp_fractional_scale_v1), in its
// steps of 1/120: the output's pixels over its units, rounded to a step.
int preferredScale120(const WaylandOutput &output);
// The buffer that Qt draws for a window of those units at that scale: each side rounded.
QSize fractionalBuffer(QSize units, int scale120);

struct Start
{
    std::optional<WaylandDisplay> wayland; // the compositor's outputs, where it was asked
    bool pictureSurface = false;
};

// Gathers the facts from the environment and the servers, each within a fraction of a
// second, and sets QT_QPA_PLATFORM to the chosen route before Qt starts. Gives the
// compositor's outputs where it asked for them, for the window's placement, and whether the
// test picture needs a surface of its own. `pictureSurfaceBuilt`: the program can give it one.
Start applyBeforeQtStarts(bool pictureSurfaceBuilt);

} // namespace DisplayRoute
