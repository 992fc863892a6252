#include "settings/settings_store.h"

#include "settings/ini_text.h"
#include "settings/settings_file.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// How long the GUI thread waits for the workers. On a working disk a read answers in well
// under a millisecond and a synced write in a few; the bounds only matter when something
// outside the program stalls, and then the program goes on with what it has in memory.
constexpr auto kReadWait = 200ms;
constexpr auto kSaveWait = 200ms;
constexpr auto kExitWait = 1000ms;
constexpr auto kWorkerExitWait = 100ms;

// A value written with Sync::Soon reaches the disk within this time.
constexpr auto kSoonSync = 1000ms;

// A write that failed (an unwritable folder, a full disk) is tried again after a pause that
// doubles up to half a minute.
constexpr auto kFirstRetry = 10ms;
constexpr auto kLastRetry = 30000ms;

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
    quint64 attempts = 0; // writes tried, whether they worked or not
    bool failing = false; // the last write failed: callers do not wait for the next
    std::optional<Clock::time_point> attemptStarted; // a write under way since then
    bool flushing = false; // the store is closing: sync at once
    bool quit = false;
    bool readerDone = false;
    bool writerDone = false;

    ApplicationFile &file(const QString &application)
    {
        auto [it, added] = files.try_emplace(application);
        if (added && !folder.isEmpty())
            it->second.path = folder + '/' + QFile::encodeName(application) + ".ini";
        return it->second;
    }

    // The writer cannot store anything now: the last write failed, or one has waited longer
    // than a save would wait (a lock another process keeps, a disk that does not answer).
    bool stalled() const
    {
        return failing || (attemptStarted && Clock::now() - *attemptStarted > kSaveWait);
    }

    bool allOnDisk() const
    {
        return std::all_of(files.cbegin(), files.cend(), [](const auto &entry) {
            return entry.second.pending.empty() && !entry.second.unsynced;
        });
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

        if (file.replaces == replacesBefore)
            file.onDisk = std::move(values);
        file.readsDone = std::max(file.readsDone, asked);
        state->answered.notify_all();
    }
    state->readerDone = true;
    state->answered.notify_all();
}

struct WriteOutcome
{
    QByteArray text;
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
        return {text, path, false};
    const bool exclusive = lock.state() == SettingsFile::WriterLock::State::Held;
    auto target = SettingsFile::replace(path, text, sync, exclusive);
    return {text, target, true};
}

// Writes one application's waiting values; called with the lock held, returns with it held.
void writeFile(SettingsState &state, ApplicationFile &file, std::unique_lock<std::mutex> &lock)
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
    ++state.attempts;

    const auto now = Clock::now();
    state.failing = !outcome.target;
    if (!outcome.target) {
        file.retryPause = std::clamp<Clock::duration>(file.retryPause * 2, kFirstRetry, kLastRetry);
        file.retryAt = now + file.retryPause;
        return;
    }
    file.retryPause = {};
    file.onDisk = IniText::parse(outcome.text);
    ++file.replaces;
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
                    writeFile(*state, file, lock);
                    worked = true;
                    break; // the map may have grown meanwhile: look again from the start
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

SettingsStore::SettingsStore(QByteArray folder)
    : m_state(std::make_shared<SettingsState>(std::move(folder)))
    , m_reader(runReader, m_state)
    , m_writer(runWriter, m_state)
{
}

SettingsStore::SettingsStore(const QString &folder)
    : SettingsStore(QFile::encodeName(folder))
{
}

SettingsStore::~SettingsStore()
{
    flush(kExitWait);
    std::unique_lock lock(m_state->mutex);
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

bool SettingsStore::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->folder.isEmpty())
        return false;
    // One more try for what failed before, without waiting for its pause.
    for (auto &[application, file] : m_state->files)
        file.retryAt = {};
    const quint64 attemptsBefore = m_state->attempts;
    m_state->flushing = true;
    m_state->writerWake.notify_all();
    m_state->answered.wait_for(lock, bound, [&] {
        return m_state->allOnDisk() || (m_state->failing && m_state->attempts > attemptsBefore);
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
        m_state->answered.wait_for(lock, kReadWait, [&] { return file.readsDone >= asked; });
    }
    const auto stored = file.onDisk.find(address);
    return stored != file.onDisk.end() ? stored->second : defaultValue;
}

void SettingsStore::SaveSetting(const QString &application, const QString &section,
                                const QString &key, const QString &value, Sync sync)
{
    std::unique_lock lock(m_state->mutex);
    ApplicationFile &file = m_state->file(application);
    const quint64 generation = ++m_state->generation;
    file.pending[IniText::address(section, key)] = {value, generation};
    if (m_state->folder.isEmpty())
        return; // kept in memory for the run
    if (sync == Sync::Now)
        file.syncWanted = generation;
    m_state->writerWake.notify_one();
    if (sync == Sync::Now && !m_state->stalled()) {
        m_state->answered.wait_for(lock, kSaveWait, [&] {
            return file.syncedGeneration >= generation || m_state->failing;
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
