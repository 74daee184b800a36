#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the game and its floors in turn on a private X server and prints each
figure as game, floor and ratio. tools/bench/run.sh builds what it needs and
calls this; see the README for what is measured."""

import argparse
import ctypes
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SCREEN = "1280x1024x24"
PR_SET_CHILD_SUBREAPER = 36

INTRO = "Z-VORTAN 99"
MENU = "Z-VORTAN 99 - Главное меню"
RACE = "Z-VORTAN-99"
ARCADE = "Z VORTAN 99"
CHOOSER = "Выбор того, на чем ездить собираешься"

# Client points of the buttons the game is driven through.
INTRO_BACKGROUND = (20, 300)
MENU_RACE = (60, 96)
MENU_ARCADE = (60, 40)
RACE_CAR = (136, 64)
ARCADE_CAR = (144, 80)
NEW_GAME = (312, 19)
MAIN_MENU = (312, 43)

# The road, where the oncoming car falls at every tick; and the player's
# rows, where a step left or right shows (the floor's block stands there too).
ROAD = (94, 0, 148, 375)
PLAYER = (132, 272, 76, 73)

# The intro's pieces fly in and its three sounds play in the first seconds.
INTRO_SETTLED_S = 7.0
# An arcade game stays safe this long after "New Game": its first car is
# still above the player.
ARCADE_SAFE_S = (0.2, 1.2)
TICK_MS = 40
# Longer gaps between frames are the race's one-second pause after a crash.
TICK_GAP_LIMIT_MS = 500

FIGURES = [
    # key, label, unit, floor, goal
    ("pixels_ms", "exec → first pixels of the intro", "ms", "A", "≤ 1.3× A"),
    ("map_ms", "exec → window mapped", "ms", "A", "≤ 1.2× A"),
    # Against the Russian game of the same pair: Chinese loads its own face.
    ("pixels_zh_ms", "exec → first pixels, zh_CN desktop", "ms", "ru", "≈ ru"),
    ("wakeups_intro", "wakeups at the intro", "/s", "A", "≤ 1.1× A"),
    ("wakeups_menu", "wakeups at the menu", "/s", "A", "≤ 1.1× A"),
    ("cpu_intro", "idle CPU at the intro", "%", "A", "≤ 1.1× A"),
    ("cpu_menu", "idle CPU at the menu", "%", "A", "≤ 1.1× A"),
    ("cpu_race", "CPU in a race with its music", "%", "B", "≤ 2× B"),
    ("cpu_arcade", "CPU in the arcade", "%", "B", "≤ 2× B"),
    ("tick_p99", "race tick: interval error p99", "ms", None, "< 2 ms"),
    ("frame_p99", "race frames on screen: interval error p99", "ms", None, "–"),
    ("rss_mb", "resident memory 2 s after start", "MB", "B", "stay ≤ B"),
    ("key_ms", "key to pixel", "ms", "A", "stay ≤ A"),
]


class Failure(Exception):
    pass


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(*command, **kwargs):
    return subprocess.run(command, check=False, capture_output=True, text=True, **kwargs).stdout


# --- the X server -----------------------------------------------------------


def start_xvfb(tmp):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise Failure("Xvfb did not start: " + open(os.path.join(tmp, "xvfb.log")).read())
            number += chunk
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return server


def find_window(name, timeout=20.0, pid=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name",
                  "^" + name + "$").split()
        if ids:
            return ids[0]
        if pid is not None and not alive(pid):
            raise Failure(f"the program ended while waiting for the window {name!r}")
        time.sleep(0.05)
    raise Failure(f"no window {name!r}")


def wait_gone(name, timeout=10.0):
    deadline = time.monotonic() + timeout
    while run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name",
              "^" + name + "$").split():
        if time.monotonic() > deadline:
            raise Failure(f"the window {name!r} stayed")
        time.sleep(0.05)


def click(window, point):
    run("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]), "click", "1")


# --- the process ------------------------------------------------------------


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def tasks(pid):
    """Voluntary switches and ns on the CPU of each live thread."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = next(int(line.split()[1]) for line in f
                                if line.startswith("voluntary_ctxt_switches"))
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            out[tid] = (switches, ns)
        except (OSError, StopIteration):
            pass
    return out


