#include "settings/settings_store.h"

#include "settings/file_book.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"

#include <QFile>
#include <QLoggingCategory>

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

Q_LOGGING_CATEGORY(lcSettings, "farbwacht.settings", QtWarningMsg)

// The workers are told to end; one stuck in the file system is left to the end of the process.
constexpr auto kWorkerExitWait = 100ms;
// A file whose first read fails is read again after 10, 20 and 40 ms; the start waits for
// those, so that a disk's hiccup at login does not put the default colour on the screen.
constexpr int kStartReadTries = 4;

// Said while no mutex is held: standard error may be a pipe that nobody reads.
void tellFailure(const char *what, const QByteArray &path, const QByteArray &failure)
{
    qCWarning(lcSettings, "cannot %s %s (%s); trying again", what, path.constData(),
              failure.constData());
}

} // namespace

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

    std::map<QString, FileBook> files;
    std::deque<QString> readQueue;
    quint64 generation = 0;
    std::optional<Clock::time_point> attemptStarted; // a write under way since then
    Clock::duration saveWait{};
    Clock::duration soon = SettingsWaits{}.soon;
    // Tells the store's owner that a file came in late; called with the mutex held, and
    // emptied, under it, when the store goes.
    std::function<void(const QString &application)> readLate;
    bool flushing = false; // the store is closing: sync at once
    bool quit = false;
    bool readerDone = false;
    bool writerDone = false;

    FileBook &file(const QString &application)
    {
        auto found = files.find(application);
        if (found == files.end()) {
            QByteArray path;
            if (!folder.isEmpty())
                path = folder + '/' + QFile::encodeName(application) + ".ini";
            found = files.try_emplace(application, std::move(path), soon).first;
        }
        return found->second;
    }

    // The first read of the file is in, and a caller got a default before it: it is told.
    void tellReadLate(bool tell, const QString &application)
    {
        if (tell && readLate)
            readLate(application);
    }

    // The writer cannot store this file now: its last write failed, or a write has waited
    // longer than a save would wait (a lock another process keeps, a disk that does not
    // answer).
    bool stalled(const FileBook &file) const
    {
        return file.failing() || (attemptStarted && Clock::now() - *attemptStarted > saveWait);
    }

    // The earliest moment a file never read is due to be read again.
    std::optional<Clock::time_point> nextReadRetry() const
    {
        std::optional<Clock::time_point> next;
        for (const auto &[application, file] : files) {
            if (const auto retry = file.readRetry())
                next = std::min(next.value_or(*retry), *retry);
        }
        return next;
    }

    void queueReadRetries(Clock::time_point now)
    {
        for (auto &[application, file] : files) {
            if (const auto retry = file.readRetry(); retry && *retry <= now) {
                file.readRetried();
                file.askRead();
                readQueue.push_back(application);
            }
        }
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
        const auto woken = [&] { return state->quit || !state->readQueue.empty(); };
        if (const auto retry = state->nextReadRetry())
            state->readerWake.wait_until(lock, *retry, woken);
        else
            state->readerWake.wait(lock, woken);
        if (state->quit)
            break;
        if (state->readQueue.empty()) {
            state->queueReadRetries(Clock::now());
            continue;
        }
        const QString application = state->readQueue.front();
        state->readQueue.pop_front();
        FileBook &file = state->file(application);
        const FileBook::ReadStart start = file.startRead();
        const QByteArray path = file.path();

        lock.unlock();
        const SettingsFile::ReadResult read = SettingsFile::read(path);
        IniText::Values values = IniText::parse(read.text);
        lock.lock();

        if (read.state == SettingsFile::Read::Failed) {
            const bool first = file.readFailed(start, Clock::now());
            state->answered.notify_all();
            if (first) {
                lock.unlock();
                tellFailure("read", path, read.failure);
                lock.lock();
            }
            continue;
        }
        state->tellReadLate(file.readDone(start, values), application);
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
    QByteArray failure;               // why the write failed
};

WriteOutcome failed(QByteArray failure)
{
    return {{}, std::nullopt, false, std::move(failure)};
}

