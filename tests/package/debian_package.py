#!/usr/bin/env python3
"""The Debian package, built by scripts/package and unpacked into a temporary root with
`dpkg-deb -x`: it holds exactly the expected files, each where the AppStream metadata, the desktop
entry and the user service say; `dpkg-deb -I` lists the libraries the programs link and the
PipeWire the driver runs on; lintian, appstreamcli, desktop-file-validate, systemd-analyze and man
find no error; the bash completion offers commands the command line knows; and the unpacked panel,
under Xvfb against the unpacked `tavrin-driverd --simulated`, shows its window with the logo and
carries the installed icon; and that its Uninstall, built for users, asks none of the stand-ins the
environment names for the package manager and the administrator runner.

Arguments: the source folder and the build folder of the package's tree."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path
from typing import Optional

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import e2e  # noqa: E402  pylint: disable=wrong-import-position
import uninstall_flow  # noqa: E402  pylint: disable=wrong-import-position
import deb  # noqa: E402  pylint: disable=wrong-import-position

PROGRAMS = ("tavrin", "tavrin-driverd", "tavrin-driverctl")
ICON_SIZES = (48, 128, 256)
EXPECTED = {
    "etc/alsa/conf.d/60-tavrin.conf",
    "usr/bin/tavrin",
    "usr/bin/tavrin-driverd",
    "usr/bin/tavrin-driverctl",
    "usr/lib/systemd/user/tavrin-driverd.service",
    "usr/share/alsa/alsa.conf.d/60-tavrin.conf",
    "usr/share/applications/tavrin.desktop",
    "usr/share/bash-completion/completions/tavrin-driverctl",
    "usr/share/doc/tavrin/changelog.Debian.gz",
    "usr/share/doc/tavrin/copyright",
    "usr/share/icons/hicolor/48x48/apps/tavrin.png",
    "usr/share/icons/hicolor/128x128/apps/tavrin.png",
    "usr/share/icons/hicolor/256x256/apps/tavrin.png",
    "usr/share/icons/hicolor/scalable/apps/tavrin.svg",
    "usr/share/lintian/overrides/tavrin",
    "usr/share/man/man1/tavrin.1.gz",
    "usr/share/man/man1/tavrin-driverd.1.gz",
    "usr/share/man/man1/tavrin-driverctl.1.gz",
    "usr/share/metainfo/com.korvane.tavrin.metainfo.xml",
}
# Read from the programs by shlibdeps, so each carries a version; then what the driver runs on.
LINKED = ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
          "libpipewire-0.3-0")
RUNTIME = ("pipewire", "libpipewire-0.3-modules")

# Points of the logo, in its own 120-unit square, and the colour each shows: outside the rounded
# square, the square itself, and the middle of a cyan, the amber and the red bar.
LOGO_POINTS = (((1, 1), None), ((60, 12), (30, 33, 42)), ((31.5, 85), (53, 208, 230)),
               ((75.5, 40), (255, 209, 102)), ((97.5, 80), (255, 77, 94)))
LOGO_IN_HEADER = (20, 16, 60, 60)
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def build_package(source: Path, tree: Path) -> Path:
    built = deb.run(str(source / "scripts/package"), str(tree))
    e2e.check(built.returncode == 0, f"scripts/package failed:\n{built.stderr[-6000:]}")
    return Path(built.stdout.split()[-1])


def check_dependencies(fields: dict[str, str]) -> None:
    depends = deb.relations(fields.get("Depends", ""))
    unversioned = [name for name in LINKED if not depends.get(name)]
    e2e.check(not unversioned, f"Depends lacks the versioned {unversioned}: {depends}")
    missing = [name for name in RUNTIME if name not in depends]
    e2e.check(not missing, f"Depends lacks {missing}: {depends}")
    recommends = deb.relations(fields.get("Recommends", ""))
    e2e.check("qt6-wayland" in recommends,
              f"Recommends lacks Qt's Wayland platform, qt6-wayland: {recommends}")


def check_metainfo(root: Path, source: Path, files: set[str]) -> ET.Element:
    path = next(root.glob("usr/share/metainfo/*.metainfo.xml"))
    component = ET.parse(path).getroot()
    ident = component.findtext("id")
    e2e.check(path.name == f"{ident}.metainfo.xml", f"{path.name} is not named for its id {ident}")
    launchable = component.findtext("launchable[@type='desktop-id']")
    e2e.check(f"usr/share/applications/{launchable}" in files,
              f"the launchable {launchable} is not in the package")
    for binary in component.findall("provides/binary"):
        e2e.check(os.access(root / "usr/bin" / binary.text, os.X_OK),
                  f"the provided binary {binary.text} is not an installed program")
    for tag in ("name", "summary", "description/p", "screenshots/screenshot/caption"):
        e2e.check(any(XML_LANG not in e.attrib for e in component.findall(tag)), f"no English {tag}")
    for tag in ("summary", "description/p", "screenshots/screenshot/caption"):
        e2e.check(any(e.get(XML_LANG) == "es" for e in component.findall(tag)), f"no Spanish {tag}")
    e2e.check(bool(component.findtext("project_license")), "no project licence")
    images = [image.text or "" for image in component.findall("screenshots/screenshot/image")]
    shown = sorted(image.rsplit("/", 1)[-1] for image in images)
    e2e.check(shown == ["screenshot-en.png", "screenshot-es.png"] and
              all(image.startswith("https://") for image in images),
              f"the screenshots are {images}")
    e2e.check(all((source / "docs" / name).is_file() for name in shown),
              f"the screenshots {shown} are not the project's docs/ pictures")
    return component


def check_desktop_entry(root: Path, launchable: str) -> None:
    path = root / "usr/share/applications" / launchable
    validated = deb.run("desktop-file-validate", str(path))
    e2e.check(validated.returncode == 0 and not validated.stdout.strip(),
              f"desktop-file-validate: {validated.stdout}{validated.stderr}")
    entry = deb.key_file(path)["Desktop Entry"]
    program = entry["Exec"][0].split()[0]
    e2e.check(os.access(root / "usr/bin" / program, os.X_OK), f"Exec={program} is not installed")
    icon = entry["Icon"][0]
    theme = root / "usr/share/icons/hicolor"
    for size in ICON_SIZES:
        picture = theme / f"{size}x{size}/apps/{icon}.png"
        e2e.check(picture.is_file() and deb.png_size(picture) == (size, size),
                  f"{picture} is not a {size} x {size} picture")
    vector = ET.parse(theme / f"scalable/apps/{icon}.svg").getroot()
    e2e.check(vector.tag == "{http://www.w3.org/2000/svg}svg", "the scalable icon is not SVG")


def check_user_service(root: Path, work: Path) -> None:
    path = root / "usr/lib/systemd/user/tavrin-driverd.service"
    unit = deb.key_file(path)
    service = unit["Service"]
    command = service["ExecStart"][0].split()
    e2e.check(os.access(root / command[0].lstrip("/"), os.X_OK),
              f"ExecStart names {command[0]}, which the package does not hold")
    # The real driver on the default socket: the one the panel looks at.
    e2e.check(Path(command[0]).name == "tavrin-driverd" and len(command) == 1,
              f"ExecStart={' '.join(command)}")
    after = " ".join(unit["Unit"].get("After", [])).split()
    e2e.check("pipewire.service" in after, f"After={after} does not wait for PipeWire")
    e2e.check(service.get("Restart") == ["on-failure"] and service.get("RestartSec"),
              f"Restart={service.get('Restart')} RestartSec={service.get('RestartSec')}")
    e2e.check(unit["Install"].get("WantedBy") == ["default.target"],
              f"WantedBy={unit['Install'].get('WantedBy')}")
    for page in " ".join(unit["Unit"].get("Documentation", [])).split():
        named = re.fullmatch(r"man:([\w.-]+)\((\d)\)", page)
        e2e.check(named is not None, f"Documentation={page} is not a man page")
        name, section = named.groups()
        e2e.check((root / f"usr/share/man/man{section}/{name}.{section}.gz").is_file(),
                  f"Documentation={page} is not in the package")

    # systemd-analyze checks programs and man pages on this machine: the copy it reads names the
    # unpacked program, man finds the unpacked pages, and its user manager lives in a private
    # runtime folder, not in any session of this machine.
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    copy = work / path.name
    copy.write_text(path.read_text().replace(f"ExecStart={command[0]}",
                                             f"ExecStart={root}{command[0]}"))
    env = {"PATH": os.environ["PATH"], "HOME": str(work), "XDG_RUNTIME_DIR": str(runtime),
           "MANPATH": str(root / "usr/share/man")}
    verified = deb.run("systemd-analyze", "--user", "verify", str(copy), env=env)
    e2e.check(verified.returncode == 0 and not verified.stderr.strip() and
              not verified.stdout.strip(),
              f"systemd-analyze --user verify: {verified.stdout}{verified.stderr}")


def check_man_pages(root: Path) -> None:
    for program in PROGRAMS:
        page = root / f"usr/share/man/man1/{program}.1.gz"
        e2e.check(page.is_file(), f"{program} has no man page")
        shown = deb.run("man", "--warnings", "-l", str(page), env={**os.environ, "MANWIDTH": "80"})
        e2e.check(shown.returncode == 0 and not shown.stderr.strip() and program in shown.stdout,
                  f"man {page.name}: {shown.stderr}")


def check_changelog(root: Path, version: str) -> None:
    top = subprocess.run(["gzip", "-dc", str(root / "usr/share/doc/tavrin/changelog.Debian.gz")],
                         capture_output=True, text=True, check=True).stdout.splitlines()[0]
    e2e.check(top.startswith(f"tavrin ({version})"),
              f"the changelog's last entry is '{top}', the package is {version}")


def completions(script: Path, line: str) -> list[str]:
    """What the completion offers for `line`, the cursor at its end."""
    shell = 'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _tavrin_driverctl; ' \
            'printf "%s\\n" "${COMPREPLY[@]}"; complete -p tavrin-driverctl >&2'
    done = deb.run("bash", "-c", shell, "bash", str(script), line)
    e2e.check(done.returncode == 0 and "-F _tavrin_driverctl" in done.stderr,
              f"the completion does not load: {done.stderr}")
    return done.stdout.split()


def check_completion(root: Path, session: e2e.Session) -> None:
    script = root / "usr/share/bash-completion/completions/tavrin-driverctl"
    commands = completions(script, "tavrin-driverctl ")
    e2e.check({"get", "set", "state"} <= set(commands), f"commands offered: {commands}")
    for command in commands:
        answered = session.ctl_run(command)
        e2e.check(b"unknown command" not in answered.stderr,
                  f"the completion offers '{command}', which tavrin-driverctl does not know")
    # Readline replaces only what follows the colon of "device:1".
    e2e.check(completions(script, "tavrin-driverctl --typed get device:1") ==
              ["1"] + [str(n) for n in range(10, 17)], "device:1 completes wrongly")
    e2e.check(completions(script, "tavrin-driverctl --socket /s use 3 ") == ["on", "off"],
              "use N completes wrongly")


def window_icons(session: e2e.Session) -> dict[int, list[int]]:
    """The window's icon pictures by width, each as ARGB pixels, row by row."""
    shown = session.x("xprop", "-id", session.window, "-notype", "32c", "_NET_WM_ICON")
    values = [int(v) for v in shown.partition("=")[2].replace(",", " ").split()]
    pictures: dict[int, list[int]] = {}
    at = 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        pictures[width] = values[at + 2:at + 2 + width * height]
        at += 2 + width * height
    return pictures


