#pragma once

#include <QString>

#include <map>
#include <memory>

class QSettings;

// The per-user store of everything the program remembers: text values addressed by
// application, section and key, one INI file per application in one folder.
// Every read gets a default, so a missing, unreadable or damaged store is never an error;
// every save is on disk when it returns, replacing the file atomically.
class SettingsStore
{
public:
    // $XDG_CONFIG_HOME/farbwacht, or ~/.config/farbwacht.
    static QString defaultFolder();

    explicit SettingsStore(QString folder = defaultFolder());
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString GetSetting(const QString &application, const QString &section, const QString &key,
                       const QString &defaultValue);
    void SaveSetting(const QString &application, const QString &section, const QString &key,
                     const QString &value);

    // A stored truth value: "True" or "False"; any other text gives the fallback.
    static bool truthValue(const QString &text, bool fallback);

    QString folder() const { return m_folder; }
    QString fileName(const QString &application) const;

private:
    QSettings &fileFor(const QString &application);

    const QString m_folder;
    std::map<QString, std::unique_ptr<QSettings>> m_files; // opened on first use
};
