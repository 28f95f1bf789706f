"""The three ways of giving 16 channels to programs that the PipeWire benches compare, each on a
private PipeWire session of its own, and the measuring helpers they share.

  tavrin    tavrin-driverd (a release build's bin folder): sinks tavrin_N, sources tavrin_N.source
  loopback  16 pw-loopback processes: sinks loop_N, sources loop_N.source
  nullsink  16 null sinks made inside the PipeWire daemon (pw-cli create-node, lingering),
            null_N, recorded through their monitor ports

`Stage` owns every process it starts and stops them by PID, newest first, whatever happens;
children also die with the bench (parent-death signal): the private session is the tests' own
(tests/support/private_session.py). Standard library only.
"""
from __future__ import annotations

import argparse
import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "pipewire"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
import pwsession  # noqa: E402  (the PipeWire tests' audio helpers)
from pwsession import e2e  # noqa: E402
from private_session import PipeWire, Programs, unwind_on  # noqa: E402

CHANNELS = 16
RATE = 48000
ROUTINGS = ("tavrin", "loopback", "nullsink")
TICKS = os.sysconf("SC_CLK_TCK")
PROFILER_SETTLE = 1.5  # seconds: longer than the profiler's one report a second


@dataclass(frozen=True)
class Channel:
    """Where a player and a recorder of channel `number` connect."""
    number: int
    play: str                   # node name a player targets
    record: str                 # node name a recorder targets
    monitor: bool = False       # the recorder reads a sink's monitor ports

    def record_args(self) -> list[str]:
        args = ["--target", self.record]
        if self.monitor:
            args += ["-P", "{ stream.capture.sink=true }"]
        return args


def channels(routing: str) -> list[Channel]:
    if routing == "tavrin":
        return [Channel(n, f"tavrin_{n}", f"tavrin_{n}.source") for n in range(1, CHANNELS + 1)]
    if routing == "loopback":
        return [Channel(n, f"loop_{n}", f"loop_{n}.source") for n in range(1, CHANNELS + 1)]
    if routing == "nullsink":
        return [Channel(n, f"null_{n}", f"null_{n}", monitor=True)
                for n in range(1, CHANNELS + 1)]
    raise ValueError(f"unknown routing {routing!r} (one of {', '.join(ROUTINGS)})")


def chosen(names: str) -> list[str]:
    """The routings a comma-separated list names, in its order; an unknown name raises
    ValueError here, before anything starts."""
    routings = [r.strip() for r in names.split(",") if r.strip()]
    for routing in routings:
        channels(routing)
    return routings


def arguments(description: str, seconds: float,
              order: tuple[str, ...] = ROUTINGS) -> argparse.ArgumentParser:
    """The options every routing bench takes: its build folder, the seconds it measures, the
    routings it runs (all, in `order`, by default; read them with `chosen`) and the graph's
    quantum (PipeWire's own by default)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--seconds", type=float, default=seconds)
    parser.add_argument("--routing", default=",".join(order))
    parser.add_argument("--quantum", type=int, default=None)
    return parser


def raise_on_termination() -> None:
    """SIGTERM, SIGHUP and Ctrl-C unwind through the stages' clean-up like any failure."""
    unwind_on((signal.SIGTERM, signal.SIGINT, signal.SIGHUP))


