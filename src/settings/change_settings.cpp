/*
 * Reads the timer's numbers from stored text, and takes the settings list's default where the text
 * gives none it can use.
 */
#include "settings/change_settings.h"

#include "settings/stored_settings.h"

#include <QString>

#include <cmath>

int pauseMilliseconds(const QString &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok); // fails beyond what the timer's int holds
    if (ok && value > 0)
        return value;
    return StoredSettings::fallback(StoredSettings::MSTime).toInt();
}

double durationSeconds(const QString &stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    return StoredSettings::fallback(StoredSettings::Combo_Brek).toDouble();
}
