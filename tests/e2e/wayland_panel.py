#!/usr/bin/env python3
"""The panel as a native Wayland client, on a real compositor run headless (sway; see wayland.py):

- its window opens at its size, 900 wide and the 732-high content under a menu bar as high as on
  X11, floating (sway tiles only windows that can be resized) and centred on the output. Wayland
  lets no window place itself: the panel's request for the centre of the screen does nothing
  there, and the compositor places it, sway in the centre;
- its pixels match the X11 rendering: the whole client area (menu bar and content), against the
  same simulated driver with no signal, is the same as under Xvfb, pixel for pixel within a small
  tolerance, and so is the About box's;
- keys reach the controls: Tab into channel 2's name, a name typed and Return writes it (and
  nothing is written before Return); Tab on to channel 1's fader, Right is +1 dB; Tab on to
  channel 1's mute, Space mutes it;
- the About box opens from the menu bar (a click on its title, then keys, as the X11 scenarios
  reach it) as a second window titled Tavrin, with the focus, and closes with Return;
- Uninstall's alerts: in a build that reads the stand-ins (argument 1), with a stand-in package
  manager that holds the panel in the package and a stand-in administrator runner, the
  confirmation opens and Escape cancels it (nothing asked to run, nothing removed); chosen
  again, Return accepts it, the success alert opens and Return closes it, and the panel ends. In a
  build that reads none (argument 0), the alert that there is nothing to uninstall opens and
  Return closes it.

Arguments: the build's bin folder, and 1 or 0: whether the build reads the stand-ins."""
import shutil
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import e2e
import uninstall_flow
import wayland

# The largest difference of a colour channel between the two renderings that counts as the same
# pixel (none is expected: the same Qt draws the same widgets with the same fonts).
PIXEL_TOLERANCE = 8
# Tabs from where the focus is to the next control the keys go to.
TABS = {"name of channel 2": 17, "fader of channel 1": 15, "mute of channel 1": 16}


def client_area(session: e2e.Session) -> e2e.Shot:
    """The window as the panel draws it, menu bar and content, without the pointer over it."""
    session.park_mouse()
    return session.shot().crop(0, -session.menu_height, e2e.CONTENT_WIDTH,
                               session.menu_height + e2e.CONTENT_HEIGHT)


def on_screen(shot: e2e.Shot, frame: tuple[int, int, int, int]) -> e2e.Shot:
    """The part of `shot` at screen coordinates (x, y), w by h pixels."""
    x, y, w, h = frame
    return shot.crop(x - shot.origin[0], y - shot.origin[1], w, h)


def open_from_menu(s: e2e.Session, downs: int) -> None:
    """The application menu's item `downs` below its title: a click on the title, at the left of
    the menu bar, opens it (the panel's style offers no key into the menu bar); keys choose."""
    s.click(22, -s.menu_height / 2)
    s.keys(*["Down"] * downs, "Return")


@dataclass
class Reference:
    """What the same panel shows under Xvfb: its client area, its menu bar's height, and the
    About box's client area."""
    window: e2e.Shot
    menu_height: int
    about: e2e.Shot


def x11_reference(bin_dir: Path) -> Reference:
    with e2e.Session(bin_dir) as s:
        window = client_area(s)
        open_from_menu(s, 1)
        box = e2e.poll(lambda: next((w for w in s.x("xdotool", "search", "--onlyvisible",
                                                      "--name", "^Tavrin$").split()
                                     if w != s.window), None),
                       "the About box on X11", timeout=5)
        values = dict(line.split("=", 1) for line in
                      s.x("xdotool", "getwindowgeometry", "--shell", box).split())
        frame = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        s.park_mouse()
        about = on_screen(s.shot(), frame)  # type: ignore[arg-type]
        s.keys("Return")
        e2e.poll(lambda: s.windows_titled() == 1, "the About box to close on X11", timeout=5)
        return Reference(window, s.menu_height, about)


