"""The end-to-end session on a Wayland compositor instead of an X display: the same driver and
panel as e2e.Session, with the panel a native Wayland client (QT_QPA_PLATFORM=wayland, no DISPLAY).

The compositor is sway, run headless (wlroots' headless backend and its software renderer: no
display, no GPU, no input device of its own) on a private runtime folder. sway refuses to run as
root, which the tests and CI are; as root, the compositor alone runs as the unprivileged `nobody`,
in a runtime folder of its own that belongs to it (mode 0700), and the panel and the tools, still
root, reach its socket by its full path. Everything else is as in e2e.Session.

What stands in for Xvfb's tools, each speaking a protocol the compositor offers every client:
- keys: `wtype` (virtual keyboard). A seat without a keyboard offers its clients none, so one
  `wtype` is kept waiting for the whole session: the seat keeps a keyboard, the panel holds it from
  its start, and each key of a later `wtype` reaches whatever window has the focus;
- the mouse: a virtual pointer made over the Wayland protocol by this module (wlroots' virtual
  pointer, absolute positions), kept for the whole session for the same reason;
- screenshots: `grim` (screencopy), of the whole output, pointer included (it rests outside the
  window when pixels are read);
- windows, their places and sizes: `swaymsg -t get_tree` (sway's IPC).

Standard library only, besides those programs.
"""

from __future__ import annotations

import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Optional

import e2e

OUTPUT = "HEADLESS-1"
# Whom the compositor runs as when the test is root.
COMPOSITOR_USER = "nobody"
# Where the pointer rests when nothing is to be hovered: outside the window, at the output's corner.
POINTER_REST = (e2e.SCREEN[0] - 1, e2e.SCREEN[1] - 1)

CONFIG = f"""\
output {OUTPUT} resolution {e2e.SCREEN[0]}x{e2e.SCREEN[1]} position 0 0
xwayland disable
focus_follows_mouse no
"""


# ----------------------------------------------------------------------------- the pointer


