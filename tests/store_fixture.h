#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <QTemporaryDir>

// Reads and saves wait for the disk as long as it takes, for tests of what the files hold
// rather than of the bounds: on a busy machine (a sanitizer build beside a compiler) the
// disk's answer can come later than the program's 200 ms, and what must be on the disk when
// a call returns would not be there yet.
inline SettingsStore::Waits patientWaits()
{
    SettingsStore::Waits waits;
    waits.read = waits.save = std::chrono::seconds(10);
    return waits;
}

// A store over its own temporary folder, with the values of its two files at hand. Tests of
// the bounds give their own waits.
struct StoreFixture
{
    explicit StoreFixture(SettingsStore::Waits waits = patientWaits())
        : store(dir.path(), waits)
    {
    }

    QTemporaryDir dir;
    SettingsStore store;

    QString farbwacht(const QString &section, const QString &key)
    {
        return store.GetSetting(QStringLiteral("Farbwacht"), section, key,
                                QStringLiteral("<absent>"));
    }
    void setFarbwacht(const QString &section, const QString &key, const QString &value)
    {
        store.SaveSetting(QStringLiteral("Farbwacht"), section, key, value);
    }
    QString duded(const QString &key)
    {
        return store.GetSetting(QStringLiteral("Duded"), QStringLiteral("Setup"), key,
                                QStringLiteral("<absent>"));
    }
    void setDuded(const QString &key, const QString &value)
    {
        store.SaveSetting(QStringLiteral("Duded"), QStringLiteral("Setup"), key, value);
    }
};
