"""Shared helpers of the end-to-end tests: one private X display, driver and panel per test.

A `Session` starts Xvfb (its own display number, chosen by the server itself), tavrin-driverd on a
socket in a private temporary folder, and the built `tavrin` on that display; it finds the window,
clicks and types at content-area coordinates (origin at the top left of the content, below the menu
bar), reads the driver's state and journal through tavrin-driverctl, and reads screen pixels.
Everything it started is stopped when the session ends, whatever happened; a process that dies
with the test runner is taken down by the kernel (parent-death signal). The processes, their
private folder and the waiting are ../support/private_session.py's, shared with the PipeWire tests
and the benches.

Standard library only. Tests call `run(scenario, ...)`; see the test files beside this one.
"""

from __future__ import annotations

import json
import os
import select
import signal
import struct
import subprocess
import sys
import time
import traceback
import zlib
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterable, Optional, TypeVar

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
# The scenarios call these as e2e.*.
from private_session import (  # noqa: E402,F401  pylint: disable=wrong-import-position
    PATIENCE, Failure, Programs, die_with_parent, end_process, poll, start_logged, stop_process,
    unwind_on)

CONTENT_WIDTH = 900
CONTENT_HEIGHT = 732
SCREEN = (1280, 900)

# Colours of the panel (sRGB).
BACKGROUND = (20, 22, 28)
STRIP_BACKGROUND = (30, 33, 42)
PRIMARY_TEXT = (241, 234, 216)
ACCENT = (53, 208, 230)
AMBER = (255, 209, 102)
RED = (255, 77, 94)

T = TypeVar("T")


def check(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


# ----------------------------------------------------------------------------- screenshots


@dataclass
class Shot:
    """A screenshot of the whole screen as packed RGB, addressed in content coordinates."""

    width: int
    height: int
    rgb: bytes
    origin: tuple[int, int]

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        sx, sy = self.origin[0] + x, self.origin[1] + y
        i = (sy * self.width + sx) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def row(self, y: int, x0: int, x1: int) -> list[tuple[int, int, int]]:
        return [self.pixel(x, y) for x in range(x0, x1)]

    def region(self, x: int, y: int, w: int, h: int) -> list[tuple[int, int, int]]:
        return [self.pixel(px, py) for py in range(y, y + h) for px in range(x, x + w)]

    def crop(self, x: int, y: int, w: int, h: int) -> "Shot":
        """The part of the screen at content coordinates (x, y), w by h pixels."""
        sx, sy = self.origin[0] + x, self.origin[1] + y
        rows = [self.rgb[((sy + r) * self.width + sx) * 3:((sy + r) * self.width + sx + w) * 3]
                for r in range(h)]
        return Shot(w, h, b"".join(rows), (-x, -y))

    def save_png(self, path: Path) -> None:
        lines = b"".join(b"\0" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3]
                         for r in range(self.height))

        def chunk(kind: bytes, data: bytes) -> bytes:
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                         chunk(b"IDAT", zlib.compress(lines, 6)) + chunk(b"IEND", b""))


def distance(a: tuple[int, int, int], b: tuple[int, int, int]) -> int:
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def near(a: tuple[int, int, int], b: tuple[int, int, int], tolerance: int = 12) -> bool:
    return distance(a, b) <= tolerance


def count_near(pixels: Iterable[tuple[int, int, int]], colour: tuple[int, int, int],
               tolerance: int = 12) -> int:
    return sum(1 for p in pixels if near(p, colour, tolerance))


def coverage(pixel: tuple[int, int, int], colour: tuple[int, int, int],
             backdrop: tuple[int, int, int]) -> float:
    """How much of `colour` an antialiased pixel over `backdrop` carries, 0..1 (by the channel
    where the two differ most)."""
    channel = max(range(3), key=lambda c: abs(colour[c] - backdrop[c]))
    span = colour[channel] - backdrop[channel]
    return max(0.0, min(1.0, (pixel[channel] - backdrop[channel]) / span))


def ink_extent(shot: Shot, x: int, y: int, w: int, h: int,
               colour: tuple[int, int, int], tolerance: int = 90) -> Optional[tuple[int, int]]:
    """The leftmost and rightmost columns of the frame holding a pixel near `colour` (text is
    antialiased, hence the wide tolerance), or None when there is none."""
    columns = [px for px in range(x, x + w)
               if any(near(shot.pixel(px, py), colour, tolerance) for py in range(y, y + h))]
    return (columns[0], columns[-1]) if columns else None


# ----------------------------------------------------------------------------- the session


