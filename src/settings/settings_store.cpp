#include "settings/settings_store.h"

#include "settings/ini_text_format.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serialises the writers of one settings folder across processes. QSettings guards its own
// write with a QLockFile, whose waiter sleeps 100 ms, then 200, 400 ... up to 5 s between
// tries, so a second instance could wait seconds while the first keeps writing. A kernel
// lock lets the waiter in as soon as the holder lets go, and is released when a holder dies.
// Without a folder to put it in, writes go on unguarded and QSettings' own lock remains.
class WriterLock
{
public:
    explicit WriterLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder + "/.writer-lock"_L1).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~WriterLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

private:
    int m_fd;
};

} // namespace

QString SettingsStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + "/farbwacht"_L1;
}

SettingsStore::SettingsStore(QString folder)
    : m_folder(std::move(folder))
{
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::truthValue(const QString &text, bool fallback)
{
    if (text == "True"_L1)
        return true;
    if (text == "False"_L1)
        return false;
    return fallback;
}

QString SettingsStore::fileName(const QString &application) const
{
    return m_folder + u'/' + application + ".ini"_L1;
}

QSettings &SettingsStore::fileFor(const QString &application)
{
    auto &file = m_files[application];
    if (!file)
        file = std::make_unique<QSettings>(fileName(application), IniTextFormat::format());
    return *file;
}

QString SettingsStore::GetSetting(const QString &application, const QString &section,
                                  const QString &key, const QString &defaultValue)
{
    QSettings &file = fileFor(application);
    // sync() re-reads the file when another instance changed it, so nothing goes stale.
    file.sync();
    return file.value(section + u'/' + key, defaultValue).toString();
}

void SettingsStore::SaveSetting(const QString &application, const QString &section,
                                const QString &key, const QString &value)
{
    // QSettings merges with the file under a lock and replaces it through QSaveFile, so a
    // concurrent instance's keys survive and a crash leaves the old or the new file. When the
    // folder cannot be written the value stays in memory, and this session goes on using it.
    QSettings &file = fileFor(application);
    const QString address = section + u'/' + key;
    const WriterLock onlyWriter(m_folder);
    file.sync();
    // A value the file holds already is on disk; writing it again would only wait for the disk.
    if (file.contains(address) && file.value(address).toString() == value)
        return;
    file.setValue(address, value);
    file.sync();
}