// Merges the values into the file as it is now, under the writers' lock, and replaces it.
WriteOutcome writeValues(const QByteArray &folder, const QByteArray &path,
                         const std::map<QString, QString> &values, SettingsFile::Sync sync)
{
    if (!SettingsFile::makeFolder(folder))
        return failed(SettingsFile::failureOf("mkdir", errno));
    const SettingsFile::WriterLock lock(folder);
    // Nothing is written over a file whose content could not be read.
    SettingsFile::ReadResult current = SettingsFile::read(path);
    if (current.state == SettingsFile::Read::Unreadable
        || current.state == SettingsFile::Read::Failed)
        return failed(current.failure);
    QByteArray text = current.text;
    for (const auto &[address, value] : values) {
        const qsizetype slash = address.indexOf(u'/');
        text = IniText::withValue(text, address.first(slash), address.sliced(slash + 1), value);
    }
    // Read under the lock, the file is what every instance has written so far: when it holds
    // the values already (the stored choice replayed at start), writing it again would only
    // wear the disk.
    if (current.state == SettingsFile::Read::Text && text == current.text)
        return {IniText::parse(text), path, false, {}};
    // It could not be read back: only a foreign file near the limit gets here.
    if (text.size() > SettingsFile::kMaxSize)
        return failed("the file would grow larger than a settings file may be");
    const bool exclusive = lock.state() == SettingsFile::WriterLock::State::Held;
    SettingsFile::Replaced replaced = SettingsFile::replace(path, text, sync, exclusive);
    if (!replaced.target)
        return failed(std::move(replaced.failure));
    return {IniText::parse(text), std::move(replaced.target), true, {}};
}

// Writes one application's waiting values; called with the lock held, returns with it held.
void writeFile(SettingsState &state, const QString &application, FileBook &file,
               std::unique_lock<std::mutex> &lock)
{
    const FileBook::Write write = file.startWrite(state.flushing);
    const QByteArray path = file.path();

    state.attemptStarted = Clock::now();
    lock.unlock();
    WriteOutcome outcome = writeValues(
        state.folder, path, write.values,
        write.syncNow ? SettingsFile::Sync::Now : SettingsFile::Sync::Later);
    lock.lock();
    state.attemptStarted.reset();

    if (!outcome.target) {
        if (file.writeFailed(Clock::now(), outcome.failure)) {
            lock.unlock();
            tellFailure("write", path, outcome.failure);
            lock.lock();
        }
        return;
    }
    const bool tell =
        file.writeDone(write, outcome.values, *outcome.target, outcome.replaced, Clock::now());
    state.tellReadLate(tell, application);
    // The old values go while nobody waits for the mutex on their account.
    lock.unlock();
    outcome.values = {};
    lock.lock();
}

void syncFile(FileBook &file, std::unique_lock<std::mutex> &lock)
{
    const FileBook::SyncJob job = file.startSync();
    lock.unlock();
    SettingsFile::syncToDisk(job.target);
    lock.lock();
    file.syncDone(job.covered);
}

// New files that a writer killed before its rename left behind are removed once, before the
// first write; waiting for the writers' lock counts as a write under way.
void removeLeftovers(SettingsState &state, std::unique_lock<std::mutex> &lock)
{
    if (state.folder.isEmpty())
        return;
    state.attemptStarted = Clock::now();
    lock.unlock();
    {
        const SettingsFile::WriterLock writers(state.folder);
        if (writers.state() == SettingsFile::WriterLock::State::Held)
            SettingsFile::removeLeftovers(state.folder);
    }
    lock.lock();
    state.attemptStarted.reset();
}

void runWriter(const std::shared_ptr<SettingsState> &state)
{
    std::unique_lock lock(state->mutex);
    removeLeftovers(*state, lock);
    while (!state->quit) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> nextWake;
        bool worked = false;
        for (auto &[application, file] : state->files) {
            Clock::time_point wake;
            const FileBook::Due due = file.due(now, state->flushing, wake);
            if (due == FileBook::Due::Write)
                writeFile(*state, application, file, lock);
            else if (due == FileBook::Due::Sync)
                syncFile(file, lock);
            else if (due == FileBook::Due::Later)
                nextWake = std::min(nextWake.value_or(wake), wake);
            worked = due == FileBook::Due::Write || due == FileBook::Due::Sync;
            // The work took time with the mutex let go: `now` is old and the other files may
            // have changed, so all are looked at again.
            if (worked)
                break;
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
        qCWarning(lcSettings,
                  "the settings folder's path is longer than the system can open "
                  "(%lld bytes); settings are kept for this run only",
                  qlonglong(m_state->folder.size()));
        m_state = std::make_shared<SettingsState>(QByteArray());
    }
    m_state->saveWait = m_waits.save;
    m_state->soon = m_waits.soon;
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
    finish();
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
    // process: it holds its own share of the state and touches nothing else of ours, and the
    // store's end has taken away the one call back into the window (readLate).
    if (stopped) {
        m_reader.join();
        m_writer.join();
    } else {
        m_reader.detach();
        m_writer.detach();
    }
}

void SettingsStore::finish()
{
    std::call_once(m_finishing, [this] { writeWhatWaits(); });
}