class Session:
    """One display, one driver and one panel, all private to the test.

    `before_panel(session)` runs once the driver answers and before the panel starts (to remove
    the driver, mark channels in use, set gains...). The driver is the simulated one unless
    `simulated` is false; then `before_driver(session)` starts what the driver needs (an audio
    server in the session's folder, its variables in `extra_env`)."""

    def __init__(self, bin_dir: Path, language: str = "en",
                 before_panel: Optional[Callable[["Session"], None]] = None,
                 driver_args: Iterable[str] = (), driver_installed: bool = True,
                 simulated: bool = True,
                 before_driver: Optional[Callable[["Session"], None]] = None):
        self.bin_dir = bin_dir
        self.simulated = simulated
        self.before_driver = before_driver
        self.extra_env: dict[str, str] = {}
        self.driver_installed = driver_installed
        self.language = language
        self.before_panel = before_panel
        self.driver_args = list(driver_args)
        self.programs: Optional[Programs] = None
        self.tmp: Optional[Path] = None
        self.display = ""
        self.origin = (0, 0)
        self.menu_height = 0
        self.window = ""
        self.last_shot: Optional[Shot] = None

    # -- life ---------------------------------------------------------------------------

    def __enter__(self) -> "Session":
        self.programs = Programs("tavrin-e2e.")
        self.tmp = self.programs.folder
        (self.tmp / "home").mkdir(mode=0o700)
        try:
            self._start_display()
            if self.before_driver is not None:
                self.before_driver(self)
            self._start_driver()
            if self.before_panel is not None:
                self.before_panel(self)
            self.start_panel()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, tb) -> None:
        # A program that crashed (a sanitizer report ends it too) fails a scenario that otherwise
        # passed.
        died = None
        if kind is None:
            try:
                self.assert_alive()
            except Failure as failure:
                died = failure
        if (kind is not None or died is not None) and self.tmp is not None:
            self._keep_evidence()
        # The panel first, so it never sees its driver or its display vanish.
        if self.programs is not None:
            self.programs.close()
            self.programs = None
            self.tmp = None
        if died is not None:
            raise died

    @property
    def processes(self) -> list[tuple[str, subprocess.Popen]]:
        """The session's running programs by name, oldest first."""
        return self.programs.processes if self.programs is not None else []

    @property
    def env(self) -> dict[str, str]:
        assert self.tmp is not None
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "WAYLAND_DISPLAY",
                            "QT_QPA_PLATFORM", "XAUTHORITY", "SESSION_MANAGER",
                            # Nothing may reach the user's own sound session or bus.
                            "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER",
                            "DBUS_SESSION_BUS_ADDRESS")}
        env.update({
            "DISPLAY": self.display,
            "LANGUAGE": self.language,
            "TAVRIN_HAL_SOCKET": str(self.tmp / "hal.sock"),
            "XDG_RUNTIME_DIR": str(self.tmp),
            "HOME": str(self.tmp / "home"),
            "QT_QPA_PLATFORM": "xcb",
            # The panel must never reach for administrator rights in a test.
            "TAVRIN_ADMIN_RUNNER": "/bin/false",
        })
        env.update(self.extra_env)
        return env

    @property
    def panel_env(self) -> dict[str, str]:
        """What the panel runs with: the session's environment."""
        return self.env

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        """Starts a program of the session's, logged to NAME.log and stopped with it (in the
        reverse order of starting)."""
        assert self.programs is not None
        return self.programs.spawn(name, argv, **kwargs)

    def _start_display(self) -> None:
        # Xvfb picks a free display number itself and writes it to the pipe once it accepts
        # connections: no guessed numbers, no races with other tests.
        read_end, write_end = os.pipe()
        try:
            self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                 "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-noreset"],
                        pass_fds=(write_end,))
        finally:
            os.close(write_end)
        deadline = time.monotonic() + 20 * PATIENCE
        number = b""
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure("Xvfb did not report a display: " + self.log("xvfb"))
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb ended before reporting a display: " + self.log("xvfb"))
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def _start_driver(self) -> None:
        assert self.tmp is not None
        backend = ["--simulated"] if self.simulated else []
        self.spawn("driverd", [str(self.bin_dir / "tavrin-driverd"), *backend,
                               "--socket", str(self.tmp / "hal.sock"),
                               "--state", str(self.tmp / "driver.json"), *self.driver_args],
                   env=self.env)
        poll(lambda: self.ctl_ok("state"), "the driver to answer", timeout=10)

    def start_panel(self) -> None:
        self.panel = self.spawn("panel", [str(self.bin_dir / "tavrin")], env=self.panel_env)
        self.window = poll(self._find_window, "the panel's window", timeout=20)
        x, y, w, h = self._geometry()
        check(w == CONTENT_WIDTH and h >= CONTENT_HEIGHT,
              f"window is {w}x{h}; expected 900 wide and the 732-high content under a menu bar")
        # Nothing but the menu bar sits above the content.
        self.menu_height = h - CONTENT_HEIGHT
        self.origin = (x, y + self.menu_height)
        # Painted: the window background at the content's four corners and between the header
        # and the column titles.
        poll(lambda: all(near(self.shot().pixel(px, py), BACKGROUND, 2)
                         for px, py in ((2, 2), (897, 2), (2, 729), (897, 729), (450, 90))),
             "the content area to be painted", timeout=20)
        if self.driver_installed:
            poll(lambda: self.online(self.shot()), "the panel to find the driver", timeout=10)

    def online(self, shot: Shot) -> bool:
        """Whether the panel has found the driver: its controls are enabled then, and the
        sample-rate pop-up of channel 15 (which no scenario hides or opens) draws its text in the
        primary text colour rather than dimmed."""
        return count_near(shot.region(*rate_popup(15)), PRIMARY_TEXT, tolerance=60) > 0

    def act(self, action: Callable[[], None], done: Callable[[], Optional[T]], what: str,
            timeout: float = 3.0, attempts: int = 3) -> T:
        """Does `action` (clicks, keys) and polls `done` until it yields a value, as `poll`.

        Every call of the panel to the driver is bounded (about 100 ms) and a missed answer
        makes the panel hold off for a second: on a loaded machine, and more so with sanitized
        programs, it can lose the driver for a second or two and disable its controls, so a click
        in that moment is rightly ignored. Only when the panel was seen without its driver while
        waiting is the action repeated, once it has found the driver again; any other miss
        fails."""
        for attempt in range(1, attempts + 1):
            poll(lambda: self.online(self.shot()), "the panel to find the driver", timeout=10)
            action()
            deadline = time.monotonic() + timeout * PATIENCE
            went_offline = False
            while True:
                value = done()
                if value is not None and value is not False:
                    return value
                if not self.online(self.shot()):
                    went_offline = True
                if time.monotonic() >= deadline:
                    break
                time.sleep(0.05)
            if not went_offline:
                raise Failure(f"timed out after {timeout * PATIENCE:.1f} s waiting for {what}")
            sys.stderr.write(f"attempt {attempt}: the panel lost the driver meanwhile\n")
        raise Failure(f"{what}: the panel kept losing the driver ({attempts} attempts)")

    def finish(self, process: subprocess.Popen, how: int = signal.SIGTERM) -> int:
        """Ends one of the session's programs with `how` before the session ends, and forgets it;
        its exit status."""
        status = end_process(process, how)
        if self.programs is not None:
            self.programs.forget(process)
        return status

    def assert_alive(self) -> None:
        for name, process in self.processes:
            check(process.poll() is None,
                  f"{name} ended with status {process.returncode}: {self.log(name)}")

    def log(self, name: str) -> str:
        return self.programs.log(name)[-4000:] if self.programs is not None else ""

    def _keep_evidence(self) -> None:
        # A failing scenario leaves its last screenshot and the programs' output behind, in the
        # test's working directory, for whoever reads the failure.
        folder = Path.cwd() / "e2e-failures" / Path(sys.argv[0]).stem
        try:
            folder.mkdir(parents=True, exist_ok=True)
            if self.last_shot is not None:
                self.last_shot.save_png(folder / "last-screenshot.png")
            for name, _p in self.processes:
                (folder / f"{name}.log").write_text(self.log(name))
            if self.ctl_ok("writes"):
                (folder / "writes.jsonl").write_text(self.ctl("writes"))
            sys.stderr.write(f"evidence kept in {folder}\n")
        except OSError as error:
            sys.stderr.write(f"could not keep evidence: {error}\n")

    # -- X ------------------------------------------------------------------------------

    def x(self, *args: str, timeout: float = 10) -> str:
        done = subprocess.run(list(args), env=self.env, capture_output=True,
                              timeout=timeout * PATIENCE)
        if done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def _find_window(self) -> Optional[str]:
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$"],
                              env=self.env, capture_output=True, timeout=10 * PATIENCE)
        ids = done.stdout.split()
        return ids[0].decode() if done.returncode == 0 and ids else None

    def windows_titled(self, title: str = "Tavrin") -> int:
        """How many windows titled `title` are shown: the panel's, and an alert's, titled alike."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                              env=self.env, capture_output=True, timeout=10 * PATIENCE)
        return len(done.stdout.split()) if done.returncode == 0 else 0

    def _geometry(self) -> tuple[int, int, int, int]:
        values = dict(line.split("=", 1) for line in
                      self.x("xdotool", "getwindowgeometry", "--shell", self.window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def at(self, x: float, y: float) -> tuple[int, int]:
        return self.origin[0] + round(x), self.origin[1] + round(y)

    def click(self, x: float, y: float, repeat: int = 1, delay_ms: int = 100) -> None:
        """Clicks with the left button at content coordinates (x, y)."""
        sx, sy = self.at(x, y)
        self.x("xdotool", "mousemove", str(sx), str(sy), "click", "--repeat", str(repeat),
               "--delay", str(delay_ms), "1")

    def park_mouse(self) -> None:
        """Moves the pointer over a quiet part of the header, so no control shows a hover look."""
        sx, sy = self.at(700, 40)
        self.x("xdotool", "mousemove", str(sx), str(sy))

    def keys(self, *names: str) -> None:
        self.x("xdotool", "key", "--delay", "60", *names)

    def type(self, text: str) -> None:
        self.x("xdotool", "type", "--delay", "40", text)

    def shot(self) -> Shot:
        raw = subprocess.run(["import", "-display", self.display, "-window", "root",
                              "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, timeout=20 * PATIENCE)
        expected = SCREEN[0] * SCREEN[1] * 3
        if raw.returncode != 0 or len(raw.stdout) != expected:
            raise Failure(f"screenshot failed ({raw.returncode}, {len(raw.stdout)} bytes): "
                          f"{raw.stderr.decode(errors='replace')}")
        self.last_shot = Shot(SCREEN[0], SCREEN[1], raw.stdout, self.origin)
        return self.last_shot

    # -- driver -------------------------------------------------------------------------

    def ctl_run(self, *args: str) -> subprocess.CompletedProcess:
        assert self.tmp is not None
        return subprocess.run([str(self.bin_dir / "tavrin-driverctl"), "--socket",
                               str(self.tmp / "hal.sock"), *args],
                              env=self.env, capture_output=True, timeout=20 * PATIENCE)

    def ctl(self, *args: str) -> str:
        done = self.ctl_run(*args)
        if done.returncode != 0:
            raise Failure(f"tavrin-driverctl {' '.join(args)} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace')}")
        return done.stdout.decode()

    def ctl_ok(self, *args: str) -> bool:
        return self.ctl_run(*args).returncode == 0

    def state(self) -> dict:
        return json.loads(self.ctl("state"))

    def channel(self, number: int) -> dict:
        return self.state()["channels"][number - 1]

    def writes(self, after: int = 0, selector: Optional[str] = None) -> list[dict]:
        """The driver's journal of property writes, oldest first: those with a sequence number
        above `after`, of one selector if given."""
        entries = [json.loads(line) for line in self.ctl("writes").splitlines() if line.strip()]
        return [e for e in entries
                if e["seq"] > after and (selector is None or e["selector"] == selector)]

    def last_seq(self) -> int:
        entries = self.writes()
        return entries[-1]["seq"] if entries else 0


# ----------------------------------------------------------------------------- geometry


def row_top(channel: int) -> int:
    """The top of channel `channel`'s strip (1..16) in content coordinates."""
    return 120 + 34 * (channel - 1)


