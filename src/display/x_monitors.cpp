#include "display/x_monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

using Sizes = std::optional<std::vector<QSize>>;

bool hasRandr(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    return randr && randr->present;
}

// RandR 1.5 or later, which knows monitors.
bool hasMonitors(xcb_connection_t *connection)
{
    if (!hasRandr(connection))
        return false;
    xcb_randr_query_version_reply_t *version = xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr);
    const bool monitors = version
                          && (version->major_version > 1
                              || (version->major_version == 1 && version->minor_version >= 5));
    std::free(version); // xcb hands out malloc'ed replies
    return monitors;
}

// The X screen that DISPLAY names.
const xcb_screen_t *ownScreen(xcb_connection_t *connection)
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data;
}

Sizes askServer()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    Sizes sizes;
    if (!xcb_connection_has_error(connection)) {
        if (const auto monitors = readXMonitors(connection)) {
            sizes.emplace();
            for (const QRect &monitor : *monitors)
                sizes->push_back(monitor.size());
        }
    }
    xcb_disconnect(connection);
    return sizes;
}

} // namespace

std::optional<std::vector<QRect>> readXMonitors(xcb_connection_t *connection)
{
    // Without RandR the X screen is one monitor, as Qt takes it too.
    if (!hasRandr(connection)) {
        const xcb_screen_t *screen = ownScreen(connection);
        return std::vector{QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels)};
    }
    if (!hasMonitors(connection))
        return std::nullopt;
    xcb_randr_get_monitors_reply_t *reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, ownScreen(connection)->root, 1), nullptr);
    if (!reply)
        return std::nullopt;
    std::vector<QRect> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
         xcb_randr_monitor_info_next(&it))
        monitors.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
    std::free(reply);
    return monitors;
}

Sizes readXMonitorSizes(std::chrono::milliseconds bound)
{
    // libxcb has no time limit of its own, so the question runs on a thread of its own, left
    // behind if the server never answers: it owns its task and its connection and touches
    // nothing of the caller's, so it may outlive the call; the process's end takes it.
    auto task = std::make_shared<std::packaged_task<Sizes()>>(askServer);
    std::future<Sizes> answer = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (answer.wait_for(bound) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}
