#include "display/display_route.h"

#include "display/display_log.h"
#include "display/x_monitors.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <QVersionNumber>

#include <algorithm>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcDisplay, "farbwacht.display", QtWarningMsg)

namespace {

// An idle compositor answers within milliseconds, one that is starting up or busy within a
// few hundred; these bound a stopped one. Qt's own connection would wait for it forever.
constexpr auto kWaylandBound = 1000ms;
constexpr auto kXBound = 500ms;

std::vector<QSize> sorted(std::vector<QSize> sizes)
{
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
        return std::pair(a.width(), a.height()) < std::pair(b.width(), b.height());
    });
    return sizes;
}

} // namespace

namespace DisplayRoute {

int preferredScale120(const WaylandOutput &output)
{
    return qRound(120.0 * output.pixels.width() / output.logical.width());
}

QSize fractionalBuffer(QSize units, int scale120)
{
    return QSize(qRound(units.width() * scale120 / 120.0),
                 qRound(units.height() * scale120 / 120.0));
}

bool waylandExact(const WaylandOutput &output, bool fractionalScale, bool qtDrawsFractional)
{
    // Without a logical size the scale is taken to be the whole number the output gives. A
    // logical size that equals the mode is a compositor that counts in device pixels (Mutter
    // without its framebuffer scaling): buffers at the whole scale reach the output unscaled.
    if (output.logical.isEmpty() || output.logical * output.scale == output.pixels
        || output.logical == output.pixels)
        return true;
    // At a fractional scale Qt's buffer is exact only where the units times the scale, in
    // the protocol's steps, round to the mode: 1536 x 864 units at 150/120 are 1920 x 1080,
    // but 832 x 468 at 277/120 (GNOME's 2.30769) are 1921 x 1080, which the compositor
    // resamples.
    return fractionalScale && qtDrawsFractional
        && fractionalBuffer(output.logical, preferredScale120(output)) == output.pixels;
}

Choice choose(const Facts &facts)
{
    if (facts.platformNamed)
        return {Platform::AsQtChooses, "QT_QPA_PLATFORM names the platform"};
    // Qt would wait for a silent compositor without end; the X server may well work. Without
    // one, X11 could only end the program: a compositor that is merely slow (a busy machine,
    // a session still starting) is waited for.
    if (facts.waylandSilent && facts.xDisplayNamed)
        return {Platform::X11, "the Wayland compositor did not answer in time"};
    // Its outputs are learnt later: the picture is made ready for a surface of its own,
    // which it takes once they are known (at a whole scale it is as exact as Qt's).
    if (facts.waylandSilent)
        return {Platform::Wayland,
                "the Wayland compositor did not answer in time, and no X server is named",
                facts.pictureSurfaceBuilt};
    if (!facts.waylandNamed)
        return {Platform::AsQtChooses, "WAYLAND_DISPLAY names no Wayland compositor"};
    if (!facts.wayland)
        return {Platform::AsQtChooses, "the Wayland compositor named could not be reached"};
    if (facts.wayland->outputs.empty())
        return {Platform::AsQtChooses, "the Wayland compositor told of no outputs"};
    const auto &outputs = facts.wayland->outputs;
    if (std::all_of(outputs.cbegin(), outputs.cend(), [&](const WaylandOutput &output) {
            return waylandExact(output, facts.wayland->fractionalScale, facts.qtDrawsFractional);
        }))
        // The picture's own surface stands ready all the same: a scale the user chooses later
        // may be one that Qt's buffer misses, and the surface then takes over.
        return {Platform::Wayland, "Wayland buffers are drawn at the outputs' own scales",
                facts.pictureSurfaceBuilt && facts.wayland->viewporter};

    // XWayland gives device pixels when its monitors have the outputs' own sizes; then an X11
    // client's pixels reach the screen unscaled.
    const auto xSizes = facts.xMonitorSizes ? facts.xMonitorSizes() : std::nullopt;
    std::vector<QSize> pixels;
    for (const WaylandOutput &output : outputs)
        pixels.push_back(output.pixels);
    if (xSizes && sorted(*xSizes) == sorted(pixels))
        return {Platform::X11, "XWayland's screen has the outputs' own pixels"};
    // A buffer of the output's own pixels reaches it unscaled through a viewport of the
    // surface's size, whatever scale Qt draws the rest at.
    if (facts.pictureSurfaceBuilt && facts.wayland->viewporter)
        return {Platform::Wayland,
                "Qt draws at a whole scale; the test picture goes on a surface of its own in "
                "the outputs' pixels",
                true};
    return {Platform::Wayland, "no route draws the outputs' own pixels; Wayland covers them",
            false, true};
}

Start applyBeforeQtStarts(bool pictureSurfaceBuilt)
{
    Facts facts;
    facts.platformNamed = !qgetenv("QT_QPA_PLATFORM").isEmpty();
    facts.waylandNamed = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (!facts.platformNamed && facts.waylandNamed)
        facts.wayland = readWaylandDisplay(kWaylandBound, &facts.waylandSilent);
    facts.qtDrawsFractional = QLibraryInfo::version() >= QVersionNumber(6, 5);
    facts.pictureSurfaceBuilt = pictureSurfaceBuilt;
    facts.xDisplayNamed = !qgetenv("DISPLAY").isEmpty();
    facts.xMonitorSizes = [named = facts.xDisplayNamed]() -> std::optional<std::vector<QSize>> {
        if (!named)
            return std::nullopt;
        return readXMonitorSizes(kXBound);
    };
    if (facts.wayland) {
        for (const WaylandOutput &output : facts.wayland->outputs)
            qCInfo(lcDisplay, "output %s: %dx%d pixels, scale %d, %dx%d units",
                   qPrintable(output.name), output.pixels.width(), output.pixels.height(),
                   output.scale, output.logical.width(), output.logical.height());
    }
    const Choice choice = choose(facts);
    // Qt's connection waits for the compositor without end: the user learns why nothing shows.
    if (facts.waylandSilent && !facts.xDisplayNamed)
        qCWarning(lcDisplay, "waiting for the Wayland compositor at %s, which has not "
                           "answered for %lld ms",
                  qgetenv("WAYLAND_DISPLAY").constData(), qlonglong(kWaylandBound.count()));
    // Qt's Wayland platform is a package of its own (qt6-wayland, recommended only): without
    // it Qt goes on to X11, as it would have by itself, instead of ending the program.
    const char *platform = choice.platform == Platform::Wayland ? "wayland;xcb"
                           : choice.platform == Platform::X11   ? "xcb"
                                                                : nullptr;
    qCInfo(lcDisplay, "platform %s with Qt %s: %s", platform ? platform : "as Qt chooses",
           qVersion(), choice.reason);
    if (choice.pictureScaled)
        qCWarning(lcDisplay, "at this display scale the compositor scales the test "
                             "picture: its one-pixel lines are not the monitor's pixels%s",
                  facts.pictureSurfaceBuilt ? " (the compositor offers no wp_viewporter)"
                                            : " (built without Qt's private QPA header)");
    if (platform)
        qputenv("QT_QPA_PLATFORM", platform);
    return {facts.wayland, choice.pictureSurface};
}

} // namespace DisplayRoute
