/* The screen as the X server shows it, read by a small client beside the program under
 * test: a 5 x 5 grid of single root-window pixels, fetched in one round trip and polled
 * every millisecond. The program under test is not touched.
 *
 *   screen_sampler capture X0 Y0 X1 Y1
 *       prints the 25 colours once they have been steady for 300 ms
 *   screen_sampler exec X0 Y0 X1 Y1 EXPECT TIMEOUT_MS -- PROGRAM [ARGS...]
 *       starts PROGRAM and waits until the grid shows EXPECT; prints the time from the
 *       start, VmHWM of the program at that moment, and its PID (the program keeps running)
 *   screen_sampler key X0 Y0 X1 Y1 EXPECT TIMEOUT_MS KEYSYM
 *       presses and releases the key through XTEST and waits until the grid shows EXPECT
 *   screen_sampler changes X0 Y0 X1 Y1 DURATION_MS [WATCH_DIR WATCH_FILE]
 *       records when the grid changes to another uniform colour; with WATCH_*, also counts
 *       the times WATCH_FILE is written into WATCH_DIR (replaced or closed after writing)
 *
 * EXPECT is one RRGGBB for all 25 points, or 25 of them separated by commas.
 */
#define _GNU_SOURCE
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

enum { kPoints = 25 };

static xcb_connection_t *connection;
static xcb_window_t root;
static int px[kPoints], py[kPoints];

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_until(double deadline_ms)
{
    const double left = deadline_ms - now_ms();
    if (left <= 0)
        return;
    struct timespec t = {(time_t)(left / 1e3), (long)((left - (time_t)(left / 1e3) * 1e3) * 1e6)};
    nanosleep(&t, NULL);
}

static void set_grid(char **argv)
{
    const int x0 = atoi(argv[0]), y0 = atoi(argv[1]), x1 = atoi(argv[2]), y1 = atoi(argv[3]);
    for (int i = 0; i < kPoints; ++i) {
        px[i] = x0 + (x1 - x0) * (i % 5) / 4;
        py[i] = y0 + (y1 - y0) * (i / 5) / 4;
    }
}

/* One round trip: all 25 requests go out before the first reply is read. */
static int read_grid(uint32_t colours[kPoints])
{
    xcb_get_image_cookie_t cookies[kPoints];
    for (int i = 0; i < kPoints; ++i)
        cookies[i] = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, (int16_t)px[i],
                                   (int16_t)py[i], 1, 1, ~0u);
    int ok = 1;
    for (int i = 0; i < kPoints; ++i) {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookies[i], NULL);
        if (!reply || xcb_get_image_data_length(reply) < 3) {
            ok = 0;
        } else {
            const uint8_t *data = xcb_get_image_data(reply); /* B G R X on a 24-bit screen */
            colours[i] = (uint32_t)data[2] << 16 | (uint32_t)data[1] << 8 | data[0];
        }
        free(reply);
    }
    return ok;
}

static int parse_expect(const char *text, uint32_t expect[kPoints])
{
    int n = 0;
    const char *p = text;
    while (*p && n < kPoints) {
        expect[n++] = (uint32_t)strtoul(p, NULL, 16);
        p = strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    if (n == 1)
        for (int i = 1; i < kPoints; ++i)
            expect[i] = expect[0];
    return n == 1 || n == kPoints;
}

static int matches(const uint32_t a[kPoints], const uint32_t b[kPoints])
{
    return memcmp(a, b, sizeof(uint32_t) * kPoints) == 0;
}

/* Polls every millisecond until the grid equals `expect`; returns the time, or -1. */
static double wait_for(const uint32_t expect[kPoints], double deadline_ms)
{
    uint32_t seen[kPoints];
    for (double next = now_ms(); now_ms() < deadline_ms; next += 1.0) {
        if (read_grid(seen) && matches(seen, expect))
            return now_ms();
        sleep_until(next + 1.0);
    }
    return -1;
}

static long vm_hwm_kb(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *file = fopen(path, "r");
    long kb = -1;
    while (file && fgets(line, sizeof line, file))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    if (file)
        fclose(file);
    return kb;
}

static xcb_keycode_t keycode_of(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, (uint8_t)count), NULL);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count && !found; ++k)
            for (int s = 0; s < map->keysyms_per_keycode; ++s)
                if (syms[k * map->keysyms_per_keycode + s] == keysym)
                    found = (xcb_keycode_t)(setup->min_keycode + k);
        free(map);
    }
    return found;
}

