#!/usr/bin/env python3
"""Benchmarks of Farbwacht against the floor, measured on the screen of a real X server.

Every figure is measured for the floor (bench/floor.cpp) and for farbwacht in the same run,
interleaved, after a discarded warm-up, and given as median [min-max] and as the ratio to the
floor. What counts is what the X server shows: bench/screen_sampler.c reads 25 root-window
pixels per round trip, every millisecond. Each run of a program gets a fresh settings folder.

    python3 bench/run_bench.py --build build/bench [--rounds 20] [--quick]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RED, BLUE, WHITE = "FF0000", "0000FF", "FFFFFF"
# The change dialog's title, by which the bench finds its window, as the real-window tests do.
CHANGE_DIALOG = "^Automatisches Umschalten$"
KEY_RETURN = "0xff0d"


class Xvfb:
    """An X server of our own, ended with the benchmark."""

    def __init__(self, size):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.width, self.height = (int(v) for v in size.split("x"))

    def close(self):
        self.process.terminate()
        self.process.wait()


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.farbwacht = os.path.join(self.build, "farbwacht")
        self.floor = os.path.join(self.build, "bench", "floor")
        self.sampler = os.path.join(self.build, "bench", "screen_sampler")
        # The program's menu and fixed colours, from its own tables (program_tables).
        self.tables = os.path.join(self.build, "program_tables")
        self.menu_keys = {}  # caption: the keys that walk the menu to it
        colours = subprocess.run([self.tables, "colours"], check=True, capture_output=True,
                                 text=True).stdout.splitlines()
        self.stored_number = {line.split()[0]: line.split()[1] for line in colours}
        self.rounds = args.rounds
        self.quick = args.quick
        self.only = args.only
        self.rows = []
        self.failures = []
        self.temp = tempfile.mkdtemp(prefix="farbwacht-bench-")
        self.x = None
        self.running = set()  # programs started and not yet stopped

    # --- plumbing -------------------------------------------------------------------------
    def env(self, config=None, extra=None):
        env = dict(os.environ, DISPLAY=self.x.display, QT_QPA_PLATFORM="xcb", **(extra or {}))
        if config:
            env["XDG_CONFIG_HOME"] = config
        return env

    def config(self, farbwacht=None, duded=None):
        """A fresh settings folder holding the given [Status]/[Setup] keys."""
        folder = tempfile.mkdtemp(dir=self.temp)
        os.makedirs(os.path.join(folder, "farbwacht"))
        for name, section, keys in (("Farbwacht", "Status", farbwacht), ("Duded", "Setup", duded)):
            if keys:
                with open(os.path.join(folder, "farbwacht", name + ".ini"), "w") as f:
                    f.write(f"[{section}]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()))
        return folder

    def grid(self):
        # Away from the icon and the labels in the top-left corner and along the top.
        return [str(v) for v in (80, 80, self.x.width - 80, self.x.height - 80)]

    def sample(self, *args, env=None):
        out = subprocess.run([self.sampler, *args], env=env or self.env(), capture_output=True,
                             text=True, timeout=120)
        if out.returncode != 0:
            raise RuntimeError(f"screen_sampler {' '.join(args)}: {out.stderr.strip()}")
        return out.stdout

    def start(self, command, expect, config=None, timeout=20000, extra_env=None):
        """Starts a program; returns (ms to the expected screen, VmHWM kB, pid)."""
        out = self.sample("exec", *self.grid(), expect, str(timeout), "--", *command,
                          env=self.env(config, extra_env))
        values = dict(line.split() for line in out.splitlines())
        self.running.add(int(values["pid"]))
        return float(values["first_frame_ms"]), int(values["vmhwm_kb"]), int(values["pid"])

    def key(self, expect, keysym=KEY_RETURN):
        out = self.sample("key", *self.grid(), expect, "5000", keysym)
        return float(out.split()[1])

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True)

    @staticmethod
    def alive(pid):
        """Whether the process runs: neither gone nor a zombie its parent has not reaped."""
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (FileNotFoundError, ProcessLookupError):
            return False

    def stop(self, pid):
        self.running.discard(pid)
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        # farbwacht ends on SIGTERM as on "Ende", after writing what waits for the disk: on a
        # busy machine that can take a few seconds.
        for _ in range(1000):
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    return
            except ChildProcessError:
                # not our child: the sampler started it; wait until it is gone
                if not self.alive(pid):
                    return
            time.sleep(0.01)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # it ended just now

    def visible_windows(self, name=""):
        """The mapped windows whose title matches."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                              env=self.env(), capture_output=True, text=True).stdout.split()

    @staticmethod
    def wait_for(condition, what, seconds=20):
        """Waits until the condition holds; a busy machine takes its time, a broken one fails."""
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what} within {seconds} s")
            time.sleep(0.01)

    def open_menu_and_walk(self, *keys):
        """Opens a program's context menu and presses the keys, leaving Return to the sampler."""
        before = len(self.visible_windows())
        self.xdotool("mousemove", str(self.x.width - 400), str(self.x.height // 2), "click", "1")
        # The menu is a window of its own: the keys go to it once it is mapped.
        self.wait_for(lambda: len(self.visible_windows()) > before, "no menu opened")
        self.xdotool("key", *keys)
        time.sleep(0.05)

    def open_menu_at(self, caption, *then):
        """Opens farbwacht's context menu and walks to the entry with that caption, by the keys
        that the program's own menu table gives for it."""
        if caption not in self.menu_keys:  # asked once, not in every round
            self.menu_keys[caption] = subprocess.run(
                [self.tables, "keys", caption], check=True, capture_output=True,
                text=True).stdout.split()
        self.open_menu_and_walk(*self.menu_keys[caption], *then)

    # --- reporting ------------------------------------------------------------------------
    @staticmethod
    def summary(values):
        if not values:
            return "-"
        return f"{statistics.median(values):.1f} [{min(values):.1f}-{max(values):.1f}]"

    def row(self, figure, floor, ours, goal, met):
        ratio = (statistics.median(ours) / statistics.median(floor)
                 if floor and ours and statistics.median(floor) else None)
        self.rows.append((figure, self.summary(floor), self.summary(ours),
                          f"{ratio:.2f}" if ratio is not None else "-", goal,
                          "yes" if met else "NO"))
        if not met:
            self.failures.append(figure)

    def print_table(self):
        header = ("figure", "floor", "farbwacht", "ratio", "goal", "met")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(6)]
        line = lambda r: "| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))

    # --- figures --------------------------------------------------------------------------
    def startup(self):
        floor_ms, text_ms, ours_ms, pic_ms = [], [], [], []
        floor_kb, text_kb, ours_kb, pic_kb = [], [], [], []
        picture = self.picture_signature(self.x)
        for n in range(self.rounds + 1):
            runs = (([self.floor, "--start", RED], RED, None, floor_ms, floor_kb),
                    ([self.floor, "--start", RED, "--text", "1"], RED, None, text_ms, text_kb),
                    ([self.farbwacht], RED, {"Index": "3"}, ours_ms, ours_kb),
                    ([self.farbwacht], picture, {"Index": "7"}, pic_ms, pic_kb))
            for command, expect, stored, times, peaks in runs:
                ms, kb, pid = self.start(command, expect, self.config(stored))
                self.stop(pid)
                if n:  # round 0 is the warm-up
                    times.append(ms)
                    peaks.append(kb / 1024)
        med = statistics.median
        self.row("start-up, plain colour (ms)", floor_ms, ours_ms, "ratio <= 1.10",
                 med(ours_ms) <= 1.10 * med(floor_ms))
        self.row("  against the floor with one text line", text_ms, ours_ms, "(reference)", True)
        self.row("start-up, test picture (ms)", floor_ms, pic_ms, "ratio <= 1.25",
                 med(pic_ms) <= 1.25 * med(floor_ms))
        self.row("peak memory at first frame (MiB)", floor_kb, ours_kb, "ratio <= 1.10",
                 med(ours_kb) <= 1.10 * med(floor_kb))
        self.row("  against the floor with one text line", text_kb, ours_kb, "(reference)", True)
        screen_mib = self.x.width * self.x.height * 4 / 2**20
        self.row("peak memory, test picture (MiB)", floor_kb, pic_kb,
                 f"<= floor + {screen_mib:.1f}", med(pic_kb) <= med(floor_kb) + screen_mib)

    def picture_signature(self, x):
        """The grid's colours once the stretched test picture is on the screen."""
        _, _, pid = self.start([self.farbwacht], RED, self.config({"Index": "3"}))
        self.open_menu_at("Testbild", "Return")
        signature = self.sample("capture", *self.grid()).strip()
        self.stop(pid)
        return signature

    def floor_key_switches(self):
        """The floor's own key-to-colour switch, red and blue in turn, after a warm-up."""
        times = []
        _, _, pid = self.start([self.floor, "--start", RED], RED)
        colour = RED
        for n in range(self.rounds + 1):
            colour = BLUE if colour == RED else RED
            ms = self.key(colour)
            if n:
                times.append(ms)
        self.stop(pid)
        return times

    def bring_to_front(self, pid, expect):
        """Raises a program's window above the others, gives it the keyboard and waits until
        the grid shows it. No window manager runs, so the bench stacks the windows itself."""
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                env=self.env(), capture_output=True, text=True).stdout.split()
        if not window:
            raise RuntimeError(f"no window of {pid}")
        self.xdotool("windowraise", window[0], "windowfocus", window[0])
        for _ in range(20):
            if set(self.sample("capture", *self.grid()).strip().split(",")) == {expect}:
                return
        raise RuntimeError(f"{pid} did not come to the front")

    def menu_latency(self):
        """Three programs run at once and take turns in front, round by round: the floor
        switches colour on a key, the floor with a menu and farbwacht on a menu choice."""
        floor_ms, menu_floor_ms, ours_ms = [], [], []
        _, _, floor = self.start([self.floor, "--start", RED], RED)
        _, _, ours = self.start([self.farbwacht], WHITE, self.config())
        _, _, menu_floor = self.start([self.floor, "--start", "00FF00", "--menu", "1"], "00FF00")
        floor_colour, menu_floor_colour = RED, "00FF00"
        for n in range(self.rounds + 1):
            self.bring_to_front(floor, floor_colour)
            floor_colour = BLUE if floor_colour == RED else RED
            floor_time = self.key(floor_colour)

            self.bring_to_front(menu_floor, menu_floor_colour)
            self.open_menu_and_walk("Down", "Down", "Down", "Down")  # "Blue"
            menu_floor_time = self.key(BLUE)
            self.open_menu_and_walk("Down")  # back to "White", not timed
            self.key(WHITE)
            menu_floor_colour = WHITE

            self.bring_to_front(ours, WHITE)
            self.open_menu_at("Grundfarbe Blau")
            ours_time = self.key(BLUE)
            self.open_menu_at("Farbe Weis")  # back, not timed
            self.key(WHITE)
            if n:  # round 0 is the warm-up
                floor_ms.append(floor_time)
                menu_floor_ms.append(menu_floor_time)
                ours_ms.append(ours_time)
        for pid in (floor, ours, menu_floor):
            self.stop(pid)
        med = statistics.median
        self.row("menu choice to screen (ms)", floor_ms, ours_ms, "<= 16.7 and ratio <= 1.3",
                 med(ours_ms) <= 16.7 and med(ours_ms) <= 1.3 * med(floor_ms))
        self.row("  against the floor with a menu", menu_floor_ms, ours_ms, "(reference)", True)

    def picture_switch_4k(self):
        big = Xvfb("3840x2160")
        small, self.x = self.x, big
        try:
            picture = self.picture_signature(big)
            floor_ms, ours_ms = self.floor_key_switches(), []
            _, _, pid = self.start([self.farbwacht], WHITE, self.config())
            for n in range(self.rounds + 1):
                self.open_menu_at("Testbild")
                ms = self.key(picture)
                if n:
                    ours_ms.append(ms)
                self.open_menu_at("Farbe Weis")
                self.key(WHITE)
            self.stop(pid)
            self.row("test picture switch at 3840x2160 (ms)", floor_ms, ours_ms, "<= 50",
                     statistics.median(ours_ms) <= 50)
        finally:
            self.x = small
            big.close()

    @staticmethod
    def proc_counters(pid):
        switches = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])  # utime + stime
        return switches, ticks * 1000 / os.sysconf("SC_CLK_TCK")

    def idle(self):
        seconds = 2 if self.quick else 10
        results = {}
        for name, command, config in (("floor", [self.floor, "--start", RED], None),
                                      ("farbwacht", [self.farbwacht], self.config({"Index": "3"}))):
            _, _, pid = self.start(command, RED, config)
            time.sleep(3)  # the icon has gone
            strace = subprocess.Popen(["strace", "-c", "-f", "-p", str(pid)],
                                      stderr=subprocess.PIPE, text=True)
            time.sleep(0.2)
            switches0, cpu0 = self.proc_counters(pid)
            time.sleep(seconds)
            switches1, cpu1 = self.proc_counters(pid)
            strace.send_signal(signal.SIGINT)
            report = strace.communicate()[1]
            calls = 0
            for line in report.splitlines():
                if line.strip().endswith("total"):
                    calls = int(line.split()[2]) if len(line.split()) > 3 else int(line.split()[1])
            results[name] = ((switches1 - switches0) / seconds, (cpu1 - cpu0) / seconds,
                             calls / seconds)
            self.stop(pid)
        for i, label in enumerate(("idle wakeups (1/s)", "idle CPU (ms/s)", "idle syscalls (1/s)")):
            self.row(label, [results["floor"][i]], [results["farbwacht"][i]], "0, like the floor",
                     results["farbwacht"][i] == 0)

    def pace(self):
        # farbwacht counts whole seconds on the clock, so a 1 s run may end at its first tick;
        # 3 s leave at least two changes to time even at 500 ms.
        duration = "3" if self.quick else "10"
        for pause in (10, 500):
            floor_stats = self.pace_of_floor(pause, float(duration))
            ours = self.pace_of_farbwacht(pause, duration)
            if pause == 10:
                met = (ours["seen"] >= 0.98 and abs(ours["mean"] - pause) <= 0.02 * pause
                       and ours["p99"] <= pause + 3 and ours["stored"])
                goal = ">= 98 % seen, mean +-2 %, p99 <= +3 ms"
            else:
                met = (abs(ours["mean"] - pause) <= 0.005 * pause and ours["worst"] <= pause + 5
                       and ours["stored"])
                goal = "mean +-0.5 %, worst <= +5 ms"
            self.pace_rows(f"pace {pause} ms", floor_stats, ours, goal, met,
                           written_limit=1 if pause == 10 else None)
        # Beside a mebibyte kept by hand in the settings file, with LF and with CR-only line
        # ends: 1,000 changes, as every tick reads the file and rewrites it once a second (a
        # run long enough that the first and the last write, each at once, do not swell the
        # bytes written a minute).
        kept_duration = "1" if self.quick else "10"
        for name, line_end in (("LF", "\n"), ("CR only", "\r")):
            floor_stats = self.pace_of_floor(10, float(kept_duration))
            ours = self.pace_of_farbwacht(10, kept_duration, hand_kept=line_end)
            met = (ours["seen"] >= 0.95 and ours["p99"] <= 20 and ours["stored"]
                   and ours["kept"])
            self.pace_rows(f"pace 10 ms beside 1 MiB, {name}", floor_stats, ours,
                           ">= 950 of 1,000 seen, p99 <= 20 ms, lines kept", met,
                           written_limit=70)
        # The same change on a disk whose every sync takes 25 ms longer.
        floor_stats = self.pace_of_floor(10, float(duration))
        ours = self.pace_of_farbwacht(10, duration, slow_sync_ms=25)
        met = ours["seen"] >= 0.95 and ours["p99"] <= 10 + 5 and ours["stored"]
        self.pace_rows("pace 10 ms, syncs +25 ms", floor_stats, ours,
                       ">= 95 % seen, p99 <= +5 ms", met)

    def pace_rows(self, name, floor_stats, ours, goal, met, written_limit=None):
        self.row(f"{name}: changes seen (%)", [floor_stats[0] * 100], [ours["seen"] * 100], goal,
                 met)
        self.row(f"{name}: mean interval (ms)", [floor_stats[1]], [ours["mean"]], "", met)
        self.row(f"{name}: p99 interval (ms)", [floor_stats[2]], [ours["p99"]], "", met)
        self.row(f"{name}: worst interval (ms)", [floor_stats[3]], [ours["worst"]],
                 "Index = colour left" if ours["stored"] else "Index NOT the colour left", met)
        self.row(f"{name}: file replaces (1/s)", [], [ours["writes"]], "(reference)", True)
        self.row(f"{name}: syncs (1/s)", [], [ours["syncs"]], "(reference)", True)
        written = ours["mib_per_minute"]
        if written_limit is None:
            self.row(f"{name}: written (MiB/min)", [], [written], "(reference)", True)
        else:
            self.row(f"{name}: written (MiB/min)", [], [written], f"<= {written_limit}",
                     written <= written_limit)

    @staticmethod
    def intervals(stamps, pause):
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        if not gaps:
            return 0.0, 0.0, 0.0, 0.0
        span = stamps[-1] - stamps[0]
        expected = span / pause + 1
        ordered = sorted(gaps)
        p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]
        return len(stamps) / expected, statistics.mean(gaps), p99, max(gaps)

    def changes(self, duration_ms, watch=None):
        args = ["changes", *self.grid(), str(duration_ms)]
        if watch:
            args += watch
        out = self.sample(*args)
        lines = dict(line.split(":", 1) for line in out.splitlines())
        stamps = [float(v) for v in lines["changes"].split()]
        return stamps, int(lines["writes"])

    def pace_of_floor(self, pause, seconds):
        process = subprocess.Popen([self.floor, "--start", WHITE, "--every", str(pause)],
                                   env=self.env())
        time.sleep(1)
        stamps, _ = self.changes(int(seconds * 1000))
        process.terminate()
        process.wait()
        return self.intervals(stamps, pause)

    def pace_of_farbwacht(self, pause, duration, slow_sync_ms=0, hand_kept=None):
        config = self.config(duded={"MSTime": str(pause), "Combo_Brek": duration})
        kept = None
        if hand_kept:
            # Joined once: growing one string key by key copies it every time (minutes).
            lines = [f"[Kept]{hand_kept}"]
            size = len(lines[0])
            while size < 1024 * 1024 - 64:
                lines.append(f"k{len(lines) - 1}=v{hand_kept}")
                size += len(lines[-1])
            kept = "".join(lines)
            with open(os.path.join(config, "farbwacht", "Farbwacht.ini"), "w", newline="") as f:
                f.write(f"[Status]{hand_kept}Index=0{hand_kept}{kept}")
        sync_log = os.path.join(config, "syncs.log")
        shim = {"LD_PRELOAD": os.path.join(self.build, "libslow_disk.so"),
                "SLOW_SYNC_MS": str(slow_sync_ms), "SYNC_LOG": sync_log}
        _, _, pid = self.start([self.farbwacht], WHITE, config, extra_env=shim)
        self.open_menu_at("Auto wechsel", "Return")
        # No window manager gives the dialog the keyboard: the bench does, once it is mapped.
        self.wait_for(lambda: self.visible_windows(CHANGE_DIALOG), "no change dialog opened")
        self.xdotool("windowfocus", "--sync", self.visible_windows(CHANGE_DIALOG)[0])
        folder = os.path.join(config, "farbwacht")
        sampler = subprocess.Popen(
            [self.sampler, "changes", *self.grid(), str(int(float(duration) * 1000) + 1500),
             folder, "Farbwacht.ini"],
            env=self.env(), stdout=subprocess.PIPE, text=True)
        time.sleep(0.1)
        started_ms = time.monotonic() * 1000  # CLOCK_MONOTONIC, as the shim logs
        written_before = self.bytes_written(pid)
        self.xdotool("key", "Tab", "space")  # Start, the next control after the pause list
        out = sampler.communicate()[0]
        written = self.bytes_written(pid) - written_before
        left = set(self.sample("capture", *self.grid()).strip().split(","))
        with open(os.path.join(folder, "Farbwacht.ini")) as f:
            stored = [line.strip() for line in f if line.startswith("Index=")]
        with open(os.path.join(folder, "Farbwacht.ini"), newline="") as f:
            still_kept = kept is None or kept in f.read()
        self.stop(pid)
        lines = dict(line.split(":", 1) for line in out.splitlines())
        stamps = [float(v) for v in lines["changes"].split()]
        if len(stamps) < 2:
            raise RuntimeError(f"the automatic change at {pause} ms showed {len(stamps)} changes")
        with open(sync_log) as f:
            syncs = sum(1 for line in f if float(line) >= started_ms)
        seconds = float(duration)
        count_ratio, mean, p99, worst = self.intervals(stamps, pause)
        return {"seen": count_ratio, "mean": mean, "p99": p99, "worst": worst,
                "stored": len(left) == 1 and stored == [f"Index={self.stored_number.get(left.pop())}"],
                "writes": int(lines["writes"]) / seconds, "syncs": syncs / seconds,
                "kept": still_kept, "mib_per_minute": written / seconds * 60 / 2**20}

    @staticmethod
    def bytes_written(pid):
        """What the process has sent towards the disk so far: the wear it causes."""
        with open(f"/proc/{pid}/io") as f:
            fields = dict(line.split(": ") for line in f.read().splitlines())
        return int(fields["write_bytes"])

    def ini_text(self):
        out = subprocess.run([os.path.join(self.build, "bench", "ini_text_bench")],
                             capture_output=True, text=True, timeout=120, check=True).stdout
        for line in out.splitlines():
            name, parse, edit = line.split()[:3]
            self.row(f"1 MiB settings file, {name}: one read (ms)", [], [float(parse)], "< 20 ms",
                     float(parse) < 20)
            self.row(f"1 MiB settings file, {name}: one edit (ms)", [], [float(edit)], "< 20 ms",
                     float(edit) < 20)

    def run(self):
        self.x = Xvfb("1920x1080")
        figures = {"ini": self.ini_text, "startup": self.startup, "menu": self.menu_latency,
                   "picture4k": self.picture_switch_4k, "idle": self.idle, "pace": self.pace}
        try:
            for name, measure in figures.items():
                if self.only and name not in self.only:
                    continue
                try:
                    measure()
                except RuntimeError as error:
                    # A menu that missed its keys on a busy machine; the smoke run tries once
                    # more before it calls the bench broken.
                    if not self.quick:
                        raise
                    print(f"{name}: {error}; once more", file=sys.stderr)
                    for pid in list(self.running):
                        self.stop(pid)
                    measure()
        finally:
            for pid in list(self.running):
                self.stop(pid)
            self.x.close()
            shutil.rmtree(self.temp, ignore_errors=True)
        self.print_table()
        return 0 if not self.failures else 3


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a Release build folder")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--quick", action="store_true",
                        help="one round each and short runs, to check that the bench works")
    parser.add_argument("--only", nargs="*",
                        help="measure only these: ini startup menu picture4k idle pace")
    args = parser.parse_args()
    if args.quick:
        args.rounds = 1
    bench = Bench(args)
    code = bench.run()
    if args.quick:
        return 0  # a smoke run checks that every figure can be measured, not the goals
    return code


if __name__ == "__main__":
    sys.exit(main())
