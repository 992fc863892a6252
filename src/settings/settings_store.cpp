#include "settings/settings_store.h"

#include "settings/ini_text.h"
#include "settings/settings_file.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A value written with Sync::Soon reaches the disk within this time.
constexpr auto kSoonSync = 1000ms;

// A write that failed (an unwritable folder, a full disk) is tried again after a pause that
// doubles up to half a minute.
constexpr auto kFirstRetry = 10ms;
constexpr auto kLastRetry = 30000ms;

// The workers are told to end; one stuck in the file system is left to the end of the process.
constexpr auto kWorkerExitWait = 100ms;

struct PendingValue
{
    QString value;
    quint64 generation;
};

} // namespace

// One application's file as the workers last saw it, and what waits to be written to it.
struct ApplicationFile
{
    QByteArray path;
    IniText::Values onDisk;
    std::map<QString, PendingValue> pending; // newer than the file; reads see these first

    quint64 readsAsked = 0;
    quint64 readsDone = 0;
    quint64 replaces = 0; // a read begun before a replace is older than what the writer saw
    bool everRead = false;      // onDisk holds what the file held at some moment
    bool answeredEarly = false; // a call got a default before the first read came in

    bool allSynced() const { return pending.empty() && !unsynced; } // saved values on the disk

    quint64 attempts = 0; // writes tried, whether they worked or not
    bool failing = false; // the last write failed: callers do not wait for the next

    quint64 savedGeneration = 0;  // every value up to it is in the file
    quint64 syncedGeneration = 0; // ... and on the disk
    quint64 syncWanted = 0;       // the last value saved with Sync::Now
    std::optional<QByteArray> unsynced; // a file replaced without a sync yet
    Clock::time_point syncDue;
    Clock::time_point retryAt;
    Clock::duration retryPause{};
};

struct SettingsState
{
    explicit SettingsState(QByteArray folderBytes)
        : folder(std::move(folderBytes))
    {
    }

    const QByteArray folder;
    std::mutex mutex; // guards everything below; never held during file-system work
    std::condition_variable readerWake;
    std::condition_variable writerWake;
    std::condition_variable answered;

    std::map<QString, ApplicationFile> files;
    std::deque<QString> readQueue;
    quint64 generation = 0;
    std::optional<Clock::time_point> attemptStarted; // a write under way since then
    Clock::duration saveWait{};
    // Tells the store's owner that a file came in late; called with the mutex held, and
    // emptied, under it, when the store goes.
    std::function<void(const QString &application)> readLate;
    bool flushing = false; // the store is closing: sync at once
    bool quit = false;
    bool readerDone = false;
    bool writerDone = false;

    ApplicationFile &file(const QString &application)
    {
        auto [it, added] = files.try_emplace(application);
        if (added && !folder.isEmpty())
            it->second.path = folder + '/' + QFile::encodeName(application) + ".ini";
        else if (added)
            it->second.everRead = true; // memory only: there is nothing to read
        return it->second;
    }

    // The first read of the file is in: whoever got a default before it is told.
    void firstReadDone(const QString &application, ApplicationFile &file)
    {
        if (file.everRead)
            return;
        file.everRead = true;
        if (file.answeredEarly && readLate)
            readLate(application);
    }

    // The writer cannot store this file now: its last write failed, or a write has waited
    // longer than a save would wait (a lock another process keeps, a disk that does not
    // answer).
    bool stalled(const ApplicationFile &file) const
    {
        return file.failing || (attemptStarted && Clock::now() - *attemptStarted > saveWait);
    }

    bool allOnDisk() const
    {
        return std::all_of(files.cbegin(), files.cend(),
                           [](const auto &entry) { return entry.second.allSynced(); });
    }
};

