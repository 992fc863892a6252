#pragma once

#include <QSize>

#include <chrono>
#include <optional>
#include <vector>

// The sizes of the X server's RandR monitors in the X screen's pixels, asked on a connection
// of our own before Qt has one. Gives nothing when DISPLAY names no server, the server has
// no RandR 1.5, or it does not answer within `bound`.
std::optional<std::vector<QSize>> readXMonitorSizes(std::chrono::milliseconds bound);