def centre(frame: tuple[int, int, int, int]) -> tuple[float, float]:
    x, y, w, h = frame
    return x + w / 2, y + h / 2


def visible_box(channel: int) -> tuple[int, int, int, int]:
    return 26, row_top(channel) + 6, 22, 20


def name_field(channel: int) -> tuple[int, int, int, int]:
    return 84, row_top(channel) + 4, 230, 24


def meter(channel: int) -> tuple[int, int, int, int]:
    return 330, row_top(channel) + 10, 126, 12


def fader(channel: int) -> tuple[int, int, int, int]:
    return 470, row_top(channel) + 6, 130, 20


def mute_button(channel: int) -> tuple[int, int, int, int]:
    return 654, row_top(channel) + 5, 34, 22


def rate_popup(channel: int) -> tuple[int, int, int, int]:
    return 780, row_top(channel) + 3, 100, 26


STATUS_LINE = (20, 706, 860, 18)


# ----------------------------------------------------------------------------- running


PROGRAMS = ("tavrin", "tavrin-driverd", "tavrin-driverctl")


def folder_from_argv(programs: Iterable[str]) -> Path:
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} FOLDER")
    path = Path(sys.argv[1]).resolve()
    for program in programs:
        if not (path / program).exists():
            sys.exit(f"{path / program} is missing: build first")
    return path


def run(scenario: Callable[[Path], None], programs: Iterable[str] = PROGRAMS) -> None:
    """Runs one scenario with the folder named on the command line (by default the build's bin
    folder, which must hold `programs`); exit status 0 on success."""
    unwind_on((signal.SIGTERM, signal.SIGINT))
    folder = folder_from_argv(programs)
    started = time.monotonic()
    try:
        scenario(folder)
    except Exception:  # pylint: disable=broad-except
        traceback.print_exc()
        sys.exit(1)
    print(f"ok ({time.monotonic() - started:.1f} s)")
