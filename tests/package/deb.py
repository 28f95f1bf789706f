"""Reading a built Debian package and the files it unpacks to: its control fields, its file list,
PNG sizes, desktop entries and systemd units. Standard library only."""

from __future__ import annotations

import re
import struct
import subprocess
from pathlib import Path


def run(*argv: str, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(list(argv), capture_output=True, text=True, **kwargs)


def control(deb: Path) -> dict[str, str]:
    """The control fields `dpkg-deb -I` lists (continuation lines of a field are dropped)."""
    shown = run("dpkg-deb", "-I", str(deb))
    if shown.returncode != 0:
        raise RuntimeError(f"dpkg-deb -I failed: {shown.stderr}")
    return dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", shown.stdout, re.MULTILINE))


def relations(field: str) -> dict[str, str]:
    """A Depends-like field as package name -> its version constraint ("" when none); of
    alternatives ("a | b") each is listed."""
    named: dict[str, str] = {}
    for alternative in re.split(r"[,|]", field):
        match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\w+)?\s*(\(([^)]*)\))?\s*",
                             alternative)
        if match:
            named[match.group(1)] = match.group(3) or ""
    return named


def unpack(deb: Path, root: Path) -> list[str]:
    """Extracts the package under `root` with `dpkg-deb -x`; the files and links it holds,
    relative to `root`, sorted."""
    done = run("dpkg-deb", "-x", str(deb), str(root))
    if done.returncode != 0:
        raise RuntimeError(f"dpkg-deb -x failed: {done.stderr}")
    return unpack_listing(root)


def unpack_listing(root: Path) -> list[str]:
    """The files and links under `root`, relative to it, sorted."""
    return sorted(str(p.relative_to(root)) for p in root.rglob("*")
                  if p.is_file() or p.is_symlink())


def png_size(path: Path) -> tuple[int, int]:
    """Width and height from a PNG's header."""
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def key_file(path: Path) -> dict[str, dict[str, list[str]]]:
    """A desktop entry or systemd unit: section -> key -> every value given, in order."""
    sections: dict[str, dict[str, list[str]]] = {}
    current: dict[str, list[str]] = {}
    for raw in path.read_text().splitlines():
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        else:
            key, _, value = line.partition("=")
            current.setdefault(key.strip(), []).append(value.strip())
    return sections