def process_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class Sample:
    """Wakeups and CPU of a process between begin() and end()."""

    def begin(self, pid):
        self.pid = pid
        self.t0 = time.monotonic()
        self.tasks0 = tasks(pid)
        self.ticks0 = process_ticks(pid)

    def end(self):
        tasks1 = tasks(self.pid)
        ticks1 = process_ticks(self.pid)
        self.seconds = time.monotonic() - self.t0
        switches = ns = 0
        for tid, (s1, n1) in tasks1.items():
            s0, n0 = self.tasks0.get(tid, (0, 0))
            switches += s1 - s0
            ns += n1 - n0
        self.switches = switches
        # A thread that ended took its nanoseconds along; the process's
        # own clock-tick count keeps them.
        if set(self.tasks0) <= set(tasks1):
            self.cpu_s = ns / 1e9
        else:
            self.cpu_s = (ticks1 - self.ticks0) / os.sysconf("SC_CLK_TCK")
        return self

    def wakeups(self):
        return self.switches / self.seconds

    def cpu(self):
        return 100.0 * self.cpu_s / self.seconds


def sample(pid, seconds):
    s = Sample()
    s.begin(pid)
    time.sleep(seconds)
    return s.end()


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS"):
                return int(line.split()[1]) / 1024.0
    raise Failure("no VmRSS")


