/*
 * Maps the declared settings to store calls and stored texts to usable values. A default can step
 * in twice: read() hands one to the store for an absent value, and the parsers fall back again
 * when the text that came back is unusable. That replaces only the result; the stored text stays
 * as it is.
 */
#include "settings/stored_settings.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace StoredSettings {

QStringList applications()
{
    QStringList names;
    for (const StoredSetting &setting : kAll) {
        const QString name = QString::fromUtf8(setting.application);
        // Six settings give two names, Farbwacht then Duded; the list keeps their order.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QString fallback(const StoredSetting &setting)
{
    return setting.fallback ? QString::fromUtf8(setting.fallback) : QString();
}

QString read(SettingsStore &store, const StoredSetting &setting, const QString &readersFallback)
{
    // readersFallback counts only where the setting's own is nullptr, as for Color.
    return store.GetSetting(QString::fromUtf8(setting.application),
                            QString::fromUtf8(setting.section), QString::fromUtf8(setting.key),
                            setting.fallback ? fallback(setting) : readersFallback);
}

bool readTruth(SettingsStore &store, const StoredSetting &setting)
{
    // With "1" stored, Bildpunktanzeige reads as true, from its fallback "True".
    const bool absent = truthValue(fallback(setting), false);
    return truthValue(read(store, setting), absent);
}

void save(SettingsStore &store, const StoredSetting &setting, const QString &value,
          SettingsStore::Sync sync)
{
    store.SaveSetting(QString::fromUtf8(setting.application), QString::fromUtf8(setting.section),
                      QString::fromUtf8(setting.key), value, sync);
}

int readPause(SettingsStore &store)
{
    return pauseMilliseconds(read(store, MSTime));
}

double readDuration(SettingsStore &store)
{
    return durationSeconds(read(store, Combo_Brek));
}

bool truthValue(const QString &text, bool fallback)
{
    if (text.compare("True"_L1, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare("False"_L1, Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

int pauseMilliseconds(const QString &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok); // fails beyond what the timer's int holds
    if (ok && value > 0)
        return value;
    // "0", "-5" and "1.5" all end here and give 500.
    return fallback(MSTime).toInt();
}

double durationSeconds(const QString &stored)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    return fallback(Combo_Brek).toDouble();
}

} // namespace StoredSettings
