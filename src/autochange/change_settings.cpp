#include "autochange/change_settings.h"

#include <QString>

#include <cmath>

int pauseMilliseconds(const QString &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok && value >= 10 && value <= 1000 ? value : 500;
}

double durationSeconds(const QString &stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && std::isfinite(value) && value >= 1 && value <= 3600 ? value : 10;
}
