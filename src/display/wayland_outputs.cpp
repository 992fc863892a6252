#include "display/wayland_outputs.h"

#include "display/output_binding.h"
#include "display/wayland_owner.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The objects of one question's connection, each in an owner, declared after what it needs:
// the connection goes last.
using Connection = Owned<wl_display, wl_display_disconnect>;

void syncDone(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener syncListener = {syncDone};

// wl_display_roundtrip() waits for the compositor without end; this one gives up at the
// deadline.
bool roundtrip(wl_display *display, Clock::time_point deadline)
{
    bool done = false;
    const Owned<wl_callback, wl_callback_destroy> callback(wl_display_sync(display));
    wl_callback_add_listener(callback.get(), &syncListener, &done);
    bool answered = true;
    while (!done) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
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
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            answered = false;
            break;
        }
    }
    return answered;
}

enum class Socket { Made, Absent, Silent };

// The socket wl_display_connect() would take, connected by the deadline. Its own connect()
// waits without bound where the compositor's queue of new clients is full.
Socket connectBounded(int &fd, Clock::time_point deadline)
{
    const char *name = std::getenv("WAYLAND_DISPLAY");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!name || !*name)
        name = "wayland-0";
    std::string path = name;
    if (path.front() != '/') {
        if (!runtime || !*runtime)
            return Socket::Absent;
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return Socket::Absent;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Socket::Absent;
    while (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EINPROGRESS) {
            ::close(fd);
            return Socket::Absent;
        }
        // A full queue: the compositor takes no new client now. It may in a moment.
        if (Clock::now() >= deadline) {
            ::close(fd);
            return Socket::Silent;
        }
        ::usleep(10000);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Socket::Made;
}

} // namespace

// A mode of 3840x2160 becomes 2160x3840 with transform 1 or 5, and stays as it is with 0, 2, 4 or
// 6.
QSize desktopPixels(QSize mode, int transform)
{
    // 1, 3, 5 and 7: turned by 90 or 270 degrees, the last two after a flip.
    return transform % 2 == 1 ? mode.transposed() : mode;
}

// With two outputs, a name that matches neither gives nothing rather than a guess. An output that
// announced no current mode still has an empty size and gives nothing too.
std::optional<QSize> outputPixels(const WaylandDisplay &display, const QString &screenName)
{
    const auto &outputs = display.outputs;
    auto output = std::find_if(outputs.cbegin(), outputs.cend(),
                               [&](const WaylandOutput &each) { return each.name == screenName; });
    if (output == outputs.cend() && outputs.size() == 1)
        output = outputs.cbegin();
    if (output == outputs.cend() || output->pixels.isEmpty())
        return std::nullopt;
    return output->pixels;
}

std::optional<QSizeF> unitsShortOfPixels(const WaylandOutput &output)
{
    if (output.pixels.isEmpty() || output.logical.isEmpty())
        return std::nullopt;
    // One scale for both sides, in the compositor's own single precision.
    const float scale = float(output.pixels.width()) / float(output.logical.width());
    const float width = float(output.logical.width()) * scale;
    const float height = float(output.logical.height()) * scale;
    if (width >= float(output.pixels.width()) && height >= float(output.pixels.height()))
        return std::nullopt;
    return QSizeF(width, height);
}

std::optional<WaylandDisplay> readWaylandDisplay(std::chrono::milliseconds bound, bool *silent)
{
    const Clock::time_point deadline = Clock::now() + bound;
    if (silent)
        *silent = false;
    Connection connection;
    if (std::getenv("WAYLAND_SOCKET")) {
        // A connection handed over: nothing to wait for.
        connection.reset(wl_display_connect(nullptr));
    } else {
        int fd = -1;
        const Socket socket = connectBounded(fd, deadline);
        if (socket == Socket::Silent && silent)
            *silent = true;
        if (socket == Socket::Made)
            connection.reset(wl_display_connect_to_fd(fd)); // takes the socket, even on failure
    }
    wl_display *const display = connection.get();
    if (!display)
        return std::nullopt;
    const Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display));
    const std::unique_ptr<OutputGlobals> globals = OutputGlobals::listeningTo(registry.get());
    // The first round trip brings the globals, the second what each output says of itself.
    const bool answered = roundtrip(display, deadline) && roundtrip(display, deadline);
    if (!answered && silent)
        *silent = true;
    if (!answered)
        return std::nullopt;
    return globals->display(); // the objects go with their owners, the connection last
}
