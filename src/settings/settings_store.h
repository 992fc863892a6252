#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

struct SettingsState;

// The per-user store of everything the program remembers: text values addressed by
// application, section and key, one INI file per application in one folder.
// Every read gets a default, so a missing, unreadable or damaged store is never an error.
// The GUI thread never touches the disk: two worker threads read and write the files, and
// every call here waits for them a bounded time at most. What cannot be written now (a held
// lock, a slow disk, an unwritable folder) is kept in memory, read back from there, and
// written as soon as it can be.
class SettingsStore
{
public:
    // How soon a saved value must be on the disk.
    enum class Sync {
        Now,  // before SaveSetting returns, as far as the disk answers in time
        Soon, // replaced in the file at once, on the disk within a second: for values that
              // the next moment overwrites anyway, such as every tick of the timed change
    };

    // $XDG_CONFIG_HOME/farbwacht, or $HOME/.config/farbwacht, as bytes: a folder whose name
    // is not UTF-8 stays itself. Empty when neither names an absolute folder: the store then
    // keeps its values in memory for the run.
    static QByteArray defaultFolder();

    explicit SettingsStore(QByteArray folder = defaultFolder());
    explicit SettingsStore(const QString &folder);
    ~SettingsStore(); // writes what is still waiting, for a second at most
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString GetSetting(const QString &application, const QString &section, const QString &key,
                       const QString &defaultValue);
    void SaveSetting(const QString &application, const QString &section, const QString &key,
                     const QString &value, Sync sync = Sync::Now);

    // Waits until every saved value is on the disk, or the bound has passed; true when on disk.
    bool flush(std::chrono::milliseconds bound);

    // A stored truth value: "True" or "False" in any letter case; any other text gives the
    // fallback.
    static bool truthValue(const QString &text, bool fallback);

    QString folder() const;
    QString fileName(const QString &application) const;

private:
    std::shared_ptr<SettingsState> m_state; // shared with the workers, which may outlive us
    std::thread m_reader;
    std::thread m_writer;
};