def check_window(session: e2e.Session) -> None:
    shot = session.shot()
    lit = sum(1 for p in shot.region(*LOGO_IN_HEADER) if e2e.distance(p, e2e.BACKGROUND) > 40)
    e2e.check(lit > 500, f"no logo in the header ({lit} pixels differ from the background)")
    # The compiled-in logo is 120 pixels square: these sizes come from the unpacked theme. Qt
    # renders the 128-pixel one from the scalable icon, which it draws only with its SVG plug-in.
    # The panel looks the installed icon up once its first frame is painted.
    def installed_sizes() -> Optional[dict[int, list[int]]]:
        pictures = window_icons(session)
        return pictures if {48, 256} <= set(pictures) else None
    pictures = e2e.poll(installed_sizes, "the window's icon in the installed sizes 48 and 256")
    for size in (48, 256):
        for (x, y), colour in LOGO_POINTS:
            argb = pictures[size][int(y * size / 120) * size + int(x * size / 120)]
            alpha, rgb = argb >> 24, ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
            seen = alpha < 40 if colour is None else alpha > 215 and e2e.near(rgb, colour, 30)
            e2e.check(seen, f"the {size}-pixel icon at ({x}, {y}) of the logo is {alpha}, {rgb}")


def check_tools(package: Path, metainfo: Path) -> None:
    linted = deb.run("lintian", "--fail-on", "error", str(package))
    print(linted.stdout, end="")
    e2e.check(linted.returncode == 0 and not re.search(r"^E: ", linted.stdout, re.MULTILINE),
              f"lintian: {linted.stdout}{linted.stderr}")
    # No network in a test: the screenshots' addresses are checked for form, not fetched.
    validated = deb.run("appstreamcli", "validate", "--no-net", "--explain", str(metainfo))
    e2e.check(validated.returncode == 0 and
              not re.search(r"^[EW]: ", validated.stdout, re.MULTILINE),
              f"appstreamcli validate: {validated.stdout}{validated.stderr}")


