"""Programs started in a private folder and stopped by PID, and the private PipeWire session among
them: what the end-to-end tests, the PipeWire driver's tests and the benches share.

`Programs` owns a temporary folder of mode 0700 and every program started in it: each logs to
NAME.log there, dies with the process that started it (parent-death signal), and is stopped by
PID, newest first, when the folder is closed. `PipeWire` starts a D-Bus session bus, pipewire and
wireplumber (and pipewire-pulse when asked) as such programs, with the folder as their runtime
folder and every variable that could reach a user's own session replaced.

Standard library only.
"""

from __future__ import annotations

import ctypes
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterable, Optional, TypeVar

# Sanitized builds run several times slower; every deadline is multiplied by this.
PATIENCE = float(os.environ.get("TAVRIN_E2E_PATIENCE", "1"))

T = TypeVar("T")


class Failure(AssertionError):
    """A scenario's expectation that did not hold."""


def poll(probe: Callable[[], Optional[T]], what: str, timeout: float = 5.0,
         interval: float = 0.05) -> T:
    """Calls `probe` until it returns something other than None or False; fails after `timeout`
    seconds (times the patience factor), naming `what` was awaited and the last value seen."""
    deadline = time.monotonic() + timeout * PATIENCE
    last: object = None
    while True:
        value = probe()
        if value is not None and value is not False:
            return value
        last = value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout * PATIENCE:.1f} s waiting for {what} "
                          f"(last: {last!r})")
        time.sleep(interval)


# ----------------------------------------------------------------------------- processes

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent() -> None:
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def unwind_on(signals: Iterable[int]) -> None:
    """Each of `signals` (a runner's SIGTERM, Ctrl-C) unwinds through the clean-up like any
    failure, so that what was started is stopped."""
    def handler(signum: int, _frame: object) -> None:
        raise SystemExit(128 + signum)

    for number in signals:
        signal.signal(number, handler)


def stop_process(process: subprocess.Popen, grace: float = 3.0) -> None:
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace * PATIENCE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def end_process(process: subprocess.Popen, how: int = signal.SIGTERM) -> int:
    """Ends `process` with `how` (SIGINT lets a recorder complete its file), killing it if it
    lingers; its exit status."""
    process.send_signal(how)
    try:
        process.wait(timeout=10 * PATIENCE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return process.returncode


def start_logged(folder: Path, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
    """Starts `argv` with its output (or, when the caller takes its stdout, its stderr) appended
    to FOLDER/NAME.log; it dies with the process that started it. Call it from the main thread:
    the parent-death signal belongs to the starting thread."""
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    with open(folder / f"{name}.log", "ab") as log:
        kwargs.setdefault("stdout", log)
        return subprocess.Popen(argv, stderr=log, preexec_fn=die_with_parent, **kwargs)


class Programs:
    """A private folder and the programs started in it, stopped by PID, newest first, by
    `stop()` or `close()`; `close()` also removes the folder."""

    def __init__(self, prefix: str):
        self.folder = Path(tempfile.mkdtemp(prefix=prefix))
        os.chmod(self.folder, 0o700)
        self.processes: list[tuple[str, subprocess.Popen]] = []

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        """Starts `argv` as `start_logged` does, to be stopped with the others."""
        process = start_logged(self.folder, name, argv, **kwargs)
        self.processes.append((name, process))
        return process

    def forget(self, process: subprocess.Popen) -> None:
        """A program the caller has ended itself is not stopped again."""
        self.processes = [(n, p) for n, p in self.processes if p is not process]

    def log(self, name: str) -> str:
        path = self.folder / f"{name}.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def stop(self) -> None:
        for _name, process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()

    def close(self) -> None:
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


# ----------------------------------------------------------------------------- PipeWire

# Whatever could lead a program of the session to the user's own sound server, bus or display.
_FOREIGN = ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS",
            "DISPLAY", "WAYLAND_DISPLAY")


class PipeWire:
    """A private PipeWire session whose runtime folder is the folder of `programs`, which starts
    and stops its programs. `env` is what a client of the session runs with."""

    def __init__(self, programs: Programs, base_env: dict[str, str], pulse: bool = False):
        self.programs = programs
        self.runtime = programs.folder
        self.pulse = pulse
        self.bus: Optional[subprocess.Popen] = None
        self.servers: list[subprocess.Popen] = []
        home = self.runtime / "home"
        home.mkdir(mode=0o700, exist_ok=True)
        self.env = {k: v for k, v in base_env.items() if k not in _FOREIGN}
        self.env.update({
            "XDG_RUNTIME_DIR": str(self.runtime),
            "PIPEWIRE_RUNTIME_DIR": str(self.runtime),
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_STATE_HOME": str(home / ".local/state"),
            "XDG_DATA_HOME": str(home / ".local/share"),
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus",
            "PIPEWIRE_LOG_SYSTEMD": "false",
        })

    def start(self) -> None:
        self.bus = self.programs.spawn("dbus", [
            "dbus-daemon", "--session", "--nofork", "--nopidfile",
            f"--address=unix:path={self.runtime}/bus"], env=self.env)
        poll(lambda: (self.runtime / "bus").exists(), "the D-Bus session bus", timeout=10)
        self.start_server()

    def start_server(self) -> None:
        """PipeWire and its session manager (again, after stop_server)."""
        self.servers = [self.programs.spawn("pipewire", ["pipewire"], env=self.env)]
        poll(lambda: (self.runtime / "pipewire-0").exists(), "PipeWire's socket", timeout=10)
        self.servers.append(self.programs.spawn("wireplumber", ["wireplumber"], env=self.env))
        if self.pulse:
            self.servers.append(self.programs.spawn("pipewire-pulse", ["pipewire-pulse"],
                                                    env=self.env))
            poll(lambda: (self.runtime / "pulse" / "native").exists(),
                 "the Pulse protocol socket", timeout=10)
        poll(self.manager_ready, "the session manager", timeout=15)

    def stop_server(self) -> None:
        """PipeWire and its helpers go away, as when the user's audio server is restarted."""
        for process in reversed(self.servers):
            stop_process(process)
        self.servers = []

    def manager_ready(self) -> bool:
        # WirePlumber's second connection, for the objects it exports, comes once it runs.
        return any(o.get("type", "").endswith(":Client") and
                   (o.get("info") or {}).get("props", {}).get("application.name") ==
                   "WirePlumber [export]" for o in self.dump())

    def dump(self) -> list[dict]:
        """The whole graph; empty while PipeWire is not there. A dump can also fail while
        objects come and go (a rate change, a pacer made or let go), and an empty graph would
        then read as every node gone: a failed dump is taken again a few times first."""
        for _attempt in range(3):
            done = subprocess.run(["pw-dump", "--no-colors"], env=self.env, capture_output=True,
                                  timeout=20 * PATIENCE)
            if done.returncode == 0:
                try:
                    return json.loads(done.stdout or b"[]")
                except json.JSONDecodeError:
                    pass
            time.sleep(0.1)
        return []

    def nodes(self) -> dict[str, dict]:
        """The graph's nodes by node name: {"id", "props", "params", "ports"}, where "ports" is
        (input ports, output ports)."""
        found = {}
        for o in self.dump():
            if o.get("type", "").endswith(":Node"):
                info = o.get("info") or {}
                props = info.get("props") or {}
                if "node.name" in props:
                    found[props["node.name"]] = {"id": o["id"], "props": props,
                                                 "params": info.get("params") or {},
                                                 "ports": (info.get("n-input-ports", 0),
                                                           info.get("n-output-ports", 0))}
        return found
