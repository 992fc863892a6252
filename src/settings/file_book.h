#pragma once

#include "settings/ini_text.h"
#include "settings/settings_sync.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>

// The bookkeeping of one settings file: what the file held when last read or written, the
// values waiting for the disk, and where its reads, writes and syncs stand. The store's
// threads keep one per file under the store's mutex and do the file-system work between its
// calls; nothing here touches the disk, locks or waits, so each step can be tested alone.
class FileBook
{
public:
    using Clock = std::chrono::steady_clock;

    // A write or a first read that failed (an unwritable folder, a full disk, a network home
    // that hiccups) is tried again after a pause that doubles up to half a minute.
    static constexpr auto kFirstRetry = std::chrono::milliseconds(10);
    static constexpr auto kLastRetry = std::chrono::milliseconds(30000);

    // `path` empty: a store without a folder, which keeps its values in memory for the run.
    // A value written with Sync::Soon reaches the disk within `soon`; and the file is
    // replaced for such values at most once in that time, the newest value winning, so that
    // the timed change at 10 ms does not rewrite the file a hundred times a second.
    explicit FileBook(QByteArray path, Clock::duration soon);

    const QByteArray &path() const { return m_path; }

    // -- Reads --------------------------------------------------------------------------
    // A value as the program sees it: a saved one first, then the file's.
    std::optional<QString> value(const QString &address) const;
    // A value saved and not yet in the file.
    std::optional<QString> savedValue(const QString &address) const;
    // Asks for a read of the file; the number is answered once readAnswered() says so.
    quint64 askRead() { return ++m_readsAsked; }
    bool readAnswered(quint64 asked) const { return m_readsDone >= asked; }
    bool readUnanswered() const { return m_readsDone != m_readsAsked; }
    bool everRead() const { return m_everRead; }
    // A caller got an answer while the file had never been read: perhaps a default.
    void answeredUnread();

    // The reader takes a read, reads the file and brings the values back.
    struct ReadStart
    {
        quint64 asked;
        quint64 replaces;
    };
    ReadStart startRead() const { return {m_readsAsked, m_replaces}; }
    // Takes the values unless a write replaced the file meanwhile (the read is older than
    // what the writer saw); `values` then holds the old ones, for the caller to free. True
    // when a caller answered early must now be told that the stored values are in.
    bool readDone(ReadStart start, IniText::Values &values);
    // The read gave an error: the callers have their answer (the last values read, or
    // defaults), and a file never read stays unread, so that nothing is written over what it
    // holds, and is read again after a pause. True for the first failure in a row.
    bool readFailed(ReadStart start, Clock::time_point now);
    // When a file never read is due to be read again, if it is.
    std::optional<Clock::time_point> readRetry() const;
    void readRetried() { m_readRetryAt.reset(); }
    // Reads of a file never read that failed in a row.
    int readFailures() const { return m_readFailures; }

    // -- Saves --------------------------------------------------------------------------
    // Keeps the value for the writer; false when it is dropped: a replayed value (perhaps a
    // default) for a file never read must not replace what the file holds.
    bool save(const QString &address, const QString &value, quint64 generation,
              SettingsSync sync);
    // A save of this generation is on the disk, or the file's last write failed: a caller
    // waits no longer either way.
    bool savedOrFailing(quint64 generation) const
    {
        return m_syncedGeneration >= generation || m_failing;
    }
    bool failing() const { return m_failing; }
    bool allSynced() const { return m_pending.empty() && !m_unsynced; }

    // -- The writer ---------------------------------------------------------------------
    enum class Due { Write, Sync, Later, Nothing };
    // What the writer should do with the file at `now`; for Later, `wake` is set to when.
    // `flushing`: the store is closing, a sync waits for nothing.
    Due due(Clock::time_point now, bool flushing, Clock::time_point &wake) const;

    struct Write
    {
        std::map<QString, QString> values; // by address
        quint64 newest;
        bool syncNow;
    };
    Write startWrite(bool flushing) const;
    // `failure` says why, for the log; true for the first failure in a row.
    bool writeFailed(Clock::time_point now, QByteArray failure = {});
    const QByteArray &failure() const { return m_failure; }
    // The file now holds `values` (swapped in; the old ones are left there to be freed) at
    // `target`; `replaced` false when it held every value already. True as readDone().
    bool writeDone(const Write &write, IniText::Values &values, const QByteArray &target,
                   bool replaced, Clock::time_point now);

    struct SyncJob
    {
        QByteArray target;
        quint64 covered;
    };
    SyncJob startSync();
    void syncDone(quint64 covered);

    // -- Flushing -----------------------------------------------------------------------
    quint64 attempts() const { return m_attempts; }
    void retryNow() { m_retryAt = {}; }
    // The values not yet in the file, "Section/Key=value", for the message that gives them up.
    QStringList waitingValues() const;

private:
    bool firstRead();

    QByteArray m_path;
    Clock::duration m_soon;
    IniText::Values m_onDisk;
    struct Pending
    {
        QString value;
        quint64 generation;
    };
    std::map<QString, Pending> m_pending; // newer than the file; reads see these first

    std::optional<Clock::time_point> m_readRetryAt;
    Clock::duration m_readRetryPause{};
    int m_readFailures = 0;
    quint64 m_readsAsked = 0;
    quint64 m_readsDone = 0;
    quint64 m_replaces = 0;
    bool m_everRead = false;      // m_onDisk holds what the file held at some moment
    bool m_answeredEarly = false; // a call got a default before the first read came in

    quint64 m_attempts = 0; // writes tried, whether they worked or not
    bool m_failing = false; // the last write failed: callers do not wait for the next
    QByteArray m_failure;   // ... and why
    quint64 m_savedGeneration = 0;  // every value up to it is in the file
    quint64 m_syncedGeneration = 0; // ... and on the disk
    quint64 m_syncWanted = 0;       // the last value saved with Sync::Now
    std::optional<QByteArray> m_unsynced; // a file replaced without a sync yet
    std::optional<Clock::time_point> m_replacedAt; // the last replace, which Soon values wait on
    Clock::time_point m_syncDue;
    Clock::time_point m_retryAt;
    Clock::duration m_retryPause{};
};
