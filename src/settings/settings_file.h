#pragma once

#include <QByteArray>

#include <optional>

// The file-system work of the settings store: reading a settings file, replacing it
// atomically and the lock between writing instances. Every call here may wait on the disk or
// on another process, so only the store's worker threads make them, never the GUI thread.
// Paths are bytes, as the file system has them: a folder name that is not UTF-8 stays itself.
namespace SettingsFile {

// A settings file of this program is a few hundred bytes; a person may keep a mebibyte of
// comments in it, and a file larger than that is something else and left alone. The program's
// own keys, all of them together, take under 200 bytes, so the limit has room for them above
// the mebibyte: a file the program itself grew stays readable to it. A write that would pass
// the limit is not made (only a foreign file near the limit can get there).
constexpr qint64 kPersonsShare = 1024 * 1024;
constexpr qint64 kMaxSize = kPersonsShare + 4096;

enum class Read {
    Text,       // the file's text
    Missing,    // nothing at the path: an empty store
    Unreadable, // not a regular file, or too large: defaults, and left alone
    Failed,     // the system gave an error (EIO, ESTALE, EACCES, ...): perhaps only for a
                // moment, so nothing is known of the file and it is read again later
};

struct ReadResult
{
    Read state = Read::Missing;
    QByteArray text;
    QByteArray failure; // for Unreadable and Failed: why, for the log
};

// The system's reason for the last failed call, after the step that failed: "close: Disk
// quota exceeded".
QByteArray failureOf(const char *step, int error);

// Reads a regular file (a symbolic link to one counts) without waiting on anything else at
// the path: a FIFO or a device is not opened for reading at all.
ReadResult read(const QByteArray &path);

// Serialises the writers of one folder across processes with a kernel lock, which is
// released when its holder dies, and which the kernel hands to its waiters in turn. Waits as
// long as another process holds it: only a worker thread takes it. Where no lock file can be
// made (an unwritable folder, something else at its name) writing goes on without one: the
// file is still replaced whole, and only a write racing another instance could miss its key.
class WriterLock
{
public:
    enum class State { Held, Unavailable };

    explicit WriterLock(const QByteArray &folder);
    ~WriterLock();
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

enum class Sync { Now, Later };

struct Replaced
{
    std::optional<QByteArray> target; // the path actually replaced; nothing when it failed
    QByteArray failure;               // why it failed, for the log
};

// Replaces the regular file at path (following a symbolic link, and keeping it) with text,
// through a new file renamed over it, so a reader or a crash sees the old or the new file
// whole. With Sync::Now the new file is on the disk before it replaces the old one, and the
// folder after. Every step is checked (a network file system reports a failed write-back only
// at close): when the path holds anything but a regular file or a missing one, or any step
// failed, the new file is removed and the path is unchanged.
Replaced replace(const QByteArray &path, const QByteArray &text, Sync sync, bool exclusive);

// Removes the new files (".NAME.ini.new") that writers killed before their rename left in
// the folder; the caller holds the writers' lock. Those that writers without the lock name
// after their process (".NAME.ini.PID.new") go only where that process no longer runs.
void removeLeftovers(const QByteArray &folder);

// Puts a replaced file and its folder on the disk.
void syncToDisk(const QByteArray &path);

// Whether the system can open a path this long at all (PATH_MAX, with room for the file names).
bool pathFits(const QByteArray &folder);

// Makes the folder and its missing parents, private to the user.
bool makeFolder(const QByteArray &folder);

} // namespace SettingsFile