class VirtualPointer:
    """A pointer of the compositor's seat, made through wlroots' virtual-pointer protocol
    (zwlr_virtual_pointer_v1) on a connection of its own, and moved to absolute output
    positions. The Wayland wire is spoken directly: a message is the object, its size and opcode,
    and its arguments, 32-bit words in the machine's order."""

    MANAGER = "zwlr_virtual_pointer_manager_v1"
    BUTTON_LEFT = 0x110  # BTN_LEFT of linux/input-event-codes.h
    # Requests of zwlr_virtual_pointer_v1, by opcode.
    MOTION_ABSOLUTE, BUTTON, FRAME, DESTROY = 1, 2, 4, 8

    def __init__(self, path: Path, extent: tuple[int, int]):
        self.extent = extent
        self.started = time.monotonic()  # events carry milliseconds since
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.settimeout(10 * e2e.PATIENCE)
        self.connection.connect(str(path))
        self.received = b""
        self.last_id = 1  # wl_display
        self.globals: dict[str, tuple[int, int]] = {}
        self.registry = self._new_id()
        self._send(1, 1, self._uint(self.registry))  # wl_display.get_registry
        self._roundtrip()
        if self.MANAGER not in self.globals:
            raise e2e.Failure(f"the compositor offers no {self.MANAGER}: {sorted(self.globals)}")
        name, _version = self.globals[self.MANAGER]
        manager = self._new_id()
        self._send(self.registry, 0,  # wl_registry.bind
                   self._uint(name) + self._string(self.MANAGER) + self._uint(1) +
                   self._uint(manager))
        self.pointer = self._new_id()
        # create_virtual_pointer(seat: none, the compositor's default one; id)
        self._send(manager, 0, self._uint(0) + self._uint(self.pointer))
        self._roundtrip()

    def close(self) -> None:
        try:
            self._send(self.pointer, self.DESTROY, b"")
        except OSError:
            pass
        self.connection.close()

    def move(self, x: int, y: int) -> None:
        self._send(self.pointer, self.MOTION_ABSOLUTE, self._uint(self._now()) + self._uint(x) +
                   self._uint(y) + self._uint(self.extent[0]) + self._uint(self.extent[1]))
        self._send(self.pointer, self.FRAME, b"")
        self._roundtrip()

    def click(self, x: int, y: int, repeat: int = 1, delay_ms: int = 100) -> None:
        self.move(x, y)
        for n in range(repeat):
            if n:
                time.sleep(delay_ms / 1000)
            for state in (1, 0):  # pressed, released
                self._send(self.pointer, self.BUTTON,
                           self._uint(self._now()) + self._uint(self.BUTTON_LEFT) +
                           self._uint(state))
                self._send(self.pointer, self.FRAME, b"")
                self._roundtrip()

    # -- the wire ---------------------------------------------------------------------

    def _now(self) -> int:
        return int((time.monotonic() - self.started) * 1000)

    def _new_id(self) -> int:
        self.last_id += 1
        return self.last_id

    @staticmethod
    def _uint(value: int) -> bytes:
        return struct.pack("=I", value)

    @staticmethod
    def _string(text: str) -> bytes:
        data = text.encode() + b"\0"
        return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _send(self, target: int, opcode: int, arguments: bytes) -> None:
        self.connection.sendall(struct.pack("=II", target, (8 + len(arguments)) << 16 | opcode) +
                                arguments)

    def _roundtrip(self) -> None:
        """Waits until the compositor has handled every request sent so far (wl_display.sync),
        taking in the registry's globals and failing on a protocol error."""
        callback = self._new_id()
        self._send(1, 0, self._uint(callback))
        while True:
            while len(self.received) < 8:
                chunk = self.connection.recv(4096)
                if not chunk:
                    raise e2e.Failure("the compositor closed the virtual pointer's connection")
                self.received += chunk
            target, word = struct.unpack_from("=II", self.received)
            size, opcode = word >> 16, word & 0xFFFF
            if len(self.received) < size:
                chunk = self.connection.recv(4096)
                if not chunk:
                    raise e2e.Failure("the compositor closed the virtual pointer's connection")
                self.received += chunk
                continue
            body, self.received = self.received[8:size], self.received[size:]
            if target == 1 and opcode == 0:  # wl_display.error(object, code, message)
                _object, code, length = struct.unpack_from("=III", body)
                raise e2e.Failure(f"Wayland protocol error {code}: "
                                  f"{body[12:12 + length - 1].decode(errors='replace')}")
            if target == self.registry and opcode == 0:  # global(name, interface, version)
                name, length = struct.unpack_from("=II", body)
                interface = body[8:8 + length - 1].decode()
                version, = struct.unpack_from("=I", body, 8 + length + (-length % 4))
                self.globals[interface] = (name, version)
            if target == callback and opcode == 0:  # wl_callback.done
                return


# ----------------------------------------------------------------------------- the session


