#include "display/x_monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

using Sizes = std::optional<std::vector<QSize>>;

bool hasMonitors(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    xcb_randr_query_version_reply_t *version = xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr);
    const bool monitors =
        version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    return monitors;
}

Sizes askServer()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    Sizes sizes;
    if (!xcb_connection_has_error(connection) && hasMonitors(connection)) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screen.rem; ++i)
            xcb_screen_next(&screen);
        xcb_randr_get_monitors_reply_t *reply =
            screen.rem ? xcb_randr_get_monitors_reply(
                             connection,
                             xcb_randr_get_monitors(connection, screen.data->root, 1), nullptr)
                       : nullptr;
        if (reply) {
            sizes.emplace();
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
                 xcb_randr_monitor_info_next(&it))
                sizes->push_back(QSize(it.data->width, it.data->height));
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return sizes;
}

} // namespace

Sizes readXMonitorSizes(std::chrono::milliseconds bound)
{
    // libxcb has no time limit of its own, so the question runs on a thread of its own, left
    // behind if the server never answers.
    auto task = std::make_shared<std::packaged_task<Sizes()>>(askServer);
    std::future<Sizes> answer = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (answer.wait_for(bound) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}
