/*
 * Exchanges with the X server, over Qt's own xcb connection, what Qt gives in scaled units or not
 * at all: window states, the pointer, monitor sizes and window geometry. The public functions
 * fetch the connection afresh and, without one, do nothing or return an empty or false answer;
 * only the screen size has a Wayland path as well. Requests without a reply are flushed by hand,
 * since xcb buffers them.
 */
#include "testscreen/native_window.h"

#include "display/wayland_outputs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Asks for all atoms before reading the first answer: one round trip to the server.
template <std::size_t N>
std::array<xcb_atom_t, N> internAtoms(xcb_connection_t *connection,
                                      const std::array<const char *, N> &names)
{
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        // A failed request leaves XCB_ATOM_NONE in its slot, so the result keeps the order and
        // length of the names.
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply); // xcb hands out malloc'ed replies
    }
    return atoms;
}

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The root window of the X screen this connection was made for (":0.1" is screen 1), which
// is where Qt puts its windows.
xcb_window_t ownRoot(xcb_connection_t *connection)
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name means the DISPLAY variable. If that cannot be parsed, host stays null, which
    // free accepts, and screen 0 is taken.
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops on the last root when the number is too high: with two screens, screen 5 gives the
    // second.
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data->root;
}

// RandR 1.5 has the monitors; an X server without it, or with an older one, has none to
// tell, and a request sent to a missing extension would end the connection.
bool hasMonitors(xcb_connection_t *connection)
{
    // xcb caches this answer and owns it, so unlike the version reply below it must not be freed.
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    xcb_randr_query_version_reply_t *version = xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr);
    const bool monitors = version
                          && (version->major_version > 1
                              || (version->major_version == 1 && version->minor_version >= 5));
    std::free(version);
    return monitors;
}

} // namespace

void NativeWindow::keepOutOfTaskbar(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const auto [state, skipTaskbar, skipPager] = internAtoms<3>(
        connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    const std::array<xcb_atom_t, 2> states{skipTaskbar, skipPager};
    // Appending keeps the states already on the window; replacing would drop them.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

std::optional<QPoint> NativeWindow::pointerInDevicePixels(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    // The handle is checked before winId() is called, which would otherwise create a native window
    // just to answer the question.
    if (!connection || !window->windowHandle())
        return std::nullopt;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, xcb_window_t(window->winId())), nullptr);
    std::optional<QPoint> at;
    // With the pointer on another X screen the server has no position relative to the window, so
    // the answer stays empty.
    if (reply && reply->same_screen)
        at = QPoint(reply->win_x, reply->win_y);
    std::free(reply);
    return at;
}

namespace {

// A Wayland client sees no desktop coordinates, so only the size is the output's own: the
// current mode of the output the screen stands for.
std::optional<QRect> waylandScreenInDevicePixels(const QScreen *screen)
{
    using namespace std::chrono_literals;
    const auto display = readWaylandDisplay(200ms);
    if (!display)
        return std::nullopt;
    const auto &outputs = display->outputs;
    auto output = std::find_if(outputs.cbegin(), outputs.cend(), [screen](const auto &each) {
        return each.name == screen->name();
    });
    // With a single output there is nothing to confuse it with, so it is taken even when its name
    // differs from Qt's.
    if (output == outputs.cend() && outputs.size() == 1)
        output = outputs.cbegin();
    if (output == outputs.cend() || output->pixels.isEmpty())
        return std::nullopt;
    return QRect(screen->geometry().topLeft(), output->pixels);
}

} // namespace

std::optional<QRect> NativeWindow::screenInDevicePixels(const QScreen *screen)
{
    if (screen && QGuiApplication::platformName() == QLatin1String("wayland"))
        return waylandScreenInDevicePixels(screen);
    xcb_connection_t *connection = x11Connection();
    if (!connection || !screen || !hasMonitors(connection))
        return std::nullopt;
    const xcb_window_t root = ownRoot(connection);
    xcb_randr_get_monitors_reply_t *reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QRect> pixels;
    const QPoint corner = screen->geometry().topLeft();
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        // Qt scales a screen's size but keeps its corner in device pixels, so the corner
        // identifies the monitor. At scale 2, a 2560 x 1440 monitor at 1920,0 is 1280 x 720 at
        // 1920,0 in Qt, and 2560 x 1440 is returned. Mirrored monitors share a corner; the first
        // one listed wins.
        if (QPoint(it.data->x, it.data->y) == corner) {
            pixels = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
            break;
        }
    }
    std::free(reply);
    return pixels;
}

bool NativeWindow::placesInDevicePixels()
{
    return x11Connection() != nullptr;
}

void NativeWindow::setDeviceGeometry(QWidget *window, const QRect &pixels)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // The values travel as 32-bit words in the order of the mask bits. A negative x such as -1280
    // survives the cast as two's complement, and the server reads it as signed.
    const std::array<std::uint32_t, 4> values{std::uint32_t(pixels.x()), std::uint32_t(pixels.y()),
                                              std::uint32_t(pixels.width()),
                                              std::uint32_t(pixels.height())};
    xcb_configure_window(connection, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values.data());
    xcb_flush(connection);
}

// Blocks until the server has worked through the requests sent earlier on this connection.
void NativeWindow::waitForDisplay()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // Any request with a reply will do: the server answers in order.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