void SettingsStore::writeWhatWaits()
{
    if (m_state->folder.isEmpty() || flush(m_waits.exit))
        return; // all on the disk, or kept in memory for the run only
    std::vector<std::pair<QByteArray, QByteArray>> lost; // file, what and why
    {
        const std::lock_guard lock(m_state->mutex);
        for (const auto &[application, file] : m_state->files) {
            const QStringList values = file.waitingValues();
            if (values.isEmpty())
                continue;
            const QByteArray why = file.failing()
                ? file.failure()
                : "the disk did not answer within "
                    + QByteArray::number(qlonglong(m_waits.exit.count())) + " ms";
            lost.emplace_back(file.path(), values.join(u", "_s).toUtf8() + " (" + why + ')');
        }
    }
    for (const auto &[path, what] : lost)
        qCWarning(lcSettings, "gave up storing in %s: %s", path.constData(),
                  what.constData());
}

bool SettingsStore::load(const QStringList &applications)
{
    std::unique_lock lock(m_state->mutex);
    std::vector<std::pair<FileBook *, quint64>> asked;
    for (const QString &application : applications) {
        FileBook &file = m_state->file(application);
        if (file.everRead())
            continue;
        asked.emplace_back(&file, file.askRead());
        m_state->readQueue.push_back(application);
    }
    m_state->readerWake.notify_one();
    m_state->answered.wait_for(lock, m_waits.firstRead, [&] {
        return std::all_of(asked.cbegin(), asked.cend(), [](const auto &entry) {
            const FileBook &file = *entry.first;
            return file.everRead()
                   || (file.readAnswered(entry.second) && file.readFailures() >= kStartReadTries);
        });
    });
    for (const auto &[file, number] : asked)
        file->answeredUnread();
    return std::all_of(asked.cbegin(), asked.cend(),
                       [](const auto &entry) { return entry.first->everRead(); });
}

bool SettingsStore::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->folder.isEmpty())
        return false;
    const auto deadline = Clock::now() + bound;
    m_state->flushing = true;
    // One more try for what failed before, without waiting for its pause; a file whose try
    // fails again is given up for now. A write already under way may have begun before the
    // disk came back: its failure is not that try, and a second round follows.
    for (int round = 0; round < 2; ++round) {
        const bool writeUnderWay = m_state->attemptStarted.has_value();
        std::map<const FileBook *, quint64> attemptsBefore;
        for (auto &[application, file] : m_state->files) {
            file.retryNow();
            attemptsBefore[&file] = file.attempts();
        }
        m_state->writerWake.notify_all();
        const auto settled = [&](const auto &entry) {
            const FileBook &file = entry.second;
            return file.allSynced() || (file.failing() && file.attempts() > attemptsBefore[&file]);
        };
        const bool answered = m_state->answered.wait_until(lock, deadline, [&] {
            return std::all_of(m_state->files.cbegin(), m_state->files.cend(), settled);
        });
        if (!answered || m_state->allOnDisk() || !writeUnderWay)
            break;
    }
    m_state->flushing = false;
    return m_state->allOnDisk();
}

QString SettingsStore::GetSetting(const QString &application, const QString &section,
                                  const QString &key, const QString &defaultValue)
{
    const QString address = IniText::address(section, key);
    std::unique_lock lock(m_state->mutex);
    FileBook &file = m_state->file(application);
    // Each read looks at the file again, so a value another instance wrote is seen at once;
    // one saved here and not yet written is the newest already. While an earlier read is
    // still unanswered the disk is stalled: the last values serve.
    if (const std::optional<QString> saved = file.savedValue(address))
        return *saved;
    if (!m_state->folder.isEmpty() && !file.readUnanswered()) {
        const quint64 asked = file.askRead();
        m_state->readQueue.push_back(application);
        m_state->readerWake.notify_one();
        m_state->answered.wait_for(lock, m_waits.read, [&] { return file.readAnswered(asked); });
    }
    file.answeredUnread();
    return file.value(address).value_or(defaultValue);
}

void SettingsStore::SaveSetting(const QString &application, const QString &section,
                                const QString &key, const QString &value, Sync sync)
{
    std::unique_lock lock(m_state->mutex);
    FileBook &file = m_state->file(application);
    const quint64 generation = ++m_state->generation;
    if (!file.save(IniText::address(section, key), value, generation, sync))
        return;
    if (m_state->folder.isEmpty())
        return; // kept in memory for the run
    m_state->writerWake.notify_one();
    if (sync == Sync::Now && !m_state->stalled(file)) {
        m_state->answered.wait_for(lock, m_waits.save,
                                   [&] { return file.savedOrFailing(generation); });
    }
}

QString SettingsStore::folder() const
{
    return QFile::decodeName(m_state->folder);
}

QString SettingsStore::fileName(const QString &application) const
{
    return folder() + u'/' + application + ".ini"_L1;
}

#include "moc_settings_store.cpp"