static int capture(void)
{
    uint32_t last[kPoints] = {0}, seen[kPoints];
    double steady_since = now_ms();
    const double give_up = now_ms() + 30000;
    while (now_ms() < give_up) {
        if (!read_grid(seen))
            return 1;
        if (!matches(seen, last)) {
            memcpy(last, seen, sizeof last);
            steady_since = now_ms();
        } else if (now_ms() - steady_since >= 300) {
            for (int i = 0; i < kPoints; ++i)
                printf("%06" PRIX32 "%s", last[i], i + 1 < kPoints ? "," : "\n");
            return 0;
        }
        sleep_until(now_ms() + 1.0);
    }
    return 1;
}

static int changes(double duration_ms, const char *watch_dir, const char *watch_file)
{
    int watch = -1;
    if (watch_dir) {
        watch = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(watch, watch_dir, IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    long writes = 0;
    uint32_t seen[kPoints], last = 0xFFFFFFFF;
    const double start = now_ms();
    printf("changes:");
    for (double next = start; now_ms() < start + duration_ms; next += 1.0) {
        if (read_grid(seen)) {
            int uniform = 1;
            for (int i = 1; i < kPoints; ++i)
                uniform &= seen[i] == seen[0];
            if (uniform && seen[0] != last) {
                if (last != 0xFFFFFFFF)
                    printf(" %.3f", now_ms() - start);
                last = seen[0];
            }
        }
        if (watch >= 0) {
            char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
            ssize_t got;
            while ((got = read(watch, buffer, sizeof buffer)) > 0) {
                for (char *p = buffer; p < buffer + got;) {
                    const struct inotify_event *event = (const struct inotify_event *)p;
                    if (event->len && strcmp(event->name, watch_file) == 0)
                        ++writes;
                    p += sizeof *event + event->len;
                }
            }
        }
        sleep_until(next + 1.0);
    }
    printf("\nwrites: %ld\n", writes);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "see the comment at the top of screen_sampler.c\n");
        return 2;
    }
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    set_grid(argv + 2);
    const char *mode = argv[1];
    uint32_t expect[kPoints];

    if (strcmp(mode, "capture") == 0)
        return capture();

    if (strcmp(mode, "changes") == 0)
        return changes(atof(argv[6]), argc > 8 ? argv[7] : NULL, argc > 8 ? argv[8] : NULL);

    if (argc < 9 || !parse_expect(argv[6], expect))
        return 2;
    const double timeout = atof(argv[7]);

    if (strcmp(mode, "exec") == 0 && strcmp(argv[8], "--") == 0 && argc > 9) {
        const double start = now_ms();
        const pid_t pid = fork();
        if (pid == 0) {
            /* The program must not hold the sampler's output open after it has finished. */
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvp(argv[9], argv + 9);
            _exit(127);
        }
        const double seen = wait_for(expect, start + timeout);
        const long hwm = vm_hwm_kb(pid);
        if (seen < 0) {
            kill(pid, SIGKILL);
            fprintf(stderr, "timeout\n");
            return 1;
        }
        printf("first_frame_ms %.3f\nvmhwm_kb %ld\npid %d\n", seen - start, hwm, (int)pid);
        return 0;
    }

    if (strcmp(mode, "key") == 0) {
        const xcb_keycode_t key = keycode_of((xcb_keysym_t)strtoul(argv[8], NULL, 0));
        if (!key)
            return 2;
        const double start = now_ms();
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
        const double seen = wait_for(expect, start + timeout);
        if (seen < 0) {
            fprintf(stderr, "timeout\n");
            return 1;
        }
        printf("key_to_screen_ms %.3f\n", seen - start);
        return 0;
    }
    return 2;
}
