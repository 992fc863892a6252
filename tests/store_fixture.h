#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <QTemporaryDir>

// A store over its own temporary folder, with the values of its two files at hand.
struct StoreFixture
{
    explicit StoreFixture(SettingsStore::Waits waits = {})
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