namespace {

void runReader(const std::shared_ptr<SettingsState> &state)
{
    std::unique_lock lock(state->mutex);
    while (true) {
        state->readerWake.wait(lock, [&] { return state->quit || !state->readQueue.empty(); });
        if (state->quit)
            break;
        const QString application = state->readQueue.front();
        state->readQueue.pop_front();
        ApplicationFile &file = state->file(application);
        const quint64 asked = file.readsAsked;
        const quint64 replacesBefore = file.replaces;
        const QByteArray path = file.path;

        lock.unlock();
        const SettingsFile::ReadResult read = SettingsFile::read(path);
        IniText::Values values = IniText::parse(read.text);
        lock.lock();

        if (file.replaces == replacesBefore) {
            file.onDisk.swap(values);
            state->firstReadDone(application, file);
        }
        file.readsDone = std::max(file.readsDone, asked);
        state->answered.notify_all();
        // The old values go while nobody waits for the mutex on their account.
        lock.unlock();
        values = {};
        lock.lock();
    }
    state->readerDone = true;
    state->answered.notify_all();
}

struct WriteOutcome
{
    IniText::Values values; // what the file holds now
    std::optional<QByteArray> target; // nothing when the write failed
    bool replaced = false;            // false: the file held every value already
};

// Merges the values into the file as it is now, under the writers' lock, and replaces it.
WriteOutcome writeValues(const QByteArray &folder, const QByteArray &path,
                         const std::map<QString, PendingValue> &values, SettingsFile::Sync sync)
{
    if (!SettingsFile::makeFolder(folder))
        return {};
    const SettingsFile::WriterLock lock(folder);
    SettingsFile::ReadResult current = SettingsFile::read(path);
    if (current.state == SettingsFile::Read::Unreadable)
        return {};
    QByteArray text = current.text;
    for (const auto &[address, pending] : values) {
        const qsizetype slash = address.indexOf(u'/');
        text = IniText::withValue(text, address.first(slash), address.sliced(slash + 1),
                                  pending.value);
    }
    // Read under the lock, the file is what every instance has written so far: when it holds
    // the values already (the stored choice replayed at start), writing it again would only
    // wear the disk.
    if (current.state == SettingsFile::Read::Text && text == current.text)
        return {IniText::parse(text), path, false};
    if (text.size() > SettingsFile::kMaxSize)
        return {}; // it could not be read back: only a foreign file near the limit gets here
    const bool exclusive = lock.state() == SettingsFile::WriterLock::State::Held;
    auto target = SettingsFile::replace(path, text, sync, exclusive);
    if (!target)
        return {};
    return {IniText::parse(text), target, true};
}

// Writes one application's waiting values; called with the lock held, returns with it held.
void writeFile(SettingsState &state, const QString &application, ApplicationFile &file,
               std::unique_lock<std::mutex> &lock)
{
    const std::map<QString, PendingValue> values = file.pending;
    quint64 newest = 0;
    for (const auto &[address, pending] : values)
        newest = std::max(newest, pending.generation);
    const bool syncNow = state.flushing || file.syncWanted > file.syncedGeneration;
    const auto sync = syncNow ? SettingsFile::Sync::Now : SettingsFile::Sync::Later;
    const QByteArray path = file.path;

    state.attemptStarted = Clock::now();
    lock.unlock();
    WriteOutcome outcome = writeValues(state.folder, path, values, sync);
    lock.lock();
    state.attemptStarted.reset();
    ++file.attempts;

    const auto now = Clock::now();
    file.failing = !outcome.target;
    if (!outcome.target) {
        file.retryPause = std::clamp<Clock::duration>(file.retryPause * 2, kFirstRetry, kLastRetry);
        file.retryAt = now + file.retryPause;
        return;
    }
    file.retryPause = {};
    file.onDisk.swap(outcome.values);
    state.firstReadDone(application, file);
    ++file.replaces;
    const auto freeOldValues = qScopeGuard([&] {
        lock.unlock();
        outcome.values = {};
        lock.lock();
    });
    file.savedGeneration = newest;
    std::erase_if(file.pending, [newest](const auto &entry) {
        return entry.second.generation <= newest;
    });
    if (!outcome.replaced) {
        // Nothing new was written; what the file holds is on the disk unless a replace of
        // ours still waits for its sync, which is then due at once if this value must be.
        if (!file.unsynced)
            file.syncedGeneration = newest;
        else if (syncNow)
            file.syncDue = now;
    } else if (syncNow) {
        file.syncedGeneration = newest;
        file.unsynced.reset();
    } else {
        if (!file.unsynced)
            file.syncDue = now + kSoonSync;
        file.unsynced = outcome.target;
    }
}

void syncFile(ApplicationFile &file, std::unique_lock<std::mutex> &lock)
{
    const QByteArray target = *file.unsynced;
    const quint64 covered = file.savedGeneration;
    file.unsynced.reset();
    lock.unlock();
    SettingsFile::syncToDisk(target);
    lock.lock();
    file.syncedGeneration = std::max(file.syncedGeneration, covered);
}

void runWriter(const std::shared_ptr<SettingsState> &state)
{
    std::unique_lock lock(state->mutex);
    while (!state->quit) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> nextWake;
        bool worked = false;
        for (auto &[application, file] : state->files) {
            if (!file.pending.empty()) {
                if (now >= file.retryAt) {
                    writeFile(*state, application, file, lock);
                    worked = true;
                    break; // saves came in meanwhile: look again from the start
                }
                nextWake = std::min(nextWake.value_or(file.retryAt), file.retryAt);
            } else if (file.unsynced) {
                if (now >= file.syncDue || state->flushing) {
                    syncFile(file, lock);
                    worked = true;
                    break;
                }
                nextWake = std::min(nextWake.value_or(file.syncDue), file.syncDue);
            }
        }
        if (worked) {
            state->answered.notify_all();
            continue;
        }
        // Woken by a save, a flush or the end; the loop looks again either way.
        if (nextWake)
            state->writerWake.wait_until(lock, *nextWake);
        else
            state->writerWake.wait(lock);
    }
    state->writerDone = true;
    state->answered.notify_all();
}

} // namespace