class Launched:
    """A program started through the X helper, which times its window."""

    def __init__(self, bench, name, command):
        self.log = os.path.join(bench.tmp, name + ".log")
        self.started = time.monotonic()
        helper = subprocess.run([bench.xwatch, "launch", self.log, "--", *command],
                                capture_output=True, text=True, cwd=bench.build, check=False)
        values = dict(line.split(None, 1) for line in helper.stdout.splitlines() if " " in line)
        self.pid = int(values["pid"]) if "pid" in values else None
        if helper.returncode != 0:
            self.stop()
            raise Failure(f"{name}: {helper.stderr.strip()}\n{self.tail()}")
        self.window = str(int(values["window"], 16))
        self.map_ms = float(values["map_ms"])
        self.pixels_ms = float(values["pixels_ms"])

    def at(self, seconds):
        """Sleeps until that long after the start."""
        time.sleep(max(0.0, self.started + seconds - time.monotonic()))

    def tail(self):
        try:
            return "".join(open(self.log).readlines()[-10:])
        except OSError:
            return ""

    def stop(self):
        if self.pid is None:
            return
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 5
        while alive(self.pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        if alive(self.pid):
            os.kill(self.pid, signal.SIGKILL)
        # The helper has ended: as the subreaper we are the program's parent now.
        try:
            os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:
            pass
        self.pid = None


# --- the runs -----------------------------------------------------------------


def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def frame_times(text):
    """Drawing times, those within a few ms of each other taken as one frame."""
    frames = []
    for line in text.splitlines():
        t = float(line.split()[0])
        if not frames or t - frames[-1] > 8.0:
            frames.append(t)
    return frames


class TickProbe:
    """A perf uprobe on the race's tick handler: the tick's own timing, without
    the X server's. Needs perf and root, and a game with its symbols; without
    them the figure is left out."""

    EVENT = "zvortan_bench:tick"
    SYMBOL = "_ZN6TForm211Timer1TimerEv"

    def __init__(self, game):
        self.ready = False
        if os.geteuid() != 0 or not shutil.which("perf") or not shutil.which("nm"):
            return
        address = [line.split()[0] for line in run("nm", game).splitlines()
                   if line.endswith(" " + self.SYMBOL)]
        if not address:
            return
        subprocess.run(["perf", "probe", "-q", "-d", self.EVENT], capture_output=True)
        self.ready = subprocess.run(
            ["perf", "probe", "-q", "-x", game, "-a", f"{self.EVENT}=0x{address[0]}"],
            capture_output=True).returncode == 0

    def record(self, pid, seconds, out):
        if not self.ready:
            return None
        return subprocess.Popen(["perf", "record", "-q", "-o", out, "-e", self.EVENT,
                                 "-p", str(pid), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @staticmethod
    def times(recording, out):
        if recording is None or recording.wait() != 0:
            return []
        text = run("perf", "script", "-i", out, "-F", "time")
        return [float(t.rstrip(":")) * 1000.0 for t in text.split()]

    def remove(self):
        if self.ready:
            subprocess.run(["perf", "probe", "-q", "-d", self.EVENT], capture_output=True)


def tick_errors(times):
    return [abs(b - a - TICK_MS) for a, b in zip(times, times[1:])
            if b - a < TICK_GAP_LIMIT_MS]


class Bench:
    def __init__(self, build, tmp, seconds, presses, game):
        self.build = build
        self.game_path = game
        self.tmp = tmp
        self.seconds = seconds
        self.presses = presses
        self.xwatch = os.path.join(build, "bench_xwatch")
        self.tick_intervals = 0
        self.probe = None

    def keys(self, window):
        """Median ms from each arrow key to the pixels, Left and Right in turn."""
        times = []
        for i in range(self.presses):
            out = run(self.xwatch, "key", window, "Left" if i % 2 == 0 else "Right",
                      *map(str, PLAYER)).strip()
            try:
                times.append(float(out))
            except ValueError:
                log(f"    key {i + 1}: {out or 'no answer'}")
        return statistics.median(times) if times else None

    def game(self):
        g = Launched(self, "game", [self.game_path])
        try:
            r = {"map_ms": g.map_ms, "pixels_ms": g.pixels_ms}
            g.at(2.0)
            r["rss_mb"] = rss_mb(g.pid)
            g.at(INTRO_SETTLED_S)
            s = sample(g.pid, self.seconds)
            r["wakeups_intro"], r["cpu_intro"] = s.wakeups(), s.cpu()

            click(g.window, INTRO_BACKGROUND)
            menu = find_window(MENU, pid=g.pid)
            wait_gone(INTRO)
            time.sleep(1.0)
            s = sample(g.pid, self.seconds)
            r["wakeups_menu"], r["cpu_menu"] = s.wakeups(), s.cpu()

            # A race: 75 s on its clock before time is up.
            click(menu, MENU_RACE)
            race = find_window(RACE, pid=g.pid)
            click(find_window(CHOOSER, pid=g.pid), RACE_CAR)
            wait_gone(CHOOSER)
            click(race, NEW_GAME)
            time.sleep(1.0)
            frames = subprocess.Popen([self.xwatch, "frames", race, str(self.seconds),
                                       *map(str, ROAD)], stdout=subprocess.PIPE, text=True)
            ticks_file = os.path.join(self.tmp, "ticks.data")
            ticks = self.probe.record(g.pid, self.seconds, ticks_file) if self.probe else None
            s = sample(g.pid, self.seconds)
            out, _ = frames.communicate()
            r["cpu_race"] = s.cpu()
            errors = tick_errors(TickProbe.times(ticks, ticks_file))
            if errors:
                r["tick_p99"] = percentile(errors, 99)
                self.tick_intervals += len(errors)
            errors = tick_errors(frame_times(out))
            if errors:
                r["frame_p99"] = percentile(errors, 99)
            # A fresh game, so that time does not run out under the keys.
            click(race, NEW_GAME)
            time.sleep(0.5)
            r["key_ms"] = self.keys(race)

            # The arcade ends at its first crash: each "New Game" gives a
            # second of play before the first car can reach the player.
            click(race, MAIN_MENU)
            menu = find_window(MENU, pid=g.pid)
            click(menu, MENU_ARCADE)
            arcade = find_window(ARCADE, pid=g.pid)
            click(find_window(CHOOSER, pid=g.pid), ARCADE_CAR)
            wait_gone(CHOOSER)
            cpu_s = seconds = 0.0
            for _ in range(max(1, round(self.seconds))):
                click(arcade, NEW_GAME)
                pressed = time.monotonic()
                time.sleep(ARCADE_SAFE_S[0])
                s = Sample()
                s.begin(g.pid)
                time.sleep(max(0.0, pressed + ARCADE_SAFE_S[1] - time.monotonic()))
                s.end()
                cpu_s += s.cpu_s
                seconds += s.seconds
            r["cpu_arcade"] = 100.0 * cpu_s / seconds
            if not alive(g.pid):
                raise Failure("the game ended during the run\n" + g.tail())
            return r
        finally:
            g.stop()

    def chinese(self):
        """The start alone, on a Chinese desktop."""
        g = Launched(self, "zh_CN", ["env", "LANGUAGE=zh_CN", self.game_path])
        g.stop()
        return {"pixels_ms": g.pixels_ms}

    def floor_a(self):
        f = Launched(self, "floor_a", [os.path.join(self.build, "bench_floor_a")])
        try:
            r = {"map_ms": f.map_ms, "pixels_ms": f.pixels_ms}
            f.at(INTRO_SETTLED_S)
            s = sample(f.pid, self.seconds)
            for at in ("intro", "menu"):
                r["wakeups_" + at], r["cpu_" + at] = s.wakeups(), s.cpu()
            r["key_ms"] = self.keys(f.window)
            return r
        finally:
            f.stop()

    def floor_b(self):
        f = Launched(self, "floor_b", [os.path.join(self.build, "bench_floor_b"), SOUNDFONT,
                                       os.path.join(self.build, "sounds", "music.mid")])
        try:
            f.at(2.0)
            r = {"rss_mb": rss_mb(f.pid)}
            time.sleep(1.0)
            s = sample(f.pid, self.seconds)
            r["cpu_race"] = r["cpu_arcade"] = s.cpu()
            return r
        finally:
            f.stop()


# --- the report ---------------------------------------------------------------


def spread(values, digits, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    text = f"{statistics.median(values):.{digits}f}{unit}"
    if len(values) > 1:
        text += f" ({min(values):.{digits}f}–{max(values):.{digits}f})"
    return text


def digits_for(unit):
    return {"ms": 1, "/s": 0, "%": 2, "MB": 1}[unit]


def report(pairs, tick_intervals):
    rows = [("figure", "game", "floor", "ratio", "goal")]
    for key, label, unit, floor, goal in FIGURES:
        d = digits_for(unit)
        game = [p["game"].get(key) for p in pairs]
        row = [f"{label} ({unit})", spread(game, d)]
        if floor is None:
            row += ["–", "–"]
        else:
            other = [p[floor].get(key) for p in pairs]
            ratios = [g / f for g, f in zip(game, other)
                      if g is not None and f is not None and f > 0]
            row += [floor + " " + spread(other, d), spread(ratios, 2, "×")]
        rows.append(tuple(row + [goal]))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    for r in rows:
        print("  ".join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip())
    print(f"\nMedians of {len(pairs)} interleaved run(s), (min–max); ratios are paired: "
          f"each run's game over the floor run beside it. Tick errors from "
          f"{tick_intervals} tick intervals in all (a perf probe on the handler), frame "
          f"errors from the X server's drawing reports. Load at the end: "
          f"{os.getloadavg()[0]:.2f}.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--quick", action="store_true",
                        help="one pair, short samples: checks that everything runs")
    parser.add_argument("--pairs", type=int)
    parser.add_argument("--seconds", type=float, help="length of each sample")
    parser.add_argument("--presses", type=int, help="arrow keys timed per run")
    parser.add_argument("--no-micro", action="store_true", help="skip the micro-benchmarks")
    parser.add_argument("--game", help="the program to measure, e.g. an installed one "
                        "(default: the build's)")
    args = parser.parse_args()
    pairs = args.pairs or (1 if args.quick else 8)
    seconds = args.seconds or (1.0 if args.quick else 10.0)
    presses = args.presses or (2 if args.quick else 6)
    build = os.path.abspath(args.build_dir)

    # The programs outlive the helper that starts them: make them ours to reap.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    tmp = tempfile.mkdtemp(prefix="zvortan-bench.")
    try:
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        os.environ.update(QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                          XDG_RUNTIME_DIR=runtime)
        for variable in ("QT_SCALE_FACTOR", "WAYLAND_DISPLAY"):
            os.environ.pop(variable, None)
        game = os.path.abspath(args.game or os.path.join(build, "zvortan"))
        try:
            compare(Bench(build, tmp, seconds, presses, game), pairs)
        except Failure as failure:
            print(f"FAIL  {failure}", file=sys.stderr)
            return 1
        if not args.no_micro:
            print(flush=True)
            micro = [os.path.join(build, "bench_micro")]
            if args.quick:
                micro.append("--benchmark_min_time=0.01")
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            env.pop("DISPLAY", None)
            if subprocess.run(micro, env=env, check=False).returncode != 0:
                return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def compare(bench, pairs):
    server = start_xvfb(bench.tmp)
    try:
        print(f"{bench.game_path} on display {os.environ['DISPLAY']}; {pairs} pair(s), "
              f"{bench.seconds:g} s samples, {bench.presses} key presses a run; "
              f"{os.cpu_count()} CPUs, load {os.getloadavg()[0]:.2f}", flush=True)
        results = []
        bench.probe = TickProbe(bench.game_path)
        run_of = {"game": bench.game, "A": bench.floor_a, "B": bench.floor_b,
                  "zh": bench.chinese}
        for i in range(pairs):
            # Alternate who goes first, so neither always starts on a warm cache.
            order = ["game", "zh", "A", "B"] if i % 2 == 0 else ["A", "B", "zh", "game"]
            pair = {}
            for who in order:
                log(f"  run {i + 1}/{pairs}: {who}")
                pair[who] = run_of[who]()
            pair["game"]["pixels_zh_ms"] = pair["zh"]["pixels_ms"]
            pair["ru"] = {"pixels_zh_ms": pair["game"]["pixels_ms"]}
            results.append(pair)
        print()
        report(results, bench.tick_intervals)
    finally:
        if bench.probe:
            bench.probe.remove()
        server.terminate()
        server.wait()

if __name__ == "__main__":
    sys.exit(main())