def compare(what: str, x11: e2e.Shot, native: e2e.Shot) -> None:
    """Both client areas of `what`, pixel by pixel (each a crop whose own pixels are rows of
    RGB)."""
    e2e.check((native.width, native.height) == (x11.width, x11.height),
              f"the {what} is {native.width}x{native.height} on Wayland, "
              f"{x11.width}x{x11.height} on X11")
    def at(shot: e2e.Shot, i: int) -> tuple[int, int, int]:
        return shot.rgb[3 * i], shot.rgb[3 * i + 1], shot.rgb[3 * i + 2]

    count = x11.width * x11.height
    different = [i for i in range(count) if x11.rgb[3 * i:3 * i + 3] != native.rgb[3 * i:3 * i + 3]]
    far = [i for i in different if e2e.distance(at(x11, i), at(native, i)) > PIXEL_TOLERANCE]
    print(f"{what}: {len(different)} of its {count} pixels differ from X11's, "
          f"{len(far)} by more than {PIXEL_TOLERANCE}")
    if far:
        folder = Path.cwd() / "e2e-failures" / Path(sys.argv[0]).stem
        folder.mkdir(parents=True, exist_ok=True)
        x11.save_png(folder / f"{what.replace(' ', '-')}-x11.png")
        native.save_png(folder / f"{what.replace(' ', '-')}-wayland.png")
        xs, ys = [i % x11.width for i in far], [i // x11.width for i in far]
        raise e2e.Failure(
            f"{len(far)} pixels of the {what} differ from X11's, within "
            f"x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)} of its client area "
            f"(first at {xs[0]},{ys[0]}: {at(x11, far[0])} on X11, "
            f"{at(native, far[0])} on Wayland); both kept in {folder}")


def check_window(s: wayland.Session, x11_menu_height: int) -> None:
    x, y, w, h = s._geometry()  # pylint: disable=protected-access
    e2e.check((w, h) == (e2e.CONTENT_WIDTH, x11_menu_height + e2e.CONTENT_HEIGHT),
              f"the window's client area is {w}x{h}; on X11 it is {e2e.CONTENT_WIDTH}x"
              f"{x11_menu_height + e2e.CONTENT_HEIGHT}")
    e2e.check(s.view().get("shell") == "xdg_shell",
              f"the window is not a native Wayland one: {s.view().get('shell')}")
    e2e.check(s.view()["type"] == "floating_con",
              f"sway tiled the window instead of floating it at its size: {s.view()['type']}")
    centre = (x + w / 2, y + h / 2)
    e2e.check(all(abs(c - o / 2) <= 1 for c, o in zip(centre, e2e.SCREEN)),
              f"the window's centre is {centre}, not the output's")
    print(f"window: {w}x{h} at {x},{y} (menu bar {s.menu_height} px), xdg-shell, floating, "
          "centred")


def tab(s: wayland.Session, count: int) -> None:
    s.keys(*["Tab"] * count)


def keys_reach_controls(s: wayland.Session) -> None:
    before = s.last_seq()
    # The first checkbox has the focus when the window opens: 16 checkboxes, then the names.
    tab(s, TABS["name of channel 2"])
    s.type("Wayland desk")
    e2e.poll(lambda: e2e.count_near(s.shot().region(*e2e.name_field(2)), e2e.PRIMARY_TEXT,
                                    60) > 20,
             "the typed name to show in channel 2's field", timeout=5)
    e2e.check(s.writes(after=before, selector="mxnm") == [],
              "the name was written before Return")
    s.keys("Return")
    writes = e2e.poll(lambda: s.writes(after=before, selector="mxnm") or None,
                      "the names written after Return", timeout=3)
    expected = [""] * 16
    expected[1] = "Wayland desk"
    e2e.check(writes[0]["value"] == expected,
              f"Return should write channel 2's typed name alone: {writes[0]}")
    e2e.check(s.channel(2)["name"] == "Wayland desk", f"the driver has {s.channel(2)}")

    # On from channel 2's name through the other 14 names to the first fader.
    tab(s, TABS["fader of channel 1"])
    s.keys("Right")
    e2e.poll(lambda: s.channel(1)["gain"] == 1.0, "channel 1 at +1 dB after Right", timeout=3)
    # On through the 16 faders to the first mute.
    tab(s, TABS["mute of channel 1"])
    s.keys("space")
    write = e2e.poll(lambda: next(iter(s.writes(after=before, selector="mxmu")), None),
                     "a mute write after Space", timeout=3)
    e2e.check(write["value"] == [1] + [0] * 15,
              f"Space on channel 1's mute should mute channel 1 only: {write}")
    gains = s.writes(after=before, selector="mxgn")
    e2e.check(len(gains) == 1 and gains[0]["value"] == [1.0] + [0.0] * 15,
              f"Right should move channel 1's fader alone, once: {gains}")
    print("keys: channel 2 named, channel 1 at +1 dB and muted")


def about_box(s: wayland.Session, x11: e2e.Shot) -> None:
    open_from_menu(s, 1)
    e2e.poll(lambda: s.windows_titled() == 2, "the About box, a second window titled Tavrin",
             timeout=5)
    box = next(v for v in s.views() if str(v["id"]) != s.window)
    e2e.check(box.get("focused") is True, f"the About box does not have the focus: {box}")
    rect, inner = box["rect"], box["window_rect"]
    s.park_mouse()
    compare("About box", x11, on_screen(s.shot(), (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                                   inner["width"], inner["height"])))
    s.keys("Return")
    e2e.poll(lambda: s.windows_titled() == 1, "the About box to close", timeout=5)
    print("About box: opened and closed with Return")


def uninstall_with_stand_ins(s: wayland.Session, stand_ins: Path) -> None:
    open_from_menu(s, 2)
    e2e.poll(lambda: s.windows_titled() == 2, "the confirmation alert", timeout=10)
    s.keys("Escape")
    e2e.poll(lambda: s.windows_titled() == 1, "the confirmation to close on Escape", timeout=5)
    e2e.check(not (stand_ins / "admin-command").exists(),
              "the cancelled uninstall ran the administrator runner")
    program = str(s.bin_dir / "tavrin")
    e2e.check(uninstall_flow.asked(stand_ins) == [["-S", program]],
              f"the cancelled uninstall asked the package manager "
              f"{uninstall_flow.asked(stand_ins)}")
    s.assert_alive()
    print("Uninstall: the confirmation opened and Escape cancelled it")

    # Again, accepted this time: the success alert, then the panel ends.
    uninstall_flow.uninstall(s)
    asked = uninstall_flow.asked(stand_ins)
    e2e.check(asked == [["-S", program]] * 2 + [["--remove", "tavrin"], ["-S", program]],
              f"the package manager was asked {asked}")
    e2e.check(s.windows_titled() == 0, "a window titled Tavrin is left after the panel ended")
    print("Uninstall: accepted with Return, the success alert closed with Return, the panel ended")


def nothing_to_uninstall(s: wayland.Session, stand_ins: Path) -> None:
    uninstall_flow.nothing_to_uninstall(s)
    e2e.check(uninstall_flow.asked(stand_ins) == [],
              f"a build that reads no stand-in asked it {uninstall_flow.asked(stand_ins)}")
    print("Uninstall: the nothing-to-uninstall alert opened and closed with Return")


def scenario(bin_dir: Path) -> None:
    reads_stand_ins = sys.argv[2:3] == ["1"]
    x11 = x11_reference(bin_dir)
    work = Path(tempfile.mkdtemp(prefix="tavrin-wayland-stand-ins."))
    try:
        def stand_ins(session: e2e.Session) -> None:
            session.extra_env["TAVRIN_ADMIN_RUNNER"] = str(uninstall_flow.write_runner(work))
            session.extra_env["TAVRIN_PACKAGE_MANAGER"] = str(
                uninstall_flow.write_package_manager(work, bin_dir / "tavrin"))

        with wayland.Session(bin_dir, before_panel=stand_ins) as s:
            check_window(s, x11.menu_height)
            compare("window", x11.window, client_area(s))
            keys_reach_controls(s)
            about_box(s, x11.about)
            if reads_stand_ins:
                uninstall_with_stand_ins(s, work)
            else:
                nothing_to_uninstall(s, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if len(sys.argv) != 3 or sys.argv[2] not in ("0", "1"):
    sys.exit(f"usage: {sys.argv[0]} BIN_FOLDER 1|0 (whether the build reads the stand-ins)")
e2e.run(scenario)