QByteArray SettingsStore::defaultFolder()
{
    // Relative paths are not honoured: the XDG rules say to ignore them, and a folder
    // relative to wherever the program was started would move with it.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    if (configHome.startsWith('/'))
        return configHome + "/farbwacht";
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home + "/.config/farbwacht";
    return {};
}

SettingsStore::SettingsStore(QByteArray folder, Waits waits)
    : m_state(std::make_shared<SettingsState>(std::move(folder)))
    , m_waits(waits)
{
    if (!m_state->folder.isEmpty() && !SettingsFile::pathFits(m_state->folder)) {
        qWarning("farbwacht: the settings folder's path is longer than the system can open "
                 "(%lld bytes); settings are kept for this run only",
                 qlonglong(m_state->folder.size()));
        m_state = std::make_shared<SettingsState>(QByteArray());
    }
    m_state->saveWait = m_waits.save;
    m_state->readLate = [this](const QString &application) {
        QMetaObject::invokeMethod(
            this, [this, application] { emit readLate(application); }, Qt::QueuedConnection);
    };
    m_reader = std::thread(runReader, m_state);
    m_writer = std::thread(runWriter, m_state);
}

SettingsStore::SettingsStore(const QString &folder, Waits waits)
    : SettingsStore(QFile::encodeName(folder), waits)
{
}

SettingsStore::~SettingsStore()
{
    flush(m_waits.exit);
    std::unique_lock lock(m_state->mutex);
    m_state->readLate = nullptr;
    m_state->quit = true;
    m_state->readerWake.notify_all();
    m_state->writerWake.notify_all();
    const bool stopped = m_state->answered.wait_for(lock, kWorkerExitWait, [&] {
        return m_state->readerDone && m_state->writerDone;
    });
    lock.unlock();
    // A worker stuck in the file system (a hung network share) is left to the end of the
    // process; it holds its own share of the state.
    if (stopped) {
        m_reader.join();
        m_writer.join();
    } else {
        m_reader.detach();
        m_writer.detach();
    }
}

