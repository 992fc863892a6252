#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// One output as the Wayland compositor announces it to every client.
struct WaylandOutput
{
    QString name;
    QSize pixels;  // the current mode, as the desktop stands: the monitor's own pixels
    int scale = 1; // the whole-number scale that clients without fractional scaling draw at
    QSize logical; // the size in the desktop's scaled units, when the compositor tells it

    friend bool operator==(const WaylandOutput &, const WaylandOutput &) = default;
};

struct WaylandDisplay
{
    std::vector<WaylandOutput> outputs;
    // The compositor offers wp_fractional_scale_v1, through which a client can draw buffers
    // at a scale such as 1.25 pixel for pixel.
    bool fractionalScale = false;
    // The compositor offers wp_viewporter and wl_subcompositor, through which a surface of
    // the window's can show a buffer of the output's own pixels at any scale.
    bool viewporter = false;
    // The compositor is GNOME's Mutter (it offers gtk_shell1), which holds each output's
    // scale in single precision.
    bool singlePrecisionScales = false;
};

// An output's current mode as the desktop stands. `transform` is the output's
// wl_output.transform: the odd ones (90 and 270 degrees, flipped or not) stand the panel on
// its side, so its mode, given as the panel is built, is turned.
QSize desktopPixels(QSize mode, int transform);

// The current mode of the output that Qt's screen `screenName` stands for: the output of
// that name, or the only one.
std::optional<QSize> outputPixels(const WaylandDisplay &display, const QString &screenName);

// Mutter holds an output's scale as a float, the output's pixels over its units, and lays
// every window out by it: where the units times that float fall short of the pixels (1104 x
// 621 units at 1.73913 come to 1919.9999 x 1080 for 1920 x 1080), it leaves a column of each
// window out and the last one black, and no client is exact there. Gives what the units come
// to where they fall short; nothing where they meet the pixels or either is not told.
std::optional<QSizeF> unitsShortOfPixels(const WaylandOutput &output);

// How long a question about the outputs may wait for its answer. A compositor asked while the
// program runs answers within milliseconds; the first bound is for one that has stopped. One
// that is busy (turning a monitor on a loaded machine) is asked again, each time with twice
// the patience, up to the longest: a compositor that stays silent is not asked ever more
// rarely.
inline constexpr std::chrono::milliseconds kOutputsFirstBound{1000};
inline constexpr std::chrono::milliseconds kOutputsLongestBound{16000};
constexpr std::chrono::milliseconds outputsBoundAfterSilence(std::chrono::milliseconds bound)
{
    return bound * 2 < kOutputsLongestBound ? bound * 2 : kOutputsLongestBound;
}

// Asks the compositor named by WAYLAND_DISPLAY for its outputs on a connection of our own.
// Gives nothing when there is no compositor or it does not answer within `bound`, the
// connection included: a stopped compositor, or one whose queue of new clients is full, must
// not stop the program. `silent`, when given, tells the second case from the first.
std::optional<WaylandDisplay> readWaylandDisplay(std::chrono::milliseconds bound,
                                                 bool *silent = nullptr);
