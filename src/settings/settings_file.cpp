#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>

#include <fcntl.h>
#include <signal.h>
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

// ".NAME.new" beside the file, or ".NAME.PID.new" for a writer without the writers' lock.
QByteArray newFileName(const QByteArray &target, pid_t pid)
{
    const QByteArray folder = folderOf(target);
    const QByteArray name = target.sliced(folder.size() + 1);
    return folder + "/." + name + (pid ? '.' + QByteArray::number(pid) : QByteArray()) + ".new";
}

// Sets errno when it fails.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // a write of nothing would be tried for ever
            return false;
        }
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
    if (!fd.valid()) {
        // A file where a folder of the path should be leaves no settings file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return {Read::Missing, {}, {}};
        return {Read::Failed, {}, failureOf("open", errno)};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return {Read::Failed, {}, failureOf("fstat", errno)};
    if (!S_ISREG(info.st_mode))
        return {Read::Unreadable, {}, "not a regular file"};
    if (info.st_size > kMaxSize)
        return {Read::Unreadable, {}, "larger than a settings file may be"};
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
            return {Read::Failed, {}, failureOf("read", errno)};
        if (n == 0)
            break;
        done += n;
    }
    if (done > kMaxSize)
        return {Read::Unreadable, {}, "larger than a settings file may be"};
    text.truncate(done);
    return {Read::Text, text, {}};
}

QByteArray failureOf(const char *step, int error)
{
    return QByteArray(step) + ": " + std::strerror(error);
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

Replaced replace(const QByteArray &path, const QByteArray &content, Sync sync, bool exclusive)
{
    const std::optional<QByteArray> target = writeTarget(path);
    if (!target)
        return {std::nullopt, "not a regular file"};
    // Under the writers' lock one name serves, and a name left by a killed writer is taken
    // over; without it, each process writes its own.
    const QByteArray fresh = newFileName(*target, exclusive ? 0 : ::getpid());
    ::unlink(fresh.constData());
    struct stat old {};
    const mode_t mode = ::stat(target->constData(), &old) == 0 ? old.st_mode & 07777 : 0600;
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode);
    if (fd < 0)
        return {std::nullopt, failureOf("open", errno)};
    ::fchmod(fd, mode); // the umask must not narrow what the old file allowed
    QByteArray failure;
    if (!writeAll(fd, content))
        failure = failureOf("write", errno);
    else if (sync == Sync::Now && ::fdatasync(fd) != 0)
        failure = failureOf("fdatasync", errno);
    // Closed before the rename, so that a watcher sees the new file whole under its name; a
    // network file system tells of a failed write-back only here. A close that failed has
    // closed the descriptor all the same.
    if (::close(fd) != 0 && failure.isEmpty())
        failure = failureOf("close", errno);
    if (failure.isEmpty() && ::rename(fresh.constData(), target->constData()) != 0)
        failure = failureOf("rename", errno);
    if (!failure.isEmpty()) {
        ::unlink(fresh.constData());
        return {std::nullopt, failure};
    }
    if (sync == Sync::Now)
        syncFolder(folderOf(*target));
    return {target, {}};
}

void removeLeftovers(const QByteArray &folder)
{
    DIR *const listing = ::opendir(folder.constData());
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith('.') || !name.endsWith(".new"))
            continue;
        const QByteArray middle = name.sliced(1, name.size() - 5); // "NAME.ini" or "NAME.ini.PID"
        bool leftOver = middle.endsWith(".ini");
        if (const qsizetype dot = middle.lastIndexOf('.'); !leftOver && dot > 0
            && middle.first(dot).endsWith(".ini")) {
            bool isNumber = false;
            const qlonglong pid = middle.sliced(dot + 1).toLongLong(&isNumber);
            leftOver = isNumber && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0
                       && errno == ESRCH;
        }
        if (leftOver)
            ::unlinkat(::dirfd(listing), name.constData(), 0);
    }
    ::closedir(listing);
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
    if (folder.isEmpty() || !pathFits(folder)) {
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0) {
        errno = ENOTDIR; // for the caller's message, when it is not a folder
        return S_ISDIR(info.st_mode);
    }
    // Each missing level from the top down; a level that exists already is passed over.
    for (qsizetype slash = folder.indexOf('/', 1); ; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? folder : folder.first(slash);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    if (::stat(folder.constData(), &info) != 0)
        return false;
    errno = ENOTDIR;
    return S_ISDIR(info.st_mode);
}

} // namespace SettingsFile
