#include "platform/x11_window_system.h"

#include "display/x_monitors.h"

#include <QScreen>
#include <QWidget>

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
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply); // xcb hands out malloc'ed replies
    }
    return atoms;
}

// _NET_WM_STATE and the two states that keep a window out of task bars and pagers.
std::array<xcb_atom_t, 3> taskbarStates(xcb_connection_t *connection)
{
    return internAtoms<3>(
        connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

// The window's X window, made where it is not yet. Not winId(): that marks a window native,
// and Qt then makes every child of the window's parent native too. A dialog's would turn the
// test window's picture and labels into X windows of their own, which take the pointer's
// moves that the position display needs.
xcb_window_t nativeWindow(QWidget *window)
{
    window->createWinId();
    return xcb_window_t(window->internalWinId());
}

} // namespace

X11WindowSystem::X11WindowSystem(xcb_connection_t *connection, QObject *parent)
    : WindowSystem(parent)
    , m_connection(connection)
{
}

void X11WindowSystem::keepOutOfTaskbar(QWidget *window)
{
    // Qt has no window flag for this: the EWMH state is set on the native window before it
    // is mapped, and Qt keeps such extra states when it adds its own.
    const xcb_window_t id = nativeWindow(window);
    const auto [state, skipTaskbar, skipPager] = taskbarStates(m_connection);
    const std::array<xcb_atom_t, 2> states{skipTaskbar, skipPager};
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
    xcb_flush(m_connection);
}

void X11WindowSystem::setInTaskbar(QWidget *window, bool shown)
{
    // A window the window manager manages changes its state by asking it (EWMH).
    const auto [state, skipTaskbar, skipPager] = taskbarStates(m_connection);
    constexpr std::uint32_t kRemove = 0;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = nativeWindow(window);
    message.type = state;
    message.data.data32[0] = shown ? kRemove : kAdd;
    message.data.data32[1] = skipTaskbar;
    message.data.data32[2] = skipPager;
    message.data.data32[3] = kFromApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_send_event(m_connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
}

std::optional<QPoint> X11WindowSystem::pointerPixels(QWidget *window) const
{
    if (!window->windowHandle())
        return std::nullopt;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(
        m_connection, xcb_query_pointer(m_connection, nativeWindow(window)), nullptr);
    std::optional<QPoint> at;
    if (reply && reply->same_screen)
        at = QPoint(reply->win_x, reply->win_y);
    std::free(reply);
    return at;
}

std::optional<QRect> X11WindowSystem::screenPixels(const QScreen *screen) const
{
    if (!screen)
        return std::nullopt;
    const auto monitors = readXMonitors(m_connection);
    if (!monitors)
        return std::nullopt;
    const QPoint corner = screen->geometry().topLeft();
    // Qt keeps a screen's top-left corner in device pixels, so that finds its monitor.
    const auto monitor =
        std::find_if(monitors->cbegin(), monitors->cend(),
                     [corner](const QRect &each) { return each.topLeft() == corner; });
    if (monitor == monitors->cend())
        return std::nullopt;
    return *monitor;
}

void X11WindowSystem::placeWindow(QWidget *window, const QRect &pixels)
{
    const std::array<std::uint32_t, 4> values{std::uint32_t(pixels.x()), std::uint32_t(pixels.y()),
                                              std::uint32_t(pixels.width()),
                                              std::uint32_t(pixels.height())};
    xcb_configure_window(m_connection, nativeWindow(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values.data());
    xcb_flush(m_connection);
}

void X11WindowSystem::waitForDisplay() const
{
    // Any request with a reply will do: the server answers in order.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
