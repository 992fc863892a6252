// An LD_PRELOAD shim that makes the disk slow for one process, as a spun-down disk, a network
// home, an SD card or a busy disk is: opens of the settings files and every fsync and
// fdatasync take longer. Set from the environment at start, or from a test in the same process
// through slow_disk_set():
//   SLOW_OPEN_MS     each open of a path ending in SLOW_OPEN_SUFFIX (".ini") waits this long
//   SLOW_OPEN_FIRST  "1": only the first open of each such path waits
//   SLOW_SYNC_MS     each fsync and fdatasync waits this long
//   SYNC_LOG         a file that gets the moment of each sync (CLOCK_MONOTONIC, in ms) a line
//   OPEN_MARK        a file made as a slowed open begins to wait, for a test to act then
// It also makes the disk fail, as a network home or a full disk does (a count of -1: always):
//   FAIL_READ_OPENS  that many read-only opens of the settings files (in a folder whose name
//                    begins with "farbwacht") fail with EIO
//   FAIL_CLOSES      that many closes of a new file (".new") fail with EDQUOT after only half
//                    of the file got to the disk
//   FAIL_SYNCS       that many fsync and fdatasync calls fail with EIO
//   FAIL_RENAMES     that many renames of a new file (".new") fail with EIO
// and, beyond the disk, memory files:
//   FAIL_MEMFD       memfd_create of a file of this name fails with ENOMEM
// or from a test through slow_disk_fail() and slow_disk_fail_renames().
// A test also reads what happened: slow_disk_events() lists the syncs and renames of files
// whose names end in ".new" or SLOW_OPEN_SUFFIX, the syncs of folders and the closes it
// failed ("close-failed PATH"), and slow_disk_opens() counts those opens.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static atomic_int open_ms = -1; // -1: not read from the environment yet
static atomic_int first_only;
static atomic_int sync_ms;
static atomic_long opens;
static atomic_int fail_read_opens, fail_closes, fail_syncs, fail_renames;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char seen[64][512]; // paths opened once already, for SLOW_OPEN_FIRST
static int seen_count;
static char events[16384];

static int env_int(const char *name)
{
    const char *value = getenv(name);
    return value ? atoi(value) : 0;
}

static void configure_from_environment(void)
{
    int expected = -1;
    if (atomic_load(&open_ms) != -1)
        return;
    atomic_store(&fail_read_opens, env_int("FAIL_READ_OPENS"));
    atomic_store(&fail_closes, env_int("FAIL_CLOSES"));
    atomic_store(&fail_renames, env_int("FAIL_RENAMES"));
    atomic_store(&fail_syncs, env_int("FAIL_SYNCS"));
    atomic_store(&first_only, env_int("SLOW_OPEN_FIRST"));
    atomic_store(&sync_ms, env_int("SLOW_SYNC_MS"));
    atomic_compare_exchange_strong(&open_ms, &expected, env_int("SLOW_OPEN_MS"));
}

void slow_disk_set(int open_wait_ms, int first_open_only, int sync_wait_ms)
{
    pthread_mutex_lock(&lock);
    seen_count = 0;
    events[0] = '\0';
    pthread_mutex_unlock(&lock);
    atomic_store(&first_only, first_open_only);
    atomic_store(&sync_ms, sync_wait_ms);
    atomic_store(&open_ms, open_wait_ms);
    atomic_store(&opens, 0);
}

// Counts of failures to come for read-only opens, closes of new files and syncs; -1: always.
void slow_disk_fail(int read_opens, int closes, int syncs)
{
    configure_from_environment();
    atomic_store(&fail_read_opens, read_opens);
    atomic_store(&fail_closes, closes);
    atomic_store(&fail_syncs, syncs);
}

void slow_disk_fail_renames(int renames)
{
    configure_from_environment();
    atomic_store(&fail_renames, renames);
}

// Takes one failure from a count: true when the call is to fail.
static int take_failure(atomic_int *count)
{
    int left = atomic_load(count);
    while (left != 0) {
        if (left < 0 || atomic_compare_exchange_weak(count, &left, left - 1))
            return 1;
    }
    return 0;
}

long slow_disk_opens(void)
{
    return atomic_load(&opens);
}

// Copies the event list into buffer, one "sync PATH" or "rename FROM TO" a line.
void slow_disk_events(char *buffer, size_t size)
{
    pthread_mutex_lock(&lock);
    snprintf(buffer, size, "%s", events);
    pthread_mutex_unlock(&lock);
}

