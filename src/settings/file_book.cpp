/*
 * Decides, from counters and the time its callers pass in, when a settings file is to be written,
 * synced or tried again. save() puts a value into m_pending, due() tells the writer to act,
 * startWrite() hands it a snapshot, and writeDone() or writeFailed() takes the outcome. A replace
 * left unsynced goes on to startSync() and syncDone(). Three generations tie these steps together:
 * the one wanted on the disk at once, the one in the file and the one synced. Reads run beside
 * this, and one overtaken by a replace is not taken.
 */
#include "settings/file_book.h"

#include <algorithm>

namespace {

FileBook::Clock::duration nextPause(FileBook::Clock::duration pause)
{
    // A zero pause is lifted to the first retry, so failures in a row wait 10, 20, 40 ms and so
    // on; after 20480 ms the doubled 40960 is cut to 30000.
    return std::clamp<FileBook::Clock::duration>(pause * 2, FileBook::kFirstRetry,
                                                 FileBook::kLastRetry);
}

} // namespace

FileBook::FileBook(QByteArray path, Clock::duration soon)
    : m_path(std::move(path))
    , m_soon(soon)
    , m_everRead(m_path.isEmpty()) // memory only: there is nothing to read
{
}

std::optional<QString> FileBook::value(const QString &address) const
{
    if (std::optional<QString> saved = savedValue(address))
        return saved;
    return m_onDisk.find(address);
}

std::optional<QString> FileBook::savedValue(const QString &address) const
{
    const auto pending = m_pending.find(address);
    if (pending == m_pending.end())
        return std::nullopt;
    return pending->second.value;
}

void FileBook::answeredUnread()
{
    if (!m_everRead)
        m_answeredEarly = true;
}

bool FileBook::firstRead()
{
    if (m_everRead)
        return false;
    m_everRead = true;
    m_readRetryAt.reset();
    return m_answeredEarly;
}

bool FileBook::readDone(ReadStart start, IniText::Values &values)
{
    bool tell = false;
    // A read begun at 3 replaces and finished at 4 may hold text older than the writer's, so its
    // values are left out; the question still counts as answered below.
    if (m_replaces == start.replaces) {
        m_onDisk.swap(values);
        tell = firstRead();
    }
    m_readsDone = std::max(m_readsDone, start.asked);
    return tell;
}

bool FileBook::readFailed(ReadStart start, Clock::time_point now)
{
    m_readsDone = std::max(m_readsDone, start.asked);
    if (m_everRead)
        return false; // the last values read serve
    m_readRetryPause = nextPause(m_readRetryPause);
    m_readRetryAt = now + m_readRetryPause;
    return ++m_readFailures == 1;
}

std::optional<FileBook::Clock::time_point> FileBook::readRetry() const
{
    if (m_everRead)
        return std::nullopt;
    return m_readRetryAt;
}

bool FileBook::save(const QString &address, const QString &value, quint64 generation,
                    SettingsSync sync)
{
    if (sync == SettingsSync::Replay && !m_everRead)
        return false;
    m_pending[address] = {value, generation};
    if (sync == SettingsSync::Now)
        m_syncWanted = generation;
    return true;
}

FileBook::Due FileBook::due(Clock::time_point now, bool flushing, Clock::time_point &wake) const
{
    if (m_path.isEmpty())
        return Due::Nothing; // kept in memory for the run
    std::optional<Clock::time_point> writeAt;
    if (!m_pending.empty()) {
        // Until a write fails this is the clock's zero, already past, so a first write is due at
        // once; after a failure it is the end of the retry pause.
        writeAt = m_retryAt;
        // Values that must reach the disk only soon wait for a second after the last replace.
        const bool onlySoon = m_syncWanted <= m_savedGeneration;
        if (onlySoon && !flushing && m_replacedAt)
            writeAt = std::max(*writeAt, *m_replacedAt + m_soon);
        if (now >= *writeAt)
            return Due::Write;
    }
    // A replace waiting for its sync is synced in time even while newer values wait.
    std::optional<Clock::time_point> syncAt;
    if (m_unsynced) {
        syncAt = flushing ? now : m_syncDue;
        if (now >= *syncAt)
            return Due::Sync;
    }
    if (!writeAt && !syncAt)
        return Due::Nothing;
    wake = std::min(writeAt.value_or(Clock::time_point::max()),
                    syncAt.value_or(Clock::time_point::max()));
    return Due::Later;
}

FileBook::Write FileBook::startWrite(bool flushing) const
{
    Write write{{}, 0, flushing || m_syncWanted > m_syncedGeneration};
    for (const auto &[address, pending] : m_pending) {
        write.values.emplace(address, pending.value);
        write.newest = std::max(write.newest, pending.generation);
    }
    return write;
}

bool FileBook::writeFailed(Clock::time_point now, QByteArray failure)
{
    ++m_attempts;
    m_failure = std::move(failure);
    const bool first = !m_failing;
    m_failing = true;
    m_retryPause = nextPause(m_retryPause);
    m_retryAt = now + m_retryPause;
    return first;
}

bool FileBook::writeDone(const Write &write, IniText::Values &values, const QByteArray &target,
                         bool replaced, Clock::time_point now)
{
    ++m_attempts;
    m_failing = false;
    m_retryPause = {};
    m_onDisk.swap(values);
    const bool tell = firstRead();
    ++m_replaces;
    m_savedGeneration = write.newest;
    // A value saved again during the write stays: with newest at 7, an entry now at generation 8
    // is kept for the next write.
    std::erase_if(m_pending, [&write](const auto &entry) {
        return entry.second.generation <= write.newest;
    });
    if (!replaced) {
        // Nothing new was written; what the file holds is on the disk unless a replace of
        // ours still waits for its sync, which is then due at once if this value must be.
        if (!m_unsynced)
            m_syncedGeneration = write.newest;
        else if (write.syncNow)
            m_syncDue = now;
    } else if (write.syncNow) {
        m_syncedGeneration = write.newest;
        m_unsynced.reset();
    } else {
        // The deadline counts from the first unsynced replace; moving it with each later one could
        // put the sync off without end.
        if (!m_unsynced)
            m_syncDue = now + m_soon;
        m_unsynced = target;
    }
    if (replaced)
        m_replacedAt = now;
    return tell;
}

FileBook::SyncJob FileBook::startSync()
{
    // Needs an unsynced replace, which due() has seen before it answers Sync. Clearing the mark
    // here lets a replace made during the sync set it anew.
    SyncJob job{*m_unsynced, m_savedGeneration};
    m_unsynced.reset();
    return job;
}

void FileBook::syncDone(quint64 covered)
{
    // A write synced meanwhile may have gone further already, so the mark never moves back.
    m_syncedGeneration = std::max(m_syncedGeneration, covered);
}

QStringList FileBook::waitingValues() const
{
    QStringList values;
    for (const auto &[address, pending] : m_pending)
        values << address + u'=' + pending.value;
    return values;
}
