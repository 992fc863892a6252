// An LD_PRELOAD shim for the benchmark: makes every fsync and fdatasync of the process
// SLOW_SYNC_MS milliseconds slower, as on an SD card, a USB stick or a busy disk, and logs the
// moment of each call (CLOCK_MONOTONIC, in milliseconds) as a line in the file SYNC_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void before_sync(void)
{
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
    const char *delay = getenv("SLOW_SYNC_MS");
    const long ms = delay ? atol(delay) : 0;
    if (ms > 0) {
        const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "fsync"); // POSIX's way around ISO C's rule
    before_sync();
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "fdatasync");
    before_sync();
    return real(fd);
}