static int ends_with(const char *text, const char *end)
{
    const size_t a = strlen(text), b = strlen(end);
    return a >= b && strcmp(text + a - b, end) == 0;
}

static int watched(const char *path)
{
    const char *suffix = getenv("SLOW_OPEN_SUFFIX");
    return path && (ends_with(path, suffix ? suffix : ".ini") || ends_with(path, ".new"));
}

static void note(const char *what, const char *a, const char *b)
{
    pthread_mutex_lock(&lock);
    const size_t used = strlen(events);
    snprintf(events + used, sizeof events - used, "%s %s%s%s\n", what, a, b ? " " : "",
             b ? b : "");
    pthread_mutex_unlock(&lock);
}

static void pause_ms(int ms)
{
    if (ms > 0) {
        const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
}

static void before_open(const char *path)
{
    configure_from_environment();
    const char *suffix = getenv("SLOW_OPEN_SUFFIX");
    if (!path || !ends_with(path, suffix ? suffix : ".ini"))
        return;
    atomic_fetch_add(&opens, 1);
    int wait = 1;
    if (atomic_load(&first_only)) {
        pthread_mutex_lock(&lock);
        for (int i = 0; i < seen_count && wait; ++i)
            wait = strcmp(seen[i], path) != 0;
        if (wait && seen_count < 64)
            snprintf(seen[seen_count++], sizeof seen[0], "%s", path);
        pthread_mutex_unlock(&lock);
    }
    if (!wait)
        return;
    const char *mark = getenv("OPEN_MARK");
    if (mark) {
        const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
    pause_ms(atomic_load(&open_ms));
}

// The path a descriptor was opened at, or "".
static void path_of(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

static int is_folder(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

static void before_sync(int fd)
{
    configure_from_environment();
    static int log_fd = -2;
    if (log_fd == -2) {
        const char *path = getenv("SYNC_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (log_fd >= 0) {
        char line[32];
        const int n = snprintf(line, sizeof line, "%.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        if (write(log_fd, line, (size_t)n) != n)
            log_fd = -1;
    }
    char path[512];
    path_of(fd, path, sizeof path);
    if (watched(path) || is_folder(fd))
        note("sync", path, NULL);
    pause_ms(atomic_load(&sync_ms));
}

// POSIX's way around ISO C's rule against turning a data pointer into a function pointer.
#define REAL(function) \
    static __typeof__(&function) real; \
    if (!real) \
        *(void **)&real = dlsym(RTLD_NEXT, #function)

int open(const char *path, int flags, ...)
{
    REAL(open);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    before_open(path);
    const char *suffix = getenv("SLOW_OPEN_SUFFIX");
    // Qt's own files (qtlogging.ini) are not the program's settings.
    if ((flags & O_ACCMODE) == O_RDONLY && ends_with(path, suffix ? suffix : ".ini")
        && strstr(path, "/farbwacht") && take_failure(&fail_read_opens)) {
        errno = EIO;
        return -1;
    }
    return real(path, flags, mode);
}

// On 64-bit systems open64 is open itself.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));

int rename(const char *from, const char *to)
{
    REAL(rename);
    configure_from_environment();
    if (watched(from))
        note("rename", from, to);
    if (ends_with(from, ".new") && take_failure(&fail_renames)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

int memfd_create(const char *name, unsigned int flags)
{
    REAL(memfd_create);
    const char *failing = getenv("FAIL_MEMFD");
    if (failing && name && strcmp(name, failing) == 0) {
        errno = ENOMEM;
        return -1;
    }
    return real(name, flags);
}

// A network file system writes back at close, and tells of a failure only there.
int close(int fd)
{
    REAL(close);
    configure_from_environment();
    if (atomic_load(&fail_closes) != 0) {
        char path[512];
        path_of(fd, path, sizeof path);
        if (ends_with(path, ".new") && take_failure(&fail_closes)) {
            note("close-failed", path, NULL);
            struct stat info;
            if (fstat(fd, &info) == 0)
                (void)!ftruncate(fd, info.st_size / 2);
            real(fd);
            errno = EDQUOT;
            return -1;
        }
    }
    return real(fd);
}

int fsync(int fd)
{
    REAL(fsync);
    before_sync(fd);
    if (take_failure(&fail_syncs)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    before_sync(fd);
    if (take_failure(&fail_syncs)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}