class Session(e2e.Session):
    """e2e.Session with the panel on a headless sway instead of Xvfb. Clicks, keys and
    screenshots take the same content coordinates; `views()` lists the compositor's windows."""

    def __init__(self, bin_dir: Path, **kwargs):
        super().__init__(bin_dir, **kwargs)
        self.runtime: Optional[Path] = None
        self.wayland_socket: Optional[Path] = None
        self.ipc_socket: Optional[Path] = None
        self.pointer: Optional[VirtualPointer] = None

    def __exit__(self, kind, value, tb) -> None:
        try:
            if self.pointer is not None:
                self.pointer.close()
                self.pointer = None
            super().__exit__(kind, value, tb)
        finally:
            # Once the compositor, the last program of the session, has stopped.
            if self.runtime is not None:
                shutil.rmtree(self.runtime, ignore_errors=True)
                self.runtime = None

    def _keep_evidence(self) -> None:
        super()._keep_evidence()
        # Beside it, the compositor's windows as it last told them, and where the session took
        # the content to be.
        folder = Path.cwd() / "e2e-failures" / Path(sys.argv[0]).stem
        try:
            tree = json.dumps(self.swaymsg("get_tree"), indent=1) if self.ipc_socket else "{}"
            (folder / "compositor-tree.json").write_text(tree)
            (folder / "origin.txt").write_text(f"content origin {self.origin}, menu bar "
                                               f"{self.menu_height} px\n")
        except (OSError, e2e.Failure, subprocess.SubprocessError) as error:
            sys.stderr.write(f"could not keep the compositor's tree: {error}\n")

    @property
    def env(self) -> dict[str, str]:
        env = super().env
        del env["DISPLAY"]
        env.update({
            "QT_QPA_PLATFORM": "wayland",
            # The compositor's socket by its full path: the panel's runtime folder stays its own.
            "WAYLAND_DISPLAY": str(self.wayland_socket),
        })
        return env

    @property
    def panel_env(self) -> dict[str, str]:
        env = self.env
        # A sanitized panel that ends by itself (Quit, or after Uninstall) would report, as
        # leaks, objects that Qt's Wayland platform and the GL driver it loads (and unloads as
        # the process ends) keep to the end, the driver's from a library already gone, which
        # no suppression can name. The panel's own leaks at its end are the X11 scenarios' to
        # find, where it ends the same way.
        env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS"), "detect_leaks=0")
                                       if o)
        return env

    def _start_display(self) -> None:
        assert self.tmp is not None
        root = os.geteuid() == 0
        # As root, under /tmp whatever TMPDIR says: the compositor's user must reach the folder.
        self.runtime = Path(tempfile.mkdtemp(prefix="tavrin-wayland.",
                                             dir="/tmp" if root else None))
        (self.runtime / "sway.conf").write_text(CONFIG)
        argv = ["sway", "--config", str(self.runtime / "sway.conf")]
        if root:
            user = pwd.getpwnam(COMPOSITOR_USER)
            os.chown(self.runtime, user.pw_uid, user.pw_gid)
            # The parent-death signal does not survive a change of user: setpriv sets it again.
            argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                    "--clear-groups", "--pdeathsig=SIGKILL", *argv]
        os.chmod(self.runtime, 0o700)
        compositor_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.runtime),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        self.spawn("sway", argv, env=compositor_env, cwd="/")

        def sockets() -> Optional[tuple[Path, Path]]:
            assert self.runtime is not None
            display = [p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock")]
            ipc = list(self.runtime.glob("sway-ipc.*.sock"))
            if display and ipc and self.ipc_ok(ipc[0]):
                return display[0], ipc[0]
            self.assert_alive()
            return None

        self.wayland_socket, self.ipc_socket = e2e.poll(sockets, "the compositor's sockets",
                                                        timeout=20)
        self.display = str(self.wayland_socket)
        # The seat's keyboard and pointer, there before the panel connects.
        self.spawn("keyboard", ["wtype", "-s", str(24 * 3600 * 1000)], env=self.env)
        e2e.poll(lambda: self._seat_has("keyboard"), "the virtual keyboard", timeout=10)
        self.pointer = VirtualPointer(self.wayland_socket, e2e.SCREEN)
        self.pointer.move(*POINTER_REST)

    # -- the compositor's windows -------------------------------------------------------

    def ipc_ok(self, path: Path) -> bool:
        return subprocess.run(["swaymsg", "-s", str(path), "-t", "get_version"],
                              capture_output=True, timeout=10 * e2e.PATIENCE).returncode == 0

    def swaymsg(self, kind: str):
        return json.loads(self.x("swaymsg", "-s", str(self.ipc_socket), "-r", "-t", kind))

    def _seat_has(self, kind: str) -> bool:
        return any(d.get("type") == kind for seat in self.swaymsg("get_seats")
                   for d in seat.get("devices", []))

    def views(self, title: Optional[str] = "Tavrin") -> list[dict]:
        """The compositor's windows (views) titled `title` (all when None), as its tree gives them
        ("rect", "window_rect", "type" floating_con or con, "focused", "pid"...)."""
        found = []

        def walk(node: dict) -> None:
            if node.get("pid") is not None and (title is None or node.get("name") == title):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("get_tree"))
        return found

    def windows_titled(self, title: str = "Tavrin") -> int:
        return sum(1 for v in self.views(title) if v.get("visible"))

    def _find_window(self) -> Optional[str]:
        """The panel's window once the compositor has placed it: shown, and at the same place
        and size in two looks a moment apart (the place is read once, by start_panel)."""
        def placed() -> Optional[tuple]:
            mine = [v for v in self.views() if v.get("pid") == self.panel.pid]
            if not mine or not mine[0].get("visible") or mine[0]["window_rect"]["width"] == 0:
                return None
            return mine[0]["id"], mine[0]["rect"], mine[0]["window_rect"]

        first = placed()
        time.sleep(0.2)
        return str(first[0]) if first is not None and placed() == first else None

    def view(self) -> dict:
        found = [v for v in self.views() if str(v["id"]) == self.window]
        if not found:
            raise e2e.Failure("the panel's window is gone from the compositor's tree")
        return found[0]

    def _geometry(self) -> tuple[int, int, int, int]:
        """The window's client area on the output: what the panel draws, without the
        compositor's border and title bar."""
        node = self.view()
        rect, inner = node["rect"], node["window_rect"]
        return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])

    # -- input ----------------------------------------------------------------------------

    def click(self, x: float, y: float, repeat: int = 1, delay_ms: int = 100) -> None:
        assert self.pointer is not None
        self.pointer.click(*self.at(x, y), repeat=repeat, delay_ms=delay_ms)

    def park_mouse(self) -> None:
        assert self.pointer is not None
        self.pointer.move(*POINTER_REST)

    def keys(self, *names: str) -> None:
        """Presses and releases each key, 60 ms apart as e2e's do; "shift+Tab" holds Shift."""
        argv = ["wtype"]
        for n, name in enumerate(names):
            if n:
                argv += ["-s", "60"]
            *modifiers, key = name.split("+")
            for modifier in modifiers:
                argv += ["-M", modifier.lower()]
            argv += ["-k", key]
            for modifier in reversed(modifiers):
                argv += ["-m", modifier.lower()]
        self.x(*argv)

    def type(self, text: str) -> None:
        self.x("wtype", "-d", "40", "--", text)

    # -- pixels ---------------------------------------------------------------------------

    def shot(self) -> e2e.Shot:
        """The whole output, as the compositor shows it: its own title bars, and the pointer,
        are in it."""
        done = subprocess.run(["grim", "-o", OUTPUT, "-t", "ppm", "-"], env=self.env,
                              capture_output=True, timeout=20 * e2e.PATIENCE)
        if done.returncode != 0:
            raise e2e.Failure(f"grim failed ({done.returncode}): "
                              f"{done.stderr.decode(errors='replace')}")
        width, height, rgb = read_ppm(done.stdout)
        self.last_shot = e2e.Shot(width, height, rgb, self.origin)
        return self.last_shot


def read_ppm(data: bytes) -> tuple[int, int, bytes]:
    """Width, height and packed RGB of a binary PPM (P6, 8 bits) as grim writes it: the three
    numbers each after one whitespace byte, the pixels after the last one."""
    fields: list[bytes] = []
    at = 0
    while len(fields) < 4:
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end + 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise e2e.Failure(f"not an 8-bit binary PPM: {data[:20]!r}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[at:at + width * height * 3]
    if len(rgb) != width * height * 3:
        raise e2e.Failure(f"a PPM of {width}x{height} with {len(rgb)} bytes of pixels")
    return width, height, rgb