def check_alsa_devices(root: Path) -> None:
    """ALSA reads /etc/alsa/conf.d: there the package links the channels' devices, kept under
    /usr/share, where every channel's is defined."""
    link = root / "etc/alsa/conf.d/60-tavrin.conf"
    shared = "/usr/share/alsa/alsa.conf.d/60-tavrin.conf"
    e2e.check(link.is_symlink() and os.readlink(link) == shared,
              f"{link} does not link to {shared}")
    text = (root / shared.lstrip("/")).read_text()
    missing = [n for n in range(1, 17) if f"pcm.tavrin_{n} {{" not in text]
    e2e.check(not missing, f"the package's ALSA devices lack channels {missing}")


def check_uninstall(root: Path, stand_ins: Path, session: e2e.Session) -> None:
    """The package is built for users: the stand-ins the environment names for the administrator
    runner and the package manager are never asked. Unpacked, the panel is not the installed
    package's (the machine's own package manager says so, asked as the user) and has no list of
    installed files, so its Uninstall says there is nothing to uninstall, runs nothing and
    removes nothing. (The tests' build, which reads the stand-ins, shows the package's removal.)"""
    uninstall_flow.nothing_to_uninstall(session)
    e2e.check(uninstall_flow.asked(stand_ins) == [], "the stand-in package manager was asked "
              f"{uninstall_flow.asked(stand_ins)}")
    e2e.check(not (stand_ins / "admin-command").exists(), "the stand-in runner was asked")
    left = set(deb.unpack_listing(root))
    e2e.check(left == EXPECTED, f"the uninstall removed {sorted(EXPECTED - left)}")


