#pragma once

#include <QRect>
#include <QSize>

#include <chrono>
#include <optional>
#include <vector>

struct xcb_connection_t;

// The X server's RandR monitors, in the X screen's pixels, on the screen that DISPLAY names
// (":0.1" is screen 1, where Qt puts its windows); the whole X screen where the server has no
// RandR at all. Nothing when it has a RandR older than 1.5: a request sent to a missing part
// of the extension would end the connection.
std::optional<std::vector<QRect>> readXMonitors(xcb_connection_t *connection);

// The monitors' sizes, asked on a connection of our own before Qt has one. Gives nothing
// when DISPLAY names no server, the server has no RandR 1.5, or it does not answer within
// `bound`.
std::optional<std::vector<QSize>> readXMonitorSizes(std::chrono::milliseconds bound);
