#pragma once

#include "settings/settings_sync.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

struct SettingsState;

// How long the calls wait for the disk. On a working disk a read answers in well under a
// millisecond and a synced write in a few; the bounds matter only when something outside
// the program stalls, and then the program goes on with what it has in memory.
struct SettingsWaits
{
    // Before the window shows nobody can be locked out: the start waits this long for the
    // first read of its files, as a spun-down disk or a network home takes seconds to wake.
    std::chrono::milliseconds firstRead{10000};
    std::chrono::milliseconds read{200};
    std::chrono::milliseconds save{200};
    // At the end the window is gone and blocks nobody: what the user chose is written for
    // as long as the disk needs, up to this.
    std::chrono::milliseconds exit{30000};
    // How long values saved Sync::Soon wait for the disk: their file is replaced at most this
    // often and synced within this time.
    std::chrono::milliseconds soon{1000};
};

// The per-user store of everything the program remembers: text values addressed by
// application, section and key, one INI file per application in one folder.
// Every read gets a default, so a missing, unreadable or damaged store is never an error.
// The GUI thread never touches the disk: two worker threads read and write the files, and
// every call here waits for them a bounded time at most. What cannot be written now (a held
// lock, a slow disk, an unwritable folder) is kept in memory, read back from there, and
// written as soon as it can be. A file that has never been read is never written from a
// default: what a read that came too late would have replaced waits until the file is read.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    using Sync = SettingsSync;
    using Waits = SettingsWaits;

    // $XDG_CONFIG_HOME/farbwacht, or $HOME/.config/farbwacht, as bytes: a folder whose name
    // is not UTF-8 stays itself. Empty when neither names an absolute folder: the store then
    // keeps its values in memory for the run.
    static QByteArray defaultFolder();

    explicit SettingsStore(QByteArray folder = defaultFolder(), Waits waits = {});
    explicit SettingsStore(const QString &folder, Waits waits = {});
    ~SettingsStore() override; // finish()es
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Reads the applications' files and waits for them, within the first-read wait; true when
    // every one was read in time.
    bool load(const QStringList &applications);

    QString GetSetting(const QString &application, const QString &section, const QString &key,
                       const QString &defaultValue);
    void SaveSetting(const QString &application, const QString &section, const QString &key,
                     const QString &value, Sync sync = Sync::Now);

    // Waits until every saved value is on the disk, or the bound has passed, or every file
    // still waiting has failed once more; true when all is on disk.
    bool flush(std::chrono::milliseconds bound);

    // The program ends: writes what is still waiting, within the exit wait, and says on
    // standard error what could not be stored, and why. Safe from any thread: the first call
    // does it, a call meanwhile waits until it is done, and later calls do nothing.
    void finish();

    QString folder() const;
    const Waits &waits() const { return m_waits; }
    QString fileName(const QString &application) const;

signals:
    // A read of the application's file that a call gave up waiting for has come in: what the
    // caller got then was a default, and the stored values can be read now.
    void readLate(const QString &application);

private:
    void writeWhatWaits(); // finish()'s work, once

    std::shared_ptr<SettingsState> m_state; // shared with the workers, which may outlive us
    const Waits m_waits;
    std::once_flag m_finishing;
    std::thread m_reader;
    std::thread m_writer;
};
