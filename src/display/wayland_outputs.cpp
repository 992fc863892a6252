#include "display/wayland_outputs.h"

#include "display/wayland_owner.h"

#include "xdg-output-unstable-v1-client-protocol.h"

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

struct Output
{
    WaylandOutput facts;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    Owned<wl_output, wl_output_destroy> output;
    Owned<zxdg_output_v1, zxdg_output_v1_destroy> xdgOutput;
};

struct Globals
{
    Owned<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgOutputs;
    std::vector<std::unique_ptr<Output>> outputs;
    bool fractionalScale = false;
    bool viewporter = false;
    bool subcompositor = false;
};

void outputGeometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t,
                    const char *, const char *, int32_t transform)
{
    static_cast<Output *>(data)->transform = transform;
}

void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<Output *>(data)->facts.pixels = QSize(width, height);
}

void outputDone(void *, wl_output *)
{
}

void outputScale(void *data, wl_output *, int32_t factor)
{
    static_cast<Output *>(data)->facts.scale = factor;
}

void outputName(void *data, wl_output *, const char *name)
{
    static_cast<Output *>(data)->facts.name = QString::fromUtf8(name);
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
    static_cast<Output *>(data)->facts.logical = QSize(width, height);
}

void xdgDone(void *, zxdg_output_v1 *)
{
}

void xdgName(void *data, zxdg_output_v1 *, const char *name)
{
    static_cast<Output *>(data)->facts.name = QString::fromUtf8(name);
}

void xdgDescription(void *, zxdg_output_v1 *, const char *)
{
}

const zxdg_output_v1_listener xdgOutputListener = {xdgPosition, xdgSize, xdgDone, xdgName,
                                                   xdgDescription};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->output.reset(static_cast<wl_output *>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u))));
        wl_output_add_listener(output->output.get(), &outputListener, output.get());
        globals->outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        globals->xdgOutputs.reset(static_cast<zxdg_output_manager_v1 *>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u))));
    } else if (std::strcmp(interface, "wp_fractional_scale_manager_v1") == 0) {
        globals->fractionalScale = true;
    } else if (std::strcmp(interface, "wp_viewporter") == 0) {
        globals->viewporter = true;
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        globals->subcompositor = true;
    }
}

void globalRemove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener = {global, globalRemove};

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

QSize desktopPixels(QSize mode, int transform)
{
    // 1, 3, 5 and 7: turned by 90 or 270 degrees, the last two after a flip.
    return transform % 2 == 1 ? mode.transposed() : mode;
}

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
    Globals globals;
    const Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display));
    wl_registry_add_listener(registry.get(), &registryListener, &globals);
    // The first round trip brings the globals, the second what each output says of itself.
    bool answered = roundtrip(display, deadline);
    if (answered && globals.xdgOutputs) {
        for (const auto &output : globals.outputs) {
            output->xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(
                globals.xdgOutputs.get(), output->output.get()));
            zxdg_output_v1_add_listener(output->xdgOutput.get(), &xdgOutputListener, output.get());
        }
    }
    answered = answered && roundtrip(display, deadline);

    std::optional<WaylandDisplay> result;
    if (!answered && silent)
        *silent = true;
    if (answered) {
        result.emplace();
        result->fractionalScale = globals.fractionalScale;
        result->viewporter = globals.viewporter && globals.subcompositor;
        for (const auto &output : globals.outputs) {
            result->outputs.push_back(output->facts);
            result->outputs.back().pixels = desktopPixels(output->facts.pixels, output->transform);
        }
    }
    return result; // the objects go with their owners, the connection last
}
