#include "settings/stored_settings.h"

#include "settings/change_settings.h"

namespace StoredSettings {

QStringList applications()
{
    QStringList names;
    for (const StoredSetting &setting : kAll) {
        const QString name = QString::fromUtf8(setting.application);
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
    return store.GetSetting(QString::fromUtf8(setting.application),
                            QString::fromUtf8(setting.section), QString::fromUtf8(setting.key),
                            setting.fallback ? fallback(setting) : readersFallback);
}

bool readTruth(SettingsStore &store, const StoredSetting &setting)
{
    const bool absent = SettingsStore::truthValue(fallback(setting), false);
    return SettingsStore::truthValue(read(store, setting), absent);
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

} // namespace StoredSettings