class Stage:
    """One private PipeWire session in a temporary folder, one routing on it, and whatever the
    bench starts there. Use as a context manager."""

    def __init__(self, bin_dir: Path, routing: str, quantum: Optional[int] = None,
                 count: int = CHANNELS):
        self.bin_dir, self.routing, self.quantum = bin_dir, routing, quantum
        self.channels = channels(routing)[:count]
        self.programs: Optional[Programs] = None
        self.routers: list[subprocess.Popen] = []
        self.tmp: Optional[Path] = None
        self.pw: Optional[PipeWire] = None
        self.tmux = f"tavrin-bench-{os.getpid()}-{routing}"

    # -- life ---------------------------------------------------------------------------

    def __enter__(self) -> "Stage":
        self.programs = Programs(f"tavrin-{self.routing}.")
        self.tmp = self.programs.folder
        try:
            self.pw = PipeWire(self.programs, dict(os.environ))
            self.pw.start()
            if self.quantum:
                self.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum",
                          str(self.quantum))
            self._start_routing()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, tb) -> None:
        if self.programs is not None:
            self.programs.close()
            self.programs = None
            self.tmp = None

    @property
    def processes(self) -> list[tuple[str, subprocess.Popen]]:
        """What runs on the stage by name, oldest first."""
        return self.programs.processes if self.programs is not None else []

    @property
    def env(self) -> dict[str, str]:
        assert self.pw is not None
        return self.pw.env

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        """Starts `argv` in the session (from the main thread only: the parent-death signal
        belongs to the starting thread), its stderr logged to NAME.log."""
        assert self.programs is not None
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("env", self.env)
        return self.programs.spawn(name, argv, **kwargs)

    def log(self, name: str) -> str:
        assert self.programs is not None
        return self.programs.log(name)[-2000:]

    def tool(self, *argv: str, timeout: float = 20) -> str:
        done = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout)
        if done.returncode != 0:
            raise e2e.Failure(f"{' '.join(argv)} failed ({done.returncode}): "
                              f"{done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    # -- the routing ----------------------------------------------------------------------

    @property
    def driver(self) -> Optional[subprocess.Popen]:
        return self.routers[0] if self.routing == "tavrin" and self.routers else None

    def _start_routing(self) -> None:
        assert self.tmp is not None and self.pw is not None
        count = len(self.channels)
        if self.routing == "tavrin":
            self.routers = [self.spawn("driverd", [str(self.bin_dir / "tavrin-driverd"),
                                                   "--socket", str(self.tmp / "hal.sock"),
                                                   "--state", str(self.tmp / "state.json")])]
            e2e.poll(lambda: self.ctl_ok("state"), "the driver to answer", timeout=20)
            self.ctl("set", "plugin", "mxgn", "[" + ",".join(["0"] * CHANNELS) + "]")
            self.ctl("set", "plugin", "mxmu", "[" + ",".join(["0"] * CHANNELS) + "]")
        elif self.routing == "loopback":
            self.routers = [self.spawn(f"loopback{c.number}", [
                "pw-loopback", "-n", f"loop_{c.number}",
                "--capture-props", f"media.class=Audio/Sink node.name={c.play}",
                "--playback-props", f"media.class=Audio/Source node.name={c.record}"])
                for c in self.channels]
        else:
            for c in self.channels:
                self.tool("pw-cli", "create-node", "adapter",
                          "{ factory.name=support.null-audio-sink node.name=" + c.play +
                          " media.class=Audio/Sink object.linger=true"
                          " audio.position=[ FL FR ] monitor.channel-volumes=true }")
        wanted = {c.play for c in self.channels} | {c.record for c in self.channels}
        e2e.poll(lambda: wanted <= set(self.pw.nodes()), f"the {count} routes' nodes",
                 timeout=30)

    def ctl_run(self, *args: str, timeout: float = 10) -> subprocess.CompletedProcess:
        assert self.tmp is not None
        return subprocess.run([str(self.bin_dir / "tavrin-driverctl"), "--socket",
                               str(self.tmp / "hal.sock"), *args],
                              env=self.env, capture_output=True, timeout=timeout)

    def ctl_ok(self, *args: str) -> bool:
        return self.ctl_run(*args).returncode == 0

    def ctl(self, *args: str) -> str:
        done = self.ctl_run(*args)
        if done.returncode != 0:
            raise e2e.Failure(f"tavrin-driverctl {' '.join(args)} failed: "
                              f"{done.stderr.decode(errors='replace')}")
        return done.stdout.decode()

    # -- the graph ------------------------------------------------------------------------

    def links(self) -> tuple[dict[str, int], list[tuple[int, int]]]:
        """Node ids by name, and every link as (output node id, input node id)."""
        assert self.pw is not None
        ids, links = {}, []
        for o in self.pw.dump():
            kind, info = o.get("type", ""), o.get("info") or {}
            if kind.endswith(":Node"):
                name = (info.get("props") or {}).get("node.name")
                if name:
                    ids[name] = o["id"]
            elif kind.endswith(":Link"):
                links.append((info.get("output-node-id"), info.get("input-node-id")))
        return ids, links

    def recorders_linked(self) -> bool:
        ids, links = self.links()
        outputs = {out for out, _in in links}
        return all(ids.get(c.record) in outputs for c in self.channels)

    def players_linked(self) -> bool:
        ids, links = self.links()
        inputs = {inp for _out, inp in links}
        return all(ids.get(c.play) in inputs for c in self.channels)

    # -- measuring ------------------------------------------------------------------------

    def profiler_snapshot(self) -> str:
        """One pw-top screen, from a pw-top started for it and ended once it shows the running
        driver's counts. pw-top keeps PipeWire's profiler on while it runs, and the profiler's
        report once a second (a burst of work in the daemon, in pw-top and in its terminal)
        delays the graph's real-time threads: left running through a measured window, it cost
        a path whose recorders wait on their players in the same cycle a block now and then,
        and a null sink's monitor, which hands on the cycle before, nothing. A driver's xrun count
        is its own since it started, so two snapshots give the xruns between them.
        A tmux server of its own: a session added to a server already running (another run's,
        a user's) gets that server's environment, and its pw-top would watch another PipeWire."""
        try:
            subprocess.run(["tmux", "-L", self.tmux, "new-session", "-d", "-s", self.tmux, "-x",
                            "200", "-y", "150", "pw-top"], env=self.env, check=True, timeout=10)
            e2e.poll(self._drawn, "pw-top to show the running driver", timeout=10)
            time.sleep(PROFILER_SETTLE)  # a report after the first, whose counts are whole
            return e2e.poll(self._drawn, "pw-top to show the running driver", timeout=10)
        finally:
            subprocess.run(["tmux", "-L", self.tmux, "kill-server"], capture_output=True,
                           timeout=10)

    def _drawn(self) -> Optional[str]:
        """pw-top's screen once it shows the running driver's quantum, else None."""
        screen = subprocess.run(["tmux", "-L", self.tmux, "capture-pane", "-p", "-t", self.tmux],
                                capture_output=True, text=True, timeout=10).stdout
        return screen if quantum(screen) else None

    @property
    def daemon_pid(self) -> int:
        assert self.pw is not None
        return self.pw.servers[0].pid

    @property
    def manager_pid(self) -> int:
        assert self.pw is not None
        return self.pw.servers[1].pid


def cpu_ticks(pids: list[int]) -> int:
    """User and system clock ticks of the processes (those gone count 0)."""
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total


def stolen_ticks() -> int:
    """Clock ticks the host of this virtual machine gave to others while its cores had work
    (all cores): a run during which it took a lot was judged on a slower machine."""
    fields = Path("/proc/stat").read_text().splitlines()[0].split()
    return int(fields[8]) if len(fields) > 8 else 0


def percent(ticks: int, wall: float) -> float:
    """Ticks over `wall` seconds as % of one core."""
    return 100.0 * ticks / TICKS / wall if wall > 0 else 0.0


def rss_kib(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def descriptors(pid: int) -> int:
    return len(os.listdir(f"/proc/{pid}/fd"))


@dataclass(frozen=True)
class Row:
    """One node's row on pw-top's screen."""
    state: str
    quantum: int
    errors: int
    driver: bool   # a driver's row; its followers are shown under it with "+ "


def rows(screen: str) -> dict[int, Row]:
    """pw-top's rows by node id."""
    lines = screen.splitlines()
    header = next((i for i, line in enumerate(lines) if " ERR " in f" {line} "), None)
    if header is None:
        return {}
    titles = lines[header].split()
    found = {}
    for line in lines[header + 1:]:
        fields = line.split()
        if len(fields) <= titles.index("ERR") or not fields[1].isdigit():
            continue
        quantum, errors = fields[titles.index("QUANT")], fields[titles.index("ERR")]
        found[int(fields[1])] = Row(fields[0], int(quantum) if quantum.isdigit() else 0,
                                    int(errors) if errors.isdigit() else 0, "+ " not in line)
    return found


def xruns(before: str, after: str) -> int:
    """Between two pw-top screens: the xruns the running drivers counted; -1 for unknown. Only
    a driver's: pw-top adds to each node's count the cycles it saw the node unfinished, and
    those it counts only while it runs."""
    first, last = rows(before), rows(after)
    if not first or not last:
        return -1  # pw-top was not showing (it ended, or had not drawn yet): not zero
    return sum(r.errors - (first[i].errors if i in first else 0) for i, r in last.items()
               if r.driver and r.state == "R")


def quantum(screen: str) -> int:
    """The graph's quantum: the QUANT of the running driver (the largest if several run)."""
    return max((r.quantum for r in rows(screen).values() if r.driver and r.state == "R"),
               default=0)


def wait_until(deadline: float, alive: list[subprocess.Popen], step: float = 1.0) -> bool:
    """Sleeps until `deadline` (monotonic); False at once if one of `alive` ended."""
    while True:
        if any(p.poll() is not None for p in alive):
            return False
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        time.sleep(min(step, left))
