#!/usr/bin/env python3
"""The panel's whole cost side by side with pavucontrol-qt, the mixer a Linux desktop user opens
to watch the levels of their output devices.

usage: bench/panel/side_by_side.py [BUILD_DIR] [SECONDS] [PAIRS] [--shots DIR]
       (default build/release, 30 s, 2 pairs: A B A B)

One private session serves the whole run: its own Xvfb (1280 x 2600, room for an 800 x 2560
window), D-Bus session bus, PipeWire, WirePlumber and pipewire-pulse in a temporary runtime
folder, with 16 null sinks, each fed by a player (sox noise under a slow tremolo, played by pacat)
so that every meter moves. Then, alternately and each started fresh:
  A  pavucontrol-qt on its output-devices page, resized to 800 x 2560 so all 16 meters show;
  B  BUILD_DIR/bin/tavrin against a fresh tavrin-driverd (the simulated driver, its 16 channels
     in use with a moving demo programme) on a private socket.
Each run times process start to a visible window (the first frame), waits a warm-up, then reads
CPU (user + system, % of one core) of the panel, PipeWire, pipewire-pulse, WirePlumber,
tavrin-driverd and Xvfb from /proc/PID/stat over SECONDS, and the panel's peak RSS (VmHWM). A
window with no panel comes before each pair: what a panel adds to the audio server and the
display is its run's figure less the median of those, the players' own cost.

Prints a markdown table (one row per run, the median per panel) and the ratios of the two. A
measurement, never a pass/fail test. --shots DIR keeps a screenshot of each run's display.
"""
from __future__ import annotations

import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

sys.dont_write_bytecode = True
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "pipewire"))
sys.path.insert(0, str(REPO / "tests" / "support"))
from pwsession import e2e  # noqa: E402
from private_session import PipeWire, Programs, unwind_on  # noqa: E402  (the tests' session)

CHANNELS = 16
WARM_UP = 5.0
# The players' first seconds fill their server-side buffers faster than real time.
SETTLE = 10.0
SCREEN = (1280, 2600)
PEER_SIZE = (800, 2560)
# pavucontrol-qt numbers its pages from 1: playback, recording, output devices, ...
PEER_OUTPUT_PAGE = "3"
TICKS = os.sysconf("SC_CLK_TCK")
RATE = 48000

# Anything that could lead a program to the user's own display, bus, sound server or session.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "XDG_RUNTIME_DIR",
           "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM",
           "QT_QPA_PLATFORMTHEME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
FOREIGN_PREFIXES = ("PULSE_", "PIPEWIRE_", "JACK_", "TAVRIN_")


def stop_on_signals() -> None:
    # Ctrl-C or a SIGTERM unwinds through the clean-up like any failure.
    unwind_on((signal.SIGTERM, signal.SIGINT, signal.SIGHUP))


def cpu_ticks(pid: int) -> int:
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def peak_rss_mib(pid: int) -> float:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return float("nan")


@dataclass
class Run:
    label: str  # "idle", "pavucontrol-qt" or "tavrin"
    number: int
    cpu: dict[str, float] = field(default_factory=dict)  # % of one core, by process
    rss: Optional[float] = None  # MiB
    first_frame: Optional[float] = None  # ms
    load: float = 0.0  # 1-minute load average at the end of the window


