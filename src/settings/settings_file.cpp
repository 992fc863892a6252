#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.first(slash);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

// Where a write to path lands: path itself, or the regular file a symbolic link names.
// Nothing for anything else, and nothing for a link that leads nowhere, since creating its
// target would write outside the settings folder.
std::optional<QByteArray> writeTarget(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT ? std::optional(path) : std::nullopt;
    if (S_ISREG(info.st_mode))
        return path;
    if (!S_ISLNK(info.st_mode))
        return std::nullopt;
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return std::nullopt;
    if (::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return QByteArray(resolved);
}

} // namespace

namespace SettingsFile {

ReadResult read(const QByteArray &path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return {errno == ENOENT ? Read::Missing : Read::Unreadable, {}};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSize)
        return {Read::Unreadable, {}};
    // Read until the end, not to the size seen: a file may grow while it is read. The buffer
    // starts at the size seen (a few hundred bytes, read at every tick of the timed change)
    // and grows to one byte past the limit at most, which tells that the file grew too large.
    QByteArray text(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (true) {
        if (done == text.size()) {
            if (done > kMaxSize)
                break;
            text.resize(std::min<qsizetype>(2 * done, kMaxSize + 1));
        }
        const ssize_t n = ::read(fd.get(), text.data() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Read::Unreadable, {}};
        if (n == 0)
            break;
        done += n;
    }
    if (done > kMaxSize)
        return {Read::Unreadable, {}};
    text.truncate(done);
    return {Read::Text, text};
}

WriterLock::WriterLock(const QByteArray &folder)
    : m_fd(::open((folder + "/.writer-lock").constData(),
                  O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600))
{
    if (m_fd < 0)
        return;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    int taken;
    do
        taken = ::flock(m_fd, LOCK_EX);
    while (taken != 0 && errno == EINTR);
    if (taken == 0)
        m_state = State::Held;
}

WriterLock::~WriterLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

std::optional<QByteArray> replace(const QByteArray &path, const QByteArray &content, Sync sync,
                                  bool exclusive)
{
    const std::optional<QByteArray> target = writeTarget(path);
    if (!target)
        return std::nullopt;
    // Under the writers' lock one name serves, and a name left by a killed writer is taken
    // over; without it, each process writes its own.
    const QByteArray folder = folderOf(*target);
    const QByteArray name = target->sliced(folder.size() + 1);
    const QByteArray fresh = folder + "/." + name
        + (exclusive ? QByteArray(".new") : '.' + QByteArray::number(::getpid()) + ".new");
    ::unlink(fresh.constData());
    struct stat old {};
    const mode_t mode = ::stat(target->constData(), &old) == 0 ? old.st_mode & 07777 : 0600;
    bool written = false;
    {
        const Descriptor fd(::open(fresh.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd.valid())
            return std::nullopt;
        ::fchmod(fd.get(), mode); // the umask must not narrow what the old file allowed
        written = writeAll(fd.get(), content)
                  && (sync == Sync::Later || ::fdatasync(fd.get()) == 0);
    } // closed before the rename: a watcher sees the new file whole under its name
    if (!written || ::rename(fresh.constData(), target->constData()) != 0) {
        ::unlink(fresh.constData());
        return std::nullopt;
    }
    if (sync == Sync::Now)
        syncFolder(folder);
    return target;
}

void syncToDisk(const QByteArray &path)
{
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid())
        ::fdatasync(fd.get());
    syncFolder(folderOf(path));
}

bool pathFits(const QByteArray &folder)
{
    constexpr qsizetype kRoomForNames = 64; // "/.Farbwacht.ini.4194304.new" and the like
    return folder.size() + kRoomForNames < PATH_MAX;
}

bool makeFolder(const QByteArray &folder)
{
    if (folder.isEmpty() || !pathFits(folder))
        return false;
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Each missing level from the top down; a level that exists already is passed over.
    for (qsizetype slash = folder.indexOf('/', 1); ; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? folder : folder.first(slash);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace SettingsFile
