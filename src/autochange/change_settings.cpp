/*
 * Turns stored texts into usable numbers, falling back to a default when a check fails.
 */
#include "autochange/change_settings.h"

#include <QString>

#include <cmath>

namespace {

constexpr int kDefaultPause = 500;
constexpr double kDefaultDuration = 10;

} // namespace

int pauseMilliseconds(const QString &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok); // fails beyond what the timer's int holds
    // "0" parses, yet gives 500.
    return ok && value > 0 ? value : kDefaultPause;
}

double durationSeconds(const QString &stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && std::isfinite(value) ? value : kDefaultDuration;
}