bool SettingsStore::load(const QStringList &applications)
{
    std::unique_lock lock(m_state->mutex);
    std::vector<std::pair<ApplicationFile *, quint64>> asked;
    for (const QString &application : applications) {
        ApplicationFile &file = m_state->file(application);
        if (file.everRead)
            continue;
        asked.emplace_back(&file, ++file.readsAsked);
        m_state->readQueue.push_back(application);
    }
    m_state->readerWake.notify_one();
    const bool read = m_state->answered.wait_for(lock, m_waits.firstRead, [&] {
        return std::all_of(asked.cbegin(), asked.cend(), [](const auto &entry) {
            return entry.first->readsDone >= entry.second || entry.first->everRead;
        });
    });
    for (const auto &[file, number] : asked)
        file->answeredEarly = !file->everRead;
    return read;
}

bool SettingsStore::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->folder.isEmpty())
        return false;
    // One more try for what failed before, without waiting for its pause; a file whose try
    // fails again is given up for now.
    std::map<const ApplicationFile *, quint64> attemptsBefore;
    for (auto &[application, file] : m_state->files) {
        file.retryAt = {};
        attemptsBefore[&file] = file.attempts;
    }
    m_state->flushing = true;
    m_state->writerWake.notify_all();
    m_state->answered.wait_for(lock, bound, [&] {
        return std::all_of(m_state->files.cbegin(), m_state->files.cend(), [&](const auto &entry) {
            const ApplicationFile &file = entry.second;
            return file.allSynced() || (file.failing && file.attempts > attemptsBefore[&file]);
        });
    });
    m_state->flushing = false;
    return m_state->allOnDisk();
}

QString SettingsStore::GetSetting(const QString &application, const QString &section,
                                  const QString &key, const QString &defaultValue)
{
    const QString address = IniText::address(section, key);
    std::unique_lock lock(m_state->mutex);
    ApplicationFile &file = m_state->file(application);
    if (const auto pending = file.pending.find(address); pending != file.pending.end())
        return pending->second.value;
    // Each read looks at the file again, so a value another instance wrote is seen at once.
    // While an earlier read is still unanswered the disk is stalled: the last values serve.
    if (!m_state->folder.isEmpty() && file.readsDone == file.readsAsked) {
        const quint64 asked = ++file.readsAsked;
        m_state->readQueue.push_back(application);
        m_state->readerWake.notify_one();
        m_state->answered.wait_for(lock, m_waits.read, [&] { return file.readsDone >= asked; });
    }
    if (!file.everRead)
        file.answeredEarly = true;
    return file.onDisk.find(address).value_or(defaultValue);
}

void SettingsStore::SaveSetting(const QString &application, const QString &section,
                                const QString &key, const QString &value, Sync sync)
{
    std::unique_lock lock(m_state->mutex);
    ApplicationFile &file = m_state->file(application);
    if (sync == Sync::Replay && !file.everRead)
        return; // perhaps a default: the stored value, once read, must not be replaced by it
    const quint64 generation = ++m_state->generation;
    file.pending[IniText::address(section, key)] = {value, generation};
    if (m_state->folder.isEmpty())
        return; // kept in memory for the run
    if (sync == Sync::Now)
        file.syncWanted = generation;
    m_state->writerWake.notify_one();
    if (sync == Sync::Now && !m_state->stalled(file)) {
        m_state->answered.wait_for(lock, m_waits.save, [&] {
            return file.syncedGeneration >= generation || file.failing;
        });
    }
}

bool SettingsStore::truthValue(const QString &text, bool fallback)
{
    if (text.compare("True"_L1, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare("False"_L1, Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

QString SettingsStore::folder() const
{
    return QFile::decodeName(m_state->folder);
}

QString SettingsStore::fileName(const QString &application) const
{
    return folder() + u'/' + application + ".ini"_L1;
}