def scenario(source: Path) -> None:
    tree = Path(sys.argv[2]).resolve()
    package = build_package(source, tree)
    fields = deb.control(package)
    e2e.check(fields.get("Package") == "tavrin", f"the package is {fields.get('Package')}")
    check_dependencies(fields)

    work = Path(tempfile.mkdtemp(prefix="tavrin-package."))
    try:
        root = work / "root"
        files = set(deb.unpack(package, root))
        e2e.check(files == EXPECTED, f"missing {sorted(EXPECTED - files)}, "
                                     f"unexpected {sorted(files - EXPECTED)}")
        component = check_metainfo(root, source, files)
        release = component.find("releases/release").get("version")
        e2e.check(fields["Version"].startswith(f"{release}-"),
                  f"the package is {fields['Version']}, its metadata's release {release}")
        check_desktop_entry(root, component.findtext("launchable"))
        check_user_service(root, work)
        check_man_pages(root)
        check_alsa_devices(root)
        check_changelog(root, fields["Version"])
        check_tools(package, next(root.glob("usr/share/metainfo/*.xml")))

        stand_ins = work / "stand-ins"
        stand_ins.mkdir()

        def installed_theme(session: e2e.Session) -> None:
            # The unpacked icons first; the machine's own folders hold the theme's index.
            session.extra_env["XDG_DATA_DIRS"] = f"{root}/usr/share:/usr/share"
            session.extra_env["TAVRIN_ADMIN_RUNNER"] = str(uninstall_flow.write_runner(stand_ins))
            session.extra_env["TAVRIN_PACKAGE_MANAGER"] = str(
                uninstall_flow.write_package_manager(stand_ins, root / "usr/bin/tavrin"))

        with e2e.Session(root / "usr/bin", before_panel=installed_theme) as session:
            check_window(session)
            check_completion(root, session)
            check_uninstall(root, stand_ins, session)
    finally:
        shutil.rmtree(work, ignore_errors=True)


e2e.run(scenario, programs=())
