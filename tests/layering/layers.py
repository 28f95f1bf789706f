#!/usr/bin/env python3
"""The build's layers, read from the sources' includes.

contract/ is at the bottom: it includes nothing of the panel (src/) or of the server (server/), and
nothing of Qt or PipeWire. The panel and the server both build on it and include nothing of each
other. An include "..." is resolved as a compiler could resolve it: beside the file, then from the
file's own layer, then from the project's root (the contract's include root), then from the other
layer; the first file found is the one judged, so a header reached through the wrong root is caught
even where today's build could not find it.

Usage: layers.py SOURCE_DIR. Prints each include that breaks the layering; exits 1 if any does.
"""
import re
import sys
from pathlib import Path

# Each layer and the layers it may include.
ALLOWED = {
    "contract": {"contract"},
    "src": {"src", "contract"},
    "server": {"server", "contract"},
}
# System headers a layer must not include, by the start of their name.
FORBIDDEN_SYSTEM = {
    "contract": ("Q", "pipewire/", "spa/"),
}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path, root):
    try:
        parts = path.relative_to(root).parts
    except ValueError:
        return None  # outside the project
    return parts[0] if parts else None


def resolve(name, source, layer, root):
    """The project file an include "name" in `source` finds first, or None."""
    others = [other for other in ALLOWED if other not in (layer, "contract")]
    for base in [source.parent, root / layer, root] + [root / other for other in others]:
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def breaches(root):
    """(file, line number, what it includes, why) for every include that breaks the layering."""
    root = root.resolve()
    found = []
    for layer, allowed in ALLOWED.items():
        for source in sorted((root / layer).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = source.relative_to(root)
                if kind == "<":
                    if name.startswith(FORBIDDEN_SYSTEM.get(layer, ())):
                        found.append((where, number, name, f"{layer}/ includes no <{name}>"))
                    continue
                target = resolve(name, source, layer, root)
                if target is None:
                    continue  # a system or generated header
                target_layer = layer_of(target, root)
                if target_layer is not None and target_layer not in allowed:
                    found.append((where, number, name,
                                  f"{layer}/ includes {target.relative_to(root)}"))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = breaches(Path(sys.argv[1]))
    for where, number, name, why in found:
        print(f'{where}:{number}: "{name}": {why}')
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