class Bench:
    def __init__(self, bin_dir: Path, seconds: float, pairs: int, shots: Optional[Path]):
        self.bin_dir, self.seconds, self.pairs, self.shots = bin_dir, seconds, pairs, shots
        self.programs = Programs("tavrin-side.")
        self.tmp = self.programs.folder
        self.display = ""
        self.env: dict[str, str] = {}
        self.pipewire: Optional[PipeWire] = None
        self.xvfb: Optional[subprocess.Popen] = None

    # -- processes ------------------------------------------------------------------------

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        """Starts a program logged to NAME.log in the private folder; it is stopped by PID at
        the end (and dies with this script if that is killed outright)."""
        return self.programs.spawn(name, argv, **kwargs)

    def stop(self, process: subprocess.Popen) -> None:
        e2e.stop_process(process)
        self.programs.forget(process)

    def close(self) -> None:
        self.programs.close()

    def log(self, name: str) -> str:
        return self.programs.log(name)[-3000:]

    def tool(self, *argv: str, check: bool = True) -> subprocess.CompletedProcess:
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise e2e.Failure(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr}")
        return done

    # -- the session ----------------------------------------------------------------------

    def start(self) -> None:
        base = {k: v for k, v in os.environ.items()
                if k not in FOREIGN and not k.startswith(FOREIGN_PREFIXES)}
        base["LANGUAGE"] = "en"
        self.start_display(base)
        self.pipewire = PipeWire(self.programs, base, pulse=True)
        self.pipewire.start()
        # Clients name every server explicitly, so that no default can reach another session.
        self.env = dict(self.pipewire.env)
        self.env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "PIPEWIRE_REMOTE": "pipewire-0",
            "PULSE_SERVER": f"unix:{self.tmp}/pulse/native",
            "TAVRIN_HAL_SOCKET": str(self.tmp / "hal.sock"),
            # The panel must never reach for administrator rights here.
            "TAVRIN_ADMIN_RUNNER": "/bin/false",
        })
        self.start_players()

    def start_display(self, env: dict[str, str]) -> None:
        # Xvfb picks a free display number itself and reports it once it accepts connections.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = self.spawn("xvfb", [
                "Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                f"{SCREEN[0]}x{SCREEN[1]}x24", "-noreset"], env=env, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise e2e.Failure("Xvfb did not report a display: " + self.log("xvfb"))
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise e2e.Failure("Xvfb ended early: " + self.log("xvfb"))
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def start_players(self) -> None:
        for n in range(1, CHANNELS + 1):
            self.tool("pactl", "load-module", "module-null-sink", f"sink_name=noise_{n}",
                      f"sink_properties=device.description=Noise_{n:02}")
        for n in range(1, CHANNELS + 1):
            # A different slow tremolo on each sink, so that the 16 meters move apart.
            noise = self.spawn(f"noise{n}", [
                "sox", "-q", "-n", "-t", "raw", "-r", str(RATE), "-e", "floating-point",
                "-b", "32", "-c", "2", "-", "synth", "noise", "vol", "0.5",
                "tremolo", f"{0.2 + 0.05 * n:.2f}", "90"],
                stdout=subprocess.PIPE, env=self.env)
            assert noise.stdout is not None
            self.spawn(f"play{n}", [
                "pacat", "--playback", f"--device=noise_{n}", "--raw", "--format=float32le",
                f"--rate={RATE}", "--channels=2", f"--client-name=noise {n}",
                f"--stream-name=noise {n}"], stdin=noise.stdout, env=self.env)
            noise.stdout.close()
        e2e.poll(lambda: self.playing() >= CHANNELS, "the 16 players to play", timeout=20)
        time.sleep(SETTLE)

    def playing(self) -> int:
        done = self.tool("pactl", "list", "short", "sink-inputs", check=False)
        return len(done.stdout.splitlines()) if done.returncode == 0 else 0

    def servers(self) -> dict[str, int]:
        assert self.pipewire is not None
        names = ("PipeWire", "WirePlumber", "pipewire-pulse")
        return {name: p.pid for name, p in zip(names, self.pipewire.servers)}

    # -- the runs -------------------------------------------------------------------------

    def measure(self, run: Run, pids: dict[str, int]) -> None:
        """CPU of `pids` over one window, and the load average at its end."""
        before = {name: cpu_ticks(pid) for name, pid in pids.items()}
        start = time.monotonic()
        time.sleep(self.seconds)
        after = {name: cpu_ticks(pid) for name, pid in pids.items()}
        wall = time.monotonic() - start
        run.cpu = {name: 100.0 * (after[name] - before[name]) / TICKS / wall for name in pids}
        run.load = os.getloadavg()[0]

    def idle(self, number: int) -> Run:
        run = Run("idle", number)
        time.sleep(WARM_UP)
        self.measure(run, {**self.servers(), "Xvfb": self.xvfb.pid})
        self.screenshot(run)
        return run

    def first_window(self, panel: subprocess.Popen, started: float,
                     name: str) -> tuple[str, float]:
        """The panel's first visible top-level window, and the milliseconds from `started`."""
        deadline = started + 30
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(panel.pid)], env=self.env, capture_output=True,
                                   text=True)
            if found.returncode == 0 and found.stdout.split():
                return found.stdout.split()[0], 1000 * (time.monotonic() - started)
            if panel.poll() is not None:
                raise e2e.Failure(f"{name} ended ({panel.returncode}): {self.log(name)}")
            if time.monotonic() > deadline:
                raise e2e.Failure(f"no visible window of {name}: {self.log(name)}")
            time.sleep(0.005)

    def peer(self, number: int) -> Run:
        run = Run("pavucontrol-qt", number)
        # A size it remembered from the last run would change what this start draws.
        shutil.rmtree(Path(self.env["XDG_CONFIG_HOME"]) / "pavucontrol-qt", ignore_errors=True)
        started = time.monotonic()
        panel = self.spawn("pavucontrol-qt", ["pavucontrol-qt", "--tab", PEER_OUTPUT_PAGE],
                           env=self.env)
        window, run.first_frame = self.first_window(panel, started, "pavucontrol-qt")
        self.tool("xdotool", "windowmove", window, "0", "0")
        self.tool("xdotool", "windowsize", window, str(PEER_SIZE[0]), str(PEER_SIZE[1]))
        try:
            time.sleep(WARM_UP)
            size = self.size(window)
            if size != PEER_SIZE:
                print(f"warning: pavucontrol-qt's window is {size[0]} x {size[1]}",
                      file=sys.stderr)
            self.measure(run, {"panel": panel.pid, **self.servers(),
                               "Xvfb": self.xvfb.pid})
            self.alive(panel, "pavucontrol-qt")
            run.rss = peak_rss_mib(panel.pid)
            self.screenshot(run)
        finally:
            self.stop(panel)
        return run

    def tavrin(self, number: int) -> Run:
        run = Run("tavrin", number)
        state = self.tmp / "driver.json"
        state.unlink(missing_ok=True)
        driver = self.spawn("driverd", [str(self.bin_dir / "tavrin-driverd"), "--demo",
                                        "--socket", self.env["TAVRIN_HAL_SOCKET"],
                                        "--state", str(state)], env=self.env)
        panel = None
        try:
            e2e.poll(lambda: self.ctl("state", check=False).returncode == 0,
                     "tavrin-driverd to answer", timeout=10)
            for n in range(1, CHANNELS + 1):
                self.ctl("use", str(n), "on")
                self.ctl("signal", str(n), "demo")
            started = time.monotonic()
            panel = self.spawn("tavrin", [str(self.bin_dir / "tavrin")], env=self.env)
            _window, run.first_frame = self.first_window(panel, started, "tavrin")
            time.sleep(WARM_UP)
            self.measure(run, {"panel": panel.pid, **self.servers(),
                               "tavrin-driverd": driver.pid, "Xvfb": self.xvfb.pid})
            self.alive(panel, "tavrin")
            self.alive(driver, "driverd")
            run.rss = peak_rss_mib(panel.pid)
            self.screenshot(run)
        finally:
            # The panel first, so that it never sees its driver vanish.
            if panel is not None:
                self.stop(panel)
            self.stop(driver)
        return run

    def ctl(self, *args: str, check: bool = True) -> subprocess.CompletedProcess:
        return self.tool(str(self.bin_dir / "tavrin-driverctl"), *args, check=check)

    def alive(self, process: subprocess.Popen, name: str) -> None:
        if process.poll() is not None:
            raise e2e.Failure(f"{name} ended during the window ({process.returncode}): "
                              + self.log(name))

    def size(self, window: str) -> tuple[int, int]:
        shell = self.tool("xdotool", "getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, run: Run) -> None:
        if self.shots is None:
            return
        self.shots.mkdir(parents=True, exist_ok=True)
        path = self.shots / f"{run.number}-{run.label}.png"
        self.tool("import", "-display", self.display, "-window", "root", str(path))


# ----------------------------------------------------------------------------- the report

SERVERS = ("PipeWire", "pipewire-pulse", "WirePlumber")
COLUMNS = ("panel", *SERVERS, "tavrin-driverd", "Xvfb")


def fmt(value: Optional[float], unit: str = " %", digits: int = 2) -> str:
    return "—" if value is None else f"{value:.{digits}f}{unit}"


def added(run: Run, idle: Run) -> float:
    """What the run's panel costs the machine: itself, what it adds to the display, and the audio
    server it is a client of: PipeWire and its Pulse server beyond the players' own cost for
    pavucontrol-qt, tavrin-driverd (the simulated driver, apart from PipeWire) for tavrin."""
    total = run.cpu["panel"] + run.cpu["Xvfb"] - idle.cpu["Xvfb"]
    if run.label == "tavrin":
        return total + run.cpu["tavrin-driverd"]
    return total + sum(run.cpu[name] - idle.cpu[name] for name in SERVERS)


def median_run(label: str, runs: list[Run]) -> Run:
    mine = [r for r in runs if r.label == label]
    row = Run(label, 0)
    for name in mine[0].cpu:
        row.cpu[name] = statistics.median(r.cpu[name] for r in mine)
    if label != "idle":
        row.rss = statistics.median(r.rss for r in mine if r.rss is not None)
        row.first_frame = statistics.median(r.first_frame for r in mine
                                            if r.first_frame is not None)
    row.load = statistics.median(r.load for r in mine)
    return row


def report(runs: list[Run], seconds: float, start_load: str) -> None:
    medians = {label: median_run(label, runs) for label in ("idle", "pavucontrol-qt", "tavrin")}
    idle = medians["idle"]
    print(f"\n{CHANNELS} null sinks with moving noise; {seconds:.0f} s windows after "
          f"{WARM_UP:.0f} s warm-ups; CPU in % of one core ({os.cpu_count()} cores); load "
          f"average at the start {start_load}\n")
    print("| run | panel | " + " | ".join(f"{c} CPU" for c in COLUMNS) +
          " | added to the machine | panel peak RSS | first frame | load (1 min) |")
    print("|---" * (len(COLUMNS) + 6) + "|")

    def row(name: str, run: Run) -> None:
        panel = "none (players only)" if run.label == "idle" else run.label
        total = None if run.label == "idle" else added(run, idle)
        print(f"| {name} | {panel} | " + " | ".join(fmt(run.cpu.get(c)) for c in COLUMNS) +
              f" | {fmt(total)} | {fmt(run.rss, ' MiB', 1)} | {fmt(run.first_frame, ' ms', 0)}"
              f" | {run.load:.2f} |")

    for run in runs:
        row(str(run.number), run)
    for run in medians.values():
        row("median", run)
    peer, ours = medians["pavucontrol-qt"], medians["tavrin"]
    print("\nadded to the machine: the panel, what it adds to Xvfb, and its audio server: "
          "for pavucontrol-qt\nwhat it adds to PipeWire, pipewire-pulse and WirePlumber "
          "(over the median idle window),\nfor tavrin its tavrin-driverd.\n")
    print(f"panel CPU, pavucontrol-qt / tavrin: {ratio(peer.cpu['panel'], ours.cpu['panel'])}")
    print(f"added to the machine, pavucontrol-qt / tavrin: "
          f"{ratio(added(peer, idle), added(ours, idle))}")
    print(f"load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


def ratio(a: float, b: float) -> str:
    return f"{a / b:.1f}×" if b > 0 else "— (tavrin measured 0)"


def main() -> None:
    args = list(sys.argv[1:])
    shots = None
    if "--shots" in args:
        at = args.index("--shots")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        shots = Path(args[at + 1]).resolve()
        del args[at:at + 2]
    if any(a.startswith("-") for a in args) or len(args) > 3:
        sys.exit(__doc__)
    bin_dir = Path(args[0] if args else REPO / "build" / "release").resolve() / "bin"
    seconds = float(args[1]) if len(args) > 1 else 30.0
    pairs = int(args[2]) if len(args) > 2 else 2
    for program in ("tavrin", "tavrin-driverd", "tavrin-driverctl"):
        if not (bin_dir / program).exists():
            sys.exit(f"no {bin_dir / program}: build it first")
    start_load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    stop_on_signals()
    bench = Bench(bin_dir, seconds, pairs, shots)
    try:
        bench.start()
        print(f"display {bench.display}, session in {bench.tmp}", file=sys.stderr)
        runs: list[Run] = []
        for _pair in range(pairs):
            for measure in (bench.idle, bench.peer, bench.tavrin):
                run = measure(len(runs) + 1)
                print(f"{run.number} {run.label}: " +
                      ", ".join(f"{k} {v:.2f} %" for k, v in run.cpu.items()) +
                      (f"; first frame {run.first_frame:.0f} ms, peak RSS {run.rss:.1f} MiB"
                       if run.rss is not None else ""), file=sys.stderr, flush=True)
                runs.append(run)
        report(runs, seconds, start_load)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
